// Photometry in the running program: a configuration with a grating
// monochromator ("PhotoKind" set, its "Photo_" keys) and a protocol whose
// "Photometry" event sets a new wavelength and whose "Pagemir" event takes
// a snapshot. Both events run (none is skipped as not available), the
// wavelength reaches the photometry record, and the configuration stored at
// the quit keeps it in the Photometry section.
#include "app/tests/ConfiguredStart.h"
#include "app/tests/ProgramRun.h"
#include "app/tests/ProtocolRoad.h"

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

using namespace protocolroad;

class PhotometryRun : public programrun::ProgramRunTest {};

// The number after `key` on its line of the configuration, NaN without it.
double KeyValue(const std::string& set, const std::string& key) {
  const size_t at = set.find("\n" + key + " ");
  if (at == std::string::npos) return std::nan("");
  std::istringstream in(set.substr(at + key.size() + 2, 40));
  double value = std::nan("");
  in >> value;
  return value;
}

TEST_F(PhotometryRun, ProtocolEventsReachTheLightSource) {
  const fs::path run = fs::path(dir) / "photometry";
  fs::create_directories(run);
  ASSERT_TRUE(CopyConfiguration_ConfiguredStart(run));
  const std::string fresh = Read(run / "Quillbrooke.set");
  ASSERT_FALSE(std::isnan(KeyValue(fresh, "Photo_WaitPeriod"))) << "the Photometry section is written";
  for (const auto& [key, value] : {std::pair<const char*, const char*>{"PhotoKind", "1"},
                                   {"Photo_Version", "1"},
                                   {"Photo_Device", "1"},
                                   {"Photo_DacFilter", "1"},
                                   {"Photo_FOffset", "1.82"},
                                   {"Photo_FSlope", "0.0725"},
                                   {"Photo_DegreeOffset", "30"},
                                   {"Photo_MinVolt", "-10"},
                                   {"Photo_MaxVolt", "10"},
                                   {"Photo_Resting", "280"}}) {
    ASSERT_TRUE(SetKey_ConfiguredStart(run, key, std::string(key) + " " + value)) << key;
  }
  ASSERT_TRUE(WriteOneProtocol(run / "Light.pro", "PhotometryRun.VX", "Light", [](const AddEvent& add) {
    PhotometryPayload& light = As_ProtPayload<PhotometryPayload>(add(ProtocolEventKind::Photometry, 0));
    light.PhotoWavelength = 380.0;
    light.PhotoNewWavelength = 1;
    light.PhotoOpen = 1;
    As_ProtPayload<PagemirPayload>(add(ProtocolEventKind::Pagemir, 0)).PagmAction = 1;
  }));
  ASSERT_TRUE(SetKey_ConfiguredStart(run, "ProtocolFile", "ProtocolFile \"" + (run / "Light.pro").string() + "\""));
  ASSERT_EQ(Run(run, "--emulate-hardware", kMacro_ProtocolRoad), 0) << Read(run / "out.txt");
  const std::string notebook = Read(run / "notebook.txt");
  EXPECT_NE(notebook.find("Execute protocol:   Light"), std::string::npos) << notebook;
  EXPECT_EQ(notebook.find("event skipped"), std::string::npos) << notebook;
  const std::string set = Read(run / "Quillbrooke.set");
  EXPECT_DOUBLE_EQ(KeyValue(set, "Photo_WaveLength0"), 380.0) << set.substr(set.find("Photo_"), 400);
}

}  // namespace
