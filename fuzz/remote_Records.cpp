// Feeds arbitrary text to the commands that read partner-made structures: a
// binhex block that becomes a stimulus pool record ("SetSeqBlock " on the
// default pool, and the block reader alone at each level), and target texts
// of the data tree ("GetChildren ", "GetLabel ", "SetLabel ", "GetComment ",
// "SetComment "), the imaging partner's sequence and camera commands, and
// the solution markers ("SetMarkerSolutionIndex ", "SetMarkerSolutionValue ")
// on a read-only file. Every line must end in a reply or an error reply (only
// an accepted range or version has none); a record refused must leave the pool's record as
// it was, and a refused marker every solution.
#include "amplifier/ProbeSelector.h"
#include "remote/BatchComm.h"
#include "remote/QBComm.h"
#include "remote/QBCommProcs.h"
#include "stimulus/PgfPool.h"
#include "settings/Setup.h"
#include "stimulus/Stim.h"
#include "tree/DataFile.h"
#include "tree/PulsedFile.h"
#include "tree/RunState.h"
#include "tree/TreeTools.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool Prepare() {
  InitModules_QBComm();
  InitModule_Stim();
  if (!GenDefPool_PgfPool()) return false;
  InitModule_PulsedFile();
  InitModule_DataFile();
  TreeHandle& h = State_StimBase.handle;
  if (!CreateTrees_TreeTools(h)) return false;
  TreeNode group = Get_Tree(h.pulsedRoot, 1);
  TreeNode series = nullptr, sweep = nullptr, trace = nullptr;
  if (!AddSeries_TreeTools(h.pulsedTree, group, series, 0) || !AddSweep_TreeTools(h.pulsedTree, series, sweep, 0) ||
      !AddTrace_TreeTools(h.pulsedTree, sweep, trace, 0)) {
    return false;
  }
  // The commands read the tree only; no sample is loaded.
  h.dataFile.open = true;
  WriteToTermIO_BatchComm = false;
  return true;
}

void Check(const std::string& line, bool mayBeSilent = false) {
  if (!StartLine_BatchComm(line)) return;
  Process_QBCommands();
  const bool failed = Error_BatchComm != kNoError_BatchComm;
  FinishLine_BatchComm();
  if ((OutputString_BatchComm.empty() && !(mayBeSilent && !failed)) || OutputString_BatchComm.size() >= static_cast<size_t>(kLineSize_BatchComm) ||
      (failed && OutputString_BatchComm.rfind("error_", 0) != 0)) {
    __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = Prepare();
  if (!ready || size == 0 || size > 1 << 14) return 0;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 5) {
    case 0: {
      TreeNode segment = Get_Tree(Get_Tree(Get_Tree(PgfPoolRoot_PgfBase, 1), 1), 1);
      std::vector<uint8_t> before(static_cast<const uint8_t*>(segment),
                                  static_cast<const uint8_t*>(segment) + RamSizes_Stim[3]);
      Check("SetSeqBlock 1,1,1,3 1," + std::to_string(text.size()) + "," + text);
      if (Error_BatchComm != kNoError_BatchComm && std::memcmp(before.data(), segment, before.size()) != 0)
        __builtin_trap();
      break;
    }
    case 1: {
      std::vector<uint8_t> record;
      for (int32_t level = 1; level <= 3; ++level)
        RecordFromBlock_QBCommProcs(text, level, (data[0] & 4) != 0, record);
      break;
    }
    case 2:
      for (const char* command : {"GetChildren ", "GetLabel ", "GetComment ", "GetSeqBlock "}) Check(command + text);
      for (const char* command : {"ImagingGetParams ", "ImagingPrimeSeq ", "ImagingSetSeqROI ",
                                  "ImagingSetOverlapReadout ", "ImagingUpdateBinningModes "}) {
        Check(command + text);
      }
      for (const char* command : {"ImagingSetRange ", "Reply_ImagingGetVersion "}) Check(command + text, true);
      break;
    case 3:
      for (const char* command : {"SetLabel ", "SetComment "}) Check(command + text);
      break;
    default: {
      // The file takes no marker: no solution may change.
      State_StimBase.handle.writable = false;
      State_ProbeSelector.activeSelectors = (data[0] & 8) != 0 ? 4 : 0;
      const ProbeSelectorState probes = State_ProbeSelector;
      int32_t sols[16] = {};
      std::memcpy(sols, Settings_Setup.IntSols, 32);
      std::memcpy(sols + 8, Settings_Setup.ExtSols, 32);
      for (const char* command : {"SetMarkerSolutionIndex ", "SetMarkerSolutionValue "}) Check(command + text);
      const ProbeSelectorState& now = State_ProbeSelector;
      const bool same = std::memcmp(probes.intSolIndex, now.intSolIndex, sizeof now.intSolIndex) == 0 &&
                        std::memcmp(probes.extSolIndex, now.extSolIndex, sizeof now.extSolIndex) == 0 &&
                        std::memcmp(probes.intSolValue, now.intSolValue, sizeof now.intSolValue) == 0 &&
                        std::memcmp(probes.extSolValue, now.extSolValue, sizeof now.extSolValue) == 0 &&
                        std::memcmp(probes.intSolName, now.intSolName, sizeof now.intSolName) == 0 &&
                        std::memcmp(probes.extSolName, now.extSolName, sizeof now.extSolName) == 0 &&
                        std::memcmp(sols, Settings_Setup.IntSols, 32) == 0 &&
                        std::memcmp(sols + 8, Settings_Setup.ExtSols, 32) == 0;
      if (!same) __builtin_trap();
      break;
    }
  }
  return 0;
}
