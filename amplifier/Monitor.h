// The telegraph monitor: while no acquisition runs it reads every AD input
// and the digital input word, turns telegraph voltages into the amplifier's
// values through the configuration's parameter channels (with their lookup
// tables) or takes them from the amplifier driver, keeps the current input's
// scale in line with the telegraphed gain, and lets the I/O Control window
// redraw. A pass runs at most every 0.3 s (or the shorter "Monitor Refresh
// Interval"); with the interface closed the inputs are simulated from the
// holding value. Main thread only.
#pragma once

#include "amplifier/Lookups.h"
#include "settings/Setup.h"

#include <cstdint>

// The values the YMP5/16 and Kelo40 drivers supply for channels of source 17.
enum class MonitorValue : uint8_t { Bandwidth, CSlow, RSeries, GLeak, RsValue };

struct Hooks_Monitor {
  // The digital input word and the pass's changes shown (the I/O Control
  // window); default nothing.
  void (*showDigitalIn)(uint16_t word) = nullptr;
  void (*refresh)() = nullptr;
  // Gap-free acquisition runs: the inputs are not read. Default FALSE.
  bool (*gapFreeRunning)() = nullptr;
  // The YMP5/16 or Kelo40 driver's value; FALSE leaves the channel as it
  // is. Default FALSE.
  bool (*driverValue)(MonitorValue which, double& value) = nullptr;
  // The time of the last pass, which a forced refresh sets to 0; default a
  // variable of the monitor.
  double* lastUpdate = nullptr;
  // The clock; default GetTime_RealTime.
  double (*now)() = nullptr;
  // Every pass ends with the amplifier window's clipping indicators, due
  // or not; default nothing.
  void (*showClipping)() = nullptr;
};
void InstallHooks_Monitor(const Hooks_Monitor& hooks);

// The update period to 0.3 s; monitoring off when "Monitor.Off" exists.
void InitModule_Monitor();
// One pass: `value` is the test zuzev's resistance or noise figure.
void AllParameters_Monitor(double value, bool readInputs, bool showRmemb, bool noZuzev);
// Reads every AD input and the digital input word into the run values.
void AllAdc_Monitor();
void DoExtPhase_Monitor();
// A channel's value from its source (0..15 an input, 16 stored, 18 the YMP4
// gain, 19..26 a YMP5/16 board's gain, else 0); `table` may be null. A
// current gain comes in A/V from every source, as the current-gain table
// holds it.
double VoltToValue_Monitor(ParamChannelRecord& channel, const LookupTable* table);
// The first range whose threshold lies strictly below x, else the range after
// the last; x itself without a table.
double GetTableValue_Monitor(double x, const LookupTable* table);
// The digital input word of the last pass.
uint16_t DigitalIn_Monitor();
