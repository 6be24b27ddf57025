/*
 * Makes synthetic images, puts them into messages and reads their frames back with checks. An
 * Image describes the format and computes its own pixels; describeImage writes that format as
 * attributes, and openImage adds the syntax and the blocks. The frame readers share one callback,
 * takePiece, which gathers pieces in a Frame, while collect compares the end of the read with its
 * status. PixelHolder takes the other route: the pixels stay outside the message, and the library
 * asks for them or hands them over block by block.
 */
#include "support/images.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace quexon::test {
namespace {

QXStatus QX_CALL takePiece(int32_t, uint32_t, void* userInfo, uint32_t length, const void* data,
                           int isFirst, int isLast) {
  auto& frame = *static_cast<Frame*>(userInfo);
  EXPECT_FALSE(frame.isFinished);
  // The first flag belongs to the first piece alone. The closing call carries no bytes and is not
  // marked first, even when no piece came before it.
  EXPECT_EQ(isFirst != 0, frame.pieces.empty() && !isLast);
  EXPECT_TRUE(!isLast || length == 0);
  frame.isFinished = isLast != 0;
  if (isLast) return QX_OK;
  frame.pieces.emplace_back(length > 0 ? static_cast<const char*>(data) : "", length);
  frame.bytes += frame.pieces.back();
  return QX_OK;
}

template <class Read>
Frame collect(Read read) {
  Frame frame;
  frame.status = read(&frame);
  // A read that succeeds must have made its closing call, and one that fails must not have.
  EXPECT_EQ(frame.isFinished, frame.status == QX_OK || frame.status == QX_END_OF_FRAME);
  return frame;
}

// Rests on the order of the enum: RLE and the values after it count as encapsulated, those before
// it as native.
bool isEncapsulated(QX_TRANSFER_SYNTAX syntax) { return syntax >= RLE; }

CompressionFn compressorFor(QX_TRANSFER_SYNTAX syntax) {
  if (!isEncapsulated(syntax)) return nullptr;
  return syntax == RLE ? QX_RLE_Compressor : QX_Standard_Compressor;
}

}  // namespace

CompressionFn decompressorFor(QX_TRANSFER_SYNTAX syntax) {
  if (!isEncapsulated(syntax)) return nullptr;
  return syntax == RLE ? QX_RLE_Decompressor : QX_Standard_Decompressor;
}

int Image::samplesPerPixel() const {
  return photometric.starts_with("RGB") || photometric.starts_with("YBR") ? 3 : 1;
}

size_t Image::frameSize() const {
  // In 4:2:2, two pixels share one Cb and one Cr, so four samples serve two pixels. The sum below
  // is in bits and rounds up to whole bytes: 3 x 3 pixels of 1 bit take (9 + 7) / 8 = 2 bytes.
  const size_t samples = photometric == "YBR_FULL_422" ? 2 : samplesPerPixel();
  return (samples * rows * columns * bitsAllocated + 7) / 8;
}

std::string Image::pixels() const {
  // Samples must fill whole bytes, at most four, since each is copied out of an int below. With
  // fewer than 8 bits allocated this would be 0, and the next line divides by it.
  const int sampleSize = bitsAllocated / 8;
  const int count = static_cast<int>(frameSize()) / sampleSize;
  const int area = rows * columns;
  const int largest = (1 << bitsStored) - 1;
  std::string bytes;
  uint32_t noise = 1;
  for (int frame = 0; frame < frames; ++frame) {
    for (int index = 0; index < count; ++index) {
      int pixel = isPlanar ? index % area : index / samplesPerPixel();
      int colour = isPlanar ? index / area : index % samplesPerPixel();
      if (photometric == "YBR_FULL_422") {
        // Each group of four is Y0 Y1 Cb Cr. Index 5 is the second Y of the second group: pixel 1
        // * 2 + 1 = 3, colour 0. Index 7 is that group's Cr: pixel 2, colour 2.
        pixel = index / 4 * 2 + (index % 4 == 1 ? 1 : 0);
        colour = std::max(index % 4 - 1, 0);
      }
      const int row = pixel / columns;
      const double wave = std::sin(pixel % columns / 9.0 + row / 13.0 + 2 * colour + frame);
      // The seed is fixed and unsigned arithmetic wraps, so the same image gives the same bytes in
      // every run. The top two bits add 0 to 3 to a level.
      noise = noise * 1664525 + 1013904223;
      // The wave overshoots a little so that clamping reaches both ends of the range: with 8 bits,
      // a wave of 1 gives 1.02 * 255 = 260, cut to 255.
      const auto level = static_cast<int>((0.5 + 0.52 * wave) * largest + (noise >> 30));
      // Signed samples are shifted down by half the range: 12 stored bits give 4095 / 2 + 1 =
      // 2048, so -2048 to 2047.
      const int sample = std::clamp(level, 0, largest) - (isSigned ? largest / 2 + 1 : 0);
      // Takes the first bytes of the int, which are its low ones on a little-endian host. A
      // negative sample also fills the bits above bitsStored with its sign.
      bytes.append(reinterpret_cast<const char*>(&sample), sampleSize);
    }
  }
  return bytes;
}

