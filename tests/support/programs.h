// Running other programs, for the tests of tests/interop.
#pragma once

#include <cstdlib>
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

}  // namespace quexon::test
