// The electrochemical methods in the running program: started in the
// electrochemistry run kind, a protocol's OCP, SWV and CV events build their
// sequences and acquire them (simulated data: the configuration's interface
// does not answer), each series under the method's name with the index of
// its event's text in the data file's method store; the outside
// workstation's event, its link off, ends the run with a notebook line. The Replay menu's "Show Protocol
// Method" then shows the last series' CV event in the "Acquisition Method"
// window, read only.
#include "amplifier/Amplifier.h"
#include "app/tests/ConfiguredStart.h"
#include "app/tests/ProgramRun.h"
#include "app/tests/ProtocolRoad.h"
#include "platform/Png.h"
#include "platform/Surface.h"
#include "platform/tests/PictureFolder.h"
#include "platform/tests/RunCommand.h"
#include "tree/Pulsed.h"
#include "tree/RunState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class EchemRun : public programrun::ProgramRunFolderTest {
 protected:
  // Runs the protocol "Echem.pro" of the run's folder in the electrochemistry
  // run kind for five seconds of program time.
  int RunEchemProtocol() {
    const std::string key = "ProtocolFile \"" + (run / "Echem.pro").string() + "\"";
    if (!SetKey_ConfiguredStart(run, "ProtocolFile", key)) return -1;
    std::ofstream(run / "wait.txt", std::ios::binary) << "wait 5000\nquit\n";
    return Run(run, "--run-kind electrochemistry --quit-after 60 --script " + (run / "wait.txt").string(),
               "MACRO-FILE 900\n"
               "  N  Pr1  TRUE\n");
  }
};

// A protocol written as the electrochemistry run kind writes its protocols
// (its Amplifier event speaks of "Potentiostatic" and "E-init").
bool WriteEchemProtocol(const fs::path& file, const std::function<void(const protocolroad::AddEvent&)>& events) {
  const int32_t kind = ProgramKind_StimBase;
  ProgramKind_StimBase = 2;
  const bool written = protocolroad::WriteOneProtocol(file, "EchemRun.VX", "Echem", events);
  ProgramKind_StimBase = kind;
  return written;
}

// An Acquire event that switches storing on.
void StoringAcquire(const protocolroad::AddEvent& add) {
  AcquirePayload& a = As_ProtPayload<AcquirePayload>(add(ProtocolEventKind::Acquire, 0));
  a.AcqSetWrite = 1;
  a.AcqWrite = 1;
}

// An Amplifier event that puts the amplifier under potentiostatic control
// (voltage clamp). The open-circuit potential leaves it in current clamp: an
// amplifier that does not return by itself at "Set OCP" (only the Kelo40
// does) is put back so for the scans.
void Potentiostatic(const protocolroad::AddEvent& add) {
  AmplifierPayload& back = As_ProtPayload<AmplifierPayload>(add(ProtocolEventKind::Amplifier, 0));
  back.AmplSetMode = 1;
  back.AmplMode = 2;  // "Potentiostatic"
}

// A tenth of a second's open-circuit potential, then potentiostatic control
// and one cyclic voltammogram from 0 V between 0.2 and -0.1 V at 1 V/s.
void ShortOcpAndCv(const protocolroad::AddEvent& add) {
  As_ProtPayload<OcpPayload>(add(ProtocolEventKind::OCP, 0)).OcpDuration = 0.1;
  Potentiostatic(add);
  CvPayload& cv = As_ProtPayload<CvPayload>(add(ProtocolEventKind::CV, 0));
  cv.CvStart = 0.0;
  cv.CvRate = 1.0;
  cv.CvRev1 = 0.2;
  cv.CvRev2 = -0.1;
  cv.CvCycles = 1;
}

