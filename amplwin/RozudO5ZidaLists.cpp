// The pop-up lists of the amplifier window and the rules that enable and
// show its controls.
#include "amplifier/Amplifier.h"
#include "amplwin/AmplWinProcs.h"
#include "amplwin/KeloDialog.h"
#include "amplwin/RozudO5Zida.h"
#include "amplwin/RuvadE5Vavu.h"
#include "amplwin/Ymp400Debug.h"
#include "amplwin/Ymp5Debug.h"
#include "amplwin/ZavezEvizA5.h"
#include "base/Strings.h"
#include "dialog/DialogUt.h"
#include "interface/JVTBase.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogUt.h"
#include "settings/Setup.h"
#include "tree/RunState.h"
#include "y5/Y5Select.h"
#include "y5/Y5Types.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>

namespace {

using namespace ampl;

// Every list and enable call in this file works on the shared amplifier-window record.
DialogRecord& D = Dialog_Ymp5Base;

// An item is defined when the table exists and the layout gives it a kind. Callers pass only
// item-enum numbers, which the table is sized for.
bool Defined(int32_t item) { return D.Items != nullptr && D.Items[item]->Kind != ItemKind::NotKnown; }

// Creates the list under its title and appends the entries in the given order. The enable and text
// calls count entries from 1.
void List(int32_t item, std::initializer_list<const char*> entries, const char* title = "") {
  CreateMenuList_ModDialogUt(D, item, StrRef::FromC(title));
  for (const char* e : entries) AddListItem_ModDialogUt(D, item, StrRef::FromC(e));
}

// Only the first 40 characters are kept, so a 50-character test-series name enters the list cut to
// 40.
void Add(int32_t item, const std::string& text) { AddListItem_ModDialogUt(D, item, StrRef(text.substr(0, 40))); }

void EnableEntry(int32_t item, int32_t entry, bool on) { EnableItemInList_ModDialogUt(D, item, entry, on); }

AmplifierKind Kind() { return Kind_Amplifier(); }
bool CurrentClamp() { return State_Amplifier.recordingMode == RecordingMode::CClamp; }
// Tests a single bit of the hardware version word; for example, a word of 0x4800 has both bit 11
// and bit 14 set.
bool HardwareBit(int32_t bit) { return (HardwareVersion_Y5Base >> bit & 1) != 0; }

// Builds the five-entry path list of one rack board; UpdateStimPath and BindBoard set AuxCount to
// the same 5. Without a board state the "?" texts and the name "?" remain. Otherwise the name
// follows StimDac: for board 0 with StimDac 13 the first entry reads "TestDA[2] to Stim-1: OFF".
// StimDac 10 gives "TestDA[1]" only when second-rack boards exist.
void TestDacToStim(int32_t board) {
  const Y5State* state = GetStateAdr_Y5Select(board);
  std::string off = "DA-? to Stim-?: OFF", on = "DA-? to Stim-?: ON", name = "TestDA";
  if (state != nullptr) {
    if (state->StimDac == 10 && SecondRackBoards_Y5Base > 0) name = "TestDA[1]";
    if (state->StimDac == 13) name = "TestDA[2]";
    const std::string stem = name + " to Stim-" + std::to_string(board + 1) + ": ";
    off = stem + "OFF";
    on = stem + "ON";
  } else {
    name = "?";
  }
  const int32_t item = kTestDacToStim1 + board;
  CreateMenuList_ModDialogUt(D, item, "");
  Add(item, off);
  Add(item, on);
  Add(item, "Ext. Stim. Input: ON");
  Add(item, "-");
  Add(item, "AutoCSlow -> " + name);
}

}  // namespace

