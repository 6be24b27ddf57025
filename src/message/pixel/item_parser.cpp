/*
 * Cuts the bytes of a ValueStream into items, each a header of tag and length followed by its
 * data. hasFragment fills the header and judges its tag, enterFragment turns its length into the
 * count still to take, and takePiece runs that count down until isFragmentDone. A header that was
 * read but not entered stays in header_, so asking hasFragment again over a full header takes
 * nothing more from the stream.
 */
#include "message/pixel/item_parser.h"

#include "quexon/log.h"

namespace quexon {
namespace {

constexpr size_t kTagSize = sizeof(uint32_t);

/// The byte of a tag that tells the delimiter from an item.
constexpr size_t kTellingByte = 2;

constexpr const char* kStateSuffixes[kTagSize] = {"", "_1", "_2", "_3"};

/// The number of bytes at the start of the header that are those of the tag.
size_t matchingBytes(Bytes header, uint32_t tag) {
  const Bytes wanted = asBytes(&tag, sizeof tag);
  return static_cast<size_t>(std::ranges::mismatch(header, wanted).in1 - header.begin());
}

}  // namespace

// Reads as much of a header as there is.
QXStatus ItemParser::readHeader() {
  while (headerSize_ < header_.size()) {
    QX_ASSIGN_OR_RETURN(const Bytes part, stream_.take(header_.size() - headerSize_));
    if (part.empty()) break;
    copyBytes(&header_[headerSize_], part);
    headerSize_ += part.size();
  }
  return QX_OK;
}

QXStatus ItemParser::checkItemTag() const {
  const size_t matching = matchingBytes(readAhead(), ENCAP_ITEM_IDENTIFIER);
  if (matching < std::min(headerSize_, kTagSize)) {
    if (!stream_.logsFaults()) return QX_ERR_EXPECTED_DELIMITER;
    QXlog(QX_LOG_ERROR, "QXI_SEGMENT_WAITING_DELIMITER%s is missing in [%x] ENCAP_ITEM_IDENTIFIER",
          kStateSuffixes[matching], ENCAP_ITEM_IDENTIFIER);
    return QX_ERR_EXPECTED_DELIMITER;
  }
  // A header cut short whose bytes match so far is an end of data, not a wrong tag: six bytes that
  // begin with the item tag give QX_END_OF_VALUES.
  return headerSize_ == header_.size() ? QX_OK : QX_END_OF_VALUES;
}

Result<OffsetTable> ItemParser::readOffsetTable() {
  QX_ASSIGN_OR_RETURN(const Bytes firstBlock, stream_.peek());
  if (firstBlock.size() < kEncapHeaderSize) return QX_ERR_SHORT_ITEM_HEADER;
  QX_RETURN_IF_ERROR(readHeader());
  QX_RETURN_IF_ERROR(checkItemTag());
  enterFragment();

  ByteBuffer item;
  while (!isFragmentDone()) {
    QX_ASSIGN_OR_RETURN(const Bytes piece, takePiece());
    item.append(piece);
  }
  // Bytes that do not fill an entry are dropped, so 10 bytes give 2 entries. The stream now stands
  // just past the table, where the first fragment item begins.
  OffsetTable table{Vector<uint32_t>(item.size() / sizeof(uint32_t)), stream_.offset()};
  copyBytes(table.entries.data(), item.bytes().first(table.entries.size() * sizeof(uint32_t)));
  return table;
}

Result<bool> ItemParser::hasFragment() {
  QX_RETURN_IF_ERROR(readHeader());
  // In the value the item tag is FE FF 00 E0 and the delimiter FE FF DD E0, so a third matching
  // byte settles it.
  if (headerSize_ == 0 || matchingBytes(readAhead(), kEncapDelimiter) > kTellingByte) return false;
  QX_RETURN_IF_ERROR(checkItemTag());
  return true;
}

void ItemParser::enterFragment() {
  remaining_ = load<uint32_t>(&header_[kTagSize]);
  headerSize_ = 0;
}

Result<Bytes> ItemParser::takePiece() {
  if (isFragmentDone()) return Bytes();
  QX_ASSIGN_OR_RETURN(const Bytes piece, stream_.take(remaining_));
  if (piece.empty()) return QX_END_OF_VALUES;
  remaining_ -= static_cast<uint32_t>(piece.size());
  return piece;
}

}  // namespace quexon
