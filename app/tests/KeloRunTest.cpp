// The Kelo40 in the running program: a configuration naming it on the
// emulated KYV44 starts the emulated amplifier from its stocked EEPROM,
// reaches the main loop with its amplifier window, and the configuration
// stored at "Quit" holds the amplifier's identity. A series recorded with
// it carries the amplifier's state, which the Parameters window lists and
// the data file stores.
#include "app/tests/ConfiguredStart.h"
#include "app/tests/ProgramRun.h"
#include "app/tests/RoadPool.h"
#include "platform/tests/RunCommand.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

using KeloRun = programrun::ProgramRunTest;

// A run folder `run` whose configuration, written by a first start on the
// emulated hardware, chooses the Kelo40.
void KeloConfiguration(const fs::path& run) {
  fs::create_directories(run);
  ASSERT_TRUE(CopyConfiguration_ConfiguredStart(run, "Quillbrooke.set", false, "", "--emulate-hardware"));
  ASSERT_TRUE(SetKey_ConfiguredStart(run, "ActiveAmpl", "ActiveAmpl \"Kelo40\""));
}

// With the service switch "KeloBoard.On" the "Kelo40" menu has "Test
// Kelo40" (without "Y5Debug.On" it answers "Not implemented yet."; the
// sections themselves run in the driver's tests, too long for a program
// run); the start reports the calibration date, and the configuration
// stored at "Quit" also holds the Kelo40's own keys.
TEST_F(KeloRun, EmulatedAmplifierStartsAndItsIdentityIsStored) {
  const fs::path run = fs::path(dir) / "kelo";
  ASSERT_NO_FATAL_FAILURE(KeloConfiguration(run));
  ASSERT_TRUE(SetKey_ConfiguredStart(run, "Ampl_SerialNumber2", "Ampl_SerialNumber2 \"\""));
  std::ofstream(run / "KeloBoard.On", std::ios::binary) << "";
  const std::string shot = (run / "shot.png").string();
  ASSERT_EQ(Run(run, "--emulate-hardware --screenshot " + shot,
                "MACRO-FILE 900\n"
                "  @  AmplMenu  \"Test Kelo40\"\n"
                "  @  Windows  \"Amplifier\"\n"
                "  Y  ShowAll  1\n"
                "  Y  ClampMode  TRUE\n"
                "  @  File  \"Quit\"\n"),
            0)
      << Read(run / "out.txt");
  const std::string notebook = Read(run / "notebook.txt");
  // The window (content from (0, 44)) in the Show All view: "Tune" and
  // "Clamp" with their captions, the click lighting "Clamp" in the switch-
  // on colour while "Tune" went off, and the service items "KeloBoard.On"
  // brings: the multiplexer list and the leak-shift field.
  const std::string probe =
      RunCommand("/usr/bin/python3 " + std::string(QB_SOURCE_DIR) + "/platform/tests/png_probe.py " + shot +
                 " 10,240 85,240 3,237,75,263 78,237,150,263 217,220,367,234 217,282,267,298");
  std::istringstream fields(probe);
  std::string size, tune, clamp;
  fields >> size >> tune >> clamp;
  EXPECT_EQ(tune, "FFCCFF") << probe;
  EXPECT_EQ(clamp, "DD0000") << probe;
  for (std::string rect; fields >> rect;) EXPECT_GT(std::stoi(rect.substr(0, rect.find(':'))), 50) << probe;
  EXPECT_EQ(notebook.find("Kelo40 initialization failed"), std::string::npos) << notebook;
  EXPECT_NE(notebook.find("Calibration date of "), std::string::npos) << notebook;
  EXPECT_EQ(notebook.find("no menu"), std::string::npos) << notebook;
  const std::string set = Read(run / "Quillbrooke.set");
  EXPECT_NE(set.find("\nActiveAmpl \"Kelo40\""), std::string::npos) << set;
  EXPECT_NE(set.find("\nAmpl_SerialNumber2 \"EMU4001\""), std::string::npos) << set;
  EXPECT_NE(set.find("\nAmpl_MinRcelValue "), std::string::npos) << set;
  EXPECT_NE(set.find("\nAmpl_SoundHz_Pro_mV "), std::string::npos) << set;
  EXPECT_FALSE(fs::exists(run / "Kelo40 Test Results.txt"));
}

TEST_F(KeloRun, RecordedSeriesCarriesTheAmplifiersState) {
  const fs::path run = fs::path(dir) / "kelo-series";
  ASSERT_NO_FATAL_FAILURE(KeloConfiguration(run));
  ASSERT_TRUE(SetKey_ConfiguredStart(run, "AmplVersion", "AmplVersion Z"));
  ASSERT_TRUE(Install_RoadPool(run, 200, 0.0));
  ASSERT_EQ(Run(run, "--emulate-hardware", ListParameters_RoadPool), 0)
      << Read(run / "out.txt");
  const std::string notebook = Read(run / "notebook.txt");
  EXPECT_EQ(notebook.find("Kelo40 initialization failed"), std::string::npos) << notebook;
  std::string listing, stored;
  for (const auto& e : fs::directory_iterator(run)) {
    const std::string bytes = ReadBytes(e.path());
    if (e.path().extension() == ".asc") listing = bytes;
    else if (e.path().extension() != ".set" && bytes.find("Ke_v9") != std::string::npos) stored = e.path().string();
  }
  ASSERT_FALSE(listing.empty()) << notebook;
  // The series' amplifier state in the Kelo40's layout: its name, the tune
  // mode it starts in and the current gain of its gain index 3 (10 x the
  // 51 kOhm shunt, in V/uA).
  const size_t state = listing.find("Kelo,");
  ASSERT_NE(state, std::string::npos) << listing;
  const std::string line = listing.substr(state, listing.find('\n', state) - state);
  EXPECT_NE(line.find("Tune-Mode"), std::string::npos) << line;
  EXPECT_NE(line.find("5.10E-01"), std::string::npos) << line;
  // The data file keeps the state block, marker and all.
  EXPECT_FALSE(stored.empty()) << "no file of the run holds a Kelo40 state block";
  // The board version the amplifier's descriptor names.
  const std::string set = Read(run / "Quillbrooke.set");
  EXPECT_NE(set.find("\nAmplVersion A"), std::string::npos) << set.substr(0, 600);
}

}  // namespace
