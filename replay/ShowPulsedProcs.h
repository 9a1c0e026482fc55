// The texts of the Parameters window's values and listings, and the building
// of listing lines: one field at a time is appended to the export module's
// work line, right-aligned in the field width, texts in double quotes, fields
// joined by the setting "ASCIISeparator"; a line ends where the show flags say
// and goes to the notebook, the export file or the clipboard buffer. On the
// clipboard every field is a line of its own: title, colon, tab, value.
#pragma once

#include "base/BaseTypes.h"
#include "tree/Pulsed.h"
#include "tree/Tree.h"

#include <cstdint>

// The line buffer is cut at this many characters.
inline constexpr int32_t kLineLength_ShowPulsedProcs = 1023;

// What the texts need of subsystems above this one. Null fields keep the
// defaults: no solution base (every solution shows its stored name), no
// concentration values (0), no names of lock-in, chirp, imaging, SECM or
// parametric traces (a virtual trace reads "Virtual").
struct Hooks_ShowPulsedProcs {
  // The name of solution `number` in the open data file's solution base;
  // FALSE when it holds no such solution.
  bool (*solutionName)(int32_t number, StrVar name);
  double (*solutionValue)(const PulsedTrace& trace, bool internal);
  // The name of a virtual trace of another subsystem; FALSE when none knows it.
  bool (*virtualName)(const PulsedTrace& trace, StrVar name);
  // "_Param-X" or "_Param-Y" for a member of a parametric pair, else "".
  void (*parametricSuffix)(const PulsedTrace& trace, StrVar suffix);
};
void InstallHooks_ShowPulsedProcs(const Hooks_ShowPulsedProcs& hooks);
const Hooks_ShowPulsedProcs& InstalledHooks_ShowPulsedProcs();

// The saved output state of a listing, kept by its caller.
struct SavedState_ShowPulsedProcs {
  uint8_t* flags = nullptr;
  int32_t width = 16;
  bool toFile = false;
  bool toClip = false;
  bool useMarked = false;
  bool enterUnmarked = false;
};
// Saves the state; then notebook output, field width 3 and the Info group.
void PushState_ShowPulsedProcs(SavedState_ShowPulsedProcs& saved);
void PopState_ShowPulsedProcs(const SavedState_ShowPulsedProcs& saved);
// The flag group the info listings and clipboard copies use (installed by
// the window: its "Info to Notebook" choice); default group 1.
void InstallInfoGroup_ShowPulsedProcs(uint8_t* (*infoGroup)());

// --- lines --------------------------------------------------------------------------
void ClearLine_ShowPulsedProcs();
void WriteLn_ShowPulsedProcs();
// Writes the line buffer as one line; an empty buffer writes nothing. FALSE
// once a file write failed.
bool WriteToOutput_ShowPulsedProcs();
// Writes the line of one amplifier state and clears it; on the clipboard an
// empty line follows each state. FALSE once a file write failed.
bool WriteStateLine_ShowPulsedProcs();
// Appends the field at `position` when its flag is set; ends the line after
// it when its line-end flag is set or the output is the clipboard.
void FillupAndConcat_ShowPulsedProcs(int32_t position, StrRef text, bool quote);
void DoFillupAndConcat_20(StrRef text, int32_t width, bool quote, bool fillBefore, bool fillAfter, bool separate);
// The titles line of the flagged fields among `positions` (in that order).
void WriteTitles_ShowPulsedProcs(const int32_t* positions, int32_t count, bool titles);
// The titles line of the flagged fields from `first` to `last` in the
// window's row order.
void WriteTitlesRange_ShowPulsedProcs(int32_t first, int32_t last, bool titles);
// The title of a position: the window's title item, else the field's
// title in the item table.
void GetTitle_ShowPulsedProcs(int32_t position, StrVar title);

// --- numbers --------------------------------------------------------------------------
void DecodeUnformattedReal_ShowPulsedProcs(double x, StrVar text);
void DecodeReal_ShowPulsedProcs(int32_t position, double x, StrVar text);
int32_t GetDigits_21(int32_t n);
void DecodeInt_ShowPulsedProcs(int32_t position, int32_t n, StrVar text);
void DecodeFileOffset_ShowPulsedProcs(int32_t position, int32_t offset, bool temporary, StrVar text);
void DecodeEntries_ShowPulsedProcs(int32_t position, TreeNode node, StrVar text);
double GSeriesToValue_19(double x);

// --- times ------------------------------------------------------------------------------
void DecodeTime_ShowPulsedProcs(int32_t position, double x, StrVar text, bool timeOfDay);
void TimeToDate_ShowPulsedProcs(double x, StrVar text);
void DecodeDate_ShowPulsedProcs(int32_t position, double x, StrVar text);

// --- solutions ----------------------------------------------------------------------------
void DoSolutionToText_22(const PulsedTrace& trace, bool internal, int32_t& number, StrVar text);
void SolutionToText_ShowPulsedProcs(const PulsedTrace& trace, bool internal, StrVar text);
// `enabled` is whether the window's value item of the field is enabled.
void DecodeSolution_ShowPulsedProcs(int32_t position, const PulsedTrace& trace, bool internal, StrVar text,
                                    bool enabled = true);
void DecodeSolValue_ShowPulsedProcs(int32_t position, const PulsedTrace& trace, bool internal, StrVar text);

// --- decoders ------------------------------------------------------------------------------
void DecodeDataKind_ShowPulsedProcs(const PulsedTrace& trace, StrVar text);
void DecodeYesNo_ShowPulsedProcs(bool flag, StrVar text);
void DecodeMode_ShowPulsed(uint8_t mode, StrVar text);
// A stored amplifier state of another layout than the configured one shows
// only its amplifier text (756) and the recording mode (759); with `list`
// both are also appended to the line.
void OtherLayout_ShowPulsedProcs(StrRef amplifier, uint8_t mode, bool list);
void DecodeDataFormat_18(uint8_t format, StrVar text);
void DecodeScanMode_20(const uint8_t* scan, StrVar text);
void DecodeScanAxis_21(const uint8_t* scan, StrVar text);
void DecodeOperationMode_22(uint8_t mode, StrVar text);
void DecodeRegulationInput_23(uint8_t input, StrVar text);
// Sixteen binary digits, highest bit first.
void DecodeBits_ShowPulsedProcs(uint16_t word, StrVar text);
