#pragma once
// The cells of a column as its decoder renders them, a range of rows at a time, for the writers
// of tables and logs.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/byte_buffer.h"
#include "core/text_buffer.h"
#include "core/varint.h"

namespace corvale {

// Copies cell to p, which has room for it, and returns the end of the copy. Cells are mostly a
// few bytes: two overlapping word moves are far cheaper than a library call each.
inline char* copy_cell(char* p, std::string_view cell) {
  const char* s = cell.data();
  const std::size_t n = cell.size();
  if (n > 16) {
    std::memcpy(p, s, n);
  } else if (n >= 8) {
    std::uint64_t head, tail;
    std::memcpy(&head, s, 8);
    std::memcpy(&tail, s + n - 8, 8);
    std::memcpy(p, &head, 8);
    std::memcpy(p + n - 8, &tail, 8);
  } else if (n >= 4) {
    std::uint32_t head, tail;
    std::memcpy(&head, s, 4);
    std::memcpy(&tail, s + n - 4, 4);
    std::memcpy(p, &head, 4);
    std::memcpy(p + n - 4, &tail, 4);
  } else if (n > 0) {
    p[0] = s[0];
    p[n / 2] = s[n / 2];
    p[n - 1] = s[n - 1];
  }
  return p + n;
}

// A column's buffer always holds this many bytes past its last cell, so that a cell of up to
// this many bytes is read out in one move of them all; a text's room has as many to spare.
inline constexpr std::size_t kCellBlock = 16;
static_assert(kTextSlack >= kCellBlock);

// Copies cell to p, which has kCellBlock bytes to spare past it, where readable bytes from the
// cell's start may be read (at least the cell's own); returns the end of the copy. A move of one
// size for every short cell, the empty ones too, leaves no branch on their lengths to guess.
inline char* copy_cell_in_block(char* p, std::string_view cell, std::size_t readable) {
  if (cell.size() <= kCellBlock && readable >= kCellBlock) {
    std::memcpy(p, cell.data(), kCellBlock);
    return p + cell.size();
  }
  return copy_cell(p, cell);
}

// The cells of a decoded column, or of one range of its rows, in order. Their bytes lie back to
// back in one buffer (a dictionary's entries once each, however often they are chosen) and each
// cell is one varint in a second buffer: its length, or a dictionary cell's entry index. A column
// of short cells costs about a byte a cell beyond its text; a crafted dictionary that repeats one
// long entry costs nothing before its total is weighed against the limit. A column that takes
// cells in place may instead hold a range of cells where they were written, each its length and
// its bytes, with no copy at all.
class DecodedColumn {
 public:
  std::uint64_t size() const { return count_; }
  std::uint64_t total_bytes() const { return total_; }  // of all cells together
  // The length of the longest cell (for a dictionary, of the longest entry).
  std::uint64_t cell_bound() const;
  std::uint64_t empty_cells() const;  // cells of no byte

  // Reads the column's cells: made once nothing more is appended to them, which then stay where
  // they are until the column is cleared.
  class Reader {
   public:
    // The next cell; valid while the column lives. At most size() calls. Cells held in place are
    // read only with kInPlaceToo: the readers of the columns that never take them spare a test a
    // cell.
    template <bool kInPlaceToo = false>
    std::string_view next();
    // The next cell copied to p, which has room for it and kCellBlock bytes to spare past it;
    // returns the end of the copy.
    template <bool kInPlaceToo = false>
    char* copy_next(char* p) {
      return copy_cell_in_block(p, next<kInPlaceToo>(), kCellBlock);
    }

    // The same for a column known to hold its cells in place, with no test of its kind.
    char* copy_next_in_place(char* p) {
      const std::size_t n = *stream_;
      if (n >= 0x80) return copy_cell_in_block(p, next<true>(), kCellBlock);
      const char* const cell = reinterpret_cast<const char*>(stream_ + 1);
      stream_ += 1 + n;
      std::memcpy(p, cell, kCellBlock);
      if (n > kCellBlock) std::memcpy(p, cell, n);
      return p + n;
    }

