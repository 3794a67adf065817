#include "codecs/numbers/value_pieces.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace corvale {

namespace {

// A piece of values holds at most this many entries and, roughly, bytes.
constexpr std::size_t kPieceValues = 4096;
constexpr std::uint64_t kPieceBytes = 4 << 20;

std::uint64_t magnitude_bytes(const BigInt& v) { return (v.bit_length() + 7) / 8; }

// The D running sums of w's first seeds words, in place, then of the n values of m (each
// offset by base, or zigzag-decoded without one) into the words after them; sums holds the
// carries in and the last sums out. Returns whether any value or sum left 64 bits: gathered,
// not branched on, as it almost never happens and the loops then stay straight (and, with no
// sums to run, many lanes wide).
template <unsigned D>
bool sum_words(std::uint64_t* w, std::size_t seeds, const std::uint64_t* m, std::size_t n, const BigInt* base,
               std::int64_t (&sums)[2]) {
  std::int64_t s0 = sums[0];
  std::int64_t s1 = sums[1];
  unsigned overflow = 0;
  auto add_sums = [&s0, &s1, &overflow](std::int64_t v) {
    if constexpr (D >= 1) {
      overflow |= __builtin_add_overflow(s0, v, &s0);
      v = s0;
    }
    if constexpr (D >= 2) {
      overflow |= __builtin_add_overflow(s1, v, &s1);
      v = s1;
    }
    return static_cast<std::uint64_t>(v);
  };
  for (std::size_t i = 0; i < seeds; ++i) w[i] = add_sums(static_cast<std::int64_t>(w[i]));
  std::uint64_t* const out = w + seeds;
  if (base != nullptr) {
    const std::int64_t b = base->to_i64();
    std::uint64_t any = 0;
    for (std::size_t i = 0; i < n; ++i) {
      any |= m[i];
      out[i] = add_sums(static_cast<std::int64_t>(static_cast<std::uint64_t>(b) + m[i]));
    }
    if (!offsets_fit(b, any, m, n)) overflow = 1;
  } else {
    for (std::size_t i = 0; i < n; ++i) out[i] = add_sums(zigzag_decode_u64(m[i]));
  }
  sums[0] = s0;
  sums[1] = s1;
  return overflow != 0;
}

// Takes n words made in place by sum_words back to their magnitudes, given the carries it
// started from: each of its steps wraps, and each has an exact inverse.
void unsum_words(std::uint64_t* w, std::size_t n, const BigInt* base, unsigned d, const std::int64_t (&carries)[2]) {
  if (n == 0) return;
  for (unsigned pass = d; pass-- > 0;) {
    for (std::size_t i = n; i-- > 1;) w[i] -= w[i - 1];
    w[0] -= static_cast<std::uint64_t>(carries[pass]);
  }
  if (base != nullptr) {
    const std::uint64_t b = static_cast<std::uint64_t>(base->to_i64());
    for (std::size_t i = 0; i < n; ++i) w[i] -= b;
  } else {
    for (std::size_t i = 0; i < n; ++i) w[i] = zigzag_encode_i64(static_cast<std::int64_t>(w[i]));
  }
}

}  // namespace

bool ValuePieces::next(IntegerList& values, MagnitudeBudget* budget) {
  values.clear();
  const std::size_t size = piece_size();
  if (!started_) {
    for (std::size_t i = 0; i < seeds_.size(); ++i) values.push_back(seeds_.value(i));
    started_ = true;
  }
  magnitudes_.clear();
  reader_.read(magnitudes_, size);
  if (values.empty() && magnitudes_.empty()) return false;
  if (sum_in_words(values)) return true;
  if (base_ != nullptr) {
    collect_bigints_offset_by_base(values, magnitudes_, *base_, budget);
  } else {
    collect_zigzag_decoded_bigints(values, magnitudes_);
  }
  for (unsigned pass = 0; pass < d_; ++pass) prefix_sum_in_place(values, carries_[pass], budget);
  return true;
}

// The usual piece: every value, offset and running sum fits a word. Each value is then made in
// one pass from its magnitude to its last sum, where the general path takes a pass for each
// step. Any value or sum that leaves 64 bits sends the whole piece down that path, which then
// charges for big integers as it always does; nothing is kept from this attempt.
bool ValuePieces::sum_in_words(IntegerList& values) {
  if (magnitudes_.wide() || values.wide()) return false;
  if (base_ != nullptr && !base_->fits_i64()) return false;
  std::int64_t sums[2] = {0, 0};
  for (unsigned pass = 0; pass < d_; ++pass) {
    if (!carries_[pass].fits_i64()) return false;
    sums[pass] = carries_[pass].to_i64();
  }
  IntegerList::Words& m = magnitudes_.words();
  IntegerList::Words& w = values.words();
  const auto sum = d_ == 0 ? sum_words<0> : d_ == 1 ? sum_words<1> : sum_words<2>;
  if (w.empty()) {
    // No seed in front: the values take the magnitudes' place and then their storage, so that
    // no buffer is cleared only to be written over. Every step wraps as it goes, so a piece
    // that overflowed is undone exactly for the general path.
    const std::int64_t carries[2] = {sums[0], sums[1]};
    if (sum(m.data(), 0, m.data(), m.size(), base_, sums)) {
      unsum_words(m.data(), m.size(), base_, d_, carries);
      return false;
    }
    w.swap(m);
    for (unsigned pass = 0; pass < d_; ++pass) carries_[pass] = BigInt::from_i64(sums[pass]);
    return true;
  }
  const std::size_t seeds = w.size();
  w.resize(seeds + m.size());
  if (sum(w.data(), seeds, m.data(), m.size(), base_, sums)) {
    // The seeds were summed in place: put them back for the general path.
    w.resize(seeds);
    for (std::size_t i = 0; i < seeds; ++i) w[i] = seeds_.word(i);
    return false;
  }
  for (unsigned pass = 0; pass < d_; ++pass) carries_[pass] = BigInt::from_i64(sums[pass]);
  return true;
}

void ValuePieces::rewind() {
  reader_.rewind();
  started_ = false;
  carries_[0] = BigInt();
  carries_[1] = BigInt();
}

// Values in a piece are about as long as the longest of the base and the running sums, so fewer
// of them are taken when those are long.
std::size_t ValuePieces::piece_size() const {
  std::uint64_t longest = base_ != nullptr ? magnitude_bytes(*base_) : 0;
  for (const BigInt& c : carries_) longest = std::max(longest, magnitude_bytes(c));
  // The seeds open the first piece; after it the carries hold them.
  for (std::size_t i = 0; !started_ && i < seeds_.size(); ++i) {
    longest = std::max(longest, magnitude_bytes(seeds_.value(i)));
  }
  return static_cast<std::size_t>(std::clamp<std::uint64_t>(kPieceBytes / (longest + 16), 1, kPieceValues));
}

}  // namespace corvale
