/*
 * Emulates the real-time board that the host drives through a library. The boot calls InitLib,
 * ResetBoard, ConnectCpu, LoadOs, Install and LoadDriver each check the state the one before left;
 * a cold board's tasks answer only once installed. The host then works through byte parameter
 * areas, a utility data area, numbered procedures and functions, and one point buffer. No thread
 * runs the scan loop: the parameter, data, procedure, function and buffer-reading calls first call
 * Run_SecmRtBoardEmu. Run catches the loop up to the emulated clock, moving the piezo stage and
 * appending three-float points.
 */
#include "hardware/SecmRtBoardEmu.h"

#include "hardware/EmuClock.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

// Task numbers as the host names them; Params, Runs and kPrograms map them to areas and install
// slots.
constexpr int32_t kUtilityTask = 16;
constexpr int32_t kScanTask = 18;
constexpr int32_t kSerialLibTask = 768;
constexpr int32_t kSerialTask = 784;
constexpr int32_t kCpuHandle = 0x51;
constexpr int32_t kModuleHandle = 0x100;
constexpr int32_t kAdCode = 32800;
// Ticks per second: a loop period is divider × multiplier / kTimerHz seconds.
constexpr double kTimerHz = 1189200.0;
// Return codes beside 0: kUnknown for calls refused or not known, kFault where a fault switch
// fires or the serial line fails to open.
constexpr uint16_t kUnknown = 1;
constexpr uint16_t kFault = 2;

template <typename T>
T Get(const uint8_t* area, int32_t offset) {
  // memcpy allows any byte offset, aligned or not, in host byte order. Callers must keep offset +
  // sizeof(T) inside the area, because neither Get nor Put checks it.
  T value{};
  std::memcpy(&value, area + offset, sizeof value);
  return value;
}

template <typename T>
void Put(uint8_t* area, int32_t offset, T value) {
  std::memcpy(area + offset, &value, sizeof value);
}

uint8_t* Params(SecmRtBoardEmu& board, int32_t task) {
  if (task == kUtilityTask) return board.utilityParams;
  if (task == kScanTask) return board.scanParams;
  if (task == kSerialTask) return board.serialParams;
  // The serial library task and unknown tasks have no area, so callers answer kUnknown.
  return nullptr;
}

bool InArea(int32_t offset, int32_t count, int32_t area = SecmRtBoardEmu::kAreaBytes) {
  // The 64-bit sum stops offset + count from wrapping: an offset of 2^31−1 with a count of 1 is
  // refused.
  return offset >= 0 && count >= 0 && int64_t{offset} + count <= area;
}

int32_t AreaBytes(int32_t task) {
  return task == kSerialTask ? SecmRtBoardEmu::kSerialBytes : SecmRtBoardEmu::kAreaBytes;
}

struct ProgramFile {
  uint16_t program;
  int32_t task;
  std::string_view file;
};
// Each task's expected program number and file name; Install checks both, and the array index is
// also the task's entry in installed.
constexpr ProgramFile kPrograms[4] = {{665, kUtilityTask, "maxsecm.exe"},
                                      {785, kScanTask, "maxscan.exe"},
                                      {40967, kSerialLibTask, "x1pa007.lib"},
                                      {40968, kSerialTask, "x1pa008.lib"}};

int TaskIndex(int32_t task) {
  for (int i = 0; i < 4; ++i) {
    if (kPrograms[i].task == task) return i;
  }
  return -1;
}

// A warm board runs every task; a cold one only those installed.
bool Runs(const SecmRtBoardEmu& board, int32_t task) {
  // A warm board accepts task calls without the boot sequence.
  if (!board.cold) return true;
  const int i = TaskIndex(task);
  return i >= 0 && board.installed[i] != 0;
}

// cpuHandle is 0 before ConnectCpu and after a reset, so a CPU handle of 0 never passes.
bool CpuReady(const SecmRtBoardEmu& board, int32_t cpu) { return board.cpuHandle != 0 && cpu == board.cpuHandle; }

// The slot of a loaded module's handle, or -1.
int ModuleSlot(const SecmRtBoardEmu& board, int32_t module) {
  // Handles are kModuleHandle + slot: 0x103 is slot 3, valid only while LoadDriver's code is
  // there.
  const int32_t slot = module - kModuleHandle;
  if (slot < 0 || slot >= SecmRtBoardEmu::kSlots || board.moduleCode[slot] == 0) return -1;
  return slot;
}

// At most 13 characters and the end mark.
void Copy(char* target, const char* text) {
  std::size_t n = 0;
  // The target needs room for 14 characters; longer text is cut after 13.
  for (; n < 13 && text[n] != '\0'; ++n) target[n] = text[n];
  target[n] = '\0';
}

