// Events inserted, deleted, pasted and loaded from inside item procedures
// while a pane is bound: the pane's items keep no event address, so the
// next edit lands in the event that is current then (the address sanitizer
// sees every stale write). And a ".pro" file written after edits in the
// panes is read back by the independent reader with the values edited.
#include "protedit/tests/ProtEditFixture.h"

#include "base/Strings.h"
#include "dialog/CopyToClipboard.h"
#include "dialog/ModDialogUt.h"
#include "editor/EditMenus.h"
#include "shell/ModMenus.h"
#include "protocol/ProtASCII.h"
#include "protocol/ProtLinesOutput.h"
#include "protocol/ProtPayload.h"
#include "protocol/ProtTree.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using K = ProtocolEventKind;

std::string chosenFile;
bool ChooseFile(bool, StrRef, StrVar name) {
  Assign_Strings(name, StrRef(chosenFile));
  return true;
}

class ProtEditLifetime : public ProtEditor {
 protected:
  void SetUp() override {
    ProtEditor::SetUp();
    Hooks_ProtProcs pool{};
    pool.selectFile = ChooseFile;
    pool.updateGUI = [](bool) { UpdateEvents_ProtDialog(true); };
    InstallHooks_ProtProcs(pool);
  }
  void TearDown() override {
    InstallHooks_ProtProcs({});
    InstallWindowSwitch_ProtLinesOutput({nullptr, nullptr});
    ProtEditor::TearDown();
  }
};

TEST_F(ProtEditLifetime, EditsAfterInsertDeleteAndLoadLandInTheCurrentEvent) {
  ASSERT_NO_FATAL_FAILURE(Open());
  Protocol({K::Wait, K::Repeat, K::EndRepeat});
  ASSERT_TRUE(Set("WaitDur", "1"));
  // Deleted from its own pane's procedure: the next pane binds the event
  // that moved up.
  ASSERT_TRUE(Set("DelEvent", "1"));
  ASSERT_NE(Current(), nullptr);
  EXPECT_EQ(Current()->kind, 23);
  std::memset(As_ProtPayload<RepeatPayload>(*Current()).RepOwner, 0, 32);
  UpdateEvents_ProtDialog(false);
  ASSERT_TRUE(Set("RepeatN", "9"));
  EXPECT_EQ(As_ProtPayload<RepeatPayload>(*Current()).RepCount, 9);
  // Many inserts move the pool's events in memory while the pane is bound.
  for (int32_t n = 0; n < 40; ++n) ASSERT_TRUE(Set("InsertBefore", "14"));
  ASSERT_EQ(Current()->kind, 33);
  ASSERT_TRUE(Set("WaitDur", "3"));
  EXPECT_DOUBLE_EQ(As_ProtPayload<WaitPayload>(*Current()).WaitTime, 3.0);
  // The pool replaced from the file while the pane shows an event of the
  // old pool.
  chosenFile = pool->Path("saved.pro");
  ASSERT_TRUE(Save_ProtASCII(StrRef(chosenFile), ProtocolRoot_ProtBase));
  AsRoot_ProtTree(ProtocolRoot_ProtBase)->modified = 0;
  ASSERT_TRUE(Set("Load", "1"));
  ASSERT_NE(Protocol_ProtBase, nullptr);
  DoScroll_ProtProcs(0);
  UpdateEvents_ProtDialog(false);
  ASSERT_NE(Current(), nullptr);
  ASSERT_EQ(Current()->kind, 33);
  ASSERT_TRUE(Set("WaitDur", "4"));
  EXPECT_DOUBLE_EQ(As_ProtPayload<WaitPayload>(*Current()).WaitTime, 4.0);
  // Paste from the Edit menu adds the clipboard's lines.
  InitModule_CopyToClipboard();
  CreateAndAppend_EditMenus();
  Activate_ProtProcs();
  const int32_t before = Entries_Tree(Protocol_ProtBase);
  ExecuteMenuProc_ModMenus(EditMenu_ModMenus, 4);
  ExecuteMenuProc_ModMenus(EditMenu_ModMenus, 5);
  EXPECT_GT(Entries_Tree(Protocol_ProtBase), before);
  UpdateEvents_ProtDialog(false);
  ASSERT_TRUE(Set("End", "1"));
  ASSERT_NE(Current(), nullptr);
}

