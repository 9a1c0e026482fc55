/*
 * Tests the chirp settings in their two stored forms. One is the fixed-size binary record written
 * by Encode_ChirpSettings and read back by Decode_ChirpSettings. The other is the key-per-line
 * text written and read by ProcessSettings_Chirp through a text-file image. The tests rely on
 * InitModules_Chirp to put the global ChirpSettings_Chirp back to its defaults; SetUp calls it,
 * and the repair test calls it again before every read. Round trips in both forms must reproduce
 * the same bytes or the same text.
 */
#include "measure/ChirpSettings.h"
#include "settings/TextFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Notebook sink installed in SetUp; it drops every message, so reading and writing print nothing.
void Silent(StrRef, bool) {}

// Serializes the current ChirpSettings_Chirp: the image is prepared with true, the settings are
// processed into it, and its bytes become the returned text.
std::string Write() {
  TextImage_TextFile image;
  InitVariables_TextFile(image, true);
  EXPECT_TRUE(ProcessSettings_Chirp(true));
  return image.bytes;
}

// Loads the text into a fresh image prepared with false and returns whether ProcessSettings_Chirp
// accepted it.
bool Read(const std::string& text) {
  TextImage_TextFile image;
  image.bytes = text;
  InitVariables_TextFile(image, false);
  return ProcessSettings_Chirp(false);
}

// Returns the first word of each line. A line with no space yields the whole line, since find
// gives npos, and an empty line yields an empty key.
std::vector<std::string> Keys(const std::string& text) {
  std::vector<std::string> keys;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) keys.push_back(line.substr(0, line.find(' ')));
  return keys;
}

// Assembles eight little-endian bytes from `at` into a double. The loop starts at the highest
// byte, so byte at+7 ends in the top bits, and memcpy reinterprets the bits without pointer
// aliasing.
double RealAt(const uint8_t* bytes, int32_t at) {
  uint64_t bits = 0;
  for (int32_t i = 7; i >= 0; --i) bits = bits << 8 | bytes[at + i];
  double value = 0;
  std::memcpy(&value, &bits, 8);
  return value;
}

// Reads four little-endian bytes as a signed int; for example, bytes FF FF FF FF give -1 through
// the cast.
int32_t IntAt(const uint8_t* bytes, int32_t at) {
  return static_cast<int32_t>(uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
                              uint32_t(bytes[at + 3]) << 24);
}

class ChirpSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallNotebook_TextFile(Silent);
    InitModules_Chirp();
  }
};

TEST_F(ChirpSettingsTest, TheStoredRecordHasItsDefaultsAtTheirOffsets) {
  // Five fields are moved off their defaults so the record shows each kind of field changed: two
  // ints, the input byte, one create flag and the compression flag.
  ChirpSettings_Chirp.correctionMode = 3;
  ChirpSettings_Chirp.parentTrace = -1;
  ChirpSettings_Chirp.inputSource = 1;
  ChirpSettings_Chirp.create[1] = true;
  ChirpSettings_Chirp.logCompression = true;
  uint8_t bytes[kBytes_ChirpSettings];
  // Prefilled so that any byte the encoder left unwritten would fail the value checks below.
  std::memset(bytes, 0xEE, sizeof bytes);
  Encode_ChirpSettings(ChirpSettings_Chirp, bytes);
  // The first 16 bytes hold the identifier padded with zeros.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), 16), std::string("Chirp_v1\0\0\0\0\0\0\0\0", 16));
  // Nine reals, eight bytes each, fill offsets 16 through 87 with their defaults, since none of
  // them was changed above.
  const struct {
    int32_t at;
    double value;
  } reals[] = {{16, 10000.0}, {24, 1.0}, {32, 180.0}, {40, 1.0}, {48, 1.0},
               {56, 1.0},     {64, 1.0}, {72, 1.0},   {80, 1.4}};
  for (const auto& r : reals) EXPECT_EQ(RealAt(bytes, r.at), r.value) << r.at;
  // Two four-byte ints follow at 88 and 92, then single bytes from 96.
  EXPECT_EQ(IntAt(bytes, 88), 3);
  EXPECT_EQ(IntAt(bytes, 92), -1);
  EXPECT_EQ(bytes[96], 1);
  // The eight create flags occupy 97 to 104, so create[1] lands at 98.
  for (int32_t i = 97; i <= 104; ++i) EXPECT_EQ(bytes[i], i == 98 ? 1 : 0) << i;
  EXPECT_EQ(bytes[105], 0);
  EXPECT_EQ(bytes[106], 0);
  EXPECT_EQ(bytes[107], 1);

  // Decoding and re-encoding must give the identical record, so every encoded byte survives
  // Decode_ChirpSettings.
  ChirpSettings back{};
  Decode_ChirpSettings(bytes, back);
  uint8_t again[kBytes_ChirpSettings];
  Encode_ChirpSettings(back, again);
  EXPECT_EQ(std::memcmp(bytes, again, sizeof bytes), 0);
}