// The counted axis's reading in µm, in its physical direction.
double CountedAxisUm(const SecmRtBoardEmu& board) {
  // A counter input outside 0–2 reads the nearest of X, Y and Z. Hundredths become µm by /100, and
  // encoderSign sets the direction of counting.
  const int axis = std::clamp(board.counterInput, 0, 2);
  return board.encoderSign[axis] * Position_SecmPositionerEmu(board.positioner, axis) / 100.0;
}

void ResetCounter(SecmRtBoardEmu& board, int32_t value) {
  board.counterStart = value;
  // Recording the axis reading now makes Counter count on from `value` by the movement since this
  // call.
  board.counterAxisAtReset = CountedAxisUm(board);
}

// What the measured input reads where the probe stands over the model sample.
float SampleInput(const SecmRtBoardEmu& board) {
  // The probe's place is the stepper's on-stage place plus the piezo's travel, so both zero
  // commands and piezo drives shift it.
  const double x = OnStage_SecmPositionerEmu(board.positioner, 0) / 100.0 + Position_SecmPiezoStageEmu(board.stage, 0);
  const double y = OnStage_SecmPositionerEmu(board.positioner, 1) / 100.0 + Position_SecmPiezoStageEmu(board.stage, 1);
  const bool onDisk = std::hypot(x - board.diskX, y - board.diskY) < board.diskRadiusUm;
  const float plane = onDisk ? board.diskInput : board.adInput;
  // A decay of zero, below zero or NaN leaves the plain value. Otherwise it is scaled by 1 −
  // exp(−gap/decay): 0 at contact, about 95 % at three decay lengths.
  if (!(board.feedbackDecayUm > 0.0)) return plane;
  return static_cast<float>(plane * (1.0 - std::exp(-Gap_SecmRtBoardEmu(board) / board.feedbackDecayUm)));
}

void Append(SecmRtBoardEmu& board, const float (&point)[3]) {
  // A point is dropped silently when no buffer exists or 12 more bytes would pass its size; the
  // loop still counts it as taken.
  if (!board.bufferMade || static_cast<int32_t>(board.buffer.size()) + 12 > board.bufferSize) return;
  const auto* bytes = reinterpret_cast<const uint8_t*>(point);
  board.buffer.insert(board.buffer.end(), bytes, bytes + sizeof point);
}

void AppendPoint(SecmRtBoardEmu& board) {
  const float z = static_cast<float>(Position_SecmPiezoStageEmu(board.stage, 2));
  Append(board, {SampleInput(board), board.regulationInput, z});
}

void AppendSpectrumPoint(SecmRtBoardEmu& board) {
  // The oscillator is swept by µV at 36 plus µV at 40 per point taken. With 1000000 and 20000,
  // point 5 sets 1.1 V.
  board.oscVolts = (Get<int32_t>(board.utilityParams, 36) +
                    static_cast<double>(Get<int32_t>(board.utilityParams, 40)) * board.loopDone) *
                   1e-6;
  double amplitude = 0.0, phase = 0.0;
  LockIn_SecmRtBoardEmu(board, amplitude, phase);
  Append(board, {static_cast<float>(amplitude), static_cast<float>(phase), 0.0f});
}

// The regulation signal the loops follow: the lock-in's amplitude (kind 1),
// its phase (2), or the regulation input.
double RegulationSignal(const SecmRtBoardEmu& board) {
  double amplitude = 0.0, phase = 0.0;
  LockIn_SecmRtBoardEmu(board, amplitude, phase);
  const uint8_t kind = board.utilityParams[69];
  return kind == 1 ? amplitude : kind == 2 ? phase : board.regulationInput;
}

// One step of the tracking loop; FALSE when the piezo ran out of travel.
bool TrackStep(SecmRtBoardEmu& board) {
  const double signal = RegulationSignal(board);
  // A proportional step: the error from the set point times the gain / 100 gives µm to move. Set
  // point 1.0, signal 0.8 and gain 50 give 0.1 µm, which is 0.01 V with 10 V over 100 µm.
  const double move = (Get<float>(board.utilityParams, 100) - signal) * Get<float>(board.utilityParams, 104) / 100.0;
  SecmPiezoAxisEmu& z = board.stage.axis[2];
  const double span = z.maxVolts - z.minVolts;
  // An axis with no span or range cannot move, which counts as running out of travel.
  if (span <= 0.0 || z.rangeUm <= 0.0) return false;
  const double volts = z.volts + z.direction * move * span / z.rangeUm;
  Drive_SecmPiezoStageEmu(board.stage, 2, static_cast<int32_t>(std::lround(volts * 1e6)));
  // Judged on the unclipped volts, so reaching either end of the window, even exactly, ends
  // tracking.
  return volts > z.minVolts && volts < z.maxVolts;
}

