// The Igor text export: the file's lines for each way of writing samples,
// the graph and layout commands, and texts of the user that must not break
// a command line. Every file is read by a strict reader of the line forms
// (itx_check.py, numpy for the WAVES blocks) and the binary waves it loads
// by python3-igor.
#include "export/ExpIgor.h"
#include "export/ExpIgorLocal.h"
#include "export/IgorBinary.h"
#include "export/tests/ExportFixture.h"
#include "platform/FileConfine.h"
#include "platform/Responder.h"
#include "stimulus/tests/StimTestSupport.h"
#include "tree/MarkerProcs.h"

#include <filesystem>
#include <set>
#include <tuple>

namespace {

class ExpIgorTest : public ExportFixture {
 protected:
  void SetUp() override {
    ExportFixture::SetUp();
    SettingsRecord& s = Settings_Setup;
    s.IgorMode = 1;
    s.IgorGraph = false;
    s.IgorLayout = false;
    s.IgorOneGraph = false;
    s.IgorOS = 2;
    s.GraphsPerPage = 10;
    s.OverlaySweeps = s.OverlayAll = s.OverlayPages = false;
    s.OverlayTraces = true;
    s.GridMode = 0;
    s.SubRefSeries = s.SubTBuffers = false;
  }
  static std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // The strict reader's report, or its complaint.
  std::string Check(const std::string& path) {
    return RunReader("/usr/bin/python3 " + Script("itx_check.py") + " '" + path + "'");
  }
  std::vector<std::string> Written() {
    std::vector<std::string> lines;
    std::istringstream in(State_ExpBase.Out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    State_ExpBase.Out.clear();
    return lines;
  }
  void StartLines() {
    State_ExpBase.Out.clear();
    State_ExpBase.WritingOK = true;
    State_ExpBase.Work.clear();
    State_ExpIgor = IgorExportState{};
  }
  static int32_t Count(const std::vector<std::string>& lines, const std::string& prefix) {
    int32_t n = 0;
    for (const std::string& l : lines) n += l.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
  }
};

TEST_F(ExpIgorTest, WindowsCascadeTwentyToAColumn) {
  StartLines();
  std::vector<std::string> positions;
  for (int32_t n = 0; n < 22; ++n) {
    State_ExpBase.Work.clear();
    NextWindowPos_ExpIgor();
    positions.push_back(State_ExpBase.Work);
  }
  EXPECT_EQ(positions[0], "/W=(60,46,460,246) ");
  EXPECT_EQ(positions[1], "/W=(78,64,478,264) ");
  EXPECT_EQ(positions[2], "/W=(96,82,496,282) ");
  EXPECT_EQ(positions[20], "/W=(78,46,478,246) ");
  EXPECT_EQ(positions[21], "/W=(96,64,496,264) ");
}

TEST_F(ExpIgorTest, LayoutsHoldGraphsPerPageSlots) {
  StartLines();
  Settings_Setup.IgorLayout = true;
  std::strcpy(State_ExpBase.FileBody, "Exp");
  for (int32_t g = 1; g <= 11; ++g) MoveToLayout_ExpIgor("G" + std::to_string(g), g, true);
  const std::vector<std::string> lines = Written();
  EXPECT_EQ(Count(lines, "X NewLayout as \"Page1: Display\""), 1);
  EXPECT_EQ(Count(lines, "X NewLayout as \"Page2: Display\""), 1);
  EXPECT_EQ(Count(lines, "X DoWindow/C Page1_Exp"), 1);
  EXPECT_EQ(Count(lines, "X DoWindow/F Page1_Exp"), 9);
  EXPECT_EQ(Count(lines, "X ModifyLayout units=2, frame=0, trans=1"), 2);
  EXPECT_EQ(Count(lines, "X ModifyLayout left(G1)=80, top(G1)=55, width(G1)=480, height(G1)=64"), 1);
  EXPECT_EQ(Count(lines, "X ModifyLayout left(G2)=80, top(G2)=123, width(G2)=480, height(G2)=64"), 1);
  EXPECT_EQ(Count(lines, "X ModifyLayout left(G10)=80, top(G10)=667, width(G10)=480, height(G10)=64"), 1);
  EXPECT_EQ(Count(lines, "X ModifyLayout left(G11)=80, top(G11)=55,"), 1);
  EXPECT_EQ(Count(lines, "X TextBox/N=Page2_ExpL/F=0/A=MC \"Page 2, Display\""), 1);
  EXPECT_EQ(Count(lines, "X ModifyLayout left(Page2_ExpL)=80, top(Page2_ExpL)=737"), 1);
  StartLines();
  Settings_Setup.GraphsPerPage = 3;
  MoveToLayout_ExpIgor("G", 1, false);
  EXPECT_EQ(Count(Written(), "X ModifyLayout left(G)=80, top(G)=55, width(G)=480, height(G)=222"), 1);
  StartLines();
  Settings_Setup.IgorLayout = false;
  MoveToLayout_ExpIgor("G", 1, true);
  EXPECT_TRUE(Written().empty());
}

// With one wave over all pages of a trace the axis line leaves the time
// axis to Igor: it has no bottom part.
TEST_F(ExpIgorTest, OneWavePerTraceLeavesTheBottomAxisToIgor) {
  DisplayBufferSlot& slot = State_Display.DisplayBuffers[1];
  const DisplayBufferSlot kept = slot;
  slot.XStart = 0.5;
  slot.XEnd = 1.5;
  slot.YMin = -2;
  slot.YMax = 2;
  for (const bool one : {false, true}) {
    StartLines();
    State_ExpIgor.OneTracePerWave = one;
    DecodeScaling_ExpIgor(1, 1.0, false);
    DecodeScaling_ExpIgor(1, 1.0, true);
    const std::vector<std::string> expected = {
        std::string("X ") + (one ? "" : "SetAxis bottom,  1.500000000E+00,  2.500000000E+00; ") +
            "SetAxis left, -2.000000000E+00,  2.000000000E+00",
        "X SetAxis right, -2.000000000E+00,  2.000000000E+00"};
    EXPECT_EQ(Written(), expected) << one;
  }
  slot = kept;
}

struct IgorMarkerCase {
  int32_t points, kind, size;
  bool lines, markers;
  const char* expected;
};

TEST_F(ExpIgorTest, MarkerAndColourLines) {
  const RGBColor_TextFile c{1, 2, 65535};
  for (const IgorMarkerCase& m :
       {IgorMarkerCase{99, 3, 0, true, true, "X ModifyGraph mode(w)=4, marker(w)=7,rgb(w)=(1,2,65535)"},
        IgorMarkerCase{100, 3, 0, true, true, "X ModifyGraph rgb(w)=(1,2,65535)"},
        IgorMarkerCase{10, 0, 2, false, true, "X ModifyGraph mode(w)=3, marker(w)=8,msize(w)=2,rgb(w)=(1,2,65535)"},
        IgorMarkerCase{10, 9, 0, false, false, "X ModifyGraph mode(w)=2,rgb(w)=(1,2,65535)"},
        IgorMarkerCase{10, 1, 0, true, false, "X ModifyGraph rgb(w)=(1,2,65535)"}}) {
    StartLines();
    AppendMarkerAndColor_ExpIgor("w", m.kind, c, m.size, m.lines, m.markers, m.points);
    EXPECT_EQ(Written(), std::vector<std::string>{m.expected});
  }
}

TEST_F(ExpIgorTest, RealsAreSixteenCharacterENotation) {
  for (const auto& [v, text] : std::vector<std::pair<double, std::string>>{{1e-4, " 1.000000000E-04"},
                                                                           {-0.08, "-8.000000000E-02"},
                                                                           {0.0, " 0.000000000E+00"},
                                                                           {1e300, "1.000000000E+300"}}) {
    std::string s;
    AppendReal_ExpIgor(s, v);
    EXPECT_EQ(s, text);
  }
}

// Three sweeps of two traces as binary waves without graphs: the head, one
// load, rename and two scaling lines per trace, and six wave files that
// python3-igor reads with the trace's samples, name, units and step.
TEST_F(ExpIgorTest, BinaryWavesOfASeries) {
  TreeNode series = SeriesOf(3, {6, 6});
  ExportTo(series, ExportFormat::Igor, "Experiment01.itx");
  ASSERT_EQ(State_ExpBase.Error, "");
  const std::vector<std::string> lines = LinesOf(Read(dir + "Experiment01.itx"));
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "IGOR");
  EXPECT_EQ(lines[1], "X NewPath /O/M=\"Select Data File Folder:\" Experiment01_Path \"" + dir +
                          "Experiment01_Waves/\"");
  EXPECT_EQ(lines[2], "");
  EXPECT_EQ(Count(lines, "X LoadWave/O/H/P=Experiment01_Path \""), 6);
  EXPECT_EQ(Count(lines, "X Rename Expe_1_1_2_2, Experiment01_1_1_2_2"), 1);
  EXPECT_EQ(Count(lines, "X SetScale/P x, 0.000000000E+00,  1.000000000E-04,\"s\", Experiment01_1_1_3_1"), 1);
  EXPECT_EQ(Count(lines, "X SetScale y,0,0,\"V\", Experiment01_1_1_1_1"), 1);
  EXPECT_EQ(Count(lines, "X Display"), 0);
  const std::string report = Check(dir + "Experiment01.itx");
  ASSERT_EQ(report.rfind("ok ", 0), 0u) << report;
  std::vector<std::string> files;
  for (const std::string& l : LinesOf(report)) {
    if (l.rfind("FILE ", 0) == 0) files.push_back(l.substr(5));
  }
  ASSERT_EQ(files.size(), 6u);
  EXPECT_EQ(files[3], dir + "Experiment01_Waves/Experiment01_1_1_2_2.ibw");
  std::string command = "/usr/bin/python3 " + Script("ibw_read.py");
  for (const std::string& f : files) command += " '" + f + "'";
  const std::vector<std::string> waves = LinesOf(RunReader(command));
  ASSERT_EQ(waves.size(), 6u);
  // Sweep 2, trace 2 holds 2 * 100 + 20 + i / 1000.
  std::string values;
  for (int i = 0; i < 6; ++i) {
    char v[40];
    std::snprintf(v, sizeof v, " %.17g", double(float(220 + i / 1000.0)));
    values += v;
  }
  EXPECT_EQ(waves[3].substr(0, waves[3].find('|') + 1), "2 Expe_1_1_2_2 2 6 'V' 's' 0.0001 |");
  IgorWave w;
  ASSERT_EQ(ReadWave_IgorBinary(files[3], w), 0);
  ASSERT_EQ(w.samples.size(), 6u);
  EXPECT_EQ(w.samples[5], double(float(220.005)));
}

// A wave file that cannot be written fails the export with its reason and
// leaves no macro file that would load it. Here the waves' folder is a link
// to a folder outside those the export may write into.
TEST_F(ExpIgorTest, AWaveThatCannotBeWrittenFailsTheExport) {
  TreeNode series = SeriesOf(1, {6});
  std::filesystem::create_directories(dir + "elsewhere");
  std::filesystem::create_directories(dir + "allowed");
  std::filesystem::create_directory_symlink(dir + "elsewhere", dir + "allowed/Linked_Waves");
  {
    Confinement_FileConfine confined({RealFolder_FileConfine(dir + "allowed/")});
    ExportTo(series, ExportFormat::Igor, "allowed/Linked.itx");
  }
  EXPECT_EQ(State_ExpBase.Error, "Problems generating IGOR data.");
  EXPECT_FALSE(std::filesystem::exists(dir + "allowed/Linked.itx"));
  EXPECT_TRUE(std::filesystem::is_empty(dir + "elsewhere"));
}

// Text waves: no folder, the samples in WAVES blocks, as numpy reads them.
TEST_F(ExpIgorTest, TextWavesOfASeries) {
  Settings_Setup.IgorMode = 2;
  TreeNode series = SeriesOf(2, {3, 5});
  ExportTo(series, ExportFormat::Igor, "Text.itx");
  ASSERT_EQ(State_ExpBase.Error, "");
  EXPECT_FALSE(std::filesystem::exists(dir + "Text_Waves"));
  const std::string text = Read(dir + "Text.itx");
  EXPECT_EQ(text.find("NewPath"), std::string::npos);
  const std::vector<std::string> report = LinesOf(Check(dir + "Text.itx"));
  ASSERT_FALSE(report.empty());
  ASSERT_EQ(report[0].rfind("ok ", 0), 0u) << report[0];
  ASSERT_EQ(report.size(), 5u);
  EXPECT_EQ(report[1].substr(0, 21), "WAVE Text_1_1_1_1 3 1");
  EXPECT_EQ(report[4].rfind("WAVE Text_1_1_2_2 5 ", 0), 0u);
  std::istringstream in(report[4].substr(20));
  std::vector<double> v;
  for (double x; in >> x;) v.push_back(x);
  ASSERT_EQ(v.size(), 5u);
  // Ten significant digits bring every float back exactly.
  EXPECT_EQ(float(v[4]), float(220.004));
}

// Units, a series comment and a data file name that hold quotes, semicolons
// and line ends stay inside their strings: the strict reader finds only its
// known commands, and no "Beep" line.
TEST_F(ExpIgorTest, UserTextsCannotEndOrAddACommandLine) {
  Settings_Setup.IgorGraph = true;
  Settings_Setup.IgorLayout = true;
  Settings_Setup.GridMode = 1;
  TreeNode series = SeriesOf(1, {4, 4});
  auto& s = *static_cast<PulsedSeries*>(series);
  std::snprintf(s.comment, sizeof s.comment, "a\"; X Beep\r\nX Beep;\\");
  TreeNode sweep = Get_Tree(series, 1);
  auto& t1 = *static_cast<PulsedTrace*>(Get_Tree(sweep, 1));
  auto& t2 = *static_cast<PulsedTrace*>(Get_Tree(sweep, 2));
  std::memcpy(t1.yUnit, "A\"\n;X", 6);
  std::memcpy(t2.xUnit, "s'\\", 4);
  ExportTo(series, ExportFormat::Igor, "Q\"uote;d.itx");
  ASSERT_EQ(State_ExpBase.Error, "");
  const std::string path = dir + "Q\"uote;d.itx";
  const std::string report = Check(path);
  ASSERT_EQ(report.rfind("ok ", 0), 0u) << report;
  for (const std::string& l : LinesOf(Read(path))) {
    EXPECT_NE(l.rfind("X Beep", 0), 0u) << l;
  }
  const std::string text = Read(path);
  EXPECT_NE(text.find("X TextBox/N=Q_uote_d_1_1_1g" "L2/F=0/A=LT/Y=12 \"a\\\"; X Beep\\r\\nX Beep;\\\\\""),
            std::string::npos);
  EXPECT_NE(text.find("X SetScale y,0,0,\"A\\\"\\n;X\", Q_uote_d_1_1_1_1"), std::string::npos);
}

// One sweep whose traces carry A, V and A with "OverlayTraces": the first
// opens the graph, the second goes onto its right axis, the third joins the
// first on the left axis.
TEST_F(ExpIgorTest, AThirdTraceOfTheLeftUnitJoinsTheLeftAxis) {
  Settings_Setup.IgorGraph = true;
  TreeNode series = SeriesOf(1, {4, 4, 4});
  TreeNode sweep = Get_Tree(series, 1);
  std::memcpy(static_cast<PulsedTrace*>(Get_Tree(sweep, 1))->yUnit, "A", 2);
  std::memcpy(static_cast<PulsedTrace*>(Get_Tree(sweep, 3))->yUnit, "A", 2);
  ExportTo(sweep, ExportFormat::Igor, "Axes.itx");
  ASSERT_EQ(State_ExpBase.Error, "");
  const std::vector<std::string> lines = LinesOf(Read(dir + "Axes.itx"));
  EXPECT_EQ(Count(lines, "X Display /W=(60,46,460,246) Axes_1_1_1_1 as \"Display_1_1_1\""), 1);
  EXPECT_EQ(Count(lines, "X DoWindow/C Axes_1_1_1g"), 1);
  EXPECT_EQ(Count(lines, "X AppendToGraph/W=Axes_1_1_1g/R Axes_1_1_1_2"), 1);
  EXPECT_EQ(Count(lines, "X SetAxis right, "), 1);
  EXPECT_EQ(Count(lines, "X AppendToGraph/W=Axes_1_1_1g Axes_1_1_1_3"), 1);
  EXPECT_EQ(Count(lines, "X SetAxis bottom, "), 1);
  EXPECT_EQ(Count(lines, "X ModifyGraph "), 3);
  EXPECT_EQ(Count(lines, "X SetAxis/A "), 3);
  const std::string report = Check(dir + "Axes.itx");
  EXPECT_EQ(report.rfind("ok ", 0), 0u) << report;
}

TEST_F(ExpIgorTest, ALongFileBodyIsCutToSixteenCharacters) {
  TreeNode series = SeriesOf(1, {4});
  ExportTo(series, ExportFormat::Igor, "ABCDEFGHIJKLMNOPQRST.itx");
  ASSERT_EQ(State_ExpBase.Error, "");
  const std::vector<std::string> lines = LinesOf(Read(dir + "ABCDEFGHIJKLMNOPQRST.itx"));
  EXPECT_EQ(Count(lines, "X Rename ABCD_1_1_1_1, ABCDEFGHIJKLMNOP_1_1_1_1"), 1);
  EXPECT_TRUE(std::filesystem::exists(dir + "ABCDEFGHIJKLMNOPQRST_Waves/ABCDEFGHIJKLMNOP_1_1_1_1.ibw"));
  ExportTo(series, ExportFormat::Igor, "Abc.itx");
  EXPECT_EQ(Count(LinesOf(Read(dir + "Abc.itx")), "X Rename"), 0);
}

TEST_F(ExpIgorTest, GraphsPerPageOutOfRangeWithoutAUserEndsTheExport) {
  Settings_Setup.IgorLayout = true;
  Settings_Setup.GraphsPerPage = 0;
  TreeNode series = SeriesOf(1, {4});
  ExportTo(series, ExportFormat::Igor, "Pages.itx");
  EXPECT_EQ(State_ExpBase.Error, "Graphs per page must be >= 1 and <= 32 !");
}

// With a user there the export asks for the graphs per page until the
// answer lies in 1 to 32 (0 is first replaced by 10); Cancel ends the export
// and used to leave the file's head and the wave folder behind.
TEST_F(ExpIgorTest, GraphsPerPageAreAskedUntilTheAnswerFits) {
  Settings_Setup.IgorGraph = Settings_Setup.IgorLayout = true;
  Settings_Setup.GraphsPerPage = 0;
  State_StimBase.alertsAllowed = true;
  TreeNode series = SeriesOf(1, {4});
  // The file chooser asks first while a user is there.
  Reset_Responder();
  PushAnswer_Responder({1, {"Asked.itx"}});
  PushAnswer_Responder({1, {"40"}});
  PushAnswer_Responder({1, {}});
  PushAnswer_Responder({1, {"3"}});
  ExportTo(series, ExportFormat::Igor, "Asked.itx");
  ASSERT_EQ(State_ExpBase.Error, "");
  EXPECT_EQ(Settings_Setup.GraphsPerPage, 3);
  int32_t refusals = 0;
  bool tenShown = false;
  for (const ModalQuestion& q : Asked_Responder()) {
    for (const std::string& t : q.texts) {
      refusals += t == "Graphs per page must be >= 1 and <= 32 !" ? 1 : 0;
      tenShown = tenShown || t == "10";
    }
  }
  EXPECT_EQ(refusals, 1);
  EXPECT_TRUE(tenShown);

  EXPECT_EQ(Count(LinesOf(Read(dir + "Asked.itx")),
                  "X ModifyLayout left(Asked_1_1_1g)=80, top(Asked_1_1_1g)=55, width(Asked_1_1_1g)=480, "
                  "height(Asked_1_1_1g)=222"),
            1);
  Reset_Responder();
  PushAnswer_Responder({1, {"Cancelled.itx"}});
  PushAnswer_Responder({2, {}});
  ExportTo(series, ExportFormat::Igor, "Cancelled.itx");
  EXPECT_FALSE(std::filesystem::exists(dir + "Cancelled.itx"));
  EXPECT_FALSE(std::filesystem::exists(dir + "Cancelled_Waves"));
}

// Marked targets: of a series only its marked sweep goes out; a sweep of a
// series with no mark writes nothing and succeeds.
TEST_F(ExpIgorTest, MarkedExportsWriteOnlyMarkedSweeps) {
  TreeNode series = SeriesOf(3, {4, 4});
  SetMark_Tree(Get_Tree(series, 2), true);
  TreeNode other = SeriesOf(1, {4});
  for (const auto& [target, name, loads] :
       std::vector<std::tuple<TreeNode, std::string, int32_t>>{{series, "Marked", 2}, {Get_Tree(other, 1), "None", 0}}) {
    h().selectedTarget = target;
    Settings_Setup.ExportTarget = int8_t(ExportFormat::Igor);
    std::snprintf(State_ExpBase.FileName, sizeof State_ExpBase.FileName, "%s%s.itx", dir.c_str(), name.c_str());
    State_ExpBase.IsProtExport = State_ExpBase.AutoOverwrite = true;
    ExportMarked_Export(false);
    ASSERT_EQ(State_ExpBase.Error, "") << name;
    const std::vector<std::string> lines = LinesOf(Read(dir + name + ".itx"));
    EXPECT_EQ(Count(lines, "X LoadWave"), loads) << name;
    EXPECT_EQ(Count(lines, "X LoadWave/O/H/P=" + name + "_Path \"" + name + "_1_1_1_"), 0) << name;
  }
  EXPECT_EQ(Count(LinesOf(Read(dir + "Marked.itx")), "X LoadWave/O/H/P=Marked_Path \"Marked_1_1_2_"), 2);
}

// A whole sweep over three pages with "IgorOneGraph" is one wave file.
TEST_F(ExpIgorTest, OneGraphPerFullSweepAppendsThePagesToOneWave) {
  TreeNode series = SeriesOf(1, {30});
  Settings_Setup.IgorOneGraph = true;
  Settings_Setup.EndTime = 1;
  State_ExpBase.FullSweep = true;
  static_cast<PulsedSeries*>(series)->pageWidth = 10e-4;
  ExportTo(series, ExportFormat::Igor, "Full.itx");
  State_ExpBase.FullSweep = false;
  ASSERT_EQ(State_ExpBase.Error, "");
  IgorWave w;
  ASSERT_EQ(ReadWave_IgorBinary(dir + "Full_Waves/Full_1_1_1_1.ibw", w), 0);
  ASSERT_EQ(w.samples.size(), 30u);
  EXPECT_EQ(w.samples[29], double(float(110.029)));
  EXPECT_EQ(Count(LinesOf(Read(dir + "Full.itx")), "X LoadWave"), 1);
}

// A 50 ms step to -80 mV and a 100 ms ramp to +40 mV: a flat piece, then a
// slope from the previous point, each point as two numbers in one row.
TEST_F(ExpIgorTest, StimulusWavesFollowTheSegments) {
  TestPool_Stim pool;
  pool.AddSequence("IV", 1e-4, 1);
  const TreeNode stimulation = pool.Sequence(1);
  StimChannelRecord& c = pool.AddChannel(stimulation);
  c.linkedChannel = 1;
  std::strcpy(c.dacUnit, "V");
  pool.AddSegment(pool.Channel(1, 1), -0.08, 0.05);
  pool.AddSegment(pool.Channel(1, 1), 0.04, 0.1, SegmentClass::Ramp);
  TreeNode series = SeriesOf(1, {4});
  TreeNode sweep = Get_Tree(series, 1);
  auto& t = *static_cast<PulsedTrace*>(Get_Tree(sweep, 1));
  t.adChannel = t.daChannel = 1;
  StartLines();
  AddStimulusWaves_ExpIgor("w_1_1_1_1", sweep, Get_Tree(sweep, 1), stimulation);
  const std::vector<std::string> lines = Written();
  const std::vector<std::string> expected = {"WAVES w_1_1_1_1_Dur w_1_1_1_1_Amp",
                                             "BEGIN",
                                             " 0.000000000E+00   -8.000000000E-02",
                                             " 0.000000000E+00   -8.000000000E-02",
                                             " 5.000000000E-02   -8.000000000E-02",
                                             " 1.500000000E-01    4.000000000E-02",
                                             "END",
                                             "X SetScale x, 0,0,\"s\", w_1_1_1_1_Dur",
                                             "X SetScale y, 0,0,\"V\", w_1_1_1_1_Amp"};
  EXPECT_EQ(lines, expected);
}

TEST_F(ExpIgorTest, AParametricPairIsDrawnYAgainstX) {
  TreeNode series = SeriesOf(1, {4});
  TreeNode trace = Get_Tree(Get_Tree(series, 1), 1);
  Settings_Setup.DrawKind[1] = 1u << 2;
  Settings_Setup.TraceRGB[1] = RGBColor_TextFile{7, 8, 9};
  StartLines();
  AppendParametricGraph_ExpIgor("x_w", "y_w", "pg", "t\"", trace, false);
  AppendParametricGraph_ExpIgor("x2", "y2", "pg", "t", trace, true);
  const std::vector<std::string> expected = {"X Display /W=(60,46,460,246) as \"t\\\"\"",
                                             "X DoWindow/C pg",
                                             "X TextBox/N=pgLabel/F=0/A=LT/Y=0 \"y_w vs x_w\"",
                                             "X AppendToGraph y_w vs x_w",
                                             "X ModifyGraph rgb(y_w)=(7,8,9)",
                                             "X TextBox/N=pgLabel/F=0/A=LT/Y=0 \"y2 vs x2\"",
                                             "X AppendToGraph y2 vs x2",
                                             "X ModifyGraph rgb(y2)=(7,8,9)"};
  EXPECT_EQ(Written(), expected);
}

// Raw-data access: Igor loads the samples from the data file itself, with
// the type and factor of the stored trace; a display that subtracts trace
// buffers falls back to binary waves.
TEST_F(ExpIgorTest, RawDataAccessLoadsTheStoredSamples) {
  Settings_Setup.IgorMode = 0;
  TreeNode series = SeriesOf(1, {5});
  auto& t = *static_cast<PulsedTrace*>(Get_Tree(Get_Tree(series, 1), 1));
  t.dataFormat = 0;
  t.dataFactor = 3.05e-12;
  t.dataKind |= LittleEndian_DataKind;
  ExportTo(series, ExportFormat::Igor, "Rawdata.itx");
  ASSERT_EQ(State_ExpBase.Error, "");
  const std::vector<std::string> lines = LinesOf(Read(dir + "Rawdata.itx"));
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[1], "X NewPath /O/M=\"Select Data File Folder:\" Rawdata_Path \"" + dir + "\"");
  EXPECT_EQ(lines[3], "X GBLoadWave /B/O/N=VEXAwave/T={16,2}/Y={0, 3.050000000E-12}/W=1/U=5/S=" +
                          std::to_string(t.dataOffset) + "/P=Rawdata_Path \"Display.dat\"");
  EXPECT_EQ(lines[4], "X Rename VEXAwave0, Rawdata_1_1_1_1");
  EXPECT_FALSE(std::filesystem::exists(dir + "Rawdata_Waves"));
  const std::string report = Check(dir + "Rawdata.itx");
  EXPECT_EQ(report.rfind("ok ", 0), 0u) << report;
  t.dataFactor = 1.0;
  ExportTo(series, ExportFormat::Igor, "Rawone.itx");
  EXPECT_EQ(Count(LinesOf(Read(dir + "Rawone.itx")), "X GBLoadWave /B/O/N=VEXAwave/T={16,16}/"), 1);
  Settings_Setup.SubTBuffers = true;
  ExportTo(series, ExportFormat::Igor, "Subtract.itx");
  EXPECT_EQ(Count(LinesOf(Read(dir + "Subtract.itx")), "X LoadWave/O/H/P=Subtract_Path "), 1);
  EXPECT_TRUE(std::filesystem::exists(dir + "Subtract_Waves/Subtract_1_1_1_1.ibw"));
}

