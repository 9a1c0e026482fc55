// The Protocol Editor's item procedures on the current event, called the way
// the window's items will call them: break-key names, the Value, Command,
// Analysis, Series and Chain panes, the lists that follow the configuration.
#include "analysis/OnlineBase.h"
#include "analysis/OnlineProcs.h"
#include "base/Strings.h"
#include "protocol/ProtBase.h"
#include "protocol/ProtMacros.h"
#include "protocol/ProtPayload.h"
#include "protocol/ProtProcs.h"
#include "protocol/ProtRun.h"
#include "protocol/tests/LineSettings.h"
#include "protocol/tests/ProtTestSupport.h"
#include "settings/Setup.h"
#include "stimulus/tests/StimTestSupport.h"
#include "tree/RunState.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using K = ProtocolEventKind;

int32_t rebuilds = 0;
std::vector<std::string> equationTitles;
std::string equationAnswer;
int32_t generatorShown = 0, analysisShown = 0;
TreeNode selectedSequence = nullptr;
int32_t numberAnswer = 0;
std::vector<std::string> numberPrompts;

void CountRebuild() { ++rebuilds; }
bool Equation(StrRef title, StrVar text) {
  equationTitles.emplace_back(title.view());
  Assign_Strings(text, StrRef(equationAnswer));
  Rebuild_ProtProcs();  // as the editor does when it closes
  return true;
}
void ShowGenerator() { ++generatorShown; }
void ShowAnalysis() { ++analysisShown; }
void SelectSequence(TreeNode sequence) { selectedSequence = sequence; }
int32_t AnswerNumber(StrRef prompt, int32_t) {
  numberPrompts.emplace_back(prompt.view());
  return numberAnswer;
}

class ProtPanes : public LineSettings {
 protected:
  void SetUp() override {
    LineSettings::SetUp();
    InitEvents_ProtProcs();
    InstallHooks_ProtItems({CountRebuild, Equation, ShowGenerator, ShowAnalysis, nullptr, nullptr, nullptr});
    Hooks_ProtProcs procs{};
    procs.number = AnswerNumber;
    InstallHooks_ProtProcs(procs);
    Hooks_ProtRun run{};
    run.selectSequence = SelectSequence;
    InstallHooks_ProtRun(run);
    rebuilds = generatorShown = analysisShown = 0;
    equationTitles.clear();
    numberPrompts.clear();
    selectedSequence = nullptr;
    saved_ = Settings_Setup;
    savedDigOut_ = State_StimBase.maxDigOutBit;
  }
  void TearDown() override {
    Settings_Setup = saved_;
    State_StimBase.maxDigOutBit = savedDigOut_;
    InstallHooks_ProtItems({});
    InstallHooks_ProtProcs({});
    InstallHooks_ProtRun({});
    InitEvents_ProtProcs();
    LineSettings::TearDown();
  }
  // A protocol "P" of one event of `kind`, which becomes the current event.
  ProtocolEventRecord& Only(K kind) {
    TreeNode p = pool.AddProtocol("P");
    ProtocolEventRecord& e = pool.AddEvent(p, kind);
    SwitchProtocol_ProtProcs(p);
    GetMaxEvents_ProtProcs();
    DoScroll_ProtProcs(0);
    return e;
  }

  SettingsRecord saved_{};
  int32_t savedDigOut_ = 15;
};

struct KeyCase {
  const char* names;     // as typed
  const char* kept;      // as written back
  int32_t keys;          // valid keys found
  uint8_t firstCode;     // of the first key
  uint8_t firstCharacter;
};

