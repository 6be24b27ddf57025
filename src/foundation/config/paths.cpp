/*
 * Locates the start-up file, opens it and records its directory, which stands for QX3INIDIR in
 * configured paths. A path given beforehand wins over the HALVO_INI variable, which wins over a
 * search. The directory is recorded after a successful open, so paths that name QX3INIDIR have to
 * be expanded later than that. Expansion has two forms: one also accepts environment variables and
 * can fail, the other replaces QX3INIDIR alone and falls back to the text it was given.
 */
#include "foundation/config/paths.h"

#include <memory>
#include <string>

#include "foundation/config/line_reader.h"
#include "foundation/library_state.h"
#include "foundation/log/log.h"
#include "foundation/path.h"
#include "foundation/text.h"
#include "platform/process.h"

namespace quexon {
namespace {

// Leaves room for the terminating null in a buffer of kPathSize.
constexpr size_t kLongestPath = kPathSize - 1;
constexpr const char* kStartupFileName = "halvo.ini";
constexpr std::string_view kIniDirName = "QX3INIDIR";
constexpr std::string_view kIniDirMacros[] = {"%QX3INIDIR%", "$(QX3INIDIR)"};

/// On the plain heap, since it is given before there are pools.
std::unique_ptr<const std::string> givenStartupFile;

/// The absolute directory of the start-up file, with its last separator; empty when none was read.
constinit LibraryState<String> iniDir;

String workingDirectory() {
  char directory[kPathSize] = "";
  return platform::workingDirectory(directory) ? directory : "";
}

String joined(std::string_view directory, std::string_view name) {
  String path(directory);
  if (!path.ends_with(platform::kPathSeparator)) path += platform::kPathSeparator;
  return path.append(name);
}

// For a bare "halvo.ini" opened in /srv/app the directory part is empty, and joined supplies the
// separator: "/srv/app/".
void QXI_SetIniDir(std::string_view startupFile) {
  const PathParts parts = QXI_SplitPath(startupFile);
  String directory = String(parts.drive).append(parts.directory);
  if (!isAbsolutePath(startupFile)) {
    // Where the working directory is too long to be had, the relative path still serves.
    const String base = workingDirectory();
    if (!base.empty()) directory = joined(base, directory);
  }
  // QX3INIDIR then stays empty, and the paths below it are relative to the working directory.
  if (directory.size() > kLongestPath) {
    QXlog(QX_LOG_WARNING, "File name length exceeds the limit");
    return;
  }
  *iniDir = std::move(directory);
}

// Expects a directory that ends with its separator, as iniDir does, so one leading separator of
// the name is dropped: "/srv/app/" and "/dict.txt" give "/srv/app/dict.txt".
std::optional<String> QXI_JoinPath(std::string_view directory, std::string_view name) {
  if (name.starts_with('/') || name.starts_with('\\')) name.remove_prefix(1);
  if (directory.size() + name.size() <= kLongestPath) return String(directory).append(name);
  QXlog(QX_LOG_WARNING, "File name length exceeds the limit");
  return std::nullopt;
}

std::optional<String> afterVariable(const String& name, std::string_view rest) {
  const std::string_view value = textOrEmpty(platform::environmentVariable(name.c_str()));
  if (value.empty()) {
    QXlog(QX_LOG_ERROR, "Unable to retrieve environment variable  %s\n", name.c_str());
    return std::nullopt;
  }
  // Nothing is put between the two parts: "/data" and "/tmp" give "/data/tmp". A result that is
  // too long is refused without a log line here.
  if (value.size() + rest.size() > kLongestPath) return std::nullopt;
  return String(value).append(rest);
}

String searchForStartupFile() {
  if (platform::QXI_FileExists(kStartupFileName)) return kStartupFileName;
  const std::string_view searchPath = textOrEmpty(platform::environmentVariable("PATH"));
  for (const auto directory : QXI_SplitList(searchPath, {&platform::kPathListSeparator, 1})) {
    String candidate = joined(directory, kStartupFileName);
    if (platform::QXI_FileExists(candidate.c_str())) return candidate;
  }
  // The last resort is not checked for existence; the open in QXI_FindHalvoINI decides. With an
  // empty drive this names the root directory.
  return joined(QXI_SplitPath(workingDirectory()).drive, kStartupFileName);
}

std::optional<String> startupFileName() {
  // A given path that cannot be expanded ends the matter: neither the variable nor the search is
  // tried.
  if (givenStartupFile) return QXI_ExpandPath(*givenStartupFile);
  if (const char* named = platform::environmentVariable("HALVO_INI")) return named;
  return searchForStartupFile();
}

}  // namespace

void setStartupFilePath(const char* path) {
  givenStartupFile.reset();
  if (path) givenStartupFile = std::make_unique<std::string>(path);
}

// Failures are not logged: without a start-up file there is no log.
bool QXI_FindHalvoINI(platform::File& file) {
  const std::optional<String> name = startupFileName();
  if (!name) return false;
  const String path = nativePath(name->substr(0, kLongestPath));
  if (!file.open(path.c_str(), platform::OpenMode::Read)) return false;
  QXI_SetIniDir(path);
  return true;
}

std::optional<String> QXI_ExpandPath(std::string_view text) {
  if (text.find('%') == text.npos && text.find("$(") == text.npos) return String(text);
  // "%DATA%/tmp" gives the pieces "DATA" and "/tmp", a name and the rest. A third piece, as in
  // "%DATA%/%X%", makes the text fail below.
  const Vector<std::string_view> pieces = QXI_SplitList(text, "%$()");
  if (pieces.empty()) return std::nullopt;
  const std::string_view rest = pieces.size() > 1 ? pieces[1] : "";
  auto path = pieces[0] == kIniDirName ? QXI_JoinPath(*iniDir, rest)
                                       : afterVariable(String(pieces[0]), rest);
  if (path && pieces.size() > 2) {
    QXlog(QX_LOG_ERROR, "Too many environment variables found in  %s\n", path->c_str());
    return std::nullopt;
  }
  return path;
}

String QXI_ExpandIniDirPath(std::string_view value) {
  for (const std::string_view macro : kIniDirMacros) {
    if (!value.starts_with(macro)) continue;
    // If the joined path is too long, the loop runs out and the value is returned below, cut to
    // the limit, with its macro still in place.
    if (const auto path = QXI_JoinPath(*iniDir, value.substr(macro.size())))
      return nativePath(*path);
  }
  return nativePath(value.substr(0, kLongestPath));
}

}  // namespace quexon