// The whole file of a series of one sweep of two 3-point traces as text
// waves with a graph: the second unit goes onto the graph's right axis.
TEST_F(ExpIgorTest, TextWavesWithAGraphGiveExactlyTheseLines) {
  Settings_Setup.IgorMode = 2;
  Settings_Setup.IgorGraph = true;
  Settings_Setup.DrawKind[1] |= 1u << 2;
  Settings_Setup.DrawKind[2] |= 1u << 2;
  Settings_Setup.TraceRGB[1] = RGBColor_TextFile{65535, 0, 0};
  Settings_Setup.TraceRGB[2] = RGBColor_TextFile{0, 0, 65535};
  TreeNode series = SeriesOf(1, {3, 3}, 0.5);
  TreeNode sweep = Get_Tree(series, 1);
  std::memcpy(static_cast<PulsedTrace*>(Get_Tree(sweep, 2))->yUnit, "A", 2);
  ExportTo(series, ExportFormat::Igor, "Gold.itx");
  ASSERT_EQ(State_ExpBase.Error, "");
  const std::string expected =
      "IGOR\n"
      "\n"
      "WAVES Gold_1_1_1_1\n"
      "BEGIN\n"
      " 1.100000000E+02\n"
      " 1.100009995E+02\n"
      " 1.100019989E+02\n"
      "END\n"
      "X SetScale/P x, 0.000000000E+00,  5.000000000E-01,\"s\", Gold_1_1_1_1\n"
      "X SetScale y,0,0,\"V\", Gold_1_1_1_1\n"
      "X Display /W=(60,46,460,246) Gold_1_1_1_1 as \"Display_1_1_1\"\n"
      "X DoWindow/C Gold_1_1_1g\n"
      "X SetAxis bottom,  0.000000000E+00,  1.500000000E+00; SetAxis left, -1.000000000E+01,  1.000000000E+01\n"
      "X TextBox/N=Gold_1_1_1gL1/F=0/A=LT/Y=0 \"Display_1_1_1\"\n"
      "X ModifyGraph rgb(Gold_1_1_1_1)=(65535,0,0)\n"
      "X SetAxis/A \n"
      "\n"
      "WAVES Gold_1_1_1_2\n"
      "BEGIN\n"
      " 1.200000000E+02\n"
      " 1.200009995E+02\n"
      " 1.200019989E+02\n"
      "END\n"
      "X SetScale/P x, 0.000000000E+00,  5.000000000E-01,\"s\", Gold_1_1_1_2\n"
      "X SetScale y,0,0,\"A\", Gold_1_1_1_2\n"
      "X AppendToGraph/W=Gold_1_1_1g/R Gold_1_1_1_2\n"
      "X SetAxis right, -1.000000000E+01,  1.000000000E+01\n"
      "X ModifyGraph rgb(Gold_1_1_1_2)=(0,0,65535)\n"
      "X SetAxis/A \n"
      "\n";
  EXPECT_EQ(Read(dir + "Gold.itx"), expected);
  const std::string report = Check(dir + "Gold.itx");
  EXPECT_EQ(report.rfind("ok ", 0), 0u) << report;
}

