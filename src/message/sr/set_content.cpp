#include "message/sr/set_content.h"

#include "message/object/objects.h"
#include "message/sr/get_content.h"
#include "message/sr/tree.h"

namespace quexon {
namespace {

constexpr ItemPlace kQualifier{QX_ATT_NUMERIC_VALUE_QUALIFIER_CODE_SEQUENCE, "CODE_SEQUENCE_MACRO"};

QXStatus replaceCode(int32_t nodeId, ItemPlace place, const Code& code) {
  return exported([&] {
    if (!code.isComplete()) return QX_ERR_NULL_PARAMETER;
    QX_ASSIGN_OR_RETURN(MsgObj & node, objectOf(nodeId));
    return putCode(node, place, code);
  });
}

Result<MsgObj&> nodeOfType(int32_t nodeId, QX_SR_NODE_TYPE wanted) {
  QX_ASSIGN_OR_RETURN(const QX_SR_NODE_TYPE type, nodeTypeOf(nodeId));
  if (type != wanted) return QX_ERR_DATA_TYPE;
  return objectOf(nodeId);
}

QXStatus appendPoint(int32_t nodeId, QX_SR_NODE_TYPE type, const float* point, size_t dimensions) {
  return exported([&] {
    if (!point) return QX_ERR_NULL_PARAMETER;
    QX_ASSIGN_OR_RETURN(MsgObj & node, nodeOfType(nodeId, type));
    return putAll(Which::Next, node, QX_ATT_GRAPHIC_DATA, std::span(point, dimensions));
  });
}

template <class Value>
QXStatus appendTime(int32_t nodeId, ValueKind kind, Value value) {
  return exported([&] {
    QX_ASSIGN_OR_RETURN(MsgObj & node, nodeOfType(nodeId, kind.type));
    return put(Which::Next, node, kind.tag, value);
  });
}

/// The frames or channels of the referenced instance.
template <class Number>
QXStatus replaceParts(int32_t nodeId, Tag tag, const Number* numbers, int32_t count) {
  if (count < 1) return QX_ERR_ATTRIBUTE_NOT_ALLOWED;
  return exported([&] {
    if (!numbers) return QX_ERR_NULL_PARAMETER;
    QX_ASSIGN_OR_RETURN(MsgObj & instance, firstItemOf(nodeId, QX_ATT_REFERENCED_SOP_SEQUENCE));
    return putAll(Which::First, instance, tag, std::span(numbers, static_cast<size_t>(count)));
  });
}

}  // namespace

QXStatus put(Which which, MsgObj& object, Tag tag, const char* text) {
  return QXI_SetValueByType(which, object, tag, QX_TYPE_STRING, text);
}

QXStatus putKeyword(MsgObj& object, Tag tag, Keywords keywords, int32_t value) {
  QX_ASSIGN_OR_RETURN(const std::string_view keyword, keywordOf(keywords, value));
  return setValue(object, tag, keyword);
}

QXStatus putItem(Which which, MsgObj& object, ItemPlace place,
                 FunctionRef<QXStatus(MsgObj&)> fill) {
  QX_ASSIGN_OR_RETURN(OwnedObject item, openItemOfLastingName(place.itemType));
  QX_RETURN_IF_ERROR(fill(*item));
  QX_RETURN_IF_ERROR(QXI_SetValueByType(which, object, place.sequence, item->id));
  item.release();
  return QX_OK;
}

QXStatus putCode(MsgObj& object, ItemPlace place, const Code& code) {
  if (!code.isComplete()) return QX_ERR_NULL_PARAMETER;
  return putItem(Which::First, object, place, [&](MsgObj& item) {
    QX_RETURN_IF_ERROR(put(Which::First, item, QX_ATT_CODE_VALUE, code.value));
    QX_RETURN_IF_ERROR(put(Which::First, item, QX_ATT_CODING_SCHEME_DESIGNATOR, code.scheme));
    return put(Which::First, item, QX_ATT_CODE_MEANING, code.meaning);
  });
}

}  // namespace quexon

using namespace quexon;

