#include "codecs/number_text/number_text.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "codecs/numbers/number_column.h"
#include "codecs/written/written_number.h"
#include "core/varint.h"
#include "core/zlib.h"
#include "support/bytes.h"
#include "support/expect_error.h"
#include "support/recording_sink.h"
#include "support/varints.h"

namespace corvale {
namespace {

using test::varints;

std::string encode(std::string_view text) {
  std::optional<NumberTextPayload> payload = encode_number_text(text);
  EXPECT_TRUE(payload && !payload->store) << text;
  return payload ? payload->bytes : std::string();
}

// The body of a payload, inflated, for checks of its layout.
std::string body_of(const std::string& payload) {
  ByteCursor cursor{payload, 1};
  cursor_read_varint_u64(cursor);
  return inflate_limited(std::string_view(payload).substr(cursor.pos), 1 << 20, false);
}

// ---- A small writer of payloads, for the ones the encoder would never make ----

std::string run(std::string_view s) { return varints({s.size()}) + std::string(s); }

std::string column(const std::vector<std::int64_t>& values) {
  IntegerList list(Signedness::Signed);
  for (const std::int64_t v : values) list.push_word(static_cast<std::uint64_t>(v));
  return encode_number_column(std::move(list)).value();
}

std::string payload(std::uint8_t flags, std::uint64_t n, const std::string& body) {
  return std::string(1, static_cast<char>(flags)) + varints({n}) + deflate_compress_best(body);
}

// No prefix or suffix, one column, a blank between the numbers.
std::string plain_body(const std::vector<std::int64_t>& values) {
  const std::string runs = values.size() > 1 ? run(" ") : "";
  return run("") + run("") + varints({1}) + runs + column(values);
}

// ---- Round trips ----

TEST(NumberText, RestoresEveryByteAndStopsAtTheLimit) {
  const std::string texts[] = {
      "[5]\n", "5 6", "1,2,3\n4,5,6\n", "1,2,3\n4,5,6", "-0 -0.0 0", "1.5 2.250", "00.5", "0.05 1",
      "1e5 1E5 1e+5 1E+5 1e-5 1E-5", "1e007,2", "1\r\n2\r\n3.25\r\n", " [1, 2]\n", "0 0 0 0 0 0.000 -0.0",
      "-12345678901234567890.123456789012345678901234567890 7",
      "123456789012345678901234567890e-123456789012345678901234567890;-1",
      "9223372036854775807 -9223372036854775808 18446744073709551616 -0000000000000000000000001",
      "0.000000000000000000000000000001 1000000000000000000000000000000.0",
      "|1|\t|2|\t|3|", "7\n\n\n\n8", "3.141592653589793 2.718281828459045 1.4142135623730951",
      // Thousands of short numbers, then long ones: the text outgrows what its first numbers foretell.
      [] {
        std::string t;
        for (int i = 0; i < 5000; ++i) t += "7 ";
        for (int i = 0; i < 200; ++i) t += "-" + std::string(500, '3') + "e+09\n";
        return t + "1";
      }(),
      // Plain integers at both ends of a word, and apart by a run too long to copy in one block.
      "-9223372036854775808 9223372036854775807\n-1                        0,\t-10",
      // Megabytes of plain integers: written a batch at a time, but for the last numbers under
      // the exact limit, one at a time.
      [] {
        std::string t;
        for (std::int64_t i = 0; t.size() < 3000000; ++i) {
          t += std::to_string((i * 7919) % 100003 - 50000) + (i % 13 == 0 ? "\n" : i % 3 == 0 ? ", " : ",");
        }
        return t + "-9223372036854775808";
      }(),
      // Megabytes of decimals and exponents: streamed, they go out in several pieces.
      [] {
        std::string t = "[";
        for (int i = 0; t.size() < 3000000; ++i) {
          t += std::to_string(i % 977) + "." + std::to_string(i % 10) + (i % 5 == 0 ? "e-7" : "") + ", ";
        }
        return t + "-0.0]\n";
      }(),
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.substr(0, 100));
    const std::string p = encode(text);
    EXPECT_TRUE(decode_number_text_payload(p, text.size()) == text);
    test::RecordingSink sink;
    stream_number_text_payload(p, text.size(), sink);
    EXPECT_TRUE(sink.text == text);
    EXPECT_EQ(sink.pieces > 1, text.size() > (std::size_t{1} << 20));
    EXPECT_EQ(sink.restarts, 0);
    // n numbers need 2n - 1 bytes at least; a tighter text fails on its size first.
    const std::size_t n = tokenize_number_text(text)->numbers.size();
    const std::string_view message = 2 * n - 1 > text.size() - 1 ? kInvalidNumberTextSize : kOutputLimitExceeded;
    try {
      decode_number_text_payload(p, text.size() - 1);
      ADD_FAILURE() << "decoded under one byte less";
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()), message);
    }
    try {
      test::RecordingSink short_sink;
      stream_number_text_payload(p, text.size() - 1, short_sink);
      ADD_FAILURE() << "streamed under one byte less";
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()), message);
    }
  }
}

