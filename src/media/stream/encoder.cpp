// Writes out what the planner has settled.
#include "media/stream/encoder.h"

#include <algorithm>
#include <array>

#include "foundation/exported.h"
#include "foundation/log/log.h"
#include "media/stream/planner.h"
#include "media/stream/record_links.h"
#include "media/stream/stored_stream.h"
#include "message/object/attributes.h"
#include "message/object/objects.h"
#include "message/value/callbacks.h"
#include "quexon/library.h"
#include "quexon/streams.h"

namespace quexon {
namespace {

constexpr uint8_t kValueSeparator = '\\';

/// Writes the blocks of one bulk value, whose elements may straddle them, and holds the value to
/// the length that was announced.
class BulkWriter {
 public:
  BulkWriter(StreamOutput& output, size_t swapWidth, std::optional<uint64_t> length)
      : output_(output), width_(swapWidth), owed_(length) {}

  QXStatus write(Bytes block) {
    if (owed_ && block.size() > *owed_) {
      QXlog(QX_LOG_ERROR, "Callback supplying more data than the length of the value");
      return QX_ERR_CALLBACK_FAILED;
    }
    if (owed_) *owed_ -= block.size();
    if (width_ == 1) {
      output_.writeBulk(block);
    } else {
      writeSwapped(block);
    }
    return output_.status();
  }

  /// What is left of a value that is no whole number of elements goes out as it is.
  QXStatus finish() {
    output_.write(Bytes(partial_).first(partialSize_));
    if (owed_.value_or(0) == 0) return QX_OK;
    QXlog(QX_LOG_ERROR, "Callback not supplying enough data, still need %u bytes",
          static_cast<unsigned>(*owed_));
    return QX_ERR_MORE_VALUES_NEEDED;
  }

 private:
  void writeSwapped(Bytes block) {
    if (partialSize_ != 0) {
      block = block.subspan(hold(block.first(std::min(block.size(), width_ - partialSize_))));
      if (partialSize_ < width_) return;
      output_.writeSwapped(Bytes(partial_).first(std::exchange(partialSize_, 0)), width_);
    }
    const size_t whole = block.size() - block.size() % width_;
    output_.writeSwapped(block.first(whole), width_);
    hold(block.subspan(whole));
  }

  size_t hold(Bytes bytes) {
    copyBytes(partial_.data() + partialSize_, bytes);
    partialSize_ += bytes.size();
    return bytes.size();
  }

  StreamOutput& output_;
  const size_t width_;
  std::optional<uint64_t> owed_;
  std::array<uint8_t, sizeof(double)> partial_{};
  size_t partialSize_ = 0;
};

QXStatus QXI_EncodeValueList(MsgObj& object, TagObj& attribute, BulkWriter& writer) {
  BlockReader reader(object, attribute);
  for (size_t index = 0; index < reader.count(); ++index) {
    QX_ASSIGN_OR_RETURN(const Bytes block, reader.read(index));
    QX_RETURN_IF_ERROR(writer.write(block));
  }
  return writer.finish();
}

QXStatus QXI_EncodeCallbackValue(MsgObj& object, TagObj& attribute, BulkWriter& writer) {
  for (bool isFirst = true;; isFirst = false) {
    CallbackArguments block{.isFirst = isFirst, .isLast = false};
    const QXStatus answer = QXI_CallValueCallback(object, attribute, GIVE_DATA, block);
    if (answer != QX_OK) {
      QXlog(QX_LOG_ERROR, "Registered Callback returned %s", QX_Error_Message(answer));
      return QX_ERR_CALLBACK_FAILED;
    }
    if (block.length > INT32_MAX) {
      QXlog(QX_LOG_ERROR, "Callback returned length > %d", INT32_MAX);
      return QX_ERR_CALLBACK_FAILED;
    }
    if (block.length != 0 && !block.data) return QX_ERR_CALLBACK_FAILED;
    QX_RETURN_IF_ERROR(writer.write(asBytes(block.data, block.length)));
    if (block.isLast) return writer.finish();
  }
}

void writeFileHeader(const FileBlock& file, StreamOutput& output) {
  if (file.prefix != FileBlock::kPrefix) {
    QXlog(QX_LOG_T8, "Warning:  Writing invalid DICOM file prefix '%s' in '%s'",
          prefixText(file.prefix).c_str(), file.fileName.c_str());
  }
  output.write(file.preamble);
  output.write(file.prefix);
}

class Encoder {
 public:
  Encoder(const EncodeOptions& options, StreamOutput& output)
      : options_(options), syntax_(syntaxTraits(options.syntax)), output_(output) {}

  QXStatus encode(MsgObj& object);

