// The EEPROM images of the calibration record and the descriptor: defaults,
// the byte sum, the empty flag, a foreign marker, the other byte order, and
// the independent script recomputing the sum.
#include "kelo/tests/KeBlocksSupport.h"

#include "kelo/KeEEPROM.h"
#include "kelo/KeScale.h"
#include "settings/GLP.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using ketest::Num;

// Encodes and decodes the calibration record and the amplifier descriptor as EEPROM images, and
// has the independent block script read them.
class KeEEPROMTest : public ::testing::Test {
 protected:
  // Enforcement is switched off because with it on the sample's calibration date is refused as
  // expired, which the last test shows.
  void SetUp() override {
    InitModule_KeScale();
    Enforce_GLP = false;
  }
  // Runs the module's initialisation again so a test's changes to the scale module do not reach
  // the next test.
  void TearDown() override { InitModule_KeScale(); }

  // A default record with a few fields moved off their defaults, so a round trip or a script read
  // can tell a decoded value from a default one; one entry sits in the second row of the
  // cell-current filter table.
  static KeScale Sample() {
    KeScale s;
    SetDefaults_KeScale(s);
    std::strcpy(s.SerialNumber, "440123");
    std::strcpy(s.CalibrationDate, "01-Jan-1999");
    s.VcelOffsetDacGain = 0.98;
    s.IcelFilterUnits[1][21] = 77;
    s.TestDacGain = 1.01;
    s.CompCtrlTauIntercept = 0.25;
    return s;
  }
  // VersionLetter is left unset here, so the descriptor test can see which letter the decoder
  // supplies.
  static KeAmplDescr SampleDescr() {
    KeAmplDescr d;
    std::strcpy(d.Marker, "EEPROM_Kelo");
    std::strcpy(d.SerialNumber, "440123");
    d.Version = 1;
    d.StimDac = 2;
    d.IcelAdc = 5;
    d.CelShuntResistor = 47000;
    d.InputResCompFactor = 25.5;
    return d;
  }
};

// Spot checks of SetDefaults_KeScale: the three lowest cell-current gains have zero units and zero
// gain, while the higher entries and the filter tables hold fixed values.
TEST_F(KeEEPROMTest, DefaultsLeaveTheLowGainsEmpty) {
  SetDefaults_KeScale();
  const KeScale& s = Scale_KeScale;
  EXPECT_STREQ(s.Marker, "Ke_v9");
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(s.IcelGainUnits[i], 0);
    EXPECT_EQ(s.IcelGains[i], 0);
  }
  EXPECT_EQ(s.IcelGainUnits[6], 26);
  // The highest gain entry is 1000 times the 51000 ohm current command resistance checked below.
  EXPECT_EQ(s.IcelGains[9], 1000 * 51000.0);
  EXPECT_EQ(s.StimFilterTauUnits[3], 123);
  EXPECT_EQ(s.StimFilterTau[10], 3e-3);
  EXPECT_EQ(s.CurrentCommandResistance, 51000);
  EXPECT_EQ(s.IcelFilterSlope[1], 0.01450862885651452);
}

TEST_F(KeEEPROMTest, ScaleImageRoundTripsAndScriptAgrees) {
  KeScale s = Sample();
  uint8_t image[kScaleImage_KeEEPROM];
  ScaleToImage_KeEEPROM(s, image);
  // The encoder writes into the record it is given: it sets the byte-order flag and stores the
  // computed sum there.
  EXPECT_TRUE(s.ByteOrder);
  EXPECT_NE(s.Checksum, 0u);
  // Gap bytes inside the layout must stay zero.
  const int32_t zero[] = {39, 284, 285, 286};
  for (const int32_t i : zero) EXPECT_EQ(image[i], 0) << i;
  // Everything from byte 1294 to the end of the image is padding and must be zero.
  for (int32_t i = 1294; i < kScaleImage_KeEEPROM; ++i) ASSERT_EQ(image[i], 0) << i;
  KeScale back;
  char message[128] = {};
  ASSERT_TRUE(ImageToScale_KeEEPROM(image, back, message)) << message;
  EXPECT_EQ(back.Checksum, s.Checksum);
  EXPECT_EQ(back.IcelFilterUnits[1][21], 77);
  EXPECT_EQ(back.CompCtrlTauIntercept, 0.25);
  EXPECT_STREQ(back.CalibrationDate, "01-Jan-1999");

  ketest::TempFolder folder;
  const std::string path = folder.File("scale.bin");
  ketest::WriteBytes(path, image, sizeof image);
  // The script parses the same bytes on its own; SumOk "1" means its recomputed byte sum matches
  // the stored one.
  const auto f = ketest::ScriptRead("scale", path);
  EXPECT_EQ(f.at("SumOk"), "1");
  EXPECT_EQ(Num(f, "Checksum"), s.Checksum);
  EXPECT_EQ(f.at("Marker"), "Ke_v9");
  EXPECT_EQ(Num(f, "VcelOffsetDacGain"), 0.98);
  EXPECT_EQ(Num(f, "IcelGains3"), 510000);
  EXPECT_EQ(Num(f, "StimFilterTauUnits10"), 4);
  EXPECT_EQ(Num(f, "TestDacGain"), 1.01);
  EXPECT_EQ(Num(f, "IcelFilterSplit"), 10);
}

