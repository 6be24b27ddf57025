// The work of an application as a whole: files, codecs, validation and associations on many
// threads at once, many rounds of it, and reset and release in the middle of it all.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "support/images.h"
#include "support/network_test.h"
#include "support/raw_socket.h"
#include "support/streams.h"
#include "support/values.h"

namespace quexon::test {
namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kIsSanitized = true;
#elif defined(__has_feature)
constexpr bool kIsSanitized = __has_feature(address_sanitizer) || __has_feature(thread_sanitizer);
#else
constexpr bool kIsSanitized = false;
#endif

constexpr char kCtClass[] = "1.2.840.10008.5.1.4.1.1.2";
constexpr char kServiceList[] = "CT_EXPLICIT";
constexpr char kInstancePrefix[] = "1.2.826.0.1.3680043.10.1.";

/// The image of a worker: each has a size of its own, so that a mix-up shows.
Image imageOf(int worker) { return {.rows = 8 + worker, .columns = 12, .bitsAllocated = 16}; }

/// A CT image as a Part 10 file in memory.
std::string ctFile(int worker) {
  const Image image = imageOf(worker);
  const std::string instance = kInstancePrefix + std::to_string(worker);
  int32_t id = -1;
  EXPECT_OK(QX_Open_Message(&id, "STANDARD_CT", C_STORE_RQ));
  QX_Delete_Attribute(id, QX_ATT_PIXEL_DATA);
  describeImage(id, image);
  EXPECT_OK(QX_Set_Value_From_String(id, QX_ATT_SOP_CLASS_UID, kCtClass));
  EXPECT_OK(QX_Set_Value_From_String(id, QX_ATT_SOP_INSTANCE_UID, instance.c_str()));
  EXPECT_OK(QX_Set_Value_From_String(id, QX_ATT_PATIENT_NAME, "Doe^Jane"));
  const std::string pixels = image.pixels();
  EXPECT_OK(QX_Set_Value_From_Buffer(id, QX_ATT_PIXEL_DATA, pixels.data(),
                                     static_cast<uint32_t>(pixels.size())));
  EXPECT_OK(QX_Message_To_File(id, "ct.dcm"));
  EXPECT_OK(QX_Set_Value_From_String(id, QX_ATT_TRANSFER_SYNTAX_UID, "1.2.840.10008.1.2.1"));
  std::string file = written(id);
  EXPECT_OK(QX_Free_File(&id));
  return file;
}

/// The worker of an instance UID, or -1.
int workerOf(int32_t message) {
  const std::string instance = textOf(message, QX_ATT_SOP_INSTANCE_UID);
  if (!instance.starts_with(kInstancePrefix)) return -1;
  return std::stoi(instance.substr(sizeof kInstancePrefix - 1));
}

/// Round trips through a codec, back to a native syntax, with the pixels unchanged.
void compressAndDecompress(int32_t message, const Image& image) {
  for (const QX_TRANSFER_SYNTAX syntax : {RLE, JPEG_LOSSLESS_HIER_14}) {
    int32_t compressed = -1;
    ASSERT_OK(convert(message, syntax, compressed));
    int32_t native = -1;
    EXPECT_OK(convert(compressed, EXPLICIT_LITTLE_ENDIAN, native));
    EXPECT_EQ(pixelsOf(native, image), image.pixels()) << "through " << syntax;
    EXPECT_OK(QX_Free_Message(&native));
    EXPECT_OK(QX_Free_Message(&compressed));
  }
}

/// What an application does with an image it has been given: it reads the file, compresses and
/// decompresses it, validates it and stores it on the association, whose answer it reads.
void workOnce(const std::string& file, int worker, int32_t association) {
  int32_t message = opened(file);
  ASSERT_OK(QX_File_To_Message(message));
  ASSERT_OK(QX_Set_Service_Command(message, "STANDARD_CT", C_STORE_RQ));
  ASSERT_OK(QX_Set_Value_From_String(message, QX_ATT_AFFECTED_SOP_INSTANCE_UID,
                                     (kInstancePrefix + std::to_string(worker)).c_str()));
  compressAndDecompress(message, imageOf(worker));
  ValErrObj* finding = nullptr;
  const QXStatus validated = QX_Validate_Message(message, &finding, QX_VALIDATE_WARNINGS);
  EXPECT_TRUE(validated == QX_OK || validated == QX_ERR_VALIDATION_FAILED) << validated;
  EXPECT_OK(QX_Send_Request_Message(association, message));
  int32_t response = readMessageOf(association, C_STORE_RSP);
  EXPECT_EQ(textOf(response, QX_ATT_STATUS), "0");
  EXPECT_EQ(textOf(response, QX_ATT_AFFECTED_SOP_INSTANCE_UID),
            kInstancePrefix + std::to_string(worker));
  QX_Free_Message(&response);
  EXPECT_OK(QX_Free_Message(&message));
}

class Workload : public NetworkTest {
 protected:
  Workload() { addToApplicationsProfile(kCtInOneSyntaxEach); }

