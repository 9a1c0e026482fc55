/*
 * Holds the lock-in settings record, the calibration in force and the module flags, and resets
 * them according to a stored environment of run kind and amplifier. SetEnvironment_LockInCalc has
 * to run before the resets, because FullReset_LockInCalc and InitSettings_LockInCalc read that
 * environment. InitModule_LockInCalc clears the module state and fully resets the record.
 * Initialize_LockInCalc accepts a loaded record or resets it, and always ends by copying the
 * record's calibration into Critical_LockInCalc. ProcessSettings_LockIn passes every field, in one
 * fixed key order, through the text-file name-value pass in progress.
 */
#include "measure/LockInSettings.h"

#include "measure/LockInCalibration.h"
#include "settings/TextFile.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

LockInSettings Settings_LockInCalc{};
CriticalParams_LockInCalc Critical_LockInCalc{};
bool ExtendedFields_LockInCalc = false;
// Starts at 2, the recalculate request, so the first piecewise-linear computation works the PL
// values out again; InitModule_LockInCalc restores this value.
int32_t PLPhaseComp_LockInCalc = 2;
double ExtPhase_LockInCalc = 0.0;

namespace {

using K = LockInTraceKind;

// Keeps the LockInEnvironment defaults until SetEnvironment_LockInCalc replaces them.
LockInEnvironment Environment_{};

// FullReset_LockInCalc writes kId into the record; Initialize_LockInCalc also accepts a record
// marked with kOldId.
constexpr std::string_view kId = "LockIn2";
constexpr std::string_view kOldId = "LOCK9.15";

// File order of the range keys and of the create keys.
constexpr K kRangeOrder[] = {K::CM, K::GM, K::GS, K::RealY, K::ImagY, K::DC, K::CV,
                             K::GP, K::AdmitY, K::RealZ, K::ImagZ, K::ImpZ, K::Phase};
// Matches kRangeOrder except that Avg follows DC, because Avg has a create flag but no range.
constexpr K kCreateOrder[] = {K::CM, K::GM, K::GS, K::RealY, K::ImagY, K::DC, K::Avg,
                              K::CV, K::GP, K::AdmitY, K::RealZ, K::ImagZ, K::ImpZ, K::Phase};

// The default display range of each kind. Avg gets 0, and InitSettings_LockInCalc never asks for
// it because kRangeOrder leaves Avg out.
double RangeReset(K kind) {
  switch (kind) {
    case K::CM: case K::CV: return 4e-11;
    case K::GM: case K::DC: return 4e-9;
    case K::GS: case K::GP: return 4e-7;
    case K::RealY: case K::ImagY: case K::AdmitY: return 2e-7;
    case K::Phase: return 180.0;
    case K::RealZ: case K::ImagZ: case K::ImpZ: return 1.0;
    case K::Avg: return 0.0;
  }
  // Reached only for a value outside the enumerators listed above.
  return 0.0;
}

// Run kinds 2 and 3 are the electrochemistry and chart runs.
bool Electrochemistry() { return Environment_.runKind >= 2; }

int32_t Index(K kind) { return static_cast<int32_t>(kind); }

// Zero-fills the field first, so a shorter text always ends in zeros. A text of N bytes or more
// fills the field with no terminator, which is why TextOf bounds its length by the capacity.
template <std::size_t N>
void SetText(char (&field)[N], std::string_view text) {
  std::memset(field, 0, N);
  std::memcpy(field, text.data(), std::min(text.size(), N));
}

std::string_view TextOf(const char* field, std::size_t capacity) {
  return {field, strnlen(field, capacity)};
}

// Aggregate order is imonBandwidth, filter2Frequency, stimFilter, amplifier, filter2Response,
// filter1, mux, gainRange.
void ResetSnapshot(LockInAmplSnapshot& s) {
  s = LockInAmplSnapshot{2300.0, 3000.0, false, 0, 0, 0, 5, 0};
}

}  // namespace

void SetEnvironment_LockInCalc(const LockInEnvironment& environment) { Environment_ = environment; }
const LockInEnvironment& Environment_LockInCalc() { return Environment_; }

