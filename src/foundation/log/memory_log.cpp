#include "foundation/log/memory_log.h"

#include <algorithm>

#include "foundation/exported.h"
#include "foundation/log/log.h"
#include "foundation/text.h"

namespace quexon {
namespace {

struct Entry {
  char text[256];
};

/// Lines are numbered as they arrive; those from `oldest` up to `end` are in the ring.
struct Ring {
  Entry* entries = nullptr;
  uint32_t capacity = 0;
  uint64_t oldest = 0;
  uint64_t end = 0;
  bool beingMade = false;

  Entry& operator[](uint64_t number) const { return entries[number % capacity]; }

  void add(std::string_view line) {
    if (end - oldest == capacity) ++oldest;
    QXI_StrCopy((*this)[end++].text, line);
  }
};

/// Guarded by S.logSemaphore, under which nothing is allocated: the allocator logs.
constinit Ring ring;

bool makeRing(std::string_view firstLine) {
  if (configInt(LOG_MEMORY_SIZE) < 1) storeConfigInt(LOG_MEMORY_SIZE, 1);
  const auto capacity = static_cast<uint32_t>(configInt(LOG_MEMORY_SIZE));
  const auto size = std::min<uint64_t>(uint64_t{capacity} * sizeof(Entry), PTRDIFF_MAX);
  auto* entries = static_cast<Entry*>(QXI_newBuffer(static_cast<size_t>(size)));
  const Lock lock(S.logSemaphore);
  ring = {entries, capacity};
  if (entries) ring.add(firstLine);
  return entries != nullptr;
}

/// Copies the lines, and answers the number after the last of them.
uint64_t copyLines(Vector<Entry>& lines) {
  for (size_t count = 0;; lines.reserve(count)) {
    const Lock lock(S.logSemaphore);
    count = static_cast<size_t>(ring.end - ring.oldest);
    if (count > lines.capacity()) continue;
    for (uint64_t number = ring.oldest; number < ring.end; ++number) lines.push_back(ring[number]);
    return ring.end;
  }
}

/// The function runs outside the lock. What is logged meanwhile stays for the next reading.
QXStatus readMemoryLog(bool empty, QXLogEntryFn function) {
  Vector<Entry> lines;
  const uint64_t end = copyLines(lines);
  if (lines.empty()) return QX_ERR_NOTHING_LOGGED;
  for (const Entry& line : lines) {
    if (function(line.text, &line == &lines.front(), &line == &lines.back()) != QX_OK) {
      return QX_ERR_CALLBACK_FAILED;
    }
  }
  const Lock lock(S.logSemaphore);
  if (empty) ring.oldest = std::max(ring.oldest, end);
  return QX_OK;
}

}  // namespace

bool addToMemoryLog(std::string_view line) noexcept {
  {
    const Lock lock(S.logSemaphore);
    if (ring.entries) ring.add(line);
    if (ring.entries || ring.beingMade) return true;
    ring.beingMade = true;
  }
  return makeRing(line);
}

void forgetMemoryLog() noexcept {
  const Lock lock(S.logSemaphore);
  ring = {};
}

}  // namespace quexon

using namespace quexon;

QXStatus QX_CALL QX_MemoryLog_To_Function(int32_t empty, QXLogEntryFn function) {
  return exported([&] {
    if (!function) return QX_ERR_NULL_PARAMETER;
    return readMemoryLog(empty != 0, function);
  });
}
