// Tool-tip help: the help-file reader on its own (versions, font line,
// entries, comments, the 2000-entry limit, a last line without line end),
// loading against the open demo dialog, refused files that change nothing,
// and the hook showing and hiding the tip as the mouse moves.
#include <unistd.h>

#include <fstream>
#include <sys/resource.h>

#include "DialogFixture.h"
#include "base/IOBase.h"
#include "dialog/HelpDialog.h"
#include "dialog/MacrosTools.h"
#include "dialog/tests/PictureCheck.h"
#include "platform/FileSys.h"

namespace {

// Copies the string's bytes with no terminating zero, so the parser sees exactly the text's
// length; Part and AcceptAll index into this same vector.
std::vector<char> Text(const std::string& s) { return std::vector<char>(s.begin(), s.end()); }

// Every address but one beginning with "X" names an item.
bool AcceptAll(const std::vector<char>& text, const HelpLine_HelpDialog& line) { return text[std::size_t(line.address)] != 'X'; }

// Turns a parsed line's offset and length pair back into text; both must lie inside the vector,
// since nothing here checks them.
std::string Part(const std::vector<char>& text, int32_t offset, int32_t length) {
  return std::string(&text[std::size_t(offset)], std::size_t(length));
}

// One header variant for Parse_HelpDialog: the text placed before a single entry, the combined
// flag and macro version passed in, and the result expected.
struct VersionCase {
  const char* head;
  bool combined;
  int32_t macroVersion;
  HelpResult_HelpDialog result;
};

// A file with no HELP-FILE line is accepted when not combined at 900 but refused when combined at
// 920. A stated version must equal the macro version. Spaces after the keyword and a CR before the
// line end are tolerated, and comment lines may stand before and after the header.
TEST(HelpFileTest, VersionRules) {
  const VersionCase cases[] = {
      {"", false, 900, HelpResult_HelpDialog::Ok},
      {"", true, 920, HelpResult_HelpDialog::WrongVersion},
      {"HELP-FILE 900\n", false, 900, HelpResult_HelpDialog::Ok},
      {"HELP-FILE 920\n", false, 900, HelpResult_HelpDialog::WrongVersion},
      {"HELP-FILE   920\r\n", true, 920, HelpResult_HelpDialog::Ok},
      {"; comment\nHELP-FILE 900\n; another\n", false, 900, HelpResult_HelpDialog::Ok},
  };
  for (const VersionCase& c : cases) {
    // Every case appends the same single entry, so an accepted header must yield exactly one
    // parsed line.
    std::vector<char> text = Text(std::string(c.head) + "D  OK;Title;Text\n");
    HelpFile_HelpDialog file;
    bool tooMany = false;
    EXPECT_EQ(Parse_HelpDialog(text, c.combined, c.macroVersion, AcceptAll, file, tooMany), c.result) << c.head;
    if (c.result == HelpResult_HelpDialog::Ok) {
      EXPECT_EQ(file.lines.size(), 1u) << c.head;
    }
  }
}

TEST(HelpFileTest, FontLineEntriesAndComments) {
  // The empty CRLF line after the OK entry does not end the list here. AcceptAll drops the 'X'
  // address, and the Volts entry, which has only a title, takes the whole following line as its
  // text. Only two lines are parsed, so the entry after the lone ';' line is not among them.
  std::vector<char> text = Text(
      "HELP-FILE 900\n; c\nfont:   Geneva\n; c\nD  OK;Confirm;Takes the values; closes\r\n\r\n"
      "X  Gone;skipped;line\nD  Volts;Holding\nthe whole next line\n;\nD  Late;never;read\n");
  HelpFile_HelpDialog file;
  bool tooMany = false;
  // ASSERT rather than EXPECT, because the lines are indexed below.
  ASSERT_EQ(Parse_HelpDialog(text, false, 900, AcceptAll, file, tooMany), HelpResult_HelpDialog::Ok);
  EXPECT_EQ(file.fontName, "Geneva");
  ASSERT_EQ(file.lines.size(), 2u);
  const HelpLine_HelpDialog& ok = file.lines[0];
  EXPECT_EQ(Part(text, ok.address, ok.addressLength), "D  OK");
  EXPECT_EQ(Part(text, ok.title, ok.titleLength), "Confirm");
  // The text keeps its inner semicolon and loses the CR that ends its line.
  EXPECT_EQ(Part(text, ok.text, ok.textLength), "Takes the values; closes");
  const HelpLine_HelpDialog& volts = file.lines[1];
  EXPECT_EQ(Part(text, volts.title, volts.titleLength), "Holding");
  EXPECT_EQ(Part(text, volts.text, volts.textLength), "the whole next line");
  EXPECT_FALSE(tooMany);
}

// A file without a final line end keeps its last character.
TEST(HelpFileTest, LastCharacterWithoutLineEndIsKept) {
  // The text ends straight after the final 't', with no line end, and the entry's text must still
  // read "Text" and not "Tex".
  std::vector<char> text = Text("D  OK;Title;Text");
  HelpFile_HelpDialog file;
  bool tooMany = false;
  ASSERT_EQ(Parse_HelpDialog(text, false, 900, AcceptAll, file, tooMany), HelpResult_HelpDialog::Ok);
  ASSERT_EQ(file.lines.size(), 1u);
  EXPECT_EQ(Part(text, file.lines[0].text, file.lines[0].textLength), "Text");
}

// A line end as the very first character gives an accepted file with no entries, even though a
// valid entry follows it.
TEST(HelpFileTest, EmptyFirstLineEndsTheList) {
  std::vector<char> text = Text("\nD  OK;Title;Text\n");
  HelpFile_HelpDialog file;
  bool tooMany = false;
  ASSERT_EQ(Parse_HelpDialog(text, false, 900, AcceptAll, file, tooMany), HelpResult_HelpDialog::Ok);
  EXPECT_TRUE(file.lines.empty());
}

// The result is still Ok at 2001 entries. Only tooMany reports the overflow, and exactly the first
// 2000 entries are kept.
TEST(HelpFileTest, The2001stEntryStopsReading) {
  std::string s;
  for (int i = 0; i < 2001; ++i) s += "D  Item" + std::to_string(i) + ";t;x\n";
  std::vector<char> text = Text(s);
  HelpFile_HelpDialog file;
  bool tooMany = false;
  ASSERT_EQ(Parse_HelpDialog(text, false, 900, AcceptAll, file, tooMany), HelpResult_HelpDialog::Ok);
  EXPECT_TRUE(tooMany);
  EXPECT_EQ(file.lines.size(), 2000u);
}

TEST(HelpFileTest, WrapWidthGrowsByQuarters) {
  struct Case {
    int32_t textWidth, width, widest, result;
  };
  // Each case is textWidth, width, widest and the expected result. The results 144, 200, 225 and
  // 281 fit steps from 144 of a quarter more each time, rounded down (144, 180, 225, 281). The 200
  // equals widest, and the short 250 text keeps the base width.
  const Case cases[] = {{600, 144, 300, 225}, {600, 144, 200, 200}, {250, 144, 400, 144}, {1000, 144, 400, 281}};
  for (const Case& c : cases)
    EXPECT_EQ(WrapWidth_HelpDialog(c.textWidth, c.width, c.widest), c.result) << c.textWidth << " " << c.widest;
}

// Each test gets fresh help and IO modules, its own temporary folder and the demo dialog "R"
// opened, and TearDown undoes them in reverse order.
class HelpDialogTest : public DialogFixture {
 protected:
  void SetUp() override {
    DialogFixture::SetUp();
    InitModule_MacrosTools();
    InitModule_HelpDialog();
    ASSERT_EQ(Initialize_IOBase(), 0);
    // The process id in the folder name keeps test processes that run at the same time out of each
    // other's files.
    dir = testing::TempDir() + "qb_help_" + std::to_string(getpid()) + "/";
    MakeFolder_FileSys(dir);
    ASSERT_TRUE(demo::Open("R"));
    // Item 12's name is what the control-key tip shows as "R  Start (12)".
    Assign_Strings(demo::Dialog.Items[12]->Name, "Start");
  }
  void TearDown() override {
    // The help module is shut down before the files it may have loaded are removed.
    Shutdown_HelpDialog();
    for (const std::string& f : files) Remove_FileSys(dir + f);
    RemoveFolder_FileSys(dir);
    DialogFixture::TearDown();
  }
  // The temporary stream is closed at the end of the statement, so the file is complete before its
  // path is returned. Each name is recorded for removal in TearDown.
  std::string Write(const std::string& name, const std::string& content) {
    files.push_back(name);
    std::ofstream(dir + name, std::ios::binary) << content;
    return dir + name;
  }
  bool Load(const std::string& path) { return LoadFile_HelpDialog(StrRef(std::string_view(path))); }
  // Joins the texts of the most recent alert, each followed by '|'; gives an empty string when no
  // alert was shown.
  static std::string LastAlert() {
    const auto& asked = Asked_Responder();
    std::string all;
    if (!asked.empty())
      for (const std::string& t : asked.back().texts) all += t + "|";
    return all;
  }
  // The mouse over a point of the demo window, in global coordinates.
  static EventPoint Global(int32_t h, int32_t v) {
    Rect content;
    ContentRect_Desktop(demo::Dialog.MacWindow, content);
    return EventPoint{content.left + h, content.top + v};
  }
  // Sets only the stored current event's position, which the following HandleHelp_HelpDialog calls
  // in these tests use as the mouse.
  static void MouseAt(EventPoint where) { theEvent_MacEnv.where = where; }
  static WindowParameters TipPlace() {
    WindowParameters p;
    GetWindowParameters_ModWindow(TipDialog_HelpDialog()->Window, p);
    return p;
  }

