/* Text as UTF-16, converted to and from the character sets of DICOM (PS3.5 6.1, PS3.3 C.12.1.1.2).
 *
 * The conversions need ICU, which is loaded when QX_Enable_Unicode_Conversion switches them on.
 * While they are off, the other calls answer QX_ERR_REQUEST_NOT_MET. Any number of threads may
 * convert at once.
 *
 * UTF-16 is in host order and its lengths count 16-bit units. The capacity of a UTF-16 buffer does
 * not count the NUL that ends the text: THE BUFFER MUST HOLD capacity + 1 UNITS. Byte output has no
 * NUL. A character set is named by its defined term, such as "ISO_IR 100" or "ISO 2022 IR 87". */
#ifndef QUEXON_UNICODE_H
#define QUEXON_UNICODE_H

#include "quexon/status.h"

/* As the length of an input: the text ends at its NUL. */
#define QX_NUL_TERMINATED 0xFFFFFFFFu

QX_BEGIN_DECLARATIONS

/* Switches the conversions on or, with 0, off; switching off waits for those that are running. They
 * are off at first. The call needs no initialization, and reset and release do not undo it.
 * QX_ERR_REQUEST_NOT_MET when no ICU of version 49 or later is found. */
QX_API QXStatus QX_CALL QX_Enable_Unicode_Conversion(int enable);

/* Decodes a value; needs no initialization. characterSet is the first value of Specific Character
 * Set: when it is empty or an "ISO 2022" term, escape sequences are followed. NULL means
 * "ISO_IR 6", and an unknown term is read as "ISO_IR 100". Bytes that mean nothing in their set
 * give a replacement character. QX_ERR_VALUE_TOO_LARGE_FOR_BUFFER. */
QX_API QXStatus QX_CALL QX_Byte_To_Unicode(const char* characterSet, const void* bytes,
                                           uint32_t length, int32_t capacity, uint32_t* outLength,
                                           uint16_t* out);

/* Encodes a text in up to six character sets; needs no initialization. With none or one, a
 * character that the set lacks BECOMES ITS SUBSTITUTION CHARACTER and the call succeeds, but for
 * "GBK". With "GBK", and with several sets, such a character answers QX_ERR_INVALID_CHARACTERS.
 * Several sets must be "ISO 2022" terms, where NULL or empty stands for "ISO 2022 IR 6".
 * QX_ERR_REQUEST_NOT_MET for an unknown term; QX_ERR_VALUE_TOO_LARGE_FOR_BUFFER. */
QX_API QXStatus QX_CALL QX_Unicode_To_Byte(const char* const* characterSets, int32_t count,
                                           const uint16_t* text, uint32_t length, int32_t capacity,
                                           uint32_t* outLength, char* out);

/* As QX_Set_Value_From_String and QX_Set_Next_Value_From_String, after encoding the text in the
 * Specific Character Set of the object or of its nearest parent that has one. The dictionary must
 * give the attribute the VR LO, LT, PN, SH, ST, UC or UT (QX_ERR_VR_INCOMPATIBLE). */
QX_API QXStatus QX_CALL QX_Set_Value_From_UnicodeString(int32_t msgID, uint32_t tag,
                                                        uint32_t length, const uint16_t* text);
QX_API QXStatus QX_CALL QX_Set_Next_Value_From_UnicodeString(int32_t msgID, uint32_t tag,
                                                             uint32_t length, const uint16_t* text);

/* As QX_Get_Value_To_String and QX_Get_Next_Value_To_String for those VRs, decoded. The capacity
 * must be at least the length of the value in bytes; if not, *outLength receives that length and
 * the answer is QX_ERR_VALUE_TOO_LARGE_FOR_BUFFER. */
QX_API QXStatus QX_CALL QX_Get_Value_To_UnicodeString(int32_t msgID, uint32_t tag,
                                                      uint32_t capacity, uint32_t* outLength,
                                                      uint16_t* out);
QX_API QXStatus QX_CALL QX_Get_Next_Value_To_UnicodeString(int32_t msgID, uint32_t tag,
                                                           uint32_t capacity, uint32_t* outLength,
                                                           uint16_t* out);

/* Gives the bytes that stand for a character which the set lacks; NULL or an empty term means
 * "ISO_IR 6". *size comes in as the size of the buffer, which must exceed their number, and goes
 * out as their number. */
QX_API QXStatus QX_CALL QX_Unicode_Get_Substitution_Characters(const char* characterSet,
                                                               uint8_t* out, uint32_t* size);

QX_END_DECLARATIONS

#endif
