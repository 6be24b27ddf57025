// Decoding a stream into the attributes of an object.
#pragma once

#include <optional>

#include "foundation/application.h"
#include "media/stream/creator_map.h"
#include "media/stream/format.h"
#include "media/stream/input.h"

namespace quexon {

struct DecodeOptions {
  QX_TRANSFER_SYNTAX syntax = IMPLICIT_LITTLE_ENDIAN;

  /// Elements before it are skipped, and the first one after it ends the decoding.
  TagRange range;

  /// Its value callbacks are bound to bulk attributes as they are met.
  const AppObj* application = nullptr;

  /// The stream begins with a preamble, and its meta group names the syntax of what follows that.
  /// The object must be a file.
  bool isFile = false;

  /// A deflated stream may begin with plain elements below kFirstDeflatedTag.
  bool mayBeginPlain = false;

  /// The stream is the content of one item of this length, which may be undefined.
  std::optional<uint32_t> itemLength;

  /// Values that go to a callback are skipped, and the callback told where they are.
  bool bypassCallbackValues = false;

  /// The value of the range's last tag is not stored, and bulk data or a sequence not even read.
  bool bypassStopValue = false;

  /// The offsets among the records of (0004,1220) become item IDs, and DICOMDIR_STREAM_STORAGE
  /// applies.
  bool isDirectory = false;
};

struct DecodeOutcome {
  QXStatus status = QX_OK;

  /// The last tag read, which may be the first beyond the range; after a failure, the one at fault.
  Tag lastTag;

  /// Where the element begins at which the decoding ended (an item's delimiter is one), or the end.
  uint64_t offset = 0;
};

/// What lasts from a decoding that stops at a tag to the one that goes on there.
struct StreamReadCtx {
  StreamInput input;
  CreatorMap creators;
};

/// Decodes from the source attached to `context.input`. The element that ends the range stays
/// unread: detach the input, and later attach a source and call again for a further range. It takes
/// no lock and logs no summary. After a failure the object has the attributes that came before.
DecodeOutcome QXI_DecodeStream(MsgObj& object, const DecodeOptions& options,
                               StreamReadCtx& context);

/// The same for a stream that is not continued.
DecodeOutcome QXI_DecodeStream(MsgObj& object, const DecodeOptions& options, BlockSource source);
DecodeOutcome QXI_DecodeStream(MsgObj& object, const DecodeOptions& options, Bytes stream);

/// The summary of a failed decoding that the network reader logs, at that level; a stall it reports
/// itself.
void logDecodeFailure(const DecodeOutcome& outcome, uint16_t level);

}  // namespace quexon