// Names separated by commas become the stored keys in slot order; pieces
// that name no key are left out of both, a single character is a character
// key, and no more than eight are kept.
TEST_F(ProtPanes, BreakKeyNamesBecomeTheStoredKeys) {
  const KeyCase cases[] = {
      {"x", "x", 1, 2, 'x'},
      {",x,,y", "x,y", 2, 2, 'x'},
      {"nonsense,z", "z", 1, 2, 'z'},
      {"a,b,c,d,e,f,g,h,i,j", "a,b,c,d,e,f,g,h", 8, 2, 'a'},
      {"", "", 0, 0, 0},
  };
  for (const KeyCase& c : cases) {
    SequencePayload p{};
    std::snprintf(p.SeqBreakKeyNames, sizeof p.SeqBreakKeyNames, "%s", c.names);
    BreakKeyNameToKeys_ProtProcs(p);
    int32_t valid = 0;
    for (const StoredKey& key : p.SeqBreakKeys) valid += ValidateKey_ProtProcs(key) ? 1 : 0;
    EXPECT_EQ(valid, c.keys) << c.names;
    EXPECT_STREQ(p.SeqBreakKeyNames, c.kept) << c.names;
    EXPECT_EQ(p.SeqBreakKeys[0].code, c.firstCode) << c.names;
    EXPECT_EQ(p.SeqBreakKeys[0].character, c.firstCharacter) << c.names;
  }
}

// A Series line read from a protocol file carries keys the run compares,
// not only their names.
TEST_F(ProtPanes, ASeriesLineReadFromTextHasItsBreakKeys) {
  ProtocolEventRecord& e = Read(Frame("Series") + ": \"IV\",BreakKeys=\"q,F5\"");
  const SequencePayload& s = As_ProtPayload<SequencePayload>(e);
  EXPECT_TRUE(ValidateKey_ProtProcs(s.SeqBreakKeys[0]));
  EXPECT_EQ(s.SeqBreakKeys[0].character, 'q');
  EXPECT_TRUE(ValidateKey_ProtProcs(s.SeqBreakKeys[1]));
  EXPECT_FALSE(ValidateKey_ProtProcs(s.SeqBreakKeys[2]));
  RecordLast_ProtProcs(2, 'q');
  EXPECT_TRUE(IsLast_ProtProcs(s.SeqBreakKeys[0], false, false)) << "the key pressed breaks the series";
  InvalidateLast_ProtProcs();
}

// The Value pane: the edit button opens the Equation Editor under its title;
// a faulty equation or a copy target that names nothing is said in an alert
// when typed, and a copy target is emptied when the copy operation is
// chosen for it; every change rebuilds the pane.
TEST_F(ProtPanes, TheValuePaneTestsItsOperandAndCopyTarget) {
  ValuePayload& v = As_ProtPayload<ValuePayload>(Only(K::Value));
  v.ValMode = 27;
  equationAnswer = "2*(3+4)";
  DoEdit_ProtProcs();
  ASSERT_EQ(equationTitles.size(), 1u);
  EXPECT_EQ(equationTitles[0], "\"SetValue\" Event Equation:");
  EXPECT_STREQ(v.ValText, "2*(3+4)");
  EXPECT_EQ(rebuilds, 1);

  SetValText1_ProtProcs();
  EXPECT_TRUE(Alerts_ProtTest.empty()) << (Alerts_ProtTest.empty() ? "" : Alerts_ProtTest[0]);
  EXPECT_EQ(Information_ProtMacros().substr(0, 7), "14.0000") << "the information line shows the value";
  v.ValTarget = 11;  // value register 0
  Settings_Setup.Value[0] = 0.0;
  EXPECT_TRUE(ExecuteValueEvent_ProtMacros(v)) << "the run computes the same equation";
  EXPECT_EQ(Settings_Setup.Value[0], 14.0);
  std::snprintf(v.ValText, sizeof v.ValText, "2*(3+");
  SetValText1_ProtProcs();
  ASSERT_EQ(Alerts_ProtTest.size(), 1u) << "the parser's words";
  EXPECT_FALSE(Alerts_ProtTest[0].empty());

  const struct {
    uint8_t mode;
    uint8_t source;
    uint8_t kept;
  } sources[] = {{12, 200, 0}, {17, 32, 0}, {17, 31, 31}, {22, 20, 15}, {22, 3, 3}};
  for (const auto& c : sources) {
    v.ValMode = c.mode;
    v.ValSource = c.source;
    SetValText1_ProtProcs();
    EXPECT_EQ(v.ValSource, c.kept) << int(c.mode) << " " << int(c.source);
  }

  Alerts_ProtTest.clear();
  v.ValCopyMode = 1;
  std::snprintf(v.ValCopyTarget, sizeof v.ValCopyTarget, "Nowhere.Nothing");
  SetValText2_ProtProcs();
  ASSERT_EQ(Alerts_ProtTest.size(), 1u);
  EXPECT_EQ(Alerts_ProtTest[0], " ## Error: target item not found ## ");
  EXPECT_STREQ(v.ValCopyTarget, "Nowhere.Nothing") << "a typed target stays for the user to mend";
  SetValOp2_ProtProcs();
  EXPECT_STREQ(v.ValCopyTarget, "") << "choosing the copy empties a target that names nothing";
}

