/*
 * Drives the pulse-generator pool module through its public calls: generating the default pool,
 * saving it to the file named in Settings_Setup.PgfFile, loading it back, merging another pool
 * file into it, and listing a sequence as text. SetUp sends every tree text line into the shared
 * notebook, lets the Responder answer dialogs on its own, and points the pool file into a fresh
 * temporary folder. Tests then inspect printed lines, queued dialog answers and the tree under
 * PgfPoolRoot_PgfBase. TearDown shuts the pool down and detaches the hooks, so no tree or callback
 * reaches the next test.
 */
#include "base/Strings.h"
#include "datafile/Convert8to9.h"
#include "datafile/StimTreeMin.h"
#include "interface/JVTBase.h"
#include "platform/Responder.h"
#include "settings/Setup.h"
#include "stimulus/PgfPool.h"
#include "stimulus/StimFile.h"
#include "stimulus/tests/StimTestSupport.h"
#include "tree/RunState.h"
#include "tree/TreeFiles.h"
#include "tree/TreeHooks.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Every line written through the writeLine and writeAlertLine hooks, in order; SetUp empties it,
// so each test sees only its own output.
std::vector<std::string> notebook;

// Matches a whole line exactly, so expected messages must keep their trailing blanks.
bool Has(const std::string& line) { return std::find(notebook.begin(), notebook.end(), line) != notebook.end(); }

// Fixture shared by the TEST_F cases in all the anonymous namespaces below.
class PgfPoolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    notebook.clear();
    // Value-initialised, so every hook not assigned here stays empty.
    UiHooks_Tree h{};
    h.writeLine = [](StrRef t) { notebook.emplace_back(t.view()); };
    h.writeAlertLine = [](StrRef t) { notebook.emplace_back(t.view()); };
    InstallUiHooks_TreeHooks(h);
    // Clearing first drops answers left queued by an earlier test; with AutoAnswer::Always, a
    // question with nothing queued is answered automatically instead of waiting.
    Reset_Responder();
    SetAutoAnswer_Responder(AutoAnswer::Always);
    InitModule_StimFile();
    // These globals live across tests, so each is set to a known value; a lock left on, for
    // example, would make Merge refuse.
    LoadStartupPgf_PgfBase = false;
    State_StimBase.pgfModified = false;
    State_StimBase.configLocked = false;
    State_StimBase.dialogsAllowed = false;
    State_StimBase.askForReplace = false;
    ProgramKind_StimBase = 0;
    Settings_Setup.ShowPgfLeaks = false;
    // Each test's pool file is pool.pgf in its own temporary folder; tests that switch files call
    // SetPgfFile again and switch back before saving.
    SetPgfFile(dir.Path("pool.pgf"));
    // Channel counts, sampling limit and amplifier settings are fixed here so that checks and
    // listings do not depend on an earlier test.
    NumberAdcChannels_JVTBase = 16;
    NumberDacChannels_JVTBase = 4;
    MinSamplingTime_JVTBase = 5e-6;
    State_StimBase.maxStimTraces = 5;
    Settings_Setup.HoldOut = 0;
    Settings_Setup.CurrentIn = 0;
  }
  void TearDown() override {
    // Frees the pool tree, so the next test starts with no pool until it generates or loads one.
    Shutdown_PgfPool();
    // An empty hook set detaches the lambdas that write into notebook.
    InstallUiHooks_TreeHooks(UiHooks_Tree{});
    Reset_Responder();
    ProgramKind_StimBase = 0;
  }
  static void SetPgfFile(const std::string& path) {
    // snprintf bounded by the buffer size cuts an overlong path and always terminates it, so
    // PgfFile cannot overflow.
    std::snprintf(Settings_Setup.PgfFile, sizeof Settings_Setup.PgfFile, "%s", path.c_str());
  }
  // Sequence 1 of the pool, children counting from 1; dereferenced without a check, so it needs a
  // pool with at least one sequence.
  static StimulationRecord& First() { return *AsStimulation_Stim(Child_Stim(PgfPoolRoot_PgfBase, 1)); }

  // Each fixture instance gets its own folder; Path joins a file name onto it.
  TempFolder_Stim dir;
};

