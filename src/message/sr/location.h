// The dotted text that says where a node stands in its tree.
#pragma once

#include <cstdint>
#include <string_view>

#include "quexon/sr_tree.h"

namespace quexon {

class SrLocation {
 public:
  static SrLocation ofRoot() { return SrLocation("1"); }

  /// The location of the child at a position (from 1). Where that is too long, a first child's is
  /// cut; any other's is empty, which is logged.
  SrLocation ofChild(uint32_t position) const;

  std::string_view text() const { return text_; }

 private:
  static constexpr size_t kMaxLength = QX_SR_LOCATION_SIZE;

  explicit SrLocation(std::string_view text);

  char text_[kMaxLength + 1];
};

}  // namespace quexon
