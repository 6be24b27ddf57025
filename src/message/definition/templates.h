// The definitions of messages and items, read from the message-information file on first use.
#pragma once

#include <optional>
#include <string_view>

#include "foundation/memory/containers.h"
#include "foundation/result.h"
#include "message/object/msg_obj.h"
#include "message/upcalls.h"

namespace quexon {

/// PS3.5 7.4.
enum class AttributeType : uint8_t { Type1, Type1C, Type2, Type2C, Type3 };

struct ValidValueObj {
  String value;       ///< Text, or the bytes of a number; for a sequence, the name of an item type.
  uint16_t number;    ///< The value that it applies to.
  bool isEnumerated;  ///< Else it is a defined term.
};

/// What a definition says of one attribute. Objects point at it; it lasts until reset or release.
struct ValTagObj {
  Tag tag;
  Vr vr = Vr::UN;
  Vm vm;
  AttributeType type = AttributeType::Type3;
  uint16_t highestValueNumber = 0;
  const Condition* condition = nullptr;
  Vector<ValidValueObj> validValues;
  String creator;  ///< Of a private attribute; and of a creator element, its value.
};

struct MsgTemplate {
  String name;
  uint16_t command = 0;          ///< 0 for an item.
  Vector<ValTagObj> attributes;  ///< In tag order.
};

/// The definition of a service and command or, with command 0, of an item type. It never changes.
Result<const MsgTemplate&> QXI_GetMessageTemplate(std::string_view name, uint16_t command);

/// Reads one definition from the file; every failure is logged.
QXStatus QXI_LoadMessageTemplate(MsgTemplate& definition);

/// C-STORE-RSP, N-DELETE and C-ECHO, which need no definition.
bool hasNoDataSet(uint16_t command);

/// The object's attribute that a row of a definition describes, or null. A private one is found by
/// its creator, whichever block that has in the object.
Result<TagObj*> attributeOfRow(MsgObj& object, const ValTagObj& row);

/// The definition of the object's name and command.
Result<const MsgTemplate&> templateOf(const MsgObj& object);

/// Adds the attributes of the object's definition, and binds the object to it.
QXStatus QXI_ApplyTemplate(MsgObj& object);

/// Gives the attributes that the object has their definitions: all, or that of one tag.
QXStatus attachTemplate(MsgObj& object, std::optional<Tag> only);

}  // namespace quexon
