/*
 * Tests the Kyv3200_ and Kyv21_ wrapper calls that go through the bound JvtFramework table. It
 * covers the -3 answer for a missing framework, FIFO sizes in whole blocks, the choice between a
 * single scan and a buffered start, refused channel counts, and device information. InstallSpy
 * binds a copy of the emulator's table: selected entry points record their arguments, others are
 * replaced with no-op successes, and the counters are reset. The spy stays bound until the next
 * SetFramework_JvtBinding.
 */
#include "JvtFixture.h"

namespace jvttest {
namespace {

using BindingTest = JvtTest;

JvtFramework spy;
int32_t lastFifoBytes = 0;
int32_t lastScanCount = -1;
int32_t startCalls = 0;

int32_t SpyGlobalConfig(const JvtGlobalConfig* config) {
  // The spy keeps the byte count passed to global configuration so the FIFO test can check how it
  // was rounded.
  lastFifoBytes = config->fifoBytes;
  return 0;
}

int32_t SpySingleScan(void*, int32_t count, JvtScanChannel*) {
  lastScanCount = count;
  return 0;
}

int32_t SpyStart(void*, const JvtStartInfo*) {
  ++startCalls;
  return 0;
}

// These always succeed and do nothing, so a buffered start runs to the end without real transfers.
int32_t Ok0(void*) { return 0; }
int32_t Ok1(void*, int32_t, const JvtChannelInfo*) { return 0; }
int32_t Ok2(void*, int32_t, JvtChannelData*) { return 0; }

void InstallSpy() {
  spy = Framework_JvtEmu();
  spy.JVT_GlobalConfig = SpyGlobalConfig;
  spy.JVT_SingleScan = SpySingleScan;
  spy.JVT_Start = SpyStart;
  spy.JVT_ResetChannels = Ok0;
  spy.JVT_SetChannels = Ok1;
  spy.JVT_UpdateChannels = Ok0;
  spy.JVT_ReadWriteFIFO = Ok2;
  SetFramework_JvtBinding(&spy);
  lastScanCount = -1;
  startCalls = 0;
}

TEST_F(BindingTest, AbsentFrameworkAnswersMinusThree) {
  SetFramework_JvtBinding(nullptr);
  EXPECT_EQ(Kyv3200_LoadLibrary(), -3);
  EXPECT_EQ(Kyv21_GetStructureSize(), -3);
  void* handle = nullptr;
  EXPECT_EQ(Kyv3200_OpenDevice(handle, 0), -3);
  JvtFramework partial = Framework_JvtEmu();
  // A framework with a single missing entry point is also answered with -3.
  partial.JVT_InitDevice = nullptr;
  SetFramework_JvtBinding(&partial);
  EXPECT_EQ(Kyv3200_LoadLibrary(), -3);
  SetFramework_JvtBinding(&Framework_JvtEmu());
  EXPECT_EQ(Kyv3200_LoadLibrary(), 0);
}

TEST_F(BindingTest, FifoSizeInWholeBlocks) {
  InstallSpy();
  // 1 and 1024 samples both take one 4096-byte block; 1025 needs two blocks (8192 bytes); 0x100000
  // gives 0x400000.
  const int32_t cases[][2] = {{1, 4096}, {1024, 4096}, {1025, 8192}, {0x100000, 0x400000}};
  for (const auto& c : cases) {
    EXPECT_EQ(Kyv3200_SetFifoSize(c[0]), 0);
    EXPECT_EQ(lastFifoBytes, c[1]) << c[0];
  }
}

// One row describes a start request and the expected outcome: the flag written back and the number
// of channels scanned.
struct ScanCase {
  const char* what;
  bool trigger;
  bool complete;
  int32_t outputs;
  int32_t inputs;
  int32_t samples;
  int16_t firstOutput;
  int16_t firstInput;
  bool lastBufferEmpty;
  int32_t expectedFlag;
  int32_t expectedScan;  // channels scanned, -1 none
};

TEST_F(BindingTest, SingleScanOrBufferedStart) {
  // A single scan is used, with the flag set to 1, only without a trigger and with a complete
  // stimulus. An external trigger, an incomplete stimulus, 16 channels or 1025 samples each force
  // a buffered start. With first output 8, two samples force a buffered start but one sample still
  // scans. A channel whose buffer is null is left out, so 4 channels scan as 3.
  const ScanCase cases[] = {
      {"plain", false, true, 1, 1, 10, 0, 0, false, 1, 2},
      {"trigger", true, true, 1, 1, 10, 0, 0, false, 0, -1},
      {"incomplete", false, false, 1, 1, 10, 0, 0, false, 0, -1},
      {"16 channels", false, true, 4, 12, 1, 0, 0, false, 0, -1},
      {"fast port, 2 samples", false, true, 1, 1, 2, 8, 0, false, 0, -1},
      {"fast port, 1 sample", false, true, 1, 1, 1, 8, 0, false, 1, 2},
      {"fast input, 2 samples", false, true, 1, 1, 2, 0, 26, false, 0, -1},
      {"too long", false, true, 1, 1, 1025, 0, 0, false, 0, -1},
      {"empty last buffer", false, true, 1, 3, 10, 0, 0, true, 1, 3},
  };
  for (const ScanCase& c : cases) {
    SCOPED_TRACE(c.what);
    InstallSpy();
    int16_t outputs[15] = {};
    int16_t inputs[15] = {};
    int16_t slots[15] = {};
    outputs[0] = c.firstOutput;
    inputs[0] = c.firstInput;
    for (int32_t i = 1; i < 15; ++i) inputs[i] = static_cast<int16_t>(i);
    std::vector<int16_t> data(2048);
    int16_t* buffers[32] = {};
    for (int32_t i = 0; i < c.outputs + c.inputs; ++i) buffers[i] = data.data();
    if (c.lastBufferEmpty) buffers[c.outputs + c.inputs - 1] = nullptr;
    Kyv3200StartRequest r;
    r.outputs = c.outputs;
    r.inputs = c.inputs;
    r.outputSamples = c.samples;
    r.inputSamples = c.samples;
    r.externalTrigger = c.trigger;
    r.preload = true;
    r.stimulusComplete = c.complete;
    r.outputChannels = outputs;
    r.inputChannels = inputs;
    r.outputSlots = slots;
    r.inputSlots = slots;
    r.interval = 5e-6;
    r.inputTicks = 1;
    r.outputTicks = 1;
    r.buffers = buffers;
    int32_t flag = 1;
    EXPECT_EQ(Kyv3200_StartStimAndSample(nullptr, r, flag), 0);
    EXPECT_EQ(flag, c.expectedFlag);
    EXPECT_EQ(lastScanCount, c.expectedScan);
    // Each request takes exactly one path: either a single scan or one call to Start.
    EXPECT_EQ(startCalls, c.expectedScan < 0 ? 1 : 0);
  }
}

TEST_F(BindingTest, StartBeyondTheTablesIsRefused) {
  InstallSpy();
  int16_t channels[40] = {};
  int16_t* buffers[64] = {};
  Kyv3200StartRequest r;
  // 16 outputs and, below, 33 inputs exceed the channel tables, so the start is refused before
  // Start is called. Reading 33 channels and appending 16 are refused the same way.
  r.outputs = 16;
  r.outputChannels = channels;
  r.inputChannels = channels;
  r.outputSlots = channels;
  r.inputSlots = channels;
  r.buffers = buffers;
  int32_t flag = 0;
  EXPECT_EQ(Kyv3200_StartStimAndSample(nullptr, r, flag), kJvtInvalidArgument);
  r.outputs = 0;
  r.inputs = 33;
  EXPECT_EQ(Kyv3200_StartStimAndSample(nullptr, r, flag), kJvtInvalidArgument);
  EXPECT_EQ(startCalls, 0);
  EXPECT_EQ(Kyv3200_ReadStimAndSample(nullptr, 33, 1, false, buffers), kJvtInvalidArgument);
  EXPECT_EQ(Kyv3200_AppendToFIFO(nullptr, 16, 1, false, buffers), kJvtInvalidArgument);
}

TEST_F(BindingTest, DeviceInfoCountsUnitsByEightInputs) {
  // A device with 2 racks reports 16 inputs, 8 outputs, 2 units and a FIFO of 0x100000.
  AddDevice_JvtEmu(JvtEmuFamily::Kyv3200, 0, 2);
  void* handle = nullptr;
  ASSERT_EQ(Kyv3200_OpenDevice(handle, 0), 0);
  uint32_t s1 = 0;
  uint32_t s2 = 0;
  ASSERT_EQ(Kyv3200_Initialize(handle, 0, s1, s2), 0);
  int32_t fifo = 0, outputs = 0, inputs = 0, units = 0;
  ASSERT_EQ(Kyv3200_GetInfo(handle, fifo, outputs, inputs, units), 0);
  EXPECT_EQ(inputs, 16);
  EXPECT_EQ(outputs, 8);
  EXPECT_EQ(units, 2);
  EXPECT_EQ(fifo, 0x100000);
  // Reading two channels reads only the two digital ports.
  const int16_t ports[2] = {26, 27};
  double volts[1] = {-1.0};
  uint16_t digital[2] = {1, 1};
  EXPECT_EQ(Kyv3200_ReadAll(handle, 2, ports, volts, digital), 0);
  EXPECT_EQ(volts[0], -1.0);
  EXPECT_EQ(Kyv3200_CloseDevice(handle), 0);
}

}  // namespace
}  // namespace jvttest
