// How much memory a 1 GiB object costs when it goes through the callback calls: the sender's Pixel
// Data comes from a value callback, and the receiver hands the data set on with QX_Read_To_Stream.
// The two ends are two processes over loopback; each prints its peak resident size. POSIX only.
//
//     quexon_streaming [MEBIBYTES]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "quexon.h"

namespace {

// The program forks: the child sends one image and the parent receives it, each with its own
// library state, set up after the fork. A pipe carries the port from parent to child, which holds
// the sender back until the receiver has found one. The sender's callback repeats one small block
// and the receiver only counts bytes, so neither end's own code holds the whole value. The
// parent's exit code also covers the child's.
constexpr char kLoopback[] = "127.0.0.1";
constexpr char kTitle[] = "STREAMING";
constexpr int32_t kTimeout = 60;  // seconds
constexpr uint32_t kBlockSize = 64 * 1024;
constexpr uint32_t kMebibyte = 1024 * 1024;
constexpr int kColumns = 16 * 1024;  // 16-bit samples: one row is 32 KiB

// Ends the process at once, without destructors or exit handlers, in whichever of the two
// processes the call failed.
void requireOk(QXStatus status, const char* call) {
  if (status == QX_OK) return;
  std::fprintf(stderr, "%s: %s (%d)\n", call, QX_Error_Message(status), status);
  std::_Exit(EXIT_FAILURE);
}
// Variadic, so that commas in the expression do not split it, and its text can be printed whole.
#define REQUIRE_OK(...) requireOk((__VA_ARGS__), #__VA_ARGS__)

void report(const char* side, double seconds, uint64_t bytes) {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // ru_maxrss is taken as KiB, as Linux gives it, hence one division for MiB.
  std::printf("%s\t%" PRIu64 " bytes\tin %.2f s\tpeak RSS %.1f MiB\n", side, bytes, seconds,
              static_cast<double>(usage.ru_maxrss) / 1024);
}

void initialize(int32_t* application) {
  REQUIRE_OK(QX_Set_HalvoINI(STARTUP_FILE));
  REQUIRE_OK(QX_Library_Initialization(nullptr, nullptr, nullptr));
  REQUIRE_OK(QX_Register_Application(application, kTitle));
}

/// The value callback of the Pixel Data: the same block again and again, never the whole value.
struct Pixels {
  uint32_t length;
  uint32_t given = 0;
  // Written with parentheses because braces would make a vector of two characters.
  std::vector<char> block = std::vector<char>(kBlockSize, '\x5A');
};

// The library gets a pointer into the block, not a copy made here, so the Pixels object has to
// outlive the sending.
QXStatus QX_CALL givePixels(int32_t, uint32_t, void* userInfo, QX_CALLBACK_REQUEST request,
                            uint32_t* length, void** data, int isFirst, int* isLast) {
  Pixels& pixels = *static_cast<Pixels*>(userInfo);
  if (request == GIVE_LENGTH) {
    *length = pixels.length;
    return QX_OK;
  }
  if (request != GIVE_DATA) return QX_ERR_CALLBACK_FAILED;
  // Starting over here lets the same object serve more than one pass over the value.
  if (isFirst) pixels.given = 0;
  *length = std::min(kBlockSize, pixels.length - pixels.given);
  *data = pixels.block.data();
  // For 1 MiB, 16 calls give 65,536 bytes each, and the sixteenth reaches the length and sets
  // isLast. A length that is no multiple of the block would end in a shorter one.
  pixels.given += *length;
  *isLast = pixels.given == pixels.length;
  return QX_OK;
}

int32_t openImage(int32_t application, Pixels& pixels) {
  int32_t image = -1;
  REQUIRE_OK(QX_Open_Message(&image, "STANDARD_SEC_CAPTURE", C_STORE_RQ));
  const std::pair<uint32_t, const char*> texts[] = {
      {QX_ATT_SOP_CLASS_UID, "1.2.840.10008.5.1.4.1.1.7"}, {QX_ATT_SOP_INSTANCE_UID, "2.25.1001.9"},
      {QX_ATT_AFFECTED_SOP_INSTANCE_UID, "2.25.1001.9"},   {QX_ATT_PATIENT_NAME, "Stream^Ing"},
      {QX_ATT_PHOTOMETRIC_INTERPRETATION, "MONOCHROME2"},
  };
  for (const auto& [tag, text] : texts) REQUIRE_OK(QX_Set_Value_From_String(image, tag, text));
  // 1024 MiB at 32,768 bytes a row makes 32,768 rows.
  const std::pair<uint32_t, int32_t> numbers[] = {
      {QX_ATT_SAMPLES_PER_PIXEL, 1},
      {QX_ATT_ROWS, static_cast<int32_t>(pixels.length / (2 * kColumns))},
      {QX_ATT_COLUMNS, kColumns},
      {QX_ATT_BITS_ALLOCATED, 16},
      {QX_ATT_BITS_STORED, 16},
      {QX_ATT_HIGH_BIT, 15},
      {QX_ATT_PIXEL_REPRESENTATION, 0},
  };
  for (const auto& [tag, number] : numbers) REQUIRE_OK(QX_Set_Value_From_Int(image, tag, number));
  // The callback is registered for the tag first, then tied to this message; the image itself is
  // given no pixels here.
  REQUIRE_OK(QX_Register_Callback_Function(application, QX_ATT_PIXEL_DATA, &pixels, givePixels));
  REQUIRE_OK(QX_Set_Message_Callbacks(application, image));
  return image;
}

void send(int32_t port, uint32_t length) {
  int32_t application = -1;
  initialize(&application);
  Pixels pixels{.length = length};
  int32_t image = openImage(application, pixels);
  // Building the image is left out of the time; opening and closing the association are in it.
  const auto start = std::chrono::steady_clock::now();
  int32_t association = -1;
  REQUIRE_OK(
      QX_Open_Association(application, &association, kTitle, &port, kLoopback, "STORAGE_SERVICES"));
  REQUIRE_OK(QX_Send_Request_Message(association, image));
  int32_t response = -1;
  char* service = nullptr;
  uint16_t command = 0;
  REQUIRE_OK(QX_Read_Message(association, kTimeout, &response, &service, &command));
  uint32_t status = 1;
  REQUIRE_OK(QX_Get_Value_To_UInt(response, QX_ATT_STATUS, &status));
  // A reply of another kind, or a status other than 0, counts as a failure of the peer.
  REQUIRE_OK(command == C_STORE_RSP && status == 0 ? QX_OK : QX_ERR_PEER_MESSAGE);
  REQUIRE_OK(QX_Free_Message(&response));
  REQUIRE_OK(QX_Close_Association(&association));
  const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
  // These are the bytes of pixel data the callback gave, while the receiver counts all that its
  // stream callback is handed.
  report("sender", seconds.count(), pixels.given);
  REQUIRE_OK(QX_Free_Message(&image));
  REQUIRE_OK(QX_Library_Release());
}

struct Received {
  uint64_t bytes = 0;
  bool isComplete = false;
};

QXStatus QX_CALL count(int32_t, void* userInfo, uint32_t size, const void*, int, int isLast) {
  Received& received = *static_cast<Received*>(userInfo);
  received.bytes += size;
  // Overwritten by each call, so that after the read it tells whether the last call was marked as
  // the last.
  received.isComplete = isLast != 0;
  return QX_OK;
}

/// Opens a port, tells the sender which, and takes one object on one association.
void receive(int ready) {
  int32_t application = -1;
  initialize(&application);
  int32_t port = 25000;
  // A wait of 0 seconds that times out means the port could be opened, with nobody calling yet.
  // With any other status the next port is tried: if 25000 and 25001 fail, 25002 is taken.
  QXSocket none = QX_INVALID_SOCKET;
  while (QX_Wait_For_Connection_On_Address(0, port, kLoopback, &none) != QX_ERR_TIMED_OUT) ++port;
  if (write(ready, &port, sizeof port) != sizeof port) std::_Exit(EXIT_FAILURE);
  close(ready);

  int32_t association = -1;
  REQUIRE_OK(QX_Wait_For_Association_On_Port("STORAGE_SERVICES", kTimeout, application, port,
                                             &association));
  // The wait for the sender to start and connect is not timed.
  const auto start = std::chrono::steady_clock::now();
  REQUIRE_OK(QX_Accept_Association(association));
  Received received;
  char* service = nullptr;
  uint16_t command = 0;
  REQUIRE_OK(
      QX_Read_To_Stream(association, kTimeout, &service, &command, nullptr, &received, count));
  REQUIRE_OK(received.isComplete ? QX_OK : QX_ERR_PEER_MESSAGE);
  int32_t response = -1;
  REQUIRE_OK(QX_Open_Message(&response, service, C_STORE_RSP));
  REQUIRE_OK(QX_Send_Response_Message(association, 0, response));
  REQUIRE_OK(QX_Free_Message(&response));
  int32_t released = -1;
  // Waits for the sender to close the association, which is the expected end and so is turned into
  // QX_OK; other errors still stop the program.
  const QXStatus end = QX_Read_Message(association, kTimeout, &released, &service, &command);
  REQUIRE_OK(end == QX_ERR_ASSOCIATION_CLOSED ? QX_OK : end);
  const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
  report("receiver", seconds.count(), received.bytes);
  REQUIRE_OK(QX_Library_Release());
}

}  // namespace

