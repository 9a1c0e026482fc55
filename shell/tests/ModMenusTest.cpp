/*
 * Tests for the menu module's number-based API on the headless desktop fixture. Menus are created
 * by number and placed in the bar, entries are appended and given procedures, and the tests read
 * back internal names, enabled state, command keys and the selection globals. SetUp turns combined
 * naming off and zeroes the shared call counter, so no test depends on an earlier one. Enabled
 * state is checked both through the module's query and through the platform menu layer, because a
 * title can be off on the screen while a procedure can still be run. Menu number 0 stands for no
 * menu throughout.
 */
#include "shell/ModMenus.h"

#include <cstring>
#include <string>

#include "ShellFixture.h"
#include "base/Strings.h"
#include "platform/Menus.h"
#include "shell/MacEnv.h"
#include "shell/Mouse.h"

namespace {

// Raised by Count and reset in SetUp; it is the only sign that a procedure actually ran.
int calls = 0;
void Count() { ++calls; }
// A before-procedure hook that vetoes every choice.
bool Refuse(MenuHandle, int32_t) { return false; }

// Reads an entry's internal name into an 80-byte buffer; an invalid entry reads back as an empty
// string.
std::string ItemName(MenuHandle m, int32_t e) {
  char name[80];
  GetItemName_ModMenus(m, e, name);
  return name;
}

class ModMenus : public ShellDesktop {
 protected:
  void SetUp() override {
    ShellDesktop::SetUp();
    // Combined naming is a global switch, so it is cleared here and in TearDown to keep one test's
    // setting out of the next.
    CombinedNames_MacEnv = false;
    calls = 0;
  }
  void TearDown() override {
    CombinedNames_MacEnv = false;
    ShellDesktop::TearDown();
  }
  // Creates a menu and appends it to the bar; each menu created here is expected to get a number
  // of at least 2.
  MenuHandle Menu(const char* title) {
    MenuHandle m = 0;
    CreateMenu_ModMenus(m, StrRef::FromC(title));
    EXPECT_GE(m, 2);
    AppendMenu_ModMenus(m);
    return m;
  }
};

// One row of the internal-name table: entry text, menu title, combined mode, and the expected
// name.
struct NameCase {
  const char* text;
  const char* menu;
  bool combined;
  const char* name;
};

// Without combined naming, leading blanks go and the name stops at a tab, a parenthesised suffix
// or a trailing colon, with trailing blanks trimmed ("Export 3D Scan (Igor)" gives "Export 3D
// Scan"). With it, the menu title and an underscore lead, and blanks and punctuation vanish ("Open
// Read Only..." in File gives "File_OpenReadOnly"). An empty title adds no prefix.
const NameCase kNameCases[] = {
    {"Open Read Only...", "", false, "Open Read Only..."},
    {"Export 3D Scan (Igor)", "", false, "Export 3D Scan"},
    {"Oscilloscope:", "", false, "Oscilloscope"},
    {"  \tLeading blanks  ", "", false, "Leading blanks"},
    {"Tab\tcut", "", false, "Tab"},
    {"Open Read Only...", "File", true, "File_OpenReadOnly"},
    {"Find Selection...", "Edit", true, "Edit_FindSelection"},
    {"Set \"x\" = [a+b]_c's", "M", true, "M_Setxabcs"},
    {"Export 3D Scan (Igor)", "", true, "Export3DScan"},
};

TEST_F(ModMenus, InternalNameTable) {
  for (const NameCase& c : kNameCases) {
    char name[80];
    MakeMenuName_ModMenus(StrRef::FromC(c.text), StrRef::FromC(c.menu), c.combined, name);
    EXPECT_STREQ(name, c.name) << c.text;
  }
  // A 100-character text is cut to 79 characters, which with its terminator fill the 80-byte
  // buffer.
  char longName[80];
  const std::string hundred(100, 'x');
  MakeMenuName_ModMenus(StrRef(std::string_view(hundred)), "", false, longName);
  EXPECT_EQ(std::strlen(longName), 79u);
}

// In combined mode the entry's name carries the menu title, but the menu's own name is still just
// the title.
TEST_F(ModMenus, CombinedEntryNamesCarryTheMenuName) {
  CombinedNames_MacEnv = true;
  const MenuHandle edit = Menu("Edit");
  AppendItem_ModMenus(edit, "Find Selection...");
  EXPECT_EQ(ItemName(edit, 1), "Edit_FindSelection");
  char menuName[80];
  GetMenuName_ModMenus(edit, menuName);
  EXPECT_STREQ(menuName, "Edit");
}

// A "-" entry is a separator and never reads as enabled, even with a procedure and an enable
// request. A real entry reads as enabled only when it is enabled, has a procedure and its menu is
// enabled. Removing the procedure disables it again.
TEST_F(ModMenus, SeparatorIsNeverEnabledAndEntriesNeedProcedures) {
  const MenuHandle m = Menu("Tools");
  AppendItem_ModMenus(m, "First");
  AppendItem_ModMenus(m, "-");
  AppendItem_ModMenus(m, "Third");
  EXPECT_EQ(CountItems_ModMenus(m), 3);
  EnableItem_ModMenus(m, 2, true);
  SetItemProc_ModMenus(m, 2, Count);
  EXPECT_FALSE(GetItemEnabled_ModMenus(m, 2));
  EXPECT_FALSE(GetItemEnabled_ModMenus(m, 1)) << "no procedure";
  EnableItem_ModMenus(m, 1, true);
  EXPECT_FALSE(GetItemEnabled_ModMenus(m, 1));
  SetItemProc_ModMenus(m, 1, Count);
  EXPECT_TRUE(GetItemEnabled_ModMenus(m, 1));
  EXPECT_TRUE(IsItemEnabled_Menus(m, 1));
  EnableItem_ModMenus(m, 1, false);
  EXPECT_FALSE(GetItemEnabled_ModMenus(m, 1));
  EXPECT_FALSE(IsItemEnabled_Menus(m, 1));
  EnableItem_ModMenus(m, 1, true);
  // Disabling the whole menu hides the entry's enabled state, although the entry was just
  // re-enabled.
  EnableMenu_ModMenus(m, false);
  EXPECT_FALSE(GetItemEnabled_ModMenus(m, 1));
  SetItemProc_ModMenus(m, 1, nullptr);
  EXPECT_FALSE(GetItemEnabled_ModMenus(m, 1));
  // Invalid numbers and entries do nothing and read as empty.
  EXPECT_FALSE(GetItemEnabled_ModMenus(41, 1));
  // A menu holds at most 31 entries, so entry 32 cannot exist.
  EXPECT_FALSE(GetItemEnabled_ModMenus(m, 32));
  EXPECT_EQ(CountItems_ModMenus(39), 0);
  EXPECT_EQ(ItemName(m, 0), "");
}

TEST_F(ModMenus, ExecuteRunsAndRecordsTheChoice) {
  const MenuHandle m = Menu("Tools");
  AppendItem_ModMenus(m, "Run");
  SetItemProc_ModMenus(m, 1, Count);
  // The command packs the menu number into the high 16 bits and the entry into the low ones, e.g.
  // menu 2, entry 1 gives 2*65536+1 = 131073.
  ProcessMenuCommand_ModMenus(m * 65536 + 1);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(SelectedMenu_ModMenus, m);
  EXPECT_EQ(SelectedItem_ModMenus, 1);
  EXPECT_FALSE(ExecutingMenuProc_ModMenus());
  SetWaitCursor_Mouse();
  // Running a procedure directly must leave the cursor in the shape it had before the call.
  ExecuteMenuProc_ModMenus(m, 1);
  EXPECT_EQ(GetCursorShape_Mouse(), CursorShape::Wait) << "the shape is restored after the procedure";
  // A zero command clears the recorded menu.
  ProcessMenuCommand_ModMenus(0);
  EXPECT_EQ(SelectedMenu_ModMenus, 0);
}

TEST_F(ModMenus, RefusingBeforeProcLeavesNoSelection) {
  const MenuHandle m = Menu("Tools");
  AppendItem_ModMenus(m, "Run");
  SetItemProc_ModMenus(m, 1, Count);
  // BeforeProc is a global hook, so the default is put back at the end for later tests.
  BeforeProc_ModMenus = Refuse;
  ProcessMenuCommand_ModMenus(m * 65536 + 1);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(SelectedMenu_ModMenus, 0);
  EXPECT_EQ(SelectedItem_ModMenus, 0);
  BeforeProc_ModMenus = DefBeforeProc_ModMenus;
}

TEST_F(ModMenus, DisableAllStillLetsMacrosRunEntries) {
  const MenuHandle m = Menu("Tools");
  AppendItem_ModMenus(m, "Run");
  SetItemProc_ModMenus(m, 1, Count);
  int32_t old = -1;
  // The first argument receives the earlier state: 0 when nothing was disabled. After a call with
  // false as second argument, the next call reports 2.
  DisableAll_ModMenus(old, true, false);
  EXPECT_EQ(old, 0);
  EXPECT_FALSE(IsItemEnabled_Menus(m, 1)) << "the title is off on the screen";
  // A procedure can still be run by program while its title is off on the screen.
  ExecuteMenuProc_ModMenus(m, 1);
  EXPECT_EQ(calls, 1);
  ReEnableAll_ModMenus(old, false);
  EXPECT_TRUE(IsItemEnabled_Menus(m, 1));
  int32_t saved = 0;
  DisableAll_ModMenus(saved, false, false);
  int32_t again = 0;
  DisableAll_ModMenus(again, true, false);
  EXPECT_EQ(again, 2);
  // 7 is not a state DisableAll reports, and restoring it gives the normal enabled state.
  ReEnableAll_ModMenus(7, false);
  EXPECT_TRUE(IsItemEnabled_Menus(m, 1)) << "an unknown saved state gives the normal state";
}

TEST_F(ModMenus, QuitIsAppendedOnceAndStaysUsable) {
  // FileMenu is the module global that AddQuitMenu appends to; here it is set to the test's own
  // menu.
  FileMenu_ModMenus = Menu("File");
  AppendItem_ModMenus(FileMenu_ModMenus, "Open...");
  SetItemProc_ModMenus(FileMenu_ModMenus, 1, Count);
  // Quit is appended after a separator as entry 3, with command key Q, and the quit-procedure
  // global is set to the second argument.
  AddQuitMenu_ModMenus(Count, Terminate_MacEnv);
  ASSERT_EQ(CountItems_ModMenus(FileMenu_ModMenus), 3);
  char text[80];
  GetItemText_ModMenus(FileMenu_ModMenus, 2, text);
  EXPECT_STREQ(text, "-");
  EXPECT_TRUE(IsQuitMenu_ModMenus(FileMenu_ModMenus, 3));
  char key = 0;
  GetCommandKey_ModMenus(FileMenu_ModMenus, 3, key);
  EXPECT_EQ(key, 'Q');
  EXPECT_EQ(QuitProc_MacEnv, Terminate_MacEnv);
  AddQuitMenu_ModMenus(Count, Terminate_MacEnv);
  EXPECT_EQ(CountItems_ModMenus(FileMenu_ModMenus), 3) << "an existing Quit is bound, not appended";

  int32_t old = 0;
  // While everything else is disabled, Quit stays enabled in the module and on the screen, and the
  // key q maps to it and runs its procedure.
  DisableAll_ModMenus(old, true, false);
  EXPECT_TRUE(GetItemEnabled_ModMenus(FileMenu_ModMenus, 3));
  EXPECT_TRUE(IsItemEnabled_Menus(FileMenu_ModMenus, 3)) << "Quit can still be chosen";
  EXPECT_FALSE(IsItemEnabled_Menus(FileMenu_ModMenus, 1));
  EXPECT_EQ(MenuKey_Menus('q'), MenuResult_Menus(FileMenu_ModMenus, 3));
  ProcessMenuKey_ModMenus('q');
  EXPECT_EQ(calls, 1);
  EnableQuitMenu_ModMenus(false);
  EXPECT_FALSE(GetItemEnabled_ModMenus(FileMenu_ModMenus, 3));
  EnableQuitMenu_ModMenus(true);
}

TEST_F(ModMenus, ExistingQuitEntryIsBoundInCombinedModeToo) {
  CombinedNames_MacEnv = true;
  FileMenu_ModMenus = Menu("File");
  // An entry whose text starts with "quit" is bound as Quit, even though its combined name is
  // "File_quitnow".
  AppendItem_ModMenus(FileMenu_ModMenus, "quit now");
  EXPECT_EQ(ItemName(FileMenu_ModMenus, 1), "File_quitnow");
  AddQuitMenu_ModMenus(Count, Terminate_MacEnv);
  EXPECT_EQ(CountItems_ModMenus(FileMenu_ModMenus), 1);
  EXPECT_TRUE(IsQuitMenu_ModMenus(FileMenu_ModMenus, 1));
}

// Attaching a submenu makes the entry hierarchical and enabled with no procedure, and such an
// entry refuses a command key, reading back as '\0'. Deleting the parent zeroes the caller's
// handle and deletes the attached submenu with it.
TEST_F(ModMenus, SubmenusRefuseCommandKeysAndGoWithTheirMenu) {
  const MenuHandle m = Menu("Windows");
  AppendItem_ModMenus(m, "Recent");
  MenuHandle sub = 0;
  CreateMenu_ModMenus(sub, "Recent Files");
  AppendItem_ModMenus(sub, "a.dat");
  AttachMenu_ModMenus(sub, m, 1);
  EXPECT_TRUE(IsHiarchical_ModMenus(m, 1));
  EXPECT_TRUE(GetItemEnabled_ModMenus(m, 1));
  SetCommandKey_ModMenus(m, 1, 'R');
  char key = 'x';
  GetCommandKey_ModMenus(m, 1, key);
  EXPECT_EQ(key, '\0');
  const MenuHandle subNumber = sub;
  MenuHandle doomed = m;
  DeleteMenu_ModMenus(doomed);
  EXPECT_EQ(doomed, 0);
  EXPECT_EQ(CountItems_ModMenus(subNumber), 0);
  EXPECT_FALSE(Exists_Menus(subNumber));
  MenuHandle again = 0;
  CreateMenu_ModMenus(again, "Again");
  // After the deletions the next menu reuses the lowest free number, 2.
  EXPECT_EQ(again, 2) << "the lowest free number is taken again";
}

// A menu appended after Help is still placed to the left of Help. The check compares the title
// rectangles in order File, later menu, Help.
TEST_F(ModMenus, AMenuAppendedLaterStandsBeforeHelp) {
  const MenuHandle file = Menu("File");
  const MenuHandle help = CreateHelpMenu_ModMenus();
  AppendMenu_ModMenus(help);
  const MenuHandle later = Menu("Amplifier");
  int32_t left[3] = {}, right[3] = {};
  int32_t n = 0;
  for (MenuHandle m : {file, later, help}) {
    ASSERT_EQ(TitleRect_Menus(m, left[n], right[n]), 0) << m;
    ++n;
  }
  EXPECT_LE(right[0], left[1]) << "after File";
  EXPECT_LE(right[1], left[2]) << "before Help";
}

// Titles that differ only in case still get a number. After these 39 menus the numbers run out,
// and the next creation writes 0 over the caller's 7.
TEST_F(ModMenus, NumbersRunOutAndDuplicateTitlesOnlyWarn) {
  MenuHandle first = 0;
  CreateMenu_ModMenus(first, "Same");
  MenuHandle second = 0;
  CreateMenu_ModMenus(second, "same");
  EXPECT_NE(second, 0);
  for (int i = 0; i < 37; ++i) {
    MenuHandle m = 0;
    CreateMenu_ModMenus(m, StrRef::FromC(("M" + std::to_string(i)).c_str()));
    EXPECT_NE(m, 0);
  }
  MenuHandle none = 7;
  CreateMenu_ModMenus(none, "Too many");
  EXPECT_EQ(none, 0);
}

// Deleting entry 1 moves the rest up, and each entry takes its procedure, check mark and enabled
// state with it; the old last slot reads as empty.
TEST_F(ModMenus, DeleteItemMovesEntriesUp) {
  const MenuHandle m = Menu("Tools");
  AppendItem_ModMenus(m, "One");
  AppendItem_ModMenus(m, "Two");
  AppendItem_ModMenus(m, "Three");
  SetItemProc_ModMenus(m, 3, Count);
  CheckItem_ModMenus(m, 3, true);
  DeleteItem_ModMenus(m, 1);
  EXPECT_EQ(CountItems_ModMenus(m), 2);
  EXPECT_EQ(ItemName(m, 2), "Three");
  EXPECT_TRUE(GetItemChecked_ModMenus(m, 2));
  EXPECT_TRUE(GetItemEnabled_ModMenus(m, 2));
  EXPECT_EQ(ItemName(m, 3), "");
}

// The About entry shows "About " plus the given name, is named just "About" inside the module and
// is enabled. Appending 40 entries stops at 31 in all, and here the about-only help menu cannot be
// created, so the call returns 0.
TEST_F(ModMenus, AboutEntryAndThirtySecondEntry) {
  const MenuHandle help = CreateHelpMenu_ModMenus();
  EXPECT_EQ(HelpMenu_ModMenus, help);
  AppendAbout_ModMenus(help, "Quillbrooke");
  char text[80];
  GetItemText_ModMenus(help, 1, text);
  EXPECT_STREQ(text, "About Quillbrooke");
  EXPECT_EQ(ItemName(help, 1), "About");
  EXPECT_TRUE(GetItemEnabled_ModMenus(help, 1));
  for (int i = 0; i < 40; ++i) AppendItem_ModMenus(help, "x");
  EXPECT_EQ(CountItems_ModMenus(help), 31);
  EXPECT_EQ(CreateHelpMenuWithAboutAsOnlyItem_ModMenus(), 0);
}

}  // namespace