// Markers within a sweep's span tag its traces (trace count 0: every
// trace); one at the span's end does not; the text stays inside its string.
TEST_F(ExpIgorTest, MarkersInASweepTagItsTraces) {
  TreeNode series = SeriesOf(1, {10, 10}, 0.1);
  auto& sweep = *static_cast<PulsedSweep*>(Get_Tree(series, 1));
  sweep.time = 100.0;
  int32_t index = 0;
  char message[128] = {};
  ASSERT_TRUE(AddMarker_MarkerProcs(0, 0, 100.25, "drug \"on\"", index, message)) << message;
  ASSERT_TRUE(AddMarker_MarkerProcs(0, 2, 100.5, "second", index, message)) << message;
  ASSERT_TRUE(AddMarker_MarkerProcs(0, 0, 101.0, "after", index, message)) << message;
  ExportTo(series, ExportFormat::Igor, "Tags.itx");
  ASSERT_EQ(State_ExpBase.Error, "");
  const std::vector<std::string> lines = LinesOf(Read(dir + "Tags.itx"));
  EXPECT_EQ(Count(lines, "X Tag/C/N=Tags_1_1_1_1_SwpM1 Tags_1_1_1_1, 2.500000000E-01, \"drug \\\"on\\\"(1)\""), 1);
  EXPECT_EQ(Count(lines, "X Tag/C/N=Tags_1_1_1_2_SwpM1 Tags_1_1_1_2,"), 1);
  EXPECT_EQ(Count(lines, "X Tag/C/N=Tags_1_1_1_2_SwpM2 Tags_1_1_1_2, 5.000000000E-01, \"second(2)\""), 1);
  EXPECT_EQ(Count(lines, "X Tag/"), 3);
  const std::string report = Check(dir + "Tags.itx");
  EXPECT_EQ(report.rfind("ok ", 0), 0u) << report;
}

