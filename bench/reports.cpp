// Structured-report trees: built, dissolved into a message, built again from it, and freed. Where
// the cost is linear in the nodes, both sizes of a shape give one rate (below 50,000 nodes, a tree
// fits the caches, and is faster).
#include <vector>

#include "harness.h"

namespace quexon::bench {
namespace {

/// Each node below the one `fanOut` places before it in order, so that a fan-out of 1 makes a
/// chain, and one of the node count makes every node a child of the root.
void treeLife(benchmark::State& state, int nodes, int fanOut) {
  for (auto _ : state) {
    int32_t message = -1;
    int32_t root = -1;
    REQUIRE_OK(QX_Open_Empty_Message(&message));
    REQUIRE_OK(QX_SR_Add_Root(message, &root));
    std::vector<int32_t> made = {root};
    made.reserve(nodes + 1);
    for (int index = 1; index <= nodes; ++index) {
      int32_t item = -1;
      REQUIRE_OK(QX_Open_Empty_Item(&item));
      REQUIRE_OK(QX_SR_Add_Child(made[(index - 1) / fanOut], item));
      made.push_back(item);
    }
    REQUIRE_OK(QX_SR_To_Message(root));
    REQUIRE_OK(QX_Message_To_SR(root));
    REQUIRE_OK(QX_SRH_Free_SR(root));
  }
  reportRate(state, nodes, "nodes/s");
}

WORKLOAD("report-50k-wide", treeLife, 50'000, 50'000);
WORKLOAD("report-200k-wide", treeLife, 200'000, 200'000);
WORKLOAD("report-50k-by-4", treeLife, 50'000, 4);
WORKLOAD("report-200k-by-4", treeLife, 200'000, 4);
WORKLOAD("report-50k-chain", treeLife, 50'000, 1);
WORKLOAD("report-200k-chain", treeLife, 200'000, 1);

}  // namespace
}  // namespace quexon::bench
