// Running other programs, for the tests of tests/interop.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/library_test.h"

namespace quexon::test {

/// Runs a shell command in the working directory and gives all that it prints. An exit status other
/// than 0 fails the test.
inline std::string runProgram(const std::string& command) {
  const int status = std::system(("(" + command + ") >program.out 2>&1").c_str());
  std::string output = readFile("program.out");
  EXPECT_EQ(status, 0) << command << "\n" << output;
  return output;
}

/// The command that runs one of the Python scripts of tests/interop, to which arguments may follow.
inline std::string script(const char* name) {
  return "/usr/bin/python3 -B '" + (sourceDir() / "tests/interop" / name).string() + "'";
}

#ifdef EXAMPLES_DIR
/// The path of a tool of examples/ as this build made it.
inline std::string tool(const char* name) {
  return (std::filesystem::path(EXAMPLES_DIR) / name).string();
}
#endif

}  // namespace quexon::test