// A file body of 16 characters and big tree numbers make names near Igor's
// limit of 31 characters: the text boxes of graphs and of the stimulus
// graph and the marker tags used to pass it, which Igor refuses as it loads
// the file. Each now fits, and tags of two traces in one graph stay apart.
TEST_F(ExpIgorTest, TextBoxAndTagNamesStayWithinIgorsLimit) {
  Settings_Setup.IgorGraph = true;
  Settings_Setup.ExportStimulus = true;
  Settings_Setup.OverlayTraces = true;
  TreeNode series = nullptr;
  for (int32_t k = 0; k < 12; ++k) series = SeriesOf(1, {10, 10}, 0.1);
  std::snprintf(static_cast<PulsedSeries*>(series)->comment, 80, "comment");
  auto& sweep = *static_cast<PulsedSweep*>(Get_Tree(series, 1));
  sweep.time = 100.0;
  int32_t index = 0;
  char message[128] = {};
  for (int32_t m = 0; m < 10; ++m) {
    ASSERT_TRUE(AddMarker_MarkerProcs(0, 0, 100.0 + 0.05 * m, "m", index, message)) << message;
  }
  ExportTo(series, ExportFormat::Igor, "Username_2026-12-12_003.itx");
  ASSERT_EQ(State_ExpBase.Error, "");
  const std::string path = dir + "Username_2026-12-12_003.itx";
  const std::string report = Check(path);
  ASSERT_EQ(report.rfind("ok ", 0), 0u) << report;
  const std::vector<std::string> lines = LinesOf(Read(path));
  // One stimulus graph, opened by the first trace, the second added to it.
  EXPECT_EQ(Count(lines, "X Display /W=(78,64,478,264) Username_2026_12_1_12_1_1_Amp vs "
                         "Username_2026_12_1_12_1_1_Dur as \"Display_1_12_Stim\""),
            1);
  EXPECT_EQ(Count(lines, "X AppendToGraph Username_2026_12_1_12_1_2_Amp vs Username_2026_12_1_12_1_2_Dur"), 1);
  EXPECT_EQ(Count(lines, "X TextBox/N=Username_2026_12_1_12_1_1_StimLabel"), 0);
  EXPECT_EQ(Count(lines, "X TextBox/N=Wame_2026_12_1_12_1_1_StimLabel/F=0/A=LT/Y=0 "), 1);
  EXPECT_EQ(Count(lines, "X Tag/C/N=Wername_2026_12_1_12_1_1_SwpM10 Username_2026_12_1_12_1_1,"), 1);
  EXPECT_EQ(Count(lines, "X Tag/C/N=Wername_2026_12_1_12_1_2_SwpM10 Username_2026_12_1_12_1_2,"), 1);
}

