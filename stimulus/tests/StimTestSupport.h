// A stimulus pool built in memory for the tests: sequences, channels and
// segments appended with their defaults, the pool parameters at hand.
#pragma once

#include "stimulus/Stim.h"

#include <string>

struct TestPool_Stim {
  TestPool_Stim();
  ~TestPool_Stim();
  TestPool_Stim(const TestPool_Stim&) = delete;
  TestPool_Stim& operator=(const TestPool_Stim&) = delete;

  // A sequence with the given sample interval and sweeps, no channels.
  StimulationRecord& AddSequence(const std::string& name, double interval = 1e-4, int32_t sweeps = 1);
  StimChannelRecord& AddChannel(TreeNode sequence);
  StimSegmentRecord& AddSegment(TreeNode channel, double voltage, double duration,
                                SegmentClass kind = SegmentClass::Constant);

  TreeNode Sequence(int32_t i) const { return Child_Stim(PgfPoolRoot_PgfBase, i); }
  TreeNode Channel(int32_t sequence, int32_t i) const { return Child_Stim(Sequence(sequence), i); }
  TreeNode Segment(int32_t sequence, int32_t channel, int32_t i) const {
    return Child_Stim(Channel(sequence, channel), i);
  }
  StimSegmentRecord& AsSegment(int32_t sequence, int32_t channel, int32_t i) const {
    return *AsSegment_Stim(Segment(sequence, channel, i));
  }
  StimRootRecord& Root() const { return *AsRoot_Stim(PgfPoolRoot_PgfBase); }
};

// A fresh temporary folder for one test; removed with the object.
struct TempFolder_Stim {
  TempFolder_Stim();
  ~TempFolder_Stim();
  std::string Path(const std::string& name) const { return folder + "/" + name; }
  std::string folder;
};

// Runs stimulus/tests/<script> with the arguments; what it printed.
std::string RunPython_StimTest(const std::string& script, const std::string& arguments);
