/*
 * Logs the configuration in force, laid out like the files it can be read from: a heading with the
 * path, section names, then "key = value" lines. The values come from the configuration block and
 * its accessors, not from reading the files again. Start-up and system settings are driven by the
 * key tables, so a new row there shows up without a change here. The remote applications are kept
 * as a flat list of texts, which is taken apart from front to back.
 */
#include "foundation/config/settings_dump.h"

#include "foundation/commands.h"
#include "foundation/config/block.h"
#include "foundation/config/keys.h"
#include "foundation/config/line_reader.h"
#include "foundation/log/log.h"
#include "foundation/services.h"
#include "foundation/text.h"
#include "foundation/version.h"

namespace quexon {
namespace {

constexpr uint16_t kLevel = QX_LOG_T6;

using Texts = std::span<const char* const>;

void dumpText(const char* name, const char* text) { QXlog(kLevel, "|  %s = %s", name, text); }
void dumpNumber(const char* name, int32_t number) { QXlog(kLevel, "|  %s = %d", name, number); }
// Pads with zeros to four digits: 7 is logged as 0007, while 12345 is logged in full.
void dumpNumbered(const char* name, int32_t number) {
  QXlog(kLevel, "|  %s = %4.4d", name, number);
}
void dumpFileHeading(QX_STRING_KEY path) {
  QXlog(kLevel, "=== %s ===", configString(path).c_str());
}

// Goes through the tables by type of value, so the lines of a section are grouped as int, string,
// long and bool, not in the order of a file.
void dumpKeys(Section section) {
  for (const auto& row : kIntKeys) {
    if (row.section == section) dumpNumber(row.name, configInt(row.key));
  }
  for (const auto& row : kStringKeys) {
    if (row.section == section) dumpText(row.name, configString(row.key).c_str());
  }
  for (const auto& row : kLongKeys) {
    if (row.section == section) dumpNumber(row.name, configLong(row.key));
  }
  for (const auto& row : kBoolKeys) {
    // Hidden bool keys are left out of the log.
    if (row.section == section && !row.hidden)
      dumpText(row.name, configBool(row.key) ? "Yes" : "No");
  }
}

// Words come in the order of the table, whatever order was configured: the bits for screen and
// file give "File, Screen". No known bit gives an empty text.
String destinationWords(uint32_t destinations) {
  constexpr std::pair<uint32_t, const char*> kWords[] = {{QX_LOG_OFF, "Off"},
                                                         {QX_LOG_TO_FILE, "File"},
                                                         {QX_LOG_TO_MEMORY, "Mem"},
                                                         {QX_LOG_TO_SCREEN, "Screen"}};
  String words;
  for (const auto& [bit, word] : kWords) {
    if (destinations & bit) words.append(words.empty() ? "" : ", ").append(word);
  }
  return words;
}

void dumpStartupFile() {
  QXlog(kLevel, "=== HALVO_INI ===");
  QXlog(kLevel, "[%s]", kSectionNames[0]);
  // These paths have a table of their own, which dumpKeys does not visit.
  for (const auto& row : kProfilePathKeys) dumpText(row.name, configString(row.key).c_str());
  dumpKeys(Section::Startup);
  for (size_t kind = 0; kind < QX_LOG_KIND_COUNT; ++kind) {
    dumpText(kLogKindNames[kind], destinationWords(configLogDestinations(kind)).c_str());
  }
}

void dumpSystemProfile() {
  dumpFileHeading(QUEXON_3_PROFILE);
  // The section's value doubles as its index in kSectionNames, so both must keep the same order. A
  // section added at the end of the names is dumped without a change here.
  for (auto section = size_t(Section::Assoc); section < std::size(kSectionNames); ++section) {
    QXlog(kLevel, "[%s]", kSectionNames[section]);
    dumpKeys(static_cast<Section>(section));
  }
}

void dumpService(const SopObj& service) {
  QXlog(kLevel, "[%4.4u]", service.number);
  dumpText("NAME", service.name);
  dumpText("UID", service.uid);
  dumpText("TYPE", service.isMeta ? "META" : "BASE");
  // The numbers in the keys are counted anew from 1 and need not be those written in the profile.
  int count = 0;
  if (service.isMeta) {
    dumpNumber("SOP_CLASSES_INCLUDED", static_cast<int32_t>(service.included.size()));
    for (const uint32_t number : service.included)
      QXlog(kLevel, "|  SOP_CLASS_%d = %4.4u", ++count, number);
    return;
  }
  // Shifting the highest bit out leaves 0, which ends the loop after 32 rounds.
  for (uint32_t bit = 1; bit != 0; bit <<= 1) {
    // For a bit that is not set this asks for the name of 0; the loop relies on getting null for
    // it.
    const char* command = commandNameOfBit(service.commandMask & bit);
    if (command) QXlog(kLevel, "|  COMMAND_%d = %s", ++count, command);
  }
}

void dumpServicesProfile() {
  const ConfigBlock& block = currentConfig();
  dumpFileHeading(QUEXON_3_SERVICES);
  QXlog(kLevel, "[SERVICE_TABLE]");
  dumpNumber("NUMBER_OF_SERVICES_SUPPORTED", block.serviceCount);
  for (uint32_t place = 0; place < block.serviceCount; ++place) {
    const SopObj service = configuredService(place);
    dumpNumbered(service.name, service.number);
  }
  // A second pass, so that the whole table stands before the first service's section, as in the
  // profile.
  for (uint32_t place = 0; place < block.serviceCount; ++place)
    dumpService(configuredService(place));
  QXlog(kLevel, "[ITEM_TABLE]");
  dumpNumber("NUMBER_OF_ITEMS_SUPPORTED", block.itemCount);
  for (uint32_t place = 0; place < block.itemCount; ++place) {
    const ConfiguredItem item = configuredItem(place);
    dumpNumbered(item.name, item.number);
  }
}

/// Takes the first text off the list; the empty text at its end.
const char* takeText(Texts& texts) {
  if (texts.empty()) return "";
  const char* text = texts.front();
  texts = texts.subspan(1);
  return text;
}

bool isRemoteApplicationKey(std::string_view text) {
  return equalsIgnoringCase(text, "PORT_NUMBER") || equalsIgnoringCase(text, "HOST_NAME") ||
         equalsIgnoringCase(text, "SERVICE_LIST");
}

/// Any other text of a list is a syntax, which is kept without its key.
bool isListKey(std::string_view text) {
  constexpr const char* kPrefixes[] = {"SYNTAX_LIST_", "SERVICE_", "REL_GENERAL_", "ROLE_"};
  return findRow(kPrefixes,
                 [&](const char* prefix) { return startsWithIgnoringCase(text, prefix); });
}

// Expects the count as the next text, and logs it without using it: the list runs up to the next
// text that begins with "[" or to the end.
void dumpList(const char* countKey, Texts& texts) {
  QXlog(kLevel, "%s = %d", countKey, leadingDecimal(takeText(texts)).value_or(0));
  int syntaxes = 0;
  // The test for an empty list must come first, as front() needs an element.
  while (!texts.empty() && texts.front()[0] != '[') {
    // Taken before the log call, because the order in which a call's arguments are evaluated is
    // not fixed, and the key must come off before its value.
    const char* text = takeText(texts);
    if (isListKey(text)) {
      QXlog(kLevel, "%s = %s", text, takeText(texts));
    } else {
      // After the count, the texts "SERVICE_1", "A", "x", "y" give SERVICE_1 = A, SYNTAX_1 = x and
      // SYNTAX_2 = y.
      QXlog(kLevel, "SYNTAX_%d = %s", ++syntaxes, text);
    }
  }
}

void dumpApplicationsProfile() {
  dumpFileHeading(QUEXON_3_APPLICATIONS);
  // Ends because each round takes at least one text off the list.
  for (Texts texts = applicationsProfile(); !texts.empty();) {
    const char* text = takeText(texts);
    if (text[0] == '[') {
      QXlog(kLevel, "%s", text);
    } else if (isRemoteApplicationKey(text)) {
      QXlog(kLevel, "%s = %s", text, takeText(texts));
    } else {
      // Whatever is neither a section nor a single-value key is taken for the count key of a list.
      dumpList(text, texts);
    }
  }
}

}  // namespace

void QXI_DumpSettings() {
  logVersion(kLevel);
  dumpStartupFile();
  dumpSystemProfile();
  dumpServicesProfile();
  dumpApplicationsProfile();
}

}  // namespace quexon
