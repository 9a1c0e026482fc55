#include "platform/Menus.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "platform/Desktop.h"
#include "platform/tests/DesktopFixture.h"
#include "platform/tests/PictureFolder.h"

namespace {

enum : int32_t { kFile = 2, kRecent = 3, kEdit = 4, kColours = 5 };

class Menus : public HeadlessDesktop {
 protected:
  void SetUp() override {
    HeadlessDesktop::SetUp();
    ASSERT_EQ(NewMenu_Menus(kFile, "File"), kDesktopOk);
    ASSERT_EQ(NewMenu_Menus(kRecent, "Recent"), kDesktopOk);
    ASSERT_EQ(NewMenu_Menus(kEdit, "Edit"), kDesktopOk);
    AppendItem_Menus(kFile, "Open\xC9");  // "Open..." with the Mac Roman ellipsis
    AppendItem_Menus(kFile, "Save");
    AppendSeparator_Menus(kFile);
    AppendItem_Menus(kFile, "Recent");
    AppendItem_Menus(kFile, "Quit");
    AppendItem_Menus(kRecent, "exp1.dat");
    AppendItem_Menus(kRecent, "exp2 5 \xB5V.dat");
    AppendItem_Menus(kEdit, "Undo");
    AppendItem_Menus(kEdit, "Copy");
    AppendItem_Menus(kEdit, "Show Clipboard");
    EnableItem_Menus(kFile, 2, false);
    SetItemSubmenu_Menus(kFile, 4, kRecent);
    SetItemCommand_Menus(kFile, 5, 'Q');
    SetItemCommand_Menus(kEdit, 1, 'z');
    SetItemCommand_Menus(kEdit, 2, 'C');
    CheckItem_Menus(kEdit, 3, true);
    InsertMenu_Menus(kFile, 0);
    InsertMenu_Menus(kEdit, 0);
    Settle();
  }

  static EventPoint TitlePoint(int32_t id) {
    int32_t left = 0;
    int32_t right = 0;
    EXPECT_EQ(TitleRect_Menus(id, left, right), kDesktopOk);
    return {(left + right) / 2, kMenuBarHeight / 2};
  }

  static EventPoint ItemPoint(int32_t id, int32_t item) {
    EventPoint p;
    EXPECT_EQ(ItemPoint_Menus(id, item, p), kDesktopOk) << id << "/" << item;
    return p;
  }

