// The wave windows in the running program: the Zided
// Generator's "Sine Wave" opens it beside the button on the selected
// channel, a macro sets the lock-in frequency, which lengthens the sample
// interval to hold 100 points a cycle, and Cancel puts the frequency and the
// sample interval back. The Windows menu's "LockIn" then brings the lock-in
// configuration window to its configured place, where a macro clears the
// second of two amplifiers, and the set is stored at quit. The Zided
// Generator's "Chirp Wave" opens the chirp window beside its button, which
// makes the channel's chirp a spectroscopy chirp over the band its segment
// allows.
#include "app/tests/ConfiguredStart.h"
#include "app/tests/ProgramRun.h"
#include "app/tests/RoadPool.h"
#include "platform/Painter.h"
#include "platform/Png.h"
#include "platform/Surface.h"
#include "platform/tests/PictureFolder.h"
#include "stimulus/PgfPool.h"
#include "stimulus/Stim.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// An item's place in a window, from the window content's top-left corner.
struct Probe {
  Rect box;
  const char* what;
};

// A window whose content starts at (left, top): its frame, the column just
// left of it, black for `rows` rows from 4 below the top, and ink unlike
// the background at `back` in every probe's box.
void ExpectWindow(const Surface& shot, const char* name, int32_t left, int32_t top, int32_t rows, Point back,
                  std::initializer_list<Probe> probes, int32_t ink) {
  int32_t frame = 0;
  for (int32_t y = top + 4; y < top + 4 + rows; ++y) frame += GetPixel_Surface(shot, left - 1, y) == MakePixel(0, 0, 0);
  EXPECT_GT(frame, rows - 4) << name << "'s left edge";
  const Pixel background = GetPixel_Surface(shot, left + back.h, top + back.v);
  for (const Probe& p : probes) {
    const Rect box{left + p.box.left, top + p.box.top, left + p.box.right, top + p.box.bottom};
    EXPECT_GT(InkIn_Test(shot, box, background), ink) << name << ": " << p.what;
  }
}

// The first channel: 5 ms at 0 V, 20 ms of a lock-in sine of 1 kHz, a
// linear chirp of 1024 samples, sampled every 10 µs.
bool WritePool(const fs::path& file) {
  if (!GenDefPool_PgfPool()) return false;
  // The pool's first sequence, the one the Zided Generator shows.
  TreeNode seq = Child_Stim(PgfPoolRoot_PgfBase, 1);
  if (seq == nullptr) return false;
  StimulationRecord& s = *AsStimulation_Stim(seq);
  s.numberSweeps = 1;
  s.sampleInterval = 1e-5;
  StimChannelRecord& c = *AsChannel_Stim(Child_Stim(seq, 1));
  c.stimFlags |= LockIn_StimFlags;
  c.sineMode = 2;
  c.sineLockIn = true;
  c.sineCycle = 1e-3;
  c.sineAmplitude = 0.01;
  c.lockInCount1 = 0;
  c.lockInCount2 = 1;
  const double durations[3] = {0.005, 0.02, 0.01024};
  const SegmentClass classes[3] = {SegmentClass::Constant, SegmentClass::Sine, SegmentClass::Chirp};
  for (int32_t k = 1; k <= 3; ++k) {
    StimSegmentRecord& g = *AsSegment_Stim(Child_Stim(Child_Stim(seq, 1), k));
    g.duration = durations[k - 1];
    g.segClass = static_cast<uint8_t>(classes[k - 1]);
  }
  return Save_RoadPool(file);
}

// The Zided Generator's content stands here; the Control window is moved
// out of its way.
constexpr int32_t kPgfLeft = 20, kPgfTop = 60;
// The lock-in configuration window stands below both.
constexpr int32_t kLockInLeft = 20, kLockInTop = 420;

