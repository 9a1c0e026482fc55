/*
 * Builds the acquisition engine for benchmarks and drives series through it. Open_AcqBenchDesk
 * silences the tree's UI messages, keeps the notebook tail, sizes the channels and data buffers,
 * builds the stimulus pool and the data trees, and opens a fresh data file. Sequence_AcqBenchDesk
 * adds a stimulus to that pool, and RunSeries_AcqBenchDesk polls it to the end while moving the
 * clocks. OpenInterface_AcqBenchDesk and CloseInterface_AcqBenchDesk put an emulated JVT23 or a
 * KYV44 unit under the engine and take it away again. The file-level `opening`, `opened` and
 * `isOpen` carry Open's desk and the open interface to the later calls, so Open_AcqBenchDesk comes
 * first.
 */
#include "AcqBenchDesk.h"

#include "BenchDesk.h"

#include "acquisition/StimRun.h"
#include "base/TermIO.h"
#include "hardware/EmuClock.h"
#include "hardware/JvtEmu.h"
#include "hardware/Kyv44UnitEmu.h"
#include "interface/ADTimerTask.h"
#include "interface/Digitizer.h"
#include "interface/JVT.h"
#include "interface/JVTBase.h"
#include "interface/JvtBinding.h"
#include "kyv44/Kyv44Clock.h"
#include "kyv44/Kyv44File.h"
#include "kyv44/Kyv44MountTable.h"
#include "settings/Setup.h"
#include "stimulus/PgfPool.h"
#include "stimulus/Stim.h"
#include "stimulus/StimFile.h"
#include "stimulus/StimGen.h"
#include "tree/DataFile.h"
#include "tree/DataFileTrace.h"
#include "tree/PulsedFile.h"
#include "tree/RunState.h"
#include "tree/TreeHooks.h"
#include "tree/TreeTools.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

// `opened` tells the close which teardown to run, `isOpen` picks the series clock, and `opening`
// keeps the desk whose channel settings the close restores.
AcqBenchInterface opened = AcqBenchInterface::Jvt23;
bool isOpen = false;
AcqBenchDesk opening;
constexpr const char* kDataFile = "bench.dat";

// The notebook's last lines, for the message of a benchmark that fails.
std::string notebook;
void NotebookLine() { notebook += '\n'; }
void NotebookWrite(StrRef text) {
  notebook += text.view();
  // Past 4000 characters only the last 2000 are kept, so a failure message shows recent output.
  if (notebook.size() > 4000) notebook.erase(0, notebook.size() - 2000);
}

// Nanoseconds become seconds from a base of 1000 s: for example, 2.5e9 ns reads 1002.5.
double EmulatedClock() { return 1000.0 + static_cast<double>(Now_EmuClock()) * 1e-9; }

// Routes the KYV44 file layer's reads, writes and syncs to the emulated unit.
const Kyv44FileTransfer kUnitTransfer = {ReadOrFile_Kyv44UnitEmu, WriteOrFile_Kyv44UnitEmu, SyncOrFile_Kyv44UnitEmu};

// While the unit starts, the driver's waits move the emulated clock.
void UnitWait(double seconds) {
  // A wait of 0.5 s, for example, moves the emulated clock by 5e8 ns.
  AdvanceClock_EmuClock(static_cast<int64_t>(seconds * 1e9));
  std::this_thread::sleep_for(std::chrono::microseconds(300));
}

// A KYV44 unit in `folder` as the driver finds a mounted one.
bool MountUnit(const BenchScratch& folder) {
  // Drops the trailing separator: "/tmp/b/" gives "/tmp/b".
  const std::string root = folder.Folder().substr(0, folder.Folder().size() - 1);
  Reset_Kyv44UnitEmu();
  Kyv44UnitEmuSetup unit;
  unit.logic = 255;
  const std::string volume = root + "/VEXA KYV44 1";
  if (!SetNumberedInputs_Kyv44UnitEmu(Create_Kyv44UnitEmu(volume, unit), true)) return false;
  std::string escaped;
  // Mount tables write a space in a path as the octal escape \040.
  for (const char c : volume) escaped += c == ' ' ? std::string("\\040") : std::string(1, c);
  // Lists the unit as a mounted vfat volume next to the root. The driver is pointed at this table,
  // and the prefix names the volumes it accepts.
  std::ofstream(root + "/mounts") << "/dev/root / ext4 rw 0 0\n/dev/sdb " << escaped << " vfat rw 0 0\n";
  SetMountTablePath_Kyv44(root + "/mounts");
  SetVolumePrefixes_Kyv44({root + "/VEXA KYV44"});
  InstallTransfer_Kyv44File(&kUnitTransfer);
  InstallSystemDelay_Kyv44(UnitWait);
  return true;
}

}  // namespace

