"""Prints the tree that pydicom finds in each DICOMDIR named, in the form of support/directories.h,
one to a line."""

import sys
import warnings

import pydicom

LABELS = {"PATIENT": "PatientID", "STUDY": "StudyID", "SERIES": "SeriesNumber"}


def chain(records, offset):
    text = ""
    while offset:
        record = records[offset]
        kind = record.DirectoryRecordType
        label = record.get(LABELS.get(kind, "InstanceNumber"))
        below = chain(records, record.get("OffsetOfReferencedLowerLevelDirectoryEntity"))
        text += f"{kind} {'' if label is None else label}" + (f"({below})" if below else "")
        offset = record.get("OffsetOfTheNextDirectoryRecord")
    return text


def tree(path):
    with open(path, "rb") as file:
        pydicom.filereader.read_preamble(file, False)
        syntax = pydicom.filereader._read_file_meta_info(file).TransferSyntaxUID
        # Read as a plain data set: the DicomDir class has opinions on records that no link reaches.
        directory = pydicom.filereader.read_dataset(
            file, syntax.is_implicit_VR, syntax.is_little_endian
        )
    records = {record.seq_item_tell: record for record in directory.DirectoryRecordSequence}
    first = directory.OffsetOfTheFirstDirectoryRecordOfTheRootDirectoryEntity
    return chain(records, first)


warnings.simplefilter("ignore")
print(*map(tree, sys.argv[1:]), sep="\n", end="")
