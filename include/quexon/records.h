/* Access to an object by its record in place of its ID, for wrappers of the library. The records
 * are opaque and are valid until the object is freed or the attribute deleted. */
#ifndef QUEXON_RECORDS_H
#define QUEXON_RECORDS_H

#include "quexon/status.h"

#ifdef __cplusplus
namespace quexon {
struct MsgObj;
struct TagObj;
}  // namespace quexon
using QXMsgObj = quexon::MsgObj;
using QXTagObj = quexon::TagObj;
#else
typedef struct MsgObj QXMsgObj;
typedef struct TagObj QXTagObj;
#endif

QX_BEGIN_DECLARATIONS

/* The record of an ID, or NULL. */
QX_API QXMsgObj* QX_CDECL QXI_msgObjPtr(int32_t msgID);

/* The records of an object and of one of its attributes. QX_ERR_MESSAGE_ID, QX_ERR_TAG. */
QX_API QXStatus QX_CDECL QXI_GetMsgTagPtrs(int32_t msgID, uint32_t tag, QXMsgObj** object,
                                           QXTagObj** attribute);

/* Adds delta to the count of references that keeps an item from being freed. */
QX_API QXStatus QX_CDECL QXI_SetItemReference(QXMsgObj* object, int32_t delta);

/* Answers QX_PRIVATE_BLOCK_FOUND with the tag of the creator's element in *tag, or
 * QX_ERR_PRIVATE_BLOCK_NOT_FOUND with the first free creator element, or
 * QX_ERR_NO_ROOM_FOR_BLOCK. */
QX_API QXStatus QX_CDECL QXI_FindPrivateBlock(QXMsgObj* object, const char* creator, uint16_t group,
                                              uint32_t* tag);

/* Adds the creator element `tag` with the creator code as its value. */
QX_API QXStatus QX_CDECL QXI_AddPrivateBlockTag(QXMsgObj* object, const char* creator,
                                                uint32_t tag);

QX_END_DECLARATIONS

#endif