TEST_F(ChirpSettingsTest, KeysAreWrittenInTheirOrderWithTheIdentifierAndReadBack) {
  // The identifier field is set to something else, yet the written text is still expected to carry
  // Chirp_v1.
  std::memcpy(ChirpSettings_Chirp.id, "Older", 6);
  const std::string text = Write();
  // The text order is fixed: identifier, the two modes, the seven Y ranges, the eight create
  // flags, the reference element, log compression and the parent trace.
  const std::vector<std::string> expected = {
      "Chirp_ID",           "Chirp_CorrectionMode", "Chirp_InputSource",        "Chirp_YRangeAdmitY",
      "Chirp_YRangePhase",  "Chirp_YRangeRealY",    "Chirp_YRangeImagY",        "Chirp_YRangeRealZ",
      "Chirp_YRangeImagZ",  "Chirp_YRangeImpZ",     "Chirp_CreateAvg",          "Chirp_CreateAdmitY",
      "Chirp_CreatePhase",  "Chirp_CreateRealY",    "Chirp_CreateImagY",        "Chirp_CreateRealZ",
      "Chirp_CreateImagZ",  "Chirp_CreateImpZ",     "Chirp_RefElementResistor", "Chirp_RefElementCorrection",
      "Chirp_RefElementUseRes", "Chirp_LogCompression", "Chirp_LogCompFactor",  "Chirp_ParentTrace"};
  EXPECT_EQ(Keys(text), expected);
  EXPECT_NE(text.find("Chirp_v1"), std::string::npos) << text;

  ChirpSettings_Chirp.yRangePhase = 90.0;
  ChirpSettings_Chirp.create[7] = true;
  ChirpSettings_Chirp.refResistor = 5e6;
  ChirpSettings_Chirp.parentTrace = 2;
  const std::string changed = Write();
  // Reset to defaults before reading, so the checks below prove the values came from the text.
  InitModules_Chirp();
  ASSERT_TRUE(Read(changed));
  EXPECT_EQ(ChirpSettings_Chirp.yRangePhase, 90.0);
  EXPECT_TRUE(ChirpSettings_Chirp.create[7]);
  EXPECT_EQ(ChirpSettings_Chirp.refResistor, 5e6);
  EXPECT_EQ(ChirpSettings_Chirp.parentTrace, 2);
  // Writing again after the read must reproduce the text exactly.
  EXPECT_EQ(Write(), changed);

  // A key missing from the file leaves its field as it was.
  ChirpSettings_Chirp.yRangeImpZ = 7.0;
  // A text holding a single key still reads as a success.
  ASSERT_TRUE(Read("Chirp_YRangePhase 45.0\n"));
  EXPECT_EQ(ChirpSettings_Chirp.yRangePhase, 45.0);
  EXPECT_EQ(ChirpSettings_Chirp.yRangeImpZ, 7.0);
}

