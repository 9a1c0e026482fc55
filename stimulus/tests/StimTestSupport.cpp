/*
 * Builds a stimulus pool tree in memory for the tests, and supplies a self-removing temporary
 * folder and a way to run the test folder's Python scripts. TestPool_Stim replaces the global pool
 * tree and root with a fresh one and drops it again on destruction. Its Add methods append a child
 * record below a given node, fill it with the program's defaults and override a few fields. A
 * channel needs an existing sequence, and a segment needs a channel whose parent is a sequence.
 */
#include "stimulus/tests/StimTestSupport.h"

#include "platform/tests/RunCommand.h"
#include "stimulus/StimFile.h"
#include "stimulus/PgfPool.h"

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

// Shuts down any pool left by earlier code before reassigning the global tree and root, so each
// instance starts with only a default root.
TestPool_Stim::TestPool_Stim() {
  InitModule_StimFile();
  Shutdown_PgfPool();
  PgfPoolTree_PgfBase = DefineTree_PgfPool("PoolBuf.VX");
  PgfPoolRoot_PgfBase = Create_Tree(PgfPoolTree_PgfBase, nullptr);
  FillDefaultRoot_PgfPool(AsRoot_Stim(PgfPoolRoot_PgfBase));
}

TestPool_Stim::~TestPool_Stim() { Shutdown_PgfPool(); }

// Returns a reference into the tree node. Leaks are set to 0 over the default of 4.
StimulationRecord& TestPool_Stim::AddSequence(const std::string& name, double interval, int32_t sweeps) {
  TreeNode n = Create_Tree(PgfPoolTree_PgfBase, PgfPoolRoot_PgfBase);
  StimulationRecord& s = *AsStimulation_Stim(n);
  FillDefaultStimulation_PgfPool(&s, StrRef(name));
  s.sampleInterval = interval;
  s.numberSweeps = sweeps;
  s.numberLeaks = 0;
  return s;
}

StimChannelRecord& TestPool_Stim::AddChannel(TreeNode sequence) {
  TreeNode n = Create_Tree(PgfPoolTree_PgfBase, sequence);
  StimChannelRecord& c = *AsChannel_Stim(n);
  FillDefaultChannel_PgfPool(&c);
  // Zeroing the channels makes the records independent of Setup's HoldOut and CurrentIn.
  c.dacChannel = 0;
  c.adcChannel = 0;
  return c;
}

StimSegmentRecord& TestPool_Stim::AddSegment(TreeNode channel, double voltage, double duration, SegmentClass kind) {
  TreeNode n = Create_Tree(PgfPoolTree_PgfBase, channel);
  StimSegmentRecord& s = *AsSegment_Stim(n);
  // The defaults need the parent sequence, so the channel passed in must hang below one. Voltage
  // and duration are then overwritten.
  FillDefaultStimSegment_PgfPool(AsStimulation_Stim(GetParent_Tree(channel)), &s);
  s.voltage = voltage;
  s.duration = duration;
  s.segClass = static_cast<uint8_t>(kind);
  return s;
}

// mkdtemp rewrites the XXXXXX in place. On failure, folder stays empty and Path gives "/name".
TempFolder_Stim::TempFolder_Stim() {
  std::string pattern = (std::filesystem::temp_directory_path() / "stim_test_XXXXXX").string();
  if (mkdtemp(pattern.data()) != nullptr) folder = pattern;
}

TempFolder_Stim::~TempFolder_Stim() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  if (!folder.empty()) std::filesystem::remove_all(folder, ec);
}

// Uses a fixed interpreter path and the QB_SOURCE_DIR compile definition. The arguments are
// appended unquoted, so the shell splits them.
std::string RunPython_StimTest(const std::string& script, const std::string& arguments) {
  return RunCommand("/usr/bin/python3 " + std::string(QB_SOURCE_DIR) + "/stimulus/tests/" + script + " " + arguments);
}
