"""Prints the outline of a structured report as pydicom reads it: report_outline.py FILE

One line for each content item, depth first: its depth (the root's is 0) and its value type, or
"->" and the location that a by-reference item names.
"""

import sys

import pydicom


def walk(dataset, depth):
    if "ValueType" in dataset:
        print(depth, dataset.ValueType)
    else:
        path = dataset.ReferencedContentItemIdentifier
        print(depth, "->", ".".join(str(number) for number in path))
    for item in dataset.get("ContentSequence", []):
        walk(item, depth + 1)


walk(pydicom.dcmread(sys.argv[1]), 0)
