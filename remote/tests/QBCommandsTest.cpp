// The application commands on a pool of sequences: listing, selecting,
// starting, deleting, the busy words, the pool stored only where the
// configuration points, the user interface locked and given back, SetPGF,
// SetValue, the sweep information and the parameter queries.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "amplifier/AmplParams.h"
#include "amplifier/AmplProcs.h"
#include "amplifier/Amplifier.h"
#include "base/Strings.h"
#include "analysis/OnlineBase.h"
#include "display/DisplayBuffers.h"
#include "protocol/ProtRun.h"
#include "remote/BatchComm.h"
#include "remote/QBComm.h"
#include "remote/QBCommProcs.h"
#include "remote/tests/RemoteTestSupport.h"
#include "shell/MacEnv.h"
#include "settings/Setup.h"
#include "interface/Digitizer.h"
#include "interface/JVT.h"
#include "interface/JVTBase.h"
#include "stimulus/CheckStim.h"
#include "stimulus/PgfSelect.h"
#include "stimulus/tests/StimTestSupport.h"
#include "tree/RunState.h"
#include "tree/TreeTools.h"
#include "y5/Ymp5Menus.h"

namespace {

// Each argument the hardwareAccess hook receives is appended here in call order, and SetUp clears
// it. The hook lambda captures nothing, so the record has to live at namespace scope.
std::vector<bool> access;

// Each test starts with a pool of three sequences (A, B and T), settings that point into the
// test's folder, and a running receiver. Tests send command lines as numbered blocks and compare
// the replies word for word.
class QBCommands : public RemoteTest {
 protected:
  // SetUp builds the pool before installing hooks and folders, so every command sees the same
  // three sequences.
  void SetUp() override {
    RemoteTest::SetUp();
    pool = std::make_unique<TestPool_Stim>();
    for (const char* name : {"A", "B", "T"}) {
      pool->AddSequence(name);
      // The sequence just added is the last in the pool, so the pool count is its 1-based index.
      TreeNode sequence = pool->Sequence(PoolCount_PgfSelect());
      // A gets one channel, B two and T four; T's four channels are what the SetPGF tests shrink
      // to two.
      const int channels = name[0] == 'T' ? 4 : name[0] == 'A' ? 1 : 2;
      for (int c = 0; c < channels; ++c) {
        pool->AddChannel(sequence);
        // Children are numbered from 1, so the channel added in pass c is child c + 1.
        TreeNode channel = Child_Stim(sequence, c + 1);
        const int segments = name[0] == 'T' ? 5 : 3;
        // Segment g of channel c (both counted from 0) gets voltage 0.01 * (g + 1) + c and
        // duration 0.01. For example, B's second channel starts at 1.01 and ends at 1.03, and A's
        // second segment is 0.02, a value the block tests look for.
        for (int g = 0; g < segments; ++g) pool->AddSegment(channel, 0.01 * (g + 1) + c, 1e-2);
      }
    }
    access.clear();
    // The hook set starts zeroed, so only hardwareAccess is recorded here.
    Hooks_QBComm hooks{};
    hooks.hardwareAccess = [](bool open) { access.push_back(open); };
    InstallHooks_QBComm(hooks);
    // A copy of the installed run hooks is kept so that TearDown can put them back; otherwise the
    // replaced selectSequence would outlive this fixture.
    Hooks_ProtRun run = Hooks_ProtRun_Installed();
    saved = run;
    // The replaced hook looks up the sequence's 1-based pool index and makes it current, so
    // SelectSequence can be checked through CurrentSequence_PgfSelect. A sequence that is not in
    // the pool leaves the selection unchanged.
    run.selectSequence = [](TreeNode sequence) {
      for (int32_t i = 1; i <= PoolCount_PgfSelect(); ++i)
        if (GetIndexedSequence_PgfSelect(i) == sequence) SetPoolSequence_PgfSelect(i);
    };
    InstallHooks_ProtRun(run);
    // CommonPath ends in a slash, and the data and pool files lie inside the test's folder.
    // RememberFolders_QBCommProcs reads these settings, so it must come after them; the storage
    // test calls it again after changing them.
    std::snprintf(Settings_Setup.CommonPath, sizeof Settings_Setup.CommonPath, "%s/", folder.c_str());
    std::snprintf(Settings_Setup.DataFile, sizeof Settings_Setup.DataFile, "%s/data/x.dat", folder.c_str());
    std::snprintf(Settings_Setup.PgfFile, sizeof Settings_Setup.PgfFile, "%s/Pool.pgf", folder.c_str());
    RememberFolders_QBCommProcs();
    ASSERT_TRUE(StartReceiver());
  }
  // The busy flags and the dialog permission are global, so they are reset here; a test that fails
  // halfway would otherwise leave the next one busy or locked.
  void TearDown() override {
    InstallHooks_ProtRun(saved);
    ProgramState& p = State_StimBase;
    p.acquiring = p.protocolRunning = false;
    p.dialogsAllowed = true;
    pool.reset();
    RemoteTest::TearDown();
  }
  // Block numbers rise by two per request, starting at 2 after a reset to 0. Tests that restart
  // the receiver also set next back to 0 so that numbering starts over.
  std::vector<std::string> Ask(const std::vector<std::string>& lines) {
    next += 2;
    EXPECT_TRUE(Send(next, lines));
    return Replies();
  }
  // When the count of replies is not exactly one, the result is a marker such as "<0 replies>".
  // The equality check therefore shows how many replies came, and commands that answer nothing can
  // be expected as "<0 replies>".
  std::string One(const std::string& line) {
    const std::vector<std::string> replies = Ask({line});
    return replies.size() == 1 ? replies[0] : "<" + std::to_string(replies.size()) + " replies>";
  }
  // The entries of a sequence node are its channels, so this is the channel count of the named
  // sequence.
  int32_t Channels(const char* name) { return Entries_Tree(FindSequence_QBCommProcs(name)); }
  // The index is 1-based, and the named sequence must exist: the result is dereferenced without a
  // check.
  StimChannelRecord& Channel(const char* name, int32_t i) {
    return *AsChannel_Stim(Get_Tree(FindSequence_QBCommProcs(name), i));
  }