void CreateMenuLists_RozudO5Zida() {
  const AmplifierKind kind = Kind();
  const bool y5 = kind == AmplifierKind::Ymp5n;
  const bool y400 = kind == AmplifierKind::Ymp400;
  const bool noInterface = State_StimBase.noInterface;
  // Entry 2 is a separator. SetCCTrackTau and UpdateCCTrackTau in VavudUdi5 map this order onto
  // the board's time constants.
  if (y5 || y400)
    List(kLFVCVmembTau, {"Low Freq. VC: Off", "-", "Low Freq. VC: 100", "Low Freq. VC: 30", "Low Freq. VC: 10",
                         "Low Freq. VC: 3", "Low Freq. VC: 1"});
  if (y5) {
    List(kCCGain, {"CC-Gain: 0.1 pA/mV", "CC-Gain: 1.0 pA/mV", "CC-Gain: 10 pA/mV", "CC-Gain: 100 pA/mV"});
    List(kGentleSwitch, {"Gentle CC-Switch: OFF", "Gentle CC-Switch: ON"});
    // Unlike Boards() in VavudUdi5, this loop has no lower clamp: an AmplBoards of 0 builds no
    // path lists.
    if (Rack_ZavezEvizA5())
      for (int32_t b = 0; b < Settings_Setup.AmplBoards && b < 8; ++b) TestDacToStim(b);
  }
  List(kZuzevMode, {"double zuzev", "single zuzev", "ramp"});
  // Outside amplifier-only use, three entries follow: the first test series' name (read up to 32
  // characters even when unterminated), a separator and "Enter Name".
  if (!AmplOnly_StimBase) {
    Add(kZuzevMode, std::string(Settings_Setup.TestSeries[0], strnlen(Settings_Setup.TestSeries[0], 32)));
    Add(kZuzevMode, "-");
    Add(kZuzevMode, "Enter Name");
  }
  List(kZuzevTrace, {"current, i.e. \"InputAdc\"", "voltage", "show both"});
  // The Kelo40 gets no C-slow range, gain or stimulus-filter lists. Its own lists come from
  // CreateMenuLists_KeloDialog further down.
  if (kind != AmplifierKind::Kelo40) {
    List(kCSlowRange, {"    Off", "    30 pF", "  100 pF", "1000 pF"});
    // The list has 19 entries with separators at entries 7 and 14. The YMP5/16 and YMP400 gain a
    // 20th entry.
    List(kGain, {"0.005", "0.010", "0.020", "0.050", "0.1", "0.2", "-", "0.5", "1", "2", "5", "10", "20", "-", "50",
                 "100", "200", "500", "1000"},
         " mV/pA");
    if (y5 || y400) Add(kGain, "2000");
    // Only the YMP400 soft panel can switch the stimulus filter off, which shifts the other two
    // entries down by one.
    if (y400 && noInterface) {
      List(kStimFilter, {"Off", "2 \xB5s", "20 \xB5s"});
    } else {
      List(kStimFilter, {"2 \xB5s", "20 \xB5s"});
    }
  }
  List(kFilter1, {"Bessel 100 kHz", "Bessel 30 kHz", "Bessel 10 kHz"});
  // The fourth entry depends on the reference gain trim. EnableFilter2 tests Filter1 against 3.
  Add(kFilter1, HasRefGainTrim_Y5Panel() ? "Bessel 15 Hz" : "HQ 30 kHz");
  // Counted from 0, this five-entry order is what VavudUdi5 assumes: response 2 is the bypass,
  // which SetFilter2 skips, and 3 and 4 are the V-monitor responses. On older hardware "Bypass" is
  // added only with bit 11, and it then also sits at 2.
  if (HardwareBit(14)) {
    List(kF2Response, {"I_Bessel", "I_Butterworth", "Bypass", "V_Bessel", "V_Butterworth"});
  } else {
    List(kF2Response, {"Bessel", "Butterworth"});
    if (HardwareBit(11)) Add(kF2Response, "Bypass");
  }
  // On the YMP5/16 the list has five entries in the order that kRsModeOfEntry in VavudUdi5
  // translates. The YMP400 lacks the fourth.
  if (!HasRefGainTrim_Y5Panel()) {
    List(kRsMode, {"Off", "100 \xB5s", "10 \xB5s"});
    if (!y400) Add(kRsMode, "5 \xB5s");
    Add(kRsMode, "2 \xB5s");
  }
  List(kVmonX100, {"V-mon * 10", "V-mon * 100"});
  // Nine common bandwidths, then two more for the YMP400 or three for the YMP4.
  if (kind == AmplifierKind::Ymp4 || y400) {
    List(kFilter2, {"100 Hz", "300 Hz", "500 Hz", "700 Hz", "  1 kHz", "  3 kHz", "  5 kHz", "  7 kHz", "10 kHz"});
    if (y400) {
      Add(kFilter2, "30 kHz");
      Add(kFilter2, "100 kHz");
    } else {
      Add(kFilter2, "20 kHz");
      Add(kFilter2, "30 kHz");
      Add(kFilter2, "Full Bandwidth");
    }
  }
  // The soft panel lists clamp and LFVC modes directly. Otherwise C-Clamp becomes a fifth entry,
  // which EnableItems enables as entry 5.
  if (y400 && noInterface) {
    List(kMode, {"VC", "CC", "LFVC 100", "LFVC 30", "LFVC 10", "LFVC 3", "LFVC 1"});
  } else {
    List(kMode, {"In Out", "On Cell", "Out Out", "Whole Cell"});
    if (AllowCCMode_Amplifier()) Add(kMode, "C-Clamp");
  }
  // All 16 inputs are listed here; UpdateY5Menus later relabels them and cuts the list to the
  // interface's channel count.
  CreateMenuList_ModDialogUt(D, kTestAdc, "");
  for (int32_t c = 0; c < 16; ++c) Add(kTestAdc, "AD-" + std::to_string(c));
  // The ADC range lists exist only when ADBoard is 1.
  if (Settings_Setup.ADBoard == 1) {
    List(kAdcRange, {"+/- 10 V", "+/- 5 V", "+/- 2 V", "+/- 1 V"});
    CreateMenuList_ModDialogUt(D, kAdcRangeIndex, "");
    for (int32_t c = 0; c < 8; ++c) Add(kAdcRangeIndex, "AD-" + std::to_string(c));
  }
  List(kElectrMode, {"2 Electrode Mode", "3 Electrode Mode"});
  if (kind == AmplifierKind::Kelo40) CreateMenuLists_KeloDialog();
  CreateWindowSwitch_AmplWinProcs(D, kWindowSwitch);
  CreateMenuLists_Ymp5Debug();
  CreateMenuLists_Ymp400Debug();
}

