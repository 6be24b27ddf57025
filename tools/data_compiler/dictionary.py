"""The data dictionary: its entries, and the file quexn3.dct."""

import re
import struct
from typing import NamedTuple

# In the order of their codes in the library.
VRS = (
    "AE AS CS DA DS DT IS LO LT PN SH ST TM UC UR UT UI SS US AT SL UL FL FD UN OB OW OL OD OF SQ"
).split()
# Attributes of these VRs, and the delimiters, which have none, get a tag constant but no entry.
UNSUPPORTED_VRS = ("OV", "SV", "UV", "")
VM_UNLIMITED = 255

_SIGNATURE = 0xF006F006  # names end with a NUL
_MAX_NAME_LENGTH = 99
_CREATOR_FIELD_SIZE = 513
_BLOCK_BYTE = 0x0000FF00
_REPEATING_GROUPS = ("50xx", "60xx")


class Entry(NamedTuple):
    tag: int
    vr: str
    vm_low: int
    vm_high: int
    name: str
    keyword: str = ""
    creator: str = ""


class Dictionary:
    def __init__(self, tables):
        self._entries = {}
        for row in tables.rows("attributes"):
            entry = _read_entry(row)
            # The library folds curve and overlay groups only. Other repeating tags would collide
            # with real ones, Pixel Data among them.
            if "x" in row["tag"] and not entry.creator and row["tag"][:4] not in _REPEATING_GROUPS:
                continue
            if self._entries.setdefault((entry.creator, entry.tag), entry) is not entry:
                raise row.error("the attribute is listed twice")

    def entries(self):
        """The standard entries by tag, then each creator's by tag."""
        return [self._entries[key] for key in sorted(self._entries)]

    def find(self, tag, creator):
        return self._entries.get((creator, tag & ~_BLOCK_BYTE if creator else tag))


def _read_entry(row):
    tag, creator = row.tag(), row["creator"]
    if bool(creator) != bool((tag >> 16) % 2):
        raise row.error("attributes of odd groups, and only those, need a creator")
    if len(row["name"]) > _MAX_NAME_LENGTH or len(creator) >= _CREATOR_FIELD_SIZE:
        raise row.error("the name or the creator is too long")
    if creator:
        tag &= ~_BLOCK_BYTE
    return Entry(tag, _read_vr(row), *_read_vm(row), row["name"], row["keyword"], creator)


def _read_vr(row):
    """An entry has one VR. Of several, OW is the one of implicit VR (PS3.5 A.1); else the first."""
    choices = row["vr"].split("/")
    vr = "OW" if "OW" in choices else choices[0]
    if vr not in VRS and vr not in UNSUPPORTED_VRS:
        raise row.error(f'unknown VR "{vr}"')
    return vr


def _read_vm(row):
    match = re.fullmatch(r"(\d+)(?:-(\d+)|(-\d*n))?", row["vm"])
    if not match:
        raise row.error(f'"{row["vm"]}" is not a value multiplicity')
    low, high, unlimited = match.groups()
    return int(low), VM_UNLIMITED if unlimited else int(high or low)


def dictionary_file(dictionary):
    entries = [entry for entry in dictionary.entries() if entry.vr in VRS]
    entries += _group_lengths(entries)
    entries.sort(key=lambda entry: (entry.creator, entry.tag))
    signature = Entry(_SIGNATURE, VRS[0], 0, 0, "Quexon data dictionary")
    return b"".join(_record(entry) for entry in [signature, *entries])


def _group_lengths(entries):
    """Every group may have a length element (PS3.5 7.2), though PS3.6 does not list them."""
    tags = {entry.tag for entry in entries if not entry.creator}
    missing = {tag & 0xFFFF0000 for tag in tags} - tags
    return [Entry(tag, "UL", 1, 1, f"Group {tag >> 16:04X} Length") for tag in missing]


def _record(entry):
    record = struct.pack(">IHBB", entry.tag, VRS.index(entry.vr), entry.vm_low, entry.vm_high)
    record += entry.name.encode("ascii") + b"\0"
    if entry.creator:
        record += entry.creator.encode("ascii").ljust(_CREATOR_FIELD_SIZE, b"\0")
    return record
