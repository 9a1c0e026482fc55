// Records, items and the life cycle of dialog windows.
#include "dialog/tests/DialogFixture.h"

namespace {

using demo::Dialog;

// Adds nothing to DialogFixture; the tests share its set-up and tear-down, and most of them use
// the demo record Dialog with its item array demo::Items.
class DialogRecordsTest : public DialogFixture {};

// One row of the buffer-name table: the dialog name passed in and the exact C string expected
// back.
struct BufferNameCase {
  const char* name;
  const char* expected;
};

TEST_F(DialogRecordsTest, BufferNamesReplaceSlashesAndBlanks) {
  // In these rows '/' and blanks become '_' and "DialBuffer" is appended. An empty name gives
  // "DialBuffer" alone. The 21-digit name gives 21 + 10 = 31 characters, which still fits the
  // 32-byte output with its terminator.
  const BufferNameCase cases[] = {
      {"", "DialBuffer"},
      {"Ampl/Panel 2", "Ampl_Panel_2DialBuffer"},
      {"Replay", "ReplayDialBuffer"},
      {"123456789012345678901", "123456789012345678901DialBuffer"},
  };
  for (const BufferNameCase& c : cases) {
    char out[32] = {};
    ItemBufferName_ModDialogUt(StrRef::FromC(c.name), out);
    // Streaming the input name labels a failure with the case that caused it.
    EXPECT_STREQ(out, c.expected) << c.name;
  }
}

// Two long names that share their first characters used to be cut to the
// same buffer name, and the second window never opened.
TEST_F(DialogRecordsTest, TwoDialogsWithLongSimilarNamesBothOpen) {
  // Records of their own, cleared first, so the shared demo Dialog stays untouched. Both get the
  // same sizes and item count and differ in names and one placement value.
  static DialogRecord a, b;
  static DialogItemPtr itemsA[3], itemsB[3];
  ClearRecord_ModDialogUt(a);
  ClearRecord_ModDialogUt(b);
  ASSERT_TRUE(InitializeRecord_ModDialogUt(a, itemsA, false, false, "A", "Amplifier Protocol Editor One", 3, 12, 2,
                                           40, 300, 200, 100, 0));
  ASSERT_TRUE(InitializeRecord_ModDialogUt(b, itemsB, false, false, "B", "Amplifier Protocol Editor Two", 3, 12, 2,
                                           300, 300, 200, 100, 0));
  // The ID names "A1" and "A2" differ, so only the derived buffer names could clash.
  EXPECT_TRUE(Initialize_ModDialog(a, 0, nullptr, nullptr, false, true, true, true, false, "A1"));
  EXPECT_TRUE(Initialize_ModDialog(b, 0, nullptr, nullptr, false, true, true, true, false, "A2"));
  EXPECT_TRUE(a.Open && b.Open);
  char nameA[32] = {}, nameB[32] = {};
  ItemBufferName_ModDialogUt(a.Name, nameA);
  ItemBufferName_ModDialogUt(b.Name, nameB);
  EXPECT_STRNE(nameA, nameB);
  // Unshortened, "Amplifier_Protocol_Editor_One" plus "DialBuffer" would be 29 + 10 = 39
  // characters. The result is 31 characters, filling the 32-byte array, and must still differ from
  // the second name.
  EXPECT_EQ(std::strlen(nameA), 31u);
  // Shutdown unlinks both records, so they are not left in the dialog list for later tests.
  Shutdown_ModDialog(a);
  Shutdown_ModDialog(b);
}

TEST_F(DialogRecordsTest, EmptyNameTakesTheTitle) {
  // With an empty name the record takes the title "Title" as its name, yet its buffer is created
  // under the bare "DialBuffer", as in the empty-name row of the table above.
  ASSERT_TRUE(InitializeRecord_ModDialogUt(Dialog, demo::Items, false, false, "Title", "", 3, 12, 2, 0, 100, 50, 50, 0));
  EXPECT_STREQ(Dialog.Name, "Title");
  EXPECT_NE(Lookup_Buffer("DialBuffer"), nullptr);
  // The buffer exists while the dialog is set up: a second set-up is refused.
  static DialogRecord other;
  static DialogItemPtr otherItems[3];
  ClearRecord_ModDialogUt(other);
  // An empty name derives the same "DialBuffer" again, so this set-up fails and the responder is
  // shown an alert.
  EXPECT_FALSE(InitializeRecord_ModDialogUt(other, otherItems, false, false, "T", "", 3, 12, 2, 0, 100, 50, 50, 0));
  // The alert needs no queued answer: none are pending afterwards, and the last request carries
  // the duplicate-buffer text checked below.
  EXPECT_EQ(PendingAnswers_Responder(), 0u);
  ASSERT_FALSE(Asked_Responder().empty());
  bool named = false;
  for (const std::string& t : Asked_Responder().back().texts)
    if (t.find("Dialog buffer \"DialBuffer\" already exists!") != std::string::npos) named = true;
  EXPECT_TRUE(named);
}

TEST_F(DialogRecordsTest, ARepeatedItemNameLeavesTheSecondUndefined) {
  // Three items are declared here, and items 1 and 2 both get the name "Go".
  ASSERT_TRUE(InitializeRecord_ModDialogUt(Dialog, demo::Items, false, false, "T", "Twice", 3, 12, 3, 0, 100, 50, 50, 0));
  FillTextField_ModDialogUt(Dialog, 1, ItemKind::Button, "Go", false, "Go", 0, 20, 40, 20);
  FillTextField_ModDialogUt(Dialog, 2, ItemKind::Button, "Go", false, "Go again", 0, 40, 40, 20);
  // The repeated name does not define item 2: it stays invisible with kind NotKnown. Exactly one
  // notebook line reports it, naming the dialog, both indices and the name.
  EXPECT_TRUE(Dialog.Items[1]->Visible);
  EXPECT_FALSE(Dialog.Items[2]->Visible);
  EXPECT_EQ(Dialog.Items[2]->Kind, ItemKind::NotKnown);
  const std::vector<std::string> lines = NotebookLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "Twice[2]: same name as item[1]: \"Go\".");
}

