/*
 * Hands pixel data to a sink in pieces, either fragment data frame after frame or one frame by its
 * number, and gives out the offset table. An encapsulated value goes through an
 * EncapsulatedReader, made anew for each call; what must last between calls, such as the bookmark,
 * the tables and the learnt offsets, is kept in the attribute's reader state. Native data is
 * reached by multiplying the frame number by the frame size. A frame that is read successfully
 * ends with an empty piece marked as last, and an error from the sink stops the reading.
 */
#include "message/pixel/frame_reads.h"

#include <cinttypes>

#include "foundation/exported.h"
#include "message/object/attributes.h"
#include "message/object/objects.h"
#include "message/pixel/frame_starts.h"
#include "message/pixel/header_query.h"
#include "quexon/library.h"
#include "quexon/log.h"
#include "quexon/pixel_data.h"
#include "quexon/tags.h"

namespace quexon {
namespace {

constexpr BlockPlace kFinalCall{false, true};

// UN is left out although it counts as a bulk representation.
bool canHoldFrames(Vr vr) { return isNumeric(vr) || (isBulk(vr) && vr != Vr::UN); }

/// One call's reading of an encapsulated value.
class EncapsulatedReader {
 public:
  EncapsulatedReader(MsgObj& object, TagObj& attribute)
      : object_(object), attribute_(attribute), stream_(object, attribute), items_(stream_) {}

  /// Comes before readFirst, readNext and readFrame.
  QXStatus open(QX_TRANSFER_SYNTAX syntax, Which which) {
    syntax_ = syntax;
    // A frame is as long as a decompressor gives it.
    FrameShape shape = readFrameShape(object_);
    // The size is worked out from the attributes first, so attributes that give no valid size fail
    // before the stream is examined.
    QX_ASSIGN_OR_RETURN(frameSize_,
                        shape.decompressedFrom(syntax, learntJpegChroma(attribute_)).frameSize());
    frameCount_ = readFrameCount(object_);
    if (which == Which::First && syntax != RLE) queryHeaderIfWanted(object_, attribute_);
    // A size found by an earlier query is used as well, so reading further frames keeps the
    // correction.
    const ImageSize* corrected = queriedImageSize(attribute_);
    if (corrected) {
      shape.rows = corrected->rows;
      shape.columns = corrected->columns;
    }
    const bool learns = which == Which::First && pairsDependOnStream(syntax, shape);
    if (learns) learnJpegChroma(object_, attribute_);
    if (corrected || learns) {
      // Rows, columns or chroma may have changed since the first calculation. If 512 by 512
      // single-byte pixels turn out to be 512 by 256, the size falls from 262144 to 131072.
      QX_ASSIGN_OR_RETURN(frameSize_,
                          shape.decompressedFrom(syntax, learntJpegChroma(attribute_)).frameSize());
    }
    return stream_.open();
  }

  Result<FrameOutcome> readFirst(PieceSink sink) {
    // Set before the table is read, so that a failure there also makes a later readNext refuse
    // instead of going on from an old bookmark.
    state().next = {Bookmark::Kind::Failed};
    QX_ASSIGN_OR_RETURN(state().table, items_.readOffsetTable());
    return readAndMark(0, false, sink);
  }

  Result<FrameOutcome> readNext(PieceSink sink) {
    // This refers to the live bookmark, which readAndMark overwrites; the frame number is passed
    // by value and so survives that.
    Bookmark& next = state().next;
    if (next.kind == Bookmark::Kind::End) return QX_END_OF_VALUES;
    if (next.kind == Bookmark::Kind::Failed) return QX_ERR_NO_PARSE_STATE;
    stream_.resume(next);
    return readAndMark(next.frame, false, sink);
  }

