/* Value callbacks, through which the application itself holds an OB, OW, OL, OD or OF value; and
 * the shape of compressors and decompressors. */
#ifndef QUEXON_CALLBACKS_H
#define QUEXON_CALLBACKS_H

#include "quexon/status.h"

QX_BEGIN_DECLARATIONS

/* What a value callback is asked. Bytes that it gives stay valid until its next call; bytes that
 * it is given are valid during the call. */
/* clang-format off */
QX_ENUM(QX_CALLBACK_REQUEST) {
  /* Give the next block in *data and *length, and set *isLast with the last. */
  GIVE_DATA = 300,
  /* Give the length of the value in *length, which an odd one is padded from; 0xFFFFFFFF for
   * encapsulated data. data is NULL. */
  GIVE_LENGTH = 301,
  /* Take a block of a value that is being set. */
  TAKE_DATA = 302,
  /* Take the length of a value that is about to be decoded; *data points at its uint32_t offset in
   * the stream. With *data NULL: the length of the one fragment of an MPEG stream just set. */
  TAKE_LENGTH = 303,
  /* As TAKE_LENGTH, for a value that is skipped and will be asked for later. An offset beyond 32
   * bits is given as 0xFFFFFFFF, and the value is then not asked for there. The file reads that
   * bypass values keep those of a deflated data set in memory instead, since its offsets are those
   * of the inflated stream. */
  TAKE_BYPASSED_LENGTH = 304,
  /* Take a block of a value that is being decoded. */
  TAKE_RECEIVED_DATA = 305,
  /* The value is no longer needed; sent only with USE_FREE_DATA_CALLBACK. length and data are NULL. */
  FREE_DATA = 306,
  /* As GIVE_DATA, but with isFirst start at the stream offset in *length. *data comes in as NULL or
   * as the address of the uint32_t number of the frame wanted. */
  GIVE_DATA_AT_OFFSET = 307
};
/* clang-format on */

typedef QXStatus(QX_CALL* ValueCallbackFn)(int32_t msgID, uint32_t tag, void* userInfo,
                                           QX_CALLBACK_REQUEST request, uint32_t* length,
                                           void** data, int isFirst, int* isLast);

typedef QXStatus(QX_CALL* PrivateValueCallbackFn)(int32_t msgID, const char* creator,
                                                  uint16_t group, uint8_t element, void* userInfo,
                                                  QX_CALLBACK_REQUEST request, uint32_t* length,
                                                  void** data, int isFirst, int* isLast);

/* A compressor or decompressor. It is given a frame in pieces, from isFirst to isLast, keeps its
 * state in *context (NULL at first), and leaves what each piece yields, perhaps nothing, in *output
 * and *outputLength, valid until its next call. A call with release set frees the state. */
typedef QXStatus(QX_CALL* CompressionFn)(int32_t msgID, void** context, uint32_t inputLength,
                                         void* input, uint32_t* outputLength, void** output,
                                         int isFirst, int isLast, int release);

/* Register a callback for a standard or a private attribute, in place of an earlier one. It is
 * bound to the messages and files that are read or written for the application, and by
 * QX_Set_Message_Callbacks. QX_ERR_APPLICATION_ID. */
QX_API QXStatus QX_CALL QX_Register_Callback_Function(int32_t applicationID, uint32_t tag,
                                                      void* userInfo, ValueCallbackFn function);
QX_API QXStatus QX_CALL QX_Register_pCallback_Function(int32_t applicationID, const char* creator,
                                                       uint16_t group, uint8_t element,
                                                       void* userInfo,
                                                       PrivateValueCallbackFn function);

/* End a registration (QX_ERR_TAG when there is none). Attributes that are bound stay bound. */
QX_API QXStatus QX_CALL QX_Release_Callback_Function(int32_t applicationID, uint32_t tag);
QX_API QXStatus QX_CALL QX_Release_pCallback_Function(int32_t applicationID, const char* creator,
                                                      uint16_t group, uint8_t element);

/* Binds the application's callbacks to those attributes of an object that have no value yet. */
QX_API QXStatus QX_CALL QX_Set_Message_Callbacks(int32_t applicationID, int32_t msgID);

/* Gives an object the functions through which its frames are set and read; either may be NULL.
 * QX_ERR_TRANSFER_SYNTAX unless the object's transfer syntax is encapsulated. */
QX_API QXStatus QX_CALL QX_Register_Compression_Callbacks(int32_t msgID, CompressionFn compressor,
                                                          CompressionFn decompressor);

QX_END_DECLARATIONS

#endif
