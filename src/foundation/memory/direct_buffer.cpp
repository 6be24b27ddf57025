/*
 * Serves each buffer from a heap block with a DirectBuffer header in front of the data. Buffers in
 * use form a doubly linked list, so any one can be unlinked without a search and all can be
 * counted or freed. A freed buffer of suitable size moves from the list to the spares, where a
 * later request may pick it up; the same lock guards both.
 */
#include "foundation/memory/direct_buffer.h"

#include <algorithm>
#include <array>
#include <utility>

#include "foundation/lock.h"
#include "foundation/log/log.h"
#include "foundation/memory/element.h"
#include "foundation/memory/memory.h"
#include "platform/process.h"

namespace quexon {
namespace {

struct DirectBuffer {
  DirectBuffer* previous;
  DirectBuffer* next;
  size_t size;
  size_t capacity;
  Element element{Pool{}, Element::State::Direct};
};
// Element::of steps back one Element from the data, so the element has to be the last thing in the
// header.
static_assert(offsetof(DirectBuffer, element) + sizeof(Element) == sizeof(DirectBuffer));

/// The heap gives blocks of the size of an image back to the system, and faulting them in again
/// costs more than decoding the image. So the last few that were freed are kept as spares.
constexpr size_t kSmallestSpare = size_t{64} << 10;
constexpr size_t kLargestSpare = size_t{8} << 20;
using Spares = std::array<DirectBuffer*, 8>;

// Guarded by S.mallocSemaphore.
constinit DirectBuffer* newest = nullptr;
constinit Spares spares{};  ///< the newest first

bool isWorthKeeping(size_t size) {
  return size >= kSmallestSpare && size <= kLargestSpare && memoryMode() == MemoryMode::Pools;
}

DirectBuffer* takeSpare(size_t size) {
  if (!isWorthKeeping(size)) return nullptr;
  const Lock lock(S.mallocSemaphore);
  const auto found = std::ranges::find_if(spares, [&](const DirectBuffer* spare) {
    // At most a quarter of the request may go to waste: a request for 1,000,000 bytes accepts a
    // capacity of up to 1,250,000.
    return spare && spare->capacity >= size && spare->capacity - size <= size / 4;
  });
  if (found == spares.end()) return nullptr;
  // Moves the gap to the end, so the spares stay in order and the empty slots stay behind them.
  // Hence keepAsSpare pushes out a buffer only when every slot is filled.
  std::rotate(found, found + 1, spares.end());
  return std::exchange(spares.back(), nullptr);
}

/// Answers the spare that had to make room, or null.
DirectBuffer* keepAsSpare(DirectBuffer& buffer) {
  std::rotate(spares.begin(), spares.end() - 1, spares.end());
  return std::exchange(spares.front(), &buffer);
}

DirectBuffer* takeFromHeap(size_t size) {
  // Compared by subtraction, so that adding the header cannot overflow.
  const bool possible = size <= PTRDIFF_MAX - sizeof(DirectBuffer);
  void* room = possible ? QXI_HeapAlloc(sizeof(DirectBuffer) + size) : nullptr;
  if (!room) return nullptr;
  platform::adviseBulkUse(room, size);
  return ::new (room) DirectBuffer{nullptr, nullptr, size, size};
}

DirectBuffer& headerOf(void* data) { return static_cast<DirectBuffer*>(data)[-1]; }

}  // namespace

void* QXI_newDirectBuffer(size_t size) noexcept {
  DirectBuffer* buffer = takeSpare(size);
  if (!buffer) buffer = takeFromHeap(size);
  if (!buffer) {
    noteOutOfMemory(size);
    QXlog(QX_LOG_ERROR, "Unable to allocate memory");
    return nullptr;
  }
  // A spare may be larger than the request. Its capacity stays as it was, for the choice of later
  // spares.
  buffer->size = size;
  buffer->previous = nullptr;
  const Lock lock(S.mallocSemaphore);
  buffer->next = std::exchange(newest, buffer);
  if (buffer->next) buffer->next->previous = buffer;
  return buffer + 1;
}

void QXI_freeDirectBuffer(void* data) noexcept {
  DirectBuffer& buffer = headerOf(data);
  DirectBuffer* unwanted = &buffer;
  {
    const Lock lock(S.mallocSemaphore);
    (buffer.previous ? buffer.previous->next : newest) = buffer.next;
    if (buffer.next) buffer.next->previous = buffer.previous;
    // Judged by capacity, since that is the memory the spare would hold.
    if (isWorthKeeping(buffer.capacity)) unwanted = keepAsSpare(buffer);
  }
  // Outside the lock, to keep the heap call from holding up other threads. It is null if a spare
  // slot was empty, which free ignores.
  QXI_HeapFree(unwanted);
}

void freeSpareDirectBuffers() noexcept {
  const Lock lock(S.mallocSemaphore);
  for (DirectBuffer*& spare : spares) QXI_HeapFree(std::exchange(spare, nullptr));
}

void QXI_freeAllDirectBuffers() noexcept {
  while (newest) QXI_HeapFree(std::exchange(newest, newest->next));
  freeSpareDirectBuffers();
}

size_t directBufferSize(void* data) noexcept { return headerOf(data).size; }

DirectUsage directUsage() noexcept {
  const Lock lock(S.mallocSemaphore);
  DirectUsage usage;
  for (const DirectBuffer* buffer = newest; buffer; buffer = buffer->next) {
    usage.buffers += 1;
    // Counts the size asked for, not the capacity of a reused spare.
    usage.bytes += sizeof(DirectBuffer) + buffer->size;
  }
  return usage;
}

}  // namespace quexon
