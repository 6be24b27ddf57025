// Upper-layer PDUs written by hand from PS3.8, for tests that play the peer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quexon::test::pdus {

inline const std::string kImplicit = "1.2.840.10008.1.2";
inline const std::string kExplicit = "1.2.840.10008.1.2.1";
inline const std::string kVerification = "1.2.840.10008.1.1";
inline const std::string kCtStorage = "1.2.840.10008.5.1.4.1.1.2";
inline const std::string kMrStorage = "1.2.840.10008.5.1.4.1.1.4";
inline const std::string kApplicationContext = "1.2.840.10008.3.1.1.1";

// Each value becomes one byte, and zeros survive because the string is built from a range, not
// from a C string.
inline std::string bytes(std::initializer_list<int> values) {
  return {values.begin(), values.end()};
}
// Bits above the lowest 16 are masked off, so 0x12345 gives 23 45; be32 relies on this for its
// lower half.
inline std::string be16(size_t value) { return bytes({int(value >> 8 & 255), int(value & 255)}); }
inline std::string be32(size_t value) { return be16(value >> 16) + be16(value); }

/// The content after its 16-bit length.
inline std::string counted(const std::string& content) { return be16(content.size()) + content; }

// A type, a zero byte and a 16-bit length come before the body: item(0x40, kImplicit) gives 40 00
// 00 11 and then the 17 characters of the UID.
inline std::string item(int type, const std::string& body) {
  return bytes({type, 0}) + counted(body);
}
// The 32-bit length leaves out the six header bytes, as RawSocket::receivePdu expects when it
// reads a PDU.
inline std::string pdu(int type, const std::string& body) {
  return bytes({type, 0}) + be32(body.size()) + body;
}

// There is one transfer syntax item (0x40) for each entry of the list, so an empty list proposes
// none.
inline std::string proposed(int id, const std::string& sopClass,
                            const std::vector<std::string>& syntaxes = {kImplicit}) {
  std::string body = bytes({id, 0, 0, 0}) + item(0x30, sopClass);
  for (const std::string& syntax : syntaxes) body += item(0x40, syntax);
  return item(0x20, body);
}

// Result 0 accepts the context. A refused one carries a syntax item too.
inline std::string answered(int id, int result, const std::string& syntax = kImplicit) {
  return item(0x21, bytes({id, 0, result, 0}) + item(0x40, syntax));
}

// The inner count covers the UID alone; the two role bytes count only in the length of the item.
inline std::string role(const std::string& sopClass, int scu, int scp) {
  return item(0x54, counted(sopClass) + bytes({scu, scp}));
}

/// An A-ASSOCIATE-RQ or -AC.
struct Associate {
  // The joined results of proposed() for a request, or of answered() for an answer.
  std::string contexts;
  std::string userItems = item(0x51, be32(16384));
  std::string called = "SERVER";
  std::string applicationContext = kApplicationContext;
  int version = 1;

  std::string request() const { return pdu(1, body()); }
  std::string answer() const { return pdu(2, body()); }

  // Padding the called title with 16 spaces and then cutting it to 16 gives SERVER ten spaces, and
  // keeps the fields before the first item at 68 bytes.
  std::string body() const {
    return be16(version) + be16(0) + (called + std::string(16, ' ')).substr(0, 16) +
           "CLIENT          " + std::string(32, '\0') + item(0x10, applicationContext) + contexts +
           item(0x50, userItems);
  }
};

/// `control` has bit 0 for a command and bit 1 for the last fragment.
inline std::string pdv(int contextId, int control, const std::string& data) {
  // The length includes the context ID and the control byte, so three bytes of data give 5.
  return be32(data.size() + 2) + bytes({contextId, control}) + data;
}
inline std::string pdata(const std::string& pdvs) { return pdu(4, pdvs); }

inline std::string reject(int result, int source, int reason) {
  return pdu(3, bytes({0, result, source, reason}));
}
inline std::string releaseRequest() { return pdu(5, be32(0)); }
inline std::string releaseAnswer() { return pdu(6, be32(0)); }
inline std::string abort(int source = 0, int reason = 0) {
  return pdu(7, bytes({0, 0, source, reason}));
}

}  // namespace quexon::test::pdus
