// Character-cell terminals attached to program windows. A terminal is driven
// by VT100-style procedure calls (there is no escape-sequence parser), keeps a
// shadow grid of the characters and renditions it put on the screen, and is
// the entry point of every input of its window (the event machinery itself is
// in ANSIEvents). All terminals live in the heap buffer "ANSITerm.Heap".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/BaseTypes.h"
#include "base/TermIO.h"
#include "editor/ANSIBase.h"
#include "platform/Events.h"
#include "shell/Graphics.h"
#include "shell/ScrollBars.h"

struct TerminalRecord;
using TerminalHandle = TerminalRecord*;
using TerminalProc = void (*)(TerminalHandle terminal);

// Text renditions selected with SGR_ANSITerm.
enum : int32_t { kRenditionNormal = 0, kRenditionHighlight = 1, kRenditionInverse = 2 };

// One cell of the shadow grid: what was last drawn there.
struct TerminalCell {
  uint8_t character = ' ';
  uint8_t rendition = kRenditionNormal;
};

// The scroll bars see a terminal through its base: the desktop window, the
// bars and their lines-to-steps factor (kept by the scroll bars), the port,
// the region rectangle and the columns (kept here).
struct TerminalRecord : ScrollTerminal_ScrollBars {
  char signature[8] = {'A', 'N', 'S', 'I', 0, 0, 0, 0};
  GraphicsWindow owner = nullptr;
  TerminalProc updateProcedure = nullptr;
  TerminalProc resizeProcedure = nullptr;
  void* userData = nullptr;
  EventPoint lastMouse;  // global pixels
  FontInfo fontInfo;
  char pendingText[256] = {};
  int64_t clickDeadline = 0;  // ticks; 0 for none
  int32_t pendingLength = 0;
  int32_t lineHeight = 1;
  int32_t charWidth = 1;
  int32_t textMode = 0;  // 0 plain copy, 4 inverted copy
  int32_t row = 0;       // from the region's first row, 0-based
  int32_t column = 0;    // 0-based; may be negative
  int32_t rows = 0;
  int32_t mouseRow = 1, mouseColumn = 1;
  int32_t textLeft = 0, textRight = 0, textTop = 0, textBottom = 0;
  int32_t regionTop = 1;
  int32_t regionBottom = 0;
  int32_t savedTextTop = -1;  // -1: no status message open
  int32_t savedRow = 0, savedColumn = 0;
  bool changed = true;
  bool cursorVisible = false;
  bool cursorEnabled = true;
  bool keypadApplication = true;
  bool hasScrollBars = false;

  // Not part of the screen's behaviour: what tests and the fuzzer read back.
  int32_t rendition = kRenditionNormal;
  bool messageInStrip = false;
  Rect messageStrip;  // window pixels of the bottom strip while it holds a message
  int32_t gridRows = 0;            // rows of the shadow grid (region from row 1)
  std::vector<TerminalCell> grid;  // gridRows x 255
  std::string statusText;          // the bottom strip while it holds a message
  int64_t textCalls = 0;           // one per drawn run of text
};

inline constexpr int32_t kMaxColumns_ANSITerm = 255;

// --- module state ---
extern int32_t CursorShape_ANSITerm;  // 2 block, 1 bar
extern bool EnableApplicationMode_ANSITerm;
extern bool ProcessingKeyWindow_ANSITerm;
extern bool ReportFrontClick_ANSITerm;

// --- life cycle and layout ---
bool Initialize_ANSITerm();
TerminalHandle Create_ANSITerm(bool hasScrollBars, GraphicsWindow owner);
void SetSize_ANSITerm(TerminalHandle t);
void GetSize_ANSITerm(TerminalHandle t, int32_t& rows, int32_t& columns);
void Close_ANSITerm(TerminalHandle t);
void SetEventProcs_ANSITerm(TerminalHandle t, TerminalProc updateProcedure, TerminalProc resizeProcedure,
                            void* userData);
void BringToFront_ANSITerm(TerminalHandle t);
// The terminal a desktop window's reference constant leads to, or NIL when it
// names no live terminal (a closed terminal is never found again).
TerminalHandle OfWindow_ANSITerm(int32_t window);
// The scroll bars' view of a terminal (made and disposed of with the
// terminal), and back from it to the terminal; NIL for NIL.
ScrollTerminal ScrollTerminalOf_ANSITerm(TerminalHandle t);
TerminalHandle OfScrollTerminal_ANSITerm(ScrollTerminal scroll);

