// Reads every value of a hostile object in every data type and at every depth, by tag and, for
// private attributes, by creator too; validates it against a service, lists it, and frees it. The
// first byte chooses the service (its three low bits), the level of validation (the next two) and
// the size of the buffers (the three high ones); the rest is a hostile object as
// decodeHostileMessage reads it.
#include <algorithm>
#include <array>
#include <vector>

#include "fuzz/fuzzing.h"

using quexon::test::require;

namespace {

using quexon::test::kMostValuesRead;

constexpr int32_t kMostFindingsRead = 64;

struct Service {
  const char* name;
  uint16_t command;
};

constexpr Service kServices[] = {
    {"STANDARD_CT", C_STORE_RQ},         {"STANDARD_MR", C_STORE_RQ},
    {"ENHANCED_CT_IMAGE", C_STORE_RQ},   {"STANDARD_COMPREHENSIVE_SR", C_STORE_RQ},
    {"STANDARD_RT_PLAN", C_STORE_RQ},    {"MODALITY_WORKLIST_FIND", C_FIND_RQ},
    {"PATIENT_ROOT_QR_FIND", C_FIND_RQ}, {"KEY_OBJECT_SELECTION_DOC", C_STORE_RQ},
};

constexpr QX_DATA_TYPE kTypes[] = {
    QX_TYPE_STRING,   QX_TYPE_INT,       QX_TYPE_UINT,  QX_TYPE_SHORT_INT, QX_TYPE_USHORT_INT,
    QX_TYPE_LONG_INT, QX_TYPE_ULONG_INT, QX_TYPE_FLOAT, QX_TYPE_DOUBLE,    QX_TYPE_BUFFER};

QXStatus QX_CALL discard(int32_t, uint32_t, void* total, uint32_t length, const void* data, int,
                         int) {
  require(length == 0 || data != nullptr, "the bytes of a block");
  *static_cast<uint64_t*>(total) += length;
  return QX_OK;
}

/// A buffer of exactly the size given, so that the sanitizer sees a write beyond it.
size_t bufferSizeOf(QX_DATA_TYPE type, size_t textSize) {
  switch (type) {
    case QX_TYPE_STRING:
    case QX_TYPE_BUFFER: return textSize;
    case QX_TYPE_SHORT_INT:
    case QX_TYPE_USHORT_INT: return sizeof(int16_t);
    case QX_TYPE_DOUBLE: return sizeof(double);
    default: return sizeof(int32_t);
  }
}

void readValues(int32_t id, uint32_t tag, size_t textSize) {
  int32_t count = 0;
  QX_Get_Value_Count(id, tag, &count);
  const int32_t reads = std::min(count, kMostValuesRead) + 1;
  for (const QX_DATA_TYPE type : kTypes) {
    std::vector<uint8_t> buffer(bufferSizeOf(type, textSize));
    int32_t length = 0;
    QXStatus status = QX_Get_Value(id, tag, type, buffer.size(), buffer.data(), &length);
    for (int32_t read = 1; read < reads && status != QX_END_OF_VALUES; ++read) {
      status = QX_Get_Next_Value(id, tag, type, buffer.size(), buffer.data(), &length);
    }
  }
  for (int32_t number = 0; number <= reads; ++number) {
    uint32_t length = 0;
    QX_Get_Value_Length(id, tag, number, &length);
  }
  std::vector<uint8_t> buffer(textSize);
  uint32_t length = 0;
  QX_Get_Value_To_Buffer(id, tag, buffer.size(), buffer.data(), &length);
  uint64_t total = 0;
  QX_Get_Value_To_Function(id, tag, &total, discard);
}

/// The same reads by creator, group and element, for a private data element (PS3.5 7.8.1).
void readPrivateValues(int32_t id, uint32_t tag, size_t textSize) {
  const auto group = static_cast<uint16_t>(tag >> 16);
  const auto block = static_cast<uint8_t>(tag >> 8);
  const auto element = static_cast<uint8_t>(tag);
  constexpr uint32_t kFirstBlock = 0x10;
  if (group % 2 == 0 || block < kFirstBlock) return;
  // A creator is an LO value: at most 64 characters.
  constexpr size_t kLongestCreator = 64;
  char creator[kLongestCreator + 1] = "";
  if (QX_Get_Value_To_String(id, uint32_t{group} << 16 | block, sizeof creator, creator) != QX_OK) {
    return;
  }
  uint32_t count = 0;
  QX_Get_pValue_Count(id, creator, group, element, &count);
  const auto reads = static_cast<int32_t>(std::min<uint32_t>(count, kMostValuesRead)) + 1;
  for (const QX_DATA_TYPE type : kTypes) {
    std::vector<uint8_t> buffer(bufferSizeOf(type, textSize));
    uint32_t length = 0;
    QXStatus status =
        QX_Get_pValue(id, creator, group, element, type, buffer.size(), buffer.data(), &length);
    for (int32_t read = 1; read < reads && status != QX_END_OF_VALUES; ++read) {
      status = QX_Get_Next_pValue(id, creator, group, element, type, buffer.size(), buffer.data(),
                                  &length);
    }
  }
  for (int32_t number = 0; number <= reads; ++number) {
    uint32_t length = 0;
    QX_Get_pValue_Length(id, creator, group, element, number, &length);
  }
  std::vector<uint8_t> buffer(textSize);
  uint32_t length = 0;
  QX_Get_pValue_To_Buffer(id, creator, group, element, buffer.size(), buffer.data(), &length);
  uint64_t total = 0;
  QX_Get_pValue_To_Function(id, creator, group, element, &total, discard);
  QX_VR_CODE vr{};
  QX_Get_pAttribute_Info(id, creator, group, element, &vr, &count);
}

/// Reads every attribute of the object and of its items, also by creator.
void readAll(int32_t id, size_t textSize) {
  quexon::test::walkAttributes(id, [&](int32_t object, uint32_t tag, QX_VR_CODE) {
    readValues(object, tag, textSize);
    readPrivateValues(object, tag, textSize);
  });
}

void validate(int32_t id, const Service& service, QX_VALIDATION_LEVEL level) {
  if (QX_Set_Service_Command(id, service.name, service.command) != QX_OK) return;
  ValErrObj* finding = nullptr;
  if (QX_Validate_Message(id, &finding, level) != QX_ERR_VALIDATION_FAILED) return;
  for (int32_t read = 0; read < kMostFindingsRead; ++read) {
    require(finding != nullptr, "a finding");
    if (QX_Get_Next_Validate_Error(id, &finding) != QX_OK) break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  int32_t id = quexon::test::decodeHostileMessage(data + 1, size - 1);
  if (id == -1) return 0;
  const uint8_t choice = data[0];
  // Sizes of 1 to 7 bytes test the cut of every text; the large one takes whole values.
  constexpr size_t kLargeBuffer = 4096;
  const size_t textSize = (choice >> 5) != 0 ? size_t{choice} >> 5 : kLargeBuffer;
  readAll(id, textSize);
  QX_List_Message(id, quexon::test::kNullDevice);
  const auto level = static_cast<QX_VALIDATION_LEVEL>(QX_VALIDATE_ERRORS + (choice >> 3 & 3) % 3);
  validate(id, kServices[choice % std::size(kServices)], level);
  // Validation may have added attributes; they are read as well.
  readAll(id, textSize);
  require(QX_Free_Message(&id) == QX_OK, "free");
  return 0;
}
