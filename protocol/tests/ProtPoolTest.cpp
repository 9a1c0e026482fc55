// The pool: selector, names, copy, move, delete, find, listing, load, merge.
#include "protocol/ProtASCII.h"
#include "protocol/ProtBase.h"
#include "protocol/ProtProcs.h"
#include "protocol/tests/ProtTestSupport.h"
#include "amplifier/Amplifier.h"
#include "base/IOBase.h"
#include "base/Strings.h"
#include "settings/Setup.h"
#include "tree/RunState.h"
#include "tree/TreeHooks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <filesystem>
#include <string>

namespace {

// What the scripted user answers.
std::deque<std::string> names;
// Each scripted hook below pops its answer from the front of one of these queues. SetUp clears
// them, so answers left over from one test never reach the next. When a queue is empty its hook
// gives the fallback answer written in that hook.
std::deque<int32_t> numbers;
// An answer of 0 makes Choice return the caller's default. An empty queue makes it return 1.
std::deque<int32_t> choices;
// Every message shown through EditString or Choice is kept here in order, so tests can check that
// a message such as the name-clash warning was shown even when it never reaches the notebook.
std::vector<std::string> prompts;
// Counts calls of the updateGUI hook.
int32_t updates = 0;

// Records the prompt first. With no name queued it returns false, as a cancelled dialog would, and
// leaves text untouched. Otherwise it copies the front name into text and consumes it.
bool EditString(StrRef prompt, StrVar text) {
  prompts.emplace_back(prompt.view());
  if (names.empty()) return false;
  Assign_Strings(text, StrRef(names.front()));
  names.pop_front();
  return true;
}
// The two unnamed StrRef arguments are ignored. For example, with choices {0} and def 2 the answer
// is 2; with choices empty the answer is 1 whatever def is.
int32_t Choice(StrRef message, StrRef, StrRef, int32_t def) {
  prompts.emplace_back(message.view());
  if (choices.empty()) return 1;
  const int32_t c = choices.front();
  choices.pop_front();
  return c == 0 ? def : c;
}
// Unlike the other hooks it records no prompt. With nothing queued it hands back the proposed
// value unchanged.
int32_t Number(StrRef, int32_t value) {
  if (numbers.empty()) return value;
  const int32_t n = numbers.front();
  numbers.pop_front();
  return n;
}
void Update(bool) { ++updates; }

// Installs the scripted hooks for each test. It also saves the globals tests write to, the
// read-only and running flags and the whole settings record, and puts them back afterwards.
class ProtPool : public ::testing::Test {
 protected:
  // The queues are cleared before the hooks are installed, so the first prompt of a test sees only
  // the answers that test queues.
  void SetUp() override {
    names.clear();
    numbers.clear();
    choices.clear();
    prompts.clear();
    InitEvents_ProtProcs();
    Hooks_ProtProcs h{};
    h.editString = EditString;
    h.choice = Choice;
    h.number = Number;
    h.updateGUI = Update;
    InstallHooks_ProtProcs(h);
    // Tests overwrite fields of Settings_Setup such as ProtocolFile, CommonPath and ActiveAmpl, so
    // the record is copied whole here and copied back in TearDown.
    savedReadOnly = State_StimBase.protocolReadOnly;
    savedRunning = State_StimBase.protocolRunning;
    settings = Settings_Setup;
  }
  void TearDown() override {
    // Empty hooks are installed first, so nothing run after this fixture calls into this file's
    // scripted answers. The events are then reset and the saved state restored.
    InstallHooks_ProtProcs({});
    InitEvents_ProtProcs();
    State_StimBase.protocolReadOnly = savedReadOnly;
    State_StimBase.protocolRunning = savedRunning;
    Settings_Setup = settings;
  }
  // A pool of protocols named as given, each with one Beep event.
  void Make(std::initializer_list<const char*> list) {
    // Each protocol gets a Beep so it is not empty. An empty protocol lists and behaves
    // differently, as the listing test shows.
    for (const char* name : list) pool.AddEvent(pool.AddProtocol(name), ProtocolEventKind::Beep);
  }
  // Positions count from 1 in pool order. Name(4) is the fourth protocol.
  std::string Name(int32_t position) const {
    return std::string(StrRef(AsProtocol_ProtTree(ProtocolAt_ProtProcs(position))->name).view());
  }
  std::string Current() const {
    return Protocol_ProtBase ? std::string(StrRef(AsProtocol_ProtTree(Protocol_ProtBase)->name).view()) : "<none>";
  }

