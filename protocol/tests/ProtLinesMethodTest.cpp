/*
 * Checks reading and writing of measurement method lines: Murovelde positioning and scans,
 * SqrVoltamm, OCP, CV, EIS, Thales_EIS and Thales. Besides the LineSettings helpers, the fixture
 * adds ReadInto, which encodes a line into a tree node preset with a given event so tests can see
 * which fields a read overwrites and which it keeps. It also adds Default, which fills a default
 * event of a kind. The last test saves a protocol file with Save_ProtASCII and requires a Python
 * reader's description of that file to equal Describe_ProtTest's description of the in-memory
 * tree.
 */
#include "protocol/ProtLinesMethod.h"
#include "protocol/ProtASCII.h"
#include "protocol/ProtPayload.h"
#include "protocol/ProtProcs.h"
#include "protocol/tests/LineSettings.h"

#include "tree/Tree.h"

namespace {

// Adds ReadInto and Default to LineSettings for the method tests.
struct ProtLinesMethod : LineSettings {
  // The line read into a copy of start, as the method store reads a stored
  // line back into the event it was given.
  ProtocolEventRecord& ReadInto(const std::string& line, const ProtocolEventRecord& start) {
    // The protocol is created on first use. Each call adds a fresh node under it.
    if (protocol == nullptr) protocol = pool.AddProtocol("P");
    TreeNode node = Create_Tree(ProtocolTree_ProtBase, protocol);
    *AsEvent_ProtTree(node) = start;
    int32_t depth = 0;
    EXPECT_TRUE(EncodeEvent_ProtEncode(ProtocolTree_ProtBase, protocol, node, 0, 2, 1, false, depth, StrRef(line)));
    return *AsEvent_ProtTree(node);
  }
  ProtocolEventRecord Default(ProtocolEventKind kind) {
    ProtocolEventRecord e{};
    // A failed fill is reported through EXPECT, and the zero-initialised record is still returned.
    EXPECT_TRUE(FillDefaultEvent_ProtProcs(e, static_cast<int32_t>(kind), 0));
    return e;
  }
};

}  // namespace

