// The services profile: [SERVICE_TABLE] lists the numbers of the services, a section named by each
// number describes one, and [ITEM_TABLE] numbers the kinds of item.
#include "foundation/commands.h"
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

constexpr size_t kValueLimit = 128;

/// Far more than any META service has; keeps a damaged count from claiming all memory.
constexpr int32_t kMostIncludedServices = 4096;

// Holds copies of the key and value, because the sections are gone over several times after the
// file has been read.
struct KeyLine {
  String key;
  String value;

  bool is(std::string_view name) const { return equalsIgnoringCase(key, name); }
  // Does not match "SOP_CLASSES_INCLUDED": after "SOP_CLASS" that key goes on with "E", not with
  // an underscore.
  bool namesIncludedService() const { return startsWithIgnoringCase(key, "SOP_CLASS_"); }
};

struct ProfileSection {
  String name;
  Vector<KeyLine> lines;
};

using Sections = Vector<ProfileSection>;

struct Service {
  uint32_t number = 0;
  String name;
  String uid;
  uint32_t type = 0;
  uint32_t commandMask = 0;
  // Not tied to the size of the list below: a BASE service gets 1 here even when its list is
  // empty.
  uint32_t includedCount = 0;
  Vector<uint32_t> included;
};

/// What the block's service and item arrays point into.
struct Tables {
  // Owns the texts and lists that the pointer arrays below refer to, so it must not change once
  // publish has run.
  Vector<Service> services;
  Vector<const char*> names;
  Vector<const char*> uids;
  Vector<uint32_t> commandMasks;
  Vector<uint32_t> numbers;
  Vector<uint32_t> types;
  Vector<uint32_t> includedCounts;
  Vector<const uint32_t*> included;
  TextList itemNames;
  Vector<int32_t> itemNumbers;
};

// Must live as long as the configuration block is read, since the block holds bare pointers into
// it.
constinit LibraryState<Tables> profileTables;

Result<Sections> readSections(const platform::File& file) {
  Sections sections(1);  // The first holds what stands before any header.
  QX_RETURN_IF_ERROR(readConfigLines(file, kValueLimit, [&](const ConfigLine& line) {
    if (line.isHeader) {
      sections.push_back({line.section});
    } else {
      sections.back().lines.push_back({line.key, line.value});
    }
    return QX_OK;
  }));
  return sections;
}

// None for a negative number as well as for a text without one, so a section with such a name is
// not taken for a service.
std::optional<uint32_t> serviceNumber(std::string_view text) {
  const std::optional<int32_t> number = leadingDecimal(text);
  if (!number || *number < 0) return std::nullopt;
  return static_cast<uint32_t>(*number);
}

bool isPresent(const ProfileSection& section, const HashSet<uint32_t>& present) {
  const std::optional<uint32_t> number = serviceNumber(section.name);
  return number && present.contains(*number);
}

/// The numbers that the service table lists, and those that a listed service includes.
HashSet<uint32_t> presentNumbers(const Sections& sections) {
  // Works in two passes, because a listed service may include numbers that the table itself leaves
  // out. The result fixes how many entries readServices makes.
  HashSet<uint32_t> present;
  const auto add = [&](const KeyLine& line) {
    if (const auto number = serviceNumber(line.value)) present.insert(*number);
  };
  for (const ProfileSection& section : sections) {
    if (!equalsIgnoringCase(section.name, "SERVICE_TABLE")) continue;
    for (const KeyLine& line : section.lines) {
      // The declared count is not a service number. Without this test
      // "NUMBER_OF_SERVICES_SUPPORTED = 12" would add a service 12.
      if (!line.is("NUMBER_OF_SERVICES_SUPPORTED")) add(line);
    }
    // The first service table counts; a later section of the same name is ignored.
    break;
  }
  for (const ProfileSection& section : sections) {
    // The set grows during this pass. If 5 is listed and includes 7, a section 7 that stands after
    // section 5 has its own inclusions added too; one that stands before it has already been
    // passed over.
    if (!isPresent(section, present)) continue;
    for (const KeyLine& line : section.lines) {
      if (line.namesIncludedService()) add(line);
    }
  }
  return present;
}