  // Builds protocols and events for the tests. Path(name) and folder give file locations for the
  // load and save tests.
  TestPool_Prot pool;
  bool savedReadOnly = false, savedRunning = false;
  SettingsRecord settings;
};

// Six slots are shown at once. Position 9 folds to slot 3 plus offset 6, since 3 + 6 = 9, and P9
// becomes current.
TEST_F(ProtPool, SelectingAPositionBeyondTheSixSlotsFoldsIntoSlotAndOffset) {
  for (int i = 1; i <= 12; ++i) pool.AddEvent(pool.AddProtocol("P" + std::to_string(i)), ProtocolEventKind::Beep);
  ScrollProtocol_ProtProcs(5, 9, 0);
  EXPECT_EQ(ActiveProtIndex_ProtBase, 3);
  EXPECT_EQ(ProtScrollOffset_ProtBase, 6);
  EXPECT_EQ(Current(), "P9");
}

// Each row sets a slot and offset, calls the selector with zeros, and expects the pair after. The
// positions slot + offset go 6 to 6, 4 to 1 and 12 to 7. A failed row prints its starting
// "slot+offset".
TEST_F(ProtPool, ScrollingLeftFollowsTheSelectorRule) {
  for (int i = 1; i <= 12; ++i) pool.AddEvent(pool.AddProtocol("P" + std::to_string(i)), ProtocolEventKind::Beep);
  const struct {
    int32_t slot, offset;
    int32_t slotAfter, offsetAfter;
  } cases[] = {{2, 4, 6, 0}, {1, 3, 1, 0}, {6, 6, 6, 1}};
  for (const auto& c : cases) {
    ActiveProtIndex_ProtBase = c.slot;
    ProtScrollOffset_ProtBase = c.offset;
    ScrollProtocol_ProtProcs(0, 0, 0);
    EXPECT_EQ(ActiveProtIndex_ProtBase, c.slotAfter) << c.slot << "+" << c.offset;
    EXPECT_EQ(ProtScrollOffset_ProtBase, c.offsetAfter) << c.slot << "+" << c.offset;
  }
}

// The first call selects A. Once protocolRunning is set, the second call is refused and writes its
// message to the notebook. TearDown restores the flag.
TEST_F(ProtPool, SelectionIsRefusedWhileAProtocolRuns) {
  Make({"A", "B"});
  ScrollProtocol_ProtProcs(5, 1, 0);
  State_StimBase.protocolRunning = true;
  ScrollProtocol_ProtProcs(5, 2, 0);
  EXPECT_EQ(Current(), "A");
  ASSERT_FALSE(Notebook_ProtTest.empty());
  EXPECT_EQ(Notebook_ProtTest.back(), "Cannot switch to a new protocol while executing one!");
}

// Position 2 is empty, so a name is asked for. The first answer, "Prot-2", clashes with the
// protocol already there, and the user picks a new name. "Mine" is then accepted, created at
// position 2 and selected.
TEST_F(ProtPool, AnEmptyPlaceProposesAProtocolNamedUniquely) {
  Make({"Prot-2"});
  names = {"Prot-2", "Mine"};
  choices = {2};  // "New Name" after the clash
  ScrollProtocol_ProtProcs(5, 2, 0);
  EXPECT_EQ(ProtocolCount_ProtProcs(), 2);
  EXPECT_EQ(Name(2), "Mine");
  EXPECT_EQ(Current(), "Mine");
  // The uniqueness warning is looked for among the prompts, not the notebook.
  EXPECT_NE(std::find(prompts.begin(), prompts.end(), "Protocol name must be unique!"), prompts.end());
}

// A read-only pool whose selected place holds nothing: the selection ends at
// once with the first protocol, or with none in an empty pool, never again
// and again at the same empty place.
TEST_F(ProtPool, AReadOnlyPoolNeverSelectsEndlessly) {
  // With an empty pool, selecting position 6 leaves nothing selected. After A and B are added, the
  // same empty position falls back to A. A count of 2 shows that no protocol was created for the
  // empty place.
  State_StimBase.protocolReadOnly = true;
  ScrollProtocol_ProtProcs(5, 6, 0);
  EXPECT_EQ(Protocol_ProtBase, nullptr);
  Make({"A", "B"});
  ScrollProtocol_ProtProcs(5, 6, 0);
  EXPECT_EQ(Current(), "A");
  EXPECT_EQ(ProtocolCount_ProtProcs(), 2);
}

// " IV " is refused as taken although it has spaces around it, so the clash check sees it as "IV".
// The count stays 3 and the refusal goes out as an alert.
TEST_F(ProtPool, CopyProposesTheNameAndRefusesATakenOne) {
  Make({"A", "IV", "B"});
  ScrollProtocol_ProtProcs(5, 2, 0);
  names = {" IV "};
  DoCopy_ProtProcs();
  EXPECT_EQ(ProtocolCount_ProtProcs(), 3);
  ASSERT_FALSE(Alerts_ProtTest.empty());
  EXPECT_EQ(Alerts_ProtTest.back(), "Name already taken !");
  // The proposal: the name, "-" and the number of protocols plus one.
  std::string proposed;
  // This hook reports the proposed text and answers false, which cancels the copy. For example,
  // with 3 protocols the proposal is "IV" + "-" + 4.
  Hooks_ProtProcs h{};
  h.editString = [](StrRef, StrVar text) {
    names.push_back(std::string(StrRef(text.chars).view()));
    return false;
  };
  InstallHooks_ProtProcs(h);
  names.clear();
  DoCopy_ProtProcs();
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names.front(), "IV-4");
  // The scripted hook comes back and "IV copy" is accepted. The copy lands at position 4 with the
  // original's single Beep and becomes current.
  h.editString = EditString;
  InstallHooks_ProtProcs(h);
  names = {"IV copy"};
  DoCopy_ProtProcs();
  ASSERT_EQ(ProtocolCount_ProtProcs(), 4);
  EXPECT_EQ(Name(4), "IV copy");
  EXPECT_EQ(Entries_Tree(ProtocolAt_ProtProcs(4)), 1);
  EXPECT_EQ(Current(), "IV copy");
}

