// The bytes of a part of a data set, while lengths are still being filled in.
#pragma once

#include "media/stream/encoder.h"
#include "message/object/transfer_syntax.h"

namespace quexon {

inline constexpr uint32_t kMostInAShortHeader = 0xFFFF;

/// With it, one visit to each attribute is enough. Bulk values are not copied, only their places
/// noted; they are fetched when the draft is written.
class Draft {
 public:
  /// `syntax` is that of the options.
  Draft(const EncodeOptions& options, SyntaxTraits syntax)
      : syntax_(syntax), recordOffsets_(options.recordOffsets) {
    bytes_.reserve(kFirstCapacity);
  }

  /// Adds the header, which says `length`, and the value unless that is a sequence.
  QXStatus addElement(MsgObj& object, TagObj& attribute, uint32_t length) {
    if (syntax_.explicitVr) {
      QX_RETURN_IF_ERROR(addExplicitHeader(attribute.tag, attribute.vr, length));
    } else {
      addBareHeader(attribute.tag, length);
    }
    if (isText(attribute.vr)) return addText(object, attribute, length);
    if (isNumeric(attribute.vr) && !addOneNumber(attribute)) addNumbers(attribute, length);
    if (isBulk(attribute.vr)) bulkValues_.push_back({size(), &object, &attribute, length});
    return QX_OK;
  }

  /// The form of items and delimiters, and of all headers in implicit VR.
  void addBareHeader(Tag tag, uint32_t length) {
    uint8_t* header = bytes_.extend(kShortHeaderSize).data();
    storeTag(header, tag, syntax_.order);
    store(header + kTagSize, length, syntax_.order);
  }

  void addEncoded(Bytes bytes) { bytes_.append(bytes); }

  size_t size() const { return bytes_.size(); }

  /// Replaces the 32-bit number that was the last thing added when the draft had this size.
  void patch(size_t end, uint32_t number) {
    store(bytes_.data() + end - sizeof number, number, syntax_.order);
  }

  /// Writes the draft out, and empties it.
  QXStatus moveTo(StreamOutput& output);

  /// Whether a link between records has named an item that has no offset.
  bool hasBrokenLink() const { return hasBrokenLink_; }

 private:
  /// Room for a command group or a usual group of a data set, so that it is laid out without the
  /// buffer growing again and again from a few bytes.
  static constexpr size_t kFirstCapacity = 512;

  struct BulkValue {
    size_t at;
    MsgObj* object;
    TagObj* attribute;
    uint32_t length;
  };

  /// A number of two or four bytes that goes out as it lies, as most do; false for any other.
  bool addOneNumber(const TagObj& attribute) {
    const bool isAsItLies = attribute.values.size() == 1 && syntax_.order == ByteOrder::Little &&
                            attribute.vr != Vr::AT && !recordOffsets_;
    if (!isAsItLies) return false;
    const Bytes value = attribute.values.view(0).bytes();
    if (value.size() == sizeof(uint16_t)) {
      store(bytes_.extend(sizeof(uint16_t)).data(), load<uint16_t>(value.data()));
      return true;
    }
    if (value.size() == sizeof(uint32_t)) {
      store(bytes_.extend(sizeof(uint32_t)).data(), load<uint32_t>(value.data()));
      return true;
    }
    return false;
  }

  QXStatus addExplicitHeader(Tag tag, Vr vr, uint32_t length);
  QXStatus addText(const MsgObj& object, const TagObj& attribute, uint32_t length);
  void addNumbers(const TagObj& attribute, uint32_t length);
  uint32_t offsetOfRecord(uint32_t link);
  QXStatus writeBulk(const BulkValue& value, StreamOutput& output) const;
  const char* unknownVrCode();

  const SyntaxTraits syntax_;
  const RecordOffsets* const recordOffsets_;
  ByteBuffer bytes_;
  Vector<BulkValue> bulkValues_;
  String unknownVrCode_;
  bool hasBrokenLink_ = false;
};

}  // namespace quexon
