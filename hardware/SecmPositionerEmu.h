// An emulated stage controller for the SECM's stepper-motor axes X, Y, Z and
// F, reached as a byte stream: each CR-terminated command line is answered by
// one line ending in CR LF. Positions are kept in hundredths of a micrometre,
// software limits in millimetres, speeds in millimetres per second; a move
// takes the time its distance and speed ask for on the emulated clock, and a
// target beyond a software limit is refused. Fault switches let tests make
// it fall silent or answer late.
//
// Not thread-safe: one caller at a time.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

struct SecmPositionerEmu {
  static constexpr int kAxes = 4;  // X, Y, Z, F
  double position[kAxes] = {};     // at moveStartNs, 1/100 µm
  double target[kAxes] = {};
  double speedMmS[kAxes] = {0.5, 0.5, 0.5, 0.5};
  double lowerMm[kAxes] = {-200.0, -200.0, -200.0, -200.0};
  double upperMm[kAxes] = {200.0, 200.0, 200.0, 200.0};
  // The stage's mechanical ends and where its counting's zero lies between
  // them, both in 1/100 µm of travel: a move runs into an end and stops
  // there, and the lower and upper limits the controller tells are never
  // wider than the ends. Without ends the axes run as far as told.
  double endLow[kAxes] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
  double endHigh[kAxes] = {HUGE_VAL, HUGE_VAL, HUGE_VAL, HUGE_VAL};
  double zeroAt[kAxes] = {};
  int64_t moveStartNs = 0;
  std::string pendingLine;  // command bytes before their CR
  std::string output;       // answer bytes ready to read
  std::string late;         // answer bytes that appear at lateAtNs
  int64_t lateAtNs = 0;
  // Faults: no answers at all; answers appear only this long after the command.
  bool silent = false;
  int64_t answerDelayNs = 0;
  int32_t commandCount = 0;
  std::string lastCommand;
  // The focus-lock unit on the focus axis: its state as the status query
  // tells it ("I" idle, "GL" after the log amplifier's calibration, "DI"
  // dithering, "RL" ready to lock, "LK" locked), sum and error.
  std::string focusState = "I";
  int32_t focusSum = 420;
  int32_t focusError = 7;
};

void Reset_SecmPositionerEmu(SecmPositionerEmu& emu);
// Mechanical ends `travelUm` apart per axis, the stage standing in their
// middle (a travel of 0 or less leaves the axis without ends).
void SetTravel_SecmPositionerEmu(SecmPositionerEmu& emu, const double travelUm[SecmPositionerEmu::kAxes]);
// Bytes from the host; each CR ends a command.
void Write_SecmPositionerEmu(SecmPositionerEmu& emu, const char* bytes, std::size_t count);
// Bytes of answers ready now, and taking up to `max` of them.
std::size_t Waiting_SecmPositionerEmu(SecmPositionerEmu& emu);
std::size_t Read_SecmPositionerEmu(SecmPositionerEmu& emu, char* bytes, std::size_t max);

// Where an axis (0 X … 3 F) is now, in 1/100 µm; whether any axis still moves.
double Position_SecmPositionerEmu(const SecmPositionerEmu& emu, int axis);
// Where an axis is on the stage itself (1/100 µm from where it stood at the
// reset), whatever zero the controller counts from since.
double OnStage_SecmPositionerEmu(const SecmPositionerEmu& emu, int axis);
bool Moving_SecmPositionerEmu(const SecmPositionerEmu& emu);
