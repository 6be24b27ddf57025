// What the benchmarks share. A workload is a Google Benchmark function that ends with reportRate:
//
//     WORKLOAD("items-read", readItems);
//
// The library is initialized before any runs. Each prints one line of workload, "quexon", the
// median of five rates, and the unit; higher is better.
#pragma once

#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

#include "quexon.h"

/// Takes a function of a benchmark::State&, then any further arguments for it.
#define WORKLOAD(name, ...)             \
  BENCHMARK_PRIVATE_DECLARE(workload) = \
      ::quexon::bench::withDefaults(benchmark::RegisterBenchmark(name, __VA_ARGS__))

/// The same for a workload of seconds, which runs once for each of the five.
#define WORKLOAD_ONCE(name, ...)        \
  BENCHMARK_PRIVATE_DECLARE(workload) = \
      ::quexon::bench::onceEach(benchmark::RegisterBenchmark(name, __VA_ARGS__))

/// The same for a workload that gives the time of each run itself (SetIterationTime), such as of
/// work in a process of its own.
#define WORKLOAD_TIMED(name, ...)       \
  BENCHMARK_PRIVATE_DECLARE(workload) = \
      ::quexon::bench::timedEach(benchmark::RegisterBenchmark(name, __VA_ARGS__))

/// Ends the program when a call fails.
#define REQUIRE_OK(...) ::quexon::bench::requireOk((__VA_ARGS__), #__VA_ARGS__)

namespace quexon::bench {

benchmark::internal::Benchmark* withDefaults(benchmark::internal::Benchmark* workload);
benchmark::internal::Benchmark* onceEach(benchmark::internal::Benchmark* workload);
benchmark::internal::Benchmark* timedEach(benchmark::internal::Benchmark* workload);

void requireOk(QXStatus status, const char* call);

/// After both have run, prints the cost of one element of `workload` against one of `reference`,
/// by the first unit of each; for a static initializer, so answers true.
bool compareCosts(const char* workload, const char* reference);

/// A measurement that must run alone, such as of peak memory. It runs in a new process of this
/// program, which prints what `measure` gives for its argument.
using Measurement = double (*)(const std::string& argument);
bool registerMeasurement(const char* name, Measurement measure);
double measureAlone(const char* name, const std::string& argument);

/// Of this process, from the system; 0 where it does not tell.
size_t residentBytes();
size_t peakResidentBytes();
/// Makes the peak the present size.
void resetPeakResident();

/// Says how much one iteration did, in a unit such as "objects/s".
void reportRate(benchmark::State& state, double amount, const char* unit);
void reportMegabytes(benchmark::State& state, size_t bytes);

enum class Input {
  Header,  ///< header.dcm: a CT header of 260 attributes
  Items,   ///< items.dcm: the same with 50,000 sequence items
  Image,   ///< image.dcm: a CT image of 512 x 512
  Bulk     ///< bulk.dcm: 512 such frames
};

/// The bytes of a file from the folder on the command line, or else of a stand-in.
const std::string& input(Input which);
std::string makeStandIn(Input which);

int32_t application();

/// A new file object, read from memory in one block.
int32_t openFromMemory(std::string_view file);

/// The same into a file object that exists, such as a directory.
void readFromMemory(int32_t fileId, std::string_view file);

/// Writes a file object over the start of `buffer`, which grows if need be; gives the size.
size_t writeToMemory(int32_t file, std::string& buffer);

}  // namespace quexon::bench
