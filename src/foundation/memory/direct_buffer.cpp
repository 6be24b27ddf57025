#include "foundation/memory/direct_buffer.h"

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
  Element element{Pool{}, Element::State::Direct};
};
static_assert(offsetof(DirectBuffer, element) + sizeof(Element) == sizeof(DirectBuffer));

/// Guarded by S.mallocSemaphore.
constinit DirectBuffer* newest = nullptr;

DirectBuffer& headerOf(void* data) { return static_cast<DirectBuffer*>(data)[-1]; }

}  // namespace

void* QXI_newDirectBuffer(size_t size) noexcept {
  const bool possible = size <= PTRDIFF_MAX - sizeof(DirectBuffer);
  void* room = possible ? QXI_HeapAlloc(sizeof(DirectBuffer) + size) : nullptr;
  if (!room) {
    noteOutOfMemory(size);
    QXlog(QX_LOG_ERROR, "Unable to allocate memory");
    return nullptr;
  }
  platform::adviseBulkUse(room, size);
  auto* buffer = ::new (room) DirectBuffer{nullptr, nullptr, size};
  const Lock lock(S.mallocSemaphore);
  buffer->next = std::exchange(newest, buffer);
  if (buffer->next) buffer->next->previous = buffer;
  return buffer + 1;
}

void QXI_freeDirectBuffer(void* data) noexcept {
  DirectBuffer& buffer = headerOf(data);
  {
    const Lock lock(S.mallocSemaphore);
    (buffer.previous ? buffer.previous->next : newest) = buffer.next;
    if (buffer.next) buffer.next->previous = buffer.previous;
  }
  QXI_HeapFree(&buffer);
}

void QXI_freeAllDirectBuffers() noexcept {
  while (newest) QXI_HeapFree(std::exchange(newest, newest->next));
}

size_t directBufferSize(void* data) noexcept { return headerOf(data).size; }

DirectUsage directUsage() noexcept {
  const Lock lock(S.mallocSemaphore);
  DirectUsage usage;
  for (const DirectBuffer* buffer = newest; buffer; buffer = buffer->next) {
    usage.buffers += 1;
    usage.bytes += sizeof(DirectBuffer) + buffer->size;
  }
  return usage;
}

}  // namespace quexon
