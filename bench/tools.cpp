// The memory of the example tools on large objects, read from the processes: receive's peak while
// it checks what it was sent, and what it still holds once the association has ended; send's peak
// when it encodes a file anew. The files are written here by hand, in the build folder, and sent
// with send over loopback. POSIX only.
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"

extern char** environ;

namespace quexon::bench {
namespace {

namespace fs = std::filesystem;

constexpr size_t kMiB = size_t{1} << 20;
constexpr char kSecondaryCapture[] = "1.2.840.10008.5.1.4.1.1.7";
constexpr char kExplicit[] = "1.2.840.10008.1.2.1";
constexpr char kDeflated[] = "1.2.840.10008.1.2.1.99";

std::string le16(uint32_t value) {
  return {static_cast<char>(value & 255), static_cast<char>(value >> 8 & 255)};
}
std::string le32(uint32_t value) { return le16(value & 0xFFFF) + le16(value >> 16); }

std::string padded(std::string text, char pad) { return text.size() % 2 ? text + pad : text; }

/// An element in Explicit VR Little Endian (PS3.5 7.1.2) with a short length.
std::string element(uint32_t tag, const char* vr, const std::string& value) {
  return le16(tag >> 16) + le16(tag & 0xFFFF) + vr + le16(static_cast<uint32_t>(value.size())) +
         value;
}

/// The header of an element of VR OB, SQ and the like, with a 32-bit length.
std::string longHeader(uint32_t tag, const char* vr, uint32_t length) {
  return le16(tag >> 16) + le16(tag & 0xFFFF) + vr + std::string(2, '\0') + le32(length);
}

std::string metaInformation(const char* syntax, const std::string& instance) {
  const std::string rest = element(0x00020001, "OB", std::string("\0\1", 2)) +
                           element(0x00020002, "UI", padded(kSecondaryCapture, '\0')) +
                           element(0x00020003, "UI", padded(instance, '\0')) +
                           element(0x00020010, "UI", padded(syntax, '\0')) +
                           element(0x00020012, "UI", padded("1.2.3.4", '\0'));
  return std::string(128, '\0') + "DICM" + element(0x00020000, "UL", le32(rest.size())) + rest;
}

/// The data set's first elements, up to the private block of (0009,xxxx).
std::string dataSetStart(const std::string& instance) {
  return element(0x00080016, "UI", padded(kSecondaryCapture, '\0')) +
         element(0x00080018, "UI", padded(instance, '\0')) +
         element(0x00100010, "PN", "Large^Value ") + element(0x00090010, "LO", "BENCH ");
}

/// A private OB value of `bytes`, after the elements above; deflated when asked.
fs::path privateValueFile(const char* name, size_t bytes, bool deflated) {
  const fs::path path = fs::path(SCRATCH_FOLDER) / name;
  const std::string instance = "2.25.3232";
  std::ofstream out(path, std::ios::binary);
  out << metaInformation(deflated ? kDeflated : kExplicit, instance);
  const std::string head =
      dataSetStart(instance) + longHeader(0x00091000, "OB", static_cast<uint32_t>(bytes));
  const std::vector<char> zeros(kMiB, '\0');
  if (!deflated) {
    out << head;
    for (size_t left = bytes; left > 0; left -= std::min(left, kMiB))
      out.write(zeros.data(), static_cast<std::streamsize>(std::min(left, kMiB)));
    return path;
  }
  // PS3.5 A.5: the data set as raw deflate, without a zlib header.
  z_stream stream{};
  REQUIRE_OK(deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8,
                          Z_DEFAULT_STRATEGY) == Z_OK
                 ? QX_OK
                 : QX_ERR_SYSTEM);
  std::vector<char> output(kMiB);
  const auto feed = [&](const char* data, size_t size, int flush) {
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    stream.avail_in = static_cast<uInt>(size);
    do {
      stream.next_out = reinterpret_cast<Bytef*>(output.data());
      stream.avail_out = static_cast<uInt>(output.size());
      deflate(&stream, flush);
      out.write(output.data(), static_cast<std::streamsize>(output.size() - stream.avail_out));
    } while (stream.avail_out == 0);
  };
  feed(head.data(), head.size(), Z_NO_FLUSH);
  for (size_t left = bytes; left > 0; left -= std::min(left, kMiB))
    feed(zeros.data(), std::min(left, kMiB), Z_NO_FLUSH);
  feed(nullptr, 0, Z_FINISH);
  deflateEnd(&stream);
  return path;
}

/// `count` private elements of one short value each, in odd groups from (0011,1000) on, without
/// creators, as readers keep them.
fs::path manyElementsFile(const char* name, size_t count) {
  const fs::path path = fs::path(SCRATCH_FOLDER) / name;
  const std::string instance = "2.25.3233";
  std::ofstream out(path, std::ios::binary);
  out << metaInformation(kExplicit, instance) << dataSetStart(instance);
  constexpr uint32_t kFirstElement = 0x1000;
  std::string run;
  for (uint32_t group = 0x0011; count > 0; group += 2) {
    run.clear();
    for (uint32_t at = kFirstElement; at <= 0xFFFF && count > 0; ++at, --count)
      run += element(group << 16 | at, "LO", "A ");
    out << run;
  }
  return path;
}

/// One sequence of `count` items, each of one short value, after the elements above.
fs::path manyItemsFile(const char* name, size_t count) {
  const fs::path path = fs::path(SCRATCH_FOLDER) / name;
  const std::string instance = "2.25.3233";
  std::ofstream out(path, std::ios::binary);
  out << metaInformation(kExplicit, instance) << dataSetStart(instance)
      << longHeader(0x00091001, "SQ", 0xFFFFFFFF);
  const std::string value = element(0x00080100, "SH", "A ");
  const std::string item =
      le16(0xFFFE) + le16(0xE000) + le32(static_cast<uint32_t>(value.size())) + value;
  for (size_t made = 0; made < count; ++made) out << item;
  out << le16(0xFFFE) << le16(0xE0DD) << le32(0);
  return path;
}

int32_t freePort() {
  const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  bind(socket, reinterpret_cast<sockaddr*>(&address), size);
  getsockname(socket, reinterpret_cast<sockaddr*>(&address), &size);
  close(socket);
  return ntohs(address.sin_port);
}

bool listensOn(int32_t port) {
  const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  const bool connected =
      connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(socket);
  return connected;
}

pid_t start(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  setenv("HALVO_INI", STARTUP_FILE, 1);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  REQUIRE_OK(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0
                 ? QX_OK
                 : QX_ERR_SYSTEM);
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

/// Runs the program to its end; gives its peak resident size in bytes.
size_t peakOfRun(const std::vector<std::string>& arguments) {
  const pid_t pid = start(arguments);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  REQUIRE_OK(WIFEXITED(status) && WEXITSTATUS(status) == 0 ? QX_OK : QX_ERR_CALLBACK_FAILED);
  return static_cast<size_t>(usage.ru_maxrss) * 1024;
}

/// A field of /proc/PID/status in bytes.
size_t statusOf(pid_t pid, const std::string& key) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(key)) return std::stoul(line.substr(key.size())) * 1024;
  }
  return 0;
}

