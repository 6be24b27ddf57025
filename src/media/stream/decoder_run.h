// One run of the decoder. Its members lie in decoder.cpp (from header to header),
// decoder_elements.cpp (from header to attribute and value) and decoder_items.cpp (sequences).
#pragma once

#include "foundation/config/config.h"
#include "foundation/config/tag_filter.h"
#include "foundation/log/log.h"
#include "media/stream/decoder.h"
#include "media/stream/record_links.h"
#include "message/object/transfer_syntax.h"

namespace quexon {

struct ElementHeader {
  Tag tag;
  Vr vr = Vr::UN;  ///< UN also where the stream names none.
  uint32_t length = 0;
  uint8_t size = kShortHeaderSize;

  bool hasUndefinedLength() const { return length == kUndefinedLength; }

  /// Only a sequence can be meant by a UN of undefined length (PS3.5 6.2.2).
  bool isSequenceAsUn() const { return vr == Vr::UN && hasUndefinedLength() && tag != kPixelData; }
};

/// The data set or an item, while its elements are read.
struct DecodeLevel {
  MsgObj* object;  ///< Null when all is skipped.
  CreatorMap& creators;
  int depth = 0;
  TagRange range;
  std::optional<uint32_t> itemLength;
  bool checksFirstVr = false;       ///< It may be in implicit VR, whatever the syntax says.
  ByteBuffer* undecoded = nullptr;  ///< Takes what a directory record keeps as bytes.
  Tag lastTag;
};

class Decoder {
 public:
  Decoder(MsgObj& object, const DecodeOptions& options, StreamInput& input);

  DecodeOutcome run(CreatorMap& creators);

  /// Decodes the input as the value of an empty sequence or bulk attribute, of an object that lies
  /// at the given depth.
  QXStatus runOnValue(TagObj& attribute, uint32_t length, int depth);

 private:
  // decoder.cpp
  QXStatus decodeTop(DecodeLevel& level);
  QXStatus readFileHeader();
  QXStatus decodeLevel(DecodeLevel& level);
  QXStatus decodeElements(DecodeLevel& level);
  QXStatus endOfData(const DecodeLevel& level);
  QXStatus endOfTop();
  QXStatus checkFirstVr();
  QXStatus checkOrder(DecodeLevel& level, Tag tag) const;
  QXStatus readVrAndLength(ElementHeader& header);
  QXStatus keepUndecoded(DecodeLevel& level, const ElementHeader& header);
  QXStatus followMetaGroup(Tag tag);
  QXStatus enterDataSetIfDue(DecodeLevel& level);
  QXStatus nameGuessedSyntax();
  QXStatus settleOddBlocks();

  // decoder_elements.cpp
  QXStatus decodeElement(DecodeLevel& level, ElementHeader header);
  QXStatus decodePrivateElement(DecodeLevel& level, ElementHeader header);
  QXStatus decodeCreator(DecodeLevel& level, const ElementHeader& header);
  TagObj* attributeFor(MsgObj& object, ElementHeader& header, std::string_view creator) const;
  bool isFilteredOut(Tag tag) const;
  [[gnu::noinline]] bool keepsEarlierValue(const TagObj& attribute) const;
  QXStatus decodeAttribute(DecodeLevel& level, TagObj& attribute, const ElementHeader& header);
  Vr settleVr(const MsgObj& object, const TagObj& attribute, const ElementHeader& header) const;
  [[gnu::noinline]] static void traceVr(const TagObj& attribute, const ElementHeader& header);
  QXStatus QXI_DecodeValue(DecodeLevel& level, TagObj& attribute, const ElementHeader& header);
  QXStatus decodeShortValue(MsgObj& object, TagObj& attribute, uint32_t length);
  QXStatus decodeBulkValue(DecodeLevel& level, TagObj& attribute, uint32_t length);
  QXStatus decodeDefinedBulk(DecodeLevel& level, TagObj& attribute, uint32_t length,
                             bool isBypassed);
  QXStatus decodeFragments(DecodeLevel& level, TagObj& attribute, bool isBypassed);
  QXStatus QXI_SkipValue(DecodeLevel& level, const ElementHeader& header);
  void warnOfUndefinedLength() const;
  bool isBypassedStop(const DecodeLevel& level) const {
    return options_.bypassStopValue && level.depth == 0 && level.lastTag == level.range.last;
  }

  // decoder_items.cpp
  QXStatus decodeSequence(DecodeLevel& level, TagObj& sequence, const ElementHeader& header);
  QXStatus decodeSequenceFromUn(DecodeLevel& level, TagObj& sequence, uint32_t length);
  QXStatus decodeRecords(DecodeLevel& level, TagObj& sequence, uint32_t length);
  QXStatus skipSequence(DecodeLevel& level, const ElementHeader& header);
  QXStatus forEachItem(const DecodeLevel& level, uint32_t length,
                       FunctionRef<QXStatus(uint32_t itemLength)> decode);
  QXStatus QXI_DecodeItem(const DecodeLevel& parent, MsgObj* item, uint32_t length, bool isFromUn,
                          ByteBuffer* undecoded = nullptr);

  MsgObj& top_;
  const DecodeOptions& options_;
  StreamInput& input_;
  const std::shared_ptr<const TagFilter> filter_ = decoderTagFilter();
  const bool tracesVr_ = isLogged(QX_LOG_T8);

  SyntaxTraits syntax_;               ///< In force.
  QX_TRANSFER_SYNTAX dataSetSyntax_;  ///< In a file, in force after the meta group.
  bool inMetaGroup_ = false;          ///< In a file, until the first element of another group.
  std::optional<uint64_t> metaEnd_;
  bool namesSyntax_ = false;    ///< (0002,0010) has been read.
  bool guessesSyntax_ = false;  ///< The data set begins, and the meta group named no syntax.
  bool awaitsDeflatedPart_ = false;

  uint32_t filteredOut_ = 0;  ///< Elements that DECODER_TAG_FILTER dropped.
  uint64_t elementOffset_ = 0;
  std::optional<Tag> faultTag_;
  bool isTooDeep_ = false;
};

}  // namespace quexon
