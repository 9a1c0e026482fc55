// The result records of one YMP5/16 test slot: the multiplexer record, the
// main record and the HF record. The limits file is read into them and the
// report written from them; tests fill their values. Plain data, zero-filled
// when a slot is made.
#pragma once

#include <cstdint>

#include "amptest/Protocol.h"

// One DAC test: the number the limits file gives (to the nearest integer).
struct DacTestResult {
  int32_t value;
  bool performed;
  bool passed;
};

inline constexpr int32_t kDacTests_Y5TestRecords = 18;
extern const char* const DacTestLabels_Y5TestRecords[kDacTests_Y5TestRecords];

struct Y5MuxResults {
  TestTransfer mux[4];
};

// One gain range's HF compensation result: gain, main tau, amplitude 1,
// tau 1, amplitude 2, tau 2, then theoretical rms error, peak deviation, rms
// deviation and the largest peak deviation allowed (the file gives it for
// the medium and the high range).
struct Y5HFRange {
  double result[6];
  double rmsError;
  double peakDeviation;
  double rmsDeviation;
  double maxPeakDeviation;
};

struct Y5HFResults {
  Y5HFRange range[3];  // low, medium, high
};

struct Y5MainResults {
  // identification
  char title[16];
  char serial[16];
  int32_t board;  // active board + 1
  uint8_t amplKind;
  char boardVersion;
  uint8_t selector;
  bool multiBoard;
  bool quadro;
  bool tested;
  // current monitor
  TestTransfer f1Transfer[4];
  TestFQ f1Response[4];
  TestRiseTime f1RiseTime;
  TestSpan probeOffsetDac[2];
  TestExponential slowTau[4];
  TestTransfer hfComp[3];
  TestValue hfGain;
  TestValue spare1;
  TestTransfer probeToIMon1;
  TestTransfer outputAmp[6];
  TestTransfer outputAmpFilter[4];
  TestTransfer filter2[3];
  TestSpan clipping;
  // filter 2
  TestTransfer muxSource;
  TestFQ f2Response[6];
  TestTransfer vmonFilter;
  TestSpan offsetDac;
  TestValue spare2;
  // integrator
  TestTransfer out1pF;
  TestTransfer out10pF;
  TestFQ autoZero;
  // stimulus path and current clamp
  TestTransfer stimBuffer;
  TestTransfer stimScaling[2];
  TestTransfer stimDacAndFilter[2];
  TestFQ stimFilter[2];
  TestTransfer ccFeedThru;
  TestValue ccStepResponse[2];
  TestValue ccVmon;
  TestValue ccStim[3];
  TestTransfer ccGains[4];
  TestValue ccTracking[6];
  uint8_t ccTrackMax;  // index of the last tracking value, 0..5
  TestBool ccClipping;
  TestTransfer gLeak[2];
  TestValue gLeakFeedThru;
  TestTransfer vRef;
  TestTransfer vRefX2;
  TestSpan vpOffsetDac;
  TestValue stimTo10pF;
  TestTransfer rSeries[4];
  TestExponential rsCompTau[2];
  // C-fast and C-slow, 44 entries the size of a transfer each: 0..4 amp 1
  // at 10 pF, 5..10 amp 2 at 10 pF, 11..15 and 16..21 the same at 100 pF
  TestTransfer cfastAmp[22];
  TestExponential cfastTaus[6];  // 22..27
  TestTransfer cslow[6];         // 28..33
  TestExponential gSeries[4];    // 34..37
  TestTransfer cslowTo1pF[3];    // 38..40
  TestTransfer cslowTo10pF[3];   // 41..43
  TestValue spare3;
  TestExponential rsFactor;
  // external connections: 0 DAC to test input, 1 DAC to stimulus input,
  // 2 external CC stimulus, 3 V-monitor to ADC, 4 IMon1 to ADC, 5 IMon2 to
  // ADC, 6 and 7 V-monitor to V-monitor ADC, 8 IMon2 to IMon ADC
  TestTransfer external[9];
  TestTransfer testDacSH[2];
  TestSpan testDacSHSpan[2];
  DacTestResult dacTests[kDacTests_Y5TestRecords];
  // probe
  TestTransfer input10M;
  TestTransfer cmr;
  TestValue offsets[3];  // low, medium, high range
  TestValue probeOut[3];  // at 0 V, at 5 V, difference
  TestTransfer test1pF[3];
  TestTransfer test10pF[3];
  TestTransfer spare4;
  TestValue noise[3][4];
  bool ymp3;
  TestValue noiseTest[2];
  TestBool trigger;
  TestBool digitalIO;
  TestValue refGainTrim[4];  // span pair, then DAC pair
  bool limitsRead;
};
