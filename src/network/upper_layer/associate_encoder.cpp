/*
 * Writes an association's parameters out as the bytes of an A-ASSOCIATE-RQ or -AC. The encoder
 * appends front to back into one growing buffer. It writes each length as zero and fills it in
 * once the content behind it is there. Items take their content as a callable, which is how
 * sub-items nest inside presentation contexts and user information. Content too long for a 16-bit
 * length does not stop the writing; it clears a flag that decides at the end whether the caller
 * gets a PDU or nothing.
 */
#include <algorithm>

#include "foundation/library_state.h"
#include "foundation/log/log.h"
#include "network/upper_layer/associate_pdu.h"

namespace quexon {
namespace {

/// The setting is read once after each initialization and reset.
struct UidPadding {
  const bool isOn = configBool(INSURE_EVEN_UID_LENGTH);
};
constinit LibraryState<UidPadding> uidPadding;

class AssociateEncoder {
 public:
  AssociateEncoder(PduType type, const AssocParmsObj& parameters)
      : type_(type), parameters_(parameters) {}

  // Works on an rvalue only, because it moves the buffer out and so leaves the encoder fit for a
  // single use.
  std::optional<ByteBuffer> encode() && {
    out_.appendByte(static_cast<uint8_t>(type_));
    // Covers the rest of the header, including the PDU length, which is stored only after the last
    // item is written.
    zeros(kPduHeaderSize - 1);
    u16(kProtocolVersion);
    zeros(2);
    title(parameters_.calledTitle);
    title(parameters_.callingTitle);
    zeros(kAssociateReservedSize);
    uidItem(ItemType::ApplicationContext, parameters_.applicationContext);
    for (const PresContext& context : parameters_.contexts) {
      if (!context.isEmptySlot()) Encode_Pres_Context(context);
    }
    item(ItemType::UserInformation, [&] { Encode_User_Info(); });
    if (!fits_) return std::nullopt;
    // The PDU length leaves out the header itself, hence the subtraction.
    store(out_.data() + kPduLengthAt, static_cast<uint32_t>(out_.size() - kPduHeaderSize),
          ByteOrder::Big);
    return std::move(out_);
  }

 private:
  bool isRequest() const { return type_ == PduType::AssociateRq; }

  void zeros(size_t count) { std::ranges::fill(out_.extend(count), 0); }
  void u16(uint16_t value) { out_.appendNumber(value, ByteOrder::Big); }

  // Fills the field with spaces first and then copies over them, so a short title ends up padded
  // on the right and one longer than the field is cut.
  void title(std::string_view text) {
    const MutableBytes field = out_.extend(kTitleFieldSize);
    std::ranges::fill(field, ' ');
    copyBytes(field.data(), asBytes(text.substr(0, field.size())));
  }

  // Cuts before it looks at the parity. The NUL is part of the content, so the enclosing length
  // counts it: a UID of 17 characters gives a length of 18 when padding is on.
  void paddedUid(std::string_view uid) {
    uid = uid.substr(0, kMaxUidLength);
    out_.append(uid);
    if (uid.size() % 2 != 0 && uidPadding->isOn) zeros(1);
  }

  /// Writes the content after its 16-bit length.
  template <class Content>
  void counted(Content content) {
    u16(0);
    // An offset stays right even if the buffer moves its storage while content() appends; a
    // pointer taken here might not.
    const size_t start = out_.size();
    content();
    const size_t length = out_.size() - start;
    // The cast below would wrap, storing 65536 as 0, so the flag must keep such a PDU from being
    // returned. With &= a later item that fits cannot set it again.
    fits_ &= length <= UINT16_MAX;
    store(out_.data() + start - sizeof(uint16_t), static_cast<uint16_t>(length), ByteOrder::Big);
  }

  void field(Bytes bytes) {
    counted([&] { out_.append(bytes); });
  }
  // Unlike paddedUid, this adds no NUL, whatever the setting.
  void uidField(std::string_view uid) { field(asBytes(uid.substr(0, kMaxUidLength))); }

  template <class Content>
  void item(ItemType type, Content content) {
    out_.appendByte(static_cast<uint8_t>(type));
    zeros(1);
    counted(content);
  }

  void uidItem(ItemType type, std::string_view uid) {
    item(type, [&] { paddedUid(uid); });
  }

