/* The value calls for private attributes. Each does what its namesake in values.h does, for the
 * attribute that a creator code, an odd group and an element byte name (see attributes.h).
 *
 * A creator without a block answers QX_ERR_PRIVATE_CODE. So does setting a value of an attribute
 * that QX_Add_Private_Attribute has not added. */
#ifndef QUEXON_PRIVATE_VALUES_H
#define QUEXON_PRIVATE_VALUES_H

#include "quexon/values.h"

QX_BEGIN_DECLARATIONS

/* Set the first value. */
QX_API QXStatus QX_CALL QX_Set_pValue_From_String(int32_t msgID, const char* creator,
                                                  uint16_t group, uint8_t element,
                                                  const char* value);
QX_API QXStatus QX_CALL QX_Set_pValue_From_Int(int32_t msgID, const char* creator, uint16_t group,
                                               uint8_t element, int32_t value);
QX_API QXStatus QX_CALL QX_Set_pValue_From_UInt(int32_t msgID, const char* creator, uint16_t group,
                                                uint8_t element, uint32_t value);
QX_API QXStatus QX_CALL QX_Set_pValue_From_ShortInt(int32_t msgID, const char* creator,
                                                    uint16_t group, uint8_t element, int16_t value);
QX_API QXStatus QX_CALL QX_Set_pValue_From_UShortInt(int32_t msgID, const char* creator,
                                                     uint16_t group, uint8_t element,
                                                     uint16_t value);
QX_API QXStatus QX_CALL QX_Set_pValue_From_LongInt(int32_t msgID, const char* creator,
                                                   uint16_t group, uint8_t element, int32_t value);
QX_API QXStatus QX_CALL QX_Set_pValue_From_ULongInt(int32_t msgID, const char* creator,
                                                    uint16_t group, uint8_t element,
                                                    uint32_t value);
QX_API QXStatus QX_CALL QX_Set_pValue_From_Float(int32_t msgID, const char* creator, uint16_t group,
                                                 uint8_t element, float value);
QX_API QXStatus QX_CALL QX_Set_pValue_From_Double(int32_t msgID, const char* creator,
                                                  uint16_t group, uint8_t element, double value);

/* Append a value. */
QX_API QXStatus QX_CALL QX_Set_Next_pValue_From_String(int32_t msgID, const char* creator,
                                                       uint16_t group, uint8_t element,
                                                       const char* value);
QX_API QXStatus QX_CALL QX_Set_Next_pValue_From_Int(int32_t msgID, const char* creator,
                                                    uint16_t group, uint8_t element, int32_t value);
QX_API QXStatus QX_CALL QX_Set_Next_pValue_From_UInt(int32_t msgID, const char* creator,
                                                     uint16_t group, uint8_t element,
                                                     uint32_t value);
QX_API QXStatus QX_CALL QX_Set_Next_pValue_From_ShortInt(int32_t msgID, const char* creator,
                                                         uint16_t group, uint8_t element,
                                                         int16_t value);
QX_API QXStatus QX_CALL QX_Set_Next_pValue_From_UShortInt(int32_t msgID, const char* creator,
                                                          uint16_t group, uint8_t element,
                                                          uint16_t value);
QX_API QXStatus QX_CALL QX_Set_Next_pValue_From_LongInt(int32_t msgID, const char* creator,
                                                        uint16_t group, uint8_t element,
                                                        int32_t value);
QX_API QXStatus QX_CALL QX_Set_Next_pValue_From_ULongInt(int32_t msgID, const char* creator,
                                                         uint16_t group, uint8_t element,
                                                         uint32_t value);
QX_API QXStatus QX_CALL QX_Set_Next_pValue_From_Float(int32_t msgID, const char* creator,
                                                      uint16_t group, uint8_t element, float value);
QX_API QXStatus QX_CALL QX_Set_Next_pValue_From_Double(int32_t msgID, const char* creator,
                                                       uint16_t group, uint8_t element,
                                                       double value);

/* Set or append by data type. */
QX_API QXStatus QX_CALL QX_Set_pValue(int32_t msgID, const char* creator, uint16_t group,
                                      uint8_t element, QX_DATA_TYPE dataType, const void* value);
QX_API QXStatus QX_CALL QX_Set_Next_pValue(int32_t msgID, const char* creator, uint16_t group,
                                           uint8_t element, QX_DATA_TYPE dataType,
                                           const void* value);

/* No value, and values of length zero. */
QX_API QXStatus QX_CALL QX_Set_pValue_To_Empty(int32_t msgID, const char* creator, uint16_t group,
                                               uint8_t element);
QX_API QXStatus QX_CALL QX_Set_pValue_To_NULL(int32_t msgID, const char* creator, uint16_t group,
                                              uint8_t element);
QX_API QXStatus QX_CALL QX_Set_Next_pValue_To_NULL(int32_t msgID, const char* creator,
                                                   uint16_t group, uint8_t element);

/* Set a whole binary value. */
QX_API QXStatus QX_CALL QX_Set_pValue_From_Buffer(int32_t msgID, const char* creator,
                                                  uint16_t group, uint8_t element,
                                                  const void* buffer, uint32_t length);
