#include "media/stream/decoder.h"

#include "foundation/exported.h"
#include "foundation/log/log.h"
#include "foundation/scope_exit.h"
#include "media/stream/decoder_run.h"
#include "media/stream/stored_stream.h"
#include "message/object/object_syntax.h"
#include "message/object/objects.h"
#include "message/value/get_values.h"
#include "quexon/library.h"
#include "quexon/streams.h"

namespace quexon {
namespace {

/// (0002,0000) does not count what lies before its own end.
constexpr uint64_t kMetaLengthBase = kFileHeaderSize + kShortHeaderSize + sizeof(uint32_t);

/// A deflated stream that an application reads from this tag on has no plain part.
constexpr Tag kFirstOrdinaryTag{0x0008, 0x0000};

std::string_view vrCodeOf(Bytes header) { return asText(header.subspan(kTagSize, kVrSize)); }

uint16_t littleEndianGroupOf(Bytes header) { return load<uint16_t>(header.data()); }

/// Tells a header from compressed bytes, which may well begin like a low group.
bool isPlainHeader(Bytes bytes) {
  return littleEndianGroupOf(bytes) < kFirstDeflatedTag.group() && vrFromName(vrCodeOf(bytes));
}

QXStatus decodeApplicationStream(int32_t id, TagRange range, QX_TRANSFER_SYNTAX syntax,
                                 uint32_t& errorTag, uint32_t& offset, void* userInfo,
                                 StreamReadFn function) {
  errorTag = 0;
  QX_ASSIGN_OR_RETURN(MsgObj & object, objectOf(id));
  if (!isTransferSyntax(syntax)) return QX_ERR_TRANSFER_SYNTAX;
  offset = 0;
  const auto source = [&](bool isFirst) {
    uint32_t size = 0;
    void* data = nullptr;
    int isLast = 0;
    const QXStatus answer = function(id, userInfo, isFirst, &size, &data, &isLast);
    return blockFromCallback(answer, data, size, isLast);
  };
  const DecodeOptions options{.syntax = syntax,
                              .range = range,
                              .isFile = object.isFile() && object.fileBlock(),
                              .mayBeginPlain = range.first < kFirstOrdinaryTag};
  Lock lock(object.lock);
  const DecodeOutcome outcome = QXI_DecodeStream(object, options, source);
  offset = static_cast<uint32_t>(outcome.offset);
  if (outcome.status != QX_OK) errorTag = outcome.lastTag.value;
  return outcome.status;
}

}  // namespace

Decoder::Decoder(MsgObj& object, const DecodeOptions& options, StreamInput& input)
    : top_(object),
      options_(options),
      input_(input),
      syntax_(syntaxTraits(options.syntax)),
      dataSetSyntax_(options.syntax) {}

DecodeOutcome Decoder::run(CreatorMap& creators) {
  const RepeatedLines repeats;
  DecodeLevel level{&top_, creators, 0, options_.range, options_.itemLength, options_.isFile};
  QXStatus status = withoutExceptions([&] { return decodeTop(level); });
  if (const QXStatus oddBlocks = settleOddBlocks(); oddBlocks != QX_OK) status = oddBlocks;
  // Data is lost by a setting here, so the default log hears of it.
  if (filteredOut_ != 0) {
    QXlog(QX_LOG_WARNING, "Elements dropped due to DECODER_TAG_FILTER settings: %u", filteredOut_);
  }
  return {status, status == QX_OK ? level.lastTag : faultTag_.value_or(level.lastTag),
          elementOffset_};
}

QXStatus Decoder::decodeTop(DecodeLevel& level) {
  if (!isTransferSyntax(options_.syntax)) return QX_ERR_TRANSFER_SYNTAX;
  awaitsDeflatedPart_ = syntax_.deflated && options_.mayBeginPlain && !input_.isInflating();
  if (syntax_.deflated && !awaitsDeflatedPart_) input_.startInflating();
  if (!options_.isFile) {
    QX_RETURN_IF_ERROR(settleOddBlocks());
    return decodeLevel(level);
  }
  // Whether a file may come in odd blocks is known only with its transfer syntax.
  input_.setOddBlocks(StreamInput::OddBlocks::Undecided);
  if (const QXStatus status = readFileHeader(); status != QX_OK) {
    QXlog(QX_LOG_ERROR, "Failure in reading the file preamble and prefix: %s",
          QX_Error_Message(status));
    return status;
  }
  inMetaGroup_ = true;
  return decodeLevel(level);
}

// Only the last block of a file may be odd; of a deflated data set, any.
QXStatus Decoder::settleOddBlocks() {
  using enum StreamInput::OddBlocks;
  if (syntaxTraits(dataSetSyntax_).deflated) return input_.setOddBlocks(Accept);
  return input_.setOddBlocks(options_.isFile ? AcceptLast : Refuse);
}

QXStatus Decoder::readFileHeader() {
  QX_RETURN_IF_ERROR(input_.need(kFileHeaderSize));
  FileBlock& file = *top_.fileBlock();
  copyBytes(file.preamble.data(), input_.available().first(file.preamble.size()));
  copyBytes(file.prefix.data(),
            input_.available().subspan(file.preamble.size(), file.prefix.size()));
  if (file.prefix == FileBlock::kPrefix) return input_.skip(kFileHeaderSize);

  const String prefix = prefixText(file.prefix);
  if (!configBool(FORCE_DICM_IN_PREFIX)) {
    QXlog(QX_LOG_ERROR, "Invalid DICOM file prefix '%s' in '%s'", prefix.c_str(),
          file.fileName.c_str());
    return QX_ERR_NOT_A_DICOM_FILE;
  }
  QXlog(QX_LOG_T8, "Replacing invalid DICOM file prefix '%s' in '%s' with 'DICM'", prefix.c_str(),
        file.fileName.c_str());
  file.preamble = {};
  file.prefix = FileBlock::kPrefix;
  // The bytes are read again as elements, at the offsets they would have behind a preamble.
  input_.setPosition(kFileHeaderSize);
  return QX_OK;
}

QXStatus Decoder::decodeLevel(DecodeLevel& level) {
  const QXStatus status = decodeElements(level);
  if (status != QX_OK && !faultTag_) faultTag_ = level.lastTag;
  return status == QX_END_OF_DATA ? QX_ERR_UNEXPECTED_END : status;
}

QXStatus Decoder::decodeElements(DecodeLevel& level) {
  const bool hasDelimiter = level.itemLength == kUndefinedLength;
  const uint64_t end =
      level.itemLength && !hasDelimiter ? input_.position() + *level.itemLength : UINT64_MAX;
  const bool isTop = level.depth == 0;
  while (true) {
    elementOffset_ = input_.position();
    if (elementOffset_ >= end || isBypassedStop(level)) return QX_OK;
    if (isTop && (inMetaGroup_ || awaitsDeflatedPart_)) {
      QX_RETURN_IF_ERROR(enterDataSetIfDue(level));
    }
    if (const QXStatus status = input_.need(kShortHeaderSize); status != QX_OK) {
      return status == QX_END_OF_DATA ? endOfData(level) : status;
    }
    if (std::exchange(level.checksFirstVr, false)) QX_RETURN_IF_ERROR(checkFirstVr());
    if (isTop && std::exchange(guessesSyntax_, false)) QX_RETURN_IF_ERROR(nameGuessedSyntax());

    ElementHeader header{loadTag(input_.available().data(), syntax_.order)};
    if (hasDelimiter && header.tag == kItemDelimiter) {
      input_.take(kShortHeaderSize);
      return QX_OK;
    }
    QX_RETURN_IF_ERROR(checkOrder(level, header.tag));
    QX_RETURN_IF_ERROR(readVrAndLength(header));
    if (header.tag > level.range.last) return QX_OK;
    if (level.undecoded && (header.tag > kLastEagerRecordTag || !level.undecoded->empty())) {
      QX_RETURN_IF_ERROR(keepUndecoded(level, header));
      continue;
    }
    input_.take(header.size);
    QX_RETURN_IF_ERROR(decodeElement(level, header));
    if (isTop && options_.isFile && header.tag.group() == kMetaGroup) {
      QX_RETURN_IF_ERROR(followMetaGroup(header.tag));
    }
  }
}

QXStatus Decoder::endOfData(const DecodeLevel& level) {
  if (!level.itemLength) return endOfTop();
  QXlog(QX_LOG_ERROR, level.itemLength == kUndefinedLength
                          ? "Missing Item Delimiter in input stream"
                          : "Not all item data in input stream");
  faultTag_ = kItemTag;
  return QX_ERR_INVALID_VALUE;
}

// A file may end with a stray byte, which is no element; a meta group may not end early.
QXStatus Decoder::endOfTop() {
  if (inMetaGroup_ && metaEnd_ && input_.position() < *metaEnd_) {
    QXlog(QX_LOG_ERROR, "File meta information ends %u bytes before its group length says",
          static_cast<uint32_t>(*metaEnd_ - input_.position()));
    return QX_ERR_UNEXPECTED_END;
  }
  if (const size_t rest = input_.available().size(); rest != 0) {
    QXlog(QX_LOG_WARNING, "Bytes after the last whole element ignored: %u",
          static_cast<uint32_t>(rest));
  }
  return QX_OK;
}

QXStatus Decoder::checkFirstVr() {
  const std::string_view code = vrCodeOf(input_.available());
  const std::optional<Vr> vr = vrFromName(code);
  if (!vr && configBool(REJECT_INVALID_VR)) {
    QXlog(QX_LOG_ERROR, "Invalid VR (0x%.2x 0x%.2x) detected in stream.", asBytes(code)[0],
          asBytes(code)[1]);
    return QX_ERR_VR_IN_STREAM;
  }
  if (vr.value_or(Vr::UN) == Vr::UN) {
    syntax_.explicitVr = false;
    syntax_.order = ByteOrder::Little;
  }
  return QX_OK;
}

QXStatus Decoder::checkOrder(DecodeLevel& level, Tag tag) const {
  const Tag previous = std::exchange(level.lastTag, tag);
  if (tag >= previous || configBool(ALLOW_OUT_OF_ORDER_TAGS)) return QX_OK;
  QXlog(QX_LOG_ERROR, "Tags not in ascending order: (%.4X,%.4X) found after (%.4X,%.4X)",
        QX_TAG_PARTS(tag), QX_TAG_PARTS(previous));
  return QX_ERR_TAG_ORDER;
}

// Leaves the whole header available and unconsumed.
QXStatus Decoder::readVrAndLength(ElementHeader& header) {
  const Bytes bytes = input_.available();
  if (!syntax_.explicitVr) {
    header.length = load<uint32_t>(bytes.data() + kTagSize, syntax_.order);
    return QX_OK;
  }
  const std::string_view code = vrCodeOf(bytes);
  const std::optional<Vr> vr = vrFromName(code);
  if (!vr && configBool(REJECT_INVALID_VR)) {
    QXlog(QX_LOG_ERROR, "Invalid VR (0x%.2x 0x%.2x) for attribute (%.4X,%.4X) detected in stream.",
          asBytes(code)[0], asBytes(code)[1], QX_TAG_PARTS(header.tag));
    return QX_ERR_VR_IN_STREAM;
  }
  header.vr = vr.value_or(Vr::UN);
  header.length = load<uint16_t>(bytes.data() + kTagSize + kVrSize, syntax_.order);
  // Early writers marked an unknown VR in these two ways, with a short length.
  if (!traits(header.vr).longHeader || code == "??" || code == "UK") return QX_OK;
  if (header.length != 0) {
    QXlog(QX_LOG_WARNING,
          "Tag (%.4X,%.4X) of VR %c%c reserved bytes incorrect. Assuming encoded as 2 byte length",
          QX_TAG_PARTS(header.tag), code[0], code[1]);
    return QX_OK;
  }
  QX_RETURN_IF_ERROR(input_.need(kLongHeaderSize));
  header.length = load<uint32_t>(input_.available().data() + kShortHeaderSize, syntax_.order);
  header.size = kLongHeaderSize;
  return QX_OK;
}

QXStatus Decoder::keepUndecoded(DecodeLevel& level, const ElementHeader& header) {
  input_.recordInto(level.undecoded);
  const ScopeExit stopRecording([this] { input_.recordInto(nullptr); });
  input_.take(header.size);
  return QXI_SkipValue(level, header);
}

QXStatus Decoder::followMetaGroup(Tag tag) {
  // An element that was skipped tells nothing.
  if (tag < options_.range.first || isFilteredOut(tag)) return QX_OK;
  if (options_.bypassStopValue && tag == options_.range.last) return QX_OK;
  if (tag == QX_ATT_FILE_META_INFORMATION_GROUP_LENGTH) {
    QX_ASSIGN_OR_RETURN(const uint32_t length, readNumber<uint32_t>(top_, tag));
    metaEnd_ = kMetaLengthBase + length;
  }
  if (tag != QX_ATT_TRANSFER_SYNTAX_UID) return QX_OK;

  const Result<String> uid = readText(top_, tag);
  if (!uid) {
    QXlog(QX_LOG_ERROR, "Unable to get transfer syntax UID from file.");
    return QX_ERR_TRANSFER_SYNTAX;
  }
  const std::optional<QX_TRANSFER_SYNTAX> syntax = QXI_ConvertSyntaxToEnum(*uid);
  if (!syntax) {
    QXlog(QX_LOG_ERROR, "Invalid Transfer syntax UID found in file: %s", uid->c_str());
    return QX_ERR_TRANSFER_SYNTAX;
  }
  dataSetSyntax_ = *syntax;
  namesSyntax_ = true;
  awaitsDeflatedPart_ = syntaxTraits(*syntax).deflated && !input_.isInflating();
  return settleOddBlocks();
}

// The file then names the syntax in which it was read, so that it can be written again.
QXStatus Decoder::nameGuessedSyntax() {
  if (top_.kind != ObjectKind::File) return QX_OK;
  const QX_TRANSFER_SYNTAX syntax = syntax_.explicitVr ? dataSetSyntax_ : IMPLICIT_LITTLE_ENDIAN;
  QXlog(QX_LOG_WARNING,
        "No transfer syntax in the file meta information: the data set is read as %s",
        syntaxUid(syntax).c_str());
  return setObjectSyntax(top_, syntax);
}

// The meta group ends where its length says, or else with the first element of another group,
// also where (0002,0000) is missing.
QXStatus Decoder::enterDataSetIfDue(DecodeLevel& level) {
  bool metaHasEnded = inMetaGroup_ && metaEnd_ && input_.position() >= *metaEnd_;
  bool isPlain = false;
  if (!metaHasEnded) {
    const QXStatus status = input_.need(kShortHeaderSize);
    if (status != QX_OK && status != QX_END_OF_DATA) return status;
    if (status == QX_OK) {
      metaHasEnded = inMetaGroup_ && littleEndianGroupOf(input_.available()) != kMetaGroup;
      isPlain = !metaHasEnded && isPlainHeader(input_.available());
    }
  }
  if (metaHasEnded) {
    syntax_ = syntaxTraits(dataSetSyntax_);
    metaEnd_.reset();
    inMetaGroup_ = false;
    // The data set has an order of its own, which may begin below group 0002.
    level.lastTag = {};
    // Without a transfer syntax, the data set tells by its first element whether it is implicit.
    guessesSyntax_ = level.checksFirstVr = !namesSyntax_;
  }
  if (awaitsDeflatedPart_ && !isPlain) {
    awaitsDeflatedPart_ = false;
    input_.startInflating();
  }
  return QX_OK;
}

DecodeOutcome QXI_DecodeStream(MsgObj& object, const DecodeOptions& options,
                               StreamReadCtx& context) {
  return Decoder(object, options, context.input).run(context.creators);
}

DecodeOutcome QXI_DecodeStream(MsgObj& object, const DecodeOptions& options, BlockSource source) {
  StreamReadCtx context;
  context.input.attach(source);
  return QXI_DecodeStream(object, options, context);
}

DecodeOutcome QXI_DecodeStream(MsgObj& object, const DecodeOptions& options, Bytes stream) {
  StreamReadCtx context{StreamInput(stream), {}};
  return QXI_DecodeStream(object, options, context);
}

void logDecodeFailure(const DecodeOutcome& outcome, uint16_t level) {
  QXlog(level, "(%.4X,%.4X): Error during QX_Stream_To_Message:", QX_TAG_PARTS(outcome.lastTag));
  QXlog(level, "|   %s", QX_Error_Message(outcome.status));
}

}  // namespace quexon

using namespace quexon;

QXStatus QX_CALL QX_Stream_To_Message(int32_t msgID, uint32_t startTag, uint32_t stopTag,
                                      QX_TRANSFER_SYNTAX syntax, uint32_t* errorTag, void* userInfo,
                                      StreamReadFn function) {
  uint32_t offset = 0;
  return QX_Stream_To_Message_With_Offset(msgID, startTag, stopTag, syntax, errorTag, &offset,
                                          userInfo, function);
}

QXStatus QX_CALL QX_Stream_To_Message_With_Offset(int32_t msgID, uint32_t startTag,
                                                  uint32_t stopTag, QX_TRANSFER_SYNTAX syntax,
                                                  uint32_t* errorTag, uint32_t* offset,
                                                  void* userInfo, StreamReadFn function) {
  return exported([&] {
    if (!errorTag || !offset || !function) return QX_ERR_NULL_PARAMETER;
    return decodeApplicationStream(msgID, {startTag, stopTag}, syntax, *errorTag, *offset, userInfo,
                                   function);
  });
}