// Each call first restores the plain "AD-n" texts and enables every entry that is still there,
// then labels the voltage and current inputs. If both inputs name the same channel, "Current" wins
// because it is written last. For example, VoltageIn 2 renames entry 3, and with 8 channels
// entries 16 down to 9 are removed.
void UpdateY5Menus_RozudO5Zida() {
  if (D.Items == nullptr || !Defined(kTestAdc)) return;
  for (int32_t c = 0; c < D.Items[kTestAdc]->EntryCount; ++c) {
    ChangeListText_ModDialogUt(D, kTestAdc, c + 1, StrRef("AD-" + std::to_string(c)));
    EnableEntry(kTestAdc, c + 1, true);
  }
  const SettingsRecord& s = Settings_Setup;
  if (s.VoltageIn >= 0 && s.VoltageIn < 16) ChangeListText_ModDialogUt(D, kTestAdc, s.VoltageIn + 1, "Voltage");
  if (s.CurrentIn >= 0 && s.CurrentIn < 16) ChangeListText_ModDialogUt(D, kTestAdc, s.CurrentIn + 1, "Current");
  // The interface has no inputs beyond its count.
  const int32_t count = std::clamp<int32_t>(NumberAdcChannels_JVTBase, 1, 16);
  // Removal runs from the last entry downwards so that the entry numbers still to be visited stay
  // valid.
  for (int32_t e = D.Items[kTestAdc]->EntryCount; e > count; --e) RemoveItemFromList_ModDialogUt(D, kTestAdc, e);
}

// Numbers outside 1..ItemCount are ignored. A hidden or undefined item always ends up disabled, so
// callers must set visibility before enabling, as EnableItems does for the Rs items.
void EnableItem_RozudO5Zida(int32_t item, bool enabled) {
  if (D.Items == nullptr || item < 1 || item > D.ItemCount) return;
  DialogItem& it = *D.Items[item];
  it.Enabled = enabled && it.Visible && it.Kind != ItemKind::NotKnown;
}

