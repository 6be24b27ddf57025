#!/usr/bin/env python3
"""Writes the C code blocks of one section of a Markdown page into a source file, in their order,
so that the program that the page shows is built as it stands there."""

import argparse
import re
import sys
from pathlib import Path


def code_of(page, title):
    section = re.search(rf"^## {re.escape(title)}\n(.*?)(?=^## |\Z)", page, re.S | re.M)
    if not section:
        sys.exit(f"guide_code: no section {title!r}")
    blocks = re.findall(r"^```c\n(.*?)^```$", section[1], re.S | re.M)
    if not blocks:
        sys.exit(f"guide_code: no C code in section {title!r}")
    return "\n".join(blocks)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("page", type=Path)
    parser.add_argument("section", help="the title of the section, without ##")
    parser.add_argument("output", type=Path)
    arguments = parser.parse_args()
    code = code_of(arguments.page.read_text(encoding="utf-8"), arguments.section)
    # Written only when it changes, so that the build does not compile it again for nothing.
    if not arguments.output.exists() or arguments.output.read_text(encoding="utf-8") != code:
        arguments.output.write_text(code, encoding="utf-8")


if __name__ == "__main__":
    main()
