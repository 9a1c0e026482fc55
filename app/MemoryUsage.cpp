/*
 * Estimates the memory that the configured sample and stimulus limits need, writes that estimate
 * and the heap figures to the terminal, and builds the insufficient-memory alert. The estimate is
 * linear: a fixed minimum plus bytes per sample point plus bytes per stimulus point. The factors
 * depend on whether twice the sample points exceed the stimulus points. For example, 100000 sample
 * points, 100000 stimulus points and 4 stimulus traces give 200000 > 100000, so factors 452 and
 * 12·4+90 = 138. That is 45.2e6 + 13.8e6 + 2.4e7 = 83e6 bytes.
 */
#include "app/MemoryUsage.h"

#include "base/Buffer.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "settings/Setup.h"
#include "shell/Alert.h"

namespace {

// All zero until CheckAtStart_MemoryUsage runs.
Estimate_MemoryUsage atStart{};

void Engineering(double value) { WriteEngineering_TermIO(value, 7, 7); }

// One table row: label, value in engineering notation, then the "B" unit.
void Row(const char* label, double value) {
  WriteString_TermIO(StrRef::FromC(label));
  Engineering(value);
  WriteString_TermIO("B  ");
}

// The estimate uses the settings' NextMaxSamplePoints and NextMaxStimPoints with MaxStimTraces.
Estimate_MemoryUsage Configured() {
  const SettingsRecord& s = Settings_Setup;
  return Compute_MemoryUsage(s.NextMaxSamplePoints, s.NextMaxStimPoints, s.MaxStimTraces);
}

}  // namespace

Estimate_MemoryUsage Compute_MemoryUsage(int32_t maxSamplePoints, int32_t maxStimPoints, int32_t maxStimTraces) {
  Estimate_MemoryUsage e{};
  // Compared in double, so doubling a large int32 count cannot overflow.
  const bool samplesDominate = 2.0 * double(maxSamplePoints) > double(maxStimPoints);
  e.sampleFactor = samplesDominate ? 452 : 436;
  // Each stimulus trace adds 12 bytes per stimulus point.
  e.stimulusFactor = 12 * maxStimTraces + (samplesDominate ? 90 : 98);
  e.sampleBytes = double(maxSamplePoints) * e.sampleFactor;
  e.stimulusBytes = double(maxStimPoints) * e.stimulusFactor;
  e.total = kMinimumUsage_MemoryUsage + e.sampleBytes + e.stimulusBytes;
  return e;
}

void AlertText_MemoryUsage(StrRef message, StrVar text) {
  Assign_Strings(text, message);
  Concat_Strings(text, LF_Alert);
  Concat_Strings(text, LF_Alert);
  Concat_Strings(text, "There seems to be insufficient memory on this computer ");
  Concat_Strings(text, "for the present Configuration settings ");
  Concat_Strings(text, "(memory = total available or \"virtual\").");
}

void ErrorAlert_MemoryUsage(StrRef message) {
  // 256 bytes hold the at most 255 characters of the composed text.
  char text[256];
  AlertText_MemoryUsage(message, text);
  Beep_Alert();
  Choice_Alert(text, "OK", "", "", 1);
}

void WriteUsage_MemoryUsage() {
  const SettingsRecord& s = Settings_Setup;
  const Estimate_MemoryUsage e = Configured();
  int64_t total = 0, used = 0, free = 0;
  GetMemoryInfo_Buffer(total, used, free);
  WriteLine_TermIO("                          Factor    Bytes");
  WriteString_TermIO("MaxSamplePoints");
  Engineering(s.NextMaxSamplePoints);
  WriteString_TermIO("B  ");
  WriteInt_TermIO(e.sampleFactor, 6);
  Engineering(e.sampleBytes);
  WriteString_TermIO("B  ");
  WriteLn_TermIO();
  WriteString_TermIO("MaxStimPoints  ");
  Engineering(s.NextMaxStimPoints);
  WriteString_TermIO("B  ");
  WriteInt_TermIO(e.stimulusFactor, 6);
  Engineering(e.stimulusBytes);
  WriteString_TermIO("B  ");
  WriteLn_TermIO();
  Row("Minimum Program Usage           ", kMinimumUsage_MemoryUsage);
  WriteLn_TermIO();
  Row("Estimated Total Usage           ", e.total);
  WriteLn_TermIO();
  // "Allocate Memory" is the total that GetMemoryInfo_Buffer reports, shown beside the estimate
  // above.
  Row("Allocate Memory                 ", double(total));
  WriteLn_TermIO();
  Row("Free Space                      ", double(free));
  WriteLn_TermIO();
}

void WriteAlloc_MemoryUsage() {
  int64_t total = 0, used = 0, free = 0;
  GetMemoryInfo_Buffer(total, used, free);
  Row("Allocate Memory:", double(total));
  WriteString_TermIO("-  Free:");
  Engineering(double(free));
  WriteString_TermIO("B  ");
  WriteLn_TermIO();
}

// Stored, so later calls compare against the start-up estimate even after the configuration
// changes.
void CheckAtStart_MemoryUsage() { atStart = Configured(); }

const Estimate_MemoryUsage& AtStart_MemoryUsage() { return atStart; }
