/* The content items of a structured report (PS3.3 C.17.3, C.18), over the tree of sr_tree.h.
 *
 * These calls set and read ordinary attributes, and pass on the statuses of values.h. A code is
 * three texts: value, coding scheme designator and meaning. A text is read into a buffer that is
 * followed by its size. An enumeration value out of range answers QX_ERR_ATTRIBUTE_NOT_ALLOWED,
 * and a stored keyword that none stands for QX_ERR_VALUE_INCOMPATIBLE. */
#ifndef QUEXON_SR_CONTENT_H
#define QUEXON_SR_CONTENT_H

#include "quexon/status.h"

QX_BEGIN_DECLARATIONS

/* clang-format off */
QX_ENUM(QX_SR_NODE_TYPE) {
  QX_SR_NODE_TEXT = 0,
  QX_SR_NODE_CODE = 1,
  QX_SR_NODE_NUM = 2,
  QX_SR_NODE_DATETIME = 3,
  QX_SR_NODE_DATE = 4,
  QX_SR_NODE_TIME = 5,
  QX_SR_NODE_UIDREF = 6,
  QX_SR_NODE_PNAME = 7,
  QX_SR_NODE_SCOORD = 8,
  QX_SR_NODE_TCOORD_D = 9,  /* by dates and times */
  QX_SR_NODE_TCOORD_O = 10, /* by time offsets */
  QX_SR_NODE_TCOORD_R = 11, /* by sample positions */
  QX_SR_NODE_COMPOSITE = 12,
  QX_SR_NODE_IMAGE = 13,
  QX_SR_NODE_WAVEFORM = 14,
  QX_SR_NODE_CONTAINER = 15,
  QX_SR_NODE_REFERENCE = 16, /* a by-reference item */
  QX_SR_NODE_SCOORD3D = 17
};

QX_ENUM(QX_SR_RELATIONSHIP) {
  QX_SR_CONTAINS = 0,
  QX_SR_HAS_OBS_CONTEXT = 1,
  QX_SR_HAS_ACQ_CONTEXT = 2,
  QX_SR_HAS_CONCEPT_MOD = 3,
  QX_SR_HAS_PROPERTIES = 4,
  QX_SR_INFERRED_FROM = 5,
  QX_SR_SELECTED_FROM = 6
};

QX_ENUM(QX_SR_GRAPHIC_TYPE) {
  QX_SR_GRAPHIC_POINT = 0,
  QX_SR_GRAPHIC_MULTIPOINT = 1,
  QX_SR_GRAPHIC_POLYLINE = 2,
  QX_SR_GRAPHIC_CIRCLE = 3,
  QX_SR_GRAPHIC_ELLIPSE = 4,
  QX_SR_GRAPHIC_POLYGON = 5,  /* An SCOORD of these two types can be made, but not read. */
  QX_SR_GRAPHIC_ELLIPSOID = 6
};

QX_ENUM(QX_SR_TEMPORAL_RANGE) {
  QX_SR_RANGE_POINT = 0,
  QX_SR_RANGE_MULTIPOINT = 1,
  QX_SR_RANGE_SEGMENT = 2,
  QX_SR_RANGE_MULTISEGMENT = 3,
  QX_SR_RANGE_BEGIN = 4,
  QX_SR_RANGE_END = 5
};

QX_ENUM(QX_SR_CONTINUITY) {
  QX_SR_SEPARATE = 0,
  QX_SR_CONTINUOUS = 1
};
/* clang-format on */

/* ---- Documents ---- */

/* Makes a C-STORE request of a service whose data set is a root container with this title.
 * templateID may be NULL. QX_SR_To_Message turns it into a message that can be sent. */
QX_API QXStatus QX_CALL QX_SRH_Create_SR(const char* service, const char* templateID,
                                         QX_SR_CONTINUITY continuity, const char* conceptValue,
                                         const char* conceptScheme, const char* conceptMeaning,
                                         int32_t* rootID);

