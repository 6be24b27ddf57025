// Usage: quexon_bench [FOLDER] [options of Google Benchmark, such as --benchmark_filter=items]
#include "harness.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

namespace quexon::bench {
namespace {

// In the order of the enumerators of Input, whose values index this array; a change to one needs
// the same change to the other.
constexpr const char* kFileNames[] = {"header.dcm", "items.dcm", "image.dcm", "bulk.dcm"};
/// Names the folder of the inputs to a measurement that runs alone.
constexpr const char* kInputsVariable = "QUEXON_BENCH_INPUTS";

std::filesystem::path inputFolder;
int32_t applicationId = -1;

// Reads the file whole, and ends the program if it cannot be opened.
std::string load(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    std::fprintf(stderr, "cannot read %s\n", path.string().c_str());
    std::exit(EXIT_FAILURE);
  }
  std::string bytes(std::filesystem::file_size(path), '\0');
  file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

struct Comparison {
  std::string workload;
  std::string reference;
  bool printed = false;
};

// A local static is built at the first call. Static initializers in other source files add to it
// before main, in no fixed order between files, so a plain global might not exist yet. The same
// holds for measurements().
std::vector<Comparison>& comparisons() {
  static std::vector<Comparison> all;
  return all;
}

std::map<std::string, Measurement>& measurements() {
  static std::map<std::string, Measurement> all;
  return all;
}

// Prints one tab-separated line per rate. Results arrive in several calls, so the rates are kept
// between them, and a comparison is printed as soon as both of its workloads have reported.
class ColumnReporter : public benchmark::BenchmarkReporter {
 public:
  bool ReportContext(const Context&) override { return true; }

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      // A workload of one repetition has no median.
      if (run.aggregate_name != "median" &&
          (run.repetitions != 1 || run.run_type != Run::RT_Iteration)) {
        // Of five repetitions, this skips the single runs, the mean and the measures of spread,
        // and leaves the median.
        continue;
      }
      // The bare registered name, without the suffixes that the benchmark library adds for time or
      // repetitions, so that it matches the names given to compareCosts.
      const std::string& name = run.run_name.function_name;
      for (const auto& [unit, rate] : run.counters) {
        std::printf("%s\tquexon\t%.*f\t%s\n", name.c_str(), rate.value < 100 ? 2 : 0, rate.value,
                    unit.c_str());
        // The first entry stays. Counters are sorted by unit name, so the first unit is the first
        // in that order.
        firstRates_.try_emplace(name, rate.value);
      }
    }
    for (Comparison& comparison : comparisons()) {
      const auto workload = firstRates_.find(comparison.workload);
      const auto reference = firstRates_.find(comparison.reference);
      if (comparison.printed || workload == firstRates_.end() || reference == firstRates_.end()) {
        continue;
      }
      // Cost is the inverse of rate, hence the reference on top: a workload at 50 MB/s against a
      // reference at 100 gives 2.00.
      std::printf("%s\tquexon\t%.2f\tcost against %s\n", comparison.workload.c_str(),
                  reference->second / workload->second, comparison.reference.c_str());
      comparison.printed = true;
    }
    // Sends the lines out at once, even into a pipe; requireOk leaves without flushing stdout.
    std::fflush(stdout);
  }

 private:
  std::map<std::string, double> firstRates_;
};

size_t statusField(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const size_t length = std::strlen(field);
  while (std::getline(status, line)) {
    // A line such as "VmRSS: 2048 kB" gives 2048 x 1024 = 2,097,152 bytes; stoull skips the blanks
    // before the number and stops at the unit.
    if (line.compare(0, length, field) == 0) return std::stoull(line.substr(length)) * 1024;
  }
  return 0;
}

// Hands over all bytes in one block, marked as the last, and points into the caller's memory
// without a copy. The size is an int32_t, so a file must stay below 2 GiB.
QXStatus QX_CALL giveAll(const char*, void* userInfo, int32_t* size, void** data, int,
                         int* isLast) {
  const auto& bytes = *static_cast<std::string_view*>(userInfo);
  *size = static_cast<int32_t>(bytes.size());
  *data = const_cast<char*>(bytes.data());
  *isLast = 1;
  return QX_OK;
}

struct Target {
  std::string& buffer;
  // Bytes written so far in this write; the buffer may be longer, from an earlier one.
  size_t size = 0;
};

QXStatus QX_CALL takeBlock(const char*, void* userInfo, int32_t size, const void* data, int, int) {
  Target& target = *static_cast<Target*>(userInfo);
  // Grows but never shrinks: with 90 bytes written and a buffer of 100, a block of 20 makes it
  // 110. A repeated write of the same size allocates nothing.
  if (target.size + size > target.buffer.size()) target.buffer.resize(target.size + size);
  std::memcpy(target.buffer.data() + target.size, data, size);
  target.size += size;
  return QX_OK;
}

}  // namespace

// Wall-clock time, at least 0.2 seconds for each of five repetitions, from which the reporter
// takes the median.
benchmark::internal::Benchmark* withDefaults(benchmark::internal::Benchmark* workload) {
  return workload->UseRealTime()->MinTime(0.2)->Repetitions(5);
}

benchmark::internal::Benchmark* onceEach(benchmark::internal::Benchmark* workload) {
  return workload->UseRealTime()->Iterations(1)->Repetitions(5);
}

benchmark::internal::Benchmark* timedEach(benchmark::internal::Benchmark* workload) {
  return workload->UseManualTime()->Iterations(1)->Repetitions(5);
}

