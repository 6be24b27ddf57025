// What a string key makes of the text that it is given.
#pragma once

#include <string_view>

#include "quexon/config.h"

namespace quexon {

/// The set call and the system profile differ in what they take and in how they complain.
enum class TextSource : uint8_t { SetCall, Profile };

/// The text to store: the one given, a part of it, or a word of the key's own. Logs warnings for a
/// text that it does not take.
std::string_view applyTextRule(QX_STRING_KEY key, const char* text, TextSource source);

/// The empty text for "<none>", "none", "na" and "n/a" in any case; any other text as it is.
std::string_view emptyIfNone(std::string_view text);

}  // namespace quexon