int Image::largestError(const std::string& left, const std::string& right) const {
  // Values of different size cannot be compared by sample, so the result exceeds any sensible
  // tolerance.
  if (left.size() != right.size()) return INT32_MAX;
  const auto sampleAt = [&](const std::string& bytes, size_t at) {
    uint32_t sample = 0;
    std::memcpy(&sample, &bytes[at], bitsAllocated / 8);
    // Flipping the sign bit puts signed samples in ascending order from 0: with 8 bits, -128
    // (0x80) becomes 0 and 127 (0x7F) becomes 255. The mask first drops the bits above bitsStored,
    // so that sign extension does not count as a difference.
    const uint32_t sign = isSigned ? 1U << (bitsStored - 1) : 0;
    return static_cast<int>((sample & ((1U << bitsStored) - 1)) ^ sign);
  };
  int largest = 0;
  for (size_t at = 0; at < left.size(); at += bitsAllocated / 8) {
    largest = std::max(largest, std::abs(sampleAt(left, at) - sampleAt(right, at)));
  }
  return largest;
}

std::ostream& operator<<(std::ostream& out, const Image& image) {
  return out << image.frames << " x " << image.rows << " x " << image.columns << " "
             << image.photometric << ", " << image.bitsStored << " of " << image.bitsAllocated
             << " bits" << (image.isSigned ? ", signed" : "") << (image.isPlanar ? ", planar" : "");
}

void describeImage(int32_t id, const Image& image) {
  const auto set = [&](uint32_t tag, int value) {
    EXPECT_OK(QX_Set_Value_From_Int(id, tag, value));
  };
  setTexts(id, QX_ATT_PHOTOMETRIC_INTERPRETATION, {image.photometric});
  set(QX_ATT_SAMPLES_PER_PIXEL, image.samplesPerPixel());
  // Planar configuration has a meaning only with several samples per pixel, so it is left out for
  // one. A single frame likewise goes without a frame count.
  if (image.samplesPerPixel() > 1) set(QX_ATT_PLANAR_CONFIGURATION, image.isPlanar);
  if (image.frames != 1) set(QX_ATT_NUMBER_OF_FRAMES, image.frames);
  set(QX_ATT_ROWS, image.rows);
  set(QX_ATT_COLUMNS, image.columns);
  set(QX_ATT_BITS_ALLOCATED, image.bitsAllocated);
  set(QX_ATT_BITS_STORED, image.bitsStored);
  set(QX_ATT_HIGH_BIT, image.bitsStored - 1);
  set(QX_ATT_PIXEL_REPRESENTATION, image.isSigned);
  EXPECT_OK(QX_Add_Standard_Attribute(id, QX_ATT_PIXEL_DATA));
}

int32_t openImage(const Image& image, QX_TRANSFER_SYNTAX syntax,
                  const std::vector<std::string>& blocks) {
  const int32_t id = openEmptyMessage();
  describeImage(id, image);
  EXPECT_OK(QX_Set_Message_Transfer_Syntax(id, syntax));
  if (!blocks.empty()) {
    EXPECT_OK(setBlocks(id, QX_ATT_PIXEL_DATA, blocks));
  }
  return id;
}

int32_t openNativeImage(const Image& image) {
  std::string pixels = image.pixels();
  // Pixel Data must have an even length. pixelsOf takes this byte off again.
  pixels.resize(pixels.size() + pixels.size() % 2);
  return openImage(image, EXPLICIT_LITTLE_ENDIAN, {pixels});
}

QXStatus convert(int32_t source, QX_TRANSFER_SYNTAX syntax, int32_t& copy) {
  QX_TRANSFER_SYNTAX from = EXPLICIT_LITTLE_ENDIAN;
  QX_Get_Message_Transfer_Syntax(source, &from);
  // A compressed source must be able to decompress its own frames before they can be coded anew.
  // The status of the copy is returned unchecked, so that a test can expect a failure; converted
  // is for copies that must succeed.
  if (isEncapsulated(from)) {
    EXPECT_OK(QX_Register_Compression_Callbacks(source, nullptr, decompressorFor(from)));
  }
  return QX_Duplicate_Message(source, &copy, syntax, compressorFor(syntax),
                              decompressorFor(syntax));
}

int32_t converted(int32_t source, QX_TRANSFER_SYNTAX syntax) {
  int32_t copy = -1;
  EXPECT_OK(convert(source, syntax, copy));
  return copy;
}

std::string pixelsOf(int32_t id, const Image& image) {
  std::string pixels = bytesOf(id, QX_ATT_PIXEL_DATA);
  const size_t size = image.frameSize() * image.frames;
  // Only a surplus of exactly one byte after an odd size is padding. Any other length is kept, so
  // that a comparison shows it.
  if (size % 2 != 0 && pixels.size() == size + 1) pixels.pop_back();
  return pixels;
}

std::string numbers(const std::vector<uint32_t>& values) {
  std::string bytes;
  for (const uint32_t value : values) bytes += u32(value);
  return bytes;
}

