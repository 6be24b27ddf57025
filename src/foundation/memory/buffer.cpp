#include "foundation/memory/buffer.h"

#include <algorithm>
#include <cstring>

#include "foundation/log/log.h"
#include "foundation/memory/central_pool.h"
#include "foundation/memory/direct_buffer.h"
#include "foundation/memory/memory.h"
#include "foundation/memory/thread_cache.h"

namespace quexon {
namespace {

/// The largest size of each class, from Pool::b4 to Pool::b28K.
constexpr std::array<size_t, 19> kClassSizes = {4,     8,     12,    16,    20,   24,   32,
                                                40,    64,    256,   512,   2048, 4096, 8192,
                                                12288, 16384, 20480, 24576, 28672};
static_assert(kClassSizes.size() == static_cast<size_t>(Pool::bPixel));

/// A pixel buffer is PIXEL_BUFFER_SIZE bytes and this many more.
constexpr uint64_t kPixelBufferExtra = 24;

constexpr Pool searchClass(size_t size) {
  return static_cast<Pool>(std::ranges::lower_bound(kClassSizes, size) - kClassSizes.begin());
}

/// Small buffers are taken by the million, so their classes are looked up: by size in steps of 4.
constexpr size_t kSmallStep = 4;
constexpr size_t kLargestSmall = 512;
constexpr auto kSmallClasses = [] {
  std::array<Pool, kLargestSmall / kSmallStep + 1> classes{};
  for (size_t i = 0; i < classes.size(); ++i) classes[i] = searchClass(i * kSmallStep);
  return classes;
}();

/// Pool::bPixel for any size above the classes.
Pool classOf(size_t size) {
  return size <= kLargestSmall ? kSmallClasses[(size + kSmallStep - 1) / kSmallStep]
                               : searchClass(size);
}

/// After PIXEL_BUFFER_SIZE has changed, the pool keeps its size and pixel buffers are direct.
bool fitsPixelPool(size_t size) {
  return size == kPixelBufferExtra + static_cast<uint32_t>(configLong(PIXEL_BUFFER_SIZE)) &&
         centralPool(Pool::bPixel).adoptPayloadSize(size);
}

[[gnu::noinline]] void* newBufferSlowly(Pool pool, size_t size) {
  const bool large = pool == Pool::bPixel;
  if (memoryMode() == MemoryMode::PlainHeap || (large && !fitsPixelPool(size))) {
    return QXI_newDirectBuffer(size);
  }
  void* data = QXI_poolGet(pool, large ? size : kClassSizes[static_cast<size_t>(pool)]);
  if (!data) QXlog(QX_LOG_ERROR, "Unable to allocate memory");
  return data;
}

}  // namespace

void* QXI_newBuffer(size_t size) noexcept {
  const Pool pool = classOf(size);
  void* data = pool != Pool::bPixel ? takeFromStock(pool) : nullptr;
  return data ? data : newBufferSlowly(pool, size);
}

void QXI_freeBuffer(void* data) noexcept {
  if (data) giveElement(Element::of(data));
}

void* QXI_resizeBuffer(size_t newSize, void* data) noexcept {
  const Element& element = Element::of(data);
  const bool direct = element.state() == Element::State::Direct;
  if (!direct && element.pool != Pool::bPixel && element.pool == classOf(newSize)) return data;
  void* moved = QXI_newBuffer(newSize);
  if (!moved) return nullptr;
  const size_t capacity = direct ? directBufferSize(data) : centralPool(element.pool).payloadSize();
  std::memcpy(moved, data, std::min(newSize, capacity));
  QXI_freeBuffer(data);
  return moved;
}

}  // namespace quexon
