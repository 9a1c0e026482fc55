// The amplifier window of a YMP400 under remote control in the built
// program, the emulated unit on the USB layer and no acquisition interface:
// macro lines set C-fast to 22 pF and start the unit's own C-slow search,
// which finds the emulated cell's 22 pF; the window shows what the unit
// reports, so the two fields read alike (C-slow would show 0.00 pF had the
// report not come into the window). With its switch file the service pane
// lies inside the window, right of the soft panel, its "Debug Write: All"
// shows the link's own trace, and a command too long for the link is
// refused.
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/tests/AmplifierStart.h"

#include "app/tests/ConfiguredStart.h"
#include "platform/tests/RunCommand.h"

namespace {

using amplifierstart::AmplifierStart;

// The pixels of a field's inner rows, as png_probe prints them.
std::string Field(const std::string& shot, int32_t left, int32_t top) {
  std::string points;
  for (int32_t y = top; y < top + 13; ++y)
    for (int32_t x = left; x < left + 70; ++x) points += " " + std::to_string(x) + "," + std::to_string(y);
  return RunCommand("/usr/bin/python3 " + std::string(QB_SOURCE_DIR) + "/platform/tests/png_probe.py " + shot + points);
}

TEST_F(AmplifierStart, TheYmp400WindowShowsWhatTheUnitReports) {
  ASSERT_TRUE(CopyConfiguration_ConfiguredStart(dir, "Quillbrooke.set", false, "  Startup  YMP400remote  TRUE\n"));
  ASSERT_TRUE(SetKey_ConfiguredStart(dir, "ADBoard", "ADBoard \"No AD-Board\""));
  // The driver's trace of every change the unit reports.
  std::ofstream(dir / "Y400Debug.On", std::ios::binary) << "1\n";
  std::ofstream(dir / "run.mac", std::ios::binary) << "MACRO-FILE 900\n"
                                                      "  @  Windows  \"Amplifier\"\n"
                                                      "  Y  CFastTot  22\n"
                                                      "  Y  Y400_DebugWrite  2\n"
                                                      "  Y  AutoCSlow\n"
                                                      "  Y  Y400_Send  " + std::string(63, 'q') + "r\n";
  // On the virtual clock the start's power-up and reset waits take 15 s of
  // the program's time and none of the wall clock's; then the unit is asked
  // for everything twice a second.
  const std::string shot = (dir / "shot.png").string();
  const std::string command = std::string(QB_PROGRAM) + " --headless --quit-after 25 " +
                              "--emulate-hardware --screenshot " + shot + " --directory " + dir.string() +
                              " --save-notebook " + (dir / "notebook.txt").string() + " --macro " +
                              (dir / "run.mac").string() + " > " + (dir / "out.txt").string() + " 2>&1";
  const int rc = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << Read("out.txt");
  const std::string notebook = Read("notebook.txt");
  ASSERT_NE(notebook.find("Macro file played"), std::string::npos) << notebook;
  EXPECT_EQ(notebook.find("communication"), std::string::npos) << notebook;
  EXPECT_NE(notebook.find("appending: "), std::string::npos) << notebook;
  EXPECT_NE(notebook.find("\"set_cfast 2.2"), std::string::npos) << notebook;
  EXPECT_NE(notebook.find("\"get_cslowvalue 2.2e-11\""), std::string::npos) << notebook;
  // "Debug Write: All" turns on the link's own trace: nothing of it before
  // the level is chosen, each line sent after it (the search among them).
  const std::size_t chosen = notebook.find("\"set_cfast 2.2");
  const std::size_t firstSent = notebook.find("sending:");
  ASSERT_NE(firstSent, std::string::npos) << notebook;
  EXPECT_GT(firstSent, chosen) << notebook;
  EXPECT_NE(notebook.find("- \"auto_cslow on\"", firstSent), std::string::npos) << notebook;
  // A command one character longer than the link takes is refused, not
  // sent cut.
  EXPECT_NE(notebook.find("YMP400 command not sent: longer than 63 characters."), std::string::npos) << notebook;
  EXPECT_EQ(notebook.find(std::string(63, 'q')), std::string::npos) << notebook;
  // The soft panel's C-fast field (57..127 x 209..223) and the C-slow field
  // three rows below it (y 270..284), inside their frames.
  const std::string cFast = Field(shot, 58, 210);
  const std::string cSlow = Field(shot, 58, 271);
  EXPECT_TRUE(cSlow == cFast) << "the C-slow field does not read as the C-fast field";
  // The service pane's rows, inside their frames (the window's content
  // stands at (0, 44)): a narrower window leaves the oscilloscope's empty
  // plot there, without ink.
  const struct {
    const char* name;
    int32_t left, top, right, bottom;
  } rows[] = {
      {"Y400_SendH", 252, 64, 336, 78},
      {"Y400_DebugWrite", 252, 87, 408, 99},
      {"Y400_Firmware", 332, 150, 408, 162},
      {"Y400_Connect", 252, 171, 408, 183},
  };
  std::string rects;
  for (const auto& r : rows)
    rects += " " + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
             std::to_string(r.bottom);
  std::istringstream probed(
      RunCommand("/usr/bin/python3 " + std::string(QB_SOURCE_DIR) + "/platform/tests/png_probe.py " + shot + rects));
  std::vector<std::string> found;
  for (std::string word; probed >> word;) found.push_back(word);
  ASSERT_EQ(found.size(), std::size(rows) + 1);
  for (std::size_t i = 0; i < std::size(rows); ++i)
    EXPECT_GT(std::stoi(found[i + 1]), 20) << rows[i].name << " is not drawn inside the window: " << found[i + 1];
}

}  // namespace
