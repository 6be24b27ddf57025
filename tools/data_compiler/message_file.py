"""The file of message definitions, quexn3.msg. All numbers are big endian.

signature record; preamble (where the other four parts begin)
message directory:  per service its number and the offset of its command list
command lists:      per command its code and the offset of its definition; code 0 ends a list
item directory:     per item type its number and the offset of its definition
definitions:        a separator record, then the parameter records of each attribute, by tag
"""

import struct
from functools import cache

from .services import COMMAND_CODES

_RECORD_HEADER = struct.Struct(">IHH")  # tag, parameter, length of the text that follows
_PREAMBLE = struct.Struct(">IHIIHI")
_LINK = struct.Struct(">HI")  # an entry of a directory or command list

_SIGNATURE = _RECORD_HEADER.pack(0xF003F003, 0, 0)
_SEPARATOR = _RECORD_HEADER.pack(0xF002F002, 0, 0)

# Parameters. The first two are added to a value number.
_ENUMERATED_VALUE = 0
_DEFINED_TERM = 1000
_CONDITION = 2000
_VR = 9500
_DEFAULT_VALUE = 9600
_CREATOR = 9700
_TYPE = 9999


def message_file(services, definitions, item_names):
    area = _DefinitionArea(item_names)
    message_directory, command_lists, item_directory = bytearray(), bytearray(), bytearray()
    for service in services.values():
        message_directory += _LINK.pack(service.number, len(command_lists))
        for command in service.commands:
            definition = definitions.messages.get((service.name, command))
            command_lists += _LINK.pack(COMMAND_CODES[command], area.offset_of(definition))
        command_lists += _LINK.pack(0, 0)
    for number, item_type in enumerate(item_names.types, 1):
        item_directory += _LINK.pack(number, area.offset_of(item_type.definition))

    messages_at = len(_SIGNATURE) + _PREAMBLE.size
    commands_at = messages_at + len(message_directory)
    items_at = commands_at + len(command_lists)
    definitions_at = items_at + len(item_directory)
    preamble = _PREAMBLE.pack(
        messages_at, len(services), commands_at, items_at, len(item_names.types), definitions_at
    )
    return _SIGNATURE + preamble + message_directory + command_lists + item_directory + area.content


class _DefinitionArea:
    """Holds each definition once, however many messages and item types share it."""

    def __init__(self, item_names):
        self.content = bytearray()
        self._offsets = {}
        self._records = cache(lambda attribute: _records(attribute, item_names))

    def offset_of(self, definition):
        """`None` stands for the empty definition."""
        if definition not in self._offsets:
            self._offsets[definition] = len(self.content)
            self.content += _SEPARATOR
            for attribute in definition.attributes if definition else ():
                self.content += self._records(attribute)
        return self._offsets[definition]


def _records(attribute, item_names):
    # The VR leads, because the reader converts values with the VR that it has seen so far.
    parameters = [(_VR, attribute.entry.vr), (_TYPE, attribute.type.ljust(2))]
    if attribute.entry.creator:
        parameters.append((_CREATOR, attribute.entry.creator))
    if attribute.condition:
        parameters.append((_CONDITION, attribute.condition))
    for value in attribute.valid_values:
        kind = _ENUMERATED_VALUE if value.enumerated else _DEFINED_TERM
        parameters.append((kind + value.number, value.text))
    parameters += [(_ENUMERATED_VALUE + 1, name) for name in item_names.allowed_in(attribute)]
    parameters += [(_DEFAULT_VALUE, text) for text in attribute.defaults]
    return b"".join(
        _RECORD_HEADER.pack(attribute.tag, parameter, len(text)) + text.encode("ascii")
        for parameter, text in parameters
    )
