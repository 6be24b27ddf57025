/*
 * Reads pixel data back frame by frame, in sequence and by number, and checks bytes, status, log
 * and codec calls. The same tests run with the value in memory, in a temporary file, and behind a
 * callback that does or does not know its length. The open helpers hide that difference, so an
 * expectation holds for the four ways unless it asks isCallback. Frames are found through the
 * offset table or, failing that, by decompressing until a frame is full. The spy codec passes
 * bytes on unchanged, so compressed and decompressed sizes are equal here.
 */
#include <optional>

#include "spy_codec.h"

namespace quexon::test {
namespace {

using testing::ElementsAre;

// The order matters: isCallback compares with >=, so the callback kinds have to stay last.
enum class Held { InMemory, InFile, ByCallback, ByCallbackWithoutLength };

/// Frames of six bytes, in blocks that cut through tables, headers and fragments.
class FrameReads : public LibraryTest, public testing::WithParamInterface<Held> {
 protected:
  void SetUp() override {
    if (GetParam() == Held::InFile) {
      addToSystemProfile("MESSAGE_PARMS", "LARGE_DATA_STORE = FILE\nLARGE_DATA_SIZE = 8");
    }
    // The profile entries are added before the base set-up, the holder is made after it.
    LibraryTest::SetUp();
    holder_.emplace().knowsLength = GetParam() != Held::ByCallbackWithoutLength;
  }

  bool isCallback() const { return GetParam() >= Held::ByCallback; }

  // Stored values are set in blocks of blockSize. For a callback the message is opened without
  // pixels, and the holder gives out the same bytes in that size. There is one holder per test, so
  // a later call changes the block size for messages opened before.
  int32_t open(const Image& image, const std::string& value, size_t blockSize = 10,
               QX_TRANSFER_SYNTAX syntax = JPEG_BASELINE) {
    if (!isCallback()) return openImage(image, syntax, cut(value, blockSize));
    const int32_t id = openImage(image, syntax);
    holder_->blockSize = blockSize;
    holder_->bind(id, value);
    return id;
  }

  int32_t openWithDecompressor(const Image& image, const std::string& value, size_t blockSize) {
    const int32_t id = open(image, value, blockSize);
    EXPECT_OK(QX_Register_Compression_Callbacks(id, nullptr, SpyCodec::code));
    return id;
  }

  // A frame with another behind it comes with QX_END_OF_FRAME, the last one with QX_OK, and a
  // further read must report the end of the values.
  static std::vector<std::string> readAll(int32_t id) {
    Frame frame = readFirstFrame(id);
    std::vector<std::string> frames{frame.bytes};
    while (frame.status == QX_END_OF_FRAME) frames.push_back((frame = readNextFrame(id)).bytes);
    EXPECT_OK(frame.status);
    EXPECT_EQ(readNextFrame(id).status, QX_END_OF_VALUES);
    return frames;
  }

