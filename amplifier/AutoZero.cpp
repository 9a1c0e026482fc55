/*
 * Sets the pipette offset that is added to the holding output. For a YMP5/16 it calls the
 * installed driver hooks and copies the offset they report into State_Amplifier. Other amplifiers,
 * except the Kelo40, are searched here: the holding DA is stepped and the current input is summed
 * each round. pipetteOffset holds volts and pipetteOffsetDac holds its DA units (volts times the
 * DA scale, converted), and every path recomputes the units after the volts change. lastResult
 * records only this module's own search.
 */
#include "amplifier/AutoZero.h"

#include "amplifier/AmplGain.h"
#include "amplifier/Amplifier.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "interface/Digitizer.h"
#include "interface/JVT.h"
#include "interface/VexaBoards.h"
#include "numerics/LinSearch.h"
#include "settings/Setup.h"

#include <cmath>
#include <vector>

double LiquidJunction_AutoZero = 0.0;

namespace {

DriverHooks_AutoZero hooks;
SearchResult_AutoZero lastResult = SearchResult_AutoZero::Found;

// Bounds that Step_AutoZero clamps the step into; kLargestStep is passed to the line search as its
// own limit.
constexpr double kMinStep = 0.0003125;
constexpr double kMaxStep = 0.0016125;
constexpr double kLargestStep = 0.03125;
constexpr double kTimeLimit = 5.0;
// Of the 2000 samples taken each round only the last 1000 are summed, so the first 1000 after each
// DA change are left out.
constexpr int32_t kSamples = 2000;
constexpr int32_t kSummed = 1000;

bool Kelo() { return Kind_Amplifier() == AmplifierKind::Kelo40; }
bool Ymp5n() { return Kind_Amplifier() == AmplifierKind::Ymp5n; }

void TakeDriverOffset() {
  if (hooks.offsetYmp5n) State_Amplifier.pipetteOffset = hooks.offsetYmp5n();
}

double HoldScale() {
  const int32_t h = Settings_Setup.HoldOut;
  // A holding output outside the digitizer's DA table gives a scale of 1.
  return h >= 0 && h < kDaChannels_Digitizer ? std::fabs(IO_Digitizer.da[h].scale) : 1.0;
}

void Search() {
  const int32_t h = Settings_Setup.HoldOut;
  const int32_t c = Settings_Setup.CurrentIn;
  const double oldOffset = State_Amplifier.pipetteOffset;
  const int32_t oldOffsetDac = State_Amplifier.pipetteOffsetDac;
  const double s = HoldScale();
  const double currentScale = c >= 0 && c < kAdChannels_Digitizer ? IO_Digitizer.ad[c].scale : 0.0;
  const double step = Step_AutoZero(currentScale);
  // The range is plus or minus 0.2 times the DA scale. Example: DA scale 1 and current scale 5e-11
  // give step 0.001 and lround(0.4 / 0.001) = 400, so up to 401 rounds.
  const double low = -0.2 * s;
  const double high = 0.2 * s;
  const int32_t rounds = Rounds_AutoZero(s, step);
  double interval = State_Amplifier.testSampleInterval;
  const double deadline = GetTime_VexaBoards() + kTimeLimit;
  Flush_Amplifier();
  LinSearchRecord search;
  Init_LinSearch(low, high, step, kMinStep, kLargestStep, search);
  std::vector<int16_t> samples(kSamples);
  SearchResult_AutoZero result = SearchResult_AutoZero::OutOfRounds;
  for (int32_t round = 0; round <= rounds; ++round) {
    double volts = State_Amplifier.pipetteOffset * s;
    State_Amplifier.pipetteOffsetDac = VoltsToDacUnits_JVT(h, volts);
    SetDac_JVT(h, static_cast<int16_t>(State_Amplifier.pipetteOffsetDac));
    Sample_JVT(c, interval, samples.data(), kSamples);
    double sum = 0.0;
    for (int32_t i = kSamples - kSummed; i < kSamples; ++i) sum += samples[i];
    // pipetteOffset is handed to the search together with the summed current; the next round puts
    // out whatever offset it then holds.
    Next_LinSearch(State_Amplifier.pipetteOffset, sum, search);
    if (search.done) {
      result = search.atLimit ? SearchResult_AutoZero::Failed : SearchResult_AutoZero::Found;
      break;
    }
    if (GetTime_VexaBoards() > deadline) {
      result = SearchResult_AutoZero::TimedOut;
      break;
    }
  }
  // The DA units are recomputed because the search may have moved pipetteOffset after the last
  // value was put out.
  if (result == SearchResult_AutoZero::Found) {
    double volts = State_Amplifier.pipetteOffset * s;
    State_Amplifier.pipetteOffsetDac = VoltsToDacUnits_JVT(h, volts);
  } else {
    // The user must know the zeroing did not happen: the offset put out is
    // the one from before the search.
    State_Amplifier.pipetteOffset = oldOffset;
    State_Amplifier.pipetteOffsetDac = oldOffsetDac;
    WriteAlertLine_TermIO(StrRef(result == SearchResult_AutoZero::TimedOut
                                     ? "Auto zero timed out: the previous pipette offset is kept."
                                     : "Auto zero failed: the previous pipette offset is kept."));
  }
  lastResult = result;
  // The holding channel's digitizer offset takes the result, whether found or restored, before the
  // scales are updated.
  if (h >= 0 && h < kDaChannels_Digitizer) IO_Digitizer.da[h].offset = State_Amplifier.pipetteOffsetDac;
  UpdateAdcAndDacValues_AmplGain();
}

}  // namespace

