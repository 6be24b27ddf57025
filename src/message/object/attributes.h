// Finding, adding and deleting the attributes of an object.
#pragma once

#include <string_view>

#include "foundation/result.h"
#include "message/object/msg_obj.h"
#include "message/upcalls.h"

namespace quexon {

/// As a tag to decode up to: all that is pending.
inline constexpr Tag kWholeObject{0};

/// Decodes what a directory record keeps undecoded, if `tag` lies in that part.
inline QXStatus decodePending(MsgObj& object, Tag tag = kWholeObject) {
  return object.hasDirInfo(DirInfo::Kind::StoredStream) ? QXI_DecodeStoredStream(object, tag)
                                                        : QX_OK;
}

/// Looks among the decoded attributes only.
inline TagObj* QXI_FindTag(MsgObj& object, Tag tag) {
  Lock lock(object.lock);
  return object.attributes.find(tag);
}

/// The attribute, decoded if need be; QX_ERR_TAG when it is absent.
inline Result<TagObj&> findAttribute(MsgObj& object, Tag tag) {
  QX_RETURN_IF_ERROR(decodePending(object, tag));
  TagObj* attribute = QXI_FindTag(object, tag);
  if (!attribute) return QX_ERR_TAG;
  return *attribute;
}

struct ObjectAttribute {
  MsgObj& object;
  TagObj& attribute;
};

/// The same by ID.
Result<ObjectAttribute> findAttribute(int32_t id, Tag tag);

/// Whether the tag lies in an overlay or curve group (PS3.5 7.6), the first one included.
inline bool isInRepeatingGroup(Tag tag) {
  constexpr uint16_t kCurveGroup = 0x5000;
  constexpr uint16_t kOverlayGroup = 0x6000;
  const auto firstGroup = static_cast<uint16_t>(tag.group() & 0xFF00);
  return tag.group() % 2 == 0 && (firstGroup == kCurveGroup || firstGroup == kOverlayGroup);
}

/// For an attribute of an overlay or curve group (PS3.5 7.6), its like in the first such group.
const TagObj* firstOfRepeatingGroup(MsgObj& object, Tag tag);

/// The attribute, which is created from the dictionary (under `creator`, if it is private) or from
/// its like in group 5000 or 6000. QX_ERR_TAG when that fails or the definition forbids it.
Result<TagObj&> QXI_newTag(MsgObj& object, Tag tag, std::string_view creator = {});

/// Adds an attribute without a value; QX_ERR_TAG_EXISTS.
Result<TagObj&> QXI_AddTag(MsgObj& object, Tag tag, Vr vr, Vm vm = {});

/// The same for a caller that holds the object's lock and knows the tag to be absent.
TagObj& addAbsentTag(MsgObj& object, Tag tag, Vr vr, Vm vm = {});

/// The same for an attribute of an overlay or curve group (PS3.5 7.6), made after its like in the
/// first such group. Null when there is no such like.
TagObj* addLikeFirstOfRepeatingGroup(MsgObj& object, Tag tag);

/// Adds those attributes of the command group that the object lacks.
void QXI_AddCommandGroupTags(MsgObj& object);

/// Releases the values and frees the record.
void QXI_RemoveTag(MsgObj& object, TagObj& attribute) noexcept;

/// As QXI_RemoveTag, but the record of an attribute that the definition requires becomes a spare.
void deleteAttribute(MsgObj& object, TagObj& attribute);

/// Deletes the attributes from `first` to `last` inclusive.
QXStatus deleteRange(MsgObj& object, Tag first, Tag last);

/// Reports an attribute and makes the walk go on after it. The outputs may be null.
QXStatus describeAttribute(MsgObj& object, Tag tag, QX_VR_CODE* vr, uint32_t* count);

/// The work of QX_Set_Value_Representation.
QXStatus changeVr(MsgObj& object, Tag tag, QX_VR_CODE code);

/// The VR's name as it is written and shown: for UN, the UNKNOWN_VR_CODE setting.
String QXI_GetVRName(Vr vr);

/// The item type that the definition gives a sequence, or null. It lasts until reset or release.
const char* QXI_GetTagItemName(const TagObj& sequence);

}  // namespace quexon
