// The Control window's protocol rows on a headless desktop: the pool's
// names on the buttons, the fixed block with its assigned places first, and
// a macro file turned into protocols.
#include "app/ControlDialog.h"
#include "app/ProtocolLinks.h"
#include "app/WindowSwitch.h"
#include "app/tests/AppFixture.h"
#include "dialog/ModDialog.h"
#include "protocol/ProtBase.h"
#include "protocol/ProtFile.h"
#include "protocol/ProtItems.h"
#include "protocol/ProtPayload.h"
#include "protocol/ProtMacros.h"
#include "protocol/ProtProcs.h"
#include "protocol/ProtRun.h"
#include "protocol/ProtRunEvents.h"
#include "settings/Setup.h"
#include "stimulus/PgfPool.h"
#include "stimulus/PgfSelect.h"
#include "stimulus/StimFile.h"
#include "stimedit/PgfDialog.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The test's own folder for the macro file it converts.
struct MacroFolder {
  // Stays empty when mkdtemp fails; otherwise it names the new folder that the destructor removes
  // with everything in it.
  std::filesystem::path dir;
  MacroFolder() {
    // mkdtemp replaces the trailing XXXXXX in place, so the pattern has to be a writable array and
    // not a string literal.
    char pattern[] = "/tmp/qb_macros_XXXXXX";
    if (mkdtemp(pattern) != nullptr) dir = pattern;
  }
  ~MacroFolder() {
    // The error_code overload of remove_all reports failure through this value instead of
    // throwing, so the destructor cannot throw.
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
};

class ControlProtocols : public AppFixture {
 protected:
  // Each module the Control window draws on is initialised before the settings are set. The fixed
  // block gets seven places and neither row is hidden. The default sequence pool is then
  // generated; the test stops if that fails.
  void SetUp() override {
    AppFixture::SetUp();
    InitModule_StimFile();
    InitModule_WindowSwitch();
    InitModule_PgfSelect();
    InitModule_ControlDialog();
    InitModule_ProtTree();
    InitModule_ProtFile();
    InitEvents_ProtProcs();
    Settings_Setup.FixedProtocols = 7;
    Settings_Setup.HideCtrlPGF = Settings_Setup.HideCtrlProt = false;
    Settings_Setup.CtrlHeight = 0;
    ASSERT_TRUE(GenDefPool_PgfPool());
  }
  // Shuts the modules down in the reverse order of their use, then initialises the Control window
  // module again before the base fixture tears down.
  void TearDown() override {
    Shutdown_ControlDialog();
    Shutdown_ProtProcs();
    Shutdown_PgfPool();
    InitModule_ControlDialog();
    AppFixture::TearDown();
  }
  // Each name gets a newly allocated protocol, and the name is written through Protocol_ProtBase,
  // so allocation must leave the new protocol current. snprintf cuts a name to 31 characters plus
  // the terminator.
  static void Pool(const std::vector<std::string>& names) {
    for (const std::string& n : names) {
      ASSERT_TRUE(AllocateProtocol_ProtProcs());
      std::snprintf(AsProtocol_ProtTree(Protocol_ProtBase)->name, 32, "%s", n.c_str());
    }
    ScrollProtocol_ProtProcs(5, 1, 0);
  }
  static std::string Text(int32_t item) { return Dialog_ControlDialog.Items[item]->Text; }
  // k counts from 1, so Fixed(1) is kFixedProtocol1_ControlDialog and Fixed(3) is two items after
  // it.
  static int32_t Fixed(int32_t k) { return kFixedProtocol1_ControlDialog + k - 1; }
};

// Pool indices count from 1, so ProtocolAt(2) is "Ramp" and ProtocolAt(3) is "Steps". "Steps"
// keeps its assigned place 2. The 9 of "Ramp" is beyond the seven places, so it takes the first
// free place, 3, and that place is written back to its position.
TEST_F(ControlProtocols, TheRowShowsThePoolAndTheFixedBlockItsAssignedPlacesFirst) {
  Pool({"IV", "Ramp", "Steps"});
  AsProtocol_ProtTree(ProtocolAt_ProtProcs(3))->position = 2;
  AsProtocol_ProtTree(ProtocolAt_ProtProcs(2))->position = 9;  // beyond the block: placed anew
  ASSERT_TRUE(Initialize_ControlDialog());
  // The pool buttons lie on every second item from kPr1_ControlDialog. The fourth button, at +6,
  // is blank because the pool holds only three protocols.
  EXPECT_EQ(Text(kPr1_ControlDialog), "IV");
  EXPECT_EQ(Text(kPr1_ControlDialog + 2), "Ramp");
  EXPECT_EQ(Text(kPr1_ControlDialog + 4), "Steps");
  EXPECT_EQ(Text(kPr1_ControlDialog + 6), "");
  EXPECT_EQ(Text(Fixed(1)), "IV");
  EXPECT_EQ(Text(Fixed(2)), "Steps");
  EXPECT_EQ(Text(Fixed(3)), "Ramp");
  EXPECT_EQ(AsProtocol_ProtTree(ProtocolAt_ProtProcs(2))->position, 3);
  EXPECT_EQ(Text(Fixed(4)), "");
}

// A line such as "  1: Store;" opens a protocol. A following line becomes a Command event holding
// its text unchanged, and a line starting with ";" becomes a Comment event. The "@  File" line
// becomes a Beep, and the "Nowhere" line is kept as a command with "#" in front.
TEST_F(ControlProtocols, AMacroFileBecomesProtocolsWithTheirCommands) {
  Pool({"Before"});
  ASSERT_TRUE(Initialize_ControlDialog());
  const MacroFolder folder;
  const std::filesystem::path file = folder.dir / "macros.mac";
  std::ofstream(file, std::ios::binary) << "MACRO-FILE 900\n"
                                          "  1: Store;\n"
                                          "  N  Store  TRUE\n"
                                          "; a note\n"
                                          "  2: Before\n"
                                          "  Nowhere  Item  1\n"
                                          "  @  File  \"Bell\"\n";
  // A complete conversion returns 1; the failure test below expects 0.
  EXPECT_EQ(DoAppendMacros_66(StrRef(file.string())), 1);
  // The one protocol from Pool plus the two macros in the file.
  ASSERT_EQ(ProtocolCount_ProtProcs(), 3);
  TreeNode store = ProtocolAt_ProtProcs(2);
  EXPECT_STREQ(AsProtocol_ProtTree(store)->name, "Store");
  ASSERT_EQ(Entries_Tree(store), 2);
  const ProtocolEventRecord& command = *AsEvent_ProtTree(Get_Tree(store, 1));
  EXPECT_EQ(command.kind, uint8_t(ProtocolEventKind::Command));
  EXPECT_STREQ(As_ProtPayload<TextPayload>(command).text, "  N  Store  TRUE");
  EXPECT_EQ(AsEvent_ProtTree(Get_Tree(store, 2))->kind, uint8_t(ProtocolEventKind::Comment));
  // The name of a protocol already in the pool gets a digit.
  TreeNode second = ProtocolAt_ProtProcs(3);
  EXPECT_STREQ(AsProtocol_ProtTree(second)->name, "Before1");
  ASSERT_EQ(Entries_Tree(second), 2);
  EXPECT_STREQ(As_ProtPayload<TextPayload>(*AsEvent_ProtTree(Get_Tree(second, 1))).text, "#  Nowhere  Item  1");
  EXPECT_EQ(AsEvent_ProtTree(Get_Tree(second, 2))->kind, uint8_t(ProtocolEventKind::Beep));
  // The pool row is refreshed only by this call, after which "Store" appears on the second pool
  // button.
  UpdateProtocolPool_ControlDialog(false);
  EXPECT_EQ(Text(kPr1_ControlDialog + 2), "Store");
}

// A line longer than a Command event holds would play cut, as another
// command: it is kept marked with "#" so that it does not play, and the
// notebook names it.
TEST_F(ControlProtocols, AnOverlongMacroLineIsMarkedAndReported) {
  Pool({"Before"});
  ASSERT_TRUE(Initialize_ControlDialog());
  const MacroFolder folder;
  const std::filesystem::path file = folder.dir / "macros.mac";
  // 16 characters of command followed by 84 spaces give exactly 100, which is the number the
  // notebook message must report.
  const std::string longLine = "  N  Store  TRUE" + std::string(84, ' ');
  ASSERT_EQ(longLine.size(), 100u);
  std::ofstream(file, std::ios::binary) << "MACRO-FILE 900\n"
                                          "  1: Long;\n"
                                        << longLine << "\n"
                                        << "  N  Store  TRUE\n";
  DoAppendMacros_66(StrRef(file.string()));
  TreeNode p = ProtocolAt_ProtProcs(2);
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(Entries_Tree(p), 2);
  const std::string cut = As_ProtPayload<TextPayload>(*AsEvent_ProtTree(Get_Tree(p, 1))).text;
  // The stored text is "#" followed by the first 78 characters of the line, 79 characters in all;
  // the line itself is neither dropped nor split.
  EXPECT_EQ(cut, ("#" + longLine).substr(0, 79));
  // The line after the long one still converts into its own, unmarked command.
  EXPECT_STREQ(As_ProtPayload<TextPayload>(*AsEvent_ProtTree(Get_Tree(p, 2))).text, "  N  Store  TRUE");
  bool told = false;
  for (const std::string& l : NotebookLines()) told = told || l.find("Macro line of 100 characters") != std::string::npos;
  EXPECT_TRUE(told);
}

// Appending a macro file is refused, before any file is asked for, while
// the protocols cannot take it.
TEST_F(ControlProtocols, AppendingMacrosIsRefusedWhileProtocolsCannotChange) {
  // A pointer to a bool member of ProgramState lets one loop set each refusing flag in turn on
  // State_StimBase.
  struct Case {
    bool ProgramState::*flag;
    const char* text;
  };
  const Case cases[] = {{&ProgramState::protocolReadOnly, "Protocols file is read-only."},
                        {&ProgramState::acquiring, "Cannot create a new protocol while acquiring!"},
                        {&ProgramState::protocolRunning, "Cannot create a new protocol while executing one!"}};
  Pool({"Before"});
  ASSERT_TRUE(Initialize_ControlDialog());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The flag is cleared straight after the call, so each case is refused for its own reason
    // only.
    State_StimBase.*c.flag = true;
    AppendMacros_ControlDialog();
    State_StimBase.*c.flag = false;
    bool told = false;
    for (const std::string& l : NotebookLines()) told = told || l.find(c.text) != std::string::npos;
    EXPECT_TRUE(told);
    // A refusal adds nothing, so the pool still holds just "Before" after each case.
    EXPECT_EQ(ProtocolCount_ProtProcs(), 1);
  }
  // Asked() is empty after all three cases, so no prompt was recorded before any of the refusals.
  EXPECT_EQ(Asked(), "") << "no file was asked for";
}

