#pragma once
// A list of counts (leading zeros a value) left in the body it was read from and read again in
// order, for a decoder that passes its values more than once: it costs no memory a count.

#include <cstdint>

#include "core/varint.h"

namespace corvale {

class CountStream {
 public:
  // No list: every count is 0.
  CountStream() = default;
  // The count varints at cursor, checked as read_count_list checks them; leaves the cursor past
  // them.
  CountStream(ByteCursor& cursor, std::uint64_t count) : present_(true), start_(cursor), at_(cursor) {
    // A count of one byte, nearly every one, is stepped over at a position the compiler keeps in a
    // register (the cursor's it would store at every count); any other is read by the cursor,
    // which checks it.
    const auto* const bytes = reinterpret_cast<const unsigned char*>(cursor.data.data());
    const std::uint64_t size = cursor.data.size();
    std::uint64_t pos = cursor.pos;
    for (std::uint64_t i = 0; i < count; ++i) {
      if (pos < size && bytes[pos] < 0x80) {
        ++pos;
        continue;
      }
      cursor.pos = pos;
      cursor_read_varint_u64(cursor);
      pos = cursor.pos;
    }
    cursor.pos = pos;
  }

  // The counts from start on, which the caller has read once already, and so checked.
  struct Checked {};
  CountStream(Checked, ByteCursor start) : present_(true), start_(start), at_(start) {}

  // The next count; at most as many calls as counts since the last rewind.
  std::uint64_t next() { return present_ ? cursor_read_varint_u64(at_) : 0; }
  void rewind() { at_ = start_; }
  // The bytes from the next count on, for a loop that scans many counts itself (scan_varint; they
  // were checked) from a pointer of its own, which the compiler can keep in a register; then
  // skip(n) moves past the n bytes it read.
  std::string_view unread() const {
    return {at_.data.data() + at_.pos, static_cast<std::size_t>(at_.data.size() - at_.pos)};
  }
  void skip(std::uint64_t bytes) { at_.pos += bytes; }

 private:
  bool present_ = false;
  ByteCursor start_;
  ByteCursor at_;
};

}  // namespace corvale
