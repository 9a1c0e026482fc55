// The lock-in on the emulated YMP16 and the cell on its probe (20 pF behind
// 20 MOhm, a 480 MOhm membrane): a protocol first acquires a series of
// spectroscopy chirps whose computed channels are the admittance and the
// phase (a sweep long enough to be recorded chunk by chunk), then sets the
// CM range and the notebook report with its "LockIn" event and acquires a
// lock-in sine series whose computed channels are CM, GM and GS. The data file holds the cell's spectra and its values
// with the event's range, an independent numpy lock-in of the stored current agrees with them, and the oscilloscope
// draws the CM trace at the cell's level of that range. A second start opens the file, marks each series in the Replay
// window and recomputes it from the spectroscopy and lock-in windows, which store a real-part trace of each beside the
// values found before; the chirp sweep's phase spectrum is then drawn on its row. A third start recomputes the lock-in
// with the averaging and skipping the settings give stored data, which numpy finds in the stored current too.
#include "platform/Png.h"
#include "platform/Surface.h"
#include "platform/tests/PictureFolder.h"
#include "app/tests/LockInPool.h"
#include "app/tests/ProgramRun.h"
#include "app/tests/ProtocolRoad.h"
#include "hardware/Ymp5ModelEmu.h"
#include "hardware/Ymp5ModelEmuCellPath.h"
#include "measure/LockInBlock.h"
#include "measure/LockInKinds.h"
#include "tree/AmplTree.h"
#include "y5/Y5Hooks.h"
#include "y5/Y5StateFile.h"
#include "y5/Y5Types.h"

#include <cmath>
#include <complex>
#include <numbers>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr double kCycle = Cycle_LockInPool;
constexpr int32_t kPerCycle = PerCycle_LockInPool;
constexpr int32_t kSineCycles = 30;
constexpr double kLevel = Level_LockInPool;
// The sine's amplitude as the "Sinewave" window sets it, half the pool's.
constexpr double kAmplitude = Amplitude_LockInPool / 2;
// The event's CM range puts the cell's Cm well apart from the GM trace's
// row in the oscilloscope.
constexpr double kCmRange = 50e-12;
// The emulated cell.
constexpr double kCm = 20e-12, kGm = 1.0 / 480e6, kGs = 1.0 / 20e6;

// The protocol "LockCell": the chirp series, the "LockIn" event, then the
// lock-in series.
bool WriteProtocol(const fs::path& file) {
  return protocolroad::WriteOneProtocol(file, "LockCell.VX", "LockCell", [](const protocolroad::AddEvent& add) {
    AcquirePayload& a = As_ProtPayload<AcquirePayload>(add(ProtocolEventKind::Acquire, 0));
    a.AcqSetWrite = 1;
    a.AcqWrite = 1;
    std::snprintf(As_ProtPayload<SequencePayload>(add(ProtocolEventKind::Series, 0)).SeqName, 32, "Chirp");
    LockInPayload& l = As_ProtPayload<LockInPayload>(add(ProtocolEventKind::LockIn, 0));
    l.LockCmRange = kCmRange;
    l.LockSetCm = 1;
    l.LockWrite = 1;
    std::snprintf(As_ProtPayload<SequencePayload>(add(ProtocolEventKind::Series, 0)).SeqName, 32, "Lock");
  });
}

// A reader line's numbers, "nan" as NaN.
std::vector<double> Numbers(const std::string& line) {
  std::vector<double> v;
  std::istringstream words(line);
  for (std::string w; words >> w;) v.push_back(std::strtod(w.c_str(), nullptr));
  return v;
}

class LockInEmulatedRun : public programrun::ProgramRunFolderTest {
 protected:
  int Start(const std::string& macro) {
    std::ofstream(run / "script.txt", std::ios::binary) << "answer 4\n";
    return Run(run, "--emulate-hardware --script " + (run / "script.txt").string() + extra,
               "MACRO-FILE 900\n" + macro + "  @  File  \"Quit\"\n");
  }
  std::string extra;
};

