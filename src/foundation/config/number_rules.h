// What becomes of a number that is out of its key's range. The set calls and the files have rules
// of their own, which differ on purpose.
#pragma once

#include "foundation/result.h"
#include "quexon/config.h"

namespace quexon {

/// An int key or a long key.
struct NumberKey {
  constexpr NumberKey(QX_INT_KEY key) : number(key), isLong(false) {}
  constexpr NumberKey(QX_LONG_KEY key) : number(key), isLong(true) {}
  friend constexpr bool operator==(NumberKey, NumberKey) = default;

  int32_t number;
  bool isLong;
};

/// The value that a set call stores, or QX_ERR_NOT_POSITIVE.
Result<int32_t> applySetRule(NumberKey key, int32_t value);

/// The value that a line of a file stores. Each correction logs two warnings, which quote the value
/// as it was written.
int32_t applyFileRule(NumberKey key, int64_t value, const char* written);

}  // namespace quexon