  // Presses on a title, moves through the given points and releases on the last.
  static int32_t Choose(int32_t title, std::initializer_list<EventPoint> path) {
    const EventPoint t = TitlePoint(title);
    std::string script = "down " + std::to_string(t.h) + " " + std::to_string(t.v) + "\n";
    EventPoint last = t;
    for (const EventPoint& p : path) {
      script += "wait 30\nmove " + std::to_string(p.h) + " " + std::to_string(p.v) + "\n";
      last = p;
    }
    script += "wait 30\nup " + std::to_string(last.h) + " " + std::to_string(last.v) + "\n";
    Script(script.c_str());
    const Event down = Next();
    EXPECT_EQ(down.kind, EventKind::MouseDown);
    int32_t window = 0;
    EXPECT_EQ(FindWindow_Desktop(down.where, window), WindowPart::MenuBar);
    const int32_t result = MenuSelect_Menus(down.where);
    HiliteMenu_Menus(0);
    return result;
  }
};

TEST_F(Menus, RefusesBadIdsAndEntries) {
  EXPECT_EQ(NewMenu_Menus(0, "x"), kBadMenu);
  EXPECT_EQ(NewMenu_Menus(kMaxMenuId + 1, "x"), kBadMenu);
  EXPECT_EQ(NewMenu_Menus(kFile, "again"), kBadMenu);
  EXPECT_EQ(AppendItem_Menus(9, "x"), kBadMenu);
  EXPECT_EQ(EnableItem_Menus(kFile, 6, true), kBadItem);
  EXPECT_EQ(EnableItem_Menus(kFile, -1, true), kBadItem);
  EXPECT_EQ(CheckItem_Menus(kFile, 0, true), kBadItem);
  EXPECT_EQ(SetItemSubmenu_Menus(kFile, 1, kFile), kBadMenu);
  EXPECT_EQ(SetItemSubmenu_Menus(kFile, 1, 30), kBadMenu);
  EXPECT_EQ(SetItemCommand_Menus(kFile, 1, 0x07), kBadArgument);
  EXPECT_EQ(HiliteMenu_Menus(kRecent), kBadMenu);  // not in the bar
  EXPECT_EQ(CountItems_Menus(9), 0);
  // A separator never becomes usable.
  EXPECT_EQ(EnableItem_Menus(kFile, 3, true), kDesktopOk);
  EXPECT_FALSE(IsItemEnabled_Menus(kFile, 3));
  EXPECT_TRUE(IsSeparator_Menus(kFile, 3));
  // A disposed submenu leaves no dangling link.
  EXPECT_EQ(DisposeMenu_Menus(kRecent), kDesktopOk);
  EXPECT_EQ(ItemSubmenu_Menus(kFile, 4), 0);
  EXPECT_FALSE(Exists_Menus(kRecent));
}

TEST_F(Menus, TrackingByScriptedMouse) {
  struct Case {
    const char* what;
    int32_t menu, item;  // where the mouse is released (0, 0: on the desk)
    int32_t expected;
  };
  const Case cases[] = {
      {"plain entry", kFile, 1, MenuResult_Menus(kFile, 1)},
      {"disabled entry", kFile, 2, 0},
      {"separator", kFile, 3, 0},
      {"entry with submenu", kFile, 4, 0},
      {"command-key entry", kFile, 5, MenuResult_Menus(kFile, 5)},
      {"second menu", kEdit, 3, MenuResult_Menus(kEdit, 3)},
      {"outside", 0, 0, 0},
  };
  for (const Case& c : cases) {
    const int32_t title = c.menu == 0 ? kFile : c.menu;
    const EventPoint target = c.menu == 0 ? EventPoint{600, 400} : ItemPoint(c.menu, c.item);
    EXPECT_EQ(Choose(title, {target}), c.expected) << c.what;
    EXPECT_EQ(HilitedMenu_Menus(), 0);
  }
  // Through the parent entry into its submenu.
  EXPECT_EQ(Choose(kFile, {ItemPoint(kFile, 4), ItemPoint(kRecent, 2)}), MenuResult_Menus(kRecent, 2));
  // Sliding along the bar from File to Edit opens Edit.
  EXPECT_EQ(Choose(kFile, {TitlePoint(kEdit), ItemPoint(kEdit, 2)}), MenuResult_Menus(kEdit, 2));
  // A disabled menu opens nothing.
  EnableItem_Menus(kEdit, 0, false);
  EXPECT_EQ(Choose(kEdit, {ItemPoint(kEdit, 1)}), 0);
}

TEST_F(Menus, ChoiceLeavesTheTitleHighlighted) {
  const EventPoint t = TitlePoint(kFile);
  const EventPoint p = ItemPoint(kFile, 1);
  const std::string script = "down " + std::to_string(t.h) + " " + std::to_string(t.v) + "\nwait 10\nmove " +
                             std::to_string(p.h) + " " + std::to_string(p.v) + "\nwait 10\nup " + std::to_string(p.h) +
                             " " + std::to_string(p.v) + "\n";
  Script(script.c_str());
  const Event down = Next();
  EXPECT_EQ(MenuSelect_Menus(down.where), MenuResult_Menus(kFile, 1));
  EXPECT_EQ(HilitedMenu_Menus(), kFile);
  HiliteMenu_Menus(0);
  EXPECT_EQ(HilitedMenu_Menus(), 0);
}

TEST_F(Menus, CommandKeys) {
  SetItemCommand_Menus(kRecent, 1, 'k');
  struct Case {
    uint8_t key;
    int32_t expected;
    int32_t title;
  };
  const Case cases[] = {
      {'q', MenuResult_Menus(kFile, 5), kFile},   {'Q', MenuResult_Menus(kFile, 5), kFile},
      {'z', MenuResult_Menus(kEdit, 1), kEdit},   {'c', MenuResult_Menus(kEdit, 2), kEdit},
      {'k', MenuResult_Menus(kRecent, 1), kFile}, {'x', 0, 0},
      {0, 0, 0},
  };
  for (const Case& c : cases) {
    HiliteMenu_Menus(0);
    EXPECT_EQ(MenuKey_Menus(c.key), c.expected) << c.key;
    EXPECT_EQ(HilitedMenu_Menus(), c.title) << c.key;
  }
  EnableItem_Menus(kEdit, 1, false);
  EXPECT_EQ(MenuKey_Menus('z'), 0);
  EnableItem_Menus(kFile, 0, false);
  EXPECT_EQ(MenuKey_Menus('q'), 0);
}

TEST_F(Menus, PopUpAtAPoint) {
  ASSERT_EQ(NewMenu_Menus(kColours, "Colour"), kDesktopOk);
  for (const char* name : {"Red", "Green", "Blue"}) AppendItem_Menus(kColours, name);
  // Entry 1 opens at (300, 300): entry 3 lies two rows further down.
  Script("down 310 305\nwait 10\nmove 320 340\nwait 10\nup 320 340\n");
  Event down = Next();
  EXPECT_EQ(PopUpMenuSelect_Menus(kColours, 300, 300, 1), MenuResult_Menus(kColours, 3));
  // With entry 3 current the menu opens higher: entry 1 lies two rows up.
  Script("down 310 305\nwait 10\nmove 320 270\nwait 10\nup 320 270\n");
  down = Next();
  EXPECT_EQ(PopUpMenuSelect_Menus(kColours, 300, 300, 3), MenuResult_Menus(kColours, 1));
  Script("down 310 305\nwait 10\nmove 500 450\nwait 10\nup 500 450\n");
  down = Next();
  EXPECT_EQ(PopUpMenuSelect_Menus(kColours, 300, 300, 1), 0);
  EXPECT_EQ(PopUpMenuSelect_Menus(77, 300, 300, 1), kBadMenu);
}

std::string openClose;  // "o" for every opening, "c" for every close, as told

// Every tracked menu tells when it opens and when it has closed: a pull-down
// of the bar (once per title the pointer visits) as much as a pop-up.
TEST_F(Menus, OpeningAndClosingAreToldForBarMenusAndPopUps) {
  openClose.clear();
  InstallOpenCloseProcs_Menus({[] { openClose += 'o'; }, [] { openClose += 'c'; }});
  EXPECT_EQ(Choose(kFile, {ItemPoint(kFile, 1)}), MenuResult_Menus(kFile, 1));
  EXPECT_EQ(openClose, "oc");
  Choose(kFile, {TitlePoint(kEdit), ItemPoint(kEdit, 2)});
  EXPECT_EQ(openClose, "ocococ");
  ASSERT_EQ(NewMenu_Menus(kColours, "Colour"), kDesktopOk);
  AppendItem_Menus(kColours, "Red");
  Script("down 310 305\nwait 10\nup 310 305\n");
  Next();
  PopUpMenuSelect_Menus(kColours, 300, 300, 1);
  EXPECT_EQ(openClose, "ococococ");
  InstallOpenCloseProcs_Menus({});
}

std::vector<std::pair<int32_t, int32_t>> highlights;  // menu, entry as told
void NoteHighlight(int32_t menu, int32_t entry) { highlights.emplace_back(menu, entry); }

// Installs the highlight listener for one test and always removes it again.
struct HighlightListener {
  HighlightListener() {
    highlights.clear();
    InstallHighlightProc_Menus(NoteHighlight);
  }
  ~HighlightListener() { InstallHighlightProc_Menus(nullptr); }
};

using Told = std::vector<std::pair<int32_t, int32_t>>;

TEST_F(Menus, HighlightChangesOfAPullDownAndItsSubmenuAreTold) {
  const HighlightListener listener;
  EXPECT_EQ(HighlightProc_Menus(), &NoteHighlight);
  // Over the disabled "Save", then "Recent" which opens its submenu, then into it.
  EXPECT_EQ(Choose(kFile, {ItemPoint(kFile, 2), ItemPoint(kFile, 4), ItemPoint(kRecent, 2)}),
            MenuResult_Menus(kRecent, 2));
  // The disabled entry is told though never drawn highlighted; the parent entry
  // stays current while the pointer is in its submenu; closing tells 0 per menu.
  const Told expected = {{kFile, 2}, {kFile, 4}, {kRecent, 2}, {kRecent, 0}, {kFile, 0}};
  EXPECT_EQ(highlights, expected);
  // Moving to the other title closes the first pull-down before the next opens.
  highlights.clear();
  const EventPoint edit = TitlePoint(kEdit);
  EXPECT_EQ(Choose(kFile, {ItemPoint(kFile, 1), edit, ItemPoint(kEdit, 3)}), MenuResult_Menus(kEdit, 3));
  const Told across = {{kFile, 1}, {kFile, 0}, {kEdit, 3}, {kEdit, 0}};
  EXPECT_EQ(highlights, across);
}

TEST_F(Menus, HighlightChangesOfAPopUpAreTold) {
  ASSERT_EQ(NewMenu_Menus(kColours, "Colour"), kDesktopOk);
  for (const char* name : {"Red", "Green", "Blue"}) AppendItem_Menus(kColours, name);
  const HighlightListener listener;
  // Opens with entry 1 under the pointer, moves to entry 3, leaves the menu.
  Script("down 310 305\nwait 10\nmove 320 340\nwait 10\nmove 500 450\nwait 10\nup 500 450\n");
  Next();
  EXPECT_EQ(PopUpMenuSelect_Menus(kColours, 300, 300, 1), 0);
  const Told expected = {{kColours, 1}, {kColours, 3}, {kColours, 0}};
  EXPECT_EQ(highlights, expected);
  // Without a listener tracking goes on untold.
  InstallHighlightProc_Menus(nullptr);
  EXPECT_EQ(HighlightProc_Menus(), nullptr);
  highlights.clear();
  Script("down 310 305\nwait 10\nmove 320 340\nwait 10\nup 320 340\n");
  Next();
  EXPECT_EQ(PopUpMenuSelect_Menus(kColours, 300, 300, 1), MenuResult_Menus(kColours, 3));
  EXPECT_TRUE(highlights.empty());
}

bool shotTaken = false;
Pixel hotPixel = 0;
PictureFolder_Test* menuPictures = nullptr;

// Called while the menus are tracked: shoots once the submenu entry is hot.
void ShootOpenMenu() {
  if (shotTaken) return;
  EventPoint p;
  ItemPoint_Menus(kRecent, 2, p);
  hotPixel = GetPixel_Surface(Screen_Desktop(), p.h + 60, p.v);
  if (hotPixel != kBlackPixel) return;
  shotTaken = menuPictures != nullptr && menuPictures->SaveScreen("desktop_menu.png");
}

TEST_F(Menus, OpenPullDownOnTheScreen) {
  const int32_t a = Window({40, 60, 300, 260}, WindowFrame::TitledGrowZoom, "Notebook");
  const int32_t b = Window({220, 160, 520, 400}, WindowFrame::Titled, "Oscilloscope \xB5V");
  Paint(a, MakePixel(0xF0, 0xF0, 0xD0));
  Paint(b, MakePixel(0xD0, 0xE8, 0xF8));
  Settle();
  shotTaken = false;
  PictureFolder_Test pictures;
  menuPictures = &pictures;
  InstallTrackingIdle_Desktop(ShootOpenMenu);
  EXPECT_EQ(Choose(kFile, {ItemPoint(kFile, 4), ItemPoint(kRecent, 2)}), MenuResult_Menus(kRecent, 2));
  menuPictures = nullptr;
  EXPECT_TRUE(shotTaken);
  EXPECT_EQ(hotPixel, kBlackPixel);  // the hot entry of the open submenu is inverted
  // Once closed, the menus leave nothing behind.
  const EventPoint p = ItemPoint(kRecent, 2);
  EXPECT_NE(GetPixel_Surface(Screen_Desktop(), p.h + 60, p.v), kBlackPixel);
}

}  // namespace
