/*
 * Tests the stimulus record defaults, the run-state defaults, the version and command-line
 * handling done by InitVersion_StimBase, and the switch files read by InitModule_StimBase and
 * InitModule_StimGen. The tests share globals: Settings_Setup, ProgramKind_StimBase,
 * State_StimBase, and the shell's Version_MacEnv and CommandLine_MacEnv. Each test sets what it
 * needs and puts back what it changed, so the next test starts from the defaults it expects.
 */
#include "base/IOFiles.h"
#include "settings/Setup.h"
#include "shell/MacEnv.h"
#include "stimulus/Stim.h"
#include "stimulus/StimBase.h"
#include "stimulus/StimGen.h"
#include "stimulus/tests/StimTestSupport.h"
#include "tree/RunState.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

// The segment duration comes out as twice the sequence's sample interval: 0.01 gives 0.02, and
// 0.005 gives 0.01.
TEST(StimRecords, SegmentDurationFollowsTheSampleInterval) {
  StimulationRecord s{};
  StimSegmentRecord g{};
  s.sampleInterval = 0.01;
  FillDefaultStimSegment_PgfPool(&s, &g);
  EXPECT_EQ(g.duration, 0.02);
  s.sampleInterval = 0.005;
  FillDefaultStimSegment_PgfPool(&s, &g);
  EXPECT_EQ(g.duration, 0.01);
  // A null sequence is accepted, and the duration expected afterwards is still 0.01, as the
  // previous fill left it.
  FillDefaultStimSegment_PgfPool(nullptr, &g);
  EXPECT_EQ(g.duration, 0.01);
  EXPECT_EQ(g.durationIncMode, 5);
  EXPECT_EQ(g.storeKind, 1);
}

// With run kind 0 the DAC and ADC channels come from Setup's HoldOut and CurrentIn and the scale
// flag is set. With run kind 3 they are all zero.
TEST(StimRecords, ChannelDefaultsDependOnTheRunKind) {
  Settings_Setup.HoldOut = 2;
  Settings_Setup.CurrentIn = 3;
  StimChannelRecord c{};
  ProgramKind_StimBase = 0;
  FillDefaultChannel_PgfPool(&c);
  EXPECT_EQ(c.dacChannel, 2);
  EXPECT_EQ(c.adcChannel, 3);
  EXPECT_EQ(c.stimFlags, StimScale_StimFlags);
  EXPECT_EQ(c.leakHolding, -0.12);
  EXPECT_STREQ(c.dacUnit, "V");
  // The same record is filled again, and the zeros expected show that the second fill overwrites
  // the first.
  ProgramKind_StimBase = 3;
  FillDefaultChannel_PgfPool(&c);
  EXPECT_EQ(c.dacChannel, 0);
  EXPECT_EQ(c.adcChannel, 0);
  EXPECT_EQ(c.stimFlags, 0);
  // Resets the globals so later tests see run kind 0 and zero channels.
  ProgramKind_StimBase = 0;
  Settings_Setup.HoldOut = 0;
  Settings_Setup.CurrentIn = 0;
}

// The root copies maxSamplePoints from the run state rather than using a constant. The saved value
// is put back before the null call, which only has to return.
TEST(StimRecords, RootRecordsTheProgramsLimit) {
  const int32_t kept = State_StimBase.maxSamplePoints;
  State_StimBase.maxSamplePoints = 500000;
  StimRootRecord r{};
  FillDefaultRoot_PgfPool(&r);
  EXPECT_EQ(r.maxSamplePoints, 500000);
  EXPECT_EQ(r.version, 1000);
  EXPECT_EQ(r.extendedParams, 1);
  State_StimBase.maxSamplePoints = kept;
  FillDefaultRoot_PgfPool(nullptr);
}

TEST(StimRecords, SequenceDefaults) {
  StimulationRecord s{};
  // The entry name is cut to 31 characters.
  FillDefaultStimulation_PgfPool(&s, "A name longer than thirty-one characters");
  EXPECT_EQ(std::string(s.entryName).size(), 31u);
  EXPECT_EQ(s.sampleInterval, 5e-5);
  EXPECT_EQ(s.numberLeaks, 4);
  EXPECT_TRUE(s.noStartWait);
  EXPECT_TRUE(s.checkPassed);
}

TEST(StimBase, RunStateDefaults) {
  const ProgramState fresh{};
  EXPECT_EQ(fresh.maxSamplePoints, 500000);
  EXPECT_EQ(fresh.maxStimPoints, 2000000);
  EXPECT_EQ(fresh.maxStimTraces, 5);
  EXPECT_EQ(fresh.recordingMode, 3);  // whole cell
  EXPECT_EQ(fresh.daRange, 10.24);
  EXPECT_EQ(fresh.adRange, 10.24);
  EXPECT_EQ(fresh.maxDigOutBit, 15);
  EXPECT_TRUE(fresh.askForReplace);
  EXPECT_FALSE(fresh.startWithoutHardware);
}

// The count is clamped to 2..9: 1 becomes 2, 12 becomes 9, and 5 is kept.
TEST(StimBase, TemplateBufferCountIsKeptWithinTwoAndNine) {
  EXPECT_EQ(CorrectMaxStimTraces_StimBase(1), 2);
  EXPECT_EQ(CorrectMaxStimTraces_StimBase(12), 9);
  EXPECT_EQ(CorrectMaxStimTraces_StimBase(5), 5);
}

