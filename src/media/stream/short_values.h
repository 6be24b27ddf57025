// Storing the text and the numbers of a stream in an attribute that has no values.
#pragma once

#include "foundation/bytes.h"
#include "message/object/msg_obj.h"

namespace quexon {

/// Splits a text into its values and stores all of them, also those that break the rules of the VR.
/// Answers the check of the last, or a failure to store: see isStorageFailure.
QXStatus storeText(MsgObj& object, TagObj& attribute, std::string_view text);

/// A partial number at the end is dropped.
void storeNumbers(TagObj& attribute, Bytes bytes, ByteOrder order);

/// Whether the status says that there was nowhere to put a value, and nothing about the value.
constexpr bool isStorageFailure(QXStatus status) {
  return status == QX_ERR_SYSTEM || status == QX_ERR_TEMPORARY_FILE;
}

}  // namespace quexon
