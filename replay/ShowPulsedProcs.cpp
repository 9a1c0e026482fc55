/*
 * Builds listing lines one field at a time in the export module's work string and sends each
 * finished line to the notebook, the export file or the clipboard buffer; it also turns trace,
 * time, solution and hardware codes into text. Which output is used, the field width and the
 * active flag group come from globals shared with the ShowPulsedBase module.
 * PushState_ShowPulsedProcs saves those globals and PopState_ShowPulsedProcs restores them. The
 * Decode functions fill a text and hand it to FillupAndConcat_ShowPulsedProcs, which appends the
 * field and ends the line when the flags ask for it. Higher subsystems can replace the hook
 * functions for solution names and values, virtual trace names and parametric suffixes.
 */
#include "replay/ShowPulsedProcs.h"

#include "base/BufferText.h"
#include "base/Decode.h"
#include "base/RealTime.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "export/ExpASCII.h"
#include "export/ExpBase.h"
#include "replay/ShowPulsedBase.h"
#include "replay/ShowPulsedFill.h"
#include "settings/Setup.h"
#include "tree/DataFileTrace.h"
#include "tree/RunState.h"

#include <algorithm>
#include <cstring>

namespace {

bool NoSolution(int32_t, StrVar) { return false; }
double NoValue(const PulsedTrace&, bool) { return 0.0; }
bool NoVirtualName(const PulsedTrace&, StrVar) { return false; }
void NoSuffix(const PulsedTrace&, StrVar suffix) { Assign_Strings(suffix, ""); }
// The defaults also serve as the fallback for each null field in InstallHooks_ShowPulsedProcs.
const Hooks_ShowPulsedProcs kDefaults{NoSolution, NoValue, NoVirtualName, NoSuffix};
// Starts as the defaults and is only ever given non-null entries, so callers invoke the hooks
// without null checks.
Hooks_ShowPulsedProcs hooks = kDefaults;

uint8_t* GroupOne() { return FlagGroup_ShowPulsedBase(1); }
// Replaced through InstallInfoGroup_ShowPulsedProcs; a null argument restores group 1.
uint8_t* (*infoGroup)() = GroupOne;

// File output calls AddWork_ExpASCII with no argument, so the line under construction has to live
// in this export work string.
std::string& Line() { return State_ExpBase.Work; }

void Append(std::string_view text) {
  std::string& line = Line();
  // Room left before the 1023-character cap, or 0 once it is reached. With 1020 characters already
  // present, a 5-character text keeps only its first 3.
  const std::size_t room = kLineLength_ShowPulsedProcs > int32_t(line.size())
                               ? std::size_t(kLineLength_ShowPulsedProcs) - line.size()
                               : 0;
  line.append(text.substr(0, std::min(room, text.size())));
}

// A zero or negative count appends nothing, which is what happens when a text is wider than its
// field.
void AppendBlanks(int32_t n) {
  for (int32_t i = 0; i < n; ++i) Append(" ");
}

// Decimal digits of n as the integer fields count them.
int32_t DigitCount(int32_t n) {
  // Negative values also land here and count as one digit.
  if (n < 10) return 1;
  int32_t digits = 1;
  int64_t limit = 10;
  // At most 9 digits are counted; any value of 10^9 or more reports 12. For 12345, the loop stops
  // when the limit reaches 100000, giving 5.
  while (digits < 9 && n >= limit) {
    ++digits;
    limit *= 10;
  }
  return n >= 1000000000 ? 12 : digits;
}

}  // namespace

void InstallHooks_ShowPulsedProcs(const Hooks_ShowPulsedProcs& h) {
  hooks.solutionName = h.solutionName != nullptr ? h.solutionName : kDefaults.solutionName;
  hooks.solutionValue = h.solutionValue != nullptr ? h.solutionValue : kDefaults.solutionValue;
  hooks.virtualName = h.virtualName != nullptr ? h.virtualName : kDefaults.virtualName;
  hooks.parametricSuffix = h.parametricSuffix != nullptr ? h.parametricSuffix : kDefaults.parametricSuffix;
}

