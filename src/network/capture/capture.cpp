/*
 * Passes connections and their traffic to one installed table of callbacks, either the built-in
 * writer or the application's. Each connection remembers the table that was active when it opened
 * and reports only while that same table is active, so installing another silences it. Capture
 * needs the configuration switch on and no shutdown in force. A nonzero answer to an opened,
 * closed or data report turns that switch off for all connections.
 */
#include "network/capture/capture.h"

#include <utility>

#include "foundation/config/config.h"
#include "foundation/exported.h"
#include "foundation/library_state.h"
#include "foundation/upcalls.h"
#include "network/capture/capture_writer.h"

namespace quexon {
namespace {

// `table` is null until the first installation and stays set after a shutdown; `isShutDown` is
// what stops the reports then.
struct Installation {
  std::atomic<const NetworkCaptureCallbacks*> table{nullptr};
  std::atomic<bool> isShutDown{false};
};

constinit LibraryState<Installation> installation;

/// Null while nothing is to be recorded.
const NetworkCaptureCallbacks* activeTable() {
  if (!configBool(NETWORK_CAPTURE) || installation->isShutDown) return nullptr;
  return installation->table;
}

void switchOffUnlessZero(int32_t answer) {
  if (answer != 0) detail::storeSlot(detail::configBlock->bools[NETWORK_CAPTURE], 0u);
}

void install(const NetworkCaptureCallbacks& table) {
  const CaptureSettings settings{configLong(CAPTURE_FILE_SIZE), configString(CAPTURE_FILE),
                                 configInt(NUMBER_OF_CAP_FILES), configBool(REWRITE_CAPTURE_FILES)};
  // No connection is reported to the table before its init has run.
  installation->isShutDown = true;
  // Only the address is kept, so the table must outlive its use. It is stored before the next
  // call, which reads it from here to run `init`.
  installation->table = &table;
  reinitializeCapture(settings);
  installation->isShutDown = false;
}

}  // namespace

void installBuiltInCapture() { install(kCaptureWriter); }

void reinitializeCapture(const CaptureSettings& settings) {
  if (const NetworkCaptureCallbacks* table = installation->table) {
    table->init(table->userData, settings.fileSizeKilobytes, settings.fileName.c_str(),
                settings.numberOfFiles, settings.rewrite);
  }
}

void shutDownCapture() noexcept {
  // Set first, so that connections which look from now on find no active table while `shutdown`
  // runs.
  installation->isShutDown = true;
  if (const NetworkCaptureCallbacks* table = installation->table) table->shutdown(table->userData);
}

// `handle_` is already null if `noteClosed` has freed it.
CapturedConnection::~CapturedConnection() {
  // The built-in writer's record may hold a file, which is closed whatever became of capture.
  if (handle_ && (table_ == &kCaptureWriter || isActive())) {
    table_->freeConnection(table_->userData, handle_);
  }
}

// A handle thus goes back only to the table that made it, even after another has been installed.
bool CapturedConnection::isActive() const { return table_ && table_ == activeTable(); }

void CapturedConnection::noteOpened(const platform::SocketAddress& local,
                                    const platform::SocketAddress& peer, bool isRequester) {
  table_ = activeTable();
  if (!table_) return;
  // The addresses and the role are stored first, because `requester()` and `acceptor()` point into
  // these members.
  local_ = local;
  peer_ = peer;
  isRequester_ = isRequester;
  handle_ = table_->newConnection(table_->userData, requester(), acceptor());
  switchOffUnlessZero(table_->connectionOpened(table_->userData, handle_, requester(), acceptor()));
}

void CapturedConnection::noteClosed() {
  if (!handle_ || !isActive()) return;
  const int32_t answer =
      table_->connectionClosed(table_->userData, handle_, requester(), acceptor());
  // Clearing the handle keeps the destructor from freeing it a second time.
  table_->freeConnection(table_->userData, std::exchange(handle_, nullptr));
  table_ = nullptr;
  // The answer is acted on last, when the connection has already let go of its handle and table.
  switchOffUnlessZero(answer);
}

void CapturedConnection::noteData(const platform::SocketAddress& source,
                                  const platform::SocketAddress& destination, Bytes bytes) {
  if (!isActive()) return;
  // No single receive, send or secure transfer is longer than INT32_MAX.
  switchOffUnlessZero(table_->data(table_->userData, handle_, &source, &destination, bytes.data(),
                                   static_cast<int32_t>(bytes.size())));
}

}  // namespace quexon

using namespace quexon;

QXStatus QX_CDECL QX_Register_Network_Capture_Callbacks(const NetworkCaptureCallbacks* callbacks) {
  return exported([&] {
    // Null goes back to the built-in writer.
    const NetworkCaptureCallbacks& table = callbacks ? *callbacks : kCaptureWriter;
    // An incomplete table is turned down before `install`, so the current one stays in place and
    // the reports can call its functions without a null test.
    if (!table.init || !table.shutdown || !table.newConnection || !table.freeConnection ||
        !table.connectionOpened || !table.connectionClosed || !table.data) {
      return QX_ERR_NULL_PARAMETER;
    }
    install(table);
    return QX_OK;
  });
}
