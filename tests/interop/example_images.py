"""Images for the tests of the examples, made and judged with pydicom.

example_images.py large PATH        writes a multi-frame image of 200 MB of pixels
example_images.py palette PATH      writes a PALETTE COLOR image with a palette of 16-bit entries
example_images.py ct12 PATH         writes a signed CT of 12 bits stored, with a window
example_images.py picture DCM PNM [FRAME]
                                    exits 1 unless the picture holds frame FRAME (0 if not given)
                                    of the image, with signed samples shifted to begin at 0, and
                                    Pillow reads it so
example_images.py shown DCM PNM TOLERANCE [DECODED]
                                    exits 1 unless the 8-bit picture shows frame 0 of the image as
                                    pydicom decodes it (or DECODED, the same image decompressed by
                                    another program), through its window or palette, in RGB; no
                                    sample may differ by more than TOLERANCE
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
import PIL.Image
import pydicom
from pydicom.dataset import Dataset, FileDataset, FileMetaDataset
from pydicom.pixel_data_handlers.util import (apply_color_lut, apply_modality_lut,
                                              convert_color_space)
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


def palette(path):
    meta = FileMetaDataset()
    meta.MediaStorageSOPClassUID = "1.2.840.10008.5.1.4.1.1.7"
    meta.MediaStorageSOPInstanceUID = generate_uid()
    meta.TransferSyntaxUID = ExplicitVRLittleEndian
    image = FileDataset(path, {}, file_meta=meta, preamble=b"\0" * 128)
    image.SOPClassUID = meta.MediaStorageSOPClassUID
    image.SOPInstanceUID = meta.MediaStorageSOPInstanceUID
    image.Modality = "OT"
    image.SamplesPerPixel = 1
    image.PhotometricInterpretation = "PALETTE COLOR"
    image.Rows, image.Columns = 64, 80
    image.BitsAllocated, image.BitsStored, image.HighBit = 8, 8, 7
    image.PixelRepresentation = 0
    # 200 entries from the value 20: values below and above them take the first and the last.
    entries, first = 200, 20
    ramp = numpy.arange(entries, dtype=numpy.uint32)
    colours = [ramp * 65535 // (entries - 1), (ramp * 7919) % 65536, 65535 - ramp * 300]
    for name, colour in zip(("Red", "Green", "Blue"), colours):
        setattr(image, f"{name}PaletteColorLookupTableDescriptor", [entries, first, 16])
        setattr(image, f"{name}PaletteColorLookupTableData", colour.astype("<u2").tobytes())
    rows = numpy.arange(image.Rows, dtype=numpy.uint32)[:, None]
    columns = numpy.arange(image.Columns, dtype=numpy.uint32)[None, :]
    image.PixelData = ((rows * 3 + columns * 5) % 256).astype(numpy.uint8).tobytes()
    image.save_as(path, write_like_original=False)


def ct12(path):
    """CT_small.dcm with its values stored signed in 12 bits, and a soft-tissue window."""
    image = pydicom.dcmread(pydicom.data.get_testdata_file("CT_small.dcm"))
    stored = image.pixel_array.astype(numpy.int16) - 1024
    image.BitsStored, image.HighBit = 12, 11
    image.RescaleSlope, image.RescaleIntercept = 1, 0
    image.WindowCenter, image.WindowWidth = 40, 400
    image.PixelData = stored.tobytes()
    image.save_as(path)


def window(values, image):
    """The LINEAR window of PS3.3 C.11.2.1.2, or the range of the values, as 0 to 255."""
    if "WindowCenter" in image and "WindowWidth" in image:
        first = lambda value: float(value[0] if value.VM > 1 else value.value)
        center, width = first(image["WindowCenter"]), first(image["WindowWidth"])
        shown = ((values - (center - 0.5)) / (width - 1) + 0.5) * 255
        shown[values <= center - 0.5 - (width - 1) / 2] = 0
        shown[values > center - 0.5 + (width - 1) / 2] = 255
    else:
        lowest, highest = values.min(), values.max()
        shown = (values - lowest) * 255 / max(highest - lowest, 1)
    return 255 - shown if image.PhotometricInterpretation == "MONOCHROME1" else shown


def seen(image):
    """Frame 0 of the image as a person should see it, in 8 bits."""
    pixels = image.pixel_array
    if image.get("NumberOfFrames", 1) > 1:
        pixels = pixels[0]
    kind = image.PhotometricInterpretation
    if kind.startswith("MONOCHROME"):
        shown = window(apply_modality_lut(pixels, image).astype(numpy.float64), image)
    elif kind == "PALETTE COLOR":
        # The picture keeps the upper 8 bits of an entry.
        colours = apply_color_lut(pixels, image).astype(numpy.int64)
        is_wide = image.RedPaletteColorLookupTableDescriptor[2] == 16
        shown = (colours >> 8 if is_wide else colours).astype(numpy.float64)
    elif kind in ("YBR_FULL", "YBR_FULL_422"):
        # pydicom gives these in their own colours, JPEG after its decoder's upsampling.
        shown = convert_color_space(pixels, "YBR_FULL", "RGB").astype(numpy.float64)
    else:
        # RGB, and JPEG 2000's YBR_RCT and YBR_ICT, whose decoder undoes the transform.
        shown = pixels * 255.0 / ((1 << image.BitsStored) - 1)
    return numpy.clip(numpy.floor(shown + 0.5), 0, 255).astype(numpy.int64)


def shown(image_path, picture_path, tolerance, decoded_path=None):
    expected = seen(pydicom.dcmread(decoded_path or image_path))
    with open(picture_path, "rb") as file:
        kind, size, largest, data = file.read().split(b"\n", 3)
    found = numpy.frombuffer(data, dtype="u1").astype(numpy.int64)
    columns, rows = map(int, size.split())
    if int(largest) != 255 or found.size != expected.size or (rows, columns) != expected.shape[:2]:
        print(f"{picture_path} ({kind.decode()} {size.decode()} {largest.decode()}) is not an "
              f"8-bit picture of frame 0 of {image_path}")
        sys.exit(1)
    difference = numpy.abs(found.reshape(expected.shape) - expected)
    if difference.max() > int(tolerance):
        print(f"{picture_path} differs from frame 0 of {image_path} by up to {difference.max()}, "
              f"on average by {difference.mean():.3f}")
        sys.exit(1)


def picture(image_path, picture_path, frame="0"):
    image = pydicom.dcmread(image_path)
    expected = image.pixel_array.astype(numpy.int64)
    if image.get("NumberOfFrames", 1) > 1:
        expected = expected[int(frame)]
    if image.PixelRepresentation:
        expected += 1 << (image.BitsStored - 1)
    with open(picture_path, "rb") as file:
        kind, size, largest, data = file.read().split(b"\n", 3)
    order = ">u2" if int(largest) > 255 else "u1"
    found = numpy.frombuffer(data, dtype=order).astype(numpy.int64)
    columns, rows = map(int, size.split())
    shape_ok = found.size == expected.size and (rows, columns) == expected.shape[:2]
    if not shape_ok or not (found.reshape(expected.shape) == expected).all():
        print(f"{picture_path} ({kind.decode()}) is not frame {frame} of {image_path}")
        sys.exit(1)
    # A viewer must read it as well: Pillow refuses a maxval beyond 16 bits.
    with PIL.Image.open(picture_path) as shown:
        pixels = numpy.asarray(shown).astype(numpy.int64)
    if not (pixels.reshape(expected.shape) == expected).all():
        print(f"Pillow reads {picture_path} ({shown.mode}) otherwise than frame {frame} of "
              f"{image_path}")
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
    commands = {"large": large, "palette": palette, "ct12": ct12, "picture": picture,
                "shown": shown, "same": same, "icons": icons}
    commands[sys.argv[1]](*sys.argv[2:])
