// Reads every value of a hostile object, and of its items, as Unicode in the character sets that
// the object and its parents name. The first byte chooses the capacity; the rest is a hostile
// object as decodeHostileMessage reads it. ICU keeps data that it never frees each time it is
// loaded, so conversion stays on throughout.
#include <vector>

#include "fuzz/fuzzing.h"

using quexon::test::require;

namespace {

using quexon::test::kMostValuesRead;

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool isOn = QX_Enable_Unicode_Conversion(1) == QX_OK;
  require(isOn, "conversion");
  if (size < 1) return 0;
  int32_t id = quexon::test::decodeHostileMessage(data + 1, size - 1);
  if (id == -1) return 0;
  constexpr uint32_t kLargeCapacity = 1024;
  const uint32_t capacity = data[0] != 0 ? data[0] % 32 : kLargeCapacity;
  quexon::test::walkAttributes(id, [&](int32_t object, uint32_t tag, QX_VR_CODE vr) {
    if (vr != QX_VR_SQ) readAsUnicode(object, tag, capacity);
  });
  require(QX_Free_Message(&id) == QX_OK, "free");
  return 0;
}
