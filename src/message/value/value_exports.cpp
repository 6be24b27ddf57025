// The exported value calls for standard attributes.
#include <cstring>

#include "foundation/config/config.h"
#include "foundation/exported.h"
#include "message/object/attributes.h"
#include "message/object/objects.h"
#include "message/value/get_values.h"
#include "message/value/set_values.h"
#include "quexon/values.h"

namespace quexon {
namespace {

// Names an attribute by its object's number and its tag, so that the exported calls can pass both
// as one argument.
struct Address {
  int32_t msgID;
  Tag tag;
};

// Finds the object before `body` runs. If msgID leads to none, the status of objectOf is the
// answer and `body` is not called.
template <class Body>
QXStatus withObject(int32_t msgID, Body body) {
  return exported([&] {
    QX_ASSIGN_OR_RETURN(MsgObj & object, objectOf(msgID));
    return body(object);
  });
}

// All the typed sets below meet here. `type` tells how `value` is to be read, so the two must
// agree: QX_TYPE_DOUBLE needs a pointer to eight bytes, QX_TYPE_FLOAT to four.
QXStatus set(Which which, Address at, QX_DATA_TYPE type, const void* value) {
  return withObject(at.msgID, [&](MsgObj& object) {
    return QXI_SetValueByType(which, object, at.tag, type, value);
  });
}

// The counterpart of `set` for all the typed gets. The calls for numbers leave `size` at 0, as
// their pointer already stands for exactly one number of the named type; the text calls pass the
// size of the buffer.
QXStatus get(Which which, Address at, QX_DATA_TYPE type, void* value, size_t size = 0) {
  return withObject(at.msgID, [&](MsgObj& object) {
    // Must succeed before the lines below: they read the text it wrote, and use the attribute from
    // QXI_FindTag without testing it for null.
    QX_RETURN_IF_ERROR(QXI_GetAttribute(which, object, at.tag, type, size, value));
    if (type == QX_TYPE_STRING && configBool(RETURN_COMMA_IN_DS_FL_FD_STRINGS) &&
        isDecimal(QXI_FindTag(object, at.tag)->vr)) {
      // Replaces one character in place, so the text keeps its length: 3.14 becomes 3,14. A number
      // without a point, such as 42, stays as it is.
      if (char* point = std::strchr(static_cast<char*>(value), '.')) *point = ',';
    }
    return QX_OK;
  });
}

// Serves the two gets that take a type code and report a length. The reading itself is passed to
// readByDataType as a function, so that it can deal with the type, size and buffer around it.
QXStatus getByType(Which which, Address at, QX_DATA_TYPE type, size_t size, void* buffer,
                   int32_t* length) {
  return exported([&] {
    if (!length) return QX_ERR_NULL_PARAMETER;
    // Starts at 0 and is copied to the caller whatever the status, so after a failure *length does
    // not keep a number from an earlier call.
    uint32_t delivered = 0;
    const QXStatus status = readByDataType(which, type, size, buffer, delivered, [&] {
      // Reading to a buffer has no first or next value, so `which` plays no part in this branch:
      // QX_Get_Next_Value with QX_TYPE_BUFFER does the same as QX_Get_Value.
      return type == QX_TYPE_BUFFER
                 ? QX_Get_Value_To_Buffer(at.msgID, at.tag.value, size, buffer, &delivered)
                 : get(which, at, type, buffer, size);
    });
    *length = static_cast<int32_t>(delivered);
    return status;
  });
}

}  // namespace
}  // namespace quexon

using namespace quexon;

