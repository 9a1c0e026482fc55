/*
 * Writes console output through notebook hooks that the display side installs, keeping the
 * unfinished line in BufferString_2. Each finished line becomes a record of the text buffer at
 * /Shell/List. The formatting procedures fill a local 80-character array and pass it to
 * WriteString_TermIO, which calls startLine before the first text of a line. WriteLn_TermIO,
 * Flush_TermIO and ClearScreen_TermIO end the line and store it, each with its own rule for empty
 * lines.
 */
#include "base/TermIO.h"

#include "base/Buffer.h"
#include "base/BufferText.h"
#include "base/Decode.h"
#include "base/RealTime.h"
#include "base/Strings.h"
#include "base/SysCalls.h"

#include <algorithm>
#include <charconv>
#include <cstring>

// Set by every write and line end; only Flush_TermIO and InitModule_TermIO clear it.
bool Written_TermIO = false;

namespace {

constexpr char kListPath[] = "/Shell/List";
constexpr char kSeparator[] = " (* ------------------------------------------------------------ *) ";

void Nothing() {}
void NoText(StrRef) {}
void NoHighlight(bool) {}
// The default hooks do nothing, so without a display the output lands only in the list buffer.
NotebookHooks_TermIO notebook{Nothing, NoText, NoHighlight, Nothing, Nothing};

char BufferString_2[256] = "";  // the current line, at most 255 characters
// True until the first text of a line is written; startLine runs on that change.
bool NewLine_3 = true;

// Looked up for each line: the shell may make the buffer after the first
// output, and a handle would not survive a rename.
void StoreLine(StrRef line) { Append_BufferText(Lookup_Buffer(kListPath), line); }

}  // namespace

void InstallNotebookHooks_TermIO(NotebookHooks_TermIO hooks) {
  // Missing hooks become no-ops, so the write procedures call the table without checking for null.
  notebook.startLine = hooks.startLine ? hooks.startLine : Nothing;
  notebook.write = hooks.write ? hooks.write : NoText;
  notebook.highlight = hooks.highlight ? hooks.highlight : NoHighlight;
  notebook.eraseDisplay = hooks.eraseDisplay ? hooks.eraseDisplay : Nothing;
  notebook.forceUpdate = hooks.forceUpdate ? hooks.forceUpdate : Nothing;
}

void InitModule_TermIO() {
  BufferString_2[0] = '\0';
  NewLine_3 = true;
  Written_TermIO = false;
}

void WriteString_TermIO(StrRef text) {
  if (NewLine_3) notebook.startLine();
  // Concat_Strings cuts the stored line at 255 characters, while the display still gets all of
  // text.
  Concat_Strings(BufferString_2, text);
  notebook.write(text);
  Written_TermIO = true;
  NewLine_3 = false;
}

void Write_TermIO(char character) {
  const char text[2] = {character, '\0'};
  WriteString_TermIO(text);
}

void WriteLn_TermIO() {
  // The line is stored even when empty, so blank lines also become records.
  StoreLine(BufferString_2);
  BufferString_2[0] = '\0';
  // An empty line shows only when the screen scrolls for it now.
  if (NewLine_3) notebook.startLine();
  Written_TermIO = true;
  NewLine_3 = true;
}

void WriteLine_TermIO(StrRef text) {
  WriteString_TermIO(text);
  WriteLn_TermIO();
}

// ' TRUE' has a leading blank so that both words take five columns.
void WriteBoolean_TermIO(bool value) { WriteString_TermIO(value ? StrRef(" TRUE") : StrRef("FALSE")); }

void WriteInt_TermIO(int32_t value, int32_t width) {
  char text[80] = "";
  Integer_Decode(value, text, width);
  WriteString_TermIO(text);
}

void WriteCard_TermIO(uint32_t value, int32_t width) {
  char text[80] = "";
  Cardinal_Decode(value, text, width);
  WriteString_TermIO(text);
}

void WriteAddress_TermIO(const void* address, int32_t width) {
  // Addresses outgrow 32 bits, so they cannot go through Cardinal_Decode.
  char digits[24];
  // These are the decimal digits of the whole pointer; 24 characters hold any 64-bit value, which
  // has at most 20 digits.
  const auto end = std::to_chars(digits, digits + sizeof digits, reinterpret_cast<uintptr_t>(address)).ptr;
  const int32_t length = static_cast<int32_t>(end - digits);
  char text[80];
  // The padding is held so that pad + length stays within 79 and the NUL fits: a width of 30 with
  // 15 digits gives 15 blanks.
  const auto pad = static_cast<int32_t>(std::clamp<int64_t>(int64_t{width} - length, 0, 79 - length));
  std::memset(text, ' ', static_cast<std::size_t>(pad));
  std::memcpy(text + pad, digits, static_cast<std::size_t>(length));
  text[pad + length] = '\0';
  WriteString_TermIO(text);
}

