/*
 * Checks a YMP5/16 amplifier's settings against the lock-in and its calibrations.
 * ValidY5Params_LockInY5 refuses settings the lock-in cannot work with, and warns about leak and
 * Rs compensation through two rearmable flags. It also compares the amplifier with the snapshots
 * of the calculated and measured calibrations, clearing their validity when a setting that matters
 * for the read channel differs. CheckSeries_LockInY5 runs the series check for one amplifier or
 * for each board whose Imon inputs the series records. GetY5LStateParams_LockInY5 copies the
 * current state into the measured calibration's snapshot.
 */
#include "measure/LockInY5Check.h"

#include "measure/LockInCalibration.h"
#include "measure/LockInSettings.h"
#include "measure/LockInWave.h"
#include "shell/Alert.h"
#include "y5/Y5Select.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

namespace {

// The warnings that a sweep computation gives once until the setting that
// caused them is seen gone.
bool AlertGLeak_ = true;
bool AlertRsOn_ = true;

// The Mux value that, with the read channel on MuxAdc, makes imon2Direct true; Filter 1 and stim
// filter differences are then not acted on.
constexpr uint8_t kMultiplexerImon2 = 11;
constexpr uint8_t kYmp5Kind = 2;

bool Calibration(LockInCalibrationMode mode) {
  return Settings_LockInCalc.calibration == static_cast<uint8_t>(mode);
}

void Tell(const std::string& text) {
  Beep_Alert();
  Alert_LockInWave(StrRef(text));
}

// An alert about a setting that forbids the lock-in: while computing, the
// lock-in is switched off so that the following sweeps are left alone.
void Forbid(const std::string& text, bool beforeAcquisition) {
  Tell(text);
  if (!beforeAcquisition) SetMode_LockInY5(static_cast<uint8_t>(LockInMode::Off));
}

// Bandwidths count in whole hundreds of hertz.
long Hundreds(double bandwidth) { return std::lround(bandwidth / 100.0); }

std::string ChannelName(const Y5State& state, int32_t channel) {
  if (channel == state.MuxAdc) return "Imon2";
  if (channel == state.ImonAdc) return "Imon1";
  return "AD-" + std::to_string(channel);
}

std::string Filter1Name(uint8_t filter) {
  switch (filter) {
    case 0: return "Bessel 100 kHz";
    case 1: return "Bessel 30 kHz";
    case 2: return "Bessel 10 kHz";
    case 3: return "HQ 30 kHz";
    default: return "undefined";
  }
}

std::string ResponseName(uint8_t response) {
  if (response == 2) return "Bypass";
  return response == 0 ? "Bessel" : "Butterworth";
}

// The time constant in the program's character set (micro is 0xB5).
std::string StimFilterName(bool filter20us) { return filter20us ? "20 \xB5s" : " 2 \xB5s"; }

std::string KiloHertz(double bandwidth) {
  char text[16];
  // For example, 2345 Hz rounds to 23 hundreds and prints as "  2.3 kHz".
  std::snprintf(text, sizeof text, "%5.1f", static_cast<double>(Hundreds(bandwidth)) / 10.0);
  return std::string(text) + " kHz";
}

// The first of the settings that differs from the calibration's, and
// whether it counts for this input.
struct Difference {
  bool found = false;
  bool actedOn = false;
  std::string what, selected, calibrated;
};

// Only the first difference is reported, in this order: read channel, Filter 1, stim filter,
// Filter 2 response, Filter 2 bandwidth. A different read channel always counts. Filter 1 and the
// stim filter count unless Imon2 is read directly. Filter 2 counts only when the calibration read
// MuxAdc. Bandwidths compare by hundreds, so 2960 and 3040 Hz both give 30 and match.
Difference Compare(const Y5State& state, int32_t readChannel, const LockInAmplSnapshot& calibrated,
                   int32_t calibratedChannel, bool imon2Direct) {
  Difference d;
  const bool readsImon2 = calibratedChannel == state.MuxAdc;
  auto found = [&d](bool actedOn, const char* what, std::string selected, std::string calibratedText) {
    d.found = true;
    d.actedOn = actedOn;
    d.what = what;
    d.selected = std::move(selected);
    d.calibrated = std::move(calibratedText);
  };
  if (calibratedChannel != readChannel) {
    found(true, "Read Channel", ChannelName(state, readChannel), ChannelName(state, calibratedChannel));
  } else if (calibrated.filter1 != state.Filter1) {
    found(!imon2Direct, "Filter 1 Setting", Filter1Name(state.Filter1), Filter1Name(calibrated.filter1));
  } else if (calibrated.stimFilter != state.StimFilter) {
    found(!imon2Direct, "Stim Filter Time Constant", StimFilterName(state.StimFilter),
          StimFilterName(calibrated.stimFilter));
  } else if (calibrated.filter2Response != state.F2Response) {
    found(readsImon2, "Filter 2 Response", ResponseName(state.F2Response), ResponseName(calibrated.filter2Response));
  } else if (Hundreds(calibrated.imonBandwidth) != Hundreds(state.ImonBandwidth)) {
    found(readsImon2, "Filter 2 Bandwidth", KiloHertz(state.ImonBandwidth), KiloHertz(calibrated.imonBandwidth));
  }
  return d;
}

// The labels of the alert's second and third lines by the setting.
std::string SelectedLabel(const std::string& what) {
  if (what == "Read Channel") return "Selected Read Channel:    ";
  if (what == "Stim Filter Time Constant") return "Selected Time Constant:    ";
  if (what == "Filter 2 Response") return "Selected Response:    ";
  if (what == "Filter 2 Bandwidth") return "Selected Bandwidth:    ";
  return "Selected Setting:    ";
}

std::string CalibratedLabel(const std::string& what) {
  if (what == "Read Channel") return "Calibrated Read Channel: ";
  if (what == "Stim Filter Time Constant") return "Calibrated Time Constant: ";
  if (what == "Filter 2 Response") return "Calibrated Response: ";
  if (what == "Filter 2 Bandwidth") return "Calibrated Bandwidth: ";
  return "Calibrated Setting: ";
}

// Each alert line but the last is cut to 55 characters.
std::string Line(std::string text) {
  if (text.size() > 55) text.resize(55);
  return text;
}

}  // namespace

