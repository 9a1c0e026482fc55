// The I/O Control window's outputs and refresh: DA channels, the digital
// output word, the AD readings and the parameter rows, each redrawn only when
// its value differs from what it last showed.
#include "app/IOControls.h"

#include "app/ControlDialog.h"
#include "app/IOControlsItems.h"
#include "amplifier/AmplParams.h"
#include "amplifier/Amplifier.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "dialog/ModDialog.h"
#include "interface/Digitizer.h"
#include "interface/JVT.h"
#include "interface/JVTBase.h"
#include "tree/RunState.h"

#include <algorithm>
#include <cmath>

namespace iocontrols {

// The DA fields' values in volts, one per channel below DacCount; DoUpdateLimits clamps them to
// ±daRange and Refresh_IOControls rewrites them as present × scale.
double dacVolts[8] = {};
// Contents of the digital output's bits and word fields; GetDigOutState_38 fills both from the
// recorded output state under lowMask.
uint16_t bitsOut = 0;
int32_t wordOut = 0;
// The current-gain field: for run kinds 2 and 3 the gain itself, otherwise its reciprocal, and 0
// when the gain is 0.
double gainField = 0.0;
// The digital words last drawn; -1 lies outside any 16-bit word, so the next refresh redraws both.
int32_t lastShownIn = -1, lastShownOut = -1;
// Output bits 0 to maxDigOutBit; e.g. maxDigOutBit 7 gives (2 << 7) - 1 = 255, and 15 gives 65535.
uint16_t lowMask = 255;
bool singleBitEnabled = true;
uint8_t solAmpl = 0;

bool IsOpen() { return Dialog_IOControls.Open; }
bool AnalysisOnly() { return State_StimBase.analysisOnly || ProgramKind_StimBase == 1; }
bool AmplOnly() { return AmplOnly_StimBase; }
uint8_t RunKind() { return ProgramKind_StimBase; }
// Clamped to 8 and 16, the size of dacVolts and the channel counts the AD loops use.
int32_t DacCount() { return std::clamp<int32_t>(NumberDacChannels_JVTBase, 0, 8); }
int32_t AdcCount() { return std::clamp<int32_t>(NumberAdcChannels_JVTBase, 0, 16); }

// Only an item that exists with a known kind in an open window counts; Redraw relies on this, so
// every redraw does nothing while the window is closed.
bool Defined(int32_t item) {
  return IsOpen() && Dialog_IOControls.Items[item] != nullptr &&
         Dialog_IOControls.Items[item]->Kind != ItemKind::NotKnown;
}

void Redraw(int32_t item) {
  if (Defined(item)) UpdateItem_ModDialog(&Dialog_IOControls, item);
}

// While the dialog's selection mode is 1, refreshes, reads and the DAC action leave the output
// fields and the interface alone.
bool Tracking() { return GetSelectionMode_ModDialog() == 1; }

// Copies the eleven amplifier rows into rows, which must hold at least eleven (callers pass 16).
// The fourth field, a name for run kind 2, is set only for Bandwidth, CellPotential and
// SealResistance, and Refresh_IOControls uses it to pick the rows run kind 2 shows.
int32_t AmplifierRows(ParamRow* rows) {
  SettingsRecord& s = Settings_Setup;
  const ParamRow all[] = {
      {&s.Bandwidth, kBandwidth_IOControls, "Bandwidth", "Bandwidth", true},
      {&s.LockInExtPhase, kLockInExtPhase_IOControls, "LockInExtPhase", nullptr, true},
      {&s.CSlow, kCSlow_IOControls, "CSlow", nullptr, true},
      {&s.RSeries, kRSeries_IOControls, "RSeries", nullptr, true},
      {&s.RsValue, kRsValue_IOControls, "RsValue", nullptr, true},
      {&s.GLeak, kGLeak_IOControls, "GLeak", nullptr, true},
      {&s.CellPotential, kCellPotential_IOControls, "CellPotential", "OCP", true},
      {&s.PipettePressure, kPipettePressure_IOControls, "PipettePressure", nullptr, true},
      {&s.PipetteResistance, kPipetteResistance_IOControls, "PipetteResistance", nullptr, true},
      {&s.SealResistance, kSealResistance_IOControls, "SealResistance", "ElectrodeArea", true},
      {&s.RMSNoise, kRMSNoise_IOControls, "RMSNoise", nullptr, true},
  };
  int32_t n = 0;
  for (const ParamRow& r : all) rows[n++] = r;
  return n;
}

// E.g. a gain of 0.5 shows as 2 outside run kinds 2 and 3.
void ConvertIGain() {
  const double g = Settings_Setup.IGain.value;
  if (RunKind() == 2 || RunKind() == 3) {
    gainField = g;
  } else {
    gainField = g != 0.0 ? 1.0 / g : 0.0;
  }
}

void DoUpdateLimits() {
  lowMask = uint16_t((2u << std::clamp<int32_t>(State_StimBase.maxDigOutBit, 0, 15)) - 1u);
  if (!IsOpen()) return;
  DialogRecord& d = Dialog_IOControls;
  const int32_t h = std::clamp<int32_t>(State_StimBase.maxDigOutBit, 0, 15);
  // Inputs take maxDigInBit + 1 digits in 1..16 and outputs maxDigOutBit + 1; the label row takes
  // the larger when both are shown (8 inputs and 12 outputs give 12), the outputs' count when only
  // they are shown, else the inputs'.
  const int32_t in = std::clamp<int32_t>(State_StimBase.maxDigInBit + 1, 1, 16);
  if (Defined(kDigIn_IOControls)) d.Items[kDigIn_IOControls]->Digits = int16_t(in);
  if (Defined(kDigBitsOut_IOControls)) d.Items[kDigBitsOut_IOControls]->Digits = int16_t(h + 1);
  if (Defined(kDigLabel_IOControls)) {
    const bool both = Settings_Setup.ShowDigIn && Settings_Setup.ShowDigOut;
    int32_t labels = in;
    if (both) labels = std::max(in, h + 1);
    else if (Settings_Setup.ShowDigOut) labels = h + 1;
    d.Items[kDigLabel_IOControls]->Digits = int16_t(labels);
  }
  if (Defined(kDigWordOut_IOControls)) d.Items[kDigWordOut_IOControls]->Max = lowMask;
  const double range = State_StimBase.daRange;
  for (int32_t n = 0; n < DacCount(); ++n) {
    if (!Defined(kDac0_IOControls + n)) continue;
    DialogItem& it = *d.Items[kDac0_IOControls + n];
    it.Min = -range;
    it.Max = range;
    // Stored values are clamped too, so a value outside a narrowed range is not output later.
    dacVolts[n] = std::clamp(dacVolts[n], -range, range);
  }
}

}  // namespace iocontrols

