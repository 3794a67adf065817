#include "codecs/columns/column_source.h"

#include <algorithm>
#include <cstring>

#include "codecs/columns/table_column.h"
#include "core/error.h"
#include "core/u128.h"

namespace corvale {

std::unique_ptr<ColumnSource> open_table_column(ByteCursor& cursor, ColumnKind kind, std::uint64_t rows,
                                                std::uint64_t limit, std::uint64_t room, MagnitudeBudget& budget) {
  switch (kind) {
    case kColumnDictionary:
      return open_dictionary_column(cursor, rows, room);
    case kColumnRaw:
      return open_raw_column(cursor, rows, room);
    case kColumnNumeric:
      return open_numeric_column(cursor, rows, limit, room, budget);
    case kColumnTemplate:
      return open_template_column(cursor, rows, room, false, budget);
    case kColumnTemplateSlots:
      return open_template_column(cursor, rows, room, true, budget);
    default:
      throw Error(kInvalidColumnKind);
  }
}

std::uint64_t range_rows(std::uint64_t rows, std::uint64_t cell_bytes) {
  constexpr std::uint64_t kRangeRows = 1 << 12;
  constexpr std::uint64_t kRangeBytes = 256 << 10;
  if (cell_bytes <= kRangeBytes) return std::min(std::max<std::uint64_t>(rows, 1), kRangeRows);
  const u128 fitting = static_cast<u128>(rows) * kRangeBytes / cell_bytes;
  return static_cast<std::uint64_t>(std::clamp<u128>(fitting, 1, kRangeRows));
}

std::uint64_t count_byte(std::string_view text, char byte) {
  // Counted in blocks of 240 in a byte each, a loop the compiler vectorises 16 bytes at a time
  // and, its length fixed, unrolls; a whole number of those leaves no byte-by-byte tail in every
  // block (255 left 15), only after the last.
  constexpr std::size_t kBlock = 240;
  const char* p = text.data();
  const char* const end = p + text.size();
  std::uint64_t n = 0;
  for (; end - p >= static_cast<std::ptrdiff_t>(kBlock); p += kBlock) {
    std::uint8_t in_block = 0;
    for (std::size_t i = 0; i < kBlock; ++i) in_block += p[i] == byte;
    n += in_block;
  }
  std::uint8_t in_tail = 0;
  for (; p != end; ++p) in_tail += *p == byte;
  return n + in_tail;
}

bool holds_any_of(std::string_view text, std::string_view bytes) {
  for (char c : bytes) {
    if (std::memchr(text.data(), c, text.size()) != nullptr) return true;
  }
  return false;
}

}  // namespace corvale
