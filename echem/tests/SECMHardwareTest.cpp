/*
 * Checks how the SECM hardware description file is read. A Python writer builds one description
 * file per fixture folder from the listed field settings, once for the whole suite. Each test
 * points the common path at one folder and calls the loader. It then compares the global hardware
 * record, the demonstration flag, and the alerts and log lines the responder took. Every failure
 * case must leave the record equal to the defaults with demonstration mode on.
 */
#include "base/Strings.h"
#include "echem/SECMHardware.h"
#include "echem/tests/SecmFixture.h"
#include "platform/tests/RunCommand.h"
#include "settings/Setup.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <vector>

namespace {

// The description files the Python writer makes from the byte layout, one
// folder each, written once for the suite (a Python start is slow).
const std::map<std::string, std::string> kFixtures = {
    {"defaults", ""},
    {"good",
     "name=Bench-3 controllerVersion=5 direction=1,1,-1,-1 hasFocusAxis=1 hasAutofocus=1 useLimitPositions=1 "
     "limitPositions=10,110,0,200,5,45,1,31 zPiezoDirection=-1"},
    {"completion", "hasFocusAxis=0 hasAutofocus=1 hasXYMotors=0 travel=1,2,3,4"},
    {"v11", "version=11 name=Foreign controllerVersion=3"},
    {"len500", "recordLength=500 name=Foreign controllerVersion=3"},
    {"short", "truncate=300 name=Foreign controllerVersion=3"},
};

class SecmHardwareFile : public SecmTest {
 protected:
  // mkdtemp fills the XXXXXX in place, so the pattern string becomes the folder name. Every
  // fixture folder and list.txt live under it, so TearDownTestSuite removes them all with one
  // call.
  static void SetUpTestSuite() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qb_secmcfg_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    suite_ = pattern;
    std::ofstream list(suite_ / "list.txt");
    for (const auto& [name, fields] : kFixtures) {
      std::filesystem::create_directory(suite_ / name);
      // Each list line is the target file path, a space, then the field settings. The empty
      // setting string of defaults yields a file holding only the defaults.
      list << (suite_ / name / "Murovelde.config").string() << ' ' << fields << '\n';
    }
    list.close();
    // The missing folder gets no file, so loading from it fails at reading.
    std::filesystem::create_directory(suite_ / "missing");
    // The echo runs only when the script exits with success, so the output equals ok only then.
    const std::string command = "python3 " + std::string(QB_SOURCE_DIR) + "/echem/tests/secm_config.py --batch '" +
                                (suite_ / "list.txt").string() + "' && echo ok";
    ASSERT_EQ(RunCommand(command), "ok");
  }
  static void TearDownTestSuite() {
    std::error_code ec;
    std::filesystem::remove_all(suite_, ec);
  }

  void Use(const std::string& name) {
    // CommonPath is set to the fixture folder with a trailing slash, so each load in the test
    // reads that folder's Murovelde.config.
    const std::string common = (suite_ / name).string() + "/";
    Assign_Strings(Settings_Setup.CommonPath, StrRef(common));
  }

  static inline std::filesystem::path suite_;
};

