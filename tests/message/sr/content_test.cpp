/*
 * Builds structured reports with the QX_SRH calls, turns them into messages and back, and checks
 * the tree that comes out. QX_SR_To_Message and QX_Message_To_SR have to succeed in that order
 * before a reference can be followed to its target. Refused calls are checked for their status and
 * for objects left open, which the leavesNothing helper finds from the IDs given out in between.
 * Reports are compared as text, one line per content item.
 */
#include "support/reports.h"
#include "support/streams.h"
#include "support/values.h"

namespace quexon::test {
namespace {

using testing::ElementsAre;

constexpr uint32_t kPath = QX_ATT_REFERENCED_CONTENT_ITEM_IDENTIFIER;

// A line gives the position in the tree, the relationship (r), the value type (t) and the value.
// Types 0 to 17 and relationships 0 to 6 each occur at least once, and 70000 does not fit into 16
// bits. In 1.9.1 the arrow names the item referred to.
constexpr char kEveryValueType[] = R"(1 (R,99Q,Report) separate TID 1500
1.1 r1 t7 (P,99Q,Observer) Doe^Jane
1.2 r1 t6 (U,99Q,Device) 1.2.3
1.3 r2 t4 (D,99Q,Day) 20240229
1.4 r2 t5 (T,99Q,Hour) 1230
1.5 r0 t3 (M,99Q,Moment) 202402291230
1.6 r3 t1 (L,99Q,Language) (en,RFC5646,English)
1.7 r0 t12 1.2.4
1.8 r0 t15 (F,99Q,Findings) continuous
1.8.1 r0 t8 1.5 2 3 4 shape 3
1.8.1.1 r6 t13 1.2.5 2 70000
1.8.2 r0 t17 1 2 3 4 5 6 shape 2 1.2.777777777777777777777777777777777777777777777777777777777777
1.8.3 r0 t11 10 20 range 2
1.8.3.1 r6 t14 1.2.6 1 2
1.8.4 r0 t10 0.5 1.5 range 1
1.8.5 r0 t9 2023 2024 range 2
1.9 r0 t2 (S,99Q,Size) 12.5 mm UCUM millimeter (114009,DCM,Value out of range)
1.9.1 r5 t16 -> 1.8.1.1
1.9.2 r4 t0 (N,99Q,Note) Round)";

int32_t addText(int32_t parent) {
  int32_t id = 0;
  EXPECT_OK(QX_SRH_Add_TEXT_Child(parent, QX_SR_CONTAINS, nullptr, nullptr, nullptr, "text", &id));
  return id;
}

// Returns nothing because the ASSERT macros need a void function; a failure leaves this helper but
// not the test that called it.
void rebuild(int32_t root) {
  ASSERT_OK(QX_SR_To_Message(root));
  ASSERT_OK(QX_Message_To_SR(root));
}

/// Whether a call leaves no object behind: IDs count upwards, so its objects lie between two
/// others.
bool leavesNothing(const std::function<void()>& call) {
  const int32_t before = openEmptyItem();
  call();
  // Runs from the ID just below the closing item down to the one above the opening item, so
  // neither of these two is counted.
  for (int32_t id = openEmptyItem() - 1; id > before; --id) {
    if (isOpen(id)) return false;
  }
  return true;
}

using SrContent = LibraryTest;

TEST_F(SrContent, EveryValueTypeIsReadBackAlsoFromAStream) {
  EXPECT_TRUE(leavesNothing([] {
    const int32_t root = createReport();
    addEveryValueType(root);
    ASSERT_OK(QX_SR_To_Message(root));
    // The encoded copy is made before the loop starts, while the root is in message form. Both
    // reports are freed in the loop, or leavesNothing would find their items.
    for (const int32_t report : {decoded(encoded(root)), root}) {
      ASSERT_OK(QX_Message_To_SR(report));
      EXPECT_EQ(describeReport(report), kEveryValueType);
      EXPECT_OK(QX_SRH_Free_SR(report));
    }
  }));
}

TEST_F(SrContent, ReferencesCountTheItemsOfTheDocument) {
  const int32_t root = createReport();
  const int32_t first = addText(root);
  // The reference itself takes position 2 under the root, so the text added next is number 3.
  ASSERT_OK(QX_SRH_Add_Reference(root, QX_SR_INFERRED_FROM, first));
  const int32_t afterReference = addText(root);
  int32_t deep = afterReference;
  // Fifty more levels, so that the path to the target becomes far longer than the two numbers of
  // the first reference.
  for (int level = 0; level < 50; ++level) deep = addText(deep);
  ASSERT_OK(QX_SRH_Add_Reference(first, QX_SR_INFERRED_FROM, afterReference));
  ASSERT_OK(QX_SRH_Add_Reference(first, QX_SR_INFERRED_FROM, deep));

  const std::vector<int32_t> references = itemsOf(first, QX_ATT_CONTENT_SEQUENCE);
  // The path is there as soon as the reference is added: 1 for the root, 3 for its third child.
  EXPECT_THAT(textsOf(references[0], kPath), ElementsAre("1", "3"));
  int32_t target = 0;
  // Following it has to wait for rebuild, which keeps the IDs of the items, so those taken above
  // still serve.
  EXPECT_EQ(QX_SRH_Get_Reference(references[0], &target), QX_ERR_NOT_AN_SR_OBJECT);
  rebuild(root);
  EXPECT_OK(QX_SRH_Get_Reference(references[0], &target));
  EXPECT_EQ(target, afterReference);
  EXPECT_OK(QX_SRH_Get_Reference(references[1], &target));
  EXPECT_EQ(target, deep);

  // Positions count from 1 and the root has three children, so 0 and 4 lie just outside on either
  // side.
  for (const char* nowhere : {"0", "4"}) {
    setTexts(references[0], kPath, {"1", nowhere});
    EXPECT_EQ(QX_SRH_Get_Reference(references[0], &target), QX_ERR_OUT_OF_RANGE);
  }
  // The root is no reference and has no path to follow.
  EXPECT_EQ(QX_SRH_Get_Reference(root, &target), QX_ERR_TAG);
}

TEST_F(SrContent, ARefusedCallLeavesNothingBehind) {
  const int32_t root = createReport();
  // One more than the highest relationship in the text of the full report above.
  const auto badRelationship = static_cast<QX_SR_RELATIONSHIP>(7);
  const auto badContinuity = static_cast<QX_SR_CONTINUITY>(2);
  int32_t id = 0;
  EXPECT_TRUE(leavesNothing([&] {
    EXPECT_EQ(QX_SRH_Create_SR("X", "1", QX_SR_SEPARATE, "a", "b", nullptr, &id),
              QX_ERR_NULL_PARAMETER);
    EXPECT_EQ(QX_SRH_Create_SR("X", "1", badContinuity, "a", "b", "c", &id),
              QX_ERR_ATTRIBUTE_NOT_ALLOWED);
    EXPECT_EQ(QX_SRH_Create_TEXT_Node("a", "b", nullptr, "text", &id), QX_ERR_NULL_PARAMETER);
    EXPECT_EQ(QX_SRH_Create_NUM_Node("a", "b", "c", "1", "m", "U", nullptr, &id),
              QX_ERR_NULL_PARAMETER);
    EXPECT_EQ(QX_SRH_Create_COMPOSITE_Node("1.2", nullptr, &id), QX_ERR_NULL_PARAMETER);
    EXPECT_EQ(QX_SRH_Create_SCOORD3D_Node("1.2", nullptr, QX_SR_GRAPHIC_POINT, &id),
              QX_ERR_NULL_PARAMETER);
    EXPECT_EQ(QX_SRH_Add_IMAGE_Child(root, badRelationship, "1.2", "1.3", &id),
              QX_ERR_ATTRIBUTE_NOT_ALLOWED);
    // A parent that does not exist is refused although the target is good.
    EXPECT_EQ(QX_SRH_Add_Reference(-1, QX_SR_CONTAINS, root), QX_ERR_MESSAGE_ID);
    EXPECT_EQ(QX_SRH_Set_Concept_Name(root, "far too long for a code value", "b", "c"),
              QX_ERR_INVALID_VALUE);
  }));
  // The refused child, reference and concept name have left the root as it was created.
  EXPECT_EQ(describeReport(root), "1 (R,99Q,Report) separate TID 1500");

  ASSERT_OK(QX_Library_Release());
  // With the library released, the status shows what is checked first: here the bad range, in the
  // container call below the library itself.
  EXPECT_EQ(QX_SRH_Create_TCOORD_D_Node("2024", static_cast<QX_SR_TEMPORAL_RANGE>(6), &id),
            QX_ERR_ATTRIBUTE_NOT_ALLOWED);
  EXPECT_EQ(QX_SRH_Create_CONTAINER_Node(badContinuity, nullptr, &id), QX_ERR_NOT_INITIALIZED);
}

TEST_F(SrContent, AnItemWhoseValueFailsStaysUnlinked) {
  const int32_t root = createReport();
  int32_t id = 0;
  // "2024" is no full date. The call fails after it has made the item, so the ID is set and the
  // value can be read, but the root gets no content sequence.
  EXPECT_EQ(QX_SRH_Add_DATE_Child(root, QX_SR_CONTAINS, "a", "b", "c", "2024", &id),
            QX_ERR_INVALID_VALUE);
  EXPECT_EQ(textOf(id, QX_ATT_DATE), "2024");
  EXPECT_EQ(textOf(root, QX_ATT_CONTENT_SEQUENCE), "<4043>");

  // Linked by the tree call, it has no relationship.
  ASSERT_OK(QX_SR_Add_Child(root, id));
  int32_t child = 0;
  QX_SR_RELATIONSHIP relationship{};
  QX_SR_NODE_TYPE type{};
  int isLast = 0;
  // The missing relationship makes the call fail, but the child has been stored by then, and the
  // walk has moved on: the next call finds no further child.
  EXPECT_EQ(QX_SRH_Get_First_Child(root, &child, &relationship, &type, &isLast), QX_ERR_TAG);
  EXPECT_EQ(child, id);
  EXPECT_EQ(QX_SRH_Get_Next_Child(root, &child, &relationship, &type, &isLast), QX_ERR_MESSAGE_ID);
  EXPECT_EQ(QX_SRH_Get_NodeType(openEmptyItem(), &type), QX_ERR_TAG);
}

TEST_F(SrContent, FurtherValuesMustSuitTheNode) {
  int32_t id = 0, count = 0;
  ASSERT_OK(QX_SRH_Create_TCOORD_R_Node(1, QX_SR_RANGE_BEGIN, &id));
  EXPECT_EQ(QX_SRH_Set_SCOORD_Next_Data(id, 1, 2), QX_ERR_DATA_TYPE);
  // Gives the node a second kind of temporal value, after which even the call that suits its first
  // kind is refused.
  setTexts(id, QX_ATT_REFERENCED_DATE_TIME, {"2024"});
  EXPECT_EQ(QX_SRH_Set_TCOORD_R_Next_Data(id, 2), QX_ERR_DATA_TYPE);

  float x = 0;
  QX_SR_GRAPHIC_TYPE shape{};
  ASSERT_OK(QX_SRH_Create_SCOORD_Node(1, 2, QX_SR_GRAPHIC_POLYGON, &id));
  // Creating the node accepts this shape with one point; reading it back does not.
  EXPECT_EQ(QX_SRH_Get_SCOORD_First_Data(id, &x, &x, &count, &shape), QX_ERR_VALUE_INCOMPATIBLE);

  ASSERT_OK(QX_SRH_Create_IMAGE_Node("1.2", nullptr, &id));
  // The node was made without its second UID, so a frame number has nothing to belong to. A count
  // of 0 and a null array are refused ahead of that.
  EXPECT_EQ(QX_SRH_Set_IMAGE_Frames(id, &count, 1), QX_ERR_NO_VALUE);
  EXPECT_EQ(QX_SRH_Set_IMAGE_Frames(id, &count, 0), QX_ERR_ATTRIBUTE_NOT_ALLOWED);
  EXPECT_EQ(QX_SRH_Set_IMAGE_Frames(id, nullptr, 1), QX_ERR_NULL_PARAMETER);

  const int32_t root = createReport();
  ASSERT_OK(QX_SRH_Add_NUM_Child(root, QX_SR_CONTAINS, "a", "b", "c", "1", "m", "U", "metre", &id));
  EXPECT_OK(QX_SRH_Set_NUM_Next_Data(id, "2"));
  // The second number joins the first under the same unit.
  EXPECT_THAT(describeReport(root), testing::EndsWith(" 1 2 m U metre"));
}

TEST_F(SrContent, ArraysAndBuffersAreCheckedBeforeUse) {
  int32_t waveform = 0, space = 0, count = 0;
  const float point[3] = {1, 2, 3};
  ASSERT_OK(QX_SRH_Create_WAVEFORM_Node("1.2", "1.3", &waveform));
  ASSERT_OK(QX_SRH_Create_SCOORD3D_Node("1.2", point, QX_SR_GRAPHIC_POINT, &space));
  EXPECT_EQ(QX_SRH_Set_WAVEFORM_Channels(waveform, nullptr, 2), QX_ERR_NULL_PARAMETER);
  EXPECT_EQ(QX_SRH_Set_SCOORD3D_Next_Data(space, nullptr), QX_ERR_NULL_PARAMETER);
  EXPECT_EQ(QX_SRH_Get_SCOORD3D_Next_Data(space, nullptr), QX_ERR_NULL_PARAMETER);
  char* uid = nullptr;
  QX_SR_GRAPHIC_TYPE shape{};
  // The null buffer for the point is refused even though the other outputs are given.
  EXPECT_EQ(QX_SRH_Get_SCOORD3D_First_Data(space, &uid, nullptr, &count, &shape),
            QX_ERR_NULL_PARAMETER);

  // The UID of a frame of reference may have all its 64 characters.
  const std::string longest = "1.2." + std::string(60, '7');
  ASSERT_OK(QX_SRH_Create_SCOORD3D_Node(longest.c_str(), point, QX_SR_GRAPHIC_POINT, &space));
  float read[3] = {};
  ASSERT_OK(QX_SRH_Get_SCOORD3D_First_Data(space, &uid, read, &count, &shape));
  ASSERT_NE(uid, nullptr);
  EXPECT_EQ(std::string(uid), longest);
  EXPECT_EQ(read[2], 3);
}

TEST_F(SrContent, TextsOfACodeThatDoNotFitComeOutEmpty) {
  char value[2] = "#", scheme[2] = "#", meaning[2] = "#";
  // The concept name is R, 99Q, Report. "R" and its terminator fill 2 bytes; "99Q" would need 4
  // and comes out empty instead of cut. A size of -1 leaves the buffer untouched, so the "#"
  // stays.
  EXPECT_OK(QX_SRH_Get_Concept_Name(createReport(), value, 2, scheme, 2, meaning, -1));
  EXPECT_STREQ(value, "R");
  EXPECT_STREQ(scheme, "");
  EXPECT_STREQ(meaning, "#");
  // A null buffer with a size above 0 is an error, not a way to skip that text.
  EXPECT_EQ(QX_SRH_Get_Concept_Name(createReport(), value, 2, nullptr, 2, meaning, 2),
            QX_ERR_NULL_PARAMETER);
}

}  // namespace
}  // namespace quexon::test
