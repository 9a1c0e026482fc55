// The program's symbols for the expression parser: analysis results, amplifier
// parameters, user values, dialog items and, while a formula runs sample by
// sample over a trace, the sample's position, value, running integral and
// slope, other traces and the trace buffers. The context of one evaluation is
// the caller's ParserExtensionArgs, handed to the parser as its extension data.
#pragma once

#include "base/BaseTypes.h"
#include "numerics/ParserProgram.h"
#include "tree/Tree.h"

#include <cstdint>

// Maps a trace count of a sweep to its trace record and samples. On entry
// points is the number wanted (0: all), on return the number available, never
// more than wanted. FALSE with "Trace-<n> not found" when the sweep has none.
using TraceDataProc = bool (*)(int32_t traceCount, TreeNode sweep, TreeNode& trace, float*& samples,
                               int32_t& points, StrVar errorText);

struct ParserExtensionArgs {
  bool RangeMode = false;
  bool XInRange = false;
  double RangeX = 0;
  int32_t FunctionIndex = 0;
  bool TraceSymbols = false;
  TreeNode Sweep = nullptr;
  TraceDataProc TraceAccess = nullptr;  // InitExtensionArgs sets the offline one
  double X = 0, Y = 0, Q = 0, Dt = 0;
  int32_t Index = 0;  // negative: no sample
  bool HasAmplitude = false;
  double Amplitude = 0;
};

// What the symbols ask of the modules above the display. Null fields keep
// the defaults noted.
struct Hooks_ParserProcs {
  // f[i]: the last analysed sweep's result of function i; default NaN.
  double (*lastResult)(int32_t function);
  // p[i]: amplifier parameter index (0-based); default FALSE (refused).
  bool (*amplifierParam)(int32_t index, double& value);
  // icon[...]: the present value of a dialog item; default FALSE (refused).
  bool (*itemValue)(StrRef descriptor, double& value);
  // A shared temporary buffer of `bytes` for a stored trace whose samples
  // are in no display slot; `same` when it holds that trace's samples
  // already. A null trace makes the buffer forget its trace. Default FALSE:
  // no buffer ("Out of memory ...").
  bool (*tempBuffer)(TreeNode trace, int32_t traceCount, float*& buffer, int32_t& bytes, bool& same);
};
void InstallHooks_ParserProcs(const Hooks_ParserProcs& hooks);

void InitExtensionArgs_ParserProcs(ParserExtensionArgs& args);

// In the form of ParserExtensionProc; extensionData is a ParserExtensionArgs.
bool ParserExtension_ParserProcs(bool reading, StrRef name, StrRef text, int32_t& position, double argument,
                                 bool& isValue, double& value, StrVar errorText, void* extensionData);

// In the form of ParserBindProc, for a formula compiled once and evaluated
// sample by sample over a sweep whose traces in memory do not change
// meanwhile: amplitude, dt, q, y, x and the index are read from the
// ParserExtensionArgs, tr[n] of a number reads the trace's samples at the
// index (the trace looked up once), any other tr[...] goes to the trace
// without its name. The identifiers that read text (icon[...], tr[name])
// stay with the extension.
bool Bind_ParserProcs(StrRef name, bool isFunction, double argument, ParserBinding& binding,
                      const void* extensionData);

// Acquisition and trace math: the trace's samples in memory.
bool OnlinePulsed_TraceCountToDataAdr_ParserProcs(int32_t traceCount, TreeNode sweep, TreeNode& trace,
                                                  float*& samples, int32_t& points, StrVar errorText);
// Stored data: the trace's display slot, else a temporary buffer.
bool Offline_TraceCountToDataAdr_ParserProcs(int32_t traceCount, TreeNode sweep, TreeNode& trace, float*& samples,
                                             int32_t& points, StrVar errorText);

// The list of operations and symbols, to the notebook.
void WriteHelp_ParserProcs(StrRef title, bool traceSymbols, bool amplitude);
// Leading blanks, then leading tabs, then trailing blanks go.
void Trim_ParserProcs(StrVar text);