// Edits made in the panes reach the file: the independent reader finds the
// edited values in the saved lines.
TEST_F(ProtEditLifetime, ASavedFileHoldsTheEditedValues) {
  ASSERT_NO_FATAL_FAILURE(Open());
  Settings_Setup.ActiveAmpl = 3;
  Protocol({K::Wait, K::Repeat, K::Comment, K::Command, K::SetAllDig, K::Goto, K::Amplifier, K::SqrVoltamm, K::EIS,
            K::ThalesEIS, K::EndRepeat});
  ASSERT_TRUE(Set("WaitDur", "2.5"));
  ASSERT_TRUE(Set("Up", "1"));
  std::memset(As_ProtPayload<RepeatPayload>(*Current()).RepOwner, 0, 32);
  UpdateEvents_ProtDialog(false);
  ASSERT_TRUE(Set("RepeatN", "7"));
  ASSERT_TRUE(Set("Up", "1"));
  ASSERT_TRUE(Set("Note", "edited note"));
  ASSERT_TRUE(Set("Up", "1"));
  ASSERT_TRUE(Set("MacroText", "Protocol Load TRUE"));
  ASSERT_TRUE(Set("Up", "1"));
  ASSERT_TRUE(Set("SetDigWord", "40000"));
  ASSERT_TRUE(Set("Up", "1"));
  ASSERT_TRUE(Set("Goto", "there"));
  ASSERT_TRUE(Set("Up", "1"));
  ASSERT_TRUE(Set("AmplDoVHold", "1"));
  ASSERT_TRUE(Set("AmplVHold", "-0.0625"));
  ASSERT_TRUE(Set("Up", "1"));
  ASSERT_TRUE(Set("SqTau", "0.0375"));
  ASSERT_TRUE(Set("Up", "1"));
  ASSERT_TRUE(Set("EIS_FreqPerDec", "5"));
  ASSERT_TRUE(Set("Up", "1"));
  ASSERT_TRUE(Set("ThEis_Nwl", "17"));
  const std::string path = pool->Path("edited.pro");
  ASSERT_TRUE(Save_ProtASCII(StrRef(path), ProtocolRoot_ProtBase));
  const std::string read = RunPython_ProtTest("read " + path);
  for (const char* expected : {"Wait 0 |", "2.5", "REPEAT", " 7", "edited note", "Protocol Load TRUE", "1001110001000000",
                               "there", "-62.5", "Tau= 37.500ms", "FreqPerDec=50", "Nwl=17"})
    EXPECT_NE(read.find(expected), std::string::npos) << expected << "\n" << read;
}

// One edit per kind with a pane: the event, the values that show the item,
// the item and the value typed, and the text the reader then finds in the
// event's line.
struct SavedEdit {
  ProtocolEventKind kind;
  const char* item;
  const char* value;
  const char* expected;
  void (*prepare)(ProtocolEventRecord& e) = nullptr;
};

// The main program's window-switch list, its slots named by number.
void NameSlot(int32_t slot, StrVar text) { Concat_Strings(text, StrRef("Window " + std::to_string(slot))); }
int32_t NoSlot(StrRef) { return -1; }
void SwitchList(DialogRecord& dialog, int32_t item) {
  CreateMenuList_ModDialogUt(dialog, item, "");
  for (int32_t slot = 0; slot < 4; ++slot)
    AddListItem_ModDialogUt(dialog, item, StrRef("Window " + std::to_string(slot)));
}

template <typename Payload>
Payload& Of(ProtocolEventRecord& e) {
  return As_ProtPayload<Payload>(e);
}