  std::string dir;
  std::vector<std::string> files;
};

// Only OK and Volts name items of dialog R, and they get help indices 1 and 2, so entries that
// name no item are not counted. The Volts text is long enough to wrap and has no final line end.
const char* kGood =
    "HELP-FILE 900\n"
    "R  OK;OK;Confirms\n"
    "R  Nothing;missing;item\n"
    "@  File \"Open\";a menu;skipped\n"
    "R  Volts;Holding potential;The potential the amplifier holds the cell at between sweeps, in millivolts, "
    "applied at once and kept while the protocol runs and after it ends until changed again";

TEST_F(HelpDialogTest, LoadSizesAndWrapsEntries) {
  ASSERT_TRUE(Load(Write("good.hlp", kGood)));
  EXPECT_TRUE(FileLoaded_HelpDialog());
  EXPECT_EQ(demo::Dialog.Items[demo::kOK]->HelpIndex, 1);
  EXPECT_EQ(demo::Dialog.Items[demo::kVolts]->HelpIndex, 2);
  EXPECT_EQ(demo::Dialog.Items[demo::kCheck]->HelpIndex, 0);
  int32_t width = 0;
  int32_t height = 0;
  // The short OK entry takes the base size of 144 by 28. The Volts entry below must wrap wider and
  // taller, but to no more than 400 in either direction.
  EntrySize_HelpDialog(1, width, height);
  EXPECT_EQ(width, 144);
  EXPECT_EQ(height, 28);
  EntrySize_HelpDialog(2, width, height);
  EXPECT_GT(width, 144);
  EXPECT_LE(width, 400);
  EXPECT_GT(height, 28);
  EXPECT_LE(height, 400);
}

TEST_F(HelpDialogTest, ScreenFactorScalesUnwrappedEntries) {
  ScreenFactor_MacEnv = 1.5;
  ASSERT_TRUE(Load(Write("scaled.hlp", "R  OK;OK;Confirms\n")));
  int32_t width = 0;
  int32_t height = 0;
  EntrySize_HelpDialog(1, width, height);
  // Both base sizes times 1.5: 144 × 1.5 = 216 and 28 × 1.5 = 42.
  EXPECT_EQ(width, 216);
  EXPECT_EQ(height, 42);
  // Puts back the factor the other tests assume.
  ScreenFactor_MacEnv = 1.0;
}

struct BadFile {
  const char* name;
  const char* content;
  const char* message;
};

TEST_F(HelpDialogTest, RefusedFilesChangeNothing) {
  // The good file is loaded first, so each refusal can be seen to leave its entries and the items'
  // help indices in place.
  ASSERT_TRUE(Load(Write("good.hlp", kGood)));
  // A cut-off header and unreadable bytes are reported as empty under the file's name. A
  // zero-length file and a wrong version use the "HelpFile - " wording.
  const BadFile cases[] = {
      {"truncated.hlp", "HELP-FI", "Loading \"truncated.hlp\": file is empty."},
      {"garbage.hlp", "\x01\x02\xff\xfe;;;\r\r\x7f", "Loading \"garbage.hlp\": file is empty."},
      {"empty.hlp", "", "HelpFile - file is empty."},
      {"version.hlp", "HELP-FILE 920\nR  Filter;x;y\n", "HelpFile - incorrect version."},
  };
  for (const BadFile& c : cases) {
    EXPECT_FALSE(Load(Write(c.name, c.content))) << c.name;
    EXPECT_NE(LastAlert().find(c.message), std::string::npos) << LastAlert();
    EXPECT_TRUE(FileLoaded_HelpDialog());
    EXPECT_EQ(demo::Dialog.Items[demo::kOK]->HelpIndex, 1);
    EXPECT_EQ(demo::Dialog.Items[demo::kCheck]->HelpIndex, 0);
  }
  // A path never written: the alert still names the file.
  EXPECT_FALSE(Load(dir + "absent.hlp"));
  EXPECT_NE(LastAlert().find("Loading \"absent.hlp\": "), std::string::npos) << LastAlert();
}

// A file too long to load is refused before any memory is taken for it (a
// sparse 3 GiB file costs no disk).
TEST_F(HelpDialogTest, AFileBeyondTwoGibibytesIsRefusedWithoutTakingMemory) {
  ASSERT_TRUE(Load(Write("good.hlp", kGood)));
  const std::string huge = Write("huge.hlp", "HELP-FILE 900\n");
  // Extends the small file to 3 GiB without writing data, so the loader must refuse it by its size
  // alone.
  ASSERT_EQ(truncate(huge.c_str(), 3LL << 30), 0);
  rusage before{};
  getrusage(RUSAGE_SELF, &before);
  EXPECT_FALSE(Load(huge));
  rusage after{};
  getrusage(RUSAGE_SELF, &after);
  // ru_maxrss is in kilobytes here, so the peak may grow by less than 256 MiB.
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 256L * 1024) << "kilobytes taken";
  EXPECT_NE(LastAlert().find("Loading \"huge.hlp\": memory full (open) or file will not fit (load)"),
            std::string::npos)
      << LastAlert();
  EXPECT_EQ(demo::Dialog.Items[demo::kOK]->HelpIndex, 1);
}

