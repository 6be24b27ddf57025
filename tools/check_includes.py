"""Checks that includes point down, and that only src/platform sees the operating system."""

import re
import sys
from pathlib import Path

SOURCE = Path(__file__).resolve().parent.parent / "src"

# What each layer may include besides itself and the public headers.
BELOW = {
    "platform": set(),
    "foundation": {"platform"},
    "message": {"platform", "foundation"},
    "media": {"platform", "foundation", "message"},
    "network": {"platform", "foundation", "message", "media"},
    "codec": {"platform", "foundation", "message"},
    "validation": {"platform", "foundation", "message"},
}

# C++ standard headers have no extension; these are the other headers allowed outside the platform.
PORTABLE = {"zlib.h", "jpeglib.h", "jerror.h", "openjpeg.h", "charls/charls.h", "emmintrin.h"}

INCLUDE = re.compile(r'\s*#\s*include\s*(["<])([^">]+)')


def fault(layer, bracket, header):
    """Says what is wrong with one include, or returns None."""
    if bracket == "<":
        if layer != "platform" and header.endswith(".h") and header not in PORTABLE:
            return f"{header} is a system header; only src/platform may include it"
        return None
    target = header.split("/")[0]
    if target not in BELOW[layer] | {layer, "quexon"}:
        return f"{layer} may not include {header}"
    return None


def main():
    faults = 0
    for path in sorted([*SOURCE.rglob("*.h"), *SOURCE.rglob("*.cpp")]):
        layer = path.relative_to(SOURCE).parts[0]
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
            include = INCLUDE.match(line)
            if include and (text := fault(layer, *include.groups())):
                print(f"{path.relative_to(SOURCE.parent)}:{number}: {text}")
                faults += 1
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