int main(int argc, char** argv) {
  // Text that is no number gives 0, and a negative number becomes a huge unsigned one; the range
  // check refuses both.
  const uint32_t mebibytes = argc > 1 ? static_cast<uint32_t>(std::atoi(argv[1])) : 1024;
  // 4095 MiB are 4,293,918,720 bytes, which still fit in 32 bits; 4096 would wrap to 0.
  if (argc > 2 || mebibytes == 0 || mebibytes > 4095) {
    std::fprintf(stderr, "Usage: quexon_streaming [MEBIBYTES below 4096]\n");
    return EXIT_FAILURE;
  }
  int pipe_[2];
  if (pipe(pipe_) != 0) return EXIT_FAILURE;
  // Text still buffered at the fork would be printed by both processes.
  std::fflush(stdout);
  const pid_t sender = fork();
  if (sender < 0) return EXIT_FAILURE;
  if (sender == 0) {
    // With its own write end closed, the child's read ends instead of blocking if the parent exits
    // before it writes a port.
    close(pipe_[1]);
    int32_t port = 0;
    if (read(pipe_[0], &port, sizeof port) != sizeof port) std::_Exit(EXIT_FAILURE);
    send(port, mebibytes * kMebibyte);
    // _Exit need not flush stdio, so without this the sender's report could be lost.
    std::fflush(stdout);
    std::_Exit(EXIT_SUCCESS);
  }
  close(pipe_[0]);
  receive(pipe_[1]);
  int status = 0;
  // Reaps the sender; its failure, or its death by a signal, makes the whole run fail.
  waitpid(sender, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
