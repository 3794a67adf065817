#include "codecs/log/log_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvale {
namespace {

// n lines "a<i> <i>" joined by ending, with one more ending when final is set.
std::string numbered_lines(int n, const std::string& ending = "\n", bool final = true) {
  std::string text;
  for (int i = 0; i < n; ++i) {
    if (i > 0) text += ending;
    text += "a" + std::to_string(i) + " " + std::to_string(i);
  }
  return final ? text + ending : text;
}

struct LogCase {
  const char* name;
  std::string text;
  bool log;
  bool final_newline = false;
  bool crlf = false;
  std::vector<std::string> lines = {};  // checked when not empty
};

std::vector<LogCase> log_cases() {
  std::vector<LogCase> cases = {
      {"seven lines, however numeric", numbered_lines(7), false},
      {"eight lines", numbered_lines(8), true, true, false},
      {"eight lines, no final LF", numbered_lines(8, "\n", false), true, false, false},
      {"eight CR LF lines", numbered_lines(8, "\r\n"), true, true, true,
       {"a0 0", "a1 1", "a2 2", "a3 3", "a4 4", "a5 5", "a6 6", "a7 7"}},
      // Without a final line ending the last line is not terminated and keeps its own CR.
      {"CR LF without final ending, last line with a CR", numbered_lines(8, "\r\n", false) + "\r", true, false, true,
       {"a0 0", "a1 1", "a2 2", "a3 3", "a4 4", "a5 5", "a6 6", "a7 7\r"}},
      {"empty text", "", false},
      {"eight empty lines", std::string(8, '\n'), false},
      // One token in five holding a digit passes, fewer does not: five tokens a line here.
      {"exactly one in five", [] {
         std::string t;
         for (int i = 0; i < 8; ++i) t += "x y z w " + std::to_string(i) + "\n";
         return t;
       }(), true, true},
      {"just under one in five", [] {
         std::string t;
         for (int i = 0; i < 8; ++i) t += (i == 0 ? "x y z w v\n" : "x y z w " + std::to_string(i) + "\n");
         return t;
       }(), false},
      // Two neighbouring spaces make an empty token, and so does each trailing space: six
      // tokens a line here, one with a digit.
      {"double and trailing spaces count as empty tokens", [] {
         std::string t;
         for (int i = 0; i < 8; ++i) t += std::to_string(i) + "  x   \n";
         return t;
       }(), false},
      {"double spaces still one in five", [] {
         std::string t;
         for (int i = 0; i < 8; ++i) t += std::to_string(i) + "  x \n";
         return t;
       }(), true, true, false, {"0  x ", "1  x ", "2  x ", "3  x ", "4  x ", "5  x ", "6  x ", "7  x "}},
      {"empty lines among numbered ones", "1\n\n2\n\n3\n\n4\n\n", true, true, false,
       {"1", "", "2", "", "3", "", "4", ""}},
      {"a TAB is an ordinary byte", numbered_lines(8) + "\t9\n", true, true},
      {"a NUL byte", numbered_lines(8) + std::string(1, '\0'), false},
      {"a DEL byte", numbered_lines(8) + "\x7f", false},
      {"an ESC byte", numbered_lines(8) + "\x1b", false},
      {"bytes from 0x80 up", numbered_lines(8) + "\x80\xff caf\xc3\xa9 1\n", true, true},
  };
  // One CR LF among LF endings: no crlf, and the CR stays at the end of that line.
  std::string mixed = numbered_lines(8);
  mixed.insert(mixed.find('\n'), "\r");
  cases.push_back({"one CR LF among LF endings", mixed, true, true, false,
                   {"a0 0\r", "a1 1", "a2 2", "a3 3", "a4 4", "a5 5", "a6 6", "a7 7"}});
  // An empty terminated line cannot end with CR, so the log is not CR LF.
  std::string empty_line = numbered_lines(8, "\r\n");
  empty_line.insert(0, "\n");
  cases.push_back({"CR LF lines and one empty line", empty_line, true, true, false});
  return cases;
}

TEST(LogLines, RecognitionLineEndingsAndTokens) {
  for (const LogCase& c : log_cases()) {
    SCOPED_TRACE(c.name);
    const std::optional<LogLines> log = detect_log_lines(c.text);
    EXPECT_EQ(log.has_value(), c.log);
    EXPECT_EQ(is_log_text(c.text), c.log);
    if (!log || !c.log) continue;
    EXPECT_EQ(log->final_newline, c.final_newline);
    EXPECT_EQ(log->crlf, c.crlf);
    if (!c.lines.empty()) {
      EXPECT_EQ(std::vector<std::string>(log->lines.begin(), log->lines.end()), c.lines);
    }
  }
}

TEST(LogLines, TokensOfPiecesOfEveryLengthAndAlignment) {
  // Counted a byte at a time here: tokens end at spaces and LFs, a token with a digit counts
  // once, and a control byte other than TAB, LF and CR (or DEL) is forbidden.
  const auto expected = [](std::string_view piece) {
    LogTokenCount count{1, 0, false};
    bool digit = false;
    for (const char ch : piece) {
      const auto c = static_cast<unsigned char>(ch);
      if (c == ' ' || c == '\n') {
        ++count.tokens;
        digit = false;
      } else if (c >= '0' && c <= '9') {
        count.digit_tokens += !digit;
        digit = true;
      } else if ((c < ' ' && c != '\t' && c != '\r') || c == 0x7F) {
        count.forbidden = true;
      }
    }
    return count;
  };
  // Digits, separators, high bytes and the classes' edges ('/', ':', 0x1F, 0x80) at every place
  // of a word and across words.
  const std::string alphabet = std::string("a0 9/:\t\r\n\x7F\x80\xFF\x1F") + '\0';
  std::vector<std::string> pieces = {"", "GET http://host/?n=2169807731 HTTP/1.1", "1.2.3.4:28783 0.0.0.0:0"};
  // A token without a digit up to a block's last byte, and one whose first digit is the next
  // block's first byte.
  for (const std::size_t at : {15, 16, 63, 64, 127, 128}) {
    pieces.push_back(std::string(at, 'x') + "7 x");
    pieces.push_back(std::string(at - 1, 'x') + " 7");
    pieces.push_back(std::string(at, 'x'));
  }
  std::uint64_t state = 12345;
  for (int k = 0; k < 3000; ++k) {
    std::string piece;
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    // Long enough to cross blocks of 16 and 64 bytes, some with tokens that do too.
    const std::size_t length = (state >> 33) % 160;
    const std::uint64_t sparse = k % 2 == 0 ? 4 : 24;
    for (std::size_t i = 0; i < length; ++i) {
      state = state * 6364136223846793005ull + 1442695040888963407ull;
      // Mostly letters and digits, as in a log; now and then any byte of the alphabet.
      const std::uint64_t r = (state >> 33) % (sparse * 256);
      piece += r % sparse == 0 ? alphabet[(r / sparse) % alphabet.size()] : r % sparse == 1 ? '7'
               : r % sparse == 2                                         ? ' '
                                                                         : 'x';
    }
    pieces.push_back(piece);
  }
  for (const std::string& piece : pieces) {
    SCOPED_TRACE(testing::PrintToString(piece));
    LogTokenCount count{5, 2, false};
    count_log_tokens(piece, count);
    const LogTokenCount want = expected(piece);
    EXPECT_EQ(count.tokens, 5 + want.tokens);
    EXPECT_EQ(count.digit_tokens, 2 + want.digit_tokens);
    EXPECT_EQ(count.forbidden, want.forbidden);
    EXPECT_EQ(holds_no_space_nor_forbidden_byte(piece), want.tokens == 1 && !want.forbidden);
  }
  // Runs of the same pieces back to back, empty ones among them, count as the pieces one by one.
  for (std::size_t first = 0; first < pieces.size();) {
    const std::size_t run = std::min<std::size_t>(1 + first % 5, pieces.size() - first);
    std::string bytes;
    std::vector<std::uint64_t> ends;
    LogTokenCount want{0, 0, false};
    for (std::size_t i = first; i < first + run; ++i) {
      bytes += pieces[i];
      ends.resize((bytes.size() + 63) / 64);
      if (!pieces[i].empty()) ends[(bytes.size() - 1) / 64] |= std::uint64_t{1} << ((bytes.size() - 1) % 64);
      const LogTokenCount one = expected(pieces[i]);
      want.tokens += one.tokens;
      want.digit_tokens += one.digit_tokens;
      want.forbidden = want.forbidden || one.forbidden;
    }
    SCOPED_TRACE(testing::PrintToString(bytes));
    LogTokenCount count{5, 2, false};
    count_log_piece_tokens(bytes, ends.data(), run, count);
    EXPECT_EQ(count.tokens, 5 + want.tokens);
    EXPECT_EQ(count.digit_tokens, 2 + want.digit_tokens);
    EXPECT_EQ(count.forbidden, want.forbidden);
    first += run;
  }
}

TEST(LogLines, FieldCountCutsAtTheFirstNSpaces) {
  struct Case {
    const char* line;
    std::size_t n;
    std::size_t fields;
  } cases[] = {
      {"", 0, 1}, {"", 5, 1}, {"a b c", 0, 1}, {"a b c", 1, 2}, {"a b c", 2, 3},
      {"a b c", 9, 3}, {"a  b", 5, 3}, {" ", 1, 2}, {"a b ", 255, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.line) + " n=" + std::to_string(c.n));
    EXPECT_EQ(log_field_count(c.line, c.n), c.fields);
  }
}

}  // namespace
}  // namespace corvale