class LockInWindowRun : public programrun::ProgramRunFolderTest {
 protected:
  ::testing::AssertionResult Prepare() {
    if (!CopyConfiguration_ConfiguredStart(run)) return ::testing::AssertionFailure() << "no configuration";
    const fs::path pool = run / "Lock.pgf";
    if (!WritePool(pool) || !Name_RoadPool(run, pool)) return ::testing::AssertionFailure() << "no pool";
    for (const auto& [key, line] : std::vector<std::pair<std::string, std::string>>{
             {"LockInOn", "LockInOn TRUE"}, {"PgfLeft", "PgfLeft  " + std::to_string(kPgfLeft)},
             {"PgfTop", "PgfTop  " + std::to_string(kPgfTop)},
             {"LockInLeft", "LockInLeft  " + std::to_string(kLockInLeft)},
             {"LockInTop", "LockInTop  " + std::to_string(kLockInTop)}, {"CtrlTop", "CtrlTop  900"},
             {"SwitchOnRGB", "SwitchOnRGB  0, 32896, 16448"}, {"CRC", "CRC 0"}})
      if (!SetKey_ConfiguredStart(run, key, line)) return ::testing::AssertionFailure() << key;
    return ::testing::AssertionSuccess();
  }
  // The notebook's listing lines that start with `start`, in order.
  std::vector<std::string> Lines(const std::string& start) {
    std::vector<std::string> found;
    std::istringstream in(Read(run / "notebook.txt"));
    for (std::string line; std::getline(in, line);) {
      const size_t at = line.find(start);
      if (at != std::string::npos) found.push_back(line.substr(at));
    }
    return found;
  }
};

TEST_F(LockInWindowRun, ALockInFrequencySetsTheSampleIntervalAndCancelPutsBothBack) {
  ASSERT_TRUE(Prepare());
  // Two amplifiers: the lock-in window offers a checkbox for each.
  ASSERT_TRUE(SetKey_ConfiguredStart(run, "AmplBoards", "AmplBoards 2"));
  ASSERT_TRUE(SetKey_ConfiguredStart(run, "VerifyExit", "VerifyExit  FALSE"));
  std::ofstream(run / "wait.txt", std::ios::binary) << "wait 1000\n";
  ASSERT_EQ(Run(run, "--script " + (run / "wait.txt").string() + " --screenshot " + (run / "shot.png").string(),
                "MACRO-FILE 900\r"
                "  @  Windows  \"Zided Generator\"\r"
                "  PgfEditor  List  TRUE\r"
                "  PgfEditor  SineWave  TRUE\r"
                "  Sinewave  SineReqFreq  500\r"
                "  PgfEditor  List  TRUE\r"
                "  Sinewave  SineCancel  TRUE\r"
                "  PgfEditor  List  TRUE\r"
                "  PgfEditor  SineWave  TRUE\r"
                "  Sinewave  SineReqFreq  250\r"
                "  @  Windows  \"LockIn\"\r"
                "  LockIn  2_Amplifier  FALSE\r"
                "  @  File  \"Quit\"\r"),
            0)
      << Read(run / "out.txt");
  KeepFile_Test(run / "shot.png", "lockin_sinewave.png");
  Surface shot;
  ASSERT_EQ(ReadPng_Surface((run / "shot.png").c_str(), shot), 0) << Error_Png;
  // The window's content starts 180 points left of the button's right edge
  // (446 + 75) and 27 above its top (75 - 14): its frame is the column just
  // left of that, black from top to bottom.
  const int32_t left = kPgfLeft + 446 + 75 - 180, top = kPgfTop + 75 - 14 - 27;
  int32_t frame = 0;
  for (int32_t y = top + 4; y < top + 200; ++y) frame += GetPixel_Surface(shot, left - 1, y) == MakePixel(0, 0, 0);
  EXPECT_GT(frame, 190) << "the window's left edge";
  const Pixel white = MakePixel(255, 255, 255);
  EXPECT_GT(InkIn_Test(shot, Rect{left + 205, top + 190, left + 270, top + 202}, white), 20) << "\"Done\"";
  EXPECT_GT(InkIn_Test(shot, Rect{left + 132, top + 64, left + 224, top + 76}, white), 10) << "the points a cycle";
  // The "Checking" switch (on) must show its label in a colour of its own,
  // whatever its fill: inside the frame, pixels unlike the fill's.
  const Rect label{left + 12, top + 190, left + 88, top + 203};
  const Pixel fill = GetPixel_Surface(shot, label.left, label.top);
  EXPECT_GT(InkIn_Test(shot, label, fill), 20) << "the \"Checking\" switch's label";
  // Its fill is the configuration's "SwitchOnRGB" (a green of this test's own).
  EXPECT_GT(PixelsOf_Test(shot, label, ToPixel(RGBColor{0, 32896, 16448})), 400) << "the \"Checking\" switch's fill";
  // The lock-in window's full layout: its left frame, the mode's label, the
  // traces to create in the right column, the amplifiers below them and the
  // first Y range, moved down by the amplifiers' two rows.
  ExpectWindow(shot, "the lock-in window", kLockInLeft, kLockInTop, 266, {250, 2},
               {{{8, 3, 100, 22}, "\"LockIn Mode\""},
                {{256, 19, 320, 33}, "\"Real(Y)\" to create"},
                {{254, 80, 368, 99}, "\"Generate Traces for:\""},
                {{386, 85, 494, 99}, "\"1_Amplifier\""},
                {{386, 99, 494, 113}, "\"2_Amplifier\""},
                {{254, 175, 370, 191}, "the first Y range"}},
               15);
  // The macro cleared the second amplifier's box: no cross inside its frame,
  // while the first's stays.
  const Pixel black = MakePixel(0, 0, 0);
  EXPECT_GT(PixelsOf_Test(shot, Rect{kLockInLeft + 373, kLockInTop + 89, kLockInLeft + 379, kLockInTop + 95}, black), 6)
      << "amplifier 1 ticked";
  EXPECT_EQ(PixelsOf_Test(shot, Rect{kLockInLeft + 373, kLockInTop + 103, kLockInLeft + 379, kLockInTop + 109}, black),
            0)
      << "amplifier 2 cleared";
  // The set stored with the configuration at quit lacks amplifier 2's bit.
  const std::string stored = Read(run / "Quillbrooke.set");
  EXPECT_NE(stored.find("\nLockIn_AmplifierSet -3\n"), std::string::npos)
      << stored.substr(std::min(stored.find("LockIn_AmplifierSet"), stored.size()), 40);
  EXPECT_TRUE(Lines("The LockIn Option").empty()) << Read(run / "notebook.txt");
  const std::vector<std::string> intervals = Lines("SampleInterval: ");
  const std::vector<std::string> waves = Lines("LockIn: ");
  ASSERT_EQ(intervals.size(), 3u) << Read(run / "notebook.txt");
  ASSERT_EQ(waves.size(), 3u) << Read(run / "notebook.txt");
  EXPECT_EQ(intervals[0], "SampleInterval:  10.00\xB5s");
  EXPECT_EQ(intervals[1], "SampleInterval:  20.00\xB5s") << "100 points a cycle of 2 ms";
  EXPECT_EQ(waves[1].substr(0, 16), "LockIn:  2.000ms") << waves[0];
  EXPECT_EQ(intervals[2], intervals[0]) << "Cancel puts the sample interval back";
  EXPECT_EQ(waves[2], waves[0]) << "Cancel puts the frequency back";
}

