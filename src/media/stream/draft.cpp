/*
 * Lays out headers, text and numbers in one buffer and notes only the places of bulk values, whose
 * bytes are fetched when moveTo writes the buffered parts around them. What is buffered already
 * has the byte order of the syntax, and links between records are replaced before any swap. A
 * BulkWriter passes on the blocks of a bulk value, swaps elements that straddle them and checks
 * the total against the length. The objects and attributes noted must stay alive and unchanged
 * until moveTo has run.
 */
#include "media/stream/draft.h"

#include <algorithm>
#include <array>

#include "foundation/log/log.h"
#include "media/stream/record_links.h"
#include "message/object/attributes.h"
#include "message/value/callbacks.h"
#include "quexon/library.h"

namespace quexon {
namespace {

constexpr uint8_t kValueSeparator = '\\';

/// Writes the blocks of one bulk value, whose elements may straddle them, and holds the value to
/// the length that was announced.
class BulkWriter {
 public:
  /// A `pad` byte, when given, follows the value.
  BulkWriter(StreamOutput& output, size_t swapWidth, std::optional<uint64_t> length,
             std::optional<char> pad)
      : output_(output), width_(swapWidth), owed_(length), pad_(pad) {}

  // Without a length in owed_ any amount is taken. A block that would exceed it is refused before
  // any of its bytes go out.
  QXStatus write(Bytes block) {
    if (owed_ && block.size() > *owed_) {
      QXlog(QX_LOG_ERROR, "Callback supplying more data than the length of the value");
      return QX_ERR_CALLBACK_FAILED;
    }
    if (owed_) *owed_ -= block.size();
    if (width_ == 1) {
      output_.writeBulk(block);
    } else {
      writeSwapped(block);
    }
    return output_.status();
  }

  /// What is left of a value that is no whole number of elements goes out as it is, but for the pad
  /// byte that may make it one, as it does for a value of little endian read with its pad.
  QXStatus finish() {
    // With width 2 and a value of 5 bytes, four have gone out and the fifth is held; the pad joins
    // it and the pair is swapped as one element. Taking the pad out of pad_ keeps it from being
    // written a second time below.
    if (pad_ && partialSize_ != 0) {
      partial_[partialSize_++] = static_cast<uint8_t>(*std::exchange(pad_, std::nullopt));
      if (partialSize_ == width_) output_.writeSwapped(Bytes(partial_).first(width_), width_);
    }
    // After a completed element partialSize_ still equals width_, which stops it from going out
    // again here unswapped.
    if (partialSize_ != width_) output_.write(Bytes(partial_).first(partialSize_));
    if (pad_) output_.write(asBytes(&*pad_, 1));
    // An unknown length counts as met. A shortage shows only now, when the bytes supplied have
    // already been handed to the output.
    if (owed_.value_or(0) == 0) return QX_OK;
    QXlog(QX_LOG_ERROR, "Callback not supplying enough data, still need %u bytes",
          static_cast<unsigned>(*owed_));
    return QX_ERR_MORE_VALUES_NEEDED;
  }

 private:
  void writeSwapped(Bytes block) {
    // Completes the held element first. With width 4 and two blocks of 6 bytes, the first sends 4
    // and holds 2; the second gives 2 to finish that element and sends its other 4.
    if (partialSize_ != 0) {
      block = block.subspan(hold(block.first(std::min(block.size(), width_ - partialSize_))));
      // The block was too short to complete the element, so all of it is now held.
      if (partialSize_ < width_) return;
      output_.writeSwapped(Bytes(partial_).first(std::exchange(partialSize_, 0)), width_);
    }
    const size_t whole = block.size() - block.size() % width_;
    output_.writeSwapped(block.first(whole), width_);
    hold(block.subspan(whole));
  }

  size_t hold(Bytes bytes) {
    copyBytes(partial_.data() + partialSize_, bytes);
    partialSize_ += bytes.size();
    return bytes.size();
  }