TEST_F(KeEEPROMTest, DescriptorImageScriptAgreesAndLetterDefaults) {
  KeAmplDescr d = SampleDescr();
  uint8_t image[kDescrImage_KeEEPROM];
  AmplDescrToImage_KeEEPROM(d, image);
  // The descriptor layout ends at byte 108; the rest of the image is zero.
  for (int32_t i = 108; i < kDescrImage_KeEEPROM; ++i) ASSERT_EQ(image[i], 0) << i;
  ketest::TempFolder folder;
  const std::string path = folder.File("descr.bin");
  ketest::WriteBytes(path, image, sizeof image);
  const auto f = ketest::ScriptRead("descr", path);
  EXPECT_EQ(f.at("SumOk"), "1");
  EXPECT_EQ(f.at("Marker"), "EEPROM_Kelo");
  EXPECT_EQ(Num(f, "Version"), 1);
  EXPECT_EQ(Num(f, "CelShuntResistor"), 47000);
  EXPECT_EQ(Num(f, "InputResCompFactor"), 25.5);
  KeAmplDescr back;
  char message[128] = {};
  ASSERT_TRUE(ImageToAmplDescr_KeEEPROM(image, back, message)) << message;
  // The decoder gives the version letter 'A' when the image carries none.
  EXPECT_EQ(back.VersionLetter, 'A');
  EXPECT_EQ(back.CelShuntResistor, 47000);
}

// The script writes a big-endian scale image; the decoder must accept that order and give the same
// values as a host-order image.
TEST_F(KeEEPROMTest, BigEndianScaleLoadsEqual) {
  ketest::TempFolder folder;
  const std::vector<uint8_t> big = ketest::ScriptBig("bigscale", folder.File("big.bin"));
  ASSERT_EQ(big.size(), static_cast<size_t>(kScaleImage_KeEEPROM));
  KeScale s;
  char message[128] = {};
  ASSERT_TRUE(ImageToScale_KeEEPROM(big.data(), s, message)) << message;
  EXPECT_STREQ(s.SerialNumber, "440123");
  EXPECT_EQ(s.InterfaceKind, 3);
  EXPECT_EQ(s.VcelOffsetDacGain, 0.98);
  EXPECT_EQ(s.IcelGains[3], 510000);
  EXPECT_EQ(s.IcelGainUnits[3], 255);
  EXPECT_EQ(s.VpelFilterGain, 99.5);
  EXPECT_EQ(s.StimFilterTauUnits[10], 4);
  EXPECT_EQ(s.VpelZeroCorrection, -0.002);
  EXPECT_EQ(s.TestDacGain, 1.01);
  EXPECT_EQ(s.CompCtrlTauIntercept, 0.25);
}

// Both images with every field given a value of its own by a big-endian
// writer: decoded and encoded again here, the script finds each field where
// the layout puts it with the same value, under a byte sum of its own (the
// order flag changed).
TEST_F(KeEEPROMTest, EveryFieldSurvivesTheOtherByteOrder) {
  // fields is the number of lines the script prints for the kind, status lines included, so a
  // layout that gains or loses a field fails the count. again decodes an image and encodes the
  // result in this program's own order.
  struct Case {
    const char* kind;
    const char* big;
    size_t fields;
    std::vector<uint8_t> (*again)(const std::vector<uint8_t>& image, std::string& message);
  };
  const Case cases[] = {
      {"scale", "bigscale", 215,
       [](const std::vector<uint8_t>& image, std::string& message) {
         KeScale s;
         char text[128] = {};
         std::vector<uint8_t> out(kScaleImage_KeEEPROM);
         // A decode failure is kept in message and checked by the caller; encoding still runs so
         // the test gets as far as the message check.
         if (!ImageToScale_KeEEPROM(image.data(), s, text)) message = text;
         ScaleToImage_KeEEPROM(s, out.data());
         return out;
       }},
      {"descr", "bigdescr", 21,
       [](const std::vector<uint8_t>& image, std::string& message) {
         KeAmplDescr d;
         char text[128] = {};
         std::vector<uint8_t> out(kDescrImage_KeEEPROM);
         if (!ImageToAmplDescr_KeEEPROM(image.data(), d, text)) message = text;
         AmplDescrToImage_KeEEPROM(d, out.data());
         return out;
       }},
  };
  ketest::TempFolder folder;
  for (const Case& c : cases) {
    const std::string bigPath = folder.File(c.big);
    const std::vector<uint8_t> big = ketest::ScriptBig(c.big, bigPath);
    const auto expected = ketest::ScriptRead(c.kind, bigPath);
    // Checks the big-endian writer's image first, so a later mismatch points at this program's
    // decoding or encoding and not at the script.
    ASSERT_EQ(expected.size(), c.fields) << c.kind;
    ASSERT_EQ(expected.at("SumOk"), "1") << c.kind;
    ASSERT_EQ(expected.at("ByteOrder"), "False") << c.kind;
    std::string message;
    const std::vector<uint8_t> again = c.again(big, message);
    ASSERT_EQ(message, "") << c.kind;
    const std::string path = folder.File(c.kind);
    ketest::WriteBytes(path, again.data(), again.size());
    const auto f = ketest::ScriptRead(c.kind, path);
    EXPECT_EQ(f.at("ByteOrder"), "True") << c.kind;
    EXPECT_EQ(f.at("SumOk"), "1") << c.kind;
    EXPECT_EQ(f.at("GapsZero"), "1") << c.kind;
    // ByteOrder and Checksum are left out because re-encoding changes the order flag and therefore
    // the sum.
    ketest::ExpectSameFields(expected, f, {"ByteOrder", "Checksum"});
  }
}