  std::unique_ptr<TestPool_Stim> pool;
  Hooks_ProtRun saved{};
  int next = 0;
};

// Names are compared exactly, so "b" does not find B. An empty quoted name is a syntax error, and
// the pool refuses to lose its last sequence, answering last_entry.
TEST_F(QBCommands, SequencesAreListedSelectedAndDeletedByTheirExactName) {
  EXPECT_EQ(One("ListSequences"), "Reply_ListSequences  \"A\",\"B\",\"T\"");
  EXPECT_EQ(One("SelectSequence B"), "Reply_SelectSequence  Done");
  EXPECT_EQ(CurrentSequence_PgfSelect(), FindSequence_QBCommProcs("B"));
  EXPECT_EQ(One("SelectSequence b"), "Reply_SelectSequence  not_found");
  EXPECT_EQ(One("SelectSequence \"\""), "error_syntax: Reply_SelectSequence  : \"SelectSequence \"");
  EXPECT_EQ(One("DeleteSequence A"), "Reply_DeleteSequence  Done");
  EXPECT_EQ(One("DeleteSequence B"), "Reply_DeleteSequence  Done");
  EXPECT_EQ(One("DeleteSequence T"), "Reply_DeleteSequence  last_entry");
  EXPECT_EQ(One("ListSequences"), "Reply_ListSequences  \"T\"");
}

// "Nothing" names no sequence, yet a busy program answers status_acquiring. Once the flags are
// cleared, the same lines answer not_found, which shows that the busy state is checked before the
// name.
TEST_F(QBCommands, ABusyProgramAnswersWithTheBusyWordBeforeLookingAtTheName) {
  State_StimBase.acquiring = true;
  for (const char* command : {"ExecuteSequence", "SelectSequence", "DeleteSequence", "ExecuteProtocol"})
    EXPECT_EQ(One(std::string(command) + " Nothing"), "Reply_" + std::string(command) + "  status_acquiring");
  State_StimBase.acquiring = false;
  State_StimBase.protocolRunning = true;
  // A running protocol gives HardwareAccess its own word, status_executing, rather than
  // status_acquiring.
  EXPECT_EQ(One("HardwareAccess OPEN"), "Reply_HardwareAccess  status_executing");
  State_StimBase.protocolRunning = false;
  EXPECT_EQ(One("ExecuteSequence Nothing"), "Reply_ExecuteSequence  not_found");
  EXPECT_EQ(One("ExecuteProtocol Nothing"), "Reply_ExecuteProtocol  not_found");
}

TEST_F(QBCommands, StateCommandsAnswerTheirResultWords) {
  // The access words are matched without regard to case. The unknown word AJAR answers not_found
  // and never reaches the hook, so access records exactly false and then true.
  EXPECT_EQ(Ask({"HardwareAccess close", "HardwareAccess OPEN", "HardwareAccess AJAR"}),
            (std::vector<std::string>{"Reply_HardwareAccess  Done", "Reply_HardwareAccess  Done",
                                      "Reply_HardwareAccess  not_found"}));
  EXPECT_EQ(access, (std::vector<bool>{false, true}));
  // An unknown mode is a syntax error that echoes only the command word, with no Reply_ prefix.
  EXPECT_EQ(Ask({"SetZuzevMode noise", "SetZuzevMode LOUD"}),
            (std::vector<std::string>{"Reply_SetZuzevMode  Done", "error_syntax: \"SetZuzevMode \""}));
  EXPECT_TRUE(Settings_Setup.TestNoise);
  // The amplifier's own switch is used: its present type follows, and a
  // series test zuzev without a valid test sequence falls back to double.
  struct Zuzev {
    const char* line;
    bool noise;
    int8_t type;
  } const zuzevs[] = {
      {"SetZuzevMode single", false, 1}, {"SetZuzevMode SERIES", false, 2}, {"SetZuzevMode Noise", true, 0}};
  // For each mode, the reply, the noise flag, the amplifier state's type and the procedure's type
  // are all compared, so a mode that sets only one of them is caught.
  for (const Zuzev& z : zuzevs) {
    EXPECT_EQ(One(z.line), "Reply_SetZuzevMode  Done") << z.line;
    EXPECT_EQ(Settings_Setup.TestNoise, z.noise) << z.line;
    EXPECT_EQ(State_Amplifier.testZuzevType, z.type) << z.line;
    EXPECT_EQ(ZuzevType_AmplProcs, z.type) << z.line;
  }
  // The zuzev is switched off before the test ends, so no later test starts with one running.
  SetZuzevOff_AmplProcs();
  // rfind with position 0 finds the text only at the start, so comparing with 0 checks for a
  // prefix.
  EXPECT_EQ(One("GetVersion").rfind("Version ", 0), 0u);
}

// A partner that locks the user interface and then goes away leaves the
// program usable: the end of the link gives it back.
TEST_F(QBCommands, UserActionsLockedByThePartnerAreUnlockedWhenTheLinkEnds) {
  // Both lock commands answer nothing at all, which is why the expected reply list is empty.
  EXPECT_EQ(Ask({"DisableUserActions"}), std::vector<std::string>{});
  EXPECT_FALSE(State_StimBase.dialogsAllowed);
  EXPECT_TRUE(UserActionsDisabled_QBCommProcs());
  EXPECT_EQ(Ask({"EnableUserActions"}), std::vector<std::string>{});
  EXPECT_TRUE(State_StimBase.dialogsAllowed);
  Ask({"DisableUserActions"});
  EXPECT_EQ(Ask({"Terminate"}), std::vector<std::string>{"Reply_Terminated"});
  EXPECT_TRUE(State_StimBase.dialogsAllowed);
  EXPECT_FALSE(UserActionsDisabled_QBCommProcs());
  // So does switching remote control off.
  ASSERT_TRUE(StartReceiver());
  next = 0;
  Ask({"DisableUserActions"});
  Close_QBComm();
  EXPECT_TRUE(State_StimBase.dialogsAllowed);
}

// A partner that locks the user interface and then falls silent cannot give
// it back: half a minute without its blocks does, in polling and in
// bidirectional mode alike. A partner that keeps writing keeps its lock,
// also after long pauses between commands.
TEST_F(QBCommands, UserActionsLockedByAPartnerThatFallsSilentAreUnlocked) {
  // The flag is set only for this test and cleared at its end.
  BatchActive_QBComm = true;
  // Each call advances the fake clock by one second and runs one pass of Process_QBComm. When
  // lines are given, a numbered block is first written into the input file, so the pass sees the
  // partner writing.
  const auto poll = [&](const std::vector<std::string>& lines) {
    if (!lines.empty()) Write("Y5Batch.In", Block(next += 2, lines));
    clock += 1.0;
    Process_QBComm();
  };
  // The check succeeds if any notebook line is the unlock message; it is called once before and
  // once after the time limit.
  const auto told = [&] {
    const std::vector<std::string> lines = TakeNotebook();
    return std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
      return line == "Batch partner not answering: user actions enabled again.";
    });
  };
  // The same timing is checked with the receiver polling and with it in bidirectional mode.
  for (const bool polling : {true, false}) {
    ASSERT_TRUE(StartReceiver(polling));
    next = 0;
    poll({"DisableUserActions"});
    ASSERT_TRUE(UserActionsDisabled_QBCommProcs()) << polling;
    // Sixty seconds with a block in every second is longer than the silence limit, yet the lock
    // stays.
    for (int second = 0; second < 60; ++second) poll({"Heartbeat"});
    EXPECT_TRUE(UserActionsDisabled_QBCommProcs()) << "a partner that writes keeps its lock " << polling;
    // After 29 silent seconds the lock and the notebook are unchanged; two more seconds, 31 in
    // all, lift it. The limit therefore lies between those counts.
    for (int second = 0; second < 29; ++second) poll({});
    EXPECT_TRUE(UserActionsDisabled_QBCommProcs()) << polling;
    EXPECT_FALSE(told()) << polling;
    for (int second = 0; second < 2; ++second) poll({});
    EXPECT_FALSE(UserActionsDisabled_QBCommProcs()) << polling;
    EXPECT_TRUE(State_StimBase.dialogsAllowed) << polling;
    EXPECT_TRUE(told()) << polling;
  }
  BatchActive_QBComm = false;
}

