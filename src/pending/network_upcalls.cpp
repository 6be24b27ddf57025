// Stands in for the network layer, which replaces this file.
#include "foundation/application.h"
#include "foundation/exported.h"
#include "foundation/upcalls.h"

namespace quexon {

void TL_Shutdown() noexcept {}
void installBuiltInCapture() {}
void reinitializeCapture(const CaptureSettings&) {}
void shutDownCapture() noexcept {}

QXStatus releaseApplication(int32_t applicationId) {
  return QXI_releaseAppObj(applicationId) ? QX_OK : QX_ERR_APPLICATION_ID;
}

}  // namespace quexon

using namespace quexon;

QXStatus QX_CALL QX_Release_Application(int32_t* applicationId) {
  return exported([&] {
    if (!applicationId) return QX_ERR_NULL_PARAMETER;
    QX_RETURN_IF_ERROR(releaseApplication(*applicationId));
    *applicationId = -1;
    return QX_OK;
  });
}
