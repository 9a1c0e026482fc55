/*
 * Builds the YMP5/16 service pane inside the shared dialog record and binds each item to board
 * state in Scale_Y5Scale, SwitchState_Y5Set and State_Y5Types. Each action sends the changed value
 * through Y5Set or Y5Panel and then flushes the VexaBoards command cache, so the board holds what
 * the pane shows. The DAC rows have no fixed value: FillPointers aims them at the block of the
 * present gain range and current-clamp gain, and UpdateItems_Ymp5Debug must run after either
 * changes. The offset trim drives a LinSearch over the current-clamp offset DAC, measuring through
 * an installed hook or by sampling the board.
 */
#include "amplwin/Ymp5Debug.h"

#include "amplifier/AmplGain.h"
#include "amplifier/AmplProcs.h"
#include "amplifier/Amplifier.h"
#include "amplwin/AmplWinProcs.h"
#include "amplwin/RozudO5Zida.h"
#include "amplwin/RuvadE5Vavu.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogUt.h"
#include "interface/Digitizer.h"
#include "interface/VexaBoards.h"
#include "numerics/LinSearch.h"
#include "settings/TellTaleFile.h"
#include "tree/RunState.h"
#include "y5/Y5Auto.h"
#include "y5/Y5Panel.h"
#include "y5/Y5Scale.h"
#include "y5/Y5Set.h"
#include "y5/Y5Types.h"

#include <cstring>
#include <string>

// Set only by Initialize_Ymp5Debug; every public call but InitModule tests it first.
bool DebugOn_Ymp5Debug = false;
// Written at the end of each CCStimDacOffset run with the passes it used.
int32_t TrimPasses_Ymp5Debug = 0;

