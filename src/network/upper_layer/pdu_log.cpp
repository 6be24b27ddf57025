#include "network/upper_layer/pdu_log.h"

#include <algorithm>

#include "foundation/log/log.h"
#include "foundation/memory/byte_buffer.h"
#include "foundation/text.h"
#include "network/upper_layer/pdu.h"
#include "quexon/association.h"

namespace quexon {
namespace {

constexpr uint16_t kLevel = QX_LOG_T9;
constexpr size_t kBytesPerRow = 16;
constexpr uint8_t kMask = '*';

enum class HexForm : bool { Digits, Ascii };

String hexText(Bytes bytes, HexForm form = HexForm::Digits) {
  String text;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const bool asCharacter = form == HexForm::Ascii && isPrintable(static_cast<char>(bytes[i]));
    text += asCharacter ? formatText(" %c", bytes[i]) : formatText("%02x", bytes[i]);
    if (i % 2 == 1) text += "  ";
  }
  return text;
}

void QXlog_PDUHexDump(Bytes bytes) {
  QXlog(kLevel, "  PDU data in hex:");
  size_t offset = 0;
  do {
    const Bytes row = bytes.subspan(offset, std::min(bytes.size() - offset, kBytesPerRow));
    QXlog_Continuation(kLevel,
                       formatText(" Offset 0x%.04zx: ", offset) + hexText(row, HexForm::Ascii));
    offset += kBytesPerRow;
  } while (offset < bytes.size());
}

/// Masks the secrets in a copy of the items. Where their lengths are wrong, there is no telling
/// what is secret, and all that follows is masked.
class SecretMasker {
 public:
  explicit SecretMasker(Bytes items) : copy_(items) { walk({copy_.bytes(), ByteOrder::Big}, true); }
  Bytes bytes() const { return copy_.bytes(); }

 private:
  void walk(ByteReader items, bool isOutermost) {
    while (!items.atEnd()) {
      const Bytes rest = items.rest();
      PduItem item(items);
      if (!item.body.ok()) return mask({rest.data(), copy_.data() + copy_.size()});
      if (item.type == ItemType::UserInformation && isOutermost) walk(item.body, false);
      if (item.type == ItemType::UserIdentityAnswer) maskFields(item.body, false);
      if (item.type == ItemType::UserIdentity) {
        const uint8_t type = item.body.u8();
        item.body.skip(1);
        maskFields(item.body,
                   type == QX_IDENTITY_USERNAME || type == QX_IDENTITY_USERNAME_AND_PASSCODE);
      }
    }
  }

  void maskFields(ByteReader fields, bool firstIsUserName) {
    const Bytes all = fields.rest();
    for (bool isSecret = !firstIsUserName; !fields.atEnd(); isSecret = true) {
      const Bytes field = fields.bytes(fields.u16());
      if (isSecret) mask(field);
    }
    if (!fields.ok()) mask(all);
  }

  void mask(Bytes part) {
    if (!part.empty()) std::fill_n(copy_.data() + (part.data() - copy_.data()), part.size(), kMask);
  }

  ByteBuffer copy_;
};

void logLength(const char* name, ByteReader& pdu) {
  const Bytes length = pdu.bytes(sizeof(uint32_t));
  QXlog(kLevel, "  %s length: %s (%u bytes)", name, hexText(length).c_str(),
        ByteReader(length, ByteOrder::Big).u32());
}

void logReserved(const char* positions, Bytes bytes) {
  QXlog(kLevel, "  Reserved Bytes (%s): %s", positions, hexText(bytes).c_str());
}

void logTitle(const char* label, Bytes title) {
  QXlog(kLevel, "  %s: %s %.*s", label, hexText(title).c_str(), QX_TEXT_PARTS(asText(title)));
}

void logAssociate(ByteReader body) {
  const Bytes version = body.bytes(2);
  QXlog(kLevel, "  Protocol Version: 0x%.02x 0x%.02x", version[0], version[1]);
  logReserved("9-10", body.bytes(2));
  logTitle("Called AE Title  (11-26)", body.bytes(kTitleFieldSize));
  logTitle("Calling AE Title (27-42)", body.bytes(kTitleFieldSize));
  logReserved("43-58", body.bytes(kAssociateReservedSize / 2));
  logReserved("59-74", body.bytes(kAssociateReservedSize / 2));
  QXlog_PDUHexDump(SecretMasker(body.rest()).bytes());
}

void logPdv(ByteReader body) {
  if (body.remaining() < kPdvHeaderSize) {
    QXlog(kLevel, "  PDV <not received>");
    return;
  }
  logLength("PDV", body);
  const uint8_t contextId = body.u8();
  QXlog(kLevel, "  Presentation Context ID: %d (0x%.02x)", contextId, contextId);
  QXlog(kLevel, "  Message Control Header:  0x%.02x", body.u8());
}

void logFixedBody(PduType type, Bytes body) {
  if (type == PduType::AssociateRj) {
    QXlog(kLevel, "  Reserved Byte: 0x%.02x ", body[0]);
    QXlog(kLevel, "  Result: 0x%.02x ", body[1]);
    QXlog(kLevel, "  Source: 0x%.02x ", body[2]);
    QXlog(kLevel, "  Reason: 0x%.02x ", body[3]);
  } else if (type == PduType::Abort) {
    QXlog(kLevel, "  Reserved Bytes (7-8): 0x%.02x 0x%.02x", body[0], body[1]);
    QXlog(kLevel, "  Source: 0x%.02x", body[2]);
    QXlog(kLevel, "  Reason: 0x%.02x", body[3]);
  } else {
    logReserved("7-10", body);
  }
}

void logPdu(ByteReader pdu, PduDirection direction) {
  constexpr const char* kNames[] = {"Assoc_RQ",     "Assoc_AC",     "Assoc_RJ",   "PDATA-TF",
                                    "Assoc_Rel_RQ", "Assoc_Rel_RP", "Assoc_ABORT"};
  const uint8_t typeByte = pdu.u8();
  if (typeByte < 1 || typeByte > std::size(kNames)) {
    QXlog(kLevel, "PDU type not correctly identified [ %d ].", typeByte);
    return;
  }
  QXlog(kLevel, "PDU Type: 0x%.02x (%s) %s", typeByte, kNames[typeByte - 1],
        direction == PduDirection::Sent ? "Sent" : "Received");
  QXlog(kLevel, "  Reserved Byte: 0x%.02x", pdu.u8());
  logLength("PDU", pdu);

  const auto type = static_cast<PduType>(typeByte);
  if (type == PduType::PData) {
    logPdv(pdu);
  } else if (type == PduType::AssociateRq || type == PduType::AssociateAc) {
    if (pdu.remaining() >= kAssociateFixedSize) logAssociate(pdu);
  } else if (pdu.remaining() >= kFixedBodySize) {
    logFixedBody(type, pdu.bytes(kFixedBodySize));
  }
}

}  // namespace

void QXlog_PDU(Bytes pdu, PduDirection direction) noexcept {
  if (!isLogged(kLevel)) return;
  try {
    logPdu({pdu, ByteOrder::Big}, direction);
  } catch (const std::bad_alloc&) {
    // The allocator has logged it, and a trace is not worth an association.
  }
}

}  // namespace quexon
