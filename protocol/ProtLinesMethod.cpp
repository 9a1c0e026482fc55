/*
 * Reads and writes the items after the keyword of seven method kinds (Murovelde, SqrVoltamm, OCP,
 * CV, EIS, ThalesEIS and Thales) and sets the defaults of four of them. ReadItems_ProtLinesMethod
 * and WriteItems_ProtLinesMethod switch on the event kind and hand the kind's payload to a reader
 * or writer in the anonymous namespace. Each reader tests its keywords one after another with
 * Match and steps past them with Next, in the same order its writer emits them. Each writer
 * appends comma-joined items through Item, threading a count that starts at 0 in every writer.
 */
#include "protocol/ProtLinesMethod.h"

#include "protocol/ProtDecode.h"
#include "protocol/ProtPayload.h"

#include "tree/RunState.h"

#include <cmath>
#include <cstdio>

namespace {

using K = ProtocolEventKind;

bool Match(ItemLine_ProtItems& items, const char* keyword) { return Match_ProtItems(items, keyword); }
void Next(ItemLine_ProtItems& items) { Next_ProtItems(items); }

// A number after its keyword: stored only when read; the next-item step
// follows the keyword either way, so that an unreadable number does not
// hide the items after it.
void NumberItem(ItemLine_ProtItems& items, const char* keyword, double& field) {
  if (!Match(items, keyword)) return;
  double x = 0.0;
  if (Number_ProtItems(items, x)) field = x;
  Next(items);
}

// An integer after its keyword: stored even without digits (then 0).
void IntegerItem(ItemLine_ProtItems& items, const char* keyword, int32_t& field) {
  if (!Match(items, keyword)) return;
  // The return value of Integer_ProtItems is ignored, so the field is stored and the step is taken
  // whether or not digits were found.
  Integer_ProtItems(items, field);
  Next(items);
}

// A word that sets its flag when present.
bool Word(ItemLine_ProtItems& items, const char* keyword) {
  if (!Match(items, keyword)) return false;
  Next(items);
  return true;
}

// Every writer passes the same count to each Item call, so AddCommaAndConcat_6 can tell the first
// item of the line from the later ones.
void Item(std::string& line, int32_t& count, std::string_view text) { AddCommaAndConcat_6(line, text, count, false); }

// Builds the keyword followed by the value in engineering form with the given width and unit, e.g.
// Number("Rate=", p.SqRate, 8, "V/s").
std::string Number(const char* keyword, double value, int32_t width, std::string_view unit) {
  std::string text = keyword;
  DecodeToEngineering_4(value, text, width, unit);
  return text;
}

std::string Integer(const char* keyword, int32_t value) { return keyword + std::to_string(value); }

// A fraction as a whole percentage, halves away from zero; fractions beyond
// any sampling window are cut to the 32-bit range.
std::string Percent(const char* keyword, double fraction) {
  // Example: a fraction of 0.8 rounds to 80 and gives "Left=80%", and 0.125 gives 12.5, which
  // rounds to 13.
  double percent = std::round(fraction * 100.0);
  // Written as a negated comparison so that a NaN fraction also lands on the lower bound instead
  // of reaching the integer cast.
  if (!(percent > -2147483648.0)) percent = -2147483648.0;
  if (percent > 2147483647.0) percent = 2147483647.0;
  return keyword + std::to_string(static_cast<int64_t>(percent)) + "%";
}

// --- Murovelde ------------------------------------------------------------------

constexpr int32_t ScanModes = 15;
// SecmEventScan: the word written for modes 1 to 15, and the capitals the
// reader matches in any letter case.
const struct {
  // Mixed-case form that WriteMurovelde emits.
  const char* word;
  // Capitalised form that ReadMurovelde matches.
  const char* key;
} Scans[ScanModes] = {
    {"TipDown", "TIPDOWN"},
    {"PullUp", "PULLUP"},
    {"2D-Scan", "2D-SCAN"},
    {"Depth-Scan", "DEPTH-SCAN"},
    {"3D-Scan", "3D-SCAN"},
    {"Matrix", "MATRIX"},
    {"Template", "TEMPLATE"},
    {"Const-Dist-3D", "CONST-DIST-3D"},
    {"Const-Dist-Matrix", "CONST-DIST-MATRIX"},
    {"SF-Spectra", "SF-SPECTRA"},
    {"Fast3D-Scan", "FAST3D-SCAN"},
    {"Fast-Matrix", "FAST-MATRIX"},
    {"Fast-ConstDist-3D", "FAST-CONSTDIST-3D"},
    {"Fast-ConstDist-Matrix", "FAST-CONSTDIST-MATRIX"},
    {"ZTracking-3D", "ZTRACKING-3D"},
};

// Scans that always return to their start position.
bool ReturnsToStart(uint8_t mode) { return mode >= 10 && mode <= 13; }

// One positioning axis: the capitalised keyword the reader matches, the lower-case keyword the
// writer emits, and pointers to the payload's position field and its set flag.
struct Axis {
  const char* key;
  const char* word;
  double MuroveldePayload::*position;
  uint8_t MuroveldePayload::*set;
};
// The reader and the writer both walk the axes in this order (XX, YY, ZZ, FF, Z), so a line must
// list them in this order to be read completely.
const Axis Axes[] = {
    {"XX=", "xx=", &MuroveldePayload::SecmX, &MuroveldePayload::SecmSetX},
    {"YY=", "yy=", &MuroveldePayload::SecmY, &MuroveldePayload::SecmSetY},
    {"ZZ=", "zz=", &MuroveldePayload::SecmZ, &MuroveldePayload::SecmSetZ},
    {"FF=", "ff=", &MuroveldePayload::SecmFocus, &MuroveldePayload::SecmSetFocus},
    {"Z=", "z=", &MuroveldePayload::SecmPiezoZ, &MuroveldePayload::SecmSetPiezo},
};

// A position from 1 m to 1 km would be written as "1.5000m" and read back
// as millimetres; it is written in millimetres instead ("1500.0mm").
std::string Position(const char* keyword, double metres) {
  const double size = std::fabs(metres);
  // NaN and values outside [1, 1000) m keep the plain metre form with width 8.
  if (!(size >= 1.0 && size < 1000.0)) return Number(keyword, metres, 8, "m");
  char text[32];
  // One decimal below 10 m and none from 10 m up. Example: 1.5 gives "1500.0mm" and 25 gives "
  // 25000mm".
  std::snprintf(text, sizeof text, "%7.*fmm", size < 10.0 ? 1 : 0, metres * 1000.0);
  return keyword + std::string(text);
}

void ReadMurovelde(ItemLine_ProtItems& items, MuroveldePayload& p) {
  // REL only sets the relative flag. A line without it leaves the flag as it was.
  if (Word(items, "REL")) p.SecmRelative = 1;
  for (const Axis& a : Axes) {
    if (!Match(items, a.key)) continue;
    double x = 0.0;
    // Unlike NumberItem, the step past the keyword is taken only when the number reads, and only
    // axes with a readable number are marked as set.
    if (Number_ProtItems(items, x)) {
      p.*a.position = x;
      p.*a.set = 1;
      Next(items);
    }
  }
  // The scan mode is cleared on every read, so a line naming no scan gives mode 0. The first table
  // entry that matches wins.
  p.SecmScanMode = 0;
  for (int32_t mode = 1; mode <= ScanModes; ++mode) {
    if (Match(items, Scans[mode - 1].key)) {
      p.SecmScanMode = static_cast<uint8_t>(mode);
      Next(items);
      break;
    }
  }
  // Modes 10 to 13 (SF-Spectra up to Fast-ConstDist-3D) force the go-back flag even without BACK.
  // The reader only ever sets this flag and never clears it.
  if (ReturnsToStart(p.SecmScanMode) || Match(items, "BACK")) p.SecmGoBack = 1;
}

void WriteMurovelde(MuroveldePayload& p, std::string& line) {
  int32_t count = 0;
  bool anyAxis = false;
  // "rel" is written only when at least one axis is set, so a relative flag with no axis does not
  // appear in the line.
  for (const Axis& a : Axes) anyAxis = anyAxis || p.*a.set != 0;
  if (p.SecmRelative != 0 && anyAxis) Item(line, count, "rel");
  for (const Axis& a : Axes) {
    if (p.*a.set != 0) Item(line, count, Position(a.word, p.*a.position));
  }
  if (p.SecmScanMode >= 1 && p.SecmScanMode <= ScanModes) Item(line, count, Scans[p.SecmScanMode - 1].word);
  // The writer also changes the payload. Modes 10 to 13 force go-back on, and mode 0 forces it
  // off. For example, a stored mode 0 with go-back 1 is written without "back" and keeps go-back 0
  // afterwards.
  if (ReturnsToStart(p.SecmScanMode)) p.SecmGoBack = 1;
  if (p.SecmScanMode == 0) p.SecmGoBack = 0;
  if (p.SecmGoBack != 0) Item(line, count, "back");
}

// --- SqrVoltamm -----------------------------------------------------------------

struct TraceWord {
  // Capitalised keyword matched by ReadSqrVoltamm.
  const char* key;
  // Mixed-case keyword written by WriteSqrVoltamm.
  const char* word;
  uint8_t SqrVoltammPayload::*flag;
};
// Trace words in the fixed order they are both read and written. REL and ALT here set the relative
// and alternate flags, not traces.
const TraceWord SqrWords[] = {
    {"I-MON", "I-mon", &SqrVoltammPayload::SqImon},    {"E-MON", "E-mon", &SqrVoltammPayload::SqEmon},
    {"I-SUB", "I-sub", &SqrVoltammPayload::SqIsub},    {"I-FORW", "I-forw", &SqrVoltammPayload::SqIforw},
    {"I-REV", "I-rev", &SqrVoltammPayload::SqIrev},    {"I-DIFF", "I-diff", &SqrVoltammPayload::SqIdiff},
    {"E-MEAN", "E-mean", &SqrVoltammPayload::SqEmean}, {"REL", "Rel", &SqrVoltammPayload::SqRelative},
    {"ALT", "Alt", &SqrVoltammPayload::SqAlternate},
};

// "PEAKn=" from "TO" to: both bounds or none.
bool PeakBounds(ItemLine_ProtItems& items, const char* keyword, double& from, double& to) {
  double a = 0.0, b = 0.0;
  // With no keyword or no readable first number, nothing is stored and the item is not stepped
  // past.
  if (!Match(items, keyword) || !Number_ProtItems(items, a)) return false;
  Next(items);
  // If "TO" or its number is missing, the first number has been stepped past but neither bound is
  // stored. Example: "Peak1=0.1 to 0.2" stores 0.1 and 0.2.
  if (!Match(items, "TO") || !Number_ProtItems(items, b)) return false;
  Next(items);
  from = a;
  to = b;
  return true;
}

void ReadSqrVoltamm(ItemLine_ProtItems& items, SqrVoltammPayload& p) {
  NumberItem(items, "RATE=", p.SqRate);
  NumberItem(items, "FROM=", p.SqFrom);
  NumberItem(items, "TO=", p.SqTo);
  if (Word(items, "KEEP")) p.SqKeep = 1;
  NumberItem(items, "AMPL=", p.SqAmpl);
  NumberItem(items, "TAU=", p.SqTau);
  // Left and Right are read as percentages and stored as fractions, e.g. Left=80 becomes 0.8. The
  // seed is the current fraction times 100, and Right reuses the same variable.
  double percent = p.SqLeft * 100.0;
  if (Match(items, "LEFT=")) {
    if (Number_ProtItems(items, percent)) p.SqLeft = percent / 100.0;
    Next(items);
  }
  if (Match(items, "RIGHT=")) {
    if (Number_ProtItems(items, percent)) p.SqRight = percent / 100.0;
    Next(items);
  }
  for (const TraceWord& w : SqrWords) {
    if (Word(items, w.key)) p.*w.flag = 1;
  }
  // The method needs these two traces whatever the line says.
  p.SqIdiff = 1;
  p.SqEmean = 1;
  // Reset before CYCLES= is read, so a line without it means one cycle. This matches the writer,
  // which leaves Cycles out when there is one or fewer.
  p.SqCycles = 1;
  IntegerItem(items, "CYCLES=", p.SqCycles);
  // NOPEAK and AUTOPEAK are matched but not stepped past, as the peak choice comes last on the
  // line.
  if (Match(items, "NOPEAK")) {
    p.SqPeakMode = 0;
  } else if (Match(items, "AUTOPEAK")) {
    p.SqPeakMode = 1;
  } else {
    // With neither word, the mode is 0 unless Peak1 has both bounds (mode 2). Peak2 is tried only
    // after Peak1 succeeds, and with both bounds it gives mode 3.
    p.SqPeakMode = 0;
    if (PeakBounds(items, "PEAK1=", p.SqPeak1From, p.SqPeak1To)) {
      p.SqPeakMode = 2;
      if (PeakBounds(items, "PEAK2=", p.SqPeak2From, p.SqPeak2To)) p.SqPeakMode = 3;
    }
  }
}

void WriteSqrVoltamm(const SqrVoltammPayload& p, std::string& line) {
  int32_t count = 0;
  Item(line, count, Number("Rate=", p.SqRate, 8, "V/s"));
  Item(line, count, Number("From=", p.SqFrom, 8, "V"));
  Item(line, count, Number("To=", p.SqTo, 8, "V"));
  if (p.SqKeep != 0) Item(line, count, "Keep");
  Item(line, count, Number("Ampl=", p.SqAmpl, 8, "V"));
  Item(line, count, Number("Tau=", p.SqTau, 8, "s"));
  Item(line, count, Percent("Left=", p.SqLeft));
  Item(line, count, Percent("Right=", p.SqRight));
  for (const TraceWord& w : SqrWords) {
    if (p.*w.flag != 0) Item(line, count, w.word);
  }
  // Written only above one cycle, the same default the reader restores.
  if (p.SqCycles > 1) Item(line, count, Integer("Cycles=", p.SqCycles));
  if (p.SqPeakMode == 0) {
    Item(line, count, "NoPeak");
  } else if (p.SqPeakMode == 1) {
    Item(line, count, "AutoPeak");
  } else {
    Item(line, count, Number("Peak1=", p.SqPeak1From, 8, "V") + Number(" to", p.SqPeak1To, 8, "V"));
    if (p.SqPeakMode >= 3) {
      Item(line, count, Number("Peak2=", p.SqPeak2From, 8, "V") + Number(" to", p.SqPeak2To, 8, "V"));
    }
  }
}

// --- OCP, CV and EIS ------------------------------------------------------------

void ReadOcp(ItemLine_ProtItems& items, OcpPayload& p) {
  double x = 0.0;
  // SETOCP is looked for only after a readable duration. Without one, the duration becomes 0 and
  // the set flag keeps its previous value.
  if (Match(items, "DURATION=") && Number_ProtItems(items, x)) {
    p.OcpDuration = x;
    Next(items);
    if (Match(items, "SETOCP")) p.OcpSet = 1;
  } else {
    p.OcpDuration = 0.0;
  }
}

void WriteOcp(const OcpPayload& p, std::string& line) {
  int32_t count = 0;
  Item(line, count, Number("Duration=", p.OcpDuration, 8, "s"));
  if (p.OcpSet != 0) Item(line, count, "SetOCP");
}

void ReadCv(ItemLine_ProtItems& items, CvPayload& p) {
  // UseEinit replaces Start and clears Keep, and the writer then omits both Start and Keep.
  if (Word(items, "USEEINIT")) {
    p.CvUseEinit = 1;
    p.CvKeep = 0;
  } else {
    p.CvUseEinit = 0;
    NumberItem(items, "START=", p.CvStart);
    if (Word(items, "KEEP")) p.CvKeep = 1;
  }
  NumberItem(items, "REV1=", p.CvRev1);
  NumberItem(items, "REV2=", p.CvRev2);
  NumberItem(items, "RATE=", p.CvRate);
  int32_t cycles = 0;
  // The three increments are read only after a readable CYCLES=. Without it, the reader goes back
  // to one cycle and zero increments, the state the writer emits no Cycles item for.
  if (Match(items, "CYCLES=") && Integer_ProtItems(items, cycles)) {
    p.CvCycles = cycles;
    Next(items);
    NumberItem(items, "REVINC1=", p.CvRevInc1);
    NumberItem(items, "REVINC2=", p.CvRevInc2);
    NumberItem(items, "RATEINC=", p.CvRateInc);
  } else {
    p.CvCycles = 1;
    p.CvRevInc1 = p.CvRevInc2 = p.CvRateInc = 0.0;
  }
  NumberItem(items, "AMIN=", p.CvAnodicFrom);
  NumberItem(items, "AMAX=", p.CvAnodicTo);
  NumberItem(items, "CMIN=", p.CvCathodicFrom);
  NumberItem(items, "CMAX=", p.CvCathodicTo);
  // These three flags are set or cleared on every read, unlike the flags read earlier, which can
  // only be set.
  p.CvAutoRange = Word(items, "RANGE") ? 1 : 0;
  // Either spelling is accepted. If BCURSORS matches, the longer form is not tested.
  p.CvBaseline = Word(items, "BCURSORS") || Word(items, "BASELINE_CURSORS") ? 1 : 0;
  p.CvEndCycle = Word(items, "ENDCYCLE") ? 1 : 0;
  // DUR= is read whenever present, but WriteCv emits it only in file form (fileForm true).
  NumberItem(items, "DUR=", p.CvDuration);
}

void WriteCv(const CvPayload& p, std::string& line, bool fileForm) {
  int32_t count = 0;
  if (p.CvUseEinit != 0) {
    Item(line, count, "UseEinit");
  } else {
    // CV numbers use width 7, while the other methods use 8.
    Item(line, count, Number("Start=", p.CvStart, 7, "V"));
    if (p.CvKeep != 0) Item(line, count, "Keep");
  }
  Item(line, count, Number("Rev1=", p.CvRev1, 7, "V"));
  Item(line, count, Number("Rev2=", p.CvRev2, 7, "V"));
  Item(line, count, Number("Rate=", p.CvRate, 7, "V/s"));
  if (p.CvCycles > 1) {
    Item(line, count, Integer("Cycles=", p.CvCycles));
    Item(line, count, Number("RevInc1=", p.CvRevInc1, 7, "V"));
    Item(line, count, Number("RevInc2=", p.CvRevInc2, 7, "V"));
    Item(line, count, Number("RateInc=", p.CvRateInc, 7, "V/s"));
  }
  Item(line, count, Number("Amin=", p.CvAnodicFrom, 7, "V"));
  Item(line, count, Number("Amax=", p.CvAnodicTo, 7, "V"));
  Item(line, count, Number("Cmin=", p.CvCathodicFrom, 7, "V"));
  Item(line, count, Number("Cmax=", p.CvCathodicTo, 7, "V"));
  if (p.CvAutoRange != 0) Item(line, count, "Range");
  if (p.CvBaseline != 0) Item(line, count, "BCursors");
  if (p.CvEndCycle != 0) Item(line, count, "EndCycle");
  if (fileForm) Item(line, count, Number("Dur=", p.CvDuration, 7, "s"));
}

void ReadEis(ItemLine_ProtItems& items, EisPayload& p) {
  NumberItem(items, "STARTFREQ=", p.EisStartFreq);
  NumberItem(items, "ENDFREQ=", p.EisEndFreq);
  NumberItem(items, "SINE=", p.EisSine);
  IntegerItem(items, "FREQPERDEC=", p.EisFreqPerDecade);
  // IntegerItem stores 0 when no digits follow, so "Cycles=" alone gives 0 cycles.
  IntegerItem(items, "CYCLES=", p.EisCycles);
  IntegerItem(items, "SKIP=", p.EisSkip);
  // The EIS flags are set or cleared on every read.
  p.EisTheoStim = Word(items, "THEOSTIM") ? 1 : 0;
  p.EisAutoRange = Word(items, "RANGE") ? 1 : 0;
  p.EisUseTable = Word(items, "TABLE") ? 1 : 0;
  p.EisCalibrate = Word(items, "CALIB") ? 1 : 0;
}

void WriteEis(const EisPayload& p, std::string& line) {
  int32_t count = 0;
  Item(line, count, Number("StartFreq=", p.EisStartFreq, 8, "Hz"));
  Item(line, count, Number("EndFreq=", p.EisEndFreq, 8, "Hz"));
  Item(line, count, Number("Sine=", p.EisSine, 8, "V"));
  Item(line, count, Integer("FreqPerDec=", p.EisFreqPerDecade));
  // Unlike SqrVoltamm and CV, EIS writes all three integers every time, whatever their values.
  Item(line, count, Integer("Cycles=", p.EisCycles));
  Item(line, count, Integer("Skip=", p.EisSkip));
  if (p.EisTheoStim != 0) Item(line, count, "TheoStim");
  if (p.EisAutoRange != 0) Item(line, count, "Range");
  if (p.EisUseTable != 0) Item(line, count, "Table");
  if (p.EisCalibrate != 0) Item(line, count, "Calib");
}

// --- the outside workstation ----------------------------------------------------

void ReadThalesEis(ItemLine_ProtItems& items, ThalesEisPayload& p) {
  // SET present means setup only (run flag 0). Without it, the run flag is 1, and the writer emits
  // "Set" exactly when the run flag is 0.
  p.ThEisRun = Word(items, "SET") ? 0 : 1;
  NumberItem(items, "FMIN=", p.ThEisFMin);
  NumberItem(items, "FMAX=", p.ThEisFMax);
  NumberItem(items, "FSTART=", p.ThEisFStart);
  NumberItem(items, "AMPL=", p.ThEisAmpl);
  IntegerItem(items, "STEPS=", p.ThEisSteps);
  IntegerItem(items, "NWL=", p.ThEisNwl);
  IntegerItem(items, "NWS=", p.ThEisNws);
  // The direction is one item, "DIR=DOWN". Without it, the direction is up.
  p.ThEisDirDown = Word(items, "DIR=DOWN") ? 1 : 0;
}

void WriteThalesEis(const ThalesEisPayload& p, std::string& line) {
  int32_t count = 0;
  if (p.ThEisRun == 0) Item(line, count, "Set");
  Item(line, count, Number("FMin=", p.ThEisFMin, 8, "Hz"));
  Item(line, count, Number("FMax=", p.ThEisFMax, 8, "Hz"));
  Item(line, count, Number("FStart=", p.ThEisFStart, 8, "Hz"));
  Item(line, count, Number("Ampl=", p.ThEisAmpl, 8, "V"));
  Item(line, count, Integer("Steps=", p.ThEisSteps));
  Item(line, count, Integer("Nwl=", p.ThEisNwl));
  Item(line, count, Integer("Nws=", p.ThEisNws));
  if (p.ThEisDirDown != 0) Item(line, count, "Dir=Down");
}

void ReadThales(ItemLine_ProtItems& items, ThalesPayload& p) {
  p.ThalesConnect = Word(items, "CONNECT") ? 1 : 0;
  p.ThalesDisconnect = Word(items, "DISCONN") ? 1 : 0;
  // NO_COMMAND empties the command. Otherwise the text item is read into the fixed buffer.
  if (Match(items, "NO_COMMAND")) {
    p.ThalesCommand[0] = '\0';
  } else {
    Text_ProtItems(items, p.ThalesCommand, false);
  }
}

void WriteThales(const ThalesPayload& p, std::string& line) {
  int32_t count = 0;
  if (p.ThalesConnect != 0) Item(line, count, "Connect");
  if (p.ThalesDisconnect != 0) Item(line, count, "DisConn");
  // The command is taken from the fixed-size buffer with Field_ProtItems before the empty check.
  const std::string_view command = Field_ProtItems(p.ThalesCommand, sizeof p.ThalesCommand);
  if (command.empty()) {
    // The command part is appended directly with ": ", not through Item.
    line += ": NO_COMMAND";
    return;
  }
  line += ": \"";
  line += command;
  line += '"';
}

}  // namespace

