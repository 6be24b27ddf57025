"""Images for the tests of the examples, made and judged with pydicom.

example_images.py large PATH        writes a multi-frame image of 200 MB of pixels
example_images.py picture DCM PNM   exits 1 unless the picture holds frame 0 of the image, with
                                    signed samples shifted to begin at 0
example_images.py same SENT STORED  exits 1 unless what was stored is what was sent, but for the
                                    trailing padding, which a sender may leave out (PS3.5 7.1)
"""

import sys

import numpy
import pydicom
from pydicom.dataset import FileDataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian

from same_content import differences

PADDING = "(fffc, fffc)"

FRAMES, ROWS, COLUMNS = 100, 1000, 1000


def large(path):
    meta = FileMetaDataset()
    meta.MediaStorageSOPClassUID = "1.2.840.10008.5.1.4.1.1.7.3"
    meta.MediaStorageSOPInstanceUID = "2.25.1616"
    meta.TransferSyntaxUID = ExplicitVRLittleEndian
    image = FileDataset(path, {}, file_meta=meta, preamble=b"\0" * 128)
    image.SOPClassUID = meta.MediaStorageSOPClassUID
    image.SOPInstanceUID = meta.MediaStorageSOPInstanceUID
    image.PatientName = "Large^Object"
    image.Modality = "OT"
    image.SamplesPerPixel = 1
    image.PhotometricInterpretation = "MONOCHROME2"
    image.NumberOfFrames = FRAMES
    image.Rows, image.Columns = ROWS, COLUMNS
    image.BitsAllocated, image.BitsStored, image.HighBit = 16, 16, 15
    image.PixelRepresentation = 0
    # Each frame differs from the others, so that a frame lost or repeated shows.
    frame = numpy.arange(ROWS * COLUMNS, dtype=numpy.uint16)
    image.PixelData = b"".join((frame + number).tobytes() for number in range(FRAMES))
    image.save_as(path, write_like_original=False)


def picture(image_path, picture_path):
    image = pydicom.dcmread(image_path)
    expected = image.pixel_array.astype(numpy.int64)
    if image.get("NumberOfFrames", 1) > 1:
        expected = expected[0]
    if image.PixelRepresentation:
        expected += 1 << (image.BitsStored - 1)
    with open(picture_path, "rb") as file:
        kind, size, largest, data = file.read().split(b"\n", 3)
    order = ">u2" if int(largest) > 255 else "u1"
    found = numpy.frombuffer(data, dtype=order).astype(numpy.int64)
    columns, rows = map(int, size.split())
    shape_ok = found.size == expected.size and (rows, columns) == expected.shape[:2]
    if not shape_ok or not (found.reshape(expected.shape) == expected).all():
        print(f"{picture_path} ({kind.decode()}) is not frame 0 of {image_path}")
        sys.exit(1)


def same(sent, stored):
    found = [text for text in differences(sent, stored) if not text.startswith(PADDING)]
    print(*found, sep="\n", end="")
    sys.exit(1 if found else 0)


if __name__ == "__main__":
    {"large": large, "picture": picture, "same": same}[sys.argv[1]](*sys.argv[2:])
