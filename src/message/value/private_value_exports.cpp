// The exported value calls for private attributes: each finds the tag, then does the usual work.
#include <algorithm>

#include "foundation/exported.h"
#include "message/object/attributes.h"
#include "message/object/objects.h"
#include "message/object/private_blocks.h"
#include "message/value/get_values.h"
#include "message/value/set_values.h"
#include "quexon/private_values.h"

namespace quexon {
namespace {

// Names one private attribute the way a caller knows it. In DICOM a private creator reserves a
// block of elements in an odd group, so the full tag depends on where that block lies in the
// message at hand: with the creator at (0029,0010), element 0x01 is (0029,1001).
struct Address {
  int32_t msgID;
  // Borrowed from the caller and not tested for null here; withTag refuses a null before the
  // creator is first used.
  const char* creator;
  uint16_t group;
  // Only the low byte of the element number; the high byte comes from the block that
  // QXI_GetPrivateTag finds for the creator.
  uint8_t element;
};

/// What must exist before the usual work begins.
enum class Needs : bool { Block, Attribute };

/// Calls body(object, tag). `hasPointers` says that the call's further pointers are not null.
template <class Body>
QXStatus withTag(const Address& at, Needs needs, bool hasPointers, Body body) {
  // The tests run from the cheapest to the most specific: pointers, message, private block, then
  // the attribute if it is needed. The first that fails gives the answer, and `body` runs only
  // when all have passed.
  return exported([&] {
    // Comes before the lookup of the message, so a null pointer is reported even when msgID is
    // unknown as well.
    if (!at.creator || !hasPointers) return QX_ERR_NULL_PARAMETER;
    QX_ASSIGN_OR_RETURN(MsgObj & object, objectOf(at.msgID));
    // The tag is worked out anew for each call, since the same creator may have another block in
    // another message.
    QX_ASSIGN_OR_RETURN(const Tag tag,
                        QXI_GetPrivateTag(object, {at.creator, at.group, at.element}));
    // Here the block exists but the element does not. Callers that pass Needs::Block leave that
    // case to their body, which either looks the attribute up itself or goes through QXI_newTag
    // with the creator.
    if (needs == Needs::Attribute && !QXI_FindTag(object, tag)) return QX_ERR_PRIVATE_CODE;
    return body(object, tag);
  });
}

/// Calls body(object, attribute), for the reads.
template <class Body>
QXStatus withAttribute(const Address& at, bool hasPointers, Body body) {
  // Needs::Block is enough, because findAttribute makes its own test just below. A missing
  // attribute is thus answered with the status of findAttribute and not with QX_ERR_PRIVATE_CODE.
  return withTag(at, Needs::Block, hasPointers, [&](MsgObj& object, Tag tag) {
    QX_ASSIGN_OR_RETURN(TagObj & attribute, findAttribute(object, tag));
    return body(object, attribute);
  });
}

// Shared by all the typed sets. The attribute must be in the message already: only the sets to
// NULL, which know the creator when they call QXI_newTag, can do without it.
QXStatus set(Which which, const Address& at, QX_DATA_TYPE type, const void* value) {
  // `value` turns into the bool `hasPointers`, so a null value is refused before the attribute and
  // its old values are touched.
  return withTag(at, Needs::Attribute, value, [&](MsgObj& object, Tag tag) {
    return QXI_SetValueByType(which, object, tag, type, value);
  });
}

// The one kind of set that asks for no more than the private block.
QXStatus setToNull(Which which, const Address& at) {
  return withTag(at, Needs::Block, true, [&](MsgObj& object, Tag tag) {
    // The creator goes along so that QXI_newTag has it if the attribute is not there yet.
    return QXI_SetValueToNull(which, object, tag, at.creator);
  });
}

// Shared by the typed reads. `type` tells how many bytes are written through the untyped `value`,
// so the code and the caller's pointer type must agree. `size` matters for text alone, hence the
// default of 0 for numbers.
QXStatus get(Which which, const Address& at, QX_DATA_TYPE type, void* value, size_t size = 0) {
  return withTag(at, Needs::Block, value, [&](MsgObj& object, Tag tag) {
    return QXI_GetAttribute(which, object, tag, type, size, value);
  });
}

// The reads where the caller picks the data type at run time, so the size of the buffer has to be
// tested and the length reported; readByDataType does both around the lambda.
QXStatus getByType(Which which, const Address& at, QX_DATA_TYPE type, size_t size, void* buffer,
                   uint32_t* length) {
  // Cleared ahead of every test, so that a failure in withTag, such as an unknown message, leaves
  // 0 and not an old length.
  if (length) *length = 0;
  return withTag(at, Needs::Block, buffer && length, [&](MsgObj& object, Tag tag) {
    return readByDataType(which, type, size, buffer, *length, [&] {
      // Raw bytes are not a case for QXI_GetAttribute, so they go through the exported call, which
      // takes the message by its ID and the tag as a plain number.
      return type == QX_TYPE_BUFFER
                 ? QX_Get_Value_To_Buffer(at.msgID, tag.value, size, buffer, length)
                 : QXI_GetAttribute(which, object, tag, type, size, buffer);
    });
  });
}

}  // namespace
}  // namespace quexon