bool IsMethodKind_ProtLinesMethod(int32_t kind) {
  // Numbers at or above EventKinds_ProtTree are mapped to Invalid before the cast, so they fall to
  // the default and return false.
  switch (kind < EventKinds_ProtTree ? static_cast<K>(kind) : K::Invalid) {
    case K::Murovelde:
    case K::SqrVoltamm:
    case K::OCP:
    case K::CV:
    case K::EIS:
    case K::ThalesEIS:
    case K::Thales:
      return true;
    default:
      return false;
  }
}

bool ReadItems_ProtLinesMethod(ItemLine_ProtItems& items) {
  // The event is taken from the line being read, and its kind picks the payload view.
  ProtocolEventRecord& event = *AsEvent_ProtTree(items.event);
  switch (KindOf_ProtTree(event)) {
    case K::Murovelde:
      ReadMurovelde(items, As_ProtPayload<MuroveldePayload>(event));
      break;
    case K::SqrVoltamm:
      ReadSqrVoltamm(items, As_ProtPayload<SqrVoltammPayload>(event));
      break;
    case K::OCP:
      ReadOcp(items, As_ProtPayload<OcpPayload>(event));
      break;
    case K::CV:
      ReadCv(items, As_ProtPayload<CvPayload>(event));
      break;
    case K::EIS:
      ReadEis(items, As_ProtPayload<EisPayload>(event));
      break;
    case K::ThalesEIS:
      ReadThalesEis(items, As_ProtPayload<ThalesEisPayload>(event));
      break;
    case K::Thales:
      ReadThales(items, As_ProtPayload<ThalesPayload>(event));
      break;
    default:
      break;
  }
  // Returns true for every kind, including ones outside the seven handled here.
  return true;
}