void Initialize_LockInY5(bool reset) {
  AlertGLeak_ = true;
  AlertRsOn_ = true;
  // Without reset only the two warning flags are rearmed; with it the measured calibration's
  // snapshot also gets fixed defaults.
  if (reset) Settings_LockInCalc.ymp = LockInAmplSnapshot{2300.0, 3000.0, false, 0, 0, 0, 5, 0};
}

void SetMode_LockInY5(uint8_t mode) {
  // PiecewiseLinear is refused outside a YMP5 environment, and the mode stays as it was.
  if (mode == static_cast<uint8_t>(LockInMode::PiecewiseLinear) && !Environment_LockInCalc().ymp5) {
    Tell("This mode can be used only with the YMP5/YMP16 amplifiers");
    return;
  }
  Settings_LockInCalc.mode = mode;
}

int32_t GetAmplIndex_LockInY5(const Y5State& state) { return state.ActiveBoard + 1; }

// True when index differs from ActiveBoard + 1, the 1-based index GetAmplIndex_LockInY5 gives.
bool ValidAmplIndex_LockInY5(const Y5State& state, int32_t index) { return index != GetAmplIndex_LockInY5(state); }

bool ValidY5Params_LockInY5(const Y5State& state, int32_t readChannel, bool beforeAcquisition, int32_t amplIndex) {
  LockInSettings& s = Settings_LockInCalc;
  CriticalParams_LockInCalc& c = Critical_LockInCalc;
  const bool cSlowOn = state.CSlowRange != 0;
  // OnCell with C-slow on is refused both before and during acquisition; during acquisition Forbid
  // also switches the lock-in off.
  if (s.mode == static_cast<uint8_t>(LockInMode::OnCell) && cSlowOn) {
    Forbid("CSlow must be off for LockIn-\"Oncell\" mode!", beforeAcquisition);
    return false;
  }
  // Leak compensation refuses the series before acquisition. While computing it only warns and
  // switches the lock-in off; the warning is given once until a state with GLeak 0 rearms the
  // flag.
  if (state.GLeak != 0.0) {
    if (beforeAcquisition) {
      Forbid("YMP Leak compensation cannot be used with the LockIn!", true);
      return false;
    }
    if (AlertGLeak_ || !ValidAmplIndex_LockInY5(state, amplIndex)) {
      Forbid("YMP Leak compensation should not be used with the LockIn!", false);
      AlertGLeak_ = false;
    }
  } else {
    AlertGLeak_ = true;
  }
  // Rs compensation with C-slow off never refuses. Before acquisition it is not mentioned; while
  // computing it warns once until rearmed and switches the lock-in off.
  if (!cSlowOn && state.RsOn) {
    if (!beforeAcquisition && (AlertRsOn_ || !ValidAmplIndex_LockInY5(state, amplIndex))) {
      Forbid("YMP Rs-Comp should not be used with CSlow off!", false);
      AlertRsOn_ = false;
    }
  } else {
    AlertRsOn_ = true;
  }
  if (s.mode == static_cast<uint8_t>(LockInMode::PiecewiseLinear) && PLPhaseComp_LockInCalc != 0 && !cSlowOn &&
      beforeAcquisition) {
    Tell("Please perform an AutoCSlow Calibration first!");
    return false;
  }
  const bool imon2Direct = readChannel == state.MuxAdc && state.Mux == kMultiplexerImon2;

  // The calculated calibration is invalidated by a difference that counts or, when none is found,
  // by a changed gain range. A difference that does not count leaves it valid even if the gain
  // range changed.
  if (Calibration(LockInCalibrationMode::Calculated)) {
    const Difference d = Compare(state, readChannel, c.snapshot, c.readChannel, imon2Direct);
    if (d.found && d.actedOn) {
      c.calculatedValid = false;
    } else if (!d.found && c.snapshot.gainRange != state.GainRange) {
      c.calculatedValid = false;
    }
  }

  // The measured snapshot is compared in every mode, so measuredValid follows the amplifier, but
  // the alert is given only in Measured mode. While computing, the mode falls back to Calculated
  // with calculatedValid cleared, so the result below turns true. Before acquisition, a mismatch
  // in Measured mode returns false.
  const Difference d = Compare(state, readChannel, s.ymp, s.readChannel, imon2Direct);
  if (d.found && d.actedOn) {
    c.measuredValid = false;
    if (Calibration(LockInCalibrationMode::Measured)) {
      std::string last;
      if (!beforeAcquisition) {
        s.calibration = static_cast<uint8_t>(LockInCalibrationMode::Calculated);
        c.calculatedValid = false;
        last = "Calculated Calibration is used!";
      }
      Beep_Alert();
      Alert_LockInWave(StrRef(Line("LockIn ERROR in " + d.what + ". ") + "\r" +
                              Line(SelectedLabel(d.what) + d.selected) + "\r" +
                              Line(CalibratedLabel(d.what) + d.calibrated) + "\r" + last));
    }
  }
  return !Calibration(LockInCalibrationMode::Measured) || c.measuredValid;
}

