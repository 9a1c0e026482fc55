// The self-test report of one slot: the header naming amplifier and board,
// the C-fast table's noise, then every test group under its title.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "amptest/Protocol.h"
#include "base/Strings.h"
#include "interface/Y5AD.h"
#include "y5/Y5Panel.h"
#include "y5/Y5Types.h"
#include "y5test/Y5Protocol.h"
#include "y5test/Y5Tester.h"

namespace {

// Tests bit n of HardwareVersion_Y5Base; the reader uses the same bits 3, 8, 12 and 14 to decide
// which blocks it expects.
bool Bit(int32_t n) { return (HardwareVersion_Y5Base & (1u << n)) != 0; }

// Title goes through PutString_Protocol and Line through WriteLine_Protocol. Column relies on Line
// to begin the line that carries each further value.
void Title(const char* text) { PutString_Protocol(StrRef::FromC(text)); }
void Line(const char* text) { WriteLine_Protocol(StrRef::FromC(text)); }

// first and last are both included: (cfastAmp, 5, 10) writes six records.
void WriteTransfers(const TestTransfer* records, int32_t first, int32_t last) {
  for (int32_t i = first; i <= last; ++i) WriteTransfer_Protocol(records[i]);
}

void WriteExponentials(const TestExponential* records, int32_t count) {
  for (int32_t i = 0; i < count; ++i) WriteExponential_Protocol(records[i]);
}

void WriteFQs(const TestFQ* records, int32_t count) {
  for (int32_t i = 0; i < count; ++i) WriteFQ_Protocol(records[i]);
}

// The first value on the title's line, each further one on a line of blanks.
void Column(const TestValue* values, int32_t count, const char* blanks) {
  for (int32_t i = 0; i < count; ++i) {
    // blanks should be as wide as the title so the values line up: "CCStepResponse" and its blanks
    // are both 14 characters, "Noise   - low :" and its blanks both 15.
    if (i > 0) Line(blanks);
    WriteRealValue_Protocol(values[i]);
  }
}

// Writes two transfers and two spans. In the limits layout, Modifications adds the fifth transfer
// that the reader takes its limits from.
void TestDacSH(const Y5MainResults& m) {
  Title("TestDac-S&H");
  WriteTransfers(m.testDacSH, 0, 1);
  WriteSpan_Protocol(m.testDacSHSpan[0]);
  WriteSpan_Protocol(m.testDacSHSpan[1]);
}

// The limits layout keeps the test-DAC sample-and-hold and the external CC
// stimulus for the true current clamp's block in "Modifications:".
void External(const Y5MainResults& m, bool report) {
  // A quadro board writes nothing here, not even the closing empty line.
  if (m.quadro) return;
  const bool ymp16 = m.amplKind >= static_cast<uint8_t>(Y5AmplKind::Ymp16);
  struct Entry {
    int32_t index;
    const char* single;
    const char* multi;
    const char* multi16;
  };
  const Entry entries[] = {
      {0, "Dac-0 to Test Input", "Dac1/2 to Test Input", "Dac1/2 to Test Input"},
      {1, "Dac-1 to Stim Input", "Dac-3 to Stim Input", "Dac-3 to Stim Input"},
      {3, "VMon to Adc-0", "VMon to ADC-0/2/4", "VMon to ADC-1/3/5"},
      {4, "IMon1 to Adc-1", "IMon1 to Adc-6", "IMon1 to Adc-0"},
      {5, "IMon2 to Adc-2", "IMon2 to Adc-1/3/5", "IMon2 to Adc-2/4/6"},
  };
  for (const Entry& e : entries) {
    // Single-board titles name one converter each. On multi-board systems the Ymp16 kinds and
    // later (amplKind not below Ymp16) get their own ADC numbering. Index 2 is absent here because
    // it belongs to "ExtCCStim".
    Title(!m.multiBoard ? e.single : (ymp16 ? e.multi16 : e.multi));
    WriteTransfer_Protocol(m.external[e.index]);
  }
  if (Bit(6)) {
    Title("VMon to VMonAdc");
    // external[6] is always written; external[7] is added only when bit 9 is set.
    WriteTransfers(m.external, 6, Bit(9) ? 7 : 6);
    Title("IMon2 to IMonAdc");
    WriteTransfer_Protocol(m.external[8]);
  }
  // This tests the global AmplKind_Y5Base, not m.amplKind.
  if (report && (AmplKind_Y5Base == static_cast<uint8_t>(Y5AmplKind::Ymp16) ||
                 AmplKind_Y5Base == static_cast<uint8_t>(Y5AmplKind::Ymp16Plus))) {
    TestDacSH(m);
    Title("ExtCCStim");
    WriteTransfer_Protocol(m.external[2]);
  }
  WriteLn_Protocol();
}

// Only tests marked performed are written. A failed one adds to TestErrors_Protocol, which the
// report's error number shows.
void WriteDacTests(const Y5MainResults& m) {
  for (int32_t i = 0; i < kDacTests_Y5TestRecords; ++i) {
    const DacTestResult& t = m.dacTests[i];
    if (!t.performed) continue;
    Flush_Protocol();
    Line(DacTestLabels_Y5TestRecords[i]);
    if (t.passed) {
      WriteString_Protocol(" is OK");
    } else {
      ++TestErrors_Protocol;
      WriteFailed_Protocol();
    }
  }
}

// A YMP3 probe has no low range. first = 1 drops offsets[0], test1pF[0], test10pF[0] and noise[0],
// and the med lines get the titles that would otherwise head the low lines.
void Probe(const Y5MainResults& m) {
  Title(m.ymp3 ? "YMP3: Input10M" : "YMP5: Input10M");
  WriteTransfer_Protocol(m.input10M);
  Title("CMR");
  WriteTransfer_Protocol(m.cmr);
  if (m.ymp3) {
    Title("Offsets - med :");
    WriteRealValue_Protocol(m.offsets[1]);
  } else {
    Title("Offsets - low :");
    WriteRealValue_Protocol(m.offsets[0]);
    Line("        - med :");
    WriteRealValue_Protocol(m.offsets[1]);
  }
  Line("        - high:");
  WriteRealValue_Protocol(m.offsets[2]);
  Title("ProbeOut -   0V:");
  // The value is written multiplied by 1000, which the reader undoes with a factor of 0.001.
  WriteRealScaled_Protocol("", m.probeOut[0], 1000, 9, 2);
  Line("         -   5V:");
  WriteRealScaled_Protocol("", m.probeOut[1], 1000, 9, 2);
  Line("         - diff:");
  WriteRealScaled_Protocol("", m.probeOut[2], 1000, 9, 2);
  const int32_t first = m.ymp3 ? 1 : 0;
  Title("Test1pF");
  WriteTransfers(m.test1pF, first, 2);
  Title("Test10pF");
  WriteTransfers(m.test10pF, first, 2);
  for (int32_t r = first; r <= 2; ++r) {
    if (r == 0) {
      Title("Noise   - low :");
    } else if (r == 1) {
      if (m.ymp3) {
        Title("Noise   - med :");
      } else {
        Line("        - med :");
      }
    } else {
      Line("        - high:");
    }
    Column(m.noise[r], 4, "               ");
  }
}

void CCFeedThruAndStep(const Y5MainResults& m) {
  Title("CC FeedThru");
  WriteTransfer_Protocol(m.ccFeedThru);
  Title("CCStepResponse");
  Column(m.ccStepResponse, 2, "              ");
}

void CCVmonAndStim(const Y5MainResults& m) {
  Title("CCVmon");
  WriteGain_Protocol(m.ccVmon);
  Title("CCStim");
  // The two further gains go on lines of six blanks, as wide as "CCStim".
  for (int32_t i = 0; i < 3; ++i) {
    if (i > 0) Line("      ");
    WriteGain_Protocol(m.ccStim[i]);
  }
}

void CCGainsAndTracking(const Y5MainResults& m) {
  Title("CCGains");
  WriteTransfers(m.ccGains, 0, 3);
  Title("CCTracking");
  // All six tracking values are written here. Modifications writes only ccTrackMax+1 of them.
  Column(m.ccTracking, 6, "              ");
}

void RefGainTrim(const Y5MainResults& m) {
  // The Dac pair (entries 2 and 3) comes before the Span pair (entries 0 and 1), the order the
  // reader expects.
  Title("RefGainTrimDac ");
  WriteRealValue_Protocol(m.refGainTrim[2]);
  WriteRealValue_Protocol(m.refGainTrim[3]);
  Title("RefGainTrimSpan ");
  WriteRealValue_Protocol(m.refGainTrim[0]);
  WriteRealValue_Protocol(m.refGainTrim[1]);
}

// A report shows what the board has in its groups; the limits layout keeps
// the options for "Modifications:", where a reading looks for them.
void Groups(const Y5MuxResults& mux, const Y5MainResults& m, bool report) {
  const int32_t lastF1 = LastF1Filter_Y5Tester();
  Title("MuxTransfer");
  WriteTransfers(mux.mux, 0, 3);
  Title("Filter1 Response");
  // The rise time goes into a report only. In the limits layout, Modifications writes it under the
  // board-specific label.
  if (report) WriteRisetime_Protocol(m.f1RiseTime);
  for (int32_t f = 0; f <= lastF1; ++f) {
    WriteTransfer_Protocol(m.f1Transfer[f]);
    WriteFQ_Protocol(m.f1Response[f]);
  }
  Title("Probe Offset Dac");
  WriteSpan_Protocol(m.probeOffsetDac[0]);
  Title("Slow Tau");
  WriteExponentials(m.slowTau, 4);
  Title("HF Comp");
  WriteTransfers(m.hfComp, 0, 2);
  Title("HF");
  WriteGain_Protocol(m.hfGain);
  Title("Probe To IMon1");
  WriteTransfer_Protocol(m.probeToIMon1);
  Title("Output Amp");
  WriteTransfers(m.outputAmp, 0, 5);
  Title("Output Amp Filter");
  WriteTransfers(m.outputAmpFilter, 0, lastF1);
  Title("Filter 2");
  WriteTransfers(m.filter2, 0, 2);
  Title("Clipping");
  WriteSpan_Protocol(m.clipping);
  Title("Mux Source");
  WriteTransfer_Protocol(m.muxSource);
  Title("F2 Response");
  WriteFQs(m.f2Response, 6);
  Title("Offset Dac");
  WriteSpan_Protocol(m.offsetDac);
  if (report && Bit(14)) {
    Title("VmonFilter");
    WriteTransfer_Protocol(m.vmonFilter);
  }
  Title("Out 1 pF");
  WriteTransfer_Protocol(m.out1pF);
  Title("Out 10 pF");
  WriteTransfer_Protocol(m.out10pF);
  Title("Auto Zero");
  WriteFQ_Protocol(m.autoZero);
  Title("Stim Buffer");
  WriteTransfer_Protocol(m.stimBuffer);
  Title("Stim Scaling");
  WriteTransfers(m.stimScaling, 0, 1);
  Title("Stim Dac And Filter");
  WriteTransfers(m.stimDacAndFilter, 0, 1);
  Title("Stim Filter");
  WriteFQs(m.stimFilter, 2);
  CCFeedThruAndStep(m);
  // A report on a board with bit 8 shows the CC gains and tracking in place of CCVmon and CCStim.
  // The limits layout always writes the latter here and keeps the former for Modifications.
  if (report && Bit(8)) {
    CCGainsAndTracking(m);
  } else {
    CCVmonAndStim(m);
  }
  WriteBool_Protocol("CC-ClippingTest", m.ccClipping, true);
  Title("G-Leak");
  WriteTransfers(m.gLeak, 0, 1);
  Title("G-Leak FeedThru");
  WriteRealValue_Protocol(m.gLeakFeedThru);
  Title("V-ref");
  WriteTransfer_Protocol(m.vRef);
  if (report && Bit(14)) {
    Title("V-ref_x2");
    WriteTransfer_Protocol(m.vRefX2);
  }
  Title("Vp Offset Dac");
  WriteSpan_Protocol(m.vpOffsetDac);
  Title("Stim to 10pF");
  WriteGain_Protocol(m.stimTo10pF);
  // Boards with a reference gain trim leave out R Series and Rs comp tau.
  if (!HasRefGainTrim_Y5Panel()) {
    Title("R Series");
    WriteTransfers(m.rSeries, 0, 3);
    Title("Rs comp tau");
    WriteExponentials(m.rsCompTau, 2);
  }
  Title("CFastAmp1_10pF");
  WriteTransfers(m.cfastAmp, 0, 4);
  Title("CFastAmp2_10pF");
  WriteTransfers(m.cfastAmp, 5, 10);
  if (Bit(12)) {
    Title("CFastAmp1_100pF");
    WriteTransfers(m.cfastAmp, 11, 15);
    Title("CFastAmp2_100pF");
    WriteTransfers(m.cfastAmp, 16, 21);
  }
  Title("CFastTaus");
  WriteExponentials(m.cfastTaus, 6);
  Title("CSlow");
  WriteTransfers(m.cslow, 0, 5);
  Title("GSeries");
  WriteExponentials(m.gSeries, 4);
  Title("Rs factor");
  WriteExponential_Protocol(m.rsFactor);
  Title("CSlow to 1 pF");
  WriteTransfers(m.cslowTo1pF, 0, 2);
  Title("CSlow to 10 pF");
  WriteTransfers(m.cslowTo10pF, 0, 2);
  External(m, report);
  WriteDacTests(m);
  Probe(m);
}

// A result that was not performed is written as failed and counted as an error. Both cases end the
// line.
void NotPerformed(const char* name, const TestBool& result) {
  if (result.performed) {
    WriteBool_Protocol(StrRef::FromC(name), result, true);
  } else {
    PutString_Protocol(StrRef(std::string(name) + " FAILED: NOT PERFORMED"));
    ++TestErrors_Protocol;
  }
  WriteLn_Protocol();
}

// Writes the maximum peak deviation of ranges 1 and 2, which the reader fills from the med and
// high lines of "HFCal:".
void HFCal(const Y5HFResults& hf) {
  Title("HFCal:");
  Line(" med ");
  WriteReal_Protocol(hf.range[1].maxPeakDeviation, 12, -3, false);
  Line(" high");
  WriteReal_Protocol(hf.range[2].maxPeakDeviation, 12, -3, false);
  WriteLn_Protocol();
}

// The option blocks in the order a reading takes them.
void Modifications(const Y5MainResults& m) {
  Title("Modifications:");
  if (Bit(3)) {
    Line("FastCC");
    CCFeedThruAndStep(m);
    CCVmonAndStim(m);
  }
  if (Bit(8)) {
    Line("TrueCC");
    Title("HF");
    WriteGain_Protocol(m.hfGain);
    CCFeedThruAndStep(m);
    Title("CCGains");
    WriteTransfers(m.ccGains, 0, 3);
    Title("CCTrackMax ");
    // The count is capped at 5 in both places: a ccTrackMax of 3 writes "3" and four values, while
    // 9 writes "5" and six values, which is what TrackMax accepts when reading.
    WriteString_Protocol(StrRef(std::to_string(std::min<int32_t>(m.ccTrackMax, 5))));
    Title("CCTracking");
    Column(m.ccTracking, std::min<int32_t>(m.ccTrackMax, 5) + 1, "              ");
    TestDacSH(m);
    // A reading takes the second transfer's limits from this fifth line.
    WriteTransfer_Protocol(m.testDacSH[1]);
    Title("ExtCCStim");
    WriteTransfer_Protocol(m.external[2]);
  }
  if (Bit(14)) {
    Title("V-ref_x2");
    WriteTransfer_Protocol(m.vRefX2);
    Title("VmonFilter");
    WriteTransfer_Protocol(m.vmonFilter);
  }
  Title(RiseTimeLabel_Y5Protocol());
  WriteRisetime_Protocol(m.f1RiseTime);
  if (HasRefGainTrim_Y5Panel()) RefGainTrim(m);
  WriteLn_Protocol();
}

}  // namespace