TEST_F(ProtLinesMethod, LinesWriteBackAsRead) {
  const struct {
    const char* keyword;
    const char* items;
  } cases[] = {
      {"Murovelde", ""},
      {"Murovelde", ": rel, xx= 1.5000mm, yy=-200.00mm, zz= 0.0000m, ff= 3.0000mm, z= 2.5000\xB5m, 3D-Scan, back"},
      {"Murovelde", ": xx= 10.000\xB5m, TipDown"},
      {"Murovelde", ": Fast-Matrix, back"},
      {"Murovelde", ": zz=-1.0000mm, Fast-ConstDist-Matrix, back"},
      {"Murovelde", ": ZTracking-3D, back"},
      {"SqrVoltamm",
       ": Rate= 1.0000V/s, From=-100.00mV, To= 100.00mV, Ampl= 10.000mV, Tau= 10.000ms, Left=80%, Right=100%, "
       "I-forw, I-rev, I-diff, E-mean, Peak1=-100.00mV to 100.00mV"},
      {"SqrVoltamm",
       ": Rate= 2.0000V/s, From=-500.00mV, To= 500.00mV, Keep, Ampl= 25.000mV, Tau= 5.0000ms, Left=50%, "
       "Right=90%, I-mon, E-mon, I-sub, I-forw, I-rev, I-diff, E-mean, Rel, Alt, Cycles=3, NoPeak"},
      {"SqrVoltamm",
       ": Rate= 2.0000V/s, From=-500.00mV, To= 500.00mV, Ampl= 25.000mV, Tau= 5.0000ms, Left=50%, Right=90%, "
       "I-diff, E-mean, Peak1=-100.00mV to 0.0000V, Peak2= 0.0000V to 100.00mV"},
      {"SqrVoltamm",
       ": Rate= 500.00mV/s, From= 0.0000V, To= 1.0000V, Ampl= 5.0000mV, Tau= 20.000ms, Left=0%, Right=-5%, "
       "I-diff, E-mean, NoPeak"},
      {"SqrVoltamm",
       ": Rate= 1.0000V/s, From= 0.0000V, To= 1.0000V, Ampl= 5.0000mV, Tau= 1.0000s, Left=75%, Right=100%, "
       "I-diff, E-mean, AutoPeak"},
      {"OCP", ": Duration= 0.0000s"},
      {"OCP", ": Duration= 30.000s, SetOCP"},
      {"CV",
       ": Start= 0.000V, Rev1=-100.0mV, Rev2= 900.0mV, Rate= 50.00mV/s, Amin=-100.0mV, Amax= 900.0mV, "
       "Cmin= 900.0mV, Cmax=-100.0mV, Dur= 0.000s"},
      {"CV",
       ": Start= 100.0mV, Keep, Rev1=-200.0mV, Rev2= 600.0mV, Rate= 100.0mV/s, Cycles=5, RevInc1= 10.00mV, "
       "RevInc2=-10.00mV, RateInc= 5.000mV/s, Amin=-200.0mV, Amax= 600.0mV, Cmin= 600.0mV, Cmax=-200.0mV, "
       "Dur= 42.00s"},
      {"CV",
       ": UseEinit, Rev1=-200.0mV, Rev2= 600.0mV, Rate= 100.0mV/s, Amin=-200.0mV, Amax= 600.0mV, "
       "Cmin= 600.0mV, Cmax=-200.0mV, Range, BCursors, EndCycle, Dur= 0.000s"},
      {"CV",
       ": UseEinit, Rev1=-1.000V, Rev2= 1.000V, Rate= 1.000V/s, Amin= 0.000V, Amax= 0.000V, Cmin= 0.000V, "
       "Cmax= 0.000V, EndCycle, Dur= 1.500ks"},
      {"EIS",
       ": StartFreq= 25.000kHz, EndFreq= 10.000Hz, Sine= 10.000mV, FreqPerDec=10, Cycles=10, Skip=2, TheoStim, "
       "Range, Table"},
      {"EIS", ": StartFreq= 100.00kHz, EndFreq= 100.00mHz, Sine= 5.0000mV, FreqPerDec=5, Cycles=3, Skip=0, Calib"},
      {"Thales_EIS",
       ": Set, FMin= 1.0000mHz, FMax= 10.000Hz, FStart= 100.00mHz, Ampl= 50.000mV, Steps=1, Nwl=1, Nws=1"},
      {"Thales_EIS",
       ": FMin= 10.000mHz, FMax= 100.00kHz, FStart= 1.0000kHz, Ampl= 5.0000mV, Steps=10, Nwl=4, Nws=20, Dir=Down"},
      {"Thales", ": NO_COMMAND"},
      {"Thales", ": Connect: NO_COMMAND"},
      {"Thales", ": Connect, DisConn: \"Pot=0.5\""},
      {"Thales", ": DisConn: \"EIS start, then stop\""},
  };
  for (const auto& c : cases) {
    // Every case stays under 255 characters, the length at which the CV test finds that
    // LineFits_ProtASCII rejects a line.
    ASSERT_LT(Frame(c.keyword).size() + std::string(c.items).size(), 255U) << c.items;
    ExpectRoundTrip(c.keyword, c.items);
  }
}

