// Streams and Part 10 files in memory, for tests.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "support/library_test.h"

namespace quexon::test {

/// Sizes of blocks, used over and over; none means all at once.
using Cuts = std::vector<size_t>;

/// The user information of the two read functions. Each block replaces the one before in the same
/// memory, as it does when a file is read.
class MemorySource {
 public:
  explicit MemorySource(std::string_view bytes, Cuts cuts = {})
      : bytes_(bytes), cuts_(std::move(cuts)) {}

  static QXStatus QX_CALL readStream(int32_t, void* source, int isFirst, uint32_t* size,
                                     void** data, int* isLast);
  static QXStatus QX_CALL readFile(const char*, void* source, int32_t* size, void** data,
                                   int isFirst, int* isLast);

 private:
  std::string bytes_;
  Cuts cuts_;
  size_t given_ = 0;
  size_t calls_ = 0;
  std::string block_;
};

/// The user information of the two write functions, which check the flags and sizes of the blocks.
struct MemorySink {
  static QXStatus QX_CALL writeStream(int32_t, void* sink, uint32_t size, const void* data,
                                      int isFirst, int isLast);
  static QXStatus QX_CALL writeFile(const char*, void* sink, int32_t size, const void* data,
                                    int isFirst, int isLast);

  std::string bytes;
  size_t blocks = 0;
  bool isComplete = false;
};

/// The user information of the streamed send calls (a ValueCallbackFn): a Part 10 file in memory,
/// given in blocks from its start, or from the offset that the library asks for.
struct FileSupply {
  static QXStatus QX_CALL give(int32_t, uint32_t tag, void* userInfo, QX_CALLBACK_REQUEST request,
                               uint32_t* length, void** data, int isFirst, int* isLast);

  /// Where the data set begins, behind the meta information.
  size_t dataSetOffset() const;

  std::string file;
  size_t blockSize = 1000;
  size_t failAt = std::string::npos;  ///< the function fails once it has given this much

  size_t cursor = 0;
  int restarts = 0;  ///< requests to go on from an offset
  uint32_t restartOffset = 0;
  std::string block;
};

/// A stream function that gathers the runs of blocks it is given, from isFirst on, each ended by
/// "<last>", into the std::vector<std::string> of its user information.
QXStatus QX_CALL collectRuns(int32_t, void* runs, uint32_t size, const void* data, int isFirst,
                             int isLast);

/// An application for the calls that need one, registered on first use.
int32_t testApplication();

QXStatus decodeInto(int32_t id, std::string_view stream,
                    QX_TRANSFER_SYNTAX syntax = EXPLICIT_LITTLE_ENDIAN, const Cuts& cuts = {});
QXStatus readInto(int32_t fileId, std::string_view file, const Cuts& cuts = {});

// A failure of the following fails the test.

int32_t createEmptyFile();
int32_t createDicomdir();

/// A new message or file object with that content.
int32_t decoded(std::string_view stream, QX_TRANSFER_SYNTAX syntax = EXPLICIT_LITTLE_ENDIAN,
                const Cuts& cuts = {});
int32_t opened(std::string_view file, const Cuts& cuts = {});

/// All attributes as a stream, and a file object as a file.
std::string encoded(int32_t id, QX_TRANSFER_SYNTAX syntax = EXPLICIT_LITTLE_ENDIAN);
std::string written(int32_t fileId, uint32_t pad = 0);

}  // namespace quexon::test
