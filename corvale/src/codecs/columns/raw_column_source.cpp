#include <algorithm>
#include <array>
#include <cstring>

#include "codecs/columns/column_bytes.h"
#include "codecs/columns/column_source.h"
#include "core/output_budget.h"

namespace corvale {

namespace {

// Each cell is its length and its bytes, read again from the body for every range.
class RawColumn final : public ColumnSource {
 public:
  RawColumn(ByteCursor& cursor, std::uint64_t rows, std::uint64_t room) : ColumnSource(rows), start_(cursor) {
    for (std::uint64_t r = 0; r < rows;) {
      r += skip_short_cells(cursor, rows - r);
      // Past the room, the run went past it at one of its cells, where nothing else could fail.
      if (total_ > room) throw output_limit_error();
      if (r == rows) break;
      const std::uint64_t length_at = cursor.pos;
      const std::uint64_t length = take_cell_bytes(cursor, cursor_read_varint_u64(cursor)).size();
      if (cursor.pos - length_at == 1 + length) ++lengths_[length];
      if (length > room - total_) throw output_limit_error();
      total_ += length;
      empty_ += length == 0;
      ++r;
    }
    // An empty cell is the one whose length is the byte 0.
    first_empty_ = rows > 0 && start_.data[start_.pos] == 0;
    std::uint64_t short_cells = 0;
    for (std::uint64_t length = 0; length < lengths_.size(); ++length) {
      short_cells += lengths_[length];
      if (lengths_[length] != 0) longest_short_ = length;
    }
    all_short_ = short_cells == rows;
    body_ = start_.data.substr(start_.pos, cursor.pos - start_.pos);
    at_ = start_;
  }

  // The lengths are in the body too: a byte below 0x80 is in a cell when the body holds it more
  // often than there are cells of that length written in one byte. (A length of more bytes only
  // adds to the body's count: the answer may then be yes for none.)
  bool may_hold(std::string_view bytes) const override {
    const char* const end = body_.data() + body_.size();
    for (const char byte : bytes) {
      const auto* hit = static_cast<const char*>(std::memchr(body_.data(), byte, body_.size()));
      if (hit == nullptr) continue;
      const auto b = static_cast<unsigned char>(byte);
      if (b >= lengths_.size()) return true;
      if (count_byte({hit, static_cast<std::size_t>(end - hit)}, byte) > lengths_[b]) return true;
    }
    return false;
  }

  void read(std::uint64_t count, DecodedColumn& out) override {
    if (total_ == 0) {
      // Every cell empty, each its length byte 0 (the opening took only canonical lengths).
      out.append_empty_cells(count);
      at_.pos += count;
      return;
    }
    if (out.takes_cells_in_place() && hand_in_place(count, out)) return;
    out.reserve_cells(count);
    out.append_written_cells(at_, count);
  }

  void rewind() override { at_ = start_; }

 private:
  // Moves the cursor past the run of up to count cells ahead whose lengths are one byte, far
  // enough from the body's end that none can run out of it; adds their lengths to the totals and
  // returns how many there were. None of them is weighed against the room: their lengths are
  // below 128 each, so their sum cannot wrap, and it passes the room at the run's end if at all.
  std::uint64_t skip_short_cells(ByteCursor& cursor, std::uint64_t count) {
    if (cursor.remaining() <= 0x80) return 0;
    const unsigned char* const begin = cursor.here();
    const unsigned char* const far = begin + (cursor.remaining() - 0x80);
    const unsigned char* p = begin;
    const std::uint64_t empty_before = lengths_[0];
    std::uint64_t r = 0;
    // Empty cells first, the padding of fixed-width text: eight zero length bytes a look.
    for (std::uint64_t zeros = 0; count - r >= 8 && far - p >= 8; r += 8, p += 8) {
      std::memcpy(&zeros, p, 8);
      if (zeros != 0) break;
      lengths_[0] += 8;
    }
    auto skip_cell = [&] {
      const unsigned length = *p;
      p += 1 + length;
      ++lengths_[length];
    };
    // Four cells a look at the ends: a cell whose length is one byte takes at most 0x80 bytes,
    // so four of them starting this far back all start before far.
    for (unsigned run = 4; run == 4 && count - r >= 4 && far - p >= 4 * 0x80; r += run) {
      for (run = 0; run < 4 && *p < 0x80; ++run) skip_cell();
    }
    for (; r < count && p < far && *p < 0x80; ++r) skip_cell();
    // Each cell of the run is its length byte and its bytes, and its empty cells are those of
    // length 0 it counted.
    const auto run_bytes = static_cast<std::uint64_t>(p - begin);
    cursor.pos += run_bytes;
    total_ += run_bytes - r;
    empty_ += lengths_[0] - empty_before;
    return r;
  }

  // Hands out the next count cells where they lie in the body, which the opening checked, when
  // enough of the body follows them for the copies out of them.
  bool hand_in_place(std::uint64_t count, DecodedColumn& out) {
    ByteCursor at = at_;
    const auto* const begin = reinterpret_cast<const unsigned char*>(at.data.data());
    std::uint64_t long_lengths = 0;  // bytes of the lengths written in more than one
    std::uint64_t longest = 0;
    std::uint64_t r = 0;
    if (all_short_) {
      // Every length is one byte: the walk is one add a cell, and the column's longest cell, at
      // most 127 bytes, bounds the range's closely enough.
      const unsigned char* p = begin + at.pos;
      for (; r < count; ++r) p += 1 + *p;
      at.pos = static_cast<std::uint64_t>(p - begin);
      longest = longest_short_;
    }
    for (; r < count; ++r) {
      std::uint64_t length = begin[at.pos];
      if (length < 0x80) {
        ++at.pos;
      } else {
        const std::uint64_t length_at = at.pos;
        length = cursor_read_varint_u64(at);
        long_lengths += at.pos - length_at - 1;
      }
      at.pos += length;
      longest = std::max(longest, length);
    }
    if (at.remaining() < kCellBlock) return false;
    // The cells' bytes are the range's bytes but for a byte of length each and those longer.
    const std::uint64_t total = at.pos - at_.pos - count - long_lengths;
    out.hold_written_cells(at_.data.substr(at_.pos, at.pos - at_.pos), count, total, longest);
    at_ = at;
    return true;
  }

  ByteCursor start_;
  ByteCursor at_;
  std::array<std::uint64_t, 0x80> lengths_{};  // how many cells have each length written in one byte
  bool all_short_ = false;  // every cell's length is written in one byte
  std::uint64_t longest_short_ = 0;  // of the cells whose length is written in one byte
  std::string_view body_;  // the column's bytes
};

}  // namespace

std::unique_ptr<ColumnSource> open_raw_column(ByteCursor& cursor, std::uint64_t rows, std::uint64_t room) {
  return std::make_unique<RawColumn>(cursor, rows, room);
}

}  // namespace corvale