/// Takes the lines of one service's section.
class ServiceReader {
 public:
  // Keeps references to the entry and to the section's name, so both must outlive the reader. The
  // count and position it tracks belong to one section, hence a new reader for each.
  ServiceReader(Service& service, const char* section) : service_(service), section_(section) {}

  // An error from the two inclusion keys ends the reading of the profile. An overlong name, an
  // unknown type or an unknown command is logged and reading goes on.
  QXStatus take(const KeyLine& line) {
    if (line.is("SOP_CLASSES_INCLUDED")) return takeIncludedCount(line);
    if (line.namesIncludedService()) return takeIncluded(line);
    if (line.is("NAME")) takeName(line.value);
    if (line.is("UID")) service_.uid = line.value;
    if (line.is("TYPE")) takeType(line.value);
    if (startsWithIgnoringCase(line.key, "COMMAND_")) takeCommand(line.value);
    return QX_OK;
  }

 private:
  void takeName(const String& name) {
    // One less than the size, for the terminating null. The comparison below then tells whether
    // anything was cut off.
    service_.name = name.substr(0, QX_SERVICE_NAME_SIZE - 1);
    if (service_.name != name) {
      QXlog(QX_LOG_WARNING, "Service name:  %s is too big.  Truncating to:  %s", name.c_str(),
            service_.name.c_str());
    }
  }

  void takeType(const String& type) {
    if (equalsIgnoringCase(type, "META")) {
      service_.type = QX_SERVICE_META;
      // TYPE may stand before or after SOP_CLASSES_INCLUDED. With a count of 3, TYPE first gives 0
      // here and takeIncludedCount sets 3 later; TYPE last finds three entries already in the
      // list.
      service_.includedCount = static_cast<uint32_t>(service_.included.size());
      return;
    }
    if (!equalsIgnoringCase(type, "BASE")) {
      QXlog(QX_LOG_WARNING, "Invalid type code \"%s\" in [%s] section, using BASE.", type.c_str(),
            section_);
    }
    service_.type = QX_SERVICE_BASE;
    service_.includedCount = 1;
  }

  // Adds one bit to the mask, so the order of the command lines and repeated names make no
  // difference. The number in the key is not looked at.
  void takeCommand(const String& name) {
    if (const std::optional<uint32_t> bit = QXI_CommandNameToBit(name)) {
      service_.commandMask |= *bit;
    } else {
      QXlog(QX_LOG_WARNING, "Invalid command (%s) ignored in [%s] section", name.c_str(), section_);
    }
  }

  QXStatus takeIncludedCount(const KeyLine& line) {
    // A value without a number counts as 0, which is accepted and gives an empty list.
    const int32_t count = leadingDecimal(line.value).value_or(0);
    if (count < 0 || count > kMostIncludedServices) {
      QXlog(QX_LOG_ERROR, "Invalid value for %s = %s", line.key.c_str(), line.value.c_str());
      return QX_ERR_CONFIG_PARAMETER;
    }
    // Makes all the entries at once, filled with 0, so the list has the declared length even when
    // fewer SOP_CLASS_ lines follow.
    service_.included.assign(count, 0);
    service_.includedCount = count;
    hasCount_ = true;
    // A repeated count line starts the list afresh.
    nextIncluded_ = 0;
    return QX_OK;
  }