// The person at the program learns how to take it back when the lock is
// set, once however often the partner asks for it.
TEST_F(QBCommands, TheLockTellsTheKeyThatLiftsIt) {
  // The notebook is taken once first, so the lines collected below come from the two lock requests
  // only.
  TakeNotebook();
  Ask({"DisableUserActions"});
  Ask({"DisableUserActions"});
  std::vector<std::string> told;
  for (const std::string& line : TakeNotebook())
    if (line.starts_with("User actions")) told.push_back(line);
  EXPECT_EQ(told, std::vector<std::string>{
                      "User actions disabled by the batch partner: Control-Shift-U enables them again."});
  // The lock is lifted again so that the link state does not carry over.
  Ask({"EnableUserActions"});
}

TEST_F(QBCommands, ThePoolIsStoredOnlyInsideTheConfiguredFolders) {
  // The configured folders lie inside the test's folder, so a place outside
  // them can be made there too.
  std::snprintf(Settings_Setup.CommonPath, sizeof Settings_Setup.CommonPath, "%s/common/", folder.c_str());
  std::snprintf(Settings_Setup.PgfFile, sizeof Settings_Setup.PgfFile, "%s/common/Pool.pgf", folder.c_str());
  // The configured folder has to exist before the save can write into it.
  std::filesystem::create_directories(folder + "/common");
  RememberFolders_QBCommProcs();
  EXPECT_EQ(One("SavePgfPool"), "Reply_SavePgfPool  Done");
  EXPECT_TRUE(std::filesystem::exists(Path("common/Pool.pgf")));
  const std::string outside = folder + "/outside";
  std::filesystem::create_directories(outside);
  // The second path starts with the allowed folder as text but leaves it through "..". Its refusal
  // shows that the check follows the path rather than comparing prefixes.
  for (const std::string& file : {outside + "/Pool.pgf", folder + "/common/../outside/Pool.pgf"}) {
    std::snprintf(Settings_Setup.PgfFile, sizeof Settings_Setup.PgfFile, "%s", file.c_str());
    EXPECT_EQ(One("SavePgfPool"), "error_access_denied") << file;
  }
  // A refused save writes nothing, not even a partial file.
  EXPECT_FALSE(std::filesystem::exists(outside + "/Pool.pgf"));
  // The folder of the data file counts as allowed too, including folders below it.
  // PathAllowed_QBCommProcs is asked directly, so no file is written.
  std::snprintf(Settings_Setup.PgfFile, sizeof Settings_Setup.PgfFile, "%s/data/sub/Pool2.pgf", folder.c_str());
  EXPECT_TRUE(PathAllowed_QBCommProcs(Settings_Setup.PgfFile)) << "below the data folder";
}

// A line that is wrong anywhere changes nothing in the pool.
TEST_F(QBCommands, ABadSetPGFLineLeavesThePoolAsItWas) {
  // Among these lines, the second's first source is valid and only its second names channel 9, and
  // the third's second source is Z. The lines also cover a negative DAC, a space before "=", and a
  // missing ADC. After each line T still has four channels and five segments in its first, so a
  // line is never applied in part.
  for (const char* line : {"SetPGF TARGET=T", "SetPGF TARGET=T SOURCE=A CHANNEL=1 DAC=0 ADC=0 SOURCE=B CHANNEL=9 DAC=0 ADC=0",
                           "SetPGF TARGET=T SOURCE=A CHANNEL=1 DAC=0 ADC=0 SOURCE=Z CHANNEL=1 DAC=0 ADC=0",
                           "SetPGF TARGET=T SOURCE=A CHANNEL=1 DAC=-1 ADC=0", "SetPGF TARGET =T SOURCE=A CHANNEL=1 DAC=0 ADC=0",
                           "SetPGF TARGET=T SOURCE=A CHANNEL=1 DAC=0"}) {
    Ask({line});
    EXPECT_EQ(Channels("T"), 4) << line;
    EXPECT_EQ(Entries_Tree(Get_Tree(FindSequence_QBCommProcs("T"), 1)), 5) << line;
  }
  // A TARGET with no SOURCE is a syntax error; a bad channel or target gets its own reply words
  // instead.
  EXPECT_EQ(One("SetPGF TARGET=T"), "error_syntax: \"SetPGF \"");
  EXPECT_EQ(One("SetPGF TARGET=T SOURCE=A CHANNEL=9 DAC=0 ADC=0"), "Reply_SetPGF  channel not found");
  EXPECT_EQ(One("SetPGF TARGET=X SOURCE=A CHANNEL=1 DAC=0 ADC=0"), "Reply_SetPGF  target not found");
}

TEST_F(QBCommands, SetPGFMakesTheTargetACopyOfTheNamedChannels) {
  // The second source is written in lower case and is still read as a source. Sources are copied
  // in order: B's channel 2 becomes T's channel 1 with DAC 3 and ADC 4, and A's channel 1 becomes
  // channel 2.
  const std::vector<std::string> replies = Ask({"SetPGF TARGET=T SOURCE=B CHANNEL=2 DAC=3 ADC=4 source=A CHANNEL=1 DAC=1 ADC=2"});
  ASSERT_EQ(Channels("T"), 2) << (replies.empty() ? "" : replies[0]);
  for (int32_t i = 1; i <= 2; ++i) {
    // Each copied channel's linkedChannel equals its new position, and it carries the three
    // segments of its source.
    EXPECT_EQ(Channel("T", i).linkedChannel, i);
    EXPECT_EQ(Entries_Tree(Get_Tree(FindSequence_QBCommProcs("T"), i)), 3) << "five segments became three";
  }
  EXPECT_EQ(Channel("T", 1).dacChannel, 3);
  EXPECT_EQ(Channel("T", 1).adcChannel, 4);
  EXPECT_EQ(Channel("T", 2).dacChannel, 1);
  // By the SetUp formula, B's second channel (c = 1) starts at 0.01 * 1 + 1 = 1.01.
  EXPECT_DOUBLE_EQ(AsSegment_Stim(Get_Tree(Get_Tree(FindSequence_QBCommProcs("T"), 1), 1))->voltage, 1.01)
      << "the first segment of B's second channel";
}

TEST_F(QBCommands, SetValueAndSweepInformation) {
  // Index 32 lies beyond the last valid value, 31. The suffix "m" scales by a thousandth, so
  // "2.5m" stores 2.5e-3.
  EXPECT_EQ(Ask({"SetValue 32 1", "SetValue 0 2.5m"}),
            (std::vector<std::string>{"error_range: \"SetValue \"", "Reply_SetValue  Done"}));
  EXPECT_DOUBLE_EQ(Settings_Setup.Value[0], 2.5e-3);
  // Without an open data file, both sweep queries answer with error_file_not_open.
  EXPECT_EQ(One("SweepInfo"), "Reply_SweepInfo error_file_not_open");
  EXPECT_EQ(One("SweepInfoExt"), "Reply_SweepInfoExt error_file_not_open");
}

