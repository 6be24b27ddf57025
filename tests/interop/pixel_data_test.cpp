// DCMTK and GDCM decode what we compress, and we decode what they compress.
#include "support/images.h"
#include "support/programs.h"
#include "support/streams.h"

namespace quexon::test {
namespace {

/// Those of Debian's python3-pydicom.
const std::filesystem::path kSamples = "/usr/lib/python3/dist-packages/pydicom/data/test_files";

const Image kGrey8{"MONOCHROME2", 37, 51};
const Image kGrey10{"MONOCHROME2", 37, 51, 16, 10};
const Image kGrey12{"MONOCHROME1", 37, 51, 16, 12, false, false, 3};
const Image kSigned12{"MONOCHROME2", 37, 51, 16, 12, true};
const Image kSigned16{"MONOCHROME2", 36, 52, 16, 16, true, false, 2};
const Image kGrey8In16{"MONOCHROME2", 37, 51, 16, 8};
const Image kTiny{"MONOCHROME2", 1, 2};
const Image kRgb{"RGB", 37, 51, 8, 8, false, false, 3};
const Image kPlanarRgb{"RGB", 36, 52, 8, 8, false, true, 2};
const Image kRgb16{"RGB", 37, 51, 16};
const Image kYbr422{"YBR_FULL_422", 37, 52};

/// A file of a multi-frame class, with the image's own pixels or the given ones.
int32_t fileWith(const Image& image, std::string pixels = {}) {
  pixels.resize(pixels.size() + pixels.size() % 2);
  const int32_t id =
      pixels.empty() ? openNativeImage(image) : openImage(image, EXPLICIT_LITTLE_ENDIAN, {pixels});
  setTexts(id, QX_ATT_SOP_CLASS_UID, {"1.2.840.10008.5.1.4.1.1.3.1"});
  setTexts(id, QX_ATT_SOP_INSTANCE_UID, {"1.2.3.4"});
  EXPECT_OK(QX_Message_To_File(id, "image.dcm"));
  EXPECT_OK(QX_Set_Message_Transfer_Syntax(id, EXPLICIT_LITTLE_ENDIAN));
  return id;
}

/// What a program makes of a file.
int32_t through(const std::string& program, int32_t file) {
  writeFile("in.dcm", written(file));
  std::filesystem::remove("out.dcm");
  runProgram(program + " in.dcm out.dcm");
  return opened(readFile("out.dcm"));
}

/// The pixels of a native object with all samples of a pixel together, whatever its layout.
std::string samplesOf(int32_t id, Image image) {
  image.photometric = textOf(id, QX_ATT_PHOTOMETRIC_INTERPRETATION);
  const std::string stored = pixelsOf(id, image);
  std::string samples;
  if (image.photometric == "YBR_FULL_422") {
    for (const std::string& pair : cut(stored, 4))
      samples += {pair[0], pair[2], pair[3], pair[1], pair[2], pair[3]};
    return samples;
  }
  if (textOf(id, QX_ATT_PLANAR_CONFIGURATION) != "1") return stored;
  const size_t plane = image.frameSize() / 3;
  const size_t sampleSize = image.bitsAllocated / 8;
  for (const std::string& frame : cut(stored, image.frameSize())) {
    for (size_t at = 0; at < plane; at += sampleSize) {
      for (size_t colour = 0; colour < 3; ++colour)
        samples += frame.substr(colour * plane + at, sampleSize);
    }
  }
  return samples;
}

void expectAlike(int32_t left, int32_t right, const Image& image, int tolerance) {
  const std::string leftSamples = samplesOf(left, image);
  const std::string rightSamples = samplesOf(right, image);
  EXPECT_LE(image.largestError(leftSamples, rightSamples), tolerance);
  EXPECT_TRUE(tolerance > 0 || leftSamples == rightSamples);
}

class PixelInterop : public LibraryTest {
 protected:
  PixelInterop() {
    addToSystemProfile(
        "MESSAGE_PARMS",
        "UPDATE_GROUP_0028_ON_DUPLICATE = Yes\nCOMPRESSION_WHEN_J2K_USE_LOSSY = Yes");
  }

