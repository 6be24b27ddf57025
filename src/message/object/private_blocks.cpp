#include "message/object/private_blocks.h"

#include "foundation/exported.h"
#include "foundation/log/log.h"
#include "foundation/text.h"
#include "message/object/attributes.h"
#include "message/object/objects.h"
#include "message/value/get_values.h"
#include "message/value/set_values.h"
#include "quexon/attributes.h"
#include "quexon/library.h"
#include "quexon/records.h"

namespace quexon {
namespace {

constexpr uint8_t kLastElementByte = 0xFF;

std::string_view comparable(std::string_view creator) {
  return trimRight(creator.substr(0, kMaxCreatorLength));
}

bool holdsCode(const MsgObj& object, const TagObj& creatorElement, std::string_view code) {
  if (!isText(creatorElement.vr) || creatorElement.length == 0) return false;
  BlockReader reader(object, creatorElement);
  const Result<Bytes> value = reader.read(0);
  return value && !value->empty() && trimRight(upToNul(asText(*value))) == code;
}

bool anyHasValue(const MsgObj& object, Tag first, Tag last) {
  for (TagObj* at = object.attributes.lowerBound(first); at && at->tag <= last; at = at->next) {
    if (at->valueCount != 0) return true;
  }
  return false;
}

Result<Tag> existingBlock(MsgObj& object, std::string_view creator, uint16_t group) {
  QX_ASSIGN_OR_RETURN(const PrivateBlock block, findPrivateBlock(object, creator, group));
  if (!block.exists) return QX_ERR_PRIVATE_BLOCK_NOT_FOUND;
  return block.creatorElement;
}

QXStatus QXI_AddDictionaryPrivateAttribute(MsgObj& object, const PrivateName& name) {
  const Tag inAnyBlock = tagInBlock({name.group, kFirstCreatorElement}, name.element);
  const Result<DictionaryInfo> info = QXI_Get_Dictionary_Info(inAnyBlock, name.creator);
  if (!info) return QX_ERR_PRIVATE_CODE;
  QX_RETURN_IF_ERROR(findPrivateBlock(object, name.creator, name.group).status());

  const Result<Tag> block = addPrivateBlock(object, name.creator, name.group);
  if (!block) {
    QXlog(QX_LOG_ERROR, "Unable to add private block specified in dictionary: %s",
          QX_Error_Message(block.status()));
    return QX_ERR_SYSTEM;
  }
  const Tag tag = tagInBlock(*block, name.element);
  const QXStatus added = QXI_AddTag(object, tag, info->vr, {info->vmLow, info->vmHigh}).status();
  if (added == QX_OK) return QX_OK;
  QXlog(QX_LOG_ERROR, "Unable to add private attribute specified in dictionary: %s",
        QX_Error_Message(added));
  return QX_ERR_SYSTEM;
}

template <class Body>
QXStatus withCreator(int32_t msgID, const char* creator, Body body) {
  return exported([&] {
    if (!creator) return QX_ERR_NULL_PARAMETER;
    QX_ASSIGN_OR_RETURN(MsgObj & object, objectOf(msgID));
    return body(object);
  });
}

}  // namespace

Result<PrivateBlock> findPrivateBlock(MsgObj& object, std::string_view creator, uint16_t group) {
  QX_RETURN_IF_ERROR(decodePending(object));
  if (!isPrivateGroup(group)) return QX_ERR_PRIVATE_GROUP;
  const std::string_view code = comparable(creator);
  const Tag last{group, kLastCreatorElement};
  Tag firstFree{group, kFirstCreatorElement};

  Lock lock(object.lock);
  for (TagObj* at = object.attributes.lowerBound(firstFree); at && at->tag <= last; at = at->next) {
    if (holdsCode(object, *at, code)) return PrivateBlock{at->tag, true};
    if (at->tag == firstFree) ++firstFree.value;
  }
  if (firstFree > last) return QX_ERR_NO_ROOM_FOR_BLOCK;
  return PrivateBlock{firstFree, false};
}

QXStatus addCreatorElement(MsgObj& object, std::string_view creator, Tag tag) {
  QX_ASSIGN_OR_RETURN(TagObj & element, QXI_AddTag(object, tag, Vr::LO));
  const QXStatus status = withoutExceptions(
      [&] { return QXI_SetValueCore(Which::First, object, element, comparable(creator)); });
  if (status == QX_OK) return QX_OK;
  if (status == QX_ERR_INVALID_CHARACTERS && configBool(ALLOW_INVALID_PRIVATE_CREATOR_CODES)) {
    QXlog(QX_LOG_WARNING, "(%4.4X,%4.4X): Tag added regardless of finding invalid characters.",
          QX_TAG_PARTS(tag));
    return QX_OK;
  }
  QXlog_Function("QXI_AddPrivateBlockTag", QX_LOG_ERROR, "ERROR setting private group value: %s",
                 QX_Error_Message(status));
  return QX_ERR_SYSTEM;
}

Result<Tag> addPrivateBlock(MsgObj& object, std::string_view creator, uint16_t group) {
  Lock lock(object.lock);
  QX_ASSIGN_OR_RETURN(const PrivateBlock block, findPrivateBlock(object, creator, group));
  const QXStatus status =
      block.exists ? QX_OK : addCreatorElement(object, creator, block.creatorElement);
  if (status == QX_OK) return block.creatorElement;
  QXlog_Function("QX_Add_Private_Block", QX_LOG_ERROR, "Failed to add Private Block tag 0x%8.8X",
                 block.creatorElement.value);
  return status;
}

QXStatus addPrivateAttribute(MsgObj& object, const PrivateName& name, QX_VR_CODE code) {
  Lock lock(object.lock);
  const QXStatus search = QXI_FindPrivateTag(object, name).status();
  if (search == QX_OK) return QX_ERR_TAG_EXISTS;
  if (search == QX_ERR_PRIVATE_CODE && QXI_AddDictionaryPrivateAttribute(object, name) == QX_OK) {
    return QX_OK;
  }
  const std::optional<Vr> vr = vrFromCode(code);
  if (!vr) return QX_ERR_VR_PARAMETER;
  QX_ASSIGN_OR_RETURN(const Tag block, existingBlock(object, name.creator, name.group));
  return QXI_AddTag(object, tagInBlock(block, name.element), *vr).status();
}

Result<Tag> QXI_GetPrivateTag(MsgObj& object, const PrivateName& name) {
  const Result<Tag> block = existingBlock(object, name.creator, name.group);
  if (block) return tagInBlock(*block, name.element);
  const bool isMissing = block.status() == QX_ERR_PRIVATE_BLOCK_NOT_FOUND ||
                         block.status() == QX_ERR_NO_ROOM_FOR_BLOCK;
  return isMissing ? QX_ERR_PRIVATE_CODE : block.status();
}

Result<TagObj&> QXI_FindPrivateTag(MsgObj& object, const PrivateName& name) {
  QX_ASSIGN_OR_RETURN(const Tag tag, QXI_GetPrivateTag(object, name));
  TagObj* attribute = QXI_FindTag(object, tag);
  if (!attribute) return QX_ERR_PRIVATE_CODE;
  return *attribute;
}

Result<String> creatorCodeOf(MsgObj& object, Tag attribute) {
  QX_ASSIGN_OR_RETURN(const String code, readText(object, creatorElementOf(attribute)));
  return String(trimRight(code));
}

bool QXI_PrivateBlockHasValues(MsgObj& object, Tag creatorElement) {
  const uint16_t group = creatorElement.group();
  Lock lock(object.lock);
  return anyHasValue(object, {group, 1}, {group, kFirstCreatorElement - 1}) ||
         anyHasValue(object, tagInBlock(creatorElement, 0),
                     tagInBlock(creatorElement, kLastElementByte));
}

}  // namespace quexon

