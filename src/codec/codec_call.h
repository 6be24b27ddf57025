// The arguments of a compressor or decompressor, and the life of its context.
#pragma once

#include <memory>

#include "foundation/bytes.h"
#include "foundation/exported.h"
#include "quexon/log.h"

/// Logs an error under a function's name, and is the status of a codec that cannot comply.
#define QX_REFUSE(function, ...) \
  (QXlog_Function(function, QX_LOG_ERROR, __VA_ARGS__), QX_ERR_CALLBACK_FAILED)

namespace quexon {

/// The arguments of a CompressionFn.
struct CodecCall {
  int32_t id;
  void** context;
  uint32_t inputLength;
  void* input;
  uint32_t* outputLength;
  void** output;
  int isFirst;
  int isLast;
  int release;

  Bytes piece() const { return asBytes(input, inputLength); }
  bool takesOutput() const { return outputLength && output; }

  /// The size fits 32 bits.
  void handOut(MutableBytes bytes) const {
    *outputLength = static_cast<uint32_t>(bytes.size());
    *output = bytes.data();
  }

  template <class Context>
  void freeContext() const {
    delete static_cast<Context*>(std::exchange(*context, nullptr));
  }

  /// Puts a new context in the place of any that is there.
  template <class Context>
  Context& newContext() const {
    freeContext<Context>();
    *context = std::make_unique<Context>().release();
    return *static_cast<Context*>(*context);
  }
};

/// Does what all codecs do alike: releases, clears the outputs and checks the pointers. `body` is
/// left with a piece to process, and has a context unless the piece is the first. `function` names
/// the codec in the log.
template <class Context, class Body>
QXStatus runCodec(const char* function, const CodecCall& call, Body body) noexcept {
  if (!call.context) return QX_ERR_CALLBACK_FAILED;
  if (call.release) {
    if (!*call.context) return QX_ERR_CALLBACK_FAILED;
    call.freeContext<Context>();
    return QX_OK;
  }
  if (call.takesOutput()) call.handOut({});
  if (!call.isFirst && !*call.context) return QX_ERR_CALLBACK_FAILED;
  if (!call.input && call.inputLength != 0) return QX_REFUSE(function, "Invalid input data buffer");
  return withoutExceptions(body, QX_ERR_CALLBACK_FAILED);
}

}  // namespace quexon
