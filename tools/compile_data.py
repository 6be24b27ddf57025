#!/usr/bin/env python3
"""Compiles a folder of tables into the files that the library starts on (see data/README.md)."""

import argparse
import sys
from pathlib import Path

sys.dont_write_bytecode = True  # a build leaves nothing in the source tree

from data_compiler import DataError, compile_data


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--data", type=Path, required=True, help="the folder of tables")
    parser.add_argument("--share", type=Path, required=True, help="receives the run-time files")
    parser.add_argument("--include", type=Path, required=True, help="receives quexon/tags.h")
    arguments = parser.parse_args()
    try:
        compile_data(arguments.data, arguments.share, arguments.include)
    except (DataError, OSError) as error:
        sys.exit(f"compile_data: {error}")


if __name__ == "__main__":
    main()
