/*
 * Writes encapsulated pixel data frame by frame and checks the items, the offset table and the
 * calls that result. The setFrame helper starts the value over unless its last argument is false,
 * which appends a frame; closing the value adds the sequence delimiter. Pieces go into the
 * message's own storage or to a PixelHolder, and through a compressor if one is registered. Frames
 * can be read back before the value is closed.
 */
#include "spy_codec.h"

namespace quexon::test {
namespace {

using testing::ElementsAre;

class FragmentWriter : public LibraryTest {
 protected:
  static QXStatus close(int32_t id) { return QX_Close_Encapsulated_Value(id, QX_ATT_PIXEL_DATA); }
  static std::string valueOf(int32_t id) { return bytesOf(id, QX_ATT_PIXEL_DATA); }

  SpyCodec spy_;
};

/// In memory and in a temporary file.
class StoredFragments : public FragmentWriter, public testing::WithParamInterface<const char*> {
 protected:
  // The constructor runs before SetUp, so the profile has these entries by then.
  StoredFragments() {
    addToSystemProfile("MESSAGE_PARMS",
                       std::string("LARGE_DATA_SIZE = 2\nLARGE_DATA_STORE = ") + GetParam());
  }
};

INSTANTIATE_TEST_SUITE_P(, StoredFragments, testing::Values("MEM", "FILE"));

TEST_P(StoredFragments, FollowATableThatReadsDoNotDisturb) {
  const int32_t id = openImage({.frames = 3}, JPEG_BASELINE, {"an older value"});
  // The older value is replaced, and empty pieces leave no fragment. The two items take 12 and 10
  // bytes, so the second frame starts at 22 and the third at 32.
  ASSERT_OK(setFrame(id, {"", "aaaa", "", "AA"}));
  ASSERT_OK(setFrame(id, {"bb"}, false));
  EXPECT_EQ(readFrame(id, 1).bytes, "bb");
  EXPECT_EQ(readFirstFrame(id).bytes, "aaaaAA");
  ASSERT_OK(setFrame(id, {"cccc"}, false));
  ASSERT_OK(close(id));
  EXPECT_EQ(valueOf(id), item(numbers({0, 22, 32})) + item("aaaa") + item("AA") + item("bb") +
                             item("cccc") + sequenceDelimiter());
  // Appending has dropped the place that the read above had reached, so the next frame is the
  // first again.
  EXPECT_EQ(readNextFrame(id).bytes, "aaaaAA");
  EXPECT_EQ(readFrame(id, 2).bytes, "cccc");

  ASSERT_OK(QX_Set_Bool_Config_Value(CREATE_OFFSET_TABLE, 0));
  ASSERT_OK(setFrame(id, {"dd"}));
  ASSERT_OK(setFrame(id, {"ee"}, false));
  EXPECT_EQ(valueOf(id), item("") + item("dd") + item("ee"));
}

TEST_P(StoredFragments, OfAVideoStreamAreOne) {
  const int32_t id = openImage({}, MPEG2_MPML);
  // The pieces of a video frame are joined into one fragment of 8 bytes, which with its header
  // puts the next at 16.
  ASSERT_OK(setFrame(id, {"aa", "bbbb", "cc", ""}));
  ASSERT_OK(setFrame(id, {"dd"}, false));
  EXPECT_EQ(valueOf(id), item(numbers({0, 16})) + item("aabbbbcc") + item("dd"));
}

TEST_F(FragmentWriter, HandsACallbackTheTableAgainForEachFrame) {
  PixelHolder holder;
  const int32_t id = openImage({}, JPEG_BASELINE);
  holder.bind(id);
  ASSERT_OK(setFrame(id, {"aaaa"}));
  ASSERT_OK(setFrame(id, {"bb"}, false));
  ASSERT_OK(close(id));
  // A table with one offset takes 12 bytes. The second frame needs another offset, so a table of
  // 16 goes out again ahead of it. The last entry is the delimiter from close.
  EXPECT_THAT(holder.taken, ElementsAre("305 12 FL", "302 8 F-", "302 4 -L", "305 16 FL",
                                        "302 8 F-", "302 2 -L", "302 8 FL"));
  EXPECT_EQ(readOffsetTable(id).bytes, numbers({8, 0, 12}));

  holder.taken.clear();
  ASSERT_OK(QX_Set_Bool_Config_Value(CREATE_OFFSET_TABLE, 0));
  ASSERT_OK(QX_Set_Message_Transfer_Syntax(id, MPEG2_MPML));
  ASSERT_OK(setFrame(id, {"aaaa", "bb"}));
  // The header of the joined fragment goes out before its pieces; the closing entry of 6 is their
  // sum, 4 + 2.
  EXPECT_THAT(holder.taken,
              ElementsAre("302 8 --", "302 8 F-", "302 4 --", "302 2 -L", "303 6 FL"));

  holder.refuses = TAKE_LENGTH;
  EXPECT_EQ(setFrame(id, {"aa"}), QX_ERR_TIMED_OUT);
  ASSERT_OK(QX_Set_Bool_Config_Value(CREATE_OFFSET_TABLE, 1));
  holder.refuses = TAKE_RECEIVED_DATA;
  EXPECT_EQ(setFrame(id, {"aa"}), QX_ERR_TIMED_OUT);
}

TEST_F(FragmentWriter, EvensOutWhatACompressorGivesAndFlushesIt) {
  const int32_t id = openImage({}, JPEG_BASELINE);
  ASSERT_OK(QX_Register_Compression_Callbacks(id, SpyCodec::code, nullptr));
  SpyCodec::drops = 1;
  ASSERT_OK(setFrame(id, {"abc.", "def.", "g.", ""}));
  // The spy returns 3, 3 and 1 bytes. The odd "c" waits for the next piece and gives "cdef"; the
  // lone "g" is padded with a zero byte. The empty last piece becomes a call of length 0, in which
  // a codec can flush.
  EXPECT_EQ(SpyCodec::calls, "F4 4 2 L0 R ");
  EXPECT_EQ(valueOf(id), item(numbers({0})) + item("ab") + item("cdef") + item(u16('g')));
}

TEST_F(FragmentWriter, ReleasesTheCompressorAfterAFailure) {
  const std::string firstFrame = item(numbers({0})) + item("aa");
  // What is left is the value after the failed append. The first frame survives a failure in the
  // first piece, but not one that comes after a piece has passed the compressor.
  const struct {
    std::vector<std::string> pieces;
    QXStatus status;
    std::string calls;
    std::string left;
  } cases[] = {
      {{"odd"}, QX_ERR_CALLBACK_UNEVEN_SIZE, "", firstFrame},
      {{"fail"}, QX_ERR_CALLBACK_FAILED, "", firstFrame},
      {{"!b"}, QX_ERR_INVALID_VALUE, "FL2 R ", firstFrame},
      {{"bb", "fail"}, QX_ERR_CALLBACK_FAILED, "F2 R ", ""},
  };
  for (const auto& [pieces, status, calls, left] : cases) {
    const int32_t id = openImage({}, JPEG_BASELINE);
    // Written before the compressor is registered, so the spy does not see it.
    ASSERT_OK(setFrame(id, {"aa"}));
    ASSERT_OK(QX_Register_Compression_Callbacks(id, SpyCodec::code, nullptr));
    SpyCodec::calls.clear();
    EXPECT_EQ(setFrame(id, pieces, false), status);
    EXPECT_EQ(SpyCodec::calls, calls);
    EXPECT_EQ(readOffsetTable(id).status == QX_OK ? valueOf(id) : "", left);
  }
}

TEST_F(FragmentWriter, RefusesWhatCannotBeEncapsulated) {
  EXPECT_EQ(setFrame(openImage({}, EXPLICIT_LITTLE_ENDIAN), {"aa"}), QX_ERR_TRANSFER_SYNTAX);
  const int32_t id = openImage({}, RLE);
  EXPECT_EQ(QX_Close_Encapsulated_Value(id, QX_ATT_ROWS), QX_ERR_VR_INCOMPATIBLE);
  EXPECT_EQ(close(id), QX_ERR_TAG);
  EXPECT_EQ(setFrame(id, {"aa"}, false), QX_ERR_TAG);
  // The missing function is noticed before the ID of -1.
  EXPECT_EQ(QX_Set_Encapsulated_Value_From_Function(-1, QX_ATT_PIXEL_DATA, nullptr, nullptr),
            QX_ERR_NULL_PARAMETER);
}

}  // namespace
}  // namespace quexon::test
