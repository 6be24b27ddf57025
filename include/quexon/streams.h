/* Data sets as byte streams (PS3.5 7), passed in blocks through the application's functions. */
#ifndef QUEXON_STREAMS_H
#define QUEXON_STREAMS_H

#include "quexon/records.h"
#include "quexon/status.h"
#include "quexon/transfer_syntax.h"

/* The answer of the length calls when a value's length is not known until it has been written. */
#define QX_UNDEFINED_LENGTH 0xFFFFFFFFu

QX_BEGIN_DECLARATIONS

/* Takes the next block, which is valid during the call. Every block but the last has an even size;
 * the last may be empty. Any answer but QX_OK ends the writing with QX_ERR_CALLBACK_FAILED. */
typedef QXStatus(QX_CALL* StreamWriteFn)(int32_t msgID, void* userInfo, uint32_t size,
                                         const void* data, int isFirst, int isLast);

/* Gives the next block, which must stay valid until the next call, and sets *isLast with the last.
 * Unless the stream is deflated, the size must be even (QX_ERR_CALLBACK_UNEVEN_SIZE). Any answer
 * but QX_OK ends the reading with QX_ERR_CALLBACK_FAILED. A reading that fails or stops at a tag
 * does not ask for the remaining blocks. */
typedef QXStatus(QX_CALL* StreamReadFn)(int32_t msgID, void* userInfo, int isFirst, uint32_t* size,
                                        void** data, int* isLast);

/* Encodes the attributes from startTag to stopTag. Those without a value are left out, and group
 * lengths are brought up to date. Pixel data is written as it is held, never converted. A file
 * object gives its preamble and prefix first. QX_ERR_OBJECT_EMPTY for an object without attributes;
 * QX_ERR_VR_LENGTH for a value too long for its explicit VR. After a failure no last block comes.
 */
QX_API QXStatus QX_CALL QX_Message_To_Stream(int32_t msgID, uint32_t startTag, uint32_t stopTag,
                                             QX_TRANSFER_SYNTAX syntax, void* userInfo,
                                             StreamWriteFn function);

/* Decodes the attributes from startTag to stopTag into an object; a file object expects a preamble
 * and prefix first. After a failure *errorTag names the attribute at fault, and those before it are
 * in the object. QX_ERR_UNEXPECTED_END for a stream that is cut; QX_ERR_TAG_ORDER, QX_ERR_VR_LENGTH
 * and QX_ERR_INVALID_VALUE for one that is malformed; QX_ERR_ZLIB. */
QX_API QXStatus QX_CALL QX_Stream_To_Message(int32_t msgID, uint32_t startTag, uint32_t stopTag,
                                             QX_TRANSFER_SYNTAX syntax, uint32_t* errorTag,
                                             void* userInfo, StreamReadFn function);

/* The same; *offset receives the position of the element at which the decoding ended. */
QX_API QXStatus QX_CALL QX_Stream_To_Message_With_Offset(int32_t msgID, uint32_t startTag,
                                                         uint32_t stopTag,
                                                         QX_TRANSFER_SYNTAX syntax,
                                                         uint32_t* errorTag, uint32_t* offset,
                                                         void* userInfo, StreamReadFn function);

/* Gives the number of bytes that QX_Message_To_Stream writes, without a preamble and prefix and
 * before deflation, or QX_UNDEFINED_LENGTH. QX_ERR_LENGTH_TOO_LARGE beyond 32 bits. */
QX_API QXStatus QX_CALL QX_Get_Stream_Length(int32_t msgID, uint32_t startTag, uint32_t stopTag,
                                             uint32_t* length, QX_TRANSFER_SYNTAX syntax);

/* The same by record, for wrappers. `application` is NULL outside the library. exportMode picks the
 * EXPORT_ settings: 0 those for media, 1 those for streams, 2 those for the network. */
QX_API QXStatus QX_CALL QXI_GetStreamLength(void* application, QXMsgObj* object, uint32_t startTag,
                                            uint32_t stopTag, uint32_t* length,
                                            QX_TRANSFER_SYNTAX syntax, uint32_t exportMode,
                                            uint32_t undefinedLengthSequences);

QX_END_DECLARATIONS

#endif
