#include "media/stream/short_values.h"

#include "foundation/config/config.h"
#include "foundation/text.h"
#include "message/value/character_sets.h"
#include "message/value/set_values.h"
#include "message/value/storage.h"

namespace quexon {
namespace {

constexpr size_t kEscapeSequenceSize = 3;

/// What follows the escape in the sequences that choose a single-byte set (PS3.3 C.12.1.1.2).
constexpr std::string_view kSingleByteEscapes[] = {"(B", "(J", ")I", "-A", "-B", "-C", "-D",
                                                   "-F", "-G", "-H", "-L", "-M", "-T"};

bool choosesSingleByteSet(std::string_view escapeSequence) {
  return std::find(std::begin(kSingleByteEscapes), std::end(kSingleByteEscapes),
                   escapeSequence.substr(1, kEscapeSequenceSize - 1)) !=
         std::end(kSingleByteEscapes);
}

/// Whether a backslash in the text may be half of a character. Korean has none such.
bool mayHideSeparators(MsgObj& object, Vr vr, std::string_view text) {
  using namespace charset_bit;
  if (vr != Vr::LO && vr != Vr::PN && vr != Vr::SH && vr != Vr::UC) return false;
  if (text.find(kEscape) == text.npos) return false;
  const Result<CharSetMask> mask = QXI_GetCharSetMask(object);
  return mask && (mask->all & kCodeExtensions) != 0 &&
         mask->all != (kCodeExtensions | kIr6 | kIr149);
}

size_t findSeparatorOutsideEscapes(std::string_view text) {
  bool inRun = false;
  for (size_t at = 0; at < text.size(); ++at) {
    if (text[at] == kEscape) {
      inRun = !choosesSingleByteSet(text.substr(at));
    } else if (text[at] == '\\' && !inRun) {
      return at;
    }
  }
  return text.npos;
}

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
  size_t end = isMultiValuedText(attribute.vr) ? text.find('\\') : text.npos;
  const bool followsEscapes = end != text.npos && mayHideSeparators(object, attribute.vr, text);
  if (followsEscapes) end = findSeparatorOutsideEscapes(text);
  if (end != text.npos) attribute.values.reserve(std::count(text.begin(), text.end(), '\\') + 1);
  for (Which which = Which::First;; which = Which::Next) {
    const QXStatus status = setTextValue(which, object, attribute, withoutPad(text.substr(0, end)));
    if (end == text.npos || isStorageFailure(status)) return status;
    text.remove_prefix(end + 1);
    end = followsEscapes ? findSeparatorOutsideEscapes(text) : text.find('\\');
  }
}

void storeNumbers(TagObj& attribute, Bytes bytes, ByteOrder order) {
  bytes = bytes.first(bytes.size() - bytes.size() % traits(attribute.vr).width);
  const MutableBytes room = QXI_AllocValueSpace(attribute, static_cast<uint32_t>(bytes.size()));
  copyBytes(room.data(), bytes);
  if (order == ByteOrder::Big) swapElements(room, swapWidth(attribute.vr));
  if (attribute.vr == Vr::AT) swapTagHalves(room);
}

}  // namespace quexon
