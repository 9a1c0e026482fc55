/*
 * Fills the amplifier rows (756 to 867 and the lock-in rows) of the Parameters value store from a
 * stored amplifier state, and writes listing lines for stored states. A state is fetched from the
 * amplifier tree through the series's amplStateRef. A series without one uses the state embedded
 * in its record, which is available only as number 1. Blocks starting with "YMP" that pass
 * IsYmpState with Mode below 3 are decoded into a Y5State, which FillRows spreads over the rows.
 * Any other block only names its kind and is handed to OtherLayout_ShowPulsedProcs.
 * DoOutputState_32 builds one listing line from the same rows: it clears the line, writes the
 * titles, appends the values in kListed order plus the lock-in values, and then writes the line.
 */
#include "replay/ShowYmp.h"

#include "base/Decode.h"
#include "base/Strings.h"
#include "replay/ShowPulsed.h"
#include "replay/ShowPulsedBase.h"
#include "replay/ShowPulsedFill.h"
#include "replay/ShowPulsedProcs.h"
#include "settings/Setup.h"
#include "tree/AmplTree.h"
#include "tree/RunState.h"
#include "y5/Y5Panel.h"
#include "y5/Y5StateFile.h"

#include <cstring>

namespace {

using Row = AmplRow_ShowPulsedFill;

// Pane order. The two rows of the second C-slow exist only with
// "ShowCSlow2".
constexpr Row kRows[] = {
    {756, "Amplifier", false, ""},
    {759, "Clamp Mode", false, ""},
    {762, "V-pipette", true, " V"},
    {765, "Gain", true, " V/pA"},
    {768, "Ext.Stimulation", true, ""},
    {774, "Filter 1", false, ""},
    {777, "Filter 2", true, " Hz"},
    {780, "Filter 2 Type", false, ""},
    {783, "Stimulus Filter", true, " Hz"},
    {786, "C-fast", true, " F"},
    {789, "C-fast Tau", true, " s"},
    {843, "C-fast Range", false, ""},
    {795, "C-slow Range", false, ""},
    {792, "C-slow", true, " F"},
    {798, "R-series", true, " \xBD"},
    {864, "C-slow2", true, " F"},
    {867, "R-series2", true, " \xBD"},
    {801, "Rs-comp.", true, " %"},
    {804, "Rs-comp. Tau", true, " s"},
    {807, "Leak Comp.", true, " S"},
    {810, "Liquid Junction", true, " V"},
    {813, "V-offset", true, " V"},
    {816, "CC-gain", false, ""},
    {819, "Low Freq VC", false, ""},
    {822, "LFVC V-memb", true, " V"},
    {825, "CC-fast", false, ""},
    {831, "Auto C-fast", false, ""},
    {834, "Auto C-slow", false, ""},
    {837, "V-mon Scale", false, ""},
    {861, "Stim Scale", false, ""},
    {846, "Electrode Mode", false, ""},
    {840, "Calibration Date", false, ""},
    {858, "Serial Number", false, ""},
    {771, "LockIn Phase", true, "\xA1"},
    {855, "LockIn Attenuation", true, ""},
    {852, "LockIn Mode", false, ""},
    {849, "LockIn Calibration", false, ""},
};

// Listing order of a state of the YMP layout.
constexpr int32_t kListed[] = {756, 759, 762, 765, 768, 774, 780, 777, 783, 786, 789, 843, 795, 792, 798, 864, 867,
                               801, 804, 807, 810, 813, 816, 819, 822, 825, 831, 834, 837, 861, 846, 840, 858};
// The lock-in values come from the amplifier tree entry. They are shown and listed only for states
// fetched from the tree, after the other rows.
constexpr int32_t kLockIn[] = {771, 855, 852, 849};

// entry stays null for a state embedded in the series record. block stays null when no state was
// found.
struct Fetched {
  const AmplTreeState* entry = nullptr;
  const uint8_t* block = nullptr;
};

FieldValue_ShowPulsedBase& V(int32_t p) { return Value_ShowPulsedBase(p); }
void Text(int32_t p, StrRef text) { Assign_Strings(V(p).text, text); }
void Real(int32_t p, double x) { V(p).real = x; }

const PulsedSeries* AsSeries(TreeNode n) { return static_cast<const PulsedSeries*>(n); }
const PulsedTrace* AsTrace(TreeNode n) { return static_cast<const PulsedTrace*>(n); }

// The state numbered `number` of the series: its entry of the amplifier
// tree, or for an older file the state kept in the series record (state 1).
Fetched GetYmpState_33(TreeNode series, int32_t number) {
  Fetched f;
  if (series == nullptr) return f;
  const PulsedSeries& s = *AsSeries(series);
  // A tree reference takes precedence. The embedded state answers only for number 1, and any other
  // number yields an empty Fetched.
  if (s.amplStateRef > 0) {
    TreeNode node = GetState_AmplTree(s.amplStateRef, number);
    if (node != nullptr) {
      f.entry = static_cast<const AmplTreeState*>(node);
      f.block = f.entry->state.bytes;
    }
  } else if (s.embeddedStateFlag > 0 && number == 1) {
    f.block = s.amplState.bytes;
  }
  return f;
}

// Status 1 is success and 2 is failure. Any other value is undefined. ListedStatus gives the
// shorter listing form of the same three cases.
const char* Status(uint8_t status) { return status == 1 ? "success" : status == 2 ? "failed" : "undefined"; }
const char* ListedStatus(bool cfast, uint8_t status) {
  if (cfast) return status == 1 ? "AutoCFast-ok" : status == 2 ? "AutoCFast-err" : "AutoCFast-???";
  return status == 1 ? "AutoCSlow-ok" : status == 2 ? "AutoCSlow-err" : "AutoCSlow-???";
}

// A block starting with "AMP" is named by its first 8 bytes. Any other layout is reported as
// "YMP3".
void DecodeAmplKind_12(const uint8_t* block, StrVar text) {
  if (std::memcmp(block, "AMP", 3) == 0) {
    char name[9] = {};
    std::memcpy(name, block, 8);
    Assign_Strings(text, name);
  } else {
    Assign_Strings(text, "YMP3");
  }
}

// In mode 2 the row becomes "I-pipette" with unit " A", matching GetHold_29, which then returns
// the current hold.
void SetPipetteTitle(const Y5State& state) {
  char title[32] = "V-pipette";
  if (state.Mode == 2) title[0] = 'I';
  Assign_Strings(V(762).title, title);
  Assign_Strings(V(762).unit, StrRef::FromC(state.Mode == 2 ? " A" : " V"));
}

// The rows of one state; with `list` the values are appended to the listing
// line as the rows are filled.
void FillRows(const Y5State& st, bool withTrace, uint8_t mode) {
  char t[80];
  DecodeYmpKind_14(st, t);
  Text(756, t);
  DecodeClampMode_15(st, withTrace, mode, t);
  Text(759, t);
  SetPipetteTitle(st);
  Real(762, GetHold_29(st));
  // The gain is stored scaled by 1e12, and this scales it back for the " V/pA" row.
  Real(765, st.RealCurrentGain * 1e-12);
  Real(768, st.StimScale);
  DecodeFilter1_22(st, t);
  Text(774, t);
  Real(777, GetFilter2_24(st));
  DecodeF2Response_23(st.F2Response, t);
  Text(780, t);
  Real(783, st.StimFilterHz);
  Real(786, st.CFastAmp1 + st.CFastAmp2);
  Real(789, GetCFastTauReal_Y5Panel(st.CFastAmp1, st.CFastAmp2, st.CFastTau));
  Text(843, StrRef::FromC(st.CFastHigh ? "Extended" : "Normal"));
  DecodeCSlowRange_16(st.CSlowRange, t);
  Text(795, t);
  Real(792, st.CSlow);
  // The series resistance is the reciprocal of the conductance. A zero or negative GSeries shows 0
  // instead of dividing.
  Real(798, st.GSeries > 0 ? 1.0 / st.GSeries : 0.0);
  // The second C-slow rows read 0 when the state has no second C-slow.
  Real(864, st.HasCSlow2 ? st.CSlow2 : 0.0);
  Real(867, st.HasCSlow2 ? st.RSeries2 : 0.0);
  // The fraction becomes a percentage, e.g. 0.7 shows as 70.
  Real(801, st.RsFraction * 100.0);
  Real(804, st.RsTau);
  Real(807, st.GLeak);
  Real(810, st.VLiquidJunction);
  Real(813, st.VpOffset);
  DecodeCCGain_17(st.CCGain, t);
  Text(816, t);
  DecodeCCTrackTau_18(st.CCTrackTau, t);
  Text(819, t);
  Real(822, st.CCTrackVHold);
  Text(825, StrRef::FromC(st.CCSpeed ? "CC-fast" : "CC-slow"));
  Text(831, StrRef::FromC(Status(st.AutoCFastStatus)));
  Text(834, StrRef::FromC(Status(st.AutoCSlowStatus)));
  DecodeVmonScale_25(st, t);
  Text(837, t);
  DecodeStimScale_26(st, t);
  Text(861, t);
  Text(846, StrRef::FromC(st.BathSense ? "3" : "2"));
  char date[17] = {};
  std::memcpy(date, st.CalibDate, 16);
  // The 16-byte date need not end in a NUL. An empty one shows "n.a.".
  Text(840, date[0] != '\0' ? StrRef::FromC(date) : StrRef("n.a."));
  DecodeSerialNo_11(st, t);
  Text(858, t);
}

void FillLockIn(const LockInSeriesParams& lockIn) {
  char t[32];
  Real(771, lockIn.values[0]);
  Real(855, lockIn.values[1]);
  DecodeLockInMode_27(lockIn.bytes[0], t);
  Text(852, t);
  DecodeLockInCal_28(lockIn.bytes[1], t);
  Text(849, t);
}

// The two second C-slow rows are left out unless the ShowCSlow2 setting is on, here and in the
// pane layout.
bool Listed(int32_t p) {
  if ((p == 864 || p == 867) && !Settings_Setup.ShowCSlow2) return false;
  return true;
}

void AppendRow(int32_t p, bool number) {
  char t[80];
  if (number)
    DecodeReal_ShowPulsedProcs(p, V(p).real, t);
  else
    FillupAndConcat_ShowPulsedProcs(p, V(p).text, false);
}

// Looks up the row in kRows. Its third field tells whether the row holds a number or a text.
bool IsNumber(int32_t p) { return IsNumberRow_ShowPulsedFill(kRows, p); }

bool DoOutputState_32(const AmplTreeState* entry, const uint8_t* block, bool withTrace, uint8_t mode, bool titles) {
  SpinMouse_ShowPulsed();
  ClearLine_ShowPulsedProcs();
  if (IsYmp16State_31(block)) {
    Y5State st;
    FileToState_Y5StateFile(block, st, false);
    FillRows(st, withTrace, mode);
    // The titles in the order of the values, so that each stands above its own.
    int32_t order[std::size(kListed) + std::size(kLockIn)];
    int32_t count = 0;
    for (int32_t p : kListed)
      if (Listed(p)) order[count++] = p;
    if (entry != nullptr)
      for (int32_t p : kLockIn) order[count++] = p;
    // Titles are written only when the caller asks for them and flag 928 is set.
    WriteTitles_ShowPulsedProcs(order, count, titles && Flag_ShowPulsedBase(928));
    for (int32_t p : kListed) {
      if (!Listed(p)) continue;
      // The auto-compensation rows and the date use listing forms ("AutoCFast-ok", or an empty
      // date) instead of the pane texts "success" and "n.a.".
      if (p == 831 || p == 834) {
        FillupAndConcat_ShowPulsedProcs(p, StrRef::FromC(ListedStatus(p == 831, p == 831 ? st.AutoCFastStatus
                                                                                        : st.AutoCSlowStatus)),
                                        false);
      } else if (p == 840) {
        char date[17] = {};
        std::memcpy(date, st.CalibDate, 16);
        FillupAndConcat_ShowPulsedProcs(p, StrRef::FromC(date), false);
      } else {
        AppendRow(p, IsNumber(p));
      }
    }
  } else {
    char t[80];
    // For another layout the titles cover the whole range 756 to 855 when flag 756 is set. Mode 6
    // is passed when there is no trace.
    if (Flag_ShowPulsedBase(756)) WriteTitlesRange_ShowPulsedProcs(756, 855, titles);
    DecodeAmplKind_12(block, t);
    OtherLayout_ShowPulsedProcs(t, withTrace ? mode : 6, true);
  }
  // Lock-in values are appended for both layouts whenever the state came from the tree.
  if (entry != nullptr) {
    FillLockIn(entry->lockIn);
    for (int32_t p : kLockIn) AppendRow(p, IsNumber(p));
  }
  return WriteStateLine_ShowPulsedProcs();
}

// The present state goes through the stored form, so that it is listed
// exactly as a series recorded now would list it. The caller has set the
// output state.
void ListPresentState() {
  // A zeroed block of the stored size receives the present state. With no tree entry, no lock-in
  // values follow.
  uint8_t block[kBlockSize_Y5StateFile] = {};
  StateToFile_Y5StateFile(State_Y5Types, block);
  DoOutputState_32(nullptr, block, true, State_StimBase.recordingMode, true);
}

}  // namespace