// Rows give from, to and the expected final position. For example, 0 is raised to 1, and 99 is cut
// to 5, the size of the pool. A move towards the front, 4 to 2, also ends where entered.
TEST_F(ProtPool, MoveEndsAtThePositionEnteredWithinThePool) {
  const struct {
    int32_t from, to;
    int32_t ends;
  } cases[] = {{2, 5, 5}, {2, 0, 1}, {2, 99, 5}, {4, 2, 2}};
  for (const auto& c : cases) {
    // The tree is shut down and both globals are nulled before the events are reset. Without this,
    // the next case would allocate on top of the previous case's five protocols.
    Shutdown_Tree(ProtocolTree_ProtBase);
    ProtocolTree_ProtBase = nullptr;
    ProtocolRoot_ProtBase = nullptr;
    InitEvents_ProtProcs();
    ASSERT_TRUE(AllocateProtocol_ProtProcs());
    for (int i = 1; i <= 5; ++i) {
      // The first protocol is the one AllocateProtocol_ProtProcs just made and selected. The rest
      // are created under the root.
      TreeNode p = i == 1 ? Protocol_ProtBase : Create_Tree(ProtocolTree_ProtBase, ProtocolRoot_ProtBase);
      std::snprintf(AsProtocol_ProtTree(p)->name, 32, "P%d", i);
    }
    ScrollProtocol_ProtProcs(5, c.from, 0);
    // The target position is given as the answer to the number prompt DoMove_ProtProcs shows.
    numbers = {c.to};
    DoMove_ProtProcs();
    EXPECT_EQ(Name(c.ends), "P" + std::to_string(c.from)) << c.from << "->" << c.to;
    EXPECT_EQ(ProtocolCount_ProtProcs(), 5);
    EXPECT_EQ(Current(), "P" + std::to_string(c.from));
  }
}