// A second file replaces the first whole: an item it does not name has no
// tip any more (its old entry pointed into the old, longer text).
TEST_F(HelpDialogTest, ReloadForgetsEveryOldEntry) {
  ASSERT_TRUE(Load(Write("good.hlp", kGood)));
  ASSERT_EQ(demo::Dialog.Items[demo::kVolts]->HelpIndex, 2);
  ASSERT_TRUE(Load(Write("short.hlp", "R  OK;Done;Closes\n")));
  EXPECT_EQ(demo::Dialog.Items[demo::kOK]->HelpIndex, 1);
  EXPECT_EQ(demo::Dialog.Items[demo::kVolts]->HelpIndex, 0);
  int32_t width = -1;
  int32_t height = -1;
  // The short file has a single entry, so entry 2 now reports a zero size.
  EntrySize_HelpDialog(2, width, height);
  EXPECT_EQ(width, 0);
  EXPECT_EQ(height, 0);
  // Turns tips on, so the hook below acts on mouse positions.
  Toggle_HelpDialog();
  const Rect16& volts = demo::Dialog.Items[demo::kVolts]->Rect;
  MouseAt(Global(volts.left + 3, volts.top + 3));
  // Volts lost its entry with the reload, so no tip shows over it.
  HandleHelp_HelpDialog(kEvNone, 0, 0);
  EXPECT_FALSE(TipDialog_HelpDialog()->Visible);
  const Rect16& ok = demo::Dialog.Items[demo::kOK]->Rect;
  MouseAt(Global(ok.left + 5, ok.top + 5));
  HandleHelp_HelpDialog(kEvNone, 0, 0);
  ASSERT_TRUE(TipDialog_HelpDialog()->Visible);
  std::string title;
  std::string body;
  TipText_HelpDialog(title, body);
  EXPECT_EQ(title, "Done");
  EXPECT_EQ(body, "Closes");
}

