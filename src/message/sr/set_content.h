// Setting the attributes of content items.
#pragma once

#include "foundation/function_ref.h"
#include "message/sr/keywords.h"
#include "message/value/set_values.h"

namespace quexon {

struct Code {
  const char* value = nullptr;
  const char* scheme = nullptr;
  const char* meaning = nullptr;

  bool isComplete() const { return value && scheme && meaning; }
};

/// A sequence, and the type of the one item that it holds.
struct ItemPlace {
  Tag sequence;
  const char* itemType;  ///< A text that lasts, which the item borrows.
};

inline constexpr ItemPlace kConceptName{QX_ATT_CONCEPT_NAME_CODE_SEQUENCE,
                                        "CONCEPT_NAME_CODE_SEQUENCE"};
inline constexpr char kContentItemType[] = "SR_CONTENT";

/// One value, as the exported call for its type sets it.
QXStatus put(Which which, MsgObj& object, Tag tag, const char* text);

template <class Number>
requires std::is_arithmetic_v<Number> QXStatus put(Which which, MsgObj& object, Tag tag,
                                                   Number number) {
  if constexpr (std::is_integral_v<Number> && sizeof number == sizeof(int32_t)) {
    return QXI_SetValueByType(which, object, tag, Checked<Number>{number});
  } else {
    return QXI_SetValueByType(which, object, tag, number);
  }
}

/// `which` is for the first number; the others follow it.
template <class Number>
QXStatus putAll(Which which, MsgObj& object, Tag tag, std::span<const Number> numbers) {
  for (const Number number : numbers) {
    QX_RETURN_IF_ERROR(put(std::exchange(which, Which::Next), object, tag, number));
  }
  return QX_OK;
}

/// QX_ERR_ATTRIBUTE_NOT_ALLOWED for a value without a keyword.
QXStatus putKeyword(MsgObj& object, Tag tag, Keywords keywords, int32_t value);

/// Opens an item, has it filled, and gives it to the sequence. After a failure it is gone.
QXStatus putItem(Which which, MsgObj& object, ItemPlace place, FunctionRef<QXStatus(MsgObj&)> fill);

QXStatus putCode(MsgObj& object, ItemPlace place, const Code& code);

}  // namespace quexon