TEST(NumberText, DeclinesWhatIsNotANumberText) {
  for (const char* text : {"", " \n", "1-2", "1a", "1.", ".5", "+1", "1e", "1e+", "1,,x", "abc"}) {
    EXPECT_FALSE(encode_number_text(text).has_value()) << text;
  }
}

TEST(NumberText, LaysOutTheBodyAsWritten) {
  // One number between separators: no separators of its own, period 1, one column.
  EXPECT_EQ(body_of(encode("[5]\n")), run("[") + run("]\n") + varints({1}) + column({5}));
  EXPECT_EQ(encode("[5]\n")[0], 0);

  // Two "-0" and a plain zero: positions 0 and 1 (first, then the gap), then the dropped digits.
  const std::string minus_zeros = encode("-0 -0.0 0");
  EXPECT_EQ(minus_zeros[0] & (kTextMinusZeros | kTextDecimal | kTextLeadingZeros), kTextMinusZeros | kTextDecimal);
  const std::string minus_body = body_of(minus_zeros);
  const std::string head = run("") + run("") + varints({1}) + run(" ");
  EXPECT_EQ(minus_body.substr(0, head.size()), head);
  const bool relative = minus_zeros[0] & kTextRelativeCounts;
  EXPECT_EQ(minus_body.substr(head.size()), varints({1}) + column({0, 0, 0}) + varints({2, 0, 1}) +
                                      (relative ? varints({0, 1, 0}) : varints({1, 0, 1})));

  // 1.5 and 2.250 share scale 3: stored 1500 and 2250, dropped digits 2 and 0 (relative: 0 and
  // 1); the two lists deflate alike and the tie keeps the absolute one.
  const std::string decimals = encode("1.5 2.250");
  EXPECT_EQ(decimals[0], kTextDecimal);
  EXPECT_EQ(body_of(decimals), plain_body({}).substr(0, 3) + run(" ") + varints({3}) + column({1500, 2250}) +
                                   varints({2, 0}));

  // 00.5 keeps one leading zero before "0.5"; 0.05 none, its digit 5 padded to "005".
  EXPECT_EQ(body_of(encode("00.5")), run("") + run("") + varints({1}) + varints({1}) + column({5}) + varints({1}) +
                                         varints({0}));
  EXPECT_EQ(body_of(encode("0.05")), run("") + run("") + varints({1}) + varints({2}) + column({5}) + varints({0}));
}

TEST(NumberText, ThreeNumbersALineMakeThreeColumns) {
  for (const std::string text : {"1,20,300\n2,21,301\n3,22,302\n", "1,20,300\n2,21,301\n3,22,302"}) {
    const std::string body = body_of(encode(text));
    const std::string head =
        run("") + run(text.back() == '\n' ? "\n" : "") + varints({3}) + run(",") + run(",") + run("\n");
    EXPECT_EQ(body.substr(0, head.size()), head);
    EXPECT_EQ(body.substr(head.size()), column({1, 2, 3}) + column({20, 21, 22}) + column({300, 301, 302}));
    EXPECT_EQ(decode_number_text_payload(encode(text), text.size()), text);
  }
}

// ---- Crafted payloads ----