TEST_F(PgfPoolTest, DefaultPoolHasTheSequenceTestAndNamedParameters) {
  ASSERT_TRUE(GenDefPool_PgfPool());
  ASSERT_EQ(Count_Stim(PgfPoolRoot_PgfBase), 1);
  EXPECT_STREQ(First().entryName, "Test");
  // Child 1 of sequence 1 is its first channel; the default channel carries three segments.
  TreeNode channel = Child_Stim(Child_Stim(PgfPoolRoot_PgfBase, 1), 1);
  EXPECT_EQ(Count_Stim(channel), 3);
  const StimRootRecord& root = *AsRoot_Stim(PgfPoolRoot_PgfBase);
  EXPECT_STREQ(root.paramNames[0], "p1");
  // Slots 0 to 9 hold the names p1 to p10, one-based names in zero-based slots.
  EXPECT_STREQ(root.paramNames[9], "p10");
  EXPECT_EQ(root.version, 1000);
}

TEST_F(PgfPoolTest, WithoutAConfiguredFileTheStartUpGeneratesTheDefaultPool) {
  Settings_Setup.PgfFile[0] = '\0';
  // With no path configured, start-up loading generates the default pool instead of reading a
  // file.
  ASSERT_TRUE(LoadDefPool_PgfPool(false));
  EXPECT_STREQ(First().entryName, "Test");
}

TEST_F(PgfPoolTest, SavedPoolLoadsAgainAndPassesItsChecks) {
  ASSERT_TRUE(GenDefPool_PgfPool());
  First().numberSweeps = 5;
  State_StimBase.pgfModified = true;
  ASSERT_TRUE(Save_PgfPool());
  // A successful save clears the modified flag.
  EXPECT_FALSE(State_StimBase.pgfModified);
  // Dropping the tree makes Load rebuild everything from the file, so the 5 sweeps can only come
  // from what was saved.
  Shutdown_PgfPool();
  ASSERT_TRUE(Load_PgfPool());
  EXPECT_EQ(First().numberSweeps, 5);
  EXPECT_TRUE(First().checkPassed);
}

// FileOpened reports as "modify <path>" or "read <path>"; the hook lambda captures nothing, so it
// reaches this global.
std::vector<std::string> told;

// Whoever follows this program's files hears of a pool stored or loaded,
// and of nothing that failed.
TEST_F(PgfPoolTest, AStoredOrLoadedPoolIsToldAndAFailedLoadIsNot) {
  told.clear();
  InstallFileOpened_TreeHooks([](StrRef path, bool modify) {
    told.push_back((modify ? "modify " : "read ") + std::string(path.view()));
  });
  ASSERT_TRUE(GenDefPool_PgfPool());
  // Saving reports a modify, loading a read of the same path.
  ASSERT_TRUE(Save_PgfPool());
  ASSERT_TRUE(Load_PgfPool());
  SetPgfFile(dir.Path("missing.pgf"));
  // Loading the missing file fails and adds no entry.
  EXPECT_FALSE(Load_PgfPool());
  // Unhooked before comparing, so nothing later pushes into told.
  InstallFileOpened_TreeHooks(nullptr);
  const std::string path = dir.Path("pool.pgf");
  // Exactly these two entries, in this order.
  EXPECT_EQ(told, (std::vector<std::string>{"modify " + path, "read " + path}));
}

TEST_F(PgfPoolTest, EmptyPoolIsNotStored) {
  ASSERT_TRUE(GenDefPool_PgfPool());
  TreeNode seq = Child_Stim(PgfPoolRoot_PgfBase, 1);
  // Deleting the only sequence leaves the root without children.
  Delete_Tree(PgfPoolTree_PgfBase, seq);
  EXPECT_FALSE(Save_PgfPool());
  EXPECT_TRUE(Has("PGF Tree not stored: it is empty. "));
  // The refusal comes before anything is written, so no file appears.
  EXPECT_FALSE(std::filesystem::exists(dir.Path("pool.pgf")));
}

