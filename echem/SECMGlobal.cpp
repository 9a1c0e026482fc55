/*
 * Holds the SECM layer's shared flags, axis positions, set positions, offsets, drift compensation,
 * relaxation times and the running scan's step and trace count, plus the template table.
 * InitModule_SECMGlobal sets these back to false or zero, then initialises the board state and
 * zeroes the settings and hardware records. The clock functions go to installed hooks when present
 * and otherwise to the acquisition interface; the timer measures from MerkTime_SECMGlobal on that
 * same clock.
 */
#include "echem/SECMGlobal.h"

#include "echem/SECMBoardState.h"
#include "echem/SECMHardware.h"
#include "echem/SECMSettings.h"
#include "interface/VexaBoards.h"

#include <cstring>

bool SECM_Demo_SECMGlobal = false;
bool DebugMode_SECMGlobal = false;
bool MaxDebug_SECMGlobal = false;
bool ComCheck_SECMGlobal = false;
bool MurovIsActive_SECMGlobal = false;
bool GoBackWaiting_SECMGlobal = false;
bool RelaxPiezoIsRunning_SECMGlobal = false;
bool JoystickIsActive_SECMGlobal = false;
bool PositionsUnanswered_SECMGlobal = false;
double MerkTime_SECMGlobal = 0.0;
// InitModule_SECMGlobal does not clear this table, so its entries survive a module reset.
SecmTemplatePoint HPGLPosition_SECMGlobal[10000] = {};

double motor_xxpos_SECMGlobal = 0.0, motor_yypos_SECMGlobal = 0.0, motor_zzpos_SECMGlobal = 0.0,
       motor_ffpos_SECMGlobal = 0.0;
double motor_xpos_SECMGlobal = 0.0, motor_ypos_SECMGlobal = 0.0, motor_zpos_SECMGlobal = 0.0;
double xx_sollpos_SECMGlobal = 0.0, yy_sollpos_SECMGlobal = 0.0, zz_sollpos_SECMGlobal = 0.0,
       ff_sollpos_SECMGlobal = 0.0;
double xxpos_offset_SECMGlobal = 0.0, yypos_offset_SECMGlobal = 0.0, zzpos_offset_SECMGlobal = 0.0,
       ffpos_offset_SECMGlobal = 0.0;
double motor_x_drift_comp_SECMGlobal = 0.0, motor_y_drift_comp_SECMGlobal = 0.0,
       motor_z_drift_comp_SECMGlobal = 0.0;
double relax_end_pos_SECMGlobal = 0.0;
double RelaxStart_SECMGlobal = 0.0;
double RelaxDuration_SECMGlobal = 0.0;

int16_t ScanFlag_SECMScan = 0;
uint8_t TraceCount_SECMScan = 0;

void InitModule_SECMGlobal() {
  MurovIsActive_SECMGlobal = false;
  DebugMode_SECMGlobal = false;
  MaxDebug_SECMGlobal = false;
  ComCheck_SECMGlobal = false;
  RelaxPiezoIsRunning_SECMGlobal = false;
  GoBackWaiting_SECMGlobal = false;
  SECM_Demo_SECMGlobal = false;
  JoystickIsActive_SECMGlobal = false;
  PositionsUnanswered_SECMGlobal = false;
  MerkTime_SECMGlobal = 0.0;
  motor_xxpos_SECMGlobal = motor_yypos_SECMGlobal = motor_zzpos_SECMGlobal = motor_ffpos_SECMGlobal = 0.0;
  motor_xpos_SECMGlobal = motor_ypos_SECMGlobal = motor_zpos_SECMGlobal = 0.0;
  xx_sollpos_SECMGlobal = yy_sollpos_SECMGlobal = zz_sollpos_SECMGlobal = ff_sollpos_SECMGlobal = 0.0;
  xxpos_offset_SECMGlobal = yypos_offset_SECMGlobal = zzpos_offset_SECMGlobal = ffpos_offset_SECMGlobal = 0.0;
  motor_x_drift_comp_SECMGlobal = motor_y_drift_comp_SECMGlobal = motor_z_drift_comp_SECMGlobal = 0.0;
  relax_end_pos_SECMGlobal = RelaxStart_SECMGlobal = RelaxDuration_SECMGlobal = 0.0;
  ScanFlag_SECMScan = 0;
  TraceCount_SECMScan = 0;
  InitModule_SECMBoardState();
  // Both records are zeroed byte by byte, skipping any defaults or constructors their types
  // declare.
  std::memset(static_cast<void*>(&SECMSettings_SECMGlobal), 0, sizeof SECMSettings_SECMGlobal);
  std::memset(static_cast<void*>(&HW_SECMGlobal), 0, sizeof HW_SECMGlobal);
}

namespace {
// Each hook is tested on its own, so installing only a time or only a wait reads time from one
// clock and waits on the other.
double (*installedNow)() = nullptr;
void (*installedWait)(double) = nullptr;
}  // namespace

void Wait_SECMGlobal(double seconds) {
  if (installedWait != nullptr) {
    installedWait(seconds);
  } else {
    Wait_VexaBoards(seconds);
  }
}

double Now_SECMGlobal() { return installedNow != nullptr ? installedNow() : GetTime_VexaBoards(); }

// The swap takes effect on the next call and does not move MerkTime_SECMGlobal, so a timer marked
// before it compares times from two clocks.
void InstallClock_SECMGlobal(double (*now)(), void (*wait)(double seconds)) {
  installedNow = now;
  installedWait = wait;
}

// With MerkTime 10.0 and Now 12.5 this gives 2.5; after InitModule_SECMGlobal the mark is 0, so it
// returns the clock's own time.
double Get_timer_SECMGlobal() { return Now_SECMGlobal() - MerkTime_SECMGlobal; }