// One step of the approach; FALSE once it has ended.
bool ApproachStep(SecmRtBoardEmu& board) {
  SecmPiezoAxisEmu& z = board.stage.axis[2];
  // Each period adds the µV at 40. Reaching or passing either end of the window sets state 4 at 68
  // and ends the approach without moving.
  const int32_t microvolts = Microvolts_SecmPiezoStageEmu(board.stage, 2) + Get<int32_t>(board.utilityParams, 40);
  if (microvolts * 1e-6 <= z.minVolts || microvolts * 1e-6 >= z.maxVolts) {
    board.utilityParams[68] = 4;
    return false;
  }
  Drive_SecmPiezoStageEmu(board.stage, 2, microvolts);
  const double signal = RegulationSignal(board);
  const double change = signal - board.approachLast;
  board.approachLast = signal;
  // Goes on while the signal differs from its start by less than the threshold at 100. The first
  // step past it records sample, signal and last change, and sets state 2.
  if (std::fabs(signal - board.approachStart) < Get<float>(board.utilityParams, 100)) return true;
  Append(board, {SampleInput(board), static_cast<float>(signal), static_cast<float>(change)});
  board.utilityParams[68] = 2;
  return false;
}

void StartLoop(SecmRtBoardEmu& board) {
  board.loopMode = board.scanParams[5];
  const double d = Get<uint16_t>(board.scanParams, 6);
  // The multiplier counts as at least 1. For example, d = 1189 and m = 10 give about 10 ms at
  // periodScale 1; the 1 ns floor keeps Run's divisions away from zero.
  const double m = std::max<uint16_t>(Get<uint16_t>(board.scanParams, 8), 1);
  board.loopPeriodNs =
      std::max<int64_t>(static_cast<int64_t>(std::llround(d * m / kTimerHz * 1e9 * board.periodScale)), 1);
  board.loopSteps = Get<uint32_t>(board.utilityParams, 32);
  board.loopZStepMicrovolts = Get<int32_t>(board.utilityParams, 48);
  // Motor-driven lines (modes 1–3 with a divider under 2000, and mode 15) pace points by counter
  // travel at (value at 40) / 1000 counts per point. With 5000 there, 12 counts moved make
  // floor(12/5) + 1 = 3 points due.
  const bool motorLine = (board.loopMode >= 1 && board.loopMode <= 3 && d < 2000.0) || board.loopMode == 15;
  board.countsPerPoint = motorLine ? Get<int32_t>(board.utilityParams, 40) / 1000.0 : 0.0;
  board.counterAtLoopStart = Counter_SecmRtBoardEmu(board);
  board.loopDone = 0;
  board.loopStartNs = Now_EmuClock();
  board.loopRunning = true;
  // Status at 4 is 1 while running. Run sets 2 when the loop finishes and 3 on an abort or when
  // tracking runs out of travel; proc 3 sets 0.
  board.scanParams[4] = 1;
  // The guard and the approach measure change from the signal at the loop's start; the approach
  // also sets 68 to 1 while it runs.
  if (board.loopMode == 12) board.approachStart = RegulationSignal(board);
  if (board.loopMode == 6) {
    board.approachStart = board.approachLast = RegulationSignal(board);
    board.utilityParams[68] = 1;
  }
}

void StateRecord(SecmRtBoardEmu& board) {
  uint8_t* d = board.utilityData;
  // Record layout: counter at 0, regulation input at 4, Z, X and Y outputs in µV at 12, 16 and 20,
  // lock-in amplitude and phase at 28 and 32, sample input at 36.
  Put<int32_t>(d, 0, Counter_SecmRtBoardEmu(board));
  Put<float>(d, 4, board.regulationInput);
  Put<int32_t>(d, 12, Microvolts_SecmPiezoStageEmu(board.stage, 2));
  Put<int32_t>(d, 16, Microvolts_SecmPiezoStageEmu(board.stage, 0));
  Put<int32_t>(d, 20, Microvolts_SecmPiezoStageEmu(board.stage, 1));
  Put<int16_t>(d, 26, 0);
  double amplitude = 0.0, phase = 0.0;
  LockIn_SecmRtBoardEmu(board, amplitude, phase);
  Put<float>(d, 28, static_cast<float>(amplitude));
  Put<float>(d, 32, static_cast<float>(phase));
  Put<float>(d, 36, SampleInput(board));
}

