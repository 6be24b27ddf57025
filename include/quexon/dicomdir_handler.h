/* The DICOMDIR handler: works on a directory file by name, reads a record only when it is reached,
 * and writes changes back in place. For a directory held whole in memory, see dicomdir.h.
 *
 * A record is an item that belongs to the handler: read it with the value calls, but do not free
 * it. Where a call takes a parent, the ID of the directory stands for the root. An ID that names no
 * record of an open directory answers QX_ERR_RECORD_ID. A damaged record fails only the call that
 * reaches it: with QX_ERR_RECORD_OFFSET or QX_ERR_UNEXPECTED_END for a bad link or item header,
 * and with the decoder's status for a body that is cut or malformed. */
#ifndef QUEXON_DICOMDIR_HANDLER_H
#define QUEXON_DICOMDIR_HANDLER_H

#include "quexon/status.h"

QX_BEGIN_DECLARATIONS

/* clang-format off */
QX_ENUM(QX_RECORD_TYPE) {
  QX_RECORD_PATIENT = 0,
  QX_RECORD_STUDY = 1,
  QX_RECORD_SERIES = 2,
  QX_RECORD_IMAGE = 3,
  QX_RECORD_RT_DOSE = 4,
  QX_RECORD_RT_STRUCTURE_SET = 5,
  QX_RECORD_RT_PLAN = 6,
  QX_RECORD_RT_TREAT_RECORD = 7,
  QX_RECORD_PRESENTATION = 8,
  QX_RECORD_WAVEFORM = 9,
  QX_RECORD_SR_DOCUMENT = 10,
  QX_RECORD_KEY_OBJECT_DOC = 11,
  QX_RECORD_SPECTROSCOPY = 12,
  QX_RECORD_RAW_DATA = 13,
  QX_RECORD_REGISTRATION = 14,
  QX_RECORD_FIDUCIAL = 15,
  QX_RECORD_HANGING_PROTOCOL = 16,
  QX_RECORD_ENCAP_DOC = 17,
  QX_RECORD_HL7_STRUC_DOC = 18,
  QX_RECORD_VALUE_MAP = 19,
  QX_RECORD_STEREOMETRIC = 20,
  QX_RECORD_PALETTE = 21,
  QX_RECORD_IMPLANT = 22,
  QX_RECORD_IMPLANT_GROUP = 23,
  QX_RECORD_IMPLANT_ASSY = 24,
  QX_RECORD_MEASUREMENT = 25,
  QX_RECORD_SURFACE = 26,
  QX_RECORD_SURFACE_SCAN = 27,
  QX_RECORD_TRACT = 28,
  QX_RECORD_ASSESSMENT = 29,
  QX_RECORD_PRIVATE = 30,
  QX_RECORD_UNKNOWN = 31
};

/* What a traversal does after a record. */
QX_ENUM(QX_TRAVERSAL) {
  QX_TRAVERSE_DESCEND = 0,      /* visit the records below it, then the next */
  QX_TRAVERSE_LEAVE_LEVEL = 1,  /* go on after its parent */
  QX_TRAVERSE_SKIP_LOWER = 2,   /* go on with the next */
  QX_TRAVERSE_STOP = 3
};
/* clang-format on */

/* May release, delete and add records. */
typedef QX_TRAVERSAL(QX_CALL* RecordVisitFn)(int32_t recordID, void* userInfo);

/* Opens a directory file; QX_Free_File closes it and drops what has not been written.
 * QX_ERR_CALLBACK_FAILED when the file cannot be read; QX_ERR_NOT_A_DICOM_FILE, also for a
 * big-endian or deflated directory. */
QX_API QXStatus QX_CALL QX_DDH_Open(const char* path, int32_t* dirID);

/* Writes a new, empty directory file over any that is there, and opens it. fileSetID may be NULL.
 * sourceID is 0, or an object whose Media Storage SOP Instance UID the directory gets. */
QX_API QXStatus QX_CALL QX_DDH_Create(const char* path, const char* fileSetID, int32_t sourceID,
                                      int32_t* dirID);

/* Writes the added records at the end of the file and takes the deleted ones out of their chains.
 * Changes to the attributes of records that were in the file are not written. When it fails
 * (QX_ERR_NOT_A_DICOM_FILE for a failed write), the file is put back as it was and the changes stay
 * pending. */
QX_API QXStatus QX_CALL QX_DDH_Update(int32_t dirID);

/* Move through the tree. Where there is no such record, the answer is QX_OK with ID 0. */
QX_API QXStatus QX_CALL QX_DDH_Get_First_Lower_Record(int32_t parentID, int32_t* recordID);
QX_API QXStatus QX_CALL QX_DDH_Get_Next_Record(int32_t recordID, int32_t* nextID);
QX_API QXStatus QX_CALL QX_DDH_Get_Parent_Record(int32_t recordID, int32_t* parentID);

/* Visits the records below a parent, depth first. An answer of the function that is no QX_TRAVERSAL
 * ends the walk with QX_ERR_CALLBACK_FAILED. */
QX_API QXStatus QX_CALL QX_DDH_Traverse_Records(int32_t parentID, void* userInfo,
                                                RecordVisitFn function);

QX_API QXStatus QX_CALL QX_DDH_Get_Record_Type(int32_t recordID, QX_RECORD_TYPE* type);

/* Adds a record after the last one below a parent; fill it before the update. The type is a name
 * such as "STUDY", or a SOP Class UID, or NULL for PATIENT, STUDY, SERIES, IMAGE or PRIVATE by
 * depth. A SOP class that has no record type of its own gets a PRIVATE record whose Private Record
 * UID is that class. QX_ERR_LOWER_RECORD_TYPE or QX_ERR_RECORD_TYPE when it may not stand there. */
QX_API QXStatus QX_CALL QX_DDH_Add_Record(int32_t parentID, const char* type, int32_t* recordID);

/* Marks a record, with all below it, for the next update to delete. Their IDs end. */
QX_API QXStatus QX_CALL QX_DDH_Delete_Record(int32_t recordID);

/* Frees the memory of a record and of all below it; they are read again, under new IDs, when they
 * are reached. Changes below it that have not been written are lost. A new record is kept. */
QX_API QXStatus QX_CALL QX_DDH_Release_Record(int32_t recordID);

/* Copies the attributes from (0004,1421) on between any two objects. tags is NULL for all, or a
 * list ended by 0 in which (gggg,0000) stands for its whole group. */
QX_API QXStatus QX_CALL QX_DDH_Copy_Values(int32_t sourceID, int32_t destinationID,
                                           const uint32_t* tags);

QX_END_DECLARATIONS

#endif
