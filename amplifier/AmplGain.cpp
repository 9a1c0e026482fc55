/*
 * Keeps the current-monitor gain in step in three places: the stored reciprocal gain in
 * Settings_Setup.IGain, the window's gain item GainItem_AmplGain (a list entry or a number in
 * V/A), and the live scales of the digitizer's current, voltage and holding channels. A change in
 * the item goes through Set_AmplGain into the stored gain, for some kinds into the current input's
 * configured factor, and then through UpdateAdcAndDacValues_AmplGain into IO_Digitizer.
 * Update_AmplGain carries the stored gain back into the item. The Ymp5n and Kelo40 kinds hand both
 * directions to installed hooks, every item procedure waits for the item's built flag, and
 * AdaptRange_Amplifier steps those kinds' gain to hold a signal between 20 % and 80 % of the AD
 * range.
 */
#include "amplifier/AmplGain.h"

#include "amplifier/AmplProcs.h"
#include "amplifier/Amplifier.h"
#include "amplifier/Lookups.h"
#include "amplifier/Ymp4.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "interface/Digitizer.h"
#include "interface/JVTBase.h"
#include "settings/Setup.h"
#include "tree/RunState.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

AmplGainItem GainItem_AmplGain;

namespace {

// Null until a driver installs one; UpdateAdcAndDacValues_AmplGain then falls through to the
// generic scaling even for the driver kinds.
DriverScaling_AmplGain driverScaling = nullptr;
GainHooks_AmplGain gainHooks;

// V/A of each entry; 0 marks a separator.
constexpr double kGains[kGainEntries_AmplGain] = {5e6,  1e7,  2e7,  5e7,  1e8,  2e8,  0.0,  5e8,  1e9,   2e9,
                                                  5e9,  1e10, 2e10, 0.0,  5e10, 1e11, 2e11, 5e11, 1e12, 2e12};

// Source codes of this value and above count as a gain set in the window; codes below it come from
// a telegraph input.
constexpr uint8_t kEnteredByUser = 16;

bool ValidDa(int32_t c) { return c >= 0 && c < kDaChannels_Digitizer; }

}  // namespace

bool ValidAd_AmplGain(int32_t c) { return c >= 0 && c < kAdChannels_Digitizer; }

void SetLive_AmplGain(DigitizerChannel& ch, StrRef name, StrRef unit, double scale, double offset) {
  Assign_Strings(ch.name, name);
  Assign_Strings(ch.unit, unit);
  ch.scale = scale;
  ch.offset = offset;
}

int32_t GainToEnum_AmplGain(double amperesPerVolt) {
  const double g = amperesPerVolt != 0.0 ? 1.0 / amperesPerVolt : 0.0;
  for (int32_t i = 0; i < kGainEntries_AmplGain - 1; ++i) {
    // Separators (0.0) are skipped, and each entry accepts gains up to 10 % above its own value.
    // For example 1e-9 A/V gives g = 1e9, which first passes at entry 8 (1e9 x 1.1). A zero
    // argument gives g = 0, so entry 0 is returned.
    if (kGains[i] != 0.0 && g <= 1.1 * kGains[i]) return i;
  }
  // Gains above 1.1 x 2e11 all land on the last entry, 2e12, which the loop never tests.
  return kGainEntries_AmplGain - 1;
}

double EnumToGain_AmplGain(int32_t index) {
  // The last entry falls into this branch too, and 1 / 2e12 is its own value. A separator or an
  // out-of-range index gives the same highest gain.
  if (index < 0 || index >= kGainEntries_AmplGain - 1 || kGains[index] == 0.0) return 1.0 / 2e12;
  return 1.0 / kGains[index];
}

// These must stay the positions of the 0.0 separators in kGains.
bool IsSeparator_AmplGain(int32_t index) { return index == 6 || index == 13; }

void InstallDriverScaling_AmplGain(DriverScaling_AmplGain proc) { driverScaling = proc; }

