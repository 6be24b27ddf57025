/* Objects as XML text, in the library's own form, and back.
 *
 * A document holds a root element named by the kind of object ("DcmMessage", "DcmFile",
 * "DICOMDIR" or "DcmItem"), for a file a "FileMetaInfo" section with group 0002, and a "DataSet"
 * section with the attributes from (0008,0000) on. Each attribute is an "Attribute" element with
 * the XML attributes Tag, VR, Name, PCode (private attributes), Encoding ("Base64") and Length;
 * the items of a sequence are "Item" elements inside it. Text is written as the object holds it
 * or, while Unicode conversion is on and the object names a Specific Character Set, as UTF-8.
 * Binary values are hexadecimal bytes separated by blanks, or Base64 in lines of 76 characters.
 * Group lengths, attributes without a value and groups 0000 and 0003 to 0007 are not written. */
#ifndef QUEXON_XML_H
#define QUEXON_XML_H

#include "quexon/status.h"
#include "quexon/streams.h"

/* The options of QX_Message_To_XML; they may be combined. UN values are always written. */
enum {
  QX_XML_BINARY_VALUES = 1, /* OB, OW, OL, OD and OF values other than pixel data */
  QX_XML_PIXEL_DATA = 2,    /* Pixel Data (7FE0,0010) */
  QX_XML_NO_SEQUENCES = 4,  /* leave sequences out */
  QX_XML_NO_PRIVATE = 8,    /* leave private attributes out */
  QX_XML_BASE64 = 16        /* binary values in Base64, not in hexadecimal */
};

QX_BEGIN_DECLARATIONS

/* Gives the next block of the text in *data, valid until the next call, and sets *isLast with the
 * last. The text is asked for twice, once to measure it and once to copy it: whenever isFirst is 1,
 * start again from the beginning. Any answer but QX_OK ends the reading with that answer. */
typedef QXStatus(QX_CALL* XmlReadFn)(int32_t msgID, void* userInfo, uint32_t* length, void** data,
                                     int isFirst, int* isLast);

/* Writes an object of any kind as XML, in blocks through the function; the text is never held
 * whole. QX_ERR_OBJECT_EMPTY for an object without attributes; QX_ERR_CALLBACK_FAILED when the
 * function, or a value callback, fails; QX_ERR_LENGTH_TOO_LARGE when a value cannot be held for
 * encoding. After a failure no last block comes. */
QX_API QXStatus QX_CALL QX_Message_To_XML(int32_t msgID, void* userInfo, uint32_t options,
                                          StreamWriteFn writeFn);

/* Reads XML in the form that QX_Message_To_XML writes into an object, adding to what it holds: a
 * value of one text replaces the attribute's values, each of several is appended. Elements that are
 * no Attribute elements are passed over, and a value that cannot be set is logged as a warning and
 * passed over. After another failure what was read before it stays. QX_ERR_SYSTEM for an Item
 * without its end tag or items nested beyond the library's limit. */
QX_API QXStatus QX_CALL QX_XML_To_Message(int32_t msgID, void* userInfo, XmlReadFn readFn);

/* The native XML form is not available: QX_ERR_NOT_SUPPORTED after the checks of the calls above.
 */
QX_API QXStatus QX_CALL QX_Message_To_XML_Native(int32_t msgID, void* userInfo, uint32_t options,
                                                 StreamWriteFn writeFn);
QX_API QXStatus QX_CALL QX_XML_Native_To_Message(int32_t msgID, void* userInfo, XmlReadFn readFn);

/* JSON is not available: QX_ERR_NOT_SUPPORTED at once, even before initialization. */
QX_API QXStatus QX_CALL QX_Message_To_Json(int32_t msgID, void* userInfo, uint32_t options,
                                           StreamWriteFn writeFn);
QX_API QXStatus QX_CALL QX_Json_To_Message(int32_t msgID, void* userInfo, XmlReadFn readFn);

QX_END_DECLARATIONS

#endif