const Hooks_ShowPulsedProcs& InstalledHooks_ShowPulsedProcs() { return hooks; }

void InstallInfoGroup_ShowPulsedProcs(uint8_t* (*group)()) { infoGroup = group != nullptr ? group : GroupOne; }

void PushState_ShowPulsedProcs(SavedState_ShowPulsedProcs& saved) {
  // The marked-only settings are saved here but not changed; PopState still restores them.
  saved.flags = FlagsPtr_ShowPulsedBase;
  saved.width = MinStringLength_ShowPulsedBase;
  saved.toFile = WriteToFile_ShowPulsedBase;
  saved.toClip = WriteToClip_ShowPulsedBase;
  saved.useMarked = State_StimBase.markedOnly;
  saved.enterUnmarked = State_StimBase.markedOverride;
  // Sets notebook output, field width 3 and the installed info flag group.
  WriteToFile_ShowPulsedBase = WriteToClip_ShowPulsedBase = false;
  MinStringLength_ShowPulsedBase = 3;
  FlagsPtr_ShowPulsedBase = infoGroup();
}

void PopState_ShowPulsedProcs(const SavedState_ShowPulsedProcs& saved) {
  // A default-constructed SavedState has null flags, and that restores the write flag group
  // instead.
  FlagsPtr_ShowPulsedBase = saved.flags != nullptr ? saved.flags : WriteFlags_ShowPulsedBase;
  MinStringLength_ShowPulsedBase = saved.width;
  WriteToFile_ShowPulsedBase = saved.toFile;
  WriteToClip_ShowPulsedBase = saved.toClip;
  State_StimBase.markedOnly = saved.useMarked;
  State_StimBase.markedOverride = saved.enterUnmarked;
}

// --- lines ---------------------------------------------------------------------------

void ClearLine_ShowPulsedProcs() { Line().clear(); }

// Writes an empty line to whichever output is active.
void WriteLn_ShowPulsedProcs() {
  if (WriteToFile_ShowPulsedBase) {
    AddEmptyLine_ExpASCII();
  } else if (WriteToClip_ShowPulsedBase) {
    Append_BufferText(PasteBuffer_ShowPulsedBase, "");
  } else {
    WriteLn_TermIO();
  }
}

bool WriteStateLine_ShowPulsedProcs() {
  // On the clipboard, each state is followed by a blank line so consecutive states stay apart.
  const bool ok = WriteToOutput_ShowPulsedProcs();
  ClearLine_ShowPulsedProcs();
  if (WriteToClip_ShowPulsedBase) WriteLn_ShowPulsedProcs();
  return ok;
}

bool WriteToOutput_ShowPulsedProcs() {
  const std::string& line = Line();
  // An empty buffer writes nothing and counts as success.
  if (line.empty()) return true;
  if (WriteToFile_ShowPulsedBase) {
    AddWork_ExpASCII();
    // Success on file output depends on the export module's write status.
    return State_ExpBase.WritingOK;
  }
  if (WriteToClip_ShowPulsedBase) {
    Append_BufferText(PasteBuffer_ShowPulsedBase, StrRef(std::string_view(line)));
  } else {
    WriteLine_TermIO(StrRef(std::string_view(line)));
  }
  return true;
}

