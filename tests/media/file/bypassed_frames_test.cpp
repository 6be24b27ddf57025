// Frames read from a file that was opened with its pixel data bypassed: the application's value
// callback is asked for the bytes of the frame alone, at their offset in the file.
#include <algorithm>
#include <cstring>
#include <map>

#include "support/encoded.h"
#include "support/images.h"
#include "support/streams.h"
#include "support/values.h"

namespace quexon::test {
namespace {

using namespace std::string_literals;

constexpr uint32_t kPixels = QX_ATT_PIXEL_DATA;

/// A file whose middle is a run of zeros that need not be held, so that it may pass 4 GiB.
struct SparseFile {
  std::string head;
  uint64_t zeros = 0;
  std::string tail;

  uint64_t size() const { return head.size() + zeros + tail.size(); }

  std::string at(uint64_t offset, size_t count) const {
    std::string bytes;
    for (; bytes.size() < count && offset < size(); ++offset) {
      if (offset < head.size()) {
        bytes += head[offset];
      } else if (offset < head.size() + zeros) {
        bytes += '\0';
      } else {
        bytes += tail[offset - head.size() - zeros];
      }
    }
    return bytes;
  }

  /// A FileReadFn: the head, the zeros in large blocks, then the tail.
  static QXStatus QX_CALL read(const char*, void* self, int32_t* size, void** data, int isFirst,
                               int* isLast) {
    auto& file = *static_cast<SparseFile*>(self);
    static const std::string kZeros(64 << 20, '\0');
    if (isFirst) file.readAt = 0;
    const uint64_t zerosEnd = file.head.size() + file.zeros;
    if (file.readAt < file.head.size()) {
      *data = file.head.data();
      *size = static_cast<int32_t>(file.head.size());
    } else if (file.readAt < zerosEnd) {
      *data = const_cast<char*>(kZeros.data());
      *size = static_cast<int32_t>(std::min<uint64_t>(kZeros.size(), zerosEnd - file.readAt));
    } else {
      *data = file.tail.data();
      *size = static_cast<int32_t>(file.tail.size());
    }
    file.readAt += static_cast<uint64_t>(*size);
    *isLast = file.readAt >= file.size();
    return QX_OK;
  }

  uint64_t readAt = 0;
};

/// An application's value callback that reads the file as one that it can seek in: it keeps the
/// length and offset of each bypassed value, and gives blocks from any offset on.
class SeekingReader {
 public:
  explicit SeekingReader(SparseFile file) : file_(std::move(file)) {
    static int made = 0;
    EXPECT_OK(QX_Register_Application(&application_, ("SEEKER" + std::to_string(++made)).c_str()));
    for (const uint32_t tag : {kPixels, uint32_t{QX_ATT_ENCAPSULATED_DOCUMENT}}) {
      EXPECT_OK(QX_Register_Callback_Function(application_, tag, this, answer));
    }
  }

  enum class Opening { BypassingBulk, UpToPixels };

  /// The file object, opened with its bulk values bypassed, or up to its pixel data with their
  /// value left in the file.
  int32_t open(CompressionFn decompressor, Opening opening = Opening::BypassingBulk) {
    int32_t id = -1;
    EXPECT_OK(QX_Create_Empty_File(&id, "sparse"));
    if (opening == Opening::BypassingBulk) {
      EXPECT_OK(QX_Open_File_Bypass_OBOW(application_, id, &file_, SparseFile::read));
    } else {
      EXPECT_OK(QX_Open_File_Upto_Tag_Bypass_Value(application_, id, &file_, kPixels, 0, &offset,
                                                   SparseFile::read));
    }
    if (decompressor) {
      EXPECT_OK(QX_Register_Compression_Callbacks(id, nullptr, decompressor));
    }
    return id;
  }

  struct Value {
    uint32_t length;
    uint32_t offset;
  };
  std::map<uint32_t, Value> bypassed;
  uint32_t offset = 0;  ///< where an open up to the pixels ended
  size_t blockSize = 256;
  bool canSeek = true;
  uint64_t bytesGiven = 0;

