/*
 * Tests the growable byte buffer: growth that keeps written bytes, shrinking its capacity,
 * adopting a std::string's storage without copying and handing it back, and a process-wide hook
 * told about each large block.
 */
#include "core/byte_buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>

namespace corvale {
namespace {

TEST(ByteBuffer, GrowingKeepsTheBytesWritten) {
  ByteBuffer b;
  std::string expected;
  // Many small steps, then one large one past any doubling.
  for (int i = 0; i < 1000; ++i) {
    // Each step grows the size first, then fills the new tail through data(), so earlier bytes
    // must survive every reallocation.
    const std::size_t at = b.size();
    b.resize(at + 3);
    std::memcpy(b.data() + at, "abc", 3);
    expected += "abc";
  }
  const std::size_t at = b.size();
  b.resize(at + (1u << 20));
  std::memset(b.data() + at, 'z', 1u << 20);
  expected.append(1u << 20, 'z');
  EXPECT_TRUE(b == expected);
  b.resize(5);
  EXPECT_EQ(b.view(), "abcab");
  // Giving back the room keeps the bytes, and the buffer still grows from there.
  b.shrink_to_fit();
  EXPECT_EQ(b.capacity(), 5u);
  EXPECT_EQ(b.view(), "abcab");
  b.resize(7);
  std::memcpy(b.data() + 5, "cd", 2);
  EXPECT_EQ(b.view(), "abcabcd");
}

TEST(ByteBuffer, TakesOverAStringAndHandsItBack) {
  std::string text(1000, 'q');
  const char* bytes = text.data();
  ByteBuffer b(std::move(text));
  // Equal pointers show the string's own storage was adopted rather than copied; the same check on
  // back shows it returned intact.
  EXPECT_EQ(b.data(), bytes);
  ByteBuffer moved(std::move(b));
  EXPECT_TRUE(b.empty());
  const std::string back = std::move(moved);
  EXPECT_EQ(back.data(), bytes);

  // Growing a taken-over string moves its bytes into the buffer's own block.
  ByteBuffer grown(std::string("12345"));
  grown.resize(7);
  std::memcpy(grown.data() + 5, "67", 2);
  EXPECT_EQ(grown.view(), "1234567");
  EXPECT_EQ(static_cast<std::string>(grown), "1234567");
}

struct AdvisedBlock {
  void* block = nullptr;
  std::size_t size = 0;
  int calls = 0;
};
AdvisedBlock g_advised;

TEST(ByteBuffer, AdvisesOnlyLargeBlocksAndEachTimeOneMoves) {
  // The record is global because the hook is a lambda without captures.
  g_advised = {};
  set_large_block_advice([](void* block, std::size_t size) noexcept {
    g_advised.block = block;
    g_advised.size = size;
    ++g_advised.calls;
  });
  // One byte below kLargeBlockBytes draws no advice; reaching it draws one call, and tripling the
  // size moves the block, drawing a second call with the new address and capacity.
  ByteBuffer b(kLargeBlockBytes - 1);
  EXPECT_EQ(g_advised.calls, 0);
  b.resize(kLargeBlockBytes);
  EXPECT_EQ(g_advised.calls, 1);
  b.resize(3 * kLargeBlockBytes);
  EXPECT_EQ(g_advised.calls, 2);
  EXPECT_EQ(g_advised.block, b.data());
  EXPECT_EQ(g_advised.size, b.capacity());
  // Clears the process-wide hook so later tests run without it.
  set_large_block_advice(nullptr);
}

}  // namespace
}  // namespace corvale
