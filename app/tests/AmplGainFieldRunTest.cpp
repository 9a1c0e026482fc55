// The amplifier window's "Gain" in the built program, as the configured
// amplifier's gain source makes it: a YMP3 whose gain the user types in
// shows a number with a drop shadow in the colour of ordinary text; the
// same amplifier reading its gain from a telegraph input through a table
// shows the gain the amplifier reports in a framed number, in the colour of
// what the hardware reports, and follows it; a YMP16 shows its gain list.
// The screenshots are read pixel by pixel.
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/tests/AmplifierStart.h"
#include "app/tests/ConfiguredStart.h"
#include "platform/Png.h"

// A named namespace: the test files are compiled together.
namespace gainfieldrun {

using amplifierstart::AmplifierStart;

// The gain item's frame in the screenshot (the window's content starts at
// (0, 44)): left and right edge, top and bottom edge.
constexpr int32_t kLeft = 3, kRight = 102, kTop = 76, kBottom = 93;

uint32_t Pixel(const Surface& s, int32_t x, int32_t y) {
  return s.pixels[static_cast<size_t>(y) * s.width + x] & 0xFFFFFF;
}

// How much of each pixel inside the frame the text covers (0 to 1), read
// against the item's own ground, so that items in different colours
// compare: the text the item shows.
std::vector<double> Text(const Surface& s) {
  const double ground = Pixel(s, kLeft + 2, kTop + 2) >> 8 & 0xFF;
  std::vector<double> cover;
  for (int32_t y = kTop + 1; y < kBottom; ++y)
    for (int32_t x = kLeft + 1; x < kRight; ++x) cover.push_back(1.0 - (Pixel(s, x, y) >> 8 & 0xFF) / ground);
  return cover;
}

int32_t Inked(const std::vector<double>& text) {
  int32_t n = 0;
  for (const double c : text) n += c > 0.5 ? 1 : 0;
  return n;
}

// Pixels where two texts differ clearly.
int32_t Differing(const std::vector<double>& a, const std::vector<double>& b) {
  int32_t n = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) n += std::fabs(a[i] - b[i]) > 0.25 ? 1 : 0;
  return n;
}

class AmplGainFieldRun : public AmplifierStart {
 protected:
  // A configuration made by a first start with the emulated JVT21.
  void Configure(const std::string& amplifier) {
    ASSERT_TRUE(CopyConfiguration_ConfiguredStart(dir, "Quillbrooke.set", false,
                                                  "  Startup  " + amplifier + "  TRUE\n  Startup  JVT21  TRUE\n",
                                                  "--emulate-hardware"));
  }
  // Plays `macro` and leaves the program running a few seconds of its clock,
  // so that the monitor reads the inputs; the screen is read into `shot`.
  void RunFor(const std::string& macro, Surface& shot, const std::string& script = "") {
    // The configuration the last run stored carries its checksum; the keys
    // a test changes would not match it.
    ASSERT_TRUE(SetKey_ConfiguredStart(dir, "CRC", "CRC 0"));
    std::ofstream(dir / "run.mac", std::ios::binary) << "MACRO-FILE 900\n  @  Windows  \"Amplifier\"\n" << macro;
    const std::string png = (dir / "shot.png").string();
    std::string command = std::string(QB_PROGRAM) + " --headless --emulate-hardware --quit-after 3" +
                                " --directory " + dir.string() + " --save-notebook " +
                                (dir / "notebook.txt").string() + " --screenshot " + png + " --macro " +
                                (dir / "run.mac").string();
    if (!script.empty()) {
      std::ofstream(dir / "script.txt", std::ios::binary) << script;
      command += " --script " + (dir / "script.txt").string();
    }
    command += " > " + (dir / "out.txt").string() + " 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << Read("out.txt");
    ASSERT_NE(Read("notebook.txt").find("Macro file played"), std::string::npos) << Read("notebook.txt");
    ASSERT_EQ(ReadPng_Surface(png.c_str(), shot), 0);
    ASSERT_GT(shot.height, kBottom + 2);
  }
  // The stored line of the current gain.
  std::string GainLine() {
    const std::string text = Read("Quillbrooke.set");
    const size_t at = text.find("\nIGain ");
    return at == std::string::npos ? "" : text.substr(at + 1, text.find('\n', at + 1) - at - 1);
  }
};