  const std::string fragments_ = item("aaaaAA") + item("bb") + item("BBBB") + item("ccccCC");
  // The frames are aaaaAA, bb with BBBB, and ccccCC. The offsets count from the first fragment: 8
  // + 6 = 14, then 14 + 10 + 12 = 36.
  const std::string withTable_ = item(numbers({0, 14, 36})) + fragments_ + sequenceDelimiter();
  const std::string withoutTable_ = item("") + fragments_ + sequenceDelimiter();
  std::optional<PixelHolder> holder_;
  SpyCodec spy_;
};

INSTANTIATE_TEST_SUITE_P(, FrameReads,
                         testing::Values(Held::InMemory, Held::InFile, Held::ByCallback,
                                         Held::ByCallbackWithoutLength));

TEST_P(FrameReads, FollowTheOffsetTable) {
  for (const size_t blockSize : {8, 10, 1000}) {
    const int32_t id = open({.frames = 3}, withTable_, blockSize);
    EXPECT_EQ(readNextFrame(id).bytes, "aaaaAA");
    // Another read between two frames does not lose the place.
    EXPECT_EQ(readOffsetTable(id).bytes, numbers({12, 0, 14, 36}));
    EXPECT_EQ(readNextFrame(id).bytes, "bbBBBB");
    for (int round = 0; round < 2; ++round) {
      EXPECT_THAT(readAll(id), ElementsAre("aaaaAA", "bbBBBB", "ccccCC"));
    }
    EXPECT_EQ(readFrame(id, 2).bytes, "ccccCC");
    EXPECT_EQ(readFrame(id, 0).bytes, "aaaaAA");
    EXPECT_EQ(readFrame(id, 1).bytes, "bbBBBB");
    // A read by number moves the place too: after frame 1 comes frame 2.
    EXPECT_EQ(readNextFrame(id).bytes, "ccccCC");
    EXPECT_EQ(readFrame(id, 3).status, QX_END_OF_VALUES);
    EXPECT_EQ(readFrame(id, -1).status, QX_ERR_NO_VALUE);
  }
  EXPECT_THAT(logLines(), HasLine("Unable to retrieve frame offset from offset table"));
  EXPECT_THAT(logLines(), HasLine("Failed to retrieve frame <3>"));
}

TEST_P(FrameReads, WithoutATableOnlyADecompressorFindsTheFrames) {
  const int32_t id = open({.frames = 3}, withoutTable_);
  EXPECT_THAT(readAll(id), ElementsAre("aaaaAAbbBBBBccccCC"));
  // With neither table nor decompressor a number counts fragments, so 2 is BBBB, and 4 lies behind
  // the last of the four.
  EXPECT_EQ(readFrame(id, 2).bytes, "BBBB");
  EXPECT_EQ(readFrame(id, 4).status, QX_END_OF_VALUES);
  EXPECT_EQ(readOffsetTable(id).status, QX_ERR_NO_VALUE);

  ASSERT_OK(QX_Register_Compression_Callbacks(id, nullptr, SpyCodec::code));
  EXPECT_EQ(readFrame(id, 2).bytes, "ccccCC");
  EXPECT_EQ(readFrame(id, 3).status, QX_END_OF_VALUES);
  for (const size_t blockSize : {8, 10, 1000}) {
    SpyCodec::calls.clear();
    EXPECT_THAT(readAll(openWithDecompressor({.frames = 3}, withoutTable_, blockSize)),
                ElementsAre("aaaaAA", "bbBBBB", "ccccCC"));
  }
  // The log of the last round, where a block of 1000 holds the whole value and no fragment is cut.
  // "bb" fills 2 of 6 bytes, so BBBB joins it, and a call of length 0 ends each frame.
  EXPECT_EQ(SpyCodec::calls, "F6 L0 R F2 4 L0 R F6 L0 R ");
}

TEST_P(FrameReads, ASingleFrameTakesAllItsFragments) {
  // The second fragment brings the compressed bytes to the size of a frame.
  const std::string fragments = item("ab") + item("c\xFF\xD9z") + item(std::string("e\xFF\xD9", 4));
  // The JPEG end marker FF D9 in the middle fragment must not end the frame either: 2 + 4 + 4
  // bytes belong together. The value may also stop without a delimiter.
  for (const std::string& end : {sequenceDelimiter(), std::string()}) {
    const int32_t id = open({}, item("") + fragments + end);
    EXPECT_EQ(readFrame(id, 0).bytes.size(), 10U);
    EXPECT_THAT(readAll(id), ElementsAre(testing::SizeIs(10)));
    EXPECT_EQ(readFrame(id, 1).status, QX_END_OF_VALUES);
    EXPECT_EQ(readOffsetTable(id).status, QX_ERR_NO_VALUE);
  }
}

TEST_P(FrameReads, AWrongTableLosesNoFrame) {
  // One table has too few offsets, the other points into the middle of items. The frames are then
  // found by their decompressed size.
  for (const std::string& table : {numbers({0}), numbers({0, 2, 4})}) {
    EXPECT_THAT(readAll(openWithDecompressor({.frames = 3}, item(table) + fragments_, 1000)),
                ElementsAre("aaaaAA", "bbBBBB", "ccccCC"));
  }
}

TEST_P(FrameReads, RefuseBrokenValuesAndReleaseTheDecompressor) {
  // In order: 6 of the 8 header bytes; no item tag; a length that wraps to 0 when the 8 header
  // bytes are added in 32 bits; a wrong tag behind a good fragment; 4 bytes where the header
  // promises 6; a piece that the codec refuses. Where decoding had begun, the calls must end with
  // a release.
  const struct {
    std::string value;
    QXStatus status;
    std::string calls;
    std::string line;
  } cases[] = {
      {item("").substr(0, 6), QX_ERR_SHORT_ITEM_HEADER},
      {"not an item.", QX_ERR_EXPECTED_DELIMITER},
      {numbers({0xE000FFFE, 0xFFFFFFF8, 0}), QX_END_OF_VALUES},
      {item("") + item("ab") + numbers({0xE100FFFE, 2}) + "cd", QX_ERR_EXPECTED_DELIMITER, "F2 R ",
       "QXI_SEGMENT_WAITING_DELIMITER_3 is missing in [e000fffe] ENCAP_ITEM_IDENTIFIER"},
      {item("") + item("abcdef").substr(0, 12), QX_END_OF_VALUES, "F4 R "},
      {item("") + item("ab") + item("!d") + item("ef") + sequenceDelimiter(), QX_ERR_CODEC,
       "F2 2 R ", "Decompression of the frame/fragment end failed, error [4045]"},
  };
  for (const auto& [value, status, calls, line] : cases) {
    const int32_t id = openWithDecompressor({}, value, 1000);
    SpyCodec::calls.clear();
    EXPECT_EQ(readFirstFrame(id).status, status);
    // Compared before the read by number below, which decodes again and adds to the log.
    EXPECT_EQ(SpyCodec::calls, calls);
    // A failed sequence leaves no place to go on from, while a read by number starts afresh and
    // meets the same error.
    EXPECT_EQ(readNextFrame(id).status, QX_ERR_NO_PARSE_STATE);
    EXPECT_EQ(readFrame(id, 0).status, status);
    EXPECT_THAT(logLines(), HasLine(line));
  }
}

TEST_P(FrameReads, AWrongDecompressedSizeOnlyWarns) {
  EXPECT_OK(readFrame(openWithDecompressor({}, item("") + item("abcd"), 1000), 0).status);
  EXPECT_EQ(SpyCodec::calls, "F4 L0 R ");
  EXPECT_THAT(logLines(), HasLine("Frame decompression returned 4 bytes, expected frame size 6"));
}

TEST_P(FrameReads, CutNativeFrames) {
  // Two whole frames and 2 bytes of a third. A callback has already passed on "cc" when the end
  // shows, while a stored value gives an empty piece.
  const int32_t id = open({.frames = 3}, "aaaaAAbbbbBBcc", 12, EXPLICIT_LITTLE_ENDIAN);
  EXPECT_EQ(readFrame(id, 1).bytes, "bbbbBB");
  const Frame third = readFrame(id, 2);
  EXPECT_EQ(third.status, QX_END_OF_VALUES);
  EXPECT_EQ(third.pieces.front(), isCallback() ? "cc" : "");
  EXPECT_EQ(readFirstFrame(id).status, QX_ERR_TRANSFER_SYNTAX);

  // Six samples of one bit round up to a byte, so the frames are a, b and c, and the d is padding.
  const int32_t bits = open({.bitsAllocated = 1, .frames = 3}, "abcd", 4, EXPLICIT_LITTLE_ENDIAN);
  EXPECT_EQ(readFrame(bits, 2).bytes, "c");
  EXPECT_EQ(readFrame(bits, 3).status, QX_END_OF_VALUES);
}

TEST_P(FrameReads, RefuseWhatTheyCannotServe) {
  // 32768 x 32768 pixels with three samples of 4 bytes make 12 GiB, too much for a 32-bit length.
  const Image huge{"RGB", 32768, 32768, 32};
  EXPECT_EQ(readFrame(open(huge, withTable_), 0).status, QX_ERR_OUT_OF_RANGE);
  EXPECT_EQ(readFirstFrame(open({.rows = 0}, withTable_)).status, QX_ERR_NO_VALUE);
  EXPECT_EQ(readFirstFrame(openImage({}, RLE)).status, QX_ERR_NO_VALUE);

  const int32_t id = openWithDecompressor({.frames = 3}, withTable_, 1000);
  EXPECT_EQ(QX_Get_Offset_Table_To_Function(id, nullptr, nullptr), QX_ERR_NULL_PARAMETER);
  EXPECT_EQ(QX_Get_Frame_To_Function(id, 0, nullptr, nullptr), QX_ERR_NULL_PARAMETER);
  struct Refuser {
    static QXStatus QX_CALL take(int32_t, uint32_t, void*, uint32_t, const void*, int, int) {
      return QX_ERR_TIMED_OUT;
    }
  };
  EXPECT_EQ(QX_Get_Frame_To_Function(id, 1, nullptr, Refuser::take), QX_ERR_TIMED_OUT);
  // The table leads straight to frame 1, so aaaaAA is not decoded, and the refusal of "bb" still
  // releases the decompressor.
  EXPECT_EQ(SpyCodec::calls, "F2 R ");
}

TEST_P(FrameReads, VisitEachOfManyFramesOnceAndHoldFew) {
  // 2000 frames of 500 bytes without a table, about 1 MB in blocks of 600 that do not line up with
  // the items of 508.
  const Image image{.rows = 20, .columns = 25, .frames = 2000};
  std::string value = item("");
  for (int frame = 0; frame < image.frames; ++frame) {
    value += item(std::string(image.frameSize(), static_cast<char>('A' + frame % 26)));
  }
  const int32_t id = openWithDecompressor(image, value + sequenceDelimiter(), 600);
  uint64_t before = 0;
  uint64_t after = 0;
  QXI_Memory_Usage(nullptr, nullptr, &before);
  for (int frame = 0; frame < image.frames; ++frame) {
    ASSERT_EQ(readFrame(id, frame).bytes.back(), 'A' + frame % 26);
  }
  QXI_Memory_Usage(nullptr, nullptr, &after);
  // One release per frame: a walk from the start for each number would decode about two million
  // frames.
  EXPECT_EQ(std::ranges::count(SpyCodec::calls, 'R'), image.frames);
  // This limit tells something for the callback kinds alone, since the holder is not bound
  // otherwise.
  EXPECT_LT(holder_->bytesGiven, 2 * value.size());
  // Places of frames may be remembered, but not their pixels.
  EXPECT_LT(after - before, value.size() / 10);
}

}  // namespace
}  // namespace quexon::test