void requireOk(QXStatus status, const char* call) {
  if (status == QX_OK) return;
  std::fprintf(stderr, "%s: %s (%d)\n", call, QX_Error_Message(status), status);
  // Leaves without destructors or exit handlers, since a call may fail on one thread while others
  // still work, or within a destructor.
  std::_Exit(EXIT_FAILURE);
}

bool compareCosts(const char* workload, const char* reference) {
  comparisons().push_back({workload, reference});
  return true;
}

bool registerMeasurement(const char* name, Measurement measure) {
  measurements()[name] = measure;
  return true;
}

double measureAlone(const char* name, const std::string& argument) {
  // The link is resolved here because, inside the shell that popen starts, the same path would
  // name the shell.
  const std::string command = std::filesystem::read_symlink("/proc/self/exe").string() +
                              " --measure=" + name + " '" + argument + "'";
  FILE* child = popen(command.c_str(), "r");
  double value = 0;
  // The child must print a number and also exit with 0; pclose waits for it, so the measurement is
  // over when this returns.
  if (!child || std::fscanf(child, "%lf", &value) != 1 || pclose(child) != 0) {
    std::fprintf(stderr, "%s failed\n", command.c_str());
    std::exit(EXIT_FAILURE);
  }
  return value;
}

size_t residentBytes() { return statusField("VmRSS:"); }
size_t peakResidentBytes() { return statusField("VmHWM:"); }
// Tells Linux to reset the peak, which otherwise still covers everything since the process
// started.
void resetPeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }

void reportRate(benchmark::State& state, double amount, const char* unit) {
  // The total over all iterations, which the library divides by the elapsed time: 50 iterations of
  // 2 units in 0.5 seconds give 200. Call it after the loop, when the iterations have been
  // counted.
  state.counters[unit] = {amount * static_cast<double>(state.iterations()),
                          benchmark::Counter::kIsRate};
}

void reportMegabytes(benchmark::State& state, size_t bytes) {
  reportRate(state, static_cast<double>(bytes) / 1e6, "MB/s");
}

const std::string& input(Input which) {
  static std::mutex mutex;
  static std::map<Input, std::string> inputs;
  // Several threads may ask at once; the first loads the bytes and the others wait. The reference
  // stays valid after the lock is gone, as a map does not move its entries when it grows.
  const std::lock_guard lock(mutex);
  std::string& bytes = inputs[which];
  if (bytes.empty()) {
    bytes = inputFolder.empty() ? makeStandIn(which)
                                : load(inputFolder / kFileNames[static_cast<int>(which)]);
  }
  return bytes;
}

int32_t application() { return applicationId; }

// The caller owns the object and frees it with QX_Free_File.
int32_t openFromMemory(std::string_view file) {
  int32_t id = -1;
  REQUIRE_OK(QX_Create_Empty_File(&id, "memory"));
  readFromMemory(id, file);
  return id;
}

void readFromMemory(int32_t fileId, std::string_view file) {
  REQUIRE_OK(QX_Open_File(applicationId, fileId, &file, giveAll));
}

size_t writeToMemory(int32_t file, std::string& buffer) {
  Target target{buffer};
  REQUIRE_OK(QX_Write_File(file, 0, &target, takeBlock));
  // Use this size and not the buffer's, which may include the rest of a longer earlier write.
  return target.size;
}

}  // namespace quexon::bench

namespace {

/// The child's side of measureAlone: quexon_bench --measure=NAME ARGUMENT.
int measure(const char* name, const std::string& argument) {
  using namespace quexon::bench;
  const auto found = measurements().find(name);
  if (found == measurements().end()) return EXIT_FAILURE;
  // The folder comes through the environment, which the child inherits from main, as the command
  // line has room for just the name and the argument.
  if (const char* folder = std::getenv(kInputsVariable)) inputFolder = folder;
  REQUIRE_OK(QX_Set_HalvoINI(STARTUP_FILE));
  REQUIRE_OK(QX_Library_Initialization(nullptr, nullptr, nullptr));
  REQUIRE_OK(QX_Register_Application(&applicationId, "BENCH"));
  // The number that measureAlone scans from the pipe; error messages go to stderr and do not mix
  // with it.
  std::printf("%.6f\n", found->second(argument));
  REQUIRE_OK(QX_Library_Release());
  return EXIT_SUCCESS;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace quexon::bench;
  constexpr std::string_view kMeasure = "--measure=";
  // Checked before the benchmark library sees the arguments, so a child measures one thing and
  // runs no workloads.
  if (argc == 3 && std::string_view(argv[1]).starts_with(kMeasure)) {
    return measure(argv[1] + kMeasure.size(), argv[2]);
  }
  // Takes its own options out of argv, so that at most the folder should be left for the check
  // below.
  benchmark::Initialize(&argc, argv);
  if (argc > 2 || (argc == 2 && !std::filesystem::is_directory(argv[1]))) {
    std::fprintf(stderr, "Usage: quexon_bench [FOLDER] [--benchmark_filter=PATTERN]\n");
    return EXIT_FAILURE;
  }
  if (argc == 2) inputFolder = argv[1];
  // A measurement alone reads the same inputs.
  if (argc == 2) setenv(kInputsVariable, argv[1], 1);

  REQUIRE_OK(QX_Set_HalvoINI(STARTUP_FILE));
  REQUIRE_OK(QX_Library_Initialization(nullptr, nullptr, nullptr));
  REQUIRE_OK(QX_Register_Application(&applicationId, "BENCH"));
  ColumnReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  REQUIRE_OK(QX_Library_Release());
  return EXIT_SUCCESS;
}
