// The reads go through the exported value calls, whose cursors and statuses they share.
#include "message/sr/get_content.h"

#include <algorithm>

#include "message/object/attributes.h"
#include "message/object/objects.h"
#include "message/sr/keywords.h"
#include "message/sr/tree.h"
#include "message/value/get_values.h"

namespace quexon {
namespace {

constexpr size_t kKeywordSize = 100;
constexpr size_t kUidSize = 65;
constexpr Keywords kPlaneGraphicTypes = Keywords(kGraphicTypes).first(QX_SR_GRAPHIC_ELLIPSE + 1);

struct TextOut {
  char* buffer;
  int32_t size;

  explicit operator bool() const { return buffer != nullptr; }
  void clear() const {
    if (size > 0) buffer[0] = '\0';
  }
};

struct CodeOut {
  TextOut value;
  TextOut scheme;
  TextOut meaning;

  explicit operator bool() const { return value && scheme && meaning; }
};

/// The door of the reads.
template <class Body>
QXStatus reading(bool hasOutputs, Body body) {
  return exported([&] { return hasOutputs ? body() : QX_ERR_NULL_PARAMETER; });
}

QXStatus get(Which which, int32_t id, Tag tag, TextOut out) {
  const auto call = which == Which::First ? QX_Get_Value_To_String : QX_Get_Next_Value_To_String;
  return call(id, tag.value, std::max(out.size, 0), out.buffer);
}

template <class Number>
QXStatus get(Which which, int32_t id, Tag tag, Number* out) {
  constexpr QX_DATA_TYPE kType = std::is_same_v<Number, float>      ? QX_TYPE_FLOAT
                                 : std::is_same_v<Number, uint16_t> ? QX_TYPE_USHORT_INT
                                 : std::is_same_v<Number, uint32_t> ? QX_TYPE_ULONG_INT
                                                                    : QX_TYPE_LONG_INT;
  QX_ASSIGN_OR_RETURN(MsgObj & object, objectOf(id));
  return QXI_GetAttribute(which, object, tag, kType, sizeof *out, out);
}

bool meansNoValue(QXStatus status) {
  return status == QX_ERR_NO_VALUE || status == QX_VALUE_IS_NULL;
}

void getOrClear(const MsgObj& item, Tag tag, TextOut out) {
  if (get(Which::First, item.id, tag, out) != QX_OK) out.clear();
}

Result<int32_t> countOf(int32_t id, Tag tag) {
  int32_t count = 0;
  QX_RETURN_IF_ERROR(QX_Get_Value_Count(id, tag.value, &count));
  return count;
}

template <class Enum>
QXStatus getKeyword(int32_t id, Tag tag, Keywords keywords, Enum& out) {
  char text[kKeywordSize];
  QX_RETURN_IF_ERROR(get(Which::First, id, tag, TextOut{text, sizeof text}));
  const auto found = std::ranges::find(keywords, std::string_view(text));
  if (found == keywords.end() || found->empty()) return QX_ERR_VALUE_INCOMPATIBLE;
  out = static_cast<Enum>(found - keywords.begin());
  return QX_OK;
}

/// For the two attributes that an item may lack. One that was opened from its definition has them
/// all the same, without a value.
template <class Enum>
QXStatus getOptionalKeyword(int32_t id, Tag tag, Keywords keywords, Enum& out) {
  const QXStatus status = getKeyword(id, tag, keywords, out);
  return status == QX_ERR_NO_VALUE ? QX_ERR_TAG : status;
}

QXStatus getRelationship(int32_t id, QX_SR_RELATIONSHIP& out) {
  return getOptionalKeyword(id, QX_ATT_RELATIONSHIP_TYPE, kRelationships, out);
}

Result<QX_SR_NODE_TYPE> temporalTypeOf(int32_t nodeId) {
  for (const ValueKind& kind : {kDateTimes, kTimeOffsets, kSamples}) {
    const Result<int32_t> count = countOf(nodeId, kind.tag);
    if (count && *count > 0) return kind.type;
  }
  return QX_ERR_VALUE_INCOMPATIBLE;
}

QXStatus getChild(Which which, int32_t nodeId, int32_t* childId, QX_SR_RELATIONSHIP* relationship,
                  QX_SR_NODE_TYPE* type, int* isLast) {
  return reading(relationship && type, [&] {
    const auto step = which == Which::First ? QX_SR_Get_First_Child : QX_SR_Get_Next_Child;
    QX_RETURN_IF_ERROR(step(nodeId, childId, isLast));
    QX_RETURN_IF_ERROR(getRelationship(*childId, *relationship));
    return QX_SRH_Get_NodeType(*childId, type);
  });
}

QXStatus getCode(int32_t id, Tag sequence, const CodeOut& out) {
  return reading(bool{out}, [&] {
    QX_ASSIGN_OR_RETURN(const MsgObj& item, firstItemOf(id, sequence));
    getOrClear(item, QX_ATT_CODE_VALUE, out.value);
    getOrClear(item, QX_ATT_CODING_SCHEME_DESIGNATOR, out.scheme);
    getOrClear(item, QX_ATT_CODE_MEANING, out.meaning);
    return QX_OK;
  });
}

template <class Out>
QXStatus getValue(Which which, int32_t nodeId, ValueKind kind, Out out) {
  return reading(static_cast<bool>(out), [&] { return get(which, nodeId, kind.tag, out); });
}

Result<int32_t> measuredValueOf(int32_t nodeId) {
  const Result<MsgObj&> item = firstItemOf(nodeId, QX_ATT_MEASURED_VALUE_SEQUENCE);
  if (!item) return QX_ERR_NO_VALUE;
  return item->id;
}

QXStatus getNumber(Which which, int32_t measuredId, TextOut out) {
  const QXStatus status = get(which, measuredId, QX_ATT_NUMERIC_VALUE, out);
  if (meansNoValue(status)) out.clear();
  return status;
}

using Coordinates = std::initializer_list<float*>;

QXStatus getPoint(Which which, int32_t nodeId, Coordinates coordinates) {
  for (float* coordinate : coordinates) {
    QX_RETURN_IF_ERROR(
        get(std::exchange(which, Which::Next), nodeId, QX_ATT_GRAPHIC_DATA, coordinate));
  }
  return QX_OK;
}

QXStatus getFirstPoint(int32_t nodeId, Coordinates coordinates, int32_t& count) {
  QX_ASSIGN_OR_RETURN(const int32_t values, countOf(nodeId, QX_ATT_GRAPHIC_DATA));
  count = values / static_cast<int32_t>(coordinates.size());
  return getPoint(Which::First, nodeId, coordinates);
}

QXStatus lendFrameOfReference(int32_t nodeId, char*& lent) {
  char uid[kUidSize] = "";
  const QXStatus status =
      get(Which::First, nodeId, QX_ATT_REFERENCED_FRAME_OF_REFERENCE_UID, TextOut{uid, sizeof uid});
  if (meansNoValue(status)) {
    lent = nullptr;
    return QX_OK;
  }
  QX_RETURN_IF_ERROR(status);
  String& kept = findObject(nodeId)->needExtras().lentUid;
  lent = kept.assign(uid, sizeof uid).data();
  return QX_OK;
}

template <class Out>
QXStatus getFirstTime(int32_t nodeId, ValueKind kind, Out out, int32_t* count,
                      QX_SR_TEMPORAL_RANGE* rangeType) {
  return reading(out && count && rangeType, [&] {
    QX_RETURN_IF_ERROR(getKeyword(nodeId, QX_ATT_TEMPORAL_RANGE_TYPE, kTemporalRanges, *rangeType));
    QX_ASSIGN_OR_RETURN(*count, countOf(nodeId, kind.tag));
    return get(Which::First, nodeId, kind.tag, out);
  });
}

/// Gives the ID of the item that was read.
Result<int32_t> getInstance(int32_t nodeId, TextOut sopClass, TextOut sopInstance) {
  if (!sopClass || !sopInstance) return QX_ERR_NULL_PARAMETER;
  QX_ASSIGN_OR_RETURN(const MsgObj& item, firstItemOf(nodeId, QX_ATT_REFERENCED_SOP_SEQUENCE));
  getOrClear(item, QX_ATT_REFERENCED_SOP_CLASS_UID, sopClass);
  getOrClear(item, QX_ATT_REFERENCED_SOP_INSTANCE_UID, sopInstance);
  return item.id;
}

/// The parts of an instance are its frames or its channels.
QXStatus getInstanceWithParts(int32_t nodeId, TextOut sopClass, TextOut sopInstance, Tag parts,
                              int32_t* count) {
  return reading(count, [&] {
    QX_ASSIGN_OR_RETURN(const int32_t itemId, getInstance(nodeId, sopClass, sopInstance));
    const Result<int32_t> found = countOf(itemId, parts);
    *count = found ? *found : 0;
    return QX_OK;
  });
}

template <class Number>
QXStatus getParts(int32_t nodeId, Tag parts, Number* out, int32_t maxCount) {
  return reading(out, [&] {
    QX_ASSIGN_OR_RETURN(const MsgObj& item, firstItemOf(nodeId, QX_ATT_REFERENCED_SOP_SEQUENCE));
    QX_ASSIGN_OR_RETURN(const int32_t count, countOf(item.id, parts));
    if (count > maxCount) return QX_ERR_VALUE_TOO_LARGE_FOR_BUFFER;
    for (int32_t index = 0; index < count; ++index) {
      QX_RETURN_IF_ERROR(get(index == 0 ? Which::First : Which::Next, item.id, parts, out + index));
    }
    return QX_OK;
  });
}

/// The first value of the path stands for the root, whatever it is.
Result<int32_t> resolveReference(int32_t nodeId) {
  constexpr Tag kPath{QX_ATT_REFERENCED_CONTENT_ITEM_IDENTIFIER};
  QX_ASSIGN_OR_RETURN(const int32_t levels, countOf(nodeId, kPath));
  uint32_t position = 0;
  QX_RETURN_IF_ERROR(get(Which::First, nodeId, kPath, &position));
  Lock lock(S.SRRecListSemaphore);
  QX_ASSIGN_OR_RETURN(SrRecObj & node, QXI_srRecObjPtr(nodeId));
  MsgObj* target = &rewoundRoot(node).object;
  for (int32_t level = 1; level < levels; ++level) {
    QX_RETURN_IF_ERROR(get(Which::Next, nodeId, kPath, &position));
    QX_ASSIGN_OR_RETURN(MsgObj & child, QXI_GetSrNthChild(*target, position));
    target = &child;
  }
  return target->id;
}

}  // namespace

Result<MsgObj&> firstItemOf(int32_t id, Tag sequence) {
  int32_t itemId = 0;
  QX_RETURN_IF_ERROR(get(Which::First, id, sequence, &itemId));
  // In a malformed report the attribute may be a number, which must not pass for an ID.
  if (QXI_FindTag(*findObject(id), sequence)->vr != Vr::SQ) return QX_ERR_VR_INCOMPATIBLE;
  return objectOf(itemId);
}

Result<QX_SR_NODE_TYPE> nodeTypeOf(int32_t nodeId) {
  QX_SR_NODE_TYPE type{};
  const QXStatus status = getOptionalKeyword(nodeId, QX_ATT_VALUE_TYPE, kValueTypes, type);
  QX_SR_RELATIONSHIP relationship{};
  if (status == QX_ERR_TAG && getRelationship(nodeId, relationship) == QX_OK) {
    return QX_SR_NODE_REFERENCE;
  }
  QX_RETURN_IF_ERROR(status);
  if (type == kDateTimes.type) return temporalTypeOf(nodeId);
  return type;
}

}  // namespace quexon

