/*
 * Turns a status into its text for the log. getPegasusErrorText searches a constant table and
 * returns the literal of the matching row; a status without a row gets a text built from its
 * number. The built text lives in one buffer per thread, so a second unknown status on that thread
 * overwrites the first.
 */
#include "codec/engine/status.h"

#include <cstdio>

namespace quexon {
namespace {

struct StatusText {
  CodecStatus status;
  const char* text;
};

// The order of the rows has no effect on the answer. None has no row, so it comes out as "Unknown
// error: 0".
constexpr StatusText kStatusTexts[] = {
    {CodecStatus::BadData, "Pegasus Error bad data"},
    {CodecStatus::UnexpectedEnd, "Unexpected EOF"},
    {CodecStatus::BadComponents, "Pegasus Error bad JPEG components"},
    {CodecStatus::BadSubsampling, "Pegasus Error bad subsampling"},
    {CodecStatus::BadWidthOrHeight, "Pegasus Error bad width or height"},
    {CodecStatus::NotBaseline, "Pegasus Error not baseline"},
    {CodecStatus::MarkerOrder, "Pegasus Error marker order"},
    {CodecStatus::FrameHeader, "Pegasus Error frame header"},
    {CodecStatus::ScanHeader, "Pegasus Error scan header"},
    {CodecStatus::Restart, "Pegasus Error restart"},
    {CodecStatus::Decode, "Pegasus Error decode"},
    {CodecStatus::BadBitCount, "Pegasus Error bad bit count"},
    {CodecStatus::DimensionsDisagree, "Pegasus Error dimensions disagree"},
    {CodecStatus::BadEnd, "Pegasus Error bad EOF"},
    {CodecStatus::BadHuffmanTable, "Pegasus Error bad huffman table"},
    {CodecStatus::BadQuantizationTable, "Pegasus Error bad quant table"},
    {CodecStatus::NotLossless, "Pegasus Error not lossess jpeg"},
    {CodecStatus::BadPredictor, "Pegasus Error LJPEG bad predictor"},
    {CodecStatus::BadPointTransform, "Pegasus Error LJPEG bad point transform"},
    {CodecStatus::Internal, "Pegasus Error internal"},
    {CodecStatus::NoMemory, "Pegasus Error memory allocation error"},
    {CodecStatus::ModuleNotFound, "Pegasus Error opcode dll not found"},
    {CodecStatus::NotJpeg2000, "Pegasus Error not jpeg 2000"},
};

}  // namespace

const char* getPegasusErrorText(CodecStatus status) {
  for (const StatusText& row : kStatusTexts) {
    if (row.status == status) return row.text;
  }
  // The sample text holds the longest 32-bit number: 15 characters of words, 11 of number and the
  // closing zero make 27 bytes.
  thread_local char unknown[sizeof "Unknown error: -2147483648"];
  std::snprintf(unknown, sizeof unknown, "Unknown error: %d", static_cast<int>(status));
  return unknown;
}

}  // namespace quexon