using namespace iocontrols;

// The last digital input word read or reported; the kDigIn item shows it.
uint16_t DigitalIn_IOControls = 0;

namespace {

bool SeriesRunning() { return State_StimBase.acquiring; }

// A channel has to lie below both DacCount and the 8 entries of dacVolts.
bool Present(int32_t channel) { return channel >= 0 && channel < DacCount() && channel < 8; }

void IllegalDac(int32_t channel) {
  WriteString_TermIO(" ## SetDac: illegal DA-channel: ");
  WriteInt_TermIO(channel, 0);
  WriteLine_TermIO(" ## ");
}

// Reports an illegal channel on the terminal; writes to the interface only while
// EnableJVT_Amplifier is set.
void OutputDacValue_59(int32_t channel, double volts) {
  if (!Present(channel)) {
    IllegalDac(channel);
    return;
  }
  if (EnableJVT_Amplifier) SetDacReal_JVT(channel, volts);
}

// Callers store the channel's present value first; copying it into lastShown keeps
// Refresh_IOControls from drawing the same value again.
void UpdateDacItem_58(int32_t channel, double volts) {
  if (!IsOpen() || !Settings_Setup.ShowDacs || !Present(channel)) return;
  dacVolts[channel] = volts;
  Redraw(kDac0_IOControls + channel);
  IO_Digitizer.da[channel].lastShown = IO_Digitizer.da[channel].present;
}

uint16_t Recorded() { return GetDigitalOutState_JVT(); }

void GetDigOutState_38() {
  if (Tracking()) return;
  bitsOut = uint16_t(Recorded() & lowMask);
  wordOut = bitsOut;
}

void ReadDigIn_39() {
  if (SeriesRunning()) {
    WriteAlertLine_TermIO("cannot read the digital-in port during acquisition! ");
    return;
  }
  if (EnableJVT_Amplifier) DigitalIn_IOControls = ReadDigitalIO_JVT();
}

// Only the bits under lowMask come from word; higher bits keep their recorded state, e.g. lowMask
// 0x00FF, recorded 0x1200 and word 0x0134 output 0x1234. The fields are then reread from the
// recorded state and the inputs read again before all three are redrawn.
void DoSetDigs_41(uint16_t word, bool echo) {
  if (SeriesRunning()) {
    WriteAlertLine_TermIO("cannot set the digital outputs during acquisition! ");
    return;
  }
  OutputDigital_Amplifier(uint16_t((word & lowMask) | (Recorded() & ~lowMask)));
  if (!IsOpen()) return;
  GetDigOutState_38();
  if (echo) {
    WriteString_TermIO("digital out:");
    WriteInt_TermIO(wordOut, 6);
    WriteString_TermIO(" - ");
    WriteSet16_TermIO(bitsOut, std::clamp<int32_t>(State_StimBase.maxDigOutBit, 0, 15) + 1);
    WriteLn_TermIO();
  }
  ReadDigIn_39();
  Redraw(kDigIn_IOControls);
  Redraw(kDigBitsOut_IOControls);
  Redraw(kDigWordOut_IOControls);
}

// Shows word as given, without lowMask, and writes nothing to the outputs.
void DoUpdateDigitals_40(uint16_t word) {
  if (!IsOpen()) return;
  bitsOut = word;
  wordOut = word;
  Redraw(kDigBitsOut_IOControls);
  Redraw(kDigWordOut_IOControls);
}

// lastShown moves only after a redraw, so a change skipped while hidden or tracking is drawn at a
// later refresh.
void DoUpdateOne_79(ParamChannelRecord& c, int32_t item) {
  if (!c.shown || c.value == c.lastShown) return;
  if (Tracking()) return;
  Redraw(item);
  c.lastShown = c.value;
}

// True also when either value is NaN.
bool Differs(double value, double shown) { return !(value == shown); }

}  // namespace