TEST_F(ProtLinesMethod, MicroscopeScansAndAxes) {
  ProtocolEventRecord e = Default(ProtocolEventKind::Murovelde);
  MuroveldePayload& p = As_ProtPayload<MuroveldePayload>(e);
  p.SecmRelative = 1;
  // "rel" is written only together with an axis item. With no axis set the line is just the frame,
  // and reading it back leaves SecmRelative 0.
  EXPECT_EQ(Write(e), Frame("Murovelde"));
  EXPECT_EQ(As_ProtPayload<MuroveldePayload>(Read(Write(e))).SecmRelative, 0);

  p.SecmScanMode = 12;  // "Fast-Matrix" always returns to its start
  // Writing also sets SecmGoBack to 1 for mode 12. Writing mode 0 clears it again.
  EXPECT_EQ(Write(e), Frame("Murovelde") + ": Fast-Matrix, back");
  EXPECT_EQ(p.SecmGoBack, 1);
  p.SecmScanMode = 0;
  Write(e);
  EXPECT_EQ(p.SecmGoBack, 0);

  // Scan names match in any letter case. Modes 13 and 10 read with back set to 1 even without a
  // "back" word. Matrix is mode 6, 2d-scan is mode 3, and Sweep-Scan is mode 0.
  const struct {
    const char* items;
    int mode, back;
  } scans[] = {
      {": fast-constdist-3d", 13, 1},  {": FAST-CONSTDIST-MATRIX", 14, 0},
      {": Const-Dist-3D, back", 8, 1}, {": const-dist-matrix", 9, 0},
      {": Matrix, BACK", 6, 1},        {": Sweep-Scan", 0, 0},
      {": SF-Spectra", 10, 1},         {": 2d-scan", 3, 0},
  };
  for (const auto& s : scans) {
    const MuroveldePayload& r = As_ProtPayload<MuroveldePayload>(Read(Frame("Murovelde") + s.items));
    EXPECT_EQ(r.SecmScanMode, s.mode) << s.items;
    EXPECT_EQ(r.SecmGoBack, s.back) << s.items;
  }

  // "ZZ=" in capitals still reads as the zz axis, setting SecmZ. The lone "z=" sets the piezo Z.
  // Both "mm" values scale to 2e-3 and 1e-3 m. Items not present leave the X, Y and focus flags at
  // 0.
  const MuroveldePayload& both =
      As_ProtPayload<MuroveldePayload>(Read(Frame("Murovelde") + ": ZZ= 1.0000mm, z= 2.0000mm"));
  EXPECT_EQ(both.SecmSetZ, 1);
  EXPECT_DOUBLE_EQ(both.SecmZ, 1e-3);
  EXPECT_EQ(both.SecmSetPiezo, 1);
  EXPECT_DOUBLE_EQ(both.SecmPiezoZ, 2e-3);
  EXPECT_EQ(both.SecmSetX + both.SecmSetY + both.SecmSetFocus, 0);
}

// Positions are stored in metres and written with five significant digits in mm, km or m. For
// example, 1.5 becomes "1500.0mm", 250 becomes "250000mm", 1500 becomes "1.5000km" and 0 becomes
// "0.0000m". Each reads back exactly.
TEST_F(ProtLinesMethod, PositionsOfMetresReadBackAsWritten) {
  const struct {
    double metres;
    const char* written;
  } cases[] = {
      {1.5, "xx= 1500.0mm"}, {-3.0, "xx=-3000.0mm"}, {250.0, "xx= 250000mm"}, {0.9995, "xx= 999.50mm"},
      {1500.0, "xx= 1.5000km"}, {0.0, "xx= 0.0000m"},
  };
  for (const auto& c : cases) {
    ProtocolEventRecord e = Default(ProtocolEventKind::Murovelde);
    As_ProtPayload<MuroveldePayload>(e).SecmSetX = 1;
    As_ProtPayload<MuroveldePayload>(e).SecmX = c.metres;
    const std::string line = Write(e);
    EXPECT_EQ(line, Frame("Murovelde") + ": " + c.written);
    EXPECT_DOUBLE_EQ(As_ProtPayload<MuroveldePayload>(Read(line)).SecmX, c.metres) << line;
  }
}

