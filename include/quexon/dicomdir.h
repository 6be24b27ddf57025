/* A DICOMDIR that is held whole in memory (PS3.3 F.3).
 *
 * Make it with QX_Create_File and the service "DICOMDIR"; read and write it as any file. Its
 * records are items. An entity is a chain of sibling records, named by an ID of its own within the
 * directory. While in memory, the offset attributes hold item IDs. An ID that names no such
 * directory answers QX_ERR_DICOMDIR_ID. */
#ifndef QUEXON_DICOMDIR_H
#define QUEXON_DICOMDIR_H

#include "quexon/status.h"

QX_BEGIN_DECLARATIONS

/* The walking calls give a record as its item ID and its name, such as "DIR_REC_PATIENT", which the
 * item owns. Where there is no record they answer QX_OK with item ID 0, no name and *isLast set. */

/* Gives the root entity and its first record. */
QX_API QXStatus QX_CALL QX_Dir_Root_Entity(int32_t dirID, int32_t* entityID, int32_t* itemID,
                                           const char** itemName, int* isLast);

/* Gives the entity below a record and its first record; entity ID 0 when there is none. */
QX_API QXStatus QX_CALL QX_Dir_Next_Entity(int32_t dirID, int32_t recordID, int32_t* entityID,
                                           int32_t* itemID, const char** itemName, int* isLast);

/* Give the first record of an entity, and the one after that last given. QX_ERR_ENTITY_ID. */
QX_API QXStatus QX_CALL QX_Dir_First_Record(int32_t dirID, int32_t entityID, int32_t* itemID,
                                            const char** itemName, int* isLast);
QX_API QXStatus QX_CALL QX_Dir_Next_Record(int32_t dirID, int32_t entityID, int32_t* itemID,
                                           const char** itemName, int* isLast);

/* Count the records of the whole directory, of one entity, and a record with all below it. */
QX_API QXStatus QX_CALL QX_Dir_Root_Count(int32_t dirID, uint32_t* count);
QX_API QXStatus QX_CALL QX_Dir_Entity_Count(int32_t dirID, int32_t entityID, uint32_t* count);
QX_API QXStatus QX_CALL QX_Dir_Item_Count(int32_t dirID, int32_t recordID, uint32_t* count);

/* Open an item such as "DIR_REC_STUDY" as the first record of a new entity below a record
 * (QX_ERR_ENTITY_EXISTS), or as the last record of an entity. The parent of a new entity must be a
 * record in a chain of this directory, else QX_ERR_ITEM_ID: records of the root entity, such as
 * patients, are added with QX_Dir_Add_Record and the ID that QX_Dir_Root_Entity gives. The
 * application sets the Directory Record Type and Record In-use Flag. QX_ERR_LOWER_RECORD_TYPE and
 * QX_ERR_RECORD_TYPE say that the record may not stand there; it has been added all the same. */
QX_API QXStatus QX_CALL QX_Dir_Add_Entity(int32_t dirID, int32_t parentID, const char* itemName,
                                          int32_t* entityID, int32_t* itemID);
QX_API QXStatus QX_CALL QX_Dir_Add_Record(int32_t dirID, int32_t entityID, const char* itemName,
                                          int32_t* itemID);

/* Delete a record with all below it, or only all below it. The items are freed, and an entity ends
 * with its last record. */
QX_API QXStatus QX_CALL QX_Dir_Delete_Record(int32_t dirID, int32_t recordID);
QX_API QXStatus QX_CALL QX_Dir_Delete_Referenced_Entity(int32_t dirID, int32_t recordID);

/* Sorts every entity by record type and then by the usual keys of the type: patients by name and
 * ID, studies by date and time, images by number. Items that no link reaches are dropped. */
QX_API QXStatus QX_CALL QX_Dir_Sort(int32_t dirID);

/* Make a record refer to a new or an existing multi-referenced directory record (retired from the
 * standard), or to none. An MRDR is freed with its last reference. QX_ERR_MRDR_ID. */
QX_API QXStatus QX_CALL QX_Dir_Open_MRDR(int32_t dirID, int32_t recordID, const char* itemName,
                                         int32_t* mrdrID);
QX_API QXStatus QX_CALL QX_Dir_Reference_MRDR(int32_t dirID, int32_t recordID, int32_t mrdrID);
QX_API QXStatus QX_CALL QX_Dir_Remove_Ref_MRDR(int32_t dirID, int32_t recordID);

/* Saves memory by keeping the keys of a record encoded until one of them is asked for. Items in its
 * sequences get new IDs then. */
QX_API QXStatus QX_CALL QX_Dir_Stream_Directory_Record(int32_t dirID, int32_t recordID);

QX_END_DECLARATIONS

#endif
