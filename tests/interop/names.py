"""Prints the Patient's Name of each file as pydicom decodes it: names.py FILE...

Each line holds the UTF-16 code units of one name, little endian, in hexadecimal. Every component
group is decoded on its own, as pydicom does, and a trailing empty group is kept.
"""

import sys

import pydicom
from pydicom import charset
from pydicom.valuerep import PN_DELIMS

for name in sys.argv[1:]:
    dataset = pydicom.dcmread(name)
    raw = dataset["PatientName"].value.original_string
    encodings = charset.convert_encodings(dataset.get("SpecificCharacterSet", "ISO_IR 6"))
    groups = [charset.decode_bytes(group, encodings, PN_DELIMS) for group in raw.split(b"=")]
    print("=".join(groups).encode("utf-16-le").hex())
