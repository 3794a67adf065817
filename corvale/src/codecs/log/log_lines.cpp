#include "codecs/log/log_lines.h"

#include <array>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace corvale {

namespace {

enum ByteClass : std::uint8_t { kPlain, kDigit, kSpace, kLineFeed, kForbidden };

constexpr std::array<std::uint8_t, 256> make_byte_classes() {
  std::array<std::uint8_t, 256> classes{};
  for (unsigned b = 0; b < 32; ++b) classes[b] = kForbidden;
  classes['\t'] = kPlain;
  classes['\r'] = kPlain;
  classes['\n'] = kLineFeed;
  classes[127] = kForbidden;
  classes[' '] = kSpace;
  for (unsigned b = '0'; b <= '9'; ++b) classes[b] = kDigit;
  return classes;
}

constexpr std::array<std::uint8_t, 256> kByteClasses = make_byte_classes();

// Tokens are the runs between spaces and line feeds; some hold a digit.
struct TokenTally {
  std::uint64_t tokens = 0;
  std::uint64_t digit_tokens = 0;
  bool token_has_digit = false;

  // Counts one byte in; its class, for the caller's own work on line feeds and forbidden bytes.
  ByteClass add(unsigned char b) {
    const auto c = static_cast<ByteClass>(kByteClasses[b]);
    if (c == kDigit) {
      digit_tokens += !token_has_digit;
      token_has_digit = true;
    } else if (c == kSpace || c == kLineFeed) {
      end_token();
    }
    return c;
  }
  void end_token() {
    ++tokens;
    token_has_digit = false;
  }
};

// One pass over text that decides whether it is a log; on_line(line) sees every line as cut at
// the LFs, any CR still in place. Fills final_newline and crlf.
template <class OnLine>
bool scan_log_text(std::string_view text, bool& final_newline, bool& crlf, OnLine&& on_line) {
  final_newline = !text.empty() && text.back() == '\n';
  if (final_newline) text.remove_suffix(1);

  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  std::uint64_t lines = 0;
  TokenTally tally;
  bool every_ending_crlf = true;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const ByteClass c = tally.add(bytes[i]);
    if (c == kLineFeed) {
      every_ending_crlf = every_ending_crlf && i > line_start && bytes[i - 1] == '\r';
      on_line(text.substr(line_start, i - line_start));
      ++lines;
      line_start = i + 1;
    } else if (c == kForbidden) {
      return false;
    }
  }
  // The last line: terminated only by the LF that final_newline took off.
  tally.end_token();
  if (final_newline) {
    every_ending_crlf = every_ending_crlf && text.size() > line_start && bytes[text.size() - 1] == '\r';
  }
  on_line(text.substr(line_start));
  ++lines;

  crlf = every_ending_crlf;
  return counts_make_a_log(lines, LogTokenCount{tally.tokens, tally.digit_tokens, false});
}

}  // namespace

std::optional<LogLines> detect_log_lines(std::string_view text) {
  LogLines log;
  if (!scan_log_text(text, log.final_newline, log.crlf, [&](std::string_view line) { log.lines.push_back(line); })) {
    return std::nullopt;
  }
  if (log.crlf) {
    // The unterminated last line keeps a CR of its own.
    const std::size_t terminated = log.final_newline ? log.lines.size() : log.lines.size() - 1;
    for (std::size_t i = 0; i < terminated; ++i) log.lines[i].remove_suffix(1);
  }
  return log;
}

bool counts_make_a_log(std::uint64_t lines, const LogTokenCount& count) {
  return !count.forbidden && lines >= kMinLogLines && 5 * count.digit_tokens >= count.tokens;
}