QX_API QXStatus QX_CALL QX_Set_pValue_From_Function(int32_t msgID, const char* creator,
                                                    uint16_t group, uint8_t element, void* userInfo,
                                                    SetValueFn function);

/* Read the first value. RETURN_COMMA_IN_DS_FL_FD_STRINGS does not apply to private attributes. */
QX_API QXStatus QX_CALL QX_Get_pValue_To_String(int32_t msgID, const char* creator, uint16_t group,
                                                uint8_t element, size_t bufferSize, char* value);
QX_API QXStatus QX_CALL QX_Get_pValue_To_Int(int32_t msgID, const char* creator, uint16_t group,
                                             uint8_t element, int32_t* value);
QX_API QXStatus QX_CALL QX_Get_pValue_To_UInt(int32_t msgID, const char* creator, uint16_t group,
                                              uint8_t element, uint32_t* value);
QX_API QXStatus QX_CALL QX_Get_pValue_To_ShortInt(int32_t msgID, const char* creator,
                                                  uint16_t group, uint8_t element, int16_t* value);
QX_API QXStatus QX_CALL QX_Get_pValue_To_UShortInt(int32_t msgID, const char* creator,
                                                   uint16_t group, uint8_t element,
                                                   uint16_t* value);
QX_API QXStatus QX_CALL QX_Get_pValue_To_LongInt(int32_t msgID, const char* creator, uint16_t group,
                                                 uint8_t element, int32_t* value);
QX_API QXStatus QX_CALL QX_Get_pValue_To_ULongInt(int32_t msgID, const char* creator,
                                                  uint16_t group, uint8_t element, uint32_t* value);
QX_API QXStatus QX_CALL QX_Get_pValue_To_Float(int32_t msgID, const char* creator, uint16_t group,
                                               uint8_t element, float* value);
QX_API QXStatus QX_CALL QX_Get_pValue_To_Double(int32_t msgID, const char* creator, uint16_t group,
                                                uint8_t element, double* value);

/* Read the next value. */
QX_API QXStatus QX_CALL QX_Get_Next_pValue_To_String(int32_t msgID, const char* creator,
                                                     uint16_t group, uint8_t element,
                                                     int32_t bufferSize, char* value);
QX_API QXStatus QX_CALL QX_Get_Next_pValue_To_Int(int32_t msgID, const char* creator,
                                                  uint16_t group, uint8_t element, int32_t* value);
QX_API QXStatus QX_CALL QX_Get_Next_pValue_To_UInt(int32_t msgID, const char* creator,
                                                   uint16_t group, uint8_t element,
                                                   uint32_t* value);
QX_API QXStatus QX_CALL QX_Get_Next_pValue_To_ShortInt(int32_t msgID, const char* creator,
                                                       uint16_t group, uint8_t element,
                                                       int16_t* value);
QX_API QXStatus QX_CALL QX_Get_Next_pValue_To_UShortInt(int32_t msgID, const char* creator,
                                                        uint16_t group, uint8_t element,
                                                        uint16_t* value);
QX_API QXStatus QX_CALL QX_Get_Next_pValue_To_LongInt(int32_t msgID, const char* creator,
                                                      uint16_t group, uint8_t element,
                                                      int32_t* value);
QX_API QXStatus QX_CALL QX_Get_Next_pValue_To_ULongInt(int32_t msgID, const char* creator,
                                                       uint16_t group, uint8_t element,
                                                       uint32_t* value);
QX_API QXStatus QX_CALL QX_Get_Next_pValue_To_Float(int32_t msgID, const char* creator,
                                                    uint16_t group, uint8_t element, float* value);
QX_API QXStatus QX_CALL QX_Get_Next_pValue_To_Double(int32_t msgID, const char* creator,
                                                     uint16_t group, uint8_t element,
                                                     double* value);

/* Read by data type. */
QX_API QXStatus QX_CALL QX_Get_pValue(int32_t msgID, const char* creator, uint16_t group,
                                      uint8_t element, QX_DATA_TYPE dataType, size_t bufferSize,
                                      void* buffer, uint32_t* length);
QX_API QXStatus QX_CALL QX_Get_Next_pValue(int32_t msgID, const char* creator, uint16_t group,
                                           uint8_t element, QX_DATA_TYPE dataType,
                                           size_t bufferSize, void* buffer, uint32_t* length);

/* Count and measure the values. */
QX_API QXStatus QX_CALL QX_Get_pValue_Count(int32_t msgID, const char* creator, uint16_t group,
                                            uint8_t element, uint32_t* count);
QX_API QXStatus QX_CALL QX_Get_pValue_Length(int32_t msgID, const char* creator, uint16_t group,
                                             uint8_t element, int32_t valueNumber,
                                             uint32_t* length);

/* Read a whole binary value. */
QX_API QXStatus QX_CALL QX_Get_pValue_To_Buffer(int32_t msgID, const char* creator, uint16_t group,
                                                uint8_t element, size_t bufferSize, void* buffer,
                                                uint32_t* length);
QX_API QXStatus QX_CALL QX_Get_pValue_To_Function(int32_t msgID, const char* creator,
                                                  uint16_t group, uint8_t element, void* userInfo,
                                                  ValueOutFn function);

QX_END_DECLARATIONS

#endif