TEST_F(EchemRun, AProtocolOfMethodEventsStoresASeriesPerMethod) {
  ASSERT_TRUE(CopyConfiguration_ConfiguredStart(run));
  ASSERT_TRUE(SetKey_ConfiguredStart(run, "WriteEvents", "WriteEvents  TRUE"));
  ASSERT_TRUE(WriteEchemProtocol(run / "Echem.pro", [](const protocolroad::AddEvent& add) {
    StoringAcquire(add);
    As_ProtPayload<OcpPayload>(add(ProtocolEventKind::OCP, 0)).OcpDuration = 0.2;
    Potentiostatic(add);
    SqrVoltammPayload& swv = As_ProtPayload<SqrVoltammPayload>(add(ProtocolEventKind::SqrVoltamm, 0));
    swv.SqFrom = -0.1;
    swv.SqTo = 0.5;
    swv.SqRate = 0.5;
    swv.SqAmpl = 0.025;
    swv.SqTau = 0.01;
    swv.SqLeft = 0.5;
    swv.SqRight = 1.0;
    swv.SqCycles = 1;
    swv.SqImon = 1;
    CvPayload& cv = As_ProtPayload<CvPayload>(add(ProtocolEventKind::CV, 0));
    cv.CvStart = 0.0;
    cv.CvRate = 1.0;
    cv.CvRev1 = 0.3;
    cv.CvRev2 = -0.1;
    cv.CvCycles = 2;
    add(ProtocolEventKind::Beep, 0);
    // The outside workstation's link is off: its event ends the run, saying so.
    std::strcpy(As_ProtPayload<ThalesPayload>(add(ProtocolEventKind::Thales, 0)).ThalesCommand, "EIS:");
  }));
  ASSERT_TRUE(SetKey_ConfiguredStart(run, "ProtocolFile", "ProtocolFile \"" + (run / "Echem.pro").string() + "\""));
  std::ofstream(run / "wait.txt", std::ios::binary) << "wait 10000\nquit\n";
  ASSERT_EQ(Run(run,
                "--run-kind electrochemistry --quit-after 60 --script " + (run / "wait.txt").string() +
                    " --screenshot " + (run / "shot.png").string(),
                "MACRO-FILE 900\n"
                "  @  File  \"New...\"\n"
                "  N  Pr1  TRUE\n"
                "  @  Replay  \"Show Protocol Method\"\n"),
            0)
      << Read(run / "out.txt");
  const std::string notebook = Read(run / "notebook.txt");
  EXPECT_EQ(notebook.find("CV event skipped"), std::string::npos) << notebook;
  EXPECT_EQ(notebook.find("SqrVoltamm event skipped"), std::string::npos) << notebook;
  EXPECT_EQ(notebook.find("OCP event skipped"), std::string::npos) << notebook;
  EXPECT_NE(notebook.find("Beep"), std::string::npos) << "the run went on to its end\n" << notebook;
  EXPECT_NE(notebook.find(" ## Thales event failed: the outside workstation link is off ## "), std::string::npos)
      << notebook;
  ASSERT_TRUE(OpenDataFileOf(run, "Echem.dat")) << notebook;
  TreeNode group = LastGroup();
  ASSERT_NE(group, nullptr);
  ASSERT_EQ(Entries_Tree(group), 3) << notebook;
  const PulsedSeries& ocp = *static_cast<PulsedSeries*>(Get_Tree(group, 1));
  EXPECT_STREQ(ocp.methodName, "OCP");
  EXPECT_EQ(ocp.methodIndex, 1);
  EXPECT_EQ(Entries_Tree(Get_Tree(group, 1)), 1);
  const PulsedSeries& swv = *static_cast<PulsedSeries*>(Get_Tree(group, 2));
  EXPECT_STREQ(swv.methodName, "SWV");
  EXPECT_EQ(swv.methodIndex, 2);
  const PulsedSeries& cv = *static_cast<PulsedSeries*>(Get_Tree(group, 3));
  EXPECT_STREQ(cv.methodName, "CV");
  EXPECT_EQ(cv.methodIndex, 3);
  EXPECT_EQ(Entries_Tree(Get_Tree(group, 3)), 2) << "one sweep a cycle";
  EXPECT_EQ(Entries_Tree(Get_Tree(Get_Tree(group, 3), 1)), 2) << "current and potential";
  // The method texts as the reader written from the byte layout lists them
  // from the data file's bundle.
  const fs::path data = DataFile(run);
  ASSERT_FALSE(fs::exists(fs::path(data).replace_extension(".mth"))) << "combined into the bundle";
  const std::string listed =
      RunCommand("python3 " + std::string(QB_SOURCE_DIR) + "/echem/tests/method_store.py bundle " + data.string());
  std::istringstream lines(listed);
  std::string line;
  std::vector<std::string> records;
  while (std::getline(lines, line)) records.push_back(line);
  ASSERT_EQ(records.size(), 3u) << listed;
  const char* const kinds[] = {"OCP ", "SqrVoltamm ", "CV "};
  const char* const keys[] = {"Duration= 200.00ms", "Tau= 10.000ms", "Rev1= 300.0mV"};
  for (std::size_t i = 0; i < 3; ++i) {
    const std::size_t tab = records[i].find('\t');
    ASSERT_NE(tab, std::string::npos) << records[i];
    const int size = std::stoi(records[i].substr(0, tab));
    EXPECT_EQ(size % 16, 0) << records[i];
    EXPECT_GT(size, static_cast<int>(records[i].size() - tab - 1)) << "the text and its NUL fit the block";
    EXPECT_EQ(records[i].compare(tab + 1, std::strlen(kinds[i]), kinds[i]), 0) << records[i];
    EXPECT_NE(records[i].find(keys[i]), std::string::npos) << records[i];
  }

  // The square-wave series' difference current, as the reader written from
  // the byte layout finds its trace record in the bundle's ".pul" item: the
  // acquisition gave it the square-wave frequency (tau 10 ms) as bandwidth.
  const std::string header =
      RunCommand("python3 " + std::string(QB_SOURCE_DIR) + "/tree/tests/data_file.py " + data.string());
  const std::size_t pulAt = header.find(",.pul");
  ASSERT_NE(pulAt, std::string::npos) << header;
  const std::size_t entryAt = header.rfind('=', pulAt) + 1;
  const std::string entry = header.substr(entryAt, pulAt - entryAt);
  const std::size_t comma = entry.find(',');
  const std::string bytes = ReadBytes(data);
  const fs::path pul = run / "cut.pul";
  std::ofstream(pul, std::ios::binary)
      << bytes.substr(std::stoul(entry.substr(0, comma)), std::stoul(entry.substr(comma + 1)));
  const std::string traces = RunCommand("python3 " + std::string(QB_SOURCE_DIR) + "/tree/tests/tree_file.py fields " +
                                        pul.string() + " 4 4:text32,144:real64");
  std::istringstream traceLines(traces);
  int32_t differences = 0;
  for (std::string l; std::getline(traceLines, l);) {
    const std::size_t tab = l.find('\t');
    if (tab == std::string::npos || l.substr(0, tab) != "I-diff") continue;
    ++differences;
    EXPECT_NEAR(std::stod(l.substr(tab + 1)), 100.0, 1e-6) << l;
  }
  EXPECT_EQ(differences, 1) << traces;

  // The window (its content at 20, 60 on the screen) with the CV event's
  // pane: ink where the series' name, the method's name and text, the
  // start potential and "Copy To Analysis" stand.
  KeepFile_Test(run / "shot.png", "echem_method_window.png");
  Surface shot;
  ASSERT_EQ(ReadPng_Surface((run / "shot.png").c_str(), shot), 0) << Error_Png;
  const auto ink = [&](int32_t x, int32_t top, int32_t width, int32_t height) {
    const Pixel back = GetPixel_Surface(shot, 20 + 2, 60 + 130);
    return InkIn_Test(shot, Rect{20 + x, 60 + top, 20 + x + width, 60 + top + height}, back);
  };
  EXPECT_GT(ink(4, 5, 80, 14), 20) << "Series Name";
  EXPECT_GT(ink(84, 23, 160, 14), 20) << "the method name CV in its frame";
  EXPECT_GT(ink(5, 56, 410, 70), 200) << "the method text";
  EXPECT_GT(ink(110, 146, 56, 14), 20) << "the CV pane's start potential";
  EXPECT_GT(ink(184, 376, 108, 16), 20) << "Copy To Analysis";
}