/* Frees a root with its whole tree. QX_ERR_NOT_AN_SR_OBJECT for any other ID. */
QX_API QXStatus QX_CALL QX_SRH_Free_SR(int32_t rootID);

/* ---- Making content items ----
 *
 * A Create call makes an item that is in no tree yet; the Add call beside it also does what
 * QX_SRH_Add_Child does. With a conceptValue of NULL the item has no concept name. AFTER A FAILURE
 * THE ITEM MAY EXIST: if *nodeID has become positive, free it with QX_Free_Item or link it. A new
 * item is not yet under the report's character set, so set other text than ASCII once it is linked.
 */

/* A text, a date and time, a date, a time, a UID, or the name of a person. */
QX_API QXStatus QX_CALL QX_SRH_Create_TEXT_Node(const char* conceptValue, const char* conceptScheme,
                                                const char* conceptMeaning, const char* text,
                                                int32_t* nodeID);
QX_API QXStatus QX_CALL QX_SRH_Add_TEXT_Child(int32_t parentID, QX_SR_RELATIONSHIP relationship,
                                              const char* conceptValue, const char* conceptScheme,
                                              const char* conceptMeaning, const char* text,
                                              int32_t* nodeID);
QX_API QXStatus QX_CALL QX_SRH_Create_DATETIME_Node(const char* conceptValue,
                                                    const char* conceptScheme,
                                                    const char* conceptMeaning,
                                                    const char* dateTime, int32_t* nodeID);
QX_API QXStatus QX_CALL QX_SRH_Add_DATETIME_Child(int32_t parentID, QX_SR_RELATIONSHIP relationship,
                                                  const char* conceptValue,
                                                  const char* conceptScheme,
                                                  const char* conceptMeaning, const char* dateTime,
                                                  int32_t* nodeID);
QX_API QXStatus QX_CALL QX_SRH_Create_DATE_Node(const char* conceptValue, const char* conceptScheme,
                                                const char* conceptMeaning, const char* date,
                                                int32_t* nodeID);
QX_API QXStatus QX_CALL QX_SRH_Add_DATE_Child(int32_t parentID, QX_SR_RELATIONSHIP relationship,
                                              const char* conceptValue, const char* conceptScheme,
                                              const char* conceptMeaning, const char* date,
                                              int32_t* nodeID);
QX_API QXStatus QX_CALL QX_SRH_Create_TIME_Node(const char* conceptValue, const char* conceptScheme,
                                                const char* conceptMeaning, const char* time,
                                                int32_t* nodeID);
QX_API QXStatus QX_CALL QX_SRH_Add_TIME_Child(int32_t parentID, QX_SR_RELATIONSHIP relationship,
                                              const char* conceptValue, const char* conceptScheme,
                                              const char* conceptMeaning, const char* time,
                                              int32_t* nodeID);
QX_API QXStatus QX_CALL QX_SRH_Create_UIDREF_Node(const char* conceptValue,
                                                  const char* conceptScheme,
                                                  const char* conceptMeaning, const char* uid,
                                                  int32_t* nodeID);
QX_API QXStatus QX_CALL QX_SRH_Add_UIDREF_Child(int32_t parentID, QX_SR_RELATIONSHIP relationship,
                                                const char* conceptValue, const char* conceptScheme,
                                                const char* conceptMeaning, const char* uid,
                                                int32_t* nodeID);
QX_API QXStatus QX_CALL QX_SRH_Create_PNAME_Node(const char* conceptValue,
                                                 const char* conceptScheme,
                                                 const char* conceptMeaning, const char* name,
                                                 int32_t* nodeID);
QX_API QXStatus QX_CALL QX_SRH_Add_PNAME_Child(int32_t parentID, QX_SR_RELATIONSHIP relationship,
                                               const char* conceptValue, const char* conceptScheme,
                                               const char* conceptMeaning, const char* name,
                                               int32_t* nodeID);

/* A code; all three of its texts are needed. */
QX_API QXStatus QX_CALL QX_SRH_Create_CODE_Node(const char* conceptValue, const char* conceptScheme,
                                                const char* conceptMeaning, const char* codeValue,
                                                const char* codeScheme, const char* codeMeaning,
                                                int32_t* nodeID);
