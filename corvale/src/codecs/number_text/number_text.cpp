#include "codecs/number_text/number_text.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "codecs/number_text/separator_sequence.h"
#include "codecs/numbers/number_column.h"
#include "codecs/written/collected_numbers.h"
#include "codecs/written/compact_values.h"
#include "codecs/written/decimal_scale.h"
#include "codecs/written/exponent_column.h"
#include "codecs/written/number_messages.h"
#include "codecs/written/number_pieces.h"
#include "codecs/written/written_number.h"
#include "core/bigint.h"
#include "core/checked_text.h"
#include "core/count_list.h"
#include "core/error.h"
#include "core/magnitude.h"
#include "core/output_budget.h"
#include "core/position_list.h"
#include "core/text_buffer.h"
#include "core/u128.h"
#include "core/varint.h"
#include "core/zlib.h"

namespace corvale {

namespace {

// How many runs of bytes other than separators text has: its number of numbers, when it is a
// number text. Counted first so that what is kept of every number is allocated once; a byte that
// can be neither in a number nor between numbers ends the count (nothing), so that other texts
// cost neither a second pass nor those allocations.
std::optional<std::size_t> count_non_separator_runs(std::string_view text) {
  static constexpr std::array<std::uint8_t, 256> kClasses = [] {
    std::array<std::uint8_t, 256> classes{};  // 0: no byte of a number text
    for (unsigned c = 0; c < 256; ++c) {
      if (is_separator_byte(static_cast<unsigned char>(c))) classes[c] = 1;
    }
    for (unsigned char c : {'-', '+', '.', 'e', 'E', '0', '1', '2', '3', '4', '5', '6', '7', '8', '9'}) classes[c] = 2;
    return classes;
  }();
  std::size_t runs = 0;
  bool in_run = false;
  for (const unsigned char c : text) {
    const std::uint8_t k = kClasses[c];
    if (k == 0) return std::nullopt;
    const bool number = k == 2;
    runs += number && !in_run;
    in_run = number;
  }
  return runs;
}

void write_run(std::string_view run, std::string& out) {
  write_varint_u64(run.size(), out);
  out += run;
}

// The numbers of a text and the runs around and between them, as one walk finds them.
struct CollectedText {
  CollectedNumbers numbers;
  SeparatorSequenceWriter separators;
  std::string_view prefix;
  std::string_view suffix;
};

// Nothing when text is not a number text.
std::optional<CollectedText> collect_number_text(std::string_view text) {
  const std::optional<std::size_t> runs = count_non_separator_runs(text);
  if (!runs) return std::nullopt;
  std::optional<CollectedText> collected(std::in_place);
  CollectedNumbers& numbers = collected->numbers;
  SeparatorSequenceWriter& separators = collected->separators;
  numbers.reserve(*runs);
  separators.reserve(*runs);
  WrittenNumberParts parts;
  if (!walk_number_text(
          text, collected->prefix, collected->suffix,
          [&parts](std::string_view t, std::size_t start) { return scan_written_number(t, start, parts); },
          [&](std::string_view token) { numbers.add(token, parts); }, [&](std::string_view run) { separators.add(run); })) {
    return std::nullopt;
  }
  return collected;
}

// The scale of each of the C columns: the most fraction digits of its numbers.
std::vector<std::uint64_t> column_scales(const CollectedNumbers& numbers, std::uint64_t C) {
  std::vector<std::uint64_t> scales(C, 0);
  if (numbers.max_fraction_digits == 0) return scales;
  const std::uint64_t n = numbers.size();
  for (std::uint64_t j = 0; j < C; ++j) {
    for (std::uint64_t i = j; i < n; i += C) scales[j] = std::max(scales[j], numbers.fraction_digits[i]);
  }
  return scales;
}

// Appends each column, after its scale in a decimal text. False when one cannot be written
// within budget and cap, and the text is to be stored.
bool write_number_columns(CollectedNumbers& numbers, const std::vector<std::uint64_t>& scales, MagnitudeBudget& budget,
                          std::uint64_t cap, std::string& body) {
  const std::uint64_t n = numbers.size();
  const std::uint64_t C = scales.size();
  const bool decimal = numbers.max_fraction_digits > 0;
  for (std::uint64_t j = 0; j < C; ++j) {
    if (decimal) write_varint_u64(scales[j], body);
    const std::uint64_t count = (n - j - 1) / C + 1;
    // The decoder charges each scaled value past 64 bits to its budget unless the body holds it
    // as a varint, which the inflate cap bounds alike, so a column past the budget left is not
    // worth building: storing the text is the answer, even in the rare case where its values
    // could have fitted in the body.
    if (numbers.scaled_magnitude_floor(j, C, scales[j]) > budget.remaining()) return false;
    IntegerList values = numbers.scaled_column(j, C, scales[j]);
    // The parsed values are not needed past the last column: their memory goes before it is coded.
    if (j + 1 == C) {
      numbers.release_values();
    }
    const bool may_charge = !stays_in_words(values);
    const std::optional<std::string> column = encode_number_column(std::move(values), room_under_limit(body.size(), cap));
    if (!column) return false;
    if (may_charge && !decodes_within_budget([&] {
          ByteCursor cursor{*column};
          decode_number_column(cursor, count, budget);
        })) {
      return false;
    }
    body += *column;
  }
  return true;
}

// Appends what the n numbers hold beside their values (by then released): leading zeros, the -0
// list and the counts of fraction digits, each part only when the text has it. Returns the flags
// of those written.
std::uint8_t write_number_marks(CollectedNumbers& numbers, std::uint64_t n, const std::vector<std::uint64_t>& scales,
                                std::string& body) {
  std::uint8_t flags = 0;
  if (numbers.any_leading_zeros) {
    flags |= kTextLeadingZeros;
    body += numbers.leading_zeros;
  }
  numbers.leading_zeros = {};

  if (!numbers.minus_zeros.empty()) {
    flags |= kTextMinusZeros;
    write_position_list(numbers.minus_zeros, body);
  }

  if (numbers.max_fraction_digits > 0) {
    flags |= kTextDecimal;
    const std::uint64_t C = scales.size();
    std::string absolute;
    absolute.reserve(n);
    for (std::uint64_t i = 0, j = 0; i < n; ++i, j = j + 1 == C ? 0 : j + 1) {
      write_varint_u64(scales[j] - numbers.fraction_digits[i], absolute);
    }
    if (prefer_relative_counts(absolute, numbers.relative_counts)) {
      flags |= kTextRelativeCounts;
      body += numbers.relative_counts;
    } else {
      body += absolute;
    }
  }
  return flags;
}

// Appends the exponents of those of the n numbers that have one; false when they cannot be written within
// budget and cap.
bool write_exponents(const CollectedNumbers& numbers, std::uint64_t n, MagnitudeBudget& budget, std::uint64_t cap,
                     std::string& body) {
  const std::size_t start = body.size();
  return encode_digit_string_column(numbers.forms, numbers.exponent_digits, body, room_under_limit(body.size(), cap)) &&
         decodes_within_budget([&] {
           ByteCursor cursor{std::string_view(body).substr(start)};
           decode_exponents(cursor, n, budget);
         });
}

}  // namespace

std::optional<NumberTextPayload> encode_number_text(std::string_view text) {
  std::optional<CollectedText> collected = collect_number_text(text);
  if (!collected) return std::nullopt;
  CollectedNumbers& numbers = collected->numbers;
  const std::uint64_t n = numbers.size();  // the values are released once their columns are written

  std::string body;
  write_run(collected->prefix, body);
  write_run(collected->suffix, body);
  const std::uint64_t C = std::max<std::uint64_t>(collected->separators.write(body), 1);
  collected->separators = SeparatorSequenceWriter();  // the runs are written: their ids need not wait for the columns

  // The payload must restore the text with the text's own length as limit, as verification
  // decodes it: the decoder's magnitude budget for that limit is charged here as the decoder will
  // charge it, column after column, and no candidate may take the body past the inflate cap. A
  // text that cannot fit both is stored.
  const std::optional<NumberTextPayload> stored{NumberTextPayload{true, {}}};
  MagnitudeBudget budget(text.size());
  const std::uint64_t cap = inner_body_limit(text.size());

  const std::vector<std::uint64_t> scales = column_scales(numbers, C);
  if (!write_number_columns(numbers, scales, budget, cap, body)) return stored;
  std::uint8_t flags = write_number_marks(numbers, n, scales, body);
  if (numbers.any_exponent()) {
    flags |= kTextExponents;
    if (!write_exponents(numbers, n, budget, cap, body)) return stored;
  }
  if (body.size() > cap) return stored;

  NumberTextPayload payload;
  payload.bytes.push_back(static_cast<char>(flags));
  write_varint_u64(n, payload.bytes);
  payload.bytes += deflate_compress_best(body);
  return payload;
}

namespace {

// One column as read back: its values and the decimal scale they are written at.
struct ScaledColumn {
  std::uint64_t scale = 0;
  // The digits of big values are made once: the decimal scale is taken off them, not off the
  // value.
  CompactValues values;
};

// The numbers of the body, addressed by number index through their columns.
struct DecodedNumbers {
  std::vector<ScaledColumn> columns;
  std::uint64_t C = 1;

