/*
 * Loads the parameters of one real-time loop onto the board and starts it.
 * Do_Init_RT_Parameters_SECMGlobal reads the present piezo state, derives R, the z-piezo volts per
 * unit of range, from the hardware record, and writes the trace inputs. It then writes, per scan
 * mode, that mode's values at fixed offsets of the utility task and chooses a divider D and a
 * multiplier M. D and M go to the scan task, whose loop then runs at 1189200/(D·M) Hz, before the
 * data buffer is cleared and both tasks are started. In demonstration mode nothing is written and
 * the call returns FALSE.
 */
#include "echem/SECMLoop.h"

#include "base/LogUtil.h"
#include "base/TermIO.h"
#include "echem/SECMBoard.h"
#include "echem/SECMBoardState.h"
#include "echem/SECMController.h"
#include "echem/SECMGlobal.h"
#include "echem/SECMHardware.h"
#include "shell/Alert.h"

#include <algorithm>
#include <cmath>
#include <limits>

// A regulation mode of 3 makes Volts convert the break and limit values through
// adInput_to_Volts_98 before they are written; modes 6, 9 and 12 also send both values to the
// board.
uint8_t RegulationMode_SECMGlobal = 0;
uint8_t RegulationInput_SECMGlobal = 0;

namespace {

constexpr int32_t kU = kUtilityTask_SECMBoard;
constexpr int32_t kS = kScanTask_SECMBoard;

// x to the nearest whole number, kept inside 32 bits (NaN reads 0).
int32_t Round32(double x) {
  // Infinities saturate to the 32-bit ends instead of being cast, since casting an out-of-range
  // double to int is undefined.
  if (!std::isfinite(x)) {
    if (std::isnan(x)) return 0;
    return x > 0 ? std::numeric_limits<int32_t>::max() : std::numeric_limits<int32_t>::min();
  }
  const double r = std::round(x);
  return static_cast<int32_t>(std::clamp(r, -2147483648.0, 2147483647.0));
}

uint16_t Word(double x) { return static_cast<uint16_t>(std::clamp(std::round(std::isnan(x) ? 0.0 : x), 0.0, 65535.0)); }

void Long(int32_t offset, int32_t value) { max_write_par_ulong(kU, offset, static_cast<uint32_t>(value)); }

void Real(int32_t offset, double value) {
  const auto f = static_cast<float>(value);
  max_write_par_block(kU, offset, 4, &f);
}

double Volts(double value, bool convert) {
  return convert ? adInput_to_Volts_98(value, RegulationInput_SECMGlobal) : value;
}

}  // namespace

// D 1189 and M 5 give 1189200/5945 = 200 Hz; a zero in either gives 0 instead of a division by
// zero.
double LoopFrequency_SECMGlobal(uint16_t D, uint16_t M) {
  const double product = static_cast<double>(D) * M;
  return product > 0.0 ? 1189200.0 / product : 0.0;
}