namespace {

using K = ItemKind;
using VT = ItemValueType;

DialogRecord& W = Dialog_Ymp5Base;

// A DAC row's caption is its value item plus one (kIC12A 273 has its caption at 274), so those
// rows step by two; the checkboxes and lists have no caption item.
enum Item : int32_t {
  kTestMode = 272, kIC12A = 273, kIC12B = 275, kIC7A = 277, kIC7B = 279, kIC8A = 281, kIC8B = 283,
  kIC77B = 285, kIC25B = 287, kIC41B = 289, kIC2c = 291, kIC2d = 292, kIC45c = 293, kRefGain = 294,
  kMuxChannel = 296, kTestDacPath = 297, kF2Source = 298, kDebugWrite = 299, kForceVrefX2 = 300,
  kInitHardware = 301, kListState = 302, kAddress = 303, kAddressH = 304, kSwitch = 305, kSwitchH = 306,
  kCCStimDacOffs = 307,
};

enum Justify : uint8_t { L = 0, C = 1 };

// Values the board holds only as bits or modes, kept here as booleans so that checkboxes can bind
// to them; FillPointers reads them from the board state.
struct Own {
  bool testMode = false, ic2c = false, ic2d = false, ic45c = false;
  int16_t address = 0;
};
Own own;

// Null means MeasureMean samples the board.
double (*trimMeasure)() = nullptr;

bool Exists(int32_t item) { return W.Items != nullptr && W.Items[item]->Kind != K::NotKnown; }

// The arguments are in layout order, with font size, baseline, justification and indent passed to
// FillItemField_ModDialogUt in its own order.
void Define(int32_t item, K kind, const char* name, const char* text, int32_t x, int32_t bottom, int32_t width,
            int32_t height, int32_t size, int32_t base, Justify justify, int32_t indent, bool recorded) {
  FillItemField_ModDialogUt(W, item, kind, StrRef::FromC(name), recorded, StrRef::FromC(text), x, bottom, width,
                            height, indent, base, size, 0, justify, false, 0xFFFF, 0xFFFF, 0xFFFF);
}

// A DAC row: its caption, then the value right of it.
void FillDragItem(int32_t item, const char* name, const char* text, int32_t x, int32_t bottom) {
  // For "Y5_IC12A" the caption item is named "Y5_IC12AH"; it is 177 wide and spans the row, with
  // the 52-wide value field placed inside it at x + 121, 3 pixels higher.
  const std::string caption = std::string(name) + "H";
  Define(item + 1, K::Text, caption.c_str(), text, x, bottom, 177, 19, 10, 15, L, 5, false);
  Define(item, K::Drag, name, "", x + 121, bottom - 3, 52, 14, 12, 11, C, 0, true);
}

// Every action ends here so that no command waits in the cache.
void Flush() { FlushCache_VexaBoards(); }

// The modulo keeps the index in 0..2 whatever GainRange holds: range 4 uses block 1.
Y5ScaleRange& Block() { return Scale_Y5Scale.Range[State_Y5Types.GainRange % 3]; }
// The mask picks one of four entries, one per current-clamp gain.
uint16_t& OffsetEntry() { return Scale_Y5Scale.CCOffsetDac[State_Y5Types.CCGain & 3]; }

// A missing item keeps no pointer.
void Point(int32_t item, void* value) {
  if (Exists(item)) W.Items[item]->ValueRef = value;
}

// The value items show the block of the present gain range and the offset
// of the present current-clamp gain.
void FillPointers() {
  // Must run again after a gain range change, since the pointers aim into a single block.
  Y5ScaleRange& g = Block();
  Point(kIC12A, &g.HFCompDac);
  Point(kIC12B, &g.GainTrimDac);
  Point(kIC7A, &g.TFastDac1);
  Point(kIC7B, &g.TFastDac2);
  Point(kIC8A, &g.TSlowDac1);
  Point(kIC8B, &g.TSlowDac2);
  Point(kIC77B, &OffsetEntry());
  // Bits 0 and 1 of the range switches become the IC2c and IC2d boxes; the other bits are not
  // shown.
  own.ic2c = (g.RangeSwitches & 1) != 0;
  own.ic2d = (g.RangeSwitches & 2) != 0;
  own.ic45c = (SwitchState_Y5Set[38] & 4) != 0;
  // Test mode is mode 0, the mode SetTestMode sets.
  own.testMode = State_Y5Types.Mode == 0;
}

void Redraw(int32_t item) { Redraw_RozudO5Zida(item); }

// Switching on sets mode 0 and redraws the whole dialog, since other items depend on the mode;
// switching off hands the mode back to ActivateMode_AmplProcs.
void SetTestMode() {
  if (own.testMode) {
    SetMode_Y5Panel(0);
    Flush();
    Update_ModDialog(&W);
  } else {
    ActivateMode_AmplProcs();
  }
}

void InitHardware() {
  InitHardware_Y5Set();
  Flush();
  // The whole dialog is updated because a new hardware start can change every value it shows.
  Update_ModDialog(&W);
}

void SetIC12A() {
  HFCompDac_Y5Set(Block().HFCompDac);
  Flush();
}

void SetIC12B() {
  GainTrimDac_Y5Set(Block().GainTrimDac);
  Flush();
}

// Both rows share this action: the two DACs are always sent as a pair, the second before the first
// in the call's order.
void SetIC7() {
  TFastDacs_Y5Set(Block().TFastDac2, Block().TFastDac1);
  Flush();
}

void SetIC8() {
  TSlowDacs_Y5Set(Block().TSlowDac2, Block().TSlowDac1);
  Flush();
}

// The offset and the reference gain go out at once like every other row:
// a value shown but still waiting in the command cache would not be the
// board's.
void SetIC77B() {
  CCOffsetDac_Y5Set(OffsetEntry());
  Flush();
}

void SetRefGainTrim() {
  SetRefGainTrim_Y5Panel(State_Y5Types.RefGainTrimOn, Scale_Y5Scale.RefGainTrimDac);
  Flush();
}

void SetIC25B() {
  CSlowFractionDac_Y5Set(SwitchState_Y5Set[7]);
  Flush();
}

void SetIC41B() {
  RsCompDac_Y5Set(Scale_Y5Scale.RsCompLin.DacValue);
  Flush();
}

void SetIC2cd() {
  Y5ScaleRange& g = Block();
  // Only the low two bits change. For example, RangeSwitches 0x0C with IC2c on and IC2d off
  // becomes 0x0D.
  g.RangeSwitches = static_cast<uint16_t>((g.RangeSwitches & ~3U) | (own.ic2c ? 1U : 0U) | (own.ic2d ? 2U : 0U));
  TRangeSwitches_Y5Set(g.RangeSwitches);
  Flush();
}

// The shadow is set first and then the whole register 38 goes out with it.
void SetIC45c() {
  Set1Switch_Y5Set(38, 2, own.ic45c);
  SendSwitchValue_Y5Set(38);
  Flush();
}

void SetMuxChannel() {
  // The channel goes to the board at every step, even during a drag, so the signal follows the
  // list at once.
  SetMux_Y5Panel(State_Y5Types.Mux);
  Flush();
  // The gain values and the ADC scaling are redone only once the choice is final.
  if (GetSelectionMode_ModDialog() == kSelectionChoosing) return;
  UpdateAdcAndDacValues_AmplGain();
  SetMuxChannelScaling_Ymp5Debug();
}

void SetTestDacPath() {
  SetTestDacPath_Y5Panel(State_Y5Types.TestDacPath);
  Flush();
}

void SetF2Source() {
  SetF2Source_Y5Panel(State_Y5Types.F2Source);
  Flush();
}

void SetSwitchAddress() {
  // An address outside 0..47 shows register 0: 50 shows register 0.
  const int32_t r = own.address >= 0 && own.address < 48 ? own.address : 0;
  Point(kSwitch, &SwitchState_Y5Set[r]);
  Redraw(kSwitch);
}

// Each register kind takes only its width: the value is held to it before
// it is sent, and the shadow keeps what was sent.
void SendSwitch() {
  // Nothing is sent during a drag; only the final value is held to the register's width and sent.
  if (GetSelectionMode_ModDialog() == kSelectionChoosing) return;
  const int32_t r = own.address;
  uint16_t& value = SwitchState_Y5Set[r >= 0 && r < 48 ? r : 0];
  // Kind 0 is held to 255, kind 1 to 4095 and kind 2 to 15. For example, 300 typed into a kind-0
  // register is stored and sent as 255.
  switch (IC_Kind_Y5Set(r)) {
    case 0:
      if (value > 255) value = 255;
      SendDAC8_Y5Set(r, value);
      break;
    case 1:
      if (value > 4095) value = 4095;
      SendDAC12_Y5Set(r, value);
      break;
    case 2:
      if (value > 15) value = 15;
      SendSwitchValue_Y5Set(r);
      break;
    case 3:
      // A free address raises the alert but its value is still sent.
      WriteAlertLine_TermIO("free address");
      SendSwitchValue_Y5Set(r);
      break;
    default:
      // An unknown kind only raises the alert and sends nothing.
      WriteAlertLine_TermIO("unknown IC address");
      break;
  }
  Flush();
  // The redraw shows the value as held to the register's width.
  Redraw(kSwitch);
}

// Without a hook it waits 0.1 s and then samples the current monitor's ADC.
double MeasureMean() {
  if (trimMeasure != nullptr) return trimMeasure();
  Wait_VexaBoards(0.1);
  return Sample_Y5Auto(State_Y5Types.ImonAdc, 388, false);
}

void WriteOffset(const char* lead, int32_t v) {
  WriteString_TermIO(StrRef::FromC(lead));
  WriteInt_TermIO(v, 6);
  WriteString_TermIO(" = ");
  // Each DAC step is 0.15 mV from the middle code 2048: 2048 prints 0.0 mV and 2148 prints 15.0
  // mV.
  WriteRealFixed_TermIO((v - 2048) * 0.15, 10, 1);
  WriteLine_TermIO(" mV");
}

// The offset DAC that puts the current-clamp monitor's mean at 0, by a
// bracketing search of at most 26 passes.
void CCStimDacOffset() {
  // Labels indexed by the same two-bit gain as OffsetEntry.
  static const char* const kGains[4] = {"CC1pA", "CC10pA", "CC100pA", "CC1000pA"};
  const int32_t k = State_Y5Types.CCGain & 3;
  Flush_TermIO();
  WriteLine_TermIO(StrRef::FromC(kGains[k]));
  LinSearchRecord search;
  // The search covers DAC codes 0 up to just above 4095, the same upper bound as the 12-bit rows'
  // drag fields.
  Init_LinSearch(0, 4095.000000000001, 256, 16, 256, search);
  // The search starts from the offset stored for this gain.
  double d = Scale_Y5Scale.CCOffsetDac[k];
  WriteOffset("                  ", static_cast<int32_t>(d));
  double mean = 0;
  int32_t passes = 0;
  // Each pass sends the code, flushes, measures, and lets the search choose the next code from the
  // mean; the loop ends when the search is done or after 26 passes.
  while (passes < 26) {
    // The code sent is the search's value truncated to a whole number.
    const uint16_t v = static_cast<uint16_t>(d);
    CCOffsetDac_Y5Set(v);
    Flush();
    mean = MeasureMean();
    ++passes;
    Next_LinSearch(d, mean, search);
    WriteString_TermIO("   ");
    WriteInt_TermIO(v, 6);
    WriteLn_TermIO();
    if (search.done) break;
  }
  TrimPasses_Ymp5Debug = passes;
  WriteString_TermIO("Mean: ");
  // The mean is in volts and is printed in millivolts.
  WriteRealFixed_TermIO(mean * 1000, 10, 3);
  WriteLine_TermIO(" mV");
  // The last code the search gave is sent again and stored for this gain, so that the scale table
  // holds what the board now uses; UpdateItems then redraws the row.
  const uint16_t v = static_cast<uint16_t>(d);
  CCOffsetDac_Y5Set(v);
  Flush();
  WriteString_TermIO("iterations: ");
  WriteInt_TermIO(passes, 2);
  WriteOffset(" -> ", v);
  Scale_Y5Scale.CCOffsetDac[k] = v;
  UpdateItems_Ymp5Debug();
}

// A missing item is skipped. The value type is set only for items bound to a value; the DAC rows
// bind with none and get their pointers from FillPointers.
void Bind(int32_t item, void* value, VT type, Proc_ModDialog action) {
  if (!Exists(item)) return;
  FillProcField_ModDialogUt(W, item, value, action, nullptr);
  if (value != nullptr) W.Items[item]->ValueType = type;
  W.Items[item]->Executable = true;
}

// A whole-number drag field from 0 up to `upper`.
void Number(int32_t item, int32_t width, double upper) {
  FillDragField_ModDialogUt(W, item, "", 0, VT::Int16, width, 0, 1, 0, upper, 1, true, 0);
}

}  // namespace

