/*
 * Fills the amplifier pane and the amplifier-state listing line from a series' stored amplifier
 * state, but only when that state carries the Kelo layout marker. GetKeloState_11 finds the block,
 * either in the amplifier tree or in the series record. Is_KeloState_12 checks the block's marker,
 * and Read_Show_Kelo turns the block into a KeloView through the driver's own state reader.
 * FillRows then writes a text or a number for each row position into the shared field values. The
 * pane path stops after filling; the listing path also writes titles and values in kListed order
 * and then the state line. A block with another marker falls back to OtherLayout_ShowPulsedProcs
 * with only the amplifier name.
 */
#include "replay/Show_Kelo.h"

#include "base/Strings.h"
#include "kelo/KeStateFile.h"
#include "replay/ShowPulsed.h"
#include "replay/ShowPulsedBase.h"
#include "replay/ShowPulsedFill.h"
#include "replay/ShowPulsedProcs.h"
#include "tree/AmplTree.h"
#include "tree/Pulsed.h"
#include "tree/PulsedFile.h"

#include <cstring>

namespace {

using Row = AmplRow_ShowPulsedFill;

// Unit suffix shared by the three resistance rows R-pel, R-cel and R-comp.
constexpr const char* kOhm = "\xBD";

// Pane order: column 1 to 822, column 2 from 825, column 3 from 840.
constexpr Row kRows[] = {
    {756, "Amplifier", false, ""},
    {759, "Clamp Mode", false, ""},
    {762, "V-membrane", true, " V"},
    {765, "Gain", true, " V/\xB5" "A"},
    {777, "Current Filter", true, " Hz"},
    {783, "Stim. Filter Tau", true, " s"},
    {786, "V-pel Offset", true, " V"},
    {789, "V-pel Status", false, ""},
    {792, "R-pel", true, kOhm},
    {795, "R-pel Status", false, ""},
    {798, "V-cel Offset", true, " V"},
    {801, "V-cel Status", false, ""},
    {804, "R-cel", true, kOhm},
    {807, "R-cel Status", false, ""},
    {810, "Clamp Ctrl. Mode", false, ""},
    {813, "Clamp Ctrl. Gain", true, ""},
    {816, "Clamp Ctrl. Tau", true, " s"},
    {819, "PI Clamp Ctrl. Offset", true, " V"},
    {822, "I-cel Offset", true, " V"},
    {825, "V-comp Offset", true, " V"},
    {828, "V-comp Status", false, ""},
    {831, "R-comp", true, kOhm},
    {834, "R-comp Status", false, ""},
    {837, "Comp. Ctrl. Mode", false, ""},
    {843, "Comp. Ctrl. Gain", true, ""},
    {846, "Comp. Ctrl. Tau", true, " s"},
    {849, "PI Comp. Ctrl. Offset", true, " V"},
    {852, "Comp. Scale", true, ""},
    {855, "I-comp Offset", true, " V"},
    {840, "Calibration Date", false, ""},
    {858, "Serial Number", false, ""},
};

// Listing order of a state of the Kelo40 layout.
constexpr int32_t kListed[] = {756, 759, 762, 765, 777, 783, 786, 789, 792, 795, 798, 801, 804, 807, 810, 813,
                               816, 819, 822, 825, 828, 831, 834, 837, 843, 846, 849, 852, 855, 840, 858};

// Every row is addressed by its position number in the shared value store; Text and Real write
// into it, and the pane and listing read the same slots back.
FieldValue_ShowPulsedBase& V(int32_t p) { return Value_ShowPulsedBase(p); }
void Text(int32_t p, StrRef text) { Assign_Strings(V(p).text, text); }
void Real(int32_t p, double x) { V(p).real = x; }

// The cast is unchecked, so callers must pass only a trace node here.
const PulsedTrace* AsTrace(TreeNode n) { return static_cast<const PulsedTrace*>(n); }

// State 1 of the series: its entry of the amplifier tree, or for an older
// file the state kept in the series record.
const uint8_t* GetKeloState_11(TreeNode series) {
  // A null series gives a null block, which AmplTarget_Show_Kelo and OutputAmplState_Show_Kelo
  // turn into false and DecodeAmplIndex_Show_Kelo into "No_HV".
  if (series == nullptr) return nullptr;
  const PulsedSeries& s = *static_cast<const PulsedSeries*>(series);
  // A positive reference means the state lives in the amplifier tree, and entry 1 of that state is
  // used; a missing node also yields null.
  if (s.amplStateRef > 0) {
    TreeNode node = GetState_AmplTree(s.amplStateRef, 1);
    return node != nullptr ? static_cast<const AmplTreeState*>(node)->state.bytes : nullptr;
  }
  // Without a tree reference, the record's own copy is used only when its flag is positive.
  return s.embeddedStateFlag > 0 ? s.amplState.bytes : nullptr;
}

// Writes count + 1 bytes, so `out` must hold one byte more than count; callers pass 9-byte buffers
// for 8 stored bytes.
void Chars(const uint8_t* block, int32_t offset, int32_t count, char* out) {
  std::memcpy(out, block + offset, std::size_t(count));
  out[count] = '\0';
}

// Decides from the row table whether a position carries a number or a text.
bool IsNumber(int32_t p) { return IsNumberRow_ShowPulsedFill(kRows, p); }

// Row 762 doubles as the holding row: with voltageClamp 0 its title's first letter becomes 'I' and
// its unit " A"; otherwise it keeps "V-membrane" with " V".
void SetMembraneTitle(const KeloView_Show_Kelo& st) {
  char title[32] = "V-membrane";
  if (st.voltageClamp == 0) title[0] = 'I';
  Assign_Strings(V(762).title, title);
  Assign_Strings(V(762).unit, StrRef::FromC(st.voltageClamp != 0 ? " V" : " A"));
}

// Writes all 31 positions of kRows. `t` is scratch space: each decoded text is stored before `t`
// is reused.
void FillRows(const KeloView_Show_Kelo& st, const uint8_t* block, bool noTrace, uint8_t mode) {
  char t[80];
  DecodeAmplName_14(block, t);
  Text(756, t);
  Decode_KeloMode_16(st, noTrace, mode, t);
  Text(759, t);
  SetMembraneTitle(st);
  Real(762, st.voltageClamp != 0 ? st.vHold : st.iHold);
  // The stored gain is scaled by 1e-6 for display, so a stored 5e6 shows as 5.
  Real(765, st.gain * 1e-6);
  Real(777, st.currentFilter);
  Real(783, st.stimFilterTau);
  Real(786, st.vpelOffset);
  // Five status rows come straight from the state's ready flags; row 828 is set apart below.
  const std::pair<int32_t, bool> ready[] = {{789, st.vpelReady}, {795, st.rpelReady}, {801, st.vcelReady},
                                            {807, st.rcelReady}, {834, st.rcompReady}};
  for (auto [p, on] : ready) {
    DecodeReady_17(on, t);
    Text(p, t);
  }
  // A stored state does not keep whether the V-comp offset was zeroed.
  DecodeReady_17(false, t);
  Text(828, t);
  Real(792, st.rpel);
  Real(798, st.vcelOffset);
  Real(804, st.rcel);
  DecodeClampCtrlMode_19(st.clampCtrlMode, t);
  Text(810, t);
  Real(813, st.clampCtrlGain);
  Real(816, st.clampCtrlTau);
  Real(819, st.piClampCtrlOffset);
  Real(822, st.icelOffset);
  Real(825, st.vcompOffset);
  Real(831, st.rcomp);
  DecodeCompCtrlMode_21(st.compCtrlMode, t);
  Text(837, t);
  Real(843, st.compCtrlGain);
  Real(846, st.compCtrlTau);
  Real(849, st.piCompCtrlOffset);
  Real(852, st.compScale);
  Real(855, st.icompOffset);
  // An empty stored calibration date shows as "n.a.".
  Text(840, st.calibrationDate[0] != '\0' ? StrRef::FromC(st.calibrationDate) : StrRef("n.a."));
  DecodeSerialNo_13(st, t);
  Text(858, t);
}

// Clears the output line, fills it for a Kelo block or the other layout, and returns whatever
// WriteStateLine_ShowPulsedProcs reports.
bool DoOutputState_23(const uint8_t* block, bool noTrace, uint8_t mode) {
  SpinMouse_ShowPulsed();
  ClearLine_ShowPulsedProcs();
  if (Is_KeloState_12(block)) {
    const KeloView_Show_Kelo st = Read_Show_Kelo(block);
    FillRows(st, block, noTrace, mode);
    // The titles in the order of the values, so that each stands above its own.
    WriteTitles_ShowPulsedProcs(kListed, int32_t(std::size(kListed)), Flag_ShowPulsedBase(928));
    char t[80];
    // Numeric rows are formatted from their real value; text rows are appended padded from their
    // stored text.
    for (int32_t p : kListed) {
      if (IsNumber(p))
        DecodeReal_ShowPulsedProcs(p, V(p).real, t);
      else
        FillupAndConcat_ShowPulsedProcs(p, V(p).text, false);
    }
  } else {
    char t[80];
    // For a foreign layout, titles are written for the whole 756 to 921 range only when the flag
    // at 756 is set.
    if (Flag_ShowPulsedBase(756)) WriteTitlesRange_ShowPulsedProcs(756, 921, true);
    DecodeAmplName_14(block, t);
    OtherLayout_ShowPulsedProcs(t, mode, true);
  }
  return WriteStateLine_ShowPulsedProcs();
}

}  // namespace