// --- item actions (installed by the layout) ---
namespace iocontrols {

// Clears the bits under lowMask; DoSetDigs_41 keeps the higher bits' state.
void ClearDigOut_46() { DoSetDigs_41(0, true); }

// In single-bit mode the bits already set are removed, leaving only newly ticked ones: recorded
// 0x04 with the field at 0x06 writes 0x02.
void SetDigBitsOut_42() {
  uint16_t w = bitsOut;
  if (Settings_Setup.OneDigBit) w = uint16_t(w & ~Recorded());
  DoSetDigs_41(w, true);
}

// While tracking, the word only updates the bits field; in single-bit mode it is cut to its
// highest set bit (11 becomes 8) before it is shown and written.
void SetDigWordOut_44() {
  uint16_t w = uint16_t(wordOut & 0xFFFF);
  if (Tracking()) {
    bitsOut = w;
    Redraw(kDigBitsOut_IOControls);
    return;
  }
  if (Settings_Setup.OneDigBit) {
    w = GetHighestBit_IOControls(w);
    wordOut = w;
    Redraw(kDigWordOut_IOControls);
  }
  DoSetDigs_41(w, true);
}

// With single-bit mode on, reduces the word field to its highest bit and writes only when that
// changes it.
void SetSingleBit_45() {
  if (!Settings_Setup.OneDigBit) return;
  const uint16_t w = uint16_t(wordOut & 0xFFFF);
  const uint16_t high = GetHighestBit_IOControls(w);
  if (high != w) DoSetDigs_41(high, true);
}

void ReadDigInItem() { ReadDigIn_39(); }

// The channel is the active item's offset from kDac0_IOControls. After output, present is stored
// as volts / scale, e.g. 2.0 V at scale 0.5 gives 4.0, and 0 when the scale is 0.
void DoSetDac_62() {
  const int32_t item = GetActiveItem_ModDialog(&Dialog_IOControls);
  if (SeriesRunning()) {
    WriteAlertLine_TermIO("cannot set a DAC during acquisition! ");
    return;
  }
  const int32_t n = item - kDac0_IOControls;
  if (!Present(n)) {
    IllegalDac(n);
    return;
  }
  if (Tracking()) return;
  const double c = dacVolts[n];
  OutputDacValue_59(n, c);
  const double scale = IO_Digitizer.da[n].scale;
  IO_Digitizer.da[n].present = scale != 0.0 ? c / scale : 0.0;
  WriteString_TermIO("DA-");
  WriteInt_TermIO(n, 0);
  WriteString_TermIO(" =");
  WriteRealFixed_TermIO(c, 8, 3);
  WriteLine_TermIO(" V. ");
}

// Quantises a DA field to the interface's step and range before it is drawn.
void DoUpdateDac_48(int32_t channel) {
  // A non-finite result leaves the field as it was.
  if (!Present(channel)) return;
  double v = dacVolts[channel];
  VoltsToDacUnits_JVT(channel, v);
  if (std::isfinite(v)) dacVolts[channel] = v;
}

}  // namespace iocontrols