// Value-31 is set so that a known number comes back. OnlineResults is 2, which makes "Online-2"
// out of range.
TEST_F(QBCommands, GetParametersAnswersEachWordOrTheBareRangeWord) {
  Settings_Setup.Value[31] = 1.5;
  Settings_Setup.OnlineResults = 2;
  struct Case {
    const char* line;
    const char* reply;
  } const cases[] = {
      {"GetParameters ", "Reply_GetParameters "},
      {"GetParameters Value-31", "Reply_GetParameters  1.50000E+00"},
      {"GetParameters Value-31,value-31 PgfFile", nullptr},
      {"GetParameters Value-32", "error_range"},
      {"GetParameters Online-2", "error_range"},
      {"GetParameters AD-16", "error_range"},
      {"GetParameters Param-", "error_syntax: Reply_GetParameters : \"GetParameters \""},
      {"GetParameters Param-3x", "error_syntax: Reply_GetParameters : \"GetParameters \""},
      {"GetParameters Value-1-2", "error_syntax: Reply_GetParameters : \"GetParameters \""},
      {"GetParameters Nothing", "error_syntax: Reply_GetParameters : \"GetParameters \""},
      {"GetParameters DataFile,LockIn,SweepTime", "Reply_GetParameters \"\",0.0, 0.0,error_nil"},
  };
  // The case with a null reply depends on the configured pool path at run time, so it is compared
  // after the loop.
  for (const Case& c : cases) {
    if (c.reply == nullptr) continue;
    EXPECT_EQ(One(c.line), c.reply) << c.line;
  }
  // Words may be separated by commas or spaces and are matched without regard to case; two
  // Value-31 words give two values, and PgfFile comes back quoted.
  EXPECT_EQ(One(cases[2].line),
            "Reply_GetParameters  1.50000E+00, 1.50000E+00,\"" + std::string(Settings_Setup.PgfFile) + "\"");
  // Only the start of the settings reply and the presence of the BatchCommPath field are checked,
  // because the other fields depend on the machine.
  EXPECT_EQ(One("GetSettings").rfind("Reply_GetSettings  ActiveAmpl=", 0), 0u);
  EXPECT_NE(One("GetSettings").find(", BatchCommPath=\""), std::string::npos);
}

// The logo's line is the program's own text: a partner that reads it gets
// what the program shows.
TEST_F(QBCommands, TheVersionAnswerCarriesTheLogosLine) {
  // The notice buffer is copied whole and put back afterwards, so the text written here does not
  // reach later tests.
  char savedNotice[sizeof Version_MacEnv];
  std::memcpy(savedNotice, Version_MacEnv, sizeof Version_MacEnv);
  std::snprintf(Version_MacEnv, sizeof Version_MacEnv, "Quillbrooke v3.1, 2025-02-03");
  // The reply is "Version ", the program's version text, a comma and space, and then the notice
  // exactly as written.
  EXPECT_EQ(One("GetVersion"), "Version " + std::string(TextVersion_StimBase) + ", Quillbrooke v3.1, 2025-02-03");
  std::memcpy(Version_MacEnv, savedNotice, sizeof Version_MacEnv);
}

// The tree gets one group, one series and two sweeps, so the full name reads 1_1_2.
TEST_F(QBCommands, SweepNameCountsZeroForEachLevelMissingOrClosed) {
  TreeHandle& h = State_StimBase.handle;
  ASSERT_TRUE(CreateTrees_TreeTools(h));
  TreeNode group = Get_Tree(h.pulsedRoot, 1);
  TreeNode series = nullptr, sweep = nullptr;
  ASSERT_TRUE(AddSeries_TreeTools(h.pulsedTree, group, series, 0));
  // After the loop, sweep holds the second sweep added, which is why the first case ends in 2.
  for (int k = 0; k < 2; ++k) ASSERT_TRUE(AddSweep_TreeTools(h.pulsedTree, series, sweep, 0));
  struct Case {
    bool open;
    TreeNode group, series, sweep;
    const char* reply;
  } const cases[] = {
      {true, group, series, sweep, "Reply_GetParameters 1_1_2"},
      {true, group, series, nullptr, "Reply_GetParameters 1_1_0"},
      {true, group, nullptr, nullptr, "Reply_GetParameters 1_0_0"},
      {false, group, series, sweep, "Reply_GetParameters 0_0_0"},
  };
  // Each case sets the handle's levels directly; a missing level counts as 0, and a closed file
  // makes all three 0.
  for (const Case& c : cases) {
    h.dataFile.open = c.open;
    h.group = c.group;
    h.series = c.series;
    h.sweep = c.sweep;
    EXPECT_EQ(One("GetParameters SweepName"), c.reply) << c.open << (c.series != nullptr) << (c.sweep != nullptr);
  }
  // The global handle is cleared before the trees are deleted, so it points at nothing freed when
  // the next test runs.
  h.dataFile.open = false;
  h.group = h.series = h.sweep = nullptr;
  DeleteTrees_TreeTools(h);
}

// "GetYmpParams-" carries the board number in its command word; the
// amplifier core answers, and its error codes become the link's.
TEST_F(QBCommands, GetYmpParamsIsAnsweredByTheAmplifierForTheBoardInTheCommandWord) {
  // The installed hooks and the amplifier kind are saved first and restored at the end.
  const ParamHooks_Amplifier saved = ParamHooksGet_Amplifier();
  const uint8_t savedKind = State_StimBase.amplifierKind;
  ParamHooks_Amplifier hooks = saved;
  // Only board 0 has stored parameters. Board numbers in the command word start at 1, so "-1" asks
  // for board 0 and "-2" for board 1, whose hook returns false.
  hooks.boardParams = [](int32_t board, YmpBoardParams& p) {
    if (board != 0) return false;
    p.gain = 0.5e9;
    p.vHold = -0.06;
    p.clampMode = 2;
    return true;
  };
  InstallParamHooks_Amplifier(hooks);
  State_StimBase.amplifierKind = static_cast<uint8_t>(AmplifierKind::Ymp5n);
  struct Case {
    const char* line;
    const char* reply;
  } const cases[] = {
      {"GetYmpParams-1 gain,vhold", "Reply_GetYmpParams-1 0.5mV/pA,-60.0mV"},
      {"GetYmpParams-1 Mode", "Reply_GetYmpParams-1 CC"},
      {"GetYmpParams-1 gain,bogus", "error_syntax: Reply_GetYmpParams-1 0.5mV/pA: \"GetYmpParams-1 \""},
      {"GetYmpParams-9 gain", "error_range: Reply_GetYmpParams-: \"GetYmpParams-9 \""},
      // A board without a stored state.
      {"GetYmpParams-2 gain", "error_range: Reply_GetYmpParams-2 : \"GetYmpParams-2 \""},
  };
  for (const Case& c : cases) EXPECT_EQ(One(c.line), c.reply) << c.line;
  State_StimBase.amplifierKind = static_cast<uint8_t>(AmplifierKind::Ymp4);
  // Any other amplifier kind gets a plain reply with the error text instead of parameters.
  EXPECT_EQ(One("GetYmpParams-1 gain"), "Reply_GetYmpParams-1  error: limited to Ymp5/16");
  State_StimBase.amplifierKind = savedKind;
  InstallParamHooks_Amplifier(saved);
}

// "Amplifier" is the amplifier's version text in double quotes.
TEST_F(QBCommands, GetParametersAmplifierIsTheVersionTextInQuotes) {
  DriverHooks_Amplifier driver = DriverHooks_AmplifierGet();
  const DriverHooks_Amplifier saved = driver;
  // The driver's version text is replaced so that the reply can be compared word for word; the
  // text comes back in quotes, followed by the value.
  driver.versionInfo = [](StrVar text) { Assign_Strings(text, StrRef("YMP16/2, Serial No 512-T")); };
  InstallDriverHooks_Amplifier(driver);
  Settings_Setup.Value[31] = 1.5;
  EXPECT_EQ(One("GetParameters Amplifier,Value-31"),
            "Reply_GetParameters \"YMP16/2, Serial No 512-T\", 1.50000E+00");
  InstallDriverHooks_Amplifier(saved);
}