using namespace quexon;

// The caller's type code decides how `value` is read. A code that inputOfType does not know is
// answered with QX_ERR_DATA_TYPE, or with QX_ERR_VR_INCOMPATIBLE if the VR is a bulk one.
QXStatus QX_CALL QX_Set_pValue(int32_t msgID, const char* creator, uint16_t group, uint8_t element,
                               QX_DATA_TYPE dataType, const void* value) {
  return set(Which::First, {msgID, creator, group, element}, dataType, value);
}
// The text must end with NUL, as its length is found from that. A null pointer is refused, whereas
// an empty text is a value of its own for the text VRs.
QXStatus QX_CALL QX_Set_pValue_From_String(int32_t msgID, const char* creator, uint16_t group,
                                           uint8_t element, const char* value) {
  return set(Which::First, {msgID, creator, group, element}, QX_TYPE_STRING, value);
}
// The address of the parameter is enough, because the value is read before the call returns. For
// an attribute of VR SQ the number is taken as the ID of an item.
QXStatus QX_CALL QX_Set_pValue_From_Int(int32_t msgID, const char* creator, uint16_t group,
                                        uint8_t element, int32_t value) {
  return set(Which::First, {msgID, creator, group, element}, QX_TYPE_INT, &value);
}
QXStatus QX_CALL QX_Set_pValue_From_UInt(int32_t msgID, const char* creator, uint16_t group,
                                         uint8_t element, uint32_t value) {
  return set(Which::First, {msgID, creator, group, element}, QX_TYPE_UINT, &value);
}
QXStatus QX_CALL QX_Set_pValue_From_ShortInt(int32_t msgID, const char* creator, uint16_t group,
                                             uint8_t element, int16_t value) {
  return set(Which::First, {msgID, creator, group, element}, QX_TYPE_SHORT_INT, &value);
}
QXStatus QX_CALL QX_Set_pValue_From_UShortInt(int32_t msgID, const char* creator, uint16_t group,
                                              uint8_t element, uint16_t value) {
  return set(Which::First, {msgID, creator, group, element}, QX_TYPE_USHORT_INT, &value);
}
// The same C type as in the Int call, but QX_TYPE_LONG_INT becomes a Checked<int32_t> in
// inputOfType, a separate alternative of ValueInput. The two codes are therefore not
// interchangeable.
QXStatus QX_CALL QX_Set_pValue_From_LongInt(int32_t msgID, const char* creator, uint16_t group,
                                            uint8_t element, int32_t value) {
  return set(Which::First, {msgID, creator, group, element}, QX_TYPE_LONG_INT, &value);
}
QXStatus QX_CALL QX_Set_pValue_From_ULongInt(int32_t msgID, const char* creator, uint16_t group,
                                             uint8_t element, uint32_t value) {
  return set(Which::First, {msgID, creator, group, element}, QX_TYPE_ULONG_INT, &value);
}
// The parameter has to stay a float: the type code makes inputOfType read exactly a float at this
// address, and the bytes of a double would give another number.
QXStatus QX_CALL QX_Set_pValue_From_Float(int32_t msgID, const char* creator, uint16_t group,
                                          uint8_t element, float value) {
  return set(Which::First, {msgID, creator, group, element}, QX_TYPE_FLOAT, &value);
}
QXStatus QX_CALL QX_Set_pValue_From_Double(int32_t msgID, const char* creator, uint16_t group,
                                           uint8_t element, double value) {
  return set(Which::First, {msgID, creator, group, element}, QX_TYPE_DOUBLE, &value);
}