void DoFillupAndConcat_20(StrRef text, int32_t width, bool quote, bool fillBefore, bool fillAfter, bool separate) {
  const bool clip = WriteToClip_ShowPulsedBase;
  // The first field of a notebook or file line gets no leading separator. On the clipboard
  // `separate` stays set, because there it adds ":\t" after the title.
  if (Line().empty() && !clip) separate = false;
  // Blanks needed to fill the width, less 2 for the quotes. Width 3 with "12" gives 1; a quoted
  // "abc" gives -2, so no blanks.
  int32_t fill = width - text.length();
  if (quote) fill -= 2;
  // Filling before the text right-aligns it. Filling after is used only when there is no fill
  // before, and left-aligns it.
  if (fillBefore) {
    if (separate) Append(StrRef(Settings_Setup.ASCIISeparator).view());
    AppendBlanks(fill);
  }
  if (quote) Append("\"");
  Append(text.view());
  if (quote) Append("\"");
  if (separate && clip) Append(":\t");
  if (fillAfter && !fillBefore) AppendBlanks(fill);
}

void GetTitle_ShowPulsedProcs(int32_t position, StrVar title) {
  const char* shown = Title_ShowPulsedBase(position);
  // An empty window title falls back to the field's default title.
  if (shown[0] != '\0') {
    Assign_Strings(title, StrRef::FromC(shown));
    return;
  }
  Assign_Strings(title, StrRef::FromC(DefaultTitle_ShowPulsedFill(position)));
}

void FillupAndConcat_ShowPulsedProcs(int32_t position, StrRef text, bool quote) {
  // A field whose show flag is clear adds nothing, and it does not end the line either.
  if (!Flag_ShowPulsedBase(position)) return;
  const bool clip = WriteToClip_ShowPulsedBase;
  if (clip) {
    // On the clipboard the width is ignored; title and value are joined unpadded as
    // "title:\tvalue", and the line is then flushed.
    char title[80];
    GetTitle_ShowPulsedProcs(position, title);
    DoFillupAndConcat_20(title, MinStringLength_ShowPulsedBase, false, false, false, true);
    DoFillupAndConcat_20(text, MinStringLength_ShowPulsedBase, quote, false, false, false);
  } else {
    DoFillupAndConcat_20(text, MinStringLength_ShowPulsedBase, quote, true, true, true);
  }
  // The flag of the following position marks the end of the line.
  if (Flag_ShowPulsedBase(position + 1) || clip) {
    WriteToOutput_ShowPulsedProcs();
    ClearLine_ShowPulsedProcs();
  }
}

void WriteTitles_ShowPulsedProcs(const int32_t* positions, int32_t count, bool titles) {
  ClearLine_ShowPulsedProcs();
  // The clipboard shows a title beside each value, so it gets no titles line, and nothing is
  // written when `titles` is false. The line is still cleared in both cases.
  if (!titles || WriteToClip_ShowPulsedBase) return;
  for (int32_t i = 0; i < count; ++i) {
    char title[80];
    GetTitle_ShowPulsedProcs(positions[i], title);
    FillupAndConcat_ShowPulsedProcs(positions[i], title, QuoteString_ShowPulsedBase);
  }
  // Flushes whatever remains after the last title, in case its line-end flag was not set.
  WriteToOutput_ShowPulsedProcs();
  ClearLine_ShowPulsedProcs();
}

void WriteTitlesRange_ShowPulsedProcs(int32_t first, int32_t last, bool titles) {
  // The layout is made ready before the window's title list is read.
  EnsureLayout_ShowPulsedFill();
  int32_t positions[kTitleListSize_ShowPulsedBase];
  int32_t count = 0;
  // The list ends at its first non-positive entry. The range is inclusive and keeps the window's
  // row order.
  for (int32_t i = 0; i < kTitleListSize_ShowPulsedBase && TitleItemsList_ShowPulsedBase[i] > 0; ++i) {
    const int32_t p = TitleItemsList_ShowPulsedBase[i];
    if (p >= first && p <= last) positions[count++] = p;
  }
  WriteTitles_ShowPulsedProcs(positions, count, titles);
}

// --- numbers ---------------------------------------------------------------------------

