/*
 * Parses the bytes of an A-ASSOCIATE-RQ or -AC into a record whose texts and byte ranges point
 * back into the input. The fixed fields are read first, then a loop takes the items one by one and
 * hands presentation contexts and user information to parsers that loop over sub-items in the same
 * way. Reads past the end are not reported by the read itself: they show in the reader's ok(),
 * which has to be asked before a result counts. Lists that a peer could lengthen at will are
 * capped, and the surplus is still parsed.
 */
#include <cstdarg>
#include <cstdio>

#include "foundation/log/log.h"
#include "foundation/text.h"
#include "network/upper_layer/associate_pdu.h"
#include "quexon/negotiation.h"

namespace quexon {
namespace {

constexpr char kParse[] = "QXI_parseAssociate";
constexpr char kParseContext[] = "parse_pres_context";
constexpr char kParseUserInfo[] = "parse_user_info";

/// Six bytes of PDV header and two of data.
constexpr uint32_t kSmallestMaximumLength = 8;

/// Logs why a sub-item of the user information is refused.
QX_PRINTF(1, 2) bool refuse(const char* format, ...) {
  // A longer message is cut to fit. The constant false result lets callers write `condition ||
  // refuse(...)`.
  char text[256];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  QXlog_Function(kParseUserInfo, QX_LOG_ERROR, "%s", text);
  return false;
}

DulStatus unknownItem(const char* function, const PduItem& item) {
  QXlog_Function(function, QX_LOG_ERROR, "Unknown PDU type received: %02x", unsigned(item.type));
  return DulStatus::UnknownPduType;
}

/// Takes a text of that length out of the item, unless it is too long for what `name` is.
bool takeText(PduItem& item, size_t length, size_t limit, const char* name,
              std::string_view& text) {
  // The limit applies to the length as sent, with any padding. The text is then cut at the first
  // NUL, so a UID of 17 characters padded to 18 counts as 18 here but comes out with 17.
  if (length > limit) {
    QXlog(QX_LOG_ERROR,
          "A-ASSOCIATE PDU - %s exceeds maximum length (%zu): item type = 0x%X, length = %zu", name,
          limit, unsigned(item.type), length);
    return false;
  }
  // Does not tell whether the item really had that many bytes; the caller must ask the reader's
  // ok().
  text = upToNul(item.body.text(length));
  return true;
}

// For an item that is nothing but a UID, so the item's own length is the length of the text.
bool parse_uid_subitem(PduItem& item, std::string_view& uid) {
  return takeText(item, item.length, kMaxUidLength, "item name", uid) && item.body.ok();
}

// Reads the 16-bit length in front of the UID first. A failed read shows later, when the
// sub-item's ok() is checked.
bool takeCountedUid(PduItem& item, const char* name, std::string_view& uid) {
  return takeText(item, item.body.u16(), kMaxUidLength, name, uid);
}

/// A list of at most kMaxContexts entries, in which each further one replaces the last.
template <class Entry>
class Slots {
 public:
  Slots(Vector<Entry>& entries, const char* function, uint16_t level, const char* complaint)
      : entries_(entries), function_(function), level_(level), complaint_(complaint) {}

  // Gives an empty entry to fill. At the limit it resets the last entry and hands that out again,
  // so the list stops growing while parsing goes on: with room for 128, the 129th item replaces
  // the 128th, and the 130th replaces that. The reference holds only until the next call, which
  // may move or reset the entry.
  Entry& next() {
    if (entries_.size() < kMaxContexts) return entries_.emplace_back();
    // The exchange leaves a null pointer behind, so the complaint is logged once per list, not
    // once per surplus item.
    if (complaint_) QXlog_Function(function_, level_, "%s", std::exchange(complaint_, nullptr));
    return entries_.back() = {};
  }

