// Test images, encapsulated values, and the functions through which frames are set and read.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "support/encoded.h"
#include "support/values.h"

namespace quexon::test {

struct Image {
  std::string photometric = "MONOCHROME2";
  int rows = 2;
  int columns = 3;
  int bitsAllocated = 8;
  int bitsStored = bitsAllocated;
  bool isSigned = false;
  bool isPlanar = false;
  int frames = 1;

  int samplesPerPixel() const;
  size_t frameSize() const;

  /// Smooth waves over the whole range with a little noise, different in each frame and colour.
  std::string pixels() const;

  /// The largest difference between two values of its pixel data, in stored sample values.
  int largestError(const std::string& left, const std::string& right) const;
};

std::ostream& operator<<(std::ostream& out, const Image& image);

/// Sets the image attributes, and adds Pixel Data without a value.
void describeImage(int32_t id, const Image& image);

/// A message with the attributes of the image, and the given blocks as its Pixel Data.
int32_t openImage(const Image& image, QX_TRANSFER_SYNTAX syntax,
                  const std::vector<std::string>& blocks = {});

/// A native message with the image's own pixels.
int32_t openNativeImage(const Image& image);

/// The library's own decompressor of a syntax; none for a native one.
CompressionFn decompressorFor(QX_TRANSFER_SYNTAX syntax);

/// A copy in another syntax, through the library's codecs; the copy has them too.
QXStatus convert(int32_t source, QX_TRANSFER_SYNTAX syntax, int32_t& copy);
int32_t converted(int32_t source, QX_TRANSFER_SYNTAX syntax);

/// Pixel Data without the pad byte of an odd length.
std::string pixelsOf(int32_t id, const Image& image);

/// Little endian, as in an offset table.
std::string numbers(const std::vector<uint32_t>& values);

/// Cuts bytes into blocks of a size.
std::vector<std::string> cut(const std::string& bytes, size_t size);

/// Sets the first frame or adds one. At a piece that reads "fail", the function fails.
QXStatus setFrame(int32_t id, const std::vector<std::string>& pieces, bool isFirstFrame = true);

/// What one read has handed over. The flags of the calls are checked.
struct Frame {
  QXStatus status{};
  std::string bytes;
  std::vector<std::string> pieces;
  bool isFinished = false;
};
Frame readFrame(int32_t id, int32_t number);
Frame readFirstFrame(int32_t id);
Frame readNextFrame(int32_t id);
Frame readOffsetTable(int32_t id);

/// An application that holds the Pixel Data of the objects that are bound to it.
class PixelHolder {
 public:
  PixelHolder();
  void bind(int32_t id, const std::string& value = {});

  std::map<int32_t, std::string> values;
  size_t blockSize = 10;
  bool knowsLength = true;
  QX_CALLBACK_REQUEST refuses{};  ///< with QX_ERR_TIMED_OUT
  uint64_t bytesGiven = 0;
  /// What it was handed, such as "302 8 F-": the request, the length and the two flags.
  std::vector<std::string> taken;

 private:
  static QXStatus QX_CALL answer(int32_t id, uint32_t tag, void* self, QX_CALLBACK_REQUEST request,
                                 uint32_t* length, void** data, int isFirst, int* isLast);

  int32_t application_ = -1;
  size_t position_ = 0;
  std::string block_;
};

}  // namespace quexon::test