QXStatus QX_CALL QX_SRH_Add_Child(int32_t parentID, QX_SR_RELATIONSHIP relationship,
                                  const int32_t* childID) {
  QX_RETURN_IF_ERROR(keywordOf(kRelationships, relationship).status());
  return withTreeLock([&] {
    if (!childID) return QX_ERR_NULL_PARAMETER;
    QX_ASSIGN_OR_RETURN(MsgObj & child, QXI_AddSrChild(parentID, *childID));
    return putKeyword(child, QX_ATT_RELATIONSHIP_TYPE, kRelationships, relationship);
  });
}

QXStatus QX_CALL QX_SRH_Add_Reference(int32_t parentID, QX_SR_RELATIONSHIP relationship,
                                      int32_t targetID) {
  QX_RETURN_IF_ERROR(keywordOf(kRelationships, relationship).status());
  return withTreeLock([&] {
    QX_ASSIGN_OR_RETURN(SrRecObj & target, QXI_srRecObjPtr(targetID));
    QX_ASSIGN_OR_RETURN(const Vector<uint32_t> path, contentPathOf(target));
    QX_ASSIGN_OR_RETURN(MsgObj & parent, objectOf(parentID));
    return putItem(Which::Next, parent, {QX_ATT_CONTENT_SEQUENCE, kContentItemType},
                   [&](MsgObj& item) {
                     QX_RETURN_IF_ERROR(
                         putKeyword(item, QX_ATT_RELATIONSHIP_TYPE, kRelationships, relationship));
                     return putAll(Which::First, item, QX_ATT_REFERENCED_CONTENT_ITEM_IDENTIFIER,
                                   std::span(path));
                   });
  });
}

QXStatus QX_CALL QX_SRH_Set_Concept_Name(int32_t nodeID, const char* value, const char* scheme,
                                         const char* meaning) {
  return replaceCode(nodeID, kConceptName, {value, scheme, meaning});
}

QXStatus QX_CALL QX_SRH_Set_NUM_Qualifier(int32_t nodeID, const char* value, const char* scheme,
                                          const char* meaning) {
  return replaceCode(nodeID, kQualifier, {value, scheme, meaning});
}

QXStatus QX_CALL QX_SRH_Set_NUM_Next_Data(int32_t nodeID, const char* number) {
  return exported([&] {
    QX_ASSIGN_OR_RETURN(MsgObj & measured, firstItemOf(nodeID, QX_ATT_MEASURED_VALUE_SEQUENCE));
    return put(Which::Next, measured, QX_ATT_NUMERIC_VALUE, number);
  });
}

QXStatus QX_CALL QX_SRH_Set_SCOORD_Next_Data(int32_t nodeID, float x, float y) {
  const float point[] = {x, y};
  return appendPoint(nodeID, QX_SR_NODE_SCOORD, point, std::size(point));
}

QXStatus QX_CALL QX_SRH_Set_SCOORD3D_Next_Data(int32_t nodeID, const float xyz[3]) {
  return appendPoint(nodeID, QX_SR_NODE_SCOORD3D, xyz, kSpaceDimensions);
}

QXStatus QX_CALL QX_SRH_Set_TCOORD_R_Next_Data(int32_t nodeID, uint32_t samplePosition) {
  return appendTime(nodeID, kSamples, samplePosition);
}

QXStatus QX_CALL QX_SRH_Set_TCOORD_O_Next_Data(int32_t nodeID, const char* timeOffset) {
  return appendTime(nodeID, kTimeOffsets, timeOffset);
}

QXStatus QX_CALL QX_SRH_Set_TCOORD_D_Next_Data(int32_t nodeID, const char* dateTime) {
  return appendTime(nodeID, kDateTimes, dateTime);
}

QXStatus QX_CALL QX_SRH_Set_IMAGE_Frames(int32_t nodeID, const int32_t* frames, int32_t count) {
  return replaceParts(nodeID, QX_ATT_REFERENCED_FRAME_NUMBER, frames, count);
}

QXStatus QX_CALL QX_SRH_Set_WAVEFORM_Channels(int32_t nodeID, const uint16_t* channels,
                                              int32_t count) {
  return replaceParts(nodeID, QX_ATT_REFERENCED_WAVEFORM_CHANNELS, channels, count);
}