TEST_F(QBCommands, SendAnalysisModesAreSetWithoutReply) {
  // Both modes are zeroed first, so the values set by the commands below are seen.
  SendOnlineAnalysis_OnlineBase = SendOfflineAnalysis_OnlineBase = 0;
  // The words are matched without regard to case: "notebook" gives 1, "ALL" gives 2 and "Off"
  // gives 0. Valid lines answer nothing.
  EXPECT_TRUE(Ask({"SendOnlineAnalysis notebook", "SendOfflineAnalysis ALL"}).empty());
  EXPECT_EQ(SendOnlineAnalysis_OnlineBase, 1);
  EXPECT_EQ(SendOfflineAnalysis_OnlineBase, 2);
  // An empty or unknown word is a syntax error and leaves the mode unchanged.
  EXPECT_EQ(Ask({"SendOnlineAnalysis ", "SendOfflineAnalysis some"}),
            (std::vector<std::string>{"error_syntax: \"SendOnlineAnalysis \"",
                                      "error_syntax: \"SendOfflineAnalysis \""}));
  EXPECT_EQ(SendOfflineAnalysis_OnlineBase, 2) << "an unknown word keeps the mode";
  EXPECT_TRUE(Ask({"SendOnlineAnalysis Off"}).empty());
  EXPECT_EQ(SendOnlineAnalysis_OnlineBase, 0);
  // The offline mode is global and is reset so later tests start from 0.
  SendOfflineAnalysis_OnlineBase = 0;
}

// A partner reads the drawn sweep's traces field by field, so the order and
// the number forms of both replies are what it relies on.
TEST_F(QBCommands, SweepInfoListsTheDrawnSweepsTracesInWireOrder) {
  TreeHandle& h = State_StimBase.handle;
  ASSERT_TRUE(CreateTrees_TreeTools(h));
  h.group = Get_Tree(h.pulsedRoot, 1);
  TreeNode series = nullptr, sweep = nullptr;
  ASSERT_TRUE(AddSeries_TreeTools(h.pulsedTree, h.group, series, 0));
  // Three sweeps are added, and sweep holds the third, so the extended reply names 1_1_3.
  for (int k = 0; k < 3; ++k) ASSERT_TRUE(AddSweep_TreeTools(h.pulsedTree, series, sweep, 0));
  // Two traces are added with counts 1 and 3, and their fields are derived from the count. The
  // data offsets become 4096 and 12288, and the points 1000 and 3000.
  for (int32_t count : {1, 3}) {
    TreeNode node = nullptr;
    ASSERT_TRUE(AddTrace_TreeTools(h.pulsedTree, sweep, node, count));
    auto& t = *static_cast<PulsedTrace*>(node);
    t.traceCount = count;
    t.dataPoints = 1000 * count;
    t.xInterval = 2e-5;
    t.dataFactor = 3.0517578125e-6;
    t.integerOffset = 0.5;
    t.yRange = 10.0;
    t.zeroOffset = -1e-3;
    t.dataOffset = 4096 * count;
    t.interleaveSize = 0;
    t.interleaveSkip = 0;
    // The two traces differ in data format, byte order and temp file. The last two columns of the
    // extended reply read 1, 0 for the first and 0, 1 for the second.
    t.dataFormat = count == 1 ? 0 : 2;
    t.dataKind = count == 1 ? LittleEndian_DataKind : 0;
    t.inTempFile = count == 3;
  }
  h.series = series;
  h.sweep = sweep;
  h.dataFile.open = true;
  // With no drawn sweep, both queries answer error_nil even though the file is open.
  State_Display.LastDrawnSweep = nullptr;
  State_Display.LastSweepValid = false;
  EXPECT_EQ(One("SweepInfo"), "Reply_SweepInfo error_nil");
  EXPECT_EQ(One("SweepInfoExt"), "Reply_SweepInfoExt error_nil");
  // Both the drawn sweep and its valid flag are set, and only then are traces listed.
  State_Display.LastDrawnSweep = sweep;
  State_Display.LastSweepValid = true;
  // Each trace gives count, points, interval, factor and offset, with traces separated by "; ".
  // The factor is printed to six decimals, so 3.0517578125e-6 appears as 3.051758E-06.
  EXPECT_EQ(One("SweepInfo"),
            "Reply_SweepInfo 1, 1000,  2.000000E-05,  3.051758E-06, 4096; "
            "3, 3000,  2.000000E-05,  3.051758E-06, 12288");
  // While acquiring, the extended reply starts with Query_Acquiring and the sweep's name.
  State_StimBase.acquiring = true;
  EXPECT_EQ(One("SweepInfoExt"),
            "Reply_SweepInfoExt Query_Acquiring, 1_1_3; "
            "1, 1000,  2.000000E-05,  3.051758E-06,  5.000000E-01,  1.000000E+01, -1.000000E-03, 4096, 0, 0, 0, 1, 0; "
            "3, 3000,  2.000000E-05,  3.051758E-06,  5.000000E-01,  1.000000E+01, -1.000000E-03, 12288, 0, 0, 2, 0, 1");
  State_StimBase.acquiring = false;
  State_Display.LastDrawnSweep = nullptr;
  State_Display.LastSweepValid = false;
  h.dataFile.open = false;
  h.group = h.series = h.sweep = nullptr;
  DeleteTrees_TreeTools(h);
}

// The file form of a record as binhex text and back, written here from the
// encoding: low nibble first, each plus 32.
std::string Binhex(const std::vector<uint8_t>& bytes) {
  // Each byte becomes two characters, so an 80-byte record is 160 characters, the length the block
  // headers carry. For example, byte 0x3A becomes 10 + 32 and then 3 + 32.
  std::string text;
  for (uint8_t b : bytes) {
    text.push_back(static_cast<char>((b & 0x0F) + 32));
    text.push_back(static_cast<char>((b >> 4) + 32));
  }
  return text;
}
std::vector<uint8_t> Bytes(const std::string& text) {
  // Pairs are read until fewer than two characters remain, so a trailing odd character is dropped.
  // No character is checked to be in range.
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i + 1 < text.size(); i += 2)
    bytes.push_back(static_cast<uint8_t>((text[i] - 32) + 16 * (text[i + 1] - 32)));
  return bytes;
}
// Replaces the only copy of the little-endian double `from` by `to`.
bool ReplaceDouble(std::vector<uint8_t>& bytes, double from, double to) {
  uint8_t a[8], b[8];
  std::memcpy(a, &from, 8);
  std::memcpy(b, &to, 8);
  auto at = std::search(bytes.begin(), bytes.end(), a, a + 8);
  if (at == bytes.end() || std::search(at + 1, bytes.end(), a, a + 8) != bytes.end()) return false;
  std::copy(b, b + 8, at);
  return true;
}

