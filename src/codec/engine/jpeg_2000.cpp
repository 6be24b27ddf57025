// JPEG 2000, through OpenJPEG.
#include <openjpeg.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "codec/engine/processes.h"
#include "codec/engine/stream_end.h"
#include "foundation/byte_reader.h"

namespace quexon {
namespace {

/// The start-of-codestream marker and the image-size marker that must follow it (T.800 A.5.1).
constexpr uint32_t kCodestreamStart = 0xFF4FFF51;
constexpr uint8_t kDepthMask = 0x7F;

constexpr int kMaxResolutions = 6;
constexpr size_t kStreamBufferSize = 65536;
constexpr double kDecibelsPerDecade = 20;

template <class Object>
using Handle = std::unique_ptr<Object, void(OPJ_CALLCONV*)(Object*)>;

// Takes ownership of what an OpenJPEG create function returned. A null becomes std::bad_alloc
// here, so callers use the handle without a test.
template <class Object>
Handle<Object> own(Object* object, void(OPJ_CALLCONV* destroy)(Object*)) {
  if (!object) throw std::bad_alloc();
  return {object, destroy};
}

// The read position in a compressed stream, shared by the callbacks below. It never passes the
// end, which the subtraction in the read callback relies on.
struct Source {
  Bytes stream;
  size_t position = 0;