  /// With and without an offset table, each program must give the images back.
  static void expectDecodedBy(const std::vector<std::string>& programs, QX_TRANSFER_SYNTAX syntax,
                              const std::vector<Image>& images, int tolerance = 0) {
    for (const Image& image : images) {
      const int32_t original = fileWith(image);
      for (int hasTable = 1; hasTable >= (image.frames > 1 ? 0 : 1); --hasTable) {
        ASSERT_OK(QX_Set_Bool_Config_Value(CREATE_OFFSET_TABLE, hasTable));
        const int32_t compressed = converted(original, syntax);
        for (const std::string& program : programs) {
          SCOPED_TRACE(testing::Message() << program << ": " << image << ", table " << hasTable);
          expectAlike(through(program, compressed), original, image, tolerance);
        }
      }
    }
  }

  /// We must decode what the encoder writes as the decoder does.
  static void expectToDecode(const std::string& encoder, const std::string& decoder,
                             const std::vector<Image>& images, int tolerance = 0) {
    for (const Image& image : images) {
      SCOPED_TRACE(testing::Message() << encoder << ": " << image);
      const int32_t compressed = through(encoder, fileWith(image));
      const int32_t theirs = through(decoder, compressed);
      // DCMTK names its lossless syntax by the predictor; the process is the same.
      if (textOf(compressed, QX_ATT_TRANSFER_SYNTAX_UID) == "1.2.840.10008.1.2.4.57") {
        ASSERT_OK(QX_Set_Message_Transfer_Syntax(compressed, JPEG_LOSSLESS_HIER_14));
      }
      expectAlike(converted(compressed, EXPLICIT_LITTLE_ENDIAN), theirs, image, tolerance);
    }
  }

  /// Our native copy of a compressed RGB image has the samples and the label that the decoder
  /// gives.
  static void expectDecodedAlike(int32_t compressed, const std::string& decoder, int tolerance) {
    Image image{"RGB", std::stoi(textOf(compressed, QX_ATT_ROWS)),
                std::stoi(textOf(compressed, QX_ATT_COLUMNS))};
    int32_t frames = 1;
    QX_Get_Value_To_Int(compressed, QX_ATT_NUMBER_OF_FRAMES, &frames);
    image.frames = frames;
    const int32_t ours = converted(compressed, EXPLICIT_LITTLE_ENDIAN);
    const int32_t theirs = through(decoder, compressed);
    EXPECT_EQ(photometricOf(ours), photometricOf(theirs));
    expectAlike(ours, theirs, image, tolerance);
  }

  static std::string photometricOf(int32_t id) {
    return textOf(id, QX_ATT_PHOTOMETRIC_INTERPRETATION);
  }

