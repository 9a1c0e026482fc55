/*
 * Provides the fixture the data-file tests run on. SetUp makes a private temporary folder and
 * routes the tree and file I/O layers' UI hooks into the shared capture object, which records
 * alerts, choices, file prompts and written lines and returns scripted answers. It also registers
 * a small stimulus codec, resets global settings and program state, and supplies a sample heap and
 * scratch buffer. The helpers create or open data sets in that folder, add series and sweeps with
 * synthetic samples, and read back structure, samples and counts. TearDown uninstalls the hooks
 * and removes the folder.
 */
#include "datafile/tests/FileIOTestSupport.h"

#include "base/Buffer.h"
#include "base/Strings.h"
#include "datafile/FileIOHooks.h"
#include "datafile/FileIOOpen.h"
#include "datafile/FileIOStore.h"
#include "datafile/FilePaths.h"
#include "platform/FileSys.h"
#include "settings/Setup.h"
#include "tree/AmplTree.h"
#include "tree/DataFile.h"
#include "tree/DataFileRaw.h"
#include "tree/DataFileTrace.h"
#include "tree/DataTempFile.h"
#include "tree/Pulsed.h"
#include "tree/PulsedFile.h"
#include "tree/TreeHooks.h"
#include "tree/TreeTools.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

namespace {

// The hooks are captureless lambdas and plain functions, so they reach the running test's capture
// through this pointer; SetUp sets it and TearDown clears it.
Capture_FileIOTest* captured = nullptr;

// Looked up each time: a test program whose other fixtures restart the
// buffer module (the toolkit's) has released the heap of an earlier test.
BufferHandle SampleHeap() {
  // Reuses the heap by name and creates a heap-organized buffer only when none exists.
  BufferHandle heap = Lookup_Buffer("/FileIOTestHeap");
  return heap != nullptr ? heap : Create_Buffer("/FileIOTestHeap", BufferOrganization::Heap);
}

// Size table handed twice to the stimulus codec registered in SetUp, with a count of 4.
const int32_t kStimSizes[4] = {64, 32, 32, 32};
// The stimulus file's first word is its version, as the real codec writes it.
void FillStimRoot(TreeNode root) { *static_cast<int32_t*>(root) = 1000; }

// Records the alert text, then returns the next scripted answer, or the default button once the
// script is used up, so unscripted tests get defaults.
int32_t Choose(StrRef text, StrRef, StrRef, StrRef, int32_t defaultButton) {
  captured->alerts.emplace_back(text.view());
  if (captured->choices.empty()) return defaultButton;
  const int32_t answer = captured->choices.front();
  captured->choices.pop_front();
  return answer;
}

// With no queued path it returns false, as a cancelled dialog would; otherwise it writes the next
// path into the caller's variable.
bool SelectFile(StrVar path, StrRef, uint16_t, StrRef prompt) {
  captured->filePrompts.emplace_back(prompt.view());
  if (captured->chosenFiles.empty()) return false;
  Put_FilePaths(path, captured->chosenFiles.front());
  captured->chosenFiles.pop_front();
  return true;
}

// Text builds up in partial until a line end moves it to lines; Saw also searches the unfinished
// partial.
void Write(StrRef text, bool lineEnd) {
  captured->partial += std::string(text.view());
  if (lineEnd) {
    captured->lines.push_back(captured->partial);
    captured->partial.clear();
  }
}

// A fixed clock and user name keep stored records the same on every run.
DateTime_FileIO FixedNow() { return {2026, 12, 5, 14, 3, 59}; }
void Anna(StrVar name) { Assign_Strings(name, "anna"); }

}  // namespace

// Substring search over every captured list, then the pending partial line.
bool Capture_FileIOTest::Saw(const std::string& text) const {
  for (const auto* list : {&lines, &alertLines, &alerts, &ioErrors}) {
    for (const std::string& s : *list) {
      if (s.find(text) != std::string::npos) return true;
    }
  }
  return partial.find(text) != std::string::npos;
}

