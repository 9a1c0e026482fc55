/*
 * Runs the automatic C-fast, C-slow, Rs and leak compensations from the window and drives the
 * periodic capacitance and leak tracking. Each run calls its measurement through the installed
 * procs or the driver's defaults, sends the result to the board with Flush_Y5Panel and then
 * redraws the items the run can have changed. Tracking hangs on NextCapTrack_VavudUdi5: StartDelay
 * puts the first step one delay ahead, CheckCapTrack_VavudUdi5 advances it by whole delays, runs
 * the due steps and can write a notebook line of time, C-slow, series conductance and leak.
 */
#include "amplwin/VavudUdi5.h"
#include "amplwin/VavudUdi5Items.h"

#include "amplifier/AmplGain.h"
#include "amplifier/AmplInit.h"
#include "amplifier/Amplifier.h"
#include "amplwin/AmplWinProcs.h"
#include "amplwin/RozudO5Zida.h"
#include "amplwin/RuvadE5Vavu.h"
#include "base/Decode.h"
#include "base/RealTime.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "dialog/MacrosTools.h"
#include "dialog/ModDialog.h"
#include "settings/Setup.h"
#include "shell/Alert.h"
#include "shell/Mouse.h"
#include "tree/RunState.h"
#include "y5/Y5Auto.h"
#include "y5/Y5Panel.h"
#include "y5/Y5Types.h"
#include "y5/Ymp5Menus.h"

#include <string>

// Compared with Now(), so it counts on the installed clock whenever a test has put one in.
double NextCapTrack_VavudUdi5 = 0;

