/*
 * Moves an integer list between its storage forms: packed words of 1, 2 or 4 bytes, 64-bit words
 * and big integers. repack copies the words into a wider vector through copy_words, extending each
 * one by the list's signedness. widen first repacks to 8 bytes, then pushes every word again as a
 * big integer. push_back stays on the word path while a value fits.
 */
#include "core/integer_list.h"

namespace corvale {

namespace {

template <class ToWords, class FromWords>
void copy_words(ToWords& to, FromWords& from, const IntegerList& list) {
  using To = typename ToWords::value_type;
  to.clear();
  to.reserve(from.capacity());
  for (const auto w : from) to.push_back(static_cast<To>(list.extend(w)));
  from.clear();
  from.shrink_to_fit();
}

}  // namespace

void IntegerList::allow_packed_words() {
  if (!empty() || wide_) throw std::logic_error("packing a list that holds values");
  packed_ = true;
  word_bytes_ = 1;
}

void IntegerList::repack(unsigned bytes) {
  if (wide_ || bytes <= word_bytes_) return;
  // Rounds up to a stored width: 3 bytes becomes 4, and 5 becomes 8.
  const unsigned to = bytes <= 2 ? 2 : bytes <= 4 ? 4 : 8;
  // Reserved for as many words as the old storage was, so a list reserved for its final
  // length stays reserved.
  visit_words([&](auto& from) {
    switch (to) {
      case 2: copy_words(words16_, from, *this); break;
      case 4: copy_words(words32_, from, *this); break;
      default: copy_words(words_, from, *this); break;
    }
  });
  word_bytes_ = to;
}

void IntegerList::push_back(const BigInt& value) {
  if (!wide_ && fits_word(value)) {
    push_word(signedness_ == Signedness::Signed ? static_cast<std::uint64_t>(value.to_i64()) : value.to_u64());
    return;
  }
  append_slot() = value;
}

BigInt& IntegerList::append_slot() {
  widen();
  // Slots past big_size_ that were kept through a clear are reused; a new one is made only when
  // none is left.
  if (big_size_ == big_.size()) big_.emplace_back();
  return big_[big_size_++];
}

void IntegerList::widen() {
  if (wide_) return;
  repack(8);
  wide_ = true;
  big_.reserve(words_.size() + 1);
  // With wide_ set, push_word routes each word through append_slot, so the values become big
  // integers in order.
  for (std::uint64_t w : words_) push_word(w);
  words_.clear();
}

}  // namespace corvale