uint16_t UtilityProc(SecmRtBoardEmu& board, int32_t proc) {
  // A proc chosen to fail returns kFault before it has any effect.
  if (proc == board.failingUtilityProc) return kFault;
  switch (proc) {
    // Readies the counter for a loop: it counts on from where it stands, so
    // the host's positions stay true across every loop start.
    case 2: return 0;
    case 10: {
      const int32_t microvolts = Get<int32_t>(board.utilityData, 12);
      // The recorded range takes the commanded µV before the stage clips them.
      board.zCommandHigh = std::max(board.zCommandHigh, microvolts);
      board.zCommandLow = std::min(board.zCommandLow, microvolts);
      Drive_SecmPiezoStageEmu(board.stage, 2, microvolts);
      return 0;
    }
    case 11: Drive_SecmPiezoStageEmu(board.stage, 0, Get<int32_t>(board.utilityData, 16)); return 0;
    case 12: Drive_SecmPiezoStageEmu(board.stage, 1, Get<int32_t>(board.utilityData, 20)); return 0;
    case 16: ResetCounter(board, Get<int32_t>(board.utilityData, 0)); return 0;
    case 25: {
      // The count is carried over, so changing the counted input leaves it continuous and the new
      // axis counts on from it.
      const int32_t value = Counter_SecmRtBoardEmu(board);
      board.counterInput = std::clamp<int32_t>(Get<uint16_t>(board.utilityParams, 28), 0, 2);
      ResetCounter(board, value);
      return 0;
    }
    case 26: StateRecord(board); return 0;
    case 18: {
      const double volts = Get<int32_t>(board.utilityParams, 60) * 1e-6;
      // Sets the oscillator's voltage, or its amplitude when the int16 at 58 is non-zero, from the
      // µV at 60.
      if (Get<int16_t>(board.utilityParams, 58) == 0) {
        board.oscVolts = volts;
      } else {
        board.oscAmplitudeVolts = volts;
      }
      return 0;
    }
    // Accepted with no effect.
    case 4: case 5: case 13: case 14: case 27: case 28: return 0;
    default: return kUnknown;
  }
}

}  // namespace

void Reset_SecmRtBoardEmu(SecmRtBoardEmu& board) {
  // Every field is replaced. The positioner and the stage then get their own resets, whose zeros
  // and start time the struct defaults alone do not give.
  board = SecmRtBoardEmu{};
  Reset_SecmPositionerEmu(board.positioner);
  Reset_SecmPiezoStageEmu(board.stage);
}

namespace {

// A point of the surface-tracked line: the tracking loop holds the
// regulation signal at its set point (at 100, gain at 104) as the probe
// moves, and each input code at 73 to 75 reads its own value: 7 the Z
// piezo's output in µV, the first the sample, the others the regulation
// signal.
void AppendTrackedPoint(SecmRtBoardEmu& board) {
  // Up to 50 tracking steps per point, fewer once the piezo runs out of travel; the line still
  // goes on.
  for (int k = 0; k < 50 && TrackStep(board); ++k) {
  }
  float point[3] = {};
  for (int k = 0; k < 3; ++k) {
    // Input codes are read from the three bytes at 73–75.
    const uint8_t code = board.utilityParams[73 + k];
    point[k] = code == 7 ? static_cast<float>(Microvolts_SecmPiezoStageEmu(board.stage, 2))
                         : static_cast<float>(k == 0 ? SampleInput(board) : RegulationSignal(board));
  }
  Append(board, point);
}

}  // namespace

