// JPEG baseline and 8-bit extended, through libjpeg-turbo. That library fails by longjmp, so the
// functions that call it hold nothing with a destructor.
#include <csetjmp>
#include <cstdio>  // jpeglib.h needs FILE

// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include "codec/engine/jpeg_markers.h"
#include "codec/engine/processes.h"
#include "foundation/scope_exit.h"

namespace quexon {
namespace {

constexpr size_t kOutputStep = 65536;
constexpr int kUnscaled = 100;  // percent
constexpr int kAdobeYcc = 1;

/// The error manager of one run. A warning ends the run as an error does: the library would go on
/// to invent the pixels that a cut or damaged stream lacks.
struct Faults : jpeg_error_mgr {
  // Set by succeeds(), and good for a jump only while that call is still running.
  std::jmp_buf escape;

  // The default handlers are filled in first, then two of them are replaced. Both casts rely on
  // `err` pointing to a Faults.
  Faults() : jpeg_error_mgr{} {
    jpeg_std_error(this);
    error_exit = [](j_common_ptr run) { std::longjmp(static_cast<Faults*>(run->err)->escape, 1); };
    emit_message = [](j_common_ptr run, int level) {
      // A negative level marks a warning. Trace messages have a level of 0 or more and are dropped
      // here, so they print nothing.
      if (level < 0 && !isHarmless(run->err->msg_code)) run->err->error_exit(run);
    };
  }

  static bool isHarmless(int warning) {
    return warning == JWRN_JFIF_MAJOR || warning == JWRN_NOT_SEQUENTIAL ||
           warning == JWRN_ADOBE_XFORM;
  }

  // The library leaves the code of its last message in msg_code. A cut stream, for one, raises
  // JWRN_JPEG_EOF, which emit_message turns into a failure and this into UnexpectedEnd.
  CodecStatus status(CodecStatus otherwise) const {
    switch (msg_code) {
      case JWRN_JPEG_EOF: return CodecStatus::UnexpectedEnd;
      case JERR_OUT_OF_MEMORY: return CodecStatus::NoMemory;
      case JERR_IMAGE_TOO_BIG: return CodecStatus::BadWidthOrHeight;
      default: return otherwise;
    }
  }
};

struct Destination : jpeg_destination_mgr {
  ByteBuffer& stream;

  explicit Destination(ByteBuffer& target) : jpeg_destination_mgr{}, stream(target) {
    init_destination = [](j_compress_ptr run) { makeRoom(run); };
    empty_output_buffer = makeRoom;
    term_destination = [](j_compress_ptr run) {
      auto& self = *static_cast<Destination*>(run->dest);
      // Gives back the unused end of the last step: after three steps with 60000 bytes free,
      // 196608 shrinks to 136608.
      self.stream.resize(self.stream.size() - self.free_in_buffer);
    };
  }

  static boolean makeRoom(j_compress_ptr run) {
    // extend() has returned before ERREXIT1 jumps, so the jump skips no C++ cleanup, and no
    // exception travels through the frames of the C library.
    if (!static_cast<Destination*>(run->dest)->extend()) ERREXIT1(run, JERR_OUT_OF_MEMORY, 0);
    return TRUE;
  }

