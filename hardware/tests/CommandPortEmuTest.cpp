#include "hardware/CommandPortEmu.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<CommandPortEntry> Decode(const std::vector<uint16_t>& words) {
  CommandPortEmu port;
  int64_t t = 0;
  for (uint16_t w : words) {
    Output_CommandPortEmu(port, w, t);
    t += 5000;
  }
  return port.log;
}

// Strobed port word of a YMP5/YMP16 command: port bit and strobe set.
uint16_t Strobed(uint16_t command) {
  return static_cast<uint16_t>(command | 0x8000 | 0x4000);
}

}  // namespace

TEST(CommandPortEmu, TwoCachedCommandsOnAFourWordPort) {
  // The cache of two commands on every interface but the JVT21:
  // P, P AND BFFF, P, Q, Q AND BFFF, Q, 4000 hex.
  const uint16_t p = Strobed(0x1234);
  const uint16_t q = Strobed(0x2D10);
  const auto log = Decode({p, static_cast<uint16_t>(p & 0xBFFF), p, q, static_cast<uint16_t>(q & 0xBFFF), q, 0x4000});
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].command, 0x1234);
  EXPECT_TRUE(log[0].ympPort);
  EXPECT_EQ(log[0].word, p & 0xBFFF);
  EXPECT_EQ(log[1].command, 0x2D10);
  EXPECT_EQ(log[1].timeNs, 5 * 5000);
}

TEST(CommandPortEmu, TwoCachedCommandsOnTheSharedJvt21Word) {
  // e, P, P AND BFFF, P, Q, Q AND BFFF, Q, e AND FBFF, D with D the user's
  // word (bit 15 clear, bit 14 set, bit 10 cleared for a masked chip select).
  const uint16_t d = 0x4000 | 0x0023;
  const uint16_t e = d | 0x8000;
  const uint16_t p = Strobed(0x0501);
  const uint16_t q = Strobed(0x0742);
  const auto log = Decode({e, p, static_cast<uint16_t>(p & 0xBFFF), p, q, static_cast<uint16_t>(q & 0xBFFF), q,
                           static_cast<uint16_t>(e & 0xFBFF), d});
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].command, 0x0501);
  EXPECT_TRUE(log[0].chipSelect);  // bit 10 of the command word itself
  EXPECT_EQ(log[1].command, 0x0742);
  EXPECT_TRUE(log[1].ympPort);
}

TEST(CommandPortEmu, Ymp4PortCommand) {
  // w = (word AND 7FFF) OR 4000; w, w AND BFFF, w, D.
  const uint16_t w = (0x9ABC & 0x7FFF) | 0x4000;
  const auto log = Decode({w, static_cast<uint16_t>(w & 0xBFFF), w, 0x4000});
  ASSERT_EQ(log.size(), 1u);
  EXPECT_FALSE(log[0].ympPort);
  EXPECT_EQ(log[0].command, 0x1ABC);
}

TEST(CommandPortEmu, NoCommandWithoutACompleteStrobe) {
  // A line that starts low has not strobed; a low that never returns to high
  // is still open.
  EXPECT_TRUE(Decode({0x0000, 0x4000}).empty());
  EXPECT_TRUE(Decode({0x4000, 0x8123}).empty());
  EXPECT_EQ(Decode({0x0000, 0x4000, 0x0001, 0x4000}).size(), 1u);
}
