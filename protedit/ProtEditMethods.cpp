/*
 * Lays out the five method panes (square-wave, open-circuit, cyclic, impedance and Thales
 * impedance) from constant row tables, then makes their popup lists and sets up their numeric
 * fields. Every table entry carries an editor item number from 337 to 445, and Number moves it
 * onto the caller's base, so one set of tables serves both the editor and a read-only copy.
 * FillMethodTextFields reads a Setup once per call from the run kind, the amplifier debug state,
 * the current ranges and the amplifier kind. That Setup decides which optional rows appear and,
 * for the impedance pane alone, how far the rows below a missing one move up. CreateMethodLists
 * and FillMethodDragFields skip any item outside the dialog's count or whose kind is NotKnown.
 */
#include "protedit/ProtEditMethods.h"

#include "base/Strings.h"
#include "dialog/ModDialogUt.h"
#include "protedit/ProtDialog.h"
#include "protedit/ProtEditMethodValues.h"
#include "tree/RunState.h"

#include <initializer_list>
#include <string>

namespace {

using K = ItemKind;
using VT = ItemValueType;

// The lowest editor item number in the tables; Number subtracts it, so the first square-wave
// cursor lands exactly on the caller's base.
constexpr int32_t kFirst = 337;

// Worked example: with base 50, editor item 337 becomes 50 and item 445 becomes 158, so a caller
// needs 109 items from its base.
int32_t Number(int32_t base, int32_t n) { return n - kFirst + base; }

// These kinds get Justify = 1 after layout. The list includes the framed kinds that a read-only
// pane substitutes for List, EditText and Drag, so the copy stays centred like the editor.
bool Centred(K kind) {
  return kind == K::FramedText || kind == K::FramedNumber || kind == K::Drag || kind == K::EditText ||
         kind == K::List || kind == K::FramedList;
}

// The conditions under which an optional item is laid out at all.
enum class Only : uint8_t { Always, DebugPane, DebugPaneAndRanges, Ymp5, Ymp5AndRanges };

// One item of a method pane: its place from the pane origin, and for the
// items that name the potential the text of the electrochemistry run kind.
struct Row {
  // Editor item number, 337 to 445, mapped through Number before use.
  int32_t n;
  K kind;
  // Item name handed to FillTextField_ModDialogUt.
  const char* name;
  // Shown text, replaced by echemText when the Setup is for run kind 2 and the row has one.
  const char* text;
  // Offsets from the pane origin and the width; Pane adds dx to x and dy (less any lift) to y, and
  // every item is 14 high.
  int32_t dx, dy, w;
  // Left null for rows whose text does not change with the run kind.
  const char* echemText = nullptr;
  // Condition checked by Setup::Has; Always rows are laid out on every set-up.
  Only only = Only::Always;
};

// The cursor items 337 to 342 sit on the last rows, below the analysis list 343. The Protocol
// Editor shows this pane from 343, 340 or 337 up to 376 by peak mode, so one peak mode hides both
// cursor rows and two peaks show both.
constexpr Row kSquareWave[] = {
    {367, K::Text, "SqStartPotH", "Start Potential", 6, 20, 88},
    {344, K::Drag, "SqStartPot", "", 94, 20, 48},
    {361, K::CheckBox, "SqRelToEinit", "Rel. to V-membr", 148, 20, 122, "Rel. to E-init"},
    {368, K::Text, "SqEndPotH", "End Potential", 6, 38, 88},
    {345, K::Drag, "SqEndPot", "", 94, 38, 48},
    {346, K::CheckBox, "SqKeep", "Keep at End", 148, 38, 122},
    {370, K::Text, "SqZuzevAmplH", "Amplitude", 6, 56, 88},
    {348, K::Drag, "SqZuzevAmpl", "", 94, 56, 48},
    {369, K::Text, "SqScanRateH", "Scan Rate", 150, 56, 76},
    {347, K::Drag, "SqScanRate", "", 226, 56, 64},
    {371, K::Text, "SqTauH", "Tau", 6, 74, 88},
    {349, K::Drag, "SqTau", "", 94, 74, 48},
    {372, K::Text, "SqWaveFreqH", "Frequency", 150, 74, 76},
    {350, K::Drag, "SqWaveFreq", "", 226, 74, 64},
    {373, K::Text, "SqPotIncrH", "Pot. Increment", 150, 92, 76},
    {351, K::Drag, "SqPotIncr", "", 226, 92, 64},
    {374, K::Text, "SqSampleLeftH", "I sampled from", 6, 110, 88},
    {352, K::Drag, "SqSampleLeft", "", 94, 110, 48},
    {375, K::Text, "SqSampleRightH", "to", 146, 110, 16},
    {353, K::Drag, "SqSampleRight", "", 162, 110, 48},
    {376, K::Text, "SqCreateH", "Keep Traces", 6, 128, 68},
    {354, K::CheckBox, "SqCreateImon", "I-mon", 74, 128, 54},
    {357, K::CheckBox, "SqCreateIforw", "I-forward", 130, 128, 64},
    {359, K::CheckBox, "SqCreateIdiff", "I-diff", 196, 128, 44},
    {355, K::CheckBox, "SqCreateEmon", "V-mon", 74, 143, 54, "E-mon"},
    {358, K::CheckBox, "SqCreateIreverse", "I-reverse", 130, 143, 64},
    {360, K::CheckBox, "SqCreateEmean", "V-mean", 196, 143, 64, "E-mean"},
    {364, K::Text, "SqCyclesH", "Number of Cycles", 6, 161, 88},
    {363, K::Drag, "SqCycles", "", 94, 161, 48},
    {362, K::CheckBox, "SqAlternate", "Alternate Scan Direction", 148, 161, 144},
    {343, K::List, "SqAnalysisKind", "", 6, 179, 120},
    {342, K::Text, "SqCursor1H", "Cursor-1", 132, 179, 48},
    {340, K::Drag, "SqCursorLeft1", "", 182, 179, 48},
    {341, K::Drag, "SqCursorRight1", "", 232, 179, 48},
    {339, K::Text, "SqCursor2H", "Cursor-2", 132, 197, 48},
    {337, K::Drag, "SqCursorLeft2", "", 182, 197, 48},
    {338, K::Drag, "SqCursorRight2", "", 232, 197, 48},
    {366, K::Text, "SqTotLengthH", "Total Time", 6, 217, 88},
    {365, K::FramedNumber, "SqTotLength", "", 94, 217, 48},
};

// The label of the duration sits 2 pixels below its field.
constexpr Row kOpenCircuit[] = {
    {379, K::Text, "OCPDurationH", "Duration", 24, 22, 56},
    {378, K::Drag, "OCPDuration", "", 80, 20, 64},
    {377, K::CheckBox, "OCPSet", "Set OCP", 156, 20, 122},
};

// CVTotLength starts as "--:--:--", the same text TimeText_ProtEdit gives when there is no
// duration.
constexpr Row kCyclic[] = {
    {399, K::Text, "CVStartPotH", "Start/End Potential", 6, 20, 100},
    {380, K::Drag, "CVStartPot", "", 106, 20, 56},
    {398, K::CheckBox, "CVUseEInit", "Use V-membrane", 6, 38, 92, "Use E-init"},
    {392, K::CheckBox, "CVKeep", "Keep at End", 104, 38, 92},
    {393, K::CheckBox, "CVAutoRanging", "Auto Ranging", 202, 38, 100},
    {401, K::Text, "CVRevPot1H", "Reversal Pot.1", 6, 56, 100},
    {382, K::Drag, "CVRevPot1", "", 106, 56, 56},
    {404, K::Text, "CVRevPotIncr1H", "Increment", 172, 56, 58},
    {385, K::Drag, "CVRevPotIncr1", "", 230, 56, 56},
    {402, K::Text, "CVRevPot2H", "Reversal Pot.2", 6, 74, 100},
    {383, K::Drag, "CVRevPot2", "", 106, 74, 56},
    {405, K::Text, "CVRevPotIncr2H", "Increment", 172, 74, 58},
    {386, K::Drag, "CVRevPotIncr2", "", 230, 74, 56},
    {400, K::Text, "CVScanRateH", "Scan Rate", 6, 92, 100},
    {381, K::Drag, "CVScanRate", "", 106, 92, 56},
    {403, K::Text, "CVScanIncrH", "Increment", 172, 92, 58},
    {384, K::Drag, "CVScanIncrItem", "", 230, 92, 56},
    {410, K::Text, "CVCyclesH", "Number of Cycles", 6, 110, 100},
    {391, K::Drag, "CVCycles", "", 106, 110, 56},
    {395, K::CheckBox, "CVEndCycle", "+ 1 end cycle", 171, 110, 96},
    {406, K::Text, "CVCursorLeft1H", "Anodic Peak:    between", 6, 128, 126},
    {387, K::Drag, "CVCursorLeft1", "", 132, 128, 56},
    {407, K::Text, "CVCursorRight1H", "and", 190, 128, 26},
    {388, K::Drag, "CVCursorRight1", "", 216, 128, 56},
    {408, K::Text, "CVCursorLeft2H", "Cathodic Peak: between", 6, 146, 126},
    {389, K::Drag, "CVCursorLeft2", "", 132, 146, 56},
    {409, K::Text, "CVCursorRight2H", "and", 190, 146, 26},
    {390, K::Drag, "CVCursorRight2", "", 216, 146, 56},
    {394, K::List, "CVBaseline", "", 6, 164, 156},
    {397, K::FramedText, "CVTotLength", "--:--:--", 176, 164, 96},
    {396, K::CheckBox, "CVDebug", "Debug", 168, 184, 72, nullptr, Only::DebugPane},
};

// The rows at 132 and 150 are optional; a missing one moves the rows below
// it up by 18.
constexpr Row kImpedance[] = {
    {423, K::Text, "EIS_StartFreqH", "Start Frequency", 6, 20, 92},
    {411, K::Drag, "EIS_StartFreq", "", 98, 20, 64},
    {424, K::Text, "EIS_EndFreqH", "End Frequency", 6, 38, 92},
    {412, K::Drag, "EIS_EndFreq", "", 98, 38, 64},
    {425, K::Text, "EIS_FreqPerDecH", "Freq. per Decade", 6, 56, 92},
    {413, K::List, "EIS_FreqPerDec", "", 98, 56, 64},
    {426, K::Text, "EIS_SineAmplH", "Sine Amplitude", 6, 74, 92},
    {414, K::Drag, "EIS_SineAmpl", "", 98, 74, 64},
    {427, K::Text, "EIS_CycleCountH", "Min. Cycle Count", 6, 96, 96},
    {415, K::Drag, "EIS_CycleCount", "", 98, 96, 64},
    {428, K::Text, "EIS_SkipCyclesH", "Cycles to Skip", 6, 114, 92},
    {416, K::Drag, "EIS_SkipCycles", "", 98, 114, 64},
    {418, K::CheckBox, "EIS_Debug", "Debug", 182, 114, 80, nullptr, Only::DebugPane},
    {417, K::List, "EIS_UseTheoStim", "", 8, 132, 154, nullptr, Only::DebugPane},
    {420, K::CheckBox, "EIS_Calibration", "Calibration", 182, 132, 80, nullptr, Only::DebugPaneAndRanges},
    {419, K::CheckBox, "EIS_AutoRanging", "Auto Ranging", 6, 150, 96, nullptr, Only::Ymp5},
    {421, K::CheckBox, "EIS_CalibTable", "Use Calib. Table", 102, 150, 108, nullptr, Only::Ymp5AndRanges},
    {429, K::Text, "EIS_TotLengthH", "Total Length", 6, 172, 92},
    {422, K::FramedText, "EIS_TotLength", "", 98, 172, 172},
};

// Has no optional rows and is laid out without lifts, so every item from 430 to 445 is always
// present.
constexpr Row kThalesImpedance[] = {
    {430, K::List, "ThEis_EventMode", "", 6, 20, 180},
    {433, K::Text, "ThEis_FMinH", "Min. Frequ. [Hz]:", 6, 38, 118},
    {434, K::Drag, "ThEis_FMin", "", 126, 38, 60},
    {435, K::Text, "ThEis_FMaxH", "Max. Frequ. [Hz]", 6, 56, 118},
    {436, K::Drag, "ThEis_FMax", "", 126, 56, 60},
    {431, K::Text, "ThEis_FStartH", "Start Frequ. [Hz]:", 6, 74, 118},
    {432, K::Drag, "ThEis_FStart", "", 126, 74, 60},
    {437, K::Text, "ThEis_AmplH", "Amplitude [mV]:", 6, 92, 118},
    {438, K::Drag, "ThEis_Ampl", "", 126, 92, 60},
    {439, K::Text, "ThEis_StepsH", "Steps per Decade:", 6, 110, 118},
    {440, K::Drag, "ThEis_Steps", "", 126, 110, 60},
    {441, K::Text, "ThEis_NwlH", "Periods below 66 Hz:", 6, 128, 118},
    {442, K::Drag, "ThEis_Nwl", "", 126, 128, 60},
    {443, K::Text, "ThEis_NwsH", "Periods above 66 Hz:", 6, 146, 118},
    {444, K::Drag, "ThEis_Nws", "", 126, 146, 60},
    {445, K::List, "ThEis_Dir", "", 6, 164, 180},
};

// The set-up a pane is laid out for, read once as the window is made.
struct Setup {
  // echem means run kind 2, ranges means CurrentRanges_ProtDialog() > 0 and ymp5 means amplifier
  // kind 0; all four are fixed for the whole layout.
  bool echem, debugPane, ranges, ymp5;
  // The combined conditions need both flags; for example, Calibration appears only with the debug
  // pane and current ranges.
  bool Has(Only only) const {
    switch (only) {
      case Only::Always: return true;
      case Only::DebugPane: return debugPane;
      case Only::DebugPaneAndRanges: return debugPane && ranges;
      case Only::Ymp5: return ymp5;
      case Only::Ymp5AndRanges: return ymp5 && ranges;
    }
    // Reached only by a value outside the listed enumerators, which then lays out nothing.
    return false;
  }
  // How far a row moves up for the optional rows above it that are left
  // out.
  int32_t Lift(int32_t dy) const { return (dy > 132 && !debugPane ? 18 : 0) + (dy > 150 && !ymp5 ? 18 : 0); }
};

// Lays out each row whose condition holds. Rows that are left out create no item, which List and
// FillMethodDragFields then skip.
template <size_t N>
void Pane(DialogRecord& d, bool displayOnly, int32_t base, int32_t x, int32_t y, const Row (&rows)[N],
          const Setup& setup, bool lifts) {
  for (const Row& r : rows) {
    if (!setup.Has(r.only)) continue;
    K kind = r.kind;
    // A read-only pane turns each editable kind into its framed display kind; check boxes and
    // plain text keep their kind.
    if (displayOnly) {
      if (kind == K::List) kind = K::FramedList;
      else if (kind == K::EditText) kind = K::FramedText;
      else if (kind == K::Drag) kind = K::FramedNumber;
    }
    // Chooses the run-kind text first, so the V-membrane labels read as E labels for run kind 2.
    const char* text = setup.echem && r.echemText != nullptr ? r.echemText : r.text;
    const int32_t item = Number(base, r.n);
    // Worked example: on the impedance pane without the debug pane or YMP5, Total Length at dy 172
    // moves up 18 + 18 = 36, to 136. With only the debug pane missing, a row at 150 moves up 18
    // into the empty 132 row.
    const int32_t bottom = y + r.dy - (lifts ? setup.Lift(r.dy) : 0);
    FillTextField_ModDialogUt(d, item, kind, StrRef::FromC(r.name), false, StrRef::FromC(text), x + r.dx, bottom, r.w,
                              14);
    // Items are indexed from 1, so the bound check keeps Justify from being written outside the
    // item array.
    if (Centred(kind) && item >= 1 && item <= d.ItemCount) d.Items[item]->Justify = 1;
  }
}

// Builds a popup list for one editor item from the given entries in order; an empty entry list
// leaves an empty menu.
void List(DialogRecord& d, int32_t base, int32_t n, std::initializer_list<std::string> entries) {
  const int32_t item = Number(base, n);
  // Quietly skips an item the dialog lacks or that was never laid out, for example an optional
  // row.
  if (item < 1 || item > d.ItemCount || d.Items[item]->Kind == K::NotKnown) return;
  CreateMenuList_ModDialogUt(d, item, "");
  for (const std::string& e : entries) AddListItem_ModDialogUt(d, item, StrRef(e));
}

// Table of the numeric fields: every item of a row shares its settings.
constexpr double kM = 3.402823466385288e38;
// A run of items that all get the same unit, format, type, width, digits, step, limits, factor and
// flags.
struct DragRow {
  // Editor item numbers, mapped through Number when applied.
  std::initializer_list<int32_t> items;
  // Unit suffix drawn after the number, such as " V" or " Hz".
  const char* unit;
  // Format code: 0 integer, 1 fixed, 3 engineering, as named in FillMethodDragFields.
  uint8_t format;
  VT type;
  int32_t width, digits;
  // The percent and mV rows keep fractions or volts and use factor 100 or 1000. A left sample
  // point of 0.5 thus reads 50 %, and the amplitude limit 1 reads 1000 mV.
  double step, min, max, factor;
  bool relative;
  uint8_t zero;
};

}  // namespace

