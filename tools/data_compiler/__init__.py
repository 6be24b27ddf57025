"""The data compiler: tables in; dictionary, definitions, services profile and tag header out."""

from .definitions import Definitions
from .dictionary import Dictionary, dictionary_file
from .item_names import ItemNames
from .message_file import message_file
from .modules import Modules
from .services import read_services, services_profile
from .tables import DataError, Tables
from .tag_header import tag_header

__all__ = ["DataError", "compile_data"]

HAND_WRITTEN_FILES = ("halvo.ini", "system.pro", "applications.pro")


def compile_data(data, share, include):
    """Compiles the folder `data`. Nothing is written unless all of its tables are sound."""
    if not data.is_dir():
        raise DataError(f"{data} is not a folder")
    tables = Tables(data)
    dictionary = Dictionary(tables)
    services = read_services(tables)
    definitions = Definitions(tables, Modules(tables, dictionary), services)
    item_names = ItemNames(definitions, services)

    files = {
        "quexn3.dct": dictionary_file(dictionary),
        "quexn3.msg": message_file(services, definitions, item_names),
        "services.pro": services_profile(services, item_names).encode("ascii"),
    }
    for name in HAND_WRITTEN_FILES:
        if (data / name).exists():
            files[name] = (data / name).read_bytes()
    header = tag_header(dictionary).encode("ascii")

    share.mkdir(parents=True, exist_ok=True)
    for name, content in files.items():
        (share / name).write_bytes(content)
    _write_if_changed(include / "quexon" / "tags.h", header)


def _write_if_changed(path, content):
    """Nearly every source includes the tag header, so touching it would rebuild them all."""
    if not path.exists() or path.read_bytes() != content:
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(content)