bool CheckSeries_LockInY5(const StimulationRecord& sequence, StimChannelRecord& da, const StimChannelRecord& input) {
  // With one board or none, the global state is checked and is handed over only for kind 2 or
  // above. With several boards, only an analog input is checked, against each board whose Imon1 or
  // Imon2 ADC it is, and the first failure ends the loop.
  if (Y5Boards_Y5Base <= 1) {
    LockInAmplCheck amplifier;
    if (State_Y5Types.AmplKind >= kYmp5Kind) amplifier.state = &State_Y5Types;
    amplifier.readChannel = input.adcChannel;
    return ValidSeries_LockInCalc(sequence, da, true, amplifier);
  }
  if (input.adcInputKind != static_cast<uint8_t>(AdcInputKind::Analog)) return true;
  for (int32_t board = 0; board < Y5Boards_Y5Base; ++board) {
    const Y5State* state = GetStateAdr_Y5Select(board);
    if (state == nullptr || (input.adcChannel != state->ImonAdc && input.adcChannel != state->MuxAdc)) continue;
    LockInAmplCheck amplifier;
    amplifier.state = state;
    amplifier.readChannel = input.adcChannel;
    if (!ValidSeries_LockInCalc(sequence, da, true, amplifier)) return false;
  }
  return true;
}

void GetY5LStateParams_LockInY5() {
  // Only the board, multiplexer and filters are copied; the snapshot's gain range is left as it
  // was.
  if (!Environment_LockInCalc().ymp5) return;
  const Y5State& state = State_Y5Types;
  LockInAmplSnapshot& s = Settings_LockInCalc.ymp;
  s.mux = state.Mux;
  s.filter1 = state.Filter1;
  s.amplifier = state.ActiveBoard;
  s.filter2Response = state.F2Response;
  s.imonBandwidth = state.ImonBandwidth;
  s.filter2Frequency = state.F2Frequency;
  s.stimFilter = state.StimFilter;
}
