// The self-test's framework pieces that the limits file and the report need:
// the version text a limits file must carry, the limits file's name and the
// filter-1 settings the tests step through.
#pragma once

#include <cstdint>

#include "amptest/Protocol.h"
#include "base/BaseTypes.h"

// "Version " and the driver's version text (SoftwareVersion_Ymp5Base);
// limits files are made for it.
extern char RangeVersion_Y5Tester[40];

// prefix + the driver's version text, every '.' of the whole name made 'x', then
// ".YMP": "Selftest_" gives "Selftest_1x0.YMP".
void MakeRangesName_Y5Tester(StrRef prefix, StrVar name);
// 2 on boards with the reference-gain trim, else 3.
int32_t LastF1Filter_Y5Tester();

// The mux path as the latest mux check measured it; the corrections read it.
extern TestTransfer MuxReference_Y5Tester[4];

// What tester mode changed, for its end to put back.
struct TesterSave_Y5Tester {
  bool testerMode;
  bool timedRangeSwitch;
  bool scaling;
};

// Tester mode: the driver's setters skip the front panel's guards, the timed
// range switch is off and the interface scales; the register dump becomes
// the report writer's state writer (and stays it afterwards).
void SetStart_Y5Tester(TesterSave_Y5Tester& save);
void SetEnd_Y5Tester(const TesterSave_Y5Tester& save);

// The mux corrections, M = MuxReference_Y5Tester: x - M[0].offset; a DC
// transfer's gain / M[2].gain with its offset less the mux's offset and its
// gain's share of the mux's; a sine or chirp gain / M[2].gain with its
// offset less M[0].offset.
void CorrectMuxOffset_Y5Tester(double& x);
void CorrectGainAndOffset_Y5Tester(TestTransfer& transfer);
void CorrectAC_Y5Tester(TestTransfer& transfer);

// The mux check's verdict on the mux records just measured: the gain from
// the test DAC through channel 13 (record 2) must lie within 0.7 to 1.4; else
// the test output gets the line that says so and every section stops.
bool MuxGainOk_Y5Tester(const TestTransfer (&records)[4]);

// The last live signal of a pause point.
inline constexpr int32_t kDisplayPoints_Y5Tester = 256;
extern int16_t DisplayData_Y5Tester[kDisplayPoints_Y5Tester + 1];

// The pause point after a measurement: FALSE when the user aborted. Without
// pausing it stops the generator and takes one pending answer; with pausing
// it waits for Continue or Abort, running the test signal once the user
// switches the generator on (and plotting it when plotting is on).
bool TestSignal_Y5Tester(int32_t dac, int32_t adc, double amplitude, double interval, double displayGain);
// Offset and noise at 0 V, then the gain at 5 V; a path through the mux is
// corrected by the mux reference. The record goes to the report.
void GetAndWrite_Y5Tester(int32_t dac, int32_t adc, TestTransfer& transfer, bool quickTestDac, bool quickMux);
// The section "MuxTransfer": the test DAC through mux channels 5 and 13, each
// with and without the x64 gain; FALSE on an abort or a failed mux gain.
bool Mux_Y5Tester(TestTransfer (&records)[4], bool write);
// The mux section without report lines and without pausing, into
// MuxReference_Y5Tester; every other section starts with it.
bool CheckMux_Y5Tester();

// The chirp buffers of the sections: 256 points, 1024 points (the
// integrator's auto-zero and the filter-2 output), and the samples of one
// acquisition.
inline constexpr int32_t kChirp_Y5Tester = 256;
inline constexpr int32_t kBigChirp_Y5Tester = 1024;
extern float ChirpArray_Y5Tester[4 * kChirp_Y5Tester];
extern float BigChirp_Y5Tester[4 * kBigChirp_Y5Tester];
inline constexpr int32_t kIntArray_Y5Tester = 16 * kChirp_Y5Tester;
extern int16_t IntArray_Y5Tester[kIntArray_Y5Tester];

// The 256-point chirp into ChirpArray_Y5Tester.
void MakeChirp_Y5Tester();
// One averaged chirp of n points into buffer, the response times scale (-1
// for an inverting path), and its transfer function with the phase kept
// above bound; a failed acquisition writes failText on a new
// line of the test output and still transforms what was taken. FALSE when
// the acquisition failed.
bool ChirpStep_Y5Tester(int32_t dac, int32_t adc, double volts, double& interval, int32_t n, int32_t repetitions,
                        float* buffer, int32_t bufferBound, bool quickTestDac, bool quickMux, double scale, double bound,
                        const char* failText);
// The searches on a transfer function with their failure lines: the corner
// and Q at a phase ("Error in FindCornerFrequencyAndQ"), the -3 dB frequency
// ("Error in FindMinus3db") and the gain at a frequency ("Error in
// FindGainFromFreq").
void CornerAndQ_Y5Tester(double interval, int32_t n, const float* tf, int32_t bound, double seekPhase,
                         double startHz, TestFQ& record);
void Minus3db_Y5Tester(double interval, int32_t n, const float* tf, int32_t bound, double startHz, TestValue& fo);
void GainAt_Y5Tester(double interval, int32_t n, const float* tf, int32_t bound, double hz, TestValue& gain);
// A line of its own on the test output.
void WriteError_Y5Tester(const char* text);

// Every section leaves the board at its power-on values before the run goes
// on to anything the user sees: a section may stop with a DAC at full scale
// or a path switched that no front panel shows.
struct SectionEnd_Y5Tester {
  SectionEnd_Y5Tester() = default;
  SectionEnd_Y5Tester(const SectionEnd_Y5Tester&) = delete;
  SectionEnd_Y5Tester& operator=(const SectionEnd_Y5Tester&) = delete;
  ~SectionEnd_Y5Tester();
};

// The self-test modules' reset, the report writer's and the flags' with it.
void InitAllModules_Y5Tester();
