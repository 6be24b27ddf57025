/*
 * Tests how service lists, syntax lists and remote application entries are built, from profile
 * sections and from calls. The fixture adds sections to the applications profile, and the tests
 * then ask the library for them by name and check the returned structure, the status or the log.
 * Profile sections and lists made by calls share their names, so a call cannot reuse the name of a
 * section. Releasing the library ends the lookups.
 */
#include "support/library_test.h"

namespace quexon::test {
namespace {

using testing::ElementsAre;

class ServiceLists : public LibraryTest {
 protected:
  ServiceLists() {
    addToApplicationsProfile(R"(
[TWO]
SYNTAXES_SUPPORTED = 2
SYNTAX_1 = RLE
SYNTAX_2 = IMPLICIT_LITTLE_ENDIAN
[SHORT]
SYNTAXES_SUPPORTED = 3
SYNTAX_1 = RLE
[RICH]
SERVICES_SUPPORTED = 2
ROLE_1 = SCP
SERVICE_1 = STANDARD_ECHO
EXT_NEG_INFO_1 = 01 02 1FF
SERVICE_2 = STANDARD_CT
ROLE_2 = BOTH
SYNTAX_LIST_2 = TWO
EXT_NEG_INFO_2 = 01 a0
SERVICE_CLASS_2 = 1.2.840.10008.4.2
SERVICE_3 = STANDARD_MR
MAX_OPERATIONS_INVOKED = 70000
[GAP]
SERVICES_SUPPORTED = 2000000000
SERVICE_1 = STANDARD_CT
[TYPO]
SERVICES_SUPPORTED = 1
SERVICE_1 = STANDARD_CAT
[LATE_TYPO]
SERVICES_SUPPORTED = 9
SERVICE_5 = STANDARD_MOUSE
[ARCHIVE]
HOST_NAME = archive.example
SERVICE_LIST = RICH
[FAR]
PORT_NUMBER = 11112
HOST_NAME = a-host-name-that-has-more-than-39-characters
SERVICE_LIST = RICH
)");
  }
};

TEST_F(ServiceLists, ComeFromTheProfile) {
  const ServListObj* list = QXI_GetServiceNumbers("RICH");
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->count, 2u);
  EXPECT_EQ(list->containsEcho, 1u);
  // The profile asks for 70000. The result is a cap and not a wrap to 16 bits, which would give
  // 4464.
  EXPECT_EQ(list->maxOperationsInvoked, 65534);
  EXPECT_EQ(list->maxOperationsPerformed, QX_NO_OPERATIONS_WINDOW);

  const ServiceEntry &echo = list->entries[0], &ct = list->entries[1];
  // The third item of EXT_NEG_INFO_1, 1FF, does not fit a byte, and the whole value is dropped
  // with it: the length is 0, not 2.
  EXPECT_EQ(echo.scpRole, QX_ROLE_UNSPECIFIED);
  EXPECT_EQ(echo.extendedInfoLength, 0u);
  // RICH has no SYNTAX_LIST_1, so the echo falls back to this list.
  EXPECT_STREQ(echo.syntaxList->name, "SRW_SYNTAX_LIST");
  EXPECT_EQ(ct.scuRole + ct.scpRole, 2);
  EXPECT_THAT(std::vector(ct.extendedInfo, ct.extendedInfo + ct.extendedInfoLength),
              ElementsAre(1, 0xA0));
  EXPECT_THAT(std::vector(ct.syntaxList->syntaxes, ct.syntaxList->syntaxes + ct.syntaxList->count),
              ElementsAre(RLE, IMPLICIT_LITTLE_ENDIAN));
  EXPECT_STREQ(ct.serviceClassUid, "1.2.840.10008.4.2");
  // SERVICE_3 lies beyond the stated count of 2. It is logged and left out, but the list still
  // loads.
  EXPECT_THAT(logLines(), HasLine("Found service STANDARD_MR assigned in list out of range"));
}

TEST_F(ServiceLists, FaultySectionsGiveNoListAndSayWhy) {
  // GAP claims two billion services, so loading has to stop at the first missing one instead of
  // trusting the count. LATE_TYPO has no services 1 to 4, yet the log must name the unknown
  // service in place 5.
  const std::pair<const char*, const char*> cases[] = {
      {"GAP", "Service name for service number 2 missing"},
      {"TYPO", "STANDARD_CAT is an unknown service"},
      {"LATE_TYPO", "STANDARD_MOUSE is an unknown service"},
      {"TWO", "SERVICES_SUPPORTED must be first item"}};
  for (const auto& [name, line] : cases) {
    EXPECT_EQ(QXI_GetServiceNumbers(name), nullptr);
    EXPECT_THAT(logLines(), HasLine(line));
  }
  EXPECT_EQ(QXI_GetSyntaxList("SHORT"), nullptr);
  EXPECT_THAT(logLines(), HasLine("Too few syntaxes listed for syntax list [SHORT]"));
  // RICH loaded in the first test, so the null after the release comes from the release and not
  // from the section.
  ASSERT_OK(QX_Library_Release());
  EXPECT_EQ(QXI_GetServiceNumbers("RICH"), nullptr);
}

TEST_F(ServiceLists, ShippedListsLoadWithoutAWord) {
  for (const char* name : {"VERIFICATION_SERVICES", "STORAGE_SERVICES", "ARCHIVE_STORAGE_SERVICES",
                           "COMPRESSED_STORAGE_SERVICES", "QUERY_RETRIEVE_SERVICES", "GET_SERVICES",
                           "WORKLIST_SERVICES"}) {
    EXPECT_NE(QXI_GetServiceNumbers(name), nullptr) << name;
  }
  EXPECT_THAT(logLines(), testing::IsEmpty());
}

TEST_F(ServiceLists, MadeByCallsOutliveTheirParts) {
  const std::string longName(200, 'n');
  // The empty element ends the syntaxes and the null pointer ends the service names; no count is
  // passed.
  const QX_TRANSFER_SYNTAX syntaxes[] = {RLE, JPEG_BASELINE, {}};
  const char* const services[] = {"ct", nullptr};
  ASSERT_OK(QX_NewSyntaxList(longName.c_str(), syntaxes));
  ASSERT_OK(QX_NewServiceWithExtInfoFromName("ct", "STANDARD_CT", longName.c_str(), 1, 0, "ab", 2));
  ASSERT_OK(QX_NewProposedServiceList(longName.c_str(), services));
  // The service "ct" still refers to the syntax list, so it has to be freed first. The service
  // list made from "ct" does not stand in the way, and must keep its syntaxes and extended
  // information after both are gone.
  EXPECT_EQ(QX_FreeSyntaxList(longName.c_str()), QX_ERR_SYNTAX_IN_USE);
  ASSERT_OK(QX_FreeService("ct"));
  ASSERT_OK(QX_FreeSyntaxList(longName.c_str()));

  const ServListObj* list = QXI_GetServiceNumbers(longName.c_str());
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->maxOperationsInvoked, QX_NO_OPERATIONS_WINDOW);
  EXPECT_EQ(list->entries[0].syntaxList->syntaxes[1], JPEG_BASELINE);
  EXPECT_EQ(list->entries[0].extendedInfo[1], 'b');
  EXPECT_OK(QX_FreeServiceList(longName.c_str()));
  EXPECT_EQ(QX_FreeServiceList(longName.c_str()), QX_ERR_SERVICE_LIST_NAME);
}