void WriteTriggerTest_Y5Protocol(const TestBool& trigger) { NotPerformed("Trigger test", trigger); }

// The test number appears only when it is positive and board is at most 1, which with FillInfo's
// one-based numbering means the first board. Title and serial need not be terminated, so strnlen
// bounds them by their arrays. An empty serial prints as dots, and a multi-board number is
// right-aligned in six places, so board 2 gives "     2. board".
void WriteHeader_Y5Protocol(bool report, int32_t testNumber, const Y5MainResults& m) {
  char first[64] = "";
  if (testNumber > 0 && m.board <= 1) std::snprintf(first, sizeof first, "Test # %d", static_cast<int>(testNumber));
  std::string second(m.title, strnlen(m.title, sizeof m.title));
  const std::string serial(m.serial, strnlen(m.serial, sizeof m.serial));
  second += " Serial # " + (serial.empty() ? std::string("............") : serial) + " - " + m.boardVersion;
  if (m.multiBoard) {
    char board[16];
    std::snprintf(board, sizeof board, "%6d", static_cast<int>(m.board));
    second += std::string(", ") + board + ". board";
  }
  if (m.selector != 0) second += ", Selector = " + std::to_string(m.selector);
  WriteHeader_Protocol(report, first, StrRef(second), RangeVersion_Y5Tester);
}