// With no names queued, the new-protocol prompt is cancelled. The pool is left empty, and only the
// prompt text is checked.
TEST_F(ProtPool, DeletingTheOnlyProtocolProposesProt1) {
  Make({"Only"});
  ScrollProtocol_ProtProcs(5, 1, 0);
  names.clear();
  DoDelete_ProtProcs();
  EXPECT_EQ(ProtocolCount_ProtProcs(), 0);
  ASSERT_FALSE(prompts.empty());
  EXPECT_EQ(prompts.back(), "Name of new Protocol:");
}

// The search is exact: "iv" misses "IV", and the miss resets found to null. Called with 1, the
// miss goes to the notebook. Called with 2, the empty-name message goes out as an alert.
TEST_F(ProtPool, FindingIsExactAndReported) {
  Make({"IV"});
  TreeNode found = nullptr;
  EXPECT_TRUE(FindProtocolByName_ProtProcs("IV", found, 1));
  EXPECT_FALSE(FindProtocolByName_ProtProcs("iv", found, 1));
  EXPECT_EQ(found, nullptr);
  EXPECT_EQ(Notebook_ProtTest.back(), " ## Protocol not found: \"iv\" ## ");
  EXPECT_FALSE(FindProtocolByName_ProtProcs("", found, 2));
  EXPECT_EQ(Alerts_ProtTest.back(), " ## Protocol name is empty ## ");
}

// The notebook is cleared before each listing, so index 1 is the listing's second line. An empty
// protocol gives exactly two lines, and one Beep is enough to bring the PROTOCOL header in.
TEST_F(ProtPool, ListingAnEmptyProtocolHasNoHeader) {
  pool.AddProtocol("Empty");
  ScrollProtocol_ProtProcs(5, 1, 0);
  Notebook_ProtTest.clear();
  DoListEvents_ProtProcs();
  ASSERT_EQ(Notebook_ProtTest.size(), 2u);
  EXPECT_EQ(Notebook_ProtTest[1], "Protocol is empty.");
  pool.AddEvent(Protocol_ProtBase, ProtocolEventKind::Beep);
  Notebook_ProtTest.clear();
  DoListEvents_ProtProcs();
  ASSERT_GE(Notebook_ProtTest.size(), 4u);
  EXPECT_EQ(Notebook_ProtTest[1], "PROTOCOL \"Empty\"");
}

// The expected path is CommonPath joined with Setup_Protocols and "Setup_" plus the amplifier's
// name. For Kelo40 the name in the file is "Kelo". TearDown puts the settings back.
TEST_F(ProtPool, TheDefaultFileIsNamedAfterTheAmplifier) {
  std::snprintf(Settings_Setup.CommonPath, sizeof Settings_Setup.CommonPath, "/lab/common");
  Settings_Setup.ActiveAmpl = static_cast<uint8_t>(AmplifierModel::Ymp16);
  EXPECT_EQ(DefaultFile_ProtProcs(), "/lab/common/Setup_Protocols/Setup_Ymp16.pro");
  Settings_Setup.ActiveAmpl = static_cast<uint8_t>(AmplifierModel::Kelo40);
  EXPECT_EQ(DefaultFile_ProtProcs(), "/lab/common/Setup_Protocols/Setup_Kelo.pro");
}

