// The Kelo40 in the running program: a configuration naming it on the
// emulated KYV44 starts the emulated amplifier from its stocked EEPROM,
// reaches the main loop, and the configuration stored at "Quit" holds the
// amplifier's identity.
#include "app/tests/ConfiguredStart.h"
#include "app/tests/ProgramRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

using KeloRun = programrun::ProgramRunTest;

TEST_F(KeloRun, EmulatedAmplifierStartsAndItsIdentityIsStored) {
  const fs::path run = fs::path(dir) / "kelo";
  fs::create_directories(run);
  ASSERT_TRUE(CopyConfiguration_ConfiguredStart(run, "Quillbrooke.set", false, "", "--emulate-hardware"));
  ASSERT_TRUE(SetKey_ConfiguredStart(run, "ActiveAmpl", "ActiveAmpl \"Kelo40\""));
  ASSERT_TRUE(SetKey_ConfiguredStart(run, "Ampl_SerialNumber2", "Ampl_SerialNumber2 \"\""));
  ASSERT_EQ(Run(run, "--emulate-hardware", "MACRO-FILE 900\n  @  File  \"Quit\"\n"), 0) << Read(run / "out.txt");
  const std::string notebook = Read(run / "notebook.txt");
  EXPECT_EQ(notebook.find("Kelo40 initialization failed"), std::string::npos) << notebook;
  const std::string set = Read(run / "Quillbrooke.set");
  EXPECT_NE(set.find("\nActiveAmpl \"Kelo40\""), std::string::npos) << set;
  EXPECT_NE(set.find("\nAmpl_SerialNumber2 \"EMU4001\""), std::string::npos) << set;
}

}  // namespace
