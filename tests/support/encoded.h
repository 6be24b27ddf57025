// Encoded data sets and files, built by hand and without the library.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quexon::test {

inline constexpr uint32_t kUndefined = 0xFFFFFFFF;

inline constexpr char kImplicitUid[] = "1.2.840.10008.1.2";
inline constexpr char kExplicitUid[] = "1.2.840.10008.1.2.1";
inline constexpr char kBigEndianUid[] = "1.2.840.10008.1.2.2";
inline constexpr char kDeflatedUid[] = "1.2.840.10008.1.2.1.99";
inline constexpr char kJpegBaselineUid[] = "1.2.840.10008.1.2.4.50";

/// Little endian, as is all that follows.
std::string u16(uint16_t value);
std::string u32(uint32_t value);

/// With an empty VR, the form is that of implicit VR and of items.
std::string header(uint32_t tag, std::string_view vr, uint32_t length);

/// The value is taken as it is, without padding.
std::string element(uint32_t tag, std::string_view vr, std::string_view value);

std::string item(std::string_view content);
std::string delimitedItem(std::string_view content);
std::string sequenceDelimiter();

/// An element of undefined length: the items, which have their headers, and the delimiter.
std::string delimited(uint32_t tag, std::string_view vr, std::string_view items);

/// A preamble, the prefix, and a meta group of (0002,0000) and (0002,0010).
std::string fileHeader(std::string_view syntaxUid);

/// Bytes that differ from their neighbours, so that a slip or a swap shows.
std::string patternOf(size_t size);

}  // namespace quexon::test
