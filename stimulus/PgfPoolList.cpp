// The text listing of one sequence, to the notebook or the clipboard.
#include "stimulus/PgfPool.h"

#include "base/BufferText.h"
#include "base/Decode.h"
#include "base/Strings.h"
#include "settings/Setup.h"
#include "shell/ScrapUtil.h"
#include "stimulus/StimDecode.h"
#include "tree/RunState.h"
#include "tree/TreeHooks.h"

#include <cstring>
#include <string>

namespace {

// Copies a fixed-size char field up to its first NUL or its full size, so a field filled to the
// end without a terminator still gives a bounded string; TEXT passes sizeof of the argument, so it
// only works on arrays, not on pointers.
std::string Field(const char* f, std::size_t size) { return std::string(f, strnlen(f, size)); }
#define TEXT(f) Field(f, sizeof f)

// Eng, Fixed and Int format through the Decode routines into a zeroed local buffer and return it
// as a string; Eng defaults to width 7 and Int to no padding.
std::string Eng(double x, int32_t width = 7) {
  char t[64] = {};
  Engineering_Decode(x, t, width);
  return t;
}

std::string Fixed(double x, int32_t width, int32_t decimals) {
  char t[64] = {};
  Fixed_Decode(x, t, width, decimals);
  return t;
}

std::string Int(int32_t x, int32_t width = 0) {
  char t[32] = {};
  Integer_Decode(x, t, width);
  return t;
}

// " TRUE" carries a leading space so both values are five characters wide and columns line up.
std::string Bool(bool b) { return b ? " TRUE" : "FALSE"; }

// Each line goes to the text buffer when one is set (clipboard mode), otherwise to the notebook
// through WriteLine_TreeHooks.
struct Output {
  TextBuffer buffer = nullptr;
  void Line(const std::string& text) {
    if (buffer != nullptr) Append_BufferText(buffer, StrRef(text));
    else WriteLine_TreeHooks(StrRef(text));
  }
};

// Maps adcInputKind 1 to 4 to a label, and any other value to "off"; an analog input shows its
// channel, e.g. kind 1 with adcChannel 3 gives "AD-3".
std::string InputName(const StimChannelRecord& c) {
  switch (c.adcInputKind) {
    case 1: return "AD-" + Int(c.adcChannel);
    case 2: return "digital";
    case 3: return "dig-0";
    // The computed traces of the lock-in, chirp and photometry extensions are
    // not part of this program: every computed trace is virtual here.
    case 4: return "Virtual";
    default: return "off";
  }
}

std::string OutputName(const StimChannelRecord& c) {
  switch (c.stimOutputKind) {
    case 1: return "DA-" + Int(c.dacChannel);
    case 2: return "digital";
    // A single-bit output names its bit only for 0 to 15, e.g. digitalBit 4 gives "dig-4", while
    // 16 or a negative bit gives "illegal".
    case 3: return c.digitalBit >= 0 && c.digitalBit <= 15 ? "dig-" + Int(c.digitalBit) : "illegal";
    case 4: return "Virtual";
    default: return "off";
  }
}

// Builds a 15-character column: scaled modes 5 to 9 get the four-character "log-" prefix and all
// others four trailing spaces instead, so 6 gives "log-decrement, " and 1 gives "decrement,     ".
// Modes 10 and 11 both read "toggle" with no prefix.
std::string IncModeText(uint8_t m) {
  std::string t = m >= 5 && m <= 9 ? "log-" : "";
  switch (m) {
    case 0: case 5: t += "increment, "; break;
    case 1: case 6: t += "decrement, "; break;
    case 2: case 7: t += "inc.interl,"; break;
    case 3: case 8: t += "dec.interl,"; break;
    case 4: case 9: t += "alternate, "; break;
    case 10: case 11: t += "toggle,    "; break;
    default: t += "???,       "; break;
  }
  if (m < 5 || m > 9) t += "    ";
  return t;
}

std::string ClassText(uint8_t c) {
  static const char* const kNames[] = {"Constant,   ", "Ramp,       ", "Continuous, ",
                                       "Sinewave,   ", "Squarewave, ", "Chirpwave,  "};
  return c <= 5 ? kNames[c] : "???,        ";
}

// The source number is printed as stored, two wide, e.g. 3 gives "parameter[ 3]", padded to the
// width of a value column.
std::string ParameterText(int32_t source) {
  char t[8] = {};
  Integer_Decode(source, t, 2);
  return std::string("parameter[") + t + "],             ";
}

// Lists one channel: timing, input and compression, leak settings only when ShowPgfLeaks is set,
// output flags, amplifier mode, lock-in and spectroscopy lines only when their flag bits are set,
// then one line per segment.
void ChannelLines(Output& out, const StimulationRecord& s, TreeNode channel, int32_t index) {
  const StimChannelRecord& c = *AsChannel_Stim(channel);
  // The program kind picks the wording: 2 uses the electrochemical amplifier mode names, 3 prints
  // no mode name, and kinds 0 and 1 scale current amplitudes.
  const uint8_t kind = ProgramKind_StimBase;
  out.Line("CHANNEL: " + Int(index) + (c.ownTiming ? ",  own segment time." : ",  channel 1 time."));
  char flags[16] = {};
  Set16_Decode(c.compressionFlags, flags, 8, 8);
  std::string line = "AD-Channel [" + TEXT(c.adcUnit) + "]: " + InputName(c) + ",  Comp.Factor: " + Int(c.compression) +
                     ",  Comp.Mode: " + flags;
  if (c.compressionSkip > 0) line += ",  Comp.Skip: " + Int(c.compressionSkip);
  if (c.compressionOffset != 0) line += ",  offset: " + Int(c.compressionOffset);
  if ((c.compressionFlags & Filter_CompressionFlags) != 0) line += ",  Comp.Filter ON";
  out.Line(line);
  out.Line("Link Channel: " + Int(c.linkedChannel) + ",  Rel.Segments - X: " + Int(c.relevantXSegment) +
           ",  Y: " + Int(c.relevantYSegment) + ",  Write: " + Bool(c.storeTrace) + ",  Holding: " + Eng(c.holding) + "V");
  if (Settings_Setup.ShowPgfLeaks) {
    out.Line("LEAK SUBTRACTION:");
    std::string last;
    if (c.leakOn) {
      // leakHoldMode 0 holds at the channel holding, 1 adds leakHolding to it, and any other value
      // uses leakHolding alone.
      std::string hold = c.leakHoldMode == 0   ? "V-hold,  "
                         : c.leakHoldMode == 1 ? "V-hold + " + Eng(c.leakHolding) + "V,  "
                                               : Eng(c.leakHolding) + "V,  ";
      out.Line("No of Leaks: " + Int(s.numberLeaks, 3) + ",  Size: " + Fixed(c.leakSize, 7, 2) + ",  Holding: " + hold +
               "Delay: " + Eng(s.leakDelay) + "s");
      last = "LeakAlternate: " + Bool(c.leakAlternate) + ",  AltLeakAverage: " + Bool(c.altLeakAverage);
    } else {
      last = "no leak pulses";
    }
    static const char* const kStore[] = {"", ", store average", ", store all", ", not stored"};
    // leakStoreMode 0 adds nothing; values above 3 print "store illegal" instead of reading past
    // the table.
    last += c.leakStoreMode <= 3 ? kStore[c.leakStoreMode] : ", store illegal";
    out.Line(last);
  }
  line = "DA-Channel [" + TEXT(c.dacUnit) + "]: " + OutputName(c);
  // With the Edited bit set only "use reserved" is shown; otherwise each set bit 0 to 7 appends
  // its name in bit order, e.g. stimFlags 0x9 gives ", use StimScale, LockIn".
  if ((c.stimFlags & Edited_StimFlags) != 0) {
    line += ", use reserved";
  } else {
    static const char* const kFlags[] = {", use StimScale", ", relative to Vmemb", ", file template", ", LockIn",
                                         ", Wavelength", ", scaling", ", Spectroscopy", ", Imaging"};
    for (int32_t b = 0; b < 8; ++b)
      if ((c.stimFlags & (1u << b)) != 0) line += kFlags[b];
  }
  out.Line(line);
  if (kind != 3) {
    static const char* const kPatch[] = {"any", "VoltageClamp", "CurrentClamp", "unknown"};
    static const char* const kChem[] = {"any", "Potentiostatic", "Galvanostatic", "unknown"};
    // Modes above 2 fall to index 3, "unknown".
    const int32_t m = c.amplMode <= 2 ? c.amplMode : 3;
    out.Line(std::string("Amplifier mode: ") + (kind == 2 ? kChem[m] : kPatch[m]) +
             ", Set last Seg. Ampl.: " + Bool(c.holdLastSeg));
  } else {
    out.Line("Amplifier mode: , Set last Seg. Ampl.: " + Bool(c.holdLastSeg));
  }
  // In amplMode 2 amplitudes print as amperes, multiplied by 1e-9 for program kinds 0 and 1 (a
  // stored 5 becomes 5e-9 A); every other mode prints volts.
  auto amplitude = [&](double v) {
    if (c.amplMode == 2) return Eng(kind <= 1 ? v * 1e-9 : v) + "A";
    return Eng(v) + "V";
  };
  if ((c.stimFlags & LockIn_StimFlags) != 0) {
    // Lock-in uses the sine cycle and amplitude when sineMode is 2, else the square-wave ones;
    // chirpParam1 is shown as the reversal voltage.
    const double cycle = c.sineMode == 2 ? c.sineCycle : c.squareCycle;
    const double lockIn = c.sineMode == 2 ? c.sineAmplitude : c.squarePosAmplitude;
    line = "LockIn: " + Eng(cycle) + "s, Ampl.: " + amplitude(lockIn) + ", V-rev.: " + Eng(c.chirpParam1) +
           "V, skip: " + Int(c.lockInCount1) + ", average: " + Int(c.lockInCount2);
    if (c.lockInCount3 > 0) line += ", V-channel: " + Int(c.lockInCount3);
    out.Line(line);
  }
  if ((c.stimFlags & Spectroscopy_StimFlags) != 0) {
    out.Line("Spectroscopy: Ampl.: " + amplitude(c.chirpAmplitude) + ", Start.Freq: " + Eng(c.chirpParam2) +
             "Hz, End.Freq: " + Eng(c.chirpParam3) + "Hz, Min.Points: " + Eng(c.chirpParam4));
  }
  if (c.buildInstruction[0] != '\0') out.Line("Build instruction: \"" + TEXT(c.buildInstruction) + "\".");
  out.Line("   SEGMENTS:   Voltage  VFact VIncr        Duration TFact TIncr       V-inc.mode     t-inc.mode");
  const int32_t count = Count_Stim(channel);
  for (int32_t i = 1; i <= count; ++i) {
    TreeNode segment = Child_Stim(channel, i);
    const StimSegmentRecord& g = *AsSegment_Stim(segment);
    line = Int(i) + ": " + ClassText(g.segClass);
    if (c.stimOutputKind >= 1 && c.stimOutputKind <= 3) {
      if (g.voltageSource == 0)
        line += Eng(g.voltage) + TEXT(c.dacUnit) + ", " + Fixed(g.voltageFactor, 5, 2) + ", " + Eng(g.voltageIncrement) +
                TEXT(c.dacUnit) + ", ";
      else if (g.voltageSource == 1) line += "holding,                   ";
      else line += ParameterText(g.voltageSource);
    } else if (c.stimOutputKind == 0) {
      line += "off,                       ";
    } else {
      line += "???,                       ";
    }
    if (g.durationSource == 0)
      line += Eng(g.duration) + "s, " + Fixed(g.durationFactor, 5, 2) + ",  " + Eng(g.durationIncrement) + "s, ";
    else if (g.durationSource == 1) line += "???,                       ";
    else line += ParameterText(g.durationSource);
    line += IncModeText(g.voltageIncMode) + IncModeText(g.durationIncMode);
    // Whether a segment is stored is decided by SegmentStored_StimDecode, not read from storeKind
    // here.
    if (!SegmentStored_StimDecode(segment)) line += ", not stored";
    out.Line(line);
  }
}

}  // namespace