// Every shown-value mark becomes kForceRedraw_Digitizer and the word marks -1, so the next refresh
// draws each item it compares.
void ClearOld_IOControls() {
  for (DigitizerChannel& c : IO_Digitizer.ad) c.lastShown = kForceRedraw_Digitizer;
  for (DigitizerChannel& c : IO_Digitizer.da) c.lastShown = kForceRedraw_Digitizer;
  SettingsRecord& s = Settings_Setup;
  for (ParamChannelRecord& c : s.AdcTheo) c.lastShown = kForceRedraw_Digitizer;
  for (ParamChannelRecord& c : s.UserParam) c.lastShown = kForceRedraw_Digitizer;
  ParamRow rows[16];
  const int32_t count = AmplifierRows(rows);
  for (int32_t i = 0; i < count; ++i) rows[i].channel->lastShown = kForceRedraw_Digitizer;
  s.Temperature.lastShown = kForceRedraw_Digitizer;
  lastShownIn = lastShownOut = -1;
}

// Redraws only what differs from its lastShown mark, then moves the mark. AD channel n is drawn
// only when bit n of ShowAdcs is set; outputs are skipped while tracking; DA present values are in
// the channel's units and shown as present × scale volts.
void Refresh_IOControls() {
  if (!IsOpen()) return;
  SettingsRecord& s = Settings_Setup;
  if (s.ShowDigIn && int32_t(DigitalIn_IOControls) != lastShownIn) {
    Redraw(kDigIn_IOControls);
    lastShownIn = DigitalIn_IOControls;
  }
  if (s.ShowAdcs != 0) {
    for (int32_t n = 0; n < 16; ++n) UpdateAdc_IOControls(n);
  }
  if (!Tracking()) {
    if (s.ShowDigOut) {
      GetDigOutState_38();
      if (int32_t(bitsOut) != lastShownOut) {
        Redraw(kDigBitsOut_IOControls);
        Redraw(kDigWordOut_IOControls);
        lastShownOut = bitsOut;
      }
    }
    if (s.ShowDacs) {
      for (int32_t n = 0; n < DacCount(); ++n) {
        DigitizerChannel& c = IO_Digitizer.da[n];
        if (!Differs(c.present, c.lastShown)) continue;
        dacVolts[n] = c.present * c.scale;
        Redraw(kDac0_IOControls + n);
        c.lastShown = c.present;
      }
    }
  }
  // Parameter rows are refreshed only in a program that acquires and is not amplifier-only.
  if (!AnalysisOnly() && !AmplOnly()) {
    for (int32_t n = 0; n < 16; ++n) DoUpdateOne_79(s.AdcTheo[n], kAdScale0_IOControls + 2 * n);
    if (RunKind() != 3) DoUpdateOne_79(s.Bandwidth, kBandwidth_IOControls);
    DoUpdateOne_79(s.Temperature, kTemperature_IOControls);
    for (int32_t k = 0; k < kUserParams_Setup; ++k) DoUpdateOne_79(s.UserParam[k], kUser1_IOControls + 2 * k);
    ParamRow rows[16];
    const int32_t count = AmplifierRows(rows);
    for (int32_t i = 0; i < count; ++i) {
      const ParamRow& r = rows[i];
      // Bandwidth is handled above, and only outside run kind 3.
      if (r.item == kBandwidth_IOControls) continue;
      // Run kind 2 shows only the rows with a kind-2 name, kinds 0 and 1 show all, and higher
      // kinds none.
      const bool exists = RunKind() == 2 ? r.nameKind2 != nullptr : RunKind() <= 1;
      if (exists) DoUpdateOne_79(*r.channel, r.item);
    }
    if (!Tracking() && s.IGain.shown && Differs(s.IGain.value, s.IGain.lastShown)) {
      ConvertIGain();
      Redraw(kCurrentGain_IOControls);
      s.IGain.lastShown = s.IGain.value;
    }
  }
}

