#include "codecs/columns/decoded_column.h"

#include <algorithm>
#include <cstring>

#include "codecs/columns/column_bytes.h"

namespace corvale {

void DecodedColumn::make_room(std::size_t n) {
  // Doubles, so that a column written a cell at a time moves its bytes a bounded number of times.
  const std::size_t room = std::max({used_ + n + kCellBlock, 2 * bytes_.size(), std::size_t{64}});
  bytes_.resize(room);
}

void DecodedColumn::append_written_cells(ByteCursor& cursor, std::uint64_t count) {
  // Held in locals: the bytes written could otherwise be the cursor or this column's counts, as
  // far as the compiler knows, which would then be read again and stored after every cell.
  ByteCursor at = cursor;
  std::size_t used = used_;
  std::uint64_t total = 0;
  // A length byte a cell, written in place while the cells are shorter than 128 bytes.
  const std::size_t first_length = stream_.size();
  stream_.resize(first_length + count);
  char* const lengths = stream_.data() + first_length;
  // Far enough from the ends of the body and of the room, a cell whose length is one byte needs
  // no check but that byte's, and is copied in one move when short. Such runs go through
  // pointers held in registers, with their bounds tested once per cell and the room once per run.
  constexpr std::size_t kFar = 0x80 + kCellBlock;
  std::uint64_t r = 0;
  while (r < count) {
    if (at.remaining() >= kFar) {
      if (bytes_.size() - used < kFar) {
        used_ = used;
        make_room(kFar);
      }
      const char* in = at.data.data() + at.pos;
      const char* const in_stop = at.data.data() + at.data.size() - kFar;
      char* const out_start = bytes_.data() + used;
      char* out = out_start;
      const char* const out_stop = bytes_.data() + bytes_.size() - kFar;
      while (r < count && in <= in_stop && out <= out_stop) {
        const auto length = static_cast<unsigned char>(*in);
        if (length >= 0x80) break;
        std::memcpy(out, in + 1, kCellBlock);
        if (length > kCellBlock) std::memcpy(out, in + 1, length);
        in += 1 + length;
        out += length;
        lengths[r++] = static_cast<char>(length);
      }
      at.pos = static_cast<std::uint64_t>(in - at.data.data());
      used += static_cast<std::size_t>(out - out_start);
      total += static_cast<std::uint64_t>(out - out_start);
      // Out of room only: more is made above.
      if (r == count || (in <= in_stop && static_cast<unsigned char>(*in) < 0x80)) continue;
    }
    const std::string_view cell = take_cell_bytes(at, cursor_read_varint_u64(at));
    if (cell.size() + kCellBlock > bytes_.size() - used) {
      used_ = used;
      make_room(cell.size());
    }
    copy_cell_in_block(bytes_.data() + used, cell, cell.size() + at.remaining());
    used += cell.size();
    total += cell.size();
    if (cell.size() >= 0x80) {
      // From a long cell on, the lengths are varints of any size.
      stream_.resize(first_length + r);
      write_varint_u64(cell.size(), stream_);
      ++r;
      break;
    }
    lengths[r++] = static_cast<char>(cell.size());
  }
  for (; r < count; ++r) {
    const std::string_view cell = take_cell_bytes(at, cursor_read_varint_u64(at));
    used_ = used;
    put(cell);
    used = used_;
    total += cell.size();
    write_varint_u64(cell.size(), stream_);
  }
  cursor = at;
  used_ = used;
  total_ += total;
  count_ += count;
}

void DecodedColumn::append_entry_indices(ByteCursor& cursor, std::uint64_t count) {
  const std::uint64_t k = entries_.size();
  if (count > cursor.remaining()) {
    for (std::uint64_t r = 0; r < count; ++r) append_entry_index(read_column_index(cursor, k));
    return;
  }
  if (k > 0x80) return append_wide_entry_indices(cursor, count);
  // Up to 128 entries, an index is one byte below 0x80 in the body as in the stream: the bytes
  // are taken as they are, and only the cells' lengths summed.
  const std::string_view indices = cursor.data.substr(cursor.pos, static_cast<std::size_t>(count));
  stream_.append(indices);
  std::uint64_t total = 0;
  for (const char index : indices) total += entries_[static_cast<unsigned char>(index)].second;
  cursor.pos += indices.size();
  total_ += total;
  count_ += count;
}

void DecodedColumn::append_wide_entry_indices(ByteCursor& cursor, std::uint64_t count) {
  const std::uint64_t k = entries_.size();
  const bool varints = k > kByteIndexTexts;
  // Every index of up to two bytes in the body is at most two in the stream: written straight
  // into room taken once, which count, backed by as many bytes left, bounds.
  const std::size_t first = stream_.size();
  stream_.resize(first + 2 * static_cast<std::size_t>(count));
  auto* out = reinterpret_cast<unsigned char*>(stream_.data() + first);
  const unsigned char* in = cursor.here();
  const unsigned char* const in_end = in + cursor.remaining();
  const auto* const entries = entries_.data();
  std::uint64_t total = 0;
  std::uint64_t r = 0;
  for (; r < count && in != in_end; ++r) {
    std::uint64_t index = *in++;
    if (varints && index >= 0x80) {
      // A varint of two bytes, canonical; any other goes to the full reader below.
      if (in == in_end || *in == 0 || *in >= 0x80) {
        --in;
        break;
      }
      index = (index & 0x7F) | std::uint64_t{*in++} << 7;
    }
    if (index < 0x80) {
      *out++ = static_cast<unsigned char>(index);
    } else {
      out[0] = static_cast<unsigned char>(index | 0x80);
      out[1] = static_cast<unsigned char>(index >> 7);
      out += 2;
    }
    total += entries[index].second;
  }
  stream_.resize(static_cast<std::size_t>(out - reinterpret_cast<unsigned char*>(stream_.data())));
  cursor.pos = static_cast<std::uint64_t>(in - reinterpret_cast<const unsigned char*>(cursor.data.data()));
  total_ += total;
  count_ += r;
  for (; r < count; ++r) append_entry_index(read_column_index(cursor, k));
}

void DecodedColumn::add_entry(std::string_view entry) {
  entries_.emplace_back(used_, entry.size());
  longest_entry_ = std::max<std::uint64_t>(longest_entry_, entry.size());
  put(entry);
}

std::uint64_t DecodedColumn::cell_bound() const {
  std::uint64_t longest = 0;
  if (in_place_ != nullptr) return longest_in_place_;
  if (!entries_.empty()) return longest_entry_;
  // Cells shorter than 128 bytes, the usual ones, are one varint byte each: the largest byte
  // is the answer unless it is a varint's first of several.
  const auto* begin = reinterpret_cast<const unsigned char*>(stream_.data());
  const unsigned char largest = stream_.empty() ? 0 : *std::max_element(begin, begin + stream_.size());
  if (largest < 0x80) return largest;
  ByteCursor cursor{stream_};
  while (!cursor.at_end()) longest = std::max(longest, cursor_read_varint_u64(cursor));
  return longest;
}

std::uint64_t DecodedColumn::empty_cells() const {
  if (entries_.empty() && in_place_ == nullptr) {
    // A length of 0 is the one varint with a zero byte: the others are canonical, their last
    // byte not 0 and every other byte at least 0x80.
    return static_cast<std::uint64_t>(std::count(stream_.begin(), stream_.end(), '\0'));
  }
  std::uint64_t n = 0;
  Reader reader(*this);
  for (std::uint64_t r = 0; r < count_; ++r) n += reader.next<true>().empty();
  return n;
}

std::vector<std::uint64_t> DecodedColumn::entry_uses() const {
  std::vector<std::uint64_t> uses(entries_.size(), 0);
  // The stream holds an index a cell, nearly all of one byte: those are counted as they are,
  // and the rest read by the checked reader.
  ByteCursor cursor{stream_};
  const auto* const stream = reinterpret_cast<const unsigned char*>(stream_.data());
  for (std::uint64_t r = 0; r < count_; ++r) {
    const unsigned char b = stream[cursor.pos];
    if (b < 0x80) {
      ++uses[b];
      ++cursor.pos;
    } else {
      ++uses[cursor_read_varint_u64(cursor)];
    }
  }
  return uses;
}

}  // namespace corvale