std::vector<std::string> cut(const std::string& bytes, size_t size) {
  std::vector<std::string> blocks;
  // The size must not be 0, or the loop would not end. The last block may be shorter: 10 bytes cut
  // by 4 give 4, 4 and 2. No bytes give no blocks.
  for (size_t at = 0; at < bytes.size(); at += size) blocks.push_back(bytes.substr(at, size));
  return blocks;
}

QXStatus setFrame(int32_t id, const std::vector<std::string>& pieces, bool isFirstFrame) {
  struct Giver {
    const std::vector<std::string>& pieces;
    size_t next = 0;

    static QXStatus QX_CALL give(uint32_t, uint32_t, int, void* self, int32_t* length, void** data,
                                 int* isLast) {
      // Both names refer to the Giver's members, so next keeps its place between calls. There must
      // be at least one piece, as the first call reads pieces[0]. The data pointer leads into the
      // caller's strings, which outlive the call.
      auto& [pieces, next] = *static_cast<Giver*>(self);
      if (pieces[next] == "fail") return QX_ERR_SYSTEM;
      *length = static_cast<int32_t>(pieces[next].size());
      *data = const_cast<char*>(pieces[next].data());
      *isLast = ++next == pieces.size();
      return QX_OK;
    }
  } giver{pieces};
  const auto set = isFirstFrame ? QX_Set_Encapsulated_Value_From_Function
                                : QX_Set_Next_Encapsulated_Value_From_Function;
  return set(id, QX_ATT_PIXEL_DATA, &giver, Giver::give);
}

Frame readFrame(int32_t id, int32_t number) {
  return collect([&](Frame* to) { return QX_Get_Frame_To_Function(id, number, to, takePiece); });
}

Frame readFirstFrame(int32_t id) {
  return collect([&](Frame* to) {
    return QX_Get_Encapsulated_Value_To_Function(id, QX_ATT_PIXEL_DATA, to, takePiece);
  });
}

Frame readNextFrame(int32_t id) {
  return collect([&](Frame* to) {
    return QX_Get_Next_Encapsulated_Value_To_Function(id, QX_ATT_PIXEL_DATA, to, takePiece);
  });
}

Frame readOffsetTable(int32_t id) {
  return collect([&](Frame* to) { return QX_Get_Offset_Table_To_Function(id, to, takePiece); });
}

PixelHolder::PixelHolder() {
  // The count gives each holder its own application title, HOLDER1, HOLDER2 and so on. The library
  // keeps the address of this object, so a holder must not be moved while callbacks can still
  // come.
  static int made = 0;
  EXPECT_OK(QX_Register_Application(&application_, ("HOLDER" + std::to_string(++made)).c_str()));
  EXPECT_OK(QX_Register_Callback_Function(application_, QX_ATT_PIXEL_DATA, this, answer));
}

void PixelHolder::bind(int32_t id, const std::string& value) {
  EXPECT_OK(QX_Set_Message_Callbacks(application_, id));
  values[id] = value;
}

QXStatus QX_CALL PixelHolder::answer(int32_t id, uint32_t, void* self, QX_CALLBACK_REQUEST request,
                                     uint32_t* length, void** data, int isFirst, int* isLast) {
  auto& holder = *static_cast<PixelHolder*>(self);
  // Refuses before any state changes, so a refused request leaves no trace in taken or bytesGiven.
  if (request == holder.refuses) return QX_ERR_TIMED_OUT;
  std::string& value = holder.values[id];
  if (request == GIVE_LENGTH) {
    *length = holder.knowsLength ? static_cast<uint32_t>(value.size()) : 0xFFFFFFFF;
  } else if (request == GIVE_DATA || request == GIVE_DATA_AT_OFFSET) {
    // For an offset request, length brings in the starting offset on the first call and takes out
    // the block size on each call. The position belongs to the holder and not to the message, so
    // reads of two bound objects must not be interleaved.
    if (isFirst) holder.position_ = request == GIVE_DATA ? 0 : *length;
    // One buffer for all blocks, as in an application that reads a file.
    holder.block_ = value.substr(std::min(holder.position_, value.size()), holder.blockSize);
    // With 25 bytes and a block size of 10, the blocks are 10, 10 and 5 bytes, and the third is
    // marked last as the position reaches 25. An offset beyond the end gives one empty last block.
    holder.position_ += holder.block_.size();
    holder.bytesGiven += holder.block_.size();
    *length = static_cast<uint32_t>(holder.block_.size());
    *data = holder.block_.data();
    *isLast = holder.position_ >= value.size();
  } else if (request != FREE_DATA) {
    // Every request to take something is recorded, but only TAKE_DATA adds to the value. FREE_DATA
    // needs no work, as the holder owns the block.
    holder.taken.push_back(std::to_string(request) + " " + std::to_string(*length) + " " +
                           (isFirst ? "F" : "-") + (*isLast ? "L" : "-"));
    if (request == TAKE_DATA && *length > 0) value.append(static_cast<const char*>(*data), *length);
  }
  return QX_OK;
}

}  // namespace quexon::test
