// Encoding the attributes of an object, and telling beforehand how long that will be.
#pragma once

#include <optional>
#include <span>

#include "foundation/application.h"
#include "foundation/config/config.h"
#include "foundation/result.h"
#include "media/stream/format.h"
#include "media/stream/output.h"

namespace quexon {

/// Picks the EXPORT_ settings. A stream has those of the network for group lengths, and no others.
enum class ExportMode : uint8_t { Media, Stream, Network };

/// Where the records of a directory begin in the stream being written, by what a link to them
/// holds in memory: the item ID in a DICOMDIR object, else the offset at which the record was read.
struct RecordOffsets {
  HashMap<uint32_t, uint32_t> byLink;
  bool byItemId = true;
};

struct EncodeOptions {
  QX_TRANSFER_SYNTAX syntax = IMPLICIT_LITTLE_ENDIAN;
  ExportMode mode = ExportMode::Stream;
  bool undefinedLengthSequences = configBool(EXPORT_UNDEFINED_LENGTH_SQ);
  TagRange range;

  /// The preamble and prefix of a file come first. The lengths never count them.
  bool withFileHeader = false;

  /// Its value callbacks are bound to bulk attributes as they are met.
  const AppObj* application = nullptr;

  /// Only these attributes of the top level are written; (gggg,0000) stands for its whole group.
  std::optional<std::span<const Tag>> include;

  /// Those of groups 0000 and 0002 are written all the same.
  bool omitGroupLengths = false;

  /// The data set of a file, which leaves out the meta group wherever its range begins.
  bool skipsMetaGroup = false;

  /// With it, the links between directory records are written as the offsets of their records.
  const RecordOffsets* recordOffsets = nullptr;
};

/// Writes the attributes of the range and leaves the output unfinished, so that more may follow.
/// For a deflated syntax it starts the deflation: at once for the network or a range that begins at
/// kFirstDeflatedTag or later, else at the first such attribute. It takes no lock.
/// QX_ERR_OBJECT_EMPTY for an object without any attribute.
QXStatus QXI_EncodeStream(MsgObj& object, const EncodeOptions& options, StreamOutput& output);

/// The same as a whole stream, which is added to a buffer.
QXStatus encodeToMemory(MsgObj& object, const EncodeOptions& options, ByteBuffer& stream);

/// The bytes that QXI_EncodeStream would write, before deflation; kUndefinedLength when a callback
/// cannot tell the length of its value. QX_ERR_LENGTH_TOO_LARGE.
Result<uint32_t> encodedLength(MsgObj& object, const EncodeOptions& options);

/// Where the items of the top-level sequences would begin, if the range begins at `position`; of an
/// object other than a DICOMDIR, only those that were read as records.
Result<RecordOffsets> CalcDirRecordOffsets(MsgObj& directory, const EncodeOptions& options,
                                           uint64_t position);

/// The form of sequences in a file and in the length calls, where a DICOMDIR has its own setting.
bool usesUndefinedLengthSequences(const MsgObj& object);

}  // namespace quexon