void UpdateValue_IOControls(int32_t n) {
  // Value fields 0 to 31 only.
  if (n >= 0 && n < 32) Redraw(kValue1_IOControls + n);
}

void UpdateAdc_IOControls(int32_t channel) {
  // ShowAdcs is a bit mask: 0x5 shows channels 0 and 2.
  if (!IsOpen() || channel < 0 || channel > 15 || (Settings_Setup.ShowAdcs & (1u << channel)) == 0) return;
  if (channel >= AdcCount()) return;
  DigitizerChannel& c = IO_Digitizer.ad[channel];
  if (!Differs(AdcVolts_Amplifier[channel], c.lastShown)) return;
  Redraw(kAd0_IOControls + channel);
  c.lastShown = AdcVolts_Amplifier[channel];
}

namespace {
void UpdateRow(ParamChannelRecord& c, int32_t item) {
  if (IsOpen() && !AnalysisOnly() && !AmplOnly()) DoUpdateOne_79(c, item);
}
}  // namespace

void UpdateGain_IOControls() {
  ParamChannelRecord& c = Settings_Setup.IGain;
  // Redraws without comparing with lastShown.
  if (!IsOpen() || Tracking() || !c.shown) return;
  ConvertIGain();
  Redraw(kCurrentGain_IOControls);
  c.lastShown = c.value;
}
void UpdateCSlow_IOControls() { UpdateRow(Settings_Setup.CSlow, kCSlow_IOControls); }
void UpdateRSeries_IOControls() { UpdateRow(Settings_Setup.RSeries, kRSeries_IOControls); }
void UpdateGLeak_IOControls() { UpdateRow(Settings_Setup.GLeak, kGLeak_IOControls); }
void UpdateRsValue_IOControls() { UpdateRow(Settings_Setup.RsValue, kRsValue_IOControls); }
void UpdateBandwidth_IOControls() { UpdateRow(Settings_Setup.Bandwidth, kBandwidth_IOControls); }
void UpdateRpip_IOControls() { UpdateRow(Settings_Setup.PipetteResistance, kPipetteResistance_IOControls); }
void UpdateUsers_IOControls() {
  for (int32_t k = 0; k < kUserParams_Setup; ++k) UpdateRow(Settings_Setup.UserParam[k], kUser1_IOControls + 2 * k);
}
void UpdateElectrodeArea_IOControls() {
  ParamChannelRecord& c = Settings_Setup.SealResistance;
  c.defaultValue = c.value;
  UpdateElectrodeArea_Amplifier();
  UpdateRow(c, kSealResistance_IOControls);
}

namespace {
// The default monitor only refreshes the window from values already stored.
void NoMonitor(double, bool, bool, bool) { Refresh_IOControls(); }
MonitorProc_IOControls monitor = NoMonitor;
}  // namespace

double MonitorLastUpdate_IOControls = 0.0;

// A null procedure restores the default.
void InstallMonitor_IOControls(MonitorProc_IOControls m) { monitor = m != nullptr ? m : NoMonitor; }

void UpdateAll_IOControls(double reference, bool readAdcs, bool showRmemb, bool noZuzev, bool resetTimer) {
  // The timer reset happens even when the rest is skipped for analysis-only programs or refused
  // hardware access.
  if (resetTimer) MonitorLastUpdate_IOControls = 0.0;
  if (AnalysisOnly() || !AllowHardwareAccess_ControlDialog()) return;
  monitor(reference, readAdcs, showRmemb, noZuzev);
}

void UpdateReadings_IOControls() { UpdateAll_IOControls(0.0, true, false, false, true); }

uint16_t LowMask_IOControls() { return lowMask; }

void UpdateLimits_IOControls() {
  if (!IsOpen()) return;
  DoUpdateLimits();
  Update_ModDialog(&Dialog_IOControls);
}

void SetDac_IOControls(int32_t channel, double volts) {
  OutputDacValue_59(channel, volts);
  ScaleAndUpdateDac_IOControls(channel, volts);
}