namespace {

// A piece's bytes sixteen at a time, as masks of a bit a byte, the first byte lowest.
struct ByteMasks {
  std::uint32_t separators;  // spaces and LFs
  std::uint32_t digits;
  std::uint32_t forbidden;
};

#if defined(__SSE2__)
// Inlined: a call would cost as much as the look itself.
[[gnu::always_inline]] inline ByteMasks classify16(const unsigned char* p) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const auto bits = [](__m128i match) { return static_cast<std::uint32_t>(_mm_movemask_epi8(match)); };
  // '0'..'9' move to the ten lowest signed bytes, so one compare finds them.
  const __m128i shifted = _mm_add_epi8(v, _mm_set1_epi8(static_cast<char>(0x80 - '0')));
  ByteMasks masks{bits(_mm_cmpeq_epi8(v, _mm_set1_epi8(' '))), bits(_mm_cmplt_epi8(shifted, _mm_set1_epi8(-128 + 10))),
                  0};
  // Control bytes and DEL are rare: TAB, CR and LF are told apart from them only when met.
  const __m128i control = _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(0x1F)), v),
                                       _mm_cmpeq_epi8(v, _mm_set1_epi8(0x7F)));
  if (const std::uint32_t controls = bits(control); controls != 0) {
    const std::uint32_t lf = bits(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n')));
    const std::uint32_t tab_cr =
        bits(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\t')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\r'))));
    masks.separators |= lf;
    masks.forbidden = controls & ~(lf | tab_cr);
  }
  return masks;
}
#else
// Inlined: a call would cost as much as the look itself.
[[gnu::always_inline]] inline ByteMasks classify16(const unsigned char* p) {
  ByteMasks masks{0, 0, 0};
  for (unsigned i = 0; i < 16; ++i) {
    const auto c = static_cast<ByteClass>(kByteClasses[p[i]]);
    masks.separators |= static_cast<std::uint32_t>(c == kSpace || c == kLineFeed) << i;
    masks.digits |= static_cast<std::uint32_t>(c == kDigit) << i;
    masks.forbidden |= static_cast<std::uint32_t>(c == kForbidden) << i;
  }
  return masks;
}
#endif

// The masks of the 1 to 16 bytes at p, read as the 16 bytes that end with them, where the piece
// holds them all; the earlier ones are shifted out.
ByteMasks classify_tail(const unsigned char* p, std::size_t n) {
  const ByteMasks masks = classify16(p + n - 16);
  const auto out = static_cast<unsigned>(16 - n);
  return {masks.separators >> out, masks.digits >> out, masks.forbidden >> out};
}

// Four masks of sixteen bytes each, the first lowest.
std::uint64_t join_masks(std::uint64_t a, std::uint64_t b, std::uint64_t c, std::uint64_t d) {
  return a | b << 16 | c << 32 | d << 48;
}

// The set bits of x: without an instruction for it in the baseline instruction set, the
// library's call would cost more than these few steps.
std::uint64_t count_bits(std::uint64_t x) {
  x -= (x >> 1) & 0x5555555555555555;
  x = (x & 0x3333333333333333) + ((x >> 2) & 0x3333333333333333);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0F;
  return (x * 0x0101010101010101) >> 56;
}

// Tokens counted 64 bytes a step. A token holds a digit when the first byte after its start that
// is a digit or a separator is a digit: so a carry is sent from every token start through the
// bytes of neither class, and the digits it stops at are counted.
struct TokenWalk {
  std::uint64_t seeking = 1;  // the token under way holds no digit so far
  std::uint64_t separators = 0;
  std::uint64_t digit_tokens = 0;
  std::uint64_t forbidden = 0;

  // Masks of a block; bits past the bytes' end are in none of them. A piece's last byte ends its
  // last token as a separator would, whatever the byte.
  void add(std::uint64_t separators_mask, std::uint64_t piece_ends, std::uint64_t digits_mask,
           std::uint64_t forbidden_mask) {
    const std::uint64_t stops = separators_mask | piece_ends;
    const std::uint64_t starts = stops << 1 | seeking;
    const std::uint64_t stopped = starts + ~(stops | digits_mask);
    // A carry out of the block, or a stop at its end, leaves the next token still seeking.
    seeking = static_cast<std::uint64_t>(stopped < starts) | stops >> 63;
    separators += count_bits(separators_mask);
    digit_tokens += count_bits(stopped & digits_mask);
    forbidden |= forbidden_mask;
  }
};