TEST_F(QBCommands, ARecordFetchedAsABlockComesBackCheckedFieldByField) {
  const std::string head = "Reply_GetSeqBlock   1, 160,";
  // The numbers pick sequence 1 (A), channel 1, segment 2 and level 3; the level is echoed in the
  // Set reply, as in "3, Done". The header gives one record of 160 characters.
  const std::string reply = One("GetSeqBlock 1,1,2,3");
  ASSERT_EQ(reply.rfind(head, 0), 0u) << reply;
  const std::vector<uint8_t> segment = Bytes(reply.substr(head.size()));
  ASSERT_EQ(segment.size(), 80u);
  StimSegmentRecord& stored = *AsSegment_Stim(Get_Tree(Get_Tree(FindSequence_QBCommProcs("A"), 1), 2));
  // A's second segment is 0.01 * 2 + 0 = 0.02 by the SetUp formula, and this is the value
  // ReplaceDouble looks for.
  ASSERT_EQ(stored.voltage, 0.02);

  std::vector<uint8_t> changed = segment;
  ASSERT_TRUE(ReplaceDouble(changed, 0.02, 0.5));
  // Only the voltage is changed, so the duration keeps 0.01.
  EXPECT_EQ(One("SetSeqBlock 1,1,2,3 1,160," + Binhex(changed)), "Reply_SetSeqBlock  3, Done");
  EXPECT_EQ(stored.voltage, 0.5);
  EXPECT_EQ(stored.duration, 0.01);

  // Each refused block leaves the record as it was.
  std::vector<uint8_t> nan = changed, negative = changed, infinite = changed;
  ASSERT_TRUE(ReplaceDouble(nan, 0.5, std::nan("")));
  ASSERT_TRUE(ReplaceDouble(infinite, 0.5, HUGE_VAL));
  ASSERT_TRUE(ReplaceDouble(negative, 0.01, -0.01));
  const std::string refused = "error_range: Reply_SetSeqBlock  : \"SetSeqBlock \"";
  struct Case {
    std::string line;
    std::string reply;
  } const cases[] = {
      {"SetSeqBlock 1,1,2,3 1,160," + Binhex(nan), refused},
      {"SetSeqBlock 1,1,2,3 1,160," + Binhex(infinite), refused},
      {"SetSeqBlock 1,1,2,3 1,160," + Binhex(negative), refused},
      {"SetSeqBlock 1,1,2,3 1,158," + Binhex(segment), refused},
      {"SetSeqBlock 1,1,2,3 1,158," + Binhex(segment).substr(2), refused},
      {"SetSeqBlock 1,1,2,0 1,160," + Binhex(segment), refused},
      {"SetSeqBlock 1,1,9,3 1,160," + Binhex(segment), refused},
      {"GetSeqBlock 1,1,1,0", "error_range: Reply_GetSeqBlock  : \"GetSeqBlock \""},
  };
  for (const Case& c : cases) EXPECT_EQ(One(c.line), c.reply) << c.line.substr(0, 40);
  EXPECT_EQ(stored.voltage, 0.5);
  EXPECT_EQ(stored.duration, 0.01);
}

// Sequence B is sent back byte for byte as fetched. Its fields stay the same but checkPassed is
// cleared, so even an unchanged record has to be checked again.
TEST_F(QBCommands, ASequenceSentBackUnchangedKeepsItsFieldsAndLosesItsCheck) {
  TreeNode node = FindSequence_QBCommProcs("B");
  StimulationRecord& sequence = *AsStimulation_Stim(node);
  sequence.checkPassed = true;
  const StimulationRecord before = sequence;
  const std::string head = "Reply_GetSeqBlock   1, 496,";
  // Level 1 with sequence 2 fetches B's own record, 496 characters long.
  const std::string reply = One("GetSeqBlock 2,1,1,1");
  ASSERT_EQ(reply.rfind(head, 0), 0u) << reply.substr(0, 40);
  EXPECT_EQ(One("SetSeqBlock 2,1,1,1 1,496," + reply.substr(head.size())), "Reply_SetSeqBlock  1, Done");
  EXPECT_FALSE(sequence.checkPassed);
  EXPECT_EQ(std::string(sequence.entryName), std::string(before.entryName));
  EXPECT_EQ(sequence.sampleInterval, before.sampleInterval);
  EXPECT_EQ(sequence.numberSweeps, before.numberSweeps);
  EXPECT_EQ(Entries_Tree(node), 2) << "its channels stay";
}

// A channel's port numbers are refused beyond what any interface brings;
// a record that does replace a channel or segment leaves its sequence to be
// checked again.
TEST_F(QBCommands, ChannelPortsAreBoundedAndAReplacedRecordUndoesTheCheck) {
  TreeNode node = FindSequence_QBCommProcs("A");
  StimulationRecord& sequence = *AsStimulation_Stim(node);
  StimChannelRecord& channel = *AsChannel_Stim(Get_Tree(node, 1));
  const StimChannelRecord original = channel;
  // The reply header has two commas before the encoded record, so everything after the second
  // comma is the record text.
  const auto block = [&](const std::string& command) {
    const std::string reply = One(command);
    const size_t comma = reply.find(',', reply.find(',') + 1);
    return reply.substr(comma + 1);
  };
  const std::string refused = "error_range: Reply_SetSeqBlock  : \"SetSeqBlock \"";
  struct Case {
    int16_t dac, adc;
  } const cases[] = {{30000, 0}, {0, 30000}, {16, 0}, {0, 16}, {-1, 0}, {0, -1}};
  // For each case a bad port is set, the record is fetched, and the channel is restored before the
  // forged record is sent. Ports 16, 30000 and -1 are all refused.
  for (const Case& c : cases) {
    channel.dacChannel = c.dac;
    channel.adcChannel = c.adc;
    const std::string bad = block("GetSeqBlock 1,1,1,2");
    channel = original;
    sequence.checkPassed = true;
    // The declared length is taken from the forged text, so only the port value can be the reason
    // for the refusal.
    EXPECT_EQ(One("SetSeqBlock 1,1,1,2 1," + std::to_string(bad.size()) + "," + bad), refused)
        << c.dac << " " << c.adc;
    EXPECT_EQ(channel.dacChannel, original.dacChannel);
    EXPECT_EQ(channel.adcChannel, original.adcChannel);
    EXPECT_TRUE(sequence.checkPassed) << "a refused record changes nothing";
  }
  // Port 15 is accepted on both sides, which makes it the widest value.
  channel.dacChannel = 15;
  channel.adcChannel = 15;
  const std::string widest = block("GetSeqBlock 1,1,1,2");
  channel = original;
  EXPECT_EQ(One("SetSeqBlock 1,1,1,2 1," + std::to_string(widest.size()) + "," + widest),
            "Reply_SetSeqBlock  2, Done");
  EXPECT_EQ(channel.dacChannel, 15);
  EXPECT_FALSE(sequence.checkPassed) << "a replaced channel is checked again";

  // The flag is set again so that the segment's effect can be seen on its own.
  sequence.checkPassed = true;
  const std::string segment = block("GetSeqBlock 1,1,1,3");
  EXPECT_EQ(One("SetSeqBlock 1,1,1,3 1," + std::to_string(segment.size()) + "," + segment),
            "Reply_SetSeqBlock  3, Done");
  EXPECT_FALSE(sequence.checkPassed) << "a replaced segment is checked again";
}

// An interface with the channels the pool's sequences use, so that their
// clones pass the stimulus check.
void InterfaceForChecks() {
  // With no board type, the channel counts and sampling limits are set by hand: 16 AD channels and
  // 4 DA channels.
  SetBoardType_JVT(static_cast<int32_t>(InterfaceType::None));
  NumberAdcChannels_JVTBase = 16;
  NumberDacChannels_JVTBase = 4;
  MinSamplingTime_JVTBase = 5e-6;
  MaxSamplingTime_JVTBase = 1.0;
  SecPerTick_JVTBase = 2e-6;
  for (DigitizerChannel& d : IO_Digitizer.da) d.scale = 1.0;
  // Each channel c uses DA and AD channel c - 1, so T's four channels take DA 0 to 3, all within
  // the four set above.
  for (int32_t q = 1; q <= PoolCount_PgfSelect(); ++q) {
    TreeNode sequence = GetIndexedSequence_PgfSelect(q);
    for (int32_t c = 1; c <= Entries_Tree(sequence); ++c) {
      AsChannel_Stim(Get_Tree(sequence, c))->dacChannel = static_cast<int16_t>(c - 1);
      AsChannel_Stim(Get_Tree(sequence, c))->adcChannel = static_cast<int16_t>(c - 1);
    }
  }
}

