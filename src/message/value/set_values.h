// Setting values from text and numbers: converted to the VR, checked and stored.
#pragma once

#include <string_view>
#include <variant>

#include "foundation/bytes.h"
#include "foundation/result.h"
#include "message/object/msg_obj.h"
#include "message/value/which.h"
#include "quexon/values.h"

namespace quexon {

/// LongInt and ULongInt: unlike Int and UInt they are tested against the range of SS and US.
template <class Integer>
struct Checked {
  Integer value;
};

/// What a set takes. An item is given as its ID.
using ValueInput = std::variant<std::string_view, int32_t, uint32_t, int16_t, uint16_t,
                                Checked<int32_t>, Checked<uint32_t>, float, double>;

/// A first set releases the old values before anything else. A text that fails its check is stored,
/// and the check's status is the answer: see isStored.
QXStatus QXI_SetValueCore(Which which, MsgObj& object, TagObj& attribute, const ValueInput& input);

/// The same as a first set of this number, without the conversion where the VR is US: the fields of
/// a command are set so.
QXStatus setUnsignedShort(MsgObj& object, TagObj& attribute, uint16_t value);

/// The same for a text and an attribute of a text VR; the decoder's hot path.
QXStatus setTextValue(Which which, MsgObj& object, TagObj& attribute, std::string_view text);

/// Finds or creates the attribute, then QXI_SetValueCore.
QXStatus QXI_SetObjValue(Which which, MsgObj& object, Tag tag, const ValueInput& input);

/// The first value, which is what the library itself mostly sets.
inline QXStatus setValue(MsgObj& object, Tag tag, const ValueInput& input) {
  return QXI_SetObjValue(Which::First, object, tag, input);
}

/// As the exported sets: QXI_SetObjValue with the limit on values and the rule for decimal commas.
QXStatus QXI_SetValueByType(Which which, MsgObj& object, Tag tag, const ValueInput& input);

/// The same from a data-type code and the pointer that goes with it.
QXStatus QXI_SetValueByType(Which which, MsgObj& object, Tag tag, QX_DATA_TYPE type,
                            const void* value);

/// Whether a set of a text value that answered this has stored it.
constexpr bool isStored(QXStatus status) {
  return status == QX_OK || status == QX_ERR_INVALID_VALUE || status == QX_ERR_INVALID_CHARACTERS;
}

QXStatus QXI_SetValueToNull(Which which, MsgObj& object, TagObj& attribute);
/// `creator` names the private block of a private tag, for the dictionary's VR when it is created.
QXStatus QXI_SetValueToNull(Which which, MsgObj& object, Tag tag, std::string_view creator = {});

/// The work of QX_Set_Value_To_Empty, QX_Set_Value_From_Buffer and QX_Set_Value_From_Function.
QXStatus setValueToEmpty(MsgObj& object, Tag tag);
QXStatus setValueFromBuffer(MsgObj& object, Tag tag, Bytes bytes);
QXStatus setValueFromFunction(MsgObj& object, Tag tag, void* userInfo, SetValueFn function);

struct GivenBlock {
  Bytes bytes;
  bool isLast;
};

/// Calls a SetValueFn once and tests what it gives.
Result<GivenBlock> askForBlock(SetValueFn function, const MsgObj& object, Tag tag, void* userInfo,
                               bool isFirst);

}  // namespace quexon