namespace {

// Empty by default; each null member falls back, in the wrappers below, to the real-time clock,
// the sweep timer start or the driver's measurement.
TrackProcs_VavudUdi5 procs;

double Now() { return procs.now != nullptr ? procs.now() : GetTime_RealTime(); }
bool CSlow(bool keep) { return procs.cSlow != nullptr ? procs.cSlow(keep) : CSlow_Y5Auto(keep); }
double TimerStart() { return procs.timerStart != nullptr ? procs.timerStart() : State_StimBase.timerStart; }
bool GLeak() { return procs.gLeak != nullptr ? procs.gLeak() : GLeak_Y5Auto(); }

using namespace ampl;
using namespace y5win;

// Every inversion, redraw and forced update in this file goes to the YMP5 window's dialog record.
DialogRecord& D = Dialog_Ymp5Base;

// The cursor shows the wait while a procedure blocks the main loop and
// comes back as it was.
class WaitCursor {
 public:
  // The shape is taken before the switch and put back by the destructor on every way out, early
  // returns included; copying is deleted so that it is put back only once.
  WaitCursor() : shape_(GetCursorShape_Mouse()) { SetWaitOrWatchCursor_Mouse(); }
  ~WaitCursor() { SetCursorShape_Mouse(shape_); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;

 private:
  CursorShape shape_;
};

// Nothing else redraws the window while a procedure blocks: the button is
// drawn pressed at once and drawn again at once afterwards.
void Pressed(int32_t item, void (*proc)()) {
  if (Exists(item)) InvertItem_ModDialog(&D, item);
  ForceUpdate_ModDialog(&D);
  proc();
  // Drawing the item again after the run undoes the inversion and shows the value the run left.
  Redraw(item);
  ForceUpdate_ModDialog(&D);
}

// With C-slow off, an automatic run that ends with more than the 100 pF
// range's smallest C-slow in the 30 pF range belongs in the 100 pF range.
void SetMinimumCSlow() {
  Y5State& y = State_Y5Types;
  if (y.CSlowRange != 1) return;
  double cslow = 0, gseries = 0;
  MinimumCSlow_Y5Panel(2, cslow, gseries);
  // The 100 pF range's minimum is compared with the C-slow the run found, and the range switches
  // when the result lies above it; the series conductance returned alongside is not compared.
  if (y.CSlow > cslow) SetCSlowRange_Y5Panel(2);
}

void ShowLeak() {
  Redraw(kGLeak);
  UpdateIOControls_AmplWinProcs();
}

// Draws the pressed button inline rather than through Pressed because the measurement's result is
// returned to the caller.
bool DoAutoGLeak() {
  if (Exists(kAutoGLeak)) InvertItem_ModDialog(&D, kAutoGLeak);
  ForceUpdate_ModDialog(&D);
  const bool ok = GLeak();
  Flush_Y5Panel();
  Redraw(kGLeak);
  Redraw(kAutoGLeak);
  ForceUpdate_ModDialog(&D);
  ShowLeak();
  return ok;
}

bool StartDelay() {
  // Written as !(delay > 0) so that a NaN delay is refused as well as zero or a negative one.
  if (!(Own.delay > 0)) {
    Beep_Alert();
    OK_Alert("You must set a DELAY time beforehand!");
    return false;
  }
  NextCapTrack_VavudUdi5 = Now() + Own.delay;
  return true;
}

void TrackCSlow(bool keep) {
  Y5State& y = State_Y5Types;
  // Both the off state and the gain are read before the run, because the run may turn C-slow on or
  // change the gain.
  const bool wasOff = y.CSlowRange == 0;
  const uint8_t range = y.GainRange, step = y.Gain;
  WaitCursor cursor;
  // The button is drawn pressed only when tracking lines go to the notebook.
  const bool show = WriteCapTrack_Ymp5Base;
  if (show && Exists(kAutoCSlow)) {
    InvertItem_ModDialog(&D, kAutoCSlow);
    ForceUpdate_ModDialog(&D);
  }
  const bool ok = CSlow(keep);
  Flush_Y5Panel();
  if (show) {
    Redraw(kAutoCSlow);
    ForceUpdate_ModDialog(&D);
  }
  SetCSlowError(!ok);
  // A run that started with C-slow off redraws the range, which it may have switched on; otherwise
  // only C-slow and series resistance are shown again.
  if (wasOff) {
    UpdateCSlowRange();
  } else {
    UpdateRSeries();
    Redraw(kCSlow);
    Redraw(kRSeries);
  }
  // The run may have had to change the gain: the list, the scaling and the
  // monitor follow the board.
  if (y.GainRange != range || y.Gain != step) {
    Update_AmplGain();
    UpdateAdcAndDacValues_AmplGain();
    Redraw(kGain);
  }
}

std::string Text(void (*decode)(double, StrVar, int32_t), double value, int32_t width) {
  // The zeroed buffer makes the returned string end at the decoder's terminator, and the decoder
  // writes at most 64 characters.
  char text[64] = {};
  decode(value, StrVar(text), width);
  return text;
}

std::string Fixed(double value, int32_t width, int32_t decimals) {
  char text[64] = {};
  Fixed_Decode(value, text, width, decimals);
  return text;
}

void WriteTime(std::string& line, double& time) {
  // The start is subtracted in place, so WriteCapAndLeak calls this at most once per line; a
  // second call would subtract it twice.
  time -= TimerStart();
  if (Settings_Setup.ScientUnits) {
    line += Fixed(time, 14, 3) + "  ";
    return;
  }
  char text[32] = {};
  ToTime_RealTime(time, text, true);
  line += text;
}

void WriteCapAndLeak(double time, bool withCSlow, bool withLeak) {
  const Y5State& y = State_Y5Types;
  const bool sci = Settings_Setup.ScientUnits;
  std::string line;
  if (withCSlow) {
    WriteTime(line, time);
    if (sci) {
      line += Text(Scientific_Decode, y.CSlow, 12) + "  " + Text(Scientific_Decode, y.GSeries, 12);
    } else {
      // Farads are turned into picofarads, e.g. 2.2e-11 F becomes "    22.000pF".
      line += Fixed(y.CSlow * 1e12, 10, 3) + "pF  " + Text(Engineering_Decode, y.GSeries, 7) + "S   ";
    }
  }
  if (withLeak) {
    if (line.empty()) WriteTime(line, time);
    line += sci ? Text(Scientific_Decode, y.GLeak, 12) : "leak: " + Text(Engineering_Decode, y.GLeak, 7) + "S ";
  }
  // The notebook line is cut to 128 characters.
  if (line.size() > 128) line.resize(128);
  if (!line.empty()) WriteLine_TermIO(StrRef(line));
}

}  // namespace

void InstallTrackProcs_VavudUdi5(const TrackProcs_VavudUdi5& p) { procs = p; }

void DoAutoCFast_VavudUdi5() {
  if (!Ymp5Enabled_RuvadE5Vavu) return;
  WaitCursor cursor;
  const bool ok = CFast_Y5Auto();
  Flush_Y5Panel();
  Refresh_VavudUdi5();
  Redraw(kCFastTot);
  Redraw(kCFastTau);
  SetCFastError(!ok);
}

void DoAutoCSlow_VavudUdi5() {
  if (!Ymp5Enabled_RuvadE5Vavu) return;
  WaitCursor cursor;
  Y5State& y = State_Y5Types;
  const bool wasOff = y.CSlowRange == 0;
  bool ok = false;
  // Repetitive C-slow runs the measurement with keep false; otherwise keep is true and the
  // driver's temporary state is reset right after.
  if (y.RepetitiveCSlow) {
    ok = CSlow(false);
  } else {
    ok = CSlow(true);
    ResetTempState_Y5Auto();
  }
  // Only a successful run that started with C-slow off may move to the 100 pF range.
  if (wasOff && ok) SetMinimumCSlow();
  Flush_Y5Panel();
  Refresh_VavudUdi5();
  UpdateCSlowRange();
  for (int32_t item : {kGetCSlow2, kSubtractCSlow2, kRsMode, kRsComp, kRsPrediction, kGLeak}) Redraw(item);
  SetCSlowError(!ok);
}

void AutoCFast_VavudUdi5() { Pressed(kAutoCFast, DoAutoCFast_VavudUdi5); }
void AutoCSlow_VavudUdi5() { Pressed(kAutoCSlow, DoAutoCSlow_VavudUdi5); }

void EventAutoCSlow_VavudUdi5(bool withLeak) {
  if (!withLeak) {
    AutoCSlow_VavudUdi5();
    return;
  }
  // The leak found on the way only helps the C-slow measurement; the one
  // from before comes back.
  const double leak = State_Y5Types.GLeak;
  AutoGLeak_VavudUdi5();
  AutoCSlow_VavudUdi5();
  SetGLeak_Y5Panel(leak);
  Flush_Y5Panel();
  ShowLeak();
}

// Draws nothing; callers such as EventAutoCSlow_VavudUdi5 show the leak themselves.
bool AutoGLeak_VavudUdi5() {
  const bool ok = GLeak();
  Flush_Y5Panel();
  return ok;
}

void ExecAutoGLeak_VavudUdi5() { DoAutoGLeak(); }

void DoGetCSlow2_VavudUdi5() {
  DoAutoCSlow_VavudUdi5();
  Redraw(kCSlow2);
  Redraw(kRSeries2);
}

void DoAutoRsComp_VavudUdi5() {
  // Rs compensation needs whole-cell recording; the overshoot and back-off come from the amplifier
  // settings.
  if (State_Amplifier.recordingMode != RecordingMode::WholeCell) {
    WriteAlertLine_TermIO("AutoRsComp in Whole cell mode only.");
    return;
  }
  const AmplSettings a = GetAmplSettings_AmplInit();
  RsComp_Y5Auto(a.rsCompOvershoot, a.rsCompBackoff);
  Flush_Y5Panel();
  Refresh_VavudUdi5();
  for (int32_t item : {kRsMode, kRsComp, kRsPrediction}) Redraw(item);
}

void SetCapTrack_VavudUdi5() {
  if (!Ymp5Enabled_RuvadE5Vavu) {
    Own.capTrack = false;
  } else if (Own.capTrack) {
    // Turning tracking on needs a delay: a C-slow run follows at once and the next step one delay
    // later; without a delay the switch falls back to off.
    if (StartDelay()) {
      DoAutoCSlow_VavudUdi5();
    } else {
      Own.capTrack = false;
    }
  } else if (State_Y5Types.RepetitiveCSlow) {
    ResetTempState_Y5Auto();
    Flush_Y5Panel();
  }
  UpdateValues_ModDialog(&D);
}

void SetGLeakTrack_VavudUdi5() {
  if (!Own.trackGLeak) return;
  // With C-slow tracking already on, the leak joins its schedule and the due time stays as it is.
  if (Own.capTrack || StartDelay()) {
    DoAutoGLeak();
  } else {
    Own.trackGLeak = false;
    Redraw(kTrackGLeak);
  }
}

void CheckCapTrack_VavudUdi5() {
  // Skipped while a macro is being recorded unless execution during recording is on, and while the
  // driver forbids hardware access.
  if (RecordingActive_MacrosTools && !ExecuteWhileRecord_MacrosTools) return;
  const DriverHooks_Amplifier& driver = DriverHooks_AmplifierGet();
  if (driver.allowHardwareAccess != nullptr && !driver.allowHardwareAccess()) return;
  if (!Open_RozudO5Zida() || !Ymp5Enabled_RuvadE5Vavu) return;
  if (!(Own.capTrack || Own.trackGLeak) || !(Own.delay > 0)) return;
  const double now = Now();
  if (NextCapTrack_VavudUdi5 > now) return;
  // Whole intervals keep the schedule; a step that starts more than one
  // interval late plans the next one a whole delay after its own end.
  NextCapTrack_VavudUdi5 += Own.delay;
  if (Own.capTrack) TrackCSlow(true);
  if (Own.trackGLeak) DoAutoGLeak();
  // With delay 10 and the step due at 100, a check at 103 leaves the next due time at 110; a check
  // at 125 finds 110 already past and sets it to the clock after the steps plus 10.
  if (now > NextCapTrack_VavudUdi5) NextCapTrack_VavudUdi5 = Now() + Own.delay;
  // The line carries the step's start time, not the time after its measurements.
  if (WriteCapTrack_Ymp5Base) WriteCapAndLeak(now, Own.capTrack, Own.trackGLeak);
}