  /// Accepts `count` associations, each served on a thread of its own until it ends: a C-STORE is
  /// answered with success once its pixels are those of its worker's image.
  std::thread serveStores(int count) {
    return std::thread([this, count] {
      std::vector<std::thread> servers;
      for (int served = 0; served < count && !HasFatalFailure(); ++served) {
        int32_t association = -1;
        EXPECT_OK(
            QX_Wait_For_Association_On_Port(kServiceList, kPatience, server, port, &association));
        if (QX_Accept_Association(association) != QX_OK) break;
        servers.emplace_back([this, association] { answerStores(association); });
      }
      for (std::thread& thread : servers) thread.join();
    });
  }

  std::atomic<int> storesReceived{0};

 private:
  void answerStores(int32_t association) {
    for (;;) {
      int32_t request = -1;
      char* service = nullptr;
      uint16_t command = 0;
      const QXStatus read = QX_Read_Message(association, kPatience, &request, &service, &command);
      if (read != QX_OK) {
        EXPECT_EQ(read, QX_ERR_ASSOCIATION_CLOSED);
        return;
      }
      const int worker = workerOf(request);
      EXPECT_EQ(pixelsOf(request, imageOf(worker)), imageOf(worker).pixels());
      int32_t response = -1;
      EXPECT_OK(QX_Open_Message(&response, "STANDARD_CT", C_STORE_RSP));
      EXPECT_OK(QX_Send_Response_Message(association, 0, response));
      QX_Free_Message(&response);
      QX_Free_Message(&request);
      ++storesReceived;
    }
  }
};

TEST_F(Workload, EightThreadsWorkAtOnce) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 4;
  std::vector<std::string> files;
  for (int worker = 0; worker < kThreads; ++worker) files.push_back(ctFile(worker));
  std::thread acceptor = serveStores(kThreads);
  std::vector<std::thread> workers;
  for (int worker = 0; worker < kThreads; ++worker) {
    workers.emplace_back([&, worker] {
      int32_t association = -1;
      ASSERT_OK(open(&association, kServiceList));
      for (int round = 0; round < kRounds; ++round) workOnce(files[worker], worker, association);
      EXPECT_OK(QX_Close_Association(&association));
      EXPECT_OK(QX_Thread_Release());
    });
  }
  for (std::thread& thread : workers) thread.join();
  acceptor.join();
  EXPECT_EQ(storesReceived, kThreads * kRounds);
}

/// The records and buffers in use.
uint64_t memoryInUse() {
  uint64_t total = 0, inUse = 0, trueBytes = 0;
  EXPECT_OK(QX_Report_Memory_Ex(&total, &inUse, &trueBytes));
  return trueBytes;
}

TEST_F(Workload, ManyRoundsLeaveMemoryAndDescriptorsFlat) {
  // Without a sanitizer the whole takes about a second; an association lasts a hundred rounds.
  constexpr int kRounds = kIsSanitized ? 400 : 10'000;
  constexpr int kRoundsPerAssociation = 100;
  const std::string file = ctFile(0);
  const auto work = [&](int rounds) {
    int32_t association = -1;
    ASSERT_OK(open(&association, kServiceList));
    for (int round = 0; round < rounds; ++round) {
      workOnce(file, 0, association);
      if (HasFailure()) break;
    }
    ASSERT_OK(QX_Close_Association(&association));
  };
  // The first round makes what the library keeps for good, such as its indexes and tables. Both
  // sides have ended before anything is measured.
  std::thread acceptor = serveStores(1);
  work(1);
  acceptor.join();
  const uint64_t memory = memoryInUse();
  const size_t descriptors = openDescriptors();
  acceptor = serveStores(kRounds / kRoundsPerAssociation);
  for (int done = 0; done < kRounds; done += kRoundsPerAssociation) {
    work(kRoundsPerAssociation);
  }
  acceptor.join();
  EXPECT_EQ(memoryInUse(), memory);
  EXPECT_EQ(openDescriptors(), descriptors);
  EXPECT_EQ(storesReceived, kRounds + 1);
}