using namespace quexon;

QXStatus QX_CALL QX_SRH_Get_NodeType(int32_t nodeID, QX_SR_NODE_TYPE* nodeType) {
  return reading(nodeType, [&] {
    QX_ASSIGN_OR_RETURN(*nodeType, nodeTypeOf(nodeID));
    return QX_OK;
  });
}

QXStatus QX_CALL QX_SRH_Get_Reference(int32_t nodeID, int32_t* targetID) {
  return reading(targetID, [&] {
    const Result<int32_t> target = resolveReference(nodeID);
    *targetID = target ? *target : 0;
    return target.status();
  });
}

QXStatus QX_CALL QX_SRH_Get_First_Child(int32_t nodeID, int32_t* childID,
                                        QX_SR_RELATIONSHIP* relationship, QX_SR_NODE_TYPE* nodeType,
                                        int* isLast) {
  return getChild(Which::First, nodeID, childID, relationship, nodeType, isLast);
}

QXStatus QX_CALL QX_SRH_Get_Next_Child(int32_t nodeID, int32_t* childID,
                                       QX_SR_RELATIONSHIP* relationship, QX_SR_NODE_TYPE* nodeType,
                                       int* isLast) {
  return getChild(Which::Next, nodeID, childID, relationship, nodeType, isLast);
}