  bool is_zero(std::uint64_t i) const { return columns[i % C].values.is_zero(i / C); }
};

// Everything the body says of the text, read and checked; its views are of the inflated body.
struct DecodedText {
  std::uint64_t n = 0;
  std::string_view prefix;
  std::string_view suffix;
  SeparatorSequence separators;
  DecodedNumbers numbers;
  CountList leading_zeros;
  std::vector<std::uint64_t> minus_zeros;
  CountList fraction_digits;
  ExponentColumn exponents;
};

PositionList read_minus_zeros(ByteCursor& cursor, const DecodedNumbers& numbers, std::uint64_t n) {
  PositionList positions = read_position_list(cursor, n, {kRepeatedMinusZeroIndex, kInvalidMinusZeroIndex});
  for (const std::uint64_t position : positions) {
    if (!numbers.is_zero(position)) throw Error(kInvalidMinusZeroIndex);
  }
  return positions;
}

// Takes every number's dropped digits off its stored value; returns the fraction digits.
CountList undo_scales(ByteCursor& cursor, DecodedNumbers& numbers, std::uint64_t n, bool relative) {
  if (std::all_of(numbers.columns.begin(), numbers.columns.end(), [](const ScaledColumn& c) { return c.scale == 0; })) {
    throw Error(kDecimalFlagWithoutFractions);
  }
  CountList fraction_digits;
  fraction_digits.reserve(static_cast<std::size_t>(std::min(n, cursor.remaining())));  // a byte each at least
  std::uint64_t j = 0;  // the column of number i, and its row
  std::uint64_t row = 0;
  for (std::uint64_t i = 0; i < n; ++i) {
    ScaledColumn& column = numbers.columns[j];
    const std::uint64_t x = cursor_read_varint_u64(cursor);
    fraction_digits.push_back(undo_decimal_scale(column.values, row, column.scale, x, relative));
    if (++j == numbers.C) {
      j = 0;
      ++row;
    }
  }
  return fraction_digits;
}

// The numbers' columns, one number after the other in text order: the column of each number and
// its row there. Small enough to be copied into locals by a loop that writes elsewhere.
class ColumnWalk {
 public:
  explicit ColumnWalk(const DecodedNumbers& numbers) : columns_(numbers.columns.data()), C_(numbers.C) {}

