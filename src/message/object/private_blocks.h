// Private blocks (PS3.5 7.8.1). The creator elements among the attributes are the whole model.
#pragma once

#include <optional>
#include <string_view>

#include "foundation/dictionary/dictionary.h"
#include "foundation/result.h"
#include "message/object/msg_obj.h"

namespace quexon {

inline constexpr uint16_t kFirstCreatorElement = 0x0010;
inline constexpr uint16_t kLastCreatorElement = 0x00FF;

/// What a creator code has beyond this does not count.
inline constexpr size_t kMaxCreatorLength = 513;

inline bool isCreatorElement(Tag tag) {
  return tag.element() >= kFirstCreatorElement && tag.element() <= kLastCreatorElement &&
         isPrivateGroup(tag.group());
}

/// The creator element (gggg,00bb) of the private attribute (gggg,bbee), and the way back.
constexpr Tag creatorElementOf(Tag attribute) {
  return {attribute.group(), static_cast<uint16_t>(attribute.element() >> 8)};
}
constexpr Tag tagInBlock(Tag creatorElement, uint8_t element) {
  return {creatorElement.group(), static_cast<uint16_t>(creatorElement.element() << 8 | element)};
}

/// How the application names a private attribute.
struct PrivateName {
  std::string_view creator;
  uint16_t group;
  uint8_t element;
};

struct PrivateBlock {
  Tag creatorElement;  ///< When the block does not exist: the first free one.
  bool exists;
};

/// QX_ERR_PRIVATE_GROUP; QX_ERR_NO_ROOM_FOR_BLOCK when there is neither the block nor room for it.
Result<PrivateBlock> findPrivateBlock(MsgObj& object, std::string_view creator, uint16_t group);

/// Adds a creator element with its code. When the code fails its check, the element stays.
QXStatus addCreatorElement(MsgObj& object, std::string_view creator, Tag tag);

/// The work of QX_Add_Private_Block; gives the creator element.
Result<Tag> addPrivateBlock(MsgObj& object, std::string_view creator, uint16_t group);

/// The work of QX_Add_Private_Attribute.
QXStatus addPrivateAttribute(MsgObj& object, const PrivateName& name, QX_VR_CODE code);

/// The tag that the attribute has or would have. QX_ERR_PRIVATE_CODE without its block.
Result<Tag> QXI_GetPrivateTag(MsgObj& object, const PrivateName& name);

/// The attribute itself. QX_ERR_PRIVATE_CODE without its block or when it is absent.
Result<TagObj&> QXI_FindPrivateTag(MsgObj& object, const PrivateName& name);

/// The code, without trailing blanks, of the block that a private attribute lies in.
Result<String> creatorCodeOf(MsgObj& object, Tag attribute);

/// Whether any attribute of a creator element's block has a value, or any between the group's
/// length and its creators.
bool QXI_PrivateBlockHasValues(MsgObj& object, Tag creatorElement);

}  // namespace quexon