QXStatus QX_CALL QX_SRH_Get_Concept_Name(int32_t nodeID, char* value, int32_t valueSize,
                                         char* scheme, int32_t schemeSize, char* meaning,
                                         int32_t meaningSize) {
  return getCode(nodeID, QX_ATT_CONCEPT_NAME_CODE_SEQUENCE,
                 {{value, valueSize}, {scheme, schemeSize}, {meaning, meaningSize}});
}

QXStatus QX_CALL QX_SRH_Get_CODE_Data(int32_t nodeID, char* value, int32_t valueSize, char* scheme,
                                      int32_t schemeSize, char* meaning, int32_t meaningSize) {
  return getCode(nodeID, QX_ATT_CONCEPT_CODE_SEQUENCE,
                 {{value, valueSize}, {scheme, schemeSize}, {meaning, meaningSize}});
}

QXStatus QX_CALL QX_SRH_Get_NUM_Qualifier(int32_t nodeID, char* value, int32_t valueSize,
                                          char* scheme, int32_t schemeSize, char* meaning,
                                          int32_t meaningSize) {
  return getCode(nodeID, QX_ATT_NUMERIC_VALUE_QUALIFIER_CODE_SEQUENCE,
                 {{value, valueSize}, {scheme, schemeSize}, {meaning, meaningSize}});
}

