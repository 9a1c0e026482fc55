// The amplifier window of the amplifiers other than the YMP5/16 in the
// built program: a YMP4 in remote mode on the emulated digital lines gets
// its window at start, the Windows menu brings it up and macro lines of the
// window "Y" set its filter and search mode, which the emulated amplifier
// then reports on its status word (the driver's trace, "Y4Debug.On"); the
// screenshot shows the new items drawn in their places and the search
// switch lit. A YMP400 on the emulated unit without an acquisition
// interface gets the window's soft panel.
#include <string>

#include "app/tests/AmplifierStart.h"
#include "app/tests/ConfiguredStart.h"
#include "platform/Png.h"

namespace {

using amplifierstart::AmplifierStart;

// The window's content starts at (0, 44) of the screenshot.
constexpr int32_t kTop = 44;

struct Box {
  const char* name;
  int32_t left, top, right, bottom;  // window content
};

// Pixels of the box that are not the white ground.
int32_t Ink(const Surface& s, const Box& b) {
  int32_t n = 0;
  for (int32_t y = b.top + kTop; y < b.bottom + kTop; ++y)
    for (int32_t x = b.left; x < b.right; ++x)
      if ((s.pixels[static_cast<size_t>(y) * s.width + x] & 0xFFFFFF) != 0xFFFFFF) ++n;
  return n;
}

// What the last trace line of `label` in the notebook decoded: the word
// after its arrow, or "".
std::string LastDecoded(const std::string& text, const std::string& label) {
  const size_t at = text.rfind("\n" + label);
  if (at == std::string::npos) return "";
  const std::string line = text.substr(at + 1, text.find('\n', at + 1) - at - 1);
  const size_t arrow = line.rfind("-> ");
  return arrow == std::string::npos ? "" : line.substr(arrow + 3);
}

class AmplPanelRun : public AmplifierStart {
 protected:
  void Configure(const std::string& choice, const std::string& board, const std::string& options) {
    ASSERT_TRUE(CopyConfiguration_ConfiguredStart(dir, "Quillbrooke.set", false, choice, options));
    ASSERT_TRUE(SetKey_ConfiguredStart(dir, "ADBoard", "ADBoard \"" + board + "\""));
  }
};

TEST_F(AmplPanelRun, AYmp4sWindowSetsTheFilterAndSearchModeOfTheAmplifier) {
  ASSERT_NO_FATAL_FAILURE(
      Configure("  Startup  YMP4remote  TRUE\n  Startup  JVT21  TRUE\n", "JVT-21", "--emulate-hardware"));
  std::ofstream(dir / "Y4Debug.On") << "\n";
  const std::string shot = (dir / "shot.png").string();
  ASSERT_EQ(Run("  @  Windows  \"Amplifier\"\n"
                "  Y  ShowAll  1\n"
                "  Y  Filter2  3\n"
                "  Y  SearchMode  1\n",
                "--emulate-hardware --screenshot " + shot),
            0)
      << Read("out.txt");
  const std::string notebook = Read("notebook.txt");
  EXPECT_NE(notebook.find("Macro file played"), std::string::npos) << notebook;
  EXPECT_EQ(notebook.find("running without amplifier control"), std::string::npos) << notebook;
  // The status word's filter bits 11..14 hold the list's index plus one
  // ("700 Hz"), its mode bits 5..7 the search mode's code plus one.
  EXPECT_EQ(LastDecoded(notebook, "YMP4 - GetFilter:"), "0010000000000000") << notebook;
  EXPECT_EQ(LastDecoded(notebook, "YMP4 - GetMode  :"), "0000000001000000") << notebook;

  Surface s;
  ASSERT_EQ(ReadPng_Surface(shot.c_str(), s), 0);
  ASSERT_GE(s.height, 320 + kTop);
  for (const Box& b : {Box{"CCSpeed", 5, 213, 104, 229}, Box{"Filter2", 150, 234, 207, 248},
                       Box{"StimFilter", 62, 234, 101, 248}, Box{"Filter2H", 109, 231, 211, 252},
                       Box{"ZapH", 3, 274, 210, 306}})
    EXPECT_GT(Ink(s, b), 40) << b.name;
  // The lit search switch is red.
  EXPECT_EQ(s.pixels[static_cast<size_t>(220 + kTop) * s.width + 112] & 0xFFFFFF, 0xFF0000u);
}

TEST_F(AmplPanelRun, AYmp400WithoutAnInterfaceHasItsWindowToo) {
  ASSERT_NO_FATAL_FAILURE(Configure("  Startup  YMP400remote  TRUE\n", "No AD-Board", ""));
  const std::string shot = (dir / "shot.png").string();
  ASSERT_EQ(Run("  @  Windows  \"Amplifier\"\n", "--emulate-hardware --screenshot " + shot), 0) << Read("out.txt");
  const std::string notebook = Read("notebook.txt");
  EXPECT_NE(notebook.find("Macro file played"), std::string::npos) << notebook;
  // Its soft panel: the noise readout, the LFVC holding, the compensation
  // and the filters.
  Surface s;
  ASSERT_EQ(ReadPng_Surface(shot.c_str(), s), 0);
  for (const Box& b : {Box{"Noise", 142, 13, 209, 31}, Box{"LFVCVmemb", 110, 86, 208, 102},
                       Box{"CFastTot", 58, 166, 128, 180}, Box{"RsComp", 137, 269, 207, 283},
                       Box{"Filter2", 150, 292, 207, 306}})
    EXPECT_GT(Ink(s, b), 40) << b.name;
}

}  // namespace