// The SetDAC pane's edit button: the equation under its own title, the
// input operand's title as a text.
TEST_F(ProtPanes, TheSetDacEditButtonOpensTheEditorOfItsMode) {
  SetDacPayload& d = As_ProtPayload<SetDacPayload>(Only(K::SetDAC));
  d.DacMode = 25;
  equationAnswer = "0.01";
  SetDacDoEdit_ProtProcs();
  ASSERT_EQ(equationTitles.size(), 1u);
  EXPECT_EQ(equationTitles[0], "\"SetDac\" Event Equation:");
  d.DacMode = 3;
  SetDacDoEdit_ProtProcs();
  EXPECT_EQ(equationTitles.size(), 1u) << "a plain operation has nothing to edit";
}

// The TraceBuffer pane's edit button: the Equation Editor on the event's
// equation; other panes leave it shut.
TEST_F(ProtPanes, TheTraceBufferEditButtonOpensTheEquationEditor) {
  TraceBufferPayload& t = As_ProtPayload<TraceBufferPayload>(Only(K::TraceBuffer));
  equationAnswer = "2*y+1";
  DoEditEquation_ProtProcs();
  ASSERT_EQ(equationTitles.size(), 1u);
  EXPECT_EQ(equationTitles[0], "\"TraceBuffer\" Event Equation:");
  EXPECT_STREQ(t.TBufEquation, "2*y+1");
  InitEvents_ProtProcs();
  Only(K::Value);
  DoEditEquation_ProtProcs();
  EXPECT_EQ(equationTitles.size(), 1u);
}

// The SetAllDig word and bit fields set the same word and redraw the pane.
TEST_F(ProtPanes, TheDigitalWordAndBitFieldsShareTheWord) {
  DigitalPayload& d = As_ProtPayload<DigitalPayload>(Only(K::SetAllDig));
  SetDigBits_ProtProcs(0x0105);
  EXPECT_EQ(d.DigWord, 0x0105);
  EXPECT_EQ(rebuilds, 1);
  SetDigWord_ProtProcs(7);
  EXPECT_EQ(d.DigWord, 7);
  EXPECT_EQ(rebuilds, 2);
}

// A command text that names no item is refused and set back.
TEST_F(ProtPanes, ACommandTextNamingNoItemIsSetBack) {
  TextPayload& t = As_ProtPayload<TextPayload>(Only(K::Command));
  std::snprintf(t.text, sizeof t.text, "Nowhere.Nothing 1");
  SetMacroText_ProtProcs(StrRef::FromC("before"));
  ASSERT_EQ(Alerts_ProtTest.size(), 1u);
  EXPECT_EQ(Alerts_ProtTest[0], " ## Error: target item not found ## ");
  EXPECT_STREQ(t.text, "before");
  EXPECT_EQ(rebuilds, 1);
}