void Run_SecmRtBoardEmu(SecmRtBoardEmu& board) {
  if (!board.loopRunning) return;
  const int64_t elapsed = Now_EmuClock() - board.loopStartNs;
  // Points due so far by time, capped at loopSteps.
  auto due = static_cast<uint32_t>(std::min<int64_t>(elapsed / board.loopPeriodNs, board.loopSteps));
  if (board.countsPerPoint > 0.0) {
    const double moved = std::fabs(static_cast<double>(Counter_SecmRtBoardEmu(board) - board.counterAtLoopStart));
    // The + 1 makes a point due at the start, before any travel; 1e-6 absorbs rounding at exact
    // multiples.
    due = static_cast<uint32_t>(std::min<double>(std::floor(moved / board.countsPerPoint + 1e-6) + 1.0, board.loopSteps));
  }
  if (board.loopMode == 6) {
    // The approach runs until the signal or the piezo's travel ends it.
    const auto steps = static_cast<uint64_t>(elapsed / board.loopPeriodNs);
    for (; board.loopDone < steps; ++board.loopDone) {
      if (ApproachStep(board)) continue;
      board.loopRunning = false;
      board.scanParams[4] = 2;
      return;
    }
    return;
  }
  if (board.loopMode == 12) {
    // The collision guard of a lateral move runs until stopped: each period
    // a regulation signal that has changed by the break value (at 100) from
    // where the guard started lifts the Z piezo by the pull-up (µV at 76).
    const auto steps = static_cast<uint64_t>(elapsed / board.loopPeriodNs);
    for (; board.loopDone < steps; ++board.loopDone) {
      // Change is measured from the start signal, not the last step, so a lasting change lifts Z
      // again every period.
      const double change = std::fabs(RegulationSignal(board) - board.approachStart);
      if (change < Get<float>(board.utilityParams, 100)) continue;
      Drive_SecmPiezoStageEmu(board.stage, 2,
                              Microvolts_SecmPiezoStageEmu(board.stage, 2) + Get<int32_t>(board.utilityParams, 76));
      ++board.collisions;
    }
    return;
  }
  if (board.loopMode == 9) {
    // Tracking runs until stopped: its steps follow the clock alone.
    const auto steps = static_cast<uint64_t>(elapsed / board.loopPeriodNs);
    for (; board.loopDone < steps; ++board.loopDone) {
      if (TrackStep(board)) continue;
      board.loopRunning = false;
      board.scanParams[4] = 3;
      return;
    }
    return;
  }
  if (board.loopMode == 5) {
    // The tip-down ramp: the Z piezo a step towards the sample each period
    // and a point each, until the measured input leaves the band of its stop
    // levels (µV at 88 and 92) or the ramp's points are all taken.
    const int32_t a = Get<int32_t>(board.utilityParams, 88), b = Get<int32_t>(board.utilityParams, 92);
    const int32_t step = Get<int32_t>(board.utilityParams, 40);
    for (; board.loopDone < due; ++board.loopDone) {
      Drive_SecmPiezoStageEmu(board.stage, 2, Microvolts_SecmPiezoStageEmu(board.stage, 2) - step);
      AppendPoint(board);
      const double microvolts = SampleInput(board) * 1e6;
      // Compared in µV, so the order of the two levels at 88 and 92 does not matter.
      if (microvolts < std::min(a, b) || microvolts > std::max(a, b)) {
        board.loopRunning = false;
        board.scanParams[4] = 2;
        return;
      }
    }
  }
  // Mode 5 arrives here with loopDone already at due, so for it only the abort and end checks
  // below act.
  for (; board.loopDone < due; ++board.loopDone) {
    // Modes 4 and 7 step Z by the µV at 48 before each point, and mode 7 takes no point.
    const bool movesZ = board.loopMode == 4 || board.loopMode == 7;
    if (movesZ) {
      const int32_t now = Microvolts_SecmPiezoStageEmu(board.stage, 2);
      Drive_SecmPiezoStageEmu(board.stage, 2, now + board.loopZStepMicrovolts);
    }
    // A piezo line's first point is taken where the line starts; each later point steps first.
    if ((board.loopMode == 13 || board.loopMode == 14) && board.loopDone > 0) {
      // A piezo line: the stage's axis (X, or Y at 29) a step on from the
      // last point, the Z output by the slope's correction (at 48) against it.
      const int axis = board.scanParams[29] == 0 ? 0 : 1;
      Drive_SecmPiezoStageEmu(board.stage, axis,
                              Microvolts_SecmPiezoStageEmu(board.stage, axis) + Get<int32_t>(board.utilityParams, 40));
      Drive_SecmPiezoStageEmu(board.stage, 2,
                              Microvolts_SecmPiezoStageEmu(board.stage, 2) - Get<int32_t>(board.utilityParams, 48));
    }
    if (board.loopMode == 15) {
      AppendTrackedPoint(board);
    } else if (board.loopMode == 10) {
      AppendSpectrumPoint(board);
    } else if (board.loopMode != 7) {
      AppendPoint(board);
    }
  }
  // An abort ends the loop after the points it has taken so far.
  if (board.abortLoop) {
    board.abortLoop = false;
    board.loopRunning = false;
    board.scanParams[4] = 3;
    return;
  }
  // Only the clock- or counter-paced modes reach this check.
  if (board.loopDone >= board.loopSteps) {
    board.loopRunning = false;
    board.scanParams[4] = 2;
  }
}

double Gap_SecmRtBoardEmu(const SecmRtBoardEmu& board) {
  const double x = OnStage_SecmPositionerEmu(board.positioner, 0) / 100.0 + Position_SecmPiezoStageEmu(board.stage, 0);
  const double y = OnStage_SecmPositionerEmu(board.positioner, 1) / 100.0 + Position_SecmPiezoStageEmu(board.stage, 1);
  // The surface is a tilted plane: surfaceZ + tiltX·x + tiltY·y in µm.
  const double surface = board.surfaceZ + board.tiltX * x + board.tiltY * y;
  // When gapFollowsZZ is set, stepper Z travel since zzReferenceUm adds to the piezo's.
  const double zz =
      board.gapFollowsZZ ? OnStage_SecmPositionerEmu(board.positioner, 2) / 100.0 - board.zzReferenceUm : 0.0;
  // Never negative, so a probe pushed into the surface has a gap of 0.
  return std::max(Position_SecmPiezoStageEmu(board.stage, 2) + zz - surface, 0.0);
}

