// Changing the VR of an attribute that may already have a value.
#include "foundation/exported.h"
#include "foundation/log/log.h"
#include "message/object/attributes.h"
#include "message/value/storage.h"
#include "quexon/library.h"

namespace quexon {
namespace {

constexpr bool isWord(Vr vr) { return vr == Vr::US || vr == Vr::SS || vr == Vr::OW; }

/// Moves the VR and the stored value, and leaves `from` without a value.
void moveValue(TagObj& from, TagObj& to) {
  // Extras are made in `to` only when there is a file to take over. Otherwise a file that `to`
  // still has is dropped, so that it cannot pass for part of the new value.
  if (from.file()) {
    to.needExtras().file = std::move(from.extras->file);
  } else if (to.extras) {
    to.extras->file.reset();
  }
  to.vr = from.vr;
  to.values.takeFrom(from.values);
  to.storage = std::exchange(from.storage, Storage::Memory);
  to.valueCount = std::exchange(from.valueCount, 0);
  to.length = std::exchange(from.length, 0);
  to.cursor = from.cursor = {};
}

/// The bytes stay. Text and numbers must lie in one block in memory, as their readers expect.
QXStatus relabel(MsgObj& object, TagObj& attribute, Vr vr) {
  const bool holdsBytes = attribute.length != 0;
  // A new label cannot turn bytes into items, so only an attribute with neither bytes nor a
  // callback can become SQ here.
  if (vr == Vr::SQ && (holdsBytes || attribute.storage == Storage::Callback)) {
    return QX_ERR_VR_IS_ALREADY_VALID;
  }
  BlockReader reader(object, attribute);
  if (!isBulk(vr) && holdsBytes && (reader.count() > 1 || attribute.file())) {
    if (attribute.length >= kUndefinedLength) return QX_ERR_LENGTH_TOO_LARGE;
    QX_ASSIGN_OR_RETURN(const ByteBuffer bytes, reader.readAll());
    TagObj joined(attribute.tag, vr, attribute.vm);
    copyBytes(QXI_AllocValueSpace(joined, static_cast<uint32_t>(bytes.size())).data(),
              bytes.bytes());
    moveValue(joined, attribute);
  }
  // The count follows the width of the new VR: 8 bytes of OW become 4 values as US. From numbers
  // to another kind, all the bytes become one value. That test needs the old VR, which is why the
  // VR is overwritten last.
  if (holdsBytes && isNumeric(vr)) {
    attribute.valueCount = static_cast<uint32_t>(attribute.length / traits(vr).width);
  } else if (holdsBytes && isNumeric(attribute.vr)) {
    attribute.valueCount = 1;
  }
  attribute.vr = vr;
  return QX_OK;
}

Result<ByteBuffer> copyOfUnknownValue(MsgObj& object, TagObj& attribute) {
  // A callback leaves no bytes to copy, so its error is the default and only a failed read
  // replaces it. The log gets the cause, the caller just QX_ERR_SYSTEM.
  QXStatus failure = QX_ERR_CALLBACK_IS_REGISTERED;
  try {
    if (attribute.storage != Storage::Callback) {
      Result<ByteBuffer> bytes = BlockReader(object, attribute).readAll();
      if (bytes) return bytes;
      failure = bytes.status();
    }
  } catch (const std::bad_alloc&) {
    QXlog(QX_LOG_ERROR, "Unable to allocate temporary buffer to store tag's value");
    return QX_ERR_SYSTEM;
  }
  QXlog(QX_LOG_ERROR, "Unable to copy tag's value into temporary buffer: %s",
        QX_Error_Message(failure));
  return QX_ERR_SYSTEM;
}

/// The old value is set aside, so that putting it back after a failure cannot fail.
QXStatus decodeAnew(MsgObj& object, TagObj& attribute, Vr vr) {
  QX_ASSIGN_OR_RETURN(const ByteBuffer bytes, copyOfUnknownValue(object, attribute));
  TagObj original(attribute.tag, Vr::UN, attribute.vm);
  moveValue(attribute, original);
  attribute.vr = vr;
  // An exception becomes a status here, so that the old value is put back in that case too.
  const QXStatus status = withoutExceptions(
      [&] { return QXI_DecodeValueFromBuffer(object, attribute, bytes.bytes()); });
  if (status != QX_OK) {
    // What was decoded before the failure goes, items included, before the old value and its UN
    // label return.
    QXI_FreeTagValues(object, attribute, {.freeItems = true});
    moveValue(original, attribute);
  }
  return status;
}

}  // namespace

QXStatus changeVr(MsgObj& object, Tag tag, QX_VR_CODE code) {
  QX_ASSIGN_OR_RETURN(TagObj & attribute, findAttribute(object, tag));
  const std::optional<Vr> vr = vrFromCode(code);
  if (!vr) return QX_ERR_VR_PARAMETER;
  if (attribute.vr == Vr::UN && attribute.length != 0) return decodeAnew(object, attribute, *vr);
  // US, SS and OW may replace one another, so US to SS is relabelled while US to US is refused. A
  // bulk VR may take any other, subject to the tests in relabel.
  if (isBulk(attribute.vr) || (isWord(attribute.vr) && isWord(*vr) && *vr != attribute.vr)) {
    return relabel(object, attribute, *vr);
  }
  return QX_ERR_VR_IS_ALREADY_VALID;
}

}  // namespace quexon
