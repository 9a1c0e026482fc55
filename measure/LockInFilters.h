// Models of the recording chain's filters at the lock-in frequency, and the
// calibration that the YMP5/16 path (stimulus filter, interface, filter 1,
// filter 2, sampling) gives from the amplifier state alone. Frequencies in
// Hz; phases are lags in degrees, attenuations gain factors.
#pragma once

#include <cstdint>

// x is the frequency over the filter's corner frequency.
double BesselPhase4P_LockInCalc(double x);
double BesselAtt4P_LockInCalc(double x);
double ButterworthPhase_LockInCalc(double x);
double ButterworthAtt_LockInCalc(double x);
// A second-order stage (a, b, c) with a first-order stage of time constant d.
double GeneralPhase_LockInCalc(double a, double b, double c, double d, double f);
double GeneralAtt_LockInCalc(double a, double b, double c, double d, double f);
// The 5-pole Bessel circuit of the YMP5/16 by its filter code.
void BesselPhaseAndAtt5P_LockInCalc(double f, int32_t code, double& phase, double& attenuation);
// 1 / sqrt(1 + (omega tau)^2).
double TimeConstant_LockInCalc(double tau, double omega);

// What the calculated calibration reads of the amplifier state and the
// sequence.
struct CalculatedCalibrationInput {
  double cycle;           // s
  double sampleInterval;  // s
  bool inputIsImon2;
  uint8_t filter1;          // 0 Bessel 100 kHz, 1 Bessel 30 kHz, 2 Bessel 10 kHz, 3 HQ 30 kHz
  uint8_t filter2Response;  // 0 Bessel, other Butterworth
  double filter2Frequency;  // Hz
  uint8_t filter2Version;   // 0 unknown, 1 earlier, 2 newer design
  bool stimFilter20us;
  uint8_t gainRange;        // 0 low, 1 medium, 2 high
  uint8_t filterClass;      // 0 to 3
  uint8_t amplifierKind;    // 2 YMP5, 3 YMP16, 4 YMP16_Plus, 5 YMP16_USB
  uint8_t interfaceType;    // 0 JVT21, 1 JVT23, 2 KYV3200, 3 KYV44, 4 none
  double storedDelay, storedTauIn, storedTauOut;  // used when storedTauIn is not 0
  double adDelay, daDelay;  // s
  bool olderFormat;         // a state converted from the older format
  int32_t daChannels, adChannels;
};

// FALSE (with nothing computed) when the points per cycle are undefined.
bool CalculatedCalibration_LockInCalc(const CalculatedCalibrationInput& in, double& phase, double& attenuation);