// Without "IgorOneGraph" each page of a full sweep is a wave of its own,
// named with its page number.
TEST_F(ExpIgorTest, EachPageOfAFullSweepIsAWaveWithItsPageNumber) {
  TreeNode series = SeriesOf(1, {30});
  static_cast<PulsedSeries*>(series)->pageWidth = 10e-4;
  State_ExpBase.FullSweep = true;
  ExportTo(series, ExportFormat::Igor, "Pages.itx");
  State_ExpBase.FullSweep = false;
  ASSERT_EQ(State_ExpBase.Error, "");
  EXPECT_EQ(Count(LinesOf(Read(dir + "Pages.itx")), "X LoadWave"), 3);
  for (int32_t p = 1; p <= 3; ++p) {
    IgorWave w;
    ASSERT_EQ(ReadWave_IgorBinary(dir + "Pages_Waves/Pages_1_1_1_1p" + std::to_string(p) + ".ibw", w), 0) << p;
    ASSERT_EQ(w.samples.size(), 10u) << p;
    EXPECT_EQ(w.samples[0], double(float(110 + (p - 1) * 10 / 1000.0))) << p;
  }
}

// Series 1000 of a 16-character body, trace 11 and page 12 would make a
// name of 31 characters: cut at its end it was the name of page 1, whose
// wave file page 12 then overwrote. The body gives way instead.
TEST_F(ExpIgorTest, BigNumbersKeepEveryPageInAWaveOfItsOwn) {
  for (int32_t k = 1; k < 1000; ++k) NewSeries(0.1);
  TreeNode series = SeriesOf(1, std::vector<int32_t>(11, 120));
  static_cast<PulsedSeries*>(series)->pageWidth = 10e-4;
  State_ExpBase.FullSweep = true;
  ExportTo(series, ExportFormat::Igor, "Username_2026-12-12_003.itx");
  State_ExpBase.FullSweep = false;
  ASSERT_EQ(State_ExpBase.Error, "");
  std::set<std::string> files;
  for (const std::string& l : LinesOf(Read(dir + "Username_2026-12-12_003.itx"))) {
    if (l.rfind("X LoadWave", 0) == 0) files.insert(l);
  }
  EXPECT_EQ(files.size(), 11u * 12u);
  IgorWave w;
  const std::string folder = dir + "Username_2026-12-12_003_Waves/";
  ASSERT_EQ(ReadWave_IgorBinary(folder + "Username_2026_1_1_1000_1_11p12.ibw", w), 0);
  ASSERT_EQ(w.samples.size(), 10u);
  EXPECT_EQ(w.samples[0], double(float(100 + 110 + 110 / 1000.0)));
  ASSERT_EQ(ReadWave_IgorBinary(folder + "Username_2026_12_1_1000_1_11p1.ibw", w), 0);
  EXPECT_EQ(w.samples[0], double(float(100 + 110)));
  const std::string report = Check(dir + "Username_2026-12-12_003.itx");
  EXPECT_EQ(report.rfind("ok ", 0), 0u) << report.substr(0, 300);
}