 private:
  Vector<Entry>& entries_;
  const char* function_;
  uint16_t level_;
  const char* complaint_;
};

DulStatus parse_pres_context(ByteReader& body, AssocReqObj::Context& context) {
  context.id = body.u8();
  body.skip(1);
  // Stored for a request too, although the byte has a meaning only in an answer.
  context.result = static_cast<ContextResult>(body.u8());
  body.skip(1);
  while (!body.atEnd()) {
    PduItem item(body);
    // A repeated abstract syntax overwrites the one before it.
    std::string_view* uid = &context.abstractSyntax;
    if (item.type == ItemType::TransferSyntax) {
      if (context.transferSyntaxes.size() < kMaxProposedSyntaxes) {
        context.transferSyntaxes.emplace_back();
      } else {
        QXlog_Function(kParseContext, QX_LOG_ERROR, "Too many transfer syntax subitems");
      }
      // Past the limit no entry was added, so this is the last one kept, and the surplus syntax
      // overwrites it.
      uid = &context.transferSyntaxes.back();
    } else if (item.type != ItemType::AbstractSyntax) {
      return unknownItem(kParseContext, item);
    }
    if (!parse_uid_subitem(item, *uid)) return DulStatus::DeformedPdu;
  }
  // The loop ends on atEnd() alone, so damage to the fixed bytes or to an item header must be
  // asked for here.
  return body.ok() ? DulStatus::Ok : DulStatus::DeformedPdu;
}

/// Its steps answer false for a sub-item that is refused, after logging why.
class UserInfoParser {
 public:
  explicit UserInfoParser(AssocReqObj& record) : record_(record) {}

  bool parse_user_info(ByteReader& body) {
    while (!body.atEnd()) {
      PduItem item(body);
      // A sub-item that is already damaged is not parsed and gets the general message below. The
      // second check catches a parser that read beyond the sub-item without noticing.
      if (item.body.ok() && !parseSubItem(item)) return false;
      if (!item.body.ok()) return refuse("Parsing error encountered");
    }
    return body.ok();
  }

 private:
  bool parseSubItem(PduItem& item) {
    switch (item.type) {
      case ItemType::MaximumLength: return parseMaximumLength(item);
      case ItemType::ImplementationClassUid:
        // The order matters: emplace() fills the optional, so the test for an earlier item has to
        // come first.
        return isFirst(record_.implementationClassUid, "Implementation Class UID") &&
               takeText(item, item.length, kMaxUidLength, "Implementation Class UID",
                        record_.implementationClassUid.emplace());
      case ItemType::OperationsWindow: return parseWindow(item);
      case ItemType::RoleSelection: return parse_role_selection(item, roles_.next());
      case ItemType::ImplementationVersion: return parseVersion(item);
      case ItemType::ExtendedNegotiation: return parseExtendedNegotiation(item, extended_.next());
      case ItemType::CommonExtendedNegotiation:
        return parse_sop_common_ext_neg(item, common_.next());
      case ItemType::UserIdentity:
        return isFirst(record_.identity, "User Identity") &&
               (parse_user_identity_rq(item.body) ||
                refuse("Error on parse_user_identity_rq call."));
      case ItemType::UserIdentityAnswer:
        return isFirst(record_.serverResponse, "User Identity") &&
               (parse_user_identity_ac(item.body) ||
                refuse("Error on parse_user_identity_ac call."));
      default:
        // An unknown sub-item is skipped, whereas an unknown item at the outer level or in a
        // presentation context fails the whole PDU.
        QXlog_Function(kParseUserInfo, QX_LOG_WARNING,
                       "Ignoring unknown User Data PDU type (%02x), Length (%u)",
                       unsigned(item.type), unsigned{item.length});
        return true;
    }
  }

  template <class Value>
  static bool isFirst(const std::optional<Value>& earlier, const char* name) {
    return !earlier || refuse("User Information Item: %s already received.", name);
  }

  static bool hasFourBytes(const PduItem& item, const char* name) {
    return item.length == sizeof(uint32_t) ||
           refuse("A-ASSOCIATE PDU - %s Sub-Item: Item-length should be 4. Actual value: %d", name,
                  item.length);
  }