QX_API QXStatus QX_CALL QX_SRH_Add_CODE_Child(int32_t parentID, QX_SR_RELATIONSHIP relationship,
                                              const char* conceptValue, const char* conceptScheme,
                                              const char* conceptMeaning, const char* codeValue,
                                              const char* codeScheme, const char* codeMeaning,
                                              int32_t* nodeID);

/* A number as a decimal string, with its units; or, with NULL, a measurement without a value. */
QX_API QXStatus QX_CALL QX_SRH_Create_NUM_Node(const char* conceptValue, const char* conceptScheme,
                                               const char* conceptMeaning, const char* number,
                                               const char* unitsValue, const char* unitsScheme,
                                               const char* unitsMeaning, int32_t* nodeID);
QX_API QXStatus QX_CALL QX_SRH_Add_NUM_Child(int32_t parentID, QX_SR_RELATIONSHIP relationship,
                                             const char* conceptValue, const char* conceptScheme,
                                             const char* conceptMeaning, const char* number,
                                             const char* unitsValue, const char* unitsScheme,
                                             const char* unitsMeaning, int32_t* nodeID);

/* A shape in an image or in space, with its first point. frameOfReferenceUID may be NULL. */
QX_API QXStatus QX_CALL QX_SRH_Create_SCOORD_Node(float x, float y, QX_SR_GRAPHIC_TYPE graphicType,
                                                  int32_t* nodeID);
QX_API QXStatus QX_CALL QX_SRH_Add_SCOORD_Child(int32_t parentID, QX_SR_RELATIONSHIP relationship,
                                                float x, float y, QX_SR_GRAPHIC_TYPE graphicType,
                                                int32_t* nodeID);
QX_API QXStatus QX_CALL QX_SRH_Create_SCOORD3D_Node(const char* frameOfReferenceUID,
                                                    const float xyz[3],
                                                    QX_SR_GRAPHIC_TYPE graphicType,
                                                    int32_t* nodeID);
QX_API QXStatus QX_CALL QX_SRH_Add_SCOORD3D_Child(int32_t parentID, QX_SR_RELATIONSHIP relationship,
                                                  const char* frameOfReferenceUID,
                                                  const float xyz[3],
                                                  QX_SR_GRAPHIC_TYPE graphicType, int32_t* nodeID);

/* A range in time, with its first point: a sample position, an offset in seconds, or a date and
 * time. */
QX_API QXStatus QX_CALL QX_SRH_Create_TCOORD_R_Node(uint32_t samplePosition,
                                                    QX_SR_TEMPORAL_RANGE rangeType,
                                                    int32_t* nodeID);
QX_API QXStatus QX_CALL QX_SRH_Add_TCOORD_R_Child(int32_t parentID, QX_SR_RELATIONSHIP relationship,
                                                  uint32_t samplePosition,
                                                  QX_SR_TEMPORAL_RANGE rangeType, int32_t* nodeID);
QX_API QXStatus QX_CALL QX_SRH_Create_TCOORD_O_Node(const char* timeOffset,
                                                    QX_SR_TEMPORAL_RANGE rangeType,
                                                    int32_t* nodeID);
QX_API QXStatus QX_CALL QX_SRH_Add_TCOORD_O_Child(int32_t parentID, QX_SR_RELATIONSHIP relationship,
                                                  const char* timeOffset,
                                                  QX_SR_TEMPORAL_RANGE rangeType, int32_t* nodeID);
QX_API QXStatus QX_CALL QX_SRH_Create_TCOORD_D_Node(const char* dateTime,
                                                    QX_SR_TEMPORAL_RANGE rangeType,
                                                    int32_t* nodeID);
QX_API QXStatus QX_CALL QX_SRH_Add_TCOORD_D_Child(int32_t parentID, QX_SR_RELATIONSHIP relationship,
                                                  const char* dateTime,
                                                  QX_SR_TEMPORAL_RANGE rangeType, int32_t* nodeID);