// One row of the check-box table: item height, expected box pitch, and half the width of the box
// rectangle.
struct BoxCase {
  int32_t height;
  int16_t box;
  int16_t half;
};

TEST_F(DialogRecordsTest, CheckBoxGeometryFollowsTheItemHeight) {
  // Heights 14, 15, 12 and 20 give box pitches 11, 14, 9 and 14 and box widths 8, 12, 6 and 12. In
  // every row the label starts one past the pitch.
  const BoxCase cases[] = {{14, 11, 4}, {15, 14, 6}, {12, 9, 3}, {20, 14, 6}};
  ASSERT_TRUE(InitializeRecord_ModDialogUt(Dialog, demo::Items, false, false, "T", "Boxes", 3, 12, 1, 0, 100, 50, 50, 0));
  for (const BoxCase& c : cases) {
    // The same item 1 is refilled for each height. Its left edge of 10 puts the box rectangle's
    // left at 13.
    FillTextField_ModDialogUt(Dialog, 1, ItemKind::CheckBox, "Box", false, "x", 10, 50, 80, c.height);
    const DialogItem& it = *Dialog.Items[1];
    EXPECT_EQ(it.BoxPitch, c.box) << c.height;
    EXPECT_EQ(it.BoxRect.right - it.BoxRect.left, 2 * c.half) << c.height;
    EXPECT_EQ(it.BoxRect.left, 13);
    EXPECT_EQ(it.LabelOffset, c.box + 1);
  }
}

TEST_F(DialogRecordsTest, FillingValuesFormatsAndKeys) {
  ASSERT_TRUE(InitializeRecord_ModDialogUt(Dialog, demo::Items, false, false, "T", "Keys", 3, 12, 3, 0, 100, 50, 50, 0));
  FillTextField_ModDialogUt(Dialog, 1, ItemKind::Drag, "V", false, "", 0, 20, 40, 20);
  FillTextField_ModDialogUt(Dialog, 2, ItemKind::FramedNumber, "N", false, "", 0, 40, 40, 20);
  // The second call passes factor 0 and leaves the 1000 from the first call in place.
  FillDragField_ModDialogUt(Dialog, 1, " mV", 1, ItemValueType::Double, 10, 2, 0.5, -1, 1, 1000, true, 0);
  FillDragField_ModDialogUt(Dialog, 1, " mV", 1, ItemValueType::Double, 10, 2, 0.5, -1, 1, 0, true, 0);
  EXPECT_EQ(Dialog.Items[1]->Factor, 1000);
  EXPECT_EQ(Dialog.Items[1]->Incr.RelStep, 0.1);
  // The format 3 is stored even on a framed number, whereas the limits are not.
  FillDragField_ModDialogUt(Dialog, 2, "s", 3, ItemValueType::Int32, 8, 4, 0.5, -1, 1, 2, false, 1);
  EXPECT_EQ(Dialog.Items[2]->NumberFormat, 3);
  EXPECT_EQ(Dialog.Items[2]->Max, 0);  // no limits on an item that is not a drag item

  // The character 'q' with the command modifier is stored as 'Q' with no modifiers, and the record
  // remembers item 2 as the last item given a key.
  SetCommandKey_ModDialogUt(Dialog, 2, kEvCharacter, 'q', kModCommand, true, true);
  EXPECT_EQ(Dialog.Items[2]->KeyChar, 'Q');
  EXPECT_EQ(Dialog.Items[2]->KeyModifiers, 0);
  EXPECT_EQ(Dialog.LastKeyItem, 2);

  // Pane 4 is set from item 2 up to 99; with three items, items 2 and 3 are the ones changed.
  SetPaneRange_ModDialogUt(Dialog, 4, 2, 99);
  EXPECT_EQ(Dialog.Items[2]->Pane, 4);
  EXPECT_EQ(Dialog.Items[3]->Pane, 4);
}

