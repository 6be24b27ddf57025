/* Part 10 files (PS3.10 7).
 *
 * A file object is a message with a preamble, a prefix, a name and the meta information of group
 * 0002; all attribute and value calls work on it. The library never opens the file: the bytes pass
 * through the application's functions, which are handed the name. An ID that names no file or
 * DICOMDIR answers QX_ERR_FILE_ID. */
#ifndef QUEXON_FILES_H
#define QUEXON_FILES_H

#include "quexon/status.h"

#define QX_PREAMBLE_SIZE 128

QX_BEGIN_DECLARATIONS

/* As StreamWriteFn and StreamReadFn. A reading or writing can end before the last block, so close
 * the file after the call has returned. */
typedef QXStatus(QX_CALL* FileWriteFn)(const char* fileName, void* userInfo, int32_t size,
                                       const void* data, int isFirst, int isLast);
typedef QXStatus(QX_CALL* FileReadFn)(const char* fileName, void* userInfo, int32_t* size,
                                      void** data, int isFirst, int* isLast);

/* Creates a file object that takes any attribute of the dictionary. */
QX_API QXStatus QX_CALL QX_Create_Empty_File(int32_t* fileID, const char* fileName);

/* Creates a file object from the definition of a service and command, as QX_Open_Message does. The
 * service "DICOMDIR" gives a DICOMDIR without records. */
QX_API QXStatus QX_CALL QX_Create_File(int32_t* fileID, const char* fileName, const char* service,
                                       uint16_t command);

/* Frees an object as QX_Free_Message does, and sets the ID to -1. */
QX_API QXStatus QX_CALL QX_Free_File(int32_t* fileID);

/* Drops all values and records, and resets the preamble. QX_ERR_MESSAGE_ID for a message or item.
 */
QX_API QXStatus QX_CALL QX_Empty_File(int32_t fileID);

/* As QX_List_Message. */
QX_API void QX_CALL QX_List_File(int32_t fileID, const char* fileName);

/* Turn a message into a file object and back, under the same ID: the command group gives way to the
 * meta information, or the reverse. QX_Message_To_File answers QX_ERR_MESSAGE_ID for a wrong ID. */
QX_API QXStatus QX_CALL QX_Message_To_File(int32_t msgID, const char* fileName);
QX_API QXStatus QX_CALL QX_File_To_Message(int32_t fileID);

/* The name that the read and write functions are handed. QX_ERR_VALUE_TOO_LARGE_FOR_BUFFER. */
QX_API QXStatus QX_CALL QX_Reset_Filename(int32_t fileID, const char* fileName);
QX_API QXStatus QX_CALL QX_Get_Filename(int32_t fileID, char* buffer, int32_t size);

/* Copy the QX_PREAMBLE_SIZE bytes of the preamble. */
QX_API QXStatus QX_CALL QX_Get_File_Preamble(int32_t fileID, void* preamble);
QX_API QXStatus QX_CALL QX_Set_File_Preamble(int32_t fileID, const void* preamble);

/* Writes the file in the transfer syntax of (0002,0010), which must be set
 * (QX_ERR_TRANSFER_SYNTAX). The other required meta attributes are filled in where they have no
 * value. A `pad` other than 0 adds trailing padding up to a multiple of that many bytes; it must be
 * even and at most WORK_BUFFER_SIZE (QX_ERR_ODD_PADDING). Otherwise as QX_Message_To_Stream. */
QX_API QXStatus QX_CALL QX_Write_File(int32_t fileID, uint32_t pad, void* userInfo,
                                      FileWriteFn function);

/* The same, with the application's value callbacks bound first. */
QX_API QXStatus QX_CALL QX_Write_File_By_Callback(int32_t applicationID, int32_t fileID,
                                                  uint32_t pad, void* userInfo,
                                                  FileWriteFn function);

/* Gives the size of the file as the object stands, before deflation, or QX_UNDEFINED_LENGTH. The
 * meta attributes that a first writing fills in count only once they are there. */
QX_API QXStatus QX_CALL QX_Get_File_Length(int32_t fileID, uint32_t* length);

/* Reads a file into a file object, with the application's value callbacks bound.
 * QX_ERR_NOT_A_DICOM_FILE without the prefix, and QX_END_OF_DATA for a file too short to have one;
 * QX_ERR_TRANSFER_SYNTAX; QX_ERR_RECORD_OFFSET for a DICOMDIR with broken links; and the failures
 * of QX_Stream_To_Message. */
QX_API QXStatus QX_CALL QX_Open_File(int32_t applicationID, int32_t fileID, void* userInfo,
                                     FileReadFn function);

/* The same, but a value callback is told only the length and position of its value. In a deflated
 * data set, whose positions name no place in the file, the value is read into memory instead, with
 * a warning. */
QX_API QXStatus QX_CALL QX_Open_File_Bypass_OBOW(int32_t applicationID, int32_t fileID,
                                                 void* userInfo, FileReadFn function);

/* Reads up to and including stopTag; *offset receives the position of the element after it. In a
 * deflated data set that position is one in the inflated stream, not in the file. */
QX_API QXStatus QX_CALL QX_Open_File_Upto_Tag(int32_t applicationID, int32_t fileID, void* userInfo,
                                              uint32_t stopTag, uint32_t* offset,
                                              FileReadFn function);

/* The same without the value of stopTag, and not for a DICOMDIR. Of bulk data or a sequence the
 * attribute keeps only the length, and *offset is the position of the value's first byte. In a
 * deflated data set, bulk data that a value callback would hold is read into memory instead, with
 * a warning, and *offset is then that of QX_Open_File_Upto_Tag. */
QX_API QXStatus QX_CALL QX_Open_File_Upto_Tag_Bypass_Value(int32_t applicationID, int32_t fileID,
                                                           void* userInfo, uint32_t stopTag,
                                                           uint32_t unused, uint32_t* offset,
                                                           FileReadFn function);

QX_END_DECLARATIONS

#endif