void LockIn_SecmRtBoardEmu(const SecmRtBoardEmu& board, double& amplitude, double& phase) {
  // k falls to 0 at contact as in SampleInput. u is the drive frequency's offset from resonance in
  // half-widths; with no half-width it stays 0.
  const double k = board.decayUm > 0.0 ? 1.0 - std::exp(-Gap_SecmRtBoardEmu(board) / board.decayUm) : 1.0;
  const double u = board.halfWidthHz > 0.0 ? (board.oscVolts * board.oscHzPerVolt - board.resonanceHz) / board.halfWidthHz
                                           : 0.0;
  // At u = 0 the amplitude is the free one and the phase 90°; at u = 1 the amplitude falls to
  // about 0.707 of free and the phase to 45°, both scaled by k.
  amplitude = board.freeAmplitude * k / std::sqrt(1.0 + u * u);
  phase = k * (90.0 - std::atan(u) * 180.0 / 3.14159265358979323846);
}

int32_t Counter_SecmRtBoardEmu(const SecmRtBoardEmu& board) {
  const double moved = CountedAxisUm(board) - board.counterAxisAtReset;
  // 2.5 µm moved at 0.1 µm per count adds 25 to counterStart.
  return board.counterStart + static_cast<int32_t>(std::lround(moved / board.encoderResolutionUm));
}

uint16_t ReadParam_SecmRtBoardEmu(SecmRtBoardEmu& board, int32_t task, int32_t offset, void* bytes, int32_t count) {
  // Run first, so the area shows the loop's state at this time.
  Run_SecmRtBoardEmu(board);
  uint8_t* area = Params(board, task);
  // A task that doesn't run, or a range past the task's area, answers kUnknown without copying.
  if (area == nullptr || !Runs(board, task) || !InArea(offset, count, AreaBytes(task))) return kUnknown;
  std::memcpy(bytes, area + offset, static_cast<std::size_t>(count));
  return 0;
}

uint16_t WriteParam_SecmRtBoardEmu(SecmRtBoardEmu& board, int32_t task, int32_t offset, const void* bytes,
                                   int32_t count) {
  Run_SecmRtBoardEmu(board);
  uint8_t* area = Params(board, task);
  if (area == nullptr || !Runs(board, task) || !InArea(offset, count, AreaBytes(task))) return kUnknown;
  std::memcpy(area + offset, bytes, static_cast<std::size_t>(count));
  return 0;
}

uint16_t GetData_SecmRtBoardEmu(SecmRtBoardEmu& board, int32_t task, int32_t offset, int32_t count, void* bytes) {
  Run_SecmRtBoardEmu(board);
  // Only the utility task has a data area, of the default size.
  if (task != kUtilityTask || !Runs(board, task) || !InArea(offset, count)) return kUnknown;
  std::memcpy(bytes, board.utilityData + offset, static_cast<std::size_t>(count));
  return 0;
}

uint16_t SetData_SecmRtBoardEmu(SecmRtBoardEmu& board, int32_t task, int32_t offset, int32_t count,
                                const void* bytes) {
  Run_SecmRtBoardEmu(board);
  if (task != kUtilityTask || !Runs(board, task) || !InArea(offset, count)) return kUnknown;
  std::memcpy(board.utilityData + offset, bytes, static_cast<std::size_t>(count));
  return 0;
}

uint16_t CallProc_SecmRtBoardEmu(SecmRtBoardEmu& board, int32_t task, int32_t proc) {
  Run_SecmRtBoardEmu(board);
  // Counted before any check, so refused calls are counted too.
  ++board.procCalls;
  if (!Runs(board, task)) return kUnknown;
  if (task == kUtilityTask) return UtilityProc(board, proc);
  // Serial proc 2 starts the serial task, which function 5 needs before the line can open.
  if (task == kSerialTask && proc == 2) {
    board.serialStarted = true;
    return 0;
  }
  if (task != kScanTask) return kUnknown;
  // Proc 2 starts a loop afresh, dropping the count of one in progress; proc 3 stops it at once,
  // skipping the abort and end checks.
  if (proc == 2) {
    StartLoop(board);
    return 0;
  }
  if (proc == 3) {
    board.loopRunning = false;
    board.scanParams[4] = 0;
    return 0;
  }
  return kUnknown;
}

uint16_t CallFunc_SecmRtBoardEmu(SecmRtBoardEmu& board, int32_t task, int32_t func, int32_t& a, int32_t& b,
                                 char* text, int32_t size) {
  Run_SecmRtBoardEmu(board);
  if (task != kSerialTask || !Runs(board, task)) return kUnknown;
  // Accepted with no effect.
  if (func == 15) return 0;
  if (func == 5) {
    // The line opens at 38400 baud with 8 data bits.
    board.serialOpen = board.serialStarted && Get<uint32_t>(board.serialParams, 24) == 38400 &&
                       board.serialParams[28] == 8;
    return board.serialOpen ? 0 : kFault;
  }
  // A warm board's serial functions work without an open line.
  if (board.cold && !board.serialOpen) return kUnknown;
  switch (func) {
    case 7:
      // a is the number of bytes to send from text, at most size.
      if (a < 0 || a > size) return kUnknown;
      Write_SecmPositionerEmu(board.positioner, text, static_cast<std::size_t>(a));
      return 0;
    case 16: b = static_cast<int32_t>(Waiting_SecmPositionerEmu(board.positioner)); return 0;
    case 17:
      // b brings the most to read, clamped to 0..size, and returns the count read.
      b = static_cast<int32_t>(Read_SecmPositionerEmu(board.positioner, text,
                                                      static_cast<std::size_t>(std::clamp(b, 0, size))));
      return 0;
    default: return kUnknown;
  }
}