  // Starts at the wanted frame or at the nearest known one before it, and reads forward, throwing
  // away the frames in between. With offsets known for frames 0 to 3 and frame 6 wanted, it reads
  // 3, 4 and 5 into the ignoring sink, learns where 4, 5 and 6 begin, and gives 6 to the caller.
  QXStatus readFrame(uint32_t wanted, PieceSink sink) {
    if (const QXStatus status = loadTable(); status != QX_OK) return failAt(0, status);
    // The reference points into the reader state, so nothing in the loop below may replace that
    // table.
    const OffsetTable& table = frameTable();
    QX_ASSIGN_OR_RETURN(uint32_t frame, locate(wanted, table));
    if (const QXStatus status = moveTo(frame, table); status != QX_OK) return failAt(frame, status);
    const auto ignore = [](Bytes, BlockPlace) { return QX_OK; };
    for (;; ++frame) {
      const auto outcome =
          readAndMark(frame, true, frame == wanted ? sink : PieceSink(ignore), table);
      if (!outcome) return failAt(frame, outcome.status());
      // The bookmark's offset is where the following frame begins, which spares a later call the
      // reading up to there.
      if (*outcome == FrameOutcome::MoreFollow) learn(frame + 1, state().next.offset);
      if (*outcome != FrameOutcome::NoFrame && frame == wanted) return sink({}, kFinalCall);
      // The value ended before the wanted frame was reached.
      if (*outcome != FrameOutcome::MoreFollow) return failAt(frame, QX_END_OF_VALUES);
    }
  }

  // A table that was read or written before is given without opening the stream. The result refers
  // to the attribute's reader state and not to this reader, so it may outlive the reader.
  Result<const OffsetTable&> offsetTable() {
    if (!isTableKnown()) QX_RETURN_IF_ERROR(stream_.open());
    QX_RETURN_IF_ERROR(loadTable());
    return *state().table;
  }

 private:
  ReaderState& state() { return pixelStateOf(attribute_).reader; }

  /// Whether a JPEG decompressor gives the frames in pairs of pixels by their label, so that it
  /// matters whether the stream holds them.
  bool pairsDependOnStream(QX_TRANSFER_SYNTAX syntax, const FrameShape& shape) const {
    return object_.decompressor() && isLossyJpeg(syntax) &&
           shape.decompressedFrom(syntax, JpegChroma::Unknown).isYbr422;
  }

  // The call of state() has to come first, because pixelState() is dereferenced after it and can
  // be null for an attribute without pixel state.
  bool isTableKnown() { return state().table || !attribute_.pixelState()->writer.table.empty(); }

  QXStatus loadTable() {
    if (state().table) return QX_OK;
    const Vector<uint32_t>& written = attribute_.pixelState()->writer.table;
    if (written.empty()) {
      QX_ASSIGN_OR_RETURN(state().table, items_.readOffsetTable());
    } else {
      // The first fragment follows the table item: with three entries that is 8 + 12 = 20 bytes
      // into the value.
      state().table = {written, kEncapHeaderSize + written.size() * sizeof written[0]};
    }
    return QX_OK;
  }

  /// The basic offset table or, without one, what the item headers tell of the frames, so that
  /// reaching a frame reads and decompresses none before it.
  const OffsetTable& frameTable() {
    ReaderState& reader = state();
    if (!reader.table->entries.empty() || frameCount_ < 2) return *reader.table;
    // The result depends on whether there is a decompressor, so a walk made with another one is
    // repeated.
    if (!reader.hasWalked || reader.walkedWith != object_.decompressor()) {
      // A fault that the walk meets is logged by the read that meets it next.
      ValueStream walk(object_, attribute_, ValueStream::Content::Peek);
      // If this walk fails, a table from an earlier one must not be used in its place.
      reader.walkedTable.reset();
      if (walk.open() == QX_OK) {
        reader.walkedTable = findFrameStarts(
            walk, *reader.table, {syntax_, frameCount_, object_.decompressor() != nullptr});
      }
      // Set after a failed walk too, so that it is not tried again at each call. Reading then
      // falls back on the table without entries and the learnt offsets.
      reader.hasWalked = true;
      reader.walkedWith = object_.decompressor();
    }
    return reader.walkedTable ? *reader.walkedTable : *reader.table;
  }

