"""Merges the modules of each IOD into one definition, with a definition for each kind of item."""

from collections import Counter, defaultdict
from enum import IntEnum
from functools import reduce
from typing import NamedTuple

from . import values
from .dictionary import Entry
from .modules import CONDITIONAL_TYPES, DIRECTORY_RECORDS, FUNCTIONAL_GROUPS, TYPES, ModuleRow


class Force(IntEnum):
    """How far the rows of a module bind an object."""

    OPEN = 0  # Type 3 at every depth
    OPTIONAL = 1  # the module may be absent, but the items of its sequences are bound
    MANDATORY = 2


_FORCE_OF_USAGE = {"M": Force.MANDATORY, "C": Force.OPTIONAL, "U": Force.OPTIONAL, "O": Force.OPEN}


class Claim(NamedTuple):
    """A row as it applies to one IOD."""

    row: ModuleRow
    force: Force
    rank: int  # the higher, the more specific its module; 0 in items, where order decides


class Definition:
    """The attributes of a message or item. Equal ones are one object."""

    def __init__(self, claims):
        self.attributes = ()  # by tag
        self.is_open = all(claim.force == Force.OPEN for claim in claims)


class Attribute(NamedTuple):
    tag: int
    entry: Entry
    type: str
    condition: str
    valid_values: tuple
    defaults: tuple
    item: object  # a Definition, DIRECTORY_RECORDS, or None if items may hold anything


class ItemType(NamedTuple):
    name: str
    definition: Definition
    sequence: int  # the tag of the attribute that holds it


class Definitions:
    def __init__(self, tables, modules, services):
        self.iods = {}  # definitions by IOD
        self.messages = {}  # definitions by service and command; without data set there is none
        self.fixed_items = []  # the item types that the table `items` names
        self.owners = defaultdict(set)  # by sequence tag and item: the modules that define it
        self._by_claims = {}
        self._by_attributes = {}
        self._functional_groups = ()  # the claims for the IOD at hand

        for row in tables.rows("items"):
            claims = _claims(modules.top("macro", row["macro"], row), Force.MANDATORY)
            self.fixed_items.append(
                ItemType(row["item"], self._define(claims), row.tag(row["sequence"]))
            )
        self._define_iods(tables, modules)
        for row in tables.rows("messages"):
            self._add_message(row, services)

    def _define_iods(self, tables, modules):
        groups = defaultdict(tuple)
        for row in tables.rows("functional_groups"):
            # A group stands in the shared item or in the per-frame items: neither must have it.
            groups[row["iod"]] += _claims(modules.top("macro", row["macro"], row), Force.OPTIONAL)

        rows = list(tables.rows("iods"))
        uses = Counter(row["module"] for row in rows)
        claims = defaultdict(tuple)
        for row in rows:
            if row["usage"] not in _FORCE_OF_USAGE:
                raise row.error(f'unknown usage "{row["usage"]}"')
            module = modules.top("module", row["module"], row)
            # The fewer IODs use a module, the more specific it is.
            rank = -uses[row["module"]]
            claims[row["iod"]] += _claims(module, _FORCE_OF_USAGE[row["usage"]], rank)

        for iod in sorted(claims):
            self._functional_groups = groups[iod]
            self.iods[iod] = self._build(claims[iod], Definition(claims[iod]))

    def _add_message(self, row, services):
        service, command = row["service"], row["command"]
        if service not in services or command not in services[service].commands:
            raise row.error(f"no service {service} has the command {command}")
        if row["iod"] not in self.iods:
            raise row.error(f"unknown IOD {row['iod']}")
        self.messages[service, command] = self.iods[row["iod"]]

    def _define(self, claims):
        """The definition of an item. It is registered before it is built: SR items nest."""
        if claims not in self._by_claims:
            self._by_claims[claims] = Definition(claims)
            self._by_claims[claims] = self._build(claims, self._by_claims[claims])
        return self._by_claims[claims]

    def _build(self, claims, definition):
        by_tag = defaultdict(list)
        for claim in sorted(claims, key=lambda claim: claim.rank):
            by_tag[claim.row.tag].append(claim)
        definition.attributes = tuple(self._merge(by_tag[tag]) for tag in sorted(by_tag))
        shared = self._by_attributes.setdefault(definition.attributes, definition)
        shared.is_open &= definition.is_open
        return shared

    def _merge(self, claims):
        """One attribute from all that the modules say of it, the most specific module last."""
        force = max(claim.force for claim in claims)
        rows = [claim.row for claim in claims if claim.force == force]
        row = rows[-1]
        is_mandatory = force == Force.MANDATORY
        type_ = _type(rows) if is_mandatory else "3"
        combine = values.refine if is_mandatory else values.unite
        lists = reduce(combine, (each.value_lists for each in rows))
        item = self._item(claims, force) if row.entry.vr == "SQ" else None
        self.owners[row.tag, item].add(row.owner)
        return Attribute(
            tag=row.tag,
            entry=row.entry,
            type=type_,
            condition=_condition(claims) if type_ in CONDITIONAL_TYPES else "",
            valid_values=values.valid_values(lists, row.entry),
            defaults=row.defaults,
            item=item,
        )

    def _item(self, claims, force):
        placeholders = {claim.row.item.placeholder for claim in claims}
        if DIRECTORY_RECORDS in placeholders:
            return DIRECTORY_RECORDS
        inner = _item_claims(claims, force)
        if FUNCTIONAL_GROUPS in placeholders:
            inner += self._functional_groups
        return self._define(inner) if inner else None


def _claims(level, force, rank=0):
    return tuple(Claim(row, force, rank) for row in level.all_rows())


def _item_claims(sequences, force):
    """The rows in the items of a sequence, united over the modules that have the sequence."""
    contents = [(sequence, sequence.row.item.all_rows()) for sequence in sequences]
    tags = [{row.tag for row in rows} for sequence, rows in contents if sequence.force == force]
    # Of several optional modules any one may be in use, so only what all of them ask for binds.
    binding = set.union(*tags) if force == Force.MANDATORY else set.intersection(*tags)

    def force_of(sequence, row):
        if sequence.force == Force.OPEN:
            return Force.OPEN
        return Force.MANDATORY if sequence.force == force and row.tag in binding else Force.OPTIONAL

    claims = (Claim(row, force_of(sequence, row), 0) for sequence, rows in contents for row in rows)
    return tuple(dict.fromkeys(claims))


def _type(rows):
    overriding = [row for row in rows if row.overrides]
    return min((row.type for row in overriding or rows), key=TYPES.index)


def _condition(claims):
    """A condition that fails forbids the attribute, so every module that has it must agree."""
    conditions = {claim.row.condition for claim in claims if claim.force != Force.OPEN}
    return conditions.pop() if len(conditions) == 1 else ""