using namespace quexon;

QXStatus QX_CALL QX_Add_Private_Block(int32_t msgID, const char* creator, uint16_t group) {
  return withCreator(msgID, creator, [&](MsgObj& object) {
    return addPrivateBlock(object, creator, group).status();
  });
}

QXStatus QX_CALL QX_Add_Private_Attribute(int32_t msgID, const char* creator, uint16_t group,
                                          uint8_t element, QX_VR_CODE vr) {
  return withCreator(msgID, creator, [&](MsgObj& object) {
    return addPrivateAttribute(object, {creator, group, element}, vr);
  });
}

QXStatus QX_CALL QX_Delete_Private_Attribute(int32_t msgID, const char* creator, uint16_t group,
                                             uint8_t element) {
  return withCreator(msgID, creator, [&](MsgObj& object) {
    QX_ASSIGN_OR_RETURN(const Tag block, existingBlock(object, creator, group));
    QX_ASSIGN_OR_RETURN(TagObj & attribute, findAttribute(object, tagInBlock(block, element)));
    deleteAttribute(object, attribute);
    return QX_OK;
  });
}

QXStatus QX_CALL QX_Delete_Private_Block(int32_t msgID, const char* creator, uint16_t group) {
  return withCreator(msgID, creator, [&](MsgObj& object) {
    QX_ASSIGN_OR_RETURN(const Tag block, existingBlock(object, creator, group));
    QX_RETURN_IF_ERROR(deleteRange(object, block, block));
    return deleteRange(object, tagInBlock(block, 0), tagInBlock(block, kLastElementByte));
  });
}

QXStatus QX_CALL QX_Get_pAttribute_Info(int32_t msgID, const char* creator, uint16_t group,
                                        uint8_t element, QX_VR_CODE* vr, uint32_t* count) {
  return exported([&] {
    if (!creator || !vr || !count) return QX_ERR_NULL_PARAMETER;
    QX_ASSIGN_OR_RETURN(MsgObj & object, objectOf(msgID));
    QX_ASSIGN_OR_RETURN(const Tag tag, QXI_GetPrivateTag(object, {creator, group, element}));
    return describeAttribute(object, tag, vr, count);
  });
}

QXStatus QX_CALL QX_Set_pValue_Representation(int32_t msgID, const char* creator, uint16_t group,
                                              uint8_t element, QX_VR_CODE vr) {
  return withCreator(msgID, creator, [&](MsgObj& object) {
    QX_ASSIGN_OR_RETURN(const Tag tag, QXI_GetPrivateTag(object, {creator, group, element}));
    return changeVr(object, tag, vr);
  });
}

QXStatus QX_CDECL QXI_FindPrivateBlock(MsgObj* object, const char* creator, uint16_t group,
                                       uint32_t* tag) {
  return withoutExceptions([&] {
    if (!object || !creator || !tag) return QX_ERR_NULL_PARAMETER;
    QX_ASSIGN_OR_RETURN(const PrivateBlock block, findPrivateBlock(*object, creator, group));
    *tag = block.creatorElement.value;
    return block.exists ? QX_PRIVATE_BLOCK_FOUND : QX_ERR_PRIVATE_BLOCK_NOT_FOUND;
  });
}

QXStatus QX_CDECL QXI_AddPrivateBlockTag(MsgObj* object, const char* creator, uint32_t tag) {
  return exported([&] {
    return object && creator ? addCreatorElement(*object, creator, tag) : QX_ERR_NULL_PARAMETER;
  });
}
