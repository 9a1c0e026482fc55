// The Display and Protocols menus in the built program: choices made there
// are kept in the configuration the program stores, and command keys that
// the key file gives their entries reach them through the menu bar.
#include "app/tests/ConfiguredStart.h"
#include "app/tests/ProgramRun.h"
#include "app/tests/ProtocolRoad.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Each test gets its own folder under the fixture's directory, so the files one run stores cannot
// be read by the next.
class MenuBarRun : public programrun::ProgramRunTest {
 protected:
  fs::path Prepare(const std::string& name) {
    const fs::path run = fs::path(dir) / name;
    fs::create_directories(run);
    EXPECT_TRUE(CopyConfiguration_ConfiguredStart(run));
    // The program stores Quillbrooke.set when it quits only with StoreOnExit on, and Stored reads
    // that file.
    EXPECT_TRUE(SetKey_ConfiguredStart(run, "VerifyExit", "VerifyExit  FALSE"));
    EXPECT_TRUE(SetKey_ConfiguredStart(run, "StoreOnExit", "StoreOnExit  TRUE"));
    return run;
  }
  // The word after `key` in the configuration the program stored.
  static std::string Stored(const fs::path& run, const std::string& key) {
    const std::string text = Read(run / "Quillbrooke.set");
    // The leading newline and trailing space make the key match only as a whole word at a line's
    // start, so "ZeroLine" does not find "FreezeZeroLine".
    const std::size_t at = text.find("\n" + key + " ");
    if (at == std::string::npos) return "(none)";
    // For "\nGridMode  2" the substring starts at the space after the key; >> skips the spaces and
    // yields "2".
    std::istringstream line(text.substr(at + key.size() + 1));
    std::string word;
    line >> word;
    return word;
  }
};

TEST_F(MenuBarRun, DisplayChoicesAreStoredWithTheConfiguration) {
  const fs::path run = Prepare("stored");
  struct Setting {
    const char* key;
    const char* before;
    const char* after;
  };
  // The before values are written first so each expected after value results from the macro alone;
  // FixedYScale is expected to stay FALSE although its entry is chosen, and OverlaySweeps to turn
  // FALSE without an entry of its own.
  const Setting settings[] = {
      {"OverlayTraces", "TRUE", "FALSE"},  {"OverlaySweeps", "TRUE", "FALSE"}, {"FreezeZeroLine", "TRUE", "FALSE"},
      {"GrayBackTrace", "TRUE", "FALSE"},  {"ZeroLine", "TRUE", "FALSE"},      {"FixedXWidth", "FALSE", "TRUE"},
      {"ShowTreeInfo", "FALSE", "TRUE"},   {"FixedYScale", "FALSE", "FALSE"},  {"AutoYScaling", "FALSE", "TRUE"},
      {"GridMode", "1", "2"},              {"PgfGridMode", "0", "3"},          {"Graph3D", "0", "2"},
  };
  for (const Setting& s : settings)
    ASSERT_TRUE(SetKey_ConfiguredStart(run, s.key, std::string(s.key) + "  " + s.before)) << s.key;
  // File "Quit" ends the macro, so the configuration is stored before the exit status is taken.
  ASSERT_EQ(Run(run, "",
                "MACRO-FILE 900\n"
                "  @  Display  \"Overlay Traces\"\n"
                "  @  Display  \"Freeze Zero Line\"\n"
                "  @  Display  \"Dimmed Overlay\"\n"
                "  @  Display  \"Show Zero Line\"\n"
                "  @  Display  \"Fixed X-width\"\n"
                "  @  Display  \"Show Tree Info\"\n"
                "  @  Display  \"Fixed Y-scale\"\n"
                "  @  Display  \"Auto Y-scale\"\n"
                "  @  Labeling  \"Grid + Values\"\n"
                "  @  Labeling  \"No Labels [Pgf]\"\n"
                "  @  GrafMode  \"3D Graph - Color\"\n"
                "  @  File  \"Quit\"\n"),
            0)
      << Read(run / "out.txt");
  const std::string notebook = Read(run / "notebook.txt");
  EXPECT_NE(notebook.find("Macro file played"), std::string::npos) << notebook;
  for (const Setting& s : settings) EXPECT_EQ(Stored(run, s.key), s.after) << s.key;
}

// Command keys look for their entry among the menus in the bar only.
TEST_F(MenuBarRun, KeysFromTheKeyFileReachTheDisplayAndProtocolsMenus) {
  const fs::path run = Prepare("keys");
  // Installs the protocols, so "Execute Protocol 1" has a protocol to run.
  ASSERT_TRUE(protocolroad::Install(run, 0.025));
  ASSERT_TRUE(SetKey_ConfiguredStart(run, "AutoYScaling", "AutoYScaling  FALSE"));
  ASSERT_TRUE(SetKey_ConfiguredStart(run, "FixedYScale", "FixedYScale  FALSE"));
  // The key file binds j and k as command keys to the two menu entries.
  std::ofstream(run / "Quillbrooke.key", std::ios::binary) << "MACRO-FILE 900\n"
                                                              "  @  Display  \"Auto Y-scale\"  Key \"j\"\n"
                                                              "  @  Protocols  \"Execute Protocol 1\"  Key \"k\"\n";
  // The final wait keeps the script going long enough for the protocol to start.
  std::ofstream(run / "keys.txt", std::ios::binary) << "wait 500\nkey j cmd\nwait 500\nkey k cmd\nwait 20000\n";
  ASSERT_EQ(Run(run, "--script " + (run / "keys.txt").string(), "MACRO-FILE 900\n  @  File  \"New...\"\n"), 0)
      << Read(run / "out.txt");
  const std::string notebook = Read(run / "notebook.txt");
  // This line shows that k reached the Protocols menu.
  EXPECT_NE(notebook.find("Execute protocol:   Branch"), std::string::npos) << notebook;
  // AutoYScaling was set FALSE beforehand, so TRUE here shows that j reached the Display menu.
  EXPECT_EQ(Stored(run, "AutoYScaling"), "TRUE");
}

}  // namespace
