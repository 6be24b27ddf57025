"""Has pydicom compare files: same_content.py ORIGINAL COPY... Prints each difference."""

import sys
import warnings

import pydicom
from pydicom.dataelem import RawDataElement

WIDTHS = {"OW": 2, "US": 2, "SS": 2, "AT": 2, "OL": 4, "OF": 4, "UL": 4, "SL": 4, "FL": 4,
          "OD": 8, "FD": 8}
BINARY = {*WIDTHS, "OB", "UN"}
RECORD_LINKS = {0x00041200, 0x00041202, 0x00041400, 0x00041420}


def known_vr(dataset, tag):
    """The VR in the file, else that of pydicom's dictionaries."""
    vr = dataset.get_item(tag).VR
    return vr if vr not in (None, "UN") else dataset[tag].VR


def comparable(raw, vr):
    """The bytes of a value in little endian, or its texts without padding."""
    value = raw.value or b""
    if vr not in BINARY:
        return [text.rstrip(b" \0") for text in value.split(b"\\")]
    if not raw.is_little_endian and raw.VR in WIDTHS:
        width = WIDTHS[raw.VR]
        swapped = bytearray(value)
        for at in range(width):
            swapped[at::width] = value[width - 1 - at::width]
        value = bytes(swapped)
    return value + b"\0" * (len(value) % 2)


def vr_name(element):
    return getattr(element.VR, "value", element.VR)


def same_vr(one, other):
    """pydicom settles an ambiguous VR, such as "US or SS", by the data set around it. Encapsulated
    Pixel Data is OB whatever the original said (PS3.5 A.4)."""
    if other.tag == 0x7FE00010 and other.is_undefined_length and other.VR == "OB":
        return True
    return one.VR == other.VR


def compare(original, copy, path, explicit):
    # Looking at one element may convert others, so all are fetched first.
    elements = {tag: (original.get_item(tag), copy.get_item(tag))
                for tag in {*original.keys(), *copy.keys()}
                if tag.element != 0 and tag not in RECORD_LINKS}
    for tag, (one, other) in sorted(elements.items()):
        if one is None or other is None:
            yield f"{path}{tag} is only in the {'copy' if one is None else 'original'}"
            continue
        vr = known_vr(original, tag)
        if vr == "SQ":
            yield from compare_items(original[tag].value, copy[tag], f"{path}{tag}", explicit)
        elif explicit and not same_vr(original[tag], copy[tag]):
            yield f"{path}{tag} is {vr_name(copy[tag])}, not {vr_name(original[tag])}"
        elif isinstance(one, RawDataElement) and isinstance(other, RawDataElement):
            if comparable(one, vr) != comparable(other, vr):
                yield f"{path}{tag} differs"
        elif (original[tag].value or None) != (copy[tag].value or None):
            yield f"{path}{tag} differs"


def compare_items(items, sequence, path, explicit):
    # In implicit VR too: a sequence that pydicom's dictionary does not know must keep undefined
    # length, or no reader can tell it from bytes.
    if sequence.VR != "SQ":
        yield f"{path} is {vr_name(sequence)}, not a sequence"
        return
    copies = sequence.value
    if len(items) != len(copies):
        yield f"{path} has {len(copies)} items, not {len(items)}"
    for number, (item, copy) in enumerate(zip(items, copies)):
        yield from compare(item, copy, f"{path}[{number}]", explicit)


def differences(original, copy):
    copied = pydicom.dcmread(copy)
    return compare(pydicom.dcmread(original), copied, "", not copied.is_implicit_VR)


if __name__ == "__main__":
    warnings.simplefilter("ignore")
    # A number of invalid length is then compared as the bytes that it is.
    pydicom.config.convert_wrong_length_to_UN = True
    found = [f"{copy}: {text}" for copy in sys.argv[2:] for text in differences(sys.argv[1], copy)]
    print(*found, sep="\n", end="")
    sys.exit(1 if found else 0)
