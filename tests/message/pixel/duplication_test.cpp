/*
 * Duplicates DICOM messages into other transfer syntaxes and checks what the copy holds: pixels,
 * labels, nested items, error status and log lines. A test builds a source, the fixture's
 * duplicate call puts the ID of the copy into copy_, and helpers read the copy back. Where the
 * cutting into frames or the release of a codec matters, a spy codec notes its calls in a static
 * string that is compared as a whole. That string and copy_ are shared state, so an earlier call
 * can show through unless they are reset.
 */
#include "spy_codec.h"
#include "support/streams.h"

namespace quexon::test {
namespace {

using testing::ElementsAre;

class Duplication : public LibraryTest {
 protected:
  // Passes no decompressor; a test that needs one registers it on the source or takes another
  // route. The call overwrites copy_ without freeing the message it named before.
  QXStatus duplicate(int32_t source, QX_TRANSFER_SYNTAX syntax,
                     CompressionFn compressor = nullptr) {
    // Reset first, so that an ID left by an earlier call cannot pass for one set by a failed call.
    copy_ = -1;
    return QX_Duplicate_Message(source, &copy_, syntax, compressor, nullptr);
  }

  std::string copiedPixels() const { return bytesOf(copy_, QX_ATT_PIXEL_DATA); }

  int32_t copy_ = -1;
  // Its constructor empties the static call log and the count of dropped bytes, so a test starts
  // without traces of the one before.
  SpyCodec spy_;
};

TEST_F(Duplication, MakesAnIndependentCopy) {
  for (const char* store : {"MEM", "FILE"}) {
    ASSERT_OK(QX_Set_String_Config_Value(LARGE_DATA_STORE, store));
    const Image image{.rows = 20, .columns = 20};
    int32_t source = openNativeImage(image);
    const std::string longText(300, 'x');
    ASSERT_OK(QX_Set_Service_Command(source, "STANDARD_CT", 1));
    setTexts(source, QX_ATT_IMAGE_TYPE, {"ORIGINAL", "", "AXIAL"});
    setTexts(source, QX_ATT_IMAGE_COMMENTS, {longText});
    ASSERT_OK(QX_Set_Value_To_NULL(source, QX_ATT_PATIENT_ID));
    const int32_t outer = addItem(source, QX_ATT_REFERENCED_SERIES_SEQUENCE);
    setTexts(addItem(outer, QX_ATT_REFERENCED_IMAGE_SEQUENCE), QX_ATT_ROWS, {"7"});
    // Read now, because the source is gone by the time the copy is compared.
    const std::vector<uint32_t> tags = tagsOf(source);

    ASSERT_OK(duplicate(source, IMPLICIT_LITTLE_ENDIAN));
    // Freed before the copy is looked at, so a value that still shared a buffer or temporary file
    // with the source would show.
    ASSERT_OK(QX_Free_Message(&source));
    EXPECT_EQ(tagsOf(copy_), tags);
    EXPECT_THAT(textsOf(copy_, QX_ATT_IMAGE_TYPE), ElementsAre("ORIGINAL", "", "AXIAL"));
    EXPECT_EQ(textOf(copy_, QX_ATT_IMAGE_COMMENTS), longText);
    // A value set to null must arrive as null and not vanish: textOf shows it as <4071>, while an
    // attribute that is not there shows as <4043> in other tests.
    EXPECT_EQ(textOf(copy_, QX_ATT_PATIENT_ID), "<4071>");
    EXPECT_EQ(copiedPixels(), image.pixels());
    const char* service = nullptr;
    uint16_t command = 0;
    ASSERT_OK(QX_Get_Message_Service(copy_, &service, &command));
    EXPECT_STREQ(service, "STANDARD_CT");
    const int32_t copiedOuter = itemsOf(copy_, QX_ATT_REFERENCED_SERIES_SEQUENCE).at(0);
    // The ID of an item two levels down, kept to see that freeing the copy closes its nested items
    // too.
    const int32_t inner = itemsOf(copiedOuter, QX_ATT_REFERENCED_IMAGE_SEQUENCE).at(0);
    EXPECT_EQ(textOf(inner, QX_ATT_ROWS), "7");
    ASSERT_OK(QX_Free_Message(&copy_));
    EXPECT_FALSE(isOpen(inner));
  }
}

TEST_F(Duplication, CopiesAFileWithItsPreambleAndUnderItsNewSyntax) {
  const std::string value = item("") + item("abcdef");
  std::string bytes = fileHeader(kJpegBaselineUid) + element(QX_ATT_PATIENT_ID, "LO", "ID") +
                      delimited(QX_ATT_PIXEL_DATA, "OB", value);
  // The word has the eight characters it replaces, so nothing behind it moves.
  bytes.replace(0, 8, "preamble");
  const int32_t file = opened(bytes);
  ASSERT_OK(duplicate(file, JPEG_BASELINE));
  EXPECT_EQ(written(copy_), written(file));
  EXPECT_THAT(written(copy_), testing::StartsWith("preamble"));

  // Without pixels there is nothing to decode, but the copy must still carry the UID of the new
  // syntax and not the JPEG one read from the file.
  ASSERT_OK(QX_Delete_Attribute(file, QX_ATT_PIXEL_DATA));
  ASSERT_OK(QX_Register_Compression_Callbacks(file, nullptr, SpyCodec::code));
  ASSERT_OK(duplicate(file, IMPLICIT_LITTLE_ENDIAN));
  EXPECT_EQ(textOf(copy_, QX_ATT_TRANSFER_SYNTAX_UID), kImplicitUid);
}

TEST_F(Duplication, NeedsTheCodecsThatTheChangeCallsFor) {
  const std::string value = item("") + item("abcdef") + sequenceDelimiter();
  const int32_t native = openNativeImage({});
  const int32_t jpeg = openImage({}, JPEG_BASELINE, {value});
  EXPECT_EQ(duplicate(native, QX_TRANSFER_SYNTAX{99}), QX_ERR_TRANSFER_SYNTAX);
  // Native to RLE takes a compressor, and JPEG to native a decompressor. With a compressor given,
  // even JPEG to JPEG wants a decompressor as well.
  EXPECT_EQ(duplicate(native, RLE), QX_ERR_COMPRESSOR_NEEDED);
  EXPECT_EQ(duplicate(jpeg, EXPLICIT_LITTLE_ENDIAN), QX_ERR_DECOMPRESSOR_NEEDED);
  EXPECT_EQ(duplicate(jpeg, JPEG_BASELINE, SpyCodec::code), QX_ERR_DECOMPRESSOR_NEEDED);
  EXPECT_EQ(copy_, -1);
  // With no compressor the encapsulated bytes go over as they are, offset table and delimiter
  // included.
  ASSERT_OK(duplicate(jpeg, JPEG_BASELINE));
  EXPECT_EQ(copiedPixels(), value);

  ASSERT_OK(QX_Set_String_Config_Value(PRIVATE_SYNTAX_1_SYNTAX, "1.2.3"));
  ASSERT_OK(duplicate(native, PRIVATE_SYNTAX_1));
  EXPECT_EQ(copiedPixels(), Image().pixels());

  ASSERT_OK(QX_Set_Service_Command(native, "DICOMDIR", 1));
  EXPECT_EQ(duplicate(native, EXPLICIT_LITTLE_ENDIAN), QX_ERR_MESSAGE_ID);
}

TEST_F(Duplication, CutsThePixelDataIntoFrames) {
  // The second offset is 14: an item header of 8 bytes plus the 6 bytes of the first frame.
  const std::string twoFrames = item(numbers({0, 14})) + item("aaaaaa") + item("bbbbbb");
  // The blocks are how the source holds its pixels, the calls what the compressor sees. Second
  // case: 22 bytes hold two frames of 6, so 10 are left over. Third: the last frame has 2 of its 6
  // bytes, and its piece lacks the L flag. Fourth: one frame in two blocks gives two pieces and
  // two fragments. Fifth: 4 x 4 pixels of one bit make 2 bytes.
  const struct {
    Image image;
    std::vector<std::string> blocks;
    std::string calls;
    std::string value;
  } cases[] = {
      {{.frames = 2}, {"aaaaaabbbbbb"}, "FL6 R FL6 R ", twoFrames},
      {{.frames = 2}, {"aaaaaabbbbbb..", "......", ".."}, "FL6 R FL6 R ", twoFrames},
      {{.frames = 2},
       {"aaaaaabb"},
       "FL6 R F2 R ",
       item(numbers({0, 14})) + item("aaaaaa") + item("bb")},
      {{}, {"aaaa", "AA"}, "F4 L2 R ", item(numbers({0})) + item("aaaa") + item("AA")},
      {{.rows = 4, .columns = 4, .bitsAllocated = 1},
       {"ab"},
       "FL2 R ",
       item(numbers({0})) + item("ab")},
  };
  for (const auto& [image, blocks, calls, value] : cases) {
    SpyCodec::calls.clear();
    ASSERT_OK(duplicate(openImage(image, EXPLICIT_LITTLE_ENDIAN, blocks), RLE, SpyCodec::code));
    EXPECT_EQ(SpyCodec::calls, calls);
    EXPECT_EQ(copiedPixels(), value + sequenceDelimiter());
  }
  // One line for the five cases together: the surplus of the second is logged, the short frame of
  // the third is not.
  EXPECT_THAT(
      logLines(),
      ElementsAre(testing::HasSubstr("There are 10 bytes more than the current frame size of 6")));

  // At 4 bytes per frame the offset table takes 240000 bytes, more than 16 bits can count, and the
  // last frame must still be found.
  const Image many{.rows = 1, .columns = 2, .frames = 60000};
  ASSERT_OK(duplicate(openImage(many, EXPLICIT_LITTLE_ENDIAN, {std::string(120000, 'a')}), RLE,
                      SpyCodec::code));
  EXPECT_EQ(readFrame(copy_, many.frames - 1).bytes, "aa");
}

TEST_F(Duplication, NeverLosesPixelDataSilently) {
  // Four bytes for a frame of 6: the RLE compressor refuses the gap, and the unfinished copy stays
  // open under copy_ for the caller to free.
  const int32_t shortFrame = openImage({}, EXPLICIT_LITTLE_ENDIAN, {"abcd"});
  EXPECT_EQ(duplicate(shortFrame, RLE, QX_RLE_Compressor), QX_ERR_REQUEST_NOT_MET);
  EXPECT_THAT(logLines(), HasLine("Missing data: 2 bytes of 6 bytes in frame."));
  EXPECT_TRUE(isOpen(copy_));

  EXPECT_EQ(duplicate(openImage({}, EXPLICIT_LITTLE_ENDIAN, {"!bcdef"}), RLE, SpyCodec::code),
            QX_ERR_INVALID_VALUE);
  // The spy notes the piece before it fails on the '!', so the R shows that a compressor is
  // released after its own failure too.
  EXPECT_EQ(SpyCodec::calls, "FL6 R ");
  EXPECT_EQ(duplicate(openImage({.rows = 0}, EXPLICIT_LITTLE_ENDIAN, {"ab"}), RLE, SpyCodec::code),
            QX_ERR_CALLBACK_FAILED);

  // Decoding needs the size of a frame, which cannot be worked out once Rows is deleted.
  const int32_t withoutRows = converted(openNativeImage({}), RLE);
  ASSERT_OK(QX_Delete_Attribute(withoutRows, QX_ATT_ROWS));
  EXPECT_EQ(duplicate(withoutRows, EXPLICIT_LITTLE_ENDIAN), QX_ERR_NO_VALUE);

  const int32_t empty = openImage({}, EXPLICIT_LITTLE_ENDIAN);
  ASSERT_OK(duplicate(empty, RLE, SpyCodec::code));
  ASSERT_OK(QX_Set_Value_To_NULL(empty, QX_ATT_PIXEL_DATA));
  ASSERT_OK(duplicate(empty, RLE, SpyCodec::code));
  EXPECT_EQ(readFrame(copy_, 0).status, QX_VALUE_IS_NULL);
}

// A Number of Frames that counts no frames would leave all but the first behind, as padding of a
// copy in another syntax: such a copy is refused, whichever way the frames are walked.
TEST_F(Duplication, RefusesToWalkFramesThatNumberOfFramesCannotCount) {
  const int32_t native = openNativeImage({.frames = 2});
  // Converted while the count is still 2, since the loop below spoils it in both messages.
  const int32_t rle = converted(native, RLE);
  const struct {
    int32_t source;
    QX_TRANSFER_SYNTAX syntax;
    CompressionFn compressor;
  } copies[] = {
      {native, RLE, QX_RLE_Compressor},
      {native, JPEG_LS_LOSSLESS, QX_Standard_Compressor},
      {rle, EXPLICIT_LITTLE_ENDIAN, nullptr},
      {rle, JPEG_LS_LOSSLESS, QX_Standard_Compressor},
  };
  // 4294967298 is 2^32 + 2: cut to 32 bits it would be 2, the true number of frames, and would
  // slip through.
  for (const char* count : {"-1", "4294967298"}) {
    for (const auto& [source, syntax, compressor] : copies) {
      SCOPED_TRACE(std::string(count) + " " + std::to_string(syntax));
      QX_Set_Value_From_String(source, QX_ATT_NUMBER_OF_FRAMES, count);
      // Emptied so that the expected line has to come from this very copy.
      clearLog();
      EXPECT_EQ(duplicate(source, syntax, compressor), QX_ERR_INVALID_VALUE);
      EXPECT_THAT(logLines(), HasLine("Number of Frames (0028,0008) is " + std::string(count)));
    }
  }
  // A copy in the same syntax, or from native to native, holds the bytes as they are.
  for (const auto& [source, syntax] : {std::pair{native, EXPLICIT_BIG_ENDIAN}, {rle, RLE}}) {
    // Both sources still have the count 4294967298, and the copies succeed because no frame has to
    // be found.
    ASSERT_OK(QX_Duplicate_Message(source, &copy_, syntax, QX_RLE_Compressor, QX_RLE_Decompressor));
    EXPECT_EQ(bytesOf(copy_, QX_ATT_PIXEL_DATA).size(), bytesOf(source, QX_ATT_PIXEL_DATA).size());
  }
}

TEST_F(Duplication, MarksALossyCopy) {
  ASSERT_OK(QX_Set_Bool_Config_Value(UPDATE_GROUP_0028_ON_DUPLICATE, 1));
  // Turns JPEG_2000 lossy, while JPEG_2000_LOSSLESS_ONLY stays lossless, as its row in the table
  // shows.
  ASSERT_OK(QX_Set_Bool_Config_Value(COMPRESSION_WHEN_J2K_USE_LOSSY, 1));
  // An odd size, so that a pad byte follows the last frame.
  const int32_t source = openNativeImage({"RGB", 3, 3, 8, 8, false, true});
  setTexts(source, QX_ATT_IMAGE_TYPE, {"ORIGINAL", "", "AXIAL"});
  const struct {
    QX_TRANSFER_SYNTAX syntax;
    std::string photometric;
    std::string method;
    std::string description;
  } cases[] = {
      {JPEG_BASELINE, "YBR_FULL_422", "ISO_10918_1",
       "JPEG Baseline (Process 1): Luminance Factor: 32, Chrominance Factor: 32"},
      {JPEG_2000, "YBR_ICT", "ISO_15444_1", "JPEG 2000 Lossy: Compression Quality parameter: 1"},
      {JPEG_LS_LOSSY, "RGB", "ISO_14495_1", "JPEG-LS Lossy"},
      {JPEG_2000_LOSSLESS_ONLY, "YBR_RCT", "<4043>", "<4043>"},
      {RLE, "RGB", "<4043>", "<4043>"},
  };
  for (const auto& [syntax, photometric, method, description] : cases) {
    ASSERT_OK(duplicate(source, syntax, SpyCodec::code));
    // A lossless row expects no method, so the method column also tells the two kinds apart.
    const bool isLossy = method.starts_with("ISO");
    EXPECT_EQ(textOf(copy_, QX_ATT_PHOTOMETRIC_INTERPRETATION), photometric);
    // The source holds its samples plane by plane. RLE keeps that order, and the other syntaxes
    // are labelled as interleaved.
    EXPECT_EQ(textOf(copy_, QX_ATT_PLANAR_CONFIGURATION), syntax == RLE ? "1" : "0");
    EXPECT_EQ(textOf(copy_, QX_ATT_LOSSY_IMAGE_COMPRESSION_METHOD), method);
    EXPECT_THAT(textOf(copy_, QX_ATT_DERIVATION_DESCRIPTION), testing::StartsWith(description));
    EXPECT_EQ(textOf(copy_, QX_ATT_LOSSY_IMAGE_COMPRESSION), isLossy ? "01" : "<4043>");
    // The spy shrinks nothing: 27 raw bytes against 48 encapsulated ones (a table item of 12, a
    // header of 8 and 28 padded bytes) come to 0.5625.
    EXPECT_THAT(textOf(copy_, QX_ATT_LOSSY_IMAGE_COMPRESSION_RATIO),
                testing::EndsWith(isLossy ? "0.56" : "<4043>"));
    // The first value alone changes; the empty second one has to keep its place.
    EXPECT_THAT(textsOf(copy_, QX_ATT_IMAGE_TYPE),
                ElementsAre(isLossy ? "DERIVED" : "ORIGINAL", "", "AXIAL"));
  }
}

TEST_F(Duplication, KeepsLabelsAndPixelsInStepFromSyntaxToSyntax) {
  ASSERT_OK(QX_Set_Bool_Config_Value(UPDATE_GROUP_0028_ON_DUPLICATE, 1));
  Image image{"RGB", 5, 7, 8, 8, false, true, 3};
  int32_t id = openNativeImage(image);
  // A step starts from the result of the one before, so a label that does not fit its pixels would
  // spoil a later decoding.
  for (const auto syntax : {RLE, JPEG_2000_LOSSLESS_ONLY, JPEG_LOSSLESS_HIER_14, JPEG_2000, RLE,
                            EXPLICIT_LITTLE_ENDIAN}) {
    id = converted(id, syntax);
  }
  EXPECT_EQ(textOf(id, QX_ATT_PHOTOMETRIC_INTERPRETATION), "RGB");
  EXPECT_EQ(textOf(id, QX_ATT_PLANAR_CONFIGURATION), "0");
  const std::string planes = image.pixels();
  const std::string pixels = pixelsOf(id, image);
  for (size_t at = 0; at < planes.size(); ++at) {
    const size_t inFrame = at % image.frameSize();
    // Maps interleaved to planar order, with planes of 5 x 7 = 35 bytes. Byte 4 of a frame is
    // sample 1 of pixel 1, so it must equal byte 1 * 35 + 1 = 36 of that frame in the source.
    ASSERT_EQ(pixels.at(at), planes[at - inFrame + inFrame % 3 * 35 + inFrame / 3]);
  }

  // The colour samples are halved by JPEG Baseline and stay so after decoding: 64 pixels at 2
  // bytes make 128, not the 192 of RGB.
  image = {"RGB", 8, 8};
  id = converted(converted(openNativeImage(image), JPEG_BASELINE), EXPLICIT_LITTLE_ENDIAN);
  EXPECT_EQ(textOf(id, QX_ATT_PHOTOMETRIC_INTERPRETATION), "YBR_FULL_422");
  EXPECT_EQ(bytesOf(id, QX_ATT_PIXEL_DATA).size(), 128U);
}

TEST_F(Duplication, DecodesRleIntoACopyThatOwnsItsFrames) {
  // The layouts of RLE segments reach the frame each by its own path, and some frames are too
  // short for a block of their own.
  const Image images[] = {
      {.rows = 33, .columns = 17, .bitsAllocated = 16, .frames = 2},
      {"RGB", 9, 11, 16, 16, false, true, 2},
      {"RGB", 9, 11, 16, 16, false, false},
      {"RGB", 6, 13, 8, 8, false, false, 2},
      {"RGB", 6, 13, 8, 8, false, true},
      {.rows = 5, .columns = 7, .frames = 3},
      {.frames = 2},
  };
  for (const char* store : {"MEM", "FILE"}) {
    ASSERT_OK(QX_Set_String_Config_Value(LARGE_DATA_STORE, store));
    for (const Image& image : images) {
      int32_t compressed = converted(openNativeImage(image), RLE);
      const int32_t decoded = converted(compressed, EXPLICIT_LITTLE_ENDIAN);
      // The decoded frames must not be the decompressor's, nor lie in the source.
      ASSERT_OK(QX_Free_Message(&compressed));
      EXPECT_EQ(pixelsOf(decoded, image), image.pixels()) << image << ", " << store;
    }
  }
}

TEST_F(Duplication, CompressesAnIconOnlyWhenAsked) {
  const int32_t source = openNativeImage({});
  const int32_t icon = addItem(source, QX_ATT_ICON_IMAGE_SEQUENCE);
  describeImage(icon, {.rows = 1, .columns = 2});
  ASSERT_OK(setBlocks(icon, QX_ATT_PIXEL_DATA, {"ab"}));
  const auto copiedIcon = [&] {
    EXPECT_OK(duplicate(source, RLE, SpyCodec::code));
    return bytesOf(itemsOf(copy_, QX_ATT_ICON_IMAGE_SEQUENCE).at(0), QX_ATT_PIXEL_DATA);
  };
  // By default the icon keeps its two native bytes although the image around it is encoded.
  EXPECT_EQ(copiedIcon(), "ab");
  ASSERT_OK(QX_Set_Bool_Config_Value(DUPLICATE_ENCAPSULATED_ICON, 1));
  EXPECT_EQ(copiedIcon(), item(numbers({0})) + item("ab") + sequenceDelimiter());
}

TEST_F(Duplication, GoesThroughTheCallbackThatHoldsThePixels) {
  ASSERT_OK(QX_Set_Bool_Config_Value(CREATE_OFFSET_TABLE, 0));
  const Image image{.rows = 9, .columns = 6, .bitsAllocated = 16, .frames = 3};
  PixelHolder holder;
  int32_t id = openImage(image, EXPLICIT_LITTLE_ENDIAN);
  // The message has no pixel bytes of its own: the holder supplies those of the source and takes
  // those of the copies.
  holder.bind(id, image.pixels());
  for (const auto syntax :
       {IMPLICIT_LITTLE_ENDIAN, RLE, RLE, JPEG_LOSSLESS_HIER_14, EXPLICIT_BIG_ENDIAN}) {
    id = converted(id, syntax);
  }
  // Equal to the original bytes, so the 16-bit samples reach the holder unswapped even for the big
  // endian copy.
  EXPECT_EQ(holder.values[id], image.pixels());
  EXPECT_EQ(holder.taken.back(), "302 0 -L");
}

TEST_F(Duplication, RefusesEndlessNesting) {
  const int32_t source = openEmptyMessage();
  int32_t parent = source;
  for (int depth = 0; depth < 300; ++depth) parent = addItem(parent, QX_ATT_CONTENT_SEQUENCE);
  EXPECT_EQ(duplicate(source, EXPLICIT_LITTLE_ENDIAN), QX_ERR_OUT_OF_RANGE);
}

}  // namespace
}  // namespace quexon::test
