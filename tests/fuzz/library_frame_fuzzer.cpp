// The decoders of libjpeg-turbo, CharLS and OpenJPEG, behind the checks that the engine adds.
#include "decode_frame.h"

using namespace quexon;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (const CodecOperation operation :
       {CodecOperation::OP_SE2DPLUS, CodecOperation::OP_JLSE, CodecOperation::OP_J2KE}) {
    test::decodeAsDeclared(operation, {data, size});
  }
  return 0;
}
