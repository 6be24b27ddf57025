/*
 * Builds Huffman tables from symbol counts, checks given ones, and expands them into the look-ups
 * that coding uses. Fitting goes from counts to tree depths, then to at most 16 bits per code,
 * then to a sorted list of symbols. Encoder and decoder both number the codes from the counts
 * alone, upward within a length and doubling from one length to the next, so the two loops must
 * stay in step.
 */
#include "codec/engine/huffman.h"

#include <utility>

namespace quexon {
namespace {

/// One symbol more than a table can have takes the code of all ones, which must stay unused.
constexpr size_t kReservedSymbol = kSymbolCount;
// Lies outside the weights, so it can end a chain, report that nothing was found, or exclude
// nothing from a search.
constexpr size_t kNoSymbol = kReservedSymbol + 1;

using PerSymbol = std::array<size_t, kReservedSymbol + 1>;

// The AC symbol 0x53 has size 3, so 3 bits follow. A DC size of 16 has none, and larger DC
// symbols, which the decoder rejects, count as none too.
uint32_t numberBits(uint32_t symbol, HuffmanClass kind) {
  if (kind == HuffmanClass::Ac) return lowNibble(symbol);
  return symbol < kLargestSize ? symbol : 0;
}

/// T.81 Figure K.1.
PerSymbol unlimitedCodeLengths(const SymbolCounts& occurrences) {
  std::array<uint64_t, kReservedSymbol + 1> weights;
  std::ranges::copy(occurrences, weights.begin());
  weights[kReservedSymbol] = 1;
  PerSymbol lengths{};
  PerSymbol nextInTree;
  nextInTree.fill(kNoSymbol);

  const auto lightest = [&](size_t except) {
    size_t found = kNoSymbol;
    for (size_t symbol = 0; symbol < weights.size(); ++symbol) {
      if (weights[symbol] == 0 || symbol == except) continue;
      // On equal weights the later symbol wins. The reserved symbol comes last and weighs 1, so it
      // is merged first and ends up among the longest codes, where limitedCounts() removes it.
      if (found == kNoSymbol || weights[symbol] <= weights[found]) found = symbol;
    }
    return found;
  };
  for (;;) {
    // Joins the two lightest trees until one is left. With weights 5 and 2 and the reserved 1, the
    // last two join to weigh 3, then join the 5, giving lengths 1, 2 and 2.
    const size_t first = lightest(kNoSymbol);
    const size_t second = lightest(first);
    if (second == kNoSymbol) return lengths;
    weights[first] += std::exchange(weights[second], 0);
    size_t last = first;
    while (nextInTree[last] != kNoSymbol) last = nextInTree[last];
    nextInTree[last] = second;
    // Each symbol of the joined tree now lies one level deeper.
    for (size_t symbol = first; symbol != kNoSymbol; symbol = nextInTree[symbol]) ++lengths[symbol];
  }
}

/// T.81 Figure K.3: the number of codes of each length, none too long, without the reserved one.
PerSymbol limitedCounts(const PerSymbol& lengths) {
  PerSymbol counts{};
  // Symbols that do not occur land in the count of length 0, which is not used. A tree of 257
  // leaves is at most 256 deep, so each length has a slot.
  for (const size_t length : lengths) ++counts[length];
  for (size_t length = counts.size() - 1; length > kMaxCodeLength; --length) {
    while (counts[length] > 0) {
      // Two codes that are too long share a parent. One takes the parent's place, and the other
      // joins a shorter code that moves down a level. Two codes of 17 bits and one of 15 become
      // three of 16, which keeps both the number of codes and the code space they fill.
      size_t shorter = length - 2;
      while (counts[shorter] == 0) --shorter;
      counts[length] -= 2;
      counts[length - 1] += 1;
      counts[shorter + 1] += 2;
      counts[shorter] -= 1;
    }
  }
  size_t longest = kMaxCodeLength;
  while (counts[longest] == 0) --longest;
  --counts[longest];
  return counts;
}

}  // namespace

bool HuffmanSpec::isValid() const {
  // Codes still free at the current length; each one left over gives two at the next. Three codes
  // of 1 bit fail, since only two exist.
  uint32_t available = 1;
  for (const uint8_t count : counts) {
    available *= 2;
    if (count > available) return false;
    available -= count;
  }
  return size() <= kSymbolCount;
}

HuffmanSpec HuffmanSpec::fittedTo(const SymbolCounts& occurrences) {
  const PerSymbol lengths = unlimitedCodeLengths(occurrences);
  const PerSymbol limited = limitedCounts(lengths);
  HuffmanSpec table;
  for (size_t length = 1; length <= kMaxCodeLength; ++length) {
    table.counts[length - 1] = static_cast<uint8_t>(limited[length]);
  }
  auto used = table.symbols.begin();
  for (size_t symbol = 0; symbol < kSymbolCount; ++symbol) {
    if (lengths[symbol] != 0) *used++ = static_cast<uint8_t>(symbol);
  }
  // Lengths are handed out by position, so sorting by the unlimited lengths keeps the shorter
  // codes with the more frequent symbols even after the limit has changed the counts.
  std::sort(table.symbols.begin(), used, [&](uint8_t left, uint8_t right) {
    return std::pair(lengths[left], left) < std::pair(lengths[right], right);
  });
  return table;
}

HuffmanEncoder::HuffmanEncoder(const HuffmanSpec& table, HuffmanClass kind) {
  uint32_t code = 0;
  size_t index = 0;
  for (uint32_t length = 1; length <= kMaxCodeLength; ++length, code *= 2) {
    for (uint32_t left = table.counts[length - 1]; left > 0; --left, ++code) {
      const uint8_t symbol = table.symbols[index++];
      const uint32_t bits = numberBits(symbol, kind);
      // The code is shifted to leave room for the number, so one put() writes both. Code 100 with
      // size 3 is stored as 100000 with mask 111 and length 6. The longest entry has 16 + 15 = 31
      // bits, within what put() takes.
      codes_[symbol] = {code << bits, static_cast<uint16_t>(lowBits(bits)),
                        static_cast<uint8_t>(length + bits)};
    }
  }
}

HuffmanDecoder::HuffmanDecoder(const HuffmanSpec& table, HuffmanClass kind)
    : kind_(kind), symbols_(table.symbols) {
  uint32_t code = 0;
  uint32_t index = 0;
  for (uint32_t length = 1; length <= kMaxCodeLength; ++length, code *= 2) {
    // May wrap below zero, which adding the code undoes. After two codes of 2 bits, the first of 3
    // bits is 4 and its index 2: the offset is 2 - 4, and 4 plus it gives 2 again.
    indexOffset_[length] = index - code;
    index += table.counts[length - 1];
    code += table.counts[length - 1];
    codeLimit_[length] = code;
  }
  for (size_t start = 0; start < short_.size();) {
    const Decoded decoded = decodeLong(uint64_t{start} << (BitReader::kWindowBits - kShortBits));
    // The entry keeps its default length of 0, which sends decode() to decodeLong(). Bits that
    // match no code also end here, as they are reported with 16 bits.
    if (decoded.length > kShortBits) {
      ++start;
      continue;
    }
    // All patterns that begin with the same code and number share one result: a length of 4 fills
    // 2 to the power of 7, or 128, entries.
    const size_t sharing = size_t{1} << (kShortBits - decoded.length);
    std::fill_n(&short_[start], sharing, decoded);
    start += sharing;
  }
}

HuffmanDecoder::Decoded HuffmanDecoder::decodeLong(uint64_t window) const {
  const auto first = [&](uint32_t count) {
    return static_cast<uint32_t>(window >> (BitReader::kWindowBits - count));
  };
  uint32_t length = 1;
  while (length <= kMaxCodeLength && first(length) >= codeLimit_[length]) ++length;
  // No code matches. The length is still 16, so the reader moves on instead of standing still.
  if (length > kMaxCodeLength) return {0, kInvalid, kMaxCodeLength};

  const uint8_t symbol = symbols_[first(length) + indexOffset_[length]];
  const auto codeLength = static_cast<uint8_t>(length);
  if (kind_ == HuffmanClass::Dc && symbol >= kLargestSize) {
    // The difference 32768 does not fit 16 signed bits and is held as -32768, which is equal to it
    // modulo 65536.
    return {INT16_MIN, symbol == kLargestSize ? symbol : kInvalid, codeLength};
  }
  // T.81 F.2.2.1: a number that begins with a zero bit is negative.
  const uint32_t bits = numberBits(symbol, kind_);
  const uint32_t written = first(length + bits) & lowBits(bits);
  // With size 3, the bits 101 are 5 and stay 5, while 010 are 2 and become 2 - 7 = -5. With size 0
  // the result is 0.
  const uint32_t number = written > lowBits(bits) / 2 ? written : written - lowBits(bits);
  return {static_cast<int16_t>(number), symbol, static_cast<uint8_t>(codeLength + bits)};
}

}  // namespace quexon