void ShowStimulation_PgfPool(TreeNode stimulation, bool toClipboard) {
  // A null sequence lists nothing, and no paste buffer is created.
  if (stimulation == nullptr) return;
  Output out;
  // Clipboard mode collects the lines in a new "Edit.Paste" text buffer; if that cannot be created
  // an alert is written and nothing is listed.
  if (toClipboard) {
    out.buffer = Create_Buffer("Edit.Paste", BufferOrganization::Text);
    if (out.buffer == nullptr) {
      WriteAlertLine_TreeHooks("Could not create paste buffer.");
      return;
    }
  }
  const StimulationRecord& s = *AsStimulation_Stim(stimulation);
  std::string line = "PGF-stimulus: " + TEXT(s.entryName) + ",  Sequence: " + Int(GetEntry_Tree(stimulation));
  if (s.fileName[0] != '\0') line += " - " + TEXT(s.fileName);
  out.Line(line);
  out.Line("TIMING:");
  out.Line("NumberSweeps: " + Int(s.numberSweeps) + ",  Averages: " + Int(s.averages) + ",  SweepInterval: " +
           Eng(s.sweepInterval) + "s,  SampleInterval: " + Eng(s.sampleInterval) + "s");
  // noStartWait is inverted so the line reads as whether to wait.
  line = "Wait before 1. sweep: " + Bool(!s.noStartWait);
  if (s.dataStartSegment > 0)
    line += ",  Data Start Segment: " + Int(s.dataStartSegment, 3) + ",  Delay: " + Eng(s.dataStartTime) + "s,  ";
  if (s.useScanRates) line += ", use scan rates";
  out.Line(line);
  if (s.triggerMode != 0) {
    static const char* const kTrigger[] = {"", "TrigSeries", "TrigSweeps, Main + Leaks", "TrigSweep, first only"};
    // Modes above 3 print "Trigger unknown".
    out.Line(std::string("EXTERNAL TRIGGER MODE: ") + (s.triggerMode <= 3 ? kTrigger[s.triggerMode] : "Trigger unknown"));
  }
  // Any non-zero runKindMode prints "Auto Current Range" for program kind 2, a template name for
  // kinds 0 and 1, and nothing for kinds above 2.
  if (s.runKindMode != 0) {
    if (ProgramKind_StimBase == 2) out.Line("Auto Current Range");
    else if (ProgramKind_StimBase <= 1)
      out.Line(s.runKindMode == 1   ? "HT-Template for Sequential Sweeps"
               : s.runKindMode == 2 ? "HT-Template for Sequential Series"
                                    : "HT-Template unknown");
  }
  const int32_t count = Count_Stim(stimulation);
  for (int32_t i = 1; i <= count; ++i) ChannelLines(out, s, Child_Stim(stimulation, i), i);
  // In clipboard mode a closing empty line is appended before the buffer is handed over by
  // PutPasteBuffer_ScrapUtil; notebook output needs no closing step.
  if (out.buffer != nullptr) {
    Append_BufferText(out.buffer, "");
    PutPasteBuffer_ScrapUtil();
  }
}