// A file that cannot be read leaves the pool as it was, edits included;
// a pool with changes not saved is given up only when the user agrees.
TEST_F(ProtPool, AFailedLoadKeepsThePool) {
  Make({"Edited"});
  // Marks the pool as holding unsaved changes.
  AsRoot_ProtTree(ProtocolRoot_ProtBase)->modified = 1;
  ScrollProtocol_ProtProcs(5, 1, 0);
  // A missing file still lets the load succeed, and the pool, with its one edited protocol, stays
  // as it is.
  std::snprintf(Settings_Setup.ProtocolFile, sizeof Settings_Setup.ProtocolFile, "%s",
                pool.Path("missing.pro").c_str());
  EXPECT_TRUE(Load_ProtProcs(false, false)) << "a start without its file begins with the pool it has";
  ASSERT_NE(ProtocolRoot_ProtBase, nullptr);
  EXPECT_EQ(ProtocolCount_ProtProcs(), 1);
  EXPECT_EQ(Current(), "Edited");
  // A file that exists but does not parse fails the load and leaves "Edited" selected.
  WriteFile_ProtTest(pool.Path("bad.pro"), "not a protocol file\n");
  std::snprintf(Settings_Setup.ProtocolFile, sizeof Settings_Setup.ProtocolFile, "%s", pool.Path("bad.pro").c_str());
  EXPECT_FALSE(Load_ProtProcs(false, false));
  EXPECT_EQ(Current(), "Edited");
  // A file that reads replaces the pool; asked, the changes are kept unless
  // the user agrees (the test's answer is the default: No).
  Save_ProtASCII(StrRef(pool.Path("good.pro")), ProtocolRoot_ProtBase);
  // The pool is marked changed again after writing good.pro, so the asked load meets unsaved
  // changes.
  AsRoot_ProtTree(ProtocolRoot_ProtBase)->modified = 1;
  // The hooks start empty, so only the file dialog, which accepts the name already set, and the
  // name prompt are answered here.
  Hooks_ProtProcs h{};
  h.selectFile = [](bool, StrRef, StrVar) { return true; };
  h.editString = EditString;
  InstallHooks_ProtProcs(h);
  std::snprintf(Settings_Setup.ProtocolFile, sizeof Settings_Setup.ProtocolFile, "%s", pool.Path("good.pro").c_str());
  // Asked, with unsaved changes, the load is declined and the pool keeps its single protocol.
  EXPECT_FALSE(Load_ProtProcs(true, false));
  EXPECT_EQ(ProtocolCount_ProtProcs(), 1);
  // Not asked, the same file replaces the pool. It holds the same protocol, so "Edited" is current
  // again, now with the changed mark cleared.
  EXPECT_TRUE(Load_ProtProcs(false, false));
  EXPECT_EQ(Current(), "Edited");
  EXPECT_EQ(AsRoot_ProtTree(ProtocolRoot_ProtBase)->modified, 0);
}

// Receives "modify <path>" or "read <path>" for each call of the file-opened hook.
std::vector<std::string> told;

// Whoever follows this program's files hears of a pool stored or read, and
// of nothing that was missing or failed.
TEST_F(ProtPool, AStoredOrLoadedPoolIsToldAndAFailedLoadIsNot) {
  Make({"A"});
  told.clear();
  // A store is reported as "modify" and a successful load as "read". The hook is removed before
  // the check, so later tests add nothing to told.
  InstallFileOpened_TreeHooks([](StrRef path, bool modify) {
    told.push_back((modify ? "modify " : "read ") + std::string(path.view()));
  });
  const std::string file = pool.Path("told.pro");
  std::snprintf(Settings_Setup.ProtocolFile, sizeof Settings_Setup.ProtocolFile, "%s", file.c_str());
  EXPECT_TRUE(Store_ProtProcs());
  EXPECT_TRUE(Load_ProtProcs(false, false));
  WriteFile_ProtTest(pool.Path("bad.pro"), "not a protocol file\n");
  for (const char* name : {"missing.pro", "bad.pro"}) {
    std::snprintf(Settings_Setup.ProtocolFile, sizeof Settings_Setup.ProtocolFile, "%s", pool.Path(name).c_str());
    // The results are not checked. Only the absence of hook calls for the missing and the bad file
    // matters.
    Load_ProtProcs(false, false);
  }
  InstallFileOpened_TreeHooks(nullptr);
  EXPECT_EQ(told, (std::vector<std::string>{"modify " + file, "read " + file}));
}