QXStatus QX_CALL QX_SRH_Get_TEXT_Data(int32_t nodeID, char* buffer, int32_t size) {
  return getValue(Which::First, nodeID, kText, TextOut{buffer, size});
}

QXStatus QX_CALL QX_SRH_Get_DATETIME_Data(int32_t nodeID, char* buffer, int32_t size) {
  return getValue(Which::First, nodeID, kDateTime, TextOut{buffer, size});
}

QXStatus QX_CALL QX_SRH_Get_DATE_Data(int32_t nodeID, char* buffer, int32_t size) {
  return getValue(Which::First, nodeID, kDate, TextOut{buffer, size});
}

QXStatus QX_CALL QX_SRH_Get_TIME_Data(int32_t nodeID, char* buffer, int32_t size) {
  return getValue(Which::First, nodeID, kTime, TextOut{buffer, size});
}

QXStatus QX_CALL QX_SRH_Get_UIDREF_Data(int32_t nodeID, char* buffer, int32_t size) {
  return getValue(Which::First, nodeID, kUid, TextOut{buffer, size});
}

QXStatus QX_CALL QX_SRH_Get_PNAME_Data(int32_t nodeID, char* buffer, int32_t size) {
  return getValue(Which::First, nodeID, kPersonName, TextOut{buffer, size});
}

QXStatus QX_CALL QX_SRH_Get_NUM_Data(int32_t nodeID, char* number, int32_t numberSize,
                                     int32_t* count, char* unitsValue, int32_t valueSize,
                                     char* unitsScheme, int32_t schemeSize, char* unitsMeaning,
                                     int32_t meaningSize) {
  const CodeOut units{
      {unitsValue, valueSize}, {unitsScheme, schemeSize}, {unitsMeaning, meaningSize}};
  return reading(number && count && units, [&] {
    QX_ASSIGN_OR_RETURN(const int32_t measuredId, measuredValueOf(nodeID));
    QX_ASSIGN_OR_RETURN(*count, countOf(measuredId, QX_ATT_NUMERIC_VALUE));
    const QXStatus status = getNumber(Which::First, measuredId, {number, numberSize});
    if (status != QX_OK && !meansNoValue(status)) return status;
    return getCode(measuredId, QX_ATT_MEASUREMENT_UNITS_CODE_SEQUENCE, units);
  });
}

QXStatus QX_CALL QX_SRH_Get_NUM_Next_Data(int32_t nodeID, char* number, int32_t size) {
  return reading(number, [&] {
    QX_ASSIGN_OR_RETURN(const int32_t measuredId, measuredValueOf(nodeID));
    return getNumber(Which::Next, measuredId, {number, size});
  });
}

QXStatus QX_CALL QX_SRH_Get_SCOORD_First_Data(int32_t nodeID, float* x, float* y, int32_t* count,
                                              QX_SR_GRAPHIC_TYPE* graphicType) {
  return reading(x && y && count && graphicType, [&] {
    QX_RETURN_IF_ERROR(getKeyword(nodeID, QX_ATT_GRAPHIC_TYPE, kPlaneGraphicTypes, *graphicType));
    return getFirstPoint(nodeID, {x, y}, *count);
  });
}

QXStatus QX_CALL QX_SRH_Get_SCOORD_Next_Data(int32_t nodeID, float* x, float* y) {
  return reading(x && y, [&] { return getPoint(Which::Next, nodeID, {x, y}); });
}

QXStatus QX_CALL QX_SRH_Get_SCOORD3D_First_Data(int32_t nodeID, char** frameOfReferenceUID,
                                                float xyz[3], int32_t* count,
                                                QX_SR_GRAPHIC_TYPE* graphicType) {
  return reading(frameOfReferenceUID && xyz && count && graphicType, [&] {
    QX_RETURN_IF_ERROR(getKeyword(nodeID, QX_ATT_GRAPHIC_TYPE, kGraphicTypes, *graphicType));
    QX_RETURN_IF_ERROR(lendFrameOfReference(nodeID, *frameOfReferenceUID));
    return getFirstPoint(nodeID, {&xyz[0], &xyz[1], &xyz[2]}, *count);
  });
}

