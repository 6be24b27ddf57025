// The rules of encoding: which attributes are written, in which form, and at what length. Both the
// encoder and the length calls follow them from here, so what is announced is what is written.
#pragma once

#include "media/stream/draft.h"

namespace quexon {

/// Visits each attribute once, however deep the nesting. On its way it brings group lengths and the
/// lengths of callback values up to date.
class Planner {
 public:
  /// Without a draft to add to, it only measures.
  Planner(const EncodeOptions& options, Draft* draft);

  /// The first attribute of the range at or after `attribute` that the options select, or null.
  TagObj* firstSelected(TagObj* attribute) const;

  /// Plans a top-level attribute, or with a group length the whole group; gives the one after.
  Result<TagObj*> planNext(MsgObj& object, TagObj& attribute) {
    return planNext({object, 0}, attribute);
  }

  /// The bytes planned so far. They are too few if there was a value of unknown length.
  uint64_t size() const { return size_; }
  bool isSizeKnown() const { return unknownLengths_ == 0; }

  /// Has the items of top-level sequences noted, at `base` plus the size before each.
  void noteItemsIn(RecordOffsets& offsets, uint64_t base) {
    itemOffsets_ = &offsets;
    offsetBase_ = base;
  }

 private:
  struct Level {
    MsgObj& object;
    int depth;
  };

  /// A point from which a length is counted.
  struct Mark {
    uint64_t size;
    uint32_t unknownLengths;
    size_t draftSize;
  };

  Result<TagObj*> planNext(Level level, TagObj& attribute);
  Result<TagObj*> planGroup(Level level, TagObj& groupLength);
  QXStatus planAttribute(Level level, TagObj& attribute);
  QXStatus planCandidate(Level level, TagObj& attribute);
  QXStatus planValue(Level level, TagObj& attribute, bool isEncapsulated);
  QXStatus planSequence(Level level, TagObj& sequence);
  QXStatus planItem(Level level);
  QXStatus planStoredStream(MsgObj& item);
  QXStatus close(Mark contentStart, Tag delimiter, bool isDelimited = false);
  QXStatus checkImplicitVr(const TagObj& attribute) const;
  QXStatus askCallbackForLength(MsgObj& object, TagObj& attribute) const;
  QXStatus noteItem(const MsgObj& item) const;

  bool isExported(const TagObj& attribute) const;
  bool isIncluded(Tag tag) const;
  bool isInEncapsulatedSyntax(Level level) const;
  size_t headerSize(Vr vr, uint64_t length) const;

  QXStatus addElement(Level level, TagObj& attribute, uint32_t length, uint64_t valueSize);
  void addBareHeader(Tag tag);
  Mark mark() const { return {size_, unknownLengths_, draft_ ? draft_->size() : 0}; }
  Result<uint32_t> lengthSince(Mark start) const;

  const EncodeOptions& options_;
  const SyntaxTraits syntax_;
  const bool exportsUn_;
  const bool exportsPrivate_;
  const bool exportsGroupLengths_;
  const bool exportsEmptyCreators_;

  Draft* draft_;
  uint64_t size_ = 0;
  uint32_t unknownLengths_ = 0;
  RecordOffsets* itemOffsets_ = nullptr;
  uint64_t offsetBase_ = 0;
};

/// Says that something within a sequence could not be written.
void logSequenceFailure(Tag sequence, QXStatus status);

/// The length of a value other than a sequence, with its separators and its pad byte: every value
/// has even length (PS3.5 7.1.1), also one of UN or OW that came odd, or a number of invalid
/// length.
inline uint64_t QXI_GetTagEncodedLength(const TagObj& attribute) {
  const uint64_t length = attribute.length + (isText(attribute.vr) ? attribute.valueCount - 1 : 0);
  return length + length % 2;
}

}  // namespace quexon