TEST_F(DialogRecordsTest, OnlyItemOneBecomesTheDefaultButton) {
  ASSERT_TRUE(demo::Open());
  // Giving the switch the return character (13) does not move the default frame: the OK item keeps
  // FrameDefaultButton and the switch keeps the plain FrameButton.
  SetCommandKey_ModDialogUt(Dialog, demo::kSwitch, kEvCharacter, 13, 0, false, true);
  EXPECT_EQ(Dialog.Items[demo::kOK]->DrawProc, KindDraw_ModDialogTools.FrameDefaultButton);
  EXPECT_EQ(Dialog.Items[demo::kSwitch]->DrawProc, KindDraw_ModDialogTools.FrameButton);
}

TEST_F(DialogRecordsTest, OpeningLinksTheDialogAndShutdownReleasesIt) {
  // Opening links the record right after RootDialog_ModDialogTools and tags it with "DIAL"
  // followed by four zero bytes. Its window handle also maps back to the record.
  ASSERT_TRUE(demo::Open());
  EXPECT_TRUE(Dialog.Open);
  EXPECT_EQ(RootDialog_ModDialogTools.Next, &Dialog);
  EXPECT_EQ(std::memcmp(Dialog.Tag, "DIAL\0\0\0\0", 8), 0);
  EXPECT_EQ(MacWindowToDialogPtr_ModDialogTools(Dialog.MacWindow), &Dialog);
  // Opening an open dialog defines its items anew and makes no second window.
  const int32_t window = Dialog.MacWindow;
  // Initializing again while open keeps the same window handle.
  EXPECT_TRUE(Initialize_ModDialog(Dialog, 0, demo::Fill, demo::Lists, false, true, true, true, false, "D"));
  EXPECT_EQ(Dialog.MacWindow, window);
  // Shutdown clears Open, empties the dialog list, nulls every item pointer and removes
  // "Demo_DialogDialBuffer", so a fresh open succeeds afterwards.
  Shutdown_ModDialog(Dialog);
  EXPECT_FALSE(Dialog.Open);
  EXPECT_EQ(RootDialog_ModDialogTools.Next, nullptr);
  for (DialogItemPtr p : demo::Items) EXPECT_EQ(p, nullptr);
  EXPECT_EQ(Lookup_Buffer("Demo_DialogDialBuffer"), nullptr);
  EXPECT_TRUE(demo::Open());
}

TEST_F(DialogRecordsTest, ATakenIdNameStillOpensAndListsTheOpenDialogs) {
  static DialogRecord other;
  static DialogItemPtr otherItems[2];
  ClearRecord_ModDialogUt(other);
  // "Other" takes the ID name "D" first. The demo dialog still opens under the same ID, and the
  // notebook shows the clash followed by each open dialog as "ID -> name".
  ASSERT_TRUE(InitializeRecord_ModDialogUt(other, otherItems, false, false, "O", "Other", 3, 12, 1, 0, 300, 80, 60, 0));
  ASSERT_TRUE(Initialize_ModDialog(other, 0, nullptr, nullptr, false, true, true, true, false, "D"));
  ASSERT_TRUE(demo::Open("D"));
  const std::vector<std::string> lines = NotebookLines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "ID-name \"D\" (Demo Dialog)");
  EXPECT_EQ(lines[1], " is already taken: ");
  EXPECT_EQ(lines[2], "   D -> Other");
}

