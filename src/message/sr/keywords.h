// What the enumerations of sr_content.h are stored as, and the attributes that go with them.
#pragma once

#include <span>
#include <string_view>

#include "foundation/result.h"
#include "foundation/tag.h"
#include "quexon/sr_content.h"
#include "quexon/tags.h"

namespace quexon {

/// Indexed by the values of an enumeration.
using Keywords = std::span<const std::string_view>;

/// A by-reference item has no Value Type.
inline constexpr std::string_view kValueTypes[] = {
    "TEXT",      "CODE",  "NUM",      "DATETIME",  "DATE",   "TIME",
    "UIDREF",    "PNAME", "SCOORD",   "TCOORD",    "TCOORD", "TCOORD",
    "COMPOSITE", "IMAGE", "WAVEFORM", "CONTAINER", "",       "SCOORD3D"};
inline constexpr std::string_view kRelationships[] = {
    "CONTAINS",       "HAS OBS CONTEXT", "HAS ACQ CONTEXT", "HAS CONCEPT MOD",
    "HAS PROPERTIES", "INFERRED FROM",   "SELECTED FROM"};
inline constexpr std::string_view kGraphicTypes[] = {"POINT",   "MULTIPOINT", "POLYLINE", "CIRCLE",
                                                     "ELLIPSE", "POLYGON",    "ELLIPSOID"};
inline constexpr std::string_view kTemporalRanges[] = {"POINT",        "MULTIPOINT", "SEGMENT",
                                                       "MULTISEGMENT", "BEGIN",      "END"};
inline constexpr std::string_view kContinuities[] = {"SEPARATE", "CONTINUOUS"};

static_assert(std::size(kValueTypes) == QX_SR_NODE_SCOORD3D + 1);

inline Result<std::string_view> keywordOf(Keywords keywords, int32_t value) {
  if (value < 0 || value >= std::ssize(keywords)) return QX_ERR_ATTRIBUTE_NOT_ALLOWED;
  return keywords[value];
}

/// A node type whose values lie in one attribute.
struct ValueKind {
  QX_SR_NODE_TYPE type;
  Tag tag;
};

inline constexpr ValueKind kText{QX_SR_NODE_TEXT, QX_ATT_TEXT_VALUE};
inline constexpr ValueKind kDateTime{QX_SR_NODE_DATETIME, QX_ATT_DATE_TIME};
inline constexpr ValueKind kDate{QX_SR_NODE_DATE, QX_ATT_DATE};
inline constexpr ValueKind kTime{QX_SR_NODE_TIME, QX_ATT_TIME};
inline constexpr ValueKind kUid{QX_SR_NODE_UIDREF, QX_ATT_UID};
inline constexpr ValueKind kPersonName{QX_SR_NODE_PNAME, QX_ATT_PERSON_NAME};
inline constexpr ValueKind kDateTimes{QX_SR_NODE_TCOORD_D, QX_ATT_REFERENCED_DATE_TIME};
inline constexpr ValueKind kTimeOffsets{QX_SR_NODE_TCOORD_O, QX_ATT_REFERENCED_TIME_OFFSETS};
inline constexpr ValueKind kSamples{QX_SR_NODE_TCOORD_R, QX_ATT_REFERENCED_SAMPLE_POSITIONS};

inline constexpr size_t kSpaceDimensions = 3;

}  // namespace quexon
