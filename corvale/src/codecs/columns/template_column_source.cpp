#include <algorithm>
#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "codecs/columns/column_bytes.h"
#include "codecs/columns/column_source.h"
#include "codecs/columns/table_column.h"
#include "codecs/numbers/number_column.h"
#include "codecs/written/compact_values.h"
#include "codecs/written/number_pieces.h"
#include "core/count_list.h"
#include "core/count_stream.h"
#include "core/decimal.h"
#include "core/digits.h"
#include "core/error.h"
#include "core/output_budget.h"
#include "core/saturating.h"

namespace corvale {

namespace {

bool holds_digit(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c - '0') <= 9) return true;
  }
  return false;
}

std::string_view read_template_text(ByteCursor& cursor, bool inner) {
  const std::string_view text = cursor_take_bytes(cursor, cursor_read_varint_u64(cursor));
  if (holds_digit(text) || (inner && text.empty())) throw Error(kInvalidTemplatePart);
  return text;
}

// One text part position of a template body as read: a constant, or a slot of k texts with an
// index a value.
struct TemplatePart {
  std::vector<std::string_view> texts;
  CountList indices;  // empty for a constant
  std::string_view text(std::uint64_t j) const { return indices.empty() ? texts[0] : texts[indices[j]]; }
};

// One digit field: a run of digits a value, after its leading zeros. Big values keep their
// digits, in value order.
struct DigitField {
  CompactValues values;
  CountStream zeros;
  std::string_view zeros_list;  // the counts as written, when no value is big and there are any
  std::vector<std::string> big_digits;
};

// The text parts and digit fields as read; each range writes its cells from them.
class TemplateColumn final : public ColumnSource {
 public:
  TemplateColumn(ByteCursor& cursor, std::uint64_t rows, std::uint64_t room, bool with_slots, MagnitudeBudget& budget);

  // Digits are in the fields, every other byte in a text part.
  bool may_hold(std::string_view bytes) const override;
  void read(std::uint64_t count, DecodedColumn& out) override;
  void rewind() override;

 private:
  void read_parts(ByteCursor& cursor, std::uint64_t n, bool with_slots);
  // Reads the next digit field, weighing its digits against room, which it lowers.
  void read_field(ByteCursor& cursor, std::uint64_t n, std::uint64_t& room, MagnitudeBudget& budget);
  std::uint64_t text_bytes(std::uint64_t n) const;
  // Folds every digit field of one value for all n values, between constant parts, into one
  // constant part with them: a cell then costs fewer pieces.
  void fold_constant_fields(std::uint64_t n);
  // Moves the parts' texts into part_bytes_.
  void gather_part_bytes();
  char* write_digits(std::size_t i, std::uint64_t j, char* p);
  // Writes the next value's cell at p, which has room for it and kCellBlock bytes to spare past
  // it; returns its end.
  char* write_cell(char* p);

  PositionStream empty_rows_;
  std::vector<TemplatePart> parts_;
  std::vector<DigitField> fields_;
  std::uint64_t cell_bound_ = 0;  // no cell is longer
  // Where the next cell is.
  std::uint64_t row_ = 0;
  std::uint64_t value_ = 0;
  std::vector<std::size_t> next_big_;  // of each field
  std::deque<std::string> folded_texts_;  // the parts made by folding, which stay where they are
  // Every text of every part once more, back to back with kCellBlock bytes past the last, where
  // the parts' texts point once the column is open: a short text is then copied in one move.
  std::string part_bytes_;
};

// A folded part is no longer than this: a field of a million constant leading zeros stays one.
constexpr std::size_t kMostFoldedBytes = 64;

// The digits field writes for every one of its n values when that is always the same, and not
// more than kMostFoldedBytes.
std::optional<std::string> constant_digits(const DigitField& field, std::uint64_t n) {
  if (field.values.wide()) return std::nullopt;
  // All n words, or count bytes, are the same when each equals the one after it.
  const CompactValues::Words words = field.values.words();
  if (std::memcmp(words.data, words.data + words.width, (n - 1) * words.width) != 0) return std::nullopt;
  std::uint64_t zeros = 0;
  if (!field.zeros_list.empty()) {
    // Counts of the same one byte each; any other list (a longer count is past the fold's size
    // anyway) is left unfolded, which only costs time.
    const std::string_view list = field.zeros_list;
    if (list.size() != n || std::memcmp(list.data(), list.data() + 1, n - 1) != 0) return std::nullopt;
    zeros = static_cast<unsigned char>(list[0]);
  }
  if (zeros > kMostFoldedBytes) return std::nullopt;
  return std::string(static_cast<std::size_t>(zeros), '0') + std::to_string(static_cast<std::uint64_t>(words[0]));
}