void UpdateAdcAndDacValues_AmplGain() {
  SettingsRecord& s = Settings_Setup;
  const AmplifierKind kind = Kind_Amplifier();
  // Channels whose source is exactly the user code take the configured factor and offset as
  // entered. The named monitor channels below are overwritten afterwards in any case.
  for (int32_t i = 0; i < kAdChannels_Digitizer; ++i) {
    if (s.AdcTheo[i].source == kEnteredByUser) {
      IO_Digitizer.ad[i].scale = s.AdcTheo[i].factor;
      IO_Digitizer.ad[i].offset = s.AdcTheo[i].offset;
    }
  }
  const int32_t v = s.VoltageIn;
  const int32_t c = s.CurrentIn;
  const int32_t h = s.HoldOut;
  // With a scaling procedure installed, these kinds scale their own channels, and nothing below
  // runs for them, not even the IGain.value update.
  if ((kind == AmplifierKind::Ymp5n || kind == AmplifierKind::Kelo40) && driverScaling) {
    driverScaling();
    return;
  }
  // Worked example: a VCStimScale of 0.1 gives a holding-output scale of 10. A zero VCStimScale is
  // treated as 1 to avoid dividing by zero.
  const double vcStim = s.VCStimScale != 0.0 ? s.VCStimScale : 1.0;
  double hScale = 1.0 / vcStim;
  double iScale = 0.0;
  if (ValidAd_AmplGain(c)) iScale = s.AdcTheo[c].factor;
  // In current clamp the holding output is scaled as current instead. For example, a CCStimScale
  // of 1e-10 gives 1e-9 / 1e-10 = 10.
  if (State_Amplifier.recordingMode == RecordingMode::CClamp && s.CCStimScale != 0.0) hScale = 1e-9 / s.CCStimScale;
  const double vmonScale = s.VmonInScale;
  double vScale = vmonScale;
  // The pipette offset is turned into volts at the monitor input and subtracted. A zero monitor
  // scale gives no offset.
  const double vOffset = vmonScale != 0.0 ? -(State_Amplifier.pipetteOffset / vmonScale) : 0.0;
  // Inversion flips the sign of all three scales, but none of the offsets.
  if (State_Amplifier.currentInverted) {
    hScale = -hScale;
    iScale = -iScale;
    vScale = -vScale;
  }
  if (ValidAd_AmplGain(v)) SetLive_AmplGain(IO_Digitizer.ad[v], StrRef(s.AdcTheo[v].name), StrRef("V"), vScale, vOffset);
  if (ValidAd_AmplGain(c)) SetLive_AmplGain(IO_Digitizer.ad[c], StrRef(s.AdcTheo[c].name), StrRef("A"), iScale, 0.0);
  if (ValidDa(h)) {
    SetLive_AmplGain(IO_Digitizer.da[h], StrRef(s.DacTheo[h].name), StrRef("V"), hScale, State_Amplifier.pipetteOffsetDac);
    IO_Digitizer.da[h].present = State_Amplifier.lastVHoldOutput;
  }
  // The shown current gain is unsigned, so an inverted monitor still reads a positive value.
  s.IGain.value = std::fabs(iScale);
}

double DisplayedGain_AmplGain() {
  const double stored = Settings_Setup.IGain.defaultValue;
  // Returns V/A from the stored A/V. A zero, infinite or NaN stored value gives 0 instead of a
  // division by zero.
  return stored != 0.0 && std::isfinite(stored) ? 1.0 / stored : 0.0;
}

bool SetTypedGain_AmplGain(double voltsPerAmpere) {
  // NaN fails the `> 0.0` test, so it is refused along with zero and negative values.
  if (!(voltsPerAmpere > 0.0) || !std::isfinite(voltsPerAmpere)) return false;
  Settings_Setup.IGain.defaultValue = 1.0 / voltsPerAmpere;
  return true;
}