  // The column of the next number, and its row there.
  [[gnu::always_inline]] const ScaledColumn& next(std::uint64_t& row) {
    const ScaledColumn& column = columns_[column_];
    row = row_;
    if (++column_ == C_) {
      column_ = 0;
      ++row_;
    }
    return column;
  }
  // The next number of a plain text (a word, as NumberWalk::plain() says).
  [[gnu::always_inline]] std::int64_t next_word() {
    std::uint64_t row;
    return next(row).values.word(row);
  }

  // The words of a plain text of one column, where number i is word i; null with more columns.
  const CompactValues* only_column() const { return C_ == 1 ? &columns_[0].values : nullptr; }
  // Passes count numbers of a text of one column.
  void skip_rows(std::uint64_t count) { row_ += count; }

 private:
  const ScaledColumn* columns_;
  std::uint64_t C_;
  std::uint64_t column_ = 0;  // of the next number
  std::uint64_t row_ = 0;
};

// The pieces of a plain number.
NumberPieces plain_pieces(std::int64_t v) {
  NumberPieces p;  // the exponent's pieces are set, and read, only with a marker
  const std::uint64_t word = magnitude_of(v);
  p.minus = v < 0;
  p.mantissa = {word, decimal_digit_count(word), {}, false};
  return p;
}

// A list of counts as a walk reads it, held in pointers: nearly always a byte each.
class CountsView {
 public:
  explicit CountsView(const CountList& counts)
      : narrow_(counts.empty() ? nullptr : counts.narrow_data()), list_(counts.empty() ? nullptr : &counts) {}
  bool empty() const { return list_ == nullptr; }
  // Count i, 0 for a list that is empty.
  std::uint64_t operator[](std::size_t i) const {
    return narrow_ != nullptr ? narrow_[i] : list_ != nullptr ? (*list_)[i] : 0;
  }

