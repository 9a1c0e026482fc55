// Reading a self-test limits file into a slot's records. Every label is
// searched from the start of the current line on through the file; a missing
// label is no error of its own, but its search runs to the end of the file,
// which fails the reading.
#include <cmath>
#include <initializer_list>
#include <string>

#include "amptest/Protocol.h"
#include "amptest/TestIO.h"
#include "base/IOBytes.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "shell/Alert.h"
#include "y5/Y5Panel.h"
#include "y5/Y5Types.h"
#include "y5test/Y5Protocol.h"
#include "y5test/Y5Tester.h"

// Three C-fast noise limits in the order med 10 kHz, med 30 kHz, high 30 kHz; Read fills their min
// and max from the "CFast Table:" block, while the writer prints their value.
TestValue CFastNoise_Y5Protocol[3];

namespace {

// Callers treat a non-negative InPosition_Protocol after this search as a sign that the label was
// found on the current line or a later one.
void Label(const char* text) { FindString_Protocol(StrRef::FromC(text)); }

// Reads count records in a row, one per call, so count must not exceed the array behind records.
void Transfers(TestTransfer* records, int32_t count) {
  for (int32_t i = 0; i < count; ++i) ReadTransfer_Protocol(records[i]);
}

void Exponentials(TestExponential* records, int32_t count) {
  for (int32_t i = 0; i < count; ++i) ReadExponential_Protocol(records[i]);
}

void FQs(TestFQ* records, int32_t count) {
  for (int32_t i = 0; i < count; ++i) ReadFQ_Protocol(records[i]);
}

// Labels that each carry one limit text on their own line or a later one.
void SubLabels(std::initializer_list<const char*> labels, TestValue* values, double factor) {
  for (const char* label : labels) {
    Label(label);
    // A missing label leaves its value untouched, but values still advances, so every later label
    // keeps its own slot. factor scales what is read; ProbeOut passes 0.001 because the report
    // writes those values multiplied by 1000.
    if (InPosition_Protocol >= 0) ReadRealValue_Protocol(*values, factor);
    ++values;
  }
}

// The second value sits on the line after the label. FALSE comes only from a failed line read;
// TestResults ignores it, while Options stops on it.
bool StepResponse(Y5MainResults& m) {
  Label("CCStepResponse");
  ReadRealValue_Protocol(m.ccStepResponse[0], 1);
  if (!ReadLine_Protocol()) return false;
  ReadRealValue_Protocol(m.ccStepResponse[1], 1);
  return true;
}

// Gains are read in the order CCVmonAndStim writes them: one under "CCVmon", then three under
// "CCStim".
void CCStim(Y5MainResults& m) {
  Label("CCVmon");
  ReadGain_Protocol(m.ccVmon, false);
  Label("CCStim");
  ReadGain_Protocol(m.ccStim[0], false);
  ReadGain_Protocol(m.ccStim[1], true);
  ReadGain_Protocol(m.ccStim[2], true);
}

// performed is always cleared, so the writer skips these records until a test sets it. A value
// found behind the label is rounded (2.6 becomes 3) and marks the record not passed; no label or
// no value gives 0 and passed.
void DacTests(Y5MainResults& m) {
  for (int32_t i = 0; i < kDacTests_Y5TestRecords; ++i) {
    DacTestResult& t = m.dacTests[i];
    Label(DacTestLabels_Y5TestRecords[i]);
    t.performed = false;
    double x = 0;
    if (InPosition_Protocol >= 0 && ExtractValue_Protocol(x, 1)) {
      t.value = static_cast<int32_t>(std::lround(x));
      t.passed = false;
    } else {
      t.value = 0;
      t.passed = true;
    }
  }
}

// The labels are taken in the order the limits layout writes them. Each search starts at the
// current line, so a label placed before one already read is not found.
void TestResults(Y5MuxResults& mux, Y5MainResults& m) {
  const int32_t lastF1 = LastF1Filter_Y5Tester();
  Label("MuxTransfer");
  Transfers(mux.mux, 4);
  Label("Filter1 Response");
  // Each of the lastF1+1 filters has a transfer followed by an FQ line, matching the writer's
  // loop.
  for (int32_t f = 0; f <= lastF1; ++f) {
    ReadTransfer_Protocol(m.f1Transfer[f]);
    ReadFQ_Protocol(m.f1Response[f]);
  }
  Label("Probe Offset Dac");
  ReadSpan_Protocol(m.probeOffsetDac[0]);
  ReadSpan_Protocol(m.probeOffsetDac[1]);
  Label("Slow Tau");
  Exponentials(m.slowTau, 4);
  Label("HF Comp");
  Transfers(m.hfComp, 3);
  Label("HF ");
  ReadGain_Protocol(m.hfGain, false);
  Label("Probe To IMon1");
  ReadTransfer_Protocol(m.probeToIMon1);
  Label("Output Amp");
  Transfers(m.outputAmp, 6);
  Label("Output Amp Filter");
  Transfers(m.outputAmpFilter, lastF1 + 1);
  Label("Filter 2");
  Transfers(m.filter2, 3);
  Label("Clipping");
  ReadSpan_Protocol(m.clipping);
  Label("Mux Source");
  ReadTransfer_Protocol(m.muxSource);
  Label("F2 Response");
  FQs(m.f2Response, 6);
  Label("Offset Dac");
  ReadSpan_Protocol(m.offsetDac);
  Label("Out 1 pF");
  ReadTransfer_Protocol(m.out1pF);
  Label("Out 10 pF");
  ReadTransfer_Protocol(m.out10pF);
  Label("Auto Zero");
  ReadFQ_Protocol(m.autoZero);
  Label("Stim Buffer");
  ReadTransfer_Protocol(m.stimBuffer);
  Label("Stim Scaling");
  Transfers(m.stimScaling, 2);
  Label("Stim Dac And Filter");
  Transfers(m.stimDacAndFilter, 2);
  Label("Stim Filter");
  FQs(m.stimFilter, 2);
  Label("CC FeedThru");
  ReadTransfer_Protocol(m.ccFeedThru);
  StepResponse(m);
  CCStim(m);
  Label("G-Leak");
  Transfers(m.gLeak, 2);
  Label("G-Leak FeedThru");
  ReadRealValue_Protocol(m.gLeakFeedThru, 1);
  Label("V-ref");
  ReadTransfer_Protocol(m.vRef);
  Label("Vp Offset Dac");
  ReadSpan_Protocol(m.vpOffsetDac);
  Label("Stim to 10pF");
  ReadGain_Protocol(m.stimTo10pF, true);
  Label("R Series");
  Transfers(m.rSeries, 4);
  Label("Rs comp tau");
  Exponentials(m.rsCompTau, 2);
  // The 10 pF blocks fill records 0..4 and 5..10; with hardware bit 12, records 11..15 and 16..21
  // follow, giving the 22 records of cfastAmp.
  Label("CFastAmp1_10pF");
  Transfers(m.cfastAmp, 5);
  Label("CFastAmp2_10pF");
  Transfers(m.cfastAmp + 5, 6);
  if (HardwareVersion_Y5Base & (1u << 12)) {
    Label("CFastAmp1_100pF");
    Transfers(m.cfastAmp + 11, 5);
    Label("CFastAmp2_100pF");
    Transfers(m.cfastAmp + 16, 6);
  }
  Label("CFastTaus");
  Exponentials(m.cfastTaus, 6);
  Label("CSlow");
  Transfers(m.cslow, 6);
  Label("GSeries");
  Exponentials(m.gSeries, 4);
  Label("Rs factor");
  ReadExponential_Protocol(m.rsFactor);
  Label("CSlow to 1 pF");
  Transfers(m.cslowTo1pF, 3);
  Label("CSlow to 10 pF");
  Transfers(m.cslowTo10pF, 3);
  // Each label is the common tail of the writer's board-specific titles: " to Test Input" matches
  // both "Dac-0 to Test Input" and "Dac1/2 to Test Input". Slot 2 is null because external[2] is
  // read under "ExtCCStim" in Options.
  const char* externals[] = {" to Test Input", " to Stim Input", nullptr, "VMon to Adc", "IMon1 to Adc",
                             "IMon2 to Adc"};
  for (int32_t i = 0; i < 6; ++i) {
    if (externals[i] == nullptr) continue;
    Label(externals[i]);
    ReadTransfer_Protocol(m.external[i]);
  }
  Label("VMon to VMonAdc");
  Transfers(m.external + 6, 2);
  Label("IMon2 to IMonAdc");
  ReadTransfer_Protocol(m.external[8]);
  DacTests(m);
  Label("Input10M");
  ReadTransfer_Protocol(m.input10M);
  Label("CMR");
  ReadTransfer_Protocol(m.cmr);
  Label("Offsets");
  SubLabels({"low :", "med :", "high:"}, m.offsets, 1);
  Label("ProbeOut");
  SubLabels({"0V:", "5V:", "diff:"}, m.probeOut, 0.001);
  Label("Test1pF");
  Transfers(m.test1pF, 3);
  Label("Test10pF");
  Transfers(m.test10pF, 3);
  // "low :", "med :" and "high:" also appear under Offsets. That block has already been passed,
  // and searching starts at the current line, so here they find the Noise lines.
  Label("Noise");
  const char* ranges[] = {"low :", "med :", "high:"};
  for (int32_t r = 0; r < 3; ++r) {
    Label(ranges[r]);
    for (int32_t k = 0; k < 4; ++k) {
      // The first of the four values is on the label's line and each further one on the next line,
      // matching the writer's Column; the ReadLine after the loop moves past the last of them.
      if (k > 0) ReadLine_Protocol();
      ReadRealValue_Protocol(m.noise[r][k], 1);
    }
    ReadLine_Protocol();
  }
  Label("NoiseTest");
  SubLabels({"Noise20", "Noise100"}, m.noiseTest, 1e-15);
}

// The tracking count of the file; the record holds six values, so a count
// outside 0..5 is brought into it with a warning rather than trusted.
uint8_t TrackMax() {
  Label("CCTrackMax");
  double x = 0;
  // A missing label or an unreadable value gives 5 without a warning, so all six tracking values
  // are read. Rounding happens before the range test: 7.4 gives 7 and a warning with 5, and -0.6
  // gives -1 and a warning with 0.
  if (InPosition_Protocol < 0 || !ExtractValue_Protocol(x, 1)) return 5;
  const double n = std::round(x);
  if (n >= 0 && n <= 5) return static_cast<uint8_t>(n);
  const bool below = n < 0;
  WriteLine_TermIO(below ? StrRef("WARNING: CCTrackMax outside 0..5 in the limits file; 0 is taken.")
                         : StrRef("WARNING: CCTrackMax outside 0..5 in the limits file; 5 is taken."));
  return below ? 0 : 5;
}

// FALSE when a line could not be read inside a step-response or tracking
// reading: the options stop there unrestored.
bool Options(Y5MainResults& m) {
  // The option blocks are read in the order Modifications writes them. Their values overwrite what
  // TestResults read earlier for the same fields (ccFeedThru, the step response, the CC stimulus
  // gains, hfGain).
  if (HardwareVersion_Y5Base & (1u << 3)) {
    Label("FastCC");
    Label("CC FeedThru");
    ReadTransfer_Protocol(m.ccFeedThru);
    if (!StepResponse(m)) return false;
    CCStim(m);
  }
  if (HardwareVersion_Y5Base & (1u << 8)) {
    Label("TrueCC");
    Label("HF ");
    ReadGain_Protocol(m.hfGain, false);
    Label("CC FeedThru");
    ReadTransfer_Protocol(m.ccFeedThru);
    if (!StepResponse(m)) return false;
    Label("CCGains");
    Transfers(m.ccGains, 4);
    m.ccTrackMax = TrackMax();
    Label("CCTracking");
    // Clearing all six entries first leaves zeros behind the last one read. With a count of 3,
    // four values are read, one per line.
    for (TestValue& v : m.ccTracking) v = TestValue{0, 0, 0};
    for (int32_t i = 0; i <= m.ccTrackMax; ++i) {
      ReadRealValue_Protocol(m.ccTracking[i], 1);
      if (!ReadLine_Protocol()) return false;
    }
    Label("TestDac-S&H");
    Transfers(m.testDacSH, 2);
    ReadSpan_Protocol(m.testDacSHSpan[0]);
    ReadSpan_Protocol(m.testDacSHSpan[1]);
    // The fifth transfer of the block is used only for its limits. Min and max of gain, offset and
    // noise go into testDacSH[1], which keeps its own values.
    TestTransfer fifth;
    ReadTransfer_Protocol(fifth);
    const TestValue* from[] = {&fifth.gain, &fifth.offset, &fifth.noise};
    TestValue* to[] = {&m.testDacSH[1].gain, &m.testDacSH[1].offset, &m.testDacSH[1].noise};
    for (int32_t i = 0; i < 3; ++i) {
      to[i]->min = from[i]->min;
      to[i]->max = from[i]->max;
    }
    Label("ExtCCStim");
    ReadTransfer_Protocol(m.external[2]);
  }
  if (HardwareVersion_Y5Base & (1u << 14)) {
    Label("V-ref_x2");
    ReadTransfer_Protocol(m.vRefX2);
    Label("VmonFilter");
    ReadTransfer_Protocol(m.vmonFilter);
  }
  // The label depends on the AD board, the same one Modifications writes.
  Label(RiseTimeLabel_Y5Protocol());
  ReadRisetime_Protocol(m.f1RiseTime);
  // The file keeps the Dac pair (entries 2 and 3) before the Span pair (entries 0 and 1), matching
  // RefGainTrim in the writer.
  if (HasRefGainTrim_Y5Panel()) {
    Label("RefGainTrimDac");
    ReadRealValue_Protocol(m.refGainTrim[2], 1);
    ReadLine_Protocol();
    ReadRealValue_Protocol(m.refGainTrim[3], 1);
    ReadLine_Protocol();
    Label("RefGainTrimSpan");
    ReadRealValue_Protocol(m.refGainTrim[0], 1);
    ReadLine_Protocol();
    ReadRealValue_Protocol(m.refGainTrim[1], 1);
  }
  return true;
}

// Finishes the "Reading '...'..." line begun in Read.
void Failed() { WriteString_TestIO(" failed."); }

// TRUE when the tester's range version appears in the file, or when the user agrees to load it
// anyway.
bool VersionAccepted(StrRef fileName) {
  FindString_Protocol(RangeVersion_Y5Tester);
  if (InPosition_Protocol >= 0) return true;
  const std::string name(fileName.view());
  // Shows only the part after the last '/': "dir/limits.txt" gives "limits.txt", and a name
  // without '/' is shown whole.
  const std::string bare = name.substr(name.find_last_of('/') == std::string::npos ? 0 : name.find_last_of('/') + 1);
  WriteLine_TermIO(" failed.");
  WriteLine_TermIO("ERROR (5): invalid range file version!");
  WriteLine_TermIO(StrRef("   file: \"" + bare + "\""));
  WriteLine_TermIO(StrRef(std::string("   Tester ") + RangeVersion_Y5Tester));
  Beep_Alert();
  const std::string question = "ERROR (5): Invalid Version in \"" + name + "\"." + LF_Alert + "Load anyway?";
  // Loading a file made for another version is the trusting answer: not the default.
  if (!YesNo_Alert(StrRef(question), false)) {
    FileError_Protocol = true;
    CloseInFile_Protocol();
    return false;
  }
  // The failed version search ran to the end of the file and set the file error. Rewinding,
  // clearing the line buffer and position, and clearing the error let the section searches start
  // from the top.
  SetPosition_IOBytes(InFile_Protocol(), 0, 0);
  InLine_Protocol[0] = '\0';
  InPosition_Protocol = 0;
  FileError_Protocol = false;
  return true;
}

// The first three sections must be found in order; any that is missing returns FALSE at once.
// Modifications is optional. From there on, only FileError_Protocol at the end decides the result.
bool Read(StrRef fileName, Y5MuxResults& mux, Y5MainResults& m, Y5HFResults& hf) {
  if (TestOutputOn_TestIO()) {
    WriteLn_TestIO();
    WriteString_TestIO(StrRef("Reading '" + std::string(fileName.view()) + "'..."));
  }
  if (!OpenInFile_Protocol(fileName)) {
    Failed();
    return false;
  }
  if (!VersionAccepted(fileName)) return false;
  if (!FindBeginning_Protocol("CFast Table:", "ERROR (1) reading range file.")) {
    Failed();
    return false;
  }
  const char* noiseLabels[3][2] = {{"med,", "10 kHz"}, {"med,", "30 kHz"}, {"high,", "30 kHz"}};
  for (int32_t i = 0; i < 3; ++i) {
    // Each noise limit has its own line, so the reader moves one line on before searching for its
    // range word.
    ReadLine_Protocol();
    Label(noiseLabels[i][0]);
    CFastNoise_Y5Protocol[i].min = kNoMin_Protocol;
    CFastNoise_Y5Protocol[i].max = kNoMax_Protocol;
    // The report and the limits layout we write put a colon behind the
    // frequency; a hand-written file may leave it out.
    const int32_t at = InPosition_Protocol;
    const std::string colon = std::string(noiseLabels[i][1]) + ":";
    // The frequency is tried with its colon first. If that fails, the position is set back to
    // where the range word left it and the bare frequency is tried, so "med, 10 kHz 0.5" is
    // accepted as well.
    if (!GetMinMax_Protocol(StrRef(std::string_view(colon)), CFastNoise_Y5Protocol[i], 1)) {
      InPosition_Protocol = at;
      GetMinMax_Protocol(StrRef::FromC(noiseLabels[i][1]), CFastNoise_Y5Protocol[i], 1);
    }
  }
  if (!FindBeginning_Protocol("HFCal:", "ERROR (2) reading range file.")) {
    Failed();
    return false;
  }
  // Only ranges 1 (med) and 2 (high) are read, and only the tolerance's max is kept. Range 0 is
  // left as it was.
  for (int32_t r = 1; r <= 2; ++r) {
    Label(r == 1 ? "med" : "high");
    TestValue tolerance;
    ReadRealValue_Protocol(tolerance, 1);
    hf.range[r].maxPeakDeviation = tolerance.max;
  }
  if (!FindBeginning_Protocol("Test Results:", "ERROR (3) reading range file.")) {
    Failed();
    return false;
  }
  TestResults(mux, m);
  // The file carries no limits for these two checks, so they start from a default result.
  m.trigger = TestBool{};
  m.digitalIO = TestBool{};
  if (FindBeginning_Protocol("Modifications:", "ERROR (6) reading range file: Modifications not found.")) {
    int32_t position = 0;
    // Position and error state are taken before the options so that both can be put back
    // afterwards.
    const bool positioned = GetPosition_IOBytes(InFile_Protocol(), position);
    const bool fileError = FileError_Protocol;
    if (Options(m)) {
      // After all option blocks, the reader rewinds to "Modifications:" and restores the earlier
      // error flag. A missing option label ran its search to the end of the file; rewinding means
      // the calibration factors and the end string are still looked for from that point on. If the
      // position cannot be taken or set, the reading fails.
      if (positioned && SetPosition_IOBytes(InFile_Protocol(), 0, position)) {
        FileError_Protocol = fileError;
        InLine_Protocol[0] = '\0';
        InPosition_Protocol = 0;
      } else {
        FileError_Protocol = true;
      }
    }
  }
  ReadCalibFactors_Protocol();
  // A missing end string only shows through FileError_Protocol below.
  FindBeginning_Protocol("END of SELFTEST", "ERROR (4) reading range file: end string not found!");
  CloseInFile_Protocol();
  if (FileError_Protocol) {
    Failed();
    return false;
  }
  WriteString_TestIO(" successful.");
  return true;
}

}  // namespace

// ADBoard_Y5Base 0..3 pick a board-specific label; any other value gets the generic one. Both the
// reader and Modifications use this label.
const char* RiseTimeLabel_Y5Protocol() {
  switch (ADBoard_Y5Base) {
    case 0: return "YMP5-F1_100kHz_Risetime";
    case 1: return "YMP16plus-F1_100kHz_Risetime";
    case 2: return "YMP16-F1_100kHz_Risetime";
    case 3: return "YMP16USB-F1_100kHz_Risetime";
    default: return "F1_100kHz_Risetime";
  }
}

// The result is also kept in main.limitsRead.
bool ReadProtocol_Y5Protocol(StrRef fileName, Y5MuxResults& mux, Y5MainResults& main, Y5HFResults& hf) {
  main.limitsRead = Read(fileName, mux, main, hf);
  return main.limitsRead;
}
