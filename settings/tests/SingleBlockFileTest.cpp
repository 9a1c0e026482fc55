/*
 * Tests the header of a single-block file. MakeHeader_SingleBlockFile writes a 282-byte header in
 * front of a data block, and CheckHeader_SingleBlockFile reads it back: it returns a numeric code
 * and fills in the date, the sizes, the caller and the byte order. The GLP globals Check_GLP,
 * Enforce_GLP and CalibExpiry_GLP decide whether the byte sum and the calibration date are
 * enforced. An installable clock lets the expiry tests choose the current time. InitModule_GLP
 * runs before and after each test, and TearDown removes the test clock.
 */
#include "settings/SingleBlockFile.h"

#include "base/RealTime.h"
#include "base/Strings.h"
#include "settings/GLP.h"
#include "settings/tests/SetupTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

using namespace setup_test;

namespace {

class SingleBlockFileTest : public ::testing::Test {
 protected:
  void SetUp() override { InitModule_GLP(); }
  void TearDown() override {
    InitModule_GLP();
    InstallClock_GLP(nullptr);
  }

  // A scale file: header and 2048 bytes of data.
  static std::vector<uint8_t> ScaleFile() {
    // The header takes the first 282 bytes. Each data byte is i*13 cut to one byte, so the block
    // is not uniform and flipping one byte changes the sum.
    std::vector<uint8_t> file(282 + 2048);
    for (int32_t i = 282; i < static_cast<int32_t>(file.size()); ++i) file[i] = static_cast<uint8_t>(i * 13);
    // Arguments are the name, the buffer, a data size of 2048, a total size of 2330 and a final 0,
    // which CheckCodes later reads back as the caller.
    MakeHeader_SingleBlockFile("YMP5-Scale", file.data(), 2048, static_cast<int32_t>(file.size()), 0);
    return file;
  }

  // The defaults of 99 for caller and true for swapped let the tests see that the check overwrites
  // both fields.
  int32_t Check(const std::vector<uint8_t>& file, const char* name = "YMP5-Scale") {
    return CheckHeader_SingleBlockFile(file.data(), static_cast<int32_t>(file.size()), StrRef::FromC(name), date,
                                       headerSize, dataSize, caller, swapped);
  }

