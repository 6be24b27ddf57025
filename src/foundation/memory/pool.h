// Fixed-size pools, one per kind of record and per size class of buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

namespace quexon {

/// In the order of the memory report.
// clang-format off
enum class Pool : uint8_t {
  b4, b8, b12, b16, b20, b24, b32, b40, b64, b256, b512,
  b2K, b4K, b8K, b12K, b16K, b20K, b24K, b28K, bPixel,
  ValErrObj, TagObj, ValidValueObj, FileValueObj, FileObj, CBObj, MsgObj, HashObj, SopObj, ItemObj,
  CreatorObj, CObList, CNode, AssocParmsObj, AssocReqObj, AssocObj, AppObj, ExtInfoObj, SesObj,
  RemAppObj, ServListObj, SyntaxListObj, ContextObj, UidObj, EntityObj, TCPObj, SentRcvMsgObj,
  ValTagObj
};
// clang-format on

/// Uncleared room for one record, aligned to 8 bytes, or null when memory is exhausted (logged).
/// Every caller passes the same size for a pool.
void* QXI_poolGet(Pool pool, size_t payloadSize) noexcept;

/// Gives a record back; null is ignored. A second free is logged and changes nothing.
void QXI_poolFree(Pool pool, void* payload) noexcept;

/// Base of a record that lives in its own pool, so that std::make_unique and std::unique_ptr take
/// it from there and give it back. Lack of memory throws std::bad_alloc.
template <Pool kPool>
struct PooledRecord {
  static void* operator new(size_t size) {
    void* payload = QXI_poolGet(kPool, size);
    if (!payload) throw std::bad_alloc();
    return payload;
  }
  static void operator delete(void* payload) noexcept { QXI_poolFree(kPool, payload); }
};

}  // namespace quexon
