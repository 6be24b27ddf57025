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

std::string textOf(const ValueView value) { return std::string(value.text()); }

std::vector<std::string> textsOf(const ValueList& values) {
  std::vector<std::string> texts;
  for (const ValueView value : values.views()) texts.emplace_back(value.text());
  return texts;
}

ValueList& appendTexts(ValueList& values, const std::vector<std::string>& texts, bool mayPack) {
  for (const std::string& text : texts) {
    copyBytes(values.append(static_cast<uint32_t>(text.size()), mayPack).data(), asBytes(text));
  }
  return values;
}

// Packed or in nodes, a list reads alike; a change that needs a node, and an append that does not
// fit, give the packed values nodes; erasing and blanking change them where they lie.
TEST_F(LibraryTest, PackedValuesReadAndChangeAsNodesDo) {
  const std::string name(200, 'n');
  struct Case {
    const char* what;
    std::vector<std::string> texts;
  };
  const Case cases[] = {
      {"an orientation", {"1", "0", "0", "0", "1", "0"}},
      {"long values", {"-125.000000", "-125.000000", "-62.5000000000", name}},
      {"NULL values among others", {"", "a", "", "bcdefghijklmnopqrstuvwxyz"}},
      {"more than fit", std::vector<std::string>(80, "12.5")},
      {"a value too long to pack", {"1", std::string(300, 'x'), "2"}},
  };
  for (const Case& one : cases) {
    SCOPED_TRACE(one.what);
    ValueList packed;
    ValueList inNodes;
    appendTexts(packed, one.texts, true);
    appendTexts(inNodes, one.texts, false);
    ASSERT_EQ(packed.size(), one.texts.size());
    EXPECT_EQ(textsOf(packed), one.texts);
    for (size_t index = 0; index < one.texts.size(); ++index) {
      EXPECT_EQ(packed.view(index).text(), one.texts[index]);
      EXPECT_EQ(packed.view(index).item(), nullptr);
    }

    std::vector<std::string> expected = one.texts;
    packed.erase(1);
    inNodes.erase(1);
    expected.erase(expected.begin() + 1);
    packed.blank(0);
    inNodes.blank(0);
    expected[0].clear();
    EXPECT_EQ(textsOf(packed), expected);
    EXPECT_EQ(textsOf(inNodes), expected);

    appendTexts(packed, {"after"}, true);
    expected.push_back("after");
    packed.node(1).extend(1)[0] = '!';
    expected[1] += '!';
    EXPECT_EQ(textsOf(packed), expected);

    ValueList moved;
    moved.takeFrom(packed);
    EXPECT_TRUE(packed.empty());
    EXPECT_EQ(textsOf(moved), expected);
  }
}

// An erase of every packed value leaves an empty list, and the list holds nothing in the pools.
TEST_F(LibraryTest, PackedValuesOfAPositionTakeNoMemoryOfTheirOwn) {
  const uint64_t before = bytesInUse();
  ValueList position;
  appendTexts(position, {"-125.0", "-125.0", "1"}, true);
  EXPECT_EQ(bytesInUse(), before);
  for (int erased = 0; erased < 3; ++erased) position.erase(0);
  EXPECT_TRUE(position.empty());
  appendTexts(position, {"2"}, true);
  EXPECT_EQ(textsOf(position), std::vector<std::string>{"2"});
  position.clear();
  EXPECT_EQ(bytesInUse(), before);
}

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
  EXPECT_EQ(values_.view(0).bytes().data() + kBlock, values_.view(1).bytes().data());
  EXPECT_EQ(values_.view(1).bytes().data() + kBlock, values_.view(2).bytes().data());
  for (size_t index = 0; index < 3; ++index) EXPECT_EQ(textOf(values_.view(index)), block(index));

  const uint64_t shared = bytesInUse();
  // A change of one block leaves the others where they are, and the last one frees them all.
  values_.erase(1);
  EXPECT_EQ(bytesInUse(), shared);
  values_.node(0).extend(2)[0] = 'x';
  EXPECT_EQ(textOf(values_.view(0)), block(0) + 'x' + textOf(values_.view(0)).back());
  EXPECT_GT(bytesInUse(), shared);  // a copy of its own
  EXPECT_EQ(textOf(values_.view(1)), block(2));
  values_.blank(1);
  EXPECT_EQ(values_.view(1).size(), 0u);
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
