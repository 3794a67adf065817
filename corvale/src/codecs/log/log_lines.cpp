#include "codecs/log/log_lines.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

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

// Eight bytes a step: masks with the high bit of each byte of a class, the first byte lowest.
// A byte's low seven bits plus at most 0x80 never carry into the next byte.
constexpr std::uint64_t kByteOnes = 0x0101010101010101;
constexpr std::uint64_t kByteHighs = 0x8080808080808080;
static_assert(std::endian::native == std::endian::little, "the first byte of a word is its lowest");

// The bytes of low7 (a word's low seven bits of each byte) that are at least c, for c <= 0x80.
std::uint64_t bytes_from(std::uint64_t low7, unsigned char c) { return (low7 + kByteOnes * (0x80u - c)) & kByteHighs; }

}  // namespace

void count_log_tokens(std::string_view piece, LogTokenCount& count) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(piece.data());
  const std::size_t n = piece.size();
  // The piece's last token ends with it.
  TokenTally tally{.tokens = 1};
  bool forbidden = false;
  const auto add_bytes = [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) forbidden |= tally.add(bytes[i]) == kForbidden;
  };
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t x;
    std::memcpy(&x, bytes + i, 8);
    const std::uint64_t low7 = x & ~kByteHighs;
    const std::uint64_t ascii = ~x & kByteHighs;
    // A control byte (TAB, CR and LF among them) or DEL: such words go a byte at a time.
    if (((~bytes_from(low7, ' ') | bytes_from(low7, 0x7F)) & ascii) != 0) {
      add_bytes(i, i + 8);
      continue;
    }
    // Within the word the spaces end tokens; a token holds a digit when one comes before its
    // end, and counts once.
    const std::uint64_t spaced = x ^ (kByteOnes * ' ');
    const std::uint64_t spaces = ~(((spaced & ~kByteHighs) + ~kByteHighs) | spaced) & kByteHighs;
    std::uint64_t digits = bytes_from(low7, '0') & ~bytes_from(low7, '9' + 1) & ascii;
    for (std::uint64_t s = spaces; s != 0; s &= s - 1) {
      const std::uint64_t before = (s & (0 - s)) - 1;  // the bytes before this space
      tally.digit_tokens += (digits & before) != 0 && !tally.token_has_digit;
      tally.end_token();
      digits &= ~before;
    }
    if (digits != 0) {
      tally.digit_tokens += !tally.token_has_digit;
      tally.token_has_digit = true;
    }
  }
  add_bytes(i, n);
  if (forbidden) count.forbidden = true;
  count.tokens += tally.tokens;
  count.digit_tokens += tally.digit_tokens;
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