void InstallDriverHooks_AutoZero(const DriverHooks_AutoZero& h) { hooks = h; }

double Step_AutoZero(double currentScale) {
  double step = 2e7 * currentScale;
  if (step < kMinStep) {
    step = kMinStep;
  } else if (step > kMaxStep) {
    step = kMaxStep;
  }
  return step;
}

int32_t Rounds_AutoZero(double daScale, double step) {
  // Example: DA scale 1 and step 0.0003125 give lround(1280) = 1280 rounds.
  return static_cast<int32_t>(std::lround((0.4 * daScale) / step));
}

void Compute_AutoZero() {
  if (Kelo()) return;
  // Example: a junction potential of 0.01 V gives a holding of -0.01 V, or +0.01 V when the
  // current is inverted.
  const double j = Ymp5n() && hooks.liquidJunctionYmp5n ? hooks.liquidJunctionYmp5n() : LiquidJunction_AutoZero;
  State_Amplifier.lastVHold = State_Amplifier.currentInverted ? j : -j;
  SetVHold_Amplifier();
  if (Ymp5n()) {
    if (hooks.computeYmp5n) hooks.computeYmp5n();
    // The driver searched by itself, so its offset is only copied.
    TakeDriverOffset();
    return;
  }
  Search();
  // The holding is set a second time so the output carries the offset the search found or
  // restored.
  SetVHold_Amplifier();
}

void Search_AutoZero() {
  if (Kelo()) return;
  if (Ymp5n()) {
    if (hooks.searchYmp5n) hooks.searchYmp5n();
    TakeDriverOffset();
    return;
  }
  Search();
}

void Select_AutoZero() {
  if (Kelo()) return;
  if (Ymp5n()) {
    TakeDriverOffset();
    if (hooks.offsetDacYmp5n) State_Amplifier.pipetteOffsetDac = hooks.offsetDacYmp5n();
  } else {
    double volts = State_Amplifier.pipetteOffset * HoldScale();
    State_Amplifier.pipetteOffsetDac = VoltsToDacUnits_JVT(Settings_Setup.HoldOut, volts);
  }
  UpdateAdcAndDacValues_AmplGain();
}

void Set_AutoZero() {
  if (Kelo()) return;
  if (Ymp5n()) {
    // The driver gets the offset in volts; Select_AutoZero then copies back both the volts and the
    // DA units.
    if (hooks.setOffsetYmp5n) hooks.setOffsetYmp5n(State_Amplifier.pipetteOffset);
    Select_AutoZero();
    return;
  }
  Select_AutoZero();
  SetVHold_Amplifier();
}

SearchResult_AutoZero LastResult_AutoZero() { return lastResult; }