// A shown trace buffer goes out as a wave of its own, named by its label
// made legal, and is laid over each new graph.
TEST_F(ExpIgorTest, AShownTraceBufferIsAWaveAndOverlaysTheGraphs) {
  Settings_Setup.IgorGraph = true;
  TreeNode series = SeriesOf(1, {4});
  TreeNode holder = Get_Tree(SeriesOf(1, {3}), 1);
  static TreeNode buffer = nullptr;
  buffer = Get_Tree(holder, 1);
  auto& b = *static_cast<PulsedTrace*>(buffer);
  std::snprintf(b.label, sizeof b.label, "I \"1\";X");
  b.loadedPoints = 3;
  static float samples[3] = {1.5f, 2.5f, 3.5f};
  DisplayBufferSlot& slot = State_Display.DisplayBuffers[33];
  const DisplayBufferSlot kept = slot;
  slot.Samples = samples;
  slot.Bytes = sizeof samples;
  Hooks_Display hooks{};
  hooks.tBufferVisible = [](int32_t c) { return c == 33; };
  hooks.tBufferLoaded = [](int32_t c) { return c == 33; };
  hooks.tBufferTrace = [](int32_t c) { return c == 33 ? buffer : TreeNode{}; };
  // The display shows the whole buffer, as its record counts it.
  hooks.tBufferInDisplay = [](int32_t c, int32_t& first, int32_t& points) {
    first = 0;
    points = static_cast<PulsedTrace*>(buffer)->loadedPoints;
    return c == 33;
  };
  InstallHooks_Display(hooks);
  ExportTo(series, ExportFormat::Igor, "Buffers.itx");
  // A buffer whose record claims more samples than its slot holds gives the
  // slot's samples, not what lies behind them.
  b.loadedPoints = 5;
  ExportTo(series, ExportFormat::Igor, "Longer.itx");
  // As a text wave: its block, its scaling and an empty line.
  Settings_Setup.IgorMode = 2;
  ExportTo(series, ExportFormat::Igor, "BufText.itx");
  Settings_Setup.IgorMode = 1;
  InstallHooks_Display(Hooks_Display{});
  slot.Samples = kept.Samples;
  slot.Bytes = kept.Bytes;
  ASSERT_EQ(State_ExpBase.Error, "");
  const std::string text = Check(dir + "BufText.itx");
  EXPECT_NE(text.find("\nWAVE BufText_I__1__X 3 1.5 2.5 3.5\n"), std::string::npos) << text;
  EXPECT_NE(Read(dir + "BufText.itx").find("END\nX SetScale/P x, 0.000000000E+00,"), std::string::npos);
  IgorWave longer;
  ASSERT_EQ(ReadWave_IgorBinary(dir + "Longer_Waves/Longer_I__1__X.ibw", longer), 0);
  EXPECT_EQ(longer.samples, (std::vector<double>{1.5, 2.5, 3.5}));
  const std::vector<std::string> lines = LinesOf(Read(dir + "Buffers.itx"));
  EXPECT_EQ(Count(lines, "X LoadWave/O/H/P=Buffers_Path \"Buffers_I__1__X.ibw\""), 1);
  EXPECT_EQ(Count(lines, "X Rename Buff_I__1__X, Buffers_I__1__X"), 1);
  EXPECT_EQ(Count(lines, "X AppendToGraph/W=Buffers_1_1_1g Buffers_I__1__X"), 1);
  EXPECT_EQ(Count(lines, "X ModifyGraph offset( Buffers_I__1__X ) = { leftx( $WaveName(\"Buffers_1_1_1g\",0,1) ), 0}"), 1);
  const std::string report = Check(dir + "Buffers.itx");
  EXPECT_EQ(report.rfind("ok ", 0), 0u) << report;
  IgorWave w;
  ASSERT_EQ(ReadWave_IgorBinary(dir + "Buffers_Waves/Buffers_I__1__X.ibw", w), 0);
  EXPECT_EQ(w.samples, (std::vector<double>{1.5, 2.5, 3.5}));
}

