#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <optional>
#include <type_traits>

#include "codecs/columns/column_source.h"
#include "codecs/columns/table_column.h"
#include "codecs/numbers/number_column.h"
#include "codecs/written/compact_values.h"
#include "codecs/written/decimal_scale.h"
#include "codecs/written/exponent_column.h"
#include "codecs/written/number_pieces.h"
#include "codecs/written/written_number.h"
#include "core/count_list.h"
#include "core/count_stream.h"
#include "core/digits.h"
#include "core/error.h"
#include "core/output_budget.h"
#include "core/u128.h"

namespace corvale {

namespace {

// The counts of leading zeros, scanned from pointers of the loop's own that walks them: the
// fields of a cursor handed to the full varint reader would be loaded again after each byte
// written, and a tally that held one would be kept in memory rather than registers.
struct ZeroCounts {
  const unsigned char* start = nullptr;
  const unsigned char* at = nullptr;
  const unsigned char* end = nullptr;

  static ZeroCounts of(const CountStream& stream) {
    const std::string_view unread = stream.unread();
    const auto* const p = reinterpret_cast<const unsigned char*>(unread.data());
    return {p, p, p + unread.size()};
  }
  // The stream checked every count as it was opened.
  std::uint64_t next() {
    const VarintScan count = scan_varint(at, static_cast<std::uint64_t>(end - at), 10);
    at += count.length;
    return count.value;
  }
  std::uint64_t read() const { return static_cast<std::uint64_t>(at - start); }
};

// The stored counts of fraction digits, read from pointers of the loop's own for the same reason:
// a count is nearly always one byte. Any other varint is read through the cursor, which checks it;
// finish() leaves the cursor behind the last count.
class StoredCounts {
 public:
  explicit StoredCounts(ByteCursor& cursor)
      : cursor_(cursor),
        base_(reinterpret_cast<const unsigned char*>(cursor.data.data())),
        at_(base_ + cursor.pos),
        end_(base_ + cursor.data.size()) {}
  std::uint64_t next() {
    if (at_ < end_ && *at_ < 0x80) return *at_++;
    cursor_.pos = static_cast<std::uint64_t>(at_ - base_);
    const std::uint64_t x = cursor_read_varint_u64(cursor_);
    at_ = base_ + cursor_.pos;
    return x;
  }
  void finish() { cursor_.pos = static_cast<std::uint64_t>(at_ - base_); }

 private:
  ByteCursor& cursor_;
  const unsigned char* const base_;
  const unsigned char* at_;
  const unsigned char* const end_;
};

// The digits of the magnitude of w, a word narrower than 64 bits, by one compare with each power
// of ten its type can reach, in lanes of its own width: a loop of them runs many lanes wide,
// where a count by bit length looks up a table at every value.
template <class Word>
std::make_unsigned_t<Word> narrow_digit_count(Word w) {
  using Lane = std::make_unsigned_t<Word>;
  const Lane m = w < 0 ? static_cast<Lane>(0 - static_cast<Lane>(w)) : static_cast<Lane>(w);
  Lane digits = 1;
  for (int k = 1; k <= std::numeric_limits<Lane>::digits10; ++k) digits += m >= static_cast<Lane>(kPowersOfTen[k]);
  return digits;
}

// Every integer cell of less than four digits, by its value plus kSmallCellLimit: its text from the
// first byte, and its length in the last. Most integer columns hold such cells, each then one
// look-up and one store rather than a sign, a magnitude and its digits worked out.
inline constexpr std::int64_t kSmallCellLimit = 999;
inline constexpr std::array<std::uint64_t, 2 * kSmallCellLimit + 1> kSmallCells = [] {
  std::array<std::uint64_t, 2 * kSmallCellLimit + 1> cells{};
  for (std::int64_t v = -kSmallCellLimit; v <= kSmallCellLimit; ++v) {
    std::uint64_t text = 0;
    unsigned length = 0;
    if (v < 0) text = '-', length = 1;
    const std::uint64_t magnitude = static_cast<std::uint64_t>(v < 0 ? -v : v);
    for (std::uint64_t power = magnitude >= 100 ? 100 : magnitude >= 10 ? 10 : 1; power > 0; power /= 10) {
      text |= ('0' + magnitude / power % 10) << (8 * length++);
    }
    cells[static_cast<std::size_t>(v + kSmallCellLimit)] = text | std::uint64_t{length} << 56;
  }
  return cells;
}();

// The fraction digits of a column without a scale: none, known as such where cells are written.
struct NoFractionDigits {
  std::uint64_t operator()(std::uint64_t) const { return 0; }
};

// The values stay in compact words, with their counts and lists; each range prints its cells.
class NumericColumn final : public ColumnSource {
 public:
  NumericColumn(ByteCursor& cursor, std::uint64_t rows, std::uint64_t limit, std::uint64_t room,
                MagnitudeBudget& budget);