// With scaled, x is in the channel's units and goes out as x × scale volts (50 at scale 0.1 gives
// 5 V); otherwise x is volts and present becomes x / scale, 0 for a scale of 0.
void SetDacWithScaleOption_IOControls(int32_t channel, double x, bool scaled) {
  if (!Present(channel)) {
    IllegalDac(channel);
    return;
  }
  DigitizerChannel& c = IO_Digitizer.da[channel];
  double volts = x;
  if (scaled) {
    c.present = x;
    volts = x * c.scale;
  } else {
    c.present = c.scale != 0.0 ? x / c.scale : 0.0;
  }
  OutputDacValue_59(channel, volts);
  UpdateDacItem_58(channel, volts);
}

// Stores x as present and shows x × scale while the DA fields are visible.
void ScaleAndUpdateDac_IOControls(int32_t channel, double x) {
  if (!Present(channel)) return;
  DigitizerChannel& c = IO_Digitizer.da[channel];
  c.present = x;
  if (Settings_Setup.ShowDacs) UpdateDacItem_58(channel, x * c.scale);
}

// All present values are zeroed even with the window closed; nothing is written to the interface.
void ResetDacs_IOControls() {
  for (DigitizerChannel& c : IO_Digitizer.da) c.present = 0.0;
  if (!IsOpen() || !Settings_Setup.ShowDacs) return;
  for (int32_t n = 0; n < DacCount(); ++n) UpdateDacItem_58(n, 0.0);
}

void SetDigs_IOControls(uint16_t word) { DoSetDigs_41(word, false); }

// Bits above maxDigOutBit or 15 are ignored; the change starts from the recorded state and goes
// through DoSetDigs_41 without echo.
void SetDig_IOControls(int32_t bit, bool on) {
  if (bit < 0 || bit > std::min<int32_t>(State_StimBase.maxDigOutBit, 15)) return;
  uint16_t w = Recorded();
  if (on) {
    w = uint16_t(w | (1u << bit));
  } else {
    w = uint16_t(w & ~(1u << bit));
  }
  SetDigs_IOControls(w);
}

// Rewrites the recorded state to the outputs and the fields, with no acquisition check.
void ResetDigs_IOControls() {
  const uint16_t w = Recorded();
  OutputDigital_Amplifier(w);
  DoUpdateDigitals_40(w);
}

void UpdateDigitals_IOControls(uint16_t word) {
  // Recorded before it is shown, so DoSetDigs_41 later keeps this word's bits above lowMask.
  DigitalOutState_JVTBase = word;
  DoUpdateDigitals_40(word);
}

void UpdateDigIn_IOControls(uint16_t word) {
  if (!IsOpen()) return;
  DigitalIn_IOControls = word;
  Redraw(kDigIn_IOControls);
}

// When the test trigger bit is ticked in the bits field, flips only its recorded state: cleared
// when TestTrigAmplitude is positive, set otherwise, unless it already is; nothing is written to
// the outputs.
void CheckTriggerBit_IOControls() {
  if (!IsOpen()) return;
  const int32_t bit = Settings_Setup.TestTrigBit;
  if (bit < 0 || bit > 15) return;
  const uint16_t b = uint16_t(1u << bit);
  if ((bitsOut & b) == 0) return;
  uint16_t& recorded = DigitalOutState_JVTBase;
  if (Settings_Setup.TestTrigAmplitude > 0.0) {
    if ((recorded & b) == 0) return;
    recorded = uint16_t(recorded & ~b);
  } else {
    if ((recorded & b) != 0) return;
    recorded = uint16_t(recorded | b);
  }
  GetDigOutState_38();
  Redraw(kDigBitsOut_IOControls);
  Redraw(kDigWordOut_IOControls);
}

void SetDigMode_IOControls(bool enabled) {
  singleBitEnabled = enabled;
  // Disabling also turns single-bit mode off.
  if (!enabled) Settings_Setup.OneDigBit = false;
  if (!IsOpen() || !Settings_Setup.ShowDigOut || !Defined(kDigMode_IOControls)) return;
  DialogItem& it = *Dialog_IOControls.Items[kDigMode_IOControls];
  if (it.Enabled == enabled) return;
  it.Enabled = enabled;
  Redraw(kDigMode_IOControls);
}

// Scans down from bit 15; 0 returns at once, since the loop would otherwise find no bit to stop
// at. E.g. 0x000B gives 0x0008.
uint16_t GetHighestBit_IOControls(uint16_t word) {
  if (word == 0) return 0;
  uint16_t b = 0x8000;
  while ((word & b) == 0) b = uint16_t(b >> 1);
  return b;
}