TemplateColumn::TemplateColumn(ByteCursor& cursor, std::uint64_t rows, std::uint64_t room, bool with_slots,
                               MagnitudeBudget& budget)
    : ColumnSource(rows) {
  const std::uint8_t flags = cursor_take_byte(cursor);
  if (flags & ~kTemplateEmptyCells) throw Error(kInvalidTemplateColumnFlags);
  if (flags & kTemplateEmptyCells) empty_rows_ = read_position_stream(cursor, rows);
  const std::uint64_t n = rows - empty_rows_.size();
  if (n == 0) throw Error(kTemplateColumnWithoutValues);
  read_parts(cursor, n, with_slots);
  // Each digit field is weighed before the next one is read, under the room left.
  std::uint64_t left = room;
  for (std::size_t i = 0; i + 1 < parts_.size(); ++i) read_field(cursor, n, left, budget);
  const std::uint64_t texts = text_bytes(n);
  if (texts > left) throw output_limit_error();
  total_ = room - left + texts;
  for (const TemplatePart& part : parts_) {
    std::uint64_t longest = 0;
    for (std::string_view text : part.texts) longest = std::max<std::uint64_t>(longest, text.size());
    cell_bound_ += longest;  // the parts are body bytes
  }
  empty_ = empty_rows_.size();
  first_empty_ = empty_rows_.next() == 0;
  fold_constant_fields(n);
  next_big_.assign(fields_.size(), 0);
  gather_part_bytes();
}

void TemplateColumn::gather_part_bytes() {
  std::size_t size = kCellBlock;
  for (const TemplatePart& part : parts_) {
    for (std::string_view text : part.texts) size += text.size();
  }
  // Sized once, before any text points into it: the texts are body bytes or folded parts.
  part_bytes_.reserve(size);
  for (TemplatePart& part : parts_) {
    for (std::string_view& text : part.texts) {
      const std::size_t at = part_bytes_.size();
      part_bytes_ += text;
      text = std::string_view(part_bytes_).substr(at, text.size());
    }
  }
  part_bytes_.append(kCellBlock, '\0');
}

void TemplateColumn::fold_constant_fields(std::uint64_t n) {
  std::vector<TemplatePart> parts;
  std::vector<DigitField> fields;
  parts.push_back(std::move(parts_[0]));
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    TemplatePart& before = parts.back();
    TemplatePart& after = parts_[i + 1];
    if (before.indices.empty() && after.indices.empty()) {
      const std::optional<std::string> digits = constant_digits(fields_[i], n);
      if (digits && before.texts[0].size() + digits->size() + after.texts[0].size() <= kMostFoldedBytes) {
        std::string& text = folded_texts_.emplace_back(before.texts[0]);
        text += *digits;
        text += after.texts[0];
        before.texts[0] = text;
        continue;
      }
    }
    fields.push_back(std::move(fields_[i]));
    parts.push_back(std::move(after));
  }
  parts_ = std::move(parts);
  fields_ = std::move(fields);
}

void TemplateColumn::read_parts(ByteCursor& cursor, std::uint64_t n, bool with_slots) {
  const std::uint64_t m = cursor_read_varint_u64(cursor);
  if (m == 0 || m > cursor.remaining()) throw Error(kInvalidTemplate);
  // Grown part by part: every one of them takes body bytes, so m, checked against the bytes
  // left, is never trusted for memory.
  for (std::uint64_t i = 0; i <= m; ++i) {
    const bool inner = i > 0 && i < m;
    TemplatePart& part = parts_.emplace_back();
    if (!with_slots) {
      part.texts.push_back(read_template_text(cursor, inner));
      continue;
    }
    const std::uint64_t k = cursor_read_varint_u64(cursor);
    if (k == 0 || k > n) throw Error(kInvalidTextSlotSize);
    for (std::uint64_t t = 0; t < k; ++t) part.texts.push_back(read_template_text(cursor, inner));
    if (k == 1) continue;
    if (k <= kByteIndexTexts && cursor.remaining() >= n) {
      // An index a byte, all of them there: taken in one pass, each checked as it is stored.
      const unsigned char* const indices = cursor.here();
      part.indices.append_each(static_cast<std::size_t>(n), [&](std::size_t j) {
        if (indices[j] >= k) throw Error(kInvalidTextSlotIndex);
        return std::uint64_t{indices[j]};
      });
      cursor.pos += n;
      continue;
    }
    for (std::uint64_t j = 0; j < n; ++j) {
      const std::uint64_t index = read_column_index(cursor, k);
      if (index >= k) throw Error(kInvalidTextSlotIndex);
      part.indices.push_back(index);
    }
  }
}

