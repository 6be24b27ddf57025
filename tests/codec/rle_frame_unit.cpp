/*
 * Checks the RLE frame codec in two ways: its output must equal that of a plain model encoder byte
 * for byte, and decoding must restore the pixels however the input is cut. The model holds bytes
 * back in the order literal, candidate run, current run, until its rules settle how they are
 * written. It does not pad, so the comparison evens out the length itself.
 */
#include "codec/rle_frame.h"

#include <gmock/gmock.h>

#include <random>
#include <vector>

namespace quexon {
namespace {

using Row = std::vector<uint8_t>;

/// The rules of the encoder, a byte at a time. The real one looks for whole runs.
class PlainRowEncoder {
 public:
  // Needs a fresh object for each row, since encoded_ is never cleared.
  Row encode(const Row& row) {
    for (size_t at = 0; at < row.size(); ++at) {
      pending_.push_back(row[at]);
      bool writes = at > 0 && row[at] == row[at - 1] ? runGrows() : runEnds();
      // A full buffer goes out whole. It ends in a run only if that has three bytes or more and no
      // candidate waits; otherwise all 128 bytes are one literal. 200 equal bytes thus become runs
      // of 128 and 72.
      if (pending_.size() == 128 && !writes) {
        candidate_ = candidate_ == 0 && run_ >= 3 ? run_ : 0;
        run_ = 0;
        writes = true;
      }
      const bool isLast = at + 1 == row.size();
      // A closing run replaces an earlier candidate, whose bytes then fall into the literal.
      if (isLast && run_ >= 2) candidate_ = std::exchange(run_, 0);
      // With no candidate the last byte joins the literal. After 4 4 4 5 there is one, so the 5
      // stays behind for the call after the loop.
      if (isLast && candidate_ == 0) run_ = 0;
      if (writes || isLast) write();
    }
    literal(pending_.size());
    return encoded_;
  }

 private:
  // True once the bytes before the growing run are settled; the run itself stays in pending_.
  bool runGrows() {
    ++run_;
    return (run_ == 4 && pending_.size() > 4) || (run_ == 3 && candidate_ > 0);
  }

  // Three equal bytes only become a candidate: in 4 4 4 5 6 the 6 resets it and all goes out as a
  // literal. A pair counts only at the front of pending_; four or more are written at once.
  bool runEnds() {
    const size_t ended = std::exchange(run_, 1);
    candidate_ = ended >= 3 || (ended == 2 && pending_.size() == 3) ? ended : 0;
    return ended >= 4;
  }

  void write() {
    literal(pending_.size() - candidate_ - run_);
    if (candidate_ == 0) return;
    // A run's header is 1 - length as a byte: three gives -2, 0xFE.
    encoded_.insert(encoded_.end(), {static_cast<uint8_t>(1 - candidate_), pending_[0]});
    pending_.erase(pending_.begin(), pending_.begin() + std::exchange(candidate_, 0));
  }

  void literal(size_t count) {
    if (count == 0) return;
    encoded_.push_back(static_cast<uint8_t>(count - 1));
    encoded_.insert(encoded_.end(), pending_.begin(), pending_.begin() + count);
    pending_.erase(pending_.begin(), pending_.begin() + count);
  }

  Row pending_;
  Row encoded_;
  size_t run_ = 0;
  size_t candidate_ = 0;
};

Row segmentOf(const Row& row) {
  ByteBuffer encoded;
  EXPECT_TRUE(encodeRleFrame({1, row.size(), 1, 1}, row, encoded));
  return {encoded.data() + 64, encoded.data() + encoded.size()};
}

TEST(RleFrame, WritesTheKnownRuns) {
  EXPECT_EQ(segmentOf({1, 2, 2, 3, 4, 4, 4, 5}), (Row{3, 1, 2, 2, 3, 0xFE, 4, 0, 5, 0}));
  EXPECT_EQ(segmentOf({1, 2, 3, 9, 9, 9, 9, 9}), (Row{2, 1, 2, 3, 0xFC, 9}));
  EXPECT_EQ(segmentOf(Row(200, 7)), (Row{0x81, 7, 0xB9, 7}));
}

TEST(RleFrame, ChoosesRunsAsTheRulesDoAndDecodesThemFromAnyPieces) {
  std::mt19937 random(1);
  for (int round = 0; round < 6000; ++round) {
    Row row(1 + random() % (round % 2 ? 12 : 300));
    const unsigned repeatPercent = random() % 100;
    for (size_t at = 1; at < row.size(); ++at) {
      row[at] = static_cast<uint8_t>(row[at - 1] + (random() % 100 < repeatPercent ? 0 : 1));
    }
    Row expected = PlainRowEncoder().encode(row);
    expected.resize(expected.size() + expected.size() % 2);
    ASSERT_EQ(segmentOf(row), expected) << testing::PrintToString(row);

    const RleFormat format{1, row.size(), 1, 1};
    ByteBuffer encoded;
    encodeRleFrame(format, row, encoded);
    RleFrameDecoder decoder(format);
    for (Bytes rest = encoded.bytes(); !rest.empty();) {
      // May be 0, so the decoder also gets empty pieces.
      const size_t count = std::min<size_t>(random() % 150, rest.size());
      decoder.decode(rest.first(count));
      rest = rest.subspan(count);
    }
    ASSERT_TRUE(std::ranges::equal(decoder.frame(), row));
  }
}

// Each layout puts its segments into the frame its own way: in place, zipped in pairs from the
// second half of their place, or scattered.
TEST(RleFrame, DecodesEveryLayoutFromAnyPieces) {
  const RleFormat formats[] = {
      {5, 7, 1, 1, false},  {33, 17, 1, 2, false}, {9, 11, 3, 2, true},
      {9, 11, 3, 2, false}, {6, 13, 3, 1, false},  {6, 13, 3, 1, true},
  };
  std::mt19937 random(2);
  for (const RleFormat& format : formats) {
    Row pixels(format.frameSize());
    for (size_t at = 0; at < pixels.size(); ++at) {
      // About three quarters of the bytes keep one value for nine positions, so runs are broken at
      // random places.
      pixels[at] = static_cast<uint8_t>(random() % 4 == 0 ? random() : at / 9);
    }
    ByteBuffer encoded;
    ASSERT_TRUE(encodeRleFrame(format, pixels, encoded));
    for (const size_t most : {1, 40, 100000}) {
      RleFrameDecoder decoder(format);
      RleFrameDecoder::Progress progress{};
      for (Bytes rest = encoded.bytes(); !rest.empty();) {
        const size_t count = std::min<size_t>(1 + random() % most, rest.size());
        progress = decoder.decode(rest.first(count));
        rest = rest.subspan(count);
      }
      ASSERT_EQ(progress, RleFrameDecoder::Progress::Complete);
      EXPECT_TRUE(std::ranges::equal(decoder.frame(), pixels))
          << format.rows << "x" << format.columns << "x" << format.samplesPerPixel << "x"
          << format.sampleSize << (format.isPlanar ? " planar, pieces of " : ", pieces of ")
          << most;
      EXPECT_EQ(decoder.frameBuffer().size(), pixels.size());
    }
  }
}

}  // namespace
}  // namespace quexon