// The pointer goes on as given, so the caller answers for its matching dataType; the typed calls
// below fix the code themselves.
QXStatus QX_CALL QX_Set_Value(int32_t msgID, uint32_t tag, QX_DATA_TYPE dataType,
                              const void* value) {
  return set(Which::First, {msgID, tag}, dataType, value);
}
// Passes the text pointer itself, where the calls for numbers pass the address of their argument.
QXStatus QX_CALL QX_Set_Value_From_String(int32_t msgID, uint32_t tag, const char* value) {
  return set(Which::First, {msgID, tag}, QX_TYPE_STRING, value);
}
// The address is that of this call's own copy of the argument, so it is valid only until the call
// returns.
QXStatus QX_CALL QX_Set_Value_From_Int(int32_t msgID, uint32_t tag, int32_t value) {
  return set(Which::First, {msgID, tag}, QX_TYPE_INT, &value);
}
QXStatus QX_CALL QX_Set_Value_From_UInt(int32_t msgID, uint32_t tag, uint32_t value) {
  return set(Which::First, {msgID, tag}, QX_TYPE_UINT, &value);
}
QXStatus QX_CALL QX_Set_Value_From_ShortInt(int32_t msgID, uint32_t tag, int16_t value) {
  return set(Which::First, {msgID, tag}, QX_TYPE_SHORT_INT, &value);
}
QXStatus QX_CALL QX_Set_Value_From_UShortInt(int32_t msgID, uint32_t tag, uint16_t value) {
  return set(Which::First, {msgID, tag}, QX_TYPE_USHORT_INT, &value);
}
// Takes an int32_t like QX_Set_Value_From_Int, and the type code alone tells them apart. With this
// one the number is tested against the range of a short VR: 40000 is beyond the 32767 of SS.
QXStatus QX_CALL QX_Set_Value_From_LongInt(int32_t msgID, uint32_t tag, int32_t value) {
  return set(Which::First, {msgID, tag}, QX_TYPE_LONG_INT, &value);
}
// The unsigned partner, again tested where QX_Set_Value_From_UInt is not: 70000 is beyond the
// 65535 of US.
QXStatus QX_CALL QX_Set_Value_From_ULongInt(int32_t msgID, uint32_t tag, uint32_t value) {
  return set(Which::First, {msgID, tag}, QX_TYPE_ULONG_INT, &value);
}
QXStatus QX_CALL QX_Set_Value_From_Float(int32_t msgID, uint32_t tag, float value) {
  return set(Which::First, {msgID, tag}, QX_TYPE_FLOAT, &value);
}
QXStatus QX_CALL QX_Set_Value_From_Double(int32_t msgID, uint32_t tag, double value) {
  return set(Which::First, {msgID, tag}, QX_TYPE_DOUBLE, &value);
}

// A set with Which::First starts by releasing the old values. To give an attribute several values,
// call a first set once and then one of these for each further value.
QXStatus QX_CALL QX_Set_Next_Value(int32_t msgID, uint32_t tag, QX_DATA_TYPE dataType,
                                   const void* value) {
  return set(Which::Next, {msgID, tag}, dataType, value);
}
QXStatus QX_CALL QX_Set_Next_Value_From_String(int32_t msgID, uint32_t tag, const char* value) {
  return set(Which::Next, {msgID, tag}, QX_TYPE_STRING, value);
}
QXStatus QX_CALL QX_Set_Next_Value_From_Int(int32_t msgID, uint32_t tag, int32_t value) {
  return set(Which::Next, {msgID, tag}, QX_TYPE_INT, &value);
}
QXStatus QX_CALL QX_Set_Next_Value_From_UInt(int32_t msgID, uint32_t tag, uint32_t value) {
  return set(Which::Next, {msgID, tag}, QX_TYPE_UINT, &value);
}
QXStatus QX_CALL QX_Set_Next_Value_From_ShortInt(int32_t msgID, uint32_t tag, int16_t value) {
  return set(Which::Next, {msgID, tag}, QX_TYPE_SHORT_INT, &value);
}
QXStatus QX_CALL QX_Set_Next_Value_From_UShortInt(int32_t msgID, uint32_t tag, uint16_t value) {
  return set(Which::Next, {msgID, tag}, QX_TYPE_USHORT_INT, &value);
}
// The range test of QX_Set_Value_From_LongInt applies to further values too, as the type code is
// the same.
QXStatus QX_CALL QX_Set_Next_Value_From_LongInt(int32_t msgID, uint32_t tag, int32_t value) {
  return set(Which::Next, {msgID, tag}, QX_TYPE_LONG_INT, &value);
}
QXStatus QX_CALL QX_Set_Next_Value_From_ULongInt(int32_t msgID, uint32_t tag, uint32_t value) {
  return set(Which::Next, {msgID, tag}, QX_TYPE_ULONG_INT, &value);
}
QXStatus QX_CALL QX_Set_Next_Value_From_Float(int32_t msgID, uint32_t tag, float value) {
  return set(Which::Next, {msgID, tag}, QX_TYPE_FLOAT, &value);
}
QXStatus QX_CALL QX_Set_Next_Value_From_Double(int32_t msgID, uint32_t tag, double value) {
  return set(Which::Next, {msgID, tag}, QX_TYPE_DOUBLE, &value);
}

