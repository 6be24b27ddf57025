// Escaping of text in the XML form, and undoing it.
#pragma once

#include <string_view>

#include "foundation/memory/containers.h"

namespace quexon {

/// Content escapes apostrophes as well; values of XML attributes stand in double quotes.
enum class XmlEscape : bool { Content, AttributeValue };

/// Markup characters become entity references and bytes 01 to 1F the references "&#09;" and the
/// like; other bytes are copied. Lack of memory throws std::bad_alloc.
String escapeXmlText(std::string_view text, XmlEscape where = XmlEscape::Content);

/// Undoes escapeXmlText, with entity names in any case. Any other "&" stays as it stands.
String unescapeXmlText(std::string_view text);

}  // namespace quexon