GainNumberFormat_AmplGain NumberFormat_AmplGain() {
  const LookupTable& t = Tables_LookupsAll.gain;
  // The table holds its gains as A/V.
  if (t.valid && t.entries[0].value > 0.0 && 1.0 / t.entries[0].value < 9e8) return {" mV/nA", 1e-6};
  return {" mV/pA", 1e-9};
}

int32_t NumberDigits_AmplGain(double shown) {
  // For example, 50 shows one decimal and 0.5 shows three.
  if (shown > 99.9) return 0;
  if (shown > 9.9) return 1;
  if (shown > 0.99) return 2;
  return 3;
}

double MaxImonCurrent_Amplifier() {
  const int32_t c = Settings_Setup.CurrentIn;
  // Full-scale input volts times A per volt gives the largest current the input can read. An
  // invalid channel gives 0.
  return ValidAd_AmplGain(c) ? MaxInVolts_JVTBase * IO_Digitizer.ad[c].scale : 0.0;
}

double GetYRange_Amplifier(int32_t adc) {
  // Any channel number above 15 stands for the current input.
  if (adc > 15) adc = Settings_Setup.CurrentIn;
  if (!ValidAd_AmplGain(adc)) return 0.0;
  double range = std::fabs(IO_Digitizer.ad[adc].scale * State_StimBase.adRange);
  // Codes 1 to 3 narrow the range to a half, a fifth and a tenth. Any other code keeps the full
  // range.
  switch (Settings_Setup.AdcInputRanges[adc]) {
    case 1: range *= 0.5; break;
    case 2: range *= 0.2; break;
    case 3: range *= 0.1; break;
    default: break;
  }
  return range;
}

void InstallGainHooks_AmplGain(const GainHooks_AmplGain& h) { gainHooks = h; }

const GainHooks_AmplGain& GainHooksGet_AmplGain() { return gainHooks; }

namespace {

bool DriverKind(AmplifierKind k) { return k == AmplifierKind::Ymp5n || k == AmplifierKind::Kelo40; }

// The gain of a telegraphing amplifier is set in the window only when no
// telegraph input reports it.
bool GainEnteredHere() { return Settings_Setup.IGain.source >= kEnteredByUser; }

void Redraw() {
  if (gainHooks.redraw != nullptr) gainHooks.redraw();
}

bool EntryEnabled(int32_t index) {
  const AmplGainItem& g = GainItem_AmplGain;
  // An entry counts only when it is inside both the item's own count and the array, and marked
  // enabled. The separators start out disabled.
  return index >= 0 && index < g.entries && index < kGainEntries_AmplGain && g.enabled[index];
}

}  // namespace

void Update_AmplGain() {
  AmplGainItem& g = GainItem_AmplGain;
  if (!g.built) return;
  const SettingsRecord& s = Settings_Setup;
  switch (Kind_Amplifier()) {
    case AmplifierKind::Kelo40:
      if (gainHooks.keloUpdate != nullptr) gainHooks.keloUpdate();
      break;
    case AmplifierKind::Ymp5n:
      // Without the hook, the entry keeps whatever it already shows.
      if (gainHooks.ymp5Entry != nullptr) g.entry = gainHooks.ymp5Entry();
      break;
    default:
      // A number shows the stored gain: the telegraph monitor writes it,
      // a typed entry is it, and a rescaling of the channels leaves it.
      if (g.isList) {
        // Example: a stored 1e-9 A/V selects entry 8.
        g.entry = GainToEnum_AmplGain(s.IGain.defaultValue);
      } else {
        g.number = DisplayedGain_AmplGain();
      }
      break;
  }
  Redraw();
}

void FollowSettings_AmplGain() {
  AmplGainItem& g = GainItem_AmplGain;
  if (g.isList) g.entry = GainToEnum_AmplGain(Settings_Setup.IGain.defaultValue);
}

