// The YMP5/16 window on an emulated rack of two boards in the running
// program: the emulator builds as many boards as the configuration names, a
// macro switches boards and sets each one's C-slow and Filter 2, and with
// the switch file "Y5Debug.On" the service pane pokes a register; the
// notebook's state lines and register dump show what each board took, and
// a range change in current clamp is refused. Each board has a cell of its
// own on its probe.
#include "app/tests/AmplifierStart.h"

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace amplrackrun {
namespace {

using amplifierstart::AmplifierStart;

std::vector<std::string> Lines(const std::string& text, const std::string& start) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(start, 0) == 0) lines.push_back(line);
  return lines;
}

TEST_F(AmplifierStart, ARackOfTwoBoardsIsWorkedBoardByBoard) {
  ASSERT_EQ(Run("  Startup  YMP16  TRUE\n  Startup  Activate  TRUE\n  Startup  Continue\n", "--emulate-hardware",
                "answer 4\n"),
            0)
      << Read("out.txt");
  std::string settings = Read("Quillbrooke.set");
  ASSERT_NE(settings.find("\nAmplBoards 1\n"), std::string::npos);
  settings.replace(settings.find("\nAmplBoards 1\n"), 14, "\nAmplBoards 2\n");
  settings = std::regex_replace(settings, std::regex("\nCRC [0-9]+\n"), "\nCRC 0\n");
  std::ofstream(dir / "Quillbrooke.set", std::ios::binary | std::ios::trunc) << settings;
  std::ofstream(dir / "Y5Debug.On", std::ios::binary) << "";

  ASSERT_EQ(Run("  @  Windows  \"Amplifier\"\n"
                "  Y  Ampl2  TRUE\n  Y  CSlowRange  2\n  Y  CSlow  20\n  Y  Filter2  2\n  Y  ListState\n"
                "  Y  Ampl1  TRUE\n  Y  Y5_Address  7\n  Y  Y5_Switch  300\n  Y  ListState\n"
                "  Y  Mode  3\n  Y  Gain  9\n  Y  Mode  4\n  Y  Gain  2\n",
                "--emulate-hardware", "answer 4\n"),
            0)
      << Read("out.txt");
  const std::string notebook = Read("notebook.txt");
  const std::vector<std::string> states = Lines(notebook, "YMP16/2-");
  ASSERT_EQ(states.size(), 2U) << notebook;
  // Board 2 took the C-slow and Filter 2; board 1 kept its own.
  EXPECT_EQ(states[0].rfind("YMP16/2-2, ", 0), 0U) << states[0];
  EXPECT_NE(states[0].find(" 2.04E+03, "), std::string::npos) << states[0];
  EXPECT_NE(states[0].find(" 2.00E-11"), std::string::npos) << states[0];
  EXPECT_EQ(states[1].rfind("YMP16/2-1, ", 0), 0U) << states[1];
  EXPECT_EQ(states[1].find(" 2.00E-11"), std::string::npos) << states[1];
  // The pane held the 8-bit register to its width.
  const std::vector<std::string> dumps = Lines(notebook, "IC25B[ 7]");
  ASSERT_EQ(dumps.size(), 2U) << notebook;
  EXPECT_EQ(dumps[0].rfind("IC25B[ 7]    0 ", 0), 0U) << dumps[0];
  EXPECT_EQ(dumps[1].rfind("IC25B[ 7]  255 ", 0), 0U) << dumps[1];
  // In current clamp the gain range stays.
  EXPECT_NE(notebook.find("Gain Range cannot be changed while in Current Clamp Mode!"), std::string::npos) << notebook;
}

}  // namespace
}  // namespace amplrackrun

namespace amplrackrun {
namespace {

// Every board of the emulated rack has a cell of its own on its probe, the
// one "EmulatedCell.On" names: the second board's automatic C-slow finds it,
// and the first board keeps what it had.
TEST_F(AmplifierStart, EachBoardOfTheRackHasACellOnItsProbe) {
  ASSERT_EQ(Run("  Startup  YMP16  TRUE\n  Startup  Activate  TRUE\n  Startup  Continue\n", "--emulate-hardware",
                "answer 4\n"),
            0)
      << Read("out.txt");
  std::string settings = Read("Quillbrooke.set");
  settings = std::regex_replace(settings, std::regex("\nAmplBoards [0-9]+\n"), "\nAmplBoards 2\n");
  settings = std::regex_replace(settings, std::regex("\nCRC [0-9]+\n"), "\nCRC 0\n");
  std::ofstream(dir / "Quillbrooke.set", std::ios::binary | std::ios::trunc) << settings;
  std::ofstream(dir / "EmulatedCell.On", std::ios::binary) << "45\n";

  ASSERT_EQ(Run("  @  Windows  \"Amplifier\"\n"
                "  Y  Ampl1  TRUE\n  Y  CSlowRange  2\n  Y  CSlow  20\n"
                "  Y  Ampl2  TRUE\n  Y  AutoCFast\n  Y  AutoCSlow\n  Y  ListState\n"
                "  Y  Ampl1  TRUE\n  Y  ListState\n",
                "--emulate-hardware", "answer 4\n"),
            0)
      << Read("out.txt");
  const std::string notebook = Read("notebook.txt");
  const std::vector<std::string> states = Lines(notebook, "YMP16/2-");
  ASSERT_EQ(states.size(), 2U) << notebook;
  ASSERT_EQ(states[0].rfind("YMP16/2-2, ", 0), 0U) << states[0];
  ASSERT_EQ(states[1].rfind("YMP16/2-1, ", 0), 0U) << states[1];
  // The listing's last number is the board's C-slow.
  const auto cslow = [](const std::string& line) { return std::stod(line.substr(line.rfind(',') + 1)); };
  EXPECT_NEAR(cslow(states[0]), 45e-12, 4.5e-12) << states[0];
  EXPECT_NEAR(cslow(states[1]), 20e-12, 1e-14) << states[1];
}

}  // namespace
}  // namespace amplrackrun