TEST_F(DialogRecordsTest, PackingMovesTheWindowBelowTheMenuBar) {
  // A 200-wide dialog. Packing puts its packed bounds at a top of 38 or more with a width of 136,
  // and unpacking restores the 200-wide Bounds.
  ASSERT_TRUE(InitializeRecord_ModDialogUt(Dialog, demo::Items, false, false, "T", "Pack", 3, 12, 1, 50, 120, 200, 100, 0));
  ASSERT_TRUE(Initialize_ModDialog(Dialog, 0, nullptr, nullptr, false, true, true, true, false, "P"));
  Iconize_ModDialog(&Dialog);
  EXPECT_TRUE(Dialog.Packed);
  EXPECT_GE(Dialog.PackedBounds.top, 38);
  EXPECT_EQ(Dialog.PackedBounds.right - Dialog.PackedBounds.left, 136);
  Unpack_ModDialog(&Dialog);
  EXPECT_FALSE(Dialog.Packed);
  EXPECT_EQ(Dialog.Bounds.right - Dialog.Bounds.left, 200);
}

TEST_F(DialogRecordsTest, SetWindowPosChangesOnlyWhatIsGiven) {
  ASSERT_TRUE(demo::Open());
  int32_t top = 0, left = 0, height = 0, width = 0;
  GetWindowPos_ModDialog(&Dialog, top, left, height, width);
  // Zero arguments leave top, left and width as they were; only the height becomes 300.
  SetWindowPos_ModDialog(&Dialog, 0, 0, 300, 0);
  int32_t top2 = 0, left2 = 0, height2 = 0, width2 = 0;
  GetWindowPos_ModDialog(&Dialog, top2, left2, height2, width2);
  EXPECT_EQ(top2, top);
  EXPECT_EQ(left2, left);
  EXPECT_EQ(height2, 300);
  EXPECT_EQ(width2, width);
}

TEST_F(DialogRecordsTest, ScreenFactorScalesItemsAndThePackedWidth) {
  // At factor 1.2 the packed width is 163 (136 x 1.2 = 163.2), and item rectangles scale as well.
  ScreenFactor_MacEnv = 1.2;
  ASSERT_TRUE(demo::Open());
  EXPECT_EQ(Dialog.PackedBounds.right - Dialog.PackedBounds.left, 163);
  const DialogItem& ok = *Dialog.Items[demo::kOK];
  EXPECT_EQ(ok.Rect.left, 12);               // 10 x 1.2
  EXPECT_EQ(ok.Rect.right - ok.Rect.left, 84);  // 70 x 1.2
  Shutdown_ModDialog(Dialog);
  // At 1.005 the OK width is 70 x 1.005 = 70.35, which comes back as 70.
  ScreenFactor_MacEnv = 1.005;
  ASSERT_TRUE(demo::Open());
  EXPECT_EQ(Dialog.Items[demo::kOK]->Rect.right - Dialog.Items[demo::kOK]->Rect.left, 70);
}

// A global record with its items, so the captureless fill lambda below can name them. It has two
// slots: item 0, which is the window, and one button.
DialogRecord gPlain;
DialogItemPtr gPlainItems[2];

// Item 0's rectangle is the window in window coordinates from the moment the
// dialog is open, before any redraw takes it from the window again.
TEST_F(DialogRecordsTest, ItemZeroIsTheWindowAtAScreenFactor) {
  ScreenFactor_MacEnv = 1.2;
  ClearRecord_ModDialogUt(gPlain);
  // The window is asked for at 400 by 260 while the factor is 1.2.
  ASSERT_TRUE(InitializeRecord_ModDialogUt(gPlain, gPlainItems, false, false, "Plain", "Plain", 3, 12, 1, 100, 460,
                                           400, 260, 0));
  ASSERT_TRUE(Initialize_ModDialog(
      gPlain, 0, [] { FillTextField_ModDialogUt(gPlain, 1, ItemKind::Button, "OK", false, "OK", 10, 40, 70, 24); },
      nullptr, false, true, true, true, false, "Plain"));
  const Rect16 zero = gPlain.Items[0]->Rect;
  EXPECT_EQ(zero.left, 0);
  EXPECT_EQ(zero.top, 0);
  EXPECT_EQ(zero.right, 480);  // 400 x 1.2
  EXPECT_EQ(zero.bottom, 312);  // 260 x 1.2
  // The 70-wide button becomes 84 at factor 1.2.
  EXPECT_EQ(gPlain.Items[1]->Rect.right - gPlain.Items[1]->Rect.left, 84);
  int32_t top = 0, left = 0, height = 0, width = 0;
  GetWindowPos_ModDialog(&gPlain, top, left, height, width);
  EXPECT_EQ(width, 480);
  EXPECT_EQ(height, 312);
  Shutdown_ModDialog(gPlain);
}