// Only a non-null block with the YMP marker that decodes to mode 0, 1 or 2 counts as this layout.
bool IsYmp16State_31(const uint8_t* block) {
  if (block == nullptr || std::memcmp(block, "YMP", 3) != 0 || !IsYmpState_Y5StateFile(block)) return false;
  Y5State st;
  FileToState_Y5StateFile(block, st, false);
  return st.Mode < 3;
}

void DecodeFilter1_22(const Y5State& st, StrVar text) {
  static constexpr const char* kNames[] = {"Bessel-100kHz", "Bessel-30kHz", "Bessel-10kHz", "HQ-30kHz"};
  if (st.Filter1 == 3 && st.BoardVersion == 'Y')
    Assign_Strings(text, "Bessel-15Hz");
  else
    Assign_Strings(text, StrRef::FromC(st.Filter1 < 4 ? kNames[st.Filter1] : "???"));
}

void DecodeF2Response_23(uint8_t r, StrVar text) {
  static constexpr const char* kNames[] = {"Bessel", "Butterworth", "Bypass", "V_Bessel", "V_Butterworth"};
  Assign_Strings(text, StrRef::FromC(r < 5 ? kNames[r] : "???"));
}

void DecodeCSlowRange_16(uint8_t r, StrVar text) {
  static constexpr const char* kNames[] = {"CSlowOff", "CSlow30", "CSlow100", "CSlow1000"};
  Assign_Strings(text, StrRef::FromC(r < 4 ? kNames[r] : "???"));
}

