/*
 * Checks the YMP400 command builders. Each test passes a position, mode pair or value to a builder
 * that writes one text line into a caller's 64-char buffer, then compares that line, or the false
 * result for a refused input, with the expected text. The decoders that map a reported value back
 * to a list position are checked at a step's edges, as 199.9 giving 0 and 200.0 giving 1.
 */
#include "amplifier/Ymp400Commands.h"

#include <gtest/gtest.h>

#include <string>

namespace ymp400commandstest {
namespace {

// The boolean result is dropped, so a refused position shows up only as an empty string, because
// the buffer starts zeroed.
std::string Gain(int32_t position) {
  char line[64] = {};
  GainCommand_Ymp400Commands(position, line);
  return line;
}

TEST(Ymp400Commands, GainLines) {
  EXPECT_EQ(Gain(0), "set_gain 0.005");
  EXPECT_EQ(Gain(1), "set_gain 0.010");
  EXPECT_EQ(Gain(8), "set_gain 1.0");
  EXPECT_EQ(Gain(12), "set_gain 20.0");
  EXPECT_EQ(Gain(18), "set_gain 1000");
  EXPECT_EQ(Gain(19), "set_gain 2000");
}

// A separator or a position outside the list sends nothing rather than the
// highest gain.
TEST(Ymp400Commands, NoGainLineForSeparatorsOrOutside) {
  // The buffer is seeded with "x" so that the empty result proves the builder clears the line on
  // refusal rather than leaving it as it was.
  for (int32_t position : {6, 13, -1, 20, 255}) {
    SCOPED_TRACE(position);
    char line[64] = "x";
    EXPECT_FALSE(GainCommand_Ymp400Commands(position, line));
    EXPECT_STREQ(line, "");
  }
}

TEST(Ymp400Commands, FilterAndModeLines) {
  char line[64] = {};
  // 2999.6 comes out as 3000, so the value is rounded to an integer, not cut off.
  FilterCommand_Ymp400Commands(2999.6, line);
  EXPECT_STREQ(line, "set_filter 3000");
  EXPECT_TRUE(AmplModeCommand_Ymp400Commands(5, line));
  EXPECT_STREQ(line, "set_mode lfvc3");
  EXPECT_FALSE(AmplModeCommand_Ymp400Commands(7, line));
  EXPECT_FALSE(LfvcModeCommand_Ymp400Commands(3, 4, line));
  EXPECT_TRUE(LfvcModeCommand_Ymp400Commands(4, 0, line));
  EXPECT_STREQ(line, "set_mode cc");
  EXPECT_TRUE(ModeCommand_Ymp400Commands(4, 2, line));
  EXPECT_STREQ(line, "set_mode lfvc100");
  EXPECT_TRUE(ModeCommand_Ymp400Commands(1, 2, line));
  EXPECT_STREQ(line, "set_mode vc");
  EXPECT_FALSE(ModeCommand_Ymp400Commands(5, 2, line));
}

TEST(Ymp400Commands, ListLines) {
  char line[64] = {};
  ExtStimCommand_Ymp400Commands(2, true, line);
  EXPECT_STREQ(line, "set_extstim 20e-6");
  ExtStimCommand_Ymp400Commands(0, true, line);
  EXPECT_STREQ(line, "set_extstim off");
  ExtStimCommand_Ymp400Commands(1, false, line);
  EXPECT_STREQ(line, "set_extstim 20e-6");
  ExtStimCommand_Ymp400Commands(7, false, line);
  EXPECT_STREQ(line, "set_extstim 2e-6");
  CSlowRangeCommand_Ymp400Commands(3, line);
  EXPECT_STREQ(line, "set_cslowrange 1000e-12");
  CSlowRangeCommand_Ymp400Commands(9, line);
  EXPECT_STREQ(line, "set_cslowrange 0");
  RsRangeCommand_Ymp400Commands(2, line);
  EXPECT_STREQ(line, "set_rsrange 10e-6");
}

// With no space in the line, find gives npos, and npos + 1 wraps to 0, so the whole line is
// parsed.
double ValueOf(const char* line) {
  const std::string text(line);
  return std::stod(text.substr(text.find(' ') + 1));
}

TEST(Ymp400Commands, RealLinesInENotation) {
  char line[64] = {};
  IHoldCommand_Ymp400Commands(0.5, line);
  EXPECT_EQ(std::string(line).rfind("set_ihold ", 0), 0u) << line;
  // 0.5 goes out as 5e-10, a factor of 1e-9, and in exponent form with a capital E.
  EXPECT_NE(std::string(line).find('E'), std::string::npos) << line;
  EXPECT_NEAR(ValueOf(line), 5e-10, 1e-14);
  RsCompCommand_Ymp400Commands(0.8, line);
  EXPECT_NEAR(ValueOf(line), 80.0, 1e-3);
}

TEST(Ymp400Commands, PositionsOfReportedValues) {
  EXPECT_EQ(DecodeFilter_Ymp400Commands(199.9), 0);
  EXPECT_EQ(DecodeFilter_Ymp400Commands(200.0), 1);
  EXPECT_EQ(DecodeFilter_Ymp400Commands(50000.0), 10);
  EXPECT_EQ(CSlowRangePosition_Ymp400Commands(1e-12), 1);
  EXPECT_EQ(RsRangePosition_Ymp400Commands(5e-5), 2);
  EXPECT_DOUBLE_EQ(CCStimScale_Ymp400Commands(0.2), 1e-8);
  EXPECT_DOUBLE_EQ(CCStimScale_Ymp400Commands(0.5), 1e-10);
}

}  // namespace
}  // namespace ymp400commandstest
