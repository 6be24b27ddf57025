// The text values of an object, converted by its Specific Character Set.
#pragma once

#include "message/charset/converter.h"
#include "message/value/character_sets.h"

namespace quexon {

/// The VRs that Specific Character Set applies to (PS3.5 6.1.2.3).
constexpr bool hasCharacterSet(Vr vr) {
  return vr == Vr::LO || vr == Vr::LT || vr == Vr::PN || vr == Vr::SH || vr == Vr::ST ||
         vr == Vr::UC || vr == Vr::UT;
}

/// The character sets that govern an object. A converted text lies in the buffer that is passed.
class ObjectCharsets {
 public:
  /// A failure is that of QXI_GetSpecificCharSetValue, and is not logged.
  static Result<ObjectCharsets> of(MsgObj& object);

  /// Whether no set is named.
  bool empty() const { return count_ == 0; }

  Result<std::string_view> fromUtf16(Utf16 text, ByteBuffer& buffer) const;
  Result<std::string_view> fromUtf8(std::string_view text, ByteBuffer& buffer) const;
  Result<std::string_view> toUtf8(std::string_view bytes, ByteBuffer& buffer) const;

 private:
  std::array<CharSetTerm, kMostTerms> terms_{};
  size_t count_ = 0;  ///< Up to the last term that is not empty.
};

}  // namespace quexon