// bufferSize is the room at `value` in bytes, and has to include the end of the text.
QXStatus QX_CALL QX_Get_Value_To_String(int32_t msgID, uint32_t tag, size_t bufferSize,
                                        char* value) {
  return get(Which::First, {msgID, tag}, QX_TYPE_STRING, value, bufferSize);
}
// No size is passed on, so `value` must point to a whole int32_t; the same holds for the other
// number calls with their own types.
QXStatus QX_CALL QX_Get_Value_To_Int(int32_t msgID, uint32_t tag, int32_t* value) {
  return get(Which::First, {msgID, tag}, QX_TYPE_INT, value);
}
QXStatus QX_CALL QX_Get_Value_To_UInt(int32_t msgID, uint32_t tag, uint32_t* value) {
  return get(Which::First, {msgID, tag}, QX_TYPE_UINT, value);
}
QXStatus QX_CALL QX_Get_Value_To_ShortInt(int32_t msgID, uint32_t tag, int16_t* value) {
  return get(Which::First, {msgID, tag}, QX_TYPE_SHORT_INT, value);
}
QXStatus QX_CALL QX_Get_Value_To_UShortInt(int32_t msgID, uint32_t tag, uint16_t* value) {
  return get(Which::First, {msgID, tag}, QX_TYPE_USHORT_INT, value);
}
QXStatus QX_CALL QX_Get_Value_To_LongInt(int32_t msgID, uint32_t tag, int32_t* value) {
  return get(Which::First, {msgID, tag}, QX_TYPE_LONG_INT, value);
}
QXStatus QX_CALL QX_Get_Value_To_ULongInt(int32_t msgID, uint32_t tag, uint32_t* value) {
  return get(Which::First, {msgID, tag}, QX_TYPE_ULONG_INT, value);
}
QXStatus QX_CALL QX_Get_Value_To_Float(int32_t msgID, uint32_t tag, float* value) {
  return get(Which::First, {msgID, tag}, QX_TYPE_FLOAT, value);
}
QXStatus QX_CALL QX_Get_Value_To_Double(int32_t msgID, uint32_t tag, double* value) {
  return get(Which::First, {msgID, tag}, QX_TYPE_DOUBLE, value);
}

// No position is given: it is kept by the library between calls. Two loops that read the same
// attribute in turn would therefore move each other on.
QXStatus QX_CALL QX_Get_Next_Value_To_String(int32_t msgID, uint32_t tag, size_t bufferSize,
                                             char* value) {
  return get(Which::Next, {msgID, tag}, QX_TYPE_STRING, value, bufferSize);
}
QXStatus QX_CALL QX_Get_Next_Value_To_Int(int32_t msgID, uint32_t tag, int32_t* value) {
  return get(Which::Next, {msgID, tag}, QX_TYPE_INT, value);
}
QXStatus QX_CALL QX_Get_Next_Value_To_UInt(int32_t msgID, uint32_t tag, uint32_t* value) {
  return get(Which::Next, {msgID, tag}, QX_TYPE_UINT, value);
}
QXStatus QX_CALL QX_Get_Next_Value_To_ShortInt(int32_t msgID, uint32_t tag, int16_t* value) {
  return get(Which::Next, {msgID, tag}, QX_TYPE_SHORT_INT, value);
}
QXStatus QX_CALL QX_Get_Next_Value_To_UShortInt(int32_t msgID, uint32_t tag, uint16_t* value) {
  return get(Which::Next, {msgID, tag}, QX_TYPE_USHORT_INT, value);
}
QXStatus QX_CALL QX_Get_Next_Value_To_LongInt(int32_t msgID, uint32_t tag, int32_t* value) {
  return get(Which::Next, {msgID, tag}, QX_TYPE_LONG_INT, value);
}
QXStatus QX_CALL QX_Get_Next_Value_To_ULongInt(int32_t msgID, uint32_t tag, uint32_t* value) {
  return get(Which::Next, {msgID, tag}, QX_TYPE_ULONG_INT, value);
}
QXStatus QX_CALL QX_Get_Next_Value_To_Float(int32_t msgID, uint32_t tag, float* value) {
  return get(Which::Next, {msgID, tag}, QX_TYPE_FLOAT, value);
}
QXStatus QX_CALL QX_Get_Next_Value_To_Double(int32_t msgID, uint32_t tag, double* value) {
  return get(Which::Next, {msgID, tag}, QX_TYPE_DOUBLE, value);
}

// Differs from the typed gets in reporting through `length`, which must not be null.
QXStatus QX_CALL QX_Get_Value(int32_t msgID, uint32_t tag, QX_DATA_TYPE dataType, size_t bufferSize,
                              void* buffer, int32_t* length) {
  return getByType(Which::First, {msgID, tag}, dataType, bufferSize, buffer, length);
}
QXStatus QX_CALL QX_Get_Next_Value(int32_t msgID, uint32_t tag, QX_DATA_TYPE dataType,
                                   size_t bufferSize, void* buffer, int32_t* length) {
  return getByType(Which::Next, {msgID, tag}, dataType, bufferSize, buffer, length);
}

