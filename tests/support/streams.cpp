/*
 * Feeds the library's stream and file calls from strings and gathers what they write, through
 * callbacks that get their object back as a void pointer. decodeInto and readInto run a
 * MemorySource, while encoded and written run a MemorySink. The callbacks also check how the
 * library calls them, for example that the first-block flag comes with the first call alone.
 * FileSupply hands out a file in blocks and can resume at a requested offset.
 */
#include "support/streams.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "support/values.h"

namespace quexon::test {

QXStatus QX_CALL MemorySource::readStream(int32_t, void* source, int isFirst, uint32_t* size,
                                          void** data, int* isLast) {
  MemorySource& self = *static_cast<MemorySource*>(source);
  EXPECT_EQ(isFirst != 0, self.calls_ == 0);
  // The cuts are block sizes used in rotation: {3, 5} gives blocks of 3, 5, 3, 5 and so on.
  // Without cuts everything comes in one block.
  const size_t most = self.cuts_.empty() ? SIZE_MAX : self.cuts_[self.calls_ % self.cuts_.size()];
  ++self.calls_;
  // Overwrites the block handed out before, so that a reader still relying on it would get
  // question marks instead of the right data.
  std::fill(self.block_.begin(), self.block_.end(), '?');
  // assign stops at the end of the bytes, so the last block may be shorter than its cut.
  self.block_.assign(self.bytes_, self.given_, most);
  self.given_ += self.block_.size();
  *size = static_cast<uint32_t>(self.block_.size());
  *data = self.block_.data();
  *isLast = self.given_ == self.bytes_.size();
  return QX_OK;
}

QXStatus QX_CALL MemorySource::readFile(const char*, void* source, int32_t* size, void** data,
                                        int isFirst, int* isLast) {
  return readStream(0, source, isFirst, reinterpret_cast<uint32_t*>(size), data, isLast);
}

QXStatus QX_CALL FileSupply::give(int32_t, uint32_t tag, void* userInfo,
                                  QX_CALLBACK_REQUEST request, uint32_t* length, void** data,
                                  int isFirst, int* isLast) {
  FileSupply& self = *static_cast<FileSupply*>(userInfo);
  EXPECT_EQ(tag, 0xFFFFFFFF);
  if (request == GIVE_DATA_AT_OFFSET) {
    ++self.restarts;
    // On entry *length holds the wanted offset; on return it holds the size of the block.
    self.restartOffset = *length;
    self.cursor = *length;
  } else {
    EXPECT_EQ(request, GIVE_DATA);
    if (isFirst) self.cursor = 0;
  }
  // Only the start of a block is compared: with failAt 100 and blocks of 64, those at 0 and 64 are
  // given and the one at 128 fails.
  if (self.cursor >= self.failAt) return QX_ERR_CALLBACK_FAILED;
  // substr throws when it starts beyond the end, so the offset is limited; such a request gets an
  // empty block marked as the last.
  self.block = self.file.substr(std::min(self.cursor, self.file.size()), self.blockSize);
  self.cursor += self.block.size();
  *length = static_cast<uint32_t>(self.block.size());
  *data = self.block.data();
  *isLast = self.cursor >= self.file.size();
  return QX_OK;
}

size_t FileSupply::dataSetOffset() const {
  // The value of (0002,0000) follows the preamble, the prefix and its explicit header.
  constexpr size_t kGroupLengthValue = 128 + 4 + 8;
  uint32_t length = 0;
  // The value is little endian and is copied as it stands, which assumes a host of the same byte
  // order. A length of 200 gives 140 + 4 + 200 = 344.
  std::memcpy(&length, file.data() + kGroupLengthValue, sizeof length);
  return kGroupLengthValue + sizeof length + length;
}

QXStatus QX_CALL MemorySink::writeStream(int32_t, void* sink, uint32_t size, const void* data,
                                         int isFirst, int isLast) {
  MemorySink& self = *static_cast<MemorySink*>(sink);
  EXPECT_EQ(isFirst != 0, self.blocks++ == 0);
  EXPECT_FALSE(self.isComplete);
  // Every block but the last must have an even size.
  EXPECT_TRUE(isLast || size % 2 == 0) << "a block of " << size;
  self.isComplete = isLast != 0;
  self.bytes.append(static_cast<const char*>(data), size);
  return QX_OK;
}

QXStatus QX_CALL collectRuns(int32_t, void* runs, uint32_t size, const void* data, int isFirst,
                             int isLast) {
  auto& gathered = *static_cast<std::vector<std::string>*>(runs);
  // Each first block opens a new string, so one vector can gather several streams. The blocks "ab"
  // and "cd" end up as "abcd<last>".
  if (isFirst) gathered.emplace_back();
  // A continuation without a first block has no string to go to, and back() on an empty vector is
  // undefined.
  if (gathered.empty()) return QX_ERR_CALLBACK_FAILED;
  gathered.back().append(static_cast<const char*>(data), size);
  if (isLast) gathered.back() += "<last>";
  return QX_OK;
}

QXStatus QX_CALL MemorySink::writeFile(const char*, void* sink, int32_t size, const void* data,
                                       int isFirst, int isLast) {
  return writeStream(0, sink, static_cast<uint32_t>(size), data, isFirst, isLast);
}

int32_t testApplication() {
  // The registration succeeds once after each initialization.
  static std::mutex mutex;
  static int32_t id = -1;
  const std::lock_guard lock(mutex);
  // When the registration is refused, the ID from the earlier success is kept.
  if (int32_t added = -1; QX_Register_Application(&added, "FILE_TESTS") == QX_OK) id = added;
  return id;
}

// Returns the status, for tests that expect a failure; decoded() below demands success. The source
// need only live as long as this call.
QXStatus decodeInto(int32_t id, std::string_view stream, QX_TRANSFER_SYNTAX syntax,
                    const Cuts& cuts) {
  MemorySource source(stream, cuts);
  uint32_t errorTag = 0;
  return QX_Stream_To_Message(id, 0, UINT32_MAX, syntax, &errorTag, &source,
                              MemorySource::readStream);
}

QXStatus readInto(int32_t fileId, std::string_view file, const Cuts& cuts) {
  MemorySource source(file, cuts);
  return QX_Open_File(testApplication(), fileId, &source, MemorySource::readFile);
}

int32_t createEmptyFile() {
  int32_t id = -1;
  EXPECT_OK(QX_Create_Empty_File(&id, "test.dcm"));
  return id;
}

int32_t createDicomdir() {
  int32_t id = -1;
  EXPECT_OK(QX_Create_File(&id, "DICOMDIR", "DICOMDIR", C_STORE_RQ));
  return id;
}

int32_t decoded(std::string_view stream, QX_TRANSFER_SYNTAX syntax, const Cuts& cuts) {
  const int32_t id = openEmptyMessage();
  EXPECT_OK(decodeInto(id, stream, syntax, cuts));
  return id;
}

int32_t opened(std::string_view file, const Cuts& cuts) {
  const int32_t id = createEmptyFile();
  EXPECT_OK(readInto(id, file, cuts));
  return id;
}

std::string encoded(int32_t id, QX_TRANSFER_SYNTAX syntax) {
  MemorySink sink;
  EXPECT_OK(QX_Message_To_Stream(id, 0, UINT32_MAX, syntax, &sink, MemorySink::writeStream));
  EXPECT_TRUE(sink.isComplete);
  return sink.bytes;
}

std::string written(int32_t fileId, uint32_t pad) {
  MemorySink sink;
  EXPECT_OK(QX_Write_File(fileId, pad, &sink, MemorySink::writeFile));
  EXPECT_TRUE(sink.isComplete);
  return sink.bytes;
}

}  // namespace quexon::test