// A loaded value that would stall or mislead the computation is repaired.
TEST_F(ChirpSettingsTest, LoadedValuesThatCannotBeUsedAreRepaired) {
  // Used below to show that non-finite values are repaired as well.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The cases spell out the repair rules. The log factor is kept from 1.0 to 2.0, raised to 2.0
  // below 1, and reset to its 1.4 default above 2. A zero resistor goes back to 10000 while a
  // negative one stays. A zero phase range goes to 180, a negative range to 1.0, and a tiny
  // positive range is kept.
  const struct {
    const char* line;
    // A pointer-to-member lets one loop read and check a different double field in each case.
    double ChirpSettings::*field;
    double expected;
  } reals[] = {
      {"Chirp_LogCompFactor 1.0", &ChirpSettings::logCompFactor, 1.0},
      {"Chirp_LogCompFactor 0.99", &ChirpSettings::logCompFactor, 2.0},
      {"Chirp_LogCompFactor 2.0", &ChirpSettings::logCompFactor, 2.0},
      {"Chirp_LogCompFactor 0.5", &ChirpSettings::logCompFactor, 2.0},
      {"Chirp_LogCompFactor 1.7", &ChirpSettings::logCompFactor, 1.7},
      {"Chirp_LogCompFactor 9.0", &ChirpSettings::logCompFactor, 1.4},
      {"Chirp_RefElementResistor 0.0", &ChirpSettings::refResistor, 10000.0},
      {"Chirp_RefElementResistor -2000.0", &ChirpSettings::refResistor, -2000.0},
      {"Chirp_YRangePhase 0.0", &ChirpSettings::yRangePhase, 180.0},
      {"Chirp_YRangeRealZ -1.0", &ChirpSettings::yRangeRealZ, 1.0},
      {"Chirp_YRangeImagY 2e-9", &ChirpSettings::yRangeImagY, 2e-9},
  };
  for (const auto& r : reals) {
    // Reset each time, so one case's repaired value cannot become the next case's starting point.
    InitModules_Chirp();
    ASSERT_TRUE(Read(std::string(r.line) + "\n")) << r.line;
    EXPECT_EQ(ChirpSettings_Chirp.*r.field, r.expected) << r.line;
  }
  // A parent trace below -1 becomes -1, and a negative correction mode becomes 0.
  const struct {
    const char* line;
    int32_t ChirpSettings::*field;
    int32_t expected;
  } ints[] = {{"Chirp_ParentTrace -5", &ChirpSettings::parentTrace, -1},
              {"Chirp_ParentTrace -1", &ChirpSettings::parentTrace, -1},
              {"Chirp_CorrectionMode -3", &ChirpSettings::correctionMode, 0}};
  for (const auto& r : ints) {
    InitModules_Chirp();
    ASSERT_TRUE(Read(std::string(r.line) + "\n")) << r.line;
    EXPECT_EQ(ChirpSettings_Chirp.*r.field, r.expected) << r.line;
  }
  InitModules_Chirp();
  // An input source out of range is put back to 0.
  ASSERT_TRUE(Read("Chirp_InputSource 7\n"));
  EXPECT_EQ(ChirpSettings_Chirp.inputSource, 0);

  // Repair_ChirpSettings returns how many fields it changed: none for the defaults, and two after
  // two NaNs, each replaced by its default.
  ChirpSettings s;
  Reset_ChirpSettings(s);
  EXPECT_EQ(Repair_ChirpSettings(s), 0) << "the defaults need nothing";
  s.logCompFactor = nan;
  s.yRangeAdmitY = nan;
  EXPECT_EQ(Repair_ChirpSettings(s), 2);
  EXPECT_EQ(s.logCompFactor, 1.4);
  EXPECT_EQ(s.yRangeAdmitY, 1.0);
}

}  // namespace