// The editor and the read-only window both call this with their own base and origin.
void FillMethodTextFields_ProtFill(DialogRecord& d, bool displayOnly, int32_t base, int32_t x, int32_t y) {
  // Aggregate order must follow the Setup fields: echem, debugPane, ranges, ymp5.
  const Setup setup{ProgramKind_StimBase == 2, AmplifierDebugOn_ProtDialog(), CurrentRanges_ProtDialog() > 0,
                    State_StimBase.amplifierKind == 0};
  // All five panes are placed at the same origin x, y and overlap. Only the impedance pane takes
  // lifts, because its optional rows are the only ones with rows below them.
  Pane(d, displayOnly, base, x, y, kSquareWave, setup, false);
  Pane(d, displayOnly, base, x, y, kOpenCircuit, setup, false);
  Pane(d, displayOnly, base, x, y, kCyclic, setup, false);
  Pane(d, displayOnly, base, x, y, kImpedance, setup, true);
  Pane(d, displayOnly, base, x, y, kThalesImpedance, setup, false);
}

// Must follow the text fields, because List skips items that are absent or still NotKnown.
void CreateMethodLists_ProtFill(DialogRecord& d, int32_t base) {
  List(d, base, 343, {"Compute No Peak", "1 Peak, Auto Bounds", "1 Peak, Given Bounds", "2 Peaks, Given Bounds"});
  // Makes the menu empty first, so the entry index matches the FreqPerDecade_ProtEdit choice:
  // entry 0 is "Max. 1", entry 3 "Max. 10" and entry 6 "Max. 100".
  List(d, base, 413, {});
  // Checks the item again here because List returns silently for a missing item, and adding
  // entries to it must be skipped the same way.
  for (int32_t i = 0; i < FreqPerDecadeChoices_ProtEdit; ++i) {
    const int32_t item = Number(base, 413);
    if (item >= 1 && item <= d.ItemCount && d.Items[item]->Kind != K::NotKnown)
      AddListItem_ModDialogUt(d, item, StrRef("Max. " + std::to_string(FreqPerDecade_ProtEdit(i))));
  }
  // Read from the run kind directly, so the list names the E-mon trace only for run kind 2 and the
  // V-mon trace otherwise.
  const bool echem = ProgramKind_StimBase == 2;
  List(d, base, 417, {echem ? "Use E-mon Trace" : "Use V-mon Trace", "Use Theoretical Stimulus"});
  List(d, base, 394, {"Baseline: Zero", "Baseline: Cursor Intersections"});
  List(d, base, 430, {"Set Parameters", "Run EIS Measurement"});
  // Entry order is what the stored choice indexes, so new entries belong at the end.
  List(d, base, 445, {"Scan Direction: FStart -> Fmax -> Fmin", "Scan Direction: FStart -> Fmin -> Fmax"});
}