  bool parseMaximumLength(PduItem& item) {
    if (!isFirst(record_.maximumLength, "Maximum Length notification") ||
        !hasFourBytes(item, "Maximum Length")) {
      return false;
    }
    const uint32_t length = item.body.u32();
    // Rounds down to an even number, so 16383 becomes 16382, while 0 stays 0. The check below uses
    // the value as sent: 9 is accepted and kept as 8, but 1 is refused although it rounds to 0.
    record_.maximumLength = length - length % 2;
    return length == 0 || length >= kSmallestMaximumLength ||
           refuse(
               "A-ASSOCIATE PDU - Maximum Length Sub-Item: Maximum-length-received cannot be less "
               "than 8 bytes (6 for the PDV header + at least 2 for PDV data). Actual value: %u",
               length);
  }

  bool parseWindow(PduItem& item) {
    constexpr char kName[] = "Asynchronous Operations Window";
    if (!isFirst(record_.window, kName) || !hasFourBytes(item, kName)) return false;
    // Braces evaluate from left to right, so the invoked count is read before the performed one.
    // Arguments in parentheses would have no such order.
    record_.window = OperationsWindow{item.body.u16(), item.body.u16()};
    return true;
  }

  bool parseVersion(PduItem& item) {
    if (record_.implementationVersion) {
      return refuse(
          "A-ASSOCIATE PDU, User Information Item: Implementation Version already received.");
    }
    return takeText(item, item.length, kMaxVersionNameLength, "Implementation Version",
                    record_.implementationVersion.emplace());
  }

  static bool parse_role_selection(PduItem& item, AssocReqObj::RoleSelection& selection) {
    if (!takeCountedUid(item, "Role Selection SOP Class UID", selection.sopClass)) return false;
    // The braces again fix the order of the reads, SCU before SCP. The values are stored before
    // they are checked; a bad one fails the PDU.
    const Roles roles = selection.roles = {item.body.u8(), item.body.u8()};
    if (roles.scu > 1) return refuse("A-ASSOCIATE PDU - Invalid value for SCU-role: %d", roles.scu);
    if (roles.scp > 1) return refuse("A-ASSOCIATE PDU - Invalid value for SCP-role: %d", roles.scp);
    return true;
  }

  static bool parseExtendedNegotiation(PduItem& item, AssocReqObj::ExtendedNegotiation& entry) {
    if (!takeCountedUid(item, "Extended Negotiation SOP Class UID", entry.sopClass)) return false;
    // Takes all that is left, since the information has no length of its own.
    entry.information = item.body.rest();
    return true;
  }

  static bool parse_sop_common_ext_neg(PduItem& item, AssocReqObj::CommonNegotiation& entry) {
    if (!takeCountedUid(item, "SOP Class UID", entry.sopClass) ||
        !takeCountedUid(item, "Service Class UID", entry.serviceClass)) {
      return false;
    }
    // What follows the related classes is reserved for later versions of the sub-item.
    item.body = item.body.nested(item.body.u16());
    // The reader now covers just the list, so its end stops the loop, and the bytes after the list
    // are never looked at.
    for (int index = 0; !item.body.atEnd(); ++index) {
      // Sized for the largest index possible: the list's 16-bit length allows at most 65535 bytes
      // and each entry takes at least two, so the index has no more than five digits.
      char name[sizeof "Related General Class UID[65535]"];
      QXI_Snprintf(name, sizeof name, "Related General Class UID[%d]", index);
      std::string_view uid;
      if (!takeCountedUid(item, name, uid)) return false;
      // Surplus entries are still read, so an overlong UID among them refuses the sub-item all the
      // same.
      if (index < QX_MAX_RELATED_SERVICES) {
        entry.relatedClasses.push_back(uid);
      } else {
        QXlog(QX_LOG_WARNING,
              "Too many related SOP classes contained in association request. Ignoring.");
      }
    }
    return true;
  }