// A file that cannot be loaded leaves the pool, with its unsaved edits, as it was.
TEST_F(PgfPoolTest, DamagedFileLeavesThePresentPoolUntouched) {
  ASSERT_TRUE(GenDefPool_PgfPool());
  ASSERT_TRUE(Save_PgfPool());
  std::filesystem::resize_file(dir.Path("pool.pgf"), 8 + 16 + 1144 + 4 + 100);  // cut inside the sequence
  First().numberSweeps = 42;  // an edit not yet stored
  // Kept to show that the failed load did not swap in another root.
  TreeNode before = PgfPoolRoot_PgfBase;
  EXPECT_FALSE(Load_PgfPool());
  ASSERT_EQ(PgfPoolRoot_PgfBase, before);
  EXPECT_EQ(First().numberSweeps, 42);
  ASSERT_FALSE(notebook.empty());
  // rfind at position 0 tests a prefix: the last line written is the error, beginning with "## ".
  EXPECT_EQ(notebook.back().rfind("## ", 0), 0u) << notebook.back();
}

TEST_F(PgfPoolTest, PoolWithoutSequencesIsRefused) {
  const std::string empty = dir.Path("empty.pgf");
  {
    // A separate tree with just a default root, stored to empty.pgf and shut down, yields a file
    // without sequences; Store returns 0 on success.
    Tree t = DefineTree_PgfPool("Empty.VX");
    TreeNode r = Create_Tree(t, nullptr);
    FillDefaultRoot_PgfPool(AsRoot_Stim(r));
    ASSERT_EQ(Store_TreeFiles(StrRef(empty), nullptr, t, true), 0);
    Shutdown_Tree(t);
  }
  // The present pool holds one sequence, which must survive the refused load.
  ASSERT_TRUE(GenDefPool_PgfPool());
  SetPgfFile(empty);
  EXPECT_FALSE(Load_PgfPool());
  ASSERT_NE(PgfPoolRoot_PgfBase, nullptr);
  EXPECT_EQ(Count_Stim(PgfPoolRoot_PgfBase), 1);
}

TEST_F(PgfPoolTest, ParametersWithoutNamesAreNamedOnLoading) {
  ASSERT_TRUE(GenDefPool_PgfPool());
  // Slot 0 gets an empty name and slot 1 a text of its own.
  AsRoot_Stim(PgfPoolRoot_PgfBase)->paramNames[0][0] = '\0';
  std::strcpy(AsRoot_Stim(PgfPoolRoot_PgfBase)->paramNames[1], "kept?");
  ASSERT_TRUE(Save_PgfPool());
  ASSERT_TRUE(Load_PgfPool());
  // After loading, the empty slot reads p1, and "kept?" has been replaced as well, by p2.
  EXPECT_STREQ(AsRoot_Stim(PgfPoolRoot_PgfBase)->paramNames[0], "p1");
  EXPECT_STREQ(AsRoot_Stim(PgfPoolRoot_PgfBase)->paramNames[1], "p2");
}

TEST_F(PgfPoolTest, ChartRunKindDropsTheStimulusScale) {
  ASSERT_TRUE(GenDefPool_PgfPool());
  // Sets just the StimScale bit on the first channel of sequence 1.
  AsChannel_Stim(Child_Stim(Child_Stim(PgfPoolRoot_PgfBase, 1), 1))->stimFlags = StimScale_StimFlags;
  ASSERT_TRUE(Save_PgfPool());
  // Saved while the kind was 0; only the load under kind 3 removes the bit.
  ProgramKind_StimBase = 3;
  ASSERT_TRUE(Load_PgfPool());
  // Masking looks at the StimScale bit alone.
  EXPECT_EQ(AsChannel_Stim(Child_Stim(Child_Stim(PgfPoolRoot_PgfBase, 1), 1))->stimFlags & StimScale_StimFlags, 0);
}