// With no data file open and "Auto Filename" on (the configuration's
// default), the first method of a run opens the file under its automatic
// name before it keeps its event's text: each series refers to its own
// method's block in the file the run made.
TEST_F(EchemRun, TheFirstMethodOpensTheAutomaticFileBeforeKeepingItsText) {
  ASSERT_TRUE(CopyConfiguration_ConfiguredStart(run));
  ASSERT_TRUE(SetKey_ConfiguredStart(run, "WriteEvents", "WriteEvents  TRUE"));
  ASSERT_TRUE(SetKey_ConfiguredStart(run, "AutoName", "AutoName  TRUE"));
  ASSERT_TRUE(SetKey_ConfiguredStart(run, "NameDescr", "NameDescr \"Cell_[001]\""));
  ASSERT_TRUE(WriteEchemProtocol(run / "Echem.pro", [](const protocolroad::AddEvent& add) {
    StoringAcquire(add);
    ShortOcpAndCv(add);
  }));
  ASSERT_EQ(RunEchemProtocol(), 0) << Read(run / "out.txt");
  const std::string notebook = Read(run / "notebook.txt");
  const fs::path data = DataFile(run);
  std::string files;
  for (const auto& e : fs::directory_iterator(run)) files += e.path().filename().string() + " ";
  ASSERT_EQ(data.filename(), "Cell_001.dat") << files << Read(run / "QB_Log.txt");
  ASSERT_TRUE(OpenDataFileOf(run, "Auto.dat")) << notebook;
  TreeNode group = LastGroup();
  ASSERT_NE(group, nullptr);
  ASSERT_EQ(Entries_Tree(group), 2) << notebook << Read(run / "QB_Log.txt");
  const std::string listed =
      RunCommand("python3 " + std::string(QB_SOURCE_DIR) + "/echem/tests/method_store.py bundle " + data.string());
  std::istringstream lines(listed);
  std::vector<std::string> records;
  for (std::string line; std::getline(lines, line);) records.push_back(line.substr(line.find('\t') + 1));
  ASSERT_EQ(records.size(), 2u) << listed;
  const char* const kinds[] = {"OCP ", "CV "};
  for (int32_t s = 1; s <= 2; ++s) {
    const PulsedSeries& series = *static_cast<PulsedSeries*>(Get_Tree(group, s));
    ASSERT_GE(series.methodIndex, 1) << s;
    ASSERT_LE(series.methodIndex, 2) << s;
    EXPECT_EQ(records[series.methodIndex - 1].rfind(kinds[s - 1], 0), 0u)
        << "series " << s << " refers to " << records[series.methodIndex - 1];
  }
}

// With no data file open and "Auto Filename" off, a protocol that stores
// nothing still runs its methods: the program holds its trees, the method
// store among them, from the start, and no file is made.
TEST_F(EchemRun, WithoutADataFileTheMethodsRunAndNothingIsStored) {
  ASSERT_TRUE(CopyConfiguration_ConfiguredStart(run));
  ASSERT_TRUE(SetKey_ConfiguredStart(run, "WriteEvents", "WriteEvents  TRUE"));
  ASSERT_TRUE(SetKey_ConfiguredStart(run, "AutoName", "AutoName  FALSE"));
  ASSERT_TRUE(WriteEchemProtocol(run / "Echem.pro", [](const protocolroad::AddEvent& add) {
    ShortOcpAndCv(add);
    add(ProtocolEventKind::Beep, 0);
  }));
  ASSERT_EQ(RunEchemProtocol(), 0) << Read(run / "out.txt");
  const std::string notebook = Read(run / "notebook.txt");
  EXPECT_EQ(notebook.find("NIL handle"), std::string::npos) << notebook;
  EXPECT_EQ(notebook.find("no Group"), std::string::npos) << notebook;
  EXPECT_EQ(notebook.find("CV event skipped"), std::string::npos) << notebook;
  EXPECT_NE(notebook.find("Beep"), std::string::npos) << "the run went on to its end\n" << notebook;
  EXPECT_NE(notebook.find("CV: "), std::string::npos) << notebook;
  for (const auto& e : fs::directory_iterator(run)) EXPECT_NE(e.path().extension(), ".dat") << e.path();
}

// The trace's place in the data file as tree/tests/data_file.py takes it.
std::string Spec(const PulsedTrace& t) {
  std::ostringstream a;
  a.precision(17);
  a << t.dataOffset << ',' << t.dataPoints << ',' << int(t.dataFormat) << ',' << t.dataKind << ',' << t.dataFactor
    << ',' << t.integerOffset;
  return a.str();
}

const PulsedTrace& TraceOf(TreeNode series, int32_t trace, int32_t sweep = 1) {
  return *static_cast<const PulsedTrace*>(Get_Tree(Get_Tree(series, sweep), trace));
}

// The numbers of each sweep's line in the notebook's analysis block after
// the `nth` (from 0) line that starts with `heading`.
std::vector<std::vector<double>> NotebookRows(const std::string& notebook, const std::string& heading, int32_t nth) {
  std::size_t at = 0;
  for (int32_t n = 0; n <= nth && at != std::string::npos; ++n) {
    at = notebook.find(heading, n == 0 ? 0 : at + 1);
  }
  std::vector<std::vector<double>> rows;
  if (at == std::string::npos) return rows;
  std::istringstream lines(notebook.substr(at));
  std::string line;
  std::getline(lines, line);  // the heading
  std::getline(lines, line);  // the columns' names
  while (std::getline(lines, line) && line.find("execute") == std::string::npos && line.find(',') != line.npos) {
    std::vector<double> row;
    std::istringstream fields(line);
    for (std::string field; std::getline(fields, field, ',');) row.push_back(std::strtod(field.c_str(), nullptr));
    rows.push_back(row);
  }
  return rows;
}

// The program's clock at each "execute" line of the notebook, in seconds of
// the day, by the event's number; an event run twice keeps its first.
std::vector<std::pair<int32_t, double>> ExecuteTimes(const std::string& notebook) {
  std::vector<std::pair<int32_t, double>> times;
  std::istringstream lines(notebook);
  for (std::string line; std::getline(lines, line);) {
    int hours = 0, minutes = 0, event = 0;
    double seconds = 0.0;
    const std::size_t at = line.find("execute (");
    if (at == std::string::npos ||
        std::sscanf(line.c_str() + at, "execute (%d:%d:%lf): %d:", &hours, &minutes, &seconds, &event) != 4)
      continue;
    times.emplace_back(event, hours * 3600.0 + minutes * 60.0 + seconds);
  }
  return times;
}

