#!/usr/bin/env python3
"""Writes docs/configuration.md, every configuration key with its file, section, type, default and
range, from the library's key tables (src/foundation/config/keys.h) and the rules that the files
and the set calls apply (number_rules.cpp, text_rules.cpp). With --check it only says whether the
page is as the tables would make it."""

import argparse
import re
import sys
from pathlib import Path

sys.dont_write_bytecode = True  # a build leaves nothing in the source tree

from doc_page import write_or_check

ROOT = Path(__file__).resolve().parent.parent
CONFIG = ROOT / "src" / "foundation" / "config"

INTRODUCTION = """\
# Configuration keys

<!-- Made by tools/config_page.py from the key tables and rules of src/foundation/config/;
     ./run lint checks that it is current. -->

The library takes its settings from two files. `halvo.ini` holds the section `[Quexon3]`: the
paths of the profiles, the log, and the fault guard. The system profile, `system.pro`, holds the
others, each in its own section. A key counts only in its own section: in any other it is dropped
with the warning "Ignoring invalid option KEY in [SECTION] section of quexon.pro file", where
quexon.pro stands for the system profile. `halvo.ini` also takes every number and switch of the
system profile, under the same checks. The keys are numbered for the typed calls
(`QX_Get_Int_Config_Value` and the others) in `include/quexon/config_keys.h`; the services and the
remote applications have files of their own (`services.pro`, `applications.pro`).

A switch is YES, ON, TRUE or 1, or NO, OFF, FALSE or 0, in any case. A number is written in
decimal, with a sign only for an int; a text may be `<none>`, `none`, `na` or `n/a` for the empty
text, and a path may begin with `%QX3INIDIR%`, the folder of `halvo.ini`, or another variable
written `%NAME%` or `$(NAME)`. A value that cannot be read as its type (`12a` for a number) keeps
the key as it was, with the warning "Invalid: "KEY = value" - Using Default".

The column "default" gives the library's built-in value, which a key has when no file sets it;
"shipped" gives the value that the shipped `data/halvo.ini` and `data/system.pro` set, or says
that they leave the default.

The two range columns say what becomes of a value out of range. In a file the value is replaced,
and two warnings name the key, the value and what was kept. A set call (`QX_Set_Int_Config_Value`,
`QX_Set_Long_Config_Value`, `QX_Set_String_Config_Value`) replaces it without a word and answers
`QX_OK`, or refuses it: it answers `QX_ERR_NOT_POSITIVE` (4053), keeps the value that was set,
and logs a warning only where the column says so. The rules apply one after the other; "odd"
applies to the value that the rules before it left. Once the log file exists, a set call leaves
LOG_FILE_LINE_LENGTH as it is, with the warning "Log file already created, cannot set
LOG_FILE_LINE_LENGTH.".
"""

SECTION_FILES = {"Quexon3": "halvo.ini"}
TYPES = {"String": "text", "Int": "int", "Long": "long", "Bool": "switch"}


def source(name):
    return (CONFIG / name).read_text(encoding="utf-8")


def constants(text):
    """The integer constants of a file, such as kHighestPort."""
    found = {"INT32_MAX": 2**31 - 1}
    for name, expression in re.findall(r"constexpr (?:int32_t|int64_t|size_t) (k\w+) = ([^;]+);", text):
        expression = expression.replace("/", "//")
        found[name] = eval(expression, {"__builtins__": {}}, dict(found))  # our own source
    return found


def key_rows(text, table):
    """The rows of one table of keys.h: (name, section, default, hidden)."""
    body = re.search(table + r"\[[^\]]*\] = \{(.*?)\n\};", text, re.S)
    if not body:
        raise SystemExit(f"config_page: no table {table} in keys.h")
    rows = []
    for name, section, initial, hidden in re.findall(
            r"\{KEY\((\w+)\),\s*Section::(\w+),\s*(\"[^\"]*\"|[-\w]+)(,\s*kHidden)?\}", body[1]):
        rows.append((name, section, initial, bool(hidden)))
    return rows


def section_names(text):
    names = re.search(r"kSectionNames\[\] = \{([^}]*)\}", text)[1]
    enum = re.search(r"enum class Section : \w+ \{([^}]*)\}", text)[1]
    return dict(zip((word.strip() for word in enum.split(",")), re.findall(r'"(\w+)"', names)))


def log_kinds(text):
    return re.findall(r'"(\w+_MESSAGE)"', re.search(r"kLogKindNames\[[^\]]*\] = \{([^}]*)\}",
                                                    text, re.S)[1])


def number_rules(text, table, values):
    """What the rules of a table of number_rules.cpp do, by key, in words."""
    body = re.search(r"constexpr Rule " + table + r"\[\] = \{(.*?)\n\};", text, re.S)[1]
    rules = {}
    pattern = (r"\{(\w+),\s*(below\(([^)]*)\)|above\(([^)]*)\)|between\(([^,]*),\s*([^)]*)\)|"
               r"kOdd),\s*(kRefuse|kDefault|kRoundUp|kRoundDown|to\(([^)]*)\))(,\s*k?\w+)?")
    number = lambda word: str(values.get(word.strip(), word.strip()))
    for match in re.finditer(pattern, body):
        key, which, below, above, low, high, fix, constant, complaint = match.groups()
        if which.startswith("below"):
            when = f"below {number(below)}"
        elif which.startswith("above"):
            when = f"above {number(above)}"
        elif which.startswith("between"):
            when = f"{number(low)} to {number(high)}"
        else:
            when = "odd"
        becomes = {"kRefuse": "refused", "kDefault": "the default", "kRoundUp": "one more",
                   "kRoundDown": "one less"}.get(fix, number(constant or ""))
        if fix == "kRefuse" and complaint:
            becomes += ", with a warning"
        rules.setdefault(key, []).append(f"{when}: {becomes}")
    return {key: "; ".join(words) for key, words in rules.items()}


