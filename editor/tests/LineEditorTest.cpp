/*
 * Tests the one-line editor on a terminal and on a graphics window. Keys are queued in the
 * headless input first; ReadString_LineEditor or ReadClearString_LineEditor then edits a 41-byte
 * buffer until a key ends the edit or the input runs out, and the test checks the returned text,
 * LastKeyCode_LineEditor and LastKeyChar_LineEditor, the terminal row, or the event left for the
 * caller to poll. FilterProc_LineEditor hooks watch or rewrite each event before it is
 * interpreted. GraphicsFieldTest repeats the mouse tests on a graphics field, including a vertical
 * scale that runs downwards.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "editor/LineEditor.h"
#include "editor/tests/TerminalFixture.h"
#include "base/SysCalls.h"
#include "platform/Clipboard.h"
#include "shell/GraphicsOutput.h"

namespace {

class LineEditorTest : public TerminalFixture {
 public:
  void SetUp() override {
    TerminalFixture::SetUp();
    InitModule_LineEditor();
  }
  void TearDown() override {
    // The module is initialised again on the way out as well as on the way in, so each test both
    // starts and leaves with a freshly initialised module.
    InitModule_LineEditor();
    TerminalFixture::TearDown();
  }

  // One terminal edit of `start` with the keys already queued.
  std::string Edit(const char* start = "", bool clear = false) {
    // Zeroed first and copied with at most 40 characters, so the text is always terminated within
    // the 41 bytes.
    std::memset(text, 0, sizeof text);
    std::strncpy(text, start, sizeof text - 1);
    if (clear)
      ReadClearString_LineEditor(text);
    else
      ReadString_LineEditor(text);
    return text;
  }
  char text[41] = {};
};

TEST_F(LineEditorTest, ControlKeysMoveInsertAndOverwrite) {
  struct Case {
    const char* name;
    void (*keys)(LineEditorTest&);
    const char* result;
  };
  // Traced results: control-H goes to the line start, control-A switches to overwriting, control-F
  // steps right but not past the end, control-D steps left, control-E goes to the end, control-J
  // deletes the word before the cursor with its trailing blanks, escape removes the text before
  // the cursor, control-U clears the line, control-Z brings back the starting text and control-W
  // returns to the end.
  const Case cases[] = {
      {"insert at start", [](LineEditorTest& f) { f.Type("abc"); f.Control('h'); f.Type("d"); }, "dabc"},
      {"overwrite at start", [](LineEditorTest& f) { f.Control('a'); f.Type("abc"); f.Control('h'); f.Type("d"); f.Control('a'); }, "dbc"},
      {"right at end", [](LineEditorTest& f) { f.Type("ab"); f.Control('f'); f.Type("c"); }, "abc"},
      {"left and end", [](LineEditorTest& f) { f.Type("ab"); f.Control('d'); f.Control('d'); f.Control('e'); f.Type("c"); }, "abc"},
      {"delete word", [](LineEditorTest& f) { f.Type("one two  "); f.Control('j'); }, "one "},
      {"escape", [](LineEditorTest& f) { f.Type("abcd"); f.Control('d'); f.Key(0x35, 27); f.Type("x"); }, "xd"},
      {"control-U", [](LineEditorTest& f) { f.Type("abcd"); f.Control('u'); }, ""},
      {"restore", [](LineEditorTest& f) { f.Type("zz"); f.Control('z'); }, "start"},
      {"rewrite", [](LineEditorTest& f) { f.Control('h'); f.Control('w'); f.Type("!"); }, "start!"},
      {"arrows", [](LineEditorTest& f) { f.Key(0x7B, 28); f.Key(0x7B, 28); f.Key(0x7C, 29); f.Type("-"); }, "star-t"},
      {"delete keys", [](LineEditorTest& f) { f.Key(0x33, 8); f.Control('h'); f.Key(0x75, 127); }, "tar"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.keys(*this);
    Return();
    // Only the last four cases start from "start"; the others start empty.
    EXPECT_EQ(Edit(std::strcmp(c.name, "restore") == 0 || std::strcmp(c.name, "rewrite") == 0 ||
                           std::strcmp(c.name, "arrows") == 0 || std::strcmp(c.name, "delete keys") == 0
                       ? "start"
                       : ""),
              c.result);
    // Every case ends with Return, reported as the character 13.
    EXPECT_EQ(LastKeyCode_LineEditor, kEvCharacter);
    EXPECT_EQ(LastKeyChar_LineEditor, 13);
  }
}

TEST_F(LineEditorTest, EscapeDoesNotEndTheEdit) {
  Type("abc");
  Key(0x35, 27);
  // Escape removed "abc" and did not end the edit; the edit ends only when the queued input is
  // used up.
  EXPECT_EQ(Edit(), "");
  EXPECT_EQ(LastKeyCode_LineEditor, kEvNone);  // the input ran out, no key ended it
}

TEST_F(LineEditorTest, ASixthCharacterBeepsAtAMaximumOfFive) {
  char five[6] = {};
  const int32_t beeps = BeepCount_SysCalls();
  Type("abcdef");
  Return();
  // A 6-byte buffer allows five characters; the sixth is dropped with exactly one beep.
  ReadString_LineEditor(five);
  EXPECT_STREQ(five, "abcde");
  EXPECT_EQ(BeepCount_SysCalls(), beeps + 1);
}

// Lines recorded by RecordLine, cleared before use.
std::vector<std::string> seen;
// Records the line as it stands before each event is interpreted.
void RecordLine(EventCode& code, uint8_t&, ModifierSet&) {
  if (code != kEvNone) seen.emplace_back(InputBuffer_LineEditor);
}

TEST_F(LineEditorTest, HistoryReturnsEarlierLines) {
  // Three finished edits, "A", "B" and "C", give the history to step through.
  for (const char* line : {"A", "B", "C"}) {
    Type(line);
    Return();
    Edit();
  }
  seen.clear();
  FilterProc_LineEditor = RecordLine;
  for (int i = 0; i < 3; ++i) Key(0x7E, 30);
  Key(0x7D, 31);
  Return();
  EXPECT_EQ(Edit(), "B");
  // The line before each event: empty before the first up arrow, then "C", "B", "A", and "B" again
  // after the down arrow.
  EXPECT_EQ(seen, (std::vector<std::string>{"", "C", "B", "A", "B"}));
  // The finished edit is the newest line now.
  Key(0x7E, 30);
  Return();
  EXPECT_EQ(Edit(), "B");
}

TEST_F(LineEditorTest, FunctionKeyEndsTheEditAndReachesTheCaller) {
  Type("kept");
  Key(0x60, 16);  // F5
  // The function key ends the edit with the typed text kept, and the terminal still delivers the
  // same key to the caller afterwards.
  EXPECT_EQ(Edit(), "kept");
  EXPECT_EQ(LastKeyCode_LineEditor, 29);
  Delivered next;
  ASSERT_TRUE(Poll(next));
  EXPECT_EQ(next.code, 29);
}

// A window coming to the front ends the edit like every other window event,
// and the caller gets the activation to act on.
TEST_F(LineEditorTest, AnActivationEndsTheEditAndReachesTheCaller) {
  Type("ab");
  Event activate;
  activate.kind = EventKind::Activate;
  activate.window = window;
  activate.active = true;
  Post(activate);
  Type("c");
  Return();
  // The activation arrives between "ab" and "c", so "c" never reaches this edit.
  EXPECT_EQ(Edit(), "ab");
  EXPECT_EQ(LastKeyCode_LineEditor, kEvActivate);
  Delivered next;
  ASSERT_TRUE(Poll(next));
  EXPECT_EQ(next.code, kEvActivate);
}

TEST_F(LineEditorTest, KeypadKeyEndsTheEditWithoutRepetition) {
  Type("7");
  Key(0x4C, 3);
  EXPECT_EQ(Edit(), "7");
  EXPECT_EQ(LastKeyCode_LineEditor, kEvEnter);
  // Unlike the function key, the keypad key is not delivered again after ending the edit.
  EXPECT_FALSE(Poll_ANSITerm(t));
}

TEST_F(LineEditorTest, SelectAllStateReplacesOrClears) {
  Type("new");
  Return();
  // In the select-all state the first typed key replaces the whole starting text.
  EXPECT_EQ(Edit("old text", true), "new");
  Key(0x33, 8);
  Type("x");
  Return();
  // A first delete clears the starting text; a first arrow keeps it and moves the insertion point,
  // here to the start, giving ">old".
  EXPECT_EQ(Edit("old text", true), "x");
  Key(0x7B, 28);
  Type(">");
  Return();
  EXPECT_EQ(Edit("old", true), ">old");
}

TEST_F(LineEditorTest, AFieldOfTenColumnsShowsNineCharactersAndTheLastTyped) {
  DisplayLength_LineEditor = 10;
  CUP_ANSITerm(t, 4, 3);
  Type("abcdefghijklmno");
  Return();
  EXPECT_EQ(Edit(), "abcdefghijklmno");
  // The field starts at column 3 and shows nine characters and the last typed one: "abcdefghi"
  // then "o", ten columns.
  EXPECT_EQ(Row(4), "  abcdefghio");
  Type("abcdefghijklmno");
  Key(0x33, 8);
  Key(0x33, 8);
  Return();
  CUP_ANSITerm(t, 5, 1);
  EXPECT_EQ(Edit(), "abcdefghijklm");
  // After two deletes 13 characters remain; the field shows "abcdefghi" and the last character,
  // "m".
  EXPECT_EQ(Row(5), "abcdefghim");
}

TEST_F(LineEditorTest, TheFilterSeesEveryEventFirst) {
  FilterProc_LineEditor = [](EventCode& code, uint8_t& character, ModifierSet&) {
    // The filter rewrites the event in place, so the editor sees 'y' wherever 'x' was typed.
    if (code == kEvCharacter && character == 'x') character = 'y';
  };
  Type("axb");
  Return();
  EXPECT_EQ(Edit(), "ayb");
}

// The line-editor command MenuRequest runs for each menu event; null means none.
void (*request)() = nullptr;
// Plays the Edit menu: the command arrives as the key 'm' with the command key.
void MenuRequest(EventCode& code, uint8_t& character, ModifierSet& modifiers) {
  if (code == kEvMenu && request) request();
  (void)character;
  (void)modifiers;
}

// Copy and cut act on the whole text in the select-all state; cut leaves the field empty.
TEST_F(LineEditorTest, CopyCutAndPasteGoThroughTheClipboard) {
  FilterProc_LineEditor = MenuRequest;
  request = DoCopy_LineEditor;
  Key(0x2E, 'm', kCommandKey);
  Return();
  EXPECT_EQ(Edit("copied", true), "copied");
  std::string scrap;
  ASSERT_EQ(GetScrapText_Clipboard(scrap), 0);
  EXPECT_EQ(scrap, "copied");

  request = DoCut_LineEditor;
  Key(0x2E, 'm', kCommandKey);
  Return();
  EXPECT_EQ(Edit("cut me", true), "");
  GetScrapText_Clipboard(scrap);
  EXPECT_EQ(scrap, "cut me");

  // Outside the select-all state copy does nothing and the key stays unread.
  request = DoCopy_LineEditor;
  Key(0x2E, 'm', kCommandKey);
  Return();
  EXPECT_EQ(Edit("other"), "other");
  GetScrapText_Clipboard(scrap);
  EXPECT_EQ(scrap, "cut me");

  request = DoPaste_LineEditor;
  // Control-H to the start and control-F one step right put the paste after "<".
  Control('h');
  Control('f');
  Key(0x2E, 'm', kCommandKey);
  Type("!");
  Return();
  EXPECT_EQ(Edit("<>"), "<cut me!>");
  Key(0x2E, 'm', kCommandKey);
  Return();
  // In the select-all state a paste replaces the starting text.
  EXPECT_EQ(Edit("replaced", true), "cut me");
}

// A window whose vertical scale runs downwards has a negative text height;
// clicks on its text still place the insertion point.
class GraphicsFieldTest : public LineEditorTest {
 public:
  std::string EditField(GraphicsWindow w, const char* start, bool clear) {
    std::memset(text, 0, sizeof text);
    std::strncpy(text, start, sizeof text - 1);
    // The field is at x 10 on the baseline y, 200 units wide and holds at most 30 characters.
    Rect clip{0, 0, 600, 340};
    if (clear)
      ReadClearGraphicsString_LineEditor(w, 10, y, 200, text, 30, clip);
    else
      ReadGraphicsString_LineEditor(w, 10, y, 200, text, 30, clip);
    return text;
  }
  // The wait comes before the click, so a short wait after an earlier click can make a double
  // click.
  void ClickAt(GraphicsWindow w, double x, double yy, int32_t waitMillis = 200) {
    int32_t h = 0, v = 0;
    WindowToGlobal_Graphics(w, x, yy, h, v);
    Wait(waitMillis);
    Click({h, v});
  }
  double y = 100;
};

TEST_F(GraphicsFieldTest, FirstKeyReplacesAndDoubleClickSelectsAgain) {
  SetScaling_Graphics(root, 0, 0, 600, 340);
  Type("new");
  Return();
  EXPECT_EQ(EditField(root, "old", true), "new");

  const double h = TextHeight_Graphics(root);
  ClickAt(root, 12 + TextWidth_Graphics(root, "ab"), y + h / 2);
  // The second click follows 50 ms after the first; as a double click it selects all again, so "Z"
  // replaces the text.
  ClickAt(root, 12 + TextWidth_Graphics(root, "ab"), y + h / 2, 50);
  Type("Z");
  Return();
  EXPECT_EQ(EditField(root, "abcdef", false), "Z");
}

TEST_F(GraphicsFieldTest, AClickPlacesTheInsertionPointAtTheNearestBoundary) {
  SetScaling_Graphics(root, 0, 0, 600, 340);
  const double h = TextHeight_Graphics(root);
  // One unit past the boundary after "ab" still places the insertion point between "b" and "c".
  ClickAt(root, 10 + TextWidth_Graphics(root, "ab") + 1, y + h / 2);
  Type("-");
  Return();
  EXPECT_EQ(EditField(root, "abcd", false), "ab-cd");
}

TEST_F(GraphicsFieldTest, AClickOutsideEndsTheEditAndIsDeliveredAgain) {
  SetScaling_Graphics(root, 0, 0, 600, 340);
  // x 400 lies beyond the field, which spans 10 to 210.
  ClickAt(root, 400, y);
  EXPECT_EQ(EditField(root, "kept", false), "kept");
  EXPECT_EQ(LastKeyCode_LineEditor, kEvMouseDown);
  Delivered again;
  ASSERT_TRUE(Poll(again));
  EXPECT_EQ(again.code, kEvMouseDown);
}

TEST_F(GraphicsFieldTest, NegativeTextHeightStillTakesClicksOnTheText) {
  // The scale runs from 340 at the top to 0 at the bottom, so the text height comes out negative.
  SetScaling_Graphics(root, 0, 340, 600, 0);  // y runs downwards
  const double h = TextHeight_Graphics(root);
  // The text stands above its baseline on the screen: smaller y values here.
  ClickAt(root, 10 + TextWidth_Graphics(root, "ab") + 1, y - h / 2);
  Type("-");
  Return();
  EXPECT_EQ(EditField(root, "abcd", false), "ab-cd");
  // Two text heights below the baseline is outside the text, so the edit ends unchanged with the
  // mouse-down.
  ClickAt(root, 10 + TextWidth_Graphics(root, "ab"), y + 2 * h);
  EXPECT_EQ(EditField(root, "abcd", false), "abcd");
  EXPECT_EQ(LastKeyCode_LineEditor, kEvMouseDown);
}

}  // namespace