void InitModule_Ymp5Debug() { DebugOn_Ymp5Debug = false; }

void Initialize_Ymp5Debug() {
  // Cleared on every call, in the audited mode as well, before the flag is decided.
  DebugWrite_Y5Set = false;
  if (State_StimBase.glp) return;
  DebugOn_Ymp5Debug = Kind_Amplifier() == AmplifierKind::Ymp5n &&
                      (WriteAllDialogs_ModDialog || Exists_TellTaleFile(StrRef("Y5Debug.On")));
}

// The window adds this width only while the pane is on.
int32_t DebugWidth_Ymp5Debug() { return DebugOn_Ymp5Debug ? 210 : 0; }

void FillDialog_Ymp5Debug(int32_t x, int32_t& y) {
  if (!DebugOn_Ymp5Debug) return;
  const int32_t y0 = y;
  // Buttons and switches stand in two columns at x and x + 90, in rows 18 apart; the ten DAC rows
  // follow from y0 + 60, 19 apart, so the last one ends at y0 + 231, above the checkboxes at y0 +
  // 247.
  Define(kTestMode, K::Switch, "Y5_TestMode", "Test Mode", x, y0, 85, 16, 10, 12, C, 0, true);
  Define(kDebugWrite, K::Switch, "Y5_DebugWrite", "Debug Write", x + 90, y0, 85, 16, 10, 12, C, 0, true);
  Define(kCCStimDacOffs, K::Button, "Y5_CCStimDacOffs", "CCStimDacOffset", x, y0 + 18, 85, 16, 10, 12, C, 0, true);
  Define(kForceVrefX2, K::Switch, "Y5_ForceVrefX2", "Force VrefX2", x + 90, y0 + 18, 85, 16, 10, 12, C, 0, true);
  Define(kInitHardware, K::Button, "Y5_InitHardware", "Init Hardware", x, y0 + 36, 85, 16, 10, 12, C, 0, true);
  Define(kListState, K::Button, "Y5_ListState", "List State", x + 90, y0 + 36, 85, 16, 10, 12, C, 0, true);
  static const struct {
    int32_t item;
    const char* name;
    const char* text;
  } kRows[] = {
      {kIC12A, "Y5_IC12A", "IC12A - HFCompDac"},    {kIC12B, "Y5_IC12B", "IC12B - GainTrimDac"},
      {kIC7A, "Y5_IC7A", "IC7A - FastFeedback"},    {kIC7B, "Y5_IC7B", "IC7B - FastSeries"},
      {kIC8A, "Y5_IC8A", "IC8A - SlowFeedback"},    {kIC8B, "Y5_IC8B", "IC8B - SlowSeries"},
      {kIC77B, "Y5_IC77B", "IC77B - CCOffsetDac"},  {kIC25B, "Y5_IC25B", "IC25B - CSlowFracDac"},
      {kIC41B, "Y5_IC41B", "IC41B - RsCompDac"},    {kRefGain, "Y5_RefGain", "RefGainTrimDac"},
  };
  int32_t row = y0 + 60;
  for (const auto& r : kRows) {
    FillDragItem(r.item, r.name, r.text, x, row);
    row += 19;
  }
  Define(kIC2c, K::CheckBox, "Y5_IC2c", "IC2c", x, y0 + 247, 56, 14, 10, 11, L, 3, true);
  Define(kIC2d, K::CheckBox, "Y5_IC2d", "IC2d", x + 59, y0 + 247, 56, 14, 10, 11, L, 3, true);
  Define(kIC45c, K::CheckBox, "Y5_IC45c", "IC45c", x + 118, y0 + 247, 56, 14, 10, 11, L, 3, true);
  Define(kAddress, K::Drag, "Y5_Address", "", x + 104, y0 + 264, 45, 13, 12, 11, C, 0, true);
  Define(kAddressH, K::Text, "Y5_AddressH", "Switch Address", x, y0 + 267, 153, 18, 12, 13, L, 3, false);
  Define(kSwitch, K::Drag, "Y5_Switch", "", x + 104, y0 + 282, 45, 13, 12, 11, C, 0, true);
  Define(kSwitchH, K::Text, "Y5_SwitchH", "Switch State", x, y0 + 285, 153, 18, 12, 13, L, 3, false);
  Define(kMuxChannel, K::List, "Y5_MuxChannel", "", x, y0 + 301, 120, 14, 10, 11, C, 0, true);
  Define(kTestDacPath, K::List, "Y5_TestDacPath", "", x, y0 + 318, 120, 14, 10, 11, C, 0, true);
  Define(kF2Source, K::List, "Y5_F2Source", "", x, y0 + 335, 120, 14, 10, 11, C, 0, true);
  // Leaves y 37 below the last list's bottom edge.
  y = y0 + 372;
}

