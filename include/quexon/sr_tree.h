/* The tree of a structured report (PS3.3 C.17.3).
 *
 * The root is a message, and every other node an item of its parent's Content Sequence; a node is
 * named by the ID of its object, and all value calls work on it. The tree is an index over those
 * objects. While an object is a node the free calls refuse it: it leaves the tree through
 * QX_SR_Delete_Child, QX_SR_To_Message or QX_SRH_Free_SR, or when the value calls free it with the
 * sequence that holds it. An ID that names no node answers QX_ERR_NOT_AN_SR_OBJECT. sr_content.h
 * has the calls that make and read content items. */
#ifndef QUEXON_SR_TREE_H
#define QUEXON_SR_TREE_H

#include "quexon/status.h"

/* Holds every location that QX_SR_Get_Location gives. */
#define QX_SR_LOCATION_SIZE 80

QX_BEGIN_DECLARATIONS

/* Makes a message the root of a tree without children; *rootID receives the same ID.
 * QX_ERR_MESSAGE_ID for anything but a plain message. */
QX_API QXStatus QX_CALL QX_SR_Add_Root(int32_t msgID, int32_t* rootID);

/* The same, and makes a node of every item of its Content Sequences, at any depth. An item that is
 * a node already ends the sequence that it is met in. */
QX_API QXStatus QX_CALL QX_Message_To_SR(int32_t msgID);

/* Turns a whole tree into a plain message with plain items. The attributes stay as they are. */
QX_API QXStatus QX_CALL QX_SR_To_Message(int32_t rootID);

/* Appends an item to the Content Sequence of a node, as its last child. QX_ERR_ITEM_ID for an
 * unknown item or one that is a node already. */
QX_API QXStatus QX_CALL QX_SR_Add_Child(int32_t parentID, int32_t itemID);

/* Takes a node out of its tree and its parent's Content Sequence, and frees it with all below it.
 * Later siblings move up; by-reference items are not adjusted. Every walk in the tree ends.
 * QX_ERR_MESSAGE_ID for a root. */
QX_API QXStatus QX_CALL QX_SR_Delete_Child(int32_t nodeID);

/* Gives the root of a node's tree, and starts the walk over the root's children anew. */
QX_API QXStatus QX_CALL QX_SR_Get_Root(int32_t nodeID, int32_t* rootID);

/* Walk the children of a node. *isLast is set with the last child; when there is none left,
 * *childID is 0. Each node has one position, which adding a child puts on that child. */
QX_API QXStatus QX_CALL QX_SR_Get_First_Child(int32_t nodeID, int32_t* childID, int* isLast);
QX_API QXStatus QX_CALL QX_SR_Get_Next_Child(int32_t nodeID, int32_t* childID, int* isLast);

/* QX_ERR_SR_ID_UNAVAILABLE for an ID that names no node. */
QX_API QXStatus QX_CALL QX_SR_Get_Child_Count(int32_t nodeID, int32_t* count);

/* Gives the path of positions, such as "1.2.1" for the first child of the root's second child, cut
 * to the buffer. A negative size means QX_SR_LOCATION_SIZE. A path of more than 80 characters, some
 * forty levels down, comes out cut or empty. */
QX_API QXStatus QX_CALL QX_SR_Get_Location(int32_t nodeID, int32_t bufferSize, char* buffer);

QX_END_DECLARATIONS

#endif