 private:
  QXStatus writePlan(const MsgObj& object, const Plan& plan);
  QXStatus writeStep(const Step& step);
  QXStatus writeElement(const Step& step);
  void writeImplicitHeader(Tag tag, uint32_t length);
  QXStatus writeExplicitHeader(Tag tag, Vr vr, uint32_t length);
  QXStatus writeText(const Step& step);
  void writeNumbers(const TagObj& attribute);
  uint32_t offsetOfRecord(uint32_t itemId);
  QXStatus writeBulk(const Step& step);
  const char* unknownVrCode();

  const EncodeOptions& options_;
  const SyntaxTraits syntax_;
  StreamOutput& output_;
  String unknownVrCode_;
  QXStatus linkStatus_ = QX_OK;
};

// Planning goes one attribute or group ahead of writing, so that a value callback is asked for its
// length shortly before its data.
QXStatus Encoder::encode(MsgObj& object) {
  const bool deflatesAll =
      options_.mode == ExportMode::Network || options_.range.first >= kFirstDeflatedTag;
  if (syntax_.deflated && deflatesAll) output_.startDeflating();
  if (options_.withFileHeader) writeFileHeader(*object.fileBlock, output_);

  Plan plan;
  Planner planner(options_, &plan);
  TagObj* attribute = object.attributes.first();
  while ((attribute = planner.firstSelected(attribute))) {
    if (syntax_.deflated && attribute->tag >= kFirstDeflatedTag) output_.startDeflating();
    QX_ASSIGN_OR_RETURN(attribute, planner.planNext(object, *attribute));
    QX_RETURN_IF_ERROR(writePlan(object, plan));
    plan.clear();
  }
  return linkStatus_;
}

QXStatus Encoder::writePlan(const MsgObj& object, const Plan& plan) {
  const TagObj* topAttribute = nullptr;
  for (const Step& step : plan) {
    if (step.object == &object) topAttribute = step.attribute;
    QXStatus status = writeStep(step);
    if (status == QX_OK) status = output_.status();
    if (status == QX_OK) continue;
    if (topAttribute && step.object != &object) logSequenceFailure(topAttribute->tag, status);
    return status;
  }
  return QX_OK;
}

QXStatus Encoder::writeStep(const Step& step) {
  switch (step.kind) {
    case Step::Kind::Element: return writeElement(step);
    case Step::Kind::Item: writeImplicitHeader(kItemTag, step.length); break;
    case Step::Kind::ItemDelimiter: writeImplicitHeader(kItemDelimiter, 0); break;
    case Step::Kind::SequenceDelimiter: writeImplicitHeader(kSequenceDelimiter, 0); break;
    case Step::Kind::StoredStream:
      if (const StoredStream* stored = storedStreamOf(*step.object)) {
        output_.write(stored->bytes.bytes());
      }
      break;
  }
  return QX_OK;
}

QXStatus Encoder::writeElement(const Step& step) {
  const TagObj& attribute = *step.attribute;
  if (syntax_.explicitVr) {
    QX_RETURN_IF_ERROR(writeExplicitHeader(attribute.tag, attribute.vr, step.length));
  } else {
    writeImplicitHeader(attribute.tag, step.length);
  }
  if (isText(attribute.vr)) return writeText(step);
  if (isBulk(attribute.vr)) return writeBulk(step);
  if (isNumeric(attribute.vr)) writeNumbers(attribute);
  return QX_OK;
}

void Encoder::writeImplicitHeader(Tag tag, uint32_t length) {
  uint8_t* header = output_.room(kShortHeaderSize);
  storeTag(header, tag, syntax_.order);
  store(header + kTagSize, length, syntax_.order);
}

QXStatus Encoder::writeExplicitHeader(Tag tag, Vr vr, uint32_t length) {
  const char* code = vr == Vr::UN ? unknownVrCode() : vrName(vr);
  bool isLong = traits(vr).longHeader;
  if (!isLong && length > kMostInAShortHeader) {
    if (!configBool(EXPLICIT_VR_TO_UN_FOR_LENGTH_GT_64K)) {
      QXlog(QX_LOG_ERROR,
            "Tag 0x%8.8X has a value length that exceeds the space available to an EXPLICIT value "
            "length",
            tag.value);
      return QX_ERR_VR_LENGTH;
    }
    code = vrName(Vr::UN);
    isLong = true;
  }
  uint8_t* header = output_.room(isLong ? kLongHeaderSize : kShortHeaderSize);
  storeTag(header, tag, syntax_.order);
  uint8_t* afterVr = copyBytes(header + kTagSize, asBytes(code, kVrSize));
  store(afterVr, static_cast<uint16_t>(isLong ? 0 : length), syntax_.order);
  if (isLong) store(header + kShortHeaderSize, length, syntax_.order);
  return QX_OK;
}

const char* Encoder::unknownVrCode() {
  if (unknownVrCode_.empty()) {
    unknownVrCode_ = QXI_GetVRName(Vr::UN);
    unknownVrCode_.resize(kVrSize);
  }
  return unknownVrCode_.c_str();
}

QXStatus Encoder::writeText(const Step& step) {
  const uint64_t end = output_.position() + step.length;
  BlockReader reader(*step.object, *step.attribute);
  for (size_t index = 0; index < reader.count(); ++index) {
    if (index != 0) *output_.room(1) = kValueSeparator;
    QX_ASSIGN_OR_RETURN(const Bytes value, reader.read(index));
    output_.write(value);
  }
  if (output_.position() < end) *output_.room(1) = traits(step.attribute->vr).pad;
  return QX_OK;
}

void Encoder::writeNumbers(const TagObj& attribute) {
  const bool isLink =
      options_.recordOffsets && attribute.vr == Vr::UL && isRecordLink(attribute.tag);
  for (const ValueObj& block : attribute.values) {
    const Bytes bytes = block.bytes();
    if (isLink || attribute.vr == Vr::AT) {
      for (size_t at = 0; at + sizeof(uint32_t) <= bytes.size(); at += sizeof(uint32_t)) {
        const auto value = load<uint32_t>(bytes.data() + at);
        uint8_t* room = output_.room(sizeof value);
        isLink ? store(room, offsetOfRecord(value), syntax_.order)
               : storeTag(room, value, syntax_.order);
      }
    } else if (syntax_.order == ByteOrder::Little) {
      output_.write(bytes);
    } else {
      output_.writeSwapped(bytes, swapWidth(attribute.vr));
    }
  }
}

uint32_t Encoder::offsetOfRecord(uint32_t itemId) {
  if (itemId == 0) return 0;
  const auto found = options_.recordOffsets->find(static_cast<int32_t>(itemId));
  if (found != options_.recordOffsets->end()) return found->second;
  QXlog(QX_LOG_ERROR, "Invalid item %d", static_cast<int32_t>(itemId));
  linkStatus_ = QX_ERR_ITEM_ID;
  return itemId;
}

QXStatus Encoder::writeBulk(const Step& step) {
  TagObj& attribute = *step.attribute;
  const bool isDefined = step.length != kUndefinedLength;
  const bool swaps = isDefined && syntax_.order != ByteOrder::Little;
  const bool needsPad = isDefined && step.length > attribute.length;
  const bool fromCallback = attribute.storage == Storage::Callback;
  std::optional<uint64_t> length = attribute.length;
  if (fromCallback && attribute.length == kUndefinedLength) length.reset();

  BulkWriter writer(output_, swaps ? swapWidth(attribute.vr) : 1, length);
  QX_RETURN_IF_ERROR(fromCallback ? QXI_EncodeCallbackValue(*step.object, attribute, writer)
                                  : QXI_EncodeValueList(*step.object, attribute, writer));
  if (needsPad) *output_.room(1) = traits(attribute.vr).pad;
  return QX_OK;
}

}  // namespace

QXStatus QXI_EncodeStream(MsgObj& object, const EncodeOptions& options, StreamOutput& output) {
  if (!isTransferSyntax(options.syntax)) return QX_ERR_TRANSFER_SYNTAX;
  QX_RETURN_IF_ERROR(decodePending(object));
  if (object.attributes.empty()) return QX_ERR_OBJECT_EMPTY;
  return Encoder(options, output).encode(object);
}

QXStatus encodeToMemory(MsgObj& object, const EncodeOptions& options, ByteBuffer& stream) {
  const auto append = [&](Bytes block, BlockPlace) {
    stream.append(block);
    return QX_OK;
  };
  StreamOutput output(append);
  QX_RETURN_IF_ERROR(QXI_EncodeStream(object, options, output));
  return output.finish();
}

}  // namespace quexon

using namespace quexon;

QXStatus QX_CALL QX_Message_To_Stream(int32_t msgID, uint32_t startTag, uint32_t stopTag,
                                      QX_TRANSFER_SYNTAX syntax, void* userInfo,
                                      StreamWriteFn function) {
  return exported([&] {
    if (!function) return QX_ERR_NULL_PARAMETER;
    QX_ASSIGN_OR_RETURN(MsgObj & object, objectOf(msgID));
    const auto sink = [&](Bytes block, BlockPlace place) {
      return function(msgID, userInfo, static_cast<uint32_t>(block.size()), block.data(),
                      place.isFirst, place.isLast);
    };
    StreamOutput output(sink);
    const EncodeOptions options{.syntax = syntax,
                                .range = {startTag, stopTag},
                                .withFileHeader = object.isFile() && object.fileBlock};
    QX_RETURN_IF_ERROR(QXI_EncodeStream(object, options, output));
    return output.finish();
  });
}
