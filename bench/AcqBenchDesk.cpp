#include "AcqBenchDesk.h"

#include "BenchDesk.h"

#include "acquisition/StimRun.h"
#include "interface/Digitizer.h"
#include "interface/JVT.h"
#include "interface/JVTBase.h"
#include "settings/Setup.h"
#include "stimulus/PgfPool.h"
#include "stimulus/Stim.h"
#include "stimulus/StimFile.h"
#include "stimulus/StimGen.h"
#include "tree/DataFile.h"
#include "tree/PulsedFile.h"
#include "tree/RunState.h"
#include "tree/TreeHooks.h"
#include "tree/TreeTools.h"

#include <string>

std::string Open_AcqBenchDesk(const AcqBenchDesk& desk, std::vector<uint64_t>& scratch,
                              const BenchScratch& folder) {
  UiHooks_Tree hooks{};
  hooks.writeLine = [](StrRef) {};
  hooks.writeAlertLine = [](StrRef) {};
  hooks.okAlert = [](StrRef) {};
  InstallUiHooks_TreeHooks(hooks);
  InitModule_PulsedFile();
  InitModule_DataFile();
  InitModule_StimFile();
  InitModule_StimGen();
  RegisterTreeCodec_TreeTools(TreeKind_TreeTools::Stimulus,
                              {Levels_Stim, RamSizes_Stim, FileSizes_StimFile, FileToRam_StimFile, RamToFile_StimFile,
                               RecordInit_StimFile, [](TreeNode root) { FillDefaultRoot_PgfPool(AsRoot_Stim(root)); }});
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
  PgfPoolTree_PgfBase = DefineTree_PgfPool(StrRef::FromC(pool.c_str()));
  PgfPoolRoot_PgfBase = Create_Tree(PgfPoolTree_PgfBase, nullptr);
  FillDefaultRoot_PgfPool(AsRoot_Stim(PgfPoolRoot_PgfBase));
  CreateTrees_TreeTools(State_StimBase.handle);
  InstallClock_StimRun(desk.clock);
  const std::string path = NewDataFile_BenchDesk(folder, "bench.dat");
  State_StimBase.handle.dataFileKind = DataFileKind::Dat1;
  return path;
}

void Close_AcqBenchDesk() { Close_DataFile(); }

TreeNode Sequence_AcqBenchDesk(const char* name, int32_t inputs, double interval,
                               const std::vector<double>& segments) {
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
  for (const double d : segments) {
    StimSegmentRecord& g = *AsSegment_Stim(Create_Tree(PgfPoolTree_PgfBase, Child_Stim(sequence, 1)));
    FillDefaultStimSegment_PgfPool(&s, &g);
    g.voltage = 0.0;
    g.duration = d;
  }
  return sequence;
}

bool RunSeries_AcqBenchDesk(TreeNode sequence, double& now, double step) {
  char label[32] = "";
  if (!StartSeries_StimRun(sequence, label, true)) return false;
  for (int64_t poll = 0; poll < 100000000; ++poll) {
    now += step;
    if (!PollSeries_StimRun(false)) break;
  }
  return true;
}
