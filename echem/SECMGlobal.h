// The SECM hardware layer's shared state: demonstration mode and the tracing
// switches, where the probe is on its seven axes (µm), the set positions of
// the last move commands, the origin offsets and the drift compensation, and
// the layer's clock. Every SECM module reads these directly.
#pragma once

#include <cstdint>

// Positioning axes.
enum class SecmAxis : uint8_t { XPiezo = 1, YPiezo = 2, ZPiezo = 3, XX = 4, YY = 5, ZZ = 6, FF = 7, All = 99 };

extern bool SECM_Demo_SECMGlobal;
extern bool DebugMode_SECMGlobal;
extern bool MaxDebug_SECMGlobal;
extern bool ComCheck_SECMGlobal;
extern bool MurovIsActive_SECMGlobal;
extern bool GoBackWaiting_SECMGlobal;
extern bool RelaxPiezoIsRunning_SECMGlobal;
extern bool JoystickIsActive_SECMGlobal;
extern double MerkTime_SECMGlobal;
// The stage controller left a position query unanswered and that was told;
// cleared by the next answer.
extern bool PositionsUnanswered_SECMGlobal;

extern double motor_xxpos_SECMGlobal, motor_yypos_SECMGlobal, motor_zzpos_SECMGlobal, motor_ffpos_SECMGlobal;
extern double motor_xpos_SECMGlobal, motor_ypos_SECMGlobal, motor_zpos_SECMGlobal;
extern double xx_sollpos_SECMGlobal, yy_sollpos_SECMGlobal, zz_sollpos_SECMGlobal, ff_sollpos_SECMGlobal;
extern double xxpos_offset_SECMGlobal, yypos_offset_SECMGlobal, zzpos_offset_SECMGlobal, ffpos_offset_SECMGlobal;
extern double motor_x_drift_comp_SECMGlobal, motor_y_drift_comp_SECMGlobal, motor_z_drift_comp_SECMGlobal;
extern double relax_end_pos_SECMGlobal;
// When a relaxation on the board started, and how long its ramp takes.
extern double RelaxStart_SECMGlobal;
extern double RelaxDuration_SECMGlobal;

// The running scan's step (0: no scan step runs) and its number of traces;
// the scan modes set them.
extern int16_t ScanFlag_SECMScan;
extern uint8_t TraceCount_SECMScan;

// The template a template scan follows: lateral positions (metres)
// relative to the first, z the height the scan gives each, travel 1 where a
// point opens a stroke (the pen was up before it). The template parser
// writes it; entries past its count keep what an earlier parse left.
struct SecmTemplatePoint {
  double x, y, z;
  uint8_t travel;
};
extern SecmTemplatePoint HPGLPosition_SECMGlobal[10000];

// Clears every flag, position and both records.
void InitModule_SECMGlobal();

// The layer's clock: the acquisition interface's wait and time, which tests
// put on an emulated clock. The program installs its own time and wait, so
// that the moves and command pauses it waits for are paced on the clock its
// windows run on (a headless run's virtual clock among them, where a wait
// moves the time on instead of sleeping); nullptr gives the interface's.
void Wait_SECMGlobal(double seconds);
double Now_SECMGlobal();
void InstallClock_SECMGlobal(double (*now)(), void (*wait)(double seconds));
// Seconds since MerkTime_SECMGlobal.
double Get_timer_SECMGlobal();