/* A reference to an instance. COMPOSITE needs both UIDs; the other two store neither when one is
 * NULL. */
QX_API QXStatus QX_CALL QX_SRH_Create_COMPOSITE_Node(const char* sopClassUID,
                                                     const char* sopInstanceUID, int32_t* nodeID);
QX_API QXStatus QX_CALL QX_SRH_Add_COMPOSITE_Child(int32_t parentID,
                                                   QX_SR_RELATIONSHIP relationship,
                                                   const char* sopClassUID,
                                                   const char* sopInstanceUID, int32_t* nodeID);
QX_API QXStatus QX_CALL QX_SRH_Create_IMAGE_Node(const char* sopClassUID,
                                                 const char* sopInstanceUID, int32_t* nodeID);
QX_API QXStatus QX_CALL QX_SRH_Add_IMAGE_Child(int32_t parentID, QX_SR_RELATIONSHIP relationship,
                                               const char* sopClassUID, const char* sopInstanceUID,
                                               int32_t* nodeID);
QX_API QXStatus QX_CALL QX_SRH_Create_WAVEFORM_Node(const char* sopClassUID,
                                                    const char* sopInstanceUID, int32_t* nodeID);
QX_API QXStatus QX_CALL QX_SRH_Add_WAVEFORM_Child(int32_t parentID, QX_SR_RELATIONSHIP relationship,
                                                  const char* sopClassUID,
                                                  const char* sopInstanceUID, int32_t* nodeID);

/* A container; templateID, which may be NULL, names a template of PS3.16. */
QX_API QXStatus QX_CALL QX_SRH_Create_CONTAINER_Node(QX_SR_CONTINUITY continuity,
                                                     const char* templateID, int32_t* nodeID);
QX_API QXStatus QX_CALL QX_SRH_Add_CONTAINER_Child(int32_t parentID,
                                                   QX_SR_RELATIONSHIP relationship,
                                                   QX_SR_CONTINUITY continuity,
                                                   const char* templateID, int32_t* nodeID);

/* ---- Linking ---- */

/* As QX_SR_Add_Child for the item *childID, which gains the relationship. */
QX_API QXStatus QX_CALL QX_SRH_Add_Child(int32_t parentID, QX_SR_RELATIONSHIP relationship,
                                         const int32_t* childID);

/* Appends a by-reference item, which names the node targetID, to the parent's Content Sequence. The
 * item is no node until the tree is built again, by QX_SR_To_Message and QX_Message_To_SR. */
QX_API QXStatus QX_CALL QX_SRH_Add_Reference(int32_t parentID, QX_SR_RELATIONSHIP relationship,
                                             int32_t targetID);

/* Gives the item that a by-reference node names; QX_ERR_OUT_OF_RANGE when there is none. This moves
 * the walks of the root and of the target's other ancestors. */
QX_API QXStatus QX_CALL QX_SRH_Get_Reference(int32_t nodeID, int32_t* targetID);

/* As QX_SR_Get_First_Child and QX_SR_Get_Next_Child, but QX_ERR_MESSAGE_ID when there is no child,
 * and QX_ERR_TAG for a child without a relationship. */
QX_API QXStatus QX_CALL QX_SRH_Get_First_Child(int32_t nodeID, int32_t* childID,
                                               QX_SR_RELATIONSHIP* relationship,
                                               QX_SR_NODE_TYPE* nodeType, int* isLast);
QX_API QXStatus QX_CALL QX_SRH_Get_Next_Child(int32_t nodeID, int32_t* childID,
                                              QX_SR_RELATIONSHIP* relationship,
                                              QX_SR_NODE_TYPE* nodeType, int* isLast);

/* ---- Changing content items ---- */

/* Replace the concept name, or the qualifier of a number. The item of an earlier code is freed only
 * with RELEASE_SQ_ITEMS. */
QX_API QXStatus QX_CALL QX_SRH_Set_Concept_Name(int32_t nodeID, const char* value,
                                                const char* scheme, const char* meaning);