  StreamOutput& output_;
  const size_t width_;
  std::optional<uint64_t> owed_;
  std::optional<char> pad_;
  // Holds at most one element, so the swap width must not exceed the size of a double.
  std::array<uint8_t, sizeof(double)> partial_{};
  size_t partialSize_ = 0;
};

QXStatus QXI_EncodeValueList(MsgObj& object, TagObj& attribute, BulkWriter& writer) {
  BlockReader reader(object, attribute);
  const ValueList& inMemory = attribute.values;
  for (size_t index = 0; index < reader.count(); ++index) {
    QX_ASSIGN_OR_RETURN(Bytes block, reader.read(index));
    // Blocks that lie one after another in memory go on as one, so the sink may copy them at once.
    while (index + 1 < inMemory.size() &&
           inMemory.view(index + 1).bytes().data() == block.data() + block.size()) {
      // Moving index here makes the outer loop go on after the last value joined.
      block = {block.data(), block.size() + inMemory.view(++index).size()};
    }
    QX_RETURN_IF_ERROR(writer.write(block));
  }
  return writer.finish();
}

// Asks for blocks until one is marked as the last; only the first call has isFirst set. An empty
// block is accepted, even with null data, and does not end the value.
QXStatus QXI_EncodeCallbackValue(MsgObj& object, TagObj& attribute, BulkWriter& writer) {
  for (bool isFirst = true;; isFirst = false) {
    CallbackArguments block{.isFirst = isFirst, .isLast = false};
    const QXStatus answer = QXI_CallValueCallback(object, attribute, GIVE_DATA, block);
    if (answer != QX_OK) {
      QXlog(QX_LOG_ERROR, "Registered Callback returned %s", QX_Error_Message(answer));
      return QX_ERR_CALLBACK_FAILED;
    }
    if (block.length > INT32_MAX) {
      QXlog(QX_LOG_ERROR, "Callback returned length > %d", INT32_MAX);
      return QX_ERR_CALLBACK_FAILED;
    }
    if (block.length != 0 && !block.data) return QX_ERR_CALLBACK_FAILED;
    QX_RETURN_IF_ERROR(writer.write(asBytes(block.data, block.length)));
    if (block.isLast) return writer.finish();
  }
}

}  // namespace

QXStatus Draft::addExplicitHeader(Tag tag, Vr vr, uint32_t length) {
  const char* code = vr == Vr::UN ? unknownVrCode() : vrName(vr);
  bool isLong = traits(vr).longHeader;
  // A short header has 16 bits for the length. A value of 70000 bytes is therefore either refused
  // or, if the setting allows it, written as UN with a long header.
  if (!isLong && length > kMostInAShortHeader) {
    if (!configBool(EXPLICIT_VR_TO_UN_FOR_LENGTH_GT_64K)) {
      QXlog(QX_LOG_ERROR,
            "Tag 0x%8.8X has a value length that exceeds the space available to an EXPLICIT value "
            "length",
            tag.value);
      return QX_ERR_VR_LENGTH;
    }
    code = vrName(Vr::UN);
    isLong = true;
  }
  uint8_t* header = bytes_.extend(isLong ? kLongHeaderSize : kShortHeaderSize).data();
  storeTag(header, tag, syntax_.order);
  uint8_t* afterVr = copyBytes(header + kTagSize, asBytes(code, kVrSize));
  // In a long header these two bytes are zero and the 32-bit length follows at offset 8, which
  // makes 12 bytes; in a short one they are the length itself.
  store(afterVr, static_cast<uint16_t>(isLong ? 0 : length), syntax_.order);
  if (isLong) store(header + kShortHeaderSize, length, syntax_.order);
  return QX_OK;
}

const char* Draft::unknownVrCode() {
  if (unknownVrCode_.empty()) {
    unknownVrCode_ = QXI_GetVRName(Vr::UN);
    // The header copies exactly kVrSize bytes, so the name must have that size. It is then no
    // longer empty, and is looked up once for each draft.
    unknownVrCode_.resize(kVrSize);
  }
  return unknownVrCode_.c_str();
}

QXStatus Draft::addText(const MsgObj& object, const TagObj& attribute, uint32_t length) {
  // Summed in 64 bits so that a large length cannot wrap.
  const uint64_t end = uint64_t{size()} + length;
  BlockReader reader(object, attribute);
  for (size_t index = 0; index < reader.count(); ++index) {
    if (index != 0) bytes_.appendByte(kValueSeparator);
    QX_ASSIGN_OR_RETURN(const Bytes value, reader.read(index));
    bytes_.append(value);
  }
  // Values of 2 and 2 bytes take 5 with their separator; if the header says 6, one pad byte
  // follows.
  if (size() < end) bytes_.appendByte(traits(attribute.vr).pad);
  return QX_OK;
}

void Draft::addNumbers(const TagObj& attribute, uint32_t length) {
  const size_t start = size();
  for (const ValueView block : attribute.values.views()) bytes_.append(block.bytes());
  const size_t stored = size() - start;
  // The pad byte of a number of invalid length is a part of its last element, as it is where
  // readers take the value as little endian.
  if (stored < length) bytes_.appendByte(traits(attribute.vr).pad);
  const MutableBytes numbers = bytes_.mutableBytes().subspan(start);
  // A link is UL (PS3.3 F.3.2.1), but one read as SL names its record all the same.
  const bool holdsLinks = attribute.vr == Vr::UL || attribute.vr == Vr::SL;
  // Links are looked up by the number held in memory, so this must come before the bytes are
  // swapped.
  if (recordOffsets_ && holdsLinks && isRecordLink(attribute.tag)) {
    for (size_t at = 0; at + sizeof(uint32_t) <= numbers.size(); at += sizeof(uint32_t)) {
      store(&numbers[at], offsetOfRecord(load<uint32_t>(&numbers[at])));
    }
  }
  if (attribute.vr == Vr::AT) swapTagHalves(numbers.first(stored));
  if (syntax_.order == ByteOrder::Big) swapElements(numbers, swapWidth(attribute.vr));
}

uint32_t Draft::offsetOfRecord(uint32_t link) {
  // Zero stands for no link and needs no record.
  if (link == 0) return 0;
  const auto found = recordOffsets_->byLink.find(link);
  if (found != recordOffsets_->byLink.end()) return found->second;
  if (!recordOffsets_->byItemId) {
    // It named no record in the stream that it came from either.
    QXlog(QX_LOG_WARNING, "Directory record offset %u names no record, and is written as it is",
          link);
    return link;
  }
  QXlog(QX_LOG_ERROR, "Invalid item %d", static_cast<int32_t>(link));
  // Encoding goes on, and the caller learns of the fault from hasBrokenLink.
  hasBrokenLink_ = true;
  return link;
}

// With 30 bytes buffered and a bulk value noted at 20, this writes bytes 0 to 19, the value, then
// bytes 20 to 29. After a failure the draft is not emptied.
QXStatus Draft::moveTo(StreamOutput& output) {
  size_t written = 0;
  for (const BulkValue& value : bulkValues_) {
    output.write(bytes_.bytes().subspan(written, value.at - written));
    written = value.at;
    // Checked before the value is fetched, so no callback is asked for data that the output can no
    // longer take.
    QX_RETURN_IF_ERROR(output.status());
    QX_RETURN_IF_ERROR(writeBulk(value, output));
  }
  output.write(bytes_.bytes().subspan(written));
  bytes_.clear();
  bulkValues_.clear();
  return output.status();
}

QXStatus Draft::writeBulk(const BulkValue& value, StreamOutput& output) const {
  TagObj& attribute = *value.attribute;
  const bool isDefined = value.length != kUndefinedLength;
  const bool swaps = isDefined && syntax_.order == ByteOrder::Big;
  // The header's length counts the pad and the attribute's own does not: 8 against 7 means that
  // one pad byte is due.
  const bool needsPad = isDefined && value.length > attribute.length;
  const bool fromCallback = attribute.storage == Storage::Callback;
  std::optional<uint64_t> length = attribute.length;
  // A callback that could not tell its length is not held to one.
  if (fromCallback && attribute.length == kUndefinedLength) length.reset();

  BulkWriter writer(output, swaps ? swapWidth(attribute.vr) : 1, length,
                    needsPad ? std::optional(traits(attribute.vr).pad) : std::nullopt);
  return fromCallback ? QXI_EncodeCallbackValue(*value.object, attribute, writer)
                      : QXI_EncodeValueList(*value.object, attribute, writer);
}

}  // namespace quexon
