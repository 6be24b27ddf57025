// Where the tests find their data.
#pragma once

#include <filesystem>

namespace quexon::test {

/// The folder of the shipped start-up file, profiles, dictionary and definitions.
std::filesystem::path shippedDir();

/// The same files compiled from the small tables of tests/data/fixture.
std::filesystem::path fixtureDir();

/// The root of the source tree.
std::filesystem::path sourceDir();

}  // namespace quexon::test