TEST_F(QBCommands, NewSequenceClonesASequenceWithNewTimingAndFirstChannelValues) {
  InterfaceForChecks();
  // The result shows that T1 gets sweep interval 0.5, 4 sweeps and one segment per channel, and
  // that only the first channel takes the given duration 0.03 and voltage -0.02. The check's
  // message is streamed for diagnosis.
  EXPECT_EQ(One("NewSequence T T1 0.5 1 4 1 0.03,-0.02"), "Reply_NewSequence  Done") << ErrorMessage_CheckStim;
  TreeNode t1 = FindSequence_QBCommProcs("T1");
  ASSERT_NE(t1, nullptr);
  EXPECT_EQ(AsStimulation_Stim(t1)->numberSweeps, 4);
  EXPECT_EQ(AsStimulation_Stim(t1)->sweepInterval, 0.5);
  ASSERT_EQ(Entries_Tree(t1), 4);
  for (int32_t c = 1; c <= 4; ++c) EXPECT_EQ(Entries_Tree(Get_Tree(t1, c)), 1) << c;
  const StimSegmentRecord& first = *AsSegment_Stim(Get_Tree(Get_Tree(t1, 1), 1));
  EXPECT_EQ(first.duration, 0.03);
  EXPECT_EQ(first.voltage, -0.02);
  // Channel 2 keeps the first segment of T's second channel, which the SetUp formula makes 1.01.
  EXPECT_DOUBLE_EQ(AsSegment_Stim(Get_Tree(Get_Tree(t1, 2), 1))->voltage, 1.01) << "other channels keep theirs";

  // More segments than the source has: copies of its last one.
  EXPECT_EQ(One("NewSequence B B5 0 0 1 5 0.01,0,0.01,0,0.01,0,0.01,0,0.01,0,Tincr:0.002,Vincr:0.005"),
            "Reply_NewSequence  Done");
  TreeNode b5 = FindSequence_QBCommProcs("B5");
  ASSERT_NE(b5, nullptr);
  TreeNode second = Get_Tree(b5, 2);
  ASSERT_EQ(Entries_Tree(second), 5);
  for (int32_t g = 4; g <= 5; ++g) EXPECT_DOUBLE_EQ(AsSegment_Stim(Get_Tree(second, g))->voltage, 1.03) << g;
  const StimSegmentRecord& fifth = *AsSegment_Stim(Get_Tree(Get_Tree(b5, 1), 5));
  EXPECT_EQ(fifth.durationIncrement, 0.002);
  EXPECT_EQ(fifth.voltageIncrement, 0.005);
}

// A clone that fails anywhere leaves the pool as it was.
TEST_F(QBCommands, AFailedNewSequenceLeavesThePoolUnchanged) {
  InterfaceForChecks();
  // The pool count is taken first so that exactly one successful clone can be counted.
  const int32_t count = PoolCount_PgfSelect();
  struct Case {
    const char* line;
    const char* reply;
  } const cases[] = {
      {"NewSequence A A3 0 0 1 2 0.01,0", "error_syntax: Reply_NewSequence  : \"NewSequence \""},
      {"NewSequence A A3 0 0 1 2 0.01,0,-0.01,0", "error_range: Reply_NewSequence  : \"NewSequence \""},
      {"NewSequence A A3 0 0 1 1 0.01,0, Tincr:0.1", "Reply_NewSequence  Done"},
      {"NewSequence A A4 0 4 1 1 0.01,0", "error_range: Reply_NewSequence  : \"NewSequence \""},
      {"NewSequence A A4 -1 0 1 1 0.01,0", "error_range: Reply_NewSequence  : \"NewSequence \""},
      {"NewSequence A B 0 0 1 1 0.01,0", "Reply_NewSequence  target_exists"},
      {"NewSequence Z A4 0 0 1 1 0.01,0", "Reply_NewSequence  source_not_found"},
      {"NewSequence A \" A4\" 0 0 1 1 0.01,0", "Reply_NewSequence  illegal_name"},
  };
  for (const Case& c : cases) EXPECT_EQ(One(c.line), c.reply) << c.line;
  EXPECT_EQ(PoolCount_PgfSelect(), count + 1) << "only the one that succeeded";
  EXPECT_NE(FindSequence_QBCommProcs("A3"), nullptr);
  EXPECT_EQ(FindSequence_QBCommProcs("A4"), nullptr);
}

TEST_F(QBCommands, CheckSequenceAnswersPassedModifiedOrTheChecksMessage) {
  InterfaceForChecks();
  // The first check corrects the hand-made sequence; then the check leaves
  // it alone and it passes.
  EXPECT_EQ(One("CheckSequence A"), "Reply_CheckSequence  Modified");
  EXPECT_EQ(One("CheckSequence A"), "Reply_CheckSequence  Passed");
  EXPECT_TRUE(AsStimulation_Stim(FindSequence_QBCommProcs("A"))->checkPassed);
  // An unknown name here is a range error rather than not_found.
  EXPECT_EQ(One("CheckSequence Z"), "error_range: Reply_CheckSequence  : \"CheckSequence \"");
  EXPECT_EQ(One("CheckSequence \"\""), "error_syntax: Reply_CheckSequence  : \"CheckSequence \"");
  // Two channels on one DA channel: the check's own words come back.
  Channel("B", 2).dacChannel = Channel("B", 1).dacChannel;
  const std::string reply = One("CheckSequence B");
  EXPECT_EQ(reply.rfind("Reply_CheckSequence  error: \"", 0), 0u) << reply;
  EXPECT_NE(reply.find("DAC is already used"), std::string::npos) << reply;
}

// What the imaging commands handed to photometry, one entry per call.
std::vector<std::string> imagingCalls;

// The entry name is copied into a string for the recorded calls.
std::string SequenceName(TreeNode sequence) { return AsStimulation_Stim(sequence)->entryName; }

