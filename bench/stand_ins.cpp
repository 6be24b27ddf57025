// Inputs of the same kind and size as the real ones, for a run without a folder.
#include <cmath>
#include <random>
#include <vector>

#include "harness.h"

namespace quexon::bench {
namespace {

// makeStandIn builds a file object through the library, writes it into a string and frees the
// object. Each kind of input starts from the same header, on which either frame groups or pixels
// are put; a kind that is neither keeps the header alone. The values are constants or come from a
// generator with a fixed seed, so runs can be compared.
constexpr int kSide = 512;
constexpr int kBulkFrames = 512;
// Each gives five items, the outer one and four nested in it, so 50,000 in all.
constexpr int kFrameGroups = 10000;
// Has to stay below 256: the loop over it counts in a uint8_t, which would otherwise wrap and not
// end.
constexpr int kPrivateAttributes = 230;

struct Text {
  uint32_t tag;
  const char* value;
};

// Rows, columns and bits have to agree with kSide and the uint16_t samples of addPixels, which
// does not set them.
constexpr Text kHeader[] = {
    {QX_ATT_TRANSFER_SYNTAX_UID, "1.2.840.10008.1.2.1"},
    {QX_ATT_SPECIFIC_CHARACTER_SET, "ISO_IR 100"},
    {QX_ATT_SOP_CLASS_UID, "1.2.840.10008.5.1.4.1.1.2"},
    {QX_ATT_SOP_INSTANCE_UID, "2.25.1001"},
    {QX_ATT_STUDY_DATE, "20240119"},
    {QX_ATT_STUDY_TIME, "072730"},
    {QX_ATT_MODALITY, "CT"},
    {QX_ATT_PATIENT_NAME, "Stand^In"},
    {QX_ATT_PATIENT_ID, "1CT1"},
    {QX_ATT_SLICE_THICKNESS, "5.000000"},
    {QX_ATT_STUDY_INSTANCE_UID, "2.25.1002"},
    {QX_ATT_SERIES_INSTANCE_UID, "2.25.1003"},
    {QX_ATT_SAMPLES_PER_PIXEL, "1"},
    {QX_ATT_PHOTOMETRIC_INTERPRETATION, "MONOCHROME2"},
    {QX_ATT_ROWS, "512"},
    {QX_ATT_COLUMNS, "512"},
    {QX_ATT_BITS_ALLOCATED, "16"},
    {QX_ATT_BITS_STORED, "16"},
    {QX_ATT_HIGH_BIT, "15"},
    {QX_ATT_PIXEL_REPRESENTATION, "0"},
};

void setTexts(int32_t id, uint32_t tag, std::initializer_list<const char*> values) {
  for (const char* value : values) REQUIRE_OK(QX_Set_Next_Value_From_String(id, tag, value));
}

int32_t addItem(int32_t parent, uint32_t sequence) {
  int32_t item = -1;
  REQUIRE_OK(QX_Open_Empty_Item(&item));
  REQUIRE_OK(QX_Set_Next_Value_From_Int(parent, sequence, item));
  return item;
}

void addHeader(int32_t file) {
  for (const auto& [tag, value] : kHeader) setTexts(file, tag, {value});
  constexpr uint16_t kGroup = 0x0019;
  // The VRs take turns: element 5 gets 5 % 4 = 1, an SS. The text 1234 is valid for all four.
  constexpr QX_VR_CODE kVrs[] = {QX_VR_DS, QX_VR_SS, QX_VR_LO, QX_VR_SL};
  REQUIRE_OK(QX_Add_Private_Block(file, "STAND IN", kGroup));
  for (uint8_t element = 0; element < kPrivateAttributes; ++element) {
    REQUIRE_OK(QX_Add_Private_Attribute(file, "STAND IN", kGroup, element,
                                        kVrs[element % std::size(kVrs)]));
    REQUIRE_OK(QX_Set_pValue_From_String(file, "STAND IN", kGroup, element, "1234"));
  }
}

void addFrameGroups(int32_t file) {
  for (int frame = 0; frame < kFrameGroups; ++frame) {
    const std::string number = std::to_string(frame);
    const int32_t groups = addItem(file, QX_ATT_PER_FRAME_FUNCTIONAL_GROUPS_SEQUENCE);
    const int32_t content = addItem(groups, QX_ATT_FRAME_CONTENT_SEQUENCE);
    setTexts(content, QX_ATT_STACK_ID, {"1"});
    setTexts(content, QX_ATT_IN_STACK_POSITION_NUMBER, {number.c_str()});
    setTexts(addItem(groups, QX_ATT_PLANE_POSITION_SEQUENCE), QX_ATT_IMAGE_POSITION_PATIENT,
             {"-125.0", "-125.0", number.c_str()});
    setTexts(addItem(groups, QX_ATT_PLANE_ORIENTATION_SEQUENCE), QX_ATT_IMAGE_ORIENTATION_PATIENT,
             {"1", "0", "0", "0", "1", "0"});
    const int32_t window = addItem(groups, QX_ATT_FRAME_VOI_LUT_SEQUENCE);
    setTexts(window, QX_ATT_WINDOW_CENTER, {"40"});
    setTexts(window, QX_ATT_WINDOW_WIDTH, {"400"});
  }
}

/// A noisy disc on an empty ground, which compresses about as a CT slice does.
void addPixels(int32_t file, int frames) {
  // Default-constructed, it gives the same noise in each run.
  std::minstd_rand noise;
  std::vector<uint16_t> pixels(size_t{kSide} * kSide * frames);
  for (int at = 0; at < kSide * kSide; ++at) {
    const double radius = std::hypot(at % kSide - kSide / 2, at / kSide - kSide / 2);
    // The disc ends at a radius of 204.8. It falls from 1200 to 1215 at the centre to about 1000
    // at the edge; the ground keeps the vector's zeros.
    if (radius < 0.4 * kSide) pixels[at] = static_cast<uint16_t>(1200 - radius + noise() % 16);
  }
  // Each sample copies the one a frame before it, so the first frame spreads through all the
  // others; with one frame the loop does nothing.
  for (size_t at = kSide * kSide; at < pixels.size(); ++at) pixels[at] = pixels[at - kSide * kSide];
  if (frames > 1) REQUIRE_OK(QX_Set_Value_From_Int(file, QX_ATT_NUMBER_OF_FRAMES, frames));
  // 512 frames are 268,435,456 bytes, which fits the 32-bit length.
  REQUIRE_OK(QX_Set_Value_From_Buffer(file, QX_ATT_PIXEL_DATA, pixels.data(),
                                      static_cast<uint32_t>(pixels.size() * sizeof(uint16_t))));
}

}  // namespace

std::string makeStandIn(Input which) {
  int32_t file = -1;
  REQUIRE_OK(QX_Create_Empty_File(&file, "stand-in"));
  addHeader(file);
  if (which == Input::Items) addFrameGroups(file);
  if (which == Input::Image) addPixels(file, 1);
  if (which == Input::Bulk) addPixels(file, kBulkFrames);
  std::string bytes;
  writeToMemory(file, bytes);
  REQUIRE_OK(QX_Free_File(&file));
  return bytes;
}

}  // namespace quexon::bench