// The couple's formal potential in the emulated cell.
constexpr double kFormal = 0.2;

// The emulated cell's Randles circuit at its formal potential, where both
// species stand at half the total at the surface: the cell has neither
// solution resistance nor double layer, so it is the diffusion's Warburg
// element sigma (1 - j) / sqrt(omega), sigma = RT / (n^2 F^2 A sqrt(2 D))
// (1 / C_O + 1 / C_R) of 1 mM, 1 mm^2, 1e-9 m^2/s.
std::complex<double> Randles(double f) {
  const double faraday = 96485.33212, rt = 8.314462618 * 298.15;
  const double sigma = rt / (faraday * faraday * 1e-6 * std::sqrt(2.0 * 1e-9)) * (2.0 / 1.0 + 2.0 / 1.0);
  const double omega = 2.0 * std::numbers::pi * f;
  return sigma / std::sqrt(omega) * std::complex<double>(1.0, -1.0);
}

// The mean of a reader line's finite numbers.
double FiniteMean(const std::string& line) {
  std::istringstream words(line);
  double sum = 0.0;
  int32_t count = 0;
  for (std::string w; words >> w;) {
    const double x = std::strtod(w.c_str(), nullptr);
    if (!std::isfinite(x)) continue;
    sum += x;
    ++count;
  }
  return count > 0 ? sum / count : std::nan("");
}

// On the emulated JVT-23 with a YMP3 ("and others") the electrochemistry run
// kind's interface carries the electrochemical cell (a reversible couple at
// 0.2 V): a protocol's square-wave and cyclic voltammetry acquire from it,
// and numpy finds the couple in the stored traces: the square wave's
// difference current peaks at the half-wave potential within a step, the
// voltammogram's peaks lie 28.5 mV either side of it with the reversible
// peak current; the two cycles, acquired gap-free, each show both peaks.
// Before them the open-circuit potential is recorded at rest; after them,
// held at the couple's formal potential, the impedance run measures 100 Hz
// and 10 Hz, a series each in a group of its own:
// the lock-in's impedance and phase are the cell's Randles circuit's (the
// couple's diffusion alone), and so is what numpy finds in the stored
// current and potential. A last voltammogram, left in analysis window 1
// after the impedance run's graphs, is drawn where its samples say.
// The Protocols menu offers the impedance calibration in the
// electrochemistry run kind; none of this system's amplifiers has current
// ranges, so the user is told so and no calibration protocol is made.
TEST_F(EchemRun, TheProtocolsMenusCalibrationTellsWhatTheAmplifierLacks) {
  ASSERT_TRUE(CopyConfiguration_ConfiguredStart(run));
  ASSERT_EQ(Run(run, "--run-kind electrochemistry --quit-after 20",
                "MACRO-FILE 900\n"
                "  @  Protocols  \"EIS Calibration\"\n"),
            0)
      << Read(run / "out.txt");
  const std::string out = Read(run / "out.txt") + Read(run / "notebook.txt");
  EXPECT_NE(out.find("Impedance Spectroscopy: this amplifier does not support EIS_Calibration."), std::string::npos)
      << out;
  EXPECT_EQ(out.find("EIS_Calibrate"), std::string::npos) << out;
}