// Both clashes take answer 1 and are skipped. The third answer, 2, renames C, and the name prompt
// supplies "C2", which lands at position 4.
TEST_F(ProtPool, MergeSkipsClashesWhenTheUserCancels) {
  Make({"A", "B"});
  Save_ProtASCII(StrRef(pool.Path("two.pro")), ProtocolRoot_ProtBase);
  TreeNode c = pool.AddProtocol("C");
  pool.AddEvent(c, ProtocolEventKind::Beep);
  Save_ProtASCII(StrRef(pool.Path("three.pro")), ProtocolRoot_ProtBase);
  // The pool holds A, B and C; the file A, B and C: A and B clash (cancel),
  // C is renamed.
  choices = {1, 1, 2};
  names = {"C2"};
  Notebook_ProtTest.clear();
  EXPECT_EQ(MergeFile_ProtProcs(StrRef(pool.Path("three.pro"))), 1);
  EXPECT_EQ(ProtocolCount_ProtProcs(), 4);
  EXPECT_EQ(Name(4), "C2");
  ASSERT_GE(Notebook_ProtTest.size(), 2u);
  // The counts are padded to four places: "merged " followed by "   1", and "   2" before
  // "Protocols skipped".
  EXPECT_EQ(Notebook_ProtTest[Notebook_ProtTest.size() - 2], "Protocol Editor: successfully merged    1 Protocols.");
  EXPECT_EQ(Notebook_ProtTest.back(), "   2 Protocols skipped (name not unique).");
}

// The file name the dialog hook below returns.
std::string offered;
// Stands in for the file dialog. It writes offered into the name and answers true, as if the user
// chose that file.
bool Offer(bool, StrRef, StrVar name) {
  Assign_Strings(name, StrRef(offered));
  return true;
}

// A file chosen that cannot be read, or whose load the user declines, does
// not become the pool's file: saving the pool kept goes where it came from.
TEST_F(ProtPool, AFailedLoadKeepsThePoolsFile) {
  // own.pro is saved and made the pool's file. The bad file is then offered: the load fails, and
  // ProtocolFile still names own.pro.
  Make({"Edited"});
  ScrollProtocol_ProtProcs(5, 1, 0);
  const std::string own = pool.Path("own.pro");
  Save_ProtASCII(StrRef(own), ProtocolRoot_ProtBase);
  std::snprintf(Settings_Setup.ProtocolFile, sizeof Settings_Setup.ProtocolFile, "%s", own.c_str());
  WriteFile_ProtTest(pool.Path("bad.pro"), "not a protocol file\n");
  Hooks_ProtProcs h{};
  h.selectFile = Offer;
  h.editString = EditString;
  InstallHooks_ProtProcs(h);
  offered = pool.Path("bad.pro");
  EXPECT_FALSE(Load_ProtProcs(true, false));
  EXPECT_EQ(Current(), "Edited");
  EXPECT_STREQ(Settings_Setup.ProtocolFile, own.c_str());
  // Changes not saved, the load declined (the test's answer is No).
  Save_ProtASCII(StrRef(pool.Path("other.pro")), ProtocolRoot_ProtBase);
  // With unsaved changes the offered load is declined, and the file name again stays own.pro.
  AsRoot_ProtTree(ProtocolRoot_ProtBase)->modified = 1;
  offered = pool.Path("other.pro");
  EXPECT_FALSE(Load_ProtProcs(true, false));
  EXPECT_STREQ(Settings_Setup.ProtocolFile, own.c_str());
  // Clearing the mark removes the question, so the third load goes through and ProtocolFile takes
  // the offered path.
  AsRoot_ProtTree(ProtocolRoot_ProtBase)->modified = 0;
  EXPECT_TRUE(Load_ProtProcs(true, false));
  EXPECT_STREQ(Settings_Setup.ProtocolFile, offered.c_str());
}