  QXStatus takeIncluded(const KeyLine& line) {
    // The list has no length before the count line, so the count must come first in the section.
    if (!hasCount_) {
      QXlog(QX_LOG_ERROR, "Invalid Placement of \"%s = %s\"", line.key.c_str(), line.value.c_str());
      return QX_ERR_CONFIG_PARAMETER;
    }
    // Entries are filled in the order of the lines, whatever number the key bears. With a count of
    // 2, a third line is dropped; with a single line the second entry stays 0.
    if (nextIncluded_ < service_.included.size()) {
      service_.included[nextIncluded_++] = serviceNumber(line.value).value_or(0);
    }
    return QX_OK;
  }

  Service& service_;
  const char* section_;
  bool hasCount_ = false;
  size_t nextIncluded_ = 0;
};

/// In the order of their sections; a number without a section leaves an empty entry at the end.
Result<Vector<Service>> readServices(const Sections& sections) {
  const HashSet<uint32_t> present = presentNumbers(sections);
  // Sized once and not resized, which keeps the reference held by the reader valid. There are
  // enough places, as a place is given out just for numbers in the set.
  Vector<Service> services(present.size());
  HashMap<uint32_t, size_t> places;
  for (const ProfileSection& section : sections) {
    // A section without lines takes no place, so its number is left among the empty entries at the
    // end.
    if (section.lines.empty() || !isPresent(section, present)) continue;
    const uint32_t number = *serviceNumber(section.name);
    const size_t nextPlace = places.size();
    // A repeated section returns to the place its number already has: sections 3, 1, 3 use places
    // 0, 1, 0, and the later lines overwrite or add to the earlier ones.
    Service& service = services[places.try_emplace(number, nextPlace).first->second];
    service.number = number;
    ServiceReader reader(service, section.name.c_str());
    for (const KeyLine& line : section.lines) QX_RETURN_IF_ERROR(reader.take(line));
  }
  return services;
}

// Reads every item table, unlike the service table, and takes the count from the lines found. It
// appends, so the item lists must be empty beforehand.
void readItems(const Sections& sections, Tables& tables) {
  for (const ProfileSection& section : sections) {
    if (!equalsIgnoringCase(section.name, "ITEM_TABLE")) continue;
    for (const KeyLine& line : section.lines) {
      if (line.is("NUMBER_OF_ITEMS_SUPPORTED")) continue;
      tables.itemNames.add(line.key);
      tables.itemNumbers.push_back(leadingDecimal(line.value).value_or(0));
    }
  }
}

// Turns the services into parallel arrays: the same place in each describes the same service. The
// arrays are appended to and must start out empty.
void publish(Tables& tables, ConfigBlock& block) {
  for (const Service& service : tables.services) {
    tables.names.push_back(service.name.c_str());
    tables.uids.push_back(service.uid.c_str());
    tables.commandMasks.push_back(service.commandMask);
    tables.numbers.push_back(service.number);
    tables.types.push_back(service.type);
    tables.includedCounts.push_back(service.includedCount);
    tables.included.push_back(service.included.data());
  }
  block.serviceCount = static_cast<uint32_t>(tables.services.size());
  // Array addresses are taken after the loop, since an array may move while it grows.
  block.serviceNames = tables.names.data();
  block.serviceUids = tables.uids.data();
  block.serviceCommandMasks = tables.commandMasks.data();
  block.serviceNumbers = tables.numbers.data();
  block.serviceTypes = tables.types.data();
  block.includedCounts = tables.includedCounts.data();
  block.includedServices = tables.included.data();
  block.itemCount = tables.itemNames.size();
  block.itemNames = tables.itemNames.data();
  block.itemNumbers = tables.itemNumbers.data();
}

}  // namespace

QXStatus QXI_ReadServicesProfile(const platform::File& file) {
  QX_ASSIGN_OR_RETURN(const Sections sections, readSections(file));
  Tables& tables = *profileTables;
  // The services must reach their final home before publish takes pointers to their texts. A
  // failure up to here returns with the block untouched.
  QX_ASSIGN_OR_RETURN(tables.services, readServices(sections));
  readItems(sections, tables);
  publish(tables, currentConfig());
  return QX_OK;
}

}  // namespace quexon