   private:
    friend class DecodedColumn;
    // Where the column's buffers are, taken once: a cell then costs no look through the column.
    explicit Reader(const DecodedColumn& column)
        : stream_(reinterpret_cast<const unsigned char*>(column.in_place_ != nullptr ? column.in_place_
                                                                                     : column.stream_.data())),
          bytes_(column.cell_bytes()),
          entries_(column.entries_.empty() ? nullptr : column.entries_.data()),
          in_place_(column.in_place_ != nullptr) {}
    const unsigned char* stream_;  // the next cell's length; in place, its bytes follow it
    const char* bytes_;  // the next cell's bytes; for a dictionary, those of the entries
    const std::pair<std::uint64_t, std::uint64_t>* entries_;  // null but for a dictionary
    bool in_place_;
  };
  Reader reader() const { return Reader(*this); }
  // The usual column, read with no reader: when its cells lie back to back, none in place nor
  // chosen from a dictionary, and each is shorter than 128 bytes, the length of cell r is byte r
  // of these, and the cells' bytes start at cell_bytes(), kCellBlock readable bytes past the
  // last. Null for any other column.
  const unsigned char* short_cell_lengths() const {
    const bool short_cells = entries_.empty() && in_place_ == nullptr && stream_.size() == count_;
    return short_cells ? reinterpret_cast<const unsigned char*>(stream_.data()) : nullptr;
  }
  // The same for a dictionary column whose cells all choose one of its first 128 entries: the
  // entry index of cell r is byte r of these. Null for any other column.
  const unsigned char* short_entry_indices() const {
    const bool short_indices = !entries_.empty() && in_place_ == nullptr && stream_.size() == count_;
    return short_indices ? reinterpret_cast<const unsigned char*>(stream_.data()) : nullptr;
  }
  // A column that never held a byte has no buffer: its empty cells lie in a block of their own.
  const char* cell_bytes() const { return bytes_.size() == 0 ? kNoBytes : bytes_.data(); }
  // Bytes that hold every cell as one of their ranges: a byte absent from them is in no cell.
  // Not for cells taken in place.
  std::string_view all_bytes() const { return {bytes_.data(), used_}; }

  // Whether a source may hand this column its cells in place, not copied: asked by a writer that
  // only reads the cells out (with next<true>), not their bytes as a whole. Kept until the column
  // is cleared whole.
  void take_cells_in_place() { takes_in_place_ = true; }
  bool holds_cells_in_place() const { return in_place_ != nullptr; }
  bool takes_cells_in_place() const { return takes_in_place_ && count_ == 0; }
  // Holds the count cells of written, each its length and its bytes (as write_column_bytes writes
  // them, checked before), where they lie: kCellBlock readable bytes follow written, and it
  // outlives the cells. total and longest: of their bytes, and of the longest cell. Only while
  // takes_cells_in_place().
  void hold_written_cells(std::string_view written, std::uint64_t count, std::uint64_t total, std::uint64_t longest) {
    in_place_ = written.data();
    count_ = count;
    total_ = total;
    longest_in_place_ = longest;
  }

  // Room for the varints of n cells of fewer than 128 bytes (or dictionary indices below 128),
  // the usual ones: the stream then never moves nor keeps room it does not use. n must be
  // backed by what the caller already holds (the cells' values, or a body byte each), never by
  // a count alone.
  void reserve_cells(std::uint64_t n) { stream_.reserve(static_cast<std::size_t>(n)); }
  // Appends the next count cells at cursor, each written as its length and its bytes (as
  // write_column_bytes writes them), and moves the cursor past them. The caller has weighed every
  // cell against its limit.
  void append_written_cells(ByteCursor& cursor, std::uint64_t count);
  // Appends count empty cells, backed like reserve_cells.
  void append_empty_cells(std::uint64_t count) {
    stream_.append(static_cast<std::size_t>(count), '\0');
    count_ += count;
  }
  // Building a column cell by cell. The caller has weighed every cell against its limit.
  void append(std::string_view cell) {
    const std::size_t start = used_;
    put(cell);
    close_cell(start);
  }
  // Writing the next cell in place: byte_size() before it is its start; grow(n) gives n more
  // uninitialised bytes to write (valid until the next grow), put(bytes) appends bytes, and
  // close_cell(start) ends the cell.
  std::size_t byte_size() const { return used_; }
  char* grow(std::size_t n) {
    if (n + kCellBlock > bytes_.size() - used_) make_room(n);
    char* p = bytes_.data() + used_;
    used_ += n;
    return p;
  }
  void put(std::string_view bytes) { copy_cell(grow(bytes.size()), bytes); }
  // Or: room(n) gives the place of n more bytes, of which a writer may use the first ones and
  // leave the rest as they are, and commit(end) takes the bytes up to end (valid until the next
  // grow or room).
  char* room(std::size_t n) {
    if (n + kCellBlock > bytes_.size() - used_) make_room(n);
    return bytes_.data() + used_;
  }
  void commit(const char* end) { used_ = static_cast<std::size_t>(end - bytes_.data()); }
  // Or, for a run of cells each shorter than kShortCell bytes: begin_short_cells(count, bound)
  // gives the place of count cells of at most bound bytes each, with kCellBlock bytes to spare
  // past the last, and of their length bytes, and end_short_cells(count, end) takes the cells
  // written up to end, their lengths set.
  static constexpr std::uint64_t kShortCell = 0x80;
  struct ShortCells {
    char* bytes;
    char* lengths;
  };
  ShortCells begin_short_cells(std::uint64_t count, std::size_t bound) {
    const std::size_t first_length = stream_.size();
    stream_.resize(first_length + static_cast<std::size_t>(count));
    return {room(static_cast<std::size_t>(count) * bound), stream_.data() + first_length};
  }
  void end_short_cells(std::uint64_t count, const char* end) {
    total_ += static_cast<std::uint64_t>(end - (bytes_.data() + used_));
    commit(end);
    count_ += count;
  }
  // Empties the column for the next cells of a range; a dictionary keeps its entries, which the
  // next range's cells choose again.
  void clear_cells() {
    in_place_ = nullptr;
    stream_.clear();
    count_ = 0;
    total_ = 0;
    if (entries_.empty()) used_ = 0;
  }
  // Empties the column for another column's cells, keeping its room.
  void clear() {
    takes_in_place_ = false;
    entries_.clear();
    longest_entry_ = 0;
    used_ = 0;
    clear_cells();
  }
  void close_cell(std::size_t start) {
    const std::uint64_t length = used_ - start;
    if (length < 0x80) {
      stream_.push_back(static_cast<char>(length));
    } else {
      write_varint_u64(length, stream_);
    }
    total_ += length;
    ++count_;
  }

