"""Checks that a Windows DLL exports exactly the names of a list, under the module name Tarvel,
and that it imports only libraries of the system: the codecs and the runtimes are linked in.

Usage: check_exports.py DLL EXPORTS
"""

import struct
import sys
from pathlib import Path

MODULE = "Tarvel.dll"
# What Windows 8 and later have in their system folders, in lower case.
SYSTEM_LIBRARIES = {"advapi32.dll", "bcrypt.dll", "kernel32.dll", "msvcrt.dll", "ws2_32.dll"}
SYSTEM_API_SETS = "api-ms-win-"
PE32, PE32_PLUS = 0x10B, 0x20B


def names_in(path):
    """The names of a list, one a line, without comments and blank lines."""
    lines = Path(path).read_text(encoding="utf-8").splitlines()
    return {line.strip() for line in lines if line.strip() and not line.startswith("#")}


class Image:
    """The parts of a PE file that hold its export table."""

    def __init__(self, data):
        self.data = data
        (pe_at,) = struct.unpack_from("<I", data, 0x3C)
        if data[pe_at : pe_at + 4] != b"PE\0\0":
            raise ValueError("not a PE file")
        sections, optional_size = struct.unpack_from("<2xH12xH", data, pe_at + 4)
        optional_at = pe_at + 24
        (magic,) = struct.unpack_from("<H", data, optional_at)
        directories_at = optional_at + {PE32: 96, PE32_PLUS: 112}[magic]
        self.export_rva, _, self.import_rva, _ = struct.unpack_from("<IIII", data, directories_at)
        table_at = optional_at + optional_size
        self.sections = [
            struct.unpack_from("<8xIIII", data, table_at + 40 * i) for i in range(sections)
        ]

    def offset(self, rva):
        for virtual_size, address, raw_size, raw_at in self.sections:
            if address <= rva < address + max(virtual_size, raw_size):
                return rva - address + raw_at
        raise ValueError(f"address {rva:#x} lies in no section")

    def text(self, rva):
        at = self.offset(rva)
        return self.data[at : self.data.index(b"\0", at)].decode("ascii")

    def exports(self):
        """The module name and the exported names."""
        if not self.export_rva:
            return "", []
        module, _, count, _, names_rva = struct.unpack_from(
            "<12xI4xIIII", self.data, self.offset(self.export_rva)
        )
        at = self.offset(names_rva)
        rvas = struct.unpack_from(f"<{count}I", self.data, at)
        return self.text(module), [self.text(rva) for rva in rvas]

    def imports(self):
        """The names of the libraries imported from, from descriptors that end with one of zeros."""
        names = []
        at = self.offset(self.import_rva) if self.import_rva else None
        while at is not None:
            (name_rva,) = struct.unpack_from("<12xI", self.data, at)
            if not name_rva:
                break
            names.append(self.text(name_rva))
            at += 20
        return names


def main():
    if len(sys.argv) != 3:
        print(__doc__.strip())
        return 2
    image = Image(Path(sys.argv[1]).read_bytes())
    module, exported = image.exports()
    expected = names_in(sys.argv[2])
    faults = []
    if module != MODULE:
        faults.append(f"the module is named {module!r}, not {MODULE!r}")
    faults += [f"{name} is exported but not listed" for name in sorted(set(exported) - expected)]
    faults += [f"{name} is not exported" for name in sorted(expected - set(exported))]
    if len(exported) != len(set(exported)):
        faults.append("a name is exported twice")
    faults += [
        f"{name} is imported, but is no library of the system"
        for name in image.imports()
        if name.lower() not in SYSTEM_LIBRARIES and not name.lower().startswith(SYSTEM_API_SETS)
    ]
    for fault in faults:
        print(f"{sys.argv[1]}: {fault}")
    if not faults:
        print(f"{sys.argv[1]}: {len(exported)} exports, as listed, and system imports alone")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