// A trace buffer goes out as the display shows it: from its first displayed
// sample, as many samples as are displayed, its X scale starting there and
// its overlay marked with the displayed count; a buffer the display does not
// show is not exported.
TEST_F(ExpIgorTest, ATraceBufferGoesOutAsTheDisplayShowsIt) {
  Settings_Setup.IgorGraph = true;
  TreeNode series = SeriesOf(1, {4});
  TreeNode holder = Get_Tree(SeriesOf(1, {3}), 1);
  static TreeNode buffer = nullptr;
  static bool displayed = true;
  buffer = Get_Tree(holder, 1);
  auto& b = *static_cast<PulsedTrace*>(buffer);
  std::snprintf(b.label, sizeof b.label, "Buf");
  b.loadedPoints = 4;
  b.xInterval = 0.5;
  b.timeOffset = 0.0;
  static float samples[4] = {1.5f, 2.5f, 3.5f, 4.5f};
  DisplayBufferSlot& slot = State_Display.DisplayBuffers[33];
  const DisplayBufferSlot kept = slot;
  slot.Samples = samples;
  slot.Bytes = sizeof samples;
  Hooks_Display hooks{};
  hooks.tBufferVisible = [](int32_t c) { return c == 33; };
  hooks.tBufferLoaded = [](int32_t c) { return c == 33; };
  hooks.tBufferTrace = [](int32_t c) { return c == 33 ? buffer : TreeNode{}; };
  hooks.tBufferInDisplay = [](int32_t c, int32_t& first, int32_t& points) {
    first = 1;
    points = 2;
    return c == 33 && displayed;
  };
  InstallHooks_Display(hooks);
  displayed = true;
  ExportTo(series, ExportFormat::Igor, "Shown.itx");
  displayed = false;
  ExportTo(series, ExportFormat::Igor, "Hidden.itx");
  displayed = true;
  InstallHooks_Display(Hooks_Display{});
  slot.Samples = kept.Samples;
  slot.Bytes = kept.Bytes;
  ASSERT_EQ(State_ExpBase.Error, "");
  IgorWave w;
  ASSERT_EQ(ReadWave_IgorBinary(dir + "Shown_Waves/Shown_Buf.ibw", w), 0);
  EXPECT_EQ(w.samples, (std::vector<double>{2.5, 3.5}));
  const std::string shown = Read(dir + "Shown.itx");
  EXPECT_NE(shown.find("X SetScale/P x, 5.000000000E-01, "), std::string::npos) << shown;
  EXPECT_EQ(Count(LinesOf(shown), "X AppendToGraph/W=Shown_1_1_1g Shown_Buf"), 1);
  EXPECT_EQ(Read(dir + "Hidden.itx").find("Hidden_Buf"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir + "Hidden_Waves/Hidden_Buf.ibw"));
}

}  // namespace
