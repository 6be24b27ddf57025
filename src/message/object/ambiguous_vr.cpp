#include "message/object/ambiguous_vr.h"

#include <algorithm>

#include "message/object/objects.h"
#include "message/value/get_values.h"
#include "quexon/tags.h"

namespace quexon {
namespace {

constexpr uint32_t kSignedWithPixels[] = {
    0x00189810,  // Zero Velocity Pixel Value
    0x00221452,  // Mapped Pixel Value
    0x00280071,  // Perimeter Value
    0x00280104,  // Smallest Valid Pixel Value
    0x00280105,  // Largest Valid Pixel Value
    0x00280106,  // Smallest Image Pixel Value
    0x00280107,  // Largest Image Pixel Value
    0x00280108,  // Smallest Pixel Value in Series
    0x00280109,  // Largest Pixel Value in Series
    0x00280110,  // Smallest Image Pixel Value in Plane
    0x00280111,  // Largest Image Pixel Value in Plane
    0x00280120,  // Pixel Padding Value
    0x00280121,  // Pixel Padding Range Limit
    0x00281100,  // Gray Lookup Table Descriptor
    0x00281101,  // Red Palette Color Lookup Table Descriptor
    0x00281102,  // Green Palette Color Lookup Table Descriptor
    0x00281103,  // Blue Palette Color Lookup Table Descriptor
    0x00281111,  // Large Red Palette Color Lookup Table Descriptor
    0x00281112,  // Large Green Palette Color Lookup Table Descriptor
    0x00281113,  // Large Blue Palette Color Lookup Table Descriptor
    0x00283002,  // LUT Descriptor
    0x00409211,  // Real World Value Last Value Mapped
    0x00409216,  // Real World Value First Value Mapped
    0x00603004,  // Histogram First Bin Value
    0x00603006,  // Histogram Last Bin Value
};
static_assert(std::is_sorted(std::begin(kSignedWithPixels), std::end(kSignedWithPixels)));

constexpr uint16_t kSignedPixels = 1;

}  // namespace

bool isSignedWithPixels(Tag tag) {
  if (tag.value < kSignedWithPixels[0] || tag.value > std::end(kSignedWithPixels)[-1]) return false;
  return std::binary_search(std::begin(kSignedWithPixels), std::end(kSignedWithPixels), tag.value);
}

Vr vrOfPixelSign(const MsgObj& object) {
  // Items refer to their parents without a cycle; the bound only guards against a broken chain.
  const MsgObj* level = &object;
  for (int depth = 0; level && depth <= kMaxNestingDepth; ++depth) {
    // One without a value says nothing either.
    const TagObj* sign = level->attributes.find(Tag{QX_ATT_PIXEL_REPRESENTATION});
    const Result<uint16_t> value =
        sign ? readNumber<uint16_t>(*level, *sign) : Result<uint16_t>(QX_ERR_TAG);
    if (value) return *value == kSignedPixels ? Vr::SS : Vr::US;
    level = level->isItem() ? findObject(level->parentId) : nullptr;
  }
  return Vr::US;
}

void settleEarlierSigns(MsgObj& object) {
  const Vr vr = vrOfPixelSign(object);
  for (const uint32_t tag : kSignedWithPixels) {
    if (tag > QX_ATT_PIXEL_REPRESENTATION) return;
    TagObj* attribute = object.attributes.find(Tag{tag});
    // Both are words in host order, so the values stay as they are.
    if (attribute && (attribute->vr == Vr::US || attribute->vr == Vr::SS)) attribute->vr = vr;
  }
}

}  // namespace quexon