// Adds a value after those there. On an emptied attribute the first such call acts as a first set,
// so three calls with 1, 2 and 3 leave three values, and no separate first call is needed.
QXStatus QX_CALL QX_Set_Next_pValue(int32_t msgID, const char* creator, uint16_t group,
                                    uint8_t element, QX_DATA_TYPE dataType, const void* value) {
  return set(Which::Next, {msgID, creator, group, element}, dataType, value);
}
// An empty text adds an empty value to an attribute of a text VR; for a numeric VR it is answered
// with QX_ERR_INVALID_VALUE.
QXStatus QX_CALL QX_Set_Next_pValue_From_String(int32_t msgID, const char* creator, uint16_t group,
                                                uint8_t element, const char* value) {
  return set(Which::Next, {msgID, creator, group, element}, QX_TYPE_STRING, value);
}
// If the number cannot be converted to the VR, values already there stay, unlike in a first set,
// which releases them before it reports the failure.
QXStatus QX_CALL QX_Set_Next_pValue_From_Int(int32_t msgID, const char* creator, uint16_t group,
                                             uint8_t element, int32_t value) {
  return set(Which::Next, {msgID, creator, group, element}, QX_TYPE_INT, &value);
}
QXStatus QX_CALL QX_Set_Next_pValue_From_UInt(int32_t msgID, const char* creator, uint16_t group,
                                              uint8_t element, uint32_t value) {
  return set(Which::Next, {msgID, creator, group, element}, QX_TYPE_UINT, &value);
}
QXStatus QX_CALL QX_Set_Next_pValue_From_ShortInt(int32_t msgID, const char* creator,
                                                  uint16_t group, uint8_t element, int16_t value) {
  return set(Which::Next, {msgID, creator, group, element}, QX_TYPE_SHORT_INT, &value);
}
QXStatus QX_CALL QX_Set_Next_pValue_From_UShortInt(int32_t msgID, const char* creator,
                                                   uint16_t group, uint8_t element,
                                                   uint16_t value) {
  return set(Which::Next, {msgID, creator, group, element}, QX_TYPE_USHORT_INT, &value);
}
QXStatus QX_CALL QX_Set_Next_pValue_From_LongInt(int32_t msgID, const char* creator, uint16_t group,
                                                 uint8_t element, int32_t value) {
  return set(Which::Next, {msgID, creator, group, element}, QX_TYPE_LONG_INT, &value);
}
QXStatus QX_CALL QX_Set_Next_pValue_From_ULongInt(int32_t msgID, const char* creator,
                                                  uint16_t group, uint8_t element, uint32_t value) {
  return set(Which::Next, {msgID, creator, group, element}, QX_TYPE_ULONG_INT, &value);
}
QXStatus QX_CALL QX_Set_Next_pValue_From_Float(int32_t msgID, const char* creator, uint16_t group,
                                               uint8_t element, float value) {
  return set(Which::Next, {msgID, creator, group, element}, QX_TYPE_FLOAT, &value);
}
QXStatus QX_CALL QX_Set_Next_pValue_From_Double(int32_t msgID, const char* creator, uint16_t group,
                                                uint8_t element, double value) {
  return set(Which::Next, {msgID, creator, group, element}, QX_TYPE_DOUBLE, &value);
}

