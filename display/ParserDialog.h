// The "Equation Editor" (identifier "Equation"): edits a formula that belongs
// to some other part of the program, shows its value at once, picks and
// stores named formulas of the equation list and loads and saves the
// equations file; Done writes the text back into the caller's variable.
// A formula may be piecewise: up to five equation strings separated by four
// range limits, "e1 {r1} e2 {r2} e3 ... e5", and a comment from the first ";"
// on. The piece used is the first whose limit is at least x (the last one
// when x is above all limits).
#pragma once

#include "base/BaseTypes.h"
#include "dialog/DialogTypes.h"
#include "display/ParserProcs.h"
#include "numerics/Parser.h"

#include <cstdint>

inline constexpr int32_t kParts_ParserDialog = 10;  // equation strings at 0, 2, .., 8
inline constexpr int32_t kTextHigh_ParserDialog = 1023;

struct EquationParts {
  char Part[kParts_ParserDialog][kTextHigh_ParserDialog + 1] = {};
  double Value[kParts_ParserDialog] = {};
  char Comment[kTextHigh_ParserDialog + 1] = {};
  char Total[kTextHigh_ParserDialog + 1] = {};
  double Result = 0;
  char Error[128] = {};
  int32_t ErrorPart = -1;  // the part the error belongs to; -1 none
  int32_t ErrorPosition = 0;
};

inline constexpr int32_t kItems_ParserDialog = 40;

extern DialogRecord Dialog_ParserDialog;

using DoneProc_ParserDialog = void (*)(DialogRecord& dialog);

// Opens the window on the caller's text (at most 1024 characters are
// edited). context holds the symbols the formula may use; parameters are
// stored with a named formula as its "#name" line. FALSE, and nothing
// changes, while another caller's formula is still open: that edit is
// finished with Done or Cancel first.
bool Edit_ParserDialog(StrRef title, StrVar text, StrRef parameters, const ParserExtensionArgs& context,
                       ParserExtensionProc extension, DoneProc_ParserDialog done, bool includeRanges);
bool InitDialog_ParserDialog();
void InitModule_ParserDialog();
void Shutdown_ParserDialog();
// A pop-up list of "Select Equation" and the names of the equation list's
// "@" lines (up to a blank, tab or ";"), 31 entries, "n.a." where none.
void FillEquationNames_ParserDialog(DialogRecord& dialog, int32_t item);
// The equations file chosen in a file dialog (the present one first), then
// loaded, or stored under that name; FALSE when cancelled or not done. The
// store alerts `allocError` when the equations' buffer cannot be made.
bool LoadEquationsFile_ParserDialog();
bool SaveEquationsFile_ParserDialog(StrRef allocError);
// The caller's parameter text as the window holds it.
void GetTargetParams_ParserDialog(StrVar text);

// Parts and comment from text, each part trimmed. FALSE with
// "## Error in Parser: too many ranges! ## " when a fifth range limit ends.
bool Split_ParserDialog(StrRef text, EquationParts& parts);
// Total := "e1 {r1} e2 ..." and the comment, for a caller whose text has the
// last index high. FALSE with the error of the offending part.
bool Combine_ParserDialog(EquationParts& parts, int32_t high);
// Combines, evaluates the range limits and selects the piece for args.RangeX;
// all evaluates every equation string, otherwise only the selected one.
// Result holds the selected piece's value.
bool Evaluate_ParserDialog(EquationParts& parts, int32_t high, bool all, ParserExtensionProc extension,
                           ParserExtensionArgs& args);
// The whole procedure without the window: on success text becomes the
// combined text and value the selected piece's value.
bool ParseString_ParserDialog(StrVar text, StrVar errorText, double& value, ParserExtensionProc extension,
                              ParserExtensionArgs& args);