  static constexpr char kGdcm[] = "gdcmconv --raw";
};

TEST_F(PixelInterop, Rle) {
  expectDecodedBy({"dcmdrle", kGdcm}, RLE, {kGrey8, kGrey12, kSigned16, kTiny, kRgb, kPlanarRgb});
  expectDecodedBy({"dcmdrle"}, RLE, {kRgb16});
  expectToDecode("dcmcrle +fs 1 -ot", "dcmdrle", {kGrey8, kRgb16});
  expectToDecode("gdcmconv --rle", kGdcm, {kSigned16, kRgb});
}

TEST_F(PixelInterop, LosslessJpeg) {
  expectDecodedBy(
      {"dcmdjpeg", kGdcm}, JPEG_LOSSLESS_HIER_14,
      {kGrey8, kGrey12, kSigned12, kSigned16, kGrey8In16, kTiny, kRgb, kPlanarRgb, kRgb16});
  for (const char predictor : std::string("1234567")) {
    expectToDecode(std::string("dcmcjpeg +el +fs 1 -ot +sv ") + predictor, "dcmdjpeg",
                   {kSigned16, kRgb});
  }
  expectToDecode("dcmcjpeg +el +sv 4 +pt 3", "dcmdjpeg", {kGrey12});
  expectToDecode("gdcmconv --jpeg", kGdcm, {kGrey8, kGrey12, kRgb});
}

TEST_F(PixelInterop, BaselineJpeg) {
  expectDecodedBy({"dcmdjpeg", kGdcm}, JPEG_BASELINE, {kGrey8, kTiny}, 12);
  expectDecodedBy({"dcmdjpeg"}, JPEG_BASELINE, {kRgb, kPlanarRgb}, 32);
  expectDecodedBy({"dcmdjpeg +cn"}, JPEG_BASELINE, {kYbr422}, 24);
  ASSERT_OK(QX_Set_String_Config_Value(COMPRESSION_RGB_TRANSFORM_FORMAT, "YBR_FULL"));
  expectDecodedBy({"dcmdjpeg", kGdcm}, JPEG_BASELINE, {kRgb}, 12);
  expectToDecode("dcmcjpeg +eb", "dcmdjpeg", {kGrey8}, 1);
  expectToDecode("dcmcjpeg +eb +cr +s4", "dcmdjpeg", {kRgb}, 1);
  // DCMTK interpolates the chrominance that we leave in pairs.
  expectToDecode("dcmcjpeg +eb +s2", "dcmdjpeg +cn", {kPlanarRgb}, 8);
}

/// The samples of a picture of whole pixels placed at the top left of a larger frame, with its
/// last column and row repeated beyond it.
std::string placedInFrame(const std::string& picture, const Image& from, const Image& frame) {
  const size_t pixelSize = static_cast<size_t>(from.samplesPerPixel());
  std::string samples;
  for (int row = 0; row < frame.rows; ++row) {
    const size_t start = std::min(row, from.rows - 1) * from.columns * pixelSize;
    samples += picture.substr(start, from.columns * pixelSize);
    for (int column = from.columns; column < frame.columns; ++column)
      samples += picture.substr(start + (from.columns - 1) * pixelSize, pixelSize);
  }
  return samples;
}

// Small tiles, flat ones and those of odd sizes, in each sampling that dcmcjpeg writes, decode as
// dcmdjpeg decodes them. Some writers of whole-slide images code a tile at the right or bottom
// edge at the size of the part of the image that it holds, smaller than the frame: such a tile
// comes out whole, the picture at the top left and its last column and row repeated.
TEST_F(PixelInterop, JpegTilesDecodeAsDcmdjpegDecodesThem) {
  struct Shape {
    int rows;
    int columns;
    bool isFlat;
  };
  const Shape shapes[] = {{1, 1, true},   {8, 8, true},   {16, 16, true},
                          {13, 55, true}, {17, 9, false}, {24, 38, false}};
  // 4:4:4 as YBR_FULL, 4:2:2 and 4:2:0 as YBR_FULL_422.
  for (const char* sampling : {"+s4", "+s2", "+np"}) {
    for (const auto [rows, columns, isFlat] : shapes) {
      const Image image{"RGB", rows, columns};
      SCOPED_TRACE(testing::Message() << sampling << ": " << image << (isFlat ? ", flat" : ""));
      std::string flat;
      for (int pixel = 0; pixel < rows * columns; ++pixel) flat += "\xF4\x80\x62";
      const int32_t compressed =
          through(std::string("dcmcjpeg +eb ") + sampling, fileWith(image, isFlat ? flat : ""));
      std::string stream = readFirstFrame(compressed).bytes;
      stream.resize(stream.size() + stream.size() % 2);
      // DCMTK interpolates the chrominance that we leave in pairs.
      const int tolerance = isFlat ? 1 : 12;
      const auto decoderFor = [](int32_t ours) {
        return photometricOf(ours) == "YBR_FULL_422" ? "dcmdjpeg +cn" : "dcmdjpeg";
      };

      clearLog();
      const int32_t ours = converted(compressed, EXPLICIT_LITTLE_ENDIAN);
      EXPECT_THAT(logLines(), testing::IsEmpty());
      expectAlike(ours, through(decoderFor(ours), compressed), image, tolerance);

      // The same stream as the last tile of an image of tiles that are larger, and of the other
      // parity across. Only a tile of the size of the image's part in it is placed.
      const Image frame{photometricOf(compressed), rows + 7, columns + 9};
      const int32_t tile = openImage(frame, JPEG_BASELINE);
      ASSERT_OK(setFrame(tile, {stream}));
      ASSERT_OK(QX_Set_Value_From_Int(tile, QX_ATT_TOTAL_PIXEL_MATRIX_ROWS, 2 * frame.rows + rows));
      for (const int across : {columns + 1, columns}) {
        ASSERT_OK(QX_Set_Value_From_Int(tile, QX_ATT_TOTAL_PIXEL_MATRIX_COLUMNS,
                                        2 * frame.columns + across));
        int32_t copy = -1;
        EXPECT_EQ(convert(tile, EXPLICIT_LITTLE_ENDIAN, copy),
                  across == columns ? QX_OK : QX_ERR_CODEC);
      }
      clearLog();
      const int32_t placed = converted(tile, EXPLICIT_LITTLE_ENDIAN);
      EXPECT_THAT(logLines(), testing::IsEmpty());
      Image whole = frame;
      whole.photometric = "RGB";
      const std::string expected =
          placedInFrame(samplesOf(through(decoderFor(placed), compressed), image), image, whole);
      EXPECT_LE(whole.largestError(samplesOf(placed, whole), expected), tolerance);
    }
  }
}

// Y Cb Cr in full, as DCMTK writes it with +cy and in the pydicom test set, becomes RGB. (GDCM
// keeps YBR_FULL, which a native syntax allows too.)
TEST_F(PixelInterop, JpegInYbrFullDecompressesToRgb) {
  const int32_t original = fileWith(kRgb);
  for (const char* encoder :
       {"dcmcjpeg +eb +cy +n1", "dcmcjpeg +ee +cy +n1", "dcmcjpeg +eb +cy +n2"}) {
    SCOPED_TRACE(encoder);
    expectDecodedAlike(through(encoder, original), "dcmdjpeg", 1);
  }
  for (const char* name :
       {"SC_rgb_dcmtk_+eb+cy+n1.dcm", "SC_rgb_dcmtk_+eb+cy+n2.dcm", "SC_rgb_dcmtk_+eb+cy+s4.dcm",
        "SC_rgb_jpeg_dcmtk.dcm", "SC_rgb_small_odd_jpeg.dcm"}) {
    SCOPED_TRACE(name);
    if (std::filesystem::exists(kSamples / name))
      expectDecodedAlike(opened(readFile(kSamples / name)), "dcmdjpeg", 1);
  }
}

// With the shipped settings too, a copy names what its pixels hold, and one made lossy says so;
// the rest of the description is left to UPDATE_GROUP_0028_ON_DUPLICATE.
TEST_F(PixelInterop, ACopyIsLabelledByWhatItsPixelsHold) {
  ASSERT_OK(QX_Set_Bool_Config_Value(UPDATE_GROUP_0028_ON_DUPLICATE, 0));
  struct Case {
    QX_TRANSFER_SYNTAX syntax;
    const char* rgbTransform;
    const char* photometric;
    const char* decompressed;  ///< the label of the copy made native again
    bool isLossy;
    std::vector<std::string> decoders;
    int tolerance;
  };
  const Case cases[] = {
      // GDCM gives Y Cb Cr back, which is not compared here.
      {JPEG_BASELINE, "YBR_FULL_422", "YBR_FULL_422", "YBR_FULL_422", true, {"dcmdjpeg"}, 32},
      {JPEG_EXTENDED_2_4, "YBR_FULL_422", "YBR_FULL_422", "YBR_FULL_422", true, {"dcmdjpeg"}, 32},
      {JPEG_BASELINE, "YBR_FULL", "RGB", "RGB", true, {"dcmdjpeg", kGdcm}, 12},
      {JPEG_2000_LOSSLESS_ONLY, "YBR_FULL_422", "YBR_RCT", "RGB", false, {kGdcm}, 0},
      {JPEG_2000, "YBR_FULL_422", "YBR_ICT", "RGB", true, {kGdcm}, 12},
  };
  // Of even width, as YBR_FULL_422 needs.
  const Image image{"RGB", 37, 52, 8, 8, false, false, 2};
  const int32_t original = fileWith(image);
  for (const Case& test : cases) {
    SCOPED_TRACE(testing::Message() << test.syntax << " from RGB coded as " << test.rgbTransform);
    ASSERT_OK(QX_Set_String_Config_Value(COMPRESSION_RGB_TRANSFORM_FORMAT, test.rgbTransform));
    const int32_t compressed = converted(original, test.syntax);
    EXPECT_EQ(photometricOf(compressed), test.photometric);
    EXPECT_EQ(textOf(compressed, QX_ATT_LOSSY_IMAGE_COMPRESSION), test.isLossy ? "01" : "<4043>");
    EXPECT_EQ(textOf(compressed, QX_ATT_LOSSY_IMAGE_COMPRESSION_METHOD), "<4043>");
    for (const std::string& program : test.decoders) {
      SCOPED_TRACE(program);
      expectAlike(through(program, compressed), original, image, test.tolerance);
    }
    // Made native again, the copy can be compressed once more.
    const int32_t decompressed = converted(compressed, EXPLICIT_LITTLE_ENDIAN);
    EXPECT_EQ(photometricOf(decompressed), test.decompressed);
    converted(decompressed, JPEG_BASELINE);
  }
}

// What others write in YBR_RCT comes back as RGB, with the shipped settings too.
TEST_F(PixelInterop, Jpeg2000InYbrRctDecompressesToRgb) {
  ASSERT_OK(QX_Set_Bool_Config_Value(UPDATE_GROUP_0028_ON_DUPLICATE, 0));
  expectDecodedAlike(through("gdcmconv --j2k", fileWith(kRgb)), kGdcm, 0);
  if (std::filesystem::exists(kSamples / "GDCMJ2K_TextGBR.dcm"))
    expectDecodedAlike(opened(readFile(kSamples / "GDCMJ2K_TextGBR.dcm")), kGdcm, 0);
}

// Lossy JPEG in YBR_FULL_422, ours or DCMTK's, made native again holds whole pixels as dcmdjpeg
// decodes them, and can be compressed once more. Pairs of pixels that share their chrominance
// cannot hold a row of odd width (PS3.3 C.7.6.3.1.2), so such an image becomes RGB, as dcmdjpeg
// gives it; one of even width keeps its pairs, but only where its stream holds them: one that
// halves the chrominance down too, or not at all, also becomes RGB, whatever its label says.
TEST_F(PixelInterop, LossyJpegInYbrFull422DecompressesToWholePixels) {
  ASSERT_OK(QX_Set_Bool_Config_Value(UPDATE_GROUP_0028_ON_DUPLICATE, 0));
  struct Case {
    const char* encoder;  ///< or none for our own compressor
    QX_TRANSFER_SYNTAX syntax;
    int rows;
    int columns;
    int frames;
    const char* photometric;  ///< of the native copy
    const char* decoder;      ///< which gives that colour space
    int tolerance;
    bool isRelabelled = false;  ///< labelled YBR_FULL_422 after the encoder
  };
  const Case cases[] = {
      {nullptr, JPEG_BASELINE, 37, 51, 1, "RGB", "dcmdjpeg", 1},
      {nullptr, JPEG_BASELINE, 36, 51, 2, "RGB", "dcmdjpeg", 1},
      {nullptr, JPEG_EXTENDED_2_4, 37, 51, 1, "RGB", "dcmdjpeg", 1},
      {"dcmcjpeg +eb", JPEG_BASELINE, 37, 51, 1, "RGB", "dcmdjpeg", 1},
      {"dcmcjpeg +ee", JPEG_EXTENDED_2_4, 36, 51, 2, "RGB", "dcmdjpeg", 1},
      // DCMTK interpolates the chrominance that we leave in pairs.
      {nullptr, JPEG_BASELINE, 37, 52, 1, "YBR_FULL_422", "dcmdjpeg +cn", 10},
      {nullptr, JPEG_EXTENDED_2_4, 37, 52, 2, "YBR_FULL_422", "dcmdjpeg +cn", 10},
      {"dcmcjpeg +eb", JPEG_BASELINE, 37, 52, 1, "YBR_FULL_422", "dcmdjpeg +cn", 10},
      // 4:2:0 under the label of 4:2:2, frames told apart by their length alone in the second.
      {"dcmcjpeg +eb +np", JPEG_BASELINE, 37, 52, 1, "RGB", "dcmdjpeg", 1},
      {"dcmcjpeg +ee +np -ot +fs 1", JPEG_EXTENDED_2_4, 36, 52, 2, "RGB", "dcmdjpeg", 1},
      // 4:4:4 under that label.
      {"dcmcjpeg +eb +s4", JPEG_BASELINE, 37, 52, 2, "RGB", "dcmdjpeg", 1, true},
  };
  for (const Case& test : cases) {
    const Image image{"RGB", test.rows, test.columns, 8, 8, false, false, test.frames};
    SCOPED_TRACE(testing::Message() << (test.encoder ? test.encoder : "ours") << ": " << image);
    const int32_t original = fileWith(image);
    const int32_t compressed =
        test.encoder ? through(test.encoder, original) : converted(original, test.syntax);
    if (test.isRelabelled)
      setTexts(compressed, QX_ATT_PHOTOMETRIC_INTERPRETATION, {"YBR_FULL_422"});
    ASSERT_EQ(photometricOf(compressed), "YBR_FULL_422");
    clearLog();
    const int32_t ours = converted(compressed, EXPLICIT_LITTLE_ENDIAN);
    EXPECT_THAT(logLines(), testing::IsEmpty());
    EXPECT_EQ(photometricOf(ours), test.photometric);
    Image copy = image;
    copy.photometric = test.photometric;
    EXPECT_EQ(pixelsOf(ours, copy).size(), copy.frameSize() * copy.frames);
    expectAlike(ours, through(test.decoder, compressed), image, test.tolerance);
    int32_t again = -1;
    EXPECT_OK(convert(ours, test.syntax, again));
  }
}

TEST_F(PixelInterop, ExtendedJpeg) {
  expectDecodedBy({"dcmdjpeg", kGdcm}, JPEG_EXTENDED_2_4, {kGrey8, kGrey10, kGrey12}, 48);
  expectDecodedBy({"dcmdjpeg"}, JPEG_EXTENDED_2_4, {kRgb}, 24);
  expectToDecode("dcmcjpeg +ee +bt +fs 1", "dcmdjpeg", {kGrey12}, 1);
}

#ifdef QUEXON_WITH_CHARLS
TEST_F(PixelInterop, JpegLs) {
  const std::vector<Image> images{kGrey8, kGrey12, kSigned12, kSigned16, kTiny, kRgb, kPlanarRgb};
  expectDecodedBy({"dcmdjpls", kGdcm}, JPEG_LS_LOSSLESS, images);
  // Signed samples are first moved away from their limits.
  expectDecodedBy({"dcmdjpls"}, JPEG_LS_LOSSY, images, 20);
  for (const char* interleave : {"+il", "+is", "+in"}) {
    expectToDecode(std::string("dcmcjpls +fs 1 -ot ") + interleave, "dcmdjpls", {kRgb});
  }
  expectToDecode("dcmcjpls +en", "dcmdjpls", {kGrey12});
  expectToDecode("gdcmconv --jpegls", kGdcm, {kSigned12, kSigned16});
}
#endif

TEST_F(PixelInterop, Jpeg2000) {
  const std::vector<Image> images{kGrey8, kGrey12, kSigned12, kSigned16, kTiny, kRgb, kPlanarRgb};
  expectDecodedBy({kGdcm}, JPEG_2000_LOSSLESS_ONLY, images);
  expectDecodedBy({kGdcm}, JPEG_2000, images, 12);
  expectToDecode("gdcmconv --j2k", kGdcm, {kGrey12, kSigned16, kRgb});
  expectToDecode("gdcmconv --j2k --lossy -q 40", kGdcm, {kGrey8});
}

// A copy in a compressed syntax holds the image's JPEG icons native, or with
// DUPLICATE_ENCAPSULATED_ICON in its own syntax, which keeps them as they are when it is theirs.
TEST_F(PixelInterop, IconsOfACompressedCopyFollowTheSetting) {
  runProgram(script("example_images.py") + " icons native.dcm jpeg.dcm broken.dcm");
  const int32_t source = opened(readFile("jpeg.dcm"));
  ASSERT_OK(QX_Register_Compression_Callbacks(source, nullptr, QX_Standard_Decompressor));
  const auto iconOf = [](int32_t id) {
    return bytesOf(itemsOf(id, QX_ATT_ICON_IMAGE_SEQUENCE).at(0), QX_ATT_PIXEL_DATA);
  };
  const int32_t native = opened(readFile("native.dcm"));
  for (const bool keepsThem : {false, true}) {
    ASSERT_OK(QX_Set_Bool_Config_Value(DUPLICATE_ENCAPSULATED_ICON, keepsThem));
    int32_t copy = -1;
    ASSERT_OK(QX_Duplicate_Message(source, &copy, JPEG_LOSSLESS_HIER_14, QX_Standard_Compressor,
                                   nullptr));
    EXPECT_EQ(iconOf(copy), iconOf(keepsThem ? source : native)) << keepsThem;
    writeFile("copy.dcm", written(copy));
    runProgram("dcmdump -q copy.dcm");
  }
}

}  // namespace
}  // namespace quexon::test