std::string Open_AcqBenchDesk(const AcqBenchDesk& desk, std::vector<uint64_t>& scratch,
                              const BenchScratch& folder) {
  // No-op UI hooks discard the tree's messages and alerts, while the notebook goes to the kept
  // tail.
  UiHooks_Tree hooks{};
  hooks.writeLine = [](StrRef) {};
  hooks.writeAlertLine = [](StrRef) {};
  hooks.okAlert = [](StrRef) {};
  InstallUiHooks_TreeHooks(hooks);
  NotebookHooks_TermIO lines{};
  lines.startLine = NotebookLine;
  lines.write = NotebookWrite;
  InstallNotebookHooks_TermIO(lines);
  InitModule_PulsedFile();
  InitModule_DataFile();
  InitModule_StimFile();
  InitModule_StimGen();
  // Registered so the stimulus tree can convert between file and memory, with new roots filled
  // with the pool defaults.
  RegisterTreeCodec_TreeTools(TreeKind_TreeTools::Stimulus,
                              {Levels_Stim, RamSizes_Stim, FileSizes_StimFile, FileToRam_StimFile, RamToFile_StimFile,
                               RecordInit_StimFile, [](TreeNode root) { FillDefaultRoot_PgfPool(AsRoot_Stim(root)); }});
  // Starts with no board: the desk's input count, 4 DA channels and the desk's AD scaling, which
  // CloseInterface_AcqBenchDesk restores.
  SetBoardType_JVT(static_cast<int32_t>(InterfaceType::None));
  NumberAdcChannels_JVTBase = desk.inputs;
  NumberDacChannels_JVTBase = 4;
  DataBuffers_BenchDesk(desk.maxSamplePoints, scratch);
  State_StimBase.maxStimPoints = desk.maxStimPoints;
  State_StimBase.maxStimTraces = 2;
  State_StimBase.storeSwitch = true;
  Settings_Setup.ADBoard = 4;
  Settings_Setup.CurrentIn = 99;
  for (int32_t a = 0; a < desk.inputs; ++a) {
    AdcUnitsPerVolt_JVTBase[a] = desk.adcUnitsPerVolt;
    IO_Digitizer.ad[a].scale = 1.0;
  }
  const std::string pool = std::string(desk.tag) + "Pool.VX";
  // The pool is named from the tag: the default "acquisition" gives "acquisitionPool.VX".
  PgfPoolTree_PgfBase = DefineTree_PgfPool(StrRef::FromC(pool.c_str()));
  PgfPoolRoot_PgfBase = Create_Tree(PgfPoolTree_PgfBase, nullptr);
  FillDefaultRoot_PgfPool(AsRoot_Stim(PgfPoolRoot_PgfBase));
  // The data trees are created once the pool exists. `opening` is stored for the interface close
  // to restore from.
  CreateTrees_TreeTools(State_StimBase.handle);
  opening = desk;
  InstallClock_StimRun(desk.clock);
  const std::string path = NewDataFile_BenchDesk(folder, kDataFile);
  // The kind is set after the new file is written.
  State_StimBase.handle.dataFileKind = DataFileKind::Dat1;
  return path;
}

void Close_AcqBenchDesk() {
  Close_DataFile();
  InstallNotebookHooks_TermIO({});
}

std::string NewDataFile_AcqBenchDesk(const BenchScratch& folder) {
  // The file's end is where the stored series of the tree end: they go too.
  TreeHandle& h = State_StimBase.handle;
  // Each group's series are dropped from last to first. A series' data is released before its node
  // is deleted.
  for (int32_t g = 1; g <= Entries_Tree(h.pulsedRoot); ++g) {
    const TreeNode group = Get_Tree(h.pulsedRoot, g);
    while (Entries_Tree(group) > 0) {
      TreeNode series = Get_Tree(group, Entries_Tree(group));
      DeallocateSeries_DataFile(series);
      Delete_Tree(h.pulsedTree, series);
    }
  }
  Close_DataFile();
  std::error_code ignored;
  // An error_code is used, so a file that is already gone does not throw.
  std::filesystem::remove(folder.File(kDataFile), ignored);
  return NewDataFile_BenchDesk(folder, kDataFile);
}

std::string Notebook_AcqBenchDesk() { return notebook; }

TreeNode Sequence_AcqBenchDesk(const char* name, int32_t inputs, double interval,
                               const std::vector<double>& segments) {
  // A new stimulation under the pool root gets one channel per input, but only the first channel
  // drives DA output; the rest record their AD input.
  TreeNode sequence = Create_Tree(PgfPoolTree_PgfBase, PgfPoolRoot_PgfBase);
  StimulationRecord& s = *AsStimulation_Stim(sequence);
  FillDefaultStimulation_PgfPool(&s, StrRef::FromC(name));
  s.sampleInterval = interval;
  s.actualAdcChannels = inputs;
  s.dataStartSegment = 0;
  s.checkPassed = true;
  for (int32_t a = 0; a < inputs; ++a) {
    StimChannelRecord& c = *AsChannel_Stim(Create_Tree(PgfPoolTree_PgfBase, sequence));
    FillDefaultChannel_PgfPool(&c);
    c.linkedChannel = 1;
    c.dacChannel = 0;
    c.stimOutputKind = a == 0 ? static_cast<uint8_t>(StimOutputKind::Analog) : uint8_t{0};
    c.adcChannel = static_cast<int16_t>(a);
    c.zeroSegment = 0;
    c.compression = 1;
    c.storeTrace = true;
  }
  // Segments hang under the first channel: {0.01, 0.1} gives a 10 ms and a 100 ms segment at 0 V.
  for (const double d : segments) {
    StimSegmentRecord& g = *AsSegment_Stim(Create_Tree(PgfPoolTree_PgfBase, Child_Stim(sequence, 1)));
    FillDefaultStimSegment_PgfPool(&s, &g);
    g.voltage = 0.0;
    g.duration = d;
  }
  return sequence;
}

