// The applications profile, which is kept as a list of texts for the network layer to search.
#include "foundation/config/block.h"
#include "foundation/config/line_reader.h"
#include "foundation/config/loader.h"
#include "foundation/config/text_list.h"
#include "foundation/library_state.h"
#include "foundation/log/log.h"
#include "foundation/result.h"
#include "foundation/text.h"

namespace quexon {
namespace {

constexpr size_t kValueLimit = 80;

constinit LibraryState<TextList> profileTexts;

String headerText(const char* section) {
  std::string_view name = trim(section);
  if (name.empty()) {
    QXlog(QX_LOG_WARNING, "Invalid section in application configuration: %s", section);
    name = section;
  }
  return String("[").append(name).append("]");
}

bool namesSyntax(std::string_view key) {
  return startsWithIgnoringCase(key, "SYNTAX_") && !startsWithIgnoringCase(key, "SYNTAX_LIST_");
}

}  // namespace

QXStatus QXI_ReadApplicationsProfile(const platform::File& file) {
  TextList& texts = *profileTexts;
  const QXStatus read = readConfigLines(file, kValueLimit, [&](const ConfigLine& line) {
    if (line.isHeader) {
      texts.add(headerText(line.section));
    } else {
      if (!namesSyntax(line.key)) texts.add(line.key);
      texts.add(line.value);
    }
    return QX_OK;
  });
  // Also after a damaged line: the block keeps what was read, and must not point where the list
  // was before it grew.
  currentConfig().applications = texts.data();
  return read;
}

}  // namespace quexon