 private:
  const std::uint8_t* narrow_;  // null unless the counts are a byte each
  const CountList* list_;       // null for an empty list
};

// Everything decoded about the numbers, handed out one number after the other in text order:
// once to measure the text, once to write it. Small enough to be copied into locals by a loop
// that writes elsewhere.
class NumberWalk {
 public:
  explicit NumberWalk(const DecodedText& text)
      : numbers_(&text.numbers),
        columns_(text.numbers),
        leading_zeros_(text.leading_zeros),
        minus_zeros_(text.minus_zeros.data()),
        minus_zero_count_(text.minus_zeros.size()),
        fraction_digits_(text.fraction_digits),
        forms_(text.exponents.forms.empty() ? nullptr : text.exponents.forms.data()),
        exponents_(&text.exponents) {}

  // True when the numbers are plain integers of 64 bits: no leading zeros, "-0", fractions or
  // exponents, so that plain_pieces() tells each of them.
  bool plain() const {
    return leading_zeros_.empty() && minus_zero_count_ == 0 && fraction_digits_.empty() && forms_ == nullptr &&
           std::none_of(numbers_->columns.begin(), numbers_->columns.end(),
                        [](const ScaledColumn& c) { return c.values.wide(); });
  }

  // The pieces of number i, for i = 0, 1, ... in turn.
  [[gnu::always_inline]] NumberPieces next(std::uint64_t i) {
    NumberPieces p;  // the exponent's pieces are set, and read, only with a marker
    std::uint64_t row;
    const ScaledColumn& column = columns_.next(row);
    const bool minus_zero = next_minus_zero_ < minus_zero_count_ && minus_zeros_[next_minus_zero_] == i;
    next_minus_zero_ += minus_zero;
    std::int64_t w;
    if (column.values.word_at(row, w)) {
      p.minus = minus_zero || w < 0;
      p.mantissa = Magnitude::of_word(w);
    } else {
      p.minus = minus_zero || column.values.is_negative(row);
      p.mantissa = Magnitude::of(column.values, row);
    }
    p.zeros = leading_zeros_[i];
    p.fraction_digits = fraction_digits_[i];
    const ExponentForm form = forms_ != nullptr ? forms_[i] : ExponentForm::kNone;
    if (form != ExponentForm::kNone) {
      const std::size_t k = next_exponent_++;
      p.marker = exponent_form_text(form);
      p.exponent_zeros = exponents_->leading_zeros[k];
      p.exponent = Magnitude::of(exponents_->values, k);
    }
    return p;
  }

