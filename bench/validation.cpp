// Validating what was read, against reading it (items-read): it should cost of the order of a read.
#include "harness.h"

namespace quexon::bench {
namespace {

/// The items of the input are per-frame functional groups, which the definition of an enhanced CT
/// image describes, so each of them is validated.
void readAndValidate(benchmark::State& state, Input which) {
  const std::string& bytes = input(which);
  for (auto _ : state) {
    int32_t file = openFromMemory(bytes);
    REQUIRE_OK(QX_Set_Service_Command(file, "ENHANCED_CT_IMAGE", C_STORE_RQ));
    ValErrObj* finding = nullptr;
    const QXStatus status = QX_Validate_File(file, &finding, QX_VALIDATE_WARNINGS);
    if (status != QX_VALIDATES && status != QX_ERR_VALIDATION_FAILED) REQUIRE_OK(status);
    REQUIRE_OK(QX_Free_File(&file));
  }
  reportMegabytes(state, bytes.size());
}

WORKLOAD("items-read-validate", readAndValidate, Input::Items);

}  // namespace
}  // namespace quexon::bench