TEST_F(AmplGainFieldRun, ATelegraphedGainShowsAsATypedOneWouldInTheHardwaresColour) {
  ASSERT_NO_FATAL_FAILURE(Configure("YMP3"));
  // Typed in: 20 mV/pA, then 2 mV/pA.
  Surface typed20, typed2, telegraphed;
  ASSERT_NO_FATAL_FAILURE(RunFor("  Y  Gain  20\n", typed20));
  EXPECT_NE(GainLine().find("5.000000000E-11, 0, 16"), std::string::npos) << GainLine();
  ASSERT_NO_FATAL_FAILURE(RunFor("  Y  Gain  2\n", typed2));
  EXPECT_NE(GainLine().find("5.000000000E-10, 0, 16"), std::string::npos) << GainLine();

  // Read from AD input 3 through a table: the input sees the idle DA 3,
  // 0 V, which the table calls 20 mV/pA.
  std::filesystem::create_directories(dir / "LookupTables");
  std::ofstream(dir / "LookupTables" / "IGainTable_YMP3", std::ios::binary) << "5 50\n-1 20\n-12 5\n";
  ASSERT_TRUE(SetKey_ConfiguredStart(dir, "IGain",
                                     "IGain \"IGainTable_YMP3\", \"Current Gain\", \"A/V\",  1.000000000E+00,  "
                                     "0.000000000E+00,  1.000000000E-09, 0, 3"));
  ASSERT_NO_FATAL_FAILURE(RunFor("  Y  ShowAll  1\n", telegraphed));
  EXPECT_NE(GainLine().find("5.000000000E-11, 0, 3"), std::string::npos) << GainLine();

  // A typed gain is a drag item with its shadow, in the text colour; a
  // telegraphed one a framed number without, in the hardware's colour.
  // Around them the window's ground, the configuration's "WBackRGB".
  EXPECT_EQ(Pixel(typed20, kLeft + 2, kTop + 2), 0xCCCCFFu);
  EXPECT_EQ(Pixel(typed20, kRight + 1, kBottom - 2), 0u);
  EXPECT_EQ(Pixel(typed20, kLeft, kBottom + 1), 0xCCCCCCu);
  EXPECT_EQ(Pixel(telegraphed, kLeft + 2, kTop + 2), 0xBBBBBBu);
  EXPECT_EQ(Pixel(telegraphed, kRight + 1, kBottom - 2), 0xCCCCCCu);
  EXPECT_EQ(Pixel(telegraphed, kLeft + 5, kBottom + 1), 0xCCCCCCu);
  // The reported gain reads exactly as the same gain typed in ("20.0
  // mV/pA"), not as the configured 1 mV/pA nor as another gain.
  EXPECT_GT(Inked(Text(typed20)), 60);
  EXPECT_EQ(Differing(Text(telegraphed), Text(typed20)), 0);
  EXPECT_GT(Differing(Text(typed2), Text(typed20)), 20);
}

TEST_F(AmplGainFieldRun, AYmp16ChoosesItsGainFromTheList) {
  // The board's start asks for a configuration it misses: "Set Defaults".
  ASSERT_EQ(Run("  Startup  YMP16  TRUE\n  Startup  Activate  TRUE\n  Startup  Continue\n", "--emulate-hardware",
                "answer 4\n"),
            0)
      << Read("out.txt");
  ASSERT_TRUE(SetKey_ConfiguredStart(dir, "AskForData", "AskForData  FALSE"));
  Surface five, one;
  ASSERT_NO_FATAL_FAILURE(RunFor("  Y  Gain  10\n", five, "answer 4\n"));
  ASSERT_NO_FATAL_FAILURE(RunFor("  Y  Gain  8\n", one, "answer 4\n"));
  // A list: its shadow runs the whole width below it, in the text colour.
  for (const Surface* s : {&five, &one}) {
    EXPECT_EQ(Pixel(*s, kLeft + 2, kTop + 2), 0xCCCCFFu);
    EXPECT_EQ(Pixel(*s, kLeft, kBottom + 1), 0u);
    EXPECT_EQ(Pixel(*s, kRight + 1, kBottom - 2), 0u);
  }
  // It shows the entry chosen: "5 mV/pA", then "1 mV/pA".
  EXPECT_GT(Inked(Text(five)), 30);
  EXPECT_GT(Differing(Text(five), Text(one)), 10);
}

}  // namespace gainfieldrun
