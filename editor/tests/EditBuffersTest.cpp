/*
 * Tests for opening, closing and switching buffer windows in the editor, checked through the
 * editor's shared state and the terminals' rows and pixels. The fixture provides a text buffer of
 * numbered lines, and OpenText and RunEditor drive the editor. The tests cover default placement,
 * scroll bars, state kept across a close, falling back to the shell console, updating a buffer
 * that is not current, mouse clicks, and the key-assignment help. The help tests install a
 * scroll-bar hook that copies the help's rows while it is still on screen, through globals that
 * each test sets and clears.
 */
#include "editor/EditBuffers.h"
#include "editor/tests/EditWindowFixture.h"
#include "platform/tests/PictureFolder.h"

namespace {

class EditBuffersTest : public EditWindowTest {};

// Erases a whole terminal so that a later redraw can be seen to have put its text back.
void EraseDisplayForTest(TerminalHandle terminal) { EDc_ANSITerm(terminal); }

// The first window opens at top 62, left 36. A second open of the same buffer returns false, yet
// it points the console back at that buffer's own terminal even after the test swaps in the root
// terminal.
TEST_F(EditBuffersTest, WindowsOpenAtTheDefaultPlaceAndOnlyOnce) {
  ASSERT_TRUE(OpenBufferWindow_EditUtility(text, true));
  SetupBuffer_EditUtility(text, true, false, true);
  WindowParameters placement;
  GetWindowParameters_ModWindow(Window_EditState, placement);
  EXPECT_EQ(placement.top, 62);
  EXPECT_EQ(placement.left, 36);
  EXPECT_TRUE(BufferWindowIsOpen_EditUtility(text));
  TerminalHandle terminal = Console_EditState;
  Console_EditState = static_cast<TerminalHandle>(RootTerminal_Shell);
  EXPECT_FALSE(OpenBufferWindow_EditUtility(text, true));
  EXPECT_EQ(Console_EditState, terminal);
  ExpectRowsShowText();
}

// Both ways of making a buffer window give it scroll bars along its right
// and bottom edges, drawn active when the window opens in front.
TEST_F(EditBuffersTest, BufferWindowsComeWithTheirScrollBars) {
  // The vertical bar covers a point 2 pixels from the right at half height, and the horizontal bar
  // covers a point 2 pixels above the bottom. The text area ends before the vertical bar starts.
  ASSERT_TRUE(OpenBufferWindow_EditUtility(text, true));
  SetupBuffer_EditUtility(text, true, false, true);
  const TerminalHandle own = Console_EditState;
  ASSERT_NE(own->verticalScrollBar, nullptr);
  ASSERT_NE(own->horizontalScrollBar, nullptr);
  Rect content;
  ASSERT_EQ(ContentRect_Desktop(own->window, content), kDesktopOk);
  const int32_t width = content.right - content.left;
  const int32_t height = content.bottom - content.top;
  EXPECT_TRUE(PointInRect(width - 2, height / 2, own->verticalScrollBar->rect));
  EXPECT_TRUE(PointInRect(own->horizontalScrollBar->rect.left + 2, height - 2, own->horizontalScrollBar->rect));
  EXPECT_GT(own->horizontalScrollBar->rect.top, height - 2 * ScrollBarWidth_ScrollBars);
  EXPECT_TRUE(own->verticalScrollBar->visible);
  EXPECT_GT(own->textRight, 0);
  EXPECT_LT(own->textRight, own->verticalScrollBar->rect.left);

  GraphicsWindow window = nullptr;
  TerminalHandle console = nullptr;
  WindowParameters placement{100, 600, 400, 1000, 22, 12};
  // The other path, CreateEditTerminal, also gives the terminal both bars. Its window and terminal
  // are closed by hand because no buffer window owns them.
  ASSERT_TRUE(CreateEditTerminal_EditUtility(List_Shell, 0, placement, 8, false, true, true, window, console));
  EXPECT_NE(console->verticalScrollBar, nullptr);
  EXPECT_NE(console->horizontalScrollBar, nullptr);
  Close_ANSITerm(console);
  Remove_ModWindow(window);
}

TEST_F(EditBuffersTest, ClosingAndReopeningRestoresPlaceCursorAndSelection) {
  OpenText();
  WindowParameters moved{100, 120, 400, 500, 22, 10};
  SetWindowParameters_ModWindow(Window_EditState, moved);
  RunEditor();
  MoveCursor_EditDisplay(40, 3);
  Select_EditKeys(1);
  MoveCursor_EditDisplay(42, 5);
  const int32_t first = FirstLine_EditState;
  WindowParameters before;
  GetWindowParameters_ModWindow(Window_EditState, before);
  ASSERT_TRUE(CloseBufferWindow_EditUtility(text));
  EXPECT_FALSE(BufferWindowIsOpen_EditUtility(text));
  ASSERT_TRUE(OpenBufferWindow_EditUtility(text, true));
  SetupBuffer_EditUtility(text, true, false, true);
  WindowParameters after;
  GetWindowParameters_ModWindow(Window_EditState, after);
  EXPECT_EQ(after.top, before.top);
  EXPECT_EQ(after.left, before.left);
  EXPECT_EQ(CursorLine_EditState, 42);
  EXPECT_EQ(CursorColumn_EditState, 5);
  EXPECT_TRUE(SelectActive_EditState);
  EXPECT_EQ(SelectLine_EditState, 40);
  EXPECT_EQ(FirstLine_EditState, first);
}

TEST_F(EditBuffersTest, ACursorBeyondTheTextComesBackOnTheLastLine) {
  OpenText();
  MoveCursor_EditDisplay(55, 2);
  SaveEditState_EditUtility();
  EditBuffer_EditState = nullptr;
  Remove_BufferText(text, 1, 30);
  SetupBuffer_EditUtility(text, true, false, true);
  EXPECT_EQ(CursorLine_EditState, 30);
}

// Closing the current buffer's window must leave nothing pointing at it.
TEST_F(EditBuffersTest, ClosingTheCurrentWindowFallsBackToTheShellConsole) {
  OpenText();
  ASSERT_NE(Console_EditState, RootTerminal_Shell);
  ASSERT_TRUE(CloseBufferWindow_EditUtility(text));
  EXPECT_EQ(Console_EditState, RootTerminal_Shell);
  EXPECT_EQ(Window_EditState, RootWindow_Shell);
  EXPECT_EQ(EditBuffer_EditState, List_Shell);
  Message_EditDisplay(StrRef("still drawing"));
  MoveCursor_EditDisplay(3, 1);
  EXPECT_EQ(RowText_ANSITerm(Console_EditState, 1), "console 1");
  // Without a console buffer the terminal alone is taken over.
  List_Shell = nullptr;
  SetupBuffer_EditUtility(text, true, false, true);
  // The window is opened and then closed again with no console buffer, and the root terminal must
  // still be the console afterwards, ready to take a typed 'z' on the cursor's screen row.
  ASSERT_TRUE(OpenBufferWindow_EditUtility(text, true));
  SetupBuffer_EditUtility(text, true, false, true);
  ASSERT_TRUE(CloseBufferWindow_EditUtility(text));
  EXPECT_EQ(Console_EditState, RootTerminal_Shell);
  InsertCharacter_EditKeys('z', 1);
  EXPECT_EQ(RowText_ANSITerm(Console_EditState, CursorLine_EditState - FirstLine_EditState + 1).substr(0, 1), "z");
}

// Another buffer is opened and its terminal erased. UpdateBuffer then redraws it without switching
// the editor's buffer, console or cursor away from the text.
TEST_F(EditBuffersTest, UpdatingAnotherBufferKeepsTheCurrentOne) {
  TextBuffer other = Create_Buffer("/Other", BufferOrganization::Text);
  for (const char* s : {"other one", "other two"}) Append_BufferText(other, StrRef::FromC(s));
  ASSERT_TRUE(OpenBufferWindow_EditUtility(other, false));
  SetupBuffer_EditUtility(other, true, false, false);
  const TerminalHandle otherTerminal = Console_EditState;
  OpenText();
  MoveCursor_EditDisplay(33, 4);
  const TerminalHandle own = Console_EditState;
  EraseDisplayForTest(otherTerminal);
  UpdateBuffer_EditUtility(other, false);
  EXPECT_EQ(RowText_ANSITerm(otherTerminal, 2), "other two");
  EXPECT_EQ(EditBuffer_EditState, text);
  EXPECT_EQ(Console_EditState, own);
  EXPECT_EQ(CursorLine_EditState, 33);
  EXPECT_EQ(CursorColumn_EditState, 4);
  SetupBuffer_EditUtility(text, false, true, true);
  EXPECT_EQ(CursorLine_EditState, 60);
  EXPECT_EQ(FirstLine_EditState, 60 - WindowHeight_EditState + 1);
  ExpectRowsShowText();
  CloseBufferWindow_EditUtility(other);
}

// The first call closes the text window and returns its buffer. With only the shell window left in
// front, the second call has nothing to close and returns null.
TEST_F(EditBuffersTest, CloseBoxClosesTheFrontBufferWindow) {
  OpenText();
  EXPECT_EQ(CloseFrontWindow_EditUtility(), text);
  EXPECT_EQ(Console_EditState, RootTerminal_Shell);
  EXPECT_EQ(CloseFrontWindow_EditUtility(), nullptr);
}

TEST_F(EditBuffersTest, CursorMovesAndEditsKeepTheTerminalInStep) {
  OpenText();
  for (int32_t line : {30, 31, 58, 2, 20}) {
    MoveCursor_EditDisplay(line, 4);
    ExpectRowsShowText();
  }
  Return_EditKeys(3);
  DeleteLine_EditKeys(2);
  InsertCharacter_EditKeys('#', 4);
  ExpectRowsShowText();
}

// The text becomes three lines, and a click at row 2, column 4 places the cursor there.
TEST_F(EditBuffersTest, ClicksPlaceTheCursorAndSelectWordsAndLines) {
  Remove_BufferText(text, 1, 60);
  for (const char* s : {"x=1.5e3; abc.def", "second line", "third"}) Append_BufferText(text, StrRef::FromC(s));
  OpenText();
  TerminalHandle t = Console_EditState;
  Click(CellPoint(t, 2, 4));
  RunEditor();
  EXPECT_EQ(CursorLine_EditState, 2);
  EXPECT_EQ(CursorColumn_EditState, 4);
  struct Case {
    int32_t column;
    bool selected;
    int32_t from, to;
  } cases[] = {{5, true, 3, 8},    {3, true, 3, 8},    {4, true, 3, 8},
               {11, true, 10, 13}, {15, true, 14, 17}, {9, false, 9, 9}};
  for (const auto& c : cases) {
    at += 1000;
    Click(CellPoint(t, 1, c.column), 2);
    RunEditor();
    EXPECT_EQ(SelectActive_EditState, c.selected) << c.column;
    if (c.selected) {
      EXPECT_EQ(SelectColumn_EditState, c.from) << c.column;
    }
    EXPECT_EQ(CursorColumn_EditState, c.to) << c.column;
  }
  at += 1000;
  Click(CellPoint(t, 2, 3), 3);
  RunEditor();
  EXPECT_TRUE(SelectActive_EditState);
  EXPECT_EQ(SelectLine_EditState, 2);
  EXPECT_EQ(SelectColumn_EditState, 1);
  EXPECT_EQ(CursorLine_EditState, 3);
  EXPECT_EQ(CursorColumn_EditState, 1);
}

// The click lands inside the shell's root window, not the text window, so the cursor stays at
// (5,2).
TEST_F(EditBuffersTest, AClickInAnotherWindowDoesNotMoveTheCursor) {
  OpenText();
  MoveCursor_EditDisplay(5, 2);
  Rect content;
  ContentRect_Desktop(GetMacWindow_ModWindow(RootWindow_Shell), content);
  Click({content.left + 40, content.top + 30});
  RunEditor();
  EXPECT_EQ(CursorLine_EditState, 5);
  EXPECT_EQ(CursorColumn_EditState, 2);
}

// Ink of a terminal's row in its window: all of it, and that of one colour.
int32_t RowInk(TerminalHandle t, int32_t row, Pixel background) {
  const Surface* s = ContentSurface_Desktop(t->window);
  if (s == nullptr) return -1;
  // Row r starts (r - 1) line heights below the text top. A row of rows + 1 therefore measures the
  // strip just under the text, where the message goes. Returns -1 when the window has no content
  // surface.
  const int32_t top = t->textTop + (row - 1) * t->lineHeight;
  return InkIn_Test(*s, {t->textLeft, top, t->textRight, top + t->lineHeight}, background);
}
// Counts the pixels of one exact colour in the same rectangle that RowInk measures, and also
// returns -1 when there is no surface.
int32_t RowPixelsOf(TerminalHandle t, int32_t row, Pixel color) {
  const Surface* s = ContentSurface_Desktop(t->window);
  if (s == nullptr) return -1;
  const int32_t top = t->textTop + (row - 1) * t->lineHeight;
  return PixelsOf_Test(*s, {t->textLeft, top, t->textRight, top + t->lineHeight}, color);
}

// The text, the selected range in the highlight colour and the message
// under the text all show in the window's pixels.
TEST_F(EditBuffersTest, ScreenshotOfATextWindow) {
  OpenText();
  MoveCursor_EditDisplay(20, 6);
  Select_EditKeys(1);
  MoveCursor_EditDisplay(22, 3);
  Message_EditDisplay(StrRef("Select range already active."));
  Update_ANSITerm(Console_EditState);
  PictureFolder_Test pictures;
  ASSERT_TRUE(pictures.SaveScreen("text_window.png"));
  const TerminalHandle t = Console_EditState;
  const Pixel white = MakePixel(255, 255, 255);
  const Pixel highlight = ToPixel(HiliteColor_Graphics);
  const int32_t first = 20 - FirstLine_EditState + 1;
  ASSERT_GE(first, 1);
  EXPECT_GT(RowInk(t, 1, white), 0) << "the first line's text";
  EXPECT_EQ(RowPixelsOf(t, 1, highlight), 0) << "no highlight outside the selection";
  EXPECT_GT(RowPixelsOf(t, first + 1, highlight), t->charWidth * t->lineHeight) << "the selected line";
  ASSERT_EQ(t->statusText, "Select range already active.");
  EXPECT_GT(RowInk(t, t->rows + 1, white), 0) << "the message under the last text row";
}

// What the key-assignment window showed while it was open: taken from the
// event layer's scroll-bar hook, which a suspend event calls inside its loop.
std::vector<std::string> helpRows;
PictureFolder_Test* helpPictures = nullptr;  // where the open help is saved; null: not saved
int32_t helpInk = -1;                        // ink of the help's first row as it was saved
TerminalHandle textTerminal = nullptr;

// Records only while the console is a terminal other than the text window's, which is when the
// help is showing. It keeps 32 rows and the status text, and it measures and saves a picture only
// when helpPictures is set.
void CaptureHelp(TerminalHandle t, bool) {
  if (t == nullptr || t != Console_EditState || t == textTerminal) return;
  helpRows.clear();
  for (int32_t row = 1; row <= 32; ++row) helpRows.push_back(RowText_ANSITerm(t, row));
  helpRows.push_back(t->statusText);
  if (helpPictures == nullptr) return;
  helpInk = RowInk(t, 1, MakePixel(255, 255, 255));
  EXPECT_TRUE(helpPictures->SaveScreen("help_window.png"));
}

// The script's suspend calls the scroll-bar hook inside its loop while the help is open, so
// CaptureHelp sees the help's rows before the event that closes it. Afterwards the hooks are reset
// and the text window must be back.
TEST_F(EditBuffersTest, HelpWindowShowsTheKeysUntilAnEvent) {
  OpenText();
  MoveCursor_EditDisplay(10, 3);
  const TerminalHandle own = Console_EditState;
  textTerminal = Console_EditState;
  helpRows.clear();
  ShellHooks_ANSIEvents hooks{};
  hooks.showScrollBars = CaptureHelp;
  InstallShellHooks_ANSIEvents(hooks);
  PictureFolder_Test pictures;
  helpPictures = &pictures;
  helpInk = -1;
  std::string error;
  ASSERT_TRUE(RunScript_Headless("wait 50\nsuspend\n", error)) << error;
  Help_EditKeys(1);
  InstallShellHooks_ANSIEvents({});
  helpPictures = nullptr;
  EXPECT_GT(helpInk, 0) << "the help's heading in the saved picture";
  ASSERT_GE(helpRows.size(), 29u);
  EXPECT_EQ(helpRows[0], " Editor Key Assignments:                   +--------+--------+--------+--------+");
  EXPECT_EQ(helpRows[15], " GOLD T     Toggle: fix / ALIGN TAB        |CHNGCASE| DEL EOL| SPECINS|        |");
  EXPECT_EQ(helpRows[21], "");
  EXPECT_EQ(helpRows[22], " Mouse:     single  click   position cursor and remove text selection");
  EXPECT_EQ(helpRows[27], "            click or drag   in first or last line will scroll screen up or down.");
  EXPECT_EQ(helpRows[28], "");
  bool prompt = false;
  for (const auto& row : helpRows)
    prompt = prompt || row.find("Strike any key or click the mouse") != std::string::npos;
  EXPECT_TRUE(prompt);
  EXPECT_EQ(Console_EditState, own);
  EXPECT_EQ(CursorLine_EditState, 10);
  ExpectRowsShowText();
}

// On a screen 260 pixels high only some help rows fit. The test counts the leading non-blank rows
// and expects between 4 and 20, with nothing after them but the prompt.
TEST_F(EditBuffersTest, HelpOnASmallScreenDrawsOnlyTheRowsThatFit) {
  OpenText();
  ASSERT_EQ(ResizeScreen_Desktop(1024, 260), 0);
  textTerminal = Console_EditState;
  helpRows.clear();
  ShellHooks_ANSIEvents hooks{};
  hooks.showScrollBars = CaptureHelp;
  InstallShellHooks_ANSIEvents(hooks);
  std::string error;
  ASSERT_TRUE(RunScript_Headless("wait 50\nsuspend\n", error)) << error;
  Help_EditKeys(1);
  InstallShellHooks_ANSIEvents({});
  ASSERT_GE(helpRows.size(), 29u);
  int32_t drawn = 0;
  while (drawn < 28 && !helpRows[drawn].empty()) ++drawn;
  EXPECT_GT(drawn, 3);
  EXPECT_LT(drawn, 21);
  // Past the drawn rows only the prompt line may follow.
  for (int32_t row = drawn; row < 30; ++row) {
    if (helpRows[row].find("Strike any key") == std::string::npos) {
      EXPECT_EQ(helpRows[row], "") << row;
    }
  }
}

}  // namespace
