// Our own JPEG decoders: lossless and 12-bit.
#include "codec/engine/jpeg_markers.h"
#include "decode_frame.h"

using namespace quexon;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Bytes stream(data, size);
  test::decodeAsDeclared(CodecOperation::OP_LIE3PLUS, stream);
  ImageHeader header;
  // An input whose header does not parse, or declares at most kBitsPerByte bits, gets the first
  // decode only; library_frame_fuzzer.cpp tries OP_SE2DPLUS on all inputs.
  if (readJpegHeader(stream, header) == CodecStatus::None && header.precision > kBitsPerByte) {
    test::decodeAsDeclared(CodecOperation::OP_SE2DPLUS, stream);
  }
  return 0;
}
