/*
 * Implements the shared test fixture. SetUp makes a fresh temporary folder and points the UI hooks
 * of the tree layer and the file I/O layer at capture functions. It also initialises the codecs of
 * both formats and fixes the settings and run state the loaders read. TearDown installs empty
 * hooks, clears that state and deletes the folder. The capture functions reach the fixture only
 * through the global Captured_V8Test, so hooks must fire only between SetUp and TearDown. Two
 * helpers run the Python scripts of the tests folder and decode raw samples from a ".dat" file.
 */
#include "datafile/tests/V8TestSupport.h"

#include "datafile/Convert8to9.h"
#include "datafile/ExpTarvoV8.h"
#include "datafile/FileIOHooks.h"
#include "datafile/PulsedFileV8.h"
#include "datafile/StimTreeMin.h"
#include "settings/Setup.h"
#include "tree/Pulsed.h"
#include "tree/PulsedFile.h"
#include "tree/RunState.h"
#include "tree/TreeFiles.h"
#include "tree/TreeHooks.h"
#include "tree/TreeTools.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <filesystem>

using namespace StimMin;

// Set in SetUp and cleared in TearDown. The free hook functions have no other route to the running
// fixture's capture.
Capture_V8Test* Captured_V8Test = nullptr;

namespace {

void Line(StrRef t) { Captured_V8Test->lines.emplace_back(t.view()); }
void AlertLine(StrRef t) { Captured_V8Test->alertLines.emplace_back(t.view()); }
void Alert(StrRef t) { Captured_V8Test->alerts.emplace_back(t.view()); }
// The flag is ignored; the text goes to `lines` as with writeLine.
void Write(StrRef t, bool) { Captured_V8Test->lines.emplace_back(t.view()); }
// Each question and its default are recorded, then the next queued answer is taken. For example,
// `yesNo = {false}` answers the first question No, and later questions get their default.
bool YesNo(StrRef t, bool yesIsDefault) {
  Captured_V8Test->alerts.emplace_back(t.view());
  Captured_V8Test->yesDefaults.push_back(yesIsDefault);
  if (Captured_V8Test->yesNo.empty()) return yesIsDefault;
  const bool answer = Captured_V8Test->yesNo.front();
  Captured_V8Test->yesNo.pop_front();
  return answer;
}
// The button labels are ignored. A queued choice is returned in order; once the queue is empty,
// defaultButton is returned.
int32_t Choose(StrRef t, StrRef, StrRef, StrRef, int32_t defaultButton) {
  Captured_V8Test->alerts.emplace_back(t.view());
  if (Captured_V8Test->choices.empty()) return defaultButton;
  const int32_t answer = Captured_V8Test->choices.front();
  Captured_V8Test->choices.pop_front();
  return answer;
}

}  // namespace

// Searches for a substring in `lines`, `alertLines` and `alerts`; `yesDefaults` is not searched.
bool Capture_V8Test::Saw(const std::string& text) const {
  for (const auto* list : {&lines, &alertLines, &alerts}) {
    for (const std::string& s : *list) {
      if (s.find(text) != std::string::npos) return true;
    }
  }
  return false;
}

void V8Test::SetUp() {
  // mkdtemp rewrites the trailing XXXXXX in place, so it needs the string's writable buffer; it
  // returns null on failure.
  std::string pattern = (std::filesystem::temp_directory_path() / "qb-v8-XXXXXX").string();
  const char* made = mkdtemp(pattern.data());
  ASSERT_NE(made, nullptr);
  // The trailing "/" lets Path and Fixtures append plain names.
  dir = std::string(made) + "/";
  // Set before the hooks are installed, so any hook that fires finds a capture.
  Captured_V8Test = &cap;
  UiHooks_Tree tree{};
  tree.writeLine = Line;
  tree.writeAlertLine = AlertLine;
  tree.okAlert = Alert;
  tree.yesNo = YesNo;
  InstallUiHooks_TreeHooks(tree);
  UiHooks_FileIO ui{};
  ui.okAlert = Alert;
  ui.choice = Choose;
  ui.ioErrorAlert = Alert;
  ui.write = Write;
  ui.writeAlertLine = AlertLine;
  InstallUiHooks_FileIO(ui);
  InstallHooks_ExpTarvoV8(Hooks_ExpTarvoV8{});
  InitOldModules_Convert8to9();
  InitModule_StimTreeMin();
  InitModule_PulsedFile();
  // Fixed settings and run state keep results independent of what earlier tests left behind.
  ProgramKind_StimBase = 0;
  Settings_Setup.ExpTrace1 = 1;
  Settings_Setup.ExpTrace2 = 2;
  Settings_Setup.CurrentIn = 0;
  Settings_Setup.VoltageIn = 1;
  Settings_Setup.HoldOut = 0;
  Settings_Setup.ShownTraces = 0;
  State_StimBase.markedOnly = false;
  State_StimBase.glp = false;
  State_StimBase.maxSamplePoints = 100000;
  // 4096 words of 8 bytes, so scratchBytes is 32768.
  scratch.assign(4096, 0);
  State_StimBase.scratchVector = scratch.data();
  State_StimBase.scratchBytes = static_cast<int32_t>(scratch.size() * sizeof(uint64_t));
}

