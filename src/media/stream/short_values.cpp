#include "media/stream/short_values.h"

#include "foundation/config/config.h"
#include "foundation/text.h"
#include "message/value/character_sets.h"
#include "message/value/set_values.h"
#include "message/value/storage.h"

namespace quexon {
namespace {

std::string_view withoutPad(std::string_view value) {
  value = upToNul(value);
  if (value.ends_with(' ') && value.find_first_not_of(' ') != value.npos &&
      configBool(REMOVE_SINGLE_TRAILING_SPACE)) {
    value.remove_suffix(1);
  }
  return value;
}

}  // namespace

QXStatus storeText(MsgObj& object, TagObj& attribute, std::string_view text) {
  const bool isMultiValued = isMultiValuedText(attribute.vr);
  const ValueSeparators separators = ValueSeparators::of(object, attribute.vr, text);
  size_t end = isMultiValued ? separators.find(text) : text.npos;
  for (Which which = Which::First;; which = Which::Next) {
    const QXStatus status = setTextValue(which, object, attribute, withoutPad(text.substr(0, end)));
    if (end == text.npos || isStorageFailure(status)) return status;
    // The first value replaced whatever was there, nodes too; values that will not pack get theirs.
    if (which == Which::First) {
      const size_t count = std::count(text.begin(), text.end(), '\\') + 1;
      if (!ValueList::packs(count, text.size() - (count - 1))) attribute.values.reserve(count);
    }
    text.remove_prefix(end + 1);
    end = separators.find(text);
  }
}

void storeNumbers(TagObj& attribute, Bytes bytes, ByteOrder order) {
  const Vr vr = attribute.vr;
  // A value that is no whole number of elements is kept whole, as other readers keep it, so that
  // it is written again as it came; the getters tell what they make of its last bytes.
  const MutableBytes room = QXI_AllocValueSpace(attribute, static_cast<uint32_t>(bytes.size()));
  copyBytes(room.data(), bytes);
  if (order == ByteOrder::Big) [[unlikely]] {
    swapElements(room, swapWidth(vr));
  }
  if (vr == Vr::AT) [[unlikely]] {
    swapTagHalves(room);
  }
}

}  // namespace quexon
