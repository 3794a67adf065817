#include <algorithm>
#include <array>
#include <vector>

#include "codecs/columns/column_bytes.h"
#include "codecs/columns/column_source.h"
#include "codecs/columns/table_column.h"
#include "core/error.h"
#include "core/output_budget.h"
#include "core/saturating.h"
#include "core/u128.h"

namespace corvale {

namespace {

// The entries stay where the body holds them; each range reads its cells' indices again.
class DictionaryColumn final : public ColumnSource {
 public:
  DictionaryColumn(ByteCursor& cursor, std::uint64_t rows, std::uint64_t room) : ColumnSource(rows) {
    const std::uint64_t k = cursor_read_varint_u64(cursor);
    if (k == 0 || k > rows) throw Error(kInvalidDictionarySize);
    // Each entry takes at least its length byte, so the body bounds how many there can be.
    for (std::uint64_t e = 0; e < k; ++e) {
      const std::uint64_t length = cursor_read_varint_u64(cursor);
      entries_.push_back(cursor_take_bytes(cursor, length));
    }
    start_ = cursor;
    if (!weigh_counted_indices(cursor, rows, room)) weigh_indices(cursor, rows, room);
    at_ = start_;
  }

  bool may_hold(std::string_view bytes) const override {
    return std::any_of(entries_.begin(), entries_.end(), [bytes](std::string_view e) { return holds_any_of(e, bytes); });
  }

  void read(std::uint64_t count, DecodedColumn& out) override {
    if (out.entry_count() == 0) {
      for (std::string_view entry : entries_) out.add_entry(entry);
    }
    out.reserve_cells(count);  // an index takes at least a byte of the body
    out.append_entry_indices(at_, count);
  }

  void rewind() override { at_ = start_; }

 private:
  // The cells are weighed as their indices arrive and never copied: a long entry chosen by
  // every row fails here, before it costs anything.
  void weigh_indices(ByteCursor& cursor, std::uint64_t rows, std::uint64_t room) {
    const std::uint64_t k = entries_.size();
    for (std::uint64_t r = 0; r < rows; ++r) {
      const std::uint64_t index = read_column_index(cursor, k);
      if (index >= k) throw Error(kInvalidDictionaryIndex);
      total_ = saturating_add(total_, entries_[index].size());
      if (total_ > room) throw output_limit_error();
      empty_ += entries_[index].empty();
      if (r == 0) first_empty_ = entries_[index].empty();
    }
  }

  // The usual column, of indices all in the body, one byte each, or for more than 256 entries
  // of up to two in their shortest form: counted by index, not weighed cell by cell. On any fault
  // or other index it returns false with the cursor where it was, and weigh_indices then finds
  // the first fault and reports it. The running total only grows, so a final total within the
  // room means every one before it was.
  bool weigh_counted_indices(ByteCursor& cursor, std::uint64_t rows, std::uint64_t room) {
    constexpr std::uint64_t kTwoByteIndices = 1 << 14;
    const std::uint64_t k = entries_.size();
    const bool varints = k > kByteIndexTexts;
    if (k > kTwoByteIndices || rows > cursor.remaining()) return false;
    const unsigned char* const begin = cursor.here();
    const unsigned char* const end = begin + cursor.remaining();
    const unsigned char* p = begin;
    // As many counts as entries, each of which took a byte of the body.
    std::vector<std::uint64_t> uses(std::max(k, kByteIndexTexts));
    if (!varints) {
      // Two loops, not one: the test for a second byte would stay in the byte indices' loop.
      // Four rows a turn into four tables of counts: a run of one index then adds to each table
      // in turn, not to one count that each add waits for.
      std::array<std::array<std::uint64_t, kByteIndexTexts>, 4> counts{};
      std::uint64_t r = 0;
      for (; rows - r >= 4; r += 4) {
        ++counts[0][p[r]];
        ++counts[1][p[r + 1]];
        ++counts[2][p[r + 2]];
        ++counts[3][p[r + 3]];
      }
      for (; r < rows; ++r) ++counts[0][p[r]];
      for (std::size_t index = 0; index < kByteIndexTexts; ++index) {
        uses[index] = counts[0][index] + counts[1][index] + counts[2][index] + counts[3][index];
      }
      p += rows;
    } else {
      for (std::uint64_t r = 0; r < rows; ++r) {
        if (p == end) return false;
        std::uint64_t index = *p++;
        if (index >= 0x80) {
          if (p == end || *p == 0 || *p >= 0x80) return false;
          index = (index & 0x7F) | std::uint64_t{*p++} << 7;
          if (index >= k) return false;
        }
        ++uses[index];
      }
    }
    u128 total = 0;
    std::uint64_t empty = 0;
    for (std::uint64_t index = 0; index < uses.size(); ++index) {
      if (uses[index] == 0) continue;
      if (index >= k) return false;
      total += static_cast<u128>(uses[index]) * entries_[index].size();
      if (entries_[index].empty()) empty += uses[index];
    }
    if (total > room) return false;
    total_ = static_cast<std::uint64_t>(total);
    empty_ = empty;
    if (rows > 0) {
      // The first index again, read as the loop read it.
      const std::uint64_t first =
          varints && begin[0] >= 0x80 ? (begin[0] & 0x7F) | std::uint64_t{begin[1]} << 7 : begin[0];
      first_empty_ = entries_[first].empty();
    }
    cursor.pos += static_cast<std::uint64_t>(p - begin);
    return true;
  }

  std::vector<std::string_view> entries_;
  ByteCursor start_;  // at the first cell's index
  ByteCursor at_;
};

}  // namespace

std::unique_ptr<ColumnSource> open_dictionary_column(ByteCursor& cursor, std::uint64_t rows, std::uint64_t room) {
  return std::make_unique<DictionaryColumn>(cursor, rows, room);
}

}  // namespace corvale
