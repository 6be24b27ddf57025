#include "foundation/config/line_reader.h"

#include <charconv>

#include "foundation/log/log.h"
#include "foundation/result.h"
#include "foundation/text.h"
#include "foundation/whole_file.h"

namespace quexon {
namespace {

/// A longer line counts as several.
constexpr size_t kLongestLine = 298;

constexpr size_t kNameSize = 80;
constexpr std::string_view kAfterKey = " =,";

std::string_view takeLine(std::string_view& rest) {
  const std::string_view line = rest.substr(0, std::min(rest.find('\n'), kLongestLine));
  rest.remove_prefix(line.size());
  if (rest.starts_with('\n')) rest.remove_prefix(1);
  return line;
}

/// The last character of a header is dropped, whatever it is.
std::string_view sectionName(std::string_view header) {
  header.remove_prefix(1);
  if (!header.empty()) header.remove_suffix(1);
  return header;
}

}  // namespace

QXStatus readConfigLines(const platform::File& file, size_t valueLimit,
                         FunctionRef<QXStatus(const ConfigLine&)> take) {
  ByteBuffer content;
  if (!readWholeFile(file, content)) {
    QXlog(QX_LOG_ERROR, "Error reading config files: %d", platform::lastError());
    return QX_ERR_CONFIG_PARAMETER;
  }
  char section[kNameSize] = "";
  char key[kNameSize];
  char value[kLongestLine + 1];
  for (std::string_view rest = asText(content.bytes()); !rest.empty();) {
    const String cleaned = QXI_CleanConfigLine(takeLine(rest));
    const std::string_view line = trim(cleaned);
    if (line.starts_with('[')) {
      QXI_StrCopy(section, sectionName(line));
      QX_RETURN_IF_ERROR(take({true, section, "", ""}));
    } else if (!line.empty()) {
      const std::string_view keyText = line.substr(0, line.find_first_of(kAfterKey));
      const std::string_view valueText = trimLeft(line.substr(keyText.size()), kAfterKey);
      QXI_StrCopy(key, keyText);
      if (!QXI_StrCopy(value, valueText, std::min(valueLimit, sizeof value))) {
        QXlog(QX_LOG_ERROR, "Value for %s (%zu characters) exceeds %zu character limit", key,
              valueText.size(), valueLimit);
        return QX_ERR_CONFIG_PARAMETER;
      }
      QX_RETURN_IF_ERROR(take({false, section, key, value}));
    }
  }
  return QX_OK;
}

String QXI_CleanConfigLine(std::string_view line) {
  String cleaned(line.substr(0, line.find('#')));
  std::erase_if(cleaned, [](char c) { return !isPrintable(c); });
  return cleaned;
}

Vector<std::string_view> QXI_SplitList(std::string_view text, std::string_view separators) {
  Vector<std::string_view> pieces;
  while (!(text = trimLeft(text, separators)).empty()) {
    pieces.push_back(text.substr(0, text.find_first_of(separators)));
    text.remove_prefix(pieces.back().size());
  }
  return pieces;
}

std::optional<int32_t> leadingDecimal(std::string_view text) {
  text = trimLeft(text, " +");
  int32_t number = 0;
  const auto parsed = std::from_chars(text.data(), text.data() + text.size(), number);
  return parsed.ec == std::errc() ? std::optional(number) : std::nullopt;
}

}  // namespace quexon
