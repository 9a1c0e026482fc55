/*
 * Builds and tears down the fixture shared by the data file tests. SetUp first resets the notebook
 * capture, the file fault plan, the data file modules with their hooks, and the settings and run
 * state they read. It then creates the trees and a fresh Exp1.dat with a DAT1 header in a scratch
 * folder. NewTrace puts samples in a block of the sample heap and marks them loaded but not
 * stored, so each test decides when to store. TearDown releases the temp file, the trace blocks,
 * the data file and the trees, in that order.
 */
#include "tree/tests/DataFileTestSupport.h"

#include "base/Buffer.h"
#include "platform/FileSys.h"
#include "settings/Setup.h"
#include "tree/DataFile.h"
#include "tree/DataFileTrace.h"
#include "tree/DataTempFile.h"
#include "tree/PulsedFile.h"
#include "tree/TreeTools.h"

#include <cstring>

namespace {
// Looked up every time: a dialog test's tear-down shuts the buffer module
// down, which frees every heap, this one included.
BufferHandle SampleHeap() {
  BufferHandle heap = Lookup_Buffer("/DataFileTestHeap");
  return heap != nullptr ? heap : Create_Buffer("/DataFileTestHeap", BufferOrganization::Heap);
}
}  // namespace

std::vector<float> Ramp_DataFileTest(int32_t n, double step, double start) {
  std::vector<float> v(n);
  // Computed in double and rounded once to float; e.g. n = 3, step 0.5, start -1 gives -1, -0.5,
  // 0.
  for (int32_t i = 0; i < n; ++i) v[i] = static_cast<float>(start + step * i);
  return v;
}

void DataSetTest::SetUp() {
  notebook = std::make_unique<NotebookCapture_TreeTest>();
  ClearFaultPlan_FileSys();
  InitModule_PulsedFile();
  InitModule_DataFile();
  InstallHooks_DataFile(Hooks_DataFile{});
  InstallHooks_DataFileTrace(Hooks_DataFileTrace{});
  Settings_Setup.MaxFileBytes = 0;
  Settings_Setup.FileFlush = 0;
  Settings_Setup.SubtractLeak = false;
  Settings_Setup.SubtractZero = false;
  Settings_Setup.SubRefSeries = false;
  Settings_Setup.SubTBuffers = false;
  for (double& b : Settings_Setup.DigBandwidth) b = 0.0;
  Settings_Setup.TempPath[0] = '\0';
  State_StimBase.glp = false;
  State_StimBase.maxSamplePoints = 1000000;
  State_StimBase.dataBufferHeap = SampleHeap();
  // 8,000,000 bytes, enough for the largest loads here; tests of the scratch limits shrink it.
  SetScratchBytes(8 * 1000000);
  ASSERT_TRUE(CreateTrees_TreeTools(h()));
  // NewSeries adds its series under this first child of the pulsed root.
  group = Get_Tree(h().pulsedRoot, 1);
  dir = ScratchDir_TreeTest();
  datPath = dir + "Exp1.dat";
  // Opened last, because its write-position reset walks the trees just created.
  OpenNewDataFile();
}

void DataSetTest::TearDown() {
  ClearFaultPlan_FileSys();
  // The temp file and the trace blocks go before the data file is closed and the trees are
  // deleted.
  CloseAndDelete_DataTempFile();
  DeallocateRoot_DataFile(h().pulsedRoot);
  Close_DataFile();
  Shutdown_DataFile();
  DeleteTrees_TreeTools(h());
  // The run state's pointer is cleared before the vector that owns the memory goes with the
  // fixture.
  State_StimBase.scratchVector = nullptr;
  State_StimBase.scratchBytes = 0;
  notebook.reset();
  RemoveScratch_TreeTest(dir);
}

