// Reading a file into memory in one go.
#pragma once

#include "foundation/memory/byte_buffer.h"
#include "platform/file.h"

namespace quexon {

/// False on a read error, which platform::lastError() then names.
inline bool readWholeFile(const platform::File& file, ByteBuffer& content) {
  const std::optional<uint64_t> size = file.size();
  if (!size) return false;
  content.resize(*size);
  const std::optional<size_t> count = file.readAt(0, content.mutableBytes());
  content.resize(count.value_or(0));
  return count.has_value();
}

}  // namespace quexon
