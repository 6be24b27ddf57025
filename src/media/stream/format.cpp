/*
 * Turns the prefix of a file into text for a log line.
 */
#include "media/stream/format.h"

#include "foundation/text.h"

namespace quexon {

String prefixText(Bytes prefix) {
  const std::string_view text = asText(prefix);
  if (std::all_of(text.begin(), text.end(), isPrintable)) return String(text);
  // Needs four bytes; 0x0A comes out as A, without a leading zero.
  return formatText("%X%X%X%X", prefix[0], prefix[1], prefix[2], prefix[3]);
}

}  // namespace quexon