// The reader's lines of the events of protocol `name`.
std::vector<std::string> EventLines(const std::string& read, const std::string& name) {
  std::vector<std::string> lines;
  bool inside = false;
  size_t start = 0;
  while (start < read.size()) {
    size_t end = read.find('\n', start);
    if (end == std::string::npos) end = read.size();
    const std::string line = read.substr(start, end - start);
    if (line.rfind("P ", 0) == 0) inside = line.rfind("P " + name + " |", 0) == 0;
    else if (inside) lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// Every kind the editor has a pane for: an item edited through the pane is
// in the saved file, and was not there before the edit.
TEST_F(ProtEditLifetime, AnEditOfEveryKindReachesTheSavedFile) {
  const SavedEdit cases[] = {
      {K::Acquire, "MinWaitTime", "0.25", "MinWait= 250.0ms",
       [](ProtocolEventRecord& e) { Of<AcquirePayload>(e).AcqSetMinWait = 1; }},
      {K::Series, "PGFLabel", "lab-series", "lab-series"},
      {K::Sweep, "PGFComment", "sweep-note", "sweep-note"},
      {K::Amplifier, "AmplVHold", "-0.0625", "-62.5",
       [](ProtocolEventRecord& e) { Of<AmplifierPayload>(e).AmplSetHolding = 1; }},
      {K::Comment, "Note", "a saved note", "a saved note"},
      {K::Beep, "Delay", "0.75", "E 0 0 Beep 0.75 |"},
      {K::Break, "BreakType", "2", ": if"},
      {K::ClearKey, "Skip", "1", "E 0 1 ClearKey"},
      {K::DigFilter, "Filter1", "2500", "1: 2.5000k",
       [](ProtocolEventRecord& e) { Of<DigFilterPayload>(e).FilterSet[0] = 1; }},
      {K::SetOsci, "SetOWipeOsci", "1", "WipeOsci"},
      {K::File, "NewGroup", "1", "NewGroup"},
      {K::Goto, "Goto", "far-mark", "far-mark"},
      {K::GotoMark, "Mark", "the-mark", "the-mark"},
      {K::If, "IfValue", "12.5", "12.5", [](ProtocolEventRecord& e) { Of<ConditionPayload>(e).IfRightSource = 5; }},
      {K::Elsif, "IfValue", "13.5", "13.5", [](ProtocolEventRecord& e) { Of<ConditionPayload>(e).IfRightSource = 5; }},
      {K::Else, "Skip", "1", "E 0 1 ELSE"},
      {K::LockIn, "LGMRange", "2e-9", "GM-range= 2.0000n",
       [](ProtocolEventRecord& e) { Of<LockInPayload>(e).LockSetGm = 1; }},
      {K::Command, "MacroText", "Protocol Save 1", "Protocol Save 1"},
      {K::Analysis, "AnalysisName", "ana-meth", "\"ana-meth\"",
       [](ProtocolEventRecord& e) { Of<AnalysisPayload>(e).AnaMode = 1; }},
      {K::SetPgf, "PgfValue", "0.125", "125.00m"},
      {K::Photometry, "PhotoNewSpeed", "5", "Speed= 5",
       [](ProtocolEventRecord& e) { Of<PhotometryPayload>(e).PhotoNewSpeed = 1; }},
      {K::Pagemir, "PagmFilePath", "img-path", "img-path",
       [](ProtocolEventRecord& e) { Of<PagemirPayload>(e).PagmAction = 1; }},
      {K::Repeat, "RepeatN", "7", "{repeat 0 7 ",
       [](ProtocolEventRecord& e) { std::memset(Of<RepeatPayload>(e).RepOwner, 0, 32); }},
      {K::Serial, "Serial", "serial-out", "serial-out"},
      {K::SetDAC, "DACVolt", "1.25", "{dac 0 0 1.25 0}"},
      {K::SetOneDig, "DigOut", "1", "Dig-0 high"},
      {K::SetAllDig, "SetDigWord", "40000", "1001110001000000"},
      {K::Solutions, "SolExt", "300", "300",
       [](ProtocolEventRecord& e) { Of<SolutionsPayload>(e).SolSetExternal = 1; }},
      {K::SweepLabel, "SweepLabel", "swp-label", "swp-label"},
      {K::Value, "Value", "4.5", "{value 11 0 4.5 0 }"},
      {K::Switch, "SwitchW", "2", ": \"Window 2\""},
      {K::TestZuzev, "Skip", "1", "E 0 1 TestZuzev"},
      {K::Wait, "WaitDur", "2.5", "{wait 0 2.5}"},
      {K::WriteValue, "WriteTitle", "the-title", "the-title"},
      {K::TraceBuffer, "TBufFactor", "3.5", "3.5",
       [](ProtocolEventRecord& e) { Of<TraceBufferPayload>(e).TBufScaleMode = 1; }},
      {K::Chain, "ChainMode", "1", ", return",
       [](ProtocolEventRecord& e) { std::strcpy(Of<ChainPayload>(e).ChainProtocol, "next"); }},
      {K::Replay, "ReplayMarked", "1", ", Marked"},
      {K::Murovelde, "Xpos", "125", "{secm 0 10000 0.000125 ",
       [](ProtocolEventRecord& e) { Of<MuroveldePayload>(e).SecmSetX = 1; }},
      {K::Launch, "LaunchName", "app-name", "app-name"},
      {K::Export, "ExportFile", "exp-file", "exp-file"},
      {K::SqrVoltamm, "SqTau", "0.0375", "Tau= 37.500ms"},
      {K::OCP, "OCPDuration", "30", "30"},
      {K::CV, "CVScanRate", "0.0625", "{cv 0 -0.1 0.9 0.0625 "},
      {K::EIS, "EIS_SineAmpl", "0.0125", "{eis 25000 10 0.0125 "},
      {K::ThalesEIS, "ThEis_Nwl", "17", "Nwl=17"},
      {K::Thales, "ThalesCommand", "thales-cmd", "thales-cmd"},
      {K::SolChanger, "ChangerSolution", "3", "Solution=3"},
  };
  Settings_Setup.Pagemir = true;
  Settings_Setup.LockInOn = true;
  Settings_Setup.PhotoKind = 1;
  Settings_Setup.ActiveAmpl = 3;
  InstallWindowSwitch_ProtLinesOutput({NameSlot, NoSlot});
  Hooks_ProtDialog lists{};
  lists.createWindowSwitchList = SwitchList;
  InstallHooks_ProtDialog(lists);
  ASSERT_NO_FATAL_FAILURE(Open());
  const std::string path = pool->Path("kinds.pro");
  for (const SavedEdit& c : cases) {
    SCOPED_TRACE(std::string(Keyword_ProtTree(int32_t(c.kind))) + " " + c.item);
    std::vector<ProtocolEventKind> kinds{c.kind};
    if (c.kind == K::Repeat) kinds.push_back(K::EndRepeat);
    if (c.kind == K::If || c.kind == K::Elsif || c.kind == K::Else) kinds.push_back(K::EndIf);
    Protocol(kinds);
    const std::string name = "P" + std::to_string(ProtocolCount_ProtProcs());
    ASSERT_NE(Current(), nullptr);
    if (c.prepare != nullptr) c.prepare(*Current());
    UpdateEvents_ProtDialog(false);
    const auto line = [&] {
      EXPECT_TRUE(Save_ProtASCII(StrRef(path), ProtocolRoot_ProtBase));
      const std::vector<std::string> lines = EventLines(RunPython_ProtTest("read " + path), name);
      return lines.empty() ? std::string() : lines.front();
    };
    EXPECT_EQ(line().find(c.expected), std::string::npos) << line();
    ASSERT_TRUE(Set(c.item, c.value));
    const std::string edited = line();
    EXPECT_NE(edited.find(c.expected), std::string::npos) << c.expected << "\n" << edited;
  }
}

}  // namespace