// bufferSize comes before the buffer here but after it in get, so the two arguments change places
// on the way.
QXStatus QX_CALL QX_Get_pValue_To_String(int32_t msgID, const char* creator, uint16_t group,
                                         uint8_t element, size_t bufferSize, char* value) {
  return get(Which::First, {msgID, creator, group, element}, QX_TYPE_STRING, value, bufferSize);
}
// No size is passed, since the pointer type fixes it: the target must have room for a whole
// int32_t.
QXStatus QX_CALL QX_Get_pValue_To_Int(int32_t msgID, const char* creator, uint16_t group,
                                      uint8_t element, int32_t* value) {
  return get(Which::First, {msgID, creator, group, element}, QX_TYPE_INT, value);
}
QXStatus QX_CALL QX_Get_pValue_To_UInt(int32_t msgID, const char* creator, uint16_t group,
                                       uint8_t element, uint32_t* value) {
  return get(Which::First, {msgID, creator, group, element}, QX_TYPE_UINT, value);
}
QXStatus QX_CALL QX_Get_pValue_To_ShortInt(int32_t msgID, const char* creator, uint16_t group,
                                           uint8_t element, int16_t* value) {
  return get(Which::First, {msgID, creator, group, element}, QX_TYPE_SHORT_INT, value);
}
QXStatus QX_CALL QX_Get_pValue_To_UShortInt(int32_t msgID, const char* creator, uint16_t group,
                                            uint8_t element, uint16_t* value) {
  return get(Which::First, {msgID, creator, group, element}, QX_TYPE_USHORT_INT, value);
}
QXStatus QX_CALL QX_Get_pValue_To_LongInt(int32_t msgID, const char* creator, uint16_t group,
                                          uint8_t element, int32_t* value) {
  return get(Which::First, {msgID, creator, group, element}, QX_TYPE_LONG_INT, value);
}
QXStatus QX_CALL QX_Get_pValue_To_ULongInt(int32_t msgID, const char* creator, uint16_t group,
                                           uint8_t element, uint32_t* value) {
  return get(Which::First, {msgID, creator, group, element}, QX_TYPE_ULONG_INT, value);
}
QXStatus QX_CALL QX_Get_pValue_To_Float(int32_t msgID, const char* creator, uint16_t group,
                                        uint8_t element, float* value) {
  return get(Which::First, {msgID, creator, group, element}, QX_TYPE_FLOAT, value);
}
QXStatus QX_CALL QX_Get_pValue_To_Double(int32_t msgID, const char* creator, uint16_t group,
                                         uint8_t element, double* value) {
  return get(Which::First, {msgID, creator, group, element}, QX_TYPE_DOUBLE, value);
}