  // Building a dictionary column: the entries, then one entry index a cell.
  void add_entry(std::string_view entry);
  std::uint64_t entry_count() const { return entries_.size(); }
  std::uint64_t entry_length(std::uint64_t index) const { return entries_[index].second; }
  std::string_view entry(std::uint64_t index) const {
    return {bytes_.data() + entries_[index].first, static_cast<std::size_t>(entries_[index].second)};
  }
  // How many cells choose each entry, in entry order.
  std::vector<std::uint64_t> entry_uses() const;
  // Appends the next count cells' entry indices at cursor, as read_column_index reads them for
  // this column's entries, and moves the cursor past them. Every index was checked before.
  void append_entry_indices(ByteCursor& cursor, std::uint64_t count);
  void append_entry_index(std::uint64_t index) {
    if (index < 0x80) {
      stream_.push_back(static_cast<char>(index));
    } else {
      write_varint_u64(index, stream_);
    }
    total_ += entries_[index].second;
    ++count_;
  }

 private:
  static constexpr char kNoBytes[kCellBlock] = {};

  void make_room(std::size_t n);
  // append_entry_indices for more than 128 entries, count no more than the bytes left.
  void append_wide_entry_indices(ByteCursor& cursor, std::uint64_t count);

  ByteBuffer bytes_;  // its size is the room, at least kCellBlock past used_ once a byte is written
  std::size_t used_ = 0;
  std::string stream_;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> entries_;  // offset and length in bytes_
  std::uint64_t count_ = 0;
  std::uint64_t total_ = 0;
  std::uint64_t longest_entry_ = 0;
  bool takes_in_place_ = false;
  const char* in_place_ = nullptr;  // the cells held where they were written, if any
  std::uint64_t longest_in_place_ = 0;
};

template <bool kInPlaceToo>
std::string_view DecodedColumn::Reader::next() {
  // The stream was written by this class: canonical varints of at most 64 bits, nearly all of
  // one byte.
  std::uint64_t v = *stream_++;
  if (v & 0x80) {
    v &= 0x7F;
    for (unsigned shift = 7;; shift += 7) {
      const unsigned char b = *stream_++;
      v |= static_cast<std::uint64_t>(b & 0x7F) << shift;
      if (!(b & 0x80)) break;
    }
  }
  if (entries_ != nullptr) {
    const auto& entry = entries_[v];
    return {bytes_ + entry.first, static_cast<std::size_t>(entry.second)};
  }
  if (kInPlaceToo && in_place_) {
    const std::string_view cell(reinterpret_cast<const char*>(stream_), static_cast<std::size_t>(v));
    stream_ += v;
    return cell;
  }
  const std::string_view cell(bytes_, static_cast<std::size_t>(v));
  bytes_ += v;
  return cell;
}

}  // namespace corvale