  void Encode_Pres_Context(const PresContext& context) {
    item(isRequest() ? ItemType::ProposedContext : ItemType::AnsweredContext, [&] {
      const uint8_t result = isRequest() ? 0 : static_cast<uint8_t>(context.result);
      out_.append(std::array<uint8_t, 4>{context.id, 0, result, 0});
      // An answer carries one transfer syntax and no abstract syntax, since the requestor finds
      // the context by its ID. The item is written whatever the result, even with an empty syntax.
      if (!isRequest()) return uidItem(ItemType::TransferSyntax, context.acceptedSyntax);
      uidItem(ItemType::AbstractSyntax, context.abstractSyntax);
      for (const String& uid : context.proposedSyntaxes) uidItem(ItemType::TransferSyntax, uid);
    });
  }

  void Encode_User_Info() {
    const auto& [classUid, version] = parameters_.implementation;
    item(ItemType::MaximumLength,
         [&] { out_.appendNumber(parameters_.maximumPduLength, ByteOrder::Big); });
    if (!classUid.empty()) uidItem(ItemType::ImplementationClassUid, classUid);
    if (parameters_.window.invoked != QX_NO_OPERATIONS_WINDOW) {
      item(ItemType::OperationsWindow, [&] {
        u16(parameters_.window.invoked);
        u16(parameters_.window.performed);
      });
    }
    for (const PresContext& context : parameters_.contexts) roleSelection(context);
    if (const auto name = std::string_view(version).substr(0, kMaxVersionNameLength);
        !name.empty()) {
      item(ItemType::ImplementationVersion, [&] { out_.append(name); });
    }
    for (const PresContext& context : parameters_.contexts) extendedNegotiation(context);
    if (isRequest()) {
      for (const PresContext& context : parameters_.contexts) commonNegotiation(context);
    }
    userIdentity(parameters_.identity);
  }

  /// Roles belong to a SOP class, so only its first context speaks for it.
  void roleSelection(const PresContext& context) {
    // The SCU role alone tells whether roles were set; the SCP role is not looked at.
    if (context.abstractSyntax.empty() || context.roles.scu == QX_ROLE_UNSPECIFIED) return;
    const auto first = std::ranges::find(parameters_.contexts, context.abstractSyntax,
                                         &PresContext::abstractSyntax);
    // Compares addresses, not values. The search cannot fail, as the context is itself in the
    // list. If contexts 1 and 3 share a class, 3 sends nothing, even when 1 has no roles.
    if (&*first != &context) return;
    item(ItemType::RoleSelection, [&] {
      uidField(context.abstractSyntax);
      out_.append(std::array{context.roles.scu, context.roles.scp});
    });
  }

  void extendedNegotiation(const PresContext& context) {
    if (context.extendedInfo.empty()) return;
    item(ItemType::ExtendedNegotiation, [&] {
      // Only the UID has a length of its own; the information runs to the end of the item. A UID
      // of 20 bytes with 4 of information makes an item length of 2 + 20 + 4 = 26.
      counted([&] { paddedUid(context.abstractSyntax); });
      out_.append(context.extendedInfo);
    });
  }

  void commonNegotiation(const PresContext& context) {
    if (context.serviceClassUid.empty()) {
      if (context.relatedClasses.empty()) return;
      QXlog(QX_LOG_WARNING,
            "Related SOP Classes included in service list without Service Class UID, ignoring.");
      return;
    }
    item(ItemType::CommonExtendedNegotiation, [&] {
      uidField(context.abstractSyntax);
      uidField(context.serviceClassUid);
      // The outer length counts bytes, not entries: UIDs of 10 and 12 bytes give 2 + 10 + 2 + 12 =
      // 26.
      counted([&] {
        for (const String& uid : context.relatedClasses) uidField(uid);
      });
    });
  }

  void userIdentity(const UserIdentity& identity) {
    if (isRequest() && identity.type != QX_IDENTITY_NONE) {
      item(ItemType::UserIdentity, [&] {
        out_.append(std::array{static_cast<uint8_t>(identity.type), identity.responseRequested});
        field(identity.primary);
        // Written even when empty, as a length of 0, because the parser here reads both fields
        // unconditionally.
        field(identity.secondary);
      });
    }
    if (!isRequest() && identity.hasServerResponse) {
      item(ItemType::UserIdentityAnswer, [&] { field(identity.serverResponse); });
    }
  }

  const PduType type_;
  // A reference, so the parameters must outlive the encoder; Encode_Associate_PDU uses it only as
  // a temporary.
  const AssocParmsObj& parameters_;
  ByteBuffer out_;
  bool fits_ = true;
};

}  // namespace

std::optional<ByteBuffer> Encode_Associate_PDU(PduType type, const AssocParmsObj& parameters) {
  return AssociateEncoder(type, parameters).encode();
}

}  // namespace quexon