TEST_F(LockInEmulatedRun, CmGmGsOfTheCellAreStoredWithTheEventInForce) {
  ASSERT_EQ(Start("  Startup  YMP16  TRUE\n  Startup  Activate  TRUE\n  Startup  Continue\n"), 0)
      << Read(run / "out.txt");
  for (const auto& [key, line] : {std::pair<std::string, std::string>{"CRC", "CRC 0"},
                                  {"AskForData", "AskForData FALSE"},
                                  {"SolBaseOn", "SolBaseOn FALSE"},
                                  {"LockInOn", "LockInOn TRUE"},
                                  {"SpectroscopyOn", "SpectroscopyOn TRUE"}})
    ASSERT_TRUE(SetKey_ConfiguredStart(run, key, line)) << key;
  // The first start with the lock-in on writes its keys.
  ASSERT_EQ(Start(""), 0) << Read(run / "out.txt");
  const fs::path set = run / "Quillbrooke.set";
  const int32_t stim = Key_RoadPool(set, "HoldOut"), imon = Key_RoadPool(set, "CurrentIn");
  ASSERT_GE(stim, 0);
  ASSERT_GE(imon, 0);
  ASSERT_TRUE(Write_LockInPool(run / "Lock.pgf", int16_t(stim), int16_t(imon), kSineCycles,
                               {LockInTraceKind::CM, LockInTraceKind::GM, LockInTraceKind::GS}, true));
  ASSERT_TRUE(Name_RoadPool(run, run / "Lock.pgf"));
  ASSERT_TRUE(WriteProtocol(run / "LockCell.pro"));
  for (const auto& [key, line] :
       {std::pair<std::string, std::string>{"CRC", "CRC 0"},
        {"ProtocolFile", "ProtocolFile \"" + (run / "LockCell.pro").string() + "\""},
        {"LockIn_LMode", "LockIn_LMode 1"},
        {"LockIn_WriteFlag", "LockIn_WriteFlag FALSE"}})
    ASSERT_TRUE(SetKey_ConfiguredStart(run, key, line)) << key;

  // The "Sinewave" window halves the lock-in sine of "Lock" (the third
  // sequence), and Done leaves it ready for the protocol's series; the
  // oscilloscope comes to the front again. The Amplifier window stays shut:
  // in front it would run its test pulse after the protocol, and a late quit
  // would show that instead of the lock-in series.
  extra = " --screenshot " + (run / "shot.png").string();
  ASSERT_EQ(Start("  @  File  \"New...\"\n"
                  "  @  Windows  \"Zided Generator\"\n  PgfEditor  Seq2  TRUE\n  PgfEditor  SineWave  TRUE\n"
                  "  Sinewave  SineAmpl  5\n  Sinewave  SineDone  TRUE\n  PgfEditor  List  TRUE\n"
                  "  N  Pr1  TRUE\n  @  Windows  \"Oscilloscope\"\n"),
            0)
      << Read(run / "out.txt");
  const std::string notebook = Read(run / "notebook.txt");
  EXPECT_NE(notebook.find("  Phase:"), std::string::npos) << "the event turned the report on\n" << notebook;
  EXPECT_NE(notebook.find("LockIn:  1.000ms, Ampl.:  5.000mV"), std::string::npos) << notebook;
  // The default calculated calibration, reported.
  EXPECT_NE(notebook.find("         Calculated LockIn Calibration:"), std::string::npos) << notebook;
  EXPECT_NE(notebook.find("  Est. Int. Phase:"), std::string::npos) << notebook;
  EXPECT_EQ(notebook.find("This stimulus template is not valid !"), std::string::npos) << notebook;

  // The chirp series: the admittance and phase of the cell per frequency
  // bin, 98 chirps averaged as the sweep of over a second was recorded
  // chunk by chunk.
  TreeNode chirp = nullptr;
  ASSERT_TRUE(OpenSeriesOf(run, "Lock.dat", 1, chirp)) << notebook;
  // The circuit on the probe: the cell, and the pipette's 2 pF with what the
  // C-fast compensation stored with the series takes off them.
  Y5State amplifier;
  const auto* state = static_cast<const AmplTreeState*>(
      GetState_AmplTree(static_cast<const PulsedSeries*>(chirp)->amplStateRef, 1));
  ASSERT_NE(state, nullptr);
  ASSERT_TRUE(IsYmpState_Y5StateFile(state->state.bytes));
  FileToState_Y5StateFile(state->state.bytes, amplifier, false);
  const Ymp5CellParams pipette = EmulatedCell_Y5Hooks();
  const auto Probe = [&](double w) {
    const std::complex<double> jw(0, w);
    return 1.0 / (1.0 / kGs + 1.0 / (kGm + jw * kCm)) + jw * pipette.Cp / (1.0 + jw * pipette.tauP) -
           jw * (amplifier.CFastAmp1 + amplifier.CFastAmp2) / (1.0 + jw * amplifier.CFastTau);
  };
  std::vector<const PulsedTrace*> spectra;
  ASSERT_TRUE(SweepTraces(chirp, 3, spectra));
  EXPECT_STREQ(spectra[1]->label, "Chirp_Admit(Y)");
  const double bin = 1.0 / (ChirpPoints_LockInPool * Interval_LockInPool);
  EXPECT_NEAR(spectra[1]->xStart, bin, 1e-9);
  EXPECT_EQ(spectra[1]->dataPoints, ChirpPoints_LockInPool / ChirpPerCycle_LockInPool - 1);
  std::vector<std::vector<double>> spectrum;
  for (const std::string& line : programrun::ReaderLines(Path("Lock.dat"), {spectra[1], spectra[2]}))
    spectrum.push_back(Numbers(line));
  ASSERT_EQ(spectrum.size(), 2u);
  ASSERT_EQ(spectrum[0].size(), size_t(spectra[1]->dataPoints));
  ASSERT_EQ(spectrum[1].size(), spectrum[0].size());
  // Without a reference recording the spectra keep the board's part of the
  // recording path (its stimulus filter, filter 1 and its own lag), while
  // the timing corrections take off the interface's: each bin is the probe's
  // circuit through the rack's one board as the emulator's truth of seed 2
  // makes it, within 1 % and 1 degree. A conversion reading one frame late
  // would miss by 360 f dt, 3.6 degrees at 1 kHz.
  Ymp5ModelEmu model;
  Seed_Ymp5ModelEmu(model, 2);
  const Ymp5TruthEmu& board = Truth_Ymp5ModelEmu(model, 0);
  for (size_t k = 1; k <= spectrum[0].size(); ++k) {
    const double hz = double(k) * bin;
    const std::complex<double> y =
        Probe(2 * std::numbers::pi * hz) *
        CellPathBoardResponse_Ymp5ModelEmu(board.cellPath, amplifier.Filter1, amplifier.GainRange,
                                           amplifier.StimFilter, board.filter2.original, hz);
    EXPECT_NEAR(spectrum[0][k - 1], std::abs(y), 0.01 * std::abs(y)) << "bin " << k;
    EXPECT_NEAR(std::remainder(spectrum[1][k - 1] - std::arg(y) * 180 / std::numbers::pi, 360.0), 0.0, 1.0)
        << "bin " << k;
  }

  TreeNode series = Get_Tree(LastGroup(), 2);
  ASSERT_NE(series, nullptr);
  std::vector<const PulsedTrace*> traces;
  ASSERT_TRUE(SweepTraces(series, 4, traces));
  EXPECT_NEAR(traces[1]->yRange, kCmRange, 1e-6 * kCmRange) << "the event's CM range";
  std::vector<std::vector<double>> stored;
  for (const std::string& line : programrun::ReaderLines(Path("Lock.dat"), traces)) stored.push_back(Numbers(line));
  ASSERT_EQ(stored.size(), 4u);
  // Averages 5 .. 34 lie in the sine; its first cycles carry the membrane's
  // answer to the sine's start. The current comes through the board's
  // filters, which the default calculated calibration takes off: the values
  // are those of the circuit on the probe within 1 %, the cell with what the
  // C-fast compensation leaves of the pipette's 2 pF, as the three-element
  // cell reads that circuit.
  const double omega = 2 * std::numbers::pi / kCycle;
  const std::complex<double> probe = Probe(omega);
  // The three-element reading of it: the DC conductance gives Rs, the rest
  // the membrane.
  const double dc = 1.0 / (1.0 / kGs + 1.0 / kGm);
  const double rs = (probe.real() - dc) / (std::norm(probe) - dc * probe.real());
  const std::complex<double> membrane = 1.0 / (1.0 / probe - rs);
  const struct {
    const char* name;
    const std::vector<double>& values;
    double expected, tolerance;
  } kinds[] = {{"CM", stored[1], membrane.imag() / omega, 0.01},
               {"GM", stored[2], membrane.real(), 0.01},
               {"GS", stored[3], 1.0 / rs, 0.01}};
  for (const auto& k : kinds) {
    ASSERT_GE(k.values.size(), 35u) << k.name;
    EXPECT_TRUE(std::isnan(k.values[0])) << k.name;
    for (size_t i = 10; i < 35; ++i)
      EXPECT_NEAR(k.values[i], k.expected, k.tolerance * k.expected) << k.name << " " << i;
  }

  // The numpy lock-in of the stored current, one cycle an average, with the
  // calibration the series stored.
  const LockInSeriesParams& lockIn = static_cast<const PulsedSeries*>(series)->lockIn;
  EXPECT_NE(lockIn.values[int32_t(LockInBlockValue::TotAttenuation)], 1.0) << "a calculated calibration";
  // Kept for the last recompute, when another data file is open.
  const double totPhase = lockIn.values[int32_t(LockInBlockValue::TotPhase)];
  const double totAttenuation = lockIn.values[int32_t(LockInBlockValue::TotAttenuation)];
  const std::vector<double>& current = stored[0];
  ASSERT_GE(current.size(), size_t(35 * kPerCycle));
  const fs::path samples = run / "sine.f32";
  {
    std::ofstream out(samples, std::ios::binary);
    for (size_t i = 5 * kPerCycle; i < 35 * kPerCycle; ++i) {
      const float f = static_cast<float>(current[i]);
      out.write(reinterpret_cast<const char*>(&f), sizeof f);
    }
  }
  const std::string command = "/usr/bin/python3 " + std::string(QB_SOURCE_DIR) + "/measure/tests/lockin_reference.py " +
                              samples.string() + " 100 1 " + std::to_string(kAmplitude) + " " +
                              std::to_string(kLevel) + " " + std::to_string(kCycle) + " " +
                              std::to_string(lockIn.values[int32_t(LockInBlockValue::TotPhase)]) + " " +
                              std::to_string(lockIn.values[int32_t(LockInBlockValue::TotAttenuation)]) + " > " +
                              (run / "numpy.txt").string();
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::vector<double> reference;
  {
    std::ifstream in(run / "numpy.txt");
    for (double x = 0; in >> x;) reference.push_back(x);
  }
  ASSERT_EQ(reference.size(), 6u * kSineCycles);
  for (int32_t i = 5; i < kSineCycles; ++i) {
    SCOPED_TRACE(i);
    const double* r = &reference[static_cast<size_t>(6 * i)];
    EXPECT_NEAR(stored[1][size_t(i + 5)], r[3], 1e-3 * r[3]);
    EXPECT_NEAR(stored[2][size_t(i + 5)], r[4], 1e-3 * r[4]);
    EXPECT_NEAR(stored[3][size_t(i + 5)], r[5], 1e-3 * r[5]);
  }
  KeepFile_Test(run / "shot.png", "lockin_emulated.png");

  // The oscilloscope draws the CM trace in the first computed trace's red
  // over its window of -50 .. 50 pF: its ink lies on the row of the
  // stored capacitance. The grid's dotted rows bound the drawing area.
  Surface shot;
  ASSERT_EQ(ReadPng_Surface((run / "shot.png").c_str(), shot), 0) << Error_Png;
  const Pixel grid = MakePixel(0, 0x9F, 0x9F), red = MakePixel(0xFF, 0, 0);
  int32_t top = -1, bottom = -1;
  for (int32_t y = 0; y < shot.height; ++y) {
    int32_t n = 0;
    for (int32_t x = 0; x < shot.width; ++x) n += GetPixel_Surface(shot, x, y) == grid;
    if (n < 60) continue;
    if (top < 0) top = y;
    bottom = y;
  }
  ASSERT_GT(bottom - top, 100) << "the oscilloscope's grid";
  double cm = 0;
  for (size_t i = 10; i < 35; ++i) cm += stored[1][i] / 25;
  const double row = 0.5 * (top + bottom) - cm / kCmRange * 0.5 * (bottom - top);
  int32_t onRow = 0, inArea = 0;
  // Above the strip of the plot labels, whose CM scale is red too.
  for (int32_t y = top; y <= bottom - 12; ++y)
    for (int32_t x = 0; x < shot.width; ++x) {
      if (GetPixel_Surface(shot, x, y) != red) continue;
      ++inArea;
      onRow += std::fabs(y - row) <= 2.0;
    }
  EXPECT_GT(onRow, 150) << "row " << row;
  EXPECT_GT(onRow, inArea / 2) << "the sine's start rises to it, nothing else is red";

  // The stored data recomputed from both windows over the marked group:
  // the spectra with a Real(Y) trace, the lock-in with a Real(Y) trace
  // besides the CM, GM and GS the acquisition made; then the chirp sweep
  // is shown.
  for (const auto& [key, line] : {std::pair<std::string, std::string>{"CRC", "CRC 0"},
                                  {"Chirp_CreateRealY", "Chirp_CreateRealY TRUE"},
                                  {"LockIn_CreateRealY", "LockIn_CreateRealY TRUE"},
                                  {"LockInLeft", "LockInLeft  260"}, {"LockInTop", "LockInTop  600"},
                                  {"ChirpLeft", "ChirpLeft  820"}, {"ChirpTop", "ChirpTop  600"}})
    ASSERT_TRUE(SetKey_ConfiguredStart(run, key, line)) << key;
  const fs::path data = DataFile(run);
  extra = " --screenshot " + (run / "spectrum.png").string() + " " + data.string();
  ASSERT_EQ(Start("  @  File  \"Close\"\n"
                  "  @  File  \"Open Modify...\"\n"
                  "  @  Windows  \"Oscilloscope\"\n"
                  "  @  Windows  \"Replay\"\n"
                  "  @  Windows  \"LockIn\"\n"
                  "  @  Windows  \"Spectroscopy\"\n"
                  "  Replay  ScrollRight\n"
                  "  Replay  MarkIt\n"
                  "  Spectroscopy  Compute\n"
                  "  Replay  ScrollDown\n"
                  "  Replay  MarkIt\n"
                  "  LockIn  Compute\n"
                  "  Replay  ScrollUp\n"
                  "  Replay  ScrollRight\n"
                  "  Replay  ShowIt\n"),
            0)
      << Read(run / "out.txt");
  KeepFile_Test(run / "spectrum.png", "lockin_recomputed.png");
  ASSERT_TRUE(OpenDataFileOf(run, "Recomputed.dat"));
  // The spectra: the admittance and phase brought up to date, the new real
  // part their product per bin.
  std::vector<const PulsedTrace*> chirpTraces;
  ASSERT_TRUE(SweepTraces(Get_Tree(LastGroup(), 1), 4, chirpTraces));
  EXPECT_STREQ(chirpTraces[3]->label, "Chirp_Real(Y)_1");
  std::vector<std::vector<double>> recomputed;
  for (const std::string& line :
       programrun::ReaderLines(Path("Recomputed.dat"), {chirpTraces[1], chirpTraces[2], chirpTraces[3]}))
    recomputed.push_back(Numbers(line));
  ASSERT_EQ(recomputed.size(), 3u);
  ASSERT_GE(recomputed[2].size(), 20u);
  for (size_t k = 0; k < 20; ++k) {
    EXPECT_NEAR(recomputed[0][k], spectrum[0][k], 1e-5 * spectrum[0][k]) << "bin " << k + 1;
    const double re = recomputed[0][k] * std::cos(recomputed[1][k] * std::numbers::pi / 180);
    EXPECT_NEAR(recomputed[2][k], re, 1e-3 * recomputed[0][k]) << "bin " << k + 1;
  }
  // The lock-in: CM, GM and GS as the acquisition stored them, the new
  // Real(Y) as numpy finds it in the stored current.
  std::vector<const PulsedTrace*> lockTraces;
  ASSERT_TRUE(SweepTraces(Get_Tree(LastGroup(), 2), 5, lockTraces));
  EXPECT_STREQ(lockTraces[4]->label, "Real(Y)_1");
  std::vector<std::vector<double>> lock;
  for (const std::string& line : programrun::ReaderLines(Path("Recomputed.dat"), lockTraces))
    lock.push_back(Numbers(line));
  ASSERT_EQ(lock.size(), 5u);
  ASSERT_GE(lock[4].size(), 35u);
  for (int32_t i = 5; i < kSineCycles; ++i) {
    SCOPED_TRACE(i);
    const size_t at = size_t(i + 5);
    EXPECT_NEAR(lock[1][at], stored[1][at], 1e-5 * stored[1][at]);
    EXPECT_NEAR(lock[4][at], reference[size_t(6 * i)], 1e-3 * std::fabs(reference[size_t(6 * i)]));
  }

  // The chirp sweep in the oscilloscope: the phase spectrum in its colour
  // over its whole band, each bin where its value lies in its Y range (the
  // membrane's phase at the low-frequency end high, the series
  // resistance's near 0 at the high-frequency end low); both windows in
  // their full layout where the configuration puts them.
  Surface spectrumShot;
  ASSERT_EQ(ReadPng_Surface((run / "spectrum.png").c_str(), spectrumShot), 0) << Error_Png;
  int32_t gridTop = -1, gridBottom = -1, gridLeft = -1, gridRight = -1;
  for (int32_t y = 0; y < spectrumShot.height; ++y) {
    int32_t n = 0;
    for (int32_t x = 0; x < spectrumShot.width; ++x) n += GetPixel_Surface(spectrumShot, x, y) == grid;
    if (n < 60) continue;
    if (gridTop < 0) gridTop = y;
    gridBottom = y;
  }
  for (int32_t x = 0; x < spectrumShot.width; ++x) {
    int32_t n = 0;
    for (int32_t y = 0; y < spectrumShot.height; ++y) n += GetPixel_Surface(spectrumShot, x, y) == grid;
    if (n < 60) continue;
    if (gridLeft < 0) gridLeft = x;
    gridRight = x;
  }
  ASSERT_GT(gridBottom - gridTop, 100) << "the oscilloscope's grid";
  ASSERT_GT(gridRight - gridLeft, 100) << "the oscilloscope's grid";
  const std::vector<double>& phase = recomputed[1];
  ASSERT_EQ(phase.size(), size_t(chirpTraces[2]->dataPoints));
  const auto rowOf = [&](double degrees) {
    return 0.5 * (gridTop + gridBottom) - degrees / chirpTraces[2]->yRange * 0.5 * (gridBottom - gridTop);
  };
  // Trace 1, the current, lies on top: bins its band hides are not probed.
  const Pixel blue = MakePixel(0, 0, 0xFF), black = MakePixel(0, 0, 0);
  const size_t last = phase.size() - 1;
  int32_t probed = 0;
  for (size_t k : {size_t(0), size_t(3), last / 4, last / 2, 3 * last / 4, last - 10, last}) {
    const int32_t x = gridLeft + int32_t(std::lround(double(k) / double(last) * (gridRight - gridLeft)));
    const int32_t y = int32_t(std::lround(rowOf(phase[k])));
    const Rect box{x - 3, y - 3, x + 4, y + 4};
    if (PixelsOf_Test(spectrumShot, box, black) > 0) continue;
    ++probed;
    EXPECT_GT(PixelsOf_Test(spectrumShot, box, blue), 0)
        << "bin " << k + 1 << " at " << phase[k] << " degrees, pixel " << x << ", " << y;
  }
  EXPECT_GE(probed, 4);
  EXPECT_GT(rowOf(phase[last]) - rowOf(phase[0]), 20.0) << "the two ends lie at different heights";
  const struct {
    Rect box;
    const char* what;
  } windowProbes[] = {
      {{260 + 8, 600 + 3, 260 + 100, 600 + 22}, "\"LockIn Mode\""},
      {{260 + 255, 600 + 83, 260 + 489, 600 + 99}, "\"Compute LockIn of Marked Targets\""},
      {{260 + 8, 600 + 123, 260 + 100, 600 + 142}, "\"Parent Trace\""},
      {{820 + 8, 600 + 3, 820 + 110, 600 + 22}, "\"Correction Mode\""},
      {{820 + 9, 600 + 201, 820 + 243, 600 + 217}, "\"Compute Spectroscopy of Marked Targets\""},
  };
  for (const auto& p : windowProbes) {
    const Pixel back = GetPixel_Surface(spectrumShot, p.box.left - 2, p.box.top + 1);
    EXPECT_GT(InkIn_Test(spectrumShot, p.box, back), 15) << p.what;
  }

  // Recomputed once more with two cycles an average, four cycles skipped
  // and a V-reversal of half the sine's level, which the settings give
  // stored data only: the CM, GM, GS and Real(Y) traces hold the two-cycle
  // averages numpy finds in the stored current with that membrane step,
  // the first two of the sine NaN.
  const double vrev = kLevel / 2;
  for (const auto& [key, line] : {std::pair<std::string, std::string>{"CRC", "CRC 0"},
                                  {"LockIn_PointsToAverage", "LockIn_PointsToAverage 2"},
                                  {"LockIn_SetSkip", "LockIn_SetSkip TRUE"},
                                  {"LockIn_Skip", "LockIn_Skip 4"},
                                  {"LockIn_SetVrev", "LockIn_SetVrev TRUE"},
                                  {"LockIn_Vrev", "LockIn_Vrev " + std::to_string(vrev)}})
    ASSERT_TRUE(SetKey_ConfiguredStart(run, key, line)) << key;
  extra = " " + data.string();
  ASSERT_EQ(Start("  @  File  \"Close\"\n"
                  "  @  File  \"Open Modify...\"\n"
                  "  @  Windows  \"Replay\"\n"
                  "  @  Windows  \"LockIn\"\n"
                  "  Replay  ScrollRight\n"
                  "  Replay  ScrollDown\n"
                  "  Replay  MarkIt\n"
                  "  LockIn  Compute\n"),
            0)
      << Read(run / "out.txt");
  const std::string twoCycles = "/usr/bin/python3 " + std::string(QB_SOURCE_DIR) +
                                "/measure/tests/lockin_reference.py " + samples.string() + " 100 2 " +
                                std::to_string(kAmplitude) + " " + std::to_string(kLevel - vrev) + " " +
                                std::to_string(kCycle) + " " + std::to_string(totPhase) + " " +
                                std::to_string(totAttenuation) + " > " + (run / "numpy2.txt").string();
  ASSERT_EQ(std::system(twoCycles.c_str()), 0);
  std::vector<double> pairs;
  {
    std::ifstream in(run / "numpy2.txt");
    for (double x = 0; in >> x;) pairs.push_back(x);
  }
  ASSERT_EQ(pairs.size(), 6u * kSineCycles / 2);
  ASSERT_TRUE(OpenDataFileOf(run, "Averaged.dat"));
  std::vector<const PulsedTrace*> averaged;
  ASSERT_TRUE(SweepTraces(Get_Tree(LastGroup(), 2), 5, averaged));
  EXPECT_STREQ(averaged[4]->label, "Real(Y)_1");
  std::vector<std::vector<double>> two;
  for (const std::string& line : programrun::ReaderLines(Path("Averaged.dat"), averaged)) two.push_back(Numbers(line));
  ASSERT_EQ(two.size(), 5u);
  // The five cycles before the sine make two whole averages.
  constexpr size_t kBefore = 5 / 2;
  // Numpy's six numbers of an average: Re, Im, DC, Cm, Gm, Gs.
  const struct {
    size_t trace, number;
  } columns[] = {{4, 0}, {1, 3}, {2, 4}, {3, 5}};
  for (const auto& c : columns) {
    SCOPED_TRACE(averaged[c.trace]->label);
    ASSERT_GE(two[c.trace].size(), kBefore + kSineCycles / 2);
    EXPECT_TRUE(std::isnan(two[c.trace][kBefore]));
    EXPECT_TRUE(std::isnan(two[c.trace][kBefore + 1]));
    for (size_t g = 2; g < kSineCycles / 2; ++g) {
      const double expected = pairs[6 * g + c.number];
      EXPECT_NEAR(two[c.trace][kBefore + g], expected, 1e-3 * std::fabs(expected)) << "average " << g;
    }
  }
}

}  // namespace
