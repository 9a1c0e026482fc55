// Console output: how every part of the program reports to the user in running
// text. Each finished line becomes a record of the notebook's text buffer
// "/Shell/List" (made by the shell); while the notebook window is open the
// same text is drawn at once in its terminal through the installed notebook
// procedures. Main thread only.
#pragma once

#include "base/BaseTypes.h"

#include <cstdint>

// TRUE when output was written since the last Flush_TermIO; the notebook
// window refreshes itself after an event while it is set.
extern bool Written_TermIO;

// The notebook window's terminal, installed by the editor layer. Each does
// nothing while the notebook window is not open. startLine puts the cursor on
// the first column of the scroll region's last row and scrolls one line;
// write draws text at the cursor and shows it at once, leaving the current
// graphics port as it was.
struct NotebookHooks_TermIO {
  void (*startLine)();
  void (*write)(StrRef text);
  void (*highlight)(bool on);
  void (*eraseDisplay)();
  void (*forceUpdate)();
};
// nullptr fields restore the do-nothing defaults.
void InstallNotebookHooks_TermIO(NotebookHooks_TermIO hooks);

void InitModule_TermIO();

void WriteString_TermIO(StrRef text);
void Write_TermIO(char character);
void WriteLn_TermIO();
void WriteLine_TermIO(StrRef text);
// " TRUE" or "FALSE".
void WriteBoolean_TermIO(bool value);
void WriteInt_TermIO(int32_t value, int32_t width);
void WriteCard_TermIO(uint32_t value, int32_t width);
// Decimal, right-aligned in width.
void WriteAddress_TermIO(const void* address, int32_t width);
// Never fewer characters than the value has hexadecimal digits.
void WriteHex_TermIO(uint32_t value, int32_t width);
// Scientific notation in digits + 7 characters, right-aligned in width;
// width asterisks when that is too narrow.
void WriteReal_TermIO(double value, int32_t width, int32_t digits);
void WriteRealFixed_TermIO(double value, int32_t width, int32_t decimals);
// width - fieldWidth blanks, then the engineering text in fieldWidth.
void WriteEngineering_TermIO(double value, int32_t width, int32_t fieldWidth);
// n digits 0 and 1, element 0 rightmost.
void WriteSet16_TermIO(uint16_t set, int32_t n);
void WriteSet32_TermIO(uint32_t set, int32_t n);
// Time of day with milliseconds, and date with it, of a TimeSeconds value.
void WriteTime_TermIO(double seconds);
void WriteDate_TermIO(double seconds);

// Flushes, then writes the line highlighted in the notebook and beeps.
void WriteAlertLine_TermIO(StrRef text);
// Acts on the notebook's terminal, where console output goes.
void SetHighlight_TermIO(bool on);
// Stores an unfinished line as a record; the next output starts a new line.
void Flush_TermIO();
void ForceUpdate_TermIO();
// Stores the current line and a separator line, then clears the notebook
// screen; the text buffer keeps everything.
void ClearScreen_TermIO();