  bool extend() noexcept {
    try {
      next_output_byte = stream.extend(kOutputStep).data();
      free_in_buffer = kOutputStep;
      return true;
    } catch (const std::bad_alloc&) {
      return false;
    }
  }
};

constexpr size_t kPairSize = 4;  // Y Y Cb Cr

/// Gives every pixel its own Y, Cb and Cr.
ByteBuffer unpackPairs(Bytes pairs) {
  // Two pixels grow from four bytes to six: 4 / 2 * 3. The loop needs a multiple of four bytes,
  // which encodeJpeg8 checks.
  ByteBuffer pixels(uint64_t{pairs.size()} / 2 * kColourComponents);
  uint8_t* to = pixels.data();
  for (size_t at = 0; at < pairs.size(); at += kPairSize) {
    const auto [y0, y1, cb, cr] = load<std::array<uint8_t, kPairSize>>(&pairs[at]);
    to = copyBytes(to, std::array{y0, cb, cr, y1, cb, cr});
  }
  return pixels;
}

J_COLOR_SPACE colourSpaceOf(PixelLayout layout) {
  if (layout == PixelLayout::Grey) return JCS_GRAYSCALE;
  return layout == PixelLayout::Rgb ? JCS_RGB : JCS_YCbCr;
}

void setQuantization(jpeg_compress_struct& run, TableKind kind, int32_t factor) {
  const QuantizationTable table = scaledQuantizationTable(kind, factor);
  unsigned steps[kBlockSize];
  // The table comes in zigzag order, while jpeg_add_quant_table expects the steps row by row.
  for (size_t index = 0; index < kBlockSize; ++index) steps[kZigzag[index]] = table[index];
  // The kind doubles as the slot number: jpeg_set_defaults gives slot 0 to luminance and slot 1 to
  // chrominance.
  jpeg_add_quant_table(&run, static_cast<int>(kind), steps, kUnscaled, TRUE);
}

void describe(jpeg_compress_struct& run, const PixelFormat& format, const CodingOptions& options) {
  run.image_width = format.width;
  run.image_height = format.height;
  run.input_components = static_cast<int>(format.components());
  run.in_color_space = colourSpaceOf(format.layout);
  // Reads in_color_space, so it follows the lines above. It also sets the sampling and the tables,
  // so the changes below must come after it.
  jpeg_set_defaults(&run);
  // By default the library codes RGB input as YCbCr. This keeps it as RGB unless the options ask
  // for the transform.
  if (format.layout == PixelLayout::Rgb && !options.rgbAsYbr422) jpeg_set_colorspace(&run, JCS_RGB);
  run.comp_info[0].v_samp_factor = 1;  // chrominance is halved across only
  setQuantization(run, TableKind::Luminance, options.luminanceFactor);
  setQuantization(run, TableKind::Chrominance, options.chrominanceFactor);
  run.optimize_coding = TRUE;
}

void writeRows(jpeg_compress_struct& run, Bytes pixels) {
  const size_t rowSize = pixels.size() / run.image_height;
  jpeg_start_compress(&run, TRUE);
  while (run.next_scanline < run.image_height) {
    auto* row = const_cast<JSAMPLE*>(&pixels[run.next_scanline * rowSize]);
    jpeg_write_scanlines(&run, &row, 1);
  }
  jpeg_finish_compress(&run);
}

/// An image that is labelled RGB was transformed only if its stream shows it (PS3.5 8.2.1). The
/// library's own guess takes nearly every stream for transformed.
bool showsTransform(const jpeg_decompress_struct& run) {
  if (run.saw_Adobe_marker) return run.Adobe_transform == kAdobeYcc;
  // Reads the second component too, so the image must have one. chooseColours asks only for RGB,
  // after decodeJpeg8 has compared the number of components.
  const jpeg_component_info* component = run.comp_info;
  return run.saw_JFIF_marker || component[0].h_samp_factor != component[1].h_samp_factor ||
         component[0].v_samp_factor != component[1].v_samp_factor;
}

void chooseColours(jpeg_decompress_struct& run, PixelLayout layout, bool holdsYbr) {
  // Equal colour spaces on both sides mean no conversion. Only RGB that was stored as YCbCr is
  // converted back, by the change below.
  run.jpeg_color_space = run.out_color_space = colourSpaceOf(layout);
  if (layout == PixelLayout::Rgb && (holdsYbr || showsTransform(run))) {
    run.jpeg_color_space = JCS_YCbCr;
  }
  // Chrominance that is merely repeated is packed into pairs again without loss.
  if (layout == PixelLayout::Ybr) run.do_fancy_upsampling = FALSE;
}

void readRows(jpeg_decompress_struct& run, MutableBytes pixels) {
  jpeg_start_decompress(&run);
  const size_t rowSize = size_t{run.output_width} * static_cast<size_t>(run.output_components);
  while (run.output_scanline < run.output_height) {
    JSAMPLE* row = &pixels[run.output_scanline * rowSize];
    jpeg_read_scanlines(&run, &row, 1);
  }
  // Reads on to the end marker, so a stream that was cut just before it fails as well, by way of
  // the warning.
  jpeg_finish_decompress(&run);
}

/// Runs calls of the library; false when they failed.
template <class Calls>
bool succeeds(Faults& faults, const Calls& calls) {
  // A failure inside `calls` comes back here with 1. The jump target dies when this function
  // returns, so each group of library calls needs its own succeeds().
  if (setjmp(faults.escape) != 0) return false;
  calls();
  return true;
}

}  // namespace

CodecStatus encodeJpeg8(const PixelFormat& format, const CodingOptions& options, Bytes pixels,
                        ByteBuffer& stream) {
  if (format.sampleSize() != 1) return CodecStatus::BadBitCount;
  ByteBuffer unpacked;
  if (format.layout == PixelLayout::Ybr422) {
    if (pixels.size() % kPairSize != 0) return CodecStatus::BadWidthOrHeight;
    unpacked = unpackPairs(pixels);
  }
  const Bytes rows = unpacked.empty() ? pixels : unpacked.bytes();

  Faults faults;
  Destination destination(stream);
  jpeg_compress_struct run{};
  run.err = &faults;
  // Declared last, so it runs while `faults` and `destination` still exist. It may run even if the
  // creation failed, because `run` starts out zeroed.
  const ScopeExit destroy([&] { jpeg_destroy_compress(&run); });
  const bool done = succeeds(faults, [&] {
    jpeg_create_compress(&run);
    // jpeg_create_compress clears the struct except for `err`, so the destination can only be set
    // after it.
    run.dest = &destination;
    describe(run, format, options);
    writeRows(run, rows);
  });
  return done ? CodecStatus::None : faults.status(CodecStatus::Internal);
}

CodecStatus decodeJpeg8(const PixelFormat& format, const CodingOptions& options, Bytes stream,
                        ByteBuffer& pixels) {
  Faults faults;
  jpeg_decompress_struct run{};
  run.err = &faults;
  const ScopeExit destroy([&] { jpeg_destroy_decompress(&run); });
  // The header is read apart from the pixels, so that its failures are told as FrameHeader and
  // theirs as Decode.
  const bool hasHeader = succeeds(faults, [&] {
    jpeg_create_decompress(&run);
    jpeg_mem_src(&run, stream.data(), static_cast<uint32_t>(stream.size()));
    jpeg_read_header(&run, TRUE);
  });
  if (!hasHeader) return faults.status(CodecStatus::FrameHeader);
  if (run.progressive_mode || run.arith_code) return CodecStatus::NotBaseline;
  // The buffer is sized from `format`, but the rows are written by the size in the stream, so the
  // two must agree.
  if (run.image_width != format.width || run.image_height != format.height ||
      static_cast<uint32_t>(run.num_components) != format.components()) {
    return CodecStatus::FrameHeader;
  }

  chooseColours(run, format.layout, options.holdsYbr);
  pixels.resize(format.pixelCount() * format.components());
  if (!succeeds(faults, [&] { readRows(run, pixels.mutableBytes()); })) {
    return faults.status(CodecStatus::Decode);
  }
  if (format.sampleSize() > 1) {
    // The library wrote one byte per sample. For 1000 samples the buffer grows from 1000 bytes to
    // 2000, and the samples are then spread from its first half.
    pixels.extend(pixels.size());
    widenSamples(pixels.mutableBytes());
  }
  return CodecStatus::None;
}

}  // namespace quexon
