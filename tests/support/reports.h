// Structured reports, for tests. A failure fails the test.
#pragma once

#include <cstdint>
#include <string>

namespace quexon::test {

/// The root of a Comprehensive 3D SR without content.
int32_t createReport();

/// Adds one item of every value type to an empty report, and a by-reference item.
void addEveryValueType(int32_t root);

/// All that the QX_SRH_ calls read of a tree: a line for each node, which begins with its location.
std::string describeReport(int32_t root);

}  // namespace quexon::test