TEST_F(ProtLinesMethod, SquareWaveItems) {
  // The fixed items every square-wave line below starts with.
  const std::string head = ": Rate= 1.0000V/s, From=-100.00mV, To= 100.00mV, Ampl= 10.000mV, Tau= 10.000ms, ";
  ProtocolEventRecord given = Default(ProtocolEventKind::SqrVoltamm);
  // Read back into an event whose forward and reverse traces are kept: the
  // words present set their flags, the others keep theirs, and the two traces
  // the method needs are always kept.
  As_ProtPayload<SqrVoltammPayload>(given).SqIdiff = 0;
  As_ProtPayload<SqrVoltammPayload>(given).SqEmean = 0;
  As_ProtPayload<SqrVoltammPayload>(given).SqCycles = 4;
  // The words present set I-mon and I-sub. I-diff and E-mean come back set although they were 0 in
  // the given event, so all four sum to 4. With no "Cycles=" item the cycles return to 1 from 4.
  // With no peak words the peak mode is 0.
  const SqrVoltammPayload& r = As_ProtPayload<SqrVoltammPayload>(
      ReadInto(Frame("SqrVoltamm") + head + "Left=80%, Right=100%, I-mon, I-sub", given));
  EXPECT_EQ(r.SqImon + r.SqIsub + r.SqIdiff + r.SqEmean, 4);
  EXPECT_EQ(r.SqIforw + r.SqIrev, 2);
  EXPECT_EQ(r.SqEmon + r.SqRelative + r.SqAlternate, 0);
  EXPECT_EQ(r.SqCycles, 1);
  EXPECT_DOUBLE_EQ(r.SqLeft, 0.8);
  EXPECT_EQ(r.SqPeakMode, 0);

  ProtocolEventRecord e = Default(ProtocolEventKind::SqrVoltamm);
  As_ProtPayload<SqrVoltammPayload>(e).SqLeft = 0.125;
  As_ProtPayload<SqrVoltammPayload>(e).SqRight = -0.005;
  // Percentages are rounded half away from zero: 0.125 gives 13% and -0.005 gives -1%.
  EXPECT_NE(Write(e).find(", Left=13%, Right=-1%, "), std::string::npos) << Write(e);

  // Peak items set the mode and limits. Peak1 and Peak2, each with "to", give mode 3. A Peak2
  // without "to" gives mode 2 and keeps the default Peak2From of 0.1. A Peak1 without its "to"
  // value gives mode 0 and keeps both defaults. AutoPeak gives mode 1, and the Peak1 after it is
  // not taken.
  const struct {
    const char* peaks;
    int mode;
    double peak1To, peak2From;
  } peaks[] = {
      {"Peak1= 10.000mV to 20.000mV, Peak2= 30.000mV to 40.000mV", 3, 0.02, 0.03},
      {"Peak1= 10.000mV to 20.000mV, Peak2= 30.000mV", 2, 0.02, 0.1},
      {"Peak1= 10.000mV", 0, 0.1, 0.1},
      {"Peak1= 10.000mV to", 0, 0.1, 0.1},
      {"AutoPeak, Peak1= 10.000mV to 20.000mV", 1, 0.1, 0.1},
  };
  for (const auto& k : peaks) {
    const SqrVoltammPayload& q = As_ProtPayload<SqrVoltammPayload>(ReadInto(
        Frame("SqrVoltamm") + head + "Left=80%, Right=100%, " + k.peaks, Default(ProtocolEventKind::SqrVoltamm)));
    EXPECT_EQ(q.SqPeakMode, k.mode) << k.peaks;
    EXPECT_DOUBLE_EQ(q.SqPeak1To, k.peak1To) << k.peaks;
    EXPECT_DOUBLE_EQ(q.SqPeak2From, k.peak2From) << k.peaks;
  }
}

TEST_F(ProtLinesMethod, CyclicVoltammetryItems) {
  // After "UseEinit" a following "Keep" is not read, so CvKeep stays 0.
  const CvPayload& einit = As_ProtPayload<CvPayload>(Read(Frame("CV") + ": UseEinit, Keep, Rev1= 1.000V"));
  EXPECT_EQ(einit.CvUseEinit, 1);
  EXPECT_EQ(einit.CvKeep, 0);
  EXPECT_DOUBLE_EQ(einit.CvRev1, 0.0);  // "Keep" stands where "Rev1=" is looked for

  ProtocolEventRecord e = Default(ProtocolEventKind::CV);
  CvPayload& p = As_ProtPayload<CvPayload>(e);
  p.CvRevInc1 = 0.01;
  p.CvRateInc = 0.002;
  p.CvDuration = 12.0;
  // With the default single cycle, no increment items are written even though they are set. The
  // listing form, Write with false, also leaves out "Dur=".
  EXPECT_EQ(Write(e).find("Inc"), std::string::npos) << Write(e);
  EXPECT_EQ(Write(e, false).find("Dur="), std::string::npos) << Write(e, false);
  // The given event carries run fields, runReal[0] and runFlag. The read keeps those, resets the
  // increments to 0 and the cycles to 1, and takes the duration 12 from "Dur=".
  ProtocolEventRecord given = e;
  given.delay = 0.0;
  given.level = 0;
  CvPayload& work = As_ProtPayload<CvPayload>(given);
  work.runReal[0] = 7.0;
  work.runFlag = 1;
  const CvPayload& r = As_ProtPayload<CvPayload>(ReadInto(Write(e), given));
  EXPECT_EQ(r.CvRevInc1 + r.CvRevInc2 + r.CvRateInc, 0.0);
  EXPECT_EQ(r.CvCycles, 1);
  EXPECT_DOUBLE_EQ(r.CvDuration, 12.0);
  EXPECT_EQ(r.runReal[0], 7.0);
  EXPECT_EQ(r.runFlag, 1);

  // The long word "Baseline_Cursors" sets CvBaseline like "BCursors" does. The Range and EndCycle
  // flags stay 0.
  const CvPayload& base = As_ProtPayload<CvPayload>(Read(Frame("CV") + ": Start= 0.000V, Baseline_Cursors"));
  EXPECT_EQ(base.CvBaseline, 1);
  EXPECT_EQ(base.CvAutoRange + base.CvEndCycle, 0);

  // Cycles with every option make a line the pool cannot save; the editor is
  // told so before it takes such an edit.
  p.CvCycles = 5;
  p.CvKeep = p.CvAutoRange = p.CvBaseline = p.CvEndCycle = 1;
  // These four options together with cycles and increments push the line to 255 characters or
  // more.
  EXPECT_GE(Write(e).size(), 255U);
  EXPECT_FALSE(LineFits_ProtASCII(e));
}