void V8Test::TearDown() {
  // Empty hook sets are installed before Captured_V8Test is cleared, so no hook is left to
  // dereference a null capture.
  InstallUiHooks_TreeHooks(UiHooks_Tree{});
  InstallUiHooks_FileIO(UiHooks_FileIO{});
  InstallHooks_ExpTarvoV8(Hooks_ExpTarvoV8{});
  ClearTreeCodecs_TreeTools();
  FileName_ExpTarvoV8[0] = '\0';
  State_StimBase.scratchVector = nullptr;
  State_StimBase.scratchBytes = 0;
  Captured_V8Test = nullptr;
  // The error_code overload of remove_all reports failure without throwing.
  std::error_code ignored;
  // Only the folder this test made is removed.
  if (!dir.empty()) std::filesystem::remove_all(dir, ignored);
  dir.clear();
}

std::string V8Test::Fixtures(char order) {
  const std::string out = dir + (order == '<' ? "le/" : "be/");
  const std::string command = std::string("/usr/bin/python3 ") + QB_SOURCE_DIR +
                              "/datafile/tests/v8_fixtures.py '" + out + "' '" + order + "'";
  // A failing script is reported through EXPECT, and the folder path is returned anyway.
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return out;
}

// The level count and the sizes are out-parameters that are thrown away. `root` is cleared first
// so it stays null on failure.
int32_t V8Test::Load(const std::string& path, Tree tree, TreeNode& root) {
  int32_t levels = 0;
  int32_t sizes[MaxLevels_Tree] = {};
  root = nullptr;
  return Load_TreeFiles(StrRef(std::string_view(path)), nullptr, tree, levels, sizes, root);
}

std::vector<double> ReadSamples_V8Test(const std::string& dat, const PulsedTrace& t, int32_t count) {
  std::ifstream in(dat, std::ios::binary);
  const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), {}};
  // The byte order comes from the LittleEndian_DataKind bit. Format 2 means 4-byte floats; any
  // other format means 16-bit integers.
  const bool little = (t.dataKind & LittleEndian_DataKind) != 0;
  const int32_t size = t.dataFormat == 2 ? 4 : 2;
  std::vector<double> out;
  for (int32_t i = 0; i < count; ++i) {
    const auto at = static_cast<std::size_t>(t.dataOffset) + static_cast<std::size_t>(i * size);
    // Stops at the end of the file, so the result may hold fewer than `count` samples.
    if (at + static_cast<std::size_t>(size) > bytes.size()) break;
    uint32_t raw = 0;
    for (int32_t b = 0; b < size; ++b) {
      // Little-endian shifts byte b by 8·b; big-endian makes the first byte the most significant.
      // For example, bytes 01 02 give 0x0201 or 0x0102.
      raw |= static_cast<uint32_t>(bytes[at + static_cast<std::size_t>(b)]) << (8 * (little ? b : size - 1 - b));
    }
    if (size == 2) {
      // Converting through int16_t restores the sign; raw 0xFFFE becomes −2.
      out.push_back(static_cast<int16_t>(raw));
    } else {
      float f = 0;
      // memcpy reinterprets the 32 assembled bits as a float without breaking aliasing rules.
      std::memcpy(&f, &raw, 4);
      out.push_back(f);
    }
  }
  return out;
}

std::string RunPython_V8Test(const std::string& script, const std::string& arguments) {
  const std::string command =
      std::string("/usr/bin/python3 ") + QB_SOURCE_DIR + "/datafile/tests/" + script + " " + arguments;
  std::string out;
  // Reads the script's standard output; if the process cannot start, an empty string is returned.
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  // pclose returns the script's exit status, and any nonzero status fails the calling test.
  EXPECT_EQ(pclose(pipe), 0) << command;
  return out;
}
