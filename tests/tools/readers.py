"""Reads the compiler's output as strictly as the library does. Shares no code with the compiler."""

import re
import struct
from collections import defaultdict, namedtuple

VRS = (
    "AE AS CS DA DS DT IS LO LT PN SH ST TM UC UR UT UI SS US AT SL UL FL FD UN OB OW OL OD OF SQ"
).split()
SEPARATOR = (0xF002F002, 0, 0)

Entry = namedtuple("Entry", "vr vm name")


def read_dictionary(path):
    """The entries by tag and creator."""
    data, at = path.read_bytes(), 0
    entries, previous_tag, previous_creator = {}, -1, ""
    assert data[:4] == b"\xf0\x06\xf0\x06"
    while at < len(data):
        is_signature = at == 0
        tag, vr, low, high = struct.unpack_from(">IHBB", data, at)
        end = data.index(0, at + 8)
        name, creator, at = data[at + 8 : end].decode(), "", end + 1
        if is_signature:
            continue
        if tag & 0x10000:
            creator, at = data[at : at + 513].rstrip(b"\0").decode(), at + 513
        assert tag > previous_tag or creator not in ("", previous_creator), f"{tag:08X}"
        entries[tag, creator] = Entry(VRS[vr], (low, high), name)
        previous_tag, previous_creator = tag, creator or previous_creator
    return entries


def read_profile(path, value_limit):
    """The keys and values by section."""
    sections = {}
    for line in path.read_text().splitlines():
        assert len(line) <= 298 and "\t" not in line, line
        line = line.partition("#")[0].strip()
        if line.startswith("["):
            section = sections.setdefault(line[1:-1], {})
        elif line:
            key, value = re.fullmatch(r"([^ =,]+)[ =,]*(.*)", line).groups()
            assert len(key) < 80 and len(value) < value_limit and key not in section, line
            section[key] = value
    return sections


class Attribute:
    def __init__(self, records):
        texts = defaultdict(list)
        for parameter, text in records:
            texts[parameter].append(text)
        assert records[0][0] == 9500, "values are converted with the VR seen so far"
        (self.vr,) = texts[9500]
        (type_,) = texts[9999]
        assert type_ in ("1 ", "1C", "2 ", "2C", "3 ")
        self.type = type_.strip()
        self.condition = "".join(texts[2000])
        self.creator = "".join(texts[9700])
        self.defaults = texts[9600]
        self.enumerated = {id_: texts[id_] for id_ in texts if id_ <= 1000}
        self.defined = {id_ - 1000: texts[id_] for id_ in texts if 1000 < id_ < 2000}
        self.items = self.enumerated.get(1, []) if self.vr == "SQ" else []


class Share:
    """A folder of run-time files. Definitions are attributes by tag."""

    def __init__(self, folder):
        self.dictionary = read_dictionary(folder / "quexn3.dct")
        self.profile = read_profile(folder / "services.pro", 128)
        self.services = self._numbers("SERVICE_TABLE")
        self.items = self._numbers("ITEM_TABLE")
        self._data = (folder / "quexn3.msg").read_bytes()
        assert self._data[:8] == b"\xf0\x03\xf0\x03\0\0\0\0"
        self._preamble = struct.unpack_from(">IHIIHI", self._data, 8)

    def section(self, service):
        return self.profile[f"{self.services[service]:04d}"]

    def messages(self, service):
        """The definitions of a service by command code."""
        directory, count, command_area, _, _, _ = self._preamble
        at = command_area + self._look_up(directory, count, self.services[service])
        definitions = {}
        for command, offset in struct.iter_unpack(">HI", self._data[at : at + 6 * 24]):
            if command == 0:
                return definitions
            definitions[command] = self._definition(offset)
        raise AssertionError("the command list has no end")

    def item(self, name):
        _, _, _, directory, count, _ = self._preamble
        return self._definition(self._look_up(directory, count, self.items[name]))

    def _numbers(self, section):
        lines = self.profile[section].items()
        return {key: int(value) for key, value in lines if not key.endswith("_SUPPORTED")}

    def _look_up(self, directory, count, number):
        found, offset = struct.unpack_from(">HI", self._data, directory + 6 * (number - 1))
        assert 1 <= number <= count and found == number
        return offset

    def _definition(self, offset):
        at = self._preamble[-1] + offset
        assert struct.unpack_from(">IHH", self._data, at) == SEPARATOR
        at += 8
        records, previous_tag = defaultdict(list), 0
        while at < len(self._data):
            tag, parameter, length = header = struct.unpack_from(">IHH", self._data, at)
            if header == SEPARATOR:
                break
            assert tag >= previous_tag
            records[tag].append((parameter, self._data[at + 8 : at + 8 + length].decode()))
            at, previous_tag = at + 8 + length, tag
        return {tag: Attribute(records[tag]) for tag in records}
