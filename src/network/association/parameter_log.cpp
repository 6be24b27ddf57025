/*
 * Writes the parameters of a negotiation, and the reasons for a rejection, to the log.
 * LogAssociationParameters goes through the header fields, the user identity and the contexts at
 * trace level, with Phase choosing the wording and some of the fields. LogAssociateReject and
 * logRefusedContext write warnings instead. Result and reason codes are turned into text by the
 * constant tables kResults and kReasons, and a code without a row falls back to its raw value or a
 * general text. Nothing here changes the parameters or keeps state between calls.
 */
#include "network/association/parameter_log.h"

#include <algorithm>

#include "foundation/log/log.h"
#include "foundation/services.h"
#include "foundation/text.h"
#include "message/object/transfer_syntax.h"

namespace quexon {
namespace {

constexpr uint16_t kTrace = QX_LOG_T3;
// Counts bytes, so at most 60 hex digits are printed.
constexpr size_t kExtendedInfoShown = 30;

// The outcome ends a context's entry in the trace; the warning is the text that logRefusedContext
// prints.
struct ResultTexts {
  ContextResult result;
  const char* outcome;
  const char* warning;
};

constexpr ResultTexts kResults[] = {
    {ContextResult::Accepted, "Accepted", ""},
    {ContextResult::UserRejection, "REJECTED: By User", "UL User rejection"},
    {ContextResult::NoReason, "REJECTED: No reason given", "No reason given"},
    {ContextResult::AbstractSyntaxRejected, "REJECTED: Abstract syntax",
     "Abstract Syntax Rejected"},
    {ContextResult::TransferSyntaxRejected, "REJECTED: Transfer syntax",
     "Transfer Syntax Rejected"},
    {ContextResult::NoAnswer, "REJECTED: NO RESPONSE!", "Empty Value"},
};

// Points into the constant table, so the result stays valid. Null means a value without a row, and
// callers must supply their own text for it.
const ResultTexts* textsOf(ContextResult result) {
  const auto* row = std::ranges::find(kResults, result, &ResultTexts::result);
  return row != std::end(kResults) ? row : nullptr;
}

struct ReasonText {
  uint8_t source;
  uint8_t reason;
  const char* text;
};

// Reason numbers are reused between sources, so a row is found by both: reason 1 is "No reason
// given" from the user but "Temporary congestion" from the presentation layer. The gaps, such as
// user reasons 4 to 6, have no row and are logged as invalid.
constexpr ReasonText kReasons[] = {
    {Rejection::kByUser, 1, "No reason given"},
    {Rejection::kByUser, 2, "Unacceptable application context"},
    {Rejection::kByUser, 3, "Unacceptable Calling AP Title"},
    {Rejection::kByUser, 7, "Unacceptable Called AP Title"},
    {Rejection::kByUser, 8, "Unacceptable Calling AE Qualifier"},
    {Rejection::kByUser, 9, "Unacceptable Calling AP Invocation Identifier"},
    {Rejection::kByUser, 10, "Unacceptable Calling AE Invocation Identifier"},
    {Rejection::kByUser, 11, "Unacceptable Called AE Qualifier"},
    {Rejection::kByUser, 12, "Unacceptable Called AP Invocation Identifier"},
    {Rejection::kByUser, 13, "Unacceptable Called AE Invocation Identifier"},
    {Rejection::kByAcse, 1, "No reason given"},
    {Rejection::kByAcse, 2, "Unacceptable Protocol Version"},
    {Rejection::kByPresentation, 1, "Temporary congestion"},
    {Rejection::kByPresentation, 2, "Local limit exceeded"},
    {Rejection::kByPresentation, 3, "Presentation address unknown"},
    {Rejection::kByPresentation, 4, "Presentation protocol version not supported"},
    {Rejection::kByPresentation, 5, "No Presentation Service Access Point (SAP) available"},
};

// Gives "uid (name)", or the UID alone when the name is null, so that unknown UIDs still appear in
// the log.
String withName(const String& uid, const char* name) {
  return name ? uid + " (" + name + ")" : uid;
}

String describeClass(const String& uid) {
  const SopObj* service = QXI_GetSOPEntryByUID(uid);
  return withName(uid, service ? service->name : nullptr);
}

String describeSyntax(const String& uid) {
  const auto syntax = QXI_ConvertSyntaxToEnum(uid);
  return withName(uid, syntax ? QXI_GetNameForSyntax(*syntax) : nullptr);
}

String illegalValue(uint8_t value) { return formatText("ILLEGAL RESPONSE: 0x%2x", value); }

// The same value reads differently by phase: 1 for SCU gives "1: requestor supports SCU role" in a
// request, and 0 gives "0: remote rejects requestor SCU role" in a response.
String describeRole(const char* role, uint8_t value, Phase phase) {
  const bool asked = phase == Phase::Request;
  // Tested before the range check, so that the marker for an unsent role is not reported as an
  // illegal value.
  if (value == QX_ROLE_UNSPECIFIED) {
    return asked ? formatText("Not sent (requestor supports %s)", role)
                 : formatText("Not sent (remote accepts requestor %s role)", role);
  }
  if (value > 1) return illegalValue(value);
  const char* granted = asked ? "requestor supports" : "remote accepts requestor";
  const char* withheld = asked ? "requestor doesn't support" : "remote rejects requestor";
  return formatText("%d: %s %s role", value, value == 1 ? granted : withheld, role);
}

void logOperations(const char* which, uint16_t limit) {
  // The temporary String lives until the end of the whole statement, so its c_str() is still valid
  // inside the call.
  QXlog(kTrace, "|  Max_operations_%s: %s", which,
        limit == QX_NO_OPERATIONS_WINDOW ? "Not Sent" : formatText("%d", limit).c_str());
}

void logIdentityType(QX_USER_IDENTITY_TYPE type) {
  constexpr const char* kNames[] = {"Username", "Username and Passcode", "Kerberos Service Ticket",
                                    "SAML Assertion"};
  // Guards the index below. A type outside the range logs no line, and a new type needs both a
  // name in kNames and a wider range here.
  if (type < QX_IDENTITY_USERNAME || type > QX_IDENTITY_SAML_ASSERTION) return;
  QXlog(kTrace, "|  User Identity Type: %s", kNames[type - QX_IDENTITY_USERNAME]);
}

void logIdentityRequest(const UserIdentity& identity) {
  if (identity.type == QX_IDENTITY_NONE) {
    QXlog(kTrace, "|  User Identity: Not Sent");
    return;
  }
  logIdentityType(identity.type);
  QXlog(kTrace, "|  User Identity: Positive Response %sRequested",
        identity.responseRequested ? "" : "Not ");
  // Only the lengths of the two fields are written, so a user name or passcode does not end up in
  // the log.
  QXlog(kTrace, "|  User Identity Primary Field Length: %zu", identity.primary.size());
  QXlog(kTrace, "|  User Identity Secondary Field Length: %zu", identity.secondary.size());
}

void logIdentityResponse(const UserIdentity& identity) {
  QXlog(kTrace, "|  User Identity Response: %sSent", identity.hasServerResponse ? "" : "Not ");
  // Without a response there is neither a type nor a length to show.
  if (!identity.hasServerResponse) return;
  logIdentityType(identity.type);
  QXlog(kTrace, "|  User Identity Server Response Length: %zu", identity.serverResponse.size());
}

// The number is the context's position in the list, counted from 1, and not its presentation
// context id.
void logProposal(int number, const PresContext& context) {
  QXlog(kTrace, "|  (%d)Proposed Transfer Syntaxes:", number);
  for (const String& uid : context.proposedSyntaxes) {
    QXlog(kTrace, "|    %s", describeSyntax(uid).c_str());
  }
  // Related classes are shown only together with a service class UID; without one the entry ends
  // here.
  if (context.serviceClassUid.empty()) return;
  QXlog(kTrace, "|  (%d)Service Class UID: %s%s", number, context.serviceClassUid.c_str(),
        context.serviceClassUid == kStorageServiceClass ? " (Storage)" : "");
  if (context.relatedClasses.empty()) return;
  QXlog(kTrace, "|  (%d)Related General SOP Class UIDs:", number);
  for (const String& uid : context.relatedClasses) {
    QXlog(kTrace, "|    %s", describeClass(uid).c_str());
  }
}

void logExtendedInfo(int number, Bytes bytes) {
  if (bytes.empty()) {
    QXlog(kTrace, "|  (%d)No extended application info", number);
    return;
  }
  String digits;
  // The min is needed because first() must not be asked for more bytes than the span has. Of 40
  // bytes, 30 are printed as digits, while the length line still says 40.
  for (const uint8_t byte : bytes.first(std::min(bytes.size(), kExtendedInfoShown))) {
    digits += formatText("%02x", byte);
  }
  QXlog(kTrace, "|  (%d)Ext_info_length: %zu", number, bytes.size());
  QXlog(kTrace, "|  (%d)Ext_info_buffer: %s", number, digits.c_str());
}

void logContext(int number, const PresContext& context, Phase phase) {
  QXlog(kTrace, "|  (%d)Pres_context_id: %d", number, context.id);
  QXlog(kTrace, "|  (%d)Abstract_syntax: %s", number,
        describeClass(context.abstractSyntax).c_str());
  // A request lists all the syntaxes that are proposed, a response just the one that was accepted.
  if (phase == Phase::Request) {
    logProposal(number, context);
  } else if (context.isAccepted()) {
    QXlog(kTrace, "|  (%d)Result_transfer_syntax: %s", number,
          describeSyntax(context.acceptedSyntax).c_str());
  }
  // This applies in both phases: roles and extended information are left out for a context whose
  // result is not Accepted, even in a request.
  if (context.isAccepted()) {
    QXlog(kTrace, "|  (%d)SCU Role: %s", number,
          describeRole("SCU", context.roles.scu, phase).c_str());
    QXlog(kTrace, "|  (%d)SCP Role: %s", number,
          describeRole("SCP", context.roles.scp, phase).c_str());
    logExtendedInfo(number, context.extendedInfo);
  }
  // A request has no outcome yet, so the result line belongs to responses only.
  if (phase == Phase::Request) return;
  const ResultTexts* texts = textsOf(context.result);
  QXlog(kTrace, "|  (%d)Negotiation Result: %s", number,
        texts ? texts->outcome : illegalValue(static_cast<uint8_t>(context.result)).c_str());
}

void logRejectReason(uint8_t source, uint8_t reason) {
  for (const ReasonText& row : kReasons) {
    if (row.source != source || row.reason != reason) continue;
    const bool indented = source == Rejection::kByAcse && reason == Rejection::kNoReason;
    QXlog(QX_LOG_WARNING, "|  %sResult reason %d: %s", indented ? " " : "", reason, row.text);
    return;
  }
  // Also reached when the reason exists only for another source: reason 3 from the ACSE has no row
  // and is logged as 0x03.
  QXlog(QX_LOG_WARNING, "|  Invalid Reason code: 0x%2.2x", reason);
}

}  // namespace

void logCallingAddress(uint16_t level, const AssocParmsObj& parameters) {
  const String& address = parameters.callingAddress;
  // The address takes the place of the name, which gives "host (address)", or just the host when
  // the address is empty.
  QXlog(level, "|  Calling_presentation_address: %s",
        withName(parameters.callingHost, address.empty() ? nullptr : address.c_str()).c_str());
}

void LogAssociationParameters(const AssocParmsObj& parameters, Phase phase) {
  // All lines below use this one level, so testing it first spares the table lookups and string
  // building when the trace is off.
  if (!isLogged(kTrace)) return;
  QXlog(kTrace, "%s Association Parameters:", phase == Phase::Request ? "REQUEST" : "RESPONSE");
  logCallingAddress(kTrace, parameters);
  // The port is printed only along with a host; an empty host leaves a bare colon.
  QXlog(kTrace, "|  Called_presentation_address: %s:%s", parameters.calledHost.c_str(),
        parameters.calledHost.empty() ? "" : formatText("%d", parameters.calledPort).c_str());
  QXlog(kTrace, "|  Called_application_title: %s", parameters.calledTitle.c_str());
  QXlog(kTrace, "|  Calling_application_title: %s", parameters.callingTitle.c_str());
  QXlog(kTrace, "|  Application_context_name: %s", parameters.applicationContext.c_str());
  QXlog(kTrace, "|  PDU_maximum_length: %u", parameters.maximumPduLength);
  QXlog(kTrace, "|  Implem_class_uid: %s", parameters.implementation.classUid.c_str());
  QXlog(kTrace, "|  Version_name: %s", parameters.implementation.version.c_str());
  logOperations("invoked", parameters.window.invoked);
  logOperations("performed", parameters.window.performed);
  (phase == Phase::Request ? logIdentityRequest : logIdentityResponse)(parameters.identity);
  QXlog(kTrace, "|  PRESENTATION CONTEXTS:");
  int number = 0;
  for (const PresContext& context : parameters.contexts) {
    // Empty slots are counted but not shown, so the numbers match positions in the context list.
    // With the second of three slots empty, the log shows (1) and (3).
    ++number;
    if (!context.isEmptySlot()) logContext(number, context, phase);
  }
}

void LogAssociateReject(Rejection rejection) {
  // In the order of the source codes, starting at kByUser, because the code less kByUser is the
  // index.
  constexpr const char* kSources[] = {"UL service user", "UL service provider (ACSE)",
                                      "UL service provider (pres)"};
  const auto [result, source, reason] = rejection;
  QXlog(QX_LOG_WARNING, "Association Rejected");
  QXlog(QX_LOG_WARNING, "|  Codes: Result 0x%2.2x Source 0x%2.2x Reason 0x%2.2x", result, source,
        reason);
  if (result == Rejection::kPermanent || result == Rejection::kTransient) {
    QXlog(QX_LOG_WARNING, "|  Result code %d: %s Rejection", result,
          result == Rejection::kPermanent ? "Permanent" : "Transient");
  } else {
    QXlog(QX_LOG_WARNING, "|  Invalid Result code: 0x%2.2x", result);
  }
  // Must come before kSources is indexed. Since reasons have a meaning only within a source, an
  // invalid source ends the report without the reason text.
  if (source < Rejection::kByUser || source > Rejection::kByPresentation) {
    QXlog(QX_LOG_WARNING, "|  Invalid Result source: 0x%2.2x", source);
    return;
  }
  QXlog(QX_LOG_WARNING, "|  Result source %d: %s", source, kSources[source - Rejection::kByUser]);
  logRejectReason(source, reason);
}

void logRefusedContext(const PresContext& context) {
  // Spares the lookups when warnings are off.
  if (!isLogged(QX_LOG_WARNING)) return;
  const ResultTexts* texts = textsOf(context.result);
  QXlog(QX_LOG_WARNING, "Presentation context %d rejected, reason 0x%2.2x", context.id,
        unsigned(context.result));
  QXlog(QX_LOG_WARNING, "|  Abstract syntax: %s", describeClass(context.abstractSyntax).c_str());
  QXlog(QX_LOG_WARNING, "|  %s", texts ? texts->warning : "Unknown reason code");
}

}  // namespace quexon
