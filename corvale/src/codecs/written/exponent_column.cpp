/*
 * Writes and reads the exponent column of written numbers: a one-byte form per number, then the
 * exponent digit strings as a number column, then each string's count of leading zeros.
 * decode_exponents reads these parts in the order encode_digit_string_column writes them, and
 * sizes the number column and zero counts by the forms that are not kNone.
 */
#include "codecs/written/exponent_column.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "codecs/numbers/number_column.h"
#include "core/error.h"

namespace corvale {

IntegerList digit_string_values(const std::vector<std::string_view>& digit_strings) {
  IntegerList values(Signedness::Signed);
  values.words().reserve(digit_strings.size());
  for (const std::string_view digits : digit_strings) {
    const std::optional<std::uint64_t> small = digits_value_u64(digits);
    // Only values up to INT64_MAX stay words; longer or larger runs go through parse_digits as big
    // integers.
    if (small && *small <= static_cast<std::uint64_t>(INT64_MAX)) {
      values.push_word(*small);
    } else {
      values.push_back(parse_digits(digits));
    }
  }
  return values;
}

bool encode_digit_string_column(const std::vector<ExponentForm>& forms, const std::vector<std::string_view>& digit_strings,
                                std::string& out, std::uint64_t max_bytes) {
  const std::uint64_t forms_bytes = forms.size();  // one-byte varints
  // Each form costs one byte, and this check also keeps the subtraction below from wrapping.
  if (forms_bytes > max_bytes) return false;
  std::optional<std::string> column = encode_number_column(digit_string_values(digit_strings), max_bytes - forms_bytes);
  if (!column) return false;

  for (const ExponentForm form : forms) out.push_back(static_cast<char>(form));
  out += *column;
  for (const std::string_view digits : digit_strings) write_varint_u64(count_leading_zero_digits(digits), out);
  return true;
}

ExponentColumn decode_exponents(ByteCursor& cursor, std::uint64_t n, MagnitudeBudget& budget) {
  ExponentColumn exponents;
  // Every form is read before any is judged, so a cut body reads as cut whatever came before.
  bool bad_form = false;
  std::uint64_t with_exponent = 0;
  // Capped by the bytes left, so a huge n from corrupt input cannot reserve far past the input.
  exponents.forms.reserve(static_cast<std::size_t>(std::min(n, cursor.remaining())));  // a byte each at least
  for (std::uint64_t i = 0; i < n; ++i) {
    const std::uint64_t form = cursor_read_varint_u64(cursor);
    bad_form |= form > kMaxExponentForm;
    with_exponent += form != 0;
    // An out-of-range form is stored as kNone so no invalid enum value is made; the error is
    // thrown after the loop.
    exponents.forms.push_back(static_cast<ExponentForm>(form > kMaxExponentForm ? 0 : form));
  }
  if (bad_form) throw Error(kInvalidExponentForm);
  if (with_exponent == 0) throw Error(kExponentFlagWithoutExponents);
  NumberColumnReader reader(cursor, with_exponent, budget);
  IntegerList piece(Signedness::Signed);
  while (reader.next(piece)) exponents.values.append(piece, &budget, 0);
  for (std::size_t k = 0; k < exponents.values.size(); ++k) {
    // Exponent digits are stored without a sign, so a negative value cannot come from the encoder.
    if (exponents.values.is_negative(k)) throw Error(kNegativeExponentValue);
  }
  // A dropped count of 0 means every exponent digit is printed and charged.
  exponents.values.make_digits(budget, 0);
  exponents.leading_zeros = read_count_list(cursor, with_exponent);
  return exponents;
}

}  // namespace corvale
