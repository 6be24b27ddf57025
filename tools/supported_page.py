#!/usr/bin/env python3
"""Writes docs/supported.md, the services and transfer syntaxes that the library knows, from the
tables of data/. With --check it only says whether the page is as the tables would make it."""

import argparse
import sys
from pathlib import Path

sys.dont_write_bytecode = True  # a build leaves nothing in the source tree

from data_compiler import DataError
from data_compiler.services import read_services
from data_compiler.tables import Tables
from doc_page import write_or_check

ROOT = Path(__file__).resolve().parent.parent

PIXELS = {
    "native": "uncompressed",
    "coded": "compressed and decompressed",
    "carried": "read, written and sent as it is",
    "configured": "uncompressed, or carried as it is when configured as encapsulated",
}

INTRODUCTION = """\
# Supported services and transfer syntaxes

<!-- Made by tools/supported_page.py from data/transfer_syntaxes.tsv and
     data/standard/services.tsv; ./run lint checks that it is current. -->

Every syntax below is read, written and negotiated; the last column says what the library does
with pixel data in it. A syntax without a UID has one only when the configuration gives it one
(the key is the syntax's name with `_SYNTAX` added, `IMPLICIT_BIG_ENDIAN_SYNTAX` for instance).
JPEG-LS is coded only in builds that found CharLS; the others carry it as it is.

"Compressed and decompressed" has these limits; the codec refuses any other image, with a line in
the log that says why (the tool `convert` puts it in its message):

- Every codec takes 8 or 16 bits allocated a sample only: 1-bit images, such as segmentations,
  and 32-bit ones are neither compressed nor decompressed.
- JPEG Baseline takes 8 bits stored, JPEG Extended 8, 10 or 12, and JPEG Lossless 2 to 16, both
  ways.
- JPEG, JPEG-LS and JPEG 2000 compress MONOCHROME1, MONOCHROME2, RGB, YBR_ICT, YBR_RCT and
  YBR_FULL_422 only: not PALETTE COLOR, nor uncompressed YBR_FULL.
- JPEG Lossless, JPEG-LS and JPEG 2000 take no YBR_FULL_422, either way.
- JPEG-LS and JPEG 2000 take RGB of 3 samples with 8 bits allocated and stored only, not of 16,
  either way; so does JPEG 2000 its YBR_ICT and YBR_RCT. Their grey images need no more bits
  stored than allocated.
- JPEG, JPEG-LS and JPEG 2000 compress pixels of Planar Configuration 1 only with 3 samples of 8
  bits.
- RLE compresses MONOCHROME1, MONOCHROME2, RGB, PALETTE COLOR and YBR_FULL, of 1 or 3 whole
  samples a pixel: not YBR_FULL_422, whose pairs of pixels share their colour.
"""

SERVICES = """
## Services

Each service has a definition of its messages, against which they are built and validated, and
the DIMSE commands that it uses. A meta SOP class stands for the services that it names.
The library sends and reads these messages; storing, querying and retrieving is the
application's work.
"""


def syntax_rows(tables):
    rows = ["| syntax | UID | `QX_TRANSFER_SYNTAX` | pixel data |", "|---|---|---|---|"]
    for row in tables.rows("transfer_syntaxes"):
        if row["pixels"] not in PIXELS:
            raise row.error(f'unknown pixels "{row["pixels"]}"')
        uid = f'`{row["uid"]}`' if row["uid"] else "(configured)"
        rows.append(f'| {row["name"]} | {uid} | `{row["syntax"]}` ({row["value"]}) | '
                    f'{PIXELS[row["pixels"]]} |')
    return rows


def service_rows(tables):
    rows = ["| service | UID | commands |", "|---|---|---|"]
    for service in read_services(tables).values():
        commands = " ".join(command.replace("_", "-") for command in service.commands)
        if service.members:
            commands = "meta: " + ", ".join(f"`{member}`" for member in service.members)
        rows.append(f"| `{service.name}` | `{service.uid}` | {commands} |")
    return rows


def page(data):
    tables = Tables(data)
    lines = [INTRODUCTION, "## Transfer syntaxes", "", *syntax_rows(tables), SERVICES,
             *service_rows(tables)]
    return "\n".join(lines) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--data", type=Path, default=ROOT / "data", help="the folder of tables")
    parser.add_argument("--page", type=Path, default=ROOT / "docs" / "supported.md")
    parser.add_argument("--check", action="store_true", help="change nothing; fail if stale")
    arguments = parser.parse_args()
    try:
        text = page(arguments.data)
    except (DataError, OSError) as error:
        sys.exit(f"supported_page: {error}")
    write_or_check(arguments.page, text, arguments.check)


if __name__ == "__main__":
    main()
