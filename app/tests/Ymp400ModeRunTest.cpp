// The built program with a YMP400 in local mode on the emulated JVT21: the
// program is put into current clamp while the unit stays in voltage clamp,
// and the mode question is asked in the mode window with the unit's and the
// program's modes; nobody answering, the window's default makes the program
// follow the unit, so the question is asked once and not at every step.
#include <cstdlib>
#include <string>

#include "app/tests/AmplifierStart.h"

#include "app/tests/ConfiguredStart.h"

namespace {

using amplifierstart::AmplifierStart;

int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST_F(AmplifierStart, TheYmp400sModeQuestionIsAskedInTheModeWindow) {
  ASSERT_TRUE(CopyConfiguration_ConfiguredStart(dir, "Quillbrooke.set", false,
                                                "  Startup  YMP400local  TRUE\n  Startup  JVT21  TRUE\n",
                                                "--emulate-hardware"));
  std::ofstream(dir / "run.mac", std::ios::binary) << "MACRO-FILE 900\n"
                                                      "  @  Windows  \"Amplifier\"\n"
                                                      "  Y  Mode  4\n";
  // On the virtual clock the start's power-up wait takes 10 s of the
  // program's time and none of the wall clock's; the supervision runs for
  // the rest of the run.
  const std::string command = std::string(QB_PROGRAM) + " --headless --quit-after 16 " +
                              "--emulate-hardware --directory " + dir.string() + " --save-notebook " +
                              (dir / "notebook.txt").string() + " --macro " + (dir / "run.mac").string() + " > " +
                              (dir / "out.txt").string() + " 2>&1";
  const int rc = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << Read("out.txt");
  const std::string notebook = Read("notebook.txt");
  ASSERT_NE(notebook.find("Macro file played"), std::string::npos) << notebook;
  EXPECT_EQ(notebook.find("communication"), std::string::npos) << notebook;
  const std::string log = Read("QB_Log.txt");
  EXPECT_EQ(Count(log, "YMP400 is set to: \"VC\" Quillbrooke is set to: current clamp "
                       "You must set either the YMP400 or Quillbrooke: Break set Quillbrooke -> item 7"),
            1)
      << log;
  EXPECT_EQ(Count(log, "You must set either the YMP400"), 1) << log;
}

}  // namespace
