// The exported codecs, called as the value layer calls them. tests/interop shows that other
// software agrees with what they write.
#include <fstream>
#include <random>
#include <sstream>

#include "support/images.h"
#include "support/paths.h"

namespace quexon::test {
namespace {

using namespace std::string_literals;

#ifdef QUEXON_WITH_CHARLS
// A constant rather than further #ifdefs, so that the JPEG-LS cases compile in both builds and the
// tests decide at run time whether to skip them.
constexpr bool kHasJpegLs = true;
#else
constexpr bool kHasJpegLs = false;
#endif

struct Coded {
  QXStatus status = QX_OK;
  std::string bytes;
};

/// Gives a codec one frame, and releases it.
Coded run(CompressionFn codec, int32_t id, const std::vector<std::string>& pieces,
          bool marksLast = true) {
  // Calls the codec once for each piece: the first call is marked as the first, and the last one
  // as the last unless marksLast is false. A failing piece ends the loop, so bytes then holds what
  // came out up to there.
  Coded coded;
  void* context = nullptr;
  for (size_t index = 0; index < pieces.size() && coded.status == QX_OK; ++index) {
    std::string piece = pieces[index];
    uint32_t length = 0;
    void* output = nullptr;
    coded.status = codec(id, &context, static_cast<uint32_t>(piece.size()), piece.data(), &length,
                         &output, index == 0, marksLast && index + 1 == pieces.size(), 0);
    if (length > 0) coded.bytes.append(static_cast<char*>(output), length);
  }
  // The final 1 asks for release, for which input and output pointers may be null. It is done
  // after a failure too; the context is still null if the codec never made one.
  if (context) {
    EXPECT_OK(codec(id, &context, 0, nullptr, nullptr, nullptr, 0, 0, 1));
  }
  return coded;
}

/// An image in a syntax, with the codecs of that syntax.
struct Subject {
  Subject(const Image& what, QX_TRANSFER_SYNTAX syntax)
      : image(what),
        id(openImage(what, syntax)),
        compressor(syntax == RLE ? QX_RLE_Compressor : QX_Standard_Compressor),
        decompressor(syntax == RLE ? QX_RLE_Decompressor : QX_Standard_Decompressor) {}

  Coded compress(const std::vector<std::string>& pieces) const {
    return run(compressor, id, pieces);
  }
  Coded decompress(const std::string& stream) const { return run(decompressor, id, {stream}); }
  std::string stream() const { return compress({image.pixels()}).bytes; }