TEST_F(HelpDialogTest, TipFollowsTheMouseAndHidesOnKeys) {
  ASSERT_TRUE(Load(Write("good.hlp", kGood)));
  Toggle_HelpDialog();
  ASSERT_TRUE(DoShow_HelpDialog());
  const Rect16& ok = demo::Dialog.Items[demo::kOK]->Rect;
  MouseAt(Global(ok.left + 5, ok.top + 5));
  HandleHelp_HelpDialog(kEvNone, 0, 0);
  ASSERT_TRUE(TipDialog_HelpDialog()->Visible);
  std::string title;
  std::string body;
  TipText_HelpDialog(title, body);
  EXPECT_EQ(title, "OK");
  EXPECT_EQ(body, "Confirms");
  const WindowParameters p = TipPlace();
  // The tip opens 12 pixels right of the mouse. It is 18 wider than the entry's 144 and exactly
  // the entry's 28 high.
  EXPECT_EQ(p.left, Global(ok.left + 5, 0).h + 12);
  EXPECT_EQ(p.right - p.left, 144 + 18);
  EXPECT_EQ(p.bottom - p.top, 28);
  // A key press hides the tip, and it stays hidden while the mouse keeps the same position.
  HandleHelp_HelpDialog(kEvCharacter, 'a', 0);
  EXPECT_FALSE(TipDialog_HelpDialog()->Visible);
  HandleHelp_HelpDialog(kEvNone, 0, 0);  // the mouse has not moved
  EXPECT_FALSE(TipDialog_HelpDialog()->Visible);
  // A move of one pixel over the same item is enough to show the tip again.
  MouseAt(Global(ok.left + 6, ok.top + 5));
  HandleHelp_HelpDialog(kEvNone, 0, 0);
  EXPECT_TRUE(TipDialog_HelpDialog()->Visible);
  // An item without help hides the tip.
  const Rect16& check = demo::Dialog.Items[demo::kCheck]->Rect;
  MouseAt(Global(check.left + 3, check.top + 3));
  HandleHelp_HelpDialog(kEvNone, 0, 0);
  EXPECT_FALSE(TipDialog_HelpDialog()->Visible);
  Toggle_HelpDialog();
  EXPECT_FALSE(DoShow_HelpDialog());
}

