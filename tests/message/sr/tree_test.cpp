/*
 * Checks that an SR tree and the content sequences of its nodes stay in step while nodes are
 * added, deleted, freed, or turned into a message and back. The cases start from the same tree of
 * eight nodes and look at it in three ways: walk goes by the child cursors, itemsOf reads the
 * content attribute, and locationOf shows the numbering. The cursors outlive a call, so the order
 * of adds, walks and deletions within a case is part of what it checks.
 */
#include "support/values.h"

namespace quexon::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

constexpr uint32_t kContent = QX_ATT_CONTENT_SEQUENCE;

int32_t newRoot() {
  int32_t root = 0;
  EXPECT_OK(QX_SR_Add_Root(openEmptyMessage(), &root));
  return root;
}

int32_t addNode(int32_t parent) {
  const int32_t item = openEmptyItem();
  EXPECT_OK(QX_SR_Add_Child(parent, item));
  return item;
}

// Gives a failed status as "<number>", so one string comparison covers both outcomes. The size
// goes to the library unchecked and must not exceed the 200 bytes of the buffer.
std::string locationOf(int32_t node, int32_t size = 200) {
  char location[200] = "";
  const QXStatus status = QX_SR_Get_Location(node, size, location);
  return status == QX_OK ? location : "<" + std::to_string(status) + ">";
}

/// The children from where `step` starts.
std::vector<int32_t> walk(int32_t node,
                          decltype(&QX_SR_Get_First_Child) step = QX_SR_Get_First_Child) {
  std::vector<int32_t> children;
  // The given step serves the first round alone; later rounds go on from the cursor. Passing
  // QX_SR_Get_Next_Child therefore shows where earlier calls left that cursor.
  for (int isLast = 0; !isLast; step = QX_SR_Get_Next_Child) {
    int32_t child = -1;
    const QXStatus status = step(node, &child, &isLast);
    EXPECT_OK(status);
    if (status != QX_OK) break;
    // A childless node answers QX_OK with child 0, which is no id and is left out.
    if (child != 0) children.push_back(child);
  }
  return children;
}

/// A root with the children a to d, of which b has the children b1 and b2, and c has c1.
class SrTree : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    root = newRoot();
    for (int32_t* child : {&a, &b, &c, &d}) *child = addNode(root);
    b1 = addNode(b);
    b2 = addNode(b);
    c1 = addNode(c);
  }

  int32_t root, a, b, c, d, b1, b2, c1;
};

TEST_F(SrTree, WalksFollowTheCursors) {
  // Adding moved the cursor of the root to the newest child, so d is all that is left to walk.
  EXPECT_THAT(walk(root, QX_SR_Get_Next_Child), ElementsAre(d));
  EXPECT_THAT(walk(root), ElementsAre(a, b, c, d));
  EXPECT_THAT(walk(root, QX_SR_Get_Next_Child), IsEmpty());
  EXPECT_THAT(walk(a), IsEmpty());
  int32_t found = 0;
  EXPECT_OK(QX_SR_Get_Root(b2, &found));
  EXPECT_EQ(found, root);
  // The cursor stood at the end after the full walk; after QX_SR_Get_Root the same call starts at
  // a again.
  EXPECT_THAT(walk(root, QX_SR_Get_Next_Child), ElementsAre(a, b, c, d));

  ASSERT_OK(QX_SR_Delete_Child(c1));
  // Without the deletion under c this walk would give b2, the last child added to b.
  EXPECT_THAT(walk(b, QX_SR_Get_Next_Child), IsEmpty());
  EXPECT_THAT(walk(b), ElementsAre(b1, b2));
}

TEST_F(SrTree, ADeletionFreesTheSubtreeAndRenumbers) {
  EXPECT_EQ(locationOf(c1), "1.3.1");
  // Five bytes hold four characters and the terminator, so "1.3.1" is cut to "1.3." and the status
  // is still QX_OK.
  EXPECT_EQ(locationOf(c1, 5), "1.3.");
  ASSERT_OK(QX_SR_Delete_Child(b));
  EXPECT_FALSE(isOpen(b) || isOpen(b2));
  EXPECT_THAT(itemsOf(root, kContent), ElementsAre(a, c, d));
  EXPECT_THAT(walk(root), ElementsAre(a, c, d));
  // With b gone, c moves from 1.3 to 1.2 and takes c1 along to 1.2.1.
  EXPECT_EQ(locationOf(addNode(c1)), "1.2.1.1");
  EXPECT_EQ(locationOf(addNode(root)), "1.4");
  EXPECT_EQ(locationOf(d, -1), "1.3");
}