// Error count, buffering, printer flag and file error are set up before anything is written, and
// the last two flags are reset at the end. The output file is opened only for a non-empty name.
// The limits layout adds HFCal, "Test Results:", Modifications and "END of SELFTEST", which are
// the sections Read searches for; a report ends with the error number instead. TRUE when no file
// error was raised.
bool WriteProtocol_Y5Protocol(StrRef fileName, const Y5MuxResults& mux, Y5MainResults& main, const Y5HFResults& hf,
                              bool print, bool report, bool trigger, bool digitalIO, bool noise, int32_t testNumber) {
  TestErrors_Protocol = 0;
  Buffering_Protocol = true;
  WriteToPrinter_Protocol = print;
  FileError_Protocol = false;
  if (fileName.length() > 0) OpenOutFile_Protocol(fileName);
  WriteHeader_Y5Protocol(report, testNumber, main);
  Title("CFast Table:");
  // The colon behind each frequency is the form the reader tries first.
  const char* noiseLines[] = {" med,  10 kHz:", " med,  30 kHz:", " high, 30 kHz:"};
  for (int32_t i = 0; i < 3; ++i) {
    Line(noiseLines[i]);
    WriteReal_Protocol(CFastNoise_Y5Protocol[i].value, 12, -3, false);
  }
  WriteLn_Protocol();
  if (!report) {
    HFCal(hf);
    WriteLn_Protocol();
    Line("Test Results:");
  }
  Groups(mux, main, report);
  if (trigger) WriteTriggerTest_Y5Protocol(main.trigger);
  if (digitalIO) NotPerformed("Digital-IO test", main.digitalIO);
  if (noise) {
    Title("NoiseTest");
    WriteLn_Protocol();
    WriteRealScaled_Protocol("Noise20 ", main.noiseTest[0], 1, 12, -3);
    WriteLn_Protocol();
    WriteRealScaled_Protocol("Noise100", main.noiseTest[1], 1, 12, -3);
    WriteLn_Protocol();
  }
  if (report && HasRefGainTrim_Y5Panel()) RefGainTrim(main);
  WriteLn_Protocol();
  if (report) {
    WriteErrorNumber_Protocol();
  } else {
    Modifications(main);
    WriteLn_Protocol();
    Line("END of SELFTEST");
  }
  WriteLn_Protocol();
  Flush_Protocol();
  CloseOutFile_Protocol();
  Buffering_Protocol = false;
  WriteToPrinter_Protocol = false;
  return !FileError_Protocol;
}

void FillInfo_Y5Protocol(Y5MainResults& m) {
  Assign_Strings(StrVar(m.title, static_cast<int32_t>(sizeof m.title) - 1), Title_Y5Base);
  Assign_Strings(StrVar(m.serial, static_cast<int32_t>(sizeof m.serial) - 1), SerialNumber_Y5Base);
  // ActiveBoard is zero-based and board one-based, so the first board is 1.
  m.board = State_Y5Types.ActiveBoard + 1;
  m.amplKind = AmplKind_Y5Base;
  m.boardVersion = BoardVersion_Y5Base;
  m.selector = static_cast<uint8_t>(State_Y5Types.SelectorPosition);
  m.multiBoard = GetActiveY5Boards_Y5Panel() > 1;
  m.quadro = IsQuadro_Y5Panel();
  m.tested = false;
}
