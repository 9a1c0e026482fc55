/*
 * Tests for the terminal emulator's escape-sequence operations, run against a terminal and window
 * that the fixture sets up. Each test drives the public entry points (cursor moves, writes,
 * scrolling, erasing, renditions, the blinking cursor and status messages), then checks the
 * terminal's fields, the text of its rows or the pixels of the window's content surface. Writes
 * are buffered and only reach the screen once Update_ANSITerm is called or the pending run fills
 * up, so most tests call Update before reading rows. Row numbers passed to the entry points are
 * one-based, while the row and column fields read directly are zero-based.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "editor/ANSITerm.h"
#include "editor/tests/TerminalFixture.h"
#include "platform/Surface.h"

namespace {

using ANSITermTest = TerminalFixture;

// Puts "row1" through "rowN" on the first N rows, each at column 1, and then flushes. Later tests
// use these labels to see where each line moved after scrolling, insertion or deletion.
void WriteRows(TerminalHandle t, int32_t count) {
  for (int32_t r = 1; r <= count; ++r) {
    CUP_ANSITerm(t, r, 1);
    const std::string text = "row" + std::to_string(r);
    Write_ANSITerm(t, StrRef(std::string_view(text)));
  }
  Update_ANSITerm(t);
}

// Rows and columns are the text area divided by the font cell. For example, with a 12-pixel line
// height, (340 - 3) / 12 gives 28 rows, and with a 6-pixel character width, 592 / 6 gives 98
// columns. The scroll region starts out as the whole screen.
TEST_F(ANSITermTest, GeometryFollowsTheWindowAndFont) {
  EXPECT_EQ(t->textLeft, 5);
  EXPECT_EQ(t->textTop, 3);
  EXPECT_EQ(t->lineHeight, t->fontInfo.ascent + t->fontInfo.descent);
  EXPECT_EQ(t->rows, (340 - 3) / t->lineHeight);
  EXPECT_EQ(t->columns, (600 - 2 - 5 - 1) / t->charWidth);
  EXPECT_EQ(t->regionBottom, t->rows);
  EXPECT_EQ(t->regionRect.left, 4);
  EXPECT_EQ(t->regionRect.bottom, 3 + t->rows * t->lineHeight);
  EXPECT_EQ(OfWindow_ANSITerm(window), t);
}

// The first 256 characters stay pending without a draw. The 257th character forces one text call
// for those 256 and moves the column to 256, which leaves 300 - 256 = 44 characters pending until
// the update.
TEST_F(ANSITermTest, ThreeHundredCharactersDrawTheFirst256WhenThe257thArrives) {
  const std::string text(300, 'x');
  for (int i = 0; i < 256; ++i) WriteChar_ANSITerm(t, 'x');
  EXPECT_EQ(t->textCalls, 0);
  EXPECT_EQ(t->column, 0);
  Write_ANSITerm(t, StrRef(std::string_view(text).substr(256)));
  EXPECT_EQ(t->textCalls, 1);
  EXPECT_EQ(t->column, 256);
  EXPECT_EQ(t->pendingLength, 44);
  Update_ANSITerm(t);
  EXPECT_EQ(t->column, 300);
  EXPECT_EQ(Row(1), std::string(255, 'x'));
}

// Each of the six bytes takes one cell and advances the column by one, so the row stays 0 and the
// column ends at 6 instead of tabbing, returning or feeding a line.
TEST_F(ANSITermTest, TabsAndControlCharactersAreShownNotObeyed) {
  Write_ANSITerm(t, "a\tb\rc\n");
  Update_ANSITerm(t);
  EXPECT_EQ(Row(1), std::string("a_b\x08" "c\x08"));
  EXPECT_EQ(t->row, 0);
  EXPECT_EQ(t->column, 6);
}

// CUP clamps large targets to the region bottom and the column count, but a column of 0 is taken
// as zero-based -1. Writing "abc" from there puts the 'a' off screen, so row 5 reads "bc".
TEST_F(ANSITermTest, CursorPositionsAreLimitedOnlyAbove) {
  int32_t row = 0, column = 0;
  CUP_ANSITerm(t, 1000, 1000);
  GetCUP_ANSITerm(t, row, column);
  EXPECT_EQ(row, t->regionBottom);
  EXPECT_EQ(column, t->columns);
  CUP_ANSITerm(t, 5, 0);
  EXPECT_EQ(t->column, -1);
  Write_ANSITerm(t, "abc");
  Update_ANSITerm(t);
  EXPECT_EQ(Row(5), "bc");
  EXPECT_EQ(t->column, 2);

  struct Move {
    void (*op)(TerminalHandle, int32_t);
    int32_t n, row, column;
  };
  // Starting from (5,3), CUU 9 stops at row 1 and CUB 7 stops at column 1. CUD 500 reaches row 501
  // and CUF 1000 reaches column 1001 with no bound applied.
  const Move moves[] = {{CUU_ANSITerm, 9, 1, 3}, {CUD_ANSITerm, 500, 501, 3}, {CUB_ANSITerm, 7, 501, 1},
                        {CUF_ANSITerm, 1000, 501, 1001}};
  CUP_ANSITerm(t, 5, 3);
  for (const Move& m : moves) {
    m.op(t, m.n);
    GetCUP_ANSITerm(t, row, column);
    EXPECT_EQ(row, m.row);
    EXPECT_EQ(column, m.column);
  }
}

// IND on the bottom region row scrolls the region up one line and leaves the cursor on that row,
// which is zero-based last - 1. RI on the top row scrolls the region down instead.
TEST_F(ANSITermTest, IndexAndReverseIndexScrollAtTheRegionEdges) {
  WriteRows(t, t->regionBottom);
  const int32_t last = t->regionBottom;
  CUP_ANSITerm(t, last, 1);
  IND_ANSITerm(t);
  EXPECT_EQ(t->row, last - 1);
  EXPECT_EQ(Row(1), "row2");
  EXPECT_EQ(Row(last - 1), "row" + std::to_string(last));
  EXPECT_EQ(Row(last), "");
  CUP_ANSITerm(t, 1, 4);
  RI_ANSITerm(t);
  EXPECT_EQ(t->row, 0);
  EXPECT_EQ(Row(1), "");
  EXPECT_EQ(Row(2), "row2");
  // NEL moves to the start of the next row, here from zero-based row 0 to row 1 at column 0.
  NEL_ANSITerm(t);
  EXPECT_EQ(t->row, 1);
  EXPECT_EQ(t->column, 0);
}

// A region whose top is not above its bottom (3,3), or whose top is 0, is refused, and the
// previous 1..10 region stays. A bottom past the screen is cut back to the row count.
TEST_F(ANSITermTest, ScrollRegionRefusesEmptyRegionsAndIsLimitedToTheWindow) {
  DECSTBM_ANSITerm(t, 1, 10);
  ASSERT_EQ(t->regionBottom, 10);
  DECSTBM_ANSITerm(t, 3, 3);
  EXPECT_EQ(t->regionBottom, 10);
  EXPECT_EQ(t->regionTop, 1);
  DECSTBM_ANSITerm(t, 0, 10);
  EXPECT_EQ(t->regionBottom, 10);
  DECSTBM_ANSITerm(t, 1, 5000);
  EXPECT_EQ(t->regionBottom, t->rows);
}

// With the region set to rows 1..10, IND on row 10 shifts only rows 1..10, so row 11 keeps "row11"
// and row 10 is blanked.
TEST_F(ANSITermTest, ScrollingInsideASmallRegionLeavesTheRowsBelowAlone) {
  WriteRows(t, 12);
  DECSTBM_ANSITerm(t, 1, 10);
  CUP_ANSITerm(t, 10, 1);
  IND_ANSITerm(t);
  EXPECT_EQ(Row(1), "row2");
  EXPECT_EQ(Row(9), "row10");
  EXPECT_EQ(Row(10), "");
  EXPECT_EQ(Row(11), "row11");
}

TEST_F(ANSITermTest, LineAndCharacterInsertionAndDeletion) {
  WriteRows(t, 6);
  DECSTBM_ANSITerm(t, 1, 6);
  CUP_ANSITerm(t, 2, 3);
  IL_ANSITerm(t, 2);
  EXPECT_EQ(Row(2), "");
  EXPECT_EQ(Row(3), "");
  EXPECT_EQ(Row(4), "row2");
  EXPECT_EQ(Row(6), "row4");  // rows 5 and 6 were pushed out of the region
  DL_ANSITerm(t, 2);
  EXPECT_EQ(t->column, 0);
  EXPECT_EQ(Row(2), "row2");
  EXPECT_EQ(Row(4), "row4");
  EXPECT_EQ(Row(5), "");
  IL_ANSITerm(t, 0);
  DL_ANSITerm(t, -3);
  EXPECT_EQ(Row(2), "row2");

  // ICH 3 at column 2 turns "row1" into "r   ow1", and DCH 2 takes two of those spaces back out.
  // ICH with the cursor past the last column leaves the row as it was.
  CUP_ANSITerm(t, 1, 2);
  ICH_ANSITerm(t, 3);
  EXPECT_EQ(Row(1), "r   ow1");
  DCH_ANSITerm(t, 2);
  EXPECT_EQ(Row(1), "r ow1");
  CUP_ANSITerm(t, 1, t->columns + 1);
  ICH_ANSITerm(t, 1);
  EXPECT_EQ(Row(1), "r ow1");
}

TEST_F(ANSITermTest, ErasingPartsOfTheScreen) {
  struct Case {
    const char* name;
    void (*op)(TerminalHandle);
    const char* rows[4];
  };
  // Each case starts with four rows of "abcdef" and the cursor at row 2, column 5. The "b"
  // operations erase up to and including the cursor, the "e" operations erase from the cursor on,
  // and the "c" operations erase the whole line or display.
  const Case cases[] = {
      {"ELb", ELb_ANSITerm, {"abcdef", "     f", "abcdef", "abcdef"}},
      {"ELc", ELc_ANSITerm, {"abcdef", "", "abcdef", "abcdef"}},
      {"ELe", ELe_ANSITerm, {"abcdef", "abcd", "abcdef", "abcdef"}},
      {"EDb", EDb_ANSITerm, {"", "     f", "abcdef", "abcdef"}},
      {"EDe", EDe_ANSITerm, {"abcdef", "abcd", "", ""}},
      {"EDc", EDc_ANSITerm, {"", "", "", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DECSTBM_ANSITerm(t, 1, 4);
    for (int r = 1; r <= 4; ++r) {
      CUP_ANSITerm(t, r, 1);
      Write_ANSITerm(t, "abcdef");
    }
    CUP_ANSITerm(t, 2, 5);
    c.op(t);
    for (int r = 0; r < 4; ++r) EXPECT_EQ(Row(r + 1), c.rows[r]) << "row " << r + 1;
    // Every erase leaves the cursor hidden.
    EXPECT_FALSE(t->cursorVisible);
  }
  // The row is blank after EDc, so writing at column 2 gives " 0123456". ECH 2 at column 3 then
  // blanks the '1' and the '2' without shifting the rest.
  CUP_ANSITerm(t, 1, 2);
  Write_ANSITerm(t, "0123456");
  CUP_ANSITerm(t, 1, 3);
  ECH_ANSITerm(t, 2);
  EXPECT_EQ(Row(1), " 0  3456");
}

// The second-last row of the region and the last row are erased, nothing else.
TEST_F(ANSITermTest, EraseToEndOfDisplayFromTheSecondLastRow) {
  // Every row is filled before erasing, so the untouched row above the cursor proves that EDe
  // starts at the cursor's row and not above it.
  WriteRows(t, t->rows);
  const int32_t last = t->regionBottom;
  CUP_ANSITerm(t, last - 1, 3);
  EDe_ANSITerm(t);
  EXPECT_EQ(Row(last - 2), "row" + std::to_string(last - 2));
  EXPECT_EQ(Row(last - 1), "ro");
  EXPECT_EQ(Row(last), "");
}

// Each cell keeps the rendition that was in force when it was written. By this table, inverse
// cells read as 2, highlighted cells as 1, and the cell written after SGR 7 reads as 0.
TEST_F(ANSITermTest, RenditionsAreKeptPerCellAndDrawn) {
  Write_ANSITerm(t, "ab");
  SGR_ANSITerm(t, kRenditionInverse);
  Write_ANSITerm(t, "cd");
  SGR_ANSITerm(t, kRenditionHighlight);
  Write_ANSITerm(t, "ef");
  SGR_ANSITerm(t, 7);
  Write_ANSITerm(t, "g");
  Update_ANSITerm(t);
  const int32_t expected[] = {0, 0, 2, 2, 1, 1, 0};
  for (int32_t c = 0; c < 7; ++c) EXPECT_EQ(CellRendition_ANSITerm(t, 1, c + 1), expected[c]) << c;
  EXPECT_EQ(Row(1), "abcdefg");

  // The inverse cells are mostly ink, the highlighted ones mostly highlight colour.
  const Surface& s = *ContentSurface_Desktop(window);
  // Counts how many pixels of one character cell on the first text row match the given colour,
  // scanning the full cell width and line height.
  auto count = [&](int32_t column, Pixel p) {
    int n = 0;
    const int32_t x0 = t->textLeft + column * t->charWidth;
    for (int32_t y = t->textTop; y < t->textTop + t->lineHeight; ++y)
      for (int32_t x = x0; x < x0 + t->charWidth; ++x) n += GetPixel_Surface(s, x, y) == p;
    return n;
  };
  // More than half a cell's pixels marks the cell as filled. Zero-based column 2 holds an inverse
  // 'c', column 4 a highlighted 'e', and column 0 a plain 'a'.
  const int32_t cell = t->charWidth * t->lineHeight;
  EXPECT_GT(count(2, kBlackPixel), cell / 2);
  EXPECT_GT(count(4, ToPixel(HiliteColor_Graphics)), cell / 2);
  EXPECT_LT(count(0, kBlackPixel), cell / 2);
}

TEST_F(ANSITermTest, BlockCursorInvertsItsCellAndBlinks) {
  const Surface& s = *ContentSurface_Desktop(window);
  // This pixel lies one pixel inside the top-left corner of cell (1,1), so the block cursor's
  // inversion turns it black.
  const int32_t x = t->textLeft + 1, y = t->textTop + 1;
  CUP_ANSITerm(t, 1, 1);
  CursorOn_ANSITerm(t);
  EXPECT_TRUE(t->cursorVisible);
  EXPECT_EQ(GetPixel_Surface(s, x, y), kBlackPixel);
  // After a second on the headless clock, the blink handler toggles the cursor off and the cell
  // returns to white.
  AdvanceClock_Headless(1000);
  DoBlinkCursor_ANSITerm(t);
  EXPECT_FALSE(t->cursorVisible);
  EXPECT_EQ(GetPixel_Surface(s, x, y), kWhitePixel);
  // Once the cursor is turned off, a blink no longer shows it again.
  CursorOff_ANSITerm(t);
  AdvanceClock_Headless(1000);
  DoBlinkCursor_ANSITerm(t);
  EXPECT_FALSE(t->cursorVisible);
  CursorOn_ANSITerm(t);
  CUP_ANSITerm(t, 1, 0);  // column -1: off the screen
  CursorShow_ANSITerm(t);
  EXPECT_FALSE(t->cursorVisible);
  EXPECT_EQ(GetPixel_Surface(s, x, y), kWhitePixel);
}

// StartMessage saves the cursor and draws on the last row, and EndMessage puts the cursor back at
// zero-based (2,3) and resets the text mode. A savedTextTop of -1 means no message is saved.
TEST_F(ANSITermTest, StatusMessageOnTheLastRowWithoutScrollBars) {
  EndMessage_ANSITerm(t);  // without a start: only the rendition
  EXPECT_EQ(t->row, 0);
  EXPECT_EQ(t->savedTextTop, -1);
  CUP_ANSITerm(t, 3, 4);
  SGR_ANSITerm(t, kRenditionInverse);
  StartMessage_ANSITerm(t);
  Write_ANSITerm(t, "Not found");
  EndMessage_ANSITerm(t);
  EXPECT_EQ(Row(t->rows), "Not found");
  EXPECT_EQ(t->row, 2);
  EXPECT_EQ(t->column, 3);
  EXPECT_EQ(t->textMode, 0);
  ClearMessage_ANSITerm(t);
  EXPECT_EQ(Row(t->rows), "");
}

// The window is 600 wide and 280 high, so the text stops 2 + 16 pixels short of the right edge,
// and the status goes into a strip 14 pixels tall at the bottom. It is kept in statusText and
// leaves row 1 of the text blank.
TEST_F(ANSITermTest, StatusMessageInTheStripOfAWindowWithScrollBars) {
  GraphicsWindow w = NewWindow(420, 40, 700, 640, "Bars", 8);
  TerminalHandle bars = Create_ANSITerm(true, w);
  ASSERT_NE(bars, nullptr);
  others.push_back(bars);
  EXPECT_EQ(bars->textRight, 600 - 2 - 16);
  CUP_ANSITerm(bars, 2, 2);
  StartMessage_ANSITerm(bars);
  Write_ANSITerm(bars, "Searching");
  Update_ANSITerm(bars);
  EXPECT_EQ(bars->statusText, "Searching");
  EXPECT_EQ(bars->messageStrip.top, 280 - 14);
  EndMessage_ANSITerm(bars);
  EXPECT_EQ(RowText_ANSITerm(bars, 1), "");
  EXPECT_EQ(bars->row, 1);
  EXPECT_EQ(bars->column, 1);
  // Ending the message restores the cursor and the text top that the strip saved.
  EXPECT_EQ(bars->textTop, 3);
}

// The 3000-pixel surface would hold more columns than 255, and the count is capped at 255. The
// root window comes with no desktop window id, so the window field is 0.
TEST_F(ANSITermTest, AVeryWideWindowHasAtMost255Columns) {
  Surface surface;
  ASSERT_TRUE(Create_Surface(surface, 3000, 100));
  Port port;
  Open_Painter(port, &surface);
  GraphicsHost host;
  host.port = &port;
  GraphicsWindow wide = CreateRoot_Graphics(host, 22, 12);
  ASSERT_NE(wide, nullptr);
  TerminalHandle w = Create_ANSITerm(false, wide);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->window, 0);
  EXPECT_EQ(w->columns, 255);
  Write_ANSITerm(w, "wide");
  Update_ANSITerm(w);
  EXPECT_EQ(RowText_ANSITerm(w, 1), "wide");
  Close_ANSITerm(w);
  DisposeRoot_Graphics(host);
}

// Closing unregisters the terminal from its window id and gives the window its ModWindow record
// back as the reference value.
TEST_F(ANSITermTest, AClosedTerminalIsNoLongerFoundByItsWindow) {
  GraphicsWindow w = NewWindow(420, 40, 700, 640, "Closing");
  TerminalHandle other = Create_ANSITerm(false, w);
  const int32_t id = GetMacWindow_ModWindow(w);
  ASSERT_EQ(OfWindow_ANSITerm(id), other);
  Close_ANSITerm(other);
  EXPECT_EQ(OfWindow_ANSITerm(id), nullptr);
  EXPECT_EQ(GetRefCon_Desktop(id), reinterpret_cast<uintptr_t>(RecordOf_ModWindow(w)));
}

// Each entry point returns at once on a null terminal. GetCUP leaves its outputs untouched, while
// Input sets the event code to 0.
TEST_F(ANSITermTest, NilTerminalIsIgnoredEverywhere) {
  int32_t row = 7, column = 7;
  Write_ANSITerm(nullptr, "x");
  CUP_ANSITerm(nullptr, 1, 1);
  EDc_ANSITerm(nullptr);
  StartMessage_ANSITerm(nullptr);
  GetCUP_ANSITerm(nullptr, row, column);
  EXPECT_EQ(row, 7);
  EXPECT_EQ(Create_ANSITerm(false, nullptr), nullptr);
  EventCode code = 9;
  uint8_t character = 9;
  Input_ANSITerm(nullptr, code, character);
  EXPECT_EQ(code, 0);
}

// The hooks draw into whichever terminal SetNotebook named. Each startLine begins a new bottom
// line, scrolling the earlier one up, so "first" ends one row above "second".
TEST_F(ANSITermTest, NotebookHooksDrawIntoTheNotebookTerminal) {
  SetNotebook_ANSITerm(t);
  const NotebookHooks_TermIO hooks = NotebookHooks_ANSITerm();
  for (const char* line : {"first", "second"}) {
    hooks.startLine();
    hooks.write(StrRef::FromC(line));
  }
  EXPECT_EQ(Row(t->regionBottom - 1), "first");
  EXPECT_EQ(Row(t->regionBottom), "second");
  hooks.highlight(true);
  EXPECT_EQ(t->rendition, kRenditionHighlight);
  hooks.eraseDisplay();
  EXPECT_EQ(Row(t->regionBottom), "");
  // After the notebook is cleared, writes through the hooks have no terminal to draw into and are
  // dropped.
  SetNotebook_ANSITerm(nullptr);
  hooks.write(StrRef::FromC("ignored"));
}

}  // namespace

namespace {

// A page as the editor would draw it. Set QB_TERMINAL_SCREENSHOT to a path to
// keep a picture of it for a look by eye.
TEST_F(ANSITermTest, APageInEveryRendition) {
  const char* lines[] = {"Quillbrooke notebook", "  plain text: 0123456789 <>[]{}", "  tab\there", ""};
  for (int32_t r = 0; r < 4; ++r) {
    CUP_ANSITerm(t, r + 1, 1);
    Write_ANSITerm(t, StrRef::FromC(lines[r]));
  }
  // Row 4 starts with two blanks, so the highlighted text takes columns 3 to 23, " then " takes 24
  // to 29, and "inverse" begins at column 30.
  CUP_ANSITerm(t, 4, 3);
  SGR_ANSITerm(t, kRenditionHighlight);
  Write_ANSITerm(t, "highlighted selection");
  SGR_ANSITerm(t, kRenditionNormal);
  Write_ANSITerm(t, " then ");
  SGR_ANSITerm(t, kRenditionInverse);
  Write_ANSITerm(t, "inverse");
  SGR_ANSITerm(t, kRenditionNormal);
  CUP_ANSITerm(t, 5, 3);
  Write_ANSITerm(t, "\xB5V and \xBD (Mac OS Roman)");
  CUP_ANSITerm(t, 6, 3);
  Write_ANSITerm(t, "cursor here:");
  CursorOn_ANSITerm(t);
  StartMessage_ANSITerm(t);
  SGR_ANSITerm(t, kRenditionInverse);
  Write_ANSITerm(t, " Status: 6 lines ");
  EndMessage_ANSITerm(t);
  CursorShow_ANSITerm(t);
  EXPECT_EQ(Row(4), "  highlighted selection then inverse");
  EXPECT_EQ(CellRendition_ANSITerm(t, 4, 3), kRenditionHighlight);
  EXPECT_EQ(CellRendition_ANSITerm(t, 4, 30), kRenditionInverse);
  EXPECT_EQ(Row(t->rows), " Status: 6 lines");
  EXPECT_TRUE(t->cursorVisible);
  // The picture is saved only when the environment variable names a path.
  if (const char* path = std::getenv("QB_TERMINAL_SCREENSHOT")) {
    Flush_Desktop();
    EXPECT_EQ(SaveScreenshot_Desktop(path), 0);
  }
}

}  // namespace