  bool moveTo(OPJ_OFF_T target) {
    // A negative target becomes a huge unsigned number and is refused by the same test; the end
    // itself is a valid place.
    if (static_cast<uint64_t>(target) > stream.size()) return false;
    position = static_cast<size_t>(target);
    return true;
  }
};

Handle<opj_stream_t> openReading(Source& bytes) {
  auto stream = own(opj_stream_create(kStreamBufferSize, OPJ_TRUE), opj_stream_destroy);
  // OpenJPEG keeps only the pointer, so the Source must outlive the stream handle and stay where
  // it is. The null says that there is no function to free it.
  opj_stream_set_user_data(stream.get(), &bytes, nullptr);
  opj_stream_set_user_data_length(stream.get(), bytes.stream.size());
  opj_stream_set_read_function(stream.get(), [](void* target, OPJ_SIZE_T wanted, void* user) {
    auto& source = *static_cast<Source*>(user);
    const size_t count = std::min(wanted, source.stream.size() - source.position);
    copyBytes(target, source.stream.subspan(source.position, count));
    source.position += count;
    return count == 0 ? static_cast<OPJ_SIZE_T>(-1) : count;
  });
  opj_stream_set_skip_function(stream.get(), [](OPJ_OFF_T count, void* user) -> OPJ_OFF_T {
    auto& source = *static_cast<Source*>(user);
    return source.moveTo(static_cast<OPJ_OFF_T>(source.position) + count) ? count : -1;
  });
  // Without seeking, OpenJPEG silently drops the tile-parts that some writers forget to count.
  opj_stream_set_seek_function(stream.get(), [](OPJ_OFF_T target, void* user) -> OPJ_BOOL {
    return static_cast<Source*>(user)->moveTo(target);
  });
  return stream;
}

Handle<opj_stream_t> openWriting(ByteBuffer& target) {
  auto stream = own(opj_stream_create(kStreamBufferSize, OPJ_FALSE), opj_stream_destroy);
  opj_stream_set_user_data(stream.get(), &target, nullptr);
  opj_stream_set_write_function(stream.get(), [](void* source, OPJ_SIZE_T count, void* user) {
    // An exception must not pass through the C library, so a failed allocation is reported as -1,
    // which OpenJPEG takes as a write error.
    try {
      static_cast<ByteBuffer*>(user)->append(asBytes(source, count));
      return count;
    } catch (const std::bad_alloc&) {
      return static_cast<OPJ_SIZE_T>(-1);
    }
  });
  return stream;
}

/// Bits Stored, unless a lossless frame has more in its unused bits than zeros or the sign. Zeros
/// above a negative sample do not count: readers take Bits Stored from the stream, and would find
/// a large positive sample there.
uint32_t choosePrecision(const PixelFormat& format, const CodingOptions& options, Bytes pixels) {
  if (options.lossy || format.bitsStored == format.bitsAllocated) return format.bitsStored;
  // The sign bit and all unused bits, set. With 12 of 16 bits stored it is 31: 0xFFFF >> 11 gives
  // 31 and fits if signed, 0x0FFF gives 1 and fits, 0x1800 gives 3 and forces 16 bits.
  const uint32_t negative = lowBits(format.bitsAllocated - format.bitsStored + 1);
  bool fits = true;
  for (size_t index = 0; index < pixels.size() / format.sampleSize(); ++index) {
    const uint32_t top =
        loadSample(pixels.data(), index, format.sampleSize()) >> (format.bitsStored - 1);
    fits &= (top <= 1) | (format.isSigned & (top == negative));
  }
  return fits ? format.bitsStored : format.bitsAllocated;
}

Handle<opj_image_t> makeImage(const PixelFormat& format, uint32_t precision, Bytes pixels) {
  const uint32_t components = format.components();
  opj_image_cmptparm_t descriptions[kColourComponents] = {};
  for (opj_image_cmptparm_t& description : descriptions) {
    description.dx = description.dy = 1;
    description.w = format.width;
    description.h = format.height;
    description.prec = precision;
    description.sgnd = format.isSigned;
  }
  const OPJ_COLOR_SPACE colours = components > 1 ? OPJ_CLRSPC_SRGB : OPJ_CLRSPC_GRAY;
  auto image = own(opj_image_create(components, descriptions, colours), opj_image_destroy);
  image->x1 = format.width;
  image->y1 = format.height;

  const auto count = static_cast<size_t>(format.pixelCount());
  for (uint32_t component = 0; component < components; ++component) {
    OPJ_INT32* plane = image->comps[component].data;
    for (size_t index = 0; index < count; ++index) {
      const uint32_t sample =
          loadSample(pixels.data(), index * components + component, format.sampleSize());
      // Reads the sample at the chosen precision: 0x0FFF is -1 at 12 bits but 4095 at 16. For
      // unsigned samples the mask removes unused bits, which a lossy frame may still have set.
      plane[index] = format.isSigned ? signExtended(sample, precision)
                                     : static_cast<int32_t>(sample & lowBits(precision));
    }
  }
  return image;
}

opj_cparameters_t chooseParameters(const PixelFormat& format, const CodingOptions& options) {
  opj_cparameters_t parameters;
  opj_set_default_encoder_parameters(&parameters);
  parameters.tcp_numlayers = 1;
  parameters.tcp_mct = format.components() > 1 ? 1 : 0;
  // Each resolution halves the image, which must not vanish.
  const auto possible = static_cast<int>(std::bit_width(std::min(format.width, format.height)));
  // The bit width of the shorter side is the limit: 5 pixels allow 3 resolutions (5, 3 and 2
  // pixels), and 512 would allow 10 but is held to 6.
  parameters.numresolution = std::min(kMaxResolutions, possible);
  parameters.irreversible = options.lossy ? 1 : 0;

  const double bits = format.bitsStored;
  if (options.lossy && options.quality > 0) {
    // Quality 2 at 12 bits aims at an error of 3, and 20 * log10(4095 / 3) is about 62.7 dB.
    const double error = options.quality * bits / kBitsPerByte;
    const double signalToNoise =
        kDecibelsPerDecade * std::log10(lowBits(format.bitsStored) / error);
    parameters.cp_fixed_quality = 1;
    // At few bits the error can exceed the range: 1 bit at quality 10 gives about -1.9 dB, which
    // is raised to 1.
    parameters.tcp_distoratio[0] = static_cast<float>(std::max(signalToNoise, 1.0));
    return parameters;
  }
  parameters.cp_disto_alloc = 1;
  if (options.lossy && options.sizeLimit > 0) {
    const auto samples = static_cast<double>(format.pixelCount() * format.components());
    // OpenJPEG wants a compression ratio, not a size. 512 by 512 grey pixels of 12 bits are 393216
    // bytes, so a limit of 98304 gives 4. Without a limit the rate stays 0, and nothing is cut
    // off.
    parameters.tcp_rates[0] =
        static_cast<float>(samples * bits / kBitsPerByte / static_cast<double>(options.sizeLimit));
  }
  return parameters;
}

// True if each plane covers the whole frame and its values fit the allocated bits. storePlane
// counts on this, as it reads pixelCount samples from each plane; a subsampled plane fails.
bool fills(const opj_image_t& image, const PixelFormat& format) {
  return image.numcomps == format.components() &&
         std::all_of(image.comps, image.comps + image.numcomps, [&](const opj_image_comp_t& plane) {
           return plane.w == format.width && plane.h == format.height &&
                  plane.prec <= format.bitsAllocated;
         });
}

void storePlane(const opj_image_comp_t& plane, uint32_t component, const PixelFormat& format,
                uint8_t* pixels) {
  // Some writers code signed samples as if they had no sign.
  const bool lacksSign = format.isSigned && plane.sgnd == 0;
  const auto count = static_cast<size_t>(format.pixelCount());
  const uint32_t components = format.components();
  const uint32_t sampleSize = format.sampleSize();
  const uint32_t precision = plane.prec;
  const OPJ_INT32* samples = plane.data;
  for (size_t index = 0; index < count; ++index) {
    auto sample = static_cast<uint32_t>(samples[index]);
    if (lacksSign) sample = static_cast<uint32_t>(signExtended(sample, precision));
    storeSample(pixels, index * components + component, sampleSize, sample);
  }
}

/// The image-size segment, as far as it is needed.
struct SizeSegment {
  ImageHeader header;
  uint64_t tileCount = 0;
};

CodecStatus readImageSize(Bytes stream, SizeSegment& size) {
  ByteReader reader(stream, ByteOrder::Big);
  reader.skip(codestreamOffset(stream));
  const uint32_t start = reader.u32();
  if (start != kCodestreamStart) {
    // A stream too short for the marker is cut; any other mismatch means another format.
    const bool isCut = !reader.ok() && stream.size() < sizeof start;
    return isCut ? CodecStatus::UnexpectedEnd : CodecStatus::NotJpeg2000;
  }
  reader.skip(2 * sizeof(uint16_t));  // length and capabilities
  uint32_t fields[8];
  // Reads run on past a cut, and the one test of reader.ok() below covers them all; no field may
  // be used before it.
  for (uint32_t& field : fields) field = reader.u32();
  const auto [right, bottom, left, top, tileWidth, tileHeight, tileLeft, tileTop] = fields;
  const uint16_t components = reader.u16();
  // The top bit tells signed from unsigned, the rest is the depth less one: 0x8B is 12 bits. Only
  // the first component is read.
  const uint32_t precision = (reader.u8() & kDepthMask) + 1U;
  if (!reader.ok()) return CodecStatus::UnexpectedEnd;
  // These tests also keep the unsigned subtractions below from wrapping.
  if (right <= left || bottom <= top || tileLeft > left || tileTop > top || tileWidth == 0 ||
      tileHeight == 0) {
    return CodecStatus::BadWidthOrHeight;
  }
  size.header = {right - left, bottom - top, components, precision};
  // Tiles are counted from the tile origin, not the image's, with partial ones included: with the
  // origin at 0, a right edge of 1000 and tiles of 256 give 999 / 256 + 1 = 4 across.
  size.tileCount =
      uint64_t{(right - tileLeft - 1) / tileWidth + 1} * ((bottom - tileTop - 1) / tileHeight + 1);
  return CodecStatus::None;
}

}  // namespace

CodecStatus encodeJpeg2000(const PixelFormat& format, const CodingOptions& options, Bytes pixels,
                           ByteBuffer& stream) {
  const auto image = makeImage(format, choosePrecision(format, options, pixels), pixels);
  opj_cparameters_t parameters = chooseParameters(format, options);
  const auto codec = own(opj_create_compress(OPJ_CODEC_J2K), opj_destroy_codec);
  const auto output = openWriting(stream);
  const bool done = opj_setup_encoder(codec.get(), &parameters, image.get()) &&
                    opj_start_compress(codec.get(), image.get(), output.get()) &&
                    opj_encode(codec.get(), output.get()) &&
                    opj_end_compress(codec.get(), output.get());
  return done ? CodecStatus::None : CodecStatus::Internal;
}

CodecStatus decodeJpeg2000(const PixelFormat& format, const CodingOptions&, Bytes stream,
                           ByteBuffer& pixels) {
  // OpenJPEG sets aside kilobytes for each tile that is declared, and leaves missing ones blank.
  StreamEndFinder finder;
  const std::optional<size_t> length = finder.find(stream, StreamSyntax::Jpeg2000);
  if (!length) return CodecStatus::UnexpectedEnd;
  SizeSegment size;
  QX_RETURN_IF_FAULT(readImageSize(stream, size));
  // Each tile needs at least one tile-part, so 16 declared tiles with 10 parts cannot be whole.
  if (size.tileCount > finder.tileParts()) return CodecStatus::Decode;

  // Cut at the end that was found, so OpenJPEG sees nothing after it. Being declared before input,
  // it is destroyed after it.
  Source source{stream.first(*length)};
  const auto input = openReading(source);
  const OPJ_CODEC_FORMAT wrapping = codestreamOffset(stream) > 0 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K;
  const auto codec = own(opj_create_decompress(wrapping), opj_destroy_codec);
  opj_dparameters_t parameters;
  opj_set_default_decoder_parameters(&parameters);
  opj_image_t* described = nullptr;
  const bool hasHeader = opj_setup_decoder(codec.get(), &parameters) &&
                         opj_read_header(input.get(), codec.get(), &described);
  // Taken over before hasHeader is tested, so an image made by a failed read is freed too; a null
  // one is left alone.
  const Handle<opj_image_t> image(described, opj_image_destroy);
  if (!hasHeader) return CodecStatus::NotJpeg2000;
  // Checked before decoding, so a stream of another shape costs no decoding, and again after, when
  // the planes are final.
  if (!fills(*image, format)) return CodecStatus::BadSubsampling;
  if (!opj_decode(codec.get(), input.get(), image.get()) ||
      !opj_end_decompress(codec.get(), input.get()) || !fills(*image, format)) {
    return CodecStatus::Decode;
  }

  pixels.resize(format.frameSize());
  for (uint32_t component = 0; component < image->numcomps; ++component) {
    if (!image->comps[component].data) return CodecStatus::Decode;
    storePlane(image->comps[component], component, format, pixels.data());
  }
  return CodecStatus::None;
}

// Parses the image-size segment alone, so it can succeed for a stream whose tiles are missing or
// damaged.
CodecStatus readJpeg2000Header(Bytes stream, ImageHeader& header) {
  SizeSegment size;
  QX_RETURN_IF_FAULT(readImageSize(stream, size));
  header = size.header;
  return CodecStatus::None;
}

}  // namespace quexon
