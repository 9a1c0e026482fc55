/*
 * Writes trace lines of gap-free acquisition to the terminal, gated by a level taken from a
 * tell-tale file. Level 1 logs block writes, the stream table and input reads. Level 2 adds call
 * traces but drops input reads. Level 3 and above logs all of these plus values and notes. Tracing
 * stays off until ReadLevel finds the file; Reset turns it off again.
 */
#include "acquisition/GapFreeDebug.h"

#include "base/TermIO.h"
#include "settings/TellTaleFile.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

constexpr char kSwitchFile[] = "GapFreeWrite.On";

int32_t level = 0;
// Numbers the LoadAdcBlock lines; restarts at zero on each ReadLevel or Reset.
int32_t inputReads = 0;

void Line(const std::string& text) { WriteLine_TermIO(StrRef(std::string_view(text))); }

std::string Number(int64_t value) {
  char text[32];
  std::snprintf(text, sizeof text, " %" PRId64, value);
  return text;
}

}  // namespace

void ReadLevel_GapFreeDebug() {
  level = 0;
  inputReads = 0;
  if (!Exists_TellTaleFile(kSwitchFile)) return;
  const double number = std::round(Number_TellTaleFile(kSwitchFile));
  // A number below 1 gives level 3; otherwise it is rounded and capped at 1000, so 2.4 gives level
  // 2.
  level = number < 1.0 ? 3 : static_cast<int32_t>(std::min(number, 1000.0));
}

void Reset_GapFreeDebug() {
  level = 0;
  inputReads = 0;
}

void Write_GapFreeDebug(const char* what, int32_t channel, int64_t offset, const int16_t* samples, int64_t count) {
  if (level < 1) return;
  std::string text = std::string("   ") + what + ": channel =" + Number(channel) + ", offset =" + Number(offset) +
                     ", bytes =" + Number(2 * count) + ", first:";
  for (int64_t k = 0; k < std::min<int64_t>(count, 5); ++k) text += Number(samples[k]);
  text += ", last:";
  // With count 3 both loops print all three samples; with count 20 they print samples 0–4 and
  // 15–19.
  for (int64_t k = std::max<int64_t>(0, count - 5); k < count; ++k) text += Number(samples[k]);
  Line(text);
}

void Summary_GapFreeDebug(int64_t total, int64_t fileLength, int32_t blockSize, const AqBlock* table, int32_t pulses) {
  if (level < 1) return;
  Line("   BuildStimulus: Dac-total =" + Number(total) + ", file length =" + Number(fileLength) +
       ", block size =" + Number(blockSize));
  for (int32_t i = 0; i < pulses; ++i) {
    Line("   BuildStimulus: sweep =" + Number(i + 1) + ", start =" + Number(table[i].BlockStart) +
         ", samples =" + Number(table[i].BlockSamples) + ", wait =" + Number(table[i].BlockWait));
  }
}

void InputRead_GapFreeDebug(int64_t streamIndex, int64_t samples) {
  if (level != 1 && level < 3) return;
  ++inputReads;
  Line("   LoadAdcBlock-" + std::to_string(inputReads) + ": at =" + Number(streamIndex) + ", samples =" +
       Number(samples));
}

void Call_GapFreeDebug(const char* procedure, bool running) {
  if (level < 2) return;
  std::string name = std::string("GapFree.") + procedure;
  // Pads the name to 26 characters so the state column lines up; longer names stay whole.
  if (name.size() < 26) name.resize(26, ' ');
  Line(name + " - " + (running ? "running" : "idle"));
}

void Value_GapFreeDebug(const char* label, double value) {
  if (level < 3) return;
  char text[48];
  // Whole values below 1e15 print without decimals, e.g. 250.0 as " 250".
  if (std::fabs(value) < 1e15 && value == std::trunc(value)) {
    std::snprintf(text, sizeof text, " %.0f", value);
  } else {
    std::snprintf(text, sizeof text, " %.6f", value);
  }
  Line(std::string(label) + text);
}

void Note_GapFreeDebug(const char* text) {
  if (level >= 3) Line(text);
}