void FollowTelegraph_AmplGain() {
  const AmplGainItem& g = GainItem_AmplGain;
  // The item is only rewritten when the shown number differs from the stored gain. That keeps a
  // redraw from running on every telegraph poll.
  if (g.built && !g.isList && !GainEnteredHere() && g.number != DisplayedGain_AmplGain()) Update_AmplGain();
}

void Set_AmplGain() {
  const AmplGainItem& g = GainItem_AmplGain;
  if (!g.built) return;
  SettingsRecord& s = Settings_Setup;
  const AmplifierKind kind = Kind_Amplifier();
  if (DriverKind(kind)) {
    if (gainHooks.driverSetGain != nullptr) gainHooks.driverSetGain();
    return;
  }
  // Only a gain set in the window is written back. A telegraphed gain stays as the monitor
  // reported it.
  if (GainEnteredHere()) {
    if (g.isList) {
      s.IGain.defaultValue = EnumToGain_AmplGain(g.entry);
    } else if (g.number != 0.0) {
      // A zero number keeps the stored gain, so it never becomes 1/0.
      s.IGain.defaultValue = 1.0 / g.number;
    }
  }
  // A telegraphing amplifier's gain chosen here scales the current input at
  // once, as the YMP4 family's does: the monitor, which would carry it there
  // later, may be switched off.
  const bool ymp4 = kind == AmplifierKind::Ymp4 || kind == AmplifierKind::Ymp400;
  if (ymp4) SetGain_Ymp4();
  if (ymp4 || (kind == AmplifierKind::Other && GainEnteredHere())) {
    if (ValidAd_AmplGain(s.CurrentIn)) {
      // The current input's factor and default take the stored A/V, and the rescale below then
      // reads that factor as iScale.
      s.AdcTheo[s.CurrentIn].factor = s.IGain.defaultValue;
      s.AdcTheo[s.CurrentIn].defaultValue = s.IGain.defaultValue;
    }
  }
  UpdateAdcAndDacValues_AmplGain();
}

void Step_AmplGain(bool towardLower) {
  AmplGainItem& g = GainItem_AmplGain;
  if (!g.built) return;
  if (!DriverKind(Kind_Amplifier())) {
    // A telegraphed gain cannot be stepped from the window.
    if (!GainEnteredHere()) return;
    if (!g.isList) {
      if (g.number != 0.0) {
        const double next = NextEntry_Lookups(1.0 / g.number, Tables_LookupsAll.gain, !towardLower);
        // A zero result from the lookup leaves the number as it is. Set_AmplGain still runs either
        // way.
        if (next != 0.0) g.number = 1.0 / next;
      }
      Set_AmplGain();
      return;
    }
  }
  const int32_t step = towardLower ? -1 : 1;
  // The scan moves in one direction only and takes the first enabled entry, which skips the
  // separators. If none is found, the entry stays and the same gain is applied again.
  for (int32_t i = g.entry + step; i >= 0 && i < g.entries; i += step) {
    if (EntryEnabled(i)) {
      g.entry = i;
      break;
    }
  }
  Set_AmplGain();
}

void Inc_AmplGain() { Step_AmplGain(true); }
void Dec_AmplGain() { Step_AmplGain(false); }