// The Analysis pane's edit button makes the named method the active one and
// shows the "Analysis" window; an empty or unknown name is said.
TEST_F(ProtPanes, TheAnalysisEditButtonActivatesTheNamedMethod) {
  InitModule_OnlineProcs();
  ASSERT_TRUE(AllocateOnline_93());
  AnalysisMethodRecord* alpha = OnlineMethod_OnlineBase;
  ASSERT_TRUE(AllocateOnline_93());
  AnalysisMethodRecord* beta = OnlineMethod_OnlineBase;
  std::snprintf(alpha->name, sizeof alpha->name, "Alpha");
  std::snprintf(beta->name, sizeof beta->name, "Beta");
  SwitchMethod_96(beta);
  AnalysisPayload& a = As_ProtPayload<AnalysisPayload>(Only(K::Analysis));
  DoEditOnline_ProtProcs();
  std::snprintf(a.AnaMethod, sizeof a.AnaMethod, "Gamma");
  DoEditOnline_ProtProcs();
  ASSERT_EQ(Alerts_ProtTest.size(), 2u);
  EXPECT_EQ(Alerts_ProtTest[0], "Analysis name is undefined.");
  EXPECT_EQ(Alerts_ProtTest[1], "Analysis \"Gamma\" not found.");
  EXPECT_EQ(OnlineMethod_OnlineBase, beta);
  EXPECT_EQ(analysisShown, 0);
  std::snprintf(a.AnaMethod, sizeof a.AnaMethod, "alpha");
  DoEditOnline_ProtProcs();
  EXPECT_EQ(OnlineMethod_OnlineBase, alpha);
  EXPECT_EQ(analysisShown, 1);
  a.AnaMode = 1;
  EXPECT_TRUE(SetOnline_ProtProcs()) << "the method's name shows for the named method only";
  a.AnaMode = 3;
  EXPECT_FALSE(SetOnline_ProtProcs());
  Shutdown_OnlineProcs();
}

// The Series pane: the edit button selects the sequence in the Control
// window and opens the Zided Generator; the sequence list asks for a
// position past its 32 entries.
TEST_F(ProtPanes, TheSeriesPaneReachesTheStimulusPool) {
  TestPool_Stim stimuli;
  stimuli.AddSequence("IV");
  stimuli.AddSequence("Ramp");
  SequencePayload& s = As_ProtPayload<SequencePayload>(Only(K::Series));
  DoEditPgf_ProtProcs();
  std::snprintf(s.SeqName, sizeof s.SeqName, "Step");
  DoEditPgf_ProtProcs();
  ASSERT_EQ(Alerts_ProtTest.size(), 2u);
  EXPECT_EQ(Alerts_ProtTest[0], "PGF-sequence not defined!");
  EXPECT_EQ(Alerts_ProtTest[1], "PGF-sequence not found: Step");
  EXPECT_EQ(generatorShown, 0);
  std::snprintf(s.SeqName, sizeof s.SeqName, "Ramp");
  DoEditPgf_ProtProcs();
  EXPECT_EQ(selectedSequence, stimuli.Sequence(2));
  EXPECT_EQ(generatorShown, 1);

  numberAnswer = 1;
  DoPgfList_ProtProcs(40);
  ASSERT_EQ(numberPrompts.size(), 1u);
  EXPECT_EQ(numberPrompts[0], "Index of PGF-template to select:");
  EXPECT_STREQ(s.SeqName, "IV");
  numberAnswer = 9;
  DoPgfList_ProtProcs(33);
  EXPECT_EQ(Notebook_ProtTest.back(), "Sequence-9 not found.");
  EXPECT_STREQ(s.SeqName, "IV");
}

// The Chain pane's edit button makes the chained protocol current at its
// first event; a name of no protocol is said in an alert.
TEST_F(ProtPanes, TheChainEditButtonOpensTheChainedProtocol) {
  TreeNode other = pool.AddProtocol("Other");
  pool.AddEvent(other, K::Beep);
  pool.AddEvent(other, K::Beep);
  ChainPayload& c = As_ProtPayload<ChainPayload>(Only(K::Chain));
  std::snprintf(c.ChainProtocol, sizeof c.ChainProtocol, "Missing");
  DoEditProt_ProtProcs();
  EXPECT_FALSE(Alerts_ProtTest.empty());
  EXPECT_NE(Protocol_ProtBase, other);
  std::snprintf(c.ChainProtocol, sizeof c.ChainProtocol, "Other");
  DoEditProt_ProtProcs();
  EXPECT_EQ(Protocol_ProtBase, other);
  EXPECT_EQ(CurrentEvent_ProtBase, 0);
}