// The partial reset puts back the ranges, the create flags and the reversal-potential, skip and
// averaging options. It leaves the id, the calibration, the mode and the amplifier fields as they
// are.
void InitSettings_LockInCalc() {
  LockInSettings& s = Settings_LockInCalc;
  s.writeFlag = false;
  // Avg is not in kRangeOrder, so its range keeps its previous value; after a full reset that
  // value is 0.
  for (K kind : kRangeOrder) s.yRange[Index(kind)] = RangeReset(kind);
  for (bool& c : s.create) c = false;
  s.vrev = 0.0;
  s.skip = 0;
  s.setVrev = false;
  s.setSkip = false;
  s.pointsToAverage = 0;
  // Exactly one default trace set is created: RealY and ImagY with a ±180 phase range for
  // electrochemistry, otherwise CM only.
  if (Electrochemistry()) {
    s.phaseRange180 = true;
    s.create[Index(K::RealY)] = true;
    s.create[Index(K::ImagY)] = true;
  } else {
    s.phaseRange180 = false;
    s.create[Index(K::CM)] = true;
  }
}

void FullReset_LockInCalc() {
  LockInSettings& s = Settings_LockInCalc;
  // Value-initializing the whole record zeroes every field, the text fields included, before the
  // non-zero defaults are set.
  s = LockInSettings{};
  SetText(s.id, kId);
  s.intAttenuation = 1.0;
  s.manualAttenuation = 1.0;
  s.interval = 1.0;
  s.readChannel = -1;
  s.amplType = Environment_.amplifierModel;
  s.amplSelector = Environment_.amplifierSelector;
  ResetSnapshot(s.ymp);
  if (Electrochemistry()) {
    s.calibration = static_cast<uint8_t>(LockInCalibrationMode::Manual);
    s.mode = static_cast<uint8_t>(LockInMode::BasicSpectroscopy);
  } else {
    // Outside electrochemistry, a YMP5 environment starts with the calculated calibration and any
    // other amplifier starts with the measured one. In both cases lock-in starts off.
    s.calibration = static_cast<uint8_t>(Environment_.ymp5 ? LockInCalibrationMode::Calculated
                                                            : LockInCalibrationMode::Measured);
    s.mode = static_cast<uint8_t>(LockInMode::Off);
  }
  s.amplifierSet = 0xFFFF;
  s.parentTrace = 0;
  // Runs last so the partial-reset fields follow the same run-kind rules.
  InitSettings_LockInCalc();
}

void GetLockInParams_LockInCalc() {
  const LockInSettings& s = Settings_LockInCalc;
  CriticalParams_LockInCalc& c = Critical_LockInCalc;
  c.attenuation = s.intAttenuation;
  c.phase = s.intPhase;
  c.cycle = s.cycle;
  c.interval = s.interval;
  c.readChannel = s.readChannel;
  // The gain range already in force survives the copy; the stored snapshot's gainRange does not
  // replace it.
  const uint8_t gain = c.snapshot.gainRange;
  c.snapshot = s.ymp;
  c.snapshot.gainRange = gain;
}

// Critical_LockInCalc stays all zero after this call, because FullReset_LockInCalc does not call
// GetLockInParams_LockInCalc; Initialize_LockInCalc fills it.
void InitModule_LockInCalc() {
  CalibrationFlag_LockInCalc = false;
  ExecutionMode_LockInCalc = 0;
  PLPhaseComp_LockInCalc = 2;
  Critical_LockInCalc = CriticalParams_LockInCalc{};
  ExtendedFields_LockInCalc = false;
  FullReset_LockInCalc();
}

void Initialize_LockInCalc(bool fromWindow) {
  LockInSettings& s = Settings_LockInCalc;
  const std::string_view id = TextOf(s.id, sizeof s.id);
  // A record is kept only if its id matches either identifier and it was made for the configured
  // amplifier model; otherwise it is fully reset. A kept record is repaired only where its manual
  // attenuation is zero or negative.
  const bool valid = id == kId || id == kOldId;
  if (valid && s.amplType == Environment_.amplifierModel) {
    if (s.manualAttenuation <= 0.0) s.manualAttenuation = 1.0;
  } else {
    FullReset_LockInCalc();
  }
  if (!Electrochemistry()) {
    ExtendedFields_LockInCalc = true;
    if (fromWindow && Environment_.ymp5) s.mode = static_cast<uint8_t>(LockInMode::SineDC);
    // Without manual calibration, parentTrace is cleared, so IsParentTrace_LockInCalc chooses
    // parent traces by the current-monitor flag.
    if (s.calibration != static_cast<uint8_t>(LockInCalibrationMode::Manual)) s.parentTrace = 0;
  } else {
    ExtendedFields_LockInCalc = false;
  }
  GetLockInParams_LockInCalc();
}