KeloView_Show_Kelo Read_Show_Kelo(const uint8_t* b) {
  // The driver's own reading of the block, so the pane and the driver agree
  // on every field's place.
  // A block from a file of the other byte order keeps its bytes as stored;
  // the tree marks it, and the driver's reading turns its numbers.
  KeState k;
  FileToState_KeStateFile(b, k, b[kOtherOrderFlag_PulsedFile] != 0);
  KeloView_Show_Kelo s;
  // Each fixed-length text is copied at its stored length into an array one byte longer, whose
  // zero-initialised last byte ends the string.
  std::memcpy(s.marker, k.Marker, 8);
  std::memcpy(s.calibrationDate, k.CalibrationDate, 16);
  std::memcpy(s.serialNumber, k.SerialNumber, 8);
  std::memcpy(s.amplifierName, k.AmplifierName, 8);
  s.tuneMode = k.TuneMode;
  s.boardVersion = k.BoardVersion;
  s.serialSuffix = k.SerialSuffix;
  s.highVoltage = k.HighVoltage;
  s.voltageClamp = k.VoltageClamp;
  s.clampCtrlMode = k.ClampCtrlMode;
  s.vpelReady = k.VpelOffsetReady;
  s.vcelReady = k.VcelOffsetReady;
  s.stimFilterTau = k.StimFilterTau;
  s.vpelOffset = k.VpelOffset;
  s.vcelOffset = k.VcelOffset;
  s.icelOffset = k.IcelOffset;
  s.vcompOffset = k.VcompOffset;
  s.icompOffset = k.IcompOffset;
  s.piClampCtrlOffset = k.PIClampCtrlOffset;
  s.clampCtrlGain = k.ClampCtrlGain;
  s.clampCtrlTau = k.ClampCtrlTau;
  s.piCompCtrlOffset = k.PICompCtrlOffset;
  s.compCtrlGain = k.CompCtrlGain;
  s.compCtrlTau = k.CompCtrlTau;
  s.compScale = k.CompScale;
  s.currentFilter = k.IcelBandwidth;
  s.gain = k.IcelGain;
  s.rpel = k.Rpel;
  s.rcel = k.Rcel;
  s.rcomp = k.Rcomp;
  s.compCtrlMode = k.CompCtrlMode;
  s.rpelReady = k.RpelReady;
  s.rcelReady = k.RcelReady;
  s.rcompReady = k.RcompReady;
  s.vHold = k.VHold;
  s.iHold = k.IHold;
  return s;
}