def word_rules(text, table):
    """What the word rules of a table of text_rules.cpp accept, by key, in words."""
    functions = {}
    for name, kind, words in re.findall(
            r"const char\* (\w+)\(std::string_view text\) \{\s*return (oneOf\w*)\(text, \{([^}]*)\}",
            text):
        listed = " or ".join(re.findall(r'"([^"]+)"', words))
        functions[name] = {"oneOf": listed, "oneOfInAnyCase": f"{listed}, in any case",
                           "oneOfByInitial": f"{listed}, by the first letter"}[kind]
    body = re.search(r"constexpr WordRule " + table + r"\[\] = \{(.*?)\n\};", text, re.S)[1]
    return {key: f"{functions[function]}; else the default"
            for key, function in re.findall(r"\{(\w+), (\w+)", body)}


def cut_rules(text, values):
    """The texts that are cut to a length, by key: (length, in the set call too)."""
    cuts = {}
    for condition, key, longest in re.findall(
            r"if \((inProfile && )?key == (\w+)\) return truncated\(key, text, (\w+)\);", text):
        cuts[key] = (values[longest], not condition)
    return cuts


def default_text(kind, initial):
    if kind == "String":
        if initial == "nullptr":
            return "none: required"
        text = initial.strip('"')
        return f"`{text}`" if text else "empty"
    if kind == "Bool":
        return "YES" if initial == "true" else "NO"
    return initial


def shipped_values():
    """The values that the shipped halvo.ini and system.pro give, by key: the last line of each key
    that is not a comment."""
    values = {}
    for name in ("halvo.ini", "system.pro"):
        for line in (ROOT / "data" / name).read_text().splitlines():
            line = line.split("#", 1)[0].strip()
            if not line or line.startswith("["):
                continue
            key, _, value = line.partition(" ")
            values[key.upper()] = value.lstrip(" =,")
    return values


def table(rows, sections):
    lines = []
    for section in sections:
        chosen = [row for row in rows if row["section"] == section]
        if not chosen:
            continue
        lines += ["", f"## {SECTION_FILES.get(section, 'system.pro')}, [{section}]", "",
                  "| key | type | default | shipped | in a file | in a set call |",
                  "|---|---|---|---|---|---|"]
        for row in sorted(chosen, key=lambda row: row["name"]):
            shipped = f'`{row["shipped"]}`' if row["shipped"] else "the default"
            lines.append(f'| `{row["name"]}` | {row["type"]} | {row["default"]} | {shipped} | '
                         f'{row["file"] or "any"} | {row["set"] or "any"} |')
    return lines


def page():
    keys = source("keys.h")
    numbers = source("number_rules.cpp")
    texts = source("text_rules.cpp")
    sections = section_names(keys)
    values = constants(numbers) | constants(texts)
    file_rules = number_rules(numbers, "kFileRules", values)
    set_rules = number_rules(numbers, "kSetRules", values)
    file_words = word_rules(texts, "kProfileWords")
    set_words = word_rules(texts, "kSetCallWords")
    cuts = cut_rules(texts, values)
    shipped = shipped_values()
    rows = []
    for kind, table_name in (("String", "kStringKeys"), ("String", "kProfilePathKeys"),
                             ("Int", "kIntKeys"), ("Long", "kLongKeys"), ("Bool", "kBoolKeys")):
        for name, section, initial, _ in key_rows(keys, table_name):
            row = {"name": name, "section": sections[section], "type": TYPES[kind],
                   "default": default_text(kind, initial), "shipped": shipped.get(name, ""),
                   "file": file_rules.get(name) or file_words.get(name, ""),
                   "set": set_rules.get(name) or set_words.get(name, "")}
            if name in cuts:
                longest, in_set_call = cuts[name]
                row["file"] = f"cut to {longest} characters"
                row["set"] = row["file"] if in_set_call else ""
            rows.append(row)
    for name in log_kinds(keys):
        rows.append({"name": name, "section": sections["Startup"],
                     "type": "destinations", "default": "OFF", "shipped": shipped.get(name, ""),
                     "file": "any of FILE, MEMORY and SCREEN, or OFF; else kept, with a warning",
                     "set": "`QX_Set_Log_Destination`"})
    lines = [INTRODUCTION.rstrip("\n"), *table(rows, sections.values())]
    return "\n".join(lines) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--page", type=Path, default=ROOT / "docs" / "configuration.md")
    parser.add_argument("--check", action="store_true", help="change nothing; fail if stale")
    arguments = parser.parse_args()
    text = page()
    write_or_check(arguments.page, text, arguments.check)


if __name__ == "__main__":
    main()