void DecodeUnformattedReal_ShowPulsedProcs(double x, StrVar text) {
  // Cleared first, because the decode routines append to the text, as the "Adc" plus number case
  // in DecodeDataKind shows.
  Assign_Strings(text, "");
  if (Settings_Setup.ScientUnits)
    Scientific_Decode(x, text, Settings_Setup.NotebookDigits);
  else
    Engineering_Decode(x, text, Settings_Setup.NotebookDigits);
}

void DecodeReal_ShowPulsedProcs(int32_t position, double x, StrVar text) {
  if (!Flag_ShowPulsedBase(position)) return;
  DecodeUnformattedReal_ShowPulsedProcs(x, text);
  FillupAndConcat_ShowPulsedProcs(position, text, false);
}

// Pads small numbers to a minimum of NotebookDigits-4 digits or NotebookDigits digits. With
// NotebookDigits 6: 5 gives 2, 1234 gives 6 and 1234567 keeps its 7.
int32_t GetDigits_21(int32_t n) {
  const int32_t digits = DigitCount(n);
  const int32_t d = Settings_Setup.NotebookDigits;
  if (digits < d - 4) return d - 4;
  if (digits < d) return d;
  return digits;
}

void DecodeInt_ShowPulsedProcs(int32_t position, int32_t n, StrVar text) {
  if (!Flag_ShowPulsedBase(position)) return;
  Assign_Strings(text, "");
  Integer_Decode(n, text, GetDigits_21(n));
  FillupAndConcat_ShowPulsedProcs(position, text, false);
}

// There is no flag check here, so `text` is filled even when the field is hidden;
// FillupAndConcat_ShowPulsedProcs still skips appending it.
void DecodeFileOffset_ShowPulsedProcs(int32_t position, int32_t offset, bool temporary, StrVar text) {
  Assign_Strings(text, "");
  Integer_Decode(offset, text, GetDigits_21(offset));
  if (temporary) Concat_Strings(text, "-temp");
  FillupAndConcat_ShowPulsedProcs(position, text, false);
}

void DecodeEntries_ShowPulsedProcs(int32_t position, TreeNode node, StrVar text) {
  // A null node counts as 0 entries.
  DecodeInt_ShowPulsedProcs(position, node != nullptr ? Entries_Tree(node) : 0, text);
}

double GSeriesToValue_19(double x) {
  if (ProgramKind_StimBase >= 2) return x;
  // Program kinds below 2 get the reciprocal, so 0.5 becomes 2.0; zero or negative input yields 0
  // instead of a division.
  return x > 0.0 ? 1.0 / x : 0.0;
}

// --- times --------------------------------------------------------------------------------

void DecodeTime_ShowPulsedProcs(int32_t position, double x, StrVar text, bool timeOfDay) {
  if (!Flag_ShowPulsedBase(position)) return;
  Assign_Strings(text, "");
  if (timeOfDay) {
    ToTime_RealTime(x, text, true);
  } else {
    char fixed[32] = "";
    Fixed_Decode(x, fixed, 12, 3);
    // Leading blanks left by Fixed_Decode are skipped so that alignment comes only from
    // FillupAndConcat_ShowPulsedProcs.
    int32_t first = 0;
    while (fixed[first] == ' ') ++first;
    Assign_Strings(text, StrRef::FromC(fixed + first));
  }
  FillupAndConcat_ShowPulsedProcs(position, text, false);
}

void TimeToDate_ShowPulsedProcs(double x, StrVar text) {
  char date[64] = "";
  ToAltDate_RealTime(x, date, true, false);
  // Keeps only the first 11 characters of the date text.
  date[11] = '\0';
  Assign_Strings(text, StrRef::FromC(date));
}

void DecodeDate_ShowPulsedProcs(int32_t position, double x, StrVar text) {
  if (!Flag_ShowPulsedBase(position)) return;
  TimeToDate_ShowPulsedProcs(x, text);
  FillupAndConcat_ShowPulsedProcs(position, text, false);
}

// --- solutions ------------------------------------------------------------------------------