uint16_t CreateBuffer_SecmRtBoardEmu(SecmRtBoardEmu& board, int32_t size, int32_t& handle) {
  if (size <= 0) return kUnknown;
  // A new buffer drops any points kept so far; its handle is always 1.
  board.bufferMade = true;
  board.bufferSize = size;
  board.buffer.clear();
  handle = 1;
  return 0;
}

uint16_t ClearBuffer_SecmRtBoardEmu(SecmRtBoardEmu& board, int32_t handle) {
  if (!board.bufferMade || handle != 1) return kUnknown;
  board.buffer.clear();
  return 0;
}

uint16_t BufferStatus_SecmRtBoardEmu(SecmRtBoardEmu& board, int32_t handle, int32_t& other, int32_t& ready) {
  Run_SecmRtBoardEmu(board);
  if (!board.bufferMade || handle != 1) return kUnknown;
  ready = static_cast<int32_t>(board.buffer.size());
  // other is the space left, in bytes.
  other = board.bufferSize - ready;
  return 0;
}

uint16_t GetBuffer_SecmRtBoardEmu(SecmRtBoardEmu& board, int32_t handle, int32_t count, void* bytes) {
  Run_SecmRtBoardEmu(board);
  if (!board.bufferMade || handle != 1 || count < 0) return kUnknown;
  // Takes up to count bytes from the front, fewer if fewer are ready, with no error. A count that
  // is not a multiple of 12 splits a point.
  const auto n = std::min<std::size_t>(static_cast<std::size_t>(count), board.buffer.size());
  std::memcpy(bytes, board.buffer.data(), n);
  board.buffer.erase(board.buffer.begin(), board.buffer.begin() + static_cast<std::ptrdiff_t>(n));
  return 0;
}

uint16_t Led_SecmRtBoardEmu(SecmRtBoardEmu& board, bool on) {
  board.ledOn = on;
  return 0;
}

uint16_t InitLib_SecmRtBoardEmu(SecmRtBoardEmu& board) {
  // Fault switch: the next libFailures calls fail with libFailure and leave the library closed.
  if (board.libFailures > 0) {
    --board.libFailures;
    return board.libFailure;
  }
  board.libOpen = true;
  return 0;
}

uint16_t ExitLib_SecmRtBoardEmu(SecmRtBoardEmu& board) {
  if (!board.libOpen) return kUnknown;
  board.libOpen = false;
  return 0;
}

void LibVersion_SecmRtBoardEmu(char* version, char* date) {
  Copy(version, "emu 1.0");
  Copy(date, "emulated");
}

uint16_t ResetBoard_SecmRtBoardEmu(SecmRtBoardEmu& board, int32_t number, int32_t argument) {
  // Needs the library open, a board number of at least 0 and an argument of exactly 100.
  if (!board.libOpen || number < 0 || argument != 100) return kUnknown;
  if (board.resetFailures > 0) {
    --board.resetFailures;
    return kFault;
  }
  // The CPU, OS, installed programs, modules and serial state are forgotten and any loop stops, so
  // the boot must run again. Parameter areas and the buffer are kept.
  board.boardReset = true;
  board.cpuHandle = 0;
  board.osLoaded = false;
  std::fill(std::begin(board.installed), std::end(board.installed), uint16_t{0});
  std::fill(std::begin(board.moduleCode), std::end(board.moduleCode), 0);
  board.serialStarted = board.serialOpen = false;
  board.loopRunning = false;
  return 0;
}

uint16_t ConnectCpu_SecmRtBoardEmu(SecmRtBoardEmu& board, int32_t number, int32_t& handle) {
  handle = 0;
  if (!board.libOpen || !board.boardReset || number < 0) return kUnknown;
  board.cpuHandle = kCpuHandle;
  handle = board.cpuHandle;
  return 0;
}

uint16_t LoadOs_SecmRtBoardEmu(SecmRtBoardEmu& board, int32_t cpu, const char* source) {
  // Only the source "ROM" loads.
  if (!CpuReady(board, cpu) || source == nullptr || std::string_view(source) != "ROM") return kUnknown;
  board.osLoaded = true;
  return 0;
}

