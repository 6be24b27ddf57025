// Binary values in the XML form: hexadecimal bytes or Base64, written as the blocks come.
#pragma once

#include "foundation/memory/byte_buffer.h"
#include "media/stream/output.h"

namespace quexon {

enum class BinaryForm : bool { Hexadecimal, Base64 };

/// Encodes the bytes of one value into an output, holding back at most one line of Base64.
/// Hexadecimal bytes are separated by one blank; Base64 lines end in CR LF, the last one too.
class BinaryContent {
 public:
  BinaryContent(StreamOutput& output, BinaryForm form) : output_(output), form_(form) {}

  void add(Bytes bytes);

  /// Writes what is held back.
  void finish();

 private:
  void addHexadecimal(Bytes bytes);
  void addBase64(Bytes bytes);
  void writeBase64Lines(Bytes bytes);

  StreamOutput& output_;
  BinaryForm form_;
  bool isFirstByte_ = true;
  ByteBuffer heldBack_;
};

/// The bytes of a text of hexadecimal pairs, one every three characters; separators are not
/// looked at, and a character that is no digit counts as 0. Lack of memory throws.
ByteBuffer decodeHexadecimal(std::string_view text);

/// The bytes of Base64 text; characters outside the alphabet are passed over.
ByteBuffer decodeBase64(std::string_view text);

}  // namespace quexon
