// Huffman coding as JPEG does it (T.81 Annexes C and F): a code gives the size of a number, and
// that many bits of the number follow. Both directions work on bytes without stuffing.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <numeric>

#include "codec/engine/image.h"

namespace quexon {

inline constexpr uint32_t kMaxCodeLength = 16;
inline constexpr size_t kSymbolCount = 256;

/// The size of the lossless difference 32768, after which no bits follow (T.81 H.1.2.2).
inline constexpr uint32_t kLargestSize = 16;

inline constexpr uint32_t kNibbleBits = 4;
constexpr uint8_t highNibble(uint32_t byte) { return static_cast<uint8_t>(byte >> kNibbleBits); }
constexpr uint8_t lowNibble(uint32_t byte) { return byte & 0x0F; }
constexpr uint8_t nibbles(uint32_t high, uint32_t low) {
  return static_cast<uint8_t>(high << kNibbleBits | low);
}

/// A DC or lossless symbol is a size; an AC symbol is a run of zeros and a size.
enum class HuffmanClass : uint8_t { Dc, Ac };

using SymbolCounts = std::array<uint64_t, kSymbolCount>;

/// A table as a stream defines it.
struct HuffmanSpec {
  std::array<uint8_t, kMaxCodeLength> counts{};  ///< of the codes of 1 to 16 bits
  std::array<uint8_t, kSymbolCount> symbols{};   ///< in the order of their codes

  size_t size() const { return std::accumulate(counts.begin(), counts.end(), size_t{0}); }

  /// Whether there are that many codes of each length.
  bool isValid() const;

  /// The best table for symbols that occur so often; at least one must occur (T.81 K.2).
  static HuffmanSpec fittedTo(const SymbolCounts& occurrences);
};

class BitReader {
 public:
  static constexpr size_t kPadding = sizeof(uint64_t);
  static constexpr uint32_t kWindowBits = 64;

  /// The data is followed by kPadding bytes, which are all that a read past its end sees.
  explicit BitReader(Bytes padded) : data_(padded.data()), size_(padded.size() - kPadding) {}

  /// At least 56 of the next bits, from the top down.
  uint64_t window() {
    constexpr uint32_t kWholeBytes = kWindowBits - kBitsPerByte;
    bits_ |= load<uint64_t>(data_ + std::min(next_, size_), ByteOrder::Big) >> count_;
    next_ += (kWindowBits - 1 - count_) / kBitsPerByte;
    count_ |= kWholeBytes;
    return bits_;
  }

  void skip(uint32_t count) {
    bits_ <<= count;
    count_ -= count;
  }

  bool isOverrun() const { return bytesBegun() > size_; }
  Bytes unreadBytes() const { return Bytes(data_, size_).subspan(std::min(bytesBegun(), size_)); }

 private:
  size_t bytesBegun() const { return next_ - count_ / kBitsPerByte; }

  const uint8_t* data_;
  size_t size_;
  size_t next_ = 0;
  uint64_t bits_ = 0;
  uint32_t count_ = 0;
};

class BitWriter {
 public:
  /// The bytes that so many calls of put() may touch.
  static uint64_t roomFor(size_t codes) {
    return uint64_t{codes} * sizeof(uint32_t) + sizeof bits_;
  }

  /// A writer at another place that takes over the bits which make no whole byte yet.
  BitWriter continuedAt(uint8_t* room) const {
    BitWriter moved = *this;
    moved.end_ = room;
    return moved;
  }

  /// From 1 to 32 bits.
  void put(uint32_t bits, uint32_t count) {
    bits_ = bits_ << count | bits;
    count_ += count;
    store(end_, bits_ << (BitReader::kWindowBits - count_), ByteOrder::Big);
    end_ += count_ / kBitsPerByte;
    count_ %= kBitsPerByte;
  }

  void fillByte() {
    if (count_ != 0) put(lowBits(kBitsPerByte - count_), kBitsPerByte - count_);
  }

  /// The end of the whole bytes.
  const uint8_t* end() const { return end_; }

 private:
  uint8_t* end_ = nullptr;
  uint64_t bits_ = 0;
  uint32_t count_ = 0;
};

/// The number of bits in the magnitude.
inline uint32_t sizeOf(int32_t number) {
  const auto magnitude = static_cast<uint32_t>(number < 0 ? -number : number);
  // The added bit spares the test for zero that finding the highest bit otherwise needs.
  return static_cast<uint32_t>(std::bit_width(2 * magnitude + 1)) - 1;
}

class HuffmanEncoder {
 public:
  HuffmanEncoder(const HuffmanSpec& table, HuffmanClass kind);

  /// Writes the symbol, whose size is that of the number, and the number.
  void encode(BitWriter& bits, uint32_t symbol, int32_t number) const {
    const Code& code = codes_[symbol];
    const auto written = static_cast<uint32_t>(number < 0 ? number - 1 : number);
    bits.put(code.prefix | (written & code.numberMask), code.length);
  }

 private:
  struct Code {
    uint32_t prefix = 0;  ///< with room for the number
    uint16_t numberMask = 0;
    uint8_t length = 0;  ///< with the number
  };

  std::array<Code, kSymbolCount> codes_;
};

class HuffmanDecoder {
 public:
  /// No stream can code this with a size, and as a run of zeros it is not defined.
  static constexpr uint8_t kInvalid = 0xE0;

  struct Decoded {
    int16_t number = 0;
    uint8_t symbol = kInvalid;
    uint8_t length = 0;  ///< of the code and the number
  };

  HuffmanDecoder(const HuffmanSpec& table, HuffmanClass kind);

  Decoded decode(BitReader& bits) const {
    const uint64_t window = bits.window();
    Decoded decoded = short_[static_cast<size_t>(window >> (BitReader::kWindowBits - kShortBits))];
    if (decoded.length == 0) [[unlikely]] {
      decoded = decodeLong(window);
    }
    bits.skip(decoded.length);
    return decoded;
  }

 private:
  /// A code that takes no more bits than this with its number is decoded by one look-up.
  static constexpr uint32_t kShortBits = 11;

  Decoded decodeLong(uint64_t window) const;

  HuffmanClass kind_;
  std::array<uint8_t, kSymbolCount> symbols_;
  /// By length: the first code that is longer, and what turns a code into an index of symbols_.
  std::array<uint32_t, kMaxCodeLength + 1> codeLimit_{};
  std::array<uint32_t, kMaxCodeLength + 1> indexOffset_{};
  std::array<Decoded, size_t{1} << kShortBits> short_;
};

}  // namespace quexon