TEST_F(EchemRun, TheEmulatedCellsCoupleIsFoundInTheStoredTraces) {
  ASSERT_TRUE(CopyConfiguration_ConfiguredStart(
      run, "Quillbrooke.set", false, "  Startup  YMP3  TRUE\n  Startup  JVT23  TRUE\n  Startup  Activate  TRUE\n",
      "--emulate-hardware"));
  // The potentiostat's stimulus and potential monitor at 1 V/V, its current
  // monitor at 10 uA/V: the cell's peaks of some uA fill the input.
  ASSERT_TRUE(SetKey_ConfiguredStart(run, "WriteEvents", "WriteEvents  TRUE"));
  ASSERT_TRUE(SetKey_ConfiguredStart(run, "VCStimScale", "VCStimScale  1.0"));
  ASSERT_TRUE(SetKey_ConfiguredStart(run, "VmonInScale", "VmonInScale  1.0"));
  ASSERT_TRUE(
      SetKey_ConfiguredStart(run, "AdcTheo7", "AdcTheo7 \"\", \"CurrentIn\", \"A\",  1.0E-05,  0.0,  1.0E-05, 0, 16"));
  ASSERT_TRUE(SetKey_ConfiguredStart(
      run, "IGain", "IGain \"IGainTable_YMP3\", \"Current Gain\", \"A/V\",  1.0,  0.0,  1.0E-05, 0, 16"));
  // The lock-in in its "Basic Spectroscopy" mode with the manual
  // calibration, as the electrochemistry run kind resets it: the impedance
  // run takes the recorded potential as its reference.
  for (const auto& [key, line] : {std::pair<std::string, std::string>{"LockInOn", "LockInOn TRUE"},
                                  {"LockIn_LMode", "LockIn_LMode 4"},
                                  {"LockIn_Calibration", "LockIn_Calibration 2"}})
    ASSERT_TRUE(SetKey_ConfiguredStart(run, key, line)) << key;
  const double rate = 0.5;
  const bool written = WriteEchemProtocol(run / "Echem.pro", [&](const protocolroad::AddEvent& add) {
    StoringAcquire(add);
    // The open-circuit potential first: the cell, attached at the first
    // method, stands at rest.
    As_ProtPayload<OcpPayload>(add(ProtocolEventKind::OCP, 0)).OcpDuration = 0.2;
    Potentiostatic(add);
    SqrVoltammPayload& swv = As_ProtPayload<SqrVoltammPayload>(add(ProtocolEventKind::SqrVoltamm, 0));
    swv.SqFrom = -0.1;
    swv.SqTo = 0.5;
    swv.SqRate = 0.5;
    swv.SqAmpl = 0.025;
    swv.SqTau = 0.01;
    swv.SqLeft = 0.5;
    swv.SqRight = 1.0;
    swv.SqCycles = 1;
    swv.SqImon = 1;
    swv.SqPeakMode = 2;
    swv.SqPeak1From = 0.1;
    swv.SqPeak1To = 0.3;
    CvPayload& cv = As_ProtPayload<CvPayload>(add(ProtocolEventKind::CV, 0));
    cv.CvStart = 0.0;
    cv.CvRate = rate;
    cv.CvRev1 = 0.5;
    cv.CvRev2 = -0.1;
    cv.CvCycles = 2;
    // Then the potentiostat holds the couple's formal potential.
    AmplifierPayload& formal = As_ProtPayload<AmplifierPayload>(add(ProtocolEventKind::Amplifier, 0));
    formal.AmplHolding = kFormal;
    formal.AmplSetHolding = 1;
    RepeatPayload& frequencies = As_ProtPayload<RepeatPayload>(add(ProtocolEventKind::Repeat, 0));
    std::strcpy(frequencies.RepOwner, "EIS");
    frequencies.RepCount = 1;
    EisPayload& eis = As_ProtPayload<EisPayload>(add(ProtocolEventKind::EIS, 1));
    eis.EisStartFreq = 100.0;
    eis.EisEndFreq = 10.0;
    eis.EisSine = 0.005;
    eis.EisFreqPerDecade = 2;
    eis.EisCycles = 1;
    eis.EisSkip = 1;
    eis.EisTheoStim = 0;
    add(ProtocolEventKind::EndRepeat, 1);
    // A last voltammogram, left in the analysis window.
    CvPayload& last = As_ProtPayload<CvPayload>(add(ProtocolEventKind::CV, 0));
    last.CvStart = 0.0;
    last.CvRate = 1.0;
    last.CvRev1 = 0.5;
    last.CvRev2 = -0.1;
    last.CvCycles = 1;
    add(ProtocolEventKind::Beep, 0);
  });
  ASSERT_TRUE(written);
  ASSERT_TRUE(SetKey_ConfiguredStart(run, "ProtocolFile", "ProtocolFile \"" + (run / "Echem.pro").string() + "\""));
  // Analysis window 1 alone on the desk's right.
  for (const auto& [key, line] : {std::pair<std::string, std::string>{"Graph1Left", "Graph1Left 860"},
                                  {"Graph1Top", "Graph1Top 100"},
                                  {"Graph1Width", "Graph1Width 400"},
                                  {"Graph1Height", "Graph1Height 300"}})
    ASSERT_TRUE(SetKey_ConfiguredStart(run, key, line)) << key;
  // The macro's protocol runs to its end before the next line; the script's
  // limit is only for a run that never ends.
  std::ofstream(run / "wait.txt", std::ios::binary) << "wait 150000\nquit\n";
  ASSERT_EQ(Run(run,
                "--run-kind electrochemistry --emulate-hardware --quit-after 180 --script " +
                    (run / "wait.txt").string() + " --screenshot " + (run / "shot.png").string(),
                "MACRO-FILE 900\n"
                "  @  File  \"New...\"\n"
                "  N  Pr1  TRUE\n"
                "  @  Windows  \"Analysis Window 1\"\n"
                "  @  File  \"Quit\"\n"),
            0)
      << Read(run / "out.txt");
  const std::string notebook = Read(run / "notebook.txt");
  KeepFile_Test(run / "shot.png", "echem_voltammogram.png");
  EXPECT_NE(notebook.find("Beep"), std::string::npos) << "the run went on to its end\n" << notebook;
  // The methods run on the emulated clock, which the program's follows: on
  // its clock each method's event takes its acquisition's time (and a
  // little to store and analyse it), however loaded the host is. The
  // impedance run's first pass rests 0.05 s, then measures for 1 s.
  {
    const std::vector<std::pair<int32_t, double>> times = ExecuteTimes(notebook);
    const auto at = [&](int32_t event, int32_t pass) {
      for (const auto& [number, seconds] : times)
        if (number == event && --pass == 0) return seconds;
      return std::nan("");
    };
    const struct {
      const char* method;
      int32_t event, pass, next, nextPass;
      double seconds;
    } spans[] = {{"OCP", 2, 1, 3, 1, 0.2},
                 {"SWV", 4, 1, 5, 1, 0.6 / 0.5},
                 {"CV", 5, 1, 6, 1, (0.5 + 2 * 2 * 0.6 + 0.5) / rate},
                 {"EIS", 8, 1, 9, 1, 0.05 + 1.0},
                 {"the last CV", 10, 1, 11, 1, 0.5 + 2 * 0.6 + 0.5}};
    for (const auto& span : spans) {
      const double took = at(span.next, span.nextPass) - at(span.event, span.pass);
      EXPECT_GE(took, span.seconds - 1e-3) << span.method << "\n" << notebook;
      EXPECT_LE(took, span.seconds + 0.1) << span.method << "\n" << notebook;
    }
  }
  ASSERT_TRUE(OpenDataFileOf(run, "Echem.dat")) << notebook;
  // The open-circuit potential's and the scans' series, then the impedance
  // run's group, a series a frequency, each with its method block.
  const TreeNode root = State_StimBase.handle.pulsedRoot;
  ASSERT_GE(Entries_Tree(root), 2) << notebook;
  TreeNode scans = Get_Tree(root, Entries_Tree(root) - 1);
  TreeNode group = LastGroup();
  ASSERT_EQ(Entries_Tree(scans), 3) << notebook;
  ASSERT_EQ(Entries_Tree(group), 3) << notebook;
  const struct {
    TreeNode series;
    const char* method;
  } methods[] = {{Get_Tree(scans, 1), "OCP"}, {Get_Tree(scans, 2), "SWV"}, {Get_Tree(scans, 3), "CV"},
                 {Get_Tree(group, 1), "EIS"}, {Get_Tree(group, 2), "EIS"}, {Get_Tree(group, 3), "CV"}};
  for (int32_t n = 1; n <= 6; ++n) {
    const PulsedSeries& series = *static_cast<const PulsedSeries*>(methods[n - 1].series);
    EXPECT_STREQ(series.methodName, methods[n - 1].method) << n;
    EXPECT_EQ(series.methodIndex, n) << n;
  }
  // The notebook's analysis line of the open-circuit potential: its mean is
  // the cell's rest potential (0 V).
  const std::size_t ocpSeries = notebook.find("Execute Series: OCP");
  const std::size_t ocpSweep = ocpSeries == std::string::npos ? ocpSeries : notebook.find("\n      1,", ocpSeries);
  ASSERT_NE(ocpSweep, std::string::npos) << notebook;
  const std::string ocpLine = notebook.substr(ocpSweep + 1, notebook.find('\n', ocpSweep + 1) - ocpSweep - 1);
  ASSERT_NE(ocpLine.find(','), std::string::npos) << notebook;
  EXPECT_NEAR(std::strtod(ocpLine.c_str() + ocpLine.rfind(',') + 1, nullptr), 0.0, 1e-4) << ocpLine;
  const fs::path data = DataFile(run);
  const double e0 = kFormal;
  // The square wave's forward minus reverse current over its cycles' mean
  // potential.
  const std::string swvFound = RunPython_FileIOTest(
      "echem/tests/cv_peaks.py", data.string() + " " + Spec(TraceOf(Get_Tree(scans, 2), 2)) + " " +
                                     Spec(TraceOf(Get_Tree(scans, 2), 5)) + " " + Spec(TraceOf(Get_Tree(scans, 2), 3)));
  std::istringstream swv(swvFound);
  double peak = 0.0;
  ASSERT_TRUE(swv >> peak) << swvFound.substr(0, 300);
  EXPECT_NEAR(peak, e0, 0.005) << "within a step of the staircase";
  // The analysis's peak in its window, in the notebook: numpy's, within a
  // step of the staircase and the notebook's three digits.
  double swvPeakCurrent = 0.0;
  {
    std::istringstream rest(swvFound);
    double minimum = 0.0;
    rest >> peak >> minimum >> swvPeakCurrent;
  }
  const std::vector<std::vector<double>> swvRows = NotebookRows(notebook, "Execute Series: SWV", 0);
  ASSERT_EQ(swvRows.size(), 1u) << notebook;
  ASSERT_EQ(swvRows[0].size(), 3u) << "sweep, E-peak, I-peak\n" << notebook;
  EXPECT_NEAR(swvRows[0][1], peak, 0.005) << "E-peak";
  EXPECT_NEAR(swvRows[0][2] / swvPeakCurrent, 1.0, 0.02) << "I-peak";
  const std::string cvFound = RunPython_FileIOTest(
      "echem/tests/cv_peaks.py",
      data.string() + " " + Spec(TraceOf(Get_Tree(scans, 3), 1)) + " " + Spec(TraceOf(Get_Tree(scans, 3), 2)));
  std::istringstream peaks(cvFound);
  double epa = 0.0, epc = 0.0, ipa = 0.0, ipc = 0.0;
  ASSERT_TRUE(peaks >> epa >> epc >> ipa >> ipc) << cvFound.substr(0, 300);
  const double split = 1.109 * 8.314462618 * 298.15 / 96485.33212;
  EXPECT_NEAR(epa, e0 + split, 1.5e-3);
  EXPECT_NEAR(epc, e0 - split, 1.5e-3);
  // 0.4463 nFAC sqrt(nF v D / RT) of the cell: 1 mM, 1 mm^2, 1e-9 m^2/s, a
  // fresh sweep's. The stored cycle starts at the first reversal, so its
  // anodic peak follows the reduction on the way down: the cell's model puts
  // it at 0.93 of a fresh sweep's on a smooth ramp, 0.97 on the output's
  // 0.3 mV steps (the current read as the potentiostat's filtered monitor
  // gives it, not at an instant on each step's spike).
  const double reversible =
      0.4463 * 96485.33212 * 1e-6 * std::sqrt(rate * 1e-9 * 96485.33212 / (8.314462618 * 298.15));
  EXPECT_NEAR(ipa / reversible, 0.96, 0.03);
  EXPECT_LT(ipc, 0.0);
  ASSERT_EQ(Entries_Tree(Get_Tree(scans, 3)), 2) << "one sweep a cycle\n" << notebook;
  EXPECT_EQ(notebook.find("GapFree - "), std::string::npos) << notebook;
  const std::string secondFound = RunPython_FileIOTest(
      "echem/tests/cv_peaks.py",
      data.string() + " " + Spec(TraceOf(Get_Tree(scans, 3), 1, 2)) + " " + Spec(TraceOf(Get_Tree(scans, 3), 2, 2)));
  std::istringstream second(secondFound);
  ASSERT_TRUE(second >> epa >> epc >> ipa >> ipc) << secondFound.substr(0, 300);
  EXPECT_NEAR(epa, e0 + split, 1.5e-3) << "the second cycle";
  EXPECT_NEAR(epc, e0 - split, 1.5e-3) << "the second cycle";
  // The analysis's peaks in the notebook, a line a cycle (sweep, scan rate,
  // I-Peak_a, E-Peak_a, I-Peak_c, E-Peak_c): the stored cycle's largest and
  // smallest current, as the independent reader finds them, and a
  // potential where the current lies within one step of its quantisation
  // of that extreme (the flat top of a peak spans some millivolts), to the
  // notebook's three digits.
  const std::vector<std::vector<double>> cvRows = NotebookRows(notebook, "Execute Series: CV", 0);
  ASSERT_EQ(cvRows.size(), 2u) << notebook;
  for (int32_t cycle = 1; cycle <= 2; ++cycle) {
    SCOPED_TRACE(cycle);
    const PulsedTrace& current = TraceOf(Get_Tree(scans, 3), 1, cycle);
    const std::vector<std::vector<double>> samples =
        programrun::ReaderSamples(data.string(), {&current, &TraceOf(Get_Tree(scans, 3), 2, cycle)});
    ASSERT_EQ(samples.size(), 2u);
    ASSERT_EQ(samples[0].size(), samples[1].size());
    const std::vector<double>& row = cvRows[cycle - 1];
    ASSERT_EQ(row.size(), 6u) << notebook;
    for (const int32_t sign : {1, -1}) {
      const double extreme = *std::max_element(samples[0].begin(), samples[0].end(),
                                               [&](double a, double b) { return sign * a < sign * b; });
      double low = 1e9, high = -1e9;
      for (std::size_t k = 0; k < samples[0].size(); ++k) {
        if (sign * samples[0][k] < sign * extreme - 1.5 * current.dataFactor) continue;
        low = std::min(low, samples[1][k]);
        high = std::max(high, samples[1][k]);
      }
      const double notedCurrent = sign > 0 ? row[2] : row[4], notedPotential = sign > 0 ? row[3] : row[5];
      EXPECT_NEAR(notedCurrent / extreme, 1.0, 0.005) << (sign > 0 ? "I-Peak_a" : "I-Peak_c");
      EXPECT_GE(notedPotential, low - 0.5e-3) << (sign > 0 ? "E-Peak_a" : "E-Peak_c");
      EXPECT_LE(notedPotential, high + 0.5e-3) << (sign > 0 ? "E-Peak_a" : "E-Peak_c");
      EXPECT_NEAR(notedPotential, sign > 0 ? epa : epc, 5e-3) << "numpy's vertex";
    }
  }

  // The last voltammogram in analysis window 1 (its content at 860, 100,
  // 400 x 300), brought to the front after the run: the curve, drawn with a pen wider than the labels' strokes,
  // spans the scan's potentials across, and its highest and lowest points
  // stand at the anodic and cathodic peak potentials numpy finds.
  const TreeNode lastCv = Get_Tree(group, 3);
  const std::string lastFound = RunPython_FileIOTest(
      "echem/tests/cv_peaks.py", data.string() + " " + Spec(TraceOf(lastCv, 1)) + " " + Spec(TraceOf(lastCv, 2)));
  std::istringstream lastPeaks(lastFound);
  ASSERT_TRUE(lastPeaks >> epa >> epc >> ipa >> ipc) << lastFound.substr(0, 300);
  // At twice the scan rate the peaks stand where they stood (their currents
  // are not compared: this scan starts from the holding the impedance run
  // left, not from rest, so its history differs).
  EXPECT_NEAR(epa, e0 + split, 1.5e-3) << "1 V/s";
  EXPECT_NEAR(epc, e0 - split, 1.5e-3) << "1 V/s";
  Surface shot;
  ASSERT_EQ(ReadPng_Surface((run / "shot.png").c_str(), shot), 0) << Error_Png;
  const auto dark = [&shot](int32_t x, int32_t y) {
    const Pixel p = GetPixel_Surface(shot, x, y);
    return RedOf(p) < 80 && GreenOf(p) < 80 && BlueOf(p) < 80;
  };
  // The extreme rows' solid pixels, their mean column.
  int32_t left = INT32_MAX, right = -1, top = INT32_MAX, bottom = -1;
  double topX = 0.0, bottomX = 0.0;
  int32_t topCount = 0, bottomCount = 0;
  for (int32_t y = 101; y < 399; ++y)
    for (int32_t x = 861; x < 1259; ++x) {
      bool solid = true;
      for (int32_t dy = -1; dy <= 1 && solid; ++dy)
        for (int32_t dx = -1; dx <= 1 && solid; ++dx) solid = dark(x + dx, y + dy);
      if (!solid) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      if (y < top) top = y, topX = 0.0, topCount = 0;
      if (y == top) topX += x, ++topCount;
      if (y > bottom) bottom = y, bottomX = 0.0, bottomCount = 0;
      if (y == bottom) bottomX += x, ++bottomCount;
    }
  ASSERT_GT(right - left, 100) << "no voltammogram in the graph";
  topX /= topCount;
  bottomX /= bottomCount;
  const auto column = [&](double volts) { return left + (volts - -0.1) / (0.5 - -0.1) * (right - left); };
  EXPECT_NEAR(topX, column(epa), 6.0) << "the anodic peak, " << epa << " V";
  EXPECT_NEAR(bottomX, column(epc), 6.0) << "the cathodic peak, " << epc << " V";
  EXPECT_GT(bottom - top, 10) << "the peaks lie apart in current";
  // The impedance run's other four graphs went back out of the window with
  // the voltammetry's analysis: the voltammogram has the window's height,
  // not a fifth of it, and no plot of the impedance run is left below it.
  EXPECT_GT(bottom - top, 120) << "the voltammogram squeezed into a strip";
  EXPECT_GT(bottom, 300) << "the voltammogram squeezed into a strip";

  // 100 Hz and 10 Hz, two to the decade.
  for (int32_t n = 1; n <= 2; ++n) {
    const double planned = n == 1 ? 100.0 : 10.0;
    SCOPED_TRACE(planned);
    TreeNode series = Get_Tree(group, n);
    ASSERT_EQ(Entries_Tree(series), 1);
    ASSERT_EQ(Entries_Tree(Get_Tree(series, 1)), 9) << "current, potential and the lock-in's seven";
    // The frequency measured: a whole number of samples a period, a multiple
    // of four.
    const double dt = TraceOf(series, 1).xInterval;
    const int32_t perPeriod = 4 * static_cast<int32_t>(std::ceil(std::round(1.0 / (planned * dt)) / 4.0));
    const double f = 1.0 / (perPeriod * dt);
    const std::complex<double> expected = Randles(f);
    // The lock-in's impedance and phase over the sweep, as the analysis
    // averages them.
    const std::vector<std::string> lines =
        programrun::ReaderLines(data.string(), {&TraceOf(series, 6), &TraceOf(series, 9)});
    ASSERT_EQ(lines.size(), 2u);
    const double phase = FiniteMean(lines[0]), magnitude = FiniteMean(lines[1]);
    const double randlesPhase = -std::arg(expected) * 180.0 / std::numbers::pi;
    EXPECT_NEAR(magnitude / std::abs(expected), 1.0, 0.02) << magnitude << " ohm";
    // The lock-in takes the recorded potential as its reference, as numpy
    // does; both read about a degree below the circuit's phase, half of it
    // the half sample by which the averaged current trails the potential.
    EXPECT_NEAR(phase, randlesPhase, 2.0) << "the admittance's phase";
    // numpy from the stored current and potential, after the rest (0.05 s
    // in whole periods) and the skipped period.
    const int32_t first = (static_cast<int32_t>(std::ceil(0.05 * f - 1e-6)) + 1) * perPeriod;
    std::ostringstream arguments;
    arguments.precision(17);
    arguments << data.string() << ' ' << f << ' ' << dt << ' ' << first << ' ' << Spec(TraceOf(series, 1)) << ' '
              << Spec(TraceOf(series, 2));
    std::istringstream found(RunPython_FileIOTest("echem/tests/eis_point.py", arguments.str()));
    double re = 0.0, im = 0.0;
    ASSERT_TRUE(found >> re >> im) << found.str().substr(0, 300);
    const std::complex<double> numpy(re, im);
    EXPECT_NEAR(std::abs(numpy) / std::abs(expected), 1.0, 0.02);
    EXPECT_NEAR(-std::arg(numpy) * 180.0 / std::numbers::pi, randlesPhase, 2.0);
    EXPECT_NEAR(std::abs(numpy) / magnitude, 1.0, 0.01);
    EXPECT_NEAR(-std::arg(numpy) * 180.0 / std::numbers::pi, phase, 2.0);
  }
}

