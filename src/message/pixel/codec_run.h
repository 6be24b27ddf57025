// The calls of a compressor or decompressor for one frame.
#pragma once

#include <utility>

#include "foundation/bytes.h"
#include "foundation/result.h"
#include "quexon/callbacks.h"

namespace quexon {

/// Holds the function's context, and sees to it that a frame which was begun is also released.
class CodecRun {
 public:
  enum class Role : bool { Compressor, Decompressor };

  /// The function may be null: pieces then pass unchanged.
  CodecRun(CompressionFn function, int32_t id, Role role)
      : function_(function), id_(id), role_(role) {}
  CodecRun(const CodecRun&) = delete;
  CodecRun& operator=(const CodecRun&) = delete;
  ~CodecRun() {
    if (isBegun_) release();
  }

  explicit operator bool() const { return function_ != nullptr; }

  /// What the piece yields, valid until the next call.
  Result<Bytes> process(Bytes piece, bool isLast) {
    if (!function_) return piece;
    uint32_t length = 0;
    void* output = nullptr;
    const bool isFirst = !std::exchange(isBegun_, true);
    QX_RETURN_IF_ERROR(function_(id_, &context_, static_cast<uint32_t>(piece.size()),
                                 const_cast<uint8_t*>(piece.data()), &length, &output, isFirst,
                                 isLast, 0));
    if (length != 0 && !output) return QX_ERR_CALLBACK_PARAMETER;
    return asBytes(output, length);
  }

  /// Tells a decompressor that has given a whole frame that the frame is over.
  QXStatus flush() { return function_(id_, &context_, 0, nullptr, nullptr, nullptr, 0, 1, 0); }

  /// Ends the frame; the next piece begins another.
  QXStatus release() {
    if (!function_) return QX_OK;
    isBegun_ = false;
    if (role_ == Role::Decompressor) {
      return function_(id_, &context_, 0, nullptr, nullptr, nullptr, 0, 0, 1);
    }
    uint32_t length = 0;
    void* output = nullptr;
    return function_(id_, &context_, 0, nullptr, &length, &output, 0, 1, 1);
  }

 private:
  CompressionFn function_;
  int32_t id_;
  Role role_;
  void* context_ = nullptr;
  bool isBegun_ = false;
};

}  // namespace quexon
