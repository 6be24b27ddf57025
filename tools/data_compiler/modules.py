"""The modules and macros of the standard, as trees of rows."""

from collections import defaultdict

from .dictionary import VRS
from .values import read_texts, read_value_lists

TYPES = ("1", "2", "1C", "2C", "3")  # the strictest first
CONDITIONAL_TYPES = ("1C", "2C")
FUNCTIONAL_GROUPS = "@functional-groups"
DIRECTORY_RECORDS = "@directory-records"

# Any other caveat means that the condition would reject valid objects.
_SAFE_CAVEATS = ("", "outer")


class Level:
    """The rows of a module or macro at its top level, or in the items of one of its sequences."""

    def __init__(self):
        self.rows = []
        self.includes = []  # the top levels of macros
        self.placeholder = ""

    def all_rows(self):
        return self.rows + [row for macro in self.includes for row in macro.all_rows()]


class ModuleRow:
    """What one module or macro says of one attribute."""

    def __init__(self, row, owner, dictionary):
        self.owner = owner
        self.tag = row.tag()
        self.entry = dictionary.find(self.tag, row["creator"])
        if not self.entry or self.entry.vr not in VRS:
            raise row.error(f"{row['tag']} is not in the dictionary")
        self.type = row["type"]
        if self.type not in TYPES:
            raise row.error(f'unknown type "{self.type}"')
        self.value_lists = read_value_lists(row, self.entry.vr)
        self.defaults = read_texts(row, row["default"], self.entry.vr)
        self.condition = ""
        self.overrides = False  # its type holds even if another module's is stricter
        self.item = Level()


class Modules:
    def __init__(self, tables, dictionary):
        self._tops = defaultdict(Level)  # by kind and key
        self._rows = {}  # by kind, key and path
        table = [(kind, row) for kind in ("module", "macro") for row in tables.rows(f"{kind}s")]
        for kind, row in table:
            self._add(kind, row, dictionary)
        for kind, row in table:
            if row["include"]:
                self._include(self._level(kind, row), row)
        self._bind_conditions(tables)
        for row in tables.rows("overrides"):
            self._find("module", row["module"], row).overrides = True

    def top(self, kind, key, row):
        """The top level of the module or macro that `row` of another table names."""
        if (kind, key) not in self._tops:
            raise row.error(f"unknown {kind} {key}")
        return self._tops[kind, key]

    def _add(self, kind, row, dictionary):
        level = self._level(kind, row)
        if not row["include"]:
            module_row = ModuleRow(row, row[kind], dictionary)
            if self._rows.setdefault((kind, row[kind], _path(row)), module_row) is not module_row:
                raise row.error("the attribute is listed twice")
            level.rows.append(module_row)

    def _level(self, kind, row):
        if not row["parent"]:
            return self._tops[kind, row[kind]]
        sequence = self._rows.get((kind, row[kind], row["parent"]))
        if not sequence or sequence.entry.vr != "SQ":
            raise row.error(f"{row['parent']} is not a sequence listed above")
        return sequence.item

    def _include(self, level, row):
        if row["include"] in (FUNCTIONAL_GROUPS, DIRECTORY_RECORDS):
            level.placeholder = row["include"]
        else:
            level.includes.append(self.top("macro", row["include"], row))

    def _find(self, kind, key, row):
        if (kind, key, _path(row)) not in self._rows:
            raise row.error(f"the {kind} {key} has no row {_path(row)}")
        return self._rows[kind, key, _path(row)]

    def _bind_conditions(self, tables):
        known = tables.names("conditions")
        for row in tables.rows("conditions"):
            if row["function"] not in known:
                raise row.error(f"the library has no condition {row['function']}")
            module_row = self._find(row["kind"], row["key"], row)
            if module_row.type not in CONDITIONAL_TYPES:
                raise row.error(f"the attribute is of Type {module_row.type}")
            if row["caveat"] in _SAFE_CAVEATS:
                module_row.condition = row["function"]


def _path(row):
    return f"{row['parent']}/{row['tag']}" if row["parent"] else row["tag"]