 private:
  const DecodedNumbers* numbers_;
  ColumnWalk columns_;
  CountsView leading_zeros_;
  const std::uint64_t* minus_zeros_;
  std::size_t minus_zero_count_;
  CountsView fraction_digits_;
  const ExponentForm* forms_;  // null when no number has an exponent
  const ExponentColumn* exponents_;
  std::size_t next_minus_zero_ = 0;
  std::size_t next_exponent_ = 0;
};

// Short runs of a small set of them, each kTextSlack bytes from its start, so that a run is
// copied in one block of kTextSlack bytes; empty when there are too many runs to be worth it.
std::string padded_runs(const SeparatorSequence& separators) {
  // Enough for any period, and for most dictionaries, at a few pages.
  constexpr std::size_t kMaxPaddedRuns = 4096;
  if (separators.strings.size() > kMaxPaddedRuns) return {};
  std::string padded(separators.strings.size() * kTextSlack, '\0');
  for (std::size_t k = 0; k < separators.strings.size(); ++k) {
    const std::string_view run = separators.strings[k];
    if (run.size() <= kTextSlack) std::memcpy(padded.data() + k * kTextSlack, run.data(), run.size());
  }
  return padded;
}

// The runs between the numbers, one after the other. Small enough to be copied into locals by a
// loop that writes elsewhere.
class RunWalk {
 public:
  // padded: the padded_runs() of separators, or empty.
  RunWalk(const SeparatorSequence& separators, std::string_view padded)
      : strings_(separators.strings.data()),
        period_(separators.period),
        wide_(separators.wide),
        byte_indices_(reinterpret_cast<const unsigned char*>(separators.byte_indices.data())),
        wide_indices_(separators.wide_indices.data()),
        padded_(padded.empty() ? nullptr : padded.data()) {}

  // The next run, as its index into the strings.
  std::uint64_t next() {
    std::uint64_t k = next_;
    if (period_ == 0) {
      k = wide_ ? wide_indices_[next_] : byte_indices_[next_];
      ++next_;
    } else if (++next_ == period_) {
      next_ = 0;
    }
    return k;
  }
  std::string_view run(std::uint64_t k) const { return strings_[k]; }

  // Whether run k is copied from its padded copy by put_padded().
  bool padded(std::uint64_t k) const { return padded_ != nullptr && strings_[k].size() <= kTextSlack; }
  // Run k at p, from its padded copy, and up to kTextSlack bytes of no meaning past it; returns
  // its end.
  char* put_padded(char* p, std::uint64_t k) const {
    std::memcpy(p, padded_ + k * kTextSlack, kTextSlack);
    return p + strings_[k].size();
  }

  void append(TextBuffer& text, std::uint64_t k) const {
    if (!padded(k)) return text.append(run(k));
    char* p = text.room_within_limit(strings_[k].size());
    text.commit(put_padded(p, k));
  }

