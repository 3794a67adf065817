#pragma once
// A count for every number of a text (leading zeros, fraction digits): one byte each while all
// of them are below 256, as they nearly always are, eight bytes each from the first that is not.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/varint.h"

namespace corvale {

class CountList {
 public:
  // The usual count is small enough to be taken inline in a decoder's loop.
  void push_back(std::uint64_t count) {
    if (!wide_ && count <= 0xFF) {
      narrow_.push_back(static_cast<std::uint8_t>(count));
      return;
    }
    push_back_wide(count);
  }
  // Appends n counts, the i-th of them next(i), each stored without looking through the list
  // again: the loop of a decoder that reads a count alongside each of its values. n must be
  // backed like reserve; should next throw, the list is left with n counts, some of them zeros.
  template <class Next>
  void append_each(std::size_t n, Next&& next) {
    std::size_t i = 0;
    if (!wide_) {
      const std::size_t first = narrow_.size();
      narrow_.resize(first + n);
      std::uint8_t* const out = narrow_.data() + first;
      for (; i < n; ++i) {
        const std::uint64_t count = next(i);
        if (count > 0xFF) {
          narrow_.resize(first + i);
          push_back_wide(count);
          ++i;
          break;
        }
        out[i] = static_cast<std::uint8_t>(count);
      }
    }
    for (; i < n; ++i) push_back(next(i));
  }
  // Room for n counts of one byte (a list that widens later grows as it must).
  void reserve(std::size_t n) { narrow_.reserve(n); }
  std::uint64_t operator[](std::size_t i) const { return wide_ ? wide_values_[i] : narrow_[i]; }
  std::size_t size() const { return wide_ ? wide_values_.size() : narrow_.size(); }
  // The counts of a list of one byte each, for loops that must not look through the list at
  // every count; null once it is wide.
  const std::uint8_t* narrow_data() const { return wide_ ? nullptr : narrow_.data(); }
  bool empty() const { return size() == 0; }

 private:
  [[gnu::noinline]] void push_back_wide(std::uint64_t count) {
    if (!wide_) {
      wide_values_.assign(narrow_.begin(), narrow_.end());
      narrow_ = {};
      wide_ = true;
    }
    wide_values_.push_back(count);
  }

  bool wide_ = false;
  std::vector<std::uint8_t> narrow_;
  std::vector<std::uint64_t> wide_values_;
};

// count varints in a row. Each takes a byte at least, so room is taken once for as many as the
// bytes left can hold: a count that the bytes cannot hold costs no more memory than they do, and
// fails on the first missing varint.
inline CountList read_count_list(ByteCursor& cursor, std::uint64_t count) {
  CountList list;
  list.reserve(static_cast<std::size_t>(std::min(count, cursor.remaining())));
  for (std::uint64_t i = 0; i < count; ++i) list.push_back(cursor_read_varint_u64(cursor));
  return list;
}

}  // namespace corvale
