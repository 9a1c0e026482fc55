// The amplifier window in the built program: a YMP16 on the emulated
// hardware, the window opened from the Windows menu and worked by macro
// lines (current clamp, the Show All view, a gain); the screenshot shows
// it at its default place with the holding heading in black and the Zap
// button in red, and the configuration keeps the view.
#include <string>

#include "app/tests/AmplifierStart.h"
#include "platform/tests/RunCommand.h"

namespace {

using amplifierstart::AmplifierStart;

TEST_F(AmplifierStart, TheAmplifierWindowOpensFromTheWindowsMenuAndTakesMacroLines) {
  const std::string shot = (dir / "shot.png").string();
  ASSERT_EQ(Run("  Startup  YMP16  TRUE\n  Startup  Activate  TRUE\n  Startup  Continue\n"
                "  @  Windows  \"Amplifier\"\n"
                "  Y  Mode  4\n"
                "  Y  ShowAll  1\n"
                "  Y  Gain  10\n",
                "--emulate-hardware --screenshot " + shot, "answer 4\n"),
            0)
      << Read("out.txt");
  const std::string notebook = Read("notebook.txt");
  EXPECT_NE(notebook.find("Macro file played"), std::string::npos) << notebook;
  EXPECT_EQ(notebook.find("stopped"), std::string::npos) << notebook;
  EXPECT_NE(Read("Quillbrooke.set").find("\nAmplWindMode 3"), std::string::npos);
  // Window content from (0, 44): the right margin of the "I-membrane"
  // heading (109..209 x 19..51), the Zap button (3..68 x 448..464) and the
  // window's ground right of it, in the configuration's "WBackRGB".
  const std::string probe = RunCommand("/usr/bin/python3 " + std::string(QB_SOURCE_DIR) +
                                       "/platform/tests/png_probe.py " + shot + " 206,66 10,500 70,500");
  EXPECT_EQ(probe, "1280x1024 000000 FF0000 CCCCCC") << probe;
}

}  // namespace