uint16_t OsVersion_SecmRtBoardEmu(const SecmRtBoardEmu& board, int32_t cpu, char* version, char* date) {
  if (!CpuReady(board, cpu) || !board.osLoaded) return kUnknown;
  Copy(version, "emu os 1.0");
  Copy(date, "emulated");
  return 0;
}

uint16_t Slot_SecmRtBoardEmu(const SecmRtBoardEmu& board, int32_t cpu, int32_t& slot, int32_t& layer) {
  if (!CpuReady(board, cpu)) return kUnknown;
  slot = 0;
  layer = 1;
  return 0;
}

uint16_t Install_SecmRtBoardEmu(SecmRtBoardEmu& board, int32_t cpu, const char* path, uint16_t program,
                                uint16_t task) {
  if (!CpuReady(board, cpu) || !board.osLoaded || path == nullptr) return kUnknown;
  // The fault switch is checked before the program and task are matched.
  if (program == board.failingProgram) return kFault;
  const int i = TaskIndex(task);
  if (i < 0 || kPrograms[i].program != program) return kUnknown;
  const std::string_view p(path);
  const std::string_view file = kPrograms[i].file;
  // The path must end in "/" followed by the task's file name, so a bare file name is refused.
  if (p.size() <= file.size() || p.substr(p.size() - file.size()) != file || p[p.size() - file.size() - 1] != '/') {
    return kUnknown;
  }
  board.installed[i] = program;
  // Installing the utility or scan program writes its version's two parts into its area, at 0 and
  // 30 or at 0 and 14.
  if (task == kUtilityTask) {
    Put<uint16_t>(board.utilityParams, 0, board.utilityVersion[0]);
    Put<uint16_t>(board.utilityParams, 30, board.utilityVersion[1]);
  } else if (task == kScanTask) {
    Put<uint16_t>(board.scanParams, 0, board.scanVersion[0]);
    Put<uint16_t>(board.scanParams, 14, board.scanVersion[1]);
  }
  return 0;
}

uint16_t ProgramVersion_SecmRtBoardEmu(const SecmRtBoardEmu& board, int32_t cpu, int32_t task, char* version) {
  const int i = TaskIndex(task);
  if (!CpuReady(board, cpu) || i < 0 || board.installed[i] == 0) return kUnknown;
  // The utility and scan tasks print their version as two numbers joined by a dot; the serial
  // programs answer 1.0.
  const uint16_t* v = task == kUtilityTask ? board.utilityVersion : task == kScanTask ? board.scanVersion : nullptr;
  char text[16] = "1.0";
  if (v != nullptr) std::snprintf(text, sizeof text, "%u.%u", unsigned{v[0]}, unsigned{v[1]});
  Copy(version, text);
  return 0;
}

uint16_t LoadDriver_SecmRtBoardEmu(SecmRtBoardEmu& board, int32_t cpu, int32_t slot, int32_t code, int32_t& handle) {
  handle = 0;
  // Slots run from 1 to kSlots − 1; only three driver codes, kAdCode among them, are accepted.
  if (!CpuReady(board, cpu) || !board.osLoaded || slot < 1 || slot >= SecmRtBoardEmu::kSlots) return kUnknown;
  if (code != 32822 && code != 32818 && code != kAdCode) return kUnknown;
  if (slot == board.failingSlot) return kFault;
  board.moduleCode[slot] = code;
  handle = kModuleHandle + slot;
  return 0;
}

uint16_t DriverVersion_SecmRtBoardEmu(const SecmRtBoardEmu& board, int32_t module, int32_t& version) {
  if (ModuleSlot(board, module) < 0) return kUnknown;
  version = 260;
  return 0;
}

uint16_t OpenChannel_SecmRtBoardEmu(const SecmRtBoardEmu& board, int32_t module, int32_t channel,
                                    const uint16_t* description) {
  const int slot = ModuleSlot(board, module);
  if (slot < 0 || board.moduleCode[slot] != kAdCode || channel < 0 || channel > 15) return kUnknown;
  // A channel opens only on a module loaded with kAdCode, with a description whose first word is
  // 1025.
  return description != nullptr && description[0] == 1025 ? 0 : kUnknown;
}

uint16_t ReadChannel_SecmRtBoardEmu(const SecmRtBoardEmu& board, int32_t module, int32_t channel, int32_t count,
                                    void* bytes) {
  const int slot = ModuleSlot(board, module);
  if (slot < 0 || board.moduleCode[slot] != kAdCode || channel < 0 || channel > 15 || count < 0) return kUnknown;
  const uint16_t words[4] = {board.adRange, 0, 0, 0};
  // The reply is adRange followed by zeros, cut to count bytes and at most 8.
  std::memcpy(bytes, words, static_cast<std::size_t>(std::min<int32_t>(count, sizeof words)));
  return 0;
}
