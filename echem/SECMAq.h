// The traces a scan writes its points into: one sweep per line, one trace per
// recorded input, every sample NaN until its point is measured. A point
// outside its trace is refused, so a batch of readings that brings more than
// a line has left never writes past the trace's end.
#pragma once

#include <cstdint>
#include <vector>

constexpr int32_t kMaxTraces_SECMAq = 3;

struct SecmScanSweep {
  std::vector<float> traces[kMaxTraces_SECMAq];
};

// The sweeps of the scan now running or last run.
struct SecmScanSeries {
  int32_t traceCount = 0;
  int32_t points = 0;
  int32_t sweepCount = 0;  // the most the scan may make
  char xUnit[9] = "";
  std::vector<SecmScanSweep> sweeps;
};

extern SecmScanSeries Series_SECMAq;

void InitModule_SECMAq();
bool Scanning_SECMAq();

// Opens the scan's series with its first sweep; FALSE (with the console line
// the user reads) while another scan or acquisition runs, or for a shape
// without points or traces.
bool Execute_SECMAq(int32_t traceCount, int32_t points, int32_t sweepCount, const char* xUnit);
// Sweep n (from 1) of the running series; FALSE above the series' count.
bool CreateNextSweep_SECMAq(int32_t sweep);
// The host's copy of the board's data buffer: three inputs a point.
constexpr int32_t kBufferPoints_SECMAq = 4097;
extern float BufferValue_SECMScan[kBufferPoints_SECMAq][3];

// Drains what the board's buffer holds into `sweep`, at most `room` points
// (a fetch never exceeds the host's copy): point after point from `at`,
// which moves by `step`; value k of a point, scaled with input kind
// `kinds[k]`, goes to trace k + 1 for k below `traceCount`. Answers the
// points stored, or -1 when a write was refused.
int32_t DrainBuffer_SECMAq(int32_t sweep, int32_t& at, int32_t step, int32_t room, const uint8_t kinds[3],
                           int32_t traceCount);

// Stores one point as a 32-bit real; FALSE when the sweep, trace or point
// does not exist.
bool WriteToTrace_SECMAq(double value, int32_t sweep, int32_t trace, int32_t point);
// The sample, NaN for a point outside the traces.
double ReadTrace_SECMAq(int32_t sweep, int32_t trace, int32_t point);
void Stop_SECMAq();
