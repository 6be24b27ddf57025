// The record of a message, item, file, DICOMDIR or structured-report node.
#pragma once

#include <array>
#include <atomic>
#include <memory>

#include "foundation/lock.h"
#include "foundation/memory/containers.h"
#include "foundation/registry.h"
#include "message/object/attribute_list.h"
#include "quexon/callbacks.h"
#include "quexon/transfer_syntax.h"

namespace quexon {

struct PartialReadRec;
struct SrRecObj;
struct ValidationFindings;

enum class ObjectKind : uint8_t { Message, Item, Dicomdir, File, SrItem };

/// The service name of an object that has none.
inline constexpr char kNoService[] = "MOUSE";
inline constexpr uint16_t kNoCommand = 0xFFFF;
inline constexpr QX_TRANSFER_SYNTAX kNoSyntax{};

/// Whatever follows sequences into their items by recursion stops at this depth.
inline constexpr int kMaxNestingDepth = 256;

/// What makes an object a file (PS3.10 7.1).
struct FileBlock : BufferRecord {
  static constexpr size_t kPreambleSize = 128;
  static constexpr std::array<uint8_t, 4> kPrefix = {'D', 'I', 'C', 'M'};

  std::array<uint8_t, kPreambleSize> preamble{};
  std::array<uint8_t, kPrefix.size()> prefix = kPrefix;
  String fileName;
};

/// Base of what the media layer keeps on a directory or a record; its destructor frees it all.
/// When that runs at reset or release, findObject finds nothing any more.
struct DirInfo : Attachment {
  enum class Kind : uint8_t { DirBlock, HandlerDirectory, StoredStream, HandlerRecord };
  explicit DirInfo(Kind infoKind) : kind(infoKind) {}
  const Kind kind;
};

/// A service or item name. Most names are those of definitions, which last as long as the library,
/// and are borrowed; MsgObj::setName keeps a copy of any other in the object's extras.
class ObjectName {
 public:
  const char* c_str() const { return text_; }
  std::string_view view() const { return text_; }
  bool isNone() const { return text_ == kNoService || view() == kNoService; }

 private:
  friend struct MsgObj;
  const char* text_ = kNoService;
};

/// Made and destroyed through objects.h.
struct MsgObj : PooledRecord<Pool::MsgObj> {
  explicit MsgObj(ObjectKind objectKind) : kind(objectKind) {}

  bool isItem() const { return kind == ObjectKind::Item || kind == ObjectKind::SrItem; }
  bool isFile() const { return kind == ObjectKind::File || kind == ObjectKind::Dicomdir; }
  bool hasDirInfo(DirInfo::Kind infoKind) const { return dirInfo && dirInfo->kind == infoKind; }
  int32_t referenceCount() const { return holders + extraReferences; }

  /// Keeps a copy of the text. Lack of memory leaves the old name.
  void setName(std::string_view text);
  /// The text must last until reset or release.
  void borrowName(const char* text) {
    name.text_ = text;
    if (extras) String().swap(extras->nameCopy);
  }
  /// Takes the other object's name: borrows what it borrowed, and copies what it copied.
  void setNameAs(const MsgObj& other);

  // The fields go from small to large, so that a single byte, after the flags, is padding.
  int32_t id = kNoId;
  ObjectKind kind;
  bool needsValidationPreparation = true;
  bool boundToDefinition = false;    ///< Values for attributes that it lacks are refused.
  bool convertedUnItem = false;      ///< In a sequence that was read from a UN.
  bool largeValuesGoToFile = false;  ///< Then the extras of all but an item hold largeValueSize.
  uint16_t command = kNoCommand;
  QX_TRANSFER_SYNTAX transferSyntax = kNoSyntax;

  std::atomic<int32_t> holders{0};          ///< The sequence values that point at this item.
  std::atomic<int32_t> extraReferences{0};  ///< What QXI_SetItemReference added.
  int32_t parentId = 0;                     ///< The object that last took it into a sequence.
  Tag privateSequenceTag;                   ///< That sequence, if it is private.
  int32_t entityId = 0;                     ///< The DICOMDIR entity that a record belongs to, or 0.
  /// Where a directory record began in the stream that it was read from (its item tag), or 0. The
  /// links of records that are not in a DICOMDIR object hold such offsets.
  uint32_t recordOffset = 0;

  ObjectName name;
  SyncObject lock;  ///< Guards the attribute list and its cursors.
  AttributeList attributes;
  TagObj* iterationCursor = nullptr;  ///< What QX_Get_Next_Attribute reports next.
  /// Links the items that a destruction has yet to reach. It cannot share room with the cursor:
  /// while an item waits, the application's FREE_DATA callbacks may still iterate it by its ID.
  MsgObj* nextToDestroy = nullptr;
  std::unique_ptr<DirInfo> dirInfo;

  /// What is needed of few objects, so that an item stays small.
  struct Extras : BufferRecord {
    /// Deleted attributes that the definition requires; adding one again revives its record.
    AttributeList spareAttributes;
    /// Decoded items that hold encapsulated data, and wait for the message's codecs.
    Vector<int32_t> codecItems;
    /// What QX_SRH_Get_SCOORD3D_First_Data handed out.
    String lentUid;
    /// The name, when it is not borrowed.
    String nameCopy;
    int32_t serviceIndex = -1;   ///< Of the name, for a message.
    int32_t largeValueSize = 0;  ///< LARGE_DATA_SIZE when the object was made.

    CompressionFn compressor = nullptr;
    CompressionFn decompressor = nullptr;
    std::unique_ptr<FileBlock> fileBlock;
    Attached<PartialReadRec> partialRead;
    Attached<ValidationFindings> findings;
    Attached<SrRecObj> srNode;
  };
  std::unique_ptr<Extras> extras;
  Extras& needExtras() { return *(extras ? extras : extras = std::make_unique<Extras>()); }

  // What the extras hold; an object without them has none of it.
  int32_t serviceIndex() const { return extras ? extras->serviceIndex : -1; }
  CompressionFn compressor() const { return extras ? extras->compressor : nullptr; }
  CompressionFn decompressor() const { return extras ? extras->decompressor : nullptr; }
  FileBlock* fileBlock() const { return extras ? extras->fileBlock.get() : nullptr; }
};

// An item is the one record that there may be millions of: what would make it larger belongs in
// the extras.
static_assert(sizeof(MsgObj) == (sizeof(void*) == 8 ? 128 : 92));

}  // namespace quexon
