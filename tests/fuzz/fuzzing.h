// What the fuzz targets that use the public interface share.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "quexon.h"
#include "support/paths.h"

namespace quexon::test {

/// Where a listing goes that no one reads.
inline constexpr char kNullDevice[] = "/dev/null";

/// The last tag of a stream call that takes the whole object.
inline constexpr uint32_t kLastTag = 0xFFFFFFFF;

inline void require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "failed: %s\n", what);
  std::abort();
}

/// Writes hostile bytes into a file of the working directory, for a reader that takes a path.
inline void writeInputFile(const char* path, const uint8_t* data, size_t size) {
  std::FILE* file = std::fopen(path, "wb");
  require(file && std::fwrite(data, 1, size, file) == size && std::fclose(file) == 0,
          "the input file");
}

/// Initializes the library, once, on the shipped data.
inline void startLibrary() {
  static const bool isStarted = [] {
    const std::string startupFile = (shippedDir() / "halvo.ini").string();
    return QX_Set_HalvoINI(startupFile.c_str()) == QX_OK &&
           QX_Library_Initialization(nullptr, nullptr, nullptr) == QX_OK &&
           QX_Set_Log_Destination(WARNING_MESSAGE, QX_LOG_TO_MEMORY) == QX_OK;
  }();
  require(isStarted, "initialization");
}

/// Releases the library, if it was initialized, and initializes it on the small tables of the
/// test fixture: state that an earlier input left is gone. A reset would do the same, but it always
/// takes memory from the pools, where the sanitizer sees less.
inline void restartOnFixture() {
  static const std::string startupFile = (fixtureDir() / "halvo.ini").string();
  QX_Library_Release();
  require(QX_Set_HalvoINI(startupFile.c_str()) == QX_OK &&
              QX_Library_Initialization(nullptr, nullptr, nullptr) == QX_OK,
          "initialization");
}

/// Hands out hostile bytes in blocks whose sizes cycle through the given ones; none means all at
/// once. Each block has memory of its own, so that the sanitizer sees any use beyond it or after
/// it.
struct BlockSource {
  std::string_view rest;
  std::vector<size_t> sizes;
  size_t calls = 0;
  std::vector<char> block;

  static QXStatus QX_CALL readStream(int32_t, void* self, int, uint32_t* size, void** data,
                                     int* isLast) {
    BlockSource& source = *static_cast<BlockSource*>(self);
    const size_t wanted = source.sizes.empty() ? source.rest.size()
                                               : source.sizes[source.calls++ % source.sizes.size()];
    const std::string_view next = source.rest.substr(0, wanted);
    source.rest.remove_prefix(next.size());
    source.block = std::vector<char>(next.begin(), next.end());
    *size = static_cast<uint32_t>(next.size());
    *data = source.block.data();
    *isLast = source.rest.empty();
    return QX_OK;
  }

  static QXStatus QX_CALL readFile(const char*, void* self, int32_t* size, void** data, int isFirst,
                                   int* isLast) {
    return readStream(0, self, isFirst, reinterpret_cast<uint32_t*>(size), data, isLast);
  }
};

/// Write functions that append what they are given to a std::string.
inline QXStatus QX_CALL collectStream(int32_t, void* bytes, uint32_t size, const void* data, int,
                                      int) {
  static_cast<std::string*>(bytes)->append(static_cast<const char*>(data), size);
  return QX_OK;
}

inline QXStatus QX_CALL collectFile(const char*, void* bytes, int32_t size, const void* data, int,
                                    int) {
  return collectStream(0, bytes, static_cast<uint32_t>(size), data, 0, 0);
}

/// Decodes hostile bytes into a new plain message. The first byte chooses a Part 10 file or a
/// stream in one of the syntaxes, the second the size of the blocks; the rest is the object. A
/// reading that fails half way leaves what it read. -1 when there are fewer than two bytes.
inline int32_t decodeHostileMessage(const uint8_t* data, size_t size) {
  static const int32_t application = [] {
    startLibrary();
    int32_t id = -1;
    require(QX_Register_Application(&id, "HOSTILE") == QX_OK, "an application");
    return id;
  }();
  constexpr QX_TRANSFER_SYNTAX kSyntaxes[] = {IMPLICIT_LITTLE_ENDIAN, EXPLICIT_LITTLE_ENDIAN,
                                              EXPLICIT_BIG_ENDIAN, DEFLATED_EXPLICIT_LITTLE_ENDIAN};
  if (size < 2) return -1;
  BlockSource source{{reinterpret_cast<const char*>(data) + 2, size - 2}};
  if (data[1] != 0) source.sizes = {size_t{data[1]} * 2};
  const size_t reading = data[0] % (std::size(kSyntaxes) + 1);
  int32_t id = -1;
  if (reading == std::size(kSyntaxes)) {
    require(QX_Create_Empty_File(&id, "file") == QX_OK, "a file");
    QX_Open_File(application, id, &source, BlockSource::readFile);
    QX_File_To_Message(id);
  } else {
    uint32_t ignored = 0;
    require(QX_Open_Empty_Message(&id) == QX_OK, "a message");
    QX_Stream_To_Message(id, 0, kLastTag, kSyntaxes[reading], &ignored, &source,
                         BlockSource::readStream);
  }
  return id;
}

/// How far the walk of a hostile object goes: deeper items, and further values of one attribute,
/// take the same paths.
inline constexpr int kDeepestItem = 6;
inline constexpr int32_t kMostValuesRead = 24;

template <class Visit>
void walkAttributes(int32_t id, const Visit& visit, int depth = 0);

/// Walks the items of a sequence attribute, up to kMostValuesRead of them.
template <class Visit>
void walkItems(int32_t id, uint32_t tag, const Visit& visit, int depth) {
  int32_t item = 0;
  QXStatus status = QX_Get_Value_To_LongInt(id, tag, &item);
  for (int32_t read = 0; read < kMostValuesRead && (status == QX_OK || status == QX_VALUE_IS_NULL);
       ++read) {
    if (status == QX_OK) walkAttributes(item, visit, depth + 1);
    status = QX_Get_Next_Value_To_LongInt(id, tag, &item);
  }
}

/// Calls visit(id, tag, vr) for every attribute of an object and, down to kDeepestItem, of the
/// items of its sequences, each attribute before its items.
template <class Visit>
void walkAttributes(int32_t id, const Visit& visit, int depth) {
  uint32_t tag = 0;
  QX_VR_CODE vr{};
  uint32_t count = 0;
  for (QXStatus status = QX_Get_First_Attribute(id, &tag, &vr, &count); status == QX_OK;
       status = QX_Get_Next_Attribute(id, &tag, &vr, &count)) {
    visit(id, tag, vr);
    if (vr == QX_VR_SQ && depth < kDeepestItem) walkItems(id, tag, visit, depth);
    // The walk goes on after the attribute's values have been read, as QX_Get_Attribute_Info says.
    QX_Get_Attribute_Info(id, tag, &vr, &count);
  }
}

}  // namespace quexon::test