void DoSolutionToText_22(const PulsedTrace& trace, bool internal, int32_t& number, StrVar text) {
  // The number is passed back so that DecodeSolution_ShowPulsedProcs can print it when no name
  // exists.
  number = internal ? trace.intSolution : trace.extSolution;
  char name[80] = "";
  // A name from the solution base takes precedence over the name stored in the trace.
  if (hooks.solutionName(number, StrVar(name))) {
    Assign_Strings(text, name);
    return;
  }
  if (internal)
    Assign_Strings(text, trace.intSolutionName);
  else
    Assign_Strings(text, trace.extSolutionName);
}

void SolutionToText_ShowPulsedProcs(const PulsedTrace& trace, bool internal, StrVar text) {
  int32_t number = 0;
  DoSolutionToText_22(trace, internal, number, text);
}

void DecodeSolution_ShowPulsedProcs(int32_t position, const PulsedTrace& trace, bool internal, StrVar text,
                                    bool enabled) {
  // A disabled value item or a clear flag leaves `text` untouched.
  if (!Flag_ShowPulsedBase(position) || !enabled) return;
  int32_t number = 0;
  DoSolutionToText_22(trace, internal, number, text);
  // A name is quoted; without one the unquoted solution number is shown.
  if (text.length() > 0) {
    FillupAndConcat_ShowPulsedProcs(position, text, true);
    return;
  }
  Integer_Decode(number, text, GetDigits_21(number));
  FillupAndConcat_ShowPulsedProcs(position, text, false);
}

void DecodeSolValue_ShowPulsedProcs(int32_t position, const PulsedTrace& trace, bool internal, StrVar text) {
  // The default hook makes this 0.
  DecodeReal_ShowPulsedProcs(position, hooks.solutionValue(trace, internal), text);
}

// --- decoders ----------------------------------------------------------------------------------

void DecodeDataKind_ShowPulsedProcs(const PulsedTrace& trace, StrVar text) {
  Assign_Strings(text, "");
  char suffix[16] = "";
  // The virtual bit takes precedence over the leak bit and the ADC mode. Monitor marks and the
  // parametric suffix are added only for non-virtual traces, while "_Swap" can end any kind.
  if ((trace.dataKind & Virtual_DataKind) != 0) {
    if (!hooks.virtualName(trace, text)) Assign_Strings(text, "Virtual");
  } else {
    if ((trace.dataKind & Leak_DataKind) != 0) {
      Assign_Strings(text, "Leak");
    } else {
      switch (trace.adcMode) {
        case 1:
          Assign_Strings(text, "Adc");
          Integer_Decode(trace.sourceNumber, text, 0);
          break;
        case 2: Assign_Strings(text, "DigWord"); break;
        case 3:
          Assign_Strings(text, "Dig");
          Integer_Decode(trace.sourceNumber, text, 0);
          break;
        case 4:
          Assign_Strings(text, "Virtual");
          // A trace code of 0 leaves plain "Virtual".
          if (trace.traceCode != 0) Integer_Decode(trace.traceCode, text, 0);
          break;
        default: Assign_Strings(text, "???"); break;
      }
      if ((trace.dataKind & CurrentMon_DataKind) != 0) Concat_Strings(text, "-Imon");
      if ((trace.dataKind & VoltageMon_DataKind) != 0)
        Concat_Strings(text, StrRef::FromC(ProgramKind_StimBase == 2 ? "-Emon" : "-Vmon"));
    }
    hooks.parametricSuffix(trace, StrVar(suffix));
    Concat_Strings(text, suffix);
  }
  if (SwapTrace_DataFile(trace)) Concat_Strings(text, "_Swap");
}

void DecodeYesNo_ShowPulsedProcs(bool flag, StrVar text) { Assign_Strings(text, StrRef::FromC(flag ? "Yes" : "No")); }