  /// The wanted frame or, when its place is not known, the nearest one before it whose place is.
  Result<uint32_t> locate(uint32_t wanted, const OffsetTable& table) {
    // With table entries, a frame is either among them or doesn't exist. Without them, the list of
    // learnt offsets is used: its index is the frame number, and it starts with the first fragment
    // as frame 0.
    if (wanted < table.entries.size()) return wanted;
    if (!table.entries.empty()) {
      QXlog(QX_LOG_ERROR, "Unable to retrieve frame offset from offset table, error <%s>",
            QX_Error_Message(QX_END_OF_VALUES));
      return QX_END_OF_VALUES;
    }
    Vector<uint64_t>& learnt = state().learntOffsets;
    // Offsets learnt with another decompressor are discarded, since where a frame ends can depend
    // on it.
    if (learnt.empty() || state().learntWith != object_.decompressor()) {
      learnt = {table.firstFragment};
      state().learntWith = object_.decompressor();
    }
    return static_cast<uint32_t>(std::min<size_t>(wanted, learnt.size() - 1));
  }

  QXStatus moveTo(uint32_t frame, const OffsetTable& table) {
    stream_.setFrame(frame);
    // A callback that goes by the frame number gives the first frame with the table before it.
    if (frame == 0) {
      stream_.seek(0);
      return items_.readOffsetTable().status();
    }
    // Learnt offsets count from the start of the value, table entries from the first fragment.
    // With the first fragment at 20, an entry of 108 leads to 128.
    stream_.seek(table.entries.empty() ? state().learntOffsets[frame]
                                       : table.firstFragment + table.entries[frame]);
    return QX_OK;
  }

  void learn(uint32_t frame, uint64_t offset) {
    // Adding just the next frame in line keeps the list without gaps; frames that are already in
    // it are passed over.
    if (frame == state().learntOffsets.size()) state().learntOffsets.push_back(offset);
  }

  /// Reads the frame that the stream stands at, and leaves the bookmark after it.
  Result<FrameOutcome> readAndMark(uint32_t frame, bool isByNumber, PieceSink sink) {
    return readAndMark(frame, isByNumber, sink, *state().table);
  }
  Result<FrameOutcome> readAndMark(uint32_t frame, bool isByNumber, PieceSink sink,
                                   const OffsetTable& table) {
    // The bookmark says Failed while the frame is being read and is replaced on success, so an
    // error on the way leaves it at that. Reading by number moves it too: after frame 4, reading
    // the next one gives frame 5.
    state().next = {Bookmark::Kind::Failed};
    const FrameRules rules{table, frameCount_, frameSize_, object_.decompressor(), isByNumber};
    QX_ASSIGN_OR_RETURN(const FrameOutcome outcome,
                        FrameWalker(object_, stream_, items_, rules, frame).read(sink));
    Bookmark next{Bookmark::Kind::End};
    if (outcome == FrameOutcome::MoreFollow) {
      next = {Bookmark::Kind::Frame, frame + 1};
      stream_.mark(next, items_.readAhead(), !isByNumber);
    }
    state().next = std::move(next);
    return outcome;
  }

  static QXStatus failAt(uint32_t frame, QXStatus status) {
    QXlog(QX_LOG_ERROR, "Unable to access frame <%" PRIu32 ">, error <%s>", frame,
          QX_Error_Message(status));
    return status;
  }

