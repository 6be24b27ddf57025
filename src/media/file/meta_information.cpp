/*
 * Adds the attributes of the File Meta Information to an object and fills the empty ones before a
 * file is written. Values that are already there are kept, because each setter first asks vacant()
 * whether there is anything to do. Implementation values come from the configuration, and the SOP
 * UIDs come from the data set or, for a directory, from a constant and generateUid().
 */
#include "media/file/meta_information.h"

#include <array>

#include "foundation/config/config.h"
#include "foundation/dictionary/builtin_tags.h"
#include "foundation/log/log.h"
#include "foundation/text.h"
#include "message/object/attributes.h"
#include "message/value/get_values.h"
#include "message/value/set_values.h"
#include "message/value/storage.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "platform/thread.h"
#include "quexon/library.h"
#include "quexon/tags.h"

namespace quexon {
namespace {

constexpr std::array<uint8_t, 2> kMetaVersion = {0x00, 0x01};

constexpr char kSetter[] = "QXI_SetMediaAttributes";

/// The attribute, added if need be, when it has no value; else null.
TagObj* vacant(MsgObj& object, Tag tag, Vr vr) {
  Lock lock(object.lock);
  TagObj* attribute = object.attributes.find(tag);
  if (!attribute) return &addAbsentTag(object, tag, vr, {1, 1});
  return attribute->hasValue() ? nullptr : attribute;
}

// The log receives the real status, while the caller gets QX_ERR_SYSTEM for every failure to set
// the value.
QXStatus setFromSetting(MsgObj& object, Tag tag, Vr vr, QX_STRING_KEY key, const char* failure) {
  TagObj* attribute = vacant(object, tag, vr);
  if (!attribute) return QX_OK;
  const QXStatus status =
      QXI_SetValueCore(Which::First, object, *attribute, std::string_view(configString(key)));
  if (status == QX_OK) return QX_OK;
  logFailure(kSetter, status, failure);
  return QX_ERR_SYSTEM;
}

QXStatus setVersion(MsgObj& object) {
  // Called for its test and for adding the attribute; the value itself is then set by tag.
  if (!vacant(object, QX_ATT_FILE_META_INFORMATION_VERSION, Vr::OB)) return QX_OK;
  const QXStatus status =
      setValueFromBuffer(object, QX_ATT_FILE_META_INFORMATION_VERSION, kMetaVersion);
  if (status == QX_OK) return QX_OK;
  logFailure(kSetter, status, "Error setting File meta info version to file object");
  return QX_ERR_SYSTEM;
}

// A SOP Class UID in the object wins. Without one, a directory falls back on the constant, and
// other objects pass on the reading error.
Result<String> sopClassOf(MsgObj& object) {
  Result<String> uid = readText(object, QX_ATT_SOP_CLASS_UID);
  if (uid || !object.dirInfo) return uid;
  return String(kDicomdirSopClassUid);
}

Result<String> sopInstanceOf(MsgObj& object) {
  if (!object.dirInfo) return readText(object, QX_ATT_SOP_INSTANCE_UID);
  // Two random digits always end it, also after a long root has been cut.
  constexpr size_t kMostInTheStem = kMostInAUid - 2;
  return generateUid(object, kMostInAUid, kMostInTheStem);
}

/// A file is written even without these two.
void setUid(MsgObj& object, Tag tag, Result<String> (*source)(MsgObj&), const char* failure) {
  TagObj* attribute = vacant(object, tag, Vr::UI);
  if (!attribute) return;
  const Result<String> uid = source(object);
  const QXStatus status =
      uid ? QXI_SetValueCore(Which::First, object, *attribute, std::string_view(*uid))
          : uid.status();
  if (status != QX_OK) logFailure(kSetter, status, failure);
}

}  // namespace

// Attributes already present are left alone, so this can run on an object that holds some of them.
void AddFileMetaAttributes(MsgObj& object) {
  Lock lock(object.lock);
  for (const auto& [tag, vr] : kMetaTagTable) {
    if (!object.attributes.find(tag)) addAbsentTag(object, tag, vr, {1, 1});
  }
}

// A failure in the first three steps ends the write, while the two UIDs after them are only
// logged.
QXStatus QXI_SetMediaAttributes(MsgObj& object) {
  QX_RETURN_IF_ERROR(setFromSetting(object, QX_ATT_IMPLEMENTATION_CLASS_UID, Vr::UI,
                                    IMPLEMENTATION_CLASS_UID,
                                    "Error Coding Implementation Class UID field"));
  QX_RETURN_IF_ERROR(setFromSetting(object, QX_ATT_IMPLEMENTATION_VERSION_NAME, Vr::SH,
                                    IMPLEMENTATION_VERSION,
                                    "Error Coding Implementation Version Name field"));
  QX_RETURN_IF_ERROR(setVersion(object));
  setUid(object, QX_ATT_MEDIA_STORAGE_SOP_CLASS_UID, sopClassOf,
         "Error setting File meta storage sop class uid to file object");
  setUid(object, QX_ATT_MEDIA_STORAGE_SOP_INSTANCE_UID, sopInstanceOf,
         "Error setting File meta storage sop instance uid to file object");
  return QX_OK;
}

// Builds a stem from the configured root, thread, time, chance and object ID, cuts it to
// mostInTheStem and fills it up to leastLength. A stem that is already long enough gets no
// filling.
Result<String> generateUid(const MsgObj& object, size_t leastLength, size_t mostInTheStem) {
  constexpr unsigned kMostByChance = 32767;
  constexpr size_t kComponentSpacing = 6;
  constexpr int kNonZeroDigits = 9;
  std::array<uint8_t, kMostInAUid> chance{};
  if (!platform::fillRandom(chance)) return QX_ERR_SYSTEM;

  // No component may begin with a zero (PS3.5 9.1), so "%.0u" leaves out a second that is one.
  const platform::LocalTime now = platform::QXI_GetLocalTime();
  // The random number lies between 1 and 32767, so its component cannot begin with a zero: 65535 %
  // 32767 is 1 and gives 2. Second 5 with hundredth 7 gives "57", second 0 gives just "7".
  String uid =
      formatText("%s.%u.%.0u%u.%u%d", configString(IMPLEMENTATION_CLASS_UID).c_str(),
                 platform::QXI_GetThreadId(), static_cast<unsigned>(now.calendar.tm_sec),
                 now.hundredths, load<uint16_t>(chance.data()) % kMostByChance + 1, object.id);
  if (uid.size() > mostInTheStem) uid.resize(mostInTheStem);
  // A dot falls on each position divisible by 6 and digits from 1 to 9 elsewhere, so no added
  // component begins with a zero. A stem of 40 characters filled to 64 gets dots at positions 42,
  // 48, 54 and 60. The bound by chance.size() keeps the index inside the random bytes.
  for (size_t at = uid.size(); at < std::min(leastLength, chance.size()); ++at) {
    uid += at % kComponentSpacing == 0 ? '.' : static_cast<char>('1' + chance[at] % kNonZeroDigits);
  }
  return uid;
}

}  // namespace quexon