void DecodeMode_ShowPulsed(uint8_t mode, StrVar text) {
  // Program kind 2 knows only modes 3 and 4; every other value shows dashes.
  if (ProgramKind_StimBase == 2) {
    Assign_Strings(text, StrRef::FromC(mode == 3 ? "Potentiostatic" : mode == 4 ? "Galvanostatic" : "-------"));
    return;
  }
  // The chart run kind records no clamp: its traces read as the patch-clamp
  // modes do, so an amplifier-state listing still names them.
  static constexpr const char* kModes[] = {"In-Out", "On-Cell", "Out-Out", "Whole-Cell", "C-Clamp"};
  Assign_Strings(text, StrRef::FromC(mode < 5 ? kModes[mode] : "-------"));
}

void OtherLayout_ShowPulsedProcs(StrRef amplifier, uint8_t mode, bool list) {
  // Both value items always receive their texts; `list` only decides whether they are also
  // appended to the line.
  Assign_Strings(Value_ShowPulsedBase(756).text, amplifier);
  if (list) FillupAndConcat_ShowPulsedProcs(756, amplifier, false);
  char t[80];
  DecodeMode_ShowPulsed(mode, t);
  Assign_Strings(Value_ShowPulsedBase(759).text, t);
  if (list) FillupAndConcat_ShowPulsedProcs(759, t, false);
}

void DecodeDataFormat_18(uint8_t format, StrVar text) {
  static constexpr const char* kFormats[] = {"2-byte integer", "4-byte integer", "4-byte real", "8-byte real"};
  Assign_Strings(text, StrRef::FromC(format < 4 ? kFormats[format] : "-------"));
}

void DecodeScanMode_20(const uint8_t* scan, StrVar text) {
  static constexpr const char* kModes[] = {"no scan",          "TipDown",          "2D-Scan",
                                           "Depth-Scan",       "3D-Scan",          "Matrix",
                                           "Template",         "Const-Dist. 3D",   "C.D. Matrix",
                                           "unknown",          "SF-Spectra",       "PullUp",
                                           "unknown",          "Fast 3D-Scan",     "Fast Matrix",
                                           "Fast C.D. 3D-Scan", "Fast C.D. Matrix", "Z-Tracking 3D"};
  // The scan mode is read from byte 4 of the scan record and the axis from byte 5; values beyond
  // the tables read "unknown".
  const uint8_t mode = scan[4];
  Assign_Strings(text, StrRef::FromC(mode < std::size(kModes) ? kModes[mode] : "unknown"));
}

void DecodeScanAxis_21(const uint8_t* scan, StrVar text) {
  static constexpr const char* kAxes[] = {"Time", "X", "Y", "Z", "Piezo", "SF Frequency"};
  const uint8_t axis = scan[5];
  Assign_Strings(text, StrRef::FromC(axis < std::size(kAxes) ? kAxes[axis] : "unknown"));
}

void DecodeOperationMode_22(uint8_t mode, StrVar text) {
  static constexpr const char* kModes[] = {"Shear Force", "Surface Track.", "DC Hopping", "Z-mod. Hopping", "SVET"};
  Assign_Strings(text, StrRef::FromC(mode < std::size(kModes) ? kModes[mode] : "unknown"));
}

void DecodeRegulationInput_23(uint8_t input, StrVar text) {
  static constexpr const char* kInputs[] = {"Imon-1", "Imon-2", "Vmon-1", "Vmon-2", "SF Amplitude", "SF Phase"};
  Assign_Strings(text, StrRef::FromC(input < std::size(kInputs) ? kInputs[input] : "unknown"));
}

void DecodeBits_ShowPulsedProcs(uint16_t word, StrVar text) {
  char bits[17];
  // Index 0 holds bit 15, so word 5 gives "0000000000000101".
  for (int32_t i = 0; i < 16; ++i) bits[i] = (word >> (15 - i) & 1) != 0 ? '1' : '0';
  bits[16] = '\0';
  Assign_Strings(text, bits);
}
