// A hint for walks over more records than the cache holds.
#pragma once

#include <cstdint>

#include "foundation/lock.h"

namespace quexon {

/// Starts to bring a record into the cache. The address may be null; nothing is read.
template <class Record>
void prefetch(const Record* record) {
  if (!record) return;
  for (size_t at = 0; at < sizeof(Record); at += kCacheLineSize) {
    __builtin_prefetch(reinterpret_cast<const char*>(record) + at);
  }
}

}  // namespace quexon
