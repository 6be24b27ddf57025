// Taking paths apart.
#pragma once

#include <cstddef>
#include <string_view>

#include "foundation/memory/containers.h"

namespace quexon {

/// The size of a configured or composed path, with its NUL.
inline constexpr size_t kPathSize = 260;

/// Joined in this order, the parts are the path again.
struct PathParts {
  std::string_view drive;      ///< "C:"; always empty where there are no drives
  std::string_view directory;  ///< with its last separator
  std::string_view name;
  std::string_view extension;  ///< with its dot
};

/// Both the slash and the backslash separate.
PathParts QXI_SplitPath(std::string_view path) noexcept;

/// Whether the path begins with a drive or a separator.
bool isAbsolutePath(std::string_view path) noexcept;

/// A path from the configuration, as the system opens it.
String nativePath(std::string_view configured);

}  // namespace quexon