  MsgObj& object_;
  TagObj& attribute_;
  ValueStream stream_;
  ItemParser items_;
  QX_TRANSFER_SYNTAX syntax_ = IMPLICIT_LITTLE_ENDIAN;
  uint32_t frameSize_ = 0;
  uint32_t frameCount_ = 0;
};

QXStatus QXI_GetNativeFrameToFunction(MsgObj& object, TagObj& attribute, uint32_t frame,
                                      PieceSink sink) {
  QX_ASSIGN_OR_RETURN(const uint32_t frameSize, readFrameShape(object).frameSize());
  if (frame >= readFrameCount(object)) return QX_END_OF_VALUES;
  ValueStream stream(object, attribute, ValueStream::Content::Native);
  QX_RETURN_IF_ERROR(stream.open());
  stream.setFrame(frame);
  // The product is formed in 64 bits, because it can pass 4294967295: frame 5000 of 1000000 bytes
  // each starts at 5000000000.
  stream.seek(uint64_t{frame} * frameSize);

  // The block that ends where the frame begins gives a piece too, an empty one.
  bool isFirst = true;
  if (stream.isAtBlockBoundary()) QX_RETURN_IF_ERROR(sink({}, {std::exchange(isFirst, false)}));
  // One take may give less than is missing, so the loop goes on until the frame is complete.
  // Pieces handed out before the data runs short are not taken back; the error status tells the
  // caller that the frame is incomplete.
  for (uint64_t missing = frameSize; missing > 0;) {
    QX_ASSIGN_OR_RETURN(const Bytes piece, stream.take(missing));
    if (piece.empty()) return QX_END_OF_VALUES;
    QX_RETURN_IF_ERROR(sink(piece, {std::exchange(isFirst, false)}));
    missing -= piece.size();
  }
  return sink({}, kFinalCall);
}

/// The application's function as a sink.
struct ApplicationSink {
  int32_t id;
  Tag tag;
  void* userInfo;
  ValueOutFn function;

  QXStatus operator()(Bytes piece, BlockPlace place) const {
    // The application's status is returned unchanged, so a function that refuses a piece ends the
    // reading with its own status.
    return function(id, tag.value, userInfo, static_cast<uint32_t>(piece.size()), piece.data(),
                    place.isFirst, place.isLast);
  }
};

QXStatus QXI_GetFrameToFunction(MsgObj& object, TagObj& attribute, int32_t frame,
                                const ApplicationSink& sink) {
  // The frame number is converted to an unsigned one further on, where a negative number would
  // become a huge one.
  if (frame < 0) return QX_ERR_NO_VALUE;
  if (!sink.function) return QX_ERR_NULL_PARAMETER;
  if (!canHoldFrames(attribute.vr)) return QX_ERR_VR_INCOMPATIBLE;
  const Result<QX_TRANSFER_SYNTAX> syntax = encapsulatedSyntaxOf(object);
  // Without an encapsulated syntax the data is taken as native and needs neither an offset table
  // nor a decompressor.
  if (!syntax) return QXI_GetNativeFrameToFunction(object, attribute, frame, sink);
  EncapsulatedReader reader(object, attribute);
  QX_RETURN_IF_ERROR(reader.open(*syntax, Which::First));
  return reader.readFrame(frame, sink);
}

QXStatus getFragments(Which which, const ApplicationSink& sink) {
  return exported([&] {
    QX_ASSIGN_OR_RETURN(const ObjectAttribute found, findAttribute(sink.id, sink.tag));
    if (!sink.function) return QX_ERR_NULL_PARAMETER;
    return QXI_GetEncapsulatedValueToFunction(which, found.object, found.attribute, sink);
  });
}

// Gives one block, the byte length of the entries in little endian and then the entries, followed
// by the final empty call. The table 0, 108, 166 makes a block of 16 bytes that begins with the
// length 12. An empty table gives QX_ERR_NO_VALUE, even if frame starts were found by walking the
// items.
QXStatus getOffsetTable(MsgObj& object, TagObj& attribute, const ApplicationSink& sink) {
  if (!sink.function) return QX_ERR_NULL_PARAMETER;
  if (!encapsulatedSyntaxOf(object)) return QX_ERR_NO_VALUE;
  if (attribute.vr == Vr::SQ) return QX_ERR_VR_INCOMPATIBLE;
  QX_ASSIGN_OR_RETURN(const OffsetTable& table,
                      EncapsulatedReader(object, attribute).offsetTable());
  if (table.entries.empty()) return QX_ERR_NO_VALUE;
  const Bytes entries = asBytes(table.entries.data(), table.entries.size() * sizeof(uint32_t));
  ByteBuffer block;
  block.appendNumber(static_cast<uint32_t>(entries.size()), ByteOrder::Little);
  block.append(entries);
  QX_RETURN_IF_ERROR(sink(block.bytes(), {true, false}));
  return sink({}, kFinalCall);
}

}  // namespace

QXStatus QXI_GetEncapsulatedValueToFunction(Which which, MsgObj& object, TagObj& attribute,
                                            PieceSink sink) {
  if (!canHoldFrames(attribute.vr)) return QX_ERR_VR_INCOMPATIBLE;
  QX_ASSIGN_OR_RETURN(const QX_TRANSFER_SYNTAX syntax, encapsulatedSyntaxOf(object));
  // Asking for the next frame before one has been read starts at the first frame.
  if (pixelStateOf(attribute).reader.next.kind == Bookmark::Kind::None) which = Which::First;
  EncapsulatedReader reader(object, attribute);
  QX_RETURN_IF_ERROR(reader.open(syntax, which));
  QX_ASSIGN_OR_RETURN(const FrameOutcome outcome,
                      which == Which::First ? reader.readFirst(sink) : reader.readNext(sink));
  // The offset table promised a frame that is not there.
  if (outcome == FrameOutcome::NoFrame && which == Which::Next) return QX_END_OF_VALUES;
  QX_RETURN_IF_ERROR(sink({}, kFinalCall));
  // QX_END_OF_FRAME tells the caller that another frame can be asked for; QX_OK means that the
  // value is finished.
  return outcome == FrameOutcome::MoreFollow ? QX_END_OF_FRAME : QX_OK;
}

}  // namespace quexon

