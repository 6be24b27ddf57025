/*
 * Replaces the byte offsets that link DICOMDIR records with the item IDs of the records found
 * there, and names records after their type. The directory's two root links are converted first,
 * then three links of each record. The first failure ends the run and leaves earlier links
 * converted. A second run would look up item IDs as if they were offsets.
 */
#include "media/stream/record_links.h"

#include <algorithm>

#include "foundation/log/log.h"
#include "media/dicomdir/record_types.h"
#include "message/object/attributes.h"
#include "message/value/get_values.h"
#include "message/value/set_values.h"

namespace quexon {
namespace {

constexpr size_t kMostInARecordType = 16;

QXStatus convertLink(MsgObj& holder, Tag link, std::span<const RecordPosition> records) {
  const Result<uint32_t> offset = readNumber<uint32_t>(holder, link);
  if (!offset) {
    // A link that is absent, empty or null leads nowhere and is left as it is.
    const QXStatus status = offset.status();
    const bool isUnset =
        status == QX_ERR_TAG || status == QX_ERR_NO_VALUE || status == QX_VALUE_IS_NULL;
    return isUnset ? QX_OK : QX_ERR_SYSTEM;
  }
  if (*offset == 0) return QX_OK;
  // The search needs ascending offsets. With records at 400, 520 and 700, a link to 520 finds the
  // second, while 600 lands on 700 and is refused.
  const auto found =
      std::partition_point(records.begin(), records.end(),
                           [&](const RecordPosition& at) { return at.offset < *offset; });
  if (found == records.end() || found->offset != *offset) {
    QXlog(QX_LOG_ERROR, "Invalid Directory Record Offset %u", *offset);
    return QX_ERR_RECORD_OFFSET;
  }
  const Checked<uint32_t> itemId{static_cast<uint32_t>(found->record->id)};
  return setValue(holder, link, itemId) == QX_OK ? QX_OK : QX_ERR_SYSTEM;
}

}  // namespace

QXStatus QXI_DirOffsetsToItemIDs(MsgObj& directory, std::span<const RecordPosition> records) {
  const TagObj* sequence = QXI_FindTag(directory, kRecordSequence);
  if (!sequence || sequence->length != records.size()) return QX_ERR_SYSTEM;
  for (const Tag link : {kFirstRootRecord, kLastRootRecord}) {
    QX_RETURN_IF_ERROR(convertLink(directory, link, records));
  }
  for (const RecordPosition& position : records) {
    for (const Tag link : {kNextRecord, kLowerRecord, kMrdrRecord}) {
      QX_RETURN_IF_ERROR(convertLink(*position.record, link, records));
    }
  }
  return QX_OK;
}

void QXI_DirRecordItemName(MsgObj& record) {
  const Result<String> type = readText(record, kRecordType);
  if (!type || type->size() > kMostInARecordType) return;
  String name = "DIR_REC_" + *type;
  std::replace(name.begin(), name.end(), ' ', '_');
  // A type padded to even length ends in one blank, so "PATIENT " first becomes
  // "DIR_REC_PATIENT_".
  if (name.back() == '_') name.pop_back();
  if (const char* lasting = lastingRecordItemName(name)) {
    record.borrowName(lasting);
  } else {
    record.setName(name);
  }
}

}  // namespace quexon