TEST_F(HelpDialogTest, TipFlipsNearTheScreenEdges) {
  ASSERT_TRUE(Load(Write("good.hlp", kGood)));
  Toggle_HelpDialog();
  // The OK button's corner near the screen's right and bottom edges.
  SetWindowPos_ModDialog(&demo::Dialog, 710, 1024 - 200, 260, 400);
  const Rect16& ok = demo::Dialog.Items[demo::kOK]->Rect;
  const EventPoint where = Global(ok.right - 2, ok.bottom - 2);
  MouseAt(where);
  HandleHelp_HelpDialog(kEvNone, 0, 0);
  ASSERT_TRUE(TipDialog_HelpDialog()->Visible);
  // Starts from the widest possible rectangle and clips it, to learn the active screen's edges.
  WindowParameters screen{-32768, -32768, 32767, 32767, 0, 12};
  ClipToActiveScreen_ModWindow(screen);
  // Confirms that the tip's usual place, 12 to the right and 4 below, would run past both edges.
  ASSERT_GT(where.h + 162 + 12, screen.right) << where.h;
  ASSERT_GT(where.v + 28 + 4, screen.bottom) << where.v;
  const WindowParameters p = TipPlace();
  // The tip flips to the mouse's left and above it, each time with a 4-pixel gap.
  EXPECT_EQ(p.left, where.h - 162 - 4);
  EXPECT_EQ(p.top, where.v - 28 - 4);
}