void DecodeCCGain_17(uint8_t g, StrVar text) {
  static constexpr const char* kNames[] = {"0.1pA/mV", "1.0pA/mV", "10.0pA/mV", "100.0pA/mV"};
  Assign_Strings(text, StrRef::FromC(g < 4 ? kNames[g] : "???"));
}

void DecodeCCTrackTau_18(uint8_t t, StrVar text) {
  static constexpr const char* kNames[] = {"LFVC_Off", "LFVC_1", "LFVC_3", "LFVC_10", "LFVC_30", "LFVC_100"};
  Assign_Strings(text, StrRef::FromC(t < 6 ? kNames[t] : "???"));
}

void DecodeVmonScale_25(const Y5State& st, StrVar text) {
  const bool stim = st.VrefX2, x100 = st.VmonX100;
  // The two switches combine to give 10x, 2x, 100x or 20x, the last when both are set.
  Assign_Strings(text, StrRef::FromC(stim && x100 ? "20x" : stim ? "2x" : x100 ? "100x" : "10x"));
}

void DecodeStimScale_26(const Y5State& st, StrVar text) { Assign_Strings(text, StrRef::FromC(st.VrefX2 ? "5x" : "10x")); }

void DecodeLockInMode_27(uint8_t m, StrVar text) {
  static constexpr const char* kNames[] = {"Off", "Sine+DC", "Piecewise_Linear", "On_Cell", "Basic"};
  Assign_Strings(text, StrRef::FromC(m < 5 ? kNames[m] : "???"));
}