  char date[16] = "";
  int32_t headerSize = 0;
  int32_t dataSize = 0;
  uint16_t caller = 99;
  bool swapped = true;
};

TEST_F(SingleBlockFileTest, HeaderLayout) {
  const std::vector<uint8_t> file = ScaleFile();
  // As the test reads it, the layout is: the name padded with NULs to 18 bytes, a 16-bit
  // little-endian 203 at byte 18, 32-bit fields at 22 and 26 (only their low two bytes are checked
  // here), zeros from byte 42 to 275, and a 32-bit little-endian byte sum at 276.
  EXPECT_EQ(std::memcmp(file.data(), "YMP5-Scale\0\0\0\0\0\0\0\0", 18), 0);
  EXPECT_EQ(file[18] | file[19] << 8, 203);
  EXPECT_EQ(file[22] | file[23] << 8, 282);
  EXPECT_EQ(file[26] | file[27] << 8, 2048);
  EXPECT_EQ(file[32], '-');
  EXPECT_EQ(file[36], '-');
  EXPECT_TRUE(std::all_of(file.begin() + 42, file.begin() + 276, [](uint8_t b) { return b == 0; }));
  uint32_t sum = 0;
  // The sum runs over the whole file, data included, and skips only its own four bytes. Unsigned
  // addition wraps.
  for (std::size_t i = 0; i < file.size(); ++i) sum += (i >= 276 && i < 280) ? 0 : file[i];
  const uint32_t stored = file[276] | file[277] << 8 | file[278] << 16 | static_cast<uint32_t>(file[279]) << 24;
  EXPECT_EQ(stored, sum);
  // ComputeChecksum_3 gives the same answer twice over the same 282 bytes.
  EXPECT_EQ(ComputeChecksum_3(file.data(), 282), ComputeChecksum_3(file.data(), 282));
}

TEST_F(SingleBlockFileTest, CheckCodes) {
  std::vector<uint8_t> file = ScaleFile();
  Check_GLP = true;
  // With Check_GLP on, a fresh file yields code 0, and the stored date text is 11 characters long.
  EXPECT_EQ(Check(file), 0);
  EXPECT_EQ(headerSize, 282);
  EXPECT_EQ(dataSize, 2048);
  EXPECT_EQ(caller, 0);
  EXPECT_FALSE(swapped);
  EXPECT_EQ(std::strlen(date), 11u);

  // Code 3 means another name and code 2 means a size mismatch. The last call shows that the size
  // code wins even when the name is also wrong.
  EXPECT_EQ(Check(file, "YMP5-CFast"), 3);
  std::vector<uint8_t> shorter(file.begin(), file.end() - 1);
  EXPECT_EQ(Check(shorter), 2);
  EXPECT_EQ(Check(shorter, "other"), 2);

  // A damaged data byte: refused only while checking.
  file[400] ^= 0x40;
  const std::vector<uint8_t> copy = file;
  EXPECT_EQ(Check(file), 4);
  EXPECT_EQ(file, copy);  // the check leaves the caller's block alone
  // Code 4 marks the bad sum. With Check_GLP off the sum is ignored, but Enforce_GLP alone brings
  // the refusal back.
  Check_GLP = false;
  EXPECT_EQ(Check(file), 0);
  Enforce_GLP = true;
  EXPECT_EQ(Check(file), 4);

  // Version 202 files had no checksum.
  Enforce_GLP = false;
  Check_GLP = true;
  // Lowering the version byte from 203 to 202 is enough to make the same damaged file pass.
  file[18] = 202;
  EXPECT_EQ(Check(file), 0);
}

TEST_F(SingleBlockFileTest, OtherByteOrderIsSwapped) {
  std::vector<uint8_t> file = ScaleFile();
  // These lines rewrite the header in the other byte order: the two 16-bit fields at 18 and 20
  // have their bytes swapped, and the 32-bit fields at 22, 26 and 276 are reversed. Moving bytes
  // around does not change their sum, so only the stored sum has to be read in the other order.
  for (int32_t at : {18, 20}) std::swap(file[at], file[at + 1]);
  for (int32_t at : {22, 26, 276}) std::reverse(file.begin() + at, file.begin() + at + 4);
  EXPECT_EQ(file[18], 0);
  EXPECT_EQ(file[19], 203);
  Check_GLP = true;
  EXPECT_EQ(Check(file), 0);
  EXPECT_TRUE(swapped);
  EXPECT_EQ(headerSize, 282);
  EXPECT_EQ(dataSize, 2048);
}

// Test clock handed to InstallClock_GLP; each case sets g_now before the check.
double g_now = 0.0;
double Now() { return g_now; }

TEST_F(SingleBlockFileTest, CalibrationExpiry) {
  InstallClock_GLP(Now);
  const double dated = FromDate_RealTime("05-Dec-2025");
  ASSERT_GT(dated, 0.0);
  struct Case {
    const char* date;
    double now;
    double expiry;
    bool valid;
  };
  // Expiry counts in days, so a date exactly 366 days old is valid and one second older is not. A
  // one-digit day fails while an expiry applies and passes with expiry 0; either way the check
  // clears that text, as the loop's last expectation shows. An empty date never passes.
  const Case kCases[] = {
      {"05-Dec-2025", dated + 366 * 86400.0, 366, true},
      {"05-Dec-2025", dated + 366 * 86400.0 + 1, 366, false},
      {"05-Dec-2025", dated + 10 * 86400.0, 366, true},
      {"5-Dec-2025", dated, 366, false},
      {"5-Dec-2025", dated, 0, true},
      {"", dated, 366, false},
  };
  for (const Case& c : kCases) {
    g_now = c.now;
    CalibExpiry_GLP = c.expiry;
    char text[16];
    Assign_Strings(text, StrRef::FromC(c.date));
    double age = 0.0;
    EXPECT_EQ(CheckExpiration_GLP(text, age), c.valid) << c.date << " " << c.now - dated;
    if (c.date[0] == '5') {
      EXPECT_STREQ(text, "");
    }
  }
  // At exactly 366 days, the reported age lands just below 366, between 365.999 and 366.
  g_now = dated + 366 * 86400.0;
  char text[16] = "05-Dec-2025";
  double age = 0.0;
  CheckExpiration_GLP(text, age);
  EXPECT_LT(age, 366.0);
  EXPECT_GT(age, 365.999);
}

TEST_F(SingleBlockFileTest, ExpiredCalibrationRefusedWhenEnforcing) {
  std::vector<uint8_t> file = ScaleFile();
  InstallClock_GLP(Now);
  // The file is made before the test clock is installed. Moving the clock 400 days past real time
  // makes its date too old, which gives code 5 while enforcing.
  g_now = GetTime_RealTime() + 400 * 86400.0;
  Enforce_GLP = true;
  EXPECT_EQ(Check(file), 5);
  // An expiry of 0 turns the age test off, so the same file passes even while enforcing.
  CalibExpiry_GLP = 0;
  EXPECT_EQ(Check(file), 0);
}

// An independent reader agrees with the header's fields and byte sum.
TEST_F(SingleBlockFileTest, PythonReaderAgrees) {
  const std::vector<uint8_t> file = ScaleFile();
  char pattern[] = "/tmp/qb-block-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string path = std::string(pattern) + "/scale.bin";
  WriteWhole(path, std::string(file.begin(), file.end()));
  // The script receives the mode, the file path, the expected name and the data size; an exit
  // status of zero means it agrees. QB_SOURCE_DIR has to come from the build.
  const std::string command = std::string("/usr/bin/python3 ") + QB_SOURCE_DIR +
                              "/settings/tests/check_set_file.py block " + path + " YMP5-Scale 2048";
  EXPECT_EQ(std::system(command.c_str()), 0);
  std::filesystem::remove_all(pattern);
}

}  // namespace