// The spectroscopy configuration window stands right of the Zided
// Generator.
constexpr int32_t kChirpLeft = 760, kChirpTop = 420;
// In the electrochemistry run the lock-in window's basic layout stands
// right of it.
constexpr int32_t kBasicLeft = 1020, kBasicTop = 420;

// The spectroscopy chirp: its band follows the 1024 samples of the segment
// and the points a cycle, 6 of which become 8. With spectroscopy on, the
// Windows menu's "Spectroscopy" brings its configuration window to its
// configured place. The run is an electrochemistry one, so the lock-in
// window comes in its basic layout, where a macro ticks the phase trace.
// Switched off in the configuration window the spectroscopy is taken down
// with its window; switched on again it is built anew and comes to the
// front with its settings.
TEST_F(LockInWindowRun, TheChirpWindowMakesASpectroscopyChirp) {
  ASSERT_TRUE(Prepare());
  ASSERT_TRUE(SetKey_ConfiguredStart(run, "SpectroscopyOn", "SpectroscopyOn TRUE"));
  ASSERT_TRUE(SetKey_ConfiguredStart(run, "ChirpLeft", "ChirpLeft  " + std::to_string(kChirpLeft)));
  ASSERT_TRUE(SetKey_ConfiguredStart(run, "ChirpTop", "ChirpTop  " + std::to_string(kChirpTop)));
  ASSERT_TRUE(SetKey_ConfiguredStart(run, "LockInLeft", "LockInLeft  " + std::to_string(kBasicLeft)));
  ASSERT_TRUE(SetKey_ConfiguredStart(run, "LockInTop", "LockInTop  " + std::to_string(kBasicTop)));
  std::ofstream(run / "wait.txt", std::ios::binary) << "wait 1000\n";
  ASSERT_EQ(Run(run,
                "--run-kind electrochemistry --script " + (run / "wait.txt").string() + " --screenshot " +
                    (run / "shot.png").string(),
                "MACRO-FILE 900\r"
                "  @  Windows  \"LockIn\"\r"
                "  LockIn  CreatePhase  TRUE\r"
                "  @  Windows  \"Zided Generator\"\r"
                "  PgfEditor  ChirpWave  TRUE\r"
                "  Chirpwave  ChirpMode  2\r"
                "  Chirpwave  MinPoints  6\r"
                "  PgfEditor  List  TRUE\r"
                "  @  Windows  \"Spectroscopy\"\r"
                "  Spectroscopy  LogCompression  TRUE\r"
                "  @  Windows  \"Configuration\"\r"
                "  S  PaneHardware\r"
                "  S  Chirp  0\r"
                "  S  Chirp  1\r"),
            0)
      << Read(run / "out.txt");
  KeepFile_Test(run / "shot.png", "chirpwave.png");
  const std::vector<std::string> chirps = Lines("Spectroscopy: ");
  ASSERT_EQ(chirps.size(), 1u) << Read(run / "notebook.txt");
  EXPECT_NE(chirps[0].find("Start.Freq:  97.66 Hz"), std::string::npos) << chirps[0];
  EXPECT_NE(chirps[0].find("End.Freq:  12.50kHz"), std::string::npos) << chirps[0];
  EXPECT_NE(chirps[0].find("Min.Points:  8.000"), std::string::npos) << chirps[0];
  EXPECT_TRUE(Lines("LockIn: ").empty()) << "a spectroscopy chirp is no lock-in channel";
  Surface shot;
  ASSERT_EQ(ReadPng_Surface((run / "shot.png").c_str(), shot), 0) << Error_Png;
  // The window's content starts 180 points left of the button's right edge
  // (524 + 76) and 27 above its top (75 - 14).
  const int32_t left = kPgfLeft + 524 + 76 - 180, top = kPgfTop + 75 - 14 - 27;
  ExpectWindow(shot, "the chirp window", left, top, 134, {190, 4},
               {{{8, 5, 200, 19}, "the mode"},
                {{121, 45, 182, 59}, "the shown start frequency"},
                {{121, 119, 182, 133}, "the segment's points"},
                {{190, 44, 275, 60}, "\"Pre-Chirp\""},
                {{202, 117, 263, 133}, "\"Done\""}},
               10);
  // The spectroscopy window: its left frame, the correction mode's label,
  // the compute button and the first Y range; the log compression ticked
  // by the macro enables its factor.
  ExpectWindow(shot, "the spectroscopy window", kChirpLeft, kChirpTop, 296, {252, 2},
               {{{8, 3, 110, 22}, "\"Correction Mode\""},
                {{9, 201, 243, 217}, "\"Compute Spectroscopy ...\""},
                {{16, 237, 123, 256}, "the first Y range"},
                {{195, 96, 243, 110}, "the compression factor"}},
               15);
  // The lock-in window's basic layout: one column, its left frame, the
  // mode, the traces to create with "Phase" ticked, the recompute button,
  // the first Y range and the skip on the last row; no calibration.
  ExpectWindow(shot, "the basic lock-in window", kBasicLeft, kBasicTop, 341, {250, 2},
               {{{8, 3, 100, 22}, "\"LockIn Mode\""},
                {{26, 221, 78, 235}, "\"Phase\" to create"},
                {{9, 240, 243, 256}, "\"Compute LockIn of Marked Targets\""},
                {{8, 277, 120, 296}, "the first Y range"},
                {{131, 330, 244, 344}, "the skip"}},
               15);
  EXPECT_GT(PixelsOf_Test(shot, Rect{kBasicLeft + 14, kBasicTop + 224, kBasicLeft + 20, kBasicTop + 230},
                          MakePixel(0, 0, 0)),
            6)
      << "\"Phase\" ticked by the macro";
  EXPECT_TRUE(Lines("The Spectroscopy Option").empty()) << Read(run / "notebook.txt");
}

}  // namespace