QX_API QXStatus QX_CALL QX_SRH_Set_NUM_Qualifier(int32_t nodeID, const char* value,
                                                 const char* scheme, const char* meaning);

/* Appends a number. */
QX_API QXStatus QX_CALL QX_SRH_Set_NUM_Next_Data(int32_t nodeID, const char* number);

/* Append a point. QX_ERR_DATA_TYPE for a node of another type. */
QX_API QXStatus QX_CALL QX_SRH_Set_SCOORD_Next_Data(int32_t nodeID, float x, float y);
QX_API QXStatus QX_CALL QX_SRH_Set_SCOORD3D_Next_Data(int32_t nodeID, const float xyz[3]);
QX_API QXStatus QX_CALL QX_SRH_Set_TCOORD_R_Next_Data(int32_t nodeID, uint32_t samplePosition);
QX_API QXStatus QX_CALL QX_SRH_Set_TCOORD_O_Next_Data(int32_t nodeID, const char* timeOffset);
QX_API QXStatus QX_CALL QX_SRH_Set_TCOORD_D_Next_Data(int32_t nodeID, const char* dateTime);

/* Replace the frames or channels that are meant. QX_ERR_ATTRIBUTE_NOT_ALLOWED for a count below 1.
 */
QX_API QXStatus QX_CALL QX_SRH_Set_IMAGE_Frames(int32_t nodeID, const int32_t* frames,
                                                int32_t count);
QX_API QXStatus QX_CALL QX_SRH_Set_WAVEFORM_Channels(int32_t nodeID, const uint16_t* channels,
                                                     int32_t count);

/* ---- Reading content items ----
 *
 * A text of a code, or a UID of a referenced instance, that is missing or too long for its buffer
 * comes out empty, and the call succeeds. */

/* QX_ERR_TAG for an item with neither a value type nor a relationship. */
QX_API QXStatus QX_CALL QX_SRH_Get_NodeType(int32_t nodeID, QX_SR_NODE_TYPE* nodeType);

/* Give a code. */
QX_API QXStatus QX_CALL QX_SRH_Get_Concept_Name(int32_t nodeID, char* value, int32_t valueSize,
                                                char* scheme, int32_t schemeSize, char* meaning,
                                                int32_t meaningSize);
QX_API QXStatus QX_CALL QX_SRH_Get_CODE_Data(int32_t nodeID, char* value, int32_t valueSize,
                                             char* scheme, int32_t schemeSize, char* meaning,
                                             int32_t meaningSize);
QX_API QXStatus QX_CALL QX_SRH_Get_NUM_Qualifier(int32_t nodeID, char* value, int32_t valueSize,
                                                 char* scheme, int32_t schemeSize, char* meaning,
                                                 int32_t meaningSize);

/* Give the one value. QX_ERR_VALUE_TOO_LARGE_FOR_BUFFER. */
QX_API QXStatus QX_CALL QX_SRH_Get_TEXT_Data(int32_t nodeID, char* buffer, int32_t size);
QX_API QXStatus QX_CALL QX_SRH_Get_DATETIME_Data(int32_t nodeID, char* buffer, int32_t size);
QX_API QXStatus QX_CALL QX_SRH_Get_DATE_Data(int32_t nodeID, char* buffer, int32_t size);
QX_API QXStatus QX_CALL QX_SRH_Get_TIME_Data(int32_t nodeID, char* buffer, int32_t size);
QX_API QXStatus QX_CALL QX_SRH_Get_UIDREF_Data(int32_t nodeID, char* buffer, int32_t size);
QX_API QXStatus QX_CALL QX_SRH_Get_PNAME_Data(int32_t nodeID, char* buffer, int32_t size);

/* Give the first number with their count and units, and then each further one. QX_ERR_NO_VALUE for
 * a measurement without a value. */
QX_API QXStatus QX_CALL QX_SRH_Get_NUM_Data(int32_t nodeID, char* number, int32_t numberSize,
                                            int32_t* count, char* unitsValue, int32_t valueSize,
                                            char* unitsScheme, int32_t schemeSize,
                                            char* unitsMeaning, int32_t meaningSize);