bool Do_Init_RT_Parameters_SECMGlobal(int32_t C, double A, double B, double L, double V, double P, double Q,
                                      uint32_t N, uint8_t in1, uint8_t in2, uint8_t in3, uint8_t mode) {
  if (MaxDebug_SECMGlobal) WriteLine_TermIO("max: Do_Init_RT_Parameters");
  const uint8_t traces = TraceCount_SECMScan;
  Update_SECM_State_SECMGlobal();
  const int32_t zOut = SECMState_SECMGlobal.zPiezoMicrovolts;
  const SecmHardwareRecord& h = HW_SECMGlobal;
  // A zero range gives an R of 0, which zeroes every voltage step derived from R below.
  const double R = h.zPiezoRange != 0.0 ? (h.zPiezoMaxVolts - h.zPiezoMinVolts) / h.zPiezoRange : 0.0;
  // The state is read and R derived even in demonstration mode, but nothing is sent to the board.
  if (SECM_Demo_SECMGlobal) return false;

  max_write_par_ulong(kU, 32, N);
  Long(44, zOut);
  max_write_par_uchar(kS, 5, mode);
  max_write_par_uchar(kU, 72, traces);
  // The first input goes to the board one higher than given; the other two go as they are.
  const uint8_t first = static_cast<uint8_t>(in1 + 1);
  max_write_par_block(kU, 73, 1, &first);
  max_write_par_block(kU, 74, 1, &in2);
  max_write_par_block(kU, 75, 1, &in3);
  WriteToLogInt_LogUtil("Do_Init_RT_Parameters: NumberOfTraces", traces);
  WriteToLogInt_LogUtil("  first ", first);
  WriteToLogInt_LogUtil("  second", in2);
  WriteToLogInt_LogUtil("  third ", in3);

  const double sZ = h.zPiezoDirection;
  const int32_t S0 = MaxCounterStart_SECMGlobal;
  const bool convert = RegulationMode_SECMGlobal == 3;
  double D = 0.0;
  double M = 1.0;
  // The M of the timed modes is L over N−1 steps, divided by |V|, times 100: L 100, N 101 and V 10
  // give an M of 10. N must exceed 1; mode 4 enforces this, and modes 0, 2 and 3 need it from the
  // caller.
  const auto timeBase = [&](uint32_t n) { return L / static_cast<double>(n - 1u) / std::fabs(V) * 100.0; };
  switch (mode) {
    case 0:
      Long(48, 0);
      D = 11982;
      M = timeBase(N);
      break;
    case 4: {
      // At least 2 points, so the step L/(n−1) divides by a non-zero count.
      const uint32_t n = std::max<uint32_t>(N, 2);
      Long(48, static_cast<int32_t>(sZ) * Round32(B * L / static_cast<double>(n - 1u) * R * 1e6));
      D = 11982;
      M = timeBase(n);
      break;
    }
    case 1:
      Long(48, static_cast<int32_t>(sZ) * Round32(B * h.encoderResolution * 100.0 * R * 1e6));
      Long(36, C + S0);
      Long(40, Round32(A * 1000.0));
      D = 1189;
      break;
    case 2:
    case 3:
      if (h.controllerVersion >= 4) {
        max_write_par_uchar(kS, 5, 1);
        // From controller version 4 on, the scan task is told mode 1 and gets the counter and
        // increment as in mode 1. Its encoder-based step is sent without the piezo-direction sign,
        // and mode 3 sends a step of 0.
        Long(48, mode == 2 ? Round32(B * h.encoderResolution * 100.0 * R * 1e6) : 0);
        Long(36, C + S0);
        Long(40, Round32(A * 1000.0));
        D = 1189;
      } else {
        Long(48, mode == 2 ? Round32(B * L / static_cast<double>(N - 1u) * (-R * 1e6)) : 0);
        D = 11892;
        M = timeBase(N);
      }
      break;
    case 5:
    {
      // P and Q are sent as upper and lower bounds in microvolts at offsets 92 and 88; the loop
      // then starts from the present z output.
      const int32_t upper = adInput_to_microVolts_97(P, measure_mode_SECMGlobal);
      const int32_t lower = adInput_to_microVolts_97(Q, measure_mode_SECMGlobal);
      max_write_par_block(kU, 92, 4, &upper);
      max_write_par_block(kU, 88, 4, &lower);
    }
      Long(36, zOut);
      Long(40, static_cast<int32_t>(sZ) * Round32(R * V / 100.0 * 1e6));
      D = 11892;
      break;
    case 6:
      max_write_par_ulong(kU, 32, N);
      Real(100, Volts(P, convert));
      max_write_par_uchar(kU, 69, RegulationMode_SECMGlobal);
      max_write_par_uchar(kU, 70, RegulationInput_SECMGlobal);
      Long(40, Round32(A));
      D = 1189;
      // M is the interval V in thousandths, so with D 1189 the loop runs close to 1/V Hz: V 0.01
      // gives M 10 and about 100 Hz.
      M = std::round(V * 1000.0);
      if (DebugMode_SECMGlobal) {
        WriteLine_TermIO("Scan mode 6: SF Approach");
        WriteString_TermIO("BreakValue: ");
        WriteRealFixed_TermIO(P, 20, 10);
        WriteLn_TermIO();
        WriteString_TermIO("RT_Increment: ");
        WriteInt_TermIO(Round32(A), 20);
        WriteLn_TermIO();
      }
      break;
    case 7: {
      const uint32_t n = std::max<uint32_t>(N, 2);
      // The corrected count replaces the N written above only when the two differ.
      if (n != N) max_write_par_ulong(kU, 32, n);
      Long(48, Round32(B * sZ * R * 1e6));
      max_write_par_uchar(kU, 72, 0);
      D = 11892;
      break;
    }
    case 9:
      max_write_par_uchar(kU, 69, RegulationMode_SECMGlobal);
      max_write_par_uchar(kU, 70, RegulationInput_SECMGlobal);
      Real(104, Volts(B, convert) / 100000.0);
      Real(100, Volts(L, convert));
      Real(112, Volts(P, convert));
      Real(108, Volts(Q, convert));
      D = 11892;
      break;
    case 10:
      Long(36, C);
      Long(40, Round32(A));
      D = 1189;
      M = std::round(V * 1000.0);
      break;
    case 12: {
      const double brk = convert ? adInput_to_Volts_98(P, measure_mode_SECMGlobal) : P;
      // The pull-up step is |V|/1000 × 5 × R in microvolts, signed by the z-piezo direction: V 200
      // and R 0.1 give 100000 µV.
      const int32_t U = static_cast<int32_t>(sZ) * Round32(std::fabs(V) / 1000.0 * 5.0 * R * 1e6);
      Real(100, brk);
      max_write_par_uchar(kU, 69, RegulationMode_SECMGlobal);
      max_write_par_uchar(kU, 70, RegulationInput_SECMGlobal);
      Long(76, U);
      D = 1189;
      M = 5;
      if (DebugMode_SECMGlobal) {
        WriteLine_TermIO("Scan mode 12: collision prevention");
        WriteString_TermIO("BreakValue: ");
        WriteRealFixed_TermIO(P, 20, 10);
        WriteLn_TermIO();
        WriteString_TermIO("pullupVoltage: ");
        WriteInt_TermIO(U, 20);
        WriteLn_TermIO();
        WriteString_TermIO("RT_Increment: ");
        WriteInt_TermIO(Round32(A), 20);
        WriteLn_TermIO();
      }
      break;
    }
    case 13:
    case 14: {
      const bool x = mode == 13;
      max_write_par_uchar(kS, 29, x ? 0 : 1);
      Long(36, x ? SECMState_SECMGlobal.xPiezoMicrovolts : SECMState_SECMGlobal.yPiezoMicrovolts);
      const double step = L / static_cast<double>(N - 1u);
      Long(48, Round32(B * step * R * -1e6));
      Long(40, Round32(R * step * (x ? h.xPiezoDirection : h.yPiezoDirection) * 1e6));
      // An interval under 1 ms stops here, after this mode's other values have already been
      // written.
      if (V * 1000.0 < 1.0) {
        WriteLine_TermIO("Murovelde Error: RT_Loop Interval is < 0 ms");
        return false;
      }
      D = 1189;
      M = std::round(V * 1000.0);
      break;
    }
    case 15:
      Long(36, C + S0);
      Long(40, Round32(A * 1000.0));
      D = 11890;
      break;
    default:
      OK_Alert("Murovelde: Unknown Scan Mode");
      return false;
  }
  // Values above 65535 are clamped, so an oversized M makes the loop run faster than the
  // derivation asked for.
  const uint16_t d = Word(D);
  const uint16_t m = Word(M);
  // A zero M in the timed modes gives a loop frequency of 0; only a warning is printed, and the
  // loop is still started.
  if ((mode == 0 || mode == 4) && m == 0 && L != 0.0) {
    WriteLine_TermIO("WARNING: ST_par_off_sample_ext is 0 !! Please reduce speed or number of samples");
  }
  max_write_par_ushort(kS, 6, d);
  max_write_par_ushort(kS, 8, m);
  if (mode == 0 || mode == 4 || mode == 5) ASI_setServoAxis_SECMGlobal(static_cast<uint8_t>(SecmAxis::ZZ), 2);
  const double frequency = LoopFrequency_SECMGlobal(d, m);
  if (DebugMode_SECMGlobal) {
    WriteString_TermIO("RT Freq (Hz): ");
    WriteRealFixed_TermIO(frequency, 20, 10);
    WriteLn_TermIO();
  }
  // The buffer is cleared before the tasks start, so no data from an earlier loop is read with the
  // new one. Only the scan task's start status decides the result.
  clear_data_buffer_SECMGlobal(HandleBuffer_SECMGlobal);
  max_call_proc(kU, 2);
  if (max_call_proc(kS, 2) != 0) return false;
  WriteToLogInt_LogUtil("RT Program started. ScanMode = ", mode);
  WriteToLogFixed_LogUtil("RT Freq. [Hz]: ", frequency);
  // The loop is marked running only after a successful start.
  MarkLoopRunning_SECMGlobal(true);
  return true;
}
