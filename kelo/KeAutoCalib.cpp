/*
 * Runs the Kelo40's automatic calibration from start to end: a confirmation alert, then the
 * device's start, a fresh results record and a default scale record, then the measured multiplexer
 * transfer and the chained steps, and on success the record's identifying fields. Steps run
 * through Chain, so the first failure stops the run, and the failure alert names the step that the
 * step module last recorded. The spinning wait cursor is set once the user confirms and is
 * restored on every later exit.
 */
#include "kelo/KeAutoCalib.h"

#include "amptest/TestIO.h"
#include "base/RealTime.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "interface/JVTBase.h"
#include "kelo/KeCalibSteps.h"
#include "kelo/KeInit.h"
#include "kelo/KePanel.h"
#include "kelo/KeProtocol.h"
#include "kelo/KeScale.h"
#include "kelo/KeTest.h"
#include "kelo/KeTypes.h"
#include "shell/Alert.h"
#include "shell/Mouse.h"

#include <cstring>
#include <string>
#include <string_view>

namespace {

// Longer alert texts are cut to this many characters.
constexpr size_t kAlertLength = 256;

bool StartAlert() {
  std::string message;
  for (const char* line :
       {"Connect both probes (Cel and Pel) to Model Cell.", "Connect \"Ref\" of Pel to \"Ref\" of Model Cell.",
        "Connect \"Chassis\" of Model Cell to \"Chassis\" on front of Kelo40.", "Switch Cel and Pel to BATH.",
        "Switch Rm to 100k, and Cm to 100nF."}) {
    if (!message.empty()) message += LF_Alert;
    message += line;
  }
  if (message.size() > kAlertLength) message.resize(kAlertLength);
  Beep_Alert();
  // The run goes on unless the alert's answer is 1, which the caller treats as a cancel.
  return Choice_Alert(StrRef(std::string_view(message)), StrRef("Cancel"), StrRef(""), StrRef("Ok"), 3) != 1;
}

// Blocks until the user confirms a switch change that the next steps need.
void Instruction(const char* text) {
  Beep_Alert();
  OK_Alert(StrRef::FromC(text));
}

void EndCursor() {
  SetArrowCursor_Mouse();
  SpinCursor_JVTBase = false;
}

// Each step runs only while every one before it succeeded.
bool Chain(std::initializer_list<bool (*)()> steps) {
  for (bool (*step)() : steps) {
    if (!step()) return false;
  }
  return true;
}

// Chain takes functions without arguments, so each offset DAC gets a wrapper of its own.
bool VpelOffset() { return OffsetDac_KeCalibSteps(OffsetDacKind_KeCalibSteps::Vpel); }
bool IcelOffset() { return OffsetDac_KeCalibSteps(OffsetDacKind_KeCalibSteps::Icel); }
bool IcompOffset() { return OffsetDac_KeCalibSteps(OffsetDacKind_KeCalibSteps::Icomp); }
bool VcelOffset() { return OffsetDac_KeCalibSteps(OffsetDacKind_KeCalibSteps::Vcel); }
bool VcompOffset() { return OffsetDac_KeCalibSteps(OffsetDacKind_KeCalibSteps::Vcomp); }

// The cell-current filter's step, or, while the panel's service switch says
// not to test that filter, its fields as a failed fit leaves them and a line
// saying so: the block's result stays what its other steps gave.
bool IcelFilter() {
  if (!DontTestIcelFilter_KePanel) return IcelFilter_KeCalibSteps();
  WriteTitle_KeCalibSteps("IcelFilter");
  WriteString_TestIO(StrRef("   skipped: the filter is not tested"));
  WriteLn_TestIO();
  WriteLine_TermIO(StrRef("Kelo40 calibration: the cell-current filter steps were skipped."));
  ClearIcelFilter_KeCalibSteps();
  return true;
}

// Runs with both probes switched to BATH, as the start alert asks; StimFilter comes before
// StimFilterOffsets in Steps because it sets the tau units those offsets are measured with.
bool FirstBlock() {
  return Chain({VpelOffset, IcelOffset, IcompOffset, VcelOffset, VcompOffset, StimFilter_KeCalibSteps,
                ClampCtrlTauOffset_KeCalibSteps, ClampCtrlErrorAmp_KeCalibSteps, ClampPCtrlGain_KeCalibSteps,
                CompCtrlTauOffset_KeCalibSteps, CompPCtrlGain_KeCalibSteps, PClampCtrlZeroCorrection_KeCalibSteps,
                PCompCtrlZeroCorrection_KeCalibSteps, IcelProbeGain_KeCalibSteps, IcelGain_KeCalibSteps,
                IcelGainAmpOffset_KeCalibSteps, IcelFilter});
}

bool Steps() {
  if (!FirstBlock()) return false;
  Instruction("Switch Cel to OFF.");
  if (!Chain({StimFilterOffsets_KeCalibSteps, VpelZeroCorrection_KeCalibSteps, VcelZeroCorrection_KeCalibSteps,
              IcelZeroCorrection_KeCalibSteps})) {
    return false;
  }
  // The compensation zero corrections run only when the device reported a compensation controller,
  // which is copied into the record before the steps.
  if (Scale_KeScale.CompControllerPresent != 0 &&
      !Chain({VcompZeroCorrection_KeCalibSteps, IcompZeroCorrection_KeCalibSteps})) {
    return false;
  }
  Instruction("Switch Cel and Pel to ON, Rm to 100k and Cm to OFF!");
  if (!VpelFilterGainAndOffset_KeCalibSteps()) return false;
  Instruction("Switch Cel and Pel to BATH.");
  // Runs last because it adds its offset to the clamp zero correction and the tau intercept that
  // earlier steps stored.
  return FixupClampCtrlOffsets_KeCalibSteps();
}

// Zero-fills the field and copies at most size - 1 characters, so a long text is cut and the field
// always ends in NUL.
void CopyText(char* field, size_t size, const char* text) {
  std::memset(field, 0, size);
  std::strncpy(field, text, size - 1);
}

void Complete() {
  KeScale& r = Scale_KeScale;
  const KeState& s = State_KeTypes;
  InitHW_KeTest();
  CopyText(r.Marker, sizeof r.Marker, kMarker_KeTypes);
  r.InterfaceKind = s.InterfaceKind;
  CopyText(r.SerialNumber, sizeof r.SerialNumber, s.SerialNumber);
  char date[64] = {};
  ToDate_RealTime(GetTime_RealTime(), StrVar(date), false, false);
  CopyText(r.CalibrationDate, sizeof r.CalibrationDate, date);
  Reset_KePanel();
}

}  // namespace