bool RunSeries_AcqBenchDesk(TreeNode sequence, double& now, double step, bool simulated) {
  char label[32] = "";
  // Uses the desk's clock when simulating or with no interface open, else the emulator's.
  InstallClock_StimRun(simulated || !isOpen ? opening.clock : EmulatedClock);
  if (!StartSeries_StimRun(sequence, label, simulated)) return false;
  // Polls until the series reports its end, up to 1e8 polls, and answers true even if that cap
  // stops it. With a step of 0.001 s the cap allows 1e5 s of virtual time.
  for (int64_t poll = 0; poll < 100000000; ++poll) {
    now += step;
    if (!simulated) AdvanceClock_EmuClock(static_cast<int64_t>(step * 1e9));
    if (!PollSeries_StimRun(false)) break;
  }
  return true;
}

bool OpenInterface_AcqBenchDesk(AcqBenchInterface kind, const BenchScratch& folder, std::string& error) {
  // The emulator and the JVT modules are reset so each open starts fresh.
  Reset_JvtEmu();
  InitModule_JVTBase();
  InitModule_JVT();
  InterfaceType type = InterfaceType::Jvt23;
  if (kind == AcqBenchInterface::Jvt23) {
    SetFramework_JvtBinding(&Framework_JvtEmu());
    SetNumberedInputs_JvtEmu(AddDevice_JvtEmu(JvtEmuFamily::Jvt23, 0, 1), true);
    SetMode_EmuClock(EmuClockMode::Stepped, 20000);
  } else {
    if (!MountUnit(folder)) {
      error = "no unit folder";
      return false;
    }
    type = InterfaceType::Kyv44;
    SetMode_EmuClock(EmuClockMode::Stepped, 2000);
  }
  // Marked open before the driver starts, so the close undoes the emulator setup even when the
  // start fails.
  opened = kind;
  isOpen = true;
  // The FIFO the program's start asks for: room for the longest stimulus of
  // every stimulated trace.
  SetFIFOLength_JVT(State_StimBase.maxStimPoints * State_StimBase.maxStimTraces);
  if (!InitInterface_JVT(static_cast<int32_t>(type))) {
    error = std::string(StrRef(ErrorText_JVTBase).view());
    return false;
  }
  // From now on the series moves the clock, and the driver's calls a little:
  // the outputs' reset at the series' end waits for its samples. The KYV44
  // driver's polling thread waits in real time, and briefly, as the
  // program's is woken at a stop.
  SetMode_EmuClock(EmuClockMode::Stepped, 20000);
  if (kind == AcqBenchInterface::Kyv44) {
    InstallSystemDelay_Kyv44([](double) { std::this_thread::sleep_for(std::chrono::milliseconds(2)); });
  }
  for (int32_t a = 0; a < NumberAdcChannels_JVTBase; ++a) {
    AdcUnitsPerVolt_JVTBase[a] = 1.0;
    IO_Digitizer.ad[a].scale = 1.0;
  }
  return true;
}

void CloseInterface_AcqBenchDesk() {
  // Only an open interface is closed, so a second call does nothing.
  if (!isOpen) return;
  isOpen = false;
  SetMode_EmuClock(EmuClockMode::Stepped, 20000);
  Shutdown_JVT();
  InstallFifoProcs_ADTimerTask({});
  SetFramework_JvtBinding(nullptr);
  // Only a KYV44 installed the delay, the transfer table and the discovered unit, so only then are
  // they taken down.
  if (opened == AcqBenchInterface::Kyv44) {
    InstallSystemDelay_Kyv44(nullptr);
    InstallTransfer_Kyv44File(nullptr);
    ResetDiscovery_Kyv44();
    Reset_Kyv44UnitEmu();
  }
  Reset_JvtEmu();
  SetBoardType_JVT(static_cast<int32_t>(InterfaceType::None));
  // Puts back the channel counts and scaling Open_AcqBenchDesk set from `opening`.
  NumberAdcChannels_JVTBase = opening.inputs;
  NumberDacChannels_JVTBase = 4;
  for (int32_t a = 0; a < opening.inputs; ++a) AdcUnitsPerVolt_JVTBase[a] = opening.adcUnitsPerVolt;
}