// A null block is never a Kelo state. Only the first eight bytes are compared after
// zero-terminating them, so bytes after an embedded zero are ignored.
bool Is_KeloState_12(const uint8_t* block) {
  if (block == nullptr) return false;
  char marker[9];
  Chars(block, 0, 8, marker);
  return std::strcmp(marker, "Ke_v9") == 0;
}

// The name is the eight bytes at offset 32; a non-Kelo block shows "--".
void DecodeAmplName_14(const uint8_t* block, StrVar text) {
  if (!Is_KeloState_12(block)) {
    Assign_Strings(text, "--");
    return;
  }
  char name[9];
  Chars(block, 32, 8, name);
  Assign_Strings(text, name);
}

// With a trace, the trace's recording mode is named. Without one, tune mode wins over the clamp
// flag, so a tuning state shows "Tune-Mode" even in voltage clamp.
void Decode_KeloMode_16(const KeloView_Show_Kelo& st, bool noTrace, uint8_t mode, StrVar text) {
  if (!noTrace) {
    DecodeMode_ShowPulsed(mode, text);
    return;
  }
  Assign_Strings(text, StrRef::FromC(st.tuneMode ? "Tune-Mode" : st.voltageClamp != 0 ? "V-Clamp" : "C-Clamp"));
}

void DecodeReady_17(bool ready, StrVar text) { Assign_Strings(text, StrRef::FromC(ready ? "ready" : "--")); }