void FileIOTest::SetUp() {
  captured = &cap;
  std::string pattern = (std::filesystem::temp_directory_path() / "qb-datafile-XXXXXX").string();
  // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable buffer.
  const char* made = mkdtemp(pattern.data());
  ASSERT_NE(made, nullptr);
  dir = std::string(made) + "/";
  // A plan left by another test would otherwise hit this test's writes.
  ClearFaultPlan_FileSys();
  UiHooks_Tree tree{};
  tree.writeLine = [](StrRef t) { captured->lines.emplace_back(t.view()); };
  tree.writeAlertLine = [](StrRef t) { captured->alertLines.emplace_back(t.view()); };
  tree.okAlert = [](StrRef t) { captured->alerts.emplace_back(t.view()); };
  tree.beep = [] { ++captured->beeps; };
  InstallUiHooks_TreeHooks(tree);
  UiHooks_FileIO ui{};
  ui.okAlert = [](StrRef t) { captured->alerts.emplace_back(t.view()); };
  ui.choice = Choose;
  ui.ioErrorAlert = [](StrRef t) { captured->ioErrors.emplace_back(t.view()); };
  ui.beep = [] { ++captured->beeps; };
  ui.selectFile = SelectFile;
  ui.write = Write;
  ui.optionKeyDown = [] { return captured->optionKey; };
  ui.writeAlertLine = [](StrRef t) { captured->alertLines.emplace_back(t.view()); };
  InstallUiHooks_FileIO(ui);
  NeighbourHooks_FileIO n{};
  n.now = FixedNow;
  n.getUsername = Anna;
  n.controlToFront = [] { ++captured->controlToFront; };
  InstallNeighbourHooks_FileIO(n);
  // Stimulus trees can then be created and stored without the real codec.
  RegisterTreeCodec_TreeTools(TreeKind_TreeTools::Stimulus, {4, kStimSizes, kStimSizes, nullptr, nullptr, nullptr,
                                                             FillStimRoot});
  InitModule_PulsedFile();
  InitModule_DataFile();
  InstallHooks_DataFile(Hooks_DataFile{});
  InstallHooks_DataFileTrace(Hooks_DataFileTrace{});
  InstallRebuildStore_FileIO();
  // Settings are globals changed by some tests, so each test starts from the same values.
  Settings_Setup.MaxFileBytes = 0;
  Settings_Setup.FileFlush = 2;
  Settings_Setup.UseBundle = true;
  Settings_Setup.NotebookAutoStore = false;
  Settings_Setup.SolBaseOn = false;
  Settings_Setup.AutoName = false;
  Settings_Setup.SubtractLeak = Settings_Setup.SubtractZero = Settings_Setup.SubRefSeries = false;
  Settings_Setup.SubTBuffers = false;
  for (double& b : Settings_Setup.DigBandwidth) b = 0.0;
  Settings_Setup.TempPath[0] = '\0';
  Settings_Setup.PgfFile[0] = '\0';
  Settings_Setup.NextExpNumber = 1;
  Settings_Setup.ShownTraces = 0;
  ProgramState& state = State_StimBase;
  state.acquiring = state.taskRunning = state.glp = state.markedOnly = state.analysisOnly = false;
  state.storeSwitch = state.dialogsAllowed = true;
  state.runStatus = RunStatus::Run;
  state.lastAcquiredSeries = nullptr;
  State_StimBase.maxSamplePoints = 100000;
  State_StimBase.dataBufferHeap = SampleHeap();
  // The fixture owns the scratch buffer; the state only gets its pointer and size, 100000 × 8 =
  // 800000 bytes.
  scratch.assign(100000, 0);
  State_StimBase.scratchVector = scratch.data();
  State_StimBase.scratchBytes = static_cast<int32_t>(scratch.size() * sizeof(uint64_t));
}

void FileIOTest::TearDown() {
  // Cleared first, so the closing below is not hit by a leftover plan.
  ClearFaultPlan_FileSys();
  // Closes without combining before the trees and modules below are torn down.
  CloseFiles_FileIO(false);
  CloseAndDelete_DataTempFile();
  DeallocateRoot_DataFile(h().pulsedRoot);
  Close_DataFile();
  Shutdown_DataFile();
  DeleteTrees_TreeTools(h());
  ClearTreeCodecs_TreeTools();
  InstallTreeStore_DataFileRaw(TreeStore_DataFileRaw{});
  InstallUiHooks_TreeHooks(UiHooks_Tree{});
  InstallUiHooks_FileIO(UiHooks_FileIO{});
  InstallNeighbourHooks_FileIO(NeighbourHooks_FileIO{});
  State_StimBase.scratchVector = nullptr;
  State_StimBase.scratchBytes = 0;
  captured = nullptr;
  std::error_code ignored;
  // Only the folder this test made is removed.
  if (!dir.empty()) std::filesystem::remove_all(dir, ignored);
  dir.clear();
}