void DecodeLockInCal_28(uint8_t c, StrVar text) {
  static constexpr const char* kNames[] = {"Measured", "Calculated", "Manual"};
  Assign_Strings(text, StrRef::FromC(c < 3 ? kNames[c] : "???"));
}

// The 8-byte serial need not end in a NUL. A board version is appended, e.g. serial "ABC" with
// board 'Y' gives "ABC-Y".
void DecodeSerialNo_11(const Y5State& st, StrVar text) {
  char serial[9] = {};
  std::memcpy(serial, st.SerialNumber, 8);
  if (serial[0] == '\0') {
    Assign_Strings(text, "n.a.");
    return;
  }
  Assign_Strings(text, serial);
  if (st.BoardVersion != '\0') {
    const char letter[2] = {st.BoardVersion, '\0'};
    Concat_Strings(text, "-");
    Concat_Strings(text, letter);
  }
}

void DecodeYmpKind_14(const Y5State& st, StrVar text) {
  GetName_Y5Base(st.AmplKind, text);
  // ActiveBoard is zero-based, so 4 boards with ActiveBoard 1 append "/4-2". A nonzero selector
  // position adds "/n".
  if (st.AmplKind >= 2 && st.Boards > 1) {
    Concat_Strings(text, "/");
    Integer_Decode(st.Boards, text, 0);
    Concat_Strings(text, "-");
    Integer_Decode(st.ActiveBoard + 1, text, 0);
  }
  if (st.SelectorPosition != 0) {
    Concat_Strings(text, "/");
    Integer_Decode(st.SelectorPosition, text, 0);
  }
}