// An index too large for a number stops the conversion with its alert; the
// macros before it stay.
TEST_F(ControlProtocols, AMacroIndexBeyondANumberStopsTheConversion) {
  Pool({"Before"});
  ASSERT_TRUE(Initialize_ControlDialog());
  const MacroFolder folder;
  const std::filesystem::path file = folder.dir / "macros.mac";
  // The 20-digit index does not fit in a number. "Store" is converted before it, and "Big" and the
  // command after it are never reached.
  std::ofstream(file, std::ios::binary) << "MACRO-FILE 900\n"
                                          "  1: Store;\n"
                                          "  N  Nowhere  TRUE\n"
                                          "  99999999999999999999: Big\n"
                                          "  N  Store  TRUE\n";
  // Returns 0 and records the alert in Asked(), yet the protocol converted before the bad index
  // stays in the pool.
  EXPECT_EQ(DoAppendMacros_66(StrRef(file.string())), 0);
  EXPECT_NE(Asked().find("Error converting macro index!"), std::string::npos) << Asked();
  ASSERT_EQ(ProtocolCount_ProtProcs(), 2);
  EXPECT_STREQ(AsProtocol_ProtTree(ProtocolAt_ProtProcs(2))->name, "Store");
}

// A non-blocking protocol runs at once, event by event, up to the first
// that fails; a name not found and a protocol that blocks are refused with
// the caller's text in front of the reason.
TEST_F(ControlProtocols, NonBlockingProtocolsRunAtOnceUpToTheFirstFailure) {
  Pool({"Adds", "Stops", "Waits"});
  // Appends one event to the named protocol with the default contents of its kind, then sets its
  // skipped flag and delay. Only a Value event gets a target, the add mode and the amount 1.
  auto add = [](const char* protocol, ProtocolEventKind kind, uint8_t target, bool skipped, double delay) {
    TreeNode p = nullptr;
    ASSERT_TRUE(FindProtocolByName_ProtProcs(StrRef::FromC(protocol), p, 0));
    ProtocolEventRecord& e = *AsEvent_ProtTree(Create_Tree(ProtocolTree_ProtBase, p));
    ASSERT_TRUE(FillDefaultEvent_ProtProcs(e, static_cast<int32_t>(kind), 0));
    e.skipped = skipped;
    e.delay = delay;
    if (kind != ProtocolEventKind::Value) return;
    ValuePayload& v = As_ProtPayload<ValuePayload>(e);
    v.ValTarget = target;  // 11: register 0; 10 is no target
    v.ValMode = 1;         // add
    v.ValValue = 1.0;
  };
  using K = ProtocolEventKind;
  add("Adds", K::Value, 11, false, 0.0);
  add("Adds", K::Beep, 0, true, 1.0);  // skipped: it neither runs nor blocks
  add("Adds", K::Value, 11, false, 0.0);
  add("Stops", K::Value, 11, false, 0.0);
  // Target 10 fails, so "Stops" adds 1 from its first event and never runs its third.
  add("Stops", K::Value, 10, false, 0.0);
  add("Stops", K::Value, 11, false, 0.0);
  add("Waits", K::Value, 11, false, 0.0);
  // An unskipped Beep with a one-second delay makes "Waits" blocking. It is refused before its
  // first event runs, so nothing is added.
  add("Waits", K::Beep, 0, false, 1.0);
  const double saved = Settings_Setup.Value[0];
  // Traced: when "Adds" is current, its two Value events add 1 each, giving 2.0, and the current
  // event ends at 2. When it is not current, the sum is the same but the current event stays at 0.
  // The empty name succeeds with nothing run.
  const struct {
    const char* name;
    bool current;
    bool ok;
    double added;
    int32_t event;  // the current event afterwards when the protocol is the current one
    const char* message;
  } cases[] = {
      {"Adds", true, true, 2.0, 2, ""},
      {"Adds", false, true, 2.0, -1, ""},
      {"Stops", true, false, 1.0, 1, ""},
      {"Waits", false, false, 0.0, -1, "Remote: Not a \"Non-blocking\" protocol: \"Waits\"."},
      {"Missing", false, false, 0.0, -1, "Remote: Protocol not found: \"Missing\"."},
      {"", false, true, 0.0, -1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TreeNode p = nullptr;
    FindProtocolByName_ProtProcs(StrRef::FromC(c.name), p, 0);
    // A case that is not about the current protocol makes the third protocol current, so that
    // case's own protocol is not current.
    SwitchProtocol_ProtProcs(c.current ? p : ProtocolAt_ProtProcs(3));
    // Resetting the event and register 0 before each case keeps each case's expectations free of
    // the one before it.
    CurrentEvent_ProtBase = 0;
    Settings_Setup.Value[0] = 0.0;
    std::string message;
    EXPECT_EQ(RunNonblockingProtocolbyName_ControlDialog(StrRef::FromC(c.name), "Remote: ", false, message), c.ok);
    EXPECT_EQ(Settings_Setup.Value[0], c.added);
    EXPECT_EQ(message, c.message);
    if (c.event >= 0) {
      EXPECT_EQ(CurrentEvent_ProtBase, c.event);
    } else {
      EXPECT_EQ(CurrentEvent_ProtBase, 0);
    }
  }
  // The skipped Beep does not count as blocking for "Adds", but the unskipped Beep in "Waits"
  // does.
  EXPECT_TRUE(IsNonblockingProtocol_ControlDialog(ProtocolAt_ProtProcs(1)));
  EXPECT_FALSE(IsNonblockingProtocol_ControlDialog(ProtocolAt_ProtProcs(3)));
  std::string none;
  EXPECT_TRUE(RunNonblockingProtocol_ControlDialog(nullptr, "", false, none)) << "no protocol: nothing to do";
  // Restores register 0 from the value saved before the cases ran.
  Settings_Setup.Value[0] = saved;
}

// A Series event's edit button, as the program installs it, selects the
// event's sequence in the Control window's pool and brings the Zided
// Generator to the front.
TEST_F(ControlProtocols, TheSequenceEditButtonOpensTheZidedGeneratorOnTheSequence) {
  ASSERT_TRUE(Initialize_ControlDialog());
  InitModules_PgfDialog();
  ASSERT_TRUE(Initialize_PgfDialog());
  // Installs the links that give the Series event's edit button its action; the empty hook sets at
  // the end replace them.
  Install_ProtocolLinks();
  Pool({"IV"});
  int32_t count = 0;
  ASSERT_TRUE(AllocateEvent_ProtProcs(int32_t(ProtocolEventKind::Series), 0, count));
  // Scrolling to event 0 sets Event_ProtBase to the Series event just allocated; the assertion
  // below stops the test if no event was set.
  DoScroll_ProtProcs(0);
  ASSERT_NE(Event_ProtBase, nullptr);
  // The sequence named in the event is the one the edit button must select in the pool.
  std::snprintf(As_ProtPayload<SequencePayload>(*AsEvent_ProtTree(Event_ProtBase)).SeqName, 32, "Test");
  ASSERT_FALSE(Dialog_PgfDialog.Visible);
  DoEditPgf_ProtProcs();
  EXPECT_TRUE(Dialog_PgfDialog.Visible);
  DialogPtr front = nullptr;
  // FrontDialog_ModDialog reports which dialog is in front, and it must be the Zided Generator
  // opened by the button.
  ASSERT_TRUE(FrontDialog_ModDialog(front));
  EXPECT_EQ(front, &Dialog_PgfDialog);
  Shutdown_PgfDialog();
  // Empty hook sets replace those installed by Install_ProtocolLinks, so the shut-down Zided
  // Generator is not reached through them afterwards.
  InstallHooks_ProtItems({});
  InstallHooks_ProtProcs({});
  InstallHooks_ProtRun({});
  InstallHooks_ProtMacros({});
  InstallHooks_ProtRunEvents({});
}

}  // namespace
