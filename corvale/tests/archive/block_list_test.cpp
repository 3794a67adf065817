// Block lists decoded in memory on the calling thread: the road every decode takes until the
// program installs its worker threads.

#include "archive/block_list.h"

#include <gtest/gtest.h>

#include <string>

#include "archive/compress.h"
#include "archive/container.h"
#include "archive/dispatch.h"
#include "codecs/single/numeric_text.h"
#include "support/archive_surgery.h"
#include "support/block_archive.h"
#include "support/bytes.h"
#include "support/expect_error.h"

namespace corvale {
namespace {

using test::block_list;
using test::stored_archive;

// Four blocks of different kinds (stored, compressed, an empty one without checksum, and a
// one-digit one) must come back joined in list order.
TEST(BlockList, RestoresTheBlocksInOrder) {
  const std::string lines = "10\n11\n13\n";
  const std::string payload =
      block_list({stored_archive("1 2 "), compress_best_archive(lines), stored_archive("", false), stored_archive("9")});
  EXPECT_EQ(decode_archive_payload(12, payload, 1000), "1 2 " + lines + "9");
  // A payload made only of the closing length 0 is a list with no blocks. It decodes to nothing,
  // which even a limit of 0 admits.
  EXPECT_EQ(decode_archive_payload(12, bytes({0}), 0), "");
  // The whole archive, as it reaches the in-memory decoder: type 12 without the checksum flag.
  EXPECT_EQ(decode_archive("\x0C" + payload, 1000), "1 2 " + lines + "9");
}

TEST(BlockList, DamagedListsFailWithTheFirstFaultInTheirOrder) {
  const std::string a = stored_archive("abc");
  std::string too_long_length;
  // kMaxBlockSize + 1 is the smallest length refused as a size. kMaxBlockSize itself passes that
  // check and then fails only because the three bytes after it are too few.
  write_varint_u64(kMaxBlockSize + 1, too_long_length);
  std::string whole_length;
  write_varint_u64(kMaxBlockSize, whole_length);
  const struct {
    const char* label;
    std::string payload;
    const char* message;
  } cases[] = {
      {"empty payload", "", "Truncated number list"},
      {"no closing length", block_list({a}).substr(0, 1 + a.size()), "Truncated number list"},
      {"block one byte short", bytes({static_cast<unsigned>(a.size() + 1)}) + a, "Truncated number list"},
      {"length inside a varint", bytes({0x80}), "Truncated number list"},
      {"non-canonical length", bytes({0x85, 0x00}), "Non-canonical varint"},
      {"eleven-byte length", std::string(10, '\xFF') + bytes({1}), "Invalid varint"},
      // The size is refused before the payload's length is looked at.
      {"64 MiB + 1", too_long_length, "Invalid block size"},
      {"64 MiB", whole_length + "abc", "Truncated number list"},
      {"bytes after the end", block_list({a}) + "x", "Trailing data in block archive"},
      {"nested, flagged", block_list({a, test::block_archive_file({a}, "abc")}), "Nested block archive"},
      {"nested, plain", block_list({bytes({0x0C}) + block_list({a})}), "Nested block archive"},
      {"bad block checksum", block_list({a, test::flip_bit(a, 8 * a.size() - 1)}),
       "Archive checksum mismatch: the archive is damaged"},
      {"block of an unknown type", block_list({bytes({7})}), "Unknown archive type: 7"},
      // The first faulty block decides, not the trailing bytes after the end.
      {"fault then trailing bytes", block_list({bytes({7})}) + "x", "Unknown archive type: 7"},
  };
  // The limit of 1000 is above what any listed payload could restore, so every failure comes from
  // the damage its label names.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_ERROR(decode_block_list_payload(c.payload, 1000), c.message);
  }
}

TEST(BlockList, TheLimitCountsTheWholeOutput) {
  const std::string payload = block_list({stored_archive("12345"), stored_archive("678")});
  EXPECT_EQ(decode_block_list_payload(payload, 8), "12345678");
  // The limit covers the blocks together: 5 + 3 = 8 passes. At 7 the second block overflows, and
  // at 4 the first block overflows on its own.
  EXPECT_ERROR(decode_block_list_payload(payload, 7), "Output exceeds decompression limit");
  EXPECT_ERROR(decode_block_list_payload(payload, 4), "Output exceeds decompression limit");
  // Under a limit of 0 a one-byte block is refused, but an empty block still fits.
  EXPECT_ERROR(decode_block_list_payload(block_list({stored_archive("x")}), 0), "Output exceeds decompression limit");
  EXPECT_EQ(decode_block_list_payload(block_list({stored_archive("")}), 0), "");
}

TEST(DecodeBlock, AcceptsEveryArchiveButABlockList) {
  EXPECT_EQ(decode_block(stored_archive("42", false)), "42");  // no checksum to check
  EXPECT_EQ(decode_block(stored_archive("42")), "42");
  EXPECT_EQ(decode_block(compress_best_archive("1\n-2\n")), "1\n-2\n");
  // Type 12 is refused as a block whether or not its high bit is set.
  for (unsigned first : {0x0Cu, 0x8Cu}) {
    EXPECT_ERROR(decode_block(bytes({first, 0})), "Nested block archive");
  }
}

TEST(DecodeBlock, RestoresAtMost64MiBAndNoMoreThanTheRoomLeft) {
  const std::string whole(kMaxBlockSize, '7');
  // With no room given, a block of exactly kMaxBlockSize bytes is restored in full.
  EXPECT_EQ(decode_block(stored_archive(whole)).size(), kMaxBlockSize);
  // A larger limit does not lift the block's own bound.
  EXPECT_ERROR(decode_block(stored_archive(whole + "7"), kMaxBlockSize * 4), "Output exceeds decompression limit");
  // The room is checked exactly: five stored bytes fail in a room of 4 and pass in a room of 5.
  EXPECT_ERROR(decode_block(stored_archive("12345"), 4), "Output exceeds decompression limit");
  EXPECT_EQ(decode_block(stored_archive("12345"), 5), "12345");
}

TEST(BlockRoom, IsTheSmallerOfTheLimitAnd64MiB) {
  // block_room(limit) is min(limit, kMaxBlockSize). For example, 10 gives 10, and both
  // kMaxBlockSize + 1 and 2^64 - 1 give kMaxBlockSize.
  EXPECT_EQ(block_room(0), 0u);
  EXPECT_EQ(block_room(10), 10u);
  EXPECT_EQ(block_room(kMaxBlockSize + 1), kMaxBlockSize);
  EXPECT_EQ(block_room(~0ull), kMaxBlockSize);
}

TEST(DecodeBlock, ANumberTooLongForARoomCutByTheLimitExceedsTheOutputLimit) {
  // 60 digits from 25 bytes: more bytes than a room of 20 holds.
  const std::string digits(60, '9');
  const std::string archive = test::make_archive(
      0x83, "b+" + encode_base94(BigInt::from_digits(digits, 10).to_bytes_be()), digits);
  // A room of 20 is short of the 60 digits, so the block fails, while a room of 60 holds them
  // exactly. Inside a block the failure carries the general limit message.
  EXPECT_ERROR(decode_block(archive, 20), "Output exceeds decompression limit");
  EXPECT_EQ(decode_block(archive, 60), digits);
  // Outside a block list the decoder's own words stand.
  EXPECT_ERROR(decode_archive(archive, 20), "Numeric payload exceeds decompression limit");
}

// Whether an installed road is taken, and that the trailing-data check still follows it.
unsigned g_road_calls = 0;
// Takes the place of the parallel road. It counts its calls, checks that it receives the installed
// worker count, and appends "b" per block, so its output can be told apart from the calling
// thread's "12".
void counting_road(ByteCursor& cursor, ByteBuffer& output, std::uint64_t, unsigned workers) {
  ++g_road_calls;
  EXPECT_EQ(workers, 3u);
  while (take_next_block(cursor)) append_block_output(output, "b", 10);
}

TEST(BlockListRoad, AnInstalledRoadDecodesWhenItHasTwoWorkersOrMore) {
  const std::string payload = block_list({stored_archive("1"), stored_archive("2")});
  set_block_list_road({counting_road, 1});
  // An installed road with a single worker is passed over: the calling thread decodes and the road
  // is never called.
  EXPECT_EQ(decode_block_list_payload(payload, 10), "12");
  EXPECT_EQ(g_road_calls, 0u);
  set_block_list_road({counting_road, 3});
  EXPECT_EQ(decode_block_list_payload(payload, 10), "bb");
  // The road consumes the blocks, and the caller still finds the trailing byte afterwards. This is
  // the second road call, so the count is 2.
  EXPECT_ERROR(decode_block_list_payload(payload + "x", 10), "Trailing data in block archive");
  EXPECT_EQ(g_road_calls, 2u);
  // An empty road puts the calling-thread decoder back, so later tests do not go through
  // counting_road.
  set_block_list_road({});
  EXPECT_EQ(decode_block_list_payload(payload, 10), "12");
}

}  // namespace
}  // namespace corvale
