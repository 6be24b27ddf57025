// The library negotiating with itself.
#include <thread>

#include "support/network_test.h"

namespace quexon::test {
namespace {

using testing::ElementsAre;

// Walks the list with the first/next pair. The loop stops at whatever status is not QX_OK, so the
// check after it tells the ordinary end of the list from a failure halfway. An entry such as "1
// STANDARD_CT 101 role 1" holds context ID, service name, transfer syntax and role.
std::vector<std::string> acceptedServices(int32_t association) {
  std::vector<std::string> services;
  ServiceInfo info;
  QXStatus status = QX_Get_First_Acceptable_Service(association, &info);
  for (; status == QX_OK; status = QX_Get_Next_Acceptable_Service(association, &info)) {
    services.push_back(std::to_string(info.contextId) + " " + info.serviceName + " " +
                       std::to_string(info.transferSyntax) + " role " + std::to_string(info.role));
  }
  EXPECT_EQ(status, QX_END_OF_LIST);
  return services;
}

// Builds the string from pointer and length, so zero bytes in the information would survive. A
// status other than QX_OK gives "(none)", which keeps a missing entry apart from an empty one.
std::string extendedInfo(int32_t association, const char* service) {
  const void* bytes = nullptr;
  uint32_t length = 0;
  if (QX_Get_Negotiation_Info(association, service, &bytes, &length) != QX_OK) return "(none)";
  return {static_cast<const char*>(bytes), length};
}

// Asks for the length first and sizes the buffer to match. If that call fails, length stays 0 and
// an empty string comes back with the failure already recorded.
std::string identityField(int32_t association, USER_IDENTITY_FIELD_TYPE field) {
  uint16_t length = 0;
  EXPECT_OK(QX_Get_User_Identity_Length(association, field, &length));
  std::string text(length, '?');
  EXPECT_OK(QX_Get_User_Identity_Info(association, field, text.data(), length));
  return text;
}

class Negotiation : public NetworkTest {
 protected:
  // ASKED and SERVED differ on purpose. STANDARD_CR has a syntax list without a usable syntax and
  // is not proposed, so CT, NM, MR and US take the context IDs 1, 3, 5 and 7. SERVED has no NM, so
  // context 3 is refused. It takes MR as SCU, so of the BOTH asked for, the requestor keeps the
  // SCP role.
  Negotiation() {
    addToApplicationsProfile(R"(
[NO_UID]
SYNTAXES_SUPPORTED = 1
SYNTAX_1 = PRIVATE_SYNTAX_1
[IMPLICIT_FIRST]
SYNTAXES_SUPPORTED = 2
SYNTAX_1 = IMPLICIT_LITTLE_ENDIAN
SYNTAX_2 = EXPLICIT_LITTLE_ENDIAN
[ASKED]
SERVICES_SUPPORTED = 5
SERVICE_1 = STANDARD_CR
SYNTAX_LIST_1 = NO_UID
SERVICE_2 = STANDARD_CT
SYNTAX_LIST_2 = IMPLICIT_FIRST
EXT_NEG_INFO_2 = 63 74
SERVICE_3 = STANDARD_NM
SERVICE_4 = STANDARD_MR
ROLE_4 = BOTH
SERVICE_5 = STANDARD_US
EXT_NEG_INFO_5 = 75 73
MAX_OPERATIONS_INVOKED = 9
MAX_OPERATIONS_PERFORMED = 2
[SERVED]
SERVICES_SUPPORTED = 3
SERVICE_1 = STANDARD_MR
ROLE_1 = SCU
SERVICE_2 = STANDARD_CT
SERVICE_3 = STANDARD_US
MAX_OPERATIONS_INVOKED = 4
MAX_OPERATIONS_PERFORMED = 0
[RELATED]
SERVICES_SUPPORTED = 1
SERVICE_1 = STANDARD_PET
SERVICE_CLASS_1 = 1.2.840.10008.4.2
REL_GENERAL_1 = GENERAL
[GENERAL]
SERVICES_SUPPORTED = 2
SERVICE_1 = STANDARD_NM
SERVICE_2 = STANDARD_CT
)");
  }