TEST_F(PgfPoolTest, MergeIsRefusedWhileTheConfigurationIsLocked) {
  ASSERT_TRUE(GenDefPool_PgfPool());
  State_StimBase.configLocked = true;
  EXPECT_FALSE(Merge_PgfPool());
  EXPECT_TRUE(Has("Cannot merge to PGF-pool: Configuration is locked."));
  // Refused before any dialog: not even the file chooser was asked.
  EXPECT_TRUE(Asked_Responder().empty());
}

TEST_F(PgfPoolTest, MergeAppendsSequencesAndAsksAboutNamesTaken) {
  ASSERT_TRUE(GenDefPool_PgfPool());
  // other.pgf ends up with Test and Other; the regenerated pool then holds only Test.
  TreeNode second = GenDefStimulus_PgfPool(PgfPoolTree_PgfBase, PgfPoolRoot_PgfBase, "Other");
  ASSERT_NE(second, nullptr);
  const std::string other = dir.Path("other.pgf");
  SetPgfFile(other);
  ASSERT_TRUE(Save_PgfPool());
  ASSERT_TRUE(GenDefPool_PgfPool());
  SetPgfFile(dir.Path("pool.pgf"));
  Assign_Strings(MergeFile_PgfPool, StrRef(other));
  PushAnswer_Responder(ModalAnswer{1, {other}});  // the file chooser
  PushAnswer_Responder(ModalAnswer{3, {}});       // "Test" is taken: "Mark invalid"
  // Order after merging: the pool's own Test, the merged Test marked invalid (checkPassed false),
  // then Other; the pool counts as modified.
  ASSERT_TRUE(Merge_PgfPool());
  ASSERT_EQ(Count_Stim(PgfPoolRoot_PgfBase), 3);
  EXPECT_STREQ(AsStimulation_Stim(Child_Stim(PgfPoolRoot_PgfBase, 2))->entryName, "Test");
  EXPECT_FALSE(AsStimulation_Stim(Child_Stim(PgfPoolRoot_PgfBase, 2))->checkPassed);
  EXPECT_STREQ(AsStimulation_Stim(Child_Stim(PgfPoolRoot_PgfBase, 3))->entryName, "Other");
  EXPECT_TRUE(State_StimBase.pgfModified);
}

TEST_F(PgfPoolTest, ListingOfASequence) {
  ASSERT_TRUE(GenDefPool_PgfPool());
  StimulationRecord& s = First();
  s.triggerMode = 2;
  StimChannelRecord& c = *AsChannel_Stim(Child_Stim(Child_Stim(PgfPoolRoot_PgfBase, 1), 1));
  c.stimOutputKind = 3;
  c.digitalBit = 3;
  // storeKind 0 on the first segment yields the ", not stored" ending checked below.
  AsSegment_Stim(Child_Stim(Child_Stim(Child_Stim(PgfPoolRoot_PgfBase, 1), 1), 1))->storeKind = 0;
  ShowStimulation_PgfPool(Child_Stim(PgfPoolRoot_PgfBase, 1), false);
  // Only a lower bound on the line count; the exact lines are checked in
  // ListingOfASequenceLineByLine.
  ASSERT_GE(notebook.size(), 9u);
  EXPECT_EQ(notebook[0], "PGF-stimulus: Test,  Sequence: 1");
  EXPECT_EQ(notebook[1], "TIMING:");
  EXPECT_TRUE(Has("EXTERNAL TRIGGER MODE: TrigSweeps, Main + Leaks"));
  bool digital = false, logIncrement = false, notStored = false;
  for (const std::string& line : notebook) {
    digital |= line.rfind("DA-Channel [V]: dig-3", 0) == 0;
    logIncrement |= line.find("log-increment, ") != std::string::npos;
    // The size guard keeps size() - 12 from wrapping below zero in the unsigned comparison.
    notStored |= line.size() > 12 && line.compare(line.size() - 12, 12, ", not stored") == 0;
  }
  EXPECT_TRUE(digital);
  EXPECT_TRUE(logIncrement);
  EXPECT_TRUE(notStored);
}

}  // namespace