// Uses the throwing overloads, so a folder that cannot be reset fails the test.
void FileIOTest::EmptyFolder() const {
  std::filesystem::remove_all(dir);
  std::filesystem::create_directory(dir);
}

// Maps each regular file's name to its full contents; subfolders are skipped.
std::map<std::string, std::string> FileIOTest::Files() const {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    files[entry.path().filename()] = std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return files;
}

// Returns false if the set opens normally. Otherwise the failed read-only open must leave every
// file unchanged and report the needed recovery, a writable open must recover it, and it must then
// open read-only.
bool FileIOTest::OpenAfterStop(const std::string& name) {
  const auto files = Files();
  cap.alerts.clear();
  if (OpenDataSet(name, false)) return false;
  EXPECT_EQ(Files(), files);
  EXPECT_TRUE(cap.Saw("needs recovery: a merge or rebuild was interrupted.")) << name;
  EXPECT_TRUE(OpenDataSet(name, true));
  CloseFiles_FileIO(false);
  EXPECT_TRUE(OpenDataSet(name, false));
  return true;
}

bool FileIOTest::CreateDataSet(const std::string& name) {
  Put_FilePaths(Settings_Setup.DataFile, Path(name));
  return OpenFiles_FileIO(true, false, 2, true);
}

bool FileIOTest::OpenDataSet(const std::string& name, bool writable) {
  Put_FilePaths(Settings_Setup.DataFile, Path(name));
  return OpenFiles_FileIO(true, false, writable ? 4 : 5, true);
}

// Adds a series to the root's last group with a matching stimulation and amplifier record; the
// amplifier record gets one above the highest series number present, and the series refers to it.
TreeNode FileIOTest::NewSeries() {
  TreeNode root = h().pulsedRoot;
  TreeNode group = Get_Tree(root, Entries_Tree(root));
  TreeNode series = nullptr;
  EXPECT_TRUE(AddSeries_TreeTools(h().pulsedTree, group, series, 0));
  TreeNode stimulation = Create_Tree(h().stimTree, h().stimRoot);
  EXPECT_NE(stimulation, nullptr);
  // Sets the second word to the entry count × 11, so each stimulation's bytes differ, for example
  // 33 for the third.
  static_cast<uint32_t*>(stimulation)[1] = static_cast<uint32_t>(Entries_Tree(h().stimRoot)) * 11;
  TreeNode ampl = Create_Tree(h().amplTree, h().amplRoot);
  EXPECT_NE(ampl, nullptr);
  auto& s = *static_cast<PulsedSeries*>(series);
  int32_t highest = 0;
  for (int32_t i = 1; i <= Entries_Tree(h().amplRoot); ++i) {
    highest = std::max(highest, static_cast<AmplTreeSeries*>(Get_Tree(h().amplRoot, i))->seriesNumber);
  }
  static_cast<AmplTreeSeries*>(ampl)->seriesNumber = highest + 1;
  s.amplStateRef = highest + 1;
  // Records the series as the last one acquired in the program state.
  State_StimBase.lastAcquiredSeries = series;
  return series;
}

TreeNode FileIOTest::AcquireSweep(TreeNode series, int32_t traces, int32_t points, float base) {
  TreeNode sweep = nullptr;
  EXPECT_TRUE(AddSweep_TreeTools(h().pulsedTree, series, sweep, 0));
  // The stimulation made with the series.
  int32_t seriesIndex = 0;
  for (TreeNode s = Get_Tree(GetParent_Tree(series), 1); s != nullptr; s = NextSister_Tree(s)) {
    ++seriesIndex;
    if (s == series) break;
  }
  int32_t before = 0;
  for (TreeNode g = Get_Tree(h().pulsedRoot, 1); g != nullptr && g != GetParent_Tree(series); g = NextSister_Tree(g)) {
    before += Entries_Tree(g);
  }
  static_cast<PulsedSweep*>(sweep)->stimIndex = before + seriesIndex;
  for (int32_t k = 0; k < traces; ++k) {
    TreeNode trace = nullptr;
    EXPECT_TRUE(AddTrace_TreeTools(h().pulsedTree, sweep, trace, 0));
    auto& t = *static_cast<PulsedTrace*>(trace);
    t.dataFormat = 0;
    t.dataFactor = 0.001;
    t.scaleFactor = 0.001;
    t.xInterval = 1e-4;
    t.dataPoints = points;
    const int32_t bytes = points * static_cast<int32_t>(sizeof(float));
    void* block = nullptr;
    Allocate_Buffer(State_StimBase.dataBufferHeap, bytes, block);
    auto* samples = static_cast<float*>(block);
    // Value is base + 0.001 × ((7i + 13k) mod 2000 - 1000), so i = 0, k = 1 gives base - 0.987.
    for (int32_t i = 0; i < points; ++i) samples[i] = base + 0.001f * static_cast<float>((i * 7 + k * 13) % 2000 - 1000);
    t.samples = samples;
    t.sampleBuffer = State_StimBase.dataBufferHeap;
    t.blockBytes = bytes;
    t.loadedPoints = points;
    // Stores the samples and then frees them, so later reads must come from the file.
    EXPECT_TRUE(StoreTrace_DataFile(trace, false, false, true));
    DeallocateTrace_DataFile(trace);
  }
  // The sweep's records are appended only after all its traces have stored their samples.
  AppendSweep_FileIO(GetParent_Tree(series), series, sweep, false);
  return sweep;
}