// edit changes the record before it is encoded; damage alters the encoded bytes afterwards.
struct RejectCase {
  const char* name;
  bool scale;
  void (*edit)(KeScale& record);
  void (*damage)(uint8_t* image);
  const char* message;
};

// A rejected image must leave the destination untouched: the sentinel values of 42 must survive.
TEST_F(KeEEPROMTest, RejectedImagesLeaveTheDestination) {
  const RejectCase cases[] = {
      {"scale empty", true, [](KeScale&) {}, [](uint8_t* i) { i[36] = 173; },
       "Reading Scale from EEPROM failed: is empty"},
      {"scale foreign marker", true, [](KeScale& r) { std::strcpy(r.Marker, "Ke_v8"); }, [](uint8_t*) {},
       "Reading Scale from EEPROM failed: not a scale record."},
      {"descr empty", false, [](KeScale&) {}, [](uint8_t* i) { i[48] = 173; },
       "Reading AmplDescr from EEPROM failed: is empty"},
      {"descr flipped", false, [](KeScale&) {}, [](uint8_t* i) { i[60] ^= 1; },
       "Reading AmplDescr from EEPROM failed: CRC error"},
  };
  for (const RejectCase& c : cases) {
    // One zeroed buffer of the scale image's size holds either kind of image.
    uint8_t image[kScaleImage_KeEEPROM] = {};
    if (c.scale) {
      KeScale s = Sample();
      c.edit(s);
      ScaleToImage_KeEEPROM(s, image);
    } else {
      KeAmplDescr d = SampleDescr();
      AmplDescrToImage_KeEEPROM(d, image);
    }
    c.damage(image);
    KeScale scale;
    scale.MuxGain = 42;
    KeAmplDescr descr;
    descr.StimDac = 42;
    char message[128] = {};
    // Only the selected kind is decoded; the other destination keeps its sentinel in every case.
    const bool ok = c.scale ? ImageToScale_KeEEPROM(image, scale, message)
                            : ImageToAmplDescr_KeEEPROM(image, descr, message);
    EXPECT_FALSE(ok) << c.name;
    EXPECT_STREQ(message, c.message) << c.name;
    EXPECT_EQ(scale.MuxGain, 42) << c.name;
    EXPECT_EQ(descr.StimDac, 42) << c.name;
  }
}

TEST_F(KeEEPROMTest, EveryFlippedByteIsACrcError) {
  KeScale s = Sample();
  uint8_t image[kScaleImage_KeEEPROM];
  ScaleToImage_KeEEPROM(s, image);
  // Each single byte changed by XOR 0x5A, marker and flags included, must be reported as a CRC
  // error and must leave the output record as it was.
  for (int32_t i = 0; i < kScaleImage_KeEEPROM; ++i) {
    if (i >= 32 && i < 36) continue;  // the sum itself
    uint8_t damaged[kScaleImage_KeEEPROM];
    std::memcpy(damaged, image, sizeof damaged);
    damaged[i] ^= 0x5A;
    KeScale out;
    out.MuxGain = 42;
    char message[128] = {};
    ASSERT_FALSE(ImageToScale_KeEEPROM(damaged, out, message)) << i;
    ASSERT_STREQ(message, "Reading Scale from EEPROM failed: CRC error") << i;
    ASSERT_EQ(out.MuxGain, 42) << i;
  }
}

// The same image loads while enforcement is off and is refused as expired once it is on.
TEST_F(KeEEPROMTest, ExpiredCalibrationOnlyWithEnforcement) {
  KeScale s = Sample();
  uint8_t image[kScaleImage_KeEEPROM];
  ScaleToImage_KeEEPROM(s, image);
  KeScale out;
  char message[128] = {};
  EXPECT_TRUE(ImageToScale_KeEEPROM(image, out, message));
  Enforce_GLP = true;
  KeScale untouched;
  untouched.MuxGain = 42;
  // The expiry refusal also leaves the destination unchanged.
  EXPECT_FALSE(ImageToScale_KeEEPROM(image, untouched, message));
  EXPECT_STREQ(message, "Calibration expired");
  EXPECT_EQ(untouched.MuxGain, 42);
  // Switched off again here; SetUp switches it off before every test as well.
  Enforce_GLP = false;
}

}  // namespace
