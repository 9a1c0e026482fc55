// The traces a scan writes its points into: one sweep per line, one trace per
// recorded input, every sample NaN until its point is measured. A point
// outside its trace is refused, so a batch of readings that brings more than
// a line has left never writes past the trace's end.
#pragma once

#include "tree/Tree.h"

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
  // The traces' X interval in xUnit; 0 keeps the sequence's sample interval.
  double xInterval = 0.0;
  std::vector<SecmScanSweep> sweeps;
};

extern SecmScanSeries Series_SECMAq;

void InitModule_SECMAq();
bool Scanning_SECMAq();

// Opens the scan's series with its first sweep; FALSE (with the console line
// the user reads) while another scan or acquisition runs, or for a shape
// without points or traces.
bool Execute_SECMAq(int32_t traceCount, int32_t points, int32_t sweepCount, const char* xUnit);
// The X interval of the next series' traces: a distance a point where a
// sweep runs along a length (the sequence's sample interval is a time, which
// the pool checks as such).
void SetNextXInterval_SECMAq(double interval);
// The same series kept in the open data file as well: one sweep a line of
// the pool sequence `sequence` (one channel a recorded input, its first
// segment a line long), each line's traces reserved in the file as NaN when
// the line is made and written over with what was measured by
// WriteTraceToDisk_SECMAq, so a scan stopped half-way keeps every line it
// finished. Every line is set up from the sequence, so it leaves the pool
// when the series ends, or at once when the start is refused; `sequence`
// is then nullptr. Without a data file open for writing the series stays
// in memory. FALSE for a nullptr sequence.
bool ExecAndDelete_SECMAq(TreeNode& sequence, const char* xUnit);
// Sweep n (from 1) of the running series; FALSE above the series' count.
bool CreateNextSweep_SECMAq(int32_t sweep);
// TRUE while a data file is open for writing.
bool DataFileOpen_SECMAq();
// TRUE while the running series is kept in the data file.
bool Stored_SECMAq();
// Writes trace t of sweep s over its place in the data file; nothing for a
// series kept in memory. FALSE, with "Storing traces failed.", when the
// write failed: the samples stay in memory.
bool WriteTraceToDisk_SECMAq(int32_t sweep, int32_t trace);
// Every trace of sweep s.
bool WriteSweepToDisk_SECMAq(int32_t sweep);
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

// The data tree's trace t of sweep s of the running series (an unstored
// series keeps one sweep); nullptr when there is none.
TreeNode GetTrace_SECMAq(int32_t sweep, int32_t trace);
// Stores one point as a 32-bit real; FALSE when the sweep, trace or point
// does not exist.
bool WriteToTrace_SECMAq(double value, int32_t sweep, int32_t trace, int32_t point);
// Stores `count` records of `stride` floats at the points from `first` of
// sweep s, value k of each record in trace k + 1 for k below `traces`;
// answers how many records fitted.
int32_t WriteRecords_SECMAq(const float* records, int32_t stride, int32_t count, int32_t traces, int32_t sweep,
                            int32_t first);
// The sample, NaN for a point outside the traces.
double ReadTrace_SECMAq(int32_t sweep, int32_t trace, int32_t point);
// Ends the series: the sweep being recorded is written with what it holds
// and the series closed in the data file.
void Stop_SECMAq();
