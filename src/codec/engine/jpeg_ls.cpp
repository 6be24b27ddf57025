// JPEG-LS, through the C interface of CharLS.
#ifdef QUEXON_WITH_CHARLS

#include <charls/charls.h>

#include <algorithm>
#include <memory>

#include "codec/engine/processes.h"
#include "codec/engine/stream_end.h"
#include "codec/planes.h"

namespace quexon {
namespace {

// The least precision that is handed to CharLS; samples that need a single bit are declared as
// having two.
constexpr uint32_t kMinPrecision = 2;

/// The largest error of a sample in near-lossless coding.
constexpr uint32_t kNear = 10;

// Room for the markers, which can outweigh the pixels of a tiny image.
constexpr uint64_t kHeaderRoom = 1024;

/// A code is at most four times as long as a sample (T.87 A.2.1), and stuffing adds a seventh.
constexpr uint64_t kWorstExpansion = 5;

// The calling convention is part of the deleter's type, so that the destroy functions of CharLS
// fit it on each platform.
template <class Coder>
using Handle = std::unique_ptr<Coder, void(CHARLS_API_CALLING_CONVENTION*)(const Coder*)>;

bool failed(charls_jpegls_errc result) { return result != charls::jpegls_errc::success; }

/// Near-lossless coding knows neither unused bits nor signs. The former are dropped, and signed
/// samples are kept so far from their limits that no error can carry them round to the other end.
ByteBuffer prepareForLoss(const PixelFormat& format, Bytes pixels, uint32_t maxError) {
  ByteBuffer prepared(pixels.size());
  const uint32_t sampleSize = format.sampleSize();
  // For 12 stored bits and an error of 10 this is 4095 / 2 - 10 = 2037. Samples then stay within
  // -2038 and 2037, and an error of 10 takes them to -2048 or 2047 at most.
  const auto largest = static_cast<int32_t>(lowBits(format.bitsStored) / 2 - maxError);
  for (size_t index = 0; index < pixels.size() / sampleSize; ++index) {
    uint32_t sample = loadSample(pixels.data(), index, sampleSize) & lowBits(format.bitsStored);
    if (format.isSigned) {
      sample = static_cast<uint32_t>(
          std::clamp(signExtended(sample, format.bitsStored), -largest - 1, largest));
    }
    storeSample(prepared.data(), index, sampleSize, sample);
  }
  return prepared;
}

// Fills `stream`, which must already have its full size, and trims it to the bytes written. On
// failure the size is left alone and the code tells the caller whether more room would help.
charls_jpegls_errc encodeInto(ByteBuffer& stream, const charls_frame_info& frame, uint32_t maxError,
                              Bytes pixels) {
  const Handle<charls_jpegls_encoder> handle(charls_jpegls_encoder_create(),
                                             charls_jpegls_encoder_destroy);
  charls_jpegls_encoder* encoder = handle.get();
  if (!encoder) throw std::bad_alloc();
  // The components of a pixel lie side by side, which is the order that sample interleaving codes.
  // A single component has nothing to interleave.
  const auto interleave =
      frame.component_count > 1 ? charls::interleave_mode::sample : charls::interleave_mode::none;
  size_t written = 0;
  charls_jpegls_errc result{};
  // The chain stops at the first failure and keeps its code in `result`. The settings and the
  // destination have to be in place before the encoding call.
  if (failed(result = charls_jpegls_encoder_set_frame_info(encoder, &frame)) ||
      failed(result = charls_jpegls_encoder_set_near_lossless(encoder,
                                                              static_cast<int32_t>(maxError))) ||
      failed(result = charls_jpegls_encoder_set_interleave_mode(encoder, interleave)) ||
      failed(result = charls_jpegls_encoder_set_destination_buffer(encoder, stream.data(),
                                                                   stream.size())) ||
      failed(result = charls_jpegls_encoder_encode_from_buffer(encoder, pixels.data(),
                                                               pixels.size(), 0)) ||
      failed(result = charls_jpegls_encoder_get_bytes_written(encoder, &written))) {
    return result;
  }
  stream.resize(written);
  return result;
}

// The decoded samples carry no sign: in 12 bits, -1 comes back as 0xFFF and has to become 0xFFFF
// in a 16-bit cell.
void extendSigns(MutableBytes pixels, uint32_t sampleSize, uint32_t precision) {
  for (size_t index = 0; index < pixels.size() / sampleSize; ++index) {
    const int32_t sample = signExtended(loadSample(pixels.data(), index, sampleSize), precision);
    storeSample(pixels.data(), index, sampleSize, static_cast<uint32_t>(sample));
  }
}

}  // namespace

CodecStatus encodeJpegLs(const PixelFormat& format, const CodingOptions& options, Bytes pixels,
                         ByteBuffer& stream) {
  // T.87 C.2.3 allows half the range, and CharLS aborts on more.
  const uint32_t maxError = options.lossy ? std::min(kNear, lowBits(format.bitsStored) / 2) : 0;
  // With one stored bit the allowed error is 1 / 2 = 0, so even a lossy request is coded without
  // loss and its samples stay as they are.
  const ByteBuffer prepared =
      maxError > 0 ? prepareForLoss(format, pixels, maxError) : ByteBuffer();
  // `prepared` owns these samples until the function returns, so the view holds through both
  // attempts.
  if (maxError > 0) pixels = prepared.bytes();
  const uint32_t precision = std::max(losslessPrecision(format, pixels), kMinPrecision);
  const charls_frame_info frame{format.width, format.height, static_cast<int32_t>(precision),
                                static_cast<int32_t>(format.components())};

  // Only noise comes out larger than it went in.
  for (const uint64_t expansion : {uint64_t{1}, kWorstExpansion}) {
    stream.clear();
    // For 1000 bytes of pixels this gives 2024 bytes at the first attempt and 6024 at the second.
    stream.resize(pixels.size() * expansion + kHeaderRoom);
    const charls_jpegls_errc result = encodeInto(stream, frame, maxError, pixels);
    if (!failed(result)) return CodecStatus::None;
    // More room would not cure any other failure.
    if (result != charls::jpegls_errc::destination_buffer_too_small) break;
  }
  return CodecStatus::Internal;
}

CodecStatus decodeJpegLs(const PixelFormat& format, const CodingOptions&, Bytes stream,
                         ByteBuffer& pixels) {
  // CharLS can spin for many seconds on a stream without an end.
  const std::optional<size_t> length = StreamEndFinder().find(stream, StreamSyntax::Jpeg);
  if (!length) return CodecStatus::UnexpectedEnd;

  const Handle<charls_jpegls_decoder> handle(charls_jpegls_decoder_create(),
                                             charls_jpegls_decoder_destroy);
  charls_jpegls_decoder* decoder = handle.get();
  if (!decoder) throw std::bad_alloc();
  charls_frame_info frame{};
  charls_interleave_mode interleave{};
  // CharLS is given only the part up to the end that was found, so it does not see the bytes
  // behind it.
  if (failed(charls_jpegls_decoder_set_source_buffer(decoder, stream.data(), *length)) ||
      failed(charls_jpegls_decoder_read_header(decoder)) ||
      failed(charls_jpegls_decoder_get_frame_info(decoder, &frame)) ||
      failed(charls_jpegls_decoder_get_interleave_mode(decoder, &interleave)) ||
      frame.width != format.width || frame.height != format.height ||
      static_cast<uint32_t>(frame.component_count) != format.components()) {
    return CodecStatus::FrameHeader;
  }

  pixels.resize(format.frameSize());
  if (failed(charls_jpegls_decoder_decode_to_buffer(decoder, pixels.data(), pixels.size(), 0))) {
    return CodecStatus::Decode;
  }
  const auto precision = static_cast<uint32_t>(frame.bits_per_sample);
  // Up to 8 bits, CharLS writes one byte per sample, which fills only the first half of a buffer
  // with 16-bit cells. This has to come first, since the steps below go by the full sample size.
  if (precision <= kBitsPerByte && format.sampleSize() > 1) widenSamples(pixels.mutableBytes());
  // Without interleaving the components come out as one whole plane after another.
  if (format.components() > 1 && interleave == charls::interleave_mode::none) {
    pixels = interleaved(pixels.bytes(), format.components(), format.sampleSize());
  }
  if (format.isSigned && precision < format.bitsAllocated) {
    extendSigns(pixels.mutableBytes(), format.sampleSize(), precision);
  }
  return CodecStatus::None;
}

}  // namespace quexon

#endif