QXStatus QX_CALL QX_SRH_Get_SCOORD3D_Next_Data(int32_t nodeID, float xyz[3]) {
  return reading(xyz, [&] { return getPoint(Which::Next, nodeID, {&xyz[0], &xyz[1], &xyz[2]}); });
}

QXStatus QX_CALL QX_SRH_Get_TCOORD_R_First_Data(int32_t nodeID, uint32_t* samplePosition,
                                                int32_t* count, QX_SR_TEMPORAL_RANGE* rangeType) {
  return getFirstTime(nodeID, kSamples, samplePosition, count, rangeType);
}

QXStatus QX_CALL QX_SRH_Get_TCOORD_R_Next_Data(int32_t nodeID, uint32_t* samplePosition) {
  return getValue(Which::Next, nodeID, kSamples, samplePosition);
}

QXStatus QX_CALL QX_SRH_Get_TCOORD_O_First_Data(int32_t nodeID, char* buffer, int32_t size,
                                                int32_t* count, QX_SR_TEMPORAL_RANGE* rangeType) {
  return getFirstTime(nodeID, kTimeOffsets, TextOut{buffer, size}, count, rangeType);
}

QXStatus QX_CALL QX_SRH_Get_TCOORD_O_Next_Data(int32_t nodeID, char* buffer, int32_t size) {
  return getValue(Which::Next, nodeID, kTimeOffsets, TextOut{buffer, size});
}

QXStatus QX_CALL QX_SRH_Get_TCOORD_D_First_Data(int32_t nodeID, char* buffer, int32_t size,
                                                int32_t* count, QX_SR_TEMPORAL_RANGE* rangeType) {
  return getFirstTime(nodeID, kDateTimes, TextOut{buffer, size}, count, rangeType);
}

QXStatus QX_CALL QX_SRH_Get_TCOORD_D_Next_Data(int32_t nodeID, char* buffer, int32_t size) {
  return getValue(Which::Next, nodeID, kDateTimes, TextOut{buffer, size});
}

QXStatus QX_CALL QX_SRH_Get_COMPOSITE_Data(int32_t nodeID, char* sopClassUID, int32_t classSize,
                                           char* sopInstanceUID, int32_t instanceSize) {
  return exported([&] {
    return getInstance(nodeID, {sopClassUID, classSize}, {sopInstanceUID, instanceSize}).status();
  });
}

QXStatus QX_CALL QX_SRH_Get_IMAGE_Data(int32_t nodeID, char* sopClassUID, int32_t classSize,
                                       char* sopInstanceUID, int32_t instanceSize, int32_t* count) {
  return getInstanceWithParts(nodeID, {sopClassUID, classSize}, {sopInstanceUID, instanceSize},
                              QX_ATT_REFERENCED_FRAME_NUMBER, count);
}

QXStatus QX_CALL QX_SRH_Get_IMAGE_Frames(int32_t nodeID, int32_t* frames, int32_t maxCount) {
  return getParts(nodeID, QX_ATT_REFERENCED_FRAME_NUMBER, frames, maxCount);
}

QXStatus QX_CALL QX_SRH_Get_WAVEFORM_Data(int32_t nodeID, char* sopClassUID, int32_t classSize,
                                          char* sopInstanceUID, int32_t instanceSize,
                                          int32_t* count) {
  return getInstanceWithParts(nodeID, {sopClassUID, classSize}, {sopInstanceUID, instanceSize},
                              QX_ATT_REFERENCED_WAVEFORM_CHANNELS, count);
}

QXStatus QX_CALL QX_SRH_Get_WAVEFORM_Channels(int32_t nodeID, uint16_t* channels,
                                              int32_t maxCount) {
  return getParts(nodeID, QX_ATT_REFERENCED_WAVEFORM_CHANNELS, channels, maxCount);
}

QXStatus QX_CALL QX_SRH_Get_CONTAINER_Data(int32_t nodeID, QX_SR_CONTINUITY* continuity,
                                           char* templateID, int32_t size) {
  return reading(continuity && templateID, [&] {
    QX_RETURN_IF_ERROR(
        getKeyword(nodeID, QX_ATT_CONTINUITY_OF_CONTENT, kContinuities, *continuity));
    const TextOut out{templateID, size};
    const Result<MsgObj&> item = firstItemOf(nodeID, QX_ATT_CONTENT_TEMPLATE_SEQUENCE);
    if (item) return get(Which::First, item->id, QX_ATT_TEMPLATE_IDENTIFIER, out);
    out.clear();
    return QX_OK;
  });
}