bool All_KeAutoCalib() {
  if (!StartAlert()) return false;
  SpinCursor_JVTBase = true;
  SetWaitCursor_Mouse();
  char message[256] = {};
  const KeInitResult started = InitDevice_KeInit(true, false, StrVar(message));
  // ScaleFailed does not stop the run: the scale record is set to defaults below and rebuilt by
  // the steps.
  if (started != KeInitResult::Ok && started != KeInitResult::ScaleFailed) {
    Beep_Alert();
    OK_Alert(StrRef::FromC(message));
    EndCursor();
    return false;
  }
  SetSaveMode_KePanel(false);
  // The measurements report against the results record's limits; a
  // calibration has none, so they stay open.
  Results_KeProtocol = KeTestResults{};
  SetDefaults_KeScale();
  Scale_KeScale.CompControllerPresent = State_KeTypes.CompControllerPresent;
  MeasureMuxTransfer_KeTest();
  // The multiplexer gain and offset come from the results record that the transfer measurement
  // just filled.
  Scale_KeScale.MuxGain = Results_KeProtocol.MuxTransfer.gain.value;
  Scale_KeScale.MuxOffset = Results_KeProtocol.MuxTransfer.offset.value;
  const bool ok = Steps();
  if (ok) {
    Complete();
    Beep_Alert();
    OK_Alert(StrRef("Calibration succeeded."));
  } else {
    Beep_Alert();
    const std::string text = std::string("Calibration failed in ") + LastStep_KeCalibSteps();
    OK_Alert(StrRef(std::string_view(text)));
  }
  EndCursor();
  return ok;
}