TEST_F(ProtLinesMethod, ImpedanceAndWorkstationItems) {
  ProtocolEventRecord patch = Default(ProtocolEventKind::EIS);
  // The default EIS event has TheoStim 1 before ProgramKind_StimBase is set to 2, and 0 after.
  EXPECT_EQ(As_ProtPayload<EisPayload>(patch).EisTheoStim, 1);
  ProgramKind_StimBase = 2;
  ProtocolEventRecord chemistry = Default(ProtocolEventKind::EIS);
  EXPECT_EQ(As_ProtPayload<EisPayload>(chemistry).EisTheoStim, 0);
  // "FreqPerDec=" with no number reads as 0. EndFreq and Cycles keep the given event's 10 and 10.
  // The flags TheoStim, Table and Calib that are absent are cleared even though the given event
  // had TheoStim 1.
  const std::string line = Frame("EIS") + ": StartFreq= 1.0000kHz, FreqPerDec=, Skip=3, Range";
  const EisPayload& r = As_ProtPayload<EisPayload>(ReadInto(line, patch));
  EXPECT_EQ(r.EisTheoStim + r.EisUseTable + r.EisCalibrate, 0);
  EXPECT_EQ(r.EisAutoRange, 1);
  EXPECT_DOUBLE_EQ(r.EisStartFreq, 1000.0);
  EXPECT_DOUBLE_EQ(r.EisEndFreq, 10.0);
  EXPECT_EQ(r.EisFreqPerDecade, 0);
  EXPECT_EQ(r.EisCycles, 10);
  EXPECT_EQ(r.EisSkip, 3);

  // Without "Set", ThEisRun reads as 1. The empty "Steps=" gives 0, and Nwl keeps its default 1.
  const ThalesEisPayload& run = As_ProtPayload<ThalesEisPayload>(
      ReadInto(Frame("Thales_EIS") + ": FMin= 2.0000mHz, Steps=", Default(ProtocolEventKind::ThalesEIS)));
  EXPECT_EQ(run.ThEisRun, 1);
  EXPECT_DOUBLE_EQ(run.ThEisFMin, 0.002);
  EXPECT_EQ(run.ThEisSteps, 0);
  EXPECT_EQ(run.ThEisNwl, 1);

  ProtocolEventRecord t = Default(ProtocolEventKind::Thales);
  EXPECT_EQ(Write(t), Frame("Thales") + ": NO_COMMAND");
  // The lower-case "disconn:" is accepted. Only the disconnect flag is set, and the command text
  // is stored without its quotes.
  const ThalesPayload& c = As_ProtPayload<ThalesPayload>(Read(Frame("Thales") + ": disconn: \"Pot=0.5\""));
  EXPECT_EQ(c.ThalesConnect, 0);
  EXPECT_EQ(c.ThalesDisconnect, 1);
  EXPECT_STREQ(c.ThalesCommand, "Pot=0.5");
}

