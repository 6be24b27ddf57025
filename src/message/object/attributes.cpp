#include "message/object/attributes.h"

#include <algorithm>

#include "foundation/config/config.h"
#include "foundation/dictionary/builtin_tags.h"
#include "foundation/dictionary/dictionary.h"
#include "foundation/exported.h"
#include "foundation/log/log.h"
#include "message/definition/templates.h"
#include "message/object/ambiguous_vr.h"
#include "message/object/objects.h"
#include "message/value/storage.h"
#include "quexon/attributes.h"
#include "quexon/library.h"
#include "quexon/records.h"

namespace quexon {
namespace {

constexpr uint16_t kFirstDataSetGroup = 0x0008;

static_assert(std::ranges::is_sorted(kCommandTagTable, {}, &TagAndVr::tag));

std::unique_ptr<TagObj> takeSpare(MsgObj& object, Tag tag) {
  TagObj* spare = object.extras ? object.extras->spareAttributes.find(tag) : nullptr;
  return spare ? object.extras->spareAttributes.remove(*spare) : nullptr;
}

std::unique_ptr<TagObj> unlink(MsgObj& object, TagObj& attribute) {
  Lock lock(object.lock);
  QXI_FreeTagValues(object, attribute, {.freeItems = true});
  std::unique_ptr<TagObj> record = object.attributes.remove(attribute);
  if (object.iterationCursor == &attribute) object.iterationCursor = object.attributes.first();
  return record;
}

QXStatus reportNext(MsgObj& object, uint32_t* tag, QX_VR_CODE* vr, uint32_t* count) {
  if (object.attributes.empty()) return QX_ERR_OBJECT_EMPTY;
  if (!object.iterationCursor) return QX_END_OF_ATTRIBUTES;
  const TagObj& attribute = *std::exchange(object.iterationCursor, object.iterationCursor->next);
  if (tag) *tag = attribute.tag.value;
  if (vr) *vr = toCode(attribute.vr);
  if (count) *count = isBulk(attribute.vr) ? 1 : attribute.valueCount;
  return QX_OK;
}

Result<MsgObj&> decodedObject(int32_t id, Tag upTo = kWholeObject) {
  QX_ASSIGN_OR_RETURN(MsgObj & object, objectOf(id));
  QX_RETURN_IF_ERROR(decodePending(object, upTo));
  return object;
}

}  // namespace

Result<ObjectAttribute> findAttribute(int32_t id, Tag tag) {
  QX_ASSIGN_OR_RETURN(MsgObj & object, objectOf(id));
  QX_ASSIGN_OR_RETURN(TagObj & attribute, findAttribute(object, tag));
  return ObjectAttribute{object, attribute};
}

TagObj& addAbsentTag(MsgObj& object, Tag tag, Vr vr, Vm vm) {
  std::unique_ptr<TagObj> record = takeSpare(object, tag);
  if (!record) record = std::make_unique<TagObj>(tag, vr, vm);
  TagObj& attribute = object.attributes.insert(std::move(record));
  object.needsValidationPreparation = true;
  if (object.attributes.size() == 1) object.iterationCursor = &attribute;
  return attribute;
}

TagObj* addLikeFirstOfRepeatingGroup(MsgObj& object, Tag tag) {
  const TagObj* model = firstOfRepeatingGroup(object, tag);
  if (!model) return nullptr;
  try {
    TagObj& attribute = addAbsentTag(object, tag, model->vr, model->vm);
    attribute.definition = model->definition;
    return &attribute;
  } catch (const std::bad_alloc&) {
    QXlog(QX_LOG_ERROR, "QXI_newTag failed: %s", QX_Error_Message(QX_ERR_SYSTEM));
    throw;
  }
}

Result<TagObj&> QXI_AddTag(MsgObj& object, Tag tag, Vr vr, Vm vm) {
  Lock lock(object.lock);
  if (object.attributes.find(tag)) return QX_ERR_TAG_EXISTS;
  return addAbsentTag(object, tag, vr, vm);
}

const TagObj* firstOfRepeatingGroup(MsgObj& object, Tag tag) {
  if (!isInRepeatingGroup(tag)) return nullptr;
  return QXI_FindTag(object, {static_cast<uint16_t>(tag.group() & 0xFF00), tag.element()});
}

Result<TagObj&> QXI_newTag(MsgObj& object, Tag tag, std::string_view creator) {
  QX_RETURN_IF_ERROR(decodePending(object, tag));
  Lock lock(object.lock);
  if (TagObj* present = object.attributes.find(tag)) return *present;

  if (TagObj* repeated = addLikeFirstOfRepeatingGroup(object, tag)) return *repeated;
  if (object.boundToDefinition) return QX_ERR_TAG;
  const std::optional<Vr> vr = dictionaryVr(tag, creator);
  if (!vr) return QX_ERR_TAG;
  return addAbsentTag(object, tag, settledVr(object, tag, *vr));
}

void QXI_AddCommandGroupTags(MsgObj& object) {
  Lock lock(object.lock);
  // A new message has nothing yet, so the table, which is in tag order, goes on at the end.
  if (object.attributes.empty() && (!object.extras || object.extras->spareAttributes.empty())) {
    for (const auto& [tag, vr] : kCommandTagTable) {
      object.attributes.append(std::make_unique<TagObj>(tag, vr, Vm{1, 1}));
    }
    object.needsValidationPreparation = true;
    object.iterationCursor = object.attributes.first();
    return;
  }
  for (const auto& [tag, vr] : kCommandTagTable) {
    if (!object.attributes.find(tag)) addAbsentTag(object, tag, vr, {1, 1});
  }
}

void QXI_RemoveTag(MsgObj& object, TagObj& attribute) noexcept { unlink(object, attribute); }

void deleteAttribute(MsgObj& object, TagObj& attribute) {
  const uint16_t group = attribute.tag.group();
  const bool isRequired = group % 2 == 0 && group >= kFirstDataSetGroup && attribute.definition &&
                          attribute.definition->type != AttributeType::Type3;
  if (!isRequired) return QXI_RemoveTag(object, attribute);
  Lock lock(object.lock);
  AttributeList& spares = object.needExtras().spareAttributes;
  spares.insert(unlink(object, attribute));
}

QXStatus deleteRange(MsgObj& object, Tag first, Tag last) {
  QX_RETURN_IF_ERROR(decodePending(object));
  Lock lock(object.lock);
  for (TagObj* next = object.attributes.lowerBound(first); next && next->tag <= last;) {
    deleteAttribute(object, *std::exchange(next, next->next));
  }
  return QX_OK;
}

QXStatus describeAttribute(MsgObj& object, Tag tag, QX_VR_CODE* vr, uint32_t* count) {
  QX_ASSIGN_OR_RETURN(TagObj & attribute, findAttribute(object, tag));
  QX_RETURN_IF_ERROR(decodePending(object));
  Lock lock(object.lock);
  object.iterationCursor = &attribute;
  return reportNext(object, nullptr, vr, count);
}

String QXI_GetVRName(Vr vr) {
  return vr == Vr::UN ? String(configString(UNKNOWN_VR_CODE)) : String(vrName(vr));
}

const char* QXI_GetTagItemName(const TagObj& sequence) {
  if (!sequence.definition || sequence.definition->validValues.empty()) return nullptr;
  return sequence.definition->validValues.front().value.c_str();
}

}  // namespace quexon