/// receive in a folder of its own, a file sent to it, and its peak and what it still holds.
struct Receive {
  size_t peak;
  size_t afterwards;
};

Receive receiveOf(const fs::path& file) {
  const fs::path folder = fs::path(SCRATCH_FOLDER) / "received";
  fs::remove_all(folder);
  fs::create_directory(folder);
  const int32_t port = freePort();
  const pid_t receiver = start({RECEIVE_PROGRAM, "ARCHIVE", std::to_string(port), folder.string()});
  while (!listensOn(port)) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  peakOfRun({SEND_PROGRAM, "127.0.0.1", std::to_string(port), "ARCHIVE", file.string()});
  // The association's thread ends after the release, once it has freed what it read.
  std::this_thread::sleep_for(std::chrono::seconds(3));
  const Receive measured{statusOf(receiver, "VmHWM:"), statusOf(receiver, "VmRSS:")};
  kill(receiver, SIGTERM);
  waitpid(receiver, nullptr, 0);
  fs::remove_all(folder);
  return measured;
}

void report(benchmark::State& state, const char* what, size_t bytes) {
  state.counters[what] = static_cast<double>(bytes) / static_cast<double>(kMiB);
}

/// Sends the file to receive, and reports and then removes it.
void measureReceive(benchmark::State& state, const fs::path& file) {
  Receive measured{};
  for (auto _ : state) measured = receiveOf(file);
  report(state, "peak MiB", measured.peak);
  report(state, "after MiB", measured.afterwards);
  fs::remove(file);
}

void receivePeak(benchmark::State& state, const char* name, size_t bytes, bool deflated) {
  measureReceive(state, privateValueFile(name, bytes, deflated));
}

void receiveElements(benchmark::State& state, size_t count) {
  measureReceive(state, manyElementsFile("many-elements.dcm", count));
}

void receiveItems(benchmark::State& state, size_t count) {
  measureReceive(state, manyItemsFile("many-items.dcm", count));
}

/// send to storescp, which takes Implicit VR Little Endian only, so that send encodes anew.
void sendEncodingPeak(benchmark::State& state, size_t bytes) {
  const fs::path file = privateValueFile("private-encoded.dcm", bytes, false);
  const fs::path folder = fs::path(SCRATCH_FOLDER) / "stored";
  fs::create_directory(folder);
  const int32_t port = freePort();
  const pid_t storescp =
      start({"/usr/bin/storescp", "+xi", "-od", folder.string(), std::to_string(port)});
  while (!listensOn(port)) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  size_t peak = 0;
  for (auto _ : state)
    peak = peakOfRun({SEND_PROGRAM, "127.0.0.1", std::to_string(port), "ARCHIVE", file.string()});
  report(state, "peak MiB", peak);
  kill(storescp, SIGTERM);
  waitpid(storescp, nullptr, 0);
  fs::remove_all(folder);
  fs::remove(file);
}

WORKLOAD_ONCE("receive-peak-private-300m", receivePeak, "private-300m.dcm", 300 * kMiB, false)
    ->Repetitions(1);
WORKLOAD_ONCE("receive-peak-deflated-1g", receivePeak, "deflated-1g.dcm", 1024 * kMiB, true)
    ->Repetitions(1);
WORKLOAD_ONCE("receive-peak-elements-10m", receiveElements, 10'000'000)->Repetitions(1);
WORKLOAD_ONCE("receive-peak-items-3m", receiveItems, 3'000'000)->Repetitions(1);
WORKLOAD_ONCE("send-encoding-peak-private-300m", sendEncodingPeak, 300 * kMiB)->Repetitions(1);

}  // namespace
}  // namespace quexon::bench