// Holding the control key shows any visible item's address and the mouse
// position in the window, with or without help text.
TEST_F(HelpDialogTest, ControlKeyShowsAddressAndPosition) {
  ASSERT_TRUE(Load(Write("good.hlp", kGood)));
  Toggle_HelpDialog();
  DialogItem& start = *demo::Dialog.Items[12];
  // Rect16 order is top, left, bottom, right, so (40, 25) lies inside: left 30 to right 60, top 10
  // to bottom 30.
  start.Rect = Rect16{10, 30, 40, 60};  // top, left, bottom, right around (40, 25)
  // Moves OK out of the way, so only Start is under the mouse.
  demo::Dialog.Items[demo::kOK]->Rect = Rect16{200, 300, 220, 360};
  Event moved;
  moved.kind = EventKind::MouseMoved;
  moved.where = Global(40, 25);
  moved.modifiers = kControlKey;
  moved.when = Now_Desktop();
  InjectEvent_Headless(moved);
  Event taken;
  // Takes events until the injected move comes out of the queue, so the control modifier it
  // carries has passed through the desktop before the hook runs.
  while (WaitEvent_Desktop(taken, 0) && taken.kind != EventKind::MouseMoved) {
  }
  ASSERT_EQ(taken.kind, EventKind::MouseMoved);
  MouseAt(moved.where);
  HandleHelp_HelpDialog(kEvNone, 0, 0);
  ASSERT_TRUE(TipDialog_HelpDialog()->Visible);
  std::string title;
  std::string body;
  TipText_HelpDialog(title, body);
  // The item's address and name with its item index, shown although Start has no help entry.
  EXPECT_EQ(title, "R  Start (12)");
  EXPECT_EQ(body, "x = 40,  y = 25");
  EXPECT_EQ(TipPlace().right - TipPlace().left, 144 + 18);
}

TEST_F(HelpDialogTest, Screenshot) {
  ASSERT_TRUE(Load(Write("good.hlp", kGood)));
  Toggle_HelpDialog();
  const Rect16& volts = demo::Dialog.Items[demo::kVolts]->Rect;
  MouseAt(Global(volts.left + 5, volts.top + 5));
  HandleHelp_HelpDialog(kEvNone, 0, 0);
  ASSERT_TRUE(TipDialog_HelpDialog()->Visible);
  // Both the dialog and the tip are drawn before the screen is saved.
  Update_ModDialog(&demo::Dialog);
  Update_ModDialog(TipDialog_HelpDialog());
  PictureFolder_DialogTest pictures;
  ASSERT_TRUE(pictures.SaveScreen("tooltip.png"));
  // The tip's title and text on its own background, and the dialog under it.
  DialogRecord& tip = *TipDialog_HelpDialog();
  ExpectInkInItems_DialogTest(tip, {}, ToPixel(tip.Items[0]->BackColor));
  ExpectInkInItems_DialogTest(demo::Dialog);
}

}  // namespace
