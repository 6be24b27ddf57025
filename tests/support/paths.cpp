/*
 * Turns three macros, which must be defined at compilation, into paths.
 */
#include "support/paths.h"

namespace quexon::test {

std::filesystem::path shippedDir() { return SHIPPED_DIR; }
std::filesystem::path fixtureDir() { return FIXTURE_DIR; }
std::filesystem::path sourceDir() { return SOURCE_DIR; }

}  // namespace quexon::test