// On the Kelo40 nothing changes, and kinds other than the YMP5/16 only lose the CC gain. On the
// YMP5/16 the gain is disabled in board mode 2. Its entries follow the board's range flags only
// while the item is enabled.
void EnableCCGainAndCCTracking_RozudO5Zida(bool redraw) {
  const AmplifierKind kind = Kind();
  if (kind == AmplifierKind::Kelo40) return;
  const Y5State& s = State_Y5Types;
  if (kind != AmplifierKind::Ymp5n) {
    EnableItem_RozudO5Zida(kCCGain, false);
  } else {
    EnableItem_RozudO5Zida(kCCGain, s.Mode != 2);
    if (Defined(kCCGain) && D.Items[kCCGain]->Enabled) {
      EnableEntry(kCCGain, 1, s.HasCCRange0);
      EnableEntry(kCCGain, 2, s.HasCCRange1);
      EnableEntry(kCCGain, 3, s.HasCCHighGains);
      EnableEntry(kCCGain, 4, s.HasCCHighGains);
    }
    // Entries 2 to 5 are the four Rs time constants in list order, and all four are off at
    // GainRange 2. In current clamp, the gains 2 and 3 disable entries 2 and 3 and leave 4; lower
    // gains do the reverse. For example, CC with CCGain 3 and GainRange 0 leaves entries 4 and 5
    // on.
    if (!HasRefGainTrim_Y5Panel()) {
      const bool notHigh = s.GainRange != 2;
      const bool notCC = !CurrentClamp();
      const bool big = s.CCGain == 2 || s.CCGain == 3;
      EnableEntry(kRsMode, 2, notHigh && (notCC || !big));
      EnableEntry(kRsMode, 3, notHigh && (notCC || !big));
      EnableEntry(kRsMode, 4, notHigh && (notCC || big));
      EnableEntry(kRsMode, 5, notHigh);
    }
  }
  if (redraw) {
    for (int32_t item : {kCCGain, kLFVCVmembTau, kRsMode}) Redraw_RozudO5Zida(item);
  }
}

// Entry 1 (Off) is never touched. The two small ranges need neither CFastHigh nor VrefX2, and the
// 1000 pF range is off at GainRange 2.
void EnableCSlowRanges_RozudO5Zida() {
  const Y5State& s = State_Y5Types;
  const bool small = !s.CFastHigh && !s.VrefX2;
  EnableEntry(kCSlowRange, 2, small);
  EnableEntry(kCSlowRange, 3, small);
  EnableEntry(kCSlowRange, 4, s.GainRange != 2);
}

// Only the YMP5/16's open window is affected. Responses 0 and 1 allow the field unless Filter1 is
// 3, response 2 never allows it, and 3 or above always does. The field stays off whenever ShownAdc
// is −3.
void EnableFilter2_RozudO5Zida(bool redraw) {
  if (!Open_RozudO5Zida() || Kind() != AmplifierKind::Ymp5n) return;
  const Y5State& s = State_Y5Types;
  bool allowed = true;
  if (s.F2Response < 2) allowed = s.Filter1 != 3;
  if (s.F2Response == 2) allowed = false;
  EnableItem_RozudO5Zida(kFilter2, allowed && BoardState_Y5Base.ShownAdc != -3);
  if (redraw) Redraw_RozudO5Zida(kFilter2);
}