void DataSetTest::SetScratchBytes(int32_t bytes) {
  // Rounded up to whole 8-byte words, so 1000 bytes gives 125 words and 1001 gives 126;
  // scratchBytes keeps the exact size, and the uint64 storage keeps the vector 8-byte aligned.
  scratch.assign((bytes + 7) / 8, 0);
  State_StimBase.scratchVector = scratch.data();
  State_StimBase.scratchBytes = bytes;
}

void DataSetTest::OpenNewDataFile() {
  Close_DataFile();
  std::strncpy(h().dataFileName, datPath.c_str(), sizeof h().dataFileName - 1);
  ASSERT_TRUE(Open_IOBytes(h().dataFileName, nullptr, 27, h().dataFile));
  BundleHeader header{};
  ASSERT_TRUE(WriteHeader_DataFile(header, h().dataFile, true, false));
  h().writable = true;
  h().dataFileKind = DataFileKind::Dat1;
  // With only a header in the file, this puts the write position at 256, where the first stored
  // trace lands.
  ResetCurrWritePos_DataFile();
}

bool DataSetTest::OpenDataFile(const std::string& path, bool writable) {
  Close_DataFile();
  std::strncpy(h().dataFileName, path.c_str(), sizeof h().dataFileName - 1);
  if (!Open_IOBytes(h().dataFileName, nullptr, writable ? 39 : 1, h().dataFile)) return false;
  BundleHeader header{};
  // Reading for writing is stricter, e.g. on item counts and GLP checksums, so a file that opens
  // read-only may still fail here.
  if (!ReadHeader_DataFile(header, h().dataFile, writable, true)) return false;
  h().writable = writable;
  h().dataFileKind = GetFileKind_DataFile(header.signature);
  ResetCurrWritePos_DataFile();
  return true;
}

TreeNode DataSetTest::NewSeries() {
  TreeNode s = nullptr;
  EXPECT_TRUE(AddSeries_TreeTools(h().pulsedTree, group, s, 0));
  return s;
}

TreeNode DataSetTest::NewSweep(TreeNode series) {
  TreeNode w = nullptr;
  EXPECT_TRUE(AddSweep_TreeTools(h().pulsedTree, series, w, 0));
  return w;
}

TreeNode DataSetTest::NewTrace(TreeNode sweep, const std::vector<float>& samples, uint8_t format, double factor,
                               double integerOffset) {
  TreeNode node = nullptr;
  EXPECT_TRUE(AddTrace_TreeTools(h().pulsedTree, sweep, node, 0));
  auto& t = *static_cast<PulsedTrace*>(node);
  t.dataFormat = format;
  t.dataFactor = factor;
  t.integerOffset = integerOffset;
  // The scale factor equals the data factor with no offset.
  t.scaleFactor = factor;
  t.scaleOffset = 0.0;
  t.xInterval = 1e-4;
  t.dataPoints = static_cast<int32_t>(samples.size());
  const int32_t bytes = static_cast<int32_t>(samples.size() * sizeof(float));
  void* block = nullptr;
  // The samples live in a block of the fixture's heap, so the data file functions can free or
  // replace it like any loaded trace's block.
  Allocate_Buffer(State_StimBase.dataBufferHeap, bytes, block);
  EXPECT_NE(block, nullptr);
  std::memcpy(block, samples.data(), bytes);
  t.samples = static_cast<float*>(block);
  t.sampleBuffer = State_StimBase.dataBufferHeap;
  t.blockBytes = bytes;
  // loadedPoints equals dataPoints, but no dataOffset is set: the trace counts as loaded, not
  // stored.
  t.loadedPoints = static_cast<int32_t>(samples.size());
  return node;
}

std::vector<float> DataSetTest::Loaded(TreeNode trace) const {
  const auto& t = *static_cast<const PulsedTrace*>(trace);
  // A trace whose block was freed gives an empty vector instead of reading through a null pointer.
  if (t.samples == nullptr) return {};
  return std::vector<float>(t.samples, t.samples + t.loadedPoints);
}
