"""Makes a variant of a DICOM file: variants.py KIND ORIGINAL OUTPUT. The kinds are those that other
readers take and writers sometimes make, and the damaged ones that must be refused."""

import struct
import sys
import warnings
import zlib

import pydicom
from pydicom.dataset import Dataset
from pydicom.filebase import DicomBytesIO
from pydicom.filewriter import write_file_meta_info
from pydicom.sequence import Sequence
from pydicom.uid import DeflatedExplicitVRLittleEndian, ImplicitVRLittleEndian, JPEGLSLossless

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


def element_at(data, tag, vr):
    """Where an element of explicit VR little endian with a short header begins, and its end."""
    at = data.index(struct.pack("<HH", tag >> 16, tag & 0xFFFF) + vr, PREAMBLE_AND_PREFIX)
    (length,) = struct.unpack_from("<H", data, at + 6)
    return at, at + 8 + length


def samples_after_photometric(data):
    """(0028,0002) after (0028,0004), as in files of some media writers."""
    samples, end = element_at(data, 0x00280002, b"US")
    photometric, after = element_at(data, 0x00280004, b"CS")
    if end != photometric:
        raise ValueError("the two elements do not follow each other")
    return data[:samples] + data[photometric:after] + data[samples:end] + data[after:]


PLACEHOLDER = 0x41414141


def with_long_number(original, path):
    """A UL of ten bytes, which PS3.5 would have a multiple of four."""
    dataset = pydicom.dcmread(original)
    dataset.InStackPositionNumber = PLACEHOLDER
    saved(dataset, path)
    with open(path, "rb") as file:
        data = file.read()
    at, end = element_at(data, 0x00209057, b"UL")
    number = b"\x20\x00\x57\x90UL" + struct.pack("<H", 10) + bytes(range(1, 11))
    with open(path, "wb") as file:
        file.write(data[:at] + number + data[end:])


def creator_reserved_twice(original, path):
    """Two blocks of one creator code, empty and with data, at the top and in an item."""
    dataset = pydicom.dcmread(original)
    item = Dataset()
    item.PatientID = "1"
    for holder in (dataset, item):
        for block in (0x10, 0x11):
            holder.add_new(0x00290000 | block, "LO", "SIEMENS CSA HEADER")
        for block in (0x12, 0x13):
            holder.add_new(0x00310000 | block, "LO", "ACME 1")
            holder.add_new(0x00310000 | block << 8 | 0x01, "SH", f"in {block:02X}")
    dataset.ReferencedPatientSequence = Sequence([item])
    saved(dataset, path)


def native_under_jpeg_ls(original, path):
    """Plain pixels of defined length, as UN, in a file whose meta information says JPEG-LS: a fault
    of some writers, which pydicom and GDCM read."""
    dataset = pydicom.dcmread(original)
    dataset["PixelData"].VR = "UN"
    saved(dataset, path)
    with open(path, "rb") as file:
        data = file.read()
    dataset.file_meta.TransferSyntaxUID = JPEGLSLossless
    meta = DicomBytesIO()
    meta.is_little_endian, meta.is_implicit_VR = True, False
    write_file_meta_info(meta, dataset.file_meta)
    with open(path, "wb") as file:
        file.write(data[:PREAMBLE_AND_PREFIX] + meta.getvalue() + data[meta_end(data):])


BYTE_EDITS = {
    "cut before the sequence delimiter":
        lambda data: data[:data.rindex(b"\xfe\xff\xdd\xe0" + b"\0" * 4)],
    "tags out of order": samples_after_photometric,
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
    "a number of invalid length": with_long_number,
    "a creator reserved twice": creator_reserved_twice,
    "native pixels under a JPEG-LS label": native_under_jpeg_ls,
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