 private:
  const std::string_view* strings_;  // the first runs of the period, or the dictionary
  std::uint64_t period_;
  bool wide_;
  const unsigned char* byte_indices_;
  const std::uint64_t* wide_indices_;
  const char* padded_;  // kTextSlack bytes a run, or null
  std::uint64_t next_ = 0;  // the run's index, or its place in the period
};

// The size of the text as the first numbers and runs foretell it, with a quarter to spare: a
// first block that the text seldom outgrows (so that it is seldom moved, and blocks of a block
// archive come out the same size and reuse each other's memory), for the cost of walking a few
// thousand numbers twice. The part left unwritten is never touched.
u128 expected_text_size(const DecodedText& decoded, std::uint64_t limit) {
  const std::uint64_t n = decoded.n;
  const std::uint64_t sampled = std::min<std::uint64_t>(n, 4096);
  NumberWalk walk(decoded);
  RunWalk runs(decoded.separators, {});
  u128 size = 0;
  for (std::uint64_t i = 0; i < sampled; ++i) {
    if (i > 0) size += runs.run(runs.next()).size();
    size += walk.next(i).length();
  }
  if (size > limit) return size;  // the text fails at its first pieces; nor may the product overflow
  const u128 whole = size * n / sampled;
  return decoded.prefix.size() + decoded.suffix.size() + whole + whole / 4;
}

// How often a streamed text looks whether it holds a piece to hand on: every so many numbers.
constexpr std::uint64_t kNumbersBetweenHandOns = 1024;

// Writes n numbers with the runs between them, the numbers [i, end) of each batch by
// write_batch(i, end), which returns whether they were all well formed; returns whether every
// number was.
template <class WriteBatch>
bool render(TextBuffer& text, std::uint64_t n, WriteBatch write_batch) {
  bool well_formed = true;
  for (std::uint64_t i = 0; i < n; i += kNumbersBetweenHandOns) {
    // With a sink, the text goes there once it is a piece's worth.
    if (text.streams() && text.size() >= kOutputPiece) text.hand_on(text.size());
    well_formed &= write_batch(i, std::min(n, i + kNumbersBetweenHandOns));
  }
  return well_formed;
}

// Writes numbers [i, end), each told by next_number(i), with the runs before them (but before
// the first); true when every one of them was well formed.
template <class NextNumber>
bool render_each(TextBuffer& text, RunWalk& runs, std::uint64_t i, std::uint64_t end, NextNumber next_number) {
  bool well_formed = true;
  for (; i < end; ++i) {
    if (i > 0) runs.append(text, runs.next());
    const NumberPieces number = next_number(i);
    well_formed &= number.well_formed();
    text.commit(number.write(text.room_within_limit(number.length())));
  }
  return well_formed;
}

// The longest number written in the room of a batch: a longer one, rare, takes room of its own.
constexpr std::uint64_t kShortNumber = 80;

// Whether a number is known at a glance to be at most kShortNumber bytes long: a sign, 16 leading
// zeros, a word's 20 digits or 24 fraction digits with "0." before them, and an exponent's
// marker, 8 zeros and a word's digits.
bool is_short(const NumberPieces& number) {
  return !number.mantissa.big && number.zeros <= 16 && number.fraction_digits <= 24 &&
         (number.marker.empty() || (!number.exponent.big && number.exponent_zeros <= 8));
}
static_assert(1 + 16 + (24 + 2) + 2 + 8 + 20 <= kShortNumber);

// Numbers [i, end) with their runs, all of them copied from padded copies, in room taken for the
// batch as if no number were longer than kShortNumber: a longer one is written in room of its own
// under the limit, and room for the rest taken again. Returns the first number not written, i
// when the batch's room would pass the limit; well_formed is cleared when one was not.
[[gnu::flatten]] std::uint64_t render_in_room(TextBuffer& text, NumberWalk& walk, RunWalk& runs, std::uint64_t i,
                                              std::uint64_t end, std::uint64_t longest_run, bool& well_formed) {
  const std::uint64_t per_number = longest_run + kShortNumber;
  char* p = text.room(static_cast<u128>(end - i) * per_number);
  if (p == nullptr) return i;
  // The walks are copied into locals: each byte the loop stores could otherwise be taken to
  // change their fields.
  NumberWalk numbers = walk;
  RunWalk between = runs;
  bool all_well_formed = true;
  for (; i < end; ++i) {
    if (i > 0) p = between.put_padded(p, between.next());
    const NumberPieces number = numbers.next(i);
    all_well_formed &= number.well_formed();
    if (is_short(number)) {
      p = number.write(p);
      continue;
    }
    text.commit(p);
    text.commit(number.write(text.room_within_limit(number.length())));
    p = text.room(static_cast<u128>(end - i - 1) * per_number);
    if (p == nullptr) {
      ++i;
      break;
    }
  }
  if (p != nullptr) text.commit(p);
  walk = numbers;
  runs = between;
  well_formed &= all_well_formed;
  return i;
}

// The longest a plain number prints: the sign and the 19 digits of the magnitude of INT64_MIN.
constexpr std::uint64_t kLongestPlainNumber = 20;

// Plain numbers [i, end) with their runs, all of them copied from padded copies, in room taken
// once for the longest they could be: each number then costs its digits and each run one copy.
// False, with nothing written, when that room would pass the limit.
bool render_plain_in_room(TextBuffer& text, ColumnWalk& columns, RunWalk& runs, std::uint64_t i, std::uint64_t end,
                          std::uint64_t longest_run) {
  char* p = text.room(static_cast<u128>(end - i) * (longest_run + kLongestPlainNumber));
  if (p == nullptr) return false;
  // The walks are copied into locals: each byte the loop stores could otherwise be taken to
  // change their fields.
  RunWalk between = runs;
  const auto put_number = [](char* at, std::int64_t v) {
    *at = '-';
    return write_decimal(magnitude_of(v), at + (v < 0));
  };
  if (i == 0) {
    p = put_number(p, columns.next_word());
    ++i;
  }
  if (const CompactValues* only = columns.only_column()) {
    // The width of the words is looked at once, not at every number.
    const auto put_words = [&]<class Word>(Word) {
      const unsigned char* words = only->words().data;
      for (std::uint64_t k = i; k < end; ++k) {
        p = between.put_padded(p, between.next());
        Word w;
        std::memcpy(&w, words + k * sizeof(Word), sizeof(Word));
        p = put_number(p, w);
      }
    };
    by_word_width(only->words().width, put_words);
    columns.skip_rows(end - i);
  } else {
    ColumnWalk words = columns;
    for (; i < end; ++i) {
      p = between.put_padded(p, between.next());
      p = put_number(p, words.next_word());
    }
    columns = words;
  }
  runs = between;
  text.commit(p);
  return true;
}

// The longest run when every run has a padded copy, else nothing.
std::optional<std::uint64_t> longest_padded_run(const SeparatorSequence& separators, std::string_view padded) {
  if (padded.empty()) return std::nullopt;
  std::uint64_t longest = 0;
  for (const std::string_view run : separators.strings) longest = std::max<std::uint64_t>(longest, run.size());
  if (longest > kTextSlack) return std::nullopt;
  return longest;
}

// The payload's outer bytes, checked before the body is inflated.
struct TextHeader {
  std::uint8_t flags;
  std::uint64_t n;  // numbers
  std::string_view deflated;
};

TextHeader read_text_header(std::string_view payload, std::uint64_t limit) {
  if (payload.size() < 2) throw Error(kTruncatedNumberText);
  TextHeader header;
  header.flags = static_cast<std::uint8_t>(payload[0]);
  if ((header.flags & kTextReservedFlags) != 0 ||
      (header.flags & (kTextDecimal | kTextRelativeCounts)) == kTextRelativeCounts) {
    throw Error(kInvalidNumberTextFlags);
  }
  ByteCursor cursor{payload, 1};
  header.n = cursor_read_varint_u64(cursor);
  // Every number needs a digit and every pair a separator byte between them.
  if (header.n == 0 || static_cast<u128>(header.n) * 2 - 1 > limit) throw Error(kInvalidNumberTextSize);
  header.deflated = payload.substr(cursor.pos);
  return header;
}

// The values of the C columns, each with its decimal scale when the text has fractions.
DecodedNumbers read_number_columns(ByteCursor& cursor, const TextHeader& header, std::uint64_t C,
                                   MagnitudeBudget& budget, std::uint64_t limit) {
  DecodedNumbers numbers;
  numbers.C = C;
  numbers.columns.resize(C);
  IntegerList piece(Signedness::Signed);
  for (std::uint64_t j = 0; j < C; ++j) {
    ScaledColumn& column = numbers.columns[j];
    if (header.flags & kTextDecimal) {
      column.scale = cursor_read_varint_u64(cursor);
      if (column.scale > limit) throw output_limit_error();
    }
    NumberColumnReader reader(cursor, (header.n - j - 1) / C + 1, budget);
    while (reader.next(piece)) column.values.append(piece, &budget, column.scale);
    column.values.make_digits(budget, column.scale);
  }
  return numbers;
}

// The body, read to its end and checked, in the order its parts come.
DecodedText read_text_body(std::string_view body, const TextHeader& header, std::uint64_t limit) {
  const std::uint8_t flags = header.flags;
  const std::uint64_t n = header.n;
  ByteCursor cursor{body};
  DecodedText text;
  text.n = n;
  text.prefix = read_text_separator(cursor);
  text.suffix = read_text_separator(cursor);
  text.separators = read_separator_sequence(cursor, n);
  // Scaled values, their differences and bases can be far longer than what they print as.
  MagnitudeBudget budget(limit);
  text.numbers = read_number_columns(cursor, header, text.separators.columns(), budget, limit);
  if (flags & kTextLeadingZeros) text.leading_zeros = read_count_list(cursor, n);
  if (flags & kTextMinusZeros) text.minus_zeros = read_minus_zeros(cursor, text.numbers, n);
  if (flags & kTextDecimal) {
    text.fraction_digits = undo_scales(cursor, text.numbers, n, (flags & kTextRelativeCounts) != 0);
  }
  if (flags & kTextExponents) text.exponents = decode_exponents(cursor, n, budget);
  if (!cursor.at_end()) throw Error(kTrailingNumberTextData);
  return text;
}

// Writes the text, the numbers with the runs between them; true when every number was well
// formed.
bool write_text(TextBuffer& text, const DecodedText& decoded) {
  text.append(decoded.prefix);
  NumberWalk walk(decoded);
  const std::string padded = padded_runs(decoded.separators);
  RunWalk runs(decoded.separators, padded);
  const std::uint64_t n = decoded.n;
  bool well_formed = true;
  const std::optional<std::uint64_t> longest_run = longest_padded_run(decoded.separators, padded);
  if (walk.plain()) {
    ColumnWalk columns(decoded.numbers);
    const auto next_number = [&columns](std::uint64_t) { return plain_pieces(columns.next_word()); };
    well_formed = render(text, n, [&](std::uint64_t i, std::uint64_t end) {
      // Near the limit, the numbers are measured one by one: only a text that passes it fails.
      return (longest_run && render_plain_in_room(text, columns, runs, i, end, *longest_run)) ||
             render_each(text, runs, i, end, next_number);
    });
  } else {
    const auto next_number = [&walk](std::uint64_t i) { return walk.next(i); };
    well_formed = render(text, n, [&](std::uint64_t i, std::uint64_t end) {
      bool batch_well_formed = true;
      if (longest_run) i = render_in_room(text, walk, runs, i, end, *longest_run, batch_well_formed);
      // Near the limit, the numbers are measured one by one: only a text that passes it fails.
      return render_each(text, runs, i, end, next_number) && batch_well_formed;
    });
  }
  text.append(decoded.suffix);
  return well_formed;
}

// The text of a payload, whole, or through sink (then the buffer returned is empty).
ByteBuffer decode_number_text(std::string_view payload, std::uint64_t limit, OutputSink* sink) {
  const TextHeader header = read_text_header(payload, limit);
  const ByteBuffer body = inflate_limited(header.deflated, inner_body_limit(limit), false);
  const DecodedText decoded = read_text_body(body.view(), header, limit);

  // Written in one pass into a buffer that grows as it fills, never past the limit: what the
  // counts say is checked as the bytes come. The first block is also kept within a multiple of
  // the body, so that a text whose first numbers are long asks for no more than it may need.
  const u128 first_block = std::min<u128>(expected_text_size(decoded, limit), static_cast<u128>(body.size()) * 16 + 65536);

  // The prefix, the suffix and every run were checked to be separator bytes as they were read,
  // and no run is empty, so a text of well-formed numbers is a number text without a second
  // look; the full check is for any other, and needs the whole text: a streamed one is made
  // again in memory.
  return write_checked_text(
      {limit, first_block, sink}, [&](TextBuffer& text) { return write_text(text, decoded); },
      [](const ByteBuffer& whole) {
        if (!is_number_text(whole)) throw Error(kNotANumberList);
      },
      [] {});
}

}  // namespace

ByteBuffer decode_number_text_payload(std::string_view payload, std::uint64_t limit) {
  return decode_number_text(payload, limit, nullptr);
}

void stream_number_text_payload(std::string_view payload, std::uint64_t limit, OutputSink& out) {
  decode_number_text(payload, limit, &out);
}

}  // namespace corvale