void WriteHex_TermIO(uint32_t value, int32_t width) {
  int32_t digits = 1;
  // Counting the hex digits keeps a small width from cutting the value: 0x1A3 has 3 digits, so it
  // gets a width of at least 3.
  for (uint32_t v = value >> 4; v != 0; v >>= 4) ++digits;
  char text[80] = "";
  Hexadecimal_Decode(value, text, std::max(width, digits));
  WriteString_TermIO(text);
}

void WriteReal_TermIO(double value, int32_t width, int32_t digits) {
  char text[80] = "";
  // In 64 bits: widths and digit counts at the ends of the int32 range must
  // neither wrap nor overflow.
  const int64_t field = int64_t{digits} + 7;
  // A scientific field takes digits + 7 columns. A width of 15 with 6 digits gives 2 blanks before
  // a 13-column field, and a width of 10 gives ten asterisks.
  if (field > width) {
    const int32_t stars = std::clamp(width, 0, 79);
    std::memset(text, '*', static_cast<std::size_t>(stars));
    text[stars] = '\0';
  } else {
    const auto blanks = static_cast<int32_t>(std::min<int64_t>(width - field, 79));
    std::memset(text, ' ', static_cast<std::size_t>(blanks));
    text[blanks] = '\0';
    Scientific_Decode(value, text, static_cast<int32_t>(field));
  }
  WriteString_TermIO(text);
}

void WriteRealFixed_TermIO(double value, int32_t width, int32_t decimals) {
  char text[80] = "";
  Fixed_Decode(value, text, width, decimals);
  WriteString_TermIO(text);
}

void WriteEngineering_TermIO(double value, int32_t width, int32_t fieldWidth) {
  char text[80] = "";
  // The blanks make up the difference between width and fieldWidth and are put in text before it
  // goes to Engineering_Decode.
  const auto blanks = static_cast<int32_t>(std::clamp<int64_t>(int64_t{width} - fieldWidth, 0, 79));
  std::memset(text, ' ', static_cast<std::size_t>(blanks));
  text[blanks] = '\0';
  Engineering_Decode(value, text, fieldWidth);
  WriteString_TermIO(text);
}

void WriteSet16_TermIO(uint16_t set, int32_t n) {
  char text[80] = "";
  Set16_Decode(set, text, n, n);
  WriteString_TermIO(text);
}

void WriteSet32_TermIO(uint32_t set, int32_t n) {
  char text[80] = "";
  Set32_Decode(set, text, n, n);
  WriteString_TermIO(text);
}

void WriteTime_TermIO(double seconds) {
  char text[32] = "";
  ToTime_RealTime(seconds, text, true);
  WriteString_TermIO(text);
}

void WriteDate_TermIO(double seconds) {
  char text[32] = "";
  ToDate_RealTime(seconds, text, true, true);
  WriteString_TermIO(text);
}

void WriteAlertLine_TermIO(StrRef text) {
  // Flushing first stores any unfinished line as its own record, so the alert text starts a fresh,
  // highlighted line.
  Flush_TermIO();
  SetHighlight_TermIO(true);
  WriteLine_TermIO(text);
  SetHighlight_TermIO(false);
  Sys_Beep(1);
}

void SetHighlight_TermIO(bool on) { notebook.highlight(on); }

void Flush_TermIO() {
  // Only a nonempty partial line becomes a record here, unlike WriteLn_TermIO and
  // ClearScreen_TermIO, which store empty lines too.
  if (BufferString_2[0] != '\0') {
    StoreLine(BufferString_2);
    BufferString_2[0] = '\0';
  }
  Written_TermIO = false;
  NewLine_3 = true;
}

void ForceUpdate_TermIO() { notebook.forceUpdate(); }

void ClearScreen_TermIO() {
  // The current line is stored even when empty, and the separator record then marks in the list
  // buffer where the screen was cleared.
  StoreLine(BufferString_2);
  BufferString_2[0] = '\0';
  StoreLine(kSeparator);
  notebook.eraseDisplay();
  Written_TermIO = true;
  NewLine_3 = true;
}