void CreateMenuLists_Ymp5Debug() {
  if (!DebugOn_Ymp5Debug) return;
  auto list = [](int32_t item, std::initializer_list<const char*> entries) {
    CreateMenuList_ModDialogUt(W, item, "");
    for (const char* e : entries) AddListItem_ModDialogUt(W, item, StrRef::FromC(e));
  };
  // The position in this list is the Mux value; SetMuxChannelScaling leaves Mux 14 alone.
  list(kMuxChannel, {"VREF", "CSEEPROM", "PF10", "CSLOW", "PF1", "GND", "PROBEOUT", "FILTER1", "F2POL1", "CCAMP",
                     "VMON", "STIMBUF", "GSERIES", "TSTDAC", "IMON", "MVPA05"});
  list(kTestDacPath, {"TestDA Off", "TestDA ProbeOut", "TestDA OutAmp", "TestDA StimIn", "TestDA TestInt"});
  list(kF2Source, {"F2 from IMon", "F2 from Mux", "F2 from VMon"});
}

void FillProcFields_Ymp5Debug() {
  if (!DebugOn_Ymp5Debug) return;
  Y5State& y = State_Y5Types;
  // The pane's own values are reset and then filled from the board by FillPointers at the end.
  own = Own{};
  Bind(kTestMode, &own.testMode, VT::Boolean, SetTestMode);
  Bind(kDebugWrite, &DebugWrite_Y5Set, VT::Boolean, UpdateItems_Ymp5Debug);
  Bind(kForceVrefX2, &ForceVrefX2_Y5Base, VT::Boolean, nullptr);
  // Buttons carry no value, so their value type is never applied.
  Bind(kInitHardware, nullptr, VT::Double, InitHardware);
  Bind(kListState, nullptr, VT::Double, ListState_Ymp5Debug);
  Bind(kCCStimDacOffs, nullptr, VT::Double, CCStimDacOffset);
  Bind(kIC12A, nullptr, VT::Int16, SetIC12A);
  Bind(kIC12B, nullptr, VT::Int16, SetIC12B);
  Bind(kIC7A, nullptr, VT::Int16, SetIC7);
  Bind(kIC7B, nullptr, VT::Int16, SetIC7);
  Bind(kIC8A, nullptr, VT::Int16, SetIC8);
  Bind(kIC8B, nullptr, VT::Int16, SetIC8);
  Bind(kIC77B, nullptr, VT::Int16, SetIC77B);
  // Bound directly to switch register 7, the register SetIC25B sends.
  Bind(kIC25B, &SwitchState_Y5Set[7], VT::Int16, SetIC25B);
  Bind(kIC41B, &Scale_Y5Scale.RsCompLin.DacValue, VT::Int16, SetIC41B);
  Bind(kRefGain, &Scale_Y5Scale.RefGainTrimDac, VT::Int16, SetRefGainTrim);
  Bind(kIC2c, &own.ic2c, VT::Boolean, SetIC2cd);
  Bind(kIC2d, &own.ic2d, VT::Boolean, SetIC2cd);
  Bind(kIC45c, &own.ic45c, VT::Boolean, SetIC45c);
  Bind(kMuxChannel, &y.Mux, VT::Byte, SetMuxChannel);
  Bind(kTestDacPath, &y.TestDacPath, VT::Byte, SetTestDacPath);
  Bind(kF2Source, &y.F2Source, VT::Byte, SetF2Source);
  Bind(kAddress, &own.address, VT::Int16, SetSwitchAddress);
  // Starts on register 0, which matches the address just reset to 0; SetSwitchAddress re-aims it.
  Bind(kSwitch, &SwitchState_Y5Set[0], VT::Int16, SendSwitch);
  // The 8-bit rows reach 255; the 12-bit rows and the raw register field reach 4095.
  for (int32_t item : {kIC7A, kIC7B, kIC8A, kIC8B, kIC25B}) Number(item, 5, 255);
  for (int32_t item : {kIC12A, kIC12B, kIC77B, kIC41B, kRefGain, kSwitch}) Number(item, 5, 4095.000000000001);
  // 47 is the last of the 48 switch registers.
  Number(kAddress, 4, 47);
  FillPointers();
  // The trim can be run only in mode 2.
  if (Exists(kCCStimDacOffs)) W.Items[kCCStimDacOffs]->Executable = y.Mode == 2;
}

