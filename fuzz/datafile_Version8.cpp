// Version-8 data sets over arbitrary bytes: the first two bytes give the
// length of the stimulus-tree part, the rest is the pulsed tree. Both are
// loaded with the version-8 codecs, the sweep decoders run over every
// stimulation, and the pair is converted into the current trees.
#include "datafile/Convert8to9.h"
#include "datafile/FileIOHooks.h"
#include "datafile/StimDecodeV8.h"
#include "datafile/StimTreeMin.h"
#include "tree/PulsedFile.h"
#include "tree/TreeFiles.h"
#include "tree/TreeHooks.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <unistd.h>

using namespace StimMin;

namespace {

// Installs hooks that answer every tree and file prompt without a user, then initializes the
// old-version and current tree modules; the entry point calls it once per process through a
// static.
void Quiet() {
  UiHooks_Tree tree{};
  tree.writeLine = [](StrRef) {};
  tree.writeAlertLine = [](StrRef) {};
  tree.yesNo = [](StrRef, bool) { return true; };
  tree.okAlert = [](StrRef) {};
  InstallUiHooks_TreeHooks(tree);
  UiHooks_FileIO ui{};
  ui.okAlert = [](StrRef) {};
  // Every choice question gets its second option, whatever default is passed.
  ui.choice = [](StrRef, StrRef, StrRef, StrRef, int32_t) { return 2; };
  ui.ioErrorAlert = [](StrRef) {};
  ui.beep = [] {};
  ui.write = [](StrRef, bool) {};
  ui.writeAlertLine = [](StrRef) {};
  InstallUiHooks_FileIO(ui);
  InitOldModules_Convert8to9();
  InitModule_StimTreeMin();
  InitModule_PulsedFile();
}

// Writes the bytes as the whole file, truncating the previous run's file; an empty part gives an
// empty file, and a file that cannot be opened is skipped without notice.
void Save(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return;
  if (size > 0) std::fwrite(data, 1, size, f);
  std::fclose(f);
}

// Loads the stimulus part alone with the version-8 tree definition; the sweep decoders run only
// when the load returns 0 and yields a root.
void Decode(const std::string& pgf) {
  Tree tree = DefineStimTreeV8_Convert8to9();
  int32_t levels = 0;
  int32_t sizes[MaxLevels_Tree] = {};
  TreeNode root = nullptr;
  if (Load_TreeFiles(StrRef(pgf), nullptr, tree, levels, sizes, root) == 0 && root != nullptr) {
    PulsedSeriesV8 series{};
    for (int32_t s = 1; s <= Entries_Tree(root); ++s) {
      TreeNode stim = Get_Tree(root, s);
      GetAdcChannels_StimDecodeV8(AsStimulationV8(stim));
      DataDelay_StimDecodeV8(2, stim);
      SweepHolding_StimDecodeV8(&series, 3, stim);
      // k runs from 0 to one past the last segment, so the segment decoders also get indices just
      // outside the stimulation's entries.
      for (int32_t k = 0; k <= Entries_Tree(stim) + 1; ++k) {
        int32_t first = 0;
        int32_t points = 0;
        SegmentPoints_StimDecodeV8(1, stim, k, first, points);
        SegmentVoltage_StimDecodeV8(&series, 2, stim, Get_Tree(stim, k));
      }
    }
  }
  Shutdown_Tree(tree);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The process id keeps parallel fuzzing processes apart; every run of one process reuses the
  // same two paths.
  static const std::string base = "/tmp/qb-fuzz-v8-" + std::to_string(getpid());
  static const bool ready = (Quiet(), true);
  (void)ready;
  if (size < 2) return 0;
  // The first two bytes form a little-endian length capped by what remains: bytes 0x10 0x01 give
  // 272, and with 100 input bytes that is capped to 98, so the pulsed file is empty.
  const size_t split = std::min<size_t>(size - 2, data[0] | (size_t{data[1]} << 8));
  const std::string pgf = base + ".pgf";
  const std::string pul = base + ".pul";
  Save(pgf, data + 2, split);
  Save(pul, data + 2 + split, size - 2 - split);
  Decode(pgf);
  Tree stim = nullptr;
  Tree pulsed = nullptr;
  TreeNode stimRoot = nullptr;
  TreeNode pulsedRoot = nullptr;
  // The same two files are converted together into current trees, a separate road from Decode's
  // load.
  PulAndPgf_Convert8to9(StrRef(pgf), StrRef(pul), stim, stimRoot, pulsed, pulsedRoot, false);
  Shutdown_Tree(stim);
  Shutdown_Tree(pulsed);
  std::remove(pgf.c_str());
  std::remove(pul.c_str());
  return 0;
}