void WriteItems_ProtLinesMethod(ProtocolEventRecord& event, std::string& line, bool fileForm) {
  switch (KindOf_ProtTree(event)) {
    case K::Murovelde:
      WriteMurovelde(As_ProtPayload<MuroveldePayload>(event), line);
      break;
    case K::SqrVoltamm:
      WriteSqrVoltamm(As_ProtPayload<SqrVoltammPayload>(event), line);
      break;
    case K::OCP:
      WriteOcp(As_ProtPayload<OcpPayload>(event), line);
      break;
    case K::CV:
      // fileForm only affects CV, where it decides whether Dur= is written.
      WriteCv(As_ProtPayload<CvPayload>(event), line, fileForm);
      break;
    case K::EIS:
      WriteEis(As_ProtPayload<EisPayload>(event), line);
      break;
    case K::ThalesEIS:
      WriteThalesEis(As_ProtPayload<ThalesEisPayload>(event), line);
      break;
    case K::Thales:
      WriteThales(As_ProtPayload<ThalesPayload>(event), line);
      break;
    default:
      break;
  }
}

// Only SqrVoltamm, CV, EIS and ThalesEIS get defaults here. Murovelde, OCP and Thales keep
// whatever the payload already holds.
void FillDefaults_ProtLinesMethod(ProtocolEventRecord& event) {
  switch (KindOf_ProtTree(event)) {
    case K::SqrVoltamm: {
      SqrVoltammPayload& p = As_ProtPayload<SqrVoltammPayload>(event);
      p.SqFrom = -0.1;
      p.SqTo = 0.1;
      p.SqRate = 1.0;
      p.SqAmpl = 0.01;
      p.SqTau = 0.01;
      p.SqLeft = 0.8;
      p.SqRight = 1.0;
      // Peak 1 spans From to To (-0.1 to 0.1 V) and peak 2 spans the same range reversed (0.1 to
      // -0.1 V). With mode 2, only Peak1 is written.
      p.SqPeak1From = p.SqPeak2To = p.SqFrom;
      p.SqPeak1To = p.SqPeak2From = p.SqTo;
      p.SqCycles = 1;
      p.SqIforw = p.SqIrev = p.SqIdiff = p.SqEmean = 1;
      p.SqPeakMode = 2;
      break;
    }
    case K::CV: {
      CvPayload& p = As_ProtPayload<CvPayload>(event);
      p.CvRate = 0.05;
      p.CvRev1 = -0.1;
      p.CvRev2 = 0.9;
      // The anodic range runs from -0.1 to 0.9 V and the cathodic range from 0.9 back to -0.1 V.
      p.CvAnodicFrom = p.CvCathodicTo = p.CvRev1;
      p.CvAnodicTo = p.CvCathodicFrom = p.CvRev2;
      p.CvCycles = 1;
      break;
    }
    case K::EIS: {
      EisPayload& p = As_ProtPayload<EisPayload>(event);
      p.EisStartFreq = 25000.0;
      p.EisEndFreq = 10.0;
      p.EisSine = 0.01;
      p.EisFreqPerDecade = 10;
      p.EisCycles = 10;
      p.EisSkip = 2;
      // The electrochemistry run kind measures the stimulus it applies.
      p.EisTheoStim = ProgramKind_StimBase == 2 ? 0 : 1;
      p.EisAutoRange = 1;
      p.EisUseTable = 1;
      break;
    }
    case K::ThalesEIS: {
      ThalesEisPayload& p = As_ProtPayload<ThalesEisPayload>(event);
      p.ThEisFMin = 0.001;
      p.ThEisFMax = 10.0;
      p.ThEisFStart = 0.1;
      p.ThEisAmpl = 0.05;
      // Steps, Nwl and Nws all start at 1, and the direction flag is left as it was.
      p.ThEisSteps = p.ThEisNwl = p.ThEisNws = 1;
      break;
    }
    default:
      break;
  }
}
