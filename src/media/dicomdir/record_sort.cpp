// Sorting the entities of a DICOMDIR in memory, and its record sequence into the order of the tree.
#include <algorithm>
#include <tuple>

#include "foundation/dictionary/dictionary.h"
#include "foundation/log/log.h"
#include "foundation/text.h"
#include "media/dicomdir/entities.h"
#include "media/dicomdir/record_types.h"
#include "message/object/attributes.h"
#include "message/object/objects.h"
#include "message/value/get_values.h"
#include "message/value/set_values.h"
#include "quexon/dicomdir.h"
#include "quexon/library.h"

namespace quexon {
namespace {

// An unreadable or absent value becomes an empty string here, so a key built from it counts as
// missing and not as a failure.
String trimmedText(MsgObj& record, Tag tag) {
  const Result<String> text = readText(record, tag);
  return text ? String(trim(*text)) : String();
}

/// The first value of a key, read once, in the form in which it is compared.
struct Key {
  // True for an unused key slot too, so the slots beyond a type's keys tie and decide nothing.
  bool isMissing = true;
  int32_t number = 0;  ///< Of an IS.
  String text;         ///< Of any other VR, in lower case.
  QXStatus status = QX_OK;

  Key() = default;
  Key(MsgObj& record, Tag tag) : text(trimmedText(record, tag)) {
    const Result<DictionaryInfo> info = QXI_Get_Dictionary_Info(tag);
    status = info.status();
    isMissing = text.empty();
    // An IS is compared by number, which puts 9 before 10; as text, "10" would come first. A value
    // that fails to convert keeps the number 0 and a bad status, and the text is emptied so that
    // it plays no part in the rank.
    if (info && info->vr == Vr::IS && !isMissing) {
      const Result<int32_t> value = readNumber<int32_t>(record, tag);
      status = value.status();
      number = value ? *value : 0;
      text.clear();
    }
    std::transform(text.begin(), text.end(), text.begin(), toLower);
  }

  // False sorts before true, so records that have the key come before those that lack it. The
  // tuple refers to this key's members and must not outlive it.
  auto rank() const { return std::tie(isMissing, number, text); }
};

struct Entry {
  MsgObj* record;
  const SortOrder* order = nullptr;
  std::array<Key, std::tuple_size_v<decltype(SortOrder::keys)>> keys;

  void readKeys() {
    order = &sortOrderOf(trimmedText(*record, kRecordType));
    for (size_t at = 0; at < keys.size() && order->keys[at] != Tag{}; ++at) {
      keys[at] = Key(*record, order->keys[at]);
    }
  }
};

/// A key that cannot be read fails the sort only when the order depends on it.
QXStatus compareFunction(Vector<Entry>& entries) {
  QXStatus status = QX_OK;
  const auto comesBefore = [&](const Entry& a, const Entry& b) {
    // Both pointers lead into one constant table, so comparing them compares the places of the
    // types in it: a PATIENT goes before a STUDY whatever their keys hold. Types without a row of
    // their own share the last one, which has no keys; the stable sort leaves them last, in their
    // former order.
    if (a.order != b.order) return a.order < b.order;
    for (size_t at = 0; at < a.keys.size(); ++at) {
      const Key& left = a.keys[at];
      const Key& right = b.keys[at];
      const QXStatus failure = left.status != QX_OK ? left.status : right.status;
      // Reached only while all earlier keys tie. A comparison cannot return an error, so the first
      // failure is kept until the sort has ended, and later ones are not logged. If either side
      // lacks the value, the failure does not count.
      if (status == QX_OK && failure != QX_OK && !left.isMissing && !right.isMissing) {
        status = failure;
        QXlog_Function("compareFunction", QX_LOG_ERROR,
                       "ERROR comparing item %d with item %d for tag 0x%X: %s", a.record->id,
                       b.record->id, a.order->keys[at].value, QX_Error_Message(failure));
      }
      if (left.rank() != right.rank()) return left.rank() < right.rank();
    }
    return false;
  };
  if (entries.size() < 2) return QX_OK;
  for (Entry& entry : entries) entry.readKeys();
  std::stable_sort(entries.begin(), entries.end(), comesBefore);
  return status;
}

// Sorts one directory in one pass: sort and sortBelow call each other down the tree, rewriting
// links and collecting records in inTreeOrder_. Only when that has succeeded does copyDirRecSQ
// rearrange the sequence; links rewritten before a failure stay rewritten.
class Sorter {
 public:
  explicit Sorter(Directory directory) : directory_(directory) {}

  QXStatus sortAll() {
    MsgObj& object = directory_.object;
    EntityObj& root = *directory_.block.root;
    const Result<int32_t> first = readLink(object, kFirstRootRecord);
    if (!first) {
      return logFailure("QX_Dir_Sort", first.status(),
                        formatText("ERROR retrieving the root entity of DICOMDIR %d", object.id));
    }
    if (*first == kNoRecord || root.recordCount == 0) return QX_OK;
    QX_RETURN_IF_ERROR(sort(root, object, kFirstRootRecord, *first, 0));
    // Counts the records of the tree alone, since the MRDRs join inTreeOrder_ only in the next
    // call.
    directory_.block.recordCount = static_cast<uint32_t>(inTreeOrder_.size());
    return copyDirRecSQ();
  }

