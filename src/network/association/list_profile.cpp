// Syntax lists and service lists from the applications profile.

#include <algorithm>
#include <charconv>

#include "foundation/log/log.h"
#include "foundation/text.h"
#include "message/object/transfer_syntax.h"
#include "network/association/profile_section.h"
#include "network/association/service_lists.h"

namespace quexon {
namespace {

constexpr char kGetSyntaxList[] = "QXI_GetSyntaxList";
constexpr char kGetServiceList[] = "QXI_GetServiceNumbers";

/// A section that has at least a first key and its value.
std::optional<ProfileSection> findListSection(const char* name) {
  // Two entries are the least that a list needs: the key that tells its kind and the count.
  // Anything shorter is treated like a missing section, without a log line.
  std::optional<ProfileSection> section = ProfileSection::find(name);
  if (section && section->remaining() < 2) section.reset();
  return section;
}

/// The number of entries that the section announces; 0 when that is too low (logged).
size_t readCount(ProfileSection& section, const char* name, const char* function,
                 const char* complaint) {
  const int32_t count = leadingNumber(section.next());
  if (count > 0) return count;
  QXlog_Function(function, QX_LOG_ERROR, "Trouble accessing %s", name);
  QXlog_Function(function, QX_LOG_ERROR, "|   %s", complaint);
  return 0;
}

// Reads hex bytes separated by spaces, each with or without 0x: "0x01 ff" gives the two bytes 01
// and FF. One bad token, such as "1FF", which does not fit a byte, discards the whole value.
Vector<uint8_t> ConvertHexToBuffer(const char* text) {
  Vector<uint8_t> bytes;
  for (std::string_view rest = trimLeft(text); !rest.empty();) {
    std::string_view token = rest.substr(0, rest.find(' '));
    rest = trimLeft(rest.substr(token.size()));
    if (startsWithIgnoringCase(token, "0x")) token.remove_prefix(2);
    const char* end = token.data() + token.size();
    if (std::from_chars(token.data(), end, bytes.emplace_back(), 16).ec == std::errc()) continue;
    QXlog_Function("ConvertHexToBuffer", QX_LOG_ERROR,
                   "Invalid extended negotiation, not using value: %s", text);
    return {};
  }
  return bytes;
}

// Naming a service also resets its roles, so a ROLE_ key counts only when it follows the SERVICE_
// key of the same number. An unknown name spoils the whole list.
bool setSop(Service& service, const char* name) {
  service.sop = QXI_GetSOPEntryByName(name);
  service.roles = kNoRoleSelection;
  if (!service.sop) QXlog_Function(kGetServiceList, QX_LOG_ERROR, "%s is an unknown service", name);
  return service.sop != nullptr;
}

bool setSyntaxList(Service& service, const char* name) {
  service.syntaxList = findSyntaxList(name);
  if (!service.syntaxList) QXlog(QX_LOG_ERROR, "Syntax List was not loaded");
  return service.syntaxList != nullptr;
}

bool setRole(Service& service, const char* word) {
  constexpr std::pair<std::string_view, Roles> kRoles[] = {
      {"SCU", kScuRole}, {"SCP", kScpRole}, {"BOTH", kBothRoles}};
  // The words must match exactly, capitals included. Any other word is warned about and leaves the
  // roles as they were; it does not spoil the list.
  for (const auto& [name, roles] : kRoles) {
    if (name != word) continue;
    service.roles = roles;
    return true;
  }
  QXlog_Function(kGetServiceList, QX_LOG_WARNING,
                 "Found an invalid role definition:  '%s'. Role must be SCU, SCP, or BOTH.", word);
  return true;
}

bool setExtendedInfo(Service& service, const char* text) {
  service.extendedInfo = ConvertHexToBuffer(text);
  // An invalid value has become an empty buffer by now, so the service stays in the list without
  // extended information.
  return true;
}

// One function for the plain text fields; the template argument names the field, so each use fits
// the apply pointer in the table.
template <String Service::*kField>
bool setText(Service& service, const char* text) {
  service.*kField = text;
  return true;
}

/// A key that ends in the number of a service.
struct NumberedKey {
  std::string_view prefix;
  bool (*apply)(Service&, const char* value);  ///< false spoils the list
  const char* nameWhenOutOfRange;              ///< null: it is then ignored without a word
};

/// The first prefix that matches holds.
constexpr NumberedKey kNumberedKeys[] = {
    {"EXT_NEG_INFO_", setExtendedInfo, nullptr},
    {"REL_GENERAL_", setText<&Service::relatedGeneralList>, nullptr},
    {"SERVICE_CLASS_", setText<&Service::serviceClassUid>, nullptr},
    {"SERVICE_", setSop, "service"},
    {"SYNTAX_LIST_", setSyntaxList, "syntax list"},
    {"ROLE_", setRole, "role"},
};

bool applyNumberedKey(std::string_view key, ProfileSection& section, Vector<Service>& services,
                      size_t announced) {
  const auto* row = std::ranges::find_if(
      kNumberedKeys, [&](const NumberedKey& known) { return key.starts_with(known.prefix); });
  if (row == std::end(kNumberedKeys)) return true;
  const char* value = section.next();
  const int32_t number = leadingNumber(key.substr(row->prefix.size()));
  // Numbers in the profile start at 1: SERVICE_3 fills services[2]. The upper bound is the
  // announced count, which can be larger than the vector.
  if (number >= 1 && static_cast<size_t>(number) <= announced) {
    // An entry that the section cannot reach still has its value checked; the list fails anyway.
    Service unreachable;
    const bool isHeld = static_cast<size_t>(number) <= services.size();
    return row->apply(isHeld ? services[number - 1] : unreachable, value);
  }
  // The value of a number outside the announced range is not looked at, so even an unknown name
  // there does not spoil the list.
  if (row->nameWhenOutOfRange) {
    QXlog_Function(kGetServiceList, QX_LOG_WARNING, "Found %s %s assigned in list out of range",
                   row->nameWhenOutOfRange, value);
  }
  return true;
}

uint16_t operationsLimit(const char* text) {
  // A negative number becomes a very large one and is cut to the highest limit, so the result is
  // never QX_NO_OPERATIONS_WINDOW itself.
  const auto limit = static_cast<uint32_t>(leadingNumber(text));
  return static_cast<uint16_t>(std::min<uint32_t>(limit, QX_NO_OPERATIONS_WINDOW - 1));
}

// Runs after the whole section has been read, since the keys of a service may come in any order. A
// service without a name fails the list; one without a syntax list gets the default.
bool completeServices(Vector<Service>& services) {
  for (size_t i = 0; i < services.size(); ++i) {
    if (!services[i].sop) {
      QXlog_Function(kGetServiceList, QX_LOG_ERROR, "Service name for service number %zu missing",
                     i + 1);
      return false;
    }
    if (!services[i].syntaxList) services[i].syntaxList = findSyntaxList(kDefaultSyntaxList);
  }
  return true;
}

}  // namespace

// Null stands for every failure: no such section, another kind of list, a bad count or a bad
// entry. A list is never returned with some of its syntaxes left out.
SyntaxListPtr readSyntaxList(const char* name) {
  std::optional<ProfileSection> section = findListSection(name);
  if (!section) return nullptr;
  if (section->next() != std::string_view("SYNTAXES_SUPPORTED")) {
    QXlog(QX_LOG_ERROR, "Syntax List \"%s\" is not a syntax list", name);
    return nullptr;
  }
  const size_t count = readCount(*section, name, kGetSyntaxList, "SYNTAXES_SUPPORTED must be > 1");
  if (count == 0) return nullptr;

  // Keeps the order of the profile and stops at the announced count, so entries beyond it are not
  // read.
  Vector<QX_TRANSFER_SYNTAX> syntaxes;
  while (syntaxes.size() < count) {
    const char* syntaxName = section->next();
    if (!syntaxName) {
      QXlog_Function(kGetSyntaxList, QX_LOG_ERROR, "Too few syntaxes listed for syntax list [%s]",
                     name);
      return nullptr;
    }
    const auto syntax = QXI_GetSyntaxEnumFromName(syntaxName);
    if (!syntax) {
      QXlog_Function(kGetSyntaxList, QX_LOG_ERROR, "%s is an unknown transfer syntax", syntaxName);
      return nullptr;
    }
    syntaxes.push_back(*syntax);
  }
  return share(std::make_unique<SyntaxList>(name, std::move(syntaxes)));
}

ServiceListPtr readServiceList(const char* name) {
  std::optional<ProfileSection> section = findListSection(name);
  if (!section) return nullptr;
  if (section->next() != std::string_view("SERVICES_SUPPORTED")) {
    QXlog(QX_LOG_ERROR,
          "Service List \"%s\" is not a valid service list.  SERVICES_SUPPORTED must be first item "
          "in "
          "list",
          name);
    return nullptr;
  }
  // The count must be known before the numbered keys, because it sets both the size of the vector
  // and the range that their numbers are checked against.
  const size_t count =
      readCount(*section, name, kGetServiceList, "SERVICES_SUPPORTED must be greater than 1");
  if (count == 0) return nullptr;

  // A count that the section cannot fill is refused below, and not allocated.
  Vector<Service> services(std::min(count, section->remaining() + 1));
  OperationsWindow window;
  // Two remaining entries guarantee that a key read here has a value after it, so the functions
  // below never get null; a single entry left at the end is ignored.
  while (section->remaining() >= 2) {
    const std::string_view key = section->next();
    if (key.starts_with("MAX_OPERATIONS_INVOKED")) {
      window.invoked = operationsLimit(section->next());
    } else if (key.starts_with("MAX_OPERATIONS_PERFORMED")) {
      window.performed = operationsLimit(section->next());
    } else if (!applyNumberedKey(key, *section, services, count)) {
      return nullptr;
    }
  }
  // The list is shared only once it is complete, so other code never sees one that is half filled.
  if (!completeServices(services)) return nullptr;
  return share(std::make_unique<ServiceList>(name, std::move(services), window));
}

}  // namespace quexon