// The run kind picks both the demo file and the analysis-only flag. Kind 7 sets the flag, and kind
// 2 clears it and sets version 949.
TEST(StimBase, DemonstrationFileOfTheRunKind) {
  const bool kept = State_StimBase.analysisOnly;
  ProgramKind_StimBase = 7;
  InitVersion_StimBase();
  EXPECT_STREQ(DemoFile_StimBase, "DemoV9Bundle.dat");
  EXPECT_TRUE(State_StimBase.analysisOnly);
  ProgramKind_StimBase = 2;
  InitVersion_StimBase();
  EXPECT_STREQ(DemoFile_StimBase, "DemoPotData.dat");
  EXPECT_FALSE(State_StimBase.analysisOnly);
  EXPECT_EQ(Version_StimBase, 949);
  ProgramKind_StimBase = 0;
  State_StimBase.analysisOnly = kept;
}

// The version text is the shell's version string from the "v" of its first
// " v" on, release date and all; without one, or with one only at the start,
// there is none.
TEST(StimBase, VersionTextFromTheShellsVersionString) {
  struct Case {
    const char* version;
    const char* text;
  };
  const Case cases[] = {{"Quillbrooke v0.1, 12-Dec-2026", "v0.1, 12-Dec-2026"},
                        {"Quillbrooke beta vX v2", "vX v2"},
                        {"Quillbrooke 0.1", ""},
                        {" v0.1", ""},
                        {"", ""}};
  // Version_MacEnv is a char array, so its bytes are saved here and copied back afterwards for the
  // tests that follow.
  char kept[sizeof Version_MacEnv];
  std::memcpy(kept, Version_MacEnv, sizeof kept);
  // InitVersion_StimBase also writes analysisOnly, so that flag is saved as well.
  const bool analysisOnly = State_StimBase.analysisOnly;
  for (const Case& c : cases) {
    std::snprintf(Version_MacEnv, sizeof Version_MacEnv, "%s", c.version);
    // Presets the output so that an empty expected text proves the old text is cleared, not just
    // left in place.
    std::strcpy(TextVersion_StimBase, "old");
    InitVersion_StimBase();
    EXPECT_STREQ(TextVersion_StimBase, c.text) << c.version;
  }
  std::memcpy(Version_MacEnv, kept, sizeof kept);
  State_StimBase.analysisOnly = analysisOnly;
}

// A data file named on the command line is opened without the hardware,
// whether a configuration file is named beside it or not.
TEST(StimBase, DataFileOnTheCommandLineStartsWithoutHardware) {
  struct Case {
    const char* commandLine;
    bool withoutHardware;
  };
  const Case cases[] = {{"\"/cells/day1.dat\"", true},
                        {"\"/cells/lab.set\", \"/cells/day1.dat\"", true},
                        {"\"/cells/lab.set\"", false},
                        {"", false}};
  for (const Case& c : cases) {
    std::snprintf(CommandLine_MacEnv, sizeof CommandLine_MacEnv, "%s", c.commandLine);
    // Reset before each case, so a true from the previous case cannot pass for this one.
    State_StimBase.startWithoutHardware = false;
    InitVersion_StimBase();
    EXPECT_EQ(State_StimBase.startWithoutHardware, c.withoutHardware) << c.commandLine;
  }
  // Empties the command line again so later InitVersion_StimBase calls see no file.
  CommandLine_MacEnv[0] = '\0';
  State_StimBase.startWithoutHardware = false;
}

// Switch files are read from the program's default folder.
struct InFolder {
  // A trailing slash is added to the folder. The destructor goes back to the process's current
  // path, not to whatever directory was set before.
  explicit InFolder(const std::string& folder) { SetDirectory_IOFiles(StrRef(folder + "/")); }
  ~InFolder() { SetDirectory_IOFiles(StrRef(std::filesystem::current_path().string() + "/")); }
};

// A failed ASSERT here returns from this helper only; the test carries on.
void WriteFile(const std::string& path, const char* text) {
  FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs(text, f);
  std::fclose(f);
}

// The empty AllowSlowAq.On switch sets its flag. No test-DAC switch file is written, so
// allowTestDac stays false.
TEST(StimBase, SwitchFilesSetTheRunState) {
  TempFolder_Stim dir;
  WriteFile(dir.Path("AllowSlowAq.On"), "");
  WriteFile(dir.Path("AfterStimPoints.On"), "40\n");
  // Declared after dir, so it is destroyed first: the directory is switched back before the folder
  // is removed.
  InFolder here(dir.folder);
  State_StimBase.glp = false;
  // Out of range on purpose; InitModule_StimBase clamps it to 9.
  State_StimBase.maxStimTraces = 12;
  InitModule_StimBase();
  EXPECT_TRUE(State_StimBase.allowSlowAq);
  EXPECT_FALSE(State_StimBase.allowTestDac);
  EXPECT_EQ(State_StimBase.maxStimTraces, 9);
  InitModule_StimGen();
  EXPECT_EQ(AfterStimPoints_StimGen, 16);
  State_StimBase.maxStimTraces = 5;
  State_StimBase.allowSlowAq = false;
  InitModule_StimGen();
}

}  // namespace
