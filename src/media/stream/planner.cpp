#include "media/stream/planner.h"

#include <algorithm>
#include <array>
#include <cinttypes>

#include "foundation/dictionary/dictionary.h"
#include "foundation/log/log.h"
#include "foundation/memory/prefetch.h"
#include "foundation/scope_exit.h"
#include "media/stream/stored_stream.h"
#include "message/object/private_blocks.h"
#include "message/value/callbacks.h"
#include "message/value/storage.h"
#include "quexon/library.h"

namespace quexon {
namespace {

constexpr uint16_t kLastElement = 0xFFFF;

bool isExportedBy(ExportMode mode, QX_BOOL_KEY toMedia, QX_BOOL_KEY toNetwork) {
  return mode == ExportMode::Stream || configBool(mode == ExportMode::Media ? toMedia : toNetwork);
}

bool holdsGroupLength(const TagObj& attribute) {
  return attribute.vr == Vr::UL && attribute.valueCount == 1 &&
         attribute.length == sizeof(uint32_t) && !attribute.values.empty();
}

// A group length is one UL (PS3.5 7.2), whatever form it was read in.
void QXI_SetGroupLength(MsgObj& object, TagObj& attribute, uint32_t length) {
  if (!holdsGroupLength(attribute)) {
    QXI_FreeTagValues(object, attribute, {.freeItems = true});
    attribute.vr = Vr::UL;
    QXI_AllocValueSpace(attribute, sizeof length);
  }
  store(attribute.values.node(0).mutableBytes().data(), length);
}

// Most attributes of a command group, or of an object made from a template, have no value. Nothing
// is written for such an attribute unless a callback may give it one or it is a group length, which
// always gets its value; so it is passed over before the rules of export are asked.
bool isPassedOver(const TagObj& attribute) {
  return attribute.valueCount == 0 && attribute.storage != Storage::Callback &&
         !isBulk(attribute.vr) && !attribute.tag.isGroupLength();
}

/// The first bytes of a value and its last, wherever its blocks end. The value is long enough.
template <size_t kHead, size_t kTail>
QXStatus readEnds(const MsgObj& object, const TagObj& attribute, std::array<uint8_t, kHead>& head,
                  std::array<uint8_t, kTail>& tail) {
  BlockReader reader(object, attribute);
  size_t got = 0;
  for (size_t index = 0; index < reader.count() && got < kHead; ++index) {
    QX_ASSIGN_OR_RETURN(const Bytes block, reader.read(index));
    const size_t part = std::min(block.size(), kHead - got);
    copyBytes(head.data() + got, block.first(part));
    got += part;
  }
  got = 0;
  for (size_t index = reader.count(); index-- > 0 && got < kTail;) {
    QX_ASSIGN_OR_RETURN(const Bytes block, reader.read(index));
    const size_t part = std::min(block.size(), kTail - got);
    copyBytes(tail.data() + kTail - got - part, block.last(part));
    got += part;
  }
  return QX_OK;
}

// A value written with undefined length must be items that a sequence delimiter ends (PS3.5 A.4),
// or no reader can find its end; such data is little endian in every syntax that has it. A
// callback's value is taken at its word, and one that was bypassed in reading, of which only the
// length is known, is refused by the writer for its missing bytes.
QXStatus checkEncapsulated(const MsgObj& object, const TagObj& attribute) {
  constexpr std::array<uint8_t, 4> kItem = {0xFE, 0xFF, 0x00, 0xE0};
  constexpr std::array<uint8_t, 8> kDelimiter = {0xFE, 0xFF, 0xDD, 0xE0, 0, 0, 0, 0};
  if (attribute.storage == Storage::Callback || attribute.length == 0 ||
      BlockReader(object, attribute).count() == 0) {
    return QX_OK;
  }
  std::array<uint8_t, kItem.size()> head{};
  std::array<uint8_t, kDelimiter.size()> tail{};
  if (attribute.length != kUndefinedLength && attribute.length >= head.size() + tail.size()) {
    QX_RETURN_IF_ERROR(readEnds(object, attribute, head, tail));
    if (head == kItem && tail == kDelimiter) return QX_OK;
  }
  QXlog(QX_LOG_ERROR,
        "Pixel data of %" PRIu64
        " bytes cannot be written with undefined length: it is no encapsulated data, which is "
        "items ended by a sequence delimiter",
        attribute.length);
  return QX_ERR_INVALID_VALUE;
}

bool isStandardSequence(Tag tag) { return tag.group() % 2 == 0 && dictionaryVr(tag) == Vr::SQ; }

void logItemFailure(bool isEncoding, Tag sequence, int itemNumber, QXStatus status) {
  if (isEncoding) return logSequenceFailure(sequence, status);
  QXlog(QX_LOG_ERROR, "Unable to get length for tag: %8.8X, item %d", sequence.value, itemNumber);
}

}  // namespace

void logSequenceFailure(Tag sequence, QXStatus status) {
  QXlog(QX_LOG_ERROR, "Failed to stream the item sequence data, tag (%4.4x,%4.4x), error \"%s\"",
        QX_TAG_PARTS(sequence), QX_Error_Message(status));
}

Planner::Planner(const EncodeOptions& options, Draft* draft)
    : options_(options),
      syntax_(syntaxTraits(options.syntax)),
      exportsUn_(isExportedBy(options.mode, EXPORT_UN_VR_TO_MEDIA, EXPORT_UN_VR_TO_NETWORK)),
      exportsPrivate_(isExportedBy(options.mode, EXPORT_PRIVATE_ATTRIBUTES_TO_MEDIA,
                                   EXPORT_PRIVATE_ATTRIBUTES_TO_NETWORK)),
      exportsGroupLengths_(!options.omitGroupLengths &&
                           configBool(options.mode == ExportMode::Media
                                          ? EXPORT_GROUP_LENGTHS_TO_MEDIA
                                          : EXPORT_GROUP_LENGTHS_TO_NETWORK)),
      exportsEmptyCreators_(configBool(EXPORT_EMPTY_PRIVATE_CREATOR_CODES)),
      draft_(draft) {}

TagObj* Planner::firstSelected(TagObj* attribute) const {
  for (; attribute && attribute->tag <= options_.range.last; attribute = attribute->next) {
    const bool isMeta = options_.skipsMetaGroup && attribute->tag.group() == kMetaGroup;
    if (attribute->tag >= options_.range.first && !isMeta && isIncluded(attribute->tag)) {
      return attribute;
    }
  }
  return nullptr;
}

bool Planner::isIncluded(Tag tag) const {
  if (!options_.include) return true;
  return std::any_of(options_.include->begin(), options_.include->end(), [&](Tag entry) {
    return entry == tag || entry == Tag{tag.group(), 0};
  });
}

inline bool Planner::isExported(const TagObj& attribute) const {
  const Tag tag = attribute.tag;
  if (!exportsUn_ && attribute.vr == Vr::UN) return false;
  if (!exportsPrivate_ && isPrivate(tag)) return false;
  return !tag.isGroupLength() || exportsGroupLengths_ || tag.group() == kCommandGroup ||
         tag.group() == kMetaGroup;
}

// An icon may be native in a file whose image is encapsulated, so an item goes by its own syntax.
bool Planner::isInEncapsulatedSyntax(Level level) const {
  return (level.depth == 0 ? syntax_ : syntaxTraits(level.object.transferSyntax)).encapsulated;
}

size_t Planner::headerSize(Vr vr, uint64_t length) const {
  const bool isLong = syntax_.explicitVr &&
                      (traits(vr).longHeader || (length > kMostInAShortHeader &&
                                                 configBool(EXPLICIT_VR_TO_UN_FOR_LENGTH_GT_64K)));
  return isLong ? kLongHeaderSize : kShortHeaderSize;
}

Result<uint32_t> Planner::lengthSince(Mark start) const {
  if (unknownLengths_ != start.unknownLengths) return kUndefinedLength;
  if (size_ - start.size >= kUndefinedLength) return QX_ERR_LENGTH_TOO_LARGE;
  return static_cast<uint32_t>(size_ - start.size);
}

QXStatus Planner::planAttribute(Level level, TagObj& attribute) {
  return isPassedOver(attribute) ? QX_OK : planCandidate(level, attribute);
}

Result<TagObj*> Planner::planNext(Level level, TagObj& attribute) {
  if (draft_ && attribute.tag.isGroupLength() && isExported(attribute)) {
    return planGroup(level, attribute);
  }
  QX_RETURN_IF_ERROR(planAttribute(level, attribute));
  return attribute.next;
}

Result<TagObj*> Planner::planGroup(Level level, TagObj& groupLength) {
  QX_RETURN_IF_ERROR(planAttribute(level, groupLength));
  const Mark start = mark();
  Draft& draft = *draft_;
  const ScopeExit goOnDrafting([&] { draft_ = &draft; });
  const Tag lastOfGroup{groupLength.tag.group(), kLastElement};
  // A range that ends within the group leaves the rest of it to another run.
  const Tag last = level.depth == 0 ? options_.range.last : kLastTag;
  TagObj* member = groupLength.next;
  for (; member && member->tag <= lastOfGroup; member = member->next) {
    if (isPassedOver(*member)) continue;
    if (member->tag > last) draft_ = nullptr;
    QX_RETURN_IF_ERROR(planCandidate(level, *member));
  }
  QX_ASSIGN_OR_RETURN(const uint32_t length, lengthSince(start));
  QXI_SetGroupLength(level.object, groupLength, length);
  draft.patch(start.draftSize, length);
  return member;
}

QXStatus Planner::planCandidate(Level level, TagObj& attribute) {
  if (!isExported(attribute)) return QX_OK;
  if (attribute.tag.isGroupLength() && !holdsGroupLength(attribute)) {
    QXI_SetGroupLength(level.object, attribute, 0);
  }
  const bool isEncapsulated =
      attribute.tag == kPixelData && isBulk(attribute.vr) && isInEncapsulatedSyntax(level);
  if (options_.application && isBulk(attribute.vr) && (attribute.vr != Vr::UN || isEncapsulated) &&
      attribute.storage != Storage::Callback) {
    QXI_ApplyCallbacksToTag(*options_.application, level.object, attribute);
  }
  if (attribute.storage == Storage::Callback && (attribute.valueCount == 0 || !draft_)) {
    QX_RETURN_IF_ERROR(askCallbackForLength(level.object, attribute));
  }
  if (attribute.valueCount == 0) return QX_OK;
  if (!exportsEmptyCreators_ && isCreatorElement(attribute.tag) &&
      !QXI_PrivateBlockHasValues(level.object, attribute.tag)) {
    return QX_OK;
  }
  if (attribute.vr == Vr::SQ) return planSequence(level, attribute);
  QX_RETURN_IF_ERROR(checkImplicitVr(attribute));
  const bool isDelimited = isEncapsulated || attribute.isEncapsulated;
  if (isDelimited) QX_RETURN_IF_ERROR(checkEncapsulated(level.object, attribute));
  if (isEncapsulated && draft_) attribute.vr = Vr::OB;
  return planValue(level, attribute, isDelimited);
}

// In implicit VR a reader takes the VR from its dictionary, whatever the length says. Where that
// has SQ, any other value would be read as items and fail; where it has another VR, the items of
// a sequence would be read as that. UN is no clash: its value is in implicit VR already (PS3.5
// 6.2.2), and a tag of UN or of no entry is read as a sequence when its length is undefined.
QXStatus Planner::checkImplicitVr(const TagObj& attribute) const {
  if (syntax_.explicitVr || attribute.vr == Vr::UN || attribute.length == 0 ||
      attribute.tag.group() % 2 != 0) {
    return QX_OK;
  }
  const std::optional<Vr> known = dictionaryVr(attribute.tag);
  if (!known || *known == Vr::UN || (*known == Vr::SQ) == (attribute.vr == Vr::SQ)) return QX_OK;
  QXlog(QX_LOG_ERROR,
        "Tag (%4.4X,%4.4X) is %s where the dictionary has %s: implicit VR cannot carry it",
        QX_TAG_PARTS(attribute.tag), vrName(attribute.vr), vrName(*known));
  return QX_ERR_VR_INCOMPATIBLE;
}

QXStatus Planner::askCallbackForLength(MsgObj& object, TagObj& attribute) const {
  const Result<uint32_t> length = QXI_GetDataLengthFromCallback(object, attribute);
  if (!length) return QX_ERR_CALLBACK_FAILED;
  if (*length == kUndefinedLength && !syntax_.encapsulated) {
    QXlog(QX_LOG_ERROR, "Callback returned undefined length for pixel data");
    return QX_ERR_CALLBACK_FAILED;
  }
  // A value of odd length, such as one that was left with the application in reading, gets its
  // pad byte as any other does.
  attribute.length = *length;
  attribute.valueCount = 1;
  return QX_OK;
}

inline QXStatus Planner::planValue(Level level, TagObj& attribute, bool isEncapsulated) {
  uint32_t length = kUndefinedLength;
  uint64_t valueSize = 0;
  if (attribute.length == kUndefinedLength) {
    ++unknownLengths_;
  } else if (isEncapsulated && attribute.length != 0) {
    // Encapsulated data brings its own delimiter, so an empty value cannot have that form.
    valueSize = attribute.length;
  } else {
    valueSize = QXI_GetTagEncodedLength(attribute);
    if (valueSize >= kUndefinedLength) return QX_ERR_LENGTH_TOO_LARGE;
    length = static_cast<uint32_t>(valueSize);
  }
  return addElement(level, attribute, length, valueSize);
}

inline QXStatus Planner::addElement(Level level, TagObj& attribute, uint32_t length,
                                    uint64_t valueSize) {
  size_ += headerSize(attribute.vr, valueSize) + valueSize;
  return draft_ ? draft_->addElement(level.object, attribute, length) : QX_OK;
}

void Planner::addBareHeader(Tag tag) {
  size_ += kShortHeaderSize;
  if (draft_) draft_->addBareHeader(tag, 0);
}

QXStatus Planner::planSequence(Level level, TagObj& sequence) {
  // Only the length is known of a sequence that was bypassed in reading.
  if (sequence.values.empty()) return QX_ERR_MORE_VALUES_NEEDED;
  QX_RETURN_IF_ERROR(checkImplicitVr(sequence));
  QX_RETURN_IF_ERROR(addElement(level, sequence, 0, 0));
  const Mark start = mark();
  int itemNumber = 0;
  for (const ValueView value : sequence.values.views()) {
    ++itemNumber;
    if (!value.item()) continue;
    const QXStatus status = planItem({*value.item(), level.depth + 1});
    if (status != QX_OK) {
      logItemFailure(draft_ != nullptr, sequence.tag, itemNumber, status);
      return status;
    }
  }
  // In implicit VR, nothing but undefined length tells a reader whose dictionary lacks the tag as
  // a sequence that it holds items (PS3.5 7.5.1): so it is for every private one.
  return close(start, kSequenceDelimiter, !syntax_.explicitVr && !isStandardSequence(sequence.tag));
}

QXStatus Planner::planItem(Level level) {
  if (level.depth > kMaxNestingDepth) return QX_ERR_SYSTEM;
  prefetch(&level.object);
  if (itemOffsets_ && level.depth == 1) QX_RETURN_IF_ERROR(noteItem(level.object));
  addBareHeader(kItemTag);
  const Mark start = mark();
  for (TagObj* attribute = level.object.attributes.first(); attribute;) {
    prefetch(attribute->next);
    QX_ASSIGN_OR_RETURN(attribute, planNext(level, *attribute));
  }
  QX_RETURN_IF_ERROR(planStoredStream(level.object));
  return close(start, kItemDelimiter);
}

QXStatus Planner::noteItem(const MsgObj& item) const {
  if (!isSizeKnown()) {
    QXlog(QX_LOG_ERROR, "A directory record follows a value of unknown length");
    return QX_ERR_SYSTEM;
  }
  const uint32_t link = itemOffsets_->byItemId ? static_cast<uint32_t>(item.id) : item.recordOffset;
  if (link == 0) return QX_OK;
  if (offsetBase_ + size_ >= kUndefinedLength) return QX_ERR_LENGTH_TOO_LARGE;
  itemOffsets_->byLink.emplace(link, static_cast<uint32_t>(offsetBase_ + size_));
  return QX_OK;
}

QXStatus Planner::planStoredStream(MsgObj& item) {
  const StoredStream* stored = storedStreamOf(item);
  if (!stored || stored->bytes.empty()) return QX_OK;
  const SyntaxTraits storedSyntax = syntaxTraits(stored->syntax);
  if (storedSyntax.explicitVr == syntax_.explicitVr && storedSyntax.order == syntax_.order) {
    size_ += stored->bytes.size();
    if (draft_) draft_->addEncoded(stored->bytes.bytes());
    return QX_OK;
  }
  if (draft_) {
    QXlog(QX_LOG_ERROR,
          "Transfer syntax of saved stream data does not match transfer syntax of object being "
          "streamed.");
    return QX_ERR_TRANSFER_SYNTAX;
  }
  QXlog(QX_LOG_ERROR,
        "Transfer syntax of saved data does not match transfer syntax to determine length for.");
  return QX_ERR_SYSTEM;
}

// What holds a value of unknown length needs a delimiter, whatever form was asked for.
QXStatus Planner::close(Mark contentStart, Tag delimiter, bool isDelimited) {
  uint32_t length = kUndefinedLength;
  if (!options_.undefinedLengthSequences && !isDelimited) {
    QX_ASSIGN_OR_RETURN(length, lengthSince(contentStart));
  }
  if (draft_) draft_->patch(contentStart.draftSize, length);
  if (length == kUndefinedLength) addBareHeader(delimiter);
  return QX_OK;
}

}  // namespace quexon
