// The start and the end of all memory, and the one door to the heap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace quexon {

enum class MemoryMode : bool {
  Pools,
  PlainHeap,  ///< QX3_MALLOC: every record and buffer is a heap block of its own
};

/// For initialization and reset, before the first allocation.
void startMemory(MemoryMode mode) noexcept;

/// Frees every record and buffer at once. No other thread is in the library.
void stopMemory() noexcept;

MemoryMode memoryMode() noexcept;

/// An uncleared block that the reports do not count and stopMemory does not free, or null.
void* QXI_HeapAlloc(size_t size) noexcept;
void QXI_HeapFree(void* block) noexcept;

/// Logs the first failure of the heap since startMemory, with the size for a direct buffer.
void noteOutOfMemory(std::optional<uint64_t> size = std::nullopt) noexcept;

/// For tests: the heap refuses the n-th request from now, once; 0 calls that off. In PlainHeap mode
/// every allocation is such a request. Answers whether an earlier refusal was still to come.
bool failHeapRequest(uint32_t n) noexcept;

}  // namespace quexon
