// Reading values as text, as numbers and as bytes.
#pragma once

#include <span>

#include "foundation/bytes.h"
#include "foundation/function_ref.h"
#include "foundation/memory/containers.h"
#include "foundation/result.h"
#include "message/object/msg_obj.h"
#include "message/value/storage.h"
#include "message/value/which.h"
#include "quexon/values.h"

namespace quexon {

// Reads by value number (from 1). They leave the attribute's cursor alone, so they are the ones for
// the library's own use. Statuses are those of the exported reads: QX_ERR_TAG, QX_ERR_NO_VALUE,
// QX_VALUE_IS_NULL, QX_END_OF_VALUES, QX_ERR_VR_INCOMPATIBLE, QX_ERR_OUT_OF_RANGE.

Result<String> readText(const MsgObj& object, const TagObj& attribute, uint32_t number = 1);
Result<String> readText(MsgObj& object, Tag tag, uint32_t number = 1);

/// Number is int16_t, uint16_t, int32_t, uint32_t, float or double.
template <class Number>
Result<Number> readNumber(const MsgObj& object, const TagObj& attribute, uint32_t number = 1);
template <class Number>
Result<Number> readNumber(MsgObj& object, Tag tag, uint32_t number = 1);

/// One value of a numeric VR as it is stored, without a test of its range: every value of every
/// numeric VR is a double exactly, infinities and NaN of FL and FD included.
Result<double> readBinaryNumber(const TagObj& attribute, uint32_t number);

/// The bytes of one whole element of a numeric VR; all bytes of a value shorter than one where
/// ALLOW_INVALID_LENGTH_FOR_VR applies.
Result<Bytes> QXI_GetBinaryValue(const TagObj& attribute, uint32_t number);

/// Into a buffer, ended by NUL; a text that is cut answers QX_ERR_VALUE_TOO_LARGE_FOR_BUFFER.
QXStatus QXI_ValueToString(const MsgObj& object, const TagObj& attribute, uint32_t number,
                           std::span<char> out);

// Reads at the attribute's cursor, as the exported calls make them.

/// Moves the cursor and gives the number of the value under it, or 0 when there is none.
uint32_t moveCursor(Which which, TagObj& attribute);

/// `size` counts for text only.
QXStatus QXI_GetAttribute(Which which, MsgObj& object, Tag tag, QX_DATA_TYPE type, size_t size,
                          void* value);

/// What the reads by data-type code do around the `read` itself: the size test and the length.
QXStatus readByDataType(Which which, QX_DATA_TYPE type, size_t size, const void* buffer,
                        uint32_t& length, FunctionRef<QXStatus()> read);

// Counts, lengths and whole values.

Result<uint32_t> QXI_GetValueCount(const TagObj& attribute);

/// The work of QX_Get_Value_Length, QX_Get_Value_To_Buffer and QX_Get_Value_To_Function.
Result<uint32_t> valueLength(MsgObj& object, TagObj& attribute, uint32_t number);
QXStatus copyValueToBuffer(MsgObj& object, TagObj& attribute, MutableBytes out, uint32_t& length);
QXStatus handValueToFunction(MsgObj& object, TagObj& attribute, void* userInfo,
                             ValueOutFn function);

/// Hands every block of a value to `take`, from any storage. A failure of `take` is the answer.
QXStatus forEachBlock(MsgObj& object, TagObj& attribute,
                      FunctionRef<QXStatus(Bytes, BlockPlace)> take);

}  // namespace quexon
