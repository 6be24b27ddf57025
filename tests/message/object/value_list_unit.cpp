#include "message/object/value_list.h"

#include "support/encoded.h"
#include "support/library_test.h"

namespace quexon::test {
namespace {

uint64_t bytesInUse() {
  uint64_t total = 0, inUse = 0, trueBytes = 0;
  EXPECT_OK(QX_Report_Memory_Ex(&total, &inUse, &trueBytes));
  return trueBytes;
}

std::string textOf(const ValueObj& node) { return std::string(node.text()); }

class AdjacentBlocks : public LibraryTest {
 protected:
  // Large enough to be heap blocks of their own, which the report counts exactly.
  static constexpr uint32_t kBlock = 40000;

  AdjacentBlocks() {
    const MutableBytes room = values_.appendAdjacent(std::vector<uint32_t>{kBlock, kBlock, 3});
    copyBytes(room.data(), asBytes(pattern_));
  }

  std::string block(size_t index) const {
    return pattern_.substr(index * kBlock, index < 2 ? kBlock : 3);
  }

  const std::string pattern_ = patternOf(2 * kBlock + 3);
  ValueList values_;
};

TEST_F(AdjacentBlocks, LieOneAfterAnotherAndAreFreedWithTheLastOfThem) {
  ASSERT_EQ(values_.size(), 3u);
  EXPECT_EQ(values_[0].bytes().data() + kBlock, values_[1].bytes().data());
  EXPECT_EQ(values_[1].bytes().data() + kBlock, values_[2].bytes().data());
  for (size_t index = 0; index < 3; ++index) EXPECT_EQ(textOf(values_[index]), block(index));

  const uint64_t shared = bytesInUse();
  // A change of one block leaves the others where they are, and the last one frees them all.
  values_.erase(1);
  EXPECT_EQ(bytesInUse(), shared);
  values_[0].extend(2)[0] = 'x';
  EXPECT_EQ(textOf(values_[0]), block(0) + 'x' + textOf(values_[0]).back());
  EXPECT_GT(bytesInUse(), shared);  // a copy of its own
  EXPECT_EQ(textOf(values_[1]), block(2));
  values_.blank(1);
  EXPECT_EQ(values_[1].size(), 0u);
  EXPECT_LT(bytesInUse(), shared - kBlock / 2);
  values_.clear();

  // Moved to another list, they go with their nodes.
  ValueList moved;
  moved.appendAdjacent(std::vector<uint32_t>{kBlock, kBlock});
  const uint64_t withMoved = bytesInUse();
  values_.takeFrom(moved);
  EXPECT_EQ(values_.size(), 2u);
  EXPECT_EQ(bytesInUse(), withMoved);
  values_.clear();
  EXPECT_LT(bytesInUse(), withMoved - 2 * kBlock);
}

}  // namespace
}  // namespace quexon::test