// Takes a signed size, while the call that reads the first value takes a size_t.
QXStatus QX_CALL QX_Get_Next_pValue_To_String(int32_t msgID, const char* creator, uint16_t group,
                                              uint8_t element, int32_t bufferSize, char* value) {
  // A negative size counts as no room at all. Cast directly, -1 would become the largest size_t
  // and the buffer would seem endless.
  return get(Which::Next, {msgID, creator, group, element}, QX_TYPE_STRING, value,
             static_cast<size_t>(std::max(bufferSize, 0)));
}
// Where the next value lies is remembered by the cursor in the attribute, not by the caller, so
// all readers of the same attribute in a message share one position. A loop ends at
// QX_END_OF_VALUES, and a read of the first value starts again.
QXStatus QX_CALL QX_Get_Next_pValue_To_Int(int32_t msgID, const char* creator, uint16_t group,
                                           uint8_t element, int32_t* value) {
  return get(Which::Next, {msgID, creator, group, element}, QX_TYPE_INT, value);
}
QXStatus QX_CALL QX_Get_Next_pValue_To_UInt(int32_t msgID, const char* creator, uint16_t group,
                                            uint8_t element, uint32_t* value) {
  return get(Which::Next, {msgID, creator, group, element}, QX_TYPE_UINT, value);
}
QXStatus QX_CALL QX_Get_Next_pValue_To_ShortInt(int32_t msgID, const char* creator, uint16_t group,
                                                uint8_t element, int16_t* value) {
  return get(Which::Next, {msgID, creator, group, element}, QX_TYPE_SHORT_INT, value);
}
QXStatus QX_CALL QX_Get_Next_pValue_To_UShortInt(int32_t msgID, const char* creator, uint16_t group,
                                                 uint8_t element, uint16_t* value) {
  return get(Which::Next, {msgID, creator, group, element}, QX_TYPE_USHORT_INT, value);
}
QXStatus QX_CALL QX_Get_Next_pValue_To_LongInt(int32_t msgID, const char* creator, uint16_t group,
                                               uint8_t element, int32_t* value) {
  return get(Which::Next, {msgID, creator, group, element}, QX_TYPE_LONG_INT, value);
}
QXStatus QX_CALL QX_Get_Next_pValue_To_ULongInt(int32_t msgID, const char* creator, uint16_t group,
                                                uint8_t element, uint32_t* value) {
  return get(Which::Next, {msgID, creator, group, element}, QX_TYPE_ULONG_INT, value);
}
QXStatus QX_CALL QX_Get_Next_pValue_To_Float(int32_t msgID, const char* creator, uint16_t group,
                                             uint8_t element, float* value) {
  return get(Which::Next, {msgID, creator, group, element}, QX_TYPE_FLOAT, value);
}
QXStatus QX_CALL QX_Get_Next_pValue_To_Double(int32_t msgID, const char* creator, uint16_t group,
                                              uint8_t element, double* value) {
  return get(Which::Next, {msgID, creator, group, element}, QX_TYPE_DOUBLE, value);
}

// The caller may choose QX_TYPE_BUFFER here too. `length` is required even for numbers, whose size
// is known.
QXStatus QX_CALL QX_Get_pValue(int32_t msgID, const char* creator, uint16_t group, uint8_t element,
                               QX_DATA_TYPE dataType, size_t bufferSize, void* buffer,
                               uint32_t* length) {
  return getByType(Which::First, {msgID, creator, group, element}, dataType, bufferSize, buffer,
                   length);
}
QXStatus QX_CALL QX_Get_Next_pValue(int32_t msgID, const char* creator, uint16_t group,
                                    uint8_t element, QX_DATA_TYPE dataType, size_t bufferSize,
                                    void* buffer, uint32_t* length) {
  return getByType(Which::Next, {msgID, creator, group, element}, dataType, bufferSize, buffer,
                   length);
}

// Leaves the attribute in the message without a value, whereas a set to NULL adds an empty one.
// setValueToEmpty already has the form of a body and is passed as it is; an overload of that name
// would make this argument ambiguous.
QXStatus QX_CALL QX_Set_pValue_To_Empty(int32_t msgID, const char* creator, uint16_t group,
                                        uint8_t element) {
  return withTag({msgID, creator, group, element}, Needs::Attribute, true, setValueToEmpty);
}
// Works for an attribute that is not in the message yet, provided that the creator has its block
// there.
QXStatus QX_CALL QX_Set_pValue_To_NULL(int32_t msgID, const char* creator, uint16_t group,
                                       uint8_t element) {
  return setToNull(Which::First, {msgID, creator, group, element});
}
// Only the text VRs that can hold several values accept a further NULL; others are answered with
// QX_ERR_VR_INCOMPATIBLE.
QXStatus QX_CALL QX_Set_Next_pValue_To_NULL(int32_t msgID, const char* creator, uint16_t group,
                                            uint8_t element) {
  return setToNull(Which::Next, {msgID, creator, group, element});
}