TEST_F(ServiceLists, CallsRefuseWhatMakesNoSense) {
  const QX_TRANSFER_SYNTAX twice[] = {RLE, JPEG_BASELINE, RLE, {}};
  EXPECT_EQ(QX_NewSyntaxList("new", twice), QX_ERR_DUPLICATE_SYNTAX);
  // Moving the pointer picks the case: twice + 3 starts at the terminator and is empty, while
  // twice + 1 is JPEG_BASELINE and RLE, a valid list whose name alone is at fault.
  EXPECT_EQ(QX_NewSyntaxList("new", twice + 3), QX_ERR_EMPTY_LIST);
  EXPECT_EQ(QX_NewSyntaxList("TWO", twice + 1), QX_ERR_DUPLICATE_NAME);
  EXPECT_EQ(QX_FreeSyntaxList("SRW_SYNTAX_LIST"), QX_ERR_SYNTAX_IN_USE);
  EXPECT_EQ(QX_FreeServiceList("RLN_ECHO_SERVICE_LIST"), QX_ERR_SERVICE_LIST_NAME);
  EXPECT_EQ(QX_NewServiceFromUID("s", "1.2.3", nullptr, 1, 0), QX_ERR_SOP_CLASS_UID);
  EXPECT_EQ(QX_NewServiceWithExtInfoFromName("s", "STANDARD_CT", nullptr, 1, 0, "", -1),
            QX_ERR_SYSTEM);

  ASSERT_OK(QX_NewServiceFromUID("s", "1.2.840.10008.1.1", nullptr, 1, 0));
  // The same trick: from names + 1 the service "s" comes twice, and from names + 2 once, so that
  // only the name RICH clashes.
  const char* const names[] = {"absent", "s", "s", nullptr};
  EXPECT_EQ(QX_NewProposedServiceList("new", names), QX_ERR_MISSING_NAME);
  EXPECT_EQ(QX_NewProposedServiceList("new", names + 1), QX_ERR_DUPLICATE_NAME);
  EXPECT_EQ(QX_NewProposedServiceList("RICH", names + 2), QX_ERR_DUPLICATE_NAME);
}

TEST_F(ServiceLists, RemoteApplicationsComeFromTheCallAndTheProfile) {
  const int32_t port = 4242;
  const RemAppObj *given = nullptr, *configured = nullptr;
  // The spaces around the name are ignored. The port comes from the call and the host, passed as
  // null, from the section.
  ASSERT_OK(QXI_GetRemAppObjInfo(" ARCHIVE ", &port, nullptr, nullptr, &given));
  EXPECT_EQ(given->port, 4242u);
  EXPECT_STREQ(given->host, "archive.example");
  ASSERT_OK(QXI_GetRemAppObjInfo("ARCHIVE", nullptr, nullptr, nullptr, &configured));
  // ARCHIVE sets no port, so the default applies; the 4242 of the earlier call was not remembered.
  EXPECT_EQ(configured->port, 104u);
  EXPECT_EQ(QXI_GetRemAppObjInfo("FAR", nullptr, nullptr, nullptr, &configured),
            QX_ERR_CONFIG_PARAMETER);

  ASSERT_OK(QXI_GetRemAppObjInfo("ADHOC", &port, "host", "RICH", &given));
  // ADHOC has no section, so without a host in the call there is nothing to fall back on. The
  // object from the call before must stay readable after this failure.
  EXPECT_EQ(QXI_GetRemAppObjInfo("ADHOC", nullptr, nullptr, nullptr, &configured),
            QX_ERR_CONFIG_PARAMETER);
  EXPECT_STREQ(given->host, "host");
}

}  // namespace
}  // namespace quexon::test