// Gives each laid-out numeric field its unit, display format and limits from the table.
void FillMethodDragFields_ProtFill(DialogRecord& d, bool, int32_t base) {
  // Format codes handed to FillDragField_ModDialogUt; code 2 is not used in this table.
  constexpr uint8_t kInteger = 0, kFixed = 1, kEngineering = 3;
  // The double just above 0.98: a left sample point of 98 % still leaves
  // room for the right one.
  const double leftMax = 0.9800000000000001;
  // Example: the square-wave scan rate and the cyclic scan rate and its increment share " V/s",
  // engineering format and no limits beyond ±kM. The cycle counts share integer steps of 1 from 1
  // to 32000.
  const DragRow rows[] = {
      {{337, 338, 340, 341, 344, 345, 348, 351, 380, 382, 383, 385, 386, 387, 388, 389, 390}, " V", kFixed, VT::Double,
       9, 3, 0.001, -10.24, 10.24, 1, true, 0},
      {{347, 381, 384}, " V/s", kEngineering, VT::Double, 7, 6, 0, -kM, kM, 1, true, 0},
      {{349}, " s", kEngineering, VT::Double, 7, 6, 0.001, 0.001, 3600, 1, true, 0},
      {{365}, " s", kEngineering, VT::Double, 7, 6, 0, -kM, kM, 1, true, 0},
      {{378}, " s", kEngineering, VT::Double, 7, 6, 0.001, -kM, kM, 1, true, 0},
      {{350}, " Hz", kEngineering, VT::Double, 7, 6, 0, 0.001, kM, 1, true, 2},
      {{411, 412}, " Hz", kEngineering, VT::Double, 7, 6, 0.001, 0.001, 25000, 1, true, 0},
      {{352}, " %", kInteger, VT::Double, 6, 0, 0.01, 0, leftMax, 100, false, 0},
      {{353}, " %", kInteger, VT::Double, 6, 0, 0.01, 0.02, 1, 100, false, 0},
      {{363, 391, 415, 416}, "", kInteger, VT::Int32, 9, 0, 1, 1, 32000, 1, false, 0},
      {{414}, " V", kFixed, VT::Double, 9, 3, 0.001, 0.001, 0.2, 1, false, 0},
      {{432, 434, 436}, "", kEngineering, VT::Double, 9, 6, 0.00001, 0.00001, 8000000, 1, false, 0},
      {{438}, " mV", kFixed, VT::Double, 6, 0, 0.001, 0, 1, 1000, false, 0},
      {{440}, "", kInteger, VT::Int32, 9, 0, 1, 1, 124, 1, false, 0},
      {{442, 444}, "", kInteger, VT::Int32, 9, 0, 1, 1, 999, 1, false, 0},
  };
  // A field named in more than one entry would take the settings of the last one.
  for (const DragRow& r : rows)
    for (int32_t n : r.items) {
      const int32_t item = Number(base, n);
      // Skips items the dialog lacks or that were left out of the layout, the same as List.
      if (item < 1 || item > d.ItemCount || d.Items[item]->Kind == K::NotKnown) continue;
      FillDragField_ModDialogUt(d, item, StrRef::FromC(r.unit), r.format, r.type, r.width, r.digits, r.step, r.min,
                                r.max, r.factor, r.relative, r.zero);
    }
}
