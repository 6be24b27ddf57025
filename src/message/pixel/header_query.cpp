/*
 * Gathers the first bytes of compressed pixel data, free of their item headers, and learns the
 * image's size or its chroma sampling from them. Both public functions return early when the
 * attribute's reader state has the answer already, and otherwise open a ValueStream of their own
 * and pass it through stripEncapsulatedData. The size query keeps successful answers only, while
 * the chroma query also keeps Unknown.
 */
#include "message/pixel/header_query.h"

#include "foundation/config/config.h"
#include "message/pixel/item_parser.h"
#include "message/upcalls.h"
#include "quexon/library.h"
#include "quexon/log.h"

namespace quexon {
namespace {

/// No further piece is gathered once there is more than this.
constexpr size_t kEnoughForAHeader = 16384;

/// The first bytes of the fragments. What follows the first frame's header does no harm.
Result<ByteBuffer> stripEncapsulatedData(ValueStream& stream) {
  ItemParser items(stream);
  // The offset table item stands before the fragments and has to be read past. Only its status
  // matters here.
  QX_RETURN_IF_ERROR(items.readOffsetTable().status());
  ByteBuffer gathered;
  // The test comes before a piece is taken, so the result can exceed the limit by part of a piece:
  // with exactly 16384 bytes gathered, one more is still taken.
  while (gathered.size() <= kEnoughForAHeader) {
    // A fragment may come in several pieces, so the next header is looked for only once the
    // current fragment is used up.
    if (items.isFragmentDone()) {
      QX_ASSIGN_OR_RETURN(const bool goesOn, items.hasFragment());
      if (!goesOn) break;
      items.enterFragment();
    }
    QX_ASSIGN_OR_RETURN(const Bytes piece, items.takePiece());
    gathered.append(piece);
  }
  return gathered;
}

/// Logs why the bytes could not be gathered; a failing callback has been logged already.
QXStatus logFailure(const ValueStream& stream, const TagObj& attribute, QXStatus status) {
  if (!stream.hasFailed()) {
    QXlog_Function(kHeaderQuery, QX_LOG_ERROR, "stripEncapsulatedData failed. Error: %s",
                   QX_Error_Message(status));
  } else if (attribute.storage != Storage::Callback) {
    QXlog_Function(kHeaderQuery, QX_LOG_ERROR, "QXI_GetValue failed. Error: %s",
                   QX_Error_Message(status));
  }
  return status;
}

QXStatus QXI_QueryEncapsulatedData(MsgObj& object, TagObj& attribute) {
  ValueStream stream(object, attribute, ValueStream::Content::HeaderQuery);
  QX_RETURN_IF_ERROR(stream.open());
  const Result<ByteBuffer> start = stripEncapsulatedData(stream);
  if (!start) return logFailure(stream, attribute, start.status());
  // Data without fragments, or with empty ones only, gives no bytes to query. The caller logs this
  // status like other failures.
  if (start->empty()) return QX_END_OF_DATA;
  const Result<ImageSize> size = queryEncapsulatedData(object, start->bytes());
  if (!size) {
    QXlog(QX_LOG_ERROR, "QXI_QueryEncapsulatedData failed with an error: %s",
          QX_Error_Message(size.status()));
    return size.status();
  }
  pixelStateOf(attribute).reader.imageSize = *size;
  return QX_OK;
}

}  // namespace

void learnJpegChroma(MsgObj& object, TagObj& attribute) {
  if (pixelStateOf(attribute).reader.jpegChroma) return;
  // Stays Unknown when the stream cannot be opened or read, and is stored all the same, so that
  // later calls do not read the data again.
  JpegChroma chroma = JpegChroma::Unknown;
  ValueStream stream(object, attribute, ValueStream::Content::Peek);
  if (stream.open() == QX_OK) {
    if (const Result<ByteBuffer> start = stripEncapsulatedData(stream))
      chroma = readJpegChroma(start->bytes());
  }
  pixelStateOf(attribute).reader.jpegChroma = chroma;
}

void queryHeaderIfWanted(MsgObj& object, TagObj& attribute) {
  if (!configBool(COMPRESSION_USE_HEADER_QUERY) || queriedImageSize(attribute)) return;
  if (const QXStatus status = QXI_QueryEncapsulatedData(object, attribute); status != QX_OK) {
    QXlog(QX_LOG_ERROR, "QXI_QueryEncapsulatedData returned an error: %s",
          QX_Error_Message(status));
  }
}

}  // namespace quexon