// Leaves no value at all, unlike the NULL calls below, which leave one of length 0. Other calls
// tell the two apart, as QX_Byte_Swap_OBOW does with QX_ERR_NO_VALUE and QX_VALUE_IS_NULL.
QXStatus QX_CALL QX_Set_Value_To_Empty(int32_t msgID, uint32_t tag) {
  return withObject(msgID, [&](MsgObj& object) { return setValueToEmpty(object, tag); });
}

QXStatus QX_CALL QX_Set_Value_To_NULL(int32_t msgID, uint32_t tag) {
  return withObject(msgID,
                    [&](MsgObj& object) { return QXI_SetValueToNull(Which::First, object, tag); });
}

// Puts a gap among other values: a first set of A, this call and a next set of C make three
// values, which DICOM writes in a text VR as A\\C.
QXStatus QX_CALL QX_Set_Next_Value_To_NULL(int32_t msgID, uint32_t tag) {
  return withObject(msgID,
                    [&](MsgObj& object) { return QXI_SetValueToNull(Which::Next, object, tag); });
}

QXStatus QX_CALL QX_Set_Value_From_Buffer(int32_t msgID, uint32_t tag, const void* buffer,
                                          uint32_t length) {
  return exported([&] {
    // Tested before the object is looked up, so a null buffer is reported even with a wrong msgID,
    // and also when `length` is 0.
    if (!buffer) return QX_ERR_NULL_PARAMETER;
    QX_ASSIGN_OR_RETURN(MsgObj & object, objectOf(msgID));
    return setValueFromBuffer(object, tag, asBytes(buffer, length));
  });
}

QXStatus QX_CALL QX_Set_Value_From_Function(int32_t msgID, uint32_t tag, void* userInfo,
                                            SetValueFn function) {
  return exported([&] {
    // Only the function has to be given. userInfo goes along unread and may be null, if the
    // function can do with that.
    if (!function) return QX_ERR_NULL_PARAMETER;
    QX_ASSIGN_OR_RETURN(MsgObj & object, objectOf(msgID));
    return setValueFromFunction(object, tag, userInfo, function);
  });
}

QXStatus QX_CALL QX_Get_Value_Count(int32_t msgID, uint32_t tag, int32_t* count) {
  return exported([&] {
    if (!count) return QX_ERR_NULL_PARAMETER;
    // If this fails, *count is not touched; it is set to 0 only once the attribute is found, and
    // then stays 0 if the counting fails.
    QX_ASSIGN_OR_RETURN(const ObjectAttribute found, findAttribute(msgID, tag));
    *count = 0;
    QX_ASSIGN_OR_RETURN(const uint32_t values, QXI_GetValueCount(found.attribute));
    *count = static_cast<int32_t>(values);
    return QX_OK;
  });
}

QXStatus QX_CALL QX_Get_Value_Length(int32_t msgID, uint32_t tag, int32_t valueNumber,
                                     uint32_t* length) {
  return exported([&] {
    if (!length) return QX_ERR_NULL_PARAMETER;
    *length = 0;
    // Values are numbered from 1. *length is already 0 here, so unlike *count above it is also set
    // when the number, object or attribute is wrong.
    if (valueNumber < 1) return QX_ERR_VALUE_NUMBER;
    QX_ASSIGN_OR_RETURN(const ObjectAttribute found, findAttribute(msgID, tag));
    QX_ASSIGN_OR_RETURN(*length, valueLength(found.object, found.attribute, valueNumber));
    return QX_OK;
  });
}

QXStatus QX_CALL QX_Get_Value_To_Buffer(int32_t msgID, uint32_t tag, size_t bufferSize,
                                        void* buffer, uint32_t* length) {
  return exported([&] {
    // Both pointers are needed, because copyValueToBuffer reports through *length. If the
    // attribute is not found *length keeps its old content, which is why getByType starts from a 0
    // of its own.
    if (!buffer || !length) return QX_ERR_NULL_PARAMETER;
    QX_ASSIGN_OR_RETURN(const ObjectAttribute found, findAttribute(msgID, tag));
    return copyValueToBuffer(found.object, found.attribute,
                             {static_cast<uint8_t*>(buffer), bufferSize}, *length);
  });
}

// The way out that matches QX_Set_Value_From_Function: the value is handed to the function rather
// than copied to a buffer of the caller's, so its size need not be known beforehand.
QXStatus QX_CALL QX_Get_Value_To_Function(int32_t msgID, uint32_t tag, void* userInfo,
                                          ValueOutFn function) {
  return exported([&] {
    QX_ASSIGN_OR_RETURN(const ObjectAttribute found, findAttribute(msgID, tag));
    return handValueToFunction(found.object, found.attribute, userInfo, function);
  });
}