// Each hook records its call and succeeds, with one exception: expanding sequence B fails, which
// makes PrimeSeq answer failed. getParams supplies fixed starting values (wavelength 340,
// exposures 0.01, 0 and 0.02, binning 1), which the recorded "set" lines build on.
ImagingHooks_QBCommProcs RecordingImaging() {
  ImagingHooks_QBCommProcs h{};
  h.checkVersion = [](int32_t major, int32_t minor) {
    imagingCalls.push_back("check " + std::to_string(major) + "." + std::to_string(minor));
  };
  h.getParams = [](TreeNode, ImagingParams_QBCommProcs& p) {
    p = ImagingParams_QBCommProcs{};
    p.wavelength[0] = 340.0;
    p.exposure[0] = 0.01;
    p.exposure[2] = 0.02;
    p.readout = 0.1;
    p.binning = 1;
    return true;
  };
  // The recorded text includes every field PrimeSeq may change, and it marks whether the
  // wavelength changed.
  h.setParams = [](TreeNode s, const ImagingParams_QBCommProcs& p, bool changed) {
    char text[160];
    std::snprintf(text, sizeof text, "set %s wl1=%g et=%g,%g,%g bin=%d al=%d rp=%d%s", SequenceName(s).c_str(),
                  p.wavelength[0], p.exposure[0], p.exposure[1], p.exposure[2], p.binning, p.adapt ? 1 : 0, p.cycles,
                  changed ? " wl-changed" : "");
    imagingCalls.push_back(text);
    return true;
  };
  h.expandImaging = [](TreeNode s) {
    imagingCalls.push_back("expand " + SequenceName(s));
    return SequenceName(s) != "B";
  };
  h.removeImaging = [](TreeNode s) {
    imagingCalls.push_back("remove " + SequenceName(s));
    return true;
  };
  h.setSeqRoi = [](TreeNode s, int32_t n) {
    imagingCalls.push_back("roi " + SequenceName(s) + " " + std::to_string(n));
    return true;
  };
  h.setRoiRange = [](double r) { imagingCalls.push_back("range " + std::to_string(static_cast<int>(r))); };
  h.enableOverlapReadout = [](bool on) { imagingCalls.push_back(on ? "overlap on" : "overlap off"); };
  h.setBinningLabel = [](int32_t mode, const std::string& label) {
    imagingCalls.push_back("label " + std::to_string(mode) + " " + label);
  };
  h.updateBinningModes = [](int32_t n) { imagingCalls.push_back("modes " + std::to_string(n)); };
  return h;
}

// Calls are joined with "; " so that a case can list them in order as one string.
std::string Joined(const std::vector<std::string>& calls) {
  std::string text;
  for (const std::string& c : calls) text += (text.empty() ? "" : "; ") + c;
  return text;
}

TEST_F(QBCommands, ImagingCommandsAreCheckedAndHandedToPhotometry) {
  InstallImagingHooks_QBCommProcs(RecordingImaging());
  // A nonzero imaging kind makes the partner's version reply get checked.
  Settings_Setup.ImagingKind = 1;
  const std::string syntax = "error_syntax: Reply_";
  struct Case {
    std::string line, reply, calls;
  } const cases[] = {
      {"ImagingGetVersion", "Reply_ImagingGetVersion  1, 9", ""},
      {"Reply_ImagingGetVersion 1 7", "<0 replies>", "check 1.7"},
      {"Reply_ImagingGetVersion 1 -7", syntax + "ImagingGetVersion  : \"Reply_ImagingGetVersion \"", ""},
      {"ImagingPrimeSeq A ET1= 0 ET2= 0 ET3= 0", "Reply_ImagingPrimeSeq  Done", "remove A"},
      {"ImagingPrimeSeq A bin= 3", "Reply_ImagingPrimeSeq  Done",
       "set A wl1=340 et=0.01,0,0.02 bin=3 al=0 rp=0; expand A"},
      {"ImagingPrimeSeq A", "Reply_ImagingPrimeSeq  Done", "set A wl1=340 et=0.01,0,0.02 bin=1 al=0 rp=0; expand A"},
      {"ImagingPrimeSeq A WL1=380 RANGE= 4095 AL= 0.6 rp= 2.5", "Reply_ImagingPrimeSeq  Done",
       "range 4095; set A wl1=380 et=0.01,0,0.02 bin=1 al=1 rp=3 wl-changed; expand A"},
      {"ImagingPrimeSeq B ET2= 0.5", "Reply_ImagingPrimeSeq  failed", "set B wl1=340 et=0.01,0.5,0.02 bin=1 al=0 rp=0; expand B"},
      {"ImagingPrimeSeq A RANGE= 7 XY= 1 ET1= 0", syntax + "ImagingPrimeSeq  : \"ImagingPrimeSeq \"", "range 7"},
      {"ImagingPrimeSeq A ET1=", syntax + "ImagingPrimeSeq  : \"ImagingPrimeSeq \"", ""},
      {"ImagingPrimeSeq Z ET1= 0", "Reply_ImagingPrimeSeq  not_found", ""},
      {"ImagingPrimeSeq \"\"", syntax + "ImagingPrimeSeq  : \"ImagingPrimeSeq \"", ""},
      {"ImagingSetSeqROI A 4", "Reply_ImagingSetSeqROI  Done", "roi A 4"},
      {"ImagingSetSeqROI A -1", syntax + "ImagingSetSeqROI  : \"ImagingSetSeqROI \"", ""},
      {"ImagingSetSeqROI Z 1", "Reply_ImagingSetSeqROI  not_found", ""},
      {"ImagingSetOverlapReadout 1", "Reply_ImagingSetOverlapReadout 1, Done", "overlap on"},
      {"ImagingSetOverlapReadout 0", "Reply_ImagingSetOverlapReadout 0, Done", "overlap off"},
      {"ImagingUpdateBinningModes 3 1x1 2x2", "Reply_ImagingUpdateBinningModes 3, Done",
       "label 0 1x1; label 1 2x2; modes 3"},
      {"ImagingSetRange 4095", "<0 replies>", "range 4095"},
      {"ImagingSetRange x", syntax + "ImagingSetRange  : \"ImagingSetRange \"", ""},
  };
  for (const Case& c : cases) {
    imagingCalls.clear();
    EXPECT_EQ(One(c.line), c.reply) << c.line;
    EXPECT_EQ(Joined(imagingCalls), c.calls) << c.line;
  }
  // With the imaging kind at 0, a partner's version reply is neither checked nor answered.
  Settings_Setup.ImagingKind = 0;
  imagingCalls.clear();
  EXPECT_EQ(One("Reply_ImagingGetVersion 1 7"), "<0 replies>");
  EXPECT_TRUE(imagingCalls.empty()) << "no imaging partner configured: nothing to check";
  // Empty hooks are installed again, which leaves no recording hook for later tests.
  InstallImagingHooks_QBCommProcs(ImagingHooks_QBCommProcs{});
}

// Until photometry installs its procedures a sequence carries no imaging:
// its parameters read as zero and writing them fails.
TEST_F(QBCommands, WithoutPhotometryImagingParametersReadZeroAndWritesFail) {
  // Without photometry's procedures, the parameters read as zero apart from the fixed fields
  // shown.
  EXPECT_EQ(One("ImagingGetParams A"),
            "Reply_ImagingGetParams  \"A\", 0.00000E+00, 0.00000E+00, 0.00000E+00, 0.00000E+00, 0.00000E+00,"
            " 0.00000E+00, 1.00000E-01, 0.00000E+00,0,0,0,0,0");
  EXPECT_EQ(One("ImagingGetParams Z"), "Reply_ImagingGetParams  not_found");
  // Without exposures there is nothing to remove, so Done is answered; any exposure, or a region
  // of interest, fails instead.
  EXPECT_EQ(One("ImagingPrimeSeq A"), "Reply_ImagingPrimeSeq  Done") << "no exposure: nothing to remove";
  EXPECT_EQ(One("ImagingPrimeSeq A ET1= 0.01"), "Reply_ImagingPrimeSeq  failed");
  EXPECT_EQ(One("ImagingSetSeqROI A 2"), "Reply_ImagingSetSeqROI  failed");
  EXPECT_EQ(One("ImagingGetVersion"), "Reply_ImagingGetVersion  1, 9");
}

}  // namespace