void EnableItems_RozudO5Zida() {
  // The mode is brought in line before the open test, so it is set even while the window is
  // closed.
  if (static_cast<int32_t>(State_Amplifier.recordingMode) != ConfiguredMode_AmplWinProcs)
    SetMode_AmplProcs(static_cast<int32_t>(State_Amplifier.recordingMode));
  if (!Open_RozudO5Zida()) return;
  const AmplifierKind kind = Kind();
  if (kind == AmplifierKind::Kelo40) return;
  const bool y5 = kind == AmplifierKind::Ymp5n;
  const bool y400 = kind == AmplifierKind::Ymp400;
  const bool notCC = !CurrentClamp();
  const Y5State& s = State_Y5Types;
  bool ccSpeed = kind == AmplifierKind::Ymp4;
  bool stimFilterOK = true;
  if (y5) {
    ccSpeed = AmplKind_Y5Base == 2 && s.HasCCFast;
    stimFilterOK = notCC;
    // Visibility is set before EnableItem so that the hidden Rs items end up disabled.
    if (!HasRefGainTrim_Y5Panel()) {
      for (int32_t item : {kRsOff, kRsPrediction, kRsPredictOn})
        if (Defined(item)) D.Items[item]->Visible = notCC;
      EnableItem_RozudO5Zida(kRsPrediction, s.RsPredOn);
    }
    EnableCCGainAndCCTracking_RozudO5Zida(false);
    EnableCSlowRanges_RozudO5Zida();
    EnableFilter2_RozudO5Zida(false);
  }
  // Set true only for the YMP5/16, so y5on below equals y5 and comp is true only in the YMP5/16's
  // non-current-clamp modes.
  Ymp5Enabled_RuvadE5Vavu = y5;
  const bool comp = y5 && notCC;
  UpdateY5Menus_RozudO5Zida();
  // The drag limits are refilled on every call, which follows changes of kind and trim.
  FillY5DragFields_RozudO5Zida();
  EnableEntry(kMode, 5, !y5 || AllowCCMode_Amplifier());
  EnableEntry(kElectrMode, 2, Settings_Setup.Elec3Mode);
  const bool y5on = Ymp5Enabled_RuvadE5Vavu;
  // Each item gets enabled or disabled by its rule in a single pass through EnableItem, so hidden
  // or undefined items stay off whatever the rule says.
  const struct {
    int32_t item;
    bool on;
  } rules[] = {
      {kSearchMode, notCC},      {kFilter1, comp},          {kAutoGLeak, comp},        {kTrackGLeak, comp},
      {kGLeak, y5on},            {kAutoCFast, notCC},       {kAutoCSlow, notCC},       {kCSlow, y5on || y400},
      {kCSlowAndRSeries, y5on || y400}, {kCSlowRange, y5on || y400}, {kCSlow2, notCC}, {kRSeries2, y5on},
      {kGetCSlow2, notCC},       {kSubtractCSlow2, notCC},  {kCapTrack, comp},         {kCFastError, comp},
      {kCSlowError, comp},       {kAutoRsComp, notCC},      {kLFVCVmembTau, y5on || y400}, {kExtScale, y5on},
      {kReset, y5on || y400},    {kStimFilter, stimFilterOK}, {kAutoZero, notCC},
  };
  for (const auto& r : rules) EnableItem_RozudO5Zida(r.item, r.on);
  // The readouts are always enabled, but boards hidden by BindBoard stay disabled through the
  // visibility test.
  for (int32_t item : {kIpip1, kVmon1, kRmemb1}) EnableItem_RozudO5Zida(item, true);
  // The YMP4 always has the CC speed; the YMP5/16 has it only when AmplKind_Y5Base is 2 and the
  // board has a fast CC.
  EnableItem_RozudO5Zida(kCCSpeed, ccSpeed);
  if ((y5 && !HasRefGainTrim_Y5Panel()) || y400)
    if (Defined(kRsCompH)) Assign_Strings(D.Items[kRsCompH]->Text, StrRef::FromC(notCC ? "Rs Comp" : "Bridge"));
  // This item is enabled directly, bypassing EnableItem's visibility test. It is on in On Cell, or
  // in any mode when ZapOnCellOnly is off.
  if (Defined(kZap))
    D.Items[kZap]->Enabled = State_Amplifier.recordingMode == RecordingMode::OnCell || !Settings_Setup.ZapOnCellOnly;
  // The soft panel shows the holding current under its own title: the
  // potential's title does not turn with the mode.
  if (SoftPanel_RozudO5Zida() && Defined(kVHoldH)) Assign_Strings(D.Items[kVHoldH]->Text, "V-membrane");
  ActivateGainMenu_AmplWinProcs();
  Update_ModDialog(&D);
}
