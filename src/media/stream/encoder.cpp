/*
 * Writes the chosen attributes of an object to an output, through a draft that a planner fills and
 * that is emptied after each step. QXI_EncodeStream checks the object, writes the file header if
 * asked and starts deflation where the syntax needs it. An object with directory records read from
 * a stream first gets a pass that works out their new offsets. The output stays unfinished there,
 * so encodeToMemory and QX_Message_To_Stream finish it themselves.
 */
#include "media/stream/encoder.h"

#include <algorithm>

#include "foundation/exported.h"
#include "foundation/log/log.h"
#include "media/stream/planner.h"
#include "media/stream/record_links.h"
#include "message/object/attributes.h"
#include "message/object/objects.h"
#include "quexon/streams.h"

namespace quexon {
namespace {

// A wrong prefix is only logged, and goes out as it is.
void writeFileHeader(const FileBlock& file, StreamOutput& output) {
  if (file.prefix != FileBlock::kPrefix) {
    QXlog(QX_LOG_T8, "Warning:  Writing invalid DICOM file prefix '%s' in '%s'",
          prefixText(file.prefix).c_str(), file.fileName.c_str());
  }
  output.write(file.preamble);
  output.write(file.prefix);
}

// The draft holds one attribute or group at a time, so that it stays small and a value callback is
// asked for its length shortly before its data.
QXStatus writeAttributes(MsgObj& object, const EncodeOptions& options, SyntaxTraits syntax,
                         StreamOutput& output) {
  const bool deflates = syntax.deflated;
  Draft draft(options, syntax);
  Planner planner(options, &draft);
  TagObj* next = object.attributes.first();
  while ((next = planner.firstSelected(next))) {
    // Kept because next already names a later attribute when a failure is logged.
    const TagObj& attribute = *next;
    // Comes before the draft is moved, so that this attribute is deflated while those of lower
    // groups have gone out plain.
    if (deflates && attribute.tag >= kFirstDeflatedTag) output.startDeflating();
    QX_ASSIGN_OR_RETURN(next, planner.planNext(object, *next));
    if (const QXStatus status = draft.moveTo(output); status != QX_OK) {
      if (attribute.vr == Vr::SQ) logSequenceFailure(attribute.tag, status);
      return status;
    }
  }
  // A broken link is reported only after all attributes have been written.
  return draft.hasBrokenLink() ? QX_ERR_ITEM_ID : QX_OK;
}

/// Whether the object holds directory records that were read from a stream, outside a DICOMDIR
/// object: their links hold the offsets of that stream.
bool holdsReadRecords(const MsgObj& object) {
  // Links in a DICOMDIR object hold item IDs, not offsets.
  if (object.kind == ObjectKind::Dicomdir) return false;
  const TagObj* sequence = object.attributes.find(kRecordSequence);
  if (!sequence || sequence->vr != Vr::SQ) return false;
  for (const ValueView value : sequence->values.views()) {
    if (value.item() && value.item()->recordOffset != 0) return true;
  }
  return false;
}

// Whatever lengths the records come out with here, every link names the record that it named.
QXStatus writeFollowingLinks(MsgObj& object, EncodeOptions options, SyntaxTraits syntax,
                             StreamOutput& output) {
  // The offsets live in this function, since the options only point to them. The position is taken
  // after any file header has been written.
  QX_ASSIGN_OR_RETURN(const RecordOffsets offsets,
                      CalcDirRecordOffsets(object, options, output.position()));
  options.recordOffsets = &offsets;
  return writeAttributes(object, options, syntax, output);
}

}  // namespace

QXStatus QXI_EncodeStream(MsgObj& object, const EncodeOptions& options, StreamOutput& output) {
  // The checks come before any output, so a wrong syntax or an empty object writes nothing.
  if (!isTransferSyntax(options.syntax)) return QX_ERR_TRANSFER_SYNTAX;
  QX_RETURN_IF_ERROR(decodePending(object));
  if (object.attributes.empty()) return QX_ERR_OBJECT_EMPTY;
  const SyntaxTraits syntax = syntaxTraits(options.syntax);
  const bool deflatesAll =
      options.mode == ExportMode::Network || options.range.first >= kFirstDeflatedTag;
  if (deflatesAll && syntax.deflated) output.startDeflating();
  // Whoever sets withFileHeader must make sure that the object has a file block.
  if (options.withFileHeader) writeFileHeader(*object.fileBlock(), output);
  // Offsets given by the caller take precedence over a pass made here.
  if (!options.recordOffsets && holdsReadRecords(object)) {
    return writeFollowingLinks(object, options, syntax, output);
  }
  return writeAttributes(object, options, syntax, output);
}

// After a failure, the blocks added so far stay in the buffer.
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
    // Tested before the ID is looked up, so a null function is reported even for an ID that names
    // no object.
    if (!function) return QX_ERR_NULL_PARAMETER;
    QX_ASSIGN_OR_RETURN(MsgObj & object, objectOf(msgID));
    const auto sink = [&](Bytes block, BlockPlace place) {
      return function(msgID, userInfo, static_cast<uint32_t>(block.size()), block.data(),
                      place.isFirst, place.isLast);
    };
    StreamOutput output(sink);
    // The header is asked for only if there is a file block, which QXI_EncodeStream dereferences.
    const EncodeOptions options{.syntax = syntax,
                                .range = {startTag, stopTag},
                                .withFileHeader = object.isFile() && object.fileBlock()};
    QX_RETURN_IF_ERROR(QXI_EncodeStream(object, options, output));
    return output.finish();
  });
}