void DecodeClampCtrlMode_19(uint8_t mode, StrVar text) {
  // Stored 0 is "P" and 1 is "PI"; any other value shows "unknown".
  Assign_Strings(text, StrRef::FromC(mode == 0 ? "P" : mode == 1 ? "PI" : "unknown"));
}

void DecodeCompCtrlMode_21(uint8_t mode, StrVar text) {
  // Stored 0 is "OFF", 1 is "P" and 2 is "PI"; others show "unknown".
  Assign_Strings(text, StrRef::FromC(mode == 0 ? "OFF" : mode == 1 ? "P" : mode == 2 ? "PI" : "unknown"));
}

// An empty serial shows "n.a."; a board version is appended after a dash, so "1234" with 'B'
// becomes "1234-B".
void DecodeSerialNo_13(const KeloView_Show_Kelo& st, StrVar text) {
  if (st.serialNumber[0] == '\0') {
    Assign_Strings(text, "n.a.");
    return;
  }
  Assign_Strings(text, st.serialNumber);
  if (st.boardVersion != '\0') {
    const char letter[2] = {st.boardVersion, '\0'};
    Concat_Strings(text, "-");
    Concat_Strings(text, letter);
  }
}

int32_t GetItems_Show_Kelo() { return 20; }

// Draws the header, then the rows stacked from (x1, y1). At 825 the rows restart at x2 and at 840
// at x3, each time at y2 + 4. Example: x1 10 and x2 200 give x3 390.
void FillAmplItems_Show_Kelo(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  int32_t y = y1;
  FillAmplHead_ShowPulsedFill(x1, y);
  // The third column stands as far right of the second as the second of the first.
  const int32_t x3 = x2 + (x2 - x1);
  int32_t x = x1;
  for (const Row& r : kRows) {
    if (r.position == 825 || r.position == 840) {
      x = r.position == 825 ? x2 : x3;
      y = y2 + 4;
    }
    FillAmplRow_ShowPulsedFill(r, x, y);
  }
}

void FillAmplDragItems_Show_Kelo() { FillAmplDragItems_ShowPulsedFill(kRows); }

// Sets six flags of group 1 to 1: position 927 and the first five rows.
void SetDefaultFlags_Show_Kelo() {
  uint8_t* g = FlagGroup_ShowPulsedBase(1);
  for (int32_t p : {927, 756, 759, 762, 765, 777}) g[p] = 1;
}

void EnableItems_Show_Kelo(bool enabled) {
  // Every third position from 756 through 921 is switched, which spans beyond the last row here
  // (858).
  for (int32_t p = 756; p <= 921; p += 3) V(p).enabled = enabled;
}

// Without a trace, mode 6 is passed and noTrace is true, so the state's own mode is named. A
// foreign block still shows its name through the other layout but reports false.
bool AmplTarget_Show_Kelo(TreeNode series, TreeNode trace, int32_t) {
  const uint8_t* block = GetKeloState_11(series);
  if (block == nullptr) return false;
  const uint8_t mode = trace != nullptr ? AsTrace(trace)->recordingMode : 6;
  if (!Is_KeloState_12(block)) {
    char t[80];
    DecodeAmplName_14(block, t);
    OtherLayout_ShowPulsedProcs(t, mode, false);
    return false;
  }
  FillRows(Read_Show_Kelo(block), block, trace == nullptr, mode);
  return true;
}

void DecodeAmplIndex_Show_Kelo(TreeNode series, TreeNode, StrVar text) {
  const uint8_t* block = GetKeloState_11(series);
  // Short-circuit order keeps Read_Show_Kelo off null or foreign blocks; the whole block is read
  // just for its high-voltage flag.
  const bool high = block != nullptr && Is_KeloState_12(block) && Read_Show_Kelo(block).highVoltage;
  Assign_Strings(text, StrRef::FromC(high ? "HV" : "No_HV"));
}

bool OutputAmplState_Show_Kelo(TreeNode series, TreeNode trace) {
  const uint8_t* block = GetKeloState_11(series);
  if (block == nullptr) return false;
  // Same trace rule as the pane: no trace means noTrace with mode 6.
  return DoOutputState_23(block, trace == nullptr, trace != nullptr ? AsTrace(trace)->recordingMode : 6);
}
