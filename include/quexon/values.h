/* Setting and reading the values of an attribute.
 *
 * A first set replaces all values and a next set appends one. The old values are gone even when
 * the new one is refused. A text that breaks the rules of its VR is stored all the same, and the
 * call answers QX_ERR_INVALID_VALUE or QX_ERR_INVALID_CHARACTERS. Values are copied.
 *
 * A first read puts the attribute's cursor on its first value and a next read moves it on. Reads
 * answer QX_ERR_TAG for an absent attribute, QX_ERR_NO_VALUE for one without values,
 * QX_VALUE_IS_NULL for an empty value, and QX_END_OF_VALUES after the last.
 *
 * The value of a sequence is the ID of an item. A data type that does not suit the VR answers
 * QX_ERR_VR_INCOMPATIBLE, and a number that does not fit QX_ERR_OUT_OF_RANGE. */
#ifndef QUEXON_VALUES_H
#define QUEXON_VALUES_H

#include "quexon/status.h"

QX_BEGIN_DECLARATIONS

/* LongInt and ULongInt are 32 bits wide on every platform. */
/* clang-format off */
QX_ENUM(QX_DATA_TYPE) {
  QX_TYPE_STRING = 0,
  QX_TYPE_INT = 1,
  QX_TYPE_UINT = 2,
  QX_TYPE_SHORT_INT = 3,
  QX_TYPE_USHORT_INT = 4,
  QX_TYPE_LONG_INT = 5,
  QX_TYPE_ULONG_INT = 6,
  QX_TYPE_FLOAT = 7,
  QX_TYPE_DOUBLE = 8,
  QX_TYPE_BUFFER = 9 /* for QX_Get_Value and QX_Get_pValue only */
};
/* clang-format on */

/* Gives the next block of a value: an even length, and bytes that stay valid until the next call.
 * isFirst is set until a block with data has been given; set *isLast with the last block. */
typedef QXStatus(QX_CALL* SetValueFn)(uint32_t msgID, uint32_t tag, int isFirst, void* userInfo,
                                      int32_t* length, void** data, int* isLast);

/* Takes the next block of a value. The bytes are valid during the call, which must not change or
 * free the object that is being read. */
typedef QXStatus(QX_CALL* ValueOutFn)(int32_t msgID, uint32_t tag, void* userInfo, uint32_t length,
                                      const void* data, int isFirst, int isLast);

/* Set the first value. An object without a definition gains the attribute if it lacks it. */
QX_API QXStatus QX_CALL QX_Set_Value_From_String(int32_t msgID, uint32_t tag, const char* value);
QX_API QXStatus QX_CALL QX_Set_Value_From_Int(int32_t msgID, uint32_t tag, int32_t value);
QX_API QXStatus QX_CALL QX_Set_Value_From_UInt(int32_t msgID, uint32_t tag, uint32_t value);
QX_API QXStatus QX_CALL QX_Set_Value_From_ShortInt(int32_t msgID, uint32_t tag, int16_t value);
QX_API QXStatus QX_CALL QX_Set_Value_From_UShortInt(int32_t msgID, uint32_t tag, uint16_t value);
QX_API QXStatus QX_CALL QX_Set_Value_From_LongInt(int32_t msgID, uint32_t tag, int32_t value);
QX_API QXStatus QX_CALL QX_Set_Value_From_ULongInt(int32_t msgID, uint32_t tag, uint32_t value);
QX_API QXStatus QX_CALL QX_Set_Value_From_Float(int32_t msgID, uint32_t tag, float value);
QX_API QXStatus QX_CALL QX_Set_Value_From_Double(int32_t msgID, uint32_t tag, double value);

/* Append a value. */
QX_API QXStatus QX_CALL QX_Set_Next_Value_From_String(int32_t msgID, uint32_t tag,
                                                      const char* value);
QX_API QXStatus QX_CALL QX_Set_Next_Value_From_Int(int32_t msgID, uint32_t tag, int32_t value);
QX_API QXStatus QX_CALL QX_Set_Next_Value_From_UInt(int32_t msgID, uint32_t tag, uint32_t value);
QX_API QXStatus QX_CALL QX_Set_Next_Value_From_ShortInt(int32_t msgID, uint32_t tag, int16_t value);
QX_API QXStatus QX_CALL QX_Set_Next_Value_From_UShortInt(int32_t msgID, uint32_t tag,
                                                         uint16_t value);
QX_API QXStatus QX_CALL QX_Set_Next_Value_From_LongInt(int32_t msgID, uint32_t tag, int32_t value);
QX_API QXStatus QX_CALL QX_Set_Next_Value_From_ULongInt(int32_t msgID, uint32_t tag,
                                                        uint32_t value);
QX_API QXStatus QX_CALL QX_Set_Next_Value_From_Float(int32_t msgID, uint32_t tag, float value);
QX_API QXStatus QX_CALL QX_Set_Next_Value_From_Double(int32_t msgID, uint32_t tag, double value);

/* The same by data type: value points at the number, or is the text. */
QX_API QXStatus QX_CALL QX_Set_Value(int32_t msgID, uint32_t tag, QX_DATA_TYPE dataType,
                                     const void* value);
QX_API QXStatus QX_CALL QX_Set_Next_Value(int32_t msgID, uint32_t tag, QX_DATA_TYPE dataType,
                                          const void* value);

/* Leaves the attribute without a value; it is then not written to a stream. */
QX_API QXStatus QX_CALL QX_Set_Value_To_Empty(int32_t msgID, uint32_t tag);