TEST(NumberText, EveryDecoderMessageFromACraftedPayload) {
  struct Case { const char* name; std::string payload; std::uint64_t limit; const char* message; };
  const std::string ok = plain_body({1, 2});
  const std::string zeros = plain_body({0, 0});
  const Case cases[] = {
      {"empty", "", 100, "Truncated number text"},
      {"one byte", bytes({0}), 100, "Truncated number text"},
      {"flag 0x01", payload(0x01, 2, ok), 100, "Invalid number text flags"},
      {"flag 0x02", payload(0x02, 2, ok), 100, "Invalid number text flags"},
      {"flag 0x80", payload(0x80, 2, ok), 100, "Invalid number text flags"},
      {"relative without decimal", payload(0x20, 2, ok), 100, "Invalid number text flags"},
      {"count 0", payload(0, 0, ok), 100, "Invalid number text size"},
      {"count past the limit", payload(0, 3, ok), 4, "Invalid number text size"},
      {"count varint", bytes({0, 0x80}), 100, "Truncated number list"},
      {"no body", bytes({0, 2}), 100, "Truncated zlib stream"},
      {"prefix not a separator", payload(0, 2, run("x") + ok.substr(1)), 100, "Invalid separator"},
      {"period past the runs", payload(0, 2, run("") + run("") + varints({2}) + run(" ") + run(",")), 100,
       "Too many columns"},
      {"empty dictionary", payload(0, 2, run("") + run("") + varints({0, 0})), 100, "Empty separator dictionary"},
      {"index past the dictionary", payload(0, 2, run("") + run("") + varints({0, 1}) + run(",") + bytes({1})), 100,
       "Invalid separator index"},
      {"scale past the limit", payload(kTextDecimal, 2, ok.substr(0, 5) + varints({101}) + column({1, 2})), 100,
       "Output exceeds decompression limit"},
      {"column method", payload(0, 2, ok.substr(0, 5) + bytes({3})), 100, "Invalid column method"},
      {"repeated -0", payload(kTextMinusZeros, 2, zeros + varints({2, 0, 0})), 100, "Repeated -0 index"},
      {"-0 past the numbers", payload(kTextMinusZeros, 2, zeros + varints({1, 2})), 100, "Invalid -0 index"},
      {"-0 on a non-zero value", payload(kTextMinusZeros, 2, ok + varints({1, 1})), 100, "Invalid -0 index"},
      {"-0 gap overflowing", payload(kTextMinusZeros, 2, zeros + varints({2, 1, ~0ull})), 100, "Invalid -0 index"},
      {"decimal without fractions", payload(kTextDecimal, 2, ok.substr(0, 5) + varints({0}) + column({1, 2}) +
                                                                 varints({0, 0})),
       100, "Decimal flag without fractions"},
      {"not divisible", payload(kTextDecimal, 2, ok.substr(0, 5) + varints({1}) + column({15, 2}) + varints({1, 1})),
       100, "Invalid decimal scale"},
      {"relative above the zeros", payload(kTextDecimal | kTextRelativeCounts, 2,
                                           ok.substr(0, 5) + varints({1}) + column({15, 20}) + varints({0, 2})),
       100, "Invalid decimal scale"},
      {"exponent form", payload(kTextExponents, 2, ok + varints({7, 0})), 100, "Invalid exponent form"},
      {"exponent flag alone", payload(kTextExponents, 2, ok + varints({0, 0})), 100,
       "Exponent flag without exponents"},
      {"negative exponent", payload(kTextExponents, 2, ok + varints({1, 0}) + column({-1}) + varints({0})), 100,
       "Negative exponent value"},
      {"trailing byte", payload(0, 2, ok + bytes({0})), 100, "Trailing data in number text"},
      {"body cut", payload(0, 2, ok.substr(0, 5)), 100, "Truncated number list"},
      {"leading zeros near 2^64", payload(kTextLeadingZeros, 2, ok + varints({~0ull, 1})), 100,
       "Output exceeds decompression limit"},
      {"output past the limit", payload(0, 2, plain_body({10, 20})), 4, "Output exceeds decompression limit"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_ERROR(decode_number_text_payload(k.payload, k.limit), k.message);
    test::RecordingSink sink;
    EXPECT_ERROR(stream_number_text_payload(k.payload, k.limit, sink), k.message);
  }
  // The well-formed pieces above decode as they should.
  EXPECT_EQ(decode_number_text_payload(payload(0, 2, ok), 3), "1 2");
  EXPECT_EQ(decode_number_text_payload(payload(kTextMinusZeros, 2, zeros + varints({2, 0, 1})), 5), "-0 -0");
  EXPECT_EQ(decode_number_text_payload(payload(kTextDecimal | kTextRelativeCounts, 2,
                                               ok.substr(0, 5) + varints({1}) + column({15, 20}) + varints({0, 1})),
                                       100),
            "1.5 2.0");
}

// ---- Hostile sizes ----

TEST(NumberText, StoresATextWhoseScaledValuesItsDecoderCouldNotAfford) {
  // One number with 100,000 fraction digits scales each of 50,000 ones to a 41 KB integer: 2 GB
  // of magnitudes for a text of 200 KB. Seen from the digits, before any of them is made.
  std::string text = "0." + std::string(100000, '0') + "1";
  for (int i = 0; i < 50000; ++i) text += " 1";
  const std::optional<NumberTextPayload> p = encode_number_text(text);
  ASSERT_TRUE(p);
  EXPECT_TRUE(p->store);

  // The same numbers in a column of their own are cheap: one scaled value, 50,000 small ones.
  std::string two_columns;
  const std::string tiny = "0." + std::string(300, '0') + "1";
  for (int i = 0; i < 200; ++i) {
    if (i > 0) two_columns += '\n';
    two_columns += tiny;
    two_columns += " 1";
  }
  EXPECT_EQ(decode_number_text_payload(encode(two_columns), two_columns.size()), two_columns);
}

TEST(NumberText, DecoderChargesEveryValueItBuilds) {
  // A base of a megabyte added to a million zero offsets would be a terabyte of values; the
  // budget for a limit of 2 MB stops it after two of them.
  std::string base_varint(1000000, '\xFF');
  base_varint.back() = 0x7F;
  const std::uint64_t n = 1000000;
  std::string body = run("") + run("") + varints({1}) + run(" ") + bytes({0x08}) + base_varint + std::string(n, '\0');
  EXPECT_ERROR(decode_number_text_payload(payload(0, n, body), 2 * n), "Output exceeds decompression limit");

  // A seed of a megabyte carried through a million running sums, the same.
  body = run("") + run("") + varints({1}) + run(" ") + bytes({0x01}) + base_varint + std::string(n - 1, '\0');
  EXPECT_ERROR(decode_number_text_payload(payload(0, n, body), 2 * n), "Output exceeds decompression limit");
}

TEST(NumberText, LongScaledIntegersOfAShortTextRestoreUnderItsOwnSize) {
  // Twenty fraction digits scale every one of the 20000 lines to an integer past 64 bits: the
  // text is compressed all the same, and restores under its own size.
  std::string text = "0.00000000000000000001";
  for (int i = 1; i <= 20000; ++i) text += "\n" + std::to_string(i);
  const std::string p = encode(text);
  EXPECT_LT(p.size(), 1000u);
  EXPECT_EQ(decode_number_text_payload(p, text.size()), text);

  // "0." with 1999 zeros and a 1, then a hundred 1s: the hundred are each stored as 1 and 2000
  // zeros (an order-1 column: 1, 10^2000 - 1, then 99 zeros) and restore in 2202 bytes.
  const BigInt big = BigInt::pow(10, 2000);
  std::string body = run("") + run("") + varints({1}) + run(" ") + varints({2000}) + bytes({0x01});
  write_varint_big(BigInt::zigzag(BigInt(1)), body);
  write_varint_big(BigInt::zigzag(big - BigInt(1)), body);
  body += std::string(99, '\0');
  body += varints({0});
  for (int i = 0; i < 100; ++i) body += varints({2000});
  const std::string crafted = payload(kTextDecimal, 101, body);
  std::string expected = "0." + std::string(1999, '0') + "1";
  for (int i = 0; i < 100; ++i) expected += " 1";
  ASSERT_EQ(expected.size(), 2202u);
  EXPECT_EQ(decode_number_text_payload(crafted, expected.size()), expected);
  EXPECT_ERROR(decode_number_text_payload(crafted, expected.size() - 1), "Output exceeds decompression limit");
}

TEST(NumberText, OneWideValueLeavesTheOthersAsWords) {
  // 2^64 and then 100000 zeros: the zeros restore as they were, each a byte while decoded.
  const std::uint64_t n = 100001;
  std::string body = run("") + run("") + varints({1}) + run(" ") + bytes({0x00});
  write_varint_big(BigInt::zigzag(BigInt(1) << 64), body);
  body += std::string(n - 1, '\0');
  std::string expected = "18446744073709551616";
  for (std::uint64_t i = 1; i < n; ++i) expected += " 0";
  const std::string p = payload(0, n, body);
  EXPECT_EQ(decode_number_text_payload(p, expected.size()), expected);
  EXPECT_ERROR(decode_number_text_payload(p, expected.size() - 1), "Output exceeds decompression limit");
}

TEST(NumberText, PaddingIsCheckedBeforeItIsWritten) {
  // A zero with a scale of a million keeps all its fraction digits: "0." and a million zeros.
  const std::string body = run("") + run("") + varints({1}) + varints({1000000}) + column({0}) + varints({1000000});
  const std::string p = payload(kTextDecimal | kTextRelativeCounts, 1, body);
  EXPECT_EQ(decode_number_text_payload(p, 1000002), "0." + std::string(1000000, '0'));
  EXPECT_ERROR(decode_number_text_payload(p, 1000001), "Output exceeds decompression limit");
}

// ---- Generated texts ----

std::string random_number(std::mt19937_64& rng) {
  auto chance = [&](unsigned percent) { return rng() % 100 < percent; };
  auto digits = [&](std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s.push_back(static_cast<char>('0' + rng() % 10));
    return s;
  };
  std::string t;
  if (chance(30)) t += '-';
  if (chance(5)) t += std::string(1 + rng() % 3, '0');
  t += digits(1 + (chance(10) ? rng() % 40 : rng() % 6));
  if (chance(50)) t += "." + digits(1 + (chance(10) ? rng() % 40 : rng() % 6));
  if (chance(20)) {
    static const char* kMarkers[] = {"e", "E", "e+", "E+", "e-", "E-"};
    t += kMarkers[rng() % 6] + digits(1 + (chance(5) ? rng() % 30 : rng() % 3));
  }
  return t;
}

std::string random_run(std::mt19937_64& rng) {
  static const char* kRuns[] = {" ", ",", ", ", "\t", "\n", "\r\n", ";", "|", "] [", "],\n["};
  return kRuns[rng() % 10];
}

std::string random_text(std::mt19937_64& rng) {
  std::string text;
  if (rng() % 3 == 0) text += random_run(rng);
  const std::size_t rows = 1 + rng() % 30;
  if (rng() % 2 == 0) {
    // A table: the same runs in every row, so the runs repeat with a period.
    const std::size_t cols = 1 + rng() % 6;
    std::vector<std::string> runs;
    for (std::size_t c = 0; c + 1 < cols; ++c) runs.push_back(random_run(rng));
    const std::string end_of_line = rng() % 2 ? "\n" : "\r\n";
    for (std::size_t r = 0; r < rows; ++r) {
      if (r > 0) text += end_of_line;
      for (std::size_t c = 0; c < cols; ++c) text += (c ? runs[c - 1] : "") + random_number(rng);
    }
    if (rng() % 2) text += end_of_line;
  } else {
    for (std::size_t i = 0; i < rows * 5; ++i) text += (i ? random_run(rng) : "") + random_number(rng);
  }
  if (rng() % 3 == 0) text += random_run(rng);
  return text;
}

#if defined(__SANITIZE_ADDRESS__)
// Under the address sanitizer every deflate probe maps its state afresh, some 30 ms for each of
// the hundred or so candidates of a text; a tenth of the texts still covers every shape.
constexpr int kGeneratedTexts = 40;
#else
constexpr int kGeneratedTexts = 400;
#endif

TEST(NumberText, GeneratedTextsComeBackExactly) {
  std::mt19937_64 rng(2026);
  int stored = 0;
  for (int i = 0; i < kGeneratedTexts; ++i) {
    const std::string text = random_text(rng);
    SCOPED_TRACE(text);
    ASSERT_TRUE(is_number_text(text));
    const std::optional<NumberTextPayload> p = encode_number_text(text);
    ASSERT_TRUE(p);
    // A 40-digit fraction in a column scales its neighbours far past what they print as; such
    // a short text may pass its own decoder's budget and be stored instead.
    if (p->store) {
      ++stored;
      continue;
    }
    ASSERT_EQ(decode_number_text_payload(p->bytes, text.size()), text);
    EXPECT_THROW(decode_number_text_payload(p->bytes, text.size() - 1), Error);
  }
  EXPECT_LT(stored, kGeneratedTexts / 10);
}

}  // namespace
}  // namespace corvale