  // A cell is a sign, digits, a point and an exponent marker with its sign.
  bool may_hold(std::string_view bytes) const override { return holds_any_of(bytes, "0123456789-+.eE"); }
  void read(std::uint64_t count, DecodedColumn& out) override;
  void rewind() override { at_ = start(); }

 private:
  // Where the next cell is: its row, its value and the lists' next entries.
  struct Place {
    std::uint64_t row = 0;
    std::uint64_t value = 0;
    PositionStream empty;
    std::size_t minus_zero = 0;
    std::size_t exponent = 0;
    CountStream zeros;
  };
  // Reads the values and their lists; returns the bytes of all cells when measuring them came
  // with reading the fraction digits, else nothing.
  std::optional<u128> read_values(ByteCursor& cursor, std::uint8_t flags, MagnitudeBudget& budget);
  void read_fraction_digits(ByteCursor& cursor, bool relative);
  // The same for a plain column, each cell measured as its fraction digits are known; returns
  // the bytes of all cells.
  template <class Word, bool kZeros>
  u128 read_plain_fraction_digits(ByteCursor& cursor, bool relative);
  // The pieces of the cell at place, which is a value's; moves place past it.
  NumberPieces take_number(Place& place) const;
  // Whether every value is a word with at most a sign, leading zeros and fraction digits around
  // its digits: no exponent, no big value. Most columns are; their cells are measured and written
  // without their pieces.
  bool plain() const { return !wide_ && !has_exponents_; }
  // The bytes of a plain column's cells summed, and the longest cell (or kShortCell, for one no
  // shorter). A cell's leading zeros, if kZeros, are the next count of zeros: that count may
  // come near 2^64, so the cell is measured in 128 bits.
  template <bool kZeros>
  struct CellTally {
    ZeroCounts zeros;
    u128 total = 0;
    std::uint64_t longest = 0;
    // A cell of rest bytes besides its leading zeros.
    void add(std::uint64_t rest) {
      if constexpr (kZeros) {
        // In one word but for a count near 2^64: a length of 128 bits went through memory at
        // every cell.
        std::uint64_t length;
        if (__builtin_add_overflow(zeros.next(), rest, &length)) [[unlikely]] {
          total += u128{length} + (u128{1} << 64);
          longest = DecodedColumn::kShortCell;
          return;
        }
        total += length;
        longest = std::max(longest, std::min<std::uint64_t>(length, DecodedColumn::kShortCell));
      } else {
        total += rest;
        longest = std::max(longest, rest);
      }
    }
  };
  // Notes the longest cell of the tally; returns the bytes of all cells.
  template <bool kZeros>
  u128 keep_longest(const CellTally<kZeros>& tally) {
    longest_ = tally.longest;
    return tally.total + minus_zeros_.size();  // a minus zero is a zero with its sign
  }
  // The bytes of all cells together; of a plain column, the longest cell is noted too.
  u128 measure();
  template <class Word, bool kZeros>
  u128 measure_plain();
  // Whether the next count rows are empty or words with no exponent, none a minus zero, each
  // cell short enough for one length byte: a plain column's, or a run between the big values
  // of a wide one.
  bool plain_range(std::uint64_t count) const;
  template <class Word>
  void read_plain(std::uint64_t count, DecodedColumn& out);
  // The same, with leading zeros if kZeros and fraction_digits(j) the fraction digits of value j.
  template <class Word, bool kZeros, class FractionDigits>
  void read_plain_cells(std::uint64_t count, DecodedColumn& out, FractionDigits fraction_digits);
  // Writes the cells of count values from value first at p, their leading zeros the next counts
  // of zeros, and their lengths at lengths; returns the end of the cells.
  template <class Word, bool kZeros, class FractionDigits>
  char* write_plain_values(std::uint64_t first, std::uint64_t count, char* p, char* lengths, ZeroCounts& zeros,
                           FractionDigits fraction_digits);
  Place start() const { return Place{.empty = empty_rows_, .zeros = zeros_}; }
  static bool at_empty(const Place& place) { return place.empty.next() == place.row; }