QXStatus QX_CALL QX_Set_pValue_From_Buffer(int32_t msgID, const char* creator, uint16_t group,
                                           uint8_t element, const void* buffer, uint32_t length) {
  const Address at{msgID, creator, group, element};
  // The buffer must not be null even when `length` is 0.
  return withTag(at, Needs::Attribute, buffer, [&](MsgObj& object, Tag tag) {
    return setValueFromBuffer(object, tag, asBytes(buffer, length));
  });
}

QXStatus QX_CALL QX_Set_pValue_From_Function(int32_t msgID, const char* creator, uint16_t group,
                                             uint8_t element, void* userInfo, SetValueFn function) {
  const Address at{msgID, creator, group, element};
  // `true` because the function is tested in the body: an unknown message or a missing attribute
  // is thus reported ahead of a null function. userInfo may be null, as it is only handed on to
  // the function.
  return withTag(at, Needs::Attribute, true, [&](MsgObj& object, Tag tag) {
    if (!function) return QX_ERR_NULL_PARAMETER;
    const QXStatus status = setValueFromFunction(object, tag, userInfo, function);
    // This call reports trouble with a temporary file as a general system error; every other
    // status passes unchanged.
    return status == QX_ERR_TEMPORARY_FILE ? QX_ERR_SYSTEM : status;
  });
}

QXStatus QX_CALL QX_Get_pValue_Count(int32_t msgID, const char* creator, uint16_t group,
                                     uint8_t element, uint32_t* count) {
  const Address at{msgID, creator, group, element};
  // Gives 0 on every failure that follows, a missing attribute included.
  if (count) *count = 0;
  // The pointer becomes the test for null, so the body may write through `count` freely.
  return withAttribute(at, count, [&](MsgObj&, TagObj& attribute) {
    QX_ASSIGN_OR_RETURN(*count, QXI_GetValueCount(attribute));
    return QX_OK;
  });
}

QXStatus QX_CALL QX_Get_pValue_Length(int32_t msgID, const char* creator, uint16_t group,
                                      uint8_t element, int32_t valueNumber, uint32_t* length) {
  const Address at{msgID, creator, group, element};
  // An outer exported is needed because the value number is tested ahead of the message. The order
  // of answers is null pointer, value number, message, block, attribute.
  return exported([&] {
    // The creator is tested here as well as in withTag; otherwise a null creator with a bad number
    // would be answered with QX_ERR_VALUE_NUMBER.
    if (!creator || !length) return QX_ERR_NULL_PARAMETER;
    *length = 0;
    // Must precede the call of valueLength, whose number is unsigned: -1 would arrive there as
    // 4294967295.
    if (valueNumber < 1) return QX_ERR_VALUE_NUMBER;
    return withAttribute(at, true, [&](MsgObj& object, TagObj& attribute) {
      QX_ASSIGN_OR_RETURN(*length, valueLength(object, attribute, valueNumber));
      return QX_OK;
    });
  });
}

QXStatus QX_CALL QX_Get_pValue_To_Buffer(int32_t msgID, const char* creator, uint16_t group,
                                         uint8_t element, size_t bufferSize, void* buffer,
                                         uint32_t* length) {
  const Address at{msgID, creator, group, element};
  return withAttribute(at, buffer && length, [&](MsgObj& object, TagObj& attribute) {
    // The span takes bufferSize on trust, so it must not be more than the memory behind `buffer`.
    return copyValueToBuffer(object, attribute, {static_cast<uint8_t*>(buffer), bufferSize},
                             *length);
  });
}

QXStatus QX_CALL QX_Get_pValue_To_Function(int32_t msgID, const char* creator, uint16_t group,
                                           uint8_t element, void* userInfo, ValueOutFn function) {
  const Address at{msgID, creator, group, element};
  // `true` means that the creator is the only pointer tested at this level; userInfo may be null.
  return withAttribute(at, true, [&](MsgObj& object, TagObj& attribute) {
    return handValueToFunction(object, attribute, userInfo, function);
  });
}