void SetProc_AmplGain(bool valid, double typed) {
  AmplGainItem& g = GainItem_AmplGain;
  if (!g.built) return;
  if (DriverKind(Kind_Amplifier())) {
    Set_AmplGain();
    return;
  }
  const uint8_t source = Settings_Setup.IGain.source;
  // Only the source codes 16 and 17 accept a typed value. Any other source ignores the entry.
  if (source != kEnteredByUser && source != kEnteredByUser + 1) return;
  // A local YMP4's gain is set at its front panel: the entry is taken back.
  if (Settings_Setup.ActiveAmpl == static_cast<uint8_t>(AmplifierModel::Ymp4Local)) {
    Update_AmplGain();
    return;
  }
  if (!g.isList && (!valid || !(typed > 0.0) || !std::isfinite(typed))) {
    // Text that is not a positive, finite number restores the shown value and changes nothing.
    g.number = DisplayedGain_AmplGain();
    Redraw();
    return;
  }
  if (!g.isList) g.number = typed;
  if (Tables_LookupsAll.gain.valid && source == kEnteredByUser) {
    // With a gain table only its gains can be chosen: a drag steps.
    g.number = DisplayedGain_AmplGain();
    // A positive drag past the step moves one entry with towardLower set. A drag within the step
    // is kept, so later drags add up until it passes.
    if (std::fabs(g.drag) > g.dragStep) {
      Step_AmplGain(g.drag > 0.0);
      g.drag = 0.0;
    }
    return;
  }
  // Without a table a drag sets the gain it reaches: nothing is left over.
  g.drag = 0.0;
  Set_AmplGain();
}

namespace {

double CurrentScale() {
  const int32_t c = Settings_Setup.CurrentIn;
  return ValidAd_AmplGain(c) ? std::fabs(IO_Digitizer.ad[c].scale) : 0.0;
}

}  // namespace

bool AdaptRange_Amplifier(double first, double second, bool step, bool report, bool inVolts, int32_t stepsDown) {
  if (!DriverKind(Kind_Amplifier())) return false;
  const int32_t c = Settings_Setup.CurrentIn;
  double x = std::max(first, second);
  if (!inVolts) {
    const double scale = CurrentScale();
    // Converts from the channel's units back to volts at the input: (value - offset) / scale. A
    // zero scale gives 0, which later counts as below 20 %.
    x = scale != 0.0 ? (x - IO_Digitizer.ad[c].offset) / scale : 0.0;
  }
  // From here x is a fraction of the full AD range.
  x /= MaxInVolts_JVTBase;
  const int32_t before = GainItem_AmplGain.entry;
  for (int32_t round = 0; round < 16; ++round) {
    const double s = CurrentScale();
    const int32_t entry = GainItem_AmplGain.entry;
    int32_t due = 0;
    bool goOn = false;
    if (x > 0.8) {
      // Above 80 % the gain drops by stepsDown entries at once, and goOn stays false, so this is
      // the last round.
      due = -stepsDown;
    } else if (x < 0.2) {
      due = 1;
      // Below 20 % the gain rises one entry per round, and the loop only repeats when stepping is
      // on. It stops after 16 rounds or once x leaves the band.
      goOn = step;
    }
    if (step) {
      for (int32_t k = 0; k < -due; ++k) StepGain_AmplProcs(false);
      if (due > 0) StepGain_AmplProcs(true);
    }
    if (report) {
      WriteString_TermIO(StrRef("   limit = "));
      WriteEngineering_TermIO(x, 9, 8);
      WriteString_TermIO(StrRef(", "));
      WriteEngineering_TermIO(0.2, 9, 8);
      WriteString_TermIO(StrRef(", "));
      WriteEngineering_TermIO(0.8, 9, 8);
      WriteString_TermIO(StrRef(","));
      WriteInt_TermIO(entry, 3);
      WriteInt_TermIO(GainItem_AmplGain.entry, 3);
      if (due != 0) {
        WriteString_TermIO(StrRef(due > 0 ? " -> MoveUp" : " -> MoveDown"));
        if (std::abs(due) > 1) {
          WriteString_TermIO(StrRef(" x "));
          WriteInt_TermIO(std::abs(due), 1);
        }
      }
      WriteLn_TermIO();
    }
    const double now = CurrentScale();
    // Rescales the fraction to the new gain. For example, x = 0.1 with the scale going from 2e-9
    // to 1e-9 A/V becomes 0.2, which ends the climb.
    if (now != 0.0) x = x * s / now;
    if (!goOn) break;
  }
  // The result compares with the entry before the first round, so several steps that return to it
  // report no change.
  return GainItem_AmplGain.entry != before;
}