  /// Both ends are ours, so neither waits for the other to close.
  void abortBoth(int32_t requestor, int32_t acceptor) {
    // The thread is joined at the end of the scope, so both aborts have returned when this method
    // does. The ids are parameters taken by value: what the calls write to them does not reach the
    // members.
    const std::jthread other([&] { EXPECT_OK(QX_Abort_Association(&acceptor)); });
    EXPECT_OK(QX_Abort_Association(&requestor));
  }

  // The secondary field is passed with a fixed length of 6, which fits "~~~~~~" and "secret"; a
  // text of another length needs that number changed. The primary length must fit 16 bits, so
  // 65535 is the longest that the cast leaves whole.
  QXStatus openAs(int32_t* association, QX_USER_IDENTITY_TYPE type, const std::string& primary,
                  const char* secondary = nullptr) {
    return QX_Open_Association_With_Identity(
        client, association, "SERVER", &port, kLoopback, "ASKED", nullptr, nullptr, type, 1,
        primary.data(), static_cast<uint16_t>(primary.size()), secondary, secondary ? 6 : 0);
  }

  // Starts at -1 so that a test can tell that a failed open wrote no id.
  int32_t asking = -1;
  int32_t answering = -1;
};

TEST_F(Negotiation, BothSidesSeeWhatWasAgreed) {
  ASSERT_OK(QX_Set_Log_Destination(T3_MESSAGE, QX_LOG_TO_MEMORY));
  ASSERT_OK(QX_Set_Negotiation_Info(client, "STANDARD_MR", "mr", 2));
  ASSERT_OK(QX_Set_Negotiation_Info(server, "STANDARD_CT", "first", 5));
  // The second registration for the same service replaces the first: the requestor reads
  // "registered" further down.
  ASSERT_OK(QX_Set_Negotiation_Info(server, "STANDARD_CT", "registered", 10));
  // The handler runs while the main thread is inside open(). What it stores in answering is read
  // only after acceptor.get(), which orders the two threads.
  auto acceptor = serve("SERVED", [&](int32_t id) {
    answering = id;
    EXPECT_THAT(acceptedServices(id),
                ElementsAre("1 STANDARD_CT 101 role 1", "5 STANDARD_MR 101 role 0",
                            "7 STANDARD_US 101 role 1"));
    EXPECT_EQ(extendedInfo(id, "STANDARD_CT"), "ct");
    EXPECT_EQ(extendedInfo(id, "STANDARD_MR"), "mr");
    // Set for this one association, and before the accept, since the answer carries it to the
    // requestor.
    EXPECT_OK(QX_Set_Negotiation_Info_For_Association(id, "STANDARD_MR", "own", 3));
    AssocInfo info;
    EXPECT_OK(QX_Get_Association_Info(id, &info));
    EXPECT_STREQ(info.remoteTitle, "CLIENT");
    EXPECT_STREQ(info.remoteHost, "localhost");
    EXPECT_OK(QX_Accept_Association(id));
    // Accepting ends the acceptor's access to the association information, and a second accept
    // finds no request left to answer.
    EXPECT_EQ(QX_Get_Association_Info(id, &info), QX_ERR_INVALID_NOW);
    EXPECT_EQ(QX_Accept_Association(id), QX_ERR_NO_ASSOCIATION_REQUEST);
  });
  ASSERT_OK(open(&asking, "ASKED"));
  acceptor.get();

  EXPECT_EQ(asking, 10000);
  // The same contexts as on the acceptor's side with the role turned round: where one end has 0,
  // the other has 1.
  EXPECT_THAT(acceptedServices(asking),
              ElementsAre("1 STANDARD_CT 101 role 0", "5 STANDARD_MR 101 role 1",
                          "7 STANDARD_US 101 role 0"));
  EXPECT_EQ(extendedInfo(asking, "STANDARD_CT"), "registered");
  EXPECT_EQ(extendedInfo(asking, "STANDARD_MR"), "own");
  // The requestor sent "us" for this service, but the acceptor set nothing to send back, and one's
  // own proposal is not returned as the answer.
  EXPECT_EQ(extendedInfo(asking, "STANDARD_US"), "(none)");
  AssocInfo info;
  ASSERT_OK(QX_Get_Association_Info(asking, &info));
  // Four of the five services were proposed, as STANDARD_CR had no syntax, and three accepted, as
  // STANDARD_NM was refused.
  EXPECT_EQ(std::tie(info.proposedContexts, info.acceptedContexts), std::tuple(4u, 3u));
  // Each limit is the smaller of the two sides' values, with 0 standing for no limit: 9 against 4
  // gives 4, and 2 against 0 gives 2.
  EXPECT_EQ(std::tie(info.maxOperationsInvoked, info.maxOperationsPerformed), std::tuple(4, 2));
  EXPECT_EQ(info.remoteMaximumPduLength, info.localMaximumPduLength);
  EXPECT_STREQ(info.remoteAddress, kLoopback);
  for (const char* line :
       {"No valid transfer syntaxes for service: STANDARD_CR", "(2)Pres_context_id: 1",
        "(2)Ext_info_buffer: 6374", "(4)SCU Role: 0: remote rejects requestor SCU role",
        "Negotiation Result: REJECTED: Abstract syntax",
        "Presentation context 3 rejected, reason 0x03"}) {
    EXPECT_THAT(logLines(), HasLine(line));
  }
  abortBoth(asking, answering);
}

TEST_F(Negotiation, IdentityIsConfirmedAndNeverLogged) {
  for (const QX_LOG_KIND kind : {T3_MESSAGE, T9_MESSAGE}) {
    ASSERT_OK(QX_Set_Log_Destination(kind, QX_LOG_TO_MEMORY));
  }
  auto acceptor = serve("SERVED", [&](int32_t id) {
    answering = id;
    EXPECT_EQ(identityField(id, QX_IDENTITY_PRIMARY_FIELD), "%%%");
    EXPECT_EQ(identityField(id, QX_IDENTITY_SECONDARY_FIELD), "~~~~~~");
    // One byte short of the six in the field, so the call has to refuse instead of cutting the
    // value.
    char small[5];
    EXPECT_EQ(QX_Get_User_Identity_Info(id, QX_IDENTITY_SECONDARY_FIELD, small, sizeof small),
              QX_ERR_VALUE_TOO_LARGE_FOR_BUFFER);
    // A server response does not go with a user name and passcode. The refusal leaves the request
    // pending, so the accept without a response still succeeds.
    EXPECT_EQ(QX_Accept_Association_With_Identity(id, "no", 2), QX_ERR_INVALID_NOW);
    EXPECT_OK(QX_Accept_Association_With_Identity(id, nullptr, 0));
  });
  ASSERT_OK(openAs(&asking, QX_IDENTITY_USERNAME_AND_PASSCODE, "%%%", "~~~~~~"));
  acceptor.get();
  AssocInfo info;
  ASSERT_OK(QX_Get_Association_Info(asking, &info));
  EXPECT_EQ(info.serverResponseReceived, 1);
  abortBoth(asking, answering);

  acceptor = serve("SERVED", [&](int32_t id) {
    answering = id;
    // The item's 16-bit length must also cover the response's own length field, so 65535 bytes of
    // response cannot be encoded. The failed call does not use up the request either.
    const std::string tooLong(65535, '~');
    EXPECT_EQ(QX_Accept_Association_With_Identity(id, tooLong.data(), 65535), QX_ERR_SYSTEM);
    EXPECT_OK(QX_Accept_Association_With_Identity(id, tooLong.data(), 3));
  });
  ASSERT_OK(openAs(&asking, QX_IDENTITY_KERBEROS_TICKET, "~~~~"));
  acceptor.get();
  EXPECT_EQ(identityField(asking, QX_IDENTITY_SERVER_RESPONSE), "~~~");
  abortBoth(asking, answering);
  // Percent signs from the user name must reach the log as they are, not be taken as formatting.
  // The tilde occurs only in the passcode, the ticket and the server response, so one tilde in the
  // log would betray a secret. The line on the received PDU shows that the trace was really being
  // written.
  EXPECT_THAT(logLines(), HasLine(" % %"));
  EXPECT_THAT(logLines(), HasLine("PDU Type: 0x02 (Assoc_AC) Received"));
  EXPECT_THAT(logLines(), Not(HasLine("~")));
}

TEST_F(Negotiation, RequestsThatCannotBeMadeFailBeforeConnecting) {
  const int32_t tooHigh = 65536;
  EXPECT_EQ(QX_Open_Association(client, &asking, "SERVER", &tooHigh, kLoopback, "ASKED"),
            QX_ERR_PORT_NUMBER);
  EXPECT_EQ(QX_Open_Association(client, &asking, "NOWHERE", nullptr, nullptr, nullptr),
            QX_ERR_CONFIG_MISSING);
  // The title has 17 characters, one more than an application title may have.
  EXPECT_EQ(open(&asking, "ASKED", "SEVENTEEN_LETTERS"), QX_ERR_APPLICATION_TITLE);
  EXPECT_EQ(open(&asking, "NO_SUCH_LIST"), QX_ERR_CONFIG_MISSING);
  EXPECT_EQ(openAs(&asking, QX_IDENTITY_USERNAME, "user", "secret"), QX_ERR_CONFIG_MISSING);
  EXPECT_EQ(openAs(&asking, static_cast<QX_USER_IDENTITY_TYPE>(5), "user"), QX_ERR_CONFIG_MISSING);
  // The text alone fills a 16-bit length, which leaves no room for the length fields that go with
  // it in the item.
  EXPECT_EQ(openAs(&asking, QX_IDENTITY_SAML_ASSERTION, std::string(65535, 'x')),
            QX_ERR_CONFIG_MISSING);
  const SecureSocketFunctions empty{};
  EXPECT_EQ(QX_Open_Secure_Association(client, &asking, "SERVER", &port, kLoopback, "ASKED", &empty,
                                       nullptr),
            QX_VALUE_IS_NULL);
  EXPECT_EQ(
      QX_Process_Secure_Association_Request(0, "SERVED", &asking, &answering, nullptr, nullptr),
      QX_ERR_NULL_PARAMETER);
  // No id was written, and the wait with timeout 0 finds no connection on the port, so the calls
  // above failed without reaching the network. This has to come before the port is closed.
  EXPECT_EQ(asking, -1);
  EXPECT_EQ(QX_Wait_For_Association_On_Port("SERVED", 0, server, port, &answering),
            QX_ERR_TIMED_OUT);

  ASSERT_OK(QX_Close_Listen_Port(port));
  EXPECT_EQ(open(&asking, "ASKED"), QX_ERR_CONNECT_FAILED);
  ASSERT_OK(QX_Set_String_Config_Value(IP_TYPE, "IPV4"));
  EXPECT_EQ(QX_Open_Association(client, &asking, "SERVER", &port, "::1", "ASKED"),
            QX_ERR_HOST_UNRESOLVED);
}

TEST_F(Negotiation, RejectionsReachTheRequestor) {
  // Rejecting ends the association, so its id is unknown to the second call. The handler runs
  // once, for the second open: "server" does not match the title "SERVER", whose case counts here.
  auto acceptor = serve("SERVED", [](int32_t id) {
    EXPECT_OK(QX_Reject_Association(id, QX_REJECT_LOCAL_LIMIT_EXCEEDED));
    EXPECT_EQ(QX_Reject_Association(id, QX_REJECT_CALLED_TITLE), QX_ERR_ASSOCIATION_ID);
  });
  // The first is rejected by the library, whose wait goes on.
  EXPECT_EQ(open(&asking, "ASKED", "server"), QX_ERR_NEGOTIATION_FAILED);
  EXPECT_EQ(open(&asking, "ASKED"), QX_ERR_NEGOTIATION_FAILED);
  acceptor.get();
  for (const char* line :
       {"Result reason 7: Unacceptable Called AP Title", "Result code 2: Transient Rejection",
        "Result reason 2: Local limit exceeded"}) {
    EXPECT_THAT(logLines(), HasLine(line));
  }
  acceptor = serve("SERVED", [](int32_t id) {
    EXPECT_OK(QX_Reject_Association(id, QX_REJECT_CALLING_AP_INVOCATION));
  });
  // For this reason code the requestor gets the status of an abort, not that of a failed
  // negotiation.
  EXPECT_EQ(open(&asking, "ASKED"), QX_ERR_ABORTED_IN_NEGOTIATION);
}

TEST_F(Negotiation, RelatedClassesStandInOnlyWhenAllowed) {
  auto acceptor = serve("SERVED", [&](int32_t id) {
    answering = id;
    ServiceInfo info;
    EXPECT_OK(QX_Get_First_Acceptable_Service(id, &info));
    EXPECT_STREQ(info.serviceClassUid, "1.2.840.10008.4.2");
    // Related services keep the order of the GENERAL list: NM at 0, CT at 1. CT is the one that
    // SERVED also has, and it lets the unlisted PET in.
    EXPECT_EQ(info.relatedCount, 2u);
    EXPECT_STREQ(info.related[1].serviceName, "STANDARD_CT");
    EXPECT_OK(QX_Accept_Association(id));
  });
  // The same request fails, then succeeds once the setting is on, while one and the same wait goes
  // on in the other thread.
  EXPECT_EQ(open(&asking, "RELATED"), QX_ERR_NEGOTIATION_FAILED);
  ASSERT_OK(QX_Set_Bool_Config_Value(ACCEPT_RELATED_GENERAL_SERVICES, 1));
  ASSERT_OK(open(&asking, "RELATED"));
  acceptor.get();
  abortBoth(asking, answering);
}

TEST_F(Negotiation, ManyThreadsShareOnePortAndLeaveNothingBehind) {
  // Destroying the vector waits for the futures made by std::async here, so the requestors have
  // finished when the round returns and memory can be compared.
  const auto round = [&] {
    std::vector<std::future<void>> threads;
    for (int i = 0; i < 64; ++i) {
      threads.push_back(serve("SERVED", [](int32_t id) {
        EXPECT_OK(QX_Accept_Association(id));
        EXPECT_OK(QX_Abort_Association(&id));
      }));
      threads.push_back(std::async(std::launch::async, [&] {
        int32_t id = -1;
        ASSERT_OK(open(&id, "CT_ONLY"));
        EXPECT_OK(QX_Abort_Association(&id));
      }));
    }
  };
  const char* const services[] = {"ct", nullptr};
  ASSERT_OK(QX_NewServiceFromName("ct", "STANDARD_CT", nullptr, 1, 0));
  ASSERT_OK(QX_NewProposedServiceList("CT_ONLY", services));
  // The length of the queue is fixed when a port starts listening, so the port is closed before
  // the setting changes. The wait with timeout 0 then opens it again, before the first of the 64
  // requestors connects.
  ASSERT_OK(QX_Close_Listen_Port(port));
  ASSERT_OK(QX_Set_Int_Config_Value(MAX_PENDING_CONNECTIONS, 128));
  QXSocket none = QX_INVALID_SOCKET;
  ASSERT_EQ(QX_Wait_For_Connection_On_Address(0, port, kLoopback, &none), QX_ERR_TIMED_OUT);

  uint64_t before = 0, after = 0;
  // The first round lets the library allocate what it keeps for later use; the second must then
  // add nothing to it.
  round();
  ASSERT_OK(QXI_Memory_Usage(nullptr, nullptr, &before));
  round();
  ASSERT_OK(QXI_Memory_Usage(nullptr, nullptr, &after));
  EXPECT_EQ(after, before);
}

}  // namespace
}  // namespace quexon::test