  PositionStream empty_rows_;
  CompactValues values_;
  CountStream zeros_;  // at the first count
  PositionList minus_zeros_;
  CountList fraction_digits_;
  ExponentColumn exponents_;
  bool wide_ = false;
  bool has_zeros_ = false;
  bool has_exponents_ = false;
  std::uint64_t scale_ = 0;
  // Of a plain column's cells but for its minus zeros; of a wide one's, of those of its words.
  std::uint64_t longest_ = 0;
  Place at_;
};

[[gnu::always_inline]] inline NumberPieces NumericColumn::take_number(Place& place) const {
  const std::uint64_t j = place.value++;
  const bool minus_zero = place.minus_zero < minus_zeros_.size() && minus_zeros_[place.minus_zero] == j;
  place.minus_zero += minus_zero;
  // A word is read once for its sign and its digits, which are written straight into the cell.
  NumberPieces number;  // the exponent's pieces are set, and read, only with a marker
  if (wide_ && values_.is_big(j)) {
    number.minus = values_.is_negative(j);
    number.mantissa = Magnitude::of(values_, j);
  } else {
    const std::int64_t v = values_.word(j);
    number.minus = v < 0;
    number.mantissa = Magnitude::of_word(v);
  }
  number.minus |= minus_zero;
  number.zeros = place.zeros.next();
  number.fraction_digits = fraction_digits_.empty() ? 0 : fraction_digits_[j];
  if (exponents_.form(j) != ExponentForm::kNone) {
    const std::size_t k = place.exponent++;
    number.marker = exponent_form_text(exponents_.form(j));
    number.exponent_zeros = exponents_.leading_zeros[k];
    number.exponent = Magnitude::of(exponents_.values, k);
  }
  return number;
}

NumericColumn::NumericColumn(ByteCursor& cursor, std::uint64_t rows, std::uint64_t limit, std::uint64_t room,
                             MagnitudeBudget& budget)
    : ColumnSource(rows, true) {
  const std::uint8_t flags = cursor_take_byte(cursor);
  if (flags > 0x3F || (flags & (kNumericScale | kNumericRelativeCounts)) == kNumericRelativeCounts) {
    throw Error(kInvalidNumericColumnFlags);
  }
  if (flags & kNumericEmptyCells) empty_rows_ = read_position_stream(cursor, rows);
  if (rows == empty_rows_.size()) throw Error(kNumericColumnWithoutValues);
  if (flags & kNumericScale) {
    scale_ = cursor_read_varint_u64(cursor);
    if (scale_ == 0 || scale_ > limit) throw Error(kInvalidColumnScale);
  }
  const std::optional<u128> measured = read_values(cursor, flags, budget);
  empty_ = empty_rows_.size();
  first_empty_ = empty_rows_.next() == 0;
  at_ = start();

  // Every cell is measured against the room left before any is written.
  const u128 total = measured ? *measured : measure();
  if (total > room) throw output_limit_error();
  total_ = static_cast<std::uint64_t>(total);
}

u128 NumericColumn::measure() {
  if (plain()) {
    return by_word_width(values_.words().width, [&]<class Word>(Word) {
      return has_zeros_ ? measure_plain<Word, true>() : measure_plain<Word, false>();
    });
  }
  // Counts come from the payload and may be near 2^64 each: summed in 128 bits. An empty row
  // adds nothing, so only the values are walked. The longest cell of a word tells whether the
  // runs of words between big values can be written as a plain column's.
  u128 total = 0;
  std::uint64_t longest = 0;
  Place place = start();
  for (std::uint64_t j = 0; j < values_.size(); ++j) {
    const u128 length = take_number(place).length();
    total += length;
    if (!values_.is_big(j)) {
      longest = std::max(longest, static_cast<std::uint64_t>(std::min<u128>(length, DecodedColumn::kShortCell)));
    }
  }
  longest_ = longest;
  return total;
}

template <class Word, bool kZeros>
u128 NumericColumn::measure_plain() {
  // A column with a scale was measured as its fraction digits were read: these cells are a sign
  // and digits.
  const unsigned char* const words = values_.words().data;
  const std::uint64_t n = values_.size();
  if constexpr (!kZeros && sizeof(Word) < 8) {
    // Nothing but the word makes a cell, so the loop runs many lanes wide. Its lengths are summed
    // a block at a time in lanes of 16 or 32 bits, as few as no block's sum overflows: widening
    // each length to 64 bits cost as much as counting its digits.
    using BlockSum = std::conditional_t<sizeof(Word) <= 2, std::uint16_t, std::uint32_t>;
    constexpr std::uint64_t kBlock = sizeof(Word) <= 2 ? 8192 : 65536;  // cells of at most 6 and 11 bytes
    std::uint64_t total = 0;
    std::make_unsigned_t<Word> longest = 0;
    for (std::uint64_t first = 0; first < n; first += kBlock) {
      const std::uint64_t end = std::min(n, first + kBlock);
      BlockSum block = 0;
      for (std::uint64_t j = first; j < end; ++j) {
        Word w;
        std::memcpy(&w, words + j * sizeof(Word), sizeof(Word));
        const auto length = static_cast<std::make_unsigned_t<Word>>((w < 0) + narrow_digit_count(w));
        block = static_cast<BlockSum>(block + length);
        longest = std::max(longest, length);
      }
      total += block;
    }
    longest_ = longest;
    return u128{total} + minus_zeros_.size();  // a minus zero is a zero with its sign
  } else {
    CellTally<kZeros> tally{.zeros = ZeroCounts::of(zeros_)};
    for (std::uint64_t j = 0; j < n; ++j) {
      Word w;
      std::memcpy(&w, words + j * sizeof(Word), sizeof(Word));
      tally.add((w < 0) + decimal_digit_count(magnitude_of(w)));
    }
    return keep_longest(tally);
  }
}

std::optional<u128> NumericColumn::read_values(ByteCursor& cursor, std::uint8_t flags, MagnitudeBudget& budget) {
  const std::uint64_t n = rows_ - empty_rows_.size();
  values_ = read_compact_number_column(cursor, n, scale_, budget);
  // Big magnitudes are written in decimal once; the budget they were charged to bounds them.
  values_.make_digits(budget, scale_);
  wide_ = values_.wide();  // else no value is big, and none need be asked
  has_zeros_ = (flags & kNumericLeadingZeros) != 0;
  has_exponents_ = (flags & kNumericExponents) != 0;
  if (has_zeros_) zeros_ = CountStream(cursor, n);
  if (flags & kNumericMinusZeros) minus_zeros_ = read_position_list(cursor, n);
  for (std::uint64_t j : minus_zeros_) {
    if (!values_.is_zero(j)) throw Error(kInvalidMinusZeroPosition);
  }
  std::optional<u128> measured;
  if (scale_ > 0) {
    const bool relative = (flags & kNumericRelativeCounts) != 0;
    // Each value is taken once: its stored count read, its scale undone and its cell measured.
    if (plain()) {
      measured = by_word_width(values_.words().width,
                               [&]<class Word>(Word) {
        return has_zeros_ ? read_plain_fraction_digits<Word, true>(cursor, relative)
                          : read_plain_fraction_digits<Word, false>(cursor, relative);
      });
    } else {
      fraction_digits_.reserve(n);
      read_fraction_digits(cursor, relative);
    }
  }
  exponents_ = (flags & kNumericExponents) ? decode_exponents(cursor, n, budget) : no_exponents();
  return measured;
}

void NumericColumn::read_fraction_digits(ByteCursor& cursor, bool relative) {
  for (std::uint64_t j = 0; j < values_.size(); ++j) {
    const std::uint64_t x = cursor_read_varint_u64(cursor);
    fraction_digits_.push_back(undo_decimal_scale(values_, j, scale_, x, relative));
  }
}

template <class Word, bool kZeros>
u128 NumericColumn::read_plain_fraction_digits(ByteCursor& cursor, bool relative) {
  const unsigned char* const words = values_.words().data;  // a scale undone stores in place
  const std::uint64_t n = values_.size();
  // In a local too: each count is stored as a byte, which could be the member, as far as the
  // compiler knows.
  const std::uint64_t scale = scale_;
  CellTally<kZeros> tally{.zeros = ZeroCounts::of(zeros_)};
  StoredCounts stored(cursor);
  fraction_digits_.append_each(static_cast<std::size_t>(n), [&](std::size_t j) {
    const std::uint64_t x = stored.next();
    Word w;
    std::memcpy(&w, words + j * sizeof(Word), sizeof(Word));
    std::uint64_t f = scale;
    // No word is big here, and the usual one had no digit appended (see undo_decimal_scale).
    if (x != 0 || (relative && w % 10 == 0)) {
      f = undo_word_decimal_scale(values_, j, scale, x, relative);
      std::memcpy(&w, words + j * sizeof(Word), sizeof(Word));
    }
    tally.add((w < 0) + fixed_point_length(decimal_digit_count(magnitude_of(w)), f));
    return f;
  });
  stored.finish();
  return keep_longest(tally);
}


bool NumericColumn::plain_range(std::uint64_t count) const {
  const bool no_minus_zero =
      at_.minus_zero == minus_zeros_.size() || minus_zeros_[at_.minus_zero] >= at_.value + count;
  const bool words = plain() || (!has_exponents_ && values_.next_big(at_.value) >= at_.value + count);
  return words && longest_ < DecodedColumn::kShortCell && no_minus_zero;
}

template <class Word>
void NumericColumn::read_plain(std::uint64_t count, DecodedColumn& out) {
  // The list of fraction digits is looked at once a range, not at every value: a byte written
  // could be one of its own, as far as the compiler knows. A column without a scale writes no
  // point, one without leading zeros reads no count of them.
  auto cells = [&]<bool kZeros>(std::bool_constant<kZeros>) {
    if (fraction_digits_.empty()) {
      return read_plain_cells<Word, kZeros>(count, out, NoFractionDigits{});
    }
    if (const std::uint8_t* const f = fraction_digits_.narrow_data()) {
      return read_plain_cells<Word, kZeros>(count, out, [f](std::uint64_t j) { return std::uint64_t{f[j]}; });
    }
    return read_plain_cells<Word, kZeros>(count, out, [this](std::uint64_t j) { return fraction_digits_[j]; });
  };
  return has_zeros_ ? cells(std::true_type{}) : cells(std::false_type{});
}

template <class Word, bool kZeros, class FractionDigits>
void NumericColumn::read_plain_cells(std::uint64_t count, DecodedColumn& out, FractionDigits fraction_digits) {
  // Measured when the column was opened: the cells fit the limit, and they are all short. Past
  // each, the writer puts down no more than a column keeps to spare.
  static_assert(kCellBlock >= kDigitSlack);
  DecodedColumn::ShortCells cells = out.begin_short_cells(count, static_cast<std::size_t>(longest_));
  char* p = cells.bytes;
  char* lengths = cells.lengths;
  ZeroCounts zeros;
  if constexpr (kZeros) zeros = ZeroCounts::of(at_.zeros);
  // The row and value are walked in locals: as far as the compiler knows, a byte written could
  // be one of the place's members, which it would then load again at every cell.
  std::uint64_t row = at_.row;
  std::uint64_t value = at_.value;
  // Runs of values, each up to the next empty row.
  for (const std::uint64_t end = row + count; row < end;) {
    const std::uint64_t values = std::min(at_.empty.next(), end) - row;
    p = write_plain_values<Word, kZeros>(value, values, p, lengths, zeros, fraction_digits);
    lengths += values;
    value += values;
    row += values;
    if (row == end) break;
    *lengths++ = 0;
    at_.empty.advance();
    ++row;
  }
  at_.row = row;
  at_.value = value;
  if constexpr (kZeros) at_.zeros.skip(zeros.read());
  out.end_short_cells(count, p);
}

template <class Word, bool kZeros, class FractionDigits>
char* NumericColumn::write_plain_values(std::uint64_t first, std::uint64_t count, char* p, char* lengths,
                                        ZeroCounts& zeros, FractionDigits fraction_digits) {
  const unsigned char* const words = values_.words().data;
  for (std::uint64_t j = first; j < first + count; ++j) {
    Word w;
    std::memcpy(&w, words + j * sizeof(Word), sizeof(Word));
    if constexpr (!kZeros && std::is_same_v<FractionDigits, NoFractionDigits>) {
      // A byte's word is always a small cell; a wider one mostly is. Added in 64 unsigned bits,
      // which wrap where the largest words would overflow: those then fall past the table too.
      const std::uint64_t at = static_cast<std::uint64_t>(std::int64_t{w}) + kSmallCellLimit;
      if (sizeof(Word) == 1 || at < kSmallCells.size()) {
        const std::uint64_t cell = kSmallCells[at];
        std::memcpy(p, &cell, 8);
        const auto length = static_cast<unsigned>(cell >> 56);
        *lengths++ = static_cast<char>(length);
        p += length;
        continue;
      }
    }
    const std::uint64_t magnitude = magnitude_of(w);
    const unsigned digits = decimal_digit_count(magnitude);
    *p = '-';
    char* start = p + (w < 0);
    // Every cell of the range is short: so is its count of zeros.
    if constexpr (kZeros) start = put_zeros(start, zeros.next());
    char* const end = write_fixed_point(start, magnitude, digits, fraction_digits(j));
    *lengths++ = static_cast<char>(end - p);
    p = end;
  }
  return p;
}

void NumericColumn::read(std::uint64_t count, DecodedColumn& out) {
  if (plain_range(count)) {
    return by_word_width(values_.words().width, [&]<class Word>(Word) { read_plain<Word>(count, out); });
  }
  out.reserve_cells(count);  // the values are held already, and each empty row took a body byte
  for (const std::uint64_t end = at_.row + count; at_.row < end; ++at_.row) {
    const std::size_t start = out.byte_size();
    if (at_empty(at_)) {
      at_.empty.advance();
    } else {
      const NumberPieces number = take_number(at_);
      // Measured when the column was opened: the length fits the limit.
      const auto length = static_cast<std::size_t>(number.length());
      out.commit(number.write(out.room(length + kTextSlack)));
    }
    out.close_cell(start);
  }
}

}  // namespace

std::unique_ptr<ColumnSource> open_numeric_column(ByteCursor& cursor, std::uint64_t rows, std::uint64_t limit,
                                                  std::uint64_t room, MagnitudeBudget& budget) {
  return std::make_unique<NumericColumn>(cursor, rows, limit, room, budget);
}

}  // namespace corvale
