// Reads every value of a hostile object, and of its items, as Unicode in the character sets that
// the object and its parents name. The first byte chooses the capacity; the rest is a hostile
// object as decodeHostileMessage reads it. ICU keeps data that it never frees each time it is
// loaded, so conversion stays on throughout.
#include <vector>

#include "fuzz/fuzzing.h"

using quexon::test::require;

namespace {

constexpr int kDeepestItem = 6;
constexpr int32_t kMostValuesRead = 24;

void readAll(int32_t id, uint32_t capacity, int depth);

void readAsUnicode(int32_t id, uint32_t tag, uint32_t capacity) {
  // One unit more than the capacity, which the terminator may take.
  std::vector<uint16_t> units(capacity + 1);
  uint32_t length = 0;
  QXStatus status = QX_Get_Value_To_UnicodeString(id, tag, capacity, &length, units.data());
  for (int32_t read = 0; read < kMostValuesRead && status != QX_END_OF_VALUES &&
                         status != QX_ERR_VR_INCOMPATIBLE && status != QX_ERR_NO_VALUE;
       ++read) {
    require(status != QX_OK || length <= capacity, "the length");
    if (status == QX_ERR_VALUE_TOO_LARGE_FOR_BUFFER && length > capacity) {
      // Once more with the room that the call asked for.
      std::vector<uint16_t> room(length + 1);
      uint32_t again = 0;
      QX_Get_Value_To_UnicodeString(id, tag, length, &again, room.data());
    }
    status = QX_Get_Next_Value_To_UnicodeString(id, tag, capacity, &length, units.data());
  }
}

void readItems(int32_t id, uint32_t tag, uint32_t capacity, int depth) {
  int32_t item = 0;
  QXStatus status = QX_Get_Value_To_LongInt(id, tag, &item);
  for (int32_t read = 0; read < kMostValuesRead && (status == QX_OK || status == QX_VALUE_IS_NULL);
       ++read) {
    if (status == QX_OK) readAll(item, capacity, depth + 1);
    status = QX_Get_Next_Value_To_LongInt(id, tag, &item);
  }
}

void readAll(int32_t id, uint32_t capacity, int depth) {
  uint32_t tag = 0;
  QX_VR_CODE vr{};
  uint32_t count = 0;
  for (QXStatus status = QX_Get_First_Attribute(id, &tag, &vr, &count); status == QX_OK;
       status = QX_Get_Next_Attribute(id, &tag, &vr, &count)) {
    if (vr == QX_VR_SQ && depth < kDeepestItem) {
      readItems(id, tag, capacity, depth);
    } else {
      readAsUnicode(id, tag, capacity);
    }
    QX_Get_Attribute_Info(id, tag, &vr, &count);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool isOn = QX_Enable_Unicode_Conversion(1) == QX_OK;
  require(isOn, "conversion");
  if (size < 1) return 0;
  int32_t id = quexon::test::decodeHostileMessage(data + 1, size - 1);
  if (id == -1) return 0;
  constexpr uint32_t kLargeCapacity = 1024;
  readAll(id, data[0] != 0 ? data[0] % 32 : kLargeCapacity, 0);
  require(QX_Free_Message(&id) == QX_OK, "free");
  return 0;
}
