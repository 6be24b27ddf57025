/* A tour of the Quexon Toolkit: each step shows one thing and prints a line.
 * The environment variable HALVO_INI names the start-up file; ./run demo sets it. */
#include <quexon.h>
#include <stdio.h>
#include <stdlib.h>

/* Ends the tour when a call fails. */
#define CHECK(call) check(call, #call)

static void check(QXStatus status, const char* call) {
  if (status == QX_OK) return;
  fprintf(stderr, "%s: %s (%d)\n", call, QX_Error_Message(status), (int)status);
  exit(EXIT_FAILURE);
}

static void showVersion(void) {
  char version[16];
  CHECK(QX_Get_Version_String(sizeof version, version));
  printf("%s %s is initialized\n", QX_PRODUCT_NAME, version);
}

static void lookUpTag(void) {
  char name[128];
  char keyword[128];
  CHECK(QX_Get_Tag_Info(QX_ATT_PATIENT_NAME, name, sizeof name));
  CHECK(QX_Get_Tag_Keyword(QX_ATT_PATIENT_NAME, keyword, sizeof keyword));
  printf("(0010,0010) is \"%s\", keyword %s\n", name, keyword);
}

static void lookUpService(void) {
  char uid[65];
  CHECK(QX_Get_UID_From_Quexon_Service("STANDARD_CT", uid, sizeof uid));
  printf("The service STANDARD_CT is SOP class %s\n", uid);
}

static int32_t registerApplication(void) {
  int32_t application;
  CHECK(QX_Register_Application(&application, "QUEXON_TOUR"));
  printf("QUEXON_TOUR is registered as application %d\n", (int)application);
  return application;
}

int main(void) {
  CHECK(QX_Library_Initialization(NULL, NULL, NULL));
  showVersion();
  lookUpTag();
  lookUpService();
  int32_t application = registerApplication();

  CHECK(QX_Release_Application(&application));
  CHECK(QX_Library_Release());
  printf("The library is released\n");
  return EXIT_SUCCESS;
}
