"""Part 10 files that cost a reader memory, written byte by byte in Explicit VR Little Endian.

bulky_objects.py private PATH MEBIBYTES [deflated]
                                    a Secondary Capture object with a private OB value of zeros of
                                    that size, its data set deflated when asked (PS3.5 A.5)
bulky_objects.py elements PATH COUNT
                                    one with COUNT private elements of a short value each, in odd
                                    groups from (0011,1000) on, without creators
bulky_objects.py items PATH COUNT
                                    one with a private sequence of COUNT items, each of one short
                                    value
"""

import struct
import sys
import zlib

SECONDARY_CAPTURE = b"1.2.840.10008.5.1.4.1.1.7"
EXPLICIT = b"1.2.840.10008.1.2.1"
DEFLATED = b"1.2.840.10008.1.2.1.99"
INSTANCE = b"2.25.3232"
MEBIBYTE = 1 << 20


def padded(text):
    return text + b"\0" if len(text) % 2 else text


def element(tag, vr, value):
    return struct.pack("<HH2sH", tag >> 16, tag & 0xFFFF, vr, len(value)) + value


def long_header(tag, vr, length):
    return struct.pack("<HH2s2xI", tag >> 16, tag & 0xFFFF, vr, length)


def beginning(syntax):
    rest = (element(0x00020001, b"OB", b"\0\1") +
            element(0x00020002, b"UI", padded(SECONDARY_CAPTURE)) +
            element(0x00020003, b"UI", padded(INSTANCE)) +
            element(0x00020010, b"UI", padded(syntax)) +
            element(0x00020012, b"UI", padded(b"1.2.3.4")))
    meta = b"\0" * 128 + b"DICM" + element(0x00020000, b"UL", struct.pack("<I", len(rest))) + rest
    data_set = (element(0x00080016, b"UI", padded(SECONDARY_CAPTURE)) +
                element(0x00080018, b"UI", padded(INSTANCE)) +
                element(0x00100010, b"PN", b"Bulky^Object") +
                element(0x00090010, b"LO", b"BULKY "))
    return meta, data_set


def private(path, mebibytes, deflated=None):
    size = int(mebibytes) * MEBIBYTE
    meta, data_set = beginning(DEFLATED if deflated else EXPLICIT)
    head = data_set + long_header(0x00091000, b"OB", size)
    zeros = bytes(MEBIBYTE)
    with open(path, "wb") as out:
        out.write(meta)
        if not deflated:
            out.write(head)
            for _ in range(int(mebibytes)):
                out.write(zeros)
            return
        stream = zlib.compressobj(9, zlib.DEFLATED, -zlib.MAX_WBITS)
        out.write(stream.compress(head))
        for _ in range(int(mebibytes)):
            out.write(stream.compress(zeros))
        out.write(stream.flush())


def elements(path, count):
    left = int(count)
    meta, data_set = beginning(EXPLICIT)
    with open(path, "wb") as out:
        out.write(meta + data_set)
        group = 0x0011
        while left > 0:
            run = min(left, 0x10000 - 0x1000)
            out.write(b"".join(struct.pack("<HH2sH", group, at, b"LO", 2) + b"A "
                               for at in range(0x1000, 0x1000 + run)))
            left -= run
            group += 2



def items(path, count):
    meta, data_set = beginning(EXPLICIT)
    value = element(0x00080100, b"SH", b"A ")
    item = struct.pack("<HHI", 0xFFFE, 0xE000, len(value)) + value
    with open(path, "wb") as out:
        out.write(meta + data_set + long_header(0x00091001, b"SQ", 0xFFFFFFFF))
        left = int(count)
        while left > 0:
            run = min(left, 10000)
            out.write(item * run)
            left -= run
        out.write(struct.pack("<HHI", 0xFFFE, 0xE0DD, 0))


if __name__ == "__main__":
    {"private": private, "elements": elements, "items": items}[sys.argv[1]](*sys.argv[2:])