void DecodeClampMode_15(const Y5State& st, bool withTrace, uint8_t mode, StrVar text) {
  // Mode 0 is reported as the test mode whatever the trace's recording mode.
  if (st.Mode == 0) {
    Assign_Strings(text, "Test-Mode");
    return;
  }
  const bool cc = withTrace ? mode == 4 : st.Mode == 2;
  Assign_Strings(text, StrRef::FromC(cc ? "C-Clamp" : "V-Clamp"));
}

double GetHold_29(const Y5State& st) {
  if (st.Mode == 2) return st.CCIHold;
  return st.InvertCurrent ? -st.VHold : st.VHold;
}

double GetFilter2_24(const Y5State& st) {
  // Responses 3 and 4 (V_Bessel, V_Butterworth) filter the V-monitor, so that frequency is shown
  // instead.
  return st.F2Response == 3 || st.F2Response == 4 ? st.VmonFilterFreq : st.F2Frequency;
}

int32_t GetItems_ShowYmp() { return 21; }

// Rows are laid out in two columns. The second column starts at 813 when the second C-slow rows
// are shown, or at 819 otherwise, to balance the two extra rows.
void FillAmplItems_ShowYmp(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  int32_t y = y1;
  FillAmplHead_ShowPulsedFill(x1, y);
  const bool cslow2 = Settings_Setup.ShowCSlow2;
  const int32_t secondColumn = cslow2 ? 813 : 819;
  int32_t x = x1;
  for (const Row& r : kRows) {
    if ((r.position == 864 || r.position == 867) && !cslow2) continue;
    if (r.position == secondColumn) {
      x = x2;
      y = y2 + 4;
    }
    FillAmplRow_ShowPulsedFill(r, x, y);
  }
}

void FillAmplDragItems_ShowYmp() { FillAmplDragItems_ShowPulsedFill(kRows); }