using namespace quexon;

QXStatus QX_CALL QX_Get_Encapsulated_Value_To_Function(int32_t msgID, uint32_t tag, void* userInfo,
                                                       ValueOutFn function) {
  return getFragments(Which::First, {msgID, tag, userInfo, function});
}

QXStatus QX_CALL QX_Get_Next_Encapsulated_Value_To_Function(int32_t msgID, uint32_t tag,
                                                            void* userInfo, ValueOutFn function) {
  return getFragments(Which::Next, {msgID, tag, userInfo, function});
}

QXStatus QX_CALL QX_Get_Frame_To_Function(int32_t msgID, int32_t frame, void* userInfo,
                                          ValueOutFn function) {
  return exported([&] {
    QX_ASSIGN_OR_RETURN(const ObjectAttribute found, findAttribute(msgID, QX_ATT_PIXEL_DATA));
    const QXStatus status = QXI_GetFrameToFunction(found.object, found.attribute, frame,
                                                   {msgID, QX_ATT_PIXEL_DATA, userInfo, function});
    // Covers failures that were not logged where they arose, such as a negative frame number or a
    // missing function.
    if (status != QX_OK) {
      QXlog(QX_LOG_ERROR, "Failed to retrieve frame <%d>, error: %s", frame,
            QX_Error_Message(status));
    }
    return status;
  });
}

QXStatus QX_CALL QX_Get_Offset_Table_To_Function(int32_t msgID, void* userInfo,
                                                 ValueOutFn function) {
  return exported([&] {
    QX_ASSIGN_OR_RETURN(const ObjectAttribute found, findAttribute(msgID, QX_ATT_PIXEL_DATA));
    return getOffsetTable(found.object, found.attribute,
                          {msgID, QX_ATT_PIXEL_DATA, userInfo, function});
  });
}
