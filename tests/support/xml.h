// Objects to XML and back in memory, for tests.
#pragma once

#include <string>
#include <string_view>

#include "support/streams.h"

namespace quexon::test {

/// The user information of an XmlReadFn that gives the text in blocks of at most `cut` bytes, and
/// starts again whenever it is asked for the first block.
class XmlSource {
 public:
  explicit XmlSource(std::string_view text, size_t cut = SIZE_MAX) : text_(text), cut_(cut) {}

  static QXStatus QX_CALL read(int32_t, void* source, uint32_t* length, void** data, int isFirst,
                               int* isLast);

  int passes() const { return passes_; }

 private:
  std::string text_;
  size_t cut_;
  size_t given_ = 0;
  int passes_ = 0;
  std::string block_;
};

/// The XML of an object; a failure fails the test.
std::string xmlOf(int32_t id, uint32_t options = 0);

/// Reads XML into an object.
QXStatus readXml(int32_t id, std::string_view text, size_t cut = SIZE_MAX);

}  // namespace quexon::test
