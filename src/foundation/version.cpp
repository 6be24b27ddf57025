/*
 * Holds the texts that identify the build and hands them to the log, to a version comparison and
 * to the application.
 */
#include "foundation/version.h"

#include "foundation/copy_out.h"
#include "foundation/log/log.h"
#include "quexon/library.h"

namespace quexon {
namespace {

// 64-bit Windows defines _WIN32 as well, so _WIN64 has to be tested first.
constexpr const char* kBuildText = QX_PRODUCT_NAME
    " for "
#if defined(_WIN64)
    "Microsoft .NET Wrapper on Intel x86 64 (EM64T) or AMD64, Native Library (560-0164)";
#elif defined(_WIN32)
    "Microsoft .NET Wrapper on Intel x86, Native Library (560-0132)";
#else
    "Linux on x86-64, Native Library (560-0264)";
#endif

}  // namespace

void logVersion(uint16_t level) {
  QXlog(level, "%s", QX_VERSION_BANNER);
  QXlog(level, "%s", kBuildText);
}

// A null version matches; any other text must equal the whole banner, case included.
bool isOwnVersion(const char* version) {
  return !version || std::string_view(version) == QX_VERSION_BANNER;
}

}  // namespace quexon

QXStatus QX_CALL QX_Get_Version_String(uint32_t size, char* buffer) {
  return buffer ? quexon::copyWhole(QX_VERSION, buffer, size) : QX_ERR_NULL_PARAMETER;
}