/// Reset or release, each followed by what an application does to start again.
struct Restart {
  const char* name;
  QXStatus(QX_CALL* end)(void);
};

class EndWithEverythingAlive : public Workload, public testing::WithParamInterface<Restart> {
 protected:
  EndWithEverythingAlive() { setEnvironment("QX3_MALLOC", nullptr); }  // A reset ends that mode.

  /// Starts the library again after the end, if it must, and listens on the port again.
  void restart() {
    int32_t initialized = 0;
    if (QX_Get_Int_Config_Value(TCPIP_LISTEN_PORT, &initialized) == QX_ERR_NOT_INITIALIZED) {
      ASSERT_OK(initialize());
    }
    ASSERT_OK(QX_Register_Application(&client, "CLIENT"));
    ASSERT_OK(QX_Register_Application(&server, "SERVER"));
    ASSERT_OK(QX_Set_Bool_Config_Value(ACCEPT_ANY_HOSTNAME, 1));
    QXSocket none = QX_INVALID_SOCKET;
    ASSERT_EQ(QX_Wait_For_Connection_On_Address(0, port, kLoopback, &none), QX_ERR_TIMED_OUT)
        << "the port is not free again";
  }
};

TEST_P(EndWithEverythingAlive, GivesEverythingBack) {
  ASSERT_OK(GetParam().end());
  ASSERT_NO_FATAL_FAILURE(restart());
  const uint64_t fresh = memoryInUse();
  const size_t descriptors = openDescriptors();

  int32_t message = opened(ctFile(1));
  ASSERT_OK(QX_File_To_Message(message));
  int32_t compressed = converted(message, RLE);
  const int32_t item = addItem(message, QX_ATT_REFERENCED_IMAGE_SEQUENCE);
  ASSERT_OK(QX_Set_Value_From_String(item, QX_ATT_REFERENCED_SOP_CLASS_UID, kCtClass));
  int32_t file = opened(ctFile(2));
  int32_t directory = createDicomdir();
  const int32_t record = addItem(directory, QX_ATT_DIRECTORY_RECORD_SEQUENCE);
  // An association open on both sides, and the port still listened on, with no thread in a call.
  int32_t accepted = -1;
  std::thread acceptor([&] {
    EXPECT_OK(QX_Wait_For_Association_On_Port(kServiceList, kPatience, server, port, &accepted));
    EXPECT_OK(QX_Accept_Association(accepted));
  });
  int32_t association = -1;
  EXPECT_OK(open(&association, kServiceList));
  acceptor.join();
  EXPECT_GT(memoryInUse(), fresh);
  EXPECT_GT(openDescriptors(), descriptors);

  const size_t descriptorsAlive = openDescriptors();
  ASSERT_OK(GetParam().end());
  EXPECT_LE(openDescriptors(), descriptorsAlive - 3) << "the sockets of the port and both ends";
  EXPECT_FALSE(RawSocket::connectTo(port).isOpen()) << "still listening";
  ASSERT_NO_FATAL_FAILURE(restart());
  for (const int32_t id : {message, compressed, item, file, directory, record})
    EXPECT_FALSE(isOpen(id));
  EXPECT_EQ(memoryInUse(), fresh);
  EXPECT_EQ(openDescriptors(), descriptors);
}

INSTANTIATE_TEST_SUITE_P(Ends, EndWithEverythingAlive,
                         testing::Values(Restart{"Reset", QX_Library_Reset},
                                         Restart{"Release", QX_Library_Release}),
                         [](const auto& end) { return std::string(end.param.name); });

}  // namespace
}  // namespace quexon::test