  Image image;
  int32_t id;
  CompressionFn compressor;
  CompressionFn decompressor;
};

using Codecs = LibraryTest;

struct Process {
  QX_TRANSFER_SYNTAX syntax;
  Image image;
  int tolerance = 0;
};

class EveryProcess : public LibraryTest, public testing::WithParamInterface<Process> {
 protected:
  void SetUp() override {
    // Skipping before the base SetUp leaves the library untouched, and the test body does not run.
    if (GetParam().syntax == JPEG_LS_LOSSLESS && !kHasJpegLs) GTEST_SKIP();
    LibraryTest::SetUp();
  }
};

// Odd sizes such as 9 by 11 and depths such as 10 bits stored in 16 catch rounding to whole blocks
// or bytes. YBR_FULL_422 has 12 columns because two neighbouring pixels share their colour
// samples.
INSTANTIATE_TEST_SUITE_P(
    , EveryProcess,
    testing::Values(Process{RLE, {"RGB", 9, 11, 16}},
                    Process{JPEG_BASELINE, {"YBR_FULL_422", 9, 12}, 12},
                    Process{JPEG_EXTENDED_2_4, {"MONOCHROME2", 9, 11, 16, 10}, 40},
                    Process{JPEG_LOSSLESS_HIER_14, {"RGB", 9, 11, 8, 8, false, true}},
                    Process{JPEG_LS_LOSSLESS, {"MONOCHROME2", 9, 11, 16, 7}},
                    Process{JPEG_2000, {"MONOCHROME1", 9, 11, 16, 12, true}}));

TEST_P(EveryProcess, TakesPiecesOfAnySize) {
  const Subject subject(GetParam().image, GetParam().syntax);
  const std::string pixels = subject.image.pixels();
  const std::string stream = subject.stream();
  // Fragments of encapsulated pixel data must have an even length, so a codec pads its stream.
  EXPECT_EQ(stream.size() % 2, 0U);
  const std::string decoded = subject.decompress(stream).bytes;
  EXPECT_LE(subject.image.largestError(decoded, pixels), GetParam().tolerance);

  for (const int allowsFragments : {1, 0}) {
    ASSERT_OK(QX_Set_Bool_Config_Value(COMPRESSION_ALLOW_FRAGS, allowsFragments));
    // A row of 11 samples of 16 bits has 22 bytes, so pieces of 6 end in the middle of rows. The
    // empty piece added after them carries the last-piece mark with no data.
    std::vector<std::string> pieces = cut(pixels, 6);
    pieces.emplace_back();
    EXPECT_EQ(subject.compress(pieces).bytes, stream);
  }
  // The end of the frame is found without isLast, and padding after it brings no second frame.
  for (const size_t size : {1, 30, 1000}) {
    // Pieces of 1 byte split each marker and header field across calls. Nothing is marked as last,
    // and the two null bytes after the stream must change neither status nor pixels.
    const Coded coded = run(subject.decompressor, subject.id, cut(stream + "\0\0"s, size), false);
    EXPECT_OK(coded.status);
    EXPECT_EQ(coded.bytes, decoded);
  }
}

TEST_P(EveryProcess, NeverGivesWrongPixelsForACutFrame) {
  const Subject subject(GetParam().image, GetParam().syntax);
  const std::string stream = subject.stream();
  const std::string decoded = subject.decompress(stream).bytes;
  for (size_t length = 0; length < stream.size(); ++length) {
    const Coded coded = subject.decompress(stream.substr(0, length));
    if (coded.status == QX_OK) {
      // Success is allowed with at most 3 bytes missing: the two of an end marker and one of
      // padding hold no pixels.
      EXPECT_GE(length + 3, stream.size());
      EXPECT_EQ(coded.bytes, decoded);
    } else {
      EXPECT_EQ(coded.status,
                GetParam().syntax == RLE ? QX_ERR_CALLBACK_FAILED : QX_ERR_REQUEST_NOT_MET)
          << length;
    }
  }
  // The next frame follows, as it does without an offset table, wherever the pieces split it.
  for (size_t length = 2; length + 4 < stream.size(); length += 2) {
    // At least 5 bytes are missing from the first frame, more than the loop above forgives, and
    // its length is even, as that of a fragment is. The pieces break at the join, nowhere, and 5
    // bytes into the second frame.
    const std::string twoFrames = stream.substr(0, length) + stream;
    for (const auto& pieces :
         {std::vector{stream.substr(0, length), stream}, {twoFrames}, cut(twoFrames, length + 5)}) {
      EXPECT_NE(run(subject.decompressor, subject.id, pieces).status, QX_OK) << length;
    }
  }
  // Bytes that are missing from the middle.
  const Coded holed = subject.decompress(std::string(stream).erase(stream.size() - 20, 12));
  // The 12 bytes end 8 bytes before the end of the stream, so its end marker is still there and
  // the gap alone has to give it away.
  EXPECT_NE(holed.status, QX_OK);
}

TEST_P(EveryProcess, RefusesTheWrongNumberOfPixels) {
  const bool isRle = GetParam().syntax == RLE;
  const Subject subject(GetParam().image, GetParam().syntax);
  const std::string pixels = subject.image.pixels();
  // First 4 bytes too few, then more than two whole frames. The statuses of the compressors are
  // the reverse of those that the decompressors give below.
  for (const std::string& wrong : {pixels.substr(4), pixels + pixels + "more"}) {
    EXPECT_EQ(subject.compress({wrong}).status,
              isRle ? QX_ERR_REQUEST_NOT_MET : QX_ERR_CALLBACK_FAILED);
  }
  const std::string stream = subject.stream();
  ASSERT_OK(QX_Set_Value_From_Int(subject.id, QX_ATT_ROWS, subject.image.rows + 1));
  EXPECT_EQ(subject.decompress(stream).status,
            isRle ? QX_ERR_CALLBACK_FAILED : QX_ERR_REQUEST_NOT_MET);
  // An RLE stream holds no rows or columns to compare, so the case of fewer rows is left to the
  // other processes.
  if (isRle) return;
  ASSERT_OK(QX_Set_Value_From_Int(subject.id, QX_ATT_ROWS, subject.image.rows - 1));
  EXPECT_EQ(subject.decompress(stream).status, QX_ERR_REQUEST_NOT_MET);
}

/// The top left of each plane of a frame: rows and columns of the picture.
std::string topLeft(const std::string& frame, const Image& whole, const Image& picture) {
  const size_t planes = whole.isPlanar ? 3 : 1;
  // Bytes of one pixel within one plane. A planar RGB frame of 12 by 15 at 8 bits has 540 bytes:
  // three planes of 180 and a pixel size of 1. For YBR_FULL_422 it comes to 2.
  const size_t pixelSize = whole.frameSize() / planes / whole.rows / whole.columns;
  const size_t planeSize = whole.frameSize() / planes;
  std::string corner;
  for (size_t plane = 0; plane < planes; ++plane) {
    for (int row = 0; row < picture.rows; ++row) {
      corner += frame.substr(plane * planeSize + row * whole.columns * pixelSize,
                             picture.columns * pixelSize);
    }
  }
  return corner;
}

// Some writers of tiled images code a tile at the right and bottom edges at the size of the
// image's part in it: each process decodes it into the top left of its frame. A stream of any
// other size is refused.
TEST_P(EveryProcess, PlacesAnEdgeTileInItsFrame) {
  if (GetParam().syntax == RLE) GTEST_SKIP() << "its segments say nothing of the size";
  const Subject subject(GetParam().image, GetParam().syntax);
  const std::string stream = subject.stream();
  const std::string picture = subject.decompress(stream).bytes;
  Image whole = subject.image;
  whole.rows += 3;
  whole.columns += 4;
  const Subject tile(whole, GetParam().syntax);
  // Makes two rows of tiles, of which the lower has as many rows left as the picture.
  ASSERT_OK(QX_Set_Value_From_Int(tile.id, QX_ATT_TOTAL_PIXEL_MATRIX_ROWS,
                                  whole.rows + subject.image.rows));
  for (const int extra : {1, 0}) {
    // Makes three columns of tiles. With a picture of 11 columns and tiles of 15, a total of 41
    // leaves 41 - 30 = 11 for the last and fits; 42 leaves 12, and the stream must be refused.
    ASSERT_OK(QX_Set_Value_From_Int(tile.id, QX_ATT_TOTAL_PIXEL_MATRIX_COLUMNS,
                                    2 * whole.columns + subject.image.columns + extra));
    const Coded placed = tile.decompress(stream);
    if (extra != 0) {
      EXPECT_EQ(placed.status, QX_ERR_REQUEST_NOT_MET);
      continue;
    }
    ASSERT_OK(placed.status);
    ASSERT_EQ(placed.bytes.size(), whole.frameSize());
    EXPECT_EQ(topLeft(placed.bytes, whole, subject.image), picture);
  }
}

TEST_P(EveryProcess, ChecksItsPointersAndStartsOverOnALiveContext) {
  const Subject subject(GetParam().image, GetParam().syntax);
  for (const CompressionFn codec : {subject.compressor, subject.decompressor}) {
    void* context = nullptr;
    char input[2] = {};
    uint32_t length = 0;
    void* output = nullptr;
    const int32_t id = subject.id;
    // The calls that must fail, in turn: a release and a continuation with no context, input that
    // is null though its length is 2, no place for the context, and no place for the output.
    EXPECT_EQ(codec(id, &context, 0, nullptr, &length, &output, 0, 0, 1), QX_ERR_CALLBACK_FAILED);
    EXPECT_EQ(codec(id, &context, 2, input, &length, &output, 0, 0, 0), QX_ERR_CALLBACK_FAILED);
    clearLog();
    EXPECT_EQ(codec(id, &context, 2, nullptr, &length, &output, 1, 0, 0), QX_ERR_CALLBACK_FAILED);
    EXPECT_THAT(logLines(), HasLine("Invalid input data buffer"));
    EXPECT_EQ(codec(id, nullptr, 2, input, &length, &output, 1, 0, 0), QX_ERR_CALLBACK_FAILED);
    EXPECT_EQ(codec(id, &context, 2, input, nullptr, nullptr, 1, 0, 0), QX_ERR_CALLBACK_FAILED);

    // Starting twice on one context must not add to the memory in use, so the second start has to
    // free or reuse what the first one held.
    uint64_t held[2] = {};
    for (uint64_t& bytes : held) {
      EXPECT_OK(codec(id, &context, 2, input, &length, &output, 1, 0, 0));
      QXI_Memory_Usage(nullptr, nullptr, &bytes);
    }
    EXPECT_EQ(held[0], held[1]);
    EXPECT_OK(codec(id, &context, 0, nullptr, nullptr, nullptr, 0, 0, 1));
    EXPECT_EQ(context, nullptr);
  }
}

TEST_F(Codecs, LosslessMeansEveryByteEvenOfNoiseAndUnusedBits) {
  std::mt19937 random(1);
  for (const auto syntax :
       {RLE, JPEG_LOSSLESS_HIER_14, JPEG_LS_LOSSLESS, JPEG_2000_LOSSLESS_ONLY}) {
    if (syntax == JPEG_LS_LOSSLESS && !kHasJpegLs) continue;
    for (const Image& image :
         {Image{"MONOCHROME2", 90, 70, 16}, Image{"MONOCHROME2", 40, 9, 16, 12},
          Image{"MONOCHROME2", 33, 1, 8, 2}, Image{"RGB", 1, 1}}) {
      // The noise also fills the bits above bitsStored, such as the upper 4 of a 12-bit sample in
      // 16 bits, and these must come back as well.
      std::string noise(image.frameSize(), '\0');
      for (char& byte : noise) byte = static_cast<char>(random());
      // The largest difference that there is.
      if (image.bitsAllocated == 16) noise.replace(0, 4, "\0\0\0\x80"s);
      const Subject subject(image, syntax);
      EXPECT_EQ(subject.decompress(subject.compress({noise}).bytes).bytes, noise)
          << syntax << " " << image;
    }
  }
}

/// An image whose samples come of integers alone, so that every platform has the same ones.
std::string integerPixels(const Image& image) {
  const size_t sampleSize = image.bitsAllocated / 8;
  const uint32_t mask = (1U << image.bitsStored) - 1;
  std::string bytes;
  for (uint32_t index = 0; index < image.frameSize() / sampleSize; ++index) {
    // For index 4 this is 1 * 23 + 1 * 101 + 2 * 5 = 134: a ramp in steps of 23, an offset by the
    // position in each group of three, and a small ripple. The mask keeps it within the bits
    // stored.
    const uint32_t sample = (index / 3 * 23 + index % 3 * 101 + index * index % 7 * 5) & mask;
    bytes += u32(sample).substr(0, sampleSize);
  }
  return bytes;
}

std::string fromHex(const std::string& hex) {
  std::string bytes;
  for (size_t at = 0; at + 1 < hex.size(); at += 2) {
    bytes += static_cast<char>(std::stoi(hex.substr(at, 2), nullptr, 16));
  }
  return bytes;
}

TEST_F(Codecs, JpegLsWritesTheSameStreamsOnEveryPlatform) {
  if (!kHasJpegLs) GTEST_SKIP();
  // What the library writes on Linux, where tests/interop has other decoders read its JPEG-LS:
  // each DLL writes the same bytes, and reads back what they hold.
  const struct {
    QX_TRANSFER_SYNTAX syntax;
    Image image;
    const char* hex;
  } cases[] = {
      {JPEG_LS_LOSSLESS,
       {"MONOCHROME2", 6, 7, 16, 12},
       "FFD8FFF7000B0C0006000701011100FFDA000801010000000085319CFC125BA218330A809052320C"
       "E0CA512AC8F2C15C4695DFC459C0B4224D41068832130431789B1464B27C832914440960FFD9"},
      {JPEG_LS_LOSSLESS,
       {"RGB", 3, 4},
       "FFD8FFF70011080003000403011100021100031100FFDA000C030100020003000002004000003A68"
       "600018001CDFF9DC22D59800000EF800000DB9382002810000870381800280074101F80000077D00"
       "006944800000346C80062568FFD9"},
      {JPEG_LS_LOSSY,
       {"MONOCHROME2", 6, 7},
       "FFD8FFF7000B080006000701011100FFDA00080101000A0000830651AFC0C10303022032A156C039"
       "826C036898B096D10B446D4B48FFD900"},
      {JPEG_LS_LOSSY,
       {"MONOCHROME2", 5, 4, 16, 16, true},
       "FFD8FFF7000B100005000401011100FFF8000D01FFFF00300075015A0040FFDA00080101000A0000"
       "A4CBA532654933309D22EAA54FB2552AC0FFD900"},
      {JPEG_LS_LOSSY,
       {"RGB", 3, 4, 8, 8, false, true},
       "FFD8FFF70011080003000403011100021100031100FFDA000C030100020003000A02004009410C54"
       "B434BE8101018103678220303608D6ACC234F08B48FFD900"},
  };
  for (const auto& [syntax, image, hex] : cases) {
    SCOPED_TRACE(testing::Message() << syntax << " " << image);
    const Subject subject(image, syntax);
    const std::string pixels = integerPixels(image);
    const std::string stream = fromHex(hex);
    EXPECT_EQ(subject.compress({pixels}).bytes, stream);
    // The expected stream is what gets decoded, not the one just written, so that each direction
    // is tested by itself.
    const Coded decoded = subject.decompress(stream);
    ASSERT_OK(decoded.status);
    EXPECT_LE(image.largestError(decoded.bytes, pixels), syntax == JPEG_LS_LOSSY ? 10 : 0);
  }
}

// The codecs must refuse because of the object's attributes and name the reason in the log. The
// RGB image of 65535 by 65535, for one, would need 12,884,508,675 bytes, more than a 32-bit length
// can hold.
TEST_F(Codecs, RefuseImagesThatTheirProcessCannotCode) {
  const struct {
    QX_TRANSFER_SYNTAX syntax;
    Image image;
    const char* line;
  } cases[] = {
      {RLE, {"YBR_FULL_422"}, "RLE requires 1 or 3 full samples"},
      {RLE, {"YBR_RCT"}, "Message must be MONOCHROME, RGB, YBR_FULL or PALETTE COLOR for RLE"},
      {RLE, {.bitsAllocated = 32}, "QX_ATT_BITS_ALLOCATED, and must be 8 or 16"},
      {RLE, {"RGB", 65535, 65535}, "Invalid frame size"},
      {JPEG_BASELINE, {.columns = 0}, "Invalid frame size"},
      // Only the JPEG decompressor takes YBR_FULL, which it gives as RGB.
      {JPEG_2000, {"YBR_FULL"}, "Message must be MONOCHROME, RGB, YBR_ICT, YBR_RCT, or"},
      {JPEG_BASELINE, {.bitsAllocated = 16}, "BASELINE"},
      {JPEG_EXTENDED_2_4, {.bitsAllocated = 16}, "EXTENDED_2_4"},
      {JPEG_EXTENDED_2_4, {.bitsStored = 12}, "Pegasus Error bad bit count"},
      {JPEG_LOSSLESS_HIER_14, {.bitsStored = 1}, "LOSSLESS requires bits stored between 2 and 16"},
      {JPEG_LOSSLESS_HIER_14, {"YBR_FULL_422"}, "LOSSLESS YBR_FULL_422 not supported"},
      {JPEG_2000,
       {"RGB", 2, 2, 16},
       "JPEG_2000 RGB requires 3 samples per pixel, 8 bits allocated"},
      {JPEG_LS_LOSSY, {"YBR_RCT"}, kHasJpegLs ? "Unsupported photometric" : "failed to load"},
      {JPEG_LOSSLESS_NON_HIER_14, {}, "Transfer syntax unsupported by QX_Standard_"},
  };
  for (const auto& [syntax, image, line] : cases) {
    const Subject subject(image, syntax);
    for (const CompressionFn codec : {subject.compressor, subject.decompressor}) {
      clearLog();
      EXPECT_EQ(run(codec, subject.id, {"ab"}).status, QX_ERR_CALLBACK_FAILED);
      EXPECT_THAT(logLines(), HasLine(line));
    }
  }
}

TEST_F(Codecs, RleHasTheLayoutOfTheStandard) {
  // An RLE header is 64 bytes, 16 words: the number of segments, then their offsets, with zeros
  // for those unused. The first segment therefore starts at 64.
  const auto rleHeader = [](std::vector<uint32_t> words) {
    words.resize(16);
    return numbers(words);
  };
  // 0xFE repeats the next byte 257 - 254 = 3 times, and 2 copies the 3 bytes that follow it. The
  // fourth 4 is outside the run because runs end with their row.
  EXPECT_EQ(Subject({}, RLE).compress({"\4\4\4\4\1\2"}).bytes,
            rleHeader({1, 64}) + "\xFE\4\2\4\1\2");
  // Each byte of a sample has a segment of its own, the high byte first, so rR becomes R and then
  // r. A control byte of 0 copies one byte, which makes each segment 2 bytes long.
  const Subject colour({"RGB", 1, 1, 16}, RLE);
  EXPECT_EQ(colour.compress({"rRgGbB"}).bytes,
            rleHeader({6, 64, 66, 68, 70, 72, 74}) + "\0R\0r\0G\0g\0B\0b"s);

  const Subject words({.rows = 1, .columns = 2, .bitsAllocated = 16}, RLE);
  // The decompressor goes by the offsets and so steps over the dots at 64 and 70. 0x80 does
  // nothing, 1 copies A and B as the high bytes, and 0xFF gives z twice as the low ones.
  EXPECT_EQ(words.decompress(rleHeader({2, 66, 72}) + "..\x80\1AB..\xFFz").bytes, "zAzB");
  // The image has two pixels of 16 bits, so a whole frame is two segments of 2 bytes each. The
  // cases break that with 16 segments, offsets out of order, a second segment inside the first
  // one's run, a run of 3 bytes, a first segment of 1 byte, and a missing last byte.
  const std::pair<std::string, const char*> broken[] = {
      {rleHeader({16, 64, 68}) + "\1AB.\1ab.", "RLE header invalid"},
      {rleHeader({2, 68, 64}) + "\1AB.\1ab.", "RLE header invalid"},
      {rleHeader({2, 64, 66}) + "\1AB.\1ab.", "RLE run crosses RLE segment boundary"},
      {rleHeader({2, 64, 68}) + "\2ABC\1ab.", "RLE run crosses frame boundary"},
      {rleHeader({2, 64, 66}) + "\0A\1ab."s, "RLE frame incomplete"},
      {rleHeader({2, 64, 68}) + "\1AB.\1a", "RLE run incomplete"},
  };
  for (const auto& [stream, line] : broken) {
    clearLog();
    EXPECT_EQ(words.decompress(stream).status, QX_ERR_CALLBACK_FAILED);
    EXPECT_THAT(logLines(), HasLine(line));
  }
}

// What looks like the header of another frame where the frame's own header has stray bytes, and
// runs on in the fragment past the frame's last run, is refused wherever the storage cuts the
// bytes: the pieces after that run are looked at too.
TEST_F(Codecs, RleJudgesAHeaderThatRunsPastTheFrameAlikeForEveryCut) {
  const Subject words({.rows = 1, .columns = 2, .bitsAllocated = 16}, RLE);
  // Two segments of literal zeros, which the stray header's bytes cover too.
  std::string stream =
      numbers({2, 64, 68}) + std::string(28, '\0') + numbers({2, 64}) + std::string(24, '\0');
  // The frame is 72 bytes long. The stray header begins at byte 40 and needs 64, so it reaches to
  // 104; the 40 zeros added next bring the stream to 112.
  const size_t frameEnd = stream.size();
  stream += std::string(40, '\0');
  for (const auto& pieces : {std::vector{stream},
                             {stream.substr(0, frameEnd + 2), stream.substr(frameEnd + 2)},
                             cut(stream, 7)}) {
    EXPECT_EQ(run(words.decompressor, words.id, pieces, false).status, QX_ERR_CALLBACK_FAILED)
        << pieces.size();
  }
  // Without those bytes, the stray header is cut short, and the frame is whole.
  EXPECT_OK(run(words.decompressor, words.id, {stream.substr(0, frameEnd)}, false).status);
}

TEST_F(Codecs, LosslessJpegFollowsRestartMarkersAndSeparateScans) {
  // The codes 0 and 10 stand for differences of no bits and of one. A row is +1, 0 from 128.
  const std::string start = "\xFF\xD8\xFF\xC4\0\x15\0\1\1"s + std::string(14, '\0') + "\0\1"s +
                            "\xFF\xC3\0\x11\x08\0\2\0\2\3\1\x11\0\2\x11\0\3\x11\0"s +
                            "\xFF\xDD\0\4\0\2"s;
  // One scan codes one component. The restart interval of 2 pixels is one row of this image, so
  // intervals holds two rows with a marker between them.
  const auto scan = [](char component, const std::string& intervals) {
    return "\xFF\xDA\0\x08\1"s + component + "\0\2\0\0"s + intervals;
  };
  // 0xAF is the bits 10 1 0 and four filler bits: a difference of one bit, +1, and then none. From
  // 128 the row is 129, 129. 0x8F differs in the third bit, which makes the difference -1 and the
  // row 127, 127.
  const std::string up = "\xAF";
  const std::string down = "\x8F";
  // The components come in the order 3, 1, 2, so the decoder has to go by the number in the scan
  // header.
  const std::string scans = scan(3, up + "\xFF\xD0" + up) + scan(1, down + "\xFF\xD0" + up);
  const Subject subject({"RGB", 2, 2}, JPEG_LOSSLESS_HIER_14);
  const auto decode = [&](const std::string& last) {
    return subject.decompress(start + scans + last + "\xFF\xD9");
  };
  // 0x3F starts with two codes 0, a row of 128, 128. The first pixel takes 127 from component 1,
  // 128 from component 2 and 129 from component 3: 7F 80 81.
  EXPECT_EQ(decode(scan(2, "\x3F\xFF\xD0" + down)).bytes,
            "\x7F\x80\x81\x7F\x80\x81\x81\x7F\x81\x81\x7F\x81");
  // A restart marker out of sequence, a missing interval, component 1 twice, stray bytes before a
  // marker, and a missing third scan.
  for (const std::string& wrong :
       {scan(2, up + "\xFF\xD1" + up), scan(2, up), scan(1, up + "\xFF\xD0" + up),
        scan(2, up + "more\xFF\xD0" + up), ""s}) {
    EXPECT_EQ(decode(wrong).status, QX_ERR_CALLBACK_FAILED);
  }
}

TEST_F(Codecs, ABadEndOfLosslessJpegIsJudgedAsConfigured) {
  const Subject subject({}, JPEG_LOSSLESS_HIER_14);
  std::string stream = subject.stream();
  stream.replace(stream.rfind("\xFF\xD9"), 2, "??");
  // While the setting is untouched the damaged end is logged and the pixels are given. Set to 1 it
  // is passed over silently, and set to 0 it makes the frame fail.
  EXPECT_EQ(subject.decompress(stream).bytes, subject.image.pixels());
  EXPECT_THAT(logLines(), HasLine("JPEG EOI marker may be bad."));
  clearLog();
  ASSERT_OK(QX_Set_Int_Config_Value(IGNORE_JPEG_BAD_SUFFIX, 1));
  EXPECT_OK(subject.decompress(stream).status);
  EXPECT_THAT(logLines(), testing::IsEmpty());
  ASSERT_OK(QX_Set_Int_Config_Value(IGNORE_JPEG_BAD_SUFFIX, 0));
  EXPECT_EQ(subject.decompress(stream).status, QX_ERR_CALLBACK_FAILED);
}

TEST_F(Codecs, QualitySettingsTradeSizeForError) {
  ASSERT_OK(QX_Set_Bool_Config_Value(COMPRESSION_WHEN_J2K_USE_LOSSY, 1));
  const Image image{.rows = 96, .columns = 96};
  const auto measure = [&](QX_TRANSFER_SYNTAX syntax, QX_INT_KEY key, int32_t value) {
    EXPECT_OK(QX_Set_Int_Config_Value(key, value));
    const Subject subject(image, syntax);
    const std::string stream = subject.stream();
    return std::pair(stream.size(),
                     image.largestError(subject.decompress(stream).bytes, image.pixels()));
  };
  const auto expectTrade = [&](QX_TRANSFER_SYNTAX syntax, QX_INT_KEY key, int32_t best,
                               int32_t worst) {
    const auto [largeSize, smallError] = measure(syntax, key, best);
    const auto [smallSize, largeError] = measure(syntax, key, worst);
    EXPECT_GT(largeSize, smallSize);
    EXPECT_LE(smallError, 5);
    EXPECT_GT(largeError, smallError);
    return smallSize;
  };
  expectTrade(JPEG_BASELINE, COMPRESSION_LUM_FACTOR, 0, 255);
  expectTrade(JPEG_2000, COMPRESSION_J2K_LOSSY_QUALITY, 1, 10);
  ASSERT_OK(QX_Set_Bool_Config_Value(COMPRESSION_J2K_LOSSY_USE_QUALITY, 0));
  // A ratio of 30 brings the 9216 bytes of the image down to about 307, and the stream may miss
  // that by 40.
  EXPECT_NEAR(expectTrade(JPEG_2000, COMPRESSION_J2K_LOSSY_RATIO, 0, 30), 96 * 96 / 30, 40);
}

TEST_F(Codecs, SignsThatAStreamLacksAreExtendedUnlessTolerated) {
  // The stream is made from unsigned pixels. In 12 bits 0x0FFE is 4094, but read as signed it is
  // -2, which in 16 bits is 0xFFFE.
  const std::string stream =
      Subject({"MONOCHROME2", 1, 1, 16, 12}, JPEG_2000).compress({"\xFE\x0F"}).bytes;
  const Subject subject({"MONOCHROME2", 1, 1, 16, 12, true}, JPEG_2000);
  EXPECT_EQ(subject.decompress(stream).bytes, "\xFE\xFF");
  // The compressor takes no notice of the 4 bits above the 12 stored, so both forms of -2 give one
  // stream.
  EXPECT_EQ(subject.compress({"\xFE\x0F"}).bytes, subject.compress({"\xFE\xFF"}).bytes);
  ASSERT_OK(QX_Set_Bool_Config_Value(COMPRESSION_J2K_SIGNED_TOLERANCE, 1));
  EXPECT_EQ(subject.decompress(stream).bytes, "\xFE\x0F");
}

TEST_F(Codecs, AJpeg2000FrameMustHaveAllItsTiles) {
  const Subject subject({.rows = 8, .columns = 8}, JPEG_2000);
  std::string stream = subject.stream();
  stream[15] = 16;  // the height of the image, but not that of a tile
  // The object now agrees with the changed height, so that the missing tiles are the reason to
  // refuse, not the size.
  ASSERT_OK(QX_Set_Value_From_Int(subject.id, QX_ATT_ROWS, 16));
  EXPECT_EQ(subject.decompress(stream).status, QX_ERR_CALLBACK_FAILED);
}

TEST_F(Codecs, DecompressedPixelsAreInThePlanarConfigurationOfTheObject) {
  // The stream comes from an object whose pixels are interleaved; the object that decodes it is
  // planar, so its own attribute decides the order.
  const std::string stream = Subject({"RGB", 1, 2}, JPEG_2000).compress({"rgbRGB"}).bytes;
  EXPECT_EQ(Subject({"RGB", 1, 2, 8, 8, false, true}, JPEG_2000).decompress(stream).bytes,
            "rRgGbB");
}

TEST_F(Codecs, TheHeaderQueryCorrectsRowsAndColumns) {
  ASSERT_OK(QX_Set_Bool_Config_Value(CREATE_OFFSET_TABLE, 0));
  const Image image{.rows = 4, .columns = 6, .frames = 2};
  for (const auto syntax : {JPEG_LOSSLESS_HIER_14, JPEG_2000}) {
    const int32_t id = converted(openNativeImage(image), syntax);
    // The streams say 4 rows and the object now says 5. Without the header query the frame is
    // refused; with it the converted copy gets the 4 rows of the stream.
    ASSERT_OK(QX_Set_Value_From_Int(id, QX_ATT_ROWS, 5));
    ASSERT_OK(QX_Set_Bool_Config_Value(COMPRESSION_USE_HEADER_QUERY, 0));
    EXPECT_EQ(readFrame(id, 0).status, QX_ERR_CODEC);
    ASSERT_OK(QX_Set_Bool_Config_Value(COMPRESSION_USE_HEADER_QUERY, 1));
    const int32_t copy = converted(id, EXPLICIT_LITTLE_ENDIAN);
    EXPECT_EQ(pixelsOf(copy, image), image.pixels());
    EXPECT_EQ(textOf(copy, QX_ATT_ROWS), "4");
  }
  EXPECT_THAT(logLines(), HasLine("QX_ATT_ROWS [5] differs from BITMAPINFOHEADER [4], corrected"));

  // Each reader words a missing syntax its own way.
  const int32_t bare = converted(openNativeImage(image), JPEG_2000);
  ASSERT_OK(readFrame(bare, 0).status);
  ASSERT_OK(QX_Reset_Message_Transfer_Syntax(bare));
  EXPECT_EQ(run(QX_Standard_Compressor, bare, {image.pixels()}).status, QX_ERR_TAG);
  EXPECT_THAT(logLines(), HasLine("Error getting tag 0x00020010"));
  EXPECT_THAT(logLines(), HasLine("error getting tag 0x00020010"));

  // The first item is the empty offset table. The second holds no JPEG, which makes the query
  // fail, but that is logged and the frame is still given.
  EXPECT_OK(readFrame(openImage({}, JPEG_BASELINE, {item("") + item("no JPEG.")}), 0).status);
  EXPECT_THAT(logLines(), HasLine("QXI_QueryEncapsulatedData returned an error"));
}

/// A row of data/transfer_syntaxes.tsv, from which docs/supported.md is made.
struct SyntaxRow {
  int value = 0;
  std::string uid;
  std::string pixels;
};

std::vector<SyntaxRow> syntaxTable() {
  std::ifstream file(sourceDir() / "data" / "transfer_syntaxes.tsv");
  std::vector<SyntaxRow> rows;
  std::string line;
  bool heading = true;
  while (std::getline(file, line)) {
    // The exchange is reached only for a line that is neither empty nor a comment, so the first
    // such line is dropped as the heading and later ones are kept.
    if (line.empty() || line[0] == '#' || std::exchange(heading, false)) continue;
    std::istringstream cells(line);
    std::string name;
    std::string value;
    SyntaxRow row;
    std::getline(cells, name, '\t');
    std::getline(cells, value, '\t');
    std::getline(cells, row.uid, '\t');
    std::getline(cells, row.pixels, '\t');
    row.value = std::stoi(value);
    rows.push_back(row);
  }
  return rows;
}

TEST_F(Codecs, EverySyntaxHasTheUidAndTheCodingThatTheSupportedPageGives) {
  const std::vector<SyntaxRow> rows = syntaxTable();
  ASSERT_EQ(rows.size(), size_t{HEVC_H265_M10P_LEVEL_5_1 - IMPLICIT_LITTLE_ENDIAN + 1});
  for (const SyntaxRow& row : rows) {
    SCOPED_TRACE(row.value);
    const auto syntax = static_cast<QX_TRANSFER_SYNTAX>(row.value);
    char uid[65] = {};
    EXPECT_EQ(QX_Get_Transfer_Syntax_From_Enum(syntax, uid, sizeof uid),
              row.uid.empty() ? QX_ERR_TRANSFER_SYNTAX : QX_OK);
    EXPECT_EQ(uid, row.uid);
    if (row.uid.empty()) continue;  // a message cannot be given a syntax that has no UID

    const bool coded = row.pixels == "coded";
    const int32_t id = openImage({}, syntax);
    clearLog();
    // The result of the coding does not matter, as it may fail for other reasons. What is tested
    // is whether the log refuses the syntax itself.
    run(syntax == RLE ? QX_RLE_Compressor : QX_Standard_Compressor, id, {std::string(6, 'a')});
    const bool refused = std::ranges::any_of(logLines(), [](const std::string& line) {
      return line.find("Transfer syntax unsupported") != std::string::npos ||
             line.find("non RLE transfer syntax") != std::string::npos;
    });
    EXPECT_EQ(refused, !coded);
  }
}

TEST_F(Codecs, TheHeaderQueryTellsAFailingCallbackFromDamagedData) {
  ASSERT_OK(QX_Set_Bool_Config_Value(COMPRESSION_USE_HEADER_QUERY, 1));
  PixelHolder holder;
  // The callback refuses to give data, so the failure is the callback's and must be logged as
  // such, not as damage.
  holder.refuses = GIVE_DATA_AT_OFFSET;
  const int32_t id = openImage({}, JPEG_BASELINE);
  holder.bind(id, item("") + item("no JPEG."));
  EXPECT_EQ(readFrame(id, 0).status, QX_ERR_CALLBACK_FAILED);
  EXPECT_THAT(logLines(), HasLine("Registered callback function failed. Error: "));
  EXPECT_THAT(logLines(), testing::Not(HasLine("stripEncapsulatedData failed")));

  // Now the callback answers, with 2 bytes that are too few for an item header of 8.
  holder.refuses = {};
  holder.values[id] = "\xFE\xFF";
  EXPECT_NE(readFrame(id, 0).status, QX_OK);
  EXPECT_THAT(logLines(), HasLine("stripEncapsulatedData failed. Error: "));
}

// Whether JPEG labelled YBR_FULL_422 comes in pairs of pixels is read from its first stream, also
// where an application's callback gives it in small blocks: pairs for 4:2:2, whole pixels for a
// stream in full, and a native copy labelled to match. That look logs nothing of its own, so a
// callback that fails is logged once.
TEST_F(Codecs, JpegInYbrFull422ComesInPairsOnlyWhereItsStreamHoldsThem) {
  const Image image{"YBR_FULL_422", 4, 6};
  const std::string pairs = Subject(image, JPEG_BASELINE).stream();
  // With this setting the RGB image is coded with colour samples for each pixel, which the
  // decompressor must not give as pairs.
  ASSERT_OK(QX_Set_String_Config_Value(COMPRESSION_RGB_TRANSFORM_FORMAT, "YBR_FULL"));
  const std::string full = Subject({"RGB", 4, 6}, JPEG_BASELINE).stream();
  PixelHolder holder;
  holder.blockSize = 8;  // the least that holds the first item's header
  const auto heldImage = [&](const std::string& stream) {
    const int32_t id = openImage(image, JPEG_BASELINE);
    EXPECT_OK(QX_Register_Compression_Callbacks(id, nullptr, QX_Standard_Decompressor));
    holder.bind(id, item("") + item(stream));
    return id;
  };
  const struct {
    const std::string& stream;
    size_t frameSize;
    const char* photometric;
  } cases[] = {{pairs, 4 * 6 * 2, "YBR_FULL_422"}, {full, 4 * 6 * 3, "RGB"}};
  for (const auto& [stream, frameSize, photometric] : cases) {
    SCOPED_TRACE(photometric);
    // The 24 pixels make 48 bytes as pairs, with 2 bytes a pixel, and 72 in full, with 3.
    EXPECT_EQ(readFrame(heldImage(stream), 0).bytes.size(), frameSize);
    const int32_t copy = converted(heldImage(stream), EXPLICIT_LITTLE_ENDIAN);
    EXPECT_EQ(textOf(copy, QX_ATT_PHOTOMETRIC_INTERPRETATION), photometric);
    EXPECT_EQ(bytesOf(copy, QX_ATT_PIXEL_DATA).size(), frameSize);
  }
  EXPECT_THAT(logLines(), testing::IsEmpty());

  const int32_t refusing = heldImage(full);
  holder.refuses = GIVE_DATA_AT_OFFSET;
  EXPECT_EQ(readFrame(refusing, 0).status, QX_ERR_CALLBACK_FAILED);
  const auto isCallbackFault = [](const std::string& line) {
    return line.find("Registered callback function returned an error") != std::string::npos;
  };
  EXPECT_EQ(std::ranges::count_if(logLines(), isCallbackFault), 1);
}

TEST_F(Codecs, WorkOnlyWhileTheLibraryIsInitialized) {
  // The image is opened before the release, so that the codecs get an id that was once valid and
  // refuse it for the state of the library.
  const int32_t id = openImage({}, JPEG_BASELINE);
  EXPECT_OK(QX_Thread_Release());
  ASSERT_OK(QX_Library_Release());
  EXPECT_EQ(QX_Thread_Release(), QX_ERR_NOT_INITIALIZED);
  EXPECT_EQ(run(QX_Standard_Decompressor, id, {"ab"}).status, QX_ERR_NOT_INITIALIZED);
  EXPECT_EQ(run(QX_RLE_Compressor, id, {"ab"}).status, QX_ERR_NOT_INITIALIZED);
}

}  // namespace
}  // namespace quexon::test