// The named File switches leave one of the four on and keep close; the
// SetOneDig bit list follows the highest free digital output.
TEST_F(ProtPanes, FileSwitchesByNameAndTheDigitalBitList) {
  FilePayload& f = As_ProtPayload<FilePayload>(Only(K::File));
  f.FileNewGroup = f.FileClose = f.FileStatus = 1;
  f.FileNewExperiment = 1;
  DoNewExperiment_ProtProcs();
  EXPECT_EQ(f.FileNewGroup + f.FileUpdate + f.FileStatus, 0);
  EXPECT_EQ(f.FileNewExperiment, 1);
  EXPECT_EQ(f.FileClose, 1);
  f.FileClose = 0;
  DoCloseFile_ProtProcs();
  EXPECT_EQ(f.FileNewExperiment, 1);
  EXPECT_EQ(rebuilds, 2);

  State_StimBase.maxDigOutBit = 11;
  const std::vector<std::string> bits = CheckMaxDigBits_ProtProcs();
  ASSERT_EQ(bits.size(), 16u);
  EXPECT_EQ(bits[0], "Dig-0");
  EXPECT_EQ(bits[11], "Dig-11");
  EXPECT_EQ(bits[12], "");
}

// The channel list of an IF operand: value registers as many as are
// configured by their names, the rest two blanks; text sources keep
// "contains" or "contains not", other sources without a value the first
// operator; the right list shows sources 17 and 18 at entries 6 and 7.
TEST_F(ProtPanes, IfChannelListsFollowTheSourceAndLimitTheOperator) {
  ConditionPayload& c = As_ProtPayload<ConditionPayload>(Only(K::If));
  Settings_Setup.ShownListValues = 3;
  std::snprintf(Settings_Setup.ValueName[2], 32, "Rin");
  c.IfOperator = 4;
  DoIfLSource_ProtProcs(4);
  const IfChannelList_ProtProcs list = CheckIfLSource_ProtProcs();
  EXPECT_EQ(list.highest, 2);
  ASSERT_EQ(list.texts.size(), size_t(IfChannels_ProtProcs));
  EXPECT_EQ(list.texts[2], "Rin");
  EXPECT_EQ(list.texts[3], "  ");
  EXPECT_EQ(c.IfOperator, 4) << "a value register compares by every operator";

  const struct {
    uint8_t source, before, after;
  } operators[] = {{13, 1, 1}, {13, 3, 0}, {10, 2, 0}, {7, 5, 5}};
  for (const auto& o : operators) {
    c.IfOperator = o.before;
    DoIfLSource_ProtProcs(o.source);
    EXPECT_EQ(c.IfOperator, o.after) << int(o.source);
  }
  EXPECT_FALSE(CheckIfLSource_ProtProcs().renamed) << "source 7 keeps the list's texts";

  DoIfLSource_ProtProcs(0);
  EXPECT_EQ(CheckIfLSource_ProtProcs().texts[Settings_Setup.CurrentIn], "I-mon");
  DoIfLSource_ProtProcs(1);
  EXPECT_EQ(CheckIfLSource_ProtProcs().texts[4], "Dig-4");

  DoIfRSource_ProtProcs(6);
  EXPECT_EQ(c.IfRightSource, 17);
  EXPECT_EQ(UpdateIfRSource_ProtProcs(), 6);
  DoIfRSource_ProtProcs(7);
  EXPECT_EQ(c.IfRightSource, 18);
  DoIfRSource_ProtProcs(5);
  EXPECT_EQ(c.IfRightSource, 5);
  EXPECT_EQ(UpdateIfRSource_ProtProcs(), 5);
}