void UpdateItems_Ymp5Debug() {
  if (!DebugOn_Ymp5Debug || W.Items == nullptr) return;
  FillPointers();
  if (Exists(kCCStimDacOffs)) W.Items[kCCStimDacOffs]->Executable = State_Y5Types.Mode == 2;
  // The lists and switches are not redrawn here; these items are the ones whose values follow the
  // gain range, the current-clamp gain or the register address.
  for (int32_t item : {kCCStimDacOffs, kIC12A, kIC12B, kIC7A, kIC7B, kIC8A, kIC8B, kIC2c, kIC2d, kIC45c, kIC77B,
                       kIC25B, kIC41B, kRefGain, kAddress, kSwitch})
    Redraw(item);
}

void ListState_Ymp5Debug() {
  if (!DebugOn_Ymp5Debug) return;
  WriteState_Y5Set();
}

void SetMuxChannelScaling_Ymp5Debug() {
  const Y5State& y = State_Y5Types;
  // Mux 14 and an ADC index outside the digitizer's channels leave the channel as it is.
  if (!DebugOn_Ymp5Debug || y.Mux == 14) return;
  if (y.MuxAdc < 0 || y.MuxAdc >= kAdChannels_Digitizer) return;
  DigitizerChannel& ch = IO_Digitizer.ad[y.MuxAdc];
  std::memset(ch.name, 0, sizeof ch.name);
  Assign_Strings(ch.unit, StrRef("V"));
  const double gain = Scale_Y5Scale.MuxAmpGain;
  // With a multiplexer gain of 2 the entry reads 0.5 V per volt of raw input; a zero gain falls
  // back to 1.
  ch.scale = gain != 0 ? 1.0 / gain : 1.0;
}

// Passing null goes back to sampling the board.
void InstallTrimMeasure_Ymp5Debug(double (*mean)()) { trimMeasure = mean; }
