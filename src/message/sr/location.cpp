#include "message/sr/location.h"

#include <charconv>

#include "foundation/log/log.h"
#include "foundation/text.h"

namespace quexon {

SrLocation::SrLocation(std::string_view text) { QXI_StrCopy(text_, text); }

SrLocation SrLocation::ofChild(uint32_t position) const {
  char child[kMaxLength + sizeof ".4294967295"];
  char* end = std::ranges::copy(text(), child).out;
  *end++ = '.';
  end = std::to_chars(end, std::end(child), position).ptr;
  const std::string_view whole(child, static_cast<size_t>(end - child));
  if (position == 1 || whole.size() <= kMaxLength) return SrLocation(whole);
  QXlog(
      QX_LOG_ERROR,
      "CreateNewLocation:  Location string '%.*s' is greater than 80 characters.  Setting to NULL",
      QX_TEXT_PARTS(whole));
  return SrLocation("");
}

}  // namespace quexon