// Weighs the digits of n values that are all words of type Word at words, each after its
// leading zeros when kZeros, one count of them a byte at zeros (below 0x80), against room, which
// it lowers; returns the longest. At most 20 digits and 127 zeros a value: their sum cannot wrap,
// and it passes the room at the end if at all.
template <class Word, bool kZeros>
std::uint64_t weigh_short_digits(const unsigned char* words, std::uint64_t n, const unsigned char* zeros,
                                 std::uint64_t& room) {
  std::uint64_t longest = 0;
  std::uint64_t digits = 0;
  for (std::uint64_t j = 0; j < n; ++j) {
    Word w;
    std::memcpy(&w, words + j * sizeof(Word), sizeof(Word));
    std::uint64_t count = decimal_digit_count(static_cast<std::uint64_t>(w));
    if constexpr (kZeros) count += zeros[j];
    digits += count;
    longest = std::max(longest, count);
  }
  if (digits > room) throw output_limit_error();
  room -= digits;
  return longest;
}

// Whether each of the n bytes at p is below 0x80: an OR of them all, many bytes a step.
bool all_below_0x80(const unsigned char* p, std::uint64_t n) {
  unsigned char any = 0;
  for (std::uint64_t j = 0; j < n; ++j) any |= p[j];
  return any < 0x80;
}

// Weighs the digits of n values that are all words of type Word at words, each after its
// leading zeros when zeros is given, against room, which it lowers; returns the longest. The
// zeros are read from their count list (leaving zeros past it) as they are weighed: one pass
// over them, not a check and then a weighing.
template <class Word>
std::uint64_t weigh_word_digits(const unsigned char* words, std::uint64_t n, ByteCursor* zeros, std::uint64_t& room) {
  if (zeros == nullptr) return weigh_short_digits<Word, false>(words, n, nullptr, room);
  if (zeros->remaining() >= n && all_below_0x80(zeros->here(), n)) {
    // The usual list: the next n bytes are its counts, one each, which can hold no fault.
    const std::uint64_t longest = weigh_short_digits<Word, true>(words, n, zeros->here(), room);
    zeros->pos += n;
    return longest;
  }
  std::uint64_t longest = 0;
  for (std::uint64_t j = 0; j < n; ++j) {
    Word w;
    std::memcpy(&w, words + j * sizeof(Word), sizeof(Word));
    const std::uint64_t z = cursor_read_varint_u64(*zeros);
    const std::uint64_t count = decimal_digit_count(static_cast<std::uint64_t>(w));
    if (z > room || count > room - z) {
      // The counts after it are still read: a list cut short is told before the limit.
      for (++j; j < n; ++j) cursor_read_varint_u64(*zeros);
      throw output_limit_error();
    }
    room -= z + count;
    longest = std::max(longest, z + count);
  }
  return longest;
}

// Whether any of n words of type Word at words is negative.
template <class Word>
bool any_negative_word(const unsigned char* words, std::uint64_t n) {
  // A word is negative by its top bit: the words' OR has it when any of them does, a loop the
  // compiler runs many words a step.
  Word any = 0;
  for (std::uint64_t j = 0; j < n; ++j) {
    Word w;
    std::memcpy(&w, words + j * sizeof(Word), sizeof(Word));
    any |= w;
  }
  return any < 0;
}

void TemplateColumn::read_field(ByteCursor& cursor, std::uint64_t n, std::uint64_t& room, MagnitudeBudget& budget) {
  DigitField& field = fields_.emplace_back();
  field.values = read_compact_number_column(cursor, n, 0, budget);
  const CompactValues& values = field.values;
  const bool wide = values.wide();  // else no value is big, and none need be asked
  const CompactValues::Words words = values.words();
  if (wide) {
    for (std::uint64_t j = 0; j < n; ++j) {
      if (values.is_negative(j)) throw Error(kNegativeTemplateDigits);
    }
  } else if (by_word_width(words.width, [&]<class Word>(Word) { return any_negative_word<Word>(words.data, n); })) {
    throw Error(kNegativeTemplateDigits);
  }
  const std::uint8_t marker = cursor_take_byte(cursor);
  if (marker > 1) throw Error(kInvalidTemplateZerosMarker);
  if (!wide) {
    const ByteCursor zeros = cursor;
    cell_bound_ += by_word_width(words.width, [&]<class Word>(Word) {
      return weigh_word_digits<Word>(words.data, n, marker ? &cursor : nullptr, room);
    });
    if (marker) {
      field.zeros = CountStream(CountStream::Checked{}, zeros);
      field.zeros_list = cursor.data.substr(zeros.pos, cursor.pos - zeros.pos);
    }
    return;
  }
  if (marker) field.zeros = CountStream(cursor, n);
  std::uint64_t longest = 0;
  for (std::uint64_t j = 0; j < n; ++j) {
    const std::uint64_t z = field.zeros.next();
    if (z > room) throw output_limit_error();
    std::uint64_t count = 0;
    if (!values.is_big(j)) {
      // None is negative: a word's digits are its own.
      count = decimal_digit_count(static_cast<std::uint64_t>(words[j]));
    } else {
      check_decimal_output_size(values.big_value(j), room - z);
      std::string& digits = field.big_digits.emplace_back();
      values.big_value(j).append_decimal_magnitude(digits);
      count = digits.size();
    }
    if (count > room - z) throw output_limit_error();
    room -= z + count;
    longest = std::max(longest, z + count);
  }
  cell_bound_ += longest;
  field.zeros.rewind();
}