// Loads each trace from the file into the sample heap, copies its points and frees the block.
std::vector<std::vector<float>> FileIOTest::AllSamples() {
  std::vector<std::vector<float>> all;
  for (TreeNode trace = SearchFirst_Tree(h().pulsedRoot, 4); trace != nullptr; trace = NextSister_Tree(trace)) {
    if (GetLevel_Tree(trace) != 4) break;
    auto& t = *static_cast<PulsedTrace*>(trace);
    EXPECT_TRUE(LoadRawTrace_DataFile(GetParent_Tree(trace), trace, State_StimBase.dataBufferHeap, t.dataPoints, 0,
                                      true, true));
    all.emplace_back(t.samples, t.samples + t.loadedPoints);
    DeallocateTrace_DataFile(trace);
  }
  return all;
}

namespace {
// Emits one line per node, depth-first, with its level and chosen fields, so comparing two lists
// shows any change in shape or values.
void Describe(TreeNode n, std::vector<std::string>& out) {
  std::string line = std::to_string(GetLevel_Tree(n)) + ":";
  switch (GetLevel_Tree(n)) {
    case 1:
      line += std::to_string(static_cast<PulsedGroup*>(n)->experimentNumber);
      break;
    case 2:
      line += std::to_string(static_cast<PulsedSeries*>(n)->seriesCount) + "/" +
              std::to_string(static_cast<PulsedSeries*>(n)->amplStateRef);
      break;
    case 3:
      line += std::to_string(static_cast<PulsedSweep*>(n)->sweepCount) + "/" +
              std::to_string(static_cast<PulsedSweep*>(n)->stimIndex);
      break;
    case 4:
      line += std::to_string(static_cast<PulsedTrace*>(n)->traceCount) + "@" +
              std::to_string(static_cast<PulsedTrace*>(n)->dataOffset) + "x" +
              std::to_string(static_cast<PulsedTrace*>(n)->dataPoints) + " " + static_cast<PulsedTrace*>(n)->label +
              " " + std::to_string(static_cast<PulsedTrace*>(n)->dataFactor) + " " +
              std::to_string(static_cast<PulsedTrace*>(n)->xInterval) + " " + static_cast<PulsedTrace*>(n)->yUnit;
      break;
    default:
      break;
  }
  out.push_back(line);
  for (int32_t i = 1; i <= Entries_Tree(n); ++i) Describe(Get_Tree(n, i), out);
}
}  // namespace

// Empty when no pulsed tree is loaded.
std::vector<std::string> FileIOTest::Structure() {
  std::vector<std::string> out;
  if (h().pulsedRoot != nullptr) Describe(h().pulsedRoot, out);
  return out;
}

int32_t FileIOTest::Count(int32_t level) {
  int32_t n = 0;
  // Stops at the first node of another level that the walk reaches.
  for (TreeNode node = SearchFirst_Tree(h().pulsedRoot, level); node != nullptr && GetLevel_Tree(node) == level;
       node = NextSister_Tree(node)) {
    ++n;
  }
  return n;
}

std::string RunPython_FileIOTest(const std::string& script, const std::string& arguments) {
  // Only standard output is read through popen; a failed popen returns an empty string, and
  // unique_ptr calls pclose on return.
  const std::string command = "/usr/bin/python3 " + std::string(QB_SOURCE_DIR) + "/" + script + " " + arguments;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::string out;
  if (!pipe) return out;
  char buffer[4096];
  std::size_t n = 0;
  while ((n = fread(buffer, 1, sizeof buffer, pipe.get())) > 0) out.append(buffer, n);
  return out;
}
