// Escaping of text in the XML form, and undoing it.
#pragma once

#include <string_view>

#include "foundation/memory/containers.h"

namespace quexon {

/// Content escapes apostrophes as well; values of XML attributes stand in double quotes.
enum class XmlEscape : bool { Content, AttributeValue };

/// Markup characters become entity references, tab, line feed and carriage return the references
/// "&#09;", "&#10;" and "&#13;", and the bytes that XML 1.0 has no place for references that a
/// parser takes: the other control bytes and NUL that of their pictures ("&#9243;" for ESC), and a
/// byte that is no part of a UTF-8 character that of its number ("&#233;"). Other bytes are copied.
/// Lack of memory throws std::bad_alloc.
String escapeXmlText(std::string_view text, XmlEscape where = XmlEscape::Content);

/// Undoes escapeXmlText, with entity names in any case, and takes the references "&#01;" to
/// "&#31;" of earlier documents too. Any other "&" stays as it stands.
String unescapeXmlText(std::string_view text);

}  // namespace quexon