TEST_F(SecmHardwareFile, DefaultsMatchTheByteLayout) {
  std::ifstream in(suite_ / "defaults" / "Murovelde.config", std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The written file must be 504 bytes and equal the defaults record byte for byte, which ties the
  // in-memory record layout to the file layout.
  ASSERT_EQ(bytes.size(), 504u);
  SecmHardwareRecord defaults;
  SetHardwareDefaults_109(defaults);
  EXPECT_EQ(std::memcmp(bytes.data(), &defaults, 504), 0);
}

TEST_F(SecmHardwareFile, GoodFileLoadsAndIsCompleted) {
  Use("good");
  ASSERT_TRUE(LoadSECMHardware_SECMGlobal());
  EXPECT_FALSE(SECM_Demo_SECMGlobal);
  EXPECT_STREQ(HW_SECMGlobal.name, "Bench-3");
  EXPECT_EQ(HW_SECMGlobal.controllerVersion, 5);
  EXPECT_EQ(HW_SECMGlobal.direction[2], -1);
  EXPECT_EQ(HW_SECMGlobal.zPiezoDirection, -1);
  EXPECT_EQ(HW_SECMGlobal.hasAutofocus, 1);
  // Travel comes from the limit pairs: 110-10=100, 200-0=200, 45-5=40, 31-1=30.
  const double travel[4] = {100.0, 200.0, 40.0, 30.0};
  for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(HW_SECMGlobal.travel[i], travel[i]) << i;
  // An empty responder log shows that a good file raises no alert.
  EXPECT_TRUE(Asked_Responder().empty());
}

TEST_F(SecmHardwareFile, CompletionRules) {
  Use("completion");
  ASSERT_TRUE(LoadSECMHardware_SECMGlobal());
  // hasAutofocus=1 from the file is cleared because the file has no focus axis.
  EXPECT_EQ(HW_SECMGlobal.hasAutofocus, 0);
  // Without XY motors the first two travels become 0, the third keeps its 3, and the fourth,
  // written as 4, also reads 0.
  EXPECT_DOUBLE_EQ(HW_SECMGlobal.travel[0], 0.0);
  EXPECT_DOUBLE_EQ(HW_SECMGlobal.travel[1], 0.0);
  EXPECT_DOUBLE_EQ(HW_SECMGlobal.travel[2], 3.0);
  EXPECT_DOUBLE_EQ(HW_SECMGlobal.travel[3], 0.0);
}

// Every failure leaves the defaults and demonstration mode: the hardware
// never runs on a description it was not given.
TEST_F(SecmHardwareFile, FailuresFallBackToTheDemonstration) {
  struct Case {
    const char* fixture;
    const char* alert;
    const char* notAlert;
  };
  // v11 fails on version, len500 on length, and short (cut to 300 bytes) and missing on reading.
  // notAlert checks that the other alert text was not raised, so each failure gives only its own
  // kind.
  const Case cases[] = {
      {"v11", "Incompatible version of Murovelde Hardware configuration file!", "incompatible length"},
      {"len500", "Configuration file of incompatible length!", "Incompatible version"},
      {"short", "Error reading Murovelde Hardware file (Murovelde.config)", "incompatible"},
      {"missing", "Error reading Murovelde Hardware file (Murovelde.config)", "incompatible"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    // Responder and demo flag are global, so each case starts cleared; otherwise an earlier case's
    // alert or demo flag would satisfy the checks.
    Reset_Responder();
    SECM_Demo_SECMGlobal = false;
    Use(c.fixture);
    EXPECT_FALSE(LoadSECMHardware_SECMGlobal());
    EXPECT_TRUE(SECM_Demo_SECMGlobal);
    SecmHardwareRecord defaults;
    SetHardwareDefaults_109(defaults);
    EXPECT_EQ(std::memcmp(&HW_SECMGlobal, &defaults, sizeof defaults), 0);
    EXPECT_TRUE(Asked(c.alert));
    EXPECT_FALSE(Asked(c.notAlert));
  }
}

TEST_F(SecmHardwareFile, LengthWarningNamesBothLengths) {
  Use("len500");
  EXPECT_FALSE(LoadSECMHardware_SECMGlobal());
  // The warning gives the read size, 500, against the expected 504.
  EXPECT_TRUE(HasLine("WARNING: Murovelde configuration file of incompatible length: "));
  EXPECT_TRUE(HasLine("Read:        500 bytes."));
  EXPECT_TRUE(HasLine("Expected:        504 bytes"));
}

TEST_F(SecmHardwareFile, DemonstrationReadsNoFile) {
  Use("v11");
  // With demonstration mode already set, the loader succeeds even on the v11 folder, fills the
  // demonstration record and raises nothing.
  SECM_Demo_SECMGlobal = true;
  EXPECT_TRUE(LoadSECMHardware_SECMGlobal());
  EXPECT_STREQ(HW_SECMGlobal.name, "SECM Demo mode");
  EXPECT_EQ(HW_SECMGlobal.zPiezoDirection, 0);
  EXPECT_TRUE(Asked_Responder().empty());
}

TEST(SecmHardwareRecord, ShearForceNeedsItsModule) {
  // From the defaults, shear force reads inactive. Setting slot entry 4 to 5 makes it active, and
  // clearing hasShearForce turns it off again, so both are needed.
  SetHardwareDefaults_109(HW_SECMGlobal);
  EXPECT_FALSE(ShearforceActive_SECMGlobal());
  HW_SECMGlobal.slotNumbers[4] = 5;
  EXPECT_TRUE(ShearforceActive_SECMGlobal());
  HW_SECMGlobal.hasShearForce = 0;
  EXPECT_FALSE(ShearforceActive_SECMGlobal());
}

}  // namespace