namespace {

// "New Name" answered with the name that is taken would ask for ever: the
// sequence is left out instead.
TEST_F(PgfPoolTest, MergeWithAnUnchangedNewNameLeavesTheSequenceOut) {
  ASSERT_TRUE(GenDefPool_PgfPool());
  const std::string other = dir.Path("other.pgf");
  SetPgfFile(other);
  ASSERT_TRUE(Save_PgfPool());
  SetPgfFile(dir.Path("pool.pgf"));
  Assign_Strings(MergeFile_PgfPool, StrRef(other));
  PushAnswer_Responder(ModalAnswer{1, {other}});  // the file chooser
  PushAnswer_Responder(ModalAnswer{4, {}});       // "New Name"
  PushAnswer_Responder(ModalAnswer{1, {"Test"}}); // the same name again
  ASSERT_TRUE(Merge_PgfPool());
  // The merged Test is left out, so the pool keeps its single sequence.
  EXPECT_EQ(Count_Stim(PgfPoolRoot_PgfBase), 1);
}

}  // namespace

namespace {

// The whole listing of a sequence, line by line.
TEST_F(PgfPoolTest, ListingOfASequenceLineByLine) {
  ASSERT_TRUE(GenDefPool_PgfPool());
  // Turns on the LEAK SUBTRACTION lines in the expected listing.
  Settings_Setup.ShowPgfLeaks = true;
  StimulationRecord& s = First();
  // Printed as "Data Start Segment:   2" with "Delay:  1.000ms", and 3 sweeps as "NumberSweeps:
  // 3".
  s.dataStartSegment = 2;
  s.dataStartTime = 0.001;
  s.numberSweeps = 3;
  TreeNode channel = Child_Stim(Child_Stim(PgfPoolRoot_PgfBase, 1), 1);
  StimChannelRecord& c = *AsChannel_Stim(channel);
  c.leakOn = true;
  c.leakHoldMode = 1;
  c.leakStoreMode = 1;
  // The two flags print as the bit string "00000110" and as "Comp.Filter ON"; compression 4 and
  // skip 1 appear as Comp.Factor and Comp.Skip.
  c.compressionFlags = Filter_CompressionFlags | Mean_CompressionFlags;
  c.compression = 4;
  c.compressionSkip = 1;
  std::strcpy(c.buildInstruction, "STIMSWP(1-2)");
  StimSegmentRecord& g1 = *AsSegment_Stim(Child_Stim(channel, 1));
  // Listed as -80.00mV with a 5.000mV increment; mode 10 prints as "toggle".
  g1.voltage = -0.08;
  g1.voltageIncrement = 0.005;
  g1.voltageIncMode = 10;
  // A segment taking the holding prints "holding" instead of a voltage.
  AsSegment_Stim(Child_Stim(channel, 2))->voltageSource = Holding_Source;
  StimSegmentRecord& g3 = *AsSegment_Stim(Child_Stim(channel, 3));
  // Duration source 3 prints "parameter[ 3]" instead of a time, and storeKind 0 adds ", not
  // stored".
  g3.durationSource = 3;
  g3.storeKind = 0;
  ShowStimulation_PgfPool(Child_Stim(PgfPoolRoot_PgfBase, 1), false);
  // Texts are Mac OS Roman: 0xB5 is the micro sign.
  const std::vector<std::string> expected = {
      "PGF-stimulus: Test,  Sequence: 1",
      "TIMING:",
      "NumberSweeps: 3,  Averages: 0,  SweepInterval:  0.000 s,  SampleInterval:  50.00\xB5s",
      "Wait before 1. sweep: FALSE,  Data Start Segment:   2,  Delay:  1.000ms,  ",
      "CHANNEL: 1,  channel 1 time.",
      "AD-Channel [A]: AD-0,  Comp.Factor: 4,  Comp.Mode: 00000110,  Comp.Skip: 1,  Comp.Filter ON",
      "Link Channel: 1,  Rel.Segments - X: 1,  Y: 1,  Write:  TRUE,  Holding:  0.000 V",
      "LEAK SUBTRACTION:",
      "No of Leaks:   4,  Size:    0.25,  Holding: V-hold + -120.0mV,  Delay:  10.00ms",
      "LeakAlternate: FALSE,  AltLeakAverage: FALSE, store average",
      "DA-Channel [V]: DA-0, use StimScale",
      "Amplifier mode: VoltageClamp, Set last Seg. Ampl.: FALSE",
      "Build instruction: \"STIMSWP(1-2)\".",
      "   SEGMENTS:   Voltage  VFact VIncr        Duration TFact TIncr       V-inc.mode     t-inc.mode",
      "1: Constant,   -80.00mV,  1.00,  5.000mV,  10.00ms,  1.00,   0.000 s, toggle,        log-increment, ",
      "2: Constant,   holding,                    10.00ms,  1.00,   0.000 s, increment,     log-increment, ",
      "3: Constant,    0.000 V,  1.00,  0.000 V, parameter[ 3],             increment,     log-increment, , not stored",
  };
  // Whole-vector equality: any extra, missing or reordered line fails.
  EXPECT_EQ(notebook, expected);
}

}  // namespace

