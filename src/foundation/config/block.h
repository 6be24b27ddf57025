// Which ConfigBlock is in use, and changing the texts that it points to.
#pragma once

#include "foundation/config/config.h"

namespace quexon {

// The lifecycle calls one of these two first. The block stays in use until the teardown, which
// gives an application's block its own texts and title list back.

/// Makes a block of the library's own current, with every key at its default.
void useDefaultConfig() noexcept;
void useApplicationConfig(ConfigBlock& block) noexcept;

/// False from the teardown until one of the two has been called.
bool hasConfig();

inline ConfigBlock& currentConfig() { return *detail::configBlock; }

/// Stores a copy of the text, or the empty text for a word for none. A new LOG_FILE also ends the
/// present log file.
void QXI_SetConfigString(QX_STRING_KEY key, std::string_view text);

/// Stores a text that lives as long as the process.
void setConfigConstant(QX_STRING_KEY key, const char* text);

/// Replaces the accepted titles by those of a text such as "AE1, AE2;AE3". False, and then no title
/// is accepted, when one is too long (logged) or the text is all blanks or comment.
bool SetAETitles(std::string_view text);

}  // namespace quexon