using namespace quexon;

QXStatus QX_CALL QX_Add_Standard_Attribute(int32_t msgID, uint32_t tag) {
  return exported([&] {
    QX_ASSIGN_OR_RETURN(MsgObj & object, decodedObject(msgID, tag));
    const std::optional<Vr> vr = dictionaryVr(tag);
    return vr ? QXI_AddTag(object, tag, settledVr(object, tag, *vr)).status() : QX_ERR_TAG;
  });
}

QXStatus QX_CALL QX_Add_Nonstandard_Attribute(int32_t msgID, uint32_t tag, QX_VR_CODE vr) {
  return exported([&] {
    QX_ASSIGN_OR_RETURN(MsgObj & object, decodedObject(msgID, tag));
    if (dictionaryVr(tag)) return QX_ERR_TAG;
    const std::optional<Vr> known = vrFromCode(vr);
    return known ? QXI_AddTag(object, tag, *known).status() : QX_ERR_VR_PARAMETER;
  });
}

QXStatus QX_CALL QX_Delete_Attribute(int32_t msgID, uint32_t tag) {
  return exported([&] {
    QX_ASSIGN_OR_RETURN(const ObjectAttribute found, findAttribute(msgID, tag));
    deleteAttribute(found.object, found.attribute);
    return QX_OK;
  });
}

QXStatus QX_CALL QX_Delete_Range(int32_t msgID, uint32_t firstTag, uint32_t lastTag) {
  return exported([&] {
    QX_ASSIGN_OR_RETURN(MsgObj & object, objectOf(msgID));
    return deleteRange(object, firstTag, lastTag);
  });
}

QXStatus QX_CALL QX_Delete_Current_Value(int32_t msgID, uint32_t tag) {
  return exported([&] {
    QX_ASSIGN_OR_RETURN(const ObjectAttribute found, findAttribute(msgID, tag));
    return QXI_DeleteValue(found.object, found.attribute, true);
  });
}

QXStatus QX_CALL QX_Get_First_Attribute(int32_t msgID, uint32_t* tag, QX_VR_CODE* vr,
                                        uint32_t* count) {
  return exported([&] {
    QX_ASSIGN_OR_RETURN(MsgObj & object, decodedObject(msgID));
    object.iterationCursor = object.attributes.first();
    return reportNext(object, tag, vr, count);
  });
}

QXStatus QX_CALL QX_Get_Next_Attribute(int32_t msgID, uint32_t* tag, QX_VR_CODE* vr,
                                       uint32_t* count) {
  return exported([&] {
    QX_ASSIGN_OR_RETURN(MsgObj & object, decodedObject(msgID));
    return reportNext(object, tag, vr, count);
  });
}

QXStatus QX_CALL QX_Get_Attribute_Info(int32_t msgID, uint32_t tag, QX_VR_CODE* vr,
                                       uint32_t* count) {
  return exported([&] {
    QX_ASSIGN_OR_RETURN(MsgObj & object, objectOf(msgID));
    return describeAttribute(object, tag, vr, count);
  });
}

QXStatus QX_CALL QX_Set_Value_Representation(int32_t msgID, uint32_t tag, QX_VR_CODE vr) {
  return exported([&] {
    QX_ASSIGN_OR_RETURN(MsgObj & object, objectOf(msgID));
    return changeVr(object, tag, vr);
  });
}

QXStatus QX_CDECL QXI_GetMsgTagPtrs(int32_t msgID, uint32_t tag, MsgObj** object,
                                    TagObj** attribute) {
  return withoutExceptions([&] {
    if (!object || !attribute) return QX_ERR_NULL_PARAMETER;
    *attribute = nullptr;
    *object = findObject(msgID);
    if (!*object) return QX_ERR_MESSAGE_ID;
    QX_ASSIGN_OR_RETURN(TagObj & found, findAttribute(**object, tag));
    *attribute = &found;
    return QX_OK;
  });
}
