"""Images for the tests of the examples, made and judged with pydicom.

example_images.py large PATH        writes a multi-frame image of 200 MB of pixels
example_images.py picture DCM PNM   exits 1 unless the picture holds frame 0 of the image, with
                                    signed samples shifted to begin at 0
example_images.py same SENT STORED  exits 1 unless what was stored is what was sent, but for the
                                    trailing padding, which a sender may leave out (PS3.5 7.1)
example_images.py icons NATIVE JPEG BROKEN
                                    writes an image in JPEG Lossless with JPEG icons (made by
                                    DCMTK), the same image with all its pixels native, and one
                                    whose icon in a private sequence is no JPEG stream
"""

import os
import subprocess
import sys

import numpy
import pydicom
from pydicom.dataset import Dataset, FileDataset, FileMetaDataset
from pydicom.sequence import Sequence
from pydicom.uid import ExplicitVRLittleEndian, generate_uid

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


SAMPLES = os.path.join(os.path.dirname(pydicom.__file__), "data", "test_files")
ICON_SIZE = 16


def compressed(dataset, path):
    """The Pixel Data of the data set, as dcmcjpeg makes it."""
    dataset.save_as(path + ".native", write_like_original=False)
    subprocess.run(["dcmcjpeg", "+e1", path + ".native", path], check=True)
    return pydicom.dcmread(path)


def icon(pixels, is_encapsulated):
    item = Dataset()
    item.SamplesPerPixel = 1
    item.PhotometricInterpretation = "MONOCHROME2"
    item.Rows = item.Columns = ICON_SIZE
    item.BitsAllocated = item.BitsStored = 8
    item.HighBit = 7
    item.PixelRepresentation = 0
    item.PixelData = pixels
    item["PixelData"].VR = "OB"
    item["PixelData"].is_undefined_length = is_encapsulated
    return item


def with_icons(image, pixels, is_encapsulated, private_pixels=None):
    """Icons where mammography units put them: in the Icon Image Sequence, in a private sequence,
    and in an item of another sequence."""
    image.IconImageSequence = Sequence([icon(pixels, is_encapsulated)])
    image.add_new(0x00290010, "LO", "ACME ICONS")
    private_icon = icon(private_pixels or pixels, is_encapsulated)
    image.add_new(0x00291010, "SQ", Sequence([private_icon]))
    referenced = Dataset()
    referenced.ReferencedSOPClassUID = image.SOPClassUID
    referenced.ReferencedSOPInstanceUID = image.SOPInstanceUID
    referenced.IconImageSequence = Sequence([icon(pixels, is_encapsulated)])
    image.ReferencedImageSequence = Sequence([referenced])
    return image


def icons(native_path, jpeg_path, broken_path):
    native = pydicom.dcmread(os.path.join(SAMPLES, "MR_small.dcm"))
    image = compressed(native.copy(), "image.jpeg")
    raw_icon = numpy.arange(ICON_SIZE * ICON_SIZE, dtype=numpy.uint8).tobytes()
    small = FileDataset("icon", {}, file_meta=FileMetaDataset(), preamble=b"\0" * 128)
    small.file_meta.MediaStorageSOPClassUID = small.SOPClassUID = "1.2.840.10008.5.1.4.1.1.7"
    small.file_meta.MediaStorageSOPInstanceUID = small.SOPInstanceUID = generate_uid()
    small.file_meta.TransferSyntaxUID = ExplicitVRLittleEndian
    small.update(icon(raw_icon, False))
    compressed_icon = compressed(small, "icon.jpeg").PixelData
    with_icons(image, compressed_icon, True).save_as(jpeg_path, write_like_original=False)
    garbage = pydicom.encaps.encapsulate([b"\xff\xd8" + b"\x55" * 100 + b"\xff\xd9"])
    image = with_icons(pydicom.dcmread("image.jpeg"), compressed_icon, True, garbage)
    image.save_as(broken_path, write_like_original=False)
    # Only the pixels tell the native one from the other.
    image = with_icons(pydicom.dcmread("image.jpeg"), raw_icon, False)
    image.PixelData = native.PixelData
    image["PixelData"].VR = native["PixelData"].VR
    image["PixelData"].is_undefined_length = False
    image.file_meta.TransferSyntaxUID = ExplicitVRLittleEndian
    image.save_as(native_path, write_like_original=False)


def same(sent, stored):
    found = [text for text in differences(sent, stored) if not text.startswith(PADDING)]
    print(*found, sep="\n", end="")
    sys.exit(1 if found else 0)


if __name__ == "__main__":
    verbs = {"large": large, "picture": picture, "same": same, "icons": icons}
    verbs[sys.argv[1]](*sys.argv[2:])
