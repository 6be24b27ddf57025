/*
 * Builds the little-endian bytes of data elements, items, sequences and file headers as strings
 * that tests can join. The pieces nest: each wrapper puts a header before its content, and header
 * writes its numbers through u16 and u32. Defined lengths are taken from the content handed in, so
 * an inner part must be complete before an outer one wraps it.
 */
#include "support/encoded.h"

#include "quexon.h"

namespace quexon::test {

std::string u16(uint16_t value) {
  return {static_cast<char>(value), static_cast<char>(value >> 8)};
}

std::string u32(uint32_t value) { return u16(value & 0xFFFF) + u16(value >> 16); }

std::string header(uint32_t tag, std::string_view vr, uint32_t length) {
  const std::string start = u16(tag >> 16) + u16(tag & 0xFFFF) + std::string(vr);
  if (vr.empty()) return start + u32(length);
  // These VRs have two reserved bytes and a 32-bit length. The others keep only 16 bits of the
  // length.
  const bool isLong = std::string_view("OB OW OL OD OF SQ UN UC UR UT").find(vr) != vr.npos;
  return isLong ? start + u16(0) + u32(length) : start + u16(static_cast<uint16_t>(length));
}

std::string element(uint32_t tag, std::string_view vr, std::string_view value) {
  return header(tag, vr, static_cast<uint32_t>(value.size())).append(value);
}

std::string item(std::string_view content) { return element(QX_ATT_ITEM, "", content); }

std::string delimitedItem(std::string_view content) {
  return header(QX_ATT_ITEM, "", kUndefined).append(content) +
         header(QX_ATT_ITEM_DELIMITATION_ITEM, "", 0);
}

std::string sequenceDelimiter() { return header(QX_ATT_SEQUENCE_DELIMITATION_ITEM, "", 0); }

std::string delimited(uint32_t tag, std::string_view vr, std::string_view items) {
  return header(tag, vr, kUndefined).append(items) + sequenceDelimiter();
}

std::string fileHeader(std::string_view syntaxUid) {
  std::string uid(syntaxUid);
  // An odd UID gets one null byte: the 17 characters of kImplicitUid become 18.
  uid.resize(uid.size() + uid.size() % 2);
  const std::string syntax = element(QX_ATT_TRANSFER_SYNTAX_UID, "UI", uid);
  // The group length counts what follows it: for kImplicitUid, 8 bytes of header and 18 of value,
  // so 26.
  return std::string(QX_PREAMBLE_SIZE, '\0') + "DICM" +
         element(QX_ATT_FILE_META_INFORMATION_GROUP_LENGTH, "UL",
                 u32(static_cast<uint32_t>(syntax.size()))) +
         syntax;
}

std::string patternOf(size_t size) {
  std::string bytes(size, '\0');
  // Byte 250 is 250 and byte 251 is 0 + 1 = 1. Each run of 251 starts one higher, so a shift by a
  // whole run shows too.
  for (size_t at = 0; at < size; ++at) bytes[at] = static_cast<char>(at % 251 + at / 251);
  return bytes;
}

}  // namespace quexon::test
