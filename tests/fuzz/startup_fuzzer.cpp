// Reads hostile text as the start-up file and the three profiles, as an initialization does, and
// then uses what they say: the service table, the remote applications and the service and syntax
// lists. The four texts are separated by form feeds.
//
// Each input starts from a library initialized on a blank block of the application's, which
// leaves the library's own block and profile tables unused, as at the start of an initialization.
// The log stays off meanwhile: hostile settings must not choose the files that the fuzzer writes.
#include <algorithm>
#include <new>
#include <string>
#include <string_view>

#include "foundation/config/block.h"
#include "foundation/config/config.h"
#include "foundation/config/loader.h"
#include "foundation/log/log.h"
#include "foundation/services.h"
#include "fuzz/fuzzing.h"
#include "network/association/remote_applications.h"
#include "network/association/service_lists.h"

using quexon::test::require;

namespace {

constexpr char kSeparator = '\f';
constexpr char kInputFile[] = "startup_fuzzer.input";

using Reader = QXStatus (*)(const quexon::platform::File&);
constexpr Reader kReaders[] = {quexon::QXI_ReadStartupFile, quexon::QXI_ReadSystemProfile,
                               quexon::QXI_ReadServicesProfile,
                               quexon::QXI_ReadApplicationsProfile};

void readAsFile(std::string_view text, Reader reader) {
  quexon::test::writeInputFile(kInputFile, reinterpret_cast<const uint8_t*>(text.data()),
                               text.size());
  quexon::platform::File input;
  require(input.open(kInputFile, quexon::platform::OpenMode::Read), "the input file again");
  reader(input);
}

/// Asks for every section of the applications profile as an application and as both kinds of
/// list, as opening an association would.
void useApplicationsProfile() {
  for (const std::string_view line : quexon::applicationsProfile()) {
    if (line.size() < 2 || line.front() != '[' || line.back() != ']') continue;
    const std::string name(line.substr(1, line.size() - 2));
    (void)quexon::findRemoteApplication({name.c_str(), nullptr, nullptr, nullptr});
    (void)quexon::readServiceList(name.c_str());
    (void)quexon::readSyntaxList(name.c_str());
  }
}

ConfigBlock* QX_CALL blankBlock() {
  static ConfigBlock block = [] {
    ConfigBlock blank{};
    for (uint32_t& destinations : blank.logDestinations) destinations = QX_LOG_OFF;
    return blank;
  }();
  return &block;
}

/// Without services the initialization answers a status, but the library stands.
void restartOnBlankBlock() {
  QX_Library_Release();
  require(QX_Library_Initialization(blankBlock, nullptr, nullptr) == QX_ERR_CONFIG_PARAMETER,
          "initialization without services");
  quexon::setLogReady(false);
  quexon::useDefaultConfig();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  restartOnBlankBlock();
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  try {
    for (const Reader reader : kReaders) {
      const std::string_view text = rest.substr(0, rest.find(kSeparator));
      rest.remove_prefix(std::min(rest.size(), text.size() + 1));
      readAsFile(text, reader);
    }
    quexon::QXI_BuildServiceTable();
    useApplicationsProfile();
  } catch (const std::bad_alloc&) {
    // As the initialization, which answers a status for it.
  }
  return 0;
}