// The position a window module saves is in layout pixels, but the dialog
// keeps its window's rectangle in screen pixels: asking twice while packed
// gives the same answer, and unpacking brings the window back at its size.
TEST_F(DialogRecordsTest, SavedPositionAtAScreenFactorLeavesTheWindowAlone) {
  ScreenFactor_MacEnv = 1.2;
  ClearRecord_ModDialogUt(gPlain);
  ASSERT_TRUE(InitializeRecord_ModDialogUt(gPlain, gPlainItems, false, false, "Plain", "Plain", 3, 12, 1, 100, 460,
                                           400, 260, 0));
  ASSERT_TRUE(Initialize_ModDialog(gPlain, 0, nullptr, nullptr, false, true, true, true, false, "Plain"));
  int32_t x = 0, y = 0, width = 0, height = 0;
  // GetDialogPosition answers in layout pixels (400 by 260), while GetWindowPos below answers in
  // screen pixels (480 by 312).
  GetDialogPosition_ModDialogUt(&gPlain, x, y, width, height);
  EXPECT_EQ(width, 400);
  EXPECT_EQ(height, 260);
  Iconize_ModDialog(&gPlain);
  ASSERT_TRUE(gPlain.Packed);
  // Asked twice while packed, the position must come back the same both times.
  for (int ask = 0; ask < 2; ++ask) {
    int32_t x2 = 0, y2 = 0, width2 = 0, height2 = 0;
    GetDialogPosition_ModDialogUt(&gPlain, x2, y2, width2, height2);
    EXPECT_EQ(x2, x) << "ask " << ask;
    EXPECT_EQ(y2, y) << "ask " << ask;
    EXPECT_EQ(width2, 400) << "ask " << ask;
    EXPECT_EQ(height2, 260) << "ask " << ask;
  }
  Unpack_ModDialog(&gPlain);
  int32_t top = 0, left = 0;
  GetWindowPos_ModDialog(&gPlain, top, left, height, width);
  EXPECT_EQ(width, 480);
  EXPECT_EQ(height, 312);
  Shutdown_ModDialog(gPlain);
}

TEST_F(DialogRecordsTest, BroadcastStopsAtTheFirstRefusal) {
  // With no dialog open the broadcast returns false.
  EXPECT_FALSE(DoBroadcast_ModDialog(3));
  ASSERT_TRUE(demo::Open());
  static int32_t heard = 0;
  heard = 0;
  // The handler stores the message and returns false, refusing it; the broadcast then returns
  // true.
  Dialog.Handlers.BroadcastProc = [](int32_t message) {
    heard = message;
    return false;
  };
  EXPECT_TRUE(DoBroadcast_ModDialog(3));
  EXPECT_EQ(heard, 3);
}

TEST_F(DialogRecordsTest, ActivePaneHidesTheItemsOfOtherPanes) {
  ASSERT_TRUE(demo::Open());
  // Pane 1 is active after opening, so kGain shows. Switching to kPaneB makes pane 2 active, and
  // the pane items' values follow with paneA 0 and paneB 1.
  EXPECT_EQ(Dialog.ActivePane, 1);
  EXPECT_TRUE(IsVisible_ModDialog(&Dialog, demo::kGain));
  SetActivePane_ModDialog(&Dialog, demo::kPaneB);
  EXPECT_EQ(Dialog.ActivePane, 2);
  EXPECT_FALSE(IsVisible_ModDialog(&Dialog, demo::kGain));
  EXPECT_TRUE(IsVisible_ModDialog(&Dialog, demo::kOK));  // items of no pane stay
  EXPECT_EQ(demo::V.paneA, 0);
  EXPECT_EQ(demo::V.paneB, 1);
  // An item left of the window is invisible and not executable.
  Dialog.Items[demo::kSwitch]->Rect.right = 0;
  EXPECT_FALSE(IsVisible_ModDialog(&Dialog, demo::kSwitch));
}

}  // namespace
