// Building an encapsulated value (PS3.5 A.4).
#pragma once

#include <optional>

#include "message/pixel/pixel_state.h"
#include "message/value/storage.h"
#include "message/value/which.h"

namespace quexon {

/// Stores the compressed bytes of one frame.
class FragmentWriter {
 public:
  enum class Layout : bool { FragmentPerPiece, OneFragment };

  /// For the first frame, the attribute must have no value.
  FragmentWriter(MsgObj& object, TagObj& attribute, Which frame,
                 Layout layout = Layout::FragmentPerPiece)
      : object_(object), attribute_(attribute), frame_(frame), layout_(layout) {}

  /// The piece may be empty, and of any length: the frame is padded to an even one.
  QXStatus add(Bytes piece, bool isLast);

  bool hasStored() const { return hasStored_; }

 private:
  QXStatus storePiece(Bytes piece, bool isLast);
  QXStatus beginFrame(bool isLast);
  QXStatus QXI_UpdateOffsetTable(bool isLast);
  QXStatus QXI_StoreEmptyOffsetTable();
  QXStatus finishFrame(bool isLastStored);

  MsgObj& object_;
  TagObj& attribute_;
  Which frame_;
  Layout layout_;
  bool hasStored_ = false;
  uint64_t total_ = 0;
  std::optional<uint8_t> oddByte_;
};

/// The work of QX_Close_Encapsulated_Value, on an attribute that is known to qualify.
QXStatus closeEncapsulatedValue(MsgObj& object, TagObj& attribute);

}  // namespace quexon
