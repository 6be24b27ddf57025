#include "media/stream/stored_stream.h"

#include <algorithm>

#include "media/stream/decoder.h"
#include "message/object/attributes.h"
#include "message/value/storage.h"

namespace quexon {
namespace {

Vector<Tag> tagsWithValues(const MsgObj& object) {
  Vector<Tag> tags;
  for (const TagObj& attribute : object.attributes) {
    if (attribute.hasValue()) tags.push_back(attribute.tag);
  }
  return tags;
}

// What a failed decoding leaves would be written twice, once more from the stored bytes.
void dropValuesExcept(MsgObj& object, const Vector<Tag>& kept) {
  for (TagObj* next = object.attributes.first(); next;) {
    TagObj& attribute = *std::exchange(next, next->next);
    if (!attribute.hasValue() || std::binary_search(kept.begin(), kept.end(), attribute.tag)) {
      continue;
    }
    if (attribute.definition) {
      QXI_FreeTagValues(object, attribute, {.freeItems = true});
    } else {
      QXI_RemoveTag(object, attribute);
    }
  }
}

}  // namespace

QXStatus QXI_DecodeStoredStream(MsgObj& object, Tag tag) {
  Lock lock(object.lock);
  StoredStream* stored = storedStreamOf(object);
  if (!stored || stored->bytes.empty()) return QX_OK;
  if (tag != kWholeObject && tag <= stored->lastDecodedTag) return QX_OK;

  const Vector<Tag> decodedBefore = tagsWithValues(object);
  // With the bytes taken out, the decoder's own lookups do not come back here.
  ByteBuffer bytes = std::move(stored->bytes);
  const QXStatus status =
      QXI_DecodeStream(object, {.syntax = stored->syntax}, bytes.bytes()).status;
  if (status == QX_OK) {
    stored->lastDecodedTag = kLastTag;
  } else {
    dropValuesExcept(object, decodedBefore);
    stored->bytes = std::move(bytes);
  }
  return status;
}

}  // namespace quexon