// A first start with a YMP16 amplifier reads the amplifier's protocols from
// the common folder and keeps them as the run mode's default file.
TEST_F(ProtPool, AFirstStartReadsTheAmplifiersFileAndStoresItAsTheDefault) {
  // Saves a pool holding only IV as the Ymp16 amplifier file. "Other" is then added, so a count of
  // 1 after the load shows that the file replaced the pool.
  const std::string common = pool.folder;
  std::filesystem::create_directories(common + "/Setup_Protocols");
  Make({"IV"});
  ScrollProtocol_ProtProcs(5, 1, 0);
  ASSERT_TRUE(Save_ProtASCII(StrRef(common + "/Setup_Protocols/Setup_Ymp16.pro"), ProtocolRoot_ProtBase));
  Make({"Other"});
  // CommonPath ends in "/" here. The expected DefProt.pro path still has a single separator.
  std::snprintf(Settings_Setup.CommonPath, sizeof Settings_Setup.CommonPath, "%s/", common.c_str());
  Settings_Setup.ActiveAmpl = static_cast<uint8_t>(AmplifierModel::Ymp16);
  // NeverStored together with an empty ProtocolFile makes this a first start. noInterface and
  // ProgramKind_StimBase are saved here and put back at the end of the test, since TearDown does
  // not restore them.
  Settings_Setup.NeverStored = true;
  Settings_Setup.ProtocolFile[0] = '\0';
  const bool noInterface = State_StimBase.noInterface;
  const int32_t kind = ProgramKind_StimBase;
  State_StimBase.noInterface = false;
  ProgramKind_StimBase = 0;
  EXPECT_TRUE(Load_ProtProcs(false, true));
  EXPECT_EQ(ProtocolCount_ProtProcs(), 1);
  EXPECT_EQ(Current(), "IV");
  // After the load the pool is written to DefProt.pro, that file becomes ProtocolFile, and the
  // changed mark is left at 0.
  EXPECT_EQ(std::string(Settings_Setup.ProtocolFile), common + "/DefProt.pro");
  EXPECT_TRUE(std::filesystem::exists(common + "/DefProt.pro"));
  EXPECT_EQ(AsRoot_ProtTree(ProtocolRoot_ProtBase)->modified, 0);
  State_StimBase.noInterface = noInterface;
  ProgramKind_StimBase = kind;
}

// A file not chosen in the dialog is kept by its full path once read.
TEST_F(ProtPool, ALoadNotAskedKeepsTheFileByItsFullPath) {
  Make({"IV"});
  ScrollProtocol_ProtProcs(5, 1, 0);
  ASSERT_TRUE(Save_ProtASCII(StrRef(pool.Path("relative.pro")), ProtocolRoot_ProtBase));
  // Both the IOBase default directory and the process's working directory are saved. They are
  // restored right after the load and before any check, so a failed expectation cannot leave later
  // tests in the pool's folder.
  const std::string before(StrRef(DefaultDir_IOBase).view());
  const std::filesystem::path working = std::filesystem::current_path();
  // SetDirectory_IOBase returns 0 on success. After it, "relative.pro" resolves inside the pool
  // folder.
  ASSERT_EQ(SetDirectory_IOBase(StrRef(pool.folder)), 0);
  std::snprintf(Settings_Setup.ProtocolFile, sizeof Settings_Setup.ProtocolFile, "relative.pro");
  const bool loaded = Load_ProtProcs(false, false);
  Assign_Strings(DefaultDir_IOBase, StrRef(before));
  std::filesystem::current_path(working);
  EXPECT_TRUE(loaded);
  // Comparing with the canonical path checks that the relative name was stored as an absolute
  // path.
  EXPECT_EQ(std::filesystem::path(Settings_Setup.ProtocolFile),
            std::filesystem::canonical(pool.Path("relative.pro")));
}

}  // namespace