namespace {

// A new name that is taken as well asks again; a free one is taken.
TEST_F(PgfPoolTest, MergeAsksAgainWhileTheNewNameIsTaken) {
  ASSERT_TRUE(GenDefPool_PgfPool());
  const std::string other = dir.Path("other.pgf");
  SetPgfFile(other);
  // other.pgf holds only Test; Other is added to the pool afterwards and is not in the file.
  ASSERT_TRUE(Save_PgfPool());  // a file of one sequence "Test"
  ASSERT_NE(GenDefStimulus_PgfPool(PgfPoolTree_PgfBase, PgfPoolRoot_PgfBase, "Other"), nullptr);
  SetPgfFile(dir.Path("pool.pgf"));
  Assign_Strings(MergeFile_PgfPool, StrRef(other));
  PushAnswer_Responder(ModalAnswer{1, {other}});     // the file chooser
  PushAnswer_Responder(ModalAnswer{4, {}});          // "Test" is taken: "New Name"
  // The padded " Other " still counts as taken, so surrounding blanks are ignored when names are
  // compared.
  PushAnswer_Responder(ModalAnswer{1, {" Other "}}); // taken as well
  PushAnswer_Responder(ModalAnswer{4, {}});          // "New Name" again
  PushAnswer_Responder(ModalAnswer{1, {"Third"}});
  ASSERT_TRUE(Merge_PgfPool());
  ASSERT_EQ(Count_Stim(PgfPoolRoot_PgfBase), 3);
  // The free name Third is appended as the third sequence.
  EXPECT_STREQ(AsStimulation_Stim(Child_Stim(PgfPoolRoot_PgfBase, 3))->entryName, "Third");
  int32_t asked = 0;
  for (const ModalQuestion& question : Asked_Responder())
    for (const std::string& text : question.texts) asked += text.find("is not unique!") != std::string::npos ? 1 : 0;
  // Two "is not unique!" questions: one for Test, one for the padded Other.
  EXPECT_EQ(asked, 2);
}

}  // namespace

