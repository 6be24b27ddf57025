// dciodvfy and the validator agree on which attributes of an object are in error.
#include "support/programs.h"
#include "support/streams.h"
#include "support/values.h"

namespace quexon::test {
namespace {

struct Service {
  const char* name;
  const char* sopClass;
};

constexpr Service kCapture{"STANDARD_SEC_CAPTURE", "1.2.840.10008.5.1.4.1.1.7"};
constexpr Service kSlide{"VL_WHOLE_SLIDE_MICROSCOPY_IMAGE", "1.2.840.10008.5.1.4.1.1.77.1.6"};

struct Case {
  Service service;
  uint32_t tag;
  const char* keyword;  ///< as dciodvfy names the attribute
  std::string value;
  bool isInError;
  uint32_t judged = 0;  ///< the attribute that is judged, if not the one that is set
};

constexpr uint32_t kPerFrame = QX_ATT_PER_FRAME_FUNCTIONAL_GROUPS_SEQUENCE;

/// A file of the service with the attributes that the checks of dciodvfy look for first.
int32_t fileOf(const Case& test) {
  int32_t id = -1;
  EXPECT_OK(QX_Open_Message(&id, test.service.name, C_STORE_RQ));
  const std::vector<std::pair<uint32_t, std::string>> attributes = {
      {QX_ATT_SOP_CLASS_UID, test.service.sopClass},
      {QX_ATT_SOP_INSTANCE_UID, "1.2.3.4"},
      {QX_ATT_STUDY_INSTANCE_UID, "1.2.3.5"},
      {QX_ATT_SERIES_INSTANCE_UID, "1.2.3.6"},
      {QX_ATT_PATIENT_NAME, "Doe^Jo"},
      {QX_ATT_PATIENT_ID, "7"},
      {QX_ATT_MODALITY, "OT"},

      {QX_ATT_INSTANCE_NUMBER, "1"},
  };
  // dciodvfy divides by the size of a tile.
  const std::vector<std::pair<uint32_t, std::string>> tiles = {
      {QX_ATT_ROWS, "240"},
      {QX_ATT_COLUMNS, "240"},
      {QX_ATT_NUMBER_OF_FRAMES, "4"},
      {QX_ATT_TOTAL_PIXEL_MATRIX_COLUMNS, "480"},
      {QX_ATT_TOTAL_PIXEL_MATRIX_ROWS, "480"},
  };
  for (const auto& [tag, value] : attributes) setTexts(id, tag, {value});
  if (test.service.name == kSlide.name) {
    for (const auto& [tag, value] : tiles) setTexts(id, tag, {value});
  }
  // The set stores a value that breaks the rules of its VR, and says so.
  QX_Set_Value_From_String(id, test.tag, test.value.c_str());
  EXPECT_OK(QX_Message_To_File(id, "object.dcm"));
  EXPECT_OK(QX_Set_Message_Transfer_Syntax(id, EXPLICIT_LITTLE_ENDIAN));
  return id;
}

/// Whether the validator finds an error in the attribute.
bool findsError(int32_t id, uint32_t tag) {
  ValErrObj* found = nullptr;
  bool isFound = false;
  if (QX_Validate_Message(id, &found, QX_VALIDATE_ERRORS) != QX_ERR_VALIDATION_FAILED) return false;
  do {
    isFound |= found->tag == tag;
  } while (QX_Get_Next_Validate_Error(id, &found) == QX_OK);
  return isFound;
}

/// Whether dciodvfy names the attribute in an error, by its keyword or by its tag.
bool dciodvfyFindsError(int32_t id, uint32_t tag, const std::string& keyword) {
  char number[24];
  std::snprintf(number, sizeof number, "(0x%04x,0x%04x)", tag >> 16, tag & 0xFFFF);
  writeFile("object.dcm", written(id));
  const std::string output = runProgram("dciodvfy object.dcm || true");
  for (size_t start = 0; start < output.size();) {
    const size_t end = std::min(output.find('\n', start), output.size());
    const std::string line = output.substr(start, end - start);
    if (line.starts_with("Error") &&
        (line.find("<" + keyword + ">") != line.npos || line.find(number) != line.npos)) {
      return true;
    }
    start = end + 1;
  }
  return false;
}

using ValidationInterop = LibraryTest;

TEST_F(ValidationInterop, ErrorsAreWhereDciodvfyFindsThem) {
  const Case cases[] = {
      // An integer string is bounded by its value, and may have twelve characters.
      {kCapture, QX_ATT_SERIES_NUMBER, "SeriesNumber", "000000052637", false},
      {kCapture, QX_ATT_INSTANCE_NUMBER, "InstanceNumber", "-00000000052", false},
      {kCapture, QX_ATT_INSTANCE_NUMBER, "InstanceNumber", "0000000000052", true},
      {kCapture, QX_ATT_INSTANCE_NUMBER, "InstanceNumber", "2147483648", true},
      // A Type 3 attribute may be empty; its multiplicity counts the values that are there.
      {kCapture, QX_ATT_IMAGE_TYPE, "ImageType", "", false},
      // Spaces alone are an empty value, which Type 2 allows and Type 1 does not.
      {kCapture, QX_ATT_REFERRING_PHYSICIAN_NAME, "ReferringPhysicianName", "    ", false},
      {kCapture, QX_ATT_PATIENT_SEX, "PatientSex", "  ", false},
      {kCapture, QX_ATT_CONVERSION_TYPE, "ConversionType", "  ", true},
      // The frames of a TILED_FULL image may be described by the Shared Functional Groups alone.
      {kSlide, QX_ATT_DIMENSION_ORGANIZATION_TYPE, "PerFrameFunctionalGroupsSequence", "TILED_FULL",
       false, kPerFrame},
      {kSlide, QX_ATT_DIMENSION_ORGANIZATION_TYPE, "PerFrameFunctionalGroupsSequence",
       "TILED_SPARSE", true, kPerFrame},
      {kSlide, QX_ATT_DIMENSION_ORGANIZATION_TYPE, "PerFrameFunctionalGroupsSequence", "", true,
       kPerFrame},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(testing::Message() << test.keyword << " [" << test.value << "]");
    const int32_t id = fileOf(test);
    const uint32_t tag = test.judged != 0 ? test.judged : test.tag;
    EXPECT_EQ(dciodvfyFindsError(id, tag, test.keyword), test.isInError);
    EXPECT_EQ(findsError(id, tag), test.isInError);
  }
}

}  // namespace
}  // namespace quexon::test