 private:
  QXStatus setLink(MsgObj& holder, Tag link, int32_t target) const {
    const QXStatus status = setValue(holder, link, target);
    if (status == QX_OK) return QX_OK;
    const String what = formatText("ERROR couldn't set (%4.4X,%4.4X) of DICOMDIR %d",
                                   QX_TAG_PARTS(link), directory_.object.id);
    if (&holder == &directory_.object) return logFailure("QX_Dir_Sort", status, what);
    return logFailure("sort", status, what + formatText(", record %d, to %d", holder.id, target));
  }

  // Callers rule out kNoRecord first, so a chain that is returned holds at least one record; sort
  // relies on this when it takes the last one.
  Result<Vector<Entry>> readChain(int32_t first) {
    Vector<Entry> chain;
    for (int32_t id = first; id != kNoRecord;) {
      MsgObj* record = findRecord(directory_, id);
      if (!record) return QX_ERR_ITEM_ID;
      // One set serves all chains, so a link back to a record of this chain or another ends in an
      // error instead of an endless walk: with ids 4, 6, 4 the second 4 is refused.
      if (!reached_.insert(record).second) return QX_ERR_SYSTEM;
      chain.push_back({record});
      const Result<int32_t> next = readLink(*record, kNextRecord);
      if (!next) {
        return logFailure(
            "sort", next.status(),
            formatText("ERROR couldn't retrieve (0004,1400) of DICOMDIR %d, record %d",
                       directory_.object.id, id));
      }
      id = *next;
    }
    return chain;
  }

  /// Sorts the chain that a link of `head` begins, and then the entities below its records.
  QXStatus sort(EntityObj& entity, MsgObj& head, Tag headLink, int32_t first, int depth) {
    if (depth > kMaxNestingDepth) return QX_ERR_SYSTEM;
    QX_ASSIGN_OR_RETURN(Vector<Entry> chain, readChain(first));
    QX_RETURN_IF_ERROR(compareFunction(chain));

    // Relinks from the back, where each successor is already known. For the sorted ids 7, 3, 5 it
    // sets 5 to none, 3 to 5 and 7 to 3; next is then 7, the new start for the head's link.
    int32_t next = kNoRecord;
    for (auto entry = chain.rbegin(); entry != chain.rend(); next = (entry++)->record->id) {
      QX_RETURN_IF_ERROR(setLink(*entry->record, kNextRecord, next));
    }
    QX_RETURN_IF_ERROR(setLink(head, headLink, next));
    entity.cursor = next;
    entity.lastRecord = chain.back().record->id;
    entity.recordCount = static_cast<uint32_t>(chain.size());
    // At depth 0 the head is the directory object, which also holds a link to the last top-level
    // record.
    if (depth == 0) QX_RETURN_IF_ERROR(setLink(head, kLastRootRecord, entity.lastRecord));

    for (const Entry& entry : chain) {
      inTreeOrder_.push_back(entry.record);
      QX_RETURN_IF_ERROR(sortBelow(*entry.record, depth + 1));
    }
    return QX_OK;
  }

  QXStatus sortBelow(MsgObj& record, int depth) {
    const Result<int32_t> lower = lowerRecordOf(record);
    if (lower && *lower == kNoRecord) return QX_OK;
    EntityObj* entity = lower ? entityOfRecord(directory_, *lower) : nullptr;
    if (!entity) {
      return logFailure("sort", lower ? QX_ERR_ITEM_ID : lower.status(),
                        formatText("ERROR retrieving the next entity of DICOMDIR %d, at record %d",
                                   directory_.object.id, record.id));
    }
    const QXStatus status = sort(*entity, record, kLowerRecord, *lower, depth);
    if (status == QX_OK) return QX_OK;
    return logFailure("sort", status,
                      formatText("ERROR recursively sorting entity %d, referenced by record %d, "
                                 "starts with record %d",
                                 entity->id, record.id, *lower));
  }

  /// The records of the tree, then the MRDRs; any other item leaves the sequence.
  QXStatus copyDirRecSQ() {
    QX_ASSIGN_OR_RETURN(TagObj & sequence, findAttribute(directory_.object, kRecordSequence));
    size_t formerItems = 0;
    for (const ValueView value : sequence.values.views()) {
      MsgObj* record = value.item();
      if (!record) continue;
      const Result<String> type = readText(*record, kRecordType);
      if (!type) {
        return logFailure(
            "copyDirRecSQ", type.status(),
            formatText("ERROR couldn't get (0004,1430) of DICOMDIR %d, record %d, iteration %zu",
                       directory_.object.id, record->id, formerItems));
      }
      ++formerItems;
      // The type is not trimmed here, and testing only its beginning also accepts a padded one. An
      // MRDR already reached through a link is not added twice.
      if (type->starts_with("MRDR") && reached_.insert(record).second) {
        inTreeOrder_.push_back(record);
      }
    }
    // For a while both arrangements stand in the sequence, the new one behind the old. With 5
    // former items of which 4 remain, it grows to 9 and the first 5 visited are removed, which
    // needs removeRecordsIf to visit in sequence order.
    sequence.values.reserve(sequence.values.size() + inTreeOrder_.size());
    for (MsgObj* record : inTreeOrder_) appendItem(directory_.object, sequence, *record);
    size_t seen = 0;
    removeRecordsIf(directory_, [&](const MsgObj&) { return ++seen <= formerItems; });
    return QX_OK;
  }

  Directory directory_;
  Vector<MsgObj*> inTreeOrder_;
  HashSet<const MsgObj*> reached_;
};

}  // namespace
}  // namespace quexon

using namespace quexon;

QXStatus QX_CALL QX_Dir_Sort(int32_t dirID) {
  return withDirectory(dirID, true,
                       [](Directory directory) { return Sorter(directory).sortAll(); });
}
