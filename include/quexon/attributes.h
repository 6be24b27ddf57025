/* Adding, deleting, walking and describing the attributes of an object.
 *
 * A private attribute is named by its creator code, its odd group and the low byte of its element,
 * because the block that a creator owns differs from object to object (PS3.5 7.8.1). A group that
 * is not private answers QX_ERR_PRIVATE_GROUP, and an absent attribute QX_ERR_TAG. */
#ifndef QUEXON_ATTRIBUTES_H
#define QUEXON_ATTRIBUTES_H

#include "quexon/status.h"
#include "quexon/vr.h"

QX_BEGIN_DECLARATIONS

/* Adds an attribute of the dictionary, without a value. QX_ERR_TAG_EXISTS. */
QX_API QXStatus QX_CALL QX_Add_Standard_Attribute(int32_t msgID, uint32_t tag);

/* Adds an attribute that the dictionary does not know; one that it knows answers QX_ERR_TAG. */
QX_API QXStatus QX_CALL QX_Add_Nonstandard_Attribute(int32_t msgID, uint32_t tag, QX_VR_CODE vr);

/* Deletes an attribute with its values; the items of a sequence are freed. */
QX_API QXStatus QX_CALL QX_Delete_Attribute(int32_t msgID, uint32_t tag);

/* Deletes every attribute from firstTag to lastTag inclusive. */
QX_API QXStatus QX_CALL QX_Delete_Range(int32_t msgID, uint32_t firstTag, uint32_t lastTag);

/* Deletes the text value or item that was read last, or the first if none was. */
QX_API QXStatus QX_CALL QX_Delete_Current_Value(int32_t msgID, uint32_t tag);

/* Walk the attributes in tag order, until QX_END_OF_ATTRIBUTES; QX_ERR_OBJECT_EMPTY when there are
 * none. Each output may be NULL. The count of a UN, OB, OW, OL, OD or OF attribute is always 1.
 * Deleting the attribute that would be reported next starts the walk again. */
QX_API QXStatus QX_CALL QX_Get_First_Attribute(int32_t msgID, uint32_t* tag, QX_VR_CODE* vr,
                                               uint32_t* count);
QX_API QXStatus QX_CALL QX_Get_Next_Attribute(int32_t msgID, uint32_t* tag, QX_VR_CODE* vr,
                                              uint32_t* count);

/* Describes one attribute, and makes the walk go on after it. */
QX_API QXStatus QX_CALL QX_Get_Attribute_Info(int32_t msgID, uint32_t tag, QX_VR_CODE* vr,
                                              uint32_t* count);

/* Changes the VR. A UN value is decoded anew, as implicit VR little endian; the bytes of an OB, OW,
 * OL, OD or OF value are kept, as they are among US, SS and OW. Any other change answers
 * QX_ERR_VR_IS_ALREADY_VALID. */
QX_API QXStatus QX_CALL QX_Set_Value_Representation(int32_t msgID, uint32_t tag, QX_VR_CODE vr);

/* Reserves a block for a creator, unless it has one. QX_ERR_NO_ROOM_FOR_BLOCK. */
QX_API QXStatus QX_CALL QX_Add_Private_Block(int32_t msgID, const char* creator, uint16_t group);

/* Adds a private attribute without a value. One that the dictionary knows gets the dictionary's VR,
 * and its block if needed; for any other the block must exist (QX_ERR_PRIVATE_BLOCK_NOT_FOUND). */
QX_API QXStatus QX_CALL QX_Add_Private_Attribute(int32_t msgID, const char* creator, uint16_t group,
                                                 uint8_t element, QX_VR_CODE vr);

/* Delete one private attribute, or a whole block with its creator element.
 * QX_ERR_PRIVATE_BLOCK_NOT_FOUND. */
QX_API QXStatus QX_CALL QX_Delete_Private_Attribute(int32_t msgID, const char* creator,
                                                    uint16_t group, uint8_t element);
QX_API QXStatus QX_CALL QX_Delete_Private_Block(int32_t msgID, const char* creator, uint16_t group);

/* The private forms of QX_Get_Attribute_Info and QX_Set_Value_Representation. A creator without a
 * block answers QX_ERR_PRIVATE_CODE. */
QX_API QXStatus QX_CALL QX_Get_pAttribute_Info(int32_t msgID, const char* creator, uint16_t group,
                                               uint8_t element, QX_VR_CODE* vr, uint32_t* count);
QX_API QXStatus QX_CALL QX_Set_pValue_Representation(int32_t msgID, const char* creator,
                                                     uint16_t group, uint8_t element,
                                                     QX_VR_CODE vr);

QX_END_DECLARATIONS

#endif