TEST_F(SrTree, WrongIdsChangeNothing) {
  int32_t number = 0;
  int isLast = 0;
  const int32_t loose = openEmptyItem();
  EXPECT_EQ(QX_SR_Add_Root(loose, &number), QX_ERR_MESSAGE_ID);
  EXPECT_EQ(QX_Message_To_SR(root), QX_ERR_MESSAGE_ID);
  // b1 already has b as its parent, and a node can't hang in two places.
  EXPECT_EQ(QX_SR_Add_Child(a, b1), QX_ERR_ITEM_ID);
  EXPECT_EQ(QX_SR_Add_Child(loose, openEmptyItem()), QX_ERR_NOT_AN_SR_OBJECT);
  EXPECT_EQ(QX_SR_Delete_Child(root), QX_ERR_MESSAGE_ID);
  EXPECT_EQ(QX_SR_To_Message(b), QX_ERR_NOT_AN_SR_OBJECT);
  EXPECT_EQ(QX_SRH_Free_SR(b), QX_ERR_NOT_AN_SR_OBJECT);
  EXPECT_EQ(QX_SR_Get_Child_Count(loose, &number), QX_ERR_SR_ID_UNAVAILABLE);
  EXPECT_EQ(QX_SR_Get_First_Child(root, nullptr, &isLast), QX_ERR_NULL_PARAMETER);
  EXPECT_EQ(QX_Free_Item(&a), QX_ERR_ITEM_ID);

  int32_t message = openEmptyMessage();
  EXPECT_EQ(QX_SR_Add_Root(message, nullptr), QX_ERR_NULL_PARAMETER);
  EXPECT_EQ(QX_SR_Add_Child(root, message), QX_ERR_INVALID_VALUE);
  EXPECT_OK(QX_Free_Message(&message));
  EXPECT_THAT(walk(root), ElementsAre(a, b, c, d));
  EXPECT_THAT(itemsOf(root, kContent), ElementsAre(a, b, c, d));
}

TEST_F(SrTree, ItemsThatTheValueCallsFreeLeaveTheTree) {
  // Another message keeps b1 alive, which is a plain item afterwards.
  int32_t keeper = openEmptyMessage(), value = 0;
  ASSERT_OK(QX_SR_To_Message(root));
  ASSERT_OK(QX_Set_Value_From_Int(keeper, kContent, b1));
  ASSERT_OK(QX_Message_To_SR(root));

  ASSERT_OK(QX_SR_Get_Root(root, &value));
  // Reading the first value makes it the current one, so the deletion takes a out of the sequence.
  ASSERT_OK(QX_Get_Value_To_Int(root, kContent, &value));
  ASSERT_OK(QX_Delete_Current_Value(root, kContent));
  EXPECT_THAT(walk(root, QX_SR_Get_Next_Child), ElementsAre(b, c, d));
  EXPECT_EQ(locationOf(a), "<4116>");
  EXPECT_EQ(locationOf(c1), "1.2.1");

  ASSERT_OK(QX_Delete_Attribute(root, kContent));
  EXPECT_THAT(walk(root), IsEmpty());
  EXPECT_EQ(QX_SR_Delete_Child(b1), QX_ERR_NOT_AN_SR_OBJECT);
  EXPECT_OK(QX_SR_Add_Child(root, b1));
  EXPECT_OK(QX_SRH_Free_SR(root));
  EXPECT_TRUE(isOpen(b1));
}

TEST_F(SrTree, ARepeatedItemEndsItsSequence) {
  ASSERT_OK(QX_SR_To_Message(root));
  ASSERT_OK(QX_Set_Next_Value_From_Int(b, kContent, b1));
  addItem(b, kContent);
  ASSERT_OK(QX_Message_To_SR(root));
  // The sequence now reads b1, b2, b1 and a new item. The tree stops at the second b1, so the new
  // item behind it is not a child either.
  EXPECT_THAT(walk(b), ElementsAre(b1, b2));
  EXPECT_EQ(locationOf(c1), "1.3.1");
}

TEST_F(SrTree, ALocationEndsAtEightyCharacters) {
  // The location of a is "1.1", and each level adds two characters: 3 + 2 * 38 = 79.
  int32_t node = a;
  while (locationOf(node).size() < 79) node = addNode(node);
  EXPECT_EQ(locationOf(addNode(node)), locationOf(node));
  EXPECT_EQ(locationOf(addNode(node)), "");
  EXPECT_THAT(logLines(), HasLine("CreateNewLocation:  Location string '1.1.1"));
}

TEST_F(SrTree, ATreeMayBeOfAnyDepth) {
  int32_t node = a;
  // At this depth, code that called itself once per level could run out of stack in the
  // conversions, the deletion or the final free.
  for (int level = 0; level < 50000; ++level) node = addNode(node);
  ASSERT_OK(QX_SR_To_Message(root));
  ASSERT_OK(QX_Message_To_SR(root));
  ASSERT_OK(QX_SR_Delete_Child(b));
  EXPECT_EQ(locationOf(node).size(), 79);
  EXPECT_OK(QX_SRH_Free_SR(root));
  EXPECT_FALSE(isOpen(node));
}

}  // namespace
}  // namespace quexon::test
