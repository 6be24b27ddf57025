/* Messages and items: opening, emptying, listing and freeing them.
 *
 * Messages, items, files and DICOMDIRs are all objects that hold attributes, named by IDs of one
 * range. An object belongs to the library until it is freed. Different objects may be used from
 * different threads; calls on one object, and on the items in it, are the application's to
 * serialize. An ID that names no object answers QX_ERR_MESSAGE_ID. */
#ifndef QUEXON_MESSAGES_H
#define QUEXON_MESSAGES_H

#include "quexon/status.h"

QX_BEGIN_DECLARATIONS

/* Opens a message that holds, without values, the command group and the attributes of the
 * definition of a service and command. It refuses values for other attributes until they are
 * added. An unknown service gives a message without a definition. QX_ERR_COMMAND for a code that
 * is no DIMSE command; QX_ERR_MESSAGE_INFO_FILE. *msgID is -1 after a failure. */
QX_API QXStatus QX_CALL QX_Open_Message(int32_t* msgID, const char* service, uint16_t command);

/* Opens a message without service or attributes. It takes any attribute of the dictionary. */
QX_API QXStatus QX_CALL QX_Open_Empty_Message(int32_t* msgID);

/* Opens an item from its definition; the services profile lists the item names. An unknown name
 * gives an item without a definition. Set the item's ID as a value of a sequence to put it there;
 * it is then freed with the object that holds the sequence. */
QX_API QXStatus QX_CALL QX_Open_Item(int32_t* itemID, const char* itemName);

/* Opens an item without a definition. */
QX_API QXStatus QX_CALL QX_Open_Empty_Item(int32_t* itemID);

/* Either call frees an object of any kind, with the items in its sequences, and sets the ID to -1.
 * An item that is still in a sequence lives on until that sequence goes. The nodes of a structured
 * report are refused. QX_Free_Item answers QX_ERR_ITEM_ID for a wrong ID. */
QX_API QXStatus QX_CALL QX_Free_Message(int32_t* msgID);
QX_API QXStatus QX_CALL QX_Free_Item(int32_t* itemID);

/* Drop all values and keep the attributes, so that the object can be filled again. */
QX_API QXStatus QX_CALL QX_Empty_Message(int32_t msgID);
QX_API QXStatus QX_CALL QX_Empty_Item(int32_t itemID);

/* Gives the service and command of a message or file: "MOUSE" and 0xFFFF when it has none. The
 * text is the object's own, valid until its service is changed or it is freed. */
QX_API QXStatus QX_CALL QX_Get_Message_Service(int32_t msgID, const char** service,
                                               uint16_t* command);

/* Changes service and command, but no attribute. The service "DICOMDIR" makes the object a
 * DICOMDIR, and any other makes a DICOMDIR a plain file. */
QX_API QXStatus QX_CALL QX_Set_Service_Command(int32_t msgID, const char* service,
                                               uint16_t command);

/* Write an object of any kind as text for people, into a new file or, when fileName is NULL or
 * cannot be created, to the standard output. They reset the value cursors. */
QX_API void QX_CALL QX_List_Message(int32_t msgID, const char* fileName);
QX_API void QX_CALL QX_List_Item(int32_t itemID, const char* fileName);

QX_END_DECLARATIONS

#endif
