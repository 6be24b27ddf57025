"""Makes a variant of a DICOM file: variants.py KIND ORIGINAL OUTPUT. The kinds are those that other
readers take and writers sometimes make, and the damaged ones that must be refused."""

import struct
import sys
import warnings
import zlib

import pydicom
from pydicom.dataset import Dataset
from pydicom.sequence import Sequence
from pydicom.uid import DeflatedExplicitVRLittleEndian, ImplicitVRLittleEndian

PREAMBLE_AND_PREFIX = 132
META_LENGTH_ELEMENT = 12  # (0002,0000) UL with its value, in explicit VR little endian
ITEM_DELIMITER_HEADER = 8


def without_meta_length(data):
    if data[PREAMBLE_AND_PREFIX:PREAMBLE_AND_PREFIX + 4] != b"\x02\x00\x00\x00":
        raise ValueError("the meta group does not begin with its length")
    return data[:PREAMBLE_AND_PREFIX] + data[PREAMBLE_AND_PREFIX + META_LENGTH_ELEMENT:]


def meta_end(data):
    (length,) = struct.unpack_from("<I", data, PREAMBLE_AND_PREFIX + 8)
    return PREAMBLE_AND_PREFIX + META_LENGTH_ELEMENT + length


def last_meta_element(data):
    """Where the last element of the meta group begins."""
    at = PREAMBLE_AND_PREFIX + META_LENGTH_ELEMENT
    last = at
    while at < meta_end(data):
        last = at
        vr = data[at + 4:at + 6]
        if vr in (b"OB", b"OW", b"OF", b"SQ", b"UT", b"UN"):
            (length,) = struct.unpack_from("<I", data, at + 8)
            at += 12 + length
        else:
            (length,) = struct.unpack_from("<H", data, at + 6)
            at += 8 + length
    return last


def saved(dataset, path, **arguments):
    dataset.save_as(path, write_like_original=True, **arguments)


def deflated_with_trailer(original, path):
    """What some writers add: the checksum and length that close a gzip member."""
    dataset = pydicom.dcmread(original)
    dataset.file_meta.TransferSyntaxUID = DeflatedExplicitVRLittleEndian
    saved(dataset, path)
    with open(path, "rb") as file:
        data = file.read()
    with open(path, "ab") as file:
        file.write(struct.pack("<II", zlib.crc32(data), len(data)))


def without_creators(original, path):
    dataset = pydicom.dcmread(original)
    for element in list(dataset):
        if element.tag.is_private_creator:
            del dataset[element.tag]
    saved(dataset, path)


def undefined_private_sequence(data):
    """Gives the first defined-length private element whose value is an item undefined length."""
    at = data.find(b"\xfe\xff\x00\xe0", PREAMBLE_AND_PREFIX) - 8
    (length,) = struct.unpack_from("<I", data, at + 4)
    end = at + 8 + length
    return (data[:at + 4] + b"\xff\xff\xff\xff" + data[at + 8:end] + b"\xfe\xff\xdd\xe0" +
            b"\0" * 4 + data[end:])


def signed_values_in_implicit(original, path):
    """Values whose VR is US or SS, at the top and in items with and without a sign of their own."""
    dataset = pydicom.dcmread(original)
    inherits = Dataset()
    inherits.SmallestImagePixelValue = -5
    own = Dataset()
    own.PixelRepresentation = 0
    own.SmallestImagePixelValue = 65000
    dataset.RequestAttributesSequence = Sequence([inherits, own])
    dataset.LargestImagePixelValue = -1
    dataset.file_meta.TransferSyntaxUID = ImplicitVRLittleEndian
    dataset.is_implicit_VR = dataset.is_little_endian = True
    dataset.save_as(path, write_like_original=False)


BYTE_EDITS = {
    "no meta length": without_meta_length,
    "cut in the meta group": lambda data: data[:last_meta_element(data)],
    "cut after a header in the meta group": lambda data: data[:last_meta_element(data) + 8],
    "a stray byte": lambda data: data + b"\0",
    "cut in the last element": lambda data: data[:-1],
    "undefined-length private sequence": undefined_private_sequence,
}

DATASET_EDITS = {
    "trailer after the deflate stream": deflated_with_trailer,
    "private data without creators": without_creators,
    "US or SS in implicit VR": signed_values_in_implicit,
}

if __name__ == "__main__":
    warnings.simplefilter("ignore")
    kind, original, output = sys.argv[1:]
    if kind in DATASET_EDITS:
        DATASET_EDITS[kind](original, output)
    else:
        with open(original, "rb") as source:
            edited = BYTE_EDITS[kind](source.read())
        with open(output, "wb") as target:
            target.write(edited)
