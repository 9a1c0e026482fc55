// A limits file for the self-test of a healthy emulated Kelo40 whose model
// cell carries the self-test's electrodes (R-pel 10 kOhm, R-cel 680 kOhm,
// R-comp 90 kOhm): each limit is the circuit's nominal value with room for
// the spread of the emulated parts.
#pragma once

#include <cstdio>
#include <string>

namespace kelotest {

inline constexpr double kSelfTestRpel = 10e3;
inline constexpr double kSelfTestRcel = 680e3;
inline constexpr double kSelfTestRcomp = 90e3;

inline std::string Spec(double value, double tolerance) {
  char text[64];
  std::snprintf(text, sizeof text, "%.10g # %.6g", value, tolerance);
  return text;
}

inline std::string Relative(double value, double percent) {
  char text[64];
  std::snprintf(text, sizeof text, "%.10g # %.6g%%", value, percent);
  return text;
}

// Offsets and noise in mV.
inline std::string TransferLine(const std::string& gain, const std::string& offset, const std::string& noise) {
  return " Gain " + gain + "    Offset " + offset + "    Noise " + noise + "\n";
}

inline std::string HealthyLimits_KeTest() {
  const std::string quiet = "0 / 1";
  std::string t = "Kelo Serial # EMU4001 - \nTest Protocol - Version 1.0\n\nTest Results:\n";
  t += "\nMuxTransfer\n" + TransferLine(Relative(1, 1), Spec(0, 5), quiet);
  t += "\nStimFilter\n";
  // The stimulus filter's corner: units / (2 pi x 0.0124 s).
  const int units[11] = {255, 248, 177, 123, 84, 62, 41, 25, 17, 12, 4};
  for (int i = 0; i < 11; ++i) {
    t += TransferLine(Relative(i == 0 ? 0.1 : 1, 2), Spec(0, 5), quiet);
    const double corner = i == 0 ? 100000 : units[i] / (2 * 3.141592653589793 * 0.0124);
    t += " Fo " + (i == 0 ? Spec(corner, 1) : Relative(corner, 15)) + "\n";
  }
  // All fifteen on the label's line, which holds 127 characters at most.
  t += "\nOffsets1";
  for (int k = 0; k < 5; ++k) t += " -.53/-.49 <.01 .49/.53";
  // Read through the clamp controller, which inverts on its test input.
  t += "\n\nOffsets2 " + Spec(0.51175, 0.03) + " " + Spec(0, 0.015) + " " + Spec(-0.51175, 0.03) + "\n";
  t += "\nOffsets3 " + Spec(0.51175, 0.03) + " " + Spec(0.48, 0.03) + " " + Spec(0.44825, 0.03) + "\n";
  t += "\nClampCtrlError\n" + TransferLine(Spec(1, 0.001), Spec(0, 1), quiet);
  for (const char* name : {"ClampController", "CompController"}) {
    t += std::string("\n") + name + "\n";
    // Zeroed to 0.1 V on the grounded test input, read on the live one; the
    // controllers invert.
    for (int i = 0; i < 8; ++i) {
      const double gain = 255.0 / (8 * i + 4);
      t += TransferLine(Spec(-gain, 0.2 * gain), Spec(0, 300), quiet);
    }
  }
  t += "\nIcelProbeGain " + Relative(1, 3) + "\n";
  t += "\nVcpipCompGain " + Spec(-1, 0.04) + " " + Spec(-1, 0.04) + "\n";
  // The shunt voltages' share of the headstages' outputs with the self-test
  // electrodes: (Rsh - Rp / K) / (Rsh + Rp), Rp the input resistance in
  // parallel with the electrode, negative through the inverting controllers.
  t += "\nProbeCurrentSense\n" + TransferLine(Spec(-0.06740, 0.00337), "?", "?") +
       TransferLine(Spec(-0.09434, 0.00472), "?", "?");
  t += "\nRpel " + Relative(kSelfTestRpel * 100, 5) + "\n";
  t += "\nClamp\n" + TransferLine(Relative(0.1, 3), "?", "?");
  t += "\nIcelFilter\n";
  const double capacitance[2] = {1e-7, 8.2e-10};
  for (int r = 0; r < 2; ++r) {
    t += r == 0 ? " Low Frequency Range \n" : " High Frequency Range \n";
    for (int p = 0; p < 8; ++p) {
      // Two second-order sections, the first at f1 and the second 1.121
      // times higher, with the measurement's qualities: -3 dB at 0.70 f1.
      const double f1 = (32 * p + 8) / (16084954.38637974 * capacitance[r]);
      char band[64];
      std::snprintf(band, sizeof band, "%.10g / %.10g", 0.63 * f1, 0.77 * f1);
      t += std::string(" Fo ") + band + "\n";
      t += TransferLine("?", "?", "?");
    }
  }
  t += "\nCompCurrentScale\n";
  for (int k = 0; k < 3; ++k) t += TransferLine(Spec(1, 0.001), Spec(0, 5), quiet);
  t += "\nCompCtrlController\n";
  // The (inverting) gain times the offset DAC's 100 units (-0.487 V).
  t += TransferLine(Spec(-255.0 / 64, 0.2), Spec(1940, 150), quiet);
  t += TransferLine(Spec(-255.0 / 192, 0.066), Spec(647, 50), quiet);
  t += "\nEND of SELFTEST\n";
  return t;
}

}  // namespace kelotest