// --- output ---
void Write_ANSITerm(TerminalHandle t, StrRef text);
void WriteChar_ANSITerm(TerminalHandle t, char c);
void Update_ANSITerm(TerminalHandle t);
void SGR_ANSITerm(TerminalHandle t, int32_t rendition);

// --- cursor movement (rows and columns from 1) ---
void CUU_ANSITerm(TerminalHandle t, int32_t n);
void CUD_ANSITerm(TerminalHandle t, int32_t n);
void CUF_ANSITerm(TerminalHandle t, int32_t n);
void CUB_ANSITerm(TerminalHandle t, int32_t n);
void CUP_ANSITerm(TerminalHandle t, int32_t row, int32_t column);
void GetCUP_ANSITerm(TerminalHandle t, int32_t& row, int32_t& column);
void IND_ANSITerm(TerminalHandle t);
void RI_ANSITerm(TerminalHandle t);
void NEL_ANSITerm(TerminalHandle t);
void GetMouseCUP_ANSITerm(TerminalHandle t, int32_t& row, int32_t& column);

// --- scroll region, insertion, deletion ---
void DECSTBM_ANSITerm(TerminalHandle t, int32_t top, int32_t bottom);
void IL_ANSITerm(TerminalHandle t, int32_t n);
void DL_ANSITerm(TerminalHandle t, int32_t n);
void ICH_ANSITerm(TerminalHandle t, int32_t n);
void DCH_ANSITerm(TerminalHandle t, int32_t n);

// --- erasing ---
void ECH_ANSITerm(TerminalHandle t, int32_t n);
void ELb_ANSITerm(TerminalHandle t);
void ELc_ANSITerm(TerminalHandle t);
void ELe_ANSITerm(TerminalHandle t);
void EDb_ANSITerm(TerminalHandle t);
void EDe_ANSITerm(TerminalHandle t);
void EDc_ANSITerm(TerminalHandle t);

// --- keypad mode ---
void DECKPAM_ANSITerm(TerminalHandle t);
void DECKPNM_ANSITerm(TerminalHandle t);

// --- text cursor ---
void CursorOn_ANSITerm(TerminalHandle t);
void CursorOff_ANSITerm(TerminalHandle t);
void CursorShow_ANSITerm(TerminalHandle t);
void CursorHide_ANSITerm(TerminalHandle t);
void InvertCursor_ANSITerm(TerminalHandle t);
void DoBlinkCursor_ANSITerm(TerminalHandle t);
void BlinkCursor_ANSITerm(TerminalHandle t);

// --- status message line ---
void StartMessage_ANSITerm(TerminalHandle t);
void EndMessage_ANSITerm(TerminalHandle t);
void ClearMessage_ANSITerm(TerminalHandle t);

// --- input (see ANSIEvents for the poll itself) ---
bool NextEvent_ANSITerm(TerminalHandle t, EventCode& code, uint8_t& character, ModifierSet& modifiers);
void Input_ANSITerm(TerminalHandle t, EventCode& code, uint8_t& character);
bool Poll_ANSITerm(TerminalHandle t);
void ReadAgain_ANSITerm(TerminalHandle t);
void Flush_ANSITerm();
int32_t ActiveWindow_ANSITerm();  // desktop window id, 0 for none
ModifierSet KeyDown_ANSITerm();

// --- the notebook's terminal for console output ---
// The notebook window names its terminal here (NIL when it closes); the
// procedures of NotebookHooks_ANSITerm draw into it for base/TermIO.
void SetNotebook_ANSITerm(TerminalHandle t);
NotebookHooks_TermIO NotebookHooks_ANSITerm();

// --- shadow grid (rows and columns from 1, as on the screen) ---
// The characters of one screen row (region counted from row 1), trailing
// blanks removed; empty outside the grid.
std::string RowText_ANSITerm(TerminalHandle t, int32_t row);
int32_t CellRendition_ANSITerm(TerminalHandle t, int32_t row, int32_t column);
