// Buffers that are heap blocks of their own. They are listed, so that they are counted and freed.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quexon {

/// Uncleared, and preceded by an Element like any buffer; null for lack of memory (logged).
void* QXI_newDirectBuffer(size_t size) noexcept;
void QXI_freeDirectBuffer(void* data) noexcept;
void QXI_freeAllDirectBuffers() noexcept;

/// A few freed buffers are kept for the next of their size. Like the heap's own reserves they are
/// not counted.
void freeSpareDirectBuffers() noexcept;

size_t directBufferSize(void* data) noexcept;

struct DirectUsage {
  uint64_t buffers = 0;
  uint64_t bytes = 0;  ///< with the headers
};

DirectUsage directUsage() noexcept;

}  // namespace quexon