/* Set one value of length zero, as a Type 2 attribute needs; or append one, where the VR is a text
 * VR that takes several values. */
QX_API QXStatus QX_CALL QX_Set_Value_To_NULL(int32_t msgID, uint32_t tag);
QX_API QXStatus QX_CALL QX_Set_Next_Value_To_NULL(int32_t msgID, uint32_t tag);

/* Sets a whole UN, OB, OW, OL, OD or OF value, in the host's byte order. Only OB may be odd. */
QX_API QXStatus QX_CALL QX_Set_Value_From_Buffer(int32_t msgID, uint32_t tag, const void* buffer,
                                                 uint32_t length);

/* Sets a whole OB, OW, OL, OD, OF, UR or UT value from the blocks of a function. When the function
 * fails (QX_ERR_CALLBACK_FAILED) or gives a bad block, the blocks that it gave are dropped. */
QX_API QXStatus QX_CALL QX_Set_Value_From_Function(int32_t msgID, uint32_t tag, void* userInfo,
                                                   SetValueFn function);

/* Read the first value. A text that does not fit is cut: QX_ERR_VALUE_TOO_LARGE_FOR_BUFFER. */
QX_API QXStatus QX_CALL QX_Get_Value_To_String(int32_t msgID, uint32_t tag, size_t bufferSize,
                                               char* value);
QX_API QXStatus QX_CALL QX_Get_Value_To_Int(int32_t msgID, uint32_t tag, int32_t* value);
QX_API QXStatus QX_CALL QX_Get_Value_To_UInt(int32_t msgID, uint32_t tag, uint32_t* value);
QX_API QXStatus QX_CALL QX_Get_Value_To_ShortInt(int32_t msgID, uint32_t tag, int16_t* value);
QX_API QXStatus QX_CALL QX_Get_Value_To_UShortInt(int32_t msgID, uint32_t tag, uint16_t* value);
QX_API QXStatus QX_CALL QX_Get_Value_To_LongInt(int32_t msgID, uint32_t tag, int32_t* value);
QX_API QXStatus QX_CALL QX_Get_Value_To_ULongInt(int32_t msgID, uint32_t tag, uint32_t* value);
QX_API QXStatus QX_CALL QX_Get_Value_To_Float(int32_t msgID, uint32_t tag, float* value);
QX_API QXStatus QX_CALL QX_Get_Value_To_Double(int32_t msgID, uint32_t tag, double* value);

/* Read the next value. */
QX_API QXStatus QX_CALL QX_Get_Next_Value_To_String(int32_t msgID, uint32_t tag, size_t bufferSize,
                                                    char* value);
QX_API QXStatus QX_CALL QX_Get_Next_Value_To_Int(int32_t msgID, uint32_t tag, int32_t* value);
QX_API QXStatus QX_CALL QX_Get_Next_Value_To_UInt(int32_t msgID, uint32_t tag, uint32_t* value);
QX_API QXStatus QX_CALL QX_Get_Next_Value_To_ShortInt(int32_t msgID, uint32_t tag, int16_t* value);
QX_API QXStatus QX_CALL QX_Get_Next_Value_To_UShortInt(int32_t msgID, uint32_t tag,
                                                       uint16_t* value);
QX_API QXStatus QX_CALL QX_Get_Next_Value_To_LongInt(int32_t msgID, uint32_t tag, int32_t* value);
QX_API QXStatus QX_CALL QX_Get_Next_Value_To_ULongInt(int32_t msgID, uint32_t tag, uint32_t* value);
QX_API QXStatus QX_CALL QX_Get_Next_Value_To_Float(int32_t msgID, uint32_t tag, float* value);
QX_API QXStatus QX_CALL QX_Get_Next_Value_To_Double(int32_t msgID, uint32_t tag, double* value);

/* The same by data type. *length receives the size of the type, or the length of the text. */
QX_API QXStatus QX_CALL QX_Get_Value(int32_t msgID, uint32_t tag, QX_DATA_TYPE dataType,
                                     size_t bufferSize, void* buffer, int32_t* length);
QX_API QXStatus QX_CALL QX_Get_Next_Value(int32_t msgID, uint32_t tag, QX_DATA_TYPE dataType,
                                          size_t bufferSize, void* buffer, int32_t* length);

/* The number of values; a UN, OB, OW, OL, OD or OF value counts as one. */
QX_API QXStatus QX_CALL QX_Get_Value_Count(int32_t msgID, uint32_t tag, int32_t* count);

/* The length in bytes of one value, counted from 1; for a sequence, the number of its items. */
QX_API QXStatus QX_CALL QX_Get_Value_Length(int32_t msgID, uint32_t tag, int32_t valueNumber,
                                            uint32_t* length);

/* Copies a whole UN, OB, OW, OL, OD or OF value. QX_ERR_VALUE_TOO_LARGE_FOR_BUFFER;
 * QX_ERR_CALLBACK_IS_REGISTERED when the application's callback holds the value. */
QX_API QXStatus QX_CALL QX_Get_Value_To_Buffer(int32_t msgID, uint32_t tag, size_t bufferSize,
                                               void* buffer, uint32_t* length);

/* Hands a binary, UR or UT value to a function, block by block, wherever it is stored. */
QX_API QXStatus QX_CALL QX_Get_Value_To_Function(int32_t msgID, uint32_t tag, void* userInfo,
                                                 ValueOutFn function);

/* Reverses the bytes of each element of an OW, OL, OD or OF value that is held in memory. */
QX_API QXStatus QX_CALL QX_Byte_Swap_OBOW(int32_t msgID, uint32_t tag);

QX_END_DECLARATIONS

#endif