// The text parts every value carries.
std::uint64_t TemplateColumn::text_bytes(std::uint64_t n) const {
  std::uint64_t bytes = 0;
  for (const TemplatePart& part : parts_) {
    if (part.indices.empty()) {
      bytes = saturating_add(bytes, saturating_mul(part.texts[0].size(), n));
    } else {
      for (std::uint64_t j = 0; j < n; ++j) bytes = saturating_add(bytes, part.text(j).size());
    }
  }
  return bytes;
}

bool TemplateColumn::may_hold(std::string_view bytes) const {
  if (holds_digit(bytes)) return true;
  // Every text of every part lies in part_bytes_, before its padding: one search, not one a text.
  return holds_any_of(std::string_view(part_bytes_).substr(0, part_bytes_.size() - kCellBlock), bytes);
}

char* TemplateColumn::write_digits(std::size_t i, std::uint64_t j, char* p) {
  DigitField& field = fields_[i];
  p = put_zeros(p, field.zeros.next());
  if (!field.values.wide() || !field.values.is_big(j)) {
    const auto v = static_cast<std::uint64_t>(field.values.word(j));
    return write_decimal(v, p);
  }
  const std::string& digits = field.big_digits[next_big_[i]++];
  return std::copy(digits.begin(), digits.end(), p);
}

char* TemplateColumn::write_cell(char* p) {
  const std::size_t m = fields_.size();
  for (std::size_t i = 0; i < m; ++i) {
    p = copy_cell_in_block(p, parts_[i].text(value_), kCellBlock);
    p = write_digits(i, value_, p);
  }
  p = copy_cell_in_block(p, parts_[m].text(value_), kCellBlock);
  ++value_;
  return p;
}

void TemplateColumn::read(std::uint64_t count, DecodedColumn& out) {
  const std::uint64_t end = row_ + count;
  if (cell_bound_ < DecodedColumn::kShortCell) {
    // Every cell is short: written back to back in room taken once, each length a byte beside
    // them. Past a cell, its parts and digits put down no more than a column keeps to spare.
    static_assert(kCellBlock >= kDigitSlack);
    DecodedColumn::ShortCells cells = out.begin_short_cells(count, static_cast<std::size_t>(cell_bound_));
    char* p = cells.bytes;
    for (; row_ < end; ++row_) {
      char* const start = p;
      if (empty_rows_.next() == row_) {
        empty_rows_.advance();
      } else {
        p = write_cell(p);
      }
      *cells.lengths++ = static_cast<char>(p - start);
    }
    out.end_short_cells(count, p);
    return;
  }
  out.reserve_cells(count);  // the fields' values are held already, and each empty row took a body byte
  for (; row_ < end; ++row_) {
    const std::size_t start = out.byte_size();
    if (empty_rows_.next() == row_) {
      empty_rows_.advance();
    } else {
      // Digits are written with slack past them, which the next part covers.
      out.commit(write_cell(out.room(static_cast<std::size_t>(cell_bound_) + kTextSlack)));
    }
    out.close_cell(start);
  }
}

void TemplateColumn::rewind() {
  row_ = 0;
  value_ = 0;
  empty_rows_.rewind();
  next_big_.assign(fields_.size(), 0);
  for (DigitField& field : fields_) field.zeros.rewind();
}

}  // namespace

std::unique_ptr<ColumnSource> open_template_column(ByteCursor& cursor, std::uint64_t rows, std::uint64_t room,
                                                   bool with_slots, MagnitudeBudget& budget) {
  return std::make_unique<TemplateColumn>(cursor, rows, room, with_slots, budget);
}

}  // namespace corvale