// The same calls serve reading and writing; the pass in progress decides the direction, so the
// parameter is unused. The result is true only if the error number is still 0 after the last key.
bool ProcessSettings_LockIn(bool) {
  LockInSettings& s = Settings_LockInCalc;
  ProcessString_TextFile("LockIn_ID", s.id);
  ProcessString_TextFile("LockIn_CalibSequence", s.calibSequence);
  ProcessLongReal_TextFile("LockIn_IntAttenuation", s.intAttenuation);
  ProcessLongReal_TextFile("LockIn_IntPhase", s.intPhase);
  ProcessLongReal_TextFile("LockIn_ManualPhaseShift", s.manualPhaseShift);
  ProcessLongReal_TextFile("LockIn_Cycle", s.cycle);
  ProcessLongReal_TextFile("LockIn_Interval", s.interval);
  ProcessLongReal_TextFile("LockIn_SamplingOffset", s.samplingOffset);
  ProcessInt32_TextFile("LockIn_ReadChannel", s.readChannel);
  ProcessBool_TextFile("LockIn_WriteFlag", s.writeFlag);
  ProcessOrdOfChar_TextFile("LockIn_Calibration", s.calibration);
  ProcessOrdOfChar_TextFile("LockIn_LMode", s.mode);
  ProcessOrdOfChar_TextFile("LockIn_AmplType", s.amplType);
  ProcessLongReal_TextFile("LockIn_YmpF2Bandw", s.ymp.imonBandwidth);
  ProcessLongReal_TextFile("LockIn_YmpF2Freq", s.ymp.filter2Frequency);
  ProcessBool_TextFile("LockIn_YmpStimFiltOn", s.ymp.stimFilter);
  ProcessOrdOfChar_TextFile("LockIn_YmpAmpl", s.ymp.amplifier);
  ProcessOrdOfChar_TextFile("LockIn_YmpF2Resp", s.ymp.filter2Response);
  ProcessOrdOfChar_TextFile("LockIn_YmpF1", s.ymp.filter1);
  ProcessOrdOfChar_TextFile("LockIn_YmpMux", s.ymp.mux);
  ProcessOrdOfChar_TextFile("LockIn_YmpGain", s.ymp.gainRange);
  for (K kind : kRangeOrder) {
    // Each range key is "LockIn_YRange_" followed by the kind's short key. The string lives
    // through the call that takes a StrRef of it.
    const std::string key = "LockIn_YRange_" + std::string(ShortKey_LockInKinds(Index(kind)));
    ProcessLongReal_TextFile(StrRef(key), s.yRange[Index(kind)]);
  }
  for (K kind : kCreateOrder) {
    const std::string key = "LockIn_Create" + std::string(ShortKey_LockInKinds(Index(kind)));
    ProcessBool_TextFile(StrRef(key), s.create[Index(kind)]);
  }
  ProcessSet16_TextFile("LockIn_AmplifierSet", s.amplifierSet);
  ProcessLongReal_TextFile("LockIn_Vrev", s.vrev);
  ProcessInt16_TextFile("LockIn_Skip", s.skip);
  ProcessBool_TextFile("LockIn_SetVrev", s.setVrev);
  ProcessBool_TextFile("LockIn_SetSkip", s.setSkip);
  ProcessBool_TextFile("LockIn_PhaseRange180", s.phaseRange180);
  ProcessOrdOfChar_TextFile("LockIn_ParentTrace", s.parentTrace);
  ProcessLongReal_TextFile("LockIn_ManualAttenuation", s.manualAttenuation);
  ProcessLongReal_TextFile("LockIn_TotPhaseShift", s.totPhaseShift);
  ProcessLongReal_TextFile("LockIn_TotAttenuation", s.totAttenuation);
  ProcessInt16_TextFile("LockIn_PointsToAverage", s.pointsToAverage);
  return ErrorNumber_TextFile == 0;
}

bool IsOff_LockIn() { return Settings_LockInCalc.mode == static_cast<uint8_t>(LockInMode::Off); }

void ExecuteLockIn_LockIn(const LockInEventValues& values) {
  LockInSettings& s = Settings_LockInCalc;
  // A range is replaced only when its flag is set and the value is above 0, so a zero or negative
  // value leaves the old range in place.
  if (values.setCm && values.cmRange > 0.0) s.yRange[Index(K::CM)] = values.cmRange;
  if (values.setGm && values.gmRange > 0.0) s.yRange[Index(K::GM)] = values.gmRange;
  if (values.setGs && values.gsRange > 0.0) s.yRange[Index(K::GS)] = values.gsRange;
  // A write value of 0 leaves the flag unchanged, 1 sets it, and any other value, for example 2,
  // clears it.
  if (values.write != 0) s.writeFlag = values.write == 1;
}