namespace {

// A version-8 pool of either byte order, written from the older layout by
// the data files' fixture script, is converted on loading after the question
// about a backup.
TEST_F(PgfPoolTest, VersionEightPoolIsConvertedOnLoading) {
  const std::string script = std::string(QB_SOURCE_DIR) + "/datafile/tests/v8_fixtures.py";
  // The converter's older codecs and the records it converts into.
  InitOldModules_Convert8to9();
  StimMin::InitModule_StimTreeMin();
  // "<" and ">" are little- and big-endian byte orders, written into the folders le and be.
  for (const char* order : {"<", ">"}) {
    SCOPED_TRACE(order);
    const std::string folder = dir.Path(order[0] == '<' ? "le" : "be");
    // system returns 0 only when the script exits successfully; the folder, with a trailing slash,
    // and the order go in single quotes.
    ASSERT_EQ(std::system(("/usr/bin/python3 " + script + " '" + folder + "/' '" + order + "'").c_str()), 0);
    // A fresh default pool each pass, so the loaded sequences come only from the converted file.
    ASSERT_TRUE(GenDefPool_PgfPool());
    SetPgfFile(folder + "/Cell1.pgf");
    // Asks about a backup before converting; the Responder is cleared each pass so front() is this
    // pass's first question.
    State_StimBase.askForReplace = true;
    Reset_Responder();
    SetAutoAnswer_Responder(AutoAnswer::Always);
    PushAnswer_Responder(ModalAnswer{2, {}});  // no backup
    ASSERT_TRUE(Load_PgfPool());
    ASSERT_EQ(Count_Stim(PgfPoolRoot_PgfBase), 2);
    EXPECT_STREQ(First().entryName, "IV");
    // Exact comparison: the converted interval must be 1e-4 with no rounding.
    EXPECT_EQ(First().sampleInterval, 1e-4);
    EXPECT_EQ(First().numberSweeps, 3);
    EXPECT_STREQ(AsStimulation_Stim(Child_Stim(PgfPoolRoot_PgfBase, 2))->entryName, "Ramp");
    ASSERT_FALSE(Asked_Responder().empty());
    const std::vector<std::string>& texts = Asked_Responder().front().texts;
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Make backup copy before converting this older file ?"),
              texts.end());
  }
}

}  // namespace

namespace {

// One "Change" on loading serves the whole pool: later sequences whose
// durations are no multiples of their interval are changed without asking.
TEST_F(PgfPoolTest, OneAcceptedChangeServesThePoolOnLoading) {
  ASSERT_TRUE(GenDefPool_PgfPool());
  ASSERT_NE(GenDefStimulus_PgfPool(PgfPoolTree_PgfBase, PgfPoolRoot_PgfBase, "Other"), nullptr);
  // Every segment of both sequences lasts 1.4 sample intervals, not a whole multiple.
  for (int32_t s = 1; s <= 2; ++s) {
    TreeNode channel = Child_Stim(Child_Stim(PgfPoolRoot_PgfBase, s), 1);
    const double si = AsStimulation_Stim(Child_Stim(PgfPoolRoot_PgfBase, s))->sampleInterval;
    for (int32_t k = 1; k <= 3; ++k) AsSegment_Stim(Child_Stim(channel, k))->duration = 1.4 * si;
  }
  ASSERT_TRUE(Save_PgfPool());
  Reset_Responder();
  SetAutoAnswer_Responder(AutoAnswer::Always);
  // Only one answer is queued for the whole load.
  PushAnswer_Responder(ModalAnswer{2, {}});  // "Change"
  ASSERT_TRUE(Load_PgfPool());
  int32_t asked = 0;
  for (const ModalQuestion& question : Asked_Responder())
    for (const std::string& text : question.texts) asked += text.find("Change durations accordingly?") != std::string::npos;
  // One question, although both sequences needed changing.
  EXPECT_EQ(asked, 1);
  for (int32_t s = 1; s <= 2; ++s) {
    TreeNode channel = Child_Stim(Child_Stim(PgfPoolRoot_PgfBase, s), 1);
    const double si = AsStimulation_Stim(Child_Stim(PgfPoolRoot_PgfBase, s))->sampleInterval;
    // 1.4 intervals became exactly one interval in each sequence.
    EXPECT_DOUBLE_EQ(AsSegment_Stim(Child_Stim(channel, 1))->duration, si) << s;
  }
}

}  // namespace
