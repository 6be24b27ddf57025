// What the codec offers the library's other layers and no export shows; and lack of memory.
#include "foundation/memory/memory.h"
#include "media/stream/decoder.h"
#include "media/stream/encoder.h"
#include "message/object/objects.h"
#include "support/encoded.h"
#include "support/streams.h"
#include "support/values.h"

namespace quexon::test {
namespace {

// The group length of 10 is the size of the Modality element behind it: an 8-byte header and 2
// bytes of value. With its own 12 bytes, kFirst is 22 bytes long.
const std::string kFirst =
    element(0x00080000, "UL", u32(10)) + element(QX_ATT_MODALITY, "CS", "CT");
// The creator in (0009,0010) reserves (0009,1000) to (0009,10FF), so both data elements belong to
// ACME.
const std::string kPrivates = element(0x00090010, "LO", "ACME") + element(0x00091001, "SH", "ab") +
                              element(0x00091002, "OB", "cd");
const std::string kLast = element(QX_ATT_CONTENT_SEQUENCE, "SQ", item(kFirst)) +
                          element(QX_ATT_PIXEL_DATA, "OW", patternOf(70000));

using Codec = LibraryTest;

TEST_F(Codec, GoesOnWhereItStoppedAfterTheBlockIsGone) {
  const std::string whole = kFirst + kPrivates + kLast;
  for (const auto syntax : {EXPLICIT_LITTLE_ENDIAN, DEFLATED_EXPLICIT_LITTLE_ENDIAN}) {
    const std::string stream = encoded(decoded(whole), syntax);
    // Two bytes cut through the middle of a tag. In the explicit stream 26 bytes end four bytes
    // after the 22 of kFirst, between the tag and the VR of the private creator.
    for (const size_t blockSize : {size_t{2}, size_t{26}, stream.size()}) {
      std::string block;
      size_t given = 0;
      const auto source = [&](bool) -> Result<InputBlock> {
        // The same string holds one block after the other, so the bytes of a block last only until
        // the next call. The decoder has to copy what it still needs.
        block = stream.substr(given, blockSize);
        given += block.size();
        return InputBlock{asBytes(block), given == stream.size()};
      };
      const int32_t id = openEmptyMessage();
      StreamReadCtx context;
      Tag next;
      // One context serves all three calls and keeps the place in the stream, also in the middle
      // of a block or of the deflated data.
      for (const Tag stop : {Tag{0x00091001}, Tag{QX_ATT_CONTENT_SEQUENCE}, kLastTag}) {
        context.input.attach(source);
        const DecodeOutcome outcome =
            QXI_DecodeStream(*findObject(id), {.syntax = syntax, .range = {next, stop}}, context);
        context.input.detach();
        // Had the decoder kept a pointer into the block, question marks would turn up in the
        // comparison with the whole stream.
        block.assign(block.size(), '?');
        ASSERT_OK(outcome.status);
        next = outcome.lastTag;
        EXPECT_LE(tagsOf(id).back(), stop.value);
      }
      EXPECT_TRUE(encoded(id) == whole) << syntax << " " << blockSize;
    }
  }
  EXPECT_THAT(logLines(), testing::IsEmpty());
}

TEST_F(Codec, ReadsTheContentOfOneItem) {
  const std::string delimiter = header(QX_ATT_ITEM_DELIMITATION_ITEM, "", 0);
  for (const uint32_t length : {static_cast<uint32_t>(kFirst.size()), kUndefinedLength}) {
    const int32_t id = openEmptyItem();
    const DecodeOutcome outcome =
        QXI_DecodeStream(*findObject(id), {.syntax = EXPLICIT_LITTLE_ENDIAN, .itemLength = length},
                         asBytes(kFirst + delimiter + kPrivates));
    EXPECT_OK(outcome.status);
    // With a length of 22 and with an undefined one the offset is the same: the delimiter is not
    // counted, and the private elements after it are not read.
    EXPECT_EQ(outcome.offset, kFirst.size());
    EXPECT_EQ(encoded(id), kFirst);
  }
}

TEST_F(Codec, WritesOnlyIncludedAttributesAndBulkDataInPlace) {
  MsgObj& object = *findObject(decoded(kFirst + kPrivates + kLast));
  // The tag (0008,0000) lets the whole group through, which is why Modality is written although it
  // is not listed. The group length itself falls to omitGroupLengths, in the item too.
  const Tag include[] = {0x00080000, QX_ATT_CONTENT_SEQUENCE, QX_ATT_PIXEL_DATA};
  const uint8_t* pixels = object.attributes.last()->values.view(0).bytes().data();
  std::string stream;
  bool sawPixels = false;
  const auto sink = [&](Bytes block, BlockPlace) {
    stream += asText(block);
    // A block that begins at the address of the stored value shows that the pixels were handed
    // over without a copy.
    sawPixels |= block.data() == pixels;
    return QX_OK;
  };
  StreamOutput output(sink);
  ASSERT_OK(QXI_EncodeStream(
      object, {.syntax = EXPLICIT_LITTLE_ENDIAN, .include = include, .omitGroupLengths = true},
      output));
  ASSERT_OK(output.finish());
  const std::string modality = element(QX_ATT_MODALITY, "CS", "CT");
  EXPECT_TRUE(stream == modality + element(QX_ATT_CONTENT_SEQUENCE, "SQ", item(modality)) +
                            element(QX_ATT_PIXEL_DATA, "OW", patternOf(70000)));
  EXPECT_TRUE(sawPixels);
}

using CodecWithoutMemory = LibraryFixture;

TEST_F(CodecWithoutMemory, FailsCleanlyAtEveryAllocation) {
  setEnvironment("QX3_MALLOC", "1");
  ASSERT_OK(initialize());
  int32_t original = opened(fileHeader(kExplicitUid) + kFirst + kPrivates + kLast);
  ASSERT_OK(QX_Set_Message_Transfer_Syntax(original, DEFLATED_EXPLICIT_LITTLE_ENDIAN));
  const std::string file = written(original);
  ASSERT_OK(QX_Set_Log_Destination(ERROR_MESSAGE, QX_LOG_TO_MEMORY));
  // The first line makes the memory log allocate. Written here, it is part of the baseline below
  // and not taken for a leak in the loop.
  QXlog(QX_LOG_ERROR, "The memory log exists from now on");
  const auto memoryInUse = [] {
    uint64_t total = 0, inUse = 0, trueBytes = 0;
    EXPECT_OK(QXI_Memory_Usage(&total, &inUse, &trueBytes));
    return inUse;
  };
  const uint64_t before = memoryInUse();

  // Each round lets a later heap request fail, and the loop ends with the first round that has no
  // such request left.
  for (uint32_t request = 1;; ++request) {
    // The object, the source, the sink and the application exist before the failure is armed, so
    // that it can only hit the open and the write.
    int32_t id = createEmptyFile();
    MemorySource source(file, {100});
    MemorySink sink;
    const int32_t application = testApplication();
    failHeapRequest(request);
    QXStatus status = QX_Open_File(application, id, &source, MemorySource::readFile);
    if (status == QX_OK) status = QX_Write_File(id, 0, &sink, MemorySink::writeFile);
    const bool wasSpared = failHeapRequest(0);
    // A round may succeed in spite of the failure, but then the file must be complete; otherwise
    // the one status allowed is QX_ERR_SYSTEM.
    EXPECT_TRUE(status == QX_OK ? sink.bytes == file : status == QX_ERR_SYSTEM) << request;
    ASSERT_OK(QX_Free_File(&id));
    // What a failed open or write had taken must be gone once the file object is freed.
    ASSERT_EQ(memoryInUse(), before) << request;
    if (wasSpared) break;
  }
}

}  // namespace
}  // namespace quexon::test
