#include "foundation/path.h"

#include <algorithm>

#include "platform/file.h"

namespace quexon {
namespace {

constexpr std::string_view kSeparators = "/\\";

}  // namespace

PathParts QXI_SplitPath(std::string_view path) noexcept {
  const auto take = [&path](size_t count) {
    const std::string_view taken = path.substr(0, count);
    path.remove_prefix(taken.size());
    return taken;
  };
  PathParts parts;
  parts.drive = take(platform::driveLength(path));
  parts.directory = take(path.find_last_of(kSeparators) + 1);
  parts.name = take(path.rfind('.'));
  parts.extension = path;
  return parts;
}

bool isAbsolutePath(std::string_view path) noexcept {
  return platform::driveLength(path) > 0 || path.find_first_of(kSeparators) == 0;
}

String nativePath(std::string_view configured) {
  String path(configured);
  platform::useNativeSeparators(path);
  return path;
}

}  // namespace quexon
