"""Reads the tab-separated tables of a data folder."""

import re


class DataError(Exception):
    """A fault in the tables; the text says where."""


class Row(dict):
    """One line of a table, by column name. A column that the table lacks reads as empty."""

    def __init__(self, cells, place):
        super().__init__(cells)
        self.place = place

    def __missing__(self, column):
        return ""

    def error(self, text):
        return DataError(f"{self.place}: {text}")

    def tag(self, text=None):
        """The number of the tag in `text` (default: the `tag` column), with 0 for each `x`."""
        text = self["tag"] if text is None else text
        if not re.fullmatch(r"[0-9A-Fx]{8}", text):
            raise self.error(f'"{text}" is not a tag')
        return int(text.replace("x", "0"), 16)


class Tables:
    """A table is the rows of standard/NAME.tsv and then of NAME.tsv; either may be missing."""

    def __init__(self, folder):
        self._folder = folder

    def rows(self, name):
        for path in (self._folder / "standard" / f"{name}.tsv", self._folder / f"{name}.tsv"):
            lines = _read_lines(path)
            _, heading = next(lines, (0, ""))
            columns = heading.split("\t")
            for number, line in lines:
                row = Row(zip(columns, line.split("\t")), f"{path}:{number}")
                if line.count("\t") >= len(columns):
                    raise row.error("more cells than columns")
                yield row

    def names(self, name):
        """The lines of NAME.txt."""
        return {line for _, line in _read_lines(self._folder / f"{name}.txt")}


def _read_lines(path):
    """The numbered lines of a file, without comments and empty lines."""
    if not path.exists():
        return
    for number, line in enumerate(path.read_text(encoding="latin-1").splitlines(), 1):
        if not line.isascii():
            raise DataError(f"{path}:{number}: not ASCII")
        if line and not line.startswith("#"):
            yield number, line