// The DigFilter pane with more than 16 settings binds its value to the
// entry of the list; the Thales choices set their fields.
TEST_F(ProtPanes, FilterEntriesAndThalesChoices) {
  Only(K::DigFilter);
  const struct {
    int32_t index, settings, entry;
  } entries[] = {{3, 16, -1}, {3, 20, 3}, {19, 20, 19}, {20, 20, -1}, {21, 20, 32}, {24, 20, 35}, {25, 20, -1}};
  for (const auto& e : entries)
    EXPECT_EQ(SetDigFilter_ProtProcs(e.index, e.settings, false), e.entry) << e.index << " " << e.settings;
  EXPECT_EQ(rebuilds, 0);
  EXPECT_EQ(SetDigFilter_ProtProcs(24, 20, true), 35);
  EXPECT_EQ(rebuilds, 1) << "the entry's value and switch drawn anew";
  EXPECT_EQ(SetDigFilter_ProtProcs(3, 16, true), -1);
  EXPECT_EQ(rebuilds, 1) << "nothing to redraw with 16 settings";

  TreeNode p = pool.AddProtocol("T");
  ThalesEisPayload& t = As_ProtPayload<ThalesEisPayload>(pool.AddEvent(p, K::ThalesEIS));
  SwitchProtocol_ProtProcs(p);
  GetMaxEvents_ProtProcs();
  DoScroll_ProtProcs(0);
  DoSetEventMode_ProtProcs(1);
  DoSetThScanDir_ProtProcs(1);
  EXPECT_EQ(t.ThEisRun, 1);
  EXPECT_EQ(t.ThEisDirDown, 1);
  DoSetThScanDir_ProtProcs(0);
  EXPECT_EQ(t.ThEisDirDown, 0);
}

int32_t blockingRedraws = 0;

// The blocking label names the current protocol's kind and is drawn anew
// only when the kind it names changes.
TEST_F(ProtPanes, TheBlockingLabelFollowsTheProtocolsEvents) {
  InstallHooks_ProtItems({CountRebuild, Equation, ShowGenerator, ShowAnalysis, [] { ++blockingRedraws; }, nullptr, nullptr});
  blockingRedraws = 0;
  BlockingLabel_ProtProcs[0] = '\0';
  TreeNode p = pool.AddProtocol("P");
  pool.AddEvent(p, K::Beep);
  SwitchProtocol_ProtProcs(p);
  UpdateBlocking_ProtProcs();
  EXPECT_STREQ(BlockingLabel_ProtProcs, "\"Non-blocking\" Protocol");
  EXPECT_EQ(blockingRedraws, 1);
  UpdateBlocking_ProtProcs();
  EXPECT_EQ(blockingRedraws, 1) << "unchanged: not redrawn";
  pool.AddEvent(p, K::Beep, 0, 0.5);
  UpdateBlocking_ProtProcs();
  EXPECT_STREQ(BlockingLabel_ProtProcs, "\"Blocking\" Protocol") << "an event with a delay blocks";
  EXPECT_EQ(blockingRedraws, 2);
  std::snprintf(BlockingLabel_ProtProcs, sizeof BlockingLabel_ProtProcs, "\"blocking\" Protocol");
  UpdateBlocking_ProtProcs();
  EXPECT_EQ(blockingRedraws, 2) << "the letter compares in upper case";
  TreeNode q = pool.AddProtocol("Q");
  pool.AddEvent(q, K::Sweep);
  EXPECT_FALSE(IsNonblockingProtocol_ProtProcs(q));
  EXPECT_TRUE(IsNonblockingProtocol_ProtProcs(nullptr));
  SwitchProtocol_ProtProcs(nullptr);
  UpdateBlocking_ProtProcs();
  EXPECT_STREQ(BlockingLabel_ProtProcs, "\"Non-blocking\" Protocol");
}

}  // namespace
