"""Enumerated values, defined terms and default values."""

import re
from typing import NamedTuple

from .dictionary import VM_UNLIMITED

_EVERY_VALUE = 0
_IMAGE_TYPE = 0x00080008
_IMAGE_TYPE_CHECKED_VALUES = 3  # validation lets the later ones pass
_INTEGER_VRS = ("SS", "US", "SL", "UL")
# Validation compares bytes: it does not look at bulk values, and "1.0" would not be the DS "1".
_VRS_WITHOUT_LISTS = ("DS", "UN", "OB", "OW", "OL", "OD", "OF", "SQ")


class ValueList(NamedTuple):
    enumerated: bool  # else defined terms
    texts: tuple


class ValidValue(NamedTuple):
    number: int  # if no row of an attribute has more than 1, its rows apply to every value
    enumerated: bool
    text: str


def read_value_lists(row, vr):
    """The lists of a row by value number, from cells such as `A|B` or `1=A|B;2=C`."""
    lists = {}
    if vr in _VRS_WITHOUT_LISTS:
        return lists
    for column in ("enumerated", "defined"):
        cell = row[column]
        numbered = re.findall(r"(\d+)=([^;]*)", cell) if re.match(r"\d+=", cell) else None
        for number, texts in numbered or [(_EVERY_VALUE, cell)]:
            if texts:
                lists[int(number)] = ValueList(column == "enumerated", read_texts(row, texts, vr))
    return lists


def read_texts(row, cell, vr):
    """The values of `A|B` in the form from which the library converts them."""
    texts = cell.split("|") if cell else []
    if vr == "AT":
        return tuple(str(row.tag(text)) for text in texts)
    if vr in _INTEGER_VRS and not all(re.fullmatch(r"-?\d+|<null>", text) for text in texts):
        raise row.error(f'"{cell}" is not a list of integers')
    return tuple(texts)


def refine(general, specific):
    """What holds when a more specific module speaks of the same attribute."""
    return specific if _EVERY_VALUE in specific else {**general, **specific}


def unite(one, other):
    """What holds when either of two modules may be the one in use."""
    return {
        number: ValueList(
            one[number].enumerated and other[number].enumerated,
            tuple(dict.fromkeys(one[number].texts + other[number].texts)),
        )
        for number in one.keys() & other.keys()
    }


def valid_values(lists, entry):
    """The rows for a definition, bent so that validation never rejects a legal value.

    It reports a value whose number has no list, so lists with a gap are dropped. It knows one kind
    per attribute, so a mix of kinds becomes defined terms.
    """
    if lists.keys() <= {_EVERY_VALUE}:
        count = 1
    elif entry.tag == _IMAGE_TYPE:
        count = _IMAGE_TYPE_CHECKED_VALUES
    elif entry.vm_high == VM_UNLIMITED:
        return ()
    else:
        count = entry.vm_high
    by_number = [lists.get(number, lists.get(_EVERY_VALUE)) for number in range(1, count + 1)]
    if None in by_number:
        return ()
    enumerated = all(values.enumerated for values in by_number)
    return tuple(
        ValidValue(number, enumerated, text)
        for number, values in enumerate(by_number, 1)
        for text in values.texts
    )