  bool parse_user_identity_rq(ByteReader& body) {
    // The braces keep the reads in wire order: type, response flag, then each length directly
    // before its bytes.
    const AssocReqObj::Identity identity{body.u8(), body.u8(), body.bytes(body.u16()),
                                         body.bytes(body.u16())};
    record_.identity = identity;
    // The fields must fill the sub-item exactly. A primary field of 4 bytes and an empty secondary
    // one need 2 + 2 + 4 + 2 = 10 bytes; 9 or 11 are refused.
    if (!body.ok() || !body.atEnd()) {
      return refuse("A-ASSOCIATE PDU - incorrect length or field length in User Identity.");
    }
    return identity.secondary.empty() || identity.type == QX_IDENTITY_USERNAME_AND_PASSCODE ||
           refuse(
               "A-ASSOCIATE PDU - Secondary field length should be 0 for User Identity type %d. "
               "Actual value: %zu",
               identity.type, identity.secondary.size());
  }

  bool parse_user_identity_ac(ByteReader& body) {
    record_.serverResponse = body.bytes(body.u16());
    return (body.ok() && body.atEnd()) ||
           refuse("A-ASSOCIATE PDU - incorrect length or server response length in User Identity.");
  }

  // Must stay declared before the three lists below, whose initializers use it.
  AssocReqObj& record_;
  Slots<AssocReqObj::RoleSelection> roles_{record_.roleSelections, kParseUserInfo, QX_LOG_ERROR,
                                           "Too many sop roles items"};
  Slots<AssocReqObj::ExtendedNegotiation> extended_{record_.extendedNegotiations, kParseUserInfo,
                                                    QX_LOG_ERROR, "Too many extended sop items"};
  Slots<AssocReqObj::CommonNegotiation> common_{
      record_.commonNegotiations, kParseUserInfo, QX_LOG_ERROR,
      "Too many sop class common extended negotiation items"};
};

// The default suits steps that only answer yes or no; a step with a status of its own passes it
// on, so UnknownPduType survives.
DulStatus failed(const char* step, DulStatus status = DulStatus::DeformedPdu) {
  QXlog_Function(kParse, QX_LOG_ERROR, "Error on %s call", step);
  return status;
}

DulStatus parseItems(ByteReader& pdu, AssocReqObj& record) {
  Slots contexts(record.contexts, kParse, QX_LOG_WARNING, "Too many Presentation Context Items");
  // Lives for the whole PDU, so the limits and the tests for repeated sub-items hold across
  // several user information items.
  UserInfoParser userInfo(record);
  while (!pdu.atEnd()) {
    PduItem item(pdu);
    switch (item.type) {
      case ItemType::ApplicationContext:
        if (!parse_uid_subitem(item, record.applicationContext)) return failed("parse_uid_subitem");
        break;
      case ItemType::ProposedContext:
      case ItemType::AnsweredContext:
        // Counts each item, even those for which next() reuses the last entry, so that copying a
        // request can tell when too many came.
        ++record.contextItems;
        if (const DulStatus status = parse_pres_context(item.body, contexts.next());
            status != DulStatus::Ok) {
          return failed(kParseContext, status);
        }
        break;
      case ItemType::UserInformation:
        if (!userInfo.parse_user_info(item.body)) return failed(kParseUserInfo);
        break;
      default: return unknownItem(kParse, item);
    }
  }
  return pdu.ok() ? DulStatus::Ok : DulStatus::DeformedPdu;
}

}  // namespace

DulStatus QXI_parseAssociate(Bytes bytes, AssocReqObj& record) {
  const RepeatedLines repeats;
  ByteReader pdu(bytes, ByteOrder::Big);
  record.type = static_cast<PduType>(pdu.u8());
  // Passes over the header's length field: the end of the PDU is taken from the bytes given.
  pdu.skip(kPduHeaderSize - 1);
  record.protocolVersion = pdu.u16();
  pdu.skip(2);
  // Undoes the padding of the fixed field: cuts at a NUL, then drops trailing spaces. A field too
  // short is not noticed here but by the ok() at the end of parseItems.
  record.calledTitle = trimRight(upToNul(pdu.text(kTitleFieldSize)));
  record.callingTitle = trimRight(upToNul(pdu.text(kTitleFieldSize)));
  pdu.skip(kAssociateReservedSize);
  return parseItems(pdu, record);
}

}  // namespace quexon
