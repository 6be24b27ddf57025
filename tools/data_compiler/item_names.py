"""Names the item types. Applications open items by these names; data/README.md has the rule."""

import zlib
from collections import Counter, defaultdict

from .definitions import Definition, ItemType
from .modules import DIRECTORY_RECORDS
from .tables import DataError
from .tag_header import constant_name

_DIRECTORY_RECORD_PREFIX = "DIR_REC_"
_MAX_NAME_LENGTH = 79  # of a key in a profile
_FUNCTIONAL_GROUP_SEQUENCES = (0x52009229, 0x52009230)  # no IOD's items are the usual ones


class ItemNames:
    def __init__(self, definitions, services):
        # The library caches definitions by name, so an item must not share one with a service.
        self._reserved = set(services)
        self._fixed = definitions.fixed_items
        self._owners = definitions.owners
        self._names = {}  # by sequence tag and definition
        self._users = defaultdict(list)  # likewise: the IODs and fixed items in which it occurs
        self._stems = {}  # likewise: the name before it is made unique
        self._types = {}  # by name

        for item_type in self._fixed:
            if self._types.setdefault(item_type.name, item_type) is not item_type:
                raise DataError(f"the item {item_type.name} is listed twice")
        roots = [*definitions.iods.items(), *((t.name, t.definition) for t in self._fixed)]
        for user, definition in roots:
            self._collect(definition, user, set())
        self._coin_names()
        self.types = sorted(self._types.values(), key=lambda item_type: item_type.name)

    def allowed_in(self, attribute):
        """The names of the items that a sequence may hold, first the one for decoded items."""
        if attribute.item is None:
            return []
        if attribute.item == DIRECTORY_RECORDS:
            records = [t for t in self._fixed if t.name.startswith(_DIRECTORY_RECORD_PREFIX)]
            # The barest record leads: it fits a record of any type.
            return [t.name for t in sorted(records, key=lambda t: len(t.definition.attributes))]
        tags = _tags(attribute.item)
        names = [self._names[attribute.tag, attribute.item]]
        meant_for_it = [t for t in self._fixed if t.sequence == attribute.tag]
        names += [t.name for t in meant_for_it if _tags(t.definition) <= tags]
        # One name, such as CODE_SEQUENCE_MACRO, serves wherever the same attributes stand.
        names += [t.name for t in self._fixed if _tags(t.definition) == tags][:1]
        return list(dict.fromkeys(names))

    def _collect(self, definition, user, seen):
        for attribute in definition.attributes:
            key = (attribute.tag, attribute.item)
            if isinstance(attribute.item, Definition) and key not in seen:
                seen.add(key)
                if key not in self._users:
                    self._register(key, attribute)
                self._users[key].append(user)
                self._collect(attribute.item, user, seen)

    def _register(self, key, attribute):
        equal = [t for t in self._fixed if t.definition is attribute.item]
        if equal:
            self._names[key] = min(equal, key=lambda t: t.sequence != attribute.tag).name
        else:
            stem = constant_name(attribute.entry).removesuffix("_SEQUENCE")
            self._stems[key] = f"{stem}_OPTIONAL" if attribute.item.is_open else stem

    def _coin_names(self):
        variants = defaultdict(list)
        for key, stem in self._stems.items():
            variants[stem].append(key)
        for stem, keys in sorted(variants.items()):
            keys.sort(key=lambda key: -len(self._users[key]))
            owners = Counter(min(self._owners[key]) for key in keys)
            usual = self._usual(keys)
            for key in keys:
                owner, user = min(self._owners[key]), self._users[key][0]
                choices = [stem] if key == usual else []
                choices += [f"{stem}_IN_{owner}"] if owners[owner] == 1 else []
                choices += [f"{stem}_IN_{user}"]
                choices += [f"{stem}_IN_{user}_{number}" for number in range(2, len(keys) + 2)]
                self._take(key, choices)

    def _usual(self, keys):
        """The variant that is used more than any other, if there is one; `keys` are by use."""
        sequence, _ = keys[0]
        is_tie = len(keys) > 1 and len(self._users[keys[0]]) == len(self._users[keys[1]])
        return None if is_tie or sequence in _FUNCTIONAL_GROUP_SEQUENCES else keys[0]

    def _take(self, key, choices):
        names = (name for name in map(_as_name, choices) if name not in self._reserved)
        name = next(name for name in names if name not in self._types)
        sequence, definition = key
        self._names[key] = name
        self._types[name] = ItemType(name, definition, sequence)


def _tags(definition):
    return {attribute.tag for attribute in definition.attributes}


def _as_name(text):
    name = text.upper().replace("-", "_")
    if len(name) <= _MAX_NAME_LENGTH:
        return name
    checksum = f"_{zlib.crc32(name.encode('ascii')) & 0xFFFF:04X}"
    return name[: _MAX_NAME_LENGTH - len(checksum)].rstrip("_") + checksum