 private:
  static QXStatus QX_CALL answer(int32_t, uint32_t tag, void* self, QX_CALLBACK_REQUEST request,
                                 uint32_t* length, void** data, int isFirst, int* isLast) {
    auto& reader = *static_cast<SeekingReader*>(self);
    if (request == TAKE_BYPASSED_LENGTH) {
      reader.bypassed[tag] = {*length, *static_cast<uint32_t*>(*data)};
      return QX_OK;
    }
    if (request == TAKE_RECEIVED_DATA) return QX_OK;  // the offset table, when lengths are counted
    if (request == GIVE_LENGTH) {
      *length = reader.bypassed.at(tag).length;
      return QX_OK;
    }
    if (request != GIVE_DATA_AT_OFFSET || !reader.canSeek) return QX_ERR_CALLBACK_FAILED;
    if (isFirst) reader.position_ = *length;
    reader.block_ = reader.file_.at(reader.position_, reader.blockSize);
    reader.position_ += reader.block_.size();
    reader.bytesGiven += reader.block_.size();
    *length = static_cast<uint32_t>(reader.block_.size());
    *data = reader.block_.data();
    *isLast = reader.position_ >= reader.file_.size();
    return QX_OK;
  }

  SparseFile file_;
  int32_t application_ = -1;
  uint64_t position_ = 0;
  std::string block_;
};

std::string syntaxUid(QX_TRANSFER_SYNTAX syntax) {
  char uid[65] = {};
  EXPECT_OK(QX_Get_Transfer_Syntax_From_Enum(syntax, uid, sizeof uid));
  return uid;
}

std::string even(std::string text) {
  if (text.size() % 2 != 0) text += ' ';
  return text;
}

/// The attributes of an image of one sample a pixel, up to its pixel data.
std::string imageAttributes(const Image& image) {
  const auto us = [](uint32_t tag, int value) {
    return element(tag, "US", u16(static_cast<uint16_t>(value)));
  };
  return us(QX_ATT_SAMPLES_PER_PIXEL, 1) +
         element(QX_ATT_PHOTOMETRIC_INTERPRETATION, "CS", even(image.photometric)) +
         element(QX_ATT_NUMBER_OF_FRAMES, "IS", even(std::to_string(image.frames))) +
         us(QX_ATT_ROWS, image.rows) + us(QX_ATT_COLUMNS, image.columns) +
         us(QX_ATT_BITS_ALLOCATED, image.bitsAllocated) + us(QX_ATT_BITS_STORED, image.bitsStored) +
         us(QX_ATT_HIGH_BIT, image.bitsStored - 1) + us(QX_ATT_PIXEL_REPRESENTATION, 0);
}

std::string imageHead(const Image& image, QX_TRANSFER_SYNTAX syntax) {
  return fileHeader(syntaxUid(syntax)) + imageAttributes(image);
}

/// The compressed stream of each frame, as the library's compressor makes them.
std::vector<std::string> compressedFrames(const Image& image, QX_TRANSFER_SYNTAX syntax) {
  const std::string value = bytesOf(converted(openNativeImage(image), syntax), kPixels);
  std::vector<std::string> items;
  for (size_t at = 0; at + 8 <= value.size();) {
    uint32_t length = 0;
    std::memcpy(&length, &value[at + 4], sizeof length);
    if (value.compare(at, 4, "\xFE\xFF\x00\xE0"s) == 0)
      items.push_back(value.substr(at + 8, length));
    at += 8 + length;
  }
  EXPECT_EQ(items.size(), size_t(image.frames) + 1);
  return {items.begin() + 1, items.end()};
}

/// Encapsulated pixel data of those streams, each in `cuts` fragments, with or without a table.
std::string encapsulated(const std::vector<std::string>& frames, bool hasTable, int cuts) {
  std::string fragments;
  std::vector<uint32_t> table;
  for (const std::string& frame : frames) {
    table.push_back(static_cast<uint32_t>(fragments.size()));
    const size_t piece = (frame.size() / cuts + 1) & ~size_t{1};
    for (size_t at = 0; at < frame.size(); at += piece) fragments += item(frame.substr(at, piece));
  }
  return delimited(kPixels, "OB", item(hasTable ? numbers(table) : "") + fragments);
}

std::vector<std::string> framesOf(int32_t id, int frames, bool isReversed = false) {
  std::vector<std::string> read(frames);
  for (int k = 0; k < frames; ++k) {
    const int frame = isReversed ? frames - 1 - k : k;
    const Frame got = readFrame(id, frame);
    EXPECT_OK(got.status) << "frame " << frame;
    read[frame] = got.bytes;
  }
  return read;
}

using BypassedFrames = LibraryTest;

// Each frame read through the callback is the frame of the file read whole, in any order, and
// costs the callback about its own bytes, not those of the frames before it.
TEST_F(BypassedFrames, AreTheFramesOfTheWholeValueAndAskOnlyForTheirOwnBytes) {
  const Image image{.rows = 48, .columns = 40, .frames = 5};
  const struct {
    QX_TRANSFER_SYNTAX syntax;
    bool hasTable;
    int cuts;
  } cases[] = {
      {EXPLICIT_LITTLE_ENDIAN, false, 0},
      {RLE, true, 1},
      {RLE, false, 1},
      {JPEG_BASELINE, true, 1},
      {JPEG_BASELINE, false, 1},
      {JPEG_BASELINE, false, 3},
      {JPEG_LOSSLESS_HIER_14, false, 2},
      {JPEG_LS_LOSSLESS, true, 2},
      {JPEG_LS_LOSSLESS, false, 1},
      {JPEG_LS_LOSSLESS, false, 2},
      {JPEG_2000_LOSSLESS_ONLY, true, 1},
      {JPEG_2000_LOSSLESS_ONLY, false, 1},
      {JPEG_2000_LOSSLESS_ONLY, false, 3},
  };
  for (const auto& [syntax, hasTable, cuts] : cases) {
    SCOPED_TRACE(testing::Message() << syntax << (hasTable ? " with" : " without")
                                    << " a table, fragments a frame " << cuts);
    const std::string pixels = image.pixels();
    const std::string value = cuts == 0
                                  ? element(kPixels, "OB", pixels)
                                  : encapsulated(compressedFrames(image, syntax), hasTable, cuts);
    const std::string file = imageHead(image, syntax) + value;
    const int32_t whole = opened(file);
    if (cuts > 0) {
      ASSERT_OK(QX_Register_Compression_Callbacks(whole, nullptr, decompressorFor(syntax)));
    }
    const std::vector<std::string> expected = framesOf(whole, image.frames);
    EXPECT_EQ(expected.back().size(), image.frameSize());
    if (syntax != JPEG_BASELINE) {
      EXPECT_EQ(expected, cut(pixels, image.frameSize()));
    }

    SeekingReader reader({file});
    EXPECT_EQ(framesOf(reader.open(decompressorFor(syntax)), image.frames, true), expected);
    ASSERT_EQ(reader.bypassed.at(kPixels).offset, file.size() - value.size() + 12);

    // The last frame alone, from a fresh open: the items before it are passed over.
    reader.bytesGiven = 0;
    reader.blockSize = 16;
    const int32_t id = reader.open(decompressorFor(syntax));
    EXPECT_EQ(readFrame(id, image.frames - 1).bytes, expected.back());
    EXPECT_LT(reader.bytesGiven, value.size() / 2);
  }
  EXPECT_THAT(logLines(), testing::IsEmpty());
}

// One frame whose stream does not decode spoils no other, whichever is read first.
TEST_F(BypassedFrames, OneBadFrameHidesNoOther) {
  const Image image{.rows = 16, .columns = 16, .frames = 3};
  std::vector<std::string> frames = compressedFrames(image, JPEG_BASELINE);
  const std::vector<std::string> good = frames;
  frames[1] = compressedFrames({.rows = 12, .columns = 12}, JPEG_BASELINE).at(0);
  const std::string file = imageHead(image, JPEG_BASELINE) + encapsulated(frames, false, 1);
  const std::string goodFile = imageHead(image, JPEG_BASELINE) + encapsulated(good, false, 1);
  const int32_t reference = opened(goodFile);
  ASSERT_OK(QX_Register_Compression_Callbacks(reference, nullptr, QX_Standard_Decompressor));
  const std::vector<std::string> expected = framesOf(reference, image.frames);

  SeekingReader reader({file});
  for (const bool isBypassed : {false, true}) {
    for (const std::vector<int>& order : {std::vector{0, 1, 2}, std::vector{2, 1, 0}}) {
      SCOPED_TRACE(testing::Message()
                   << (isBypassed ? "bypassed" : "whole") << " from " << order[0]);
      const int32_t id = isBypassed ? reader.open(QX_Standard_Decompressor) : opened(file);
      if (!isBypassed) {
        ASSERT_OK(QX_Register_Compression_Callbacks(id, nullptr, QX_Standard_Decompressor));
      }
      for (const int frame : order) {
        const Frame got = readFrame(id, frame);
        if (frame == 1) {
          EXPECT_NE(got.bytes, expected[1]);
        } else {
          EXPECT_OK(got.status);
          EXPECT_EQ(got.bytes, expected[frame]);
        }
      }
    }
  }
}

// The callback carries offsets of 32 bits. A value that lies beyond them is never asked for at an
// offset cut to 32 bits: the frames there answer a status.
TEST_F(BypassedFrames, BeyondFourGibibytesAnswerAStatusButNeverAWrongFrame) {
  const Image image{.rows = 2, .columns = 3, .frames = 3};
  const std::string gapHeader = header(QX_ATT_ENCAPSULATED_DOCUMENT, "OB", 0);
  const auto sparse = [&](QX_TRANSFER_SYNTAX syntax, const std::string& value, uint64_t start) {
    SparseFile file{imageHead(image, syntax) + gapHeader, 0, value};
    file.zeros = start - 12 - file.head.size();
    file.head.replace(file.head.size() - 4, 4, u32(static_cast<uint32_t>(file.zeros)));
    return file;
  };
  const struct {
    QX_TRANSFER_SYNTAX syntax;
    std::string value;
    uint64_t start;
    uint32_t told;
    int framesThere;
  } cases[] = {
      {EXPLICIT_LITTLE_ENDIAN, element(kPixels, "OB", "aaaaaabbbbbbcccccc"), 0x100000004,
       UINT32_MAX, 0},
      {EXPLICIT_LITTLE_ENDIAN, element(kPixels, "OB", "aaaaaabbbbbbcccccc"), 0xFFFFFFF6, 0xFFFFFFF6,
       2},
      // A frame that begins below 4 GiB and ends beyond them is read on from where it began.
      {RLE, delimited(kPixels, "OB", item("") + item("aaaaaa") + item("bbbbbb") + item("cccccc")),
       0x100000000 - 32, 0x100000000 - 32, 2},
  };
  for (const auto& [syntax, value, start, told, framesThere] : cases) {
    SCOPED_TRACE(start);
    SeekingReader reader(sparse(syntax, value, start));
    const int32_t id = reader.open(nullptr);
    EXPECT_EQ(reader.bypassed.at(kPixels).offset, told);
    const std::string frames[] = {"aaaaaa", "bbbbbb", "cccccc"};
    for (int frame = 0; frame < 3; ++frame) {
      clearLog();
      const Frame got = readFrame(id, frame);
      if (frame < framesThere) {
        EXPECT_EQ(got.bytes, frames[frame]);
      } else {
        EXPECT_EQ(got.status, QX_ERR_OUT_OF_RANGE) << frame;
        EXPECT_THAT(logLines(), HasLine("beyond the 32 bits of its offset"));
      }
    }
  }
}

// A callback that cannot seek is refused with its status, and the file read whole serves.
TEST_F(BypassedFrames, ACallbackThatCannotSeekGivesItsStatus) {
  const Image image{.rows = 2, .columns = 3, .frames = 3};
  const std::string file =
      imageHead(image, EXPLICIT_LITTLE_ENDIAN) + element(kPixels, "OB", "aaaaaabbbbbbcccccc");
  SeekingReader reader({file});
  reader.canSeek = false;
  EXPECT_EQ(readFrame(reader.open(nullptr), 1).status, QX_ERR_CALLBACK_FAILED);
  EXPECT_THAT(logLines(), HasLine("Registered callback function returned an error"));
  EXPECT_EQ(readFrame(opened(file), 1).bytes, "bbbbbb");
}

// Offsets in an inflated data set name no place in the file, so its values are read whole,
// however the file is opened: each frame is that of the file read whole.
TEST_F(BypassedFrames, OfADeflatedDataSetAreReadWhole) {
  const Image image{.rows = 16, .columns = 20, .frames = 4};
  const int32_t id =
      opened(imageHead(image, EXPLICIT_LITTLE_ENDIAN) + element(kPixels, "OB", image.pixels()));
  ASSERT_OK(QX_Set_Message_Transfer_Syntax(id, DEFLATED_EXPLICIT_LITTLE_ENDIAN));
  const std::string file = written(id);
  const std::vector<std::string> expected = framesOf(opened(file), image.frames);
  ASSERT_EQ(expected, cut(image.pixels(), image.frameSize()));
  SparseFile source{file};
  uint32_t offsetAfterPixels = 0;
  ASSERT_OK(QX_Open_File_Upto_Tag(testApplication(), createEmptyFile(), &source, kPixels,
                                  &offsetAfterPixels, SparseFile::read));
  using Opening = SeekingReader::Opening;
  for (const Opening opening : {Opening::BypassingBulk, Opening::UpToPixels}) {
    SCOPED_TRACE(opening == Opening::BypassingBulk ? "bulk bypassed" : "up to the pixels");
    clearLog();
    SeekingReader reader({file});
    EXPECT_EQ(framesOf(reader.open(nullptr, opening), image.frames, true), expected);
    EXPECT_THAT(reader.bypassed, testing::IsEmpty());
    EXPECT_THAT(logLines(),
                HasLine("Value of (7FE0,0010) of a deflated data set is read into memory"));
    if (opening == Opening::UpToPixels) {
      EXPECT_EQ(reader.offset, offsetAfterPixels);
    }
  }
}

}  // namespace
}  // namespace quexon::test