QX_API QXStatus QX_CALL QX_SRH_Get_NUM_Next_Data(int32_t nodeID, char* number, int32_t size);

/* Give the first point with their count, and then each further one until QX_END_OF_VALUES. */
QX_API QXStatus QX_CALL QX_SRH_Get_SCOORD_First_Data(int32_t nodeID, float* x, float* y,
                                                     int32_t* count,
                                                     QX_SR_GRAPHIC_TYPE* graphicType);
QX_API QXStatus QX_CALL QX_SRH_Get_SCOORD_Next_Data(int32_t nodeID, float* x, float* y);
QX_API QXStatus QX_CALL QX_SRH_Get_TCOORD_R_First_Data(int32_t nodeID, uint32_t* samplePosition,
                                                       int32_t* count,
                                                       QX_SR_TEMPORAL_RANGE* rangeType);
QX_API QXStatus QX_CALL QX_SRH_Get_TCOORD_R_Next_Data(int32_t nodeID, uint32_t* samplePosition);
QX_API QXStatus QX_CALL QX_SRH_Get_TCOORD_O_First_Data(int32_t nodeID, char* buffer, int32_t size,
                                                       int32_t* count,
                                                       QX_SR_TEMPORAL_RANGE* rangeType);
QX_API QXStatus QX_CALL QX_SRH_Get_TCOORD_O_Next_Data(int32_t nodeID, char* buffer, int32_t size);
QX_API QXStatus QX_CALL QX_SRH_Get_TCOORD_D_First_Data(int32_t nodeID, char* buffer, int32_t size,
                                                       int32_t* count,
                                                       QX_SR_TEMPORAL_RANGE* rangeType);
QX_API QXStatus QX_CALL QX_SRH_Get_TCOORD_D_Next_Data(int32_t nodeID, char* buffer, int32_t size);

/* The same in space. *frameOfReferenceUID is NULL when the UID has no value. The text belongs to
 * the node: the next such call on it reuses the memory, and it is freed with the node's object. */
QX_API QXStatus QX_CALL QX_SRH_Get_SCOORD3D_First_Data(int32_t nodeID, char** frameOfReferenceUID,
                                                       float xyz[3], int32_t* count,
                                                       QX_SR_GRAPHIC_TYPE* graphicType);
QX_API QXStatus QX_CALL QX_SRH_Get_SCOORD3D_Next_Data(int32_t nodeID, float xyz[3]);

/* Give the instance that is referred to, and the number of its frames or channels that are meant.
 */
QX_API QXStatus QX_CALL QX_SRH_Get_COMPOSITE_Data(int32_t nodeID, char* sopClassUID,
                                                  int32_t classSize, char* sopInstanceUID,
                                                  int32_t instanceSize);
QX_API QXStatus QX_CALL QX_SRH_Get_IMAGE_Data(int32_t nodeID, char* sopClassUID, int32_t classSize,
                                              char* sopInstanceUID, int32_t instanceSize,
                                              int32_t* count);
QX_API QXStatus QX_CALL QX_SRH_Get_WAVEFORM_Data(int32_t nodeID, char* sopClassUID,
                                                 int32_t classSize, char* sopInstanceUID,
                                                 int32_t instanceSize, int32_t* count);

/* Give those frames or channels. QX_ERR_VALUE_TOO_LARGE_FOR_BUFFER for more than maxCount. */
QX_API QXStatus QX_CALL QX_SRH_Get_IMAGE_Frames(int32_t nodeID, int32_t* frames, int32_t maxCount);
QX_API QXStatus QX_CALL QX_SRH_Get_WAVEFORM_Channels(int32_t nodeID, uint16_t* channels,
                                                     int32_t maxCount);

/* templateID comes out empty when the container names no template. */
QX_API QXStatus QX_CALL QX_SRH_Get_CONTAINER_Data(int32_t nodeID, QX_SR_CONTINUITY* continuity,
                                                  char* templateID, int32_t size);

QX_END_DECLARATIONS

#endif
