/*
 * Checks the table of conditions in two ways: its names against a text file, and its answers
 * against small objects. Each row of the second test names a condition and lists, for each of the
 * three answers, the objects that must lead to it. An object is written as a short text, which
 * objectWith turns into an item with those attributes; the rule found by the row's name is then
 * asked about that item.
 */
#include "validation/conditions.h"

#include <sstream>

#include "message/object/objects.h"
#include "message/upcalls.h"
#include "support/values.h"

namespace quexon::test {
namespace {

constexpr Answer kYes = Answer::Required;
constexpr Answer kNo = Answer::MustBeAbsent;
// An expected outcome like the other two, not a failure: PATIENT_IS_ANIMAL must give it even for
// an object without attributes.
constexpr Answer kUnknown = Answer::CannotTell;

/// The conditional attribute, for the few conditions that look at it.
constexpr uint32_t kOwnTag = 0x50020040;

using Conditions = LibraryTest;

/// Builds an object from "00080008=A\B;00100010=", where an empty text is a NULL value.
MsgObj& objectWith(const std::string& attributes) {
  const int32_t id = openEmptyItem();
  std::istringstream list(attributes);
  // An empty text yields no attribute at all, so "" in a row stands for an object with nothing in
  // it.
  for (std::string attribute; std::getline(list, attribute, ';');) {
    // The tag is the first eight characters read as hexadecimal, so leading zeros must be written
    // out: "00080008" gives 0x00080008.
    const auto tag = static_cast<uint32_t>(std::stoul(attribute.substr(0, 8), nullptr, 16));
    QX_VR_CODE vr{};
    // Comes before the values and before the question for the VR, so that the attribute is there
    // for both. A text without "=", such as "0008010F", stays in this state: present, but with no
    // value.
    EXPECT_OK(QX_Set_Value_To_Empty(id, tag)) << attribute;
    EXPECT_OK(QX_Get_Attribute_Info(id, tag, &vr, nullptr));
    // Nothing after the sign means NULL, which some rules tell from having no value:
    // A0008010F_PRESENT requires the attribute for "0008010F=" and not for "0008010F".
    if (attribute.ends_with('=')) QX_Set_Value_To_NULL(id, tag);
    // The values begin behind the eight digits and the sign. A bare tag has only 8 characters, and
    // substr(9) would throw on it, so the start is held to the size and the rest is empty.
    std::istringstream values(attribute.substr(std::min<size_t>(attribute.size(), 9)));
    // Neighbouring backslashes give empty values: A, two backslashes and PORTAL IMAGE make three
    // values with an empty second one. A backslash at the end adds none, so a text of just two
    // backslashes makes two empty values, not three.
    for (std::string value; std::getline(values, value, '\\');) {
      // A sequence takes the ID of an item as its value. The text in the row is dropped, so
      // "004008EA=item" only says that there is one new, empty item.
      if (vr == QX_VR_SQ) value = std::to_string(openEmptyItem());
      // Rows write tags in hexadecimal, but the value is set as a decimal number: "00181063"
      // becomes "1577059".
      if (vr == QX_VR_AT) value = std::to_string(std::stoul(value, nullptr, 16));
      QX_Set_Next_Value_From_String(id, tag, value.c_str());
    }
  }
  // The rules take the object itself and not its ID, so the reference holds only while the item
  // stays open.
  return *findObject(id);
}

// Names are compared as whole lists, so their order and number count as well. A condition that is
// added, moved or renamed needs the same change at the same place in both the table and the text
// file.
TEST_F(Conditions, AreThoseThatTheDataCompilerKnows) {
  std::vector<std::string> listed;
  std::istringstream file(readFile(sourceDir() / "data/conditions.txt"));
  for (std::string line; std::getline(file, line);) {
    // Only lines that begin with "#" are left out; a blank line would count as a name and fail the
    // comparison.
    if (!line.starts_with('#')) listed.push_back(line);
  }
  std::vector<std::string> known;
  for (const Condition& condition : conditionTable()) known.emplace_back(condition.name);
  EXPECT_EQ(known, listed);
}

TEST_F(Conditions, AnswerByTheirRules) {
  using Objects = std::vector<std::string>;
  const struct {
    const char* name;
    // Each text in a list is an object of its own, not a part of one. An empty list asks nothing,
    // while a list with "" asks about the object without attributes. A row may leave out the last
    // list, which is then empty: A00286110_MULTIVALUED expects no case that cannot be told.
    Objects required, absent, unknown;
  } cases[] = {
      {"PATIENT_IS_ANIMAL", {}, {}, {""}},
      {"a00080008_is_original", {}, {}, {"00080008=ORIGINAL"}},
      // Presence.
      {"A0008010F_PRESENT", {"0008010F="}, {"", "0008010F"}},
      {"A00181152_IS_NOT_PRESENT", {"", "00181152"}, {"00181152="}},
      {"A00181210_PRESENT", {"00181210=A", "00181210=\\\\"}, {"00181210="}},
      {"A00080060_NOT_PRESENT", {"", "00080060="}, {"00080060=CT"}},
      {"A00283000_NOT_PRESENT", {""}, {"00283000"}},  // marked: existence, not values
      {"A00286110_MULTIVALUED", {"00286110=1\\2"}, {"", "00286110=1"}},
      {"A00189328_OR_A00189330_NOT_PRESENT", {"00189328=1"}, {"00189328=1;00189330=1"}},
      {"A00187032_OR_A00187034_PRESENT", {"00187032=1;00187034="}, {"00187032=1"}},  // marked
      // Rows that deliberately test other than their names say, as the files that name them
      // expect: each is marked in condition_table.cpp, and a well-meant fix fails here.
      {"A30080072_NOT_PRESENT", {"30080072=1"}, {"", "30080072="}},
      {"A00880130_NOT_PRESENT", {""}, {"00880140=1.2.3"}},
      {"A300A02E1_IS_NOT_DOUBLE_SIDED", {"300A02E1=DOUBLE_SIDED"}, {"300A02E1=SOURCE_SIDE"}, {""}},
      {"A00181508_IS_DYNAMIC", {"00181500=DYNAMIC"}, {"00181508=DYNAMIC"}},
      {"A00620008_IS_NOT_MANUAL", {"300A0308=MODULATED"}, {"300A0308=MANUAL"}, {"00620008=AUTO"}},
      {"A00080008_VAL_4_IS_TRANSMISSION",
       {"00080008=A\\B\\TRANSMISSION"},
       {"00080008=A\\B\\STATIC\\TRANSMISSION"}},
      {"A00089007_IS_ORIGINAL_AND_A00089206_IS_NOT_DISTORTED",
       {},
       {},
       {"00089007=ORIGINAL;00089206=SAMPLED", "00089007=ORIGINAL;00089206=DISTORTED"}},
      {"A00181508_IS_CARM_AND_A00189474_YES",
       {"00181508=CARM;00189474=YES"},
       {},
       {"00181508=COLUMN;00189474=YES", ""}},
      // Texts.
      {"A00181800_IS_Y",
       {"00181800=YES", "00181800=Y234567890123456789"},
       {"00181800=N\\Y"},
       {"", "00181800=", "00181800=Y2345678901234567890"}},
      {"A00700254_IS_DASHED", {"00700254=DASHED78901234567890"}, {"00700254=SOLID"}},
      {"A0008010B_IS_Y", {"0008010B=Y"}, {""}},
      {"A00286101_IS_TID_OR_REV_TID", {"00286101=TID", "00286101=REV_TID"}, {}, {"00286101=NONE"}},
      {"A0040A040_IS_DATE", {"0040A040=DATE"}, {"0040A040=DATETIME"}, {""}},
      {"A00189037_IS_NOT_NONE_OR_REALTIME", {"00189037=PACED"}, {"00189037=REALTIME"}, {""}},
      {"A00080008_VAL3_IS_PORTAL",
       {"00080008=A\\\\PORTAL IMAGE"},
       {"00080008=PORTAL\\B\\C"},
       {"00080008=A\\B"}},
      {"A00181700_IS_CIRCULAR",
       {"00181700=POLYGONAL\\CIRCULAR"},
       {"00181700=POLYGONAL", "00181700=POLYGONAL\\\\CIRCULAR"},
       {""}},
      {"CONTENT_IS_REFERENCED", {}, {"0040A010=CONTAINS"}, {"", "0040A010=HAS PROPERTIES"}},
      // Numbers and tags.
      {"A300A00E0_IS_NON_ZERO", {"300A00E0=-1"}, {"", "300A00E0=0"}},
      {"A00186044_IS_0", {"00186044=1"}, {"00186044=0"}},
      {"A00280002_GREATER_THAN_1", {"00280002=3"}, {"00280002=1"}, {""}},
      {"A00280009_CONTAINS_TAG_FOR_SLICE_VECTOR",
       {"00280009=00540010\\00540080"},
       {"00280009=00540010"},
       {""}},
      {"A00280009_POINTS_TO_FRAME_TIME", {"00280009=00181063"}, {"00280009=0\\00181063"}, {""}},
      // The order of the tests decides between "absent" and "cannot tell".
      {"A00089007_IS_DERIVED_AND_A00189317_NOT_PRESENT",
       {"00089007=DERIVED"},
       {"00089007=DERIVED;00189317=1"},
       {"00189317=1"}},
      {"A00089007_IS_ORIGINAL_AND_A00189317_NOT_PRESENT",
       {"00089007=ORIGINAL"},
       {"00189317=1"},
       {""}},
      {"A00089007_IS_ORIGINAL_AND_A00189302_IS_SPIRAL",
       {"00089007=ORIGINAL;00189302=SPIRAL"},
       {"00089007=DERIVED;00189302=SPIRAL"},
       {"00089007=DERIVED"}},
      {"A00180021_IS_SK_OR_A00180020_IS_NOT_EP",
       {"00180021=SK", "00180021=SS;00180020=SE"},
       {"00180021=SS;00180020=EP"},
       {"00180021=SS"}},
      {"A00183100_IS_MEASURED_OR_A00080068_IS_FOR_PRESENTATION",
       {"00183100=MEASURED;00080068=FOR PROCESSING"},
       {"00183100=MANUAL;00080068=FOR PROCESSING"},
       {"00183100=MEASURED"}},
      // Rules of their own.
      {"OVERLAY_DATA_IN_GROUP", {"50020040=A"}, {"", "50020040"}},
      {"A50000020_IS_BLDSMPL", {"50020020=BLDSMPL"}, {"50020020=TAC"}, {"50000020=BLDSMPL"}},
      {"A50000030_IS_CPS_OR_CNTS", {"50020030=CNTS"}, {"50020030=SEC"}, {""}},
      {"A00720402_PRESENT_OR_A00720026_PRESENT_AND_A00720404_NOT_PRESENT",
       {"00720402=A;00720404=B", "00720026=1"},
       {"", "00720026=1;00720404=B"}},
      {"A00720026_OR_00720402_AND_A00720406_ARE_PRESENT",
       {"00720026=1;00720406=A", "00720402=A;00720406=A"},
       {"00720026=1", "00720406=A"}},
      {"A00280121_PRESENT_AND_A7FE00010_OR_A00287FE0_PRESENT",
       {"00280121=1;7FE00010=", "00280121=1;00287FE0=//a"},
       {"00280121=1", "7FE00010="}},
      {"A0040A121_A0040A122_A0040A123_A0040A160_A0040A30A_A004008EA_NOT_PRESENT",
       {""},
       {"0040A121=", "004008EA=item"}},
      {"A300A02A2_IS_NON_NULL", {"300A02A2=1"}, {"", "300A02A2="}},
      {"A300A00E1_IS_NULL", {"300A00E1="}, {"", "300A00E1=LEAD"}},
      {"A300A02E1_IS_DOUBLE_SIDED_AND_A300A00E1_NON_ZERO_LENGTH",
       {"300A02E1=DOUBLE_SIDED;300A00E1=LEAD"},
       {"300A02E1=DOUBLE_SIDED;300A00E1=", "300A02E1=SOURCE_SIDE;300A00E1=LEAD"},
       {"300A00E1=", "300A02E1=SOURCE_SIDE"}},
      {"A300A00E1_NOT_NULL_AND_A300A02E1_IS_DOUBLE_SIDED",
       {"300A02E1=DOUBLE_SIDED;300A00E1=LEAD"},
       {"300A02E1=SOURCE_SIDE;300A00E1=LEAD"},
       {"300A02E1=DOUBLE_SIDED;300A00E1=", "300A00E1=LEAD"}},
      {"A00080008_VAL1_IS_ORIGINAL_AND_A00080068_IS_FOR_PRESENTATION_OR_A00080008_VAL1_IS_DERIVED",
       {"00080008=DERIVED", "00080008=ORIGINAL;00080068=FOR PRESENTATION"},
       {"00080008=ORIGINAL;00080068=FOR PROCESSING"},
       {"", "00080008=MIXED"}},
      {"A00280004_IS_PALETTE_COLOR_OR_ARGB",
       {"00280004=ARGB", "00280004=RGB;00089205=MIXED", "00089205=COLOR"},
       {"00280004=RGB", "00089205=MONOCHROME"},
       {""}},
      {"A00720304_IS_TILED_AND_A00720306_OR_00720308_GREATER_THAN_1",
       {"00720304=TILED;00720308=2"},
       {"00720304=TILED;00720306=1", "00720304=CINE;00720306=2"},
       {"00720306=2"}},
      {"A00189170_NOT_NONE_OR_REALTIME_AND_A00209250_NOT_PRESENT_OR_TIME_OR_BOTH",
       {"00189170=NONE", "00189170=BOTH;00720038=1"},
       {"", "00189170=GATING;00720038=1"}},
      {"A00080008_VAL_4_IS_TRANSMISSION_AND_VAL_3_IS_NOT_RATEDxGATEDxTOMO",
       {"00080008=A\\B\\STATIC\\TRANSMISSION"},
       {"00080008=A\\B\\RECON TOMO\\TRANSMISSION", "00080008=A\\B\\STATIC\\EMISSION"},
       {"00080008=A\\B\\STATIC"}},
      {"A00180015_IS_PAIRED_STRUCTURE",
       {"00180015=KNEE"},
       {"00180015=SPINE"},
       {"", "00180015=LEG"}},
      {"A00540410_NOT_PRESENT_AND_SOP_CLASS_IS_CT_OR_MR_OR_ENH_CT_OR_ENH_MR_OE_ENH_COLOR_MR_OR_MR_"
       "SPECTR",
       {"00080016=1.2.840.10008.5.1.4.1.1.4.1"},
       {"00540410=item"},
       {"", "00080016=1.2.840.10008.5.1.4.1.1.7"}},
      {"IMAGE_PART_OF_SERIES_WHICH_DOES_NOT_REQUIRE_IMAGE_PLANE_MODULE", {""}, {"00280030"}},
      {"A00280034_NOT_1_TO_1_AND_IMAGE_PLANE_MODULE_NOT_APPLICABLE_TO_IMAGE",
       {"00280034=4\\3", "00280034=1\\2"},
       {"00280034=1\\1", "00280034=4\\3;00280030"},
       {"00280034=4"}},
  };
  for (const auto& row : cases) {
    const auto expect = [&](const Objects& objects, Answer answer) {
      // A new object is built for each text, so what one case sets can't reach the next.
      for (const std::string& attributes : objects) {
        // The own tag tells a rule which repeating group it is in. With 0x50020040, the rule
        // A50000020_IS_BLDSMPL must look at 50020020: BLDSMPL there requires the attribute, while
        // the same text in 50000020 leaves the answer unknown.
        EXPECT_EQ(QXI_GetValidateFunction(row.name).rule.answer(objectWith(attributes), kOwnTag),
                  answer)
            << row.name << " with " << attributes;
      }
    };
    // One row can pin all three answers. For
    // A00280034_NOT_1_TO_1_AND_IMAGE_PLANE_MODULE_NOT_APPLICABLE_TO_IMAGE the values 4 and 3
    // require the attribute, 1 and 1 forbid it, and a single 4 can't be told.
    expect(row.required, kYes);
    expect(row.absent, kNo);
    expect(row.unknown, kUnknown);
  }
}

}  // namespace
}  // namespace quexon::test