// Walks the n >= 16 bytes at p; piece_ends, when given, has a word for each block of 64 of them.
void walk_tokens(const unsigned char* p, std::size_t n, const std::uint64_t* piece_ends, TokenWalk& walk) {
  std::size_t block = 0;
  const auto ends = [&] { return piece_ends != nullptr ? piece_ends[block++] : 0; };
  for (; n >= 64; p += 64, n -= 64) {
    const ByteMasks a = classify16(p), b = classify16(p + 16), c = classify16(p + 32), d = classify16(p + 48);
    walk.add(join_masks(a.separators, b.separators, c.separators, d.separators), ends(),
             join_masks(a.digits, b.digits, c.digits, d.digits),
             join_masks(a.forbidden, b.forbidden, c.forbidden, d.forbidden));
  }
  if (n != 0) {
    // The last bytes, each sixteen of them but the last ones, read as the sixteen up to the end.
    std::uint64_t masks[3] = {0, 0, 0};
    for (unsigned shift = 0; n != 0; shift += 16) {
      const std::size_t k = n < 16 ? n : 16;
      const ByteMasks m = classify_tail(p, k);
      masks[0] |= std::uint64_t{m.separators} << shift;
      masks[1] |= std::uint64_t{m.digits} << shift;
      masks[2] |= std::uint64_t{m.forbidden} << shift;
      p += k;
      n -= k;
    }
    walk.add(masks[0], ends(), masks[1], masks[2]);
  }
}

void add_walk(const TokenWalk& walk, std::uint64_t pieces, LogTokenCount& count) {
  if (walk.forbidden != 0) count.forbidden = true;
  // Each piece's last token ends with it.
  count.tokens += walk.separators + pieces;
  count.digit_tokens += walk.digit_tokens;
}

}  // namespace

void count_log_tokens(std::string_view piece, LogTokenCount& count) {
  const auto* p = reinterpret_cast<const unsigned char*>(piece.data());
  const std::size_t n = piece.size();
  if (n < 16) {
    // Too short for a block: a byte at a time.
    TokenTally tally{.tokens = 1};  // the piece's last token ends with it
    bool forbidden = false;
    for (std::size_t i = 0; i < n; ++i) forbidden |= tally.add(p[i]) == kForbidden;
    if (forbidden) count.forbidden = true;
    count.tokens += tally.tokens;
    count.digit_tokens += tally.digit_tokens;
    return;
  }
  TokenWalk walk;
  walk_tokens(p, n, nullptr, walk);
  add_walk(walk, 1, count);
}

void count_log_piece_tokens(std::string_view bytes, const std::uint64_t* piece_ends, std::uint64_t pieces,
                            LogTokenCount& count) {
  TokenWalk walk;
  if (bytes.size() >= 16) {
    walk_tokens(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), piece_ends, walk);
  } else if (!bytes.empty()) {
    // Padded with a plain byte, which is in no mask, to one block's look.
    unsigned char block[16];
    std::memset(block, 'a', sizeof block);
    std::memcpy(block, bytes.data(), bytes.size());
    walk_tokens(block, sizeof block, piece_ends, walk);
  }
  add_walk(walk, pieces, count);
}

bool holds_no_space_nor_forbidden_byte(std::string_view bytes) {
  // Branch-free, so that the compiler takes many bytes a step.
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  unsigned char other = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const unsigned char c = b[i];
    other |= static_cast<unsigned char>(((c <= ' ') & (c != '\t') & (c != '\r')) | (c == 127));
  }
  return other == 0;
}

bool is_log_text(std::string_view text) {
  bool final_newline = false;
  bool crlf = false;
  return scan_log_text(text, final_newline, crlf, [](std::string_view) {});
}

std::size_t log_field_count(std::string_view line, std::size_t n) {
  std::size_t spaces = 0;
  const char* p = line.data();
  const char* end = p + line.size();
  while (spaces < n && p != end) {
    p = static_cast<const char*>(std::memchr(p, ' ', static_cast<std::size_t>(end - p)));
    if (p == nullptr) break;
    ++spaces;
    ++p;
  }
  return spaces + 1;
}

}  // namespace corvale