void SetDefaultFlags_ShowYmp() {
  uint8_t* g = FlagGroup_ShowPulsedBase(1);
  // Flag group 1 starts with the listed positions set, including 927.
  for (int32_t p : {927, 756, 759, 762, 765, 777, 786, 792}) g[p] = 1;
}

void EnableItems_ShowYmp(bool enabled) {
  for (int32_t p = 756; p <= 921; p += 3) V(p).enabled = enabled;
  // The lock-in rows stay enabled even when the other amplifier rows are disabled.
  for (int32_t p : kLockIn) V(p).enabled = true;
}

bool AmplTarget_ShowYmp(TreeNode series, TreeNode trace, int32_t level) {
  // The trace chooses the state only at trace level. Otherwise state 1 is shown.
  const bool withTrace = trace != nullptr && level == 4;
  const int32_t number = withTrace ? AsTrace(trace)->amplIndex : 1;
  const Fetched f = GetYmpState_33(series, number);
  if (f.block == nullptr) return false;
  // Lock-in values are filled before the layout is checked, so they appear for other layouts too.
  if (f.entry != nullptr) FillLockIn(f.entry->lockIn);
  const uint8_t mode = trace != nullptr ? AsTrace(trace)->recordingMode : 6;
  if (!IsYmp16State_31(f.block)) {
    char t[80];
    DecodeAmplKind_12(f.block, t);
    OtherLayout_ShowPulsedProcs(t, mode, false);
    return false;
  }
  Y5State st;
  FileToState_Y5StateFile(f.block, st, false);
  // Here the trace's recording mode decides the clamp mode even below trace level.
  FillRows(st, trace != nullptr, mode);
  return true;
}

void DecodeAmplIndex_ShowYmp(TreeNode, TreeNode trace, StrVar text) {
  Assign_Strings(text, "");
  if (trace == nullptr) return;
  const PulsedTrace& t = *AsTrace(trace);
  // The text reads e.g. "NoClip-2". The index suffix is left off when amplIndex is 0.
  Assign_Strings(text, StrRef::FromC((t.dataKind & Clipping_DataKind) != 0 ? "CLIP" : "NoClip"));
  if (t.amplIndex != 0) {
    Concat_Strings(text, "-");
    Integer_Decode(t.amplIndex, text, 0);
  }
}

bool OutputAmplState_ShowYmp(TreeNode series, TreeNode trace, bool titles, bool allStates) {
  if (series == nullptr) return false;
  const PulsedSeries& s = *AsSeries(series);
  TreeNode entry = s.amplStateRef > 0 ? GetSeries_AmplTree(s.amplStateRef) : nullptr;
  const uint8_t mode = trace != nullptr ? AsTrace(trace)->recordingMode : 6;
  // Writes one line per stored state of the series, with titles only on the first. It stops at and
  // reports the first line that fails.
  if (allStates && entry != nullptr) {
    bool ok = true;
    for (int32_t n = 1; n <= Entries_Tree(entry) && ok; ++n) {
      const auto* state = static_cast<const AmplTreeState*>(Get_Tree(entry, n));
      ok = DoOutputState_32(state, state->state.bytes, trace != nullptr, mode, titles && n == 1);
    }
    return ok;
  }
  // Without a tree entry the trace is ignored, so the embedded state 1 is listed with mode 6.
  if (entry == nullptr) trace = nullptr;
  const int32_t number = trace != nullptr ? AsTrace(trace)->amplIndex : 1;
  const Fetched f = GetYmpState_33(series, number);
  if (f.block == nullptr) return false;
  return DoOutputState_32(f.entry, f.block, trace != nullptr, trace != nullptr ? mode : 6, titles);
}

void ListState_ShowYmp() {
  SavedState_ShowPulsedProcs saved;
  // The output state is saved and restored around the listing, so that the present state can be
  // listed without disturbing the caller's output.
  PushState_ShowPulsedProcs(saved);
  ListPresentState();
  PopState_ShowPulsedProcs(saved);
}

void ToClipboard_ShowYmp() { ListToClipboard_ShowPulsed(ListPresentState); }