// On the emulated Kelo40 the open-circuit potential is read in current
// clamp. With "Set OCP" the amplifier returns to voltage clamp holding the
// potential it measured, and the cyclic voltammetry after it runs from
// there; without it the amplifier stays in current clamp, and the scan is
// refused before it writes anything: the OCP series alone is stored, with
// its method's text.
TEST_F(EchemRun, TheKelo40ReturnsToVoltageClampAtTheMeasuredPotentialOnlyWithSetOcp) {
  for (const bool setOcp : {true, false}) {
    SCOPED_TRACE(setOcp ? "Set OCP" : "without Set OCP");
    const fs::path folder = run / (setOcp ? "set" : "kept");
    fs::create_directories(folder);
    ASSERT_TRUE(CopyConfiguration_ConfiguredStart(folder, "Quillbrooke.set", false, "", "--emulate-hardware"));
    ASSERT_TRUE(SetKey_ConfiguredStart(folder, "ActiveAmpl", "ActiveAmpl \"Kelo40\""));
    ASSERT_TRUE(SetKey_ConfiguredStart(folder, "WriteEvents", "WriteEvents  TRUE"));
    ASSERT_TRUE(WriteEchemProtocol(folder / "Echem.pro", [setOcp](const protocolroad::AddEvent& add) {
      StoringAcquire(add);
      // The emulated Kelo40 starts in current clamp: the scan would be
      // refused whatever the OCP did.
      Potentiostatic(add);
      OcpPayload& ocp = As_ProtPayload<OcpPayload>(add(ProtocolEventKind::OCP, 0));
      ocp.OcpDuration = 0.1;
      ocp.OcpSet = setOcp ? 1 : 0;
      CvPayload& cv = As_ProtPayload<CvPayload>(add(ProtocolEventKind::CV, 0));
      cv.CvStart = 0.0;
      cv.CvRate = 1.0;
      cv.CvRev1 = 0.1;
      cv.CvRev2 = -0.1;
      cv.CvCycles = 1;
      add(ProtocolEventKind::Beep, 0);
    }));
    ASSERT_TRUE(SetKey_ConfiguredStart(folder, "ProtocolFile",
                                       "ProtocolFile \"" + (folder / "Echem.pro").string() + "\""));
    std::ofstream(folder / "wait.txt", std::ios::binary) << "wait 10000\nquit\n";
    ASSERT_EQ(Run(folder,
                  "--run-kind electrochemistry --emulate-hardware --quit-after 60 --script " +
                      (folder / "wait.txt").string(),
                  "MACRO-FILE 900\n"
                  "  @  File  \"New...\"\n"
                  "  N  Pr1  TRUE\n"),
              0)
        << Read(folder / "out.txt");
    const std::string notebook = Read(folder / "notebook.txt");
    const std::string log = Read(folder / "QB_Log.txt");
    ASSERT_TRUE(OpenDataFileOf(folder, setOcp ? "Set.dat" : "Kept.dat")) << notebook;
    TreeNode group = LastGroup();
    ASSERT_NE(group, nullptr);
    const std::string listed =
        RunCommand("python3 " + std::string(QB_SOURCE_DIR) + "/echem/tests/method_store.py bundle " +
                   DataFile(folder).string());
    int32_t records = 0;
    std::istringstream lines(listed);
    for (std::string line; std::getline(lines, line);) records += line.empty() ? 0 : 1;
    const TreeNode ocp = Get_Tree(group, 1);
    ASSERT_NE(ocp, nullptr) << notebook;
    EXPECT_STREQ(static_cast<const PulsedSeries*>(ocp)->methodName, "OCP");
    // The potential the OCP analysis took (the mean of the last 5 %), as the
    // reader finds it in the stored trace.
    const std::vector<std::vector<double>> samples =
        programrun::ReaderSamples(DataFile(folder).string(), {&TraceOf(ocp, 1)});
    ASSERT_EQ(samples.size(), 1u);
    const std::vector<double>& e = samples[0];
    ASSERT_GE(e.size(), 20u);
    double mean = 0.0;
    const std::size_t from = static_cast<std::size_t>(std::lround(0.95 * static_cast<double>(e.size())));
    for (std::size_t k = from; k < e.size(); ++k) mean += e[k];
    mean /= static_cast<double>(e.size() - from);
    ASSERT_NE(mean, 0.0) << "a potential the holding at no current cannot be mistaken for";
    if (setOcp) {
      EXPECT_EQ(log.find("Channel is for VC-Mode only !"), std::string::npos) << log;
      EXPECT_NE(notebook.find("Beep"), std::string::npos) << "the run went on to its end\n" << notebook;
      ASSERT_EQ(Entries_Tree(group), 2) << notebook;
      const TreeNode cv = Get_Tree(group, 2);
      EXPECT_STREQ(static_cast<const PulsedSeries*>(cv)->methodName, "CV");
      // Within 2 %: the analysis's window may start a sample off this one.
      EXPECT_NEAR(TraceOf(cv, 1).holding, mean, 0.02 * std::fabs(mean)) << "the scan holds the measured potential";
      EXPECT_EQ(records, 2) << listed;
    } else {
      EXPECT_NE(log.find("Dialog 131: OK Channel is for VC-Mode only !"), std::string::npos) << log;
      EXPECT_EQ(notebook.find("Beep"), std::string::npos) << "the refused event ends the run\n" << notebook;
      EXPECT_EQ(Entries_Tree(group), 1) << notebook;
      EXPECT_EQ(records, 1) << "no method text without its series\n" << listed;
    }
  }
}

}  // namespace