// A duration that does not parse becomes 0 rather than keeping the given 5.0, and the SetOCP after
// it is not read. Lower-case item words parse normally.
TEST_F(ProtLinesMethod, OpenCircuitDurationIsZeroWhenUnreadable) {
  ProtocolEventRecord given = Default(ProtocolEventKind::OCP);
  As_ProtPayload<OcpPayload>(given).OcpDuration = 5.0;
  const OcpPayload& bad = As_ProtPayload<OcpPayload>(ReadInto(Frame("OCP") + ": Duration=long, SetOCP", given));
  EXPECT_EQ(bad.OcpDuration, 0.0);
  EXPECT_EQ(bad.OcpSet, 0);
  const OcpPayload& good = As_ProtPayload<OcpPayload>(ReadInto(Frame("OCP") + ": duration= 2.0000s, setocp", given));
  EXPECT_DOUBLE_EQ(good.OcpDuration, 2.0);
  EXPECT_EQ(good.OcpSet, 1);
}

// The first Murovelde event has relative mode, Y and focus set. The second only has scan mode 13.
// The other events get defaults through FillDefaultEvent_ProtProcs before a few fields change.
TEST_F(ProtLinesMethod, IndependentReaderDecodesTheFieldsWeWrote) {
  TreeNode p = pool.AddProtocol("methods");
  MuroveldePayload& m = As_ProtPayload<MuroveldePayload>(pool.AddEvent(p, ProtocolEventKind::Murovelde));
  m.SecmRelative = m.SecmSetY = m.SecmSetFocus = 1;
  m.SecmY = -0.25e-3;
  m.SecmFocus = 12e-6;
  m.SecmScanMode = 11;
  m.SecmGoBack = 1;
  As_ProtPayload<MuroveldePayload>(pool.AddEvent(p, ProtocolEventKind::Murovelde)).SecmScanMode = 13;
  ProtocolEventRecord& sqr = pool.AddEvent(p, ProtocolEventKind::SqrVoltamm, 0, 0.5);
  FillDefaultEvent_ProtProcs(sqr, static_cast<int32_t>(ProtocolEventKind::SqrVoltamm), 0);
  SqrVoltammPayload& s = As_ProtPayload<SqrVoltammPayload>(sqr);
  s.SqLeft = 0.25;
  s.SqCycles = 4;
  s.SqPeakMode = 3;
  s.SqPeak2From = 0.2;
  ProtocolEventRecord& cv = pool.AddEvent(p, ProtocolEventKind::CV);
  FillDefaultEvent_ProtProcs(cv, static_cast<int32_t>(ProtocolEventKind::CV), 0);
  CvPayload& c = As_ProtPayload<CvPayload>(cv);
  c.CvUseEinit = 1;
  c.CvCycles = 3;
  c.CvRevInc2 = -0.02;
  c.CvDuration = 75.0;
  ProtocolEventRecord& eis = pool.AddEvent(p, ProtocolEventKind::EIS);
  FillDefaultEvent_ProtProcs(eis, static_cast<int32_t>(ProtocolEventKind::EIS), 0);
  As_ProtPayload<EisPayload>(eis).EisCalibrate = 1;
  As_ProtPayload<EisPayload>(eis).EisSkip = 0;
  const std::string path = pool.Path("methods.pro");
  ASSERT_TRUE(Save_ProtASCII(StrRef(path), pool.ProtocolRoot()));
  const std::string ours = Describe_ProtTest(pool.ProtocolRoot());
  // The descriptions show the values set above: -0.00025 for Y, 1.2e-05 for focus, and scan modes
  // 11 and 13. The second event ends in 1 although its SecmGoBack was never set.
  EXPECT_NE(ours.find("{secm 1 01010 0 -0.00025 0 1.2e-05 0 11 1}"), std::string::npos) << ours;
  EXPECT_NE(ours.find("{secm 0 00000 0 0 0 0 0 13 1}"), std::string::npos) << ours;
  // Trailing newlines are trimmed and one is added back, so the comparison does not depend on how
  // many newlines the reader prints.
  std::string theirs = RunPython_ProtTest("read " + path);
  while (!theirs.empty() && theirs.back() == '\n') theirs.pop_back();
  EXPECT_EQ(theirs + "\n", ours);
}
