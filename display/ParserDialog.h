// Piecewise formulas of the Equation Editor: up to five equation strings
// separated by four range limits, "e1 {r1} e2 {r2} e3 ... e5", and a comment
// from the first ";" on. The piece used is the first whose limit is at least
// x (the last one when x is above all limits). Here the text is split into
// its parts, put together again and evaluated; the window comes later.
#pragma once

#include "base/BaseTypes.h"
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
