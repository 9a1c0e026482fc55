/*
 * Routes the program's interface calls to a table of framework entry points kept in an atomic
 * pointer. Each wrapper goes through Call, which answers -3 when no table or no entry is bound and
 * otherwise forwards its arguments and returns the framework's status. The Kyv3200_ functions fill
 * file-level record tables before each framework call. The start functions also store the output
 * and input channel order, and the buffered start stores the last input channel; later FIFO read,
 * append and read-available calls reuse these, so a start must come first. Because the tables are
 * shared, calls that use them must not overlap.
 */
#include "interface/JvtBinding.h"

#include <atomic>
#include <cstring>
#include <utility>

namespace {

// Stored with release and loaded with acquire, so a thread that sees the pointer also sees the
// table contents written before it was installed.
std::atomic<const JvtFramework*> framework{nullptr};

// The running acquisition's channel order, for later FIFO transfers.
int32_t outputSequence[kMaxOutputs_Kyv3200];
// Filled at each start and read back by Kyv3200_ReadStimAndSample and Kyv3200_AppendToFIFO, which
// name channels in the same order.
int32_t inputSequence[kMaxInputs_Kyv3200];
// Set only by BufferedStart, to the last input in the request; Kyv3200_GetFIFOReadAvailable
// queries this one channel.
int32_t lastInputChannel = 0;
// One record per possible channel, outputs and inputs together (15 + 32 = 47). Each table is
// zeroed before it is refilled.
constexpr int32_t kRecords = kMaxOutputs_Kyv3200 + kMaxInputs_Kyv3200;
JvtChannelData dataTable[kRecords];
JvtChannelInfo infoTable[kRecords];
JvtScanChannel scanTable[kRecords];

constexpr int32_t kFastOutputPort = kJvtFirstDigitalOutput;
constexpr int32_t kFastInputPort = kJvtFirstDigitalInput;
// The rack tick in seconds. Intervals are converted to tick counts with it, and slots to start
// delays.
constexpr double kRackTick = 5e-6;

// entry is a pointer to a function-pointer member of the table. Both the table and that member are
// checked for null before the call.
template <typename... P, typename... A>
int32_t Call(int32_t (*JvtFramework::*entry)(P...), A&&... args) {
  const JvtFramework* f = framework.load(std::memory_order_acquire);
  if (f == nullptr || f->*entry == nullptr) return kLibraryMissing_JvtBinding;
  return (f->*entry)(std::forward<A>(args)...);
}

}  // namespace

void SetFramework_JvtBinding(const JvtFramework* table) {
  framework.store(table, std::memory_order_release);
}

const JvtFramework* Framework_JvtBinding() {
  return framework.load(std::memory_order_acquire);
}

int32_t Kyv3200_LoadLibrary() {
  const JvtFramework* f = Framework_JvtBinding();
  // Only the JVT_InitDevice entry is checked; other entries may still be missing and answer -3
  // when called.
  return f != nullptr && f->JVT_InitDevice != nullptr ? 0 : kLibraryMissing_JvtBinding;
}

int32_t Kyv21_GetStructureSize() { return Call(&JvtFramework::JVT21_GetStructureSize); }
int32_t Kyv21_Open(void* d, int32_t n) { return Call(&JvtFramework::JVT21_Open, d, n); }
int32_t Kyv21_Initialize(void* d) { return Call(&JvtFramework::JVT21_Initialize, d); }
int32_t Kyv21_InitializeAcquisition(void* d) { return Call(&JvtFramework::JVT21_InitializeAcquisition, d); }
int32_t Kyv21_SetSequence(void* d, int32_t n, const uint16_t* w) { return Call(&JvtFramework::JVT21_SetSequence, d, n, w); }
int32_t Kyv21_SetSamplingInterval(void* d, int32_t t) { return Call(&JvtFramework::JVT21_SetSamplingInterval, d, t); }
int32_t Kyv21_Start(void* d, int32_t a, int32_t b, int32_t c, int32_t e) { return Call(&JvtFramework::JVT21_Start, d, a, b, c, e); }
int32_t Kyv21_WriteFIFO(void* d, int32_t n, const int16_t* s) { return Call(&JvtFramework::JVT21_WriteFIFO, d, n, s); }
int32_t Kyv21_ReadFIFO(void* d, int32_t n, int16_t* s) { return Call(&JvtFramework::JVT21_ReadFIFO, d, n, s); }
int32_t Kyv21_GetFIFOReadAvailable(void* d, int32_t* n) { return Call(&JvtFramework::JVT21_GetFIFOReadAvailable, d, n); }
int32_t Kyv21_GetFIFOOverflow(void* d, int32_t* f) { return Call(&JvtFramework::JVT21_GetFIFOOverflow, d, f); }
int32_t Kyv21_IsClipping(void* d, int32_t* f) { return Call(&JvtFramework::JVT21_IsClipping, d, f); }
int32_t Kyv21_Stop(void* d) { return Call(&JvtFramework::JVT21_Stop, d); }
int32_t Kyv21_Close(void* d) { return Call(&JvtFramework::JVT21_Close, d); }
int32_t Kyv21_GetStatusText(void* d, int32_t s, char* t, int32_t h) { return Call(&JvtFramework::JVT21_GetStatusText, d, s, t, h); }

int32_t Kyv23_GetStructureSize() { return Call(&JvtFramework::JVT23_GetStructureSize); }
int32_t Kyv23_Open(void* d, int32_t n) { return Call(&JvtFramework::JVT23_Open, d, n); }
int32_t Kyv23_Initialize(void* d, int32_t m) { return Call(&JvtFramework::JVT23_Initialize, d, m); }
int32_t Kyv23_GetFIFOSize(void* d) { return Call(&JvtFramework::JVT23_GetFIFOSize, d); }
int32_t Kyv23_SetExternalTriggerMode(void* d, int32_t a, int32_t b) { return Call(&JvtFramework::JVT23_SetExternalTriggerMode, d, a, b); }
int32_t Kyv23_SetRange(void* d, const int32_t* r) { return Call(&JvtFramework::JVT23_SetRange, d, r); }
int32_t Kyv23_SetDACShift(void* d, void* s) { return Call(&JvtFramework::JVT23_SetDACShift, d, s); }
int32_t Kyv23_InitializeAcquisition(void* d) { return Call(&JvtFramework::JVT23_InitializeAcquisition, d); }
int32_t Kyv23_SetSequence(void* d, int32_t n, const uint16_t* w) { return Call(&JvtFramework::JVT23_SetSequence, d, n, w); }
int32_t Kyv23_SetSamplingInterval(void* d, int32_t t, int32_t z) { return Call(&JvtFramework::JVT23_SetSamplingInterval, d, t, z); }
int32_t Kyv23_Start(void* d, int32_t a, int32_t b, int32_t c, int32_t e) { return Call(&JvtFramework::JVT23_Start, d, a, b, c, e); }
int32_t Kyv23_WriteFIFO(void* d, int32_t n, const int16_t* s) { return Call(&JvtFramework::JVT23_WriteFIFO, d, n, s); }
int32_t Kyv23_ReadFIFO(void* d, int32_t n, int16_t* s) { return Call(&JvtFramework::JVT23_ReadFIFO, d, n, s); }
int32_t Kyv23_GetFIFOReadAvailable(void* d, int32_t* n) { return Call(&JvtFramework::JVT23_GetFIFOReadAvailable, d, n); }
int32_t Kyv23_GetFIFOOverflow(void* d, int32_t* f) { return Call(&JvtFramework::JVT23_GetFIFOOverflow, d, f); }
int32_t Kyv23_IsClipping(void* d, int32_t* f) { return Call(&JvtFramework::JVT23_IsClipping, d, f); }
int32_t Kyv23_Stop(void* d) { return Call(&JvtFramework::JVT23_Stop, d); }
int32_t Kyv23_Close(void* d) { return Call(&JvtFramework::JVT23_Close, d); }
int32_t Kyv23_GetStatusText(void* d, int32_t s, char* t, int32_t h) { return Call(&JvtFramework::JVT23_GetStatusText, d, s, t, h); }

int32_t Kyv3200_OpenDevice(void*& handle, int32_t deviceNumber) {
  // The framework writes the opened device's handle through &handle.
  return Call(&JvtFramework::JVT_OpenDevice, 2, deviceNumber, 1, &handle);
}

int32_t Kyv3200_SetFifoSize(int32_t samples) {
  JvtGlobalConfig config{};
  // Rounds up to whole 1024-sample blocks at 4 bytes per sample: 1500 samples give 2 blocks and
  // 8192 bytes.
  const int32_t blocks = (samples + 1023) / 1024;
  config.fifoBytes = blocks * 1024 * 4;
  return Call(&JvtFramework::JVT_GlobalConfig, &config);
}

int32_t Kyv3200_Initialize(void* handle, int32_t syncMode, uint32_t& serial1, uint32_t& serial2) {
  JvtInitRecord record{};
  // The facade's modes 1 and 2 swap places in the framework's numbering; any other value becomes
  // 0.
  record.syncMode = syncMode == 1 ? 2 : syncMode == 2 ? 1 : 0;
  record.constant = kJvtInitConstant;
  const int32_t status = Call(&JvtFramework::JVT_InitDevice, handle, &record);
  if (status != 0) return status;
  // The status of this call is ignored; only the init status can end the function early.
  Call(&JvtFramework::JVT_SetSoftKey, handle, kJvtSoftKey);
  uint32_t first = 0;
  uint32_t second = 0;
  const int32_t serials = Call(&JvtFramework::JVT_GetSerialNumbers, handle, 0, &first, &second);
  // The serial outputs are written only on success, so a failure leaves the caller's values
  // unchanged.
  if (serials == 0) {
    serial1 = first;
    serial2 = second;
  }
  return serials;
}

int32_t Kyv3200_GetInfo(void* handle, int32_t& fifoLength, int32_t& outputs, int32_t& inputs, int32_t& units) {
  JvtDeviceInfo info{};
  const int32_t status = Call(&JvtFramework::JVT_GetDeviceInfo, handle, &info);
  if (status != 0) return status;
  // The FIFO length is half the reported fifoSize, and the unit count is inputs divided by 8,
  // truncated: 16 inputs give 2 units.
  fifoLength = info.fifoSize / 2;
  outputs = info.outputs;
  inputs = info.inputs;
  units = info.inputs / 8;
  return 0;
}

int32_t Kyv3200_GetDriverVersion(void* handle, int32_t& major, int32_t& minor) {
  major = 0;
  minor = 0;
  JvtVersionInfo versions{};
  const int32_t status = Call(&JvtFramework::JVT_GetVersions, handle, &versions, 0, 0);
  // The versions are copied whatever the status; the outputs keep the values in the
  // zero-initialised record unless the framework filled it.
  major = versions.major;
  minor = versions.minor;
  return status;
}

void Kyv3200_GetDigChanOffsets(int32_t& inputBase, int32_t& outputBase) {
  inputBase = kJvtFirstDigitalInput;
  outputBase = kJvtFirstDigitalOutput;
}

int32_t Kyv3200_ReadAdc(void* handle, int32_t channel, int32_t& value) {
  JvtChannelData record{};
  // Direction 0 reads and 1 writes. A single record goes through JVT_AsyncIO.
  record.direction = 0;
  record.channel = static_cast<int16_t>(channel);
  const int32_t status = Call(&JvtFramework::JVT_AsyncIO, handle, 1, &record);
  value = record.value;
  return status;
}

int32_t Kyv3200_SetDac(void* handle, int32_t channel, int32_t value) {
  JvtChannelData record{};
  record.direction = 1;
  record.channel = static_cast<int16_t>(channel);
  record.value = value;
  return Call(&JvtFramework::JVT_AsyncIO, handle, 1, &record);
}

int32_t Kyv3200_ReadAll(void* handle, int32_t count, const int16_t* channels, double* values, uint16_t* digital) {
  // At least two records are needed because the last two are the digital ports; more than 47 would
  // overrun dataTable.
  if (count < 2 || count > kRecords) return kJvtInvalidArgument;
  std::memset(dataTable, 0, sizeof dataTable);
  for (int32_t i = 0; i < count; ++i) {
    dataTable[i].direction = 0;
    dataTable[i].channel = channels[i];
  }
  const int32_t status = Call(&JvtFramework::JVT_AsyncIO, handle, count, dataTable);
  if (status != 0) return status;
  // The first count-2 records become analog values. Only the low 16 bits of each of the two port
  // records are kept.
  for (int32_t i = 0; i < count - 2; ++i) values[i] = static_cast<double>(dataTable[i].value);
  digital[0] = static_cast<uint16_t>(dataTable[count - 2].value & 0xFFFF);
  digital[1] = static_cast<uint16_t>(dataTable[count - 1].value & 0xFFFF);
  return 0;
}

namespace {

double SlotDelay(int16_t slot) {
  // Slot 1 or lower starts without delay. Slot n waits n-1 ticks: slot 3 gives 10 µs.
  return slot < 1 ? 0.0 : (slot - 1) * kRackTick;
}

bool SingleScanAllowed(const Kyv3200StartRequest& r) {
  // R is the interval in rack ticks, rounded by adding 0.4999 and truncating, so an exact half
  // rounds down: 50 µs gives R = 10.
  const int64_t R = static_cast<int64_t>(r.interval / kRackTick + 0.4999);
  if (r.externalTrigger || !r.stimulusComplete) return false;
  // Each direction's total tick budget, ticks × R × channels × samples, must stay within 1024. For
  // example, 1 tick, R = 10, 2 outputs and 50 samples give 1000, which is allowed.
  if (r.outputTicks * R * r.outputs * r.outputSamples > 1024) return false;
  if (r.inputTicks * R * r.inputs * r.inputSamples > 1024) return false;
  if (r.outputs + r.inputs > 15) return false;
  // With more than one sample per channel, any fast digital port among the channels forces the
  // buffered start.
  if (r.outputSamples > 1 || r.inputSamples > 1) {
    for (int32_t i = 0; i < r.outputs; ++i) {
      if (r.outputChannels[i] == kFastOutputPort) return false;
    }
    for (int32_t i = 0; i < r.inputs; ++i) {
      if (r.inputChannels[i] == kFastInputPort) return false;
    }
  }
  return true;
}

int32_t SingleScan(void* handle, const Kyv3200StartRequest& r) {
  const int32_t R = static_cast<int32_t>(r.interval / kRackTick + 0.4999);
  std::memset(scanTable, 0, sizeof scanTable);
  for (int32_t i = 0; i < r.outputs; ++i) {
    // Each scan record holds direction (1 out, 0 in), channel, sample count, per-sample ticks
    // multiplied by R, and the buffer.
    scanTable[i] = JvtScanChannel{1, r.outputChannels[i], {}, r.outputSamples, r.outputTicks * R, r.buffers[i]};
    outputSequence[i] = r.outputChannels[i];
  }
  // Empty buffers come last: each one drops an input from the end.
  int32_t inputs = r.inputs;
  for (int32_t j = 0; j < r.inputs; ++j) {
    // Only the number of null input buffers matters, not their position.
    if (r.buffers[r.outputs + j] == nullptr) --inputs;
  }
  for (int32_t j = 0; j < inputs; ++j) {
    scanTable[r.outputs + j] =
        JvtScanChannel{0, r.inputChannels[j], {}, r.inputSamples, r.inputTicks * R, r.buffers[r.outputs + j]};
    inputSequence[j] = r.inputChannels[j];
  }
  // A single scan leaves lastInputChannel as an earlier buffered start set it.
  return Call(&JvtFramework::JVT_SingleScan, handle, r.outputs + inputs, scanTable);
}

int32_t BufferedStart(void* handle, const Kyv3200StartRequest& r) {
  std::memset(infoTable, 0, sizeof infoTable);
  std::memset(dataTable, 0, sizeof dataTable);
  JvtStartInfo start{};
  // The status of the reset is ignored. The channel descriptions below replace the framework's
  // channel set through JVT_SetChannels and JVT_UpdateChannels.
  Call(&JvtFramework::JVT_ResetChannels, handle);
  for (int32_t i = 0; i < r.outputs; ++i) {
    outputSequence[i] = r.outputChannels[i];
    JvtChannelInfo& info = infoTable[i];
    info.direction = 1;
    info.channel = r.outputChannels[i];
    info.kind = 2;
    info.mode = 0x21;
    info.interval = r.interval;
    info.delay = SlotDelay(r.outputSlots[i]);
    info.ticks = r.outputTicks;
    JvtChannelData& data = dataTable[i];
    data.direction = 1;
    // Command 6 when the whole stimulus is supplied, 2 otherwise. The value field carries the
    // sample count.
    data.command = static_cast<int16_t>(r.stimulusComplete ? 6 : 2);
    data.channel = r.outputChannels[i];
    data.value = r.outputSamples;
    data.buffer = r.buffers[i];
  }
  for (int32_t j = 0; j < r.inputs; ++j) {
    inputSequence[j] = r.inputChannels[j];
    JvtChannelInfo& info = infoTable[r.outputs + j];
    info.direction = 0;
    info.channel = r.inputChannels[j];
    info.kind = 1;
    info.mode = 0x21;
    info.interval = r.interval;
    info.delay = SlotDelay(r.inputSlots[j]);
    info.ticks = r.inputTicks;
    lastInputChannel = r.inputChannels[j];
  }
  int32_t status = Call(&JvtFramework::JVT_SetChannels, handle, r.outputs + r.inputs, infoTable);
  if (status != 0) return status;
  status = Call(&JvtFramework::JVT_UpdateChannels, handle);
  if (status != 0) return status;
  // Preloading writes the output records into the FIFO before the start and flags the start record
  // as preloaded.
  if (r.preload) {
    status = Call(&JvtFramework::JVT_ReadWriteFIFO, handle, r.outputs, dataTable);
    if (status != 0) return status;
    start.preloaded = 1;
  }
  // The trigger is 0 for an internal start, 256 for an external trigger with rackTriggerMode 1,
  // and 1 for any other external trigger.
  start.trigger = !r.externalTrigger ? 0 : r.rackTriggerMode == 1 ? 256 : 1;
  start.options = 0x000A0002;
  return Call(&JvtFramework::JVT_Start, handle, &start);
}

}  // namespace

int32_t Kyv3200_StartStimAndSample(void* handle, const Kyv3200StartRequest& request, int32_t& singleScan) {
  // Bad counts clear singleScan and return before any record table is touched.
  if (request.outputs < 0 || request.inputs < 0 || request.outputs > kMaxOutputs_Kyv3200 ||
      request.inputs > kMaxInputs_Kyv3200) {
    singleScan = 0;
    return kJvtInvalidArgument;
  }
  // An incoming 0 always takes the buffered path. A 1 is rechecked and becomes 0 when the request
  // does not qualify, and the call then falls back to the buffered start.
  if (singleScan != 0) {
    singleScan = SingleScanAllowed(request) ? 1 : 0;
    if (singleScan != 0) return SingleScan(handle, request);
  }
  return BufferedStart(handle, request);
}

int32_t Kyv3200_TransferToFIFO(void* handle) {
  // Asks the framework to move data at once, with option 0.
  return Call(&JvtFramework::JVT_UpdateNow, handle, 0);
}

int32_t Kyv3200_GetFIFOOverflow(void* handle, int32_t& flag) {
  JvtStateQuery query{};
  query.what = 16;
  const int32_t status = Call(&JvtFramework::JVT_GetState, handle, &query);
  // Query 16 reads the state word; only the input-overflow and output-underrun bits are kept, so
  // the flag is nonzero when either is set.
  flag = query.overflow & (kJvtInputOverflow | kJvtOutputUnderrun);
  return status;
}

int32_t Kyv3200_GetFIFOReadAvailable(void* handle, int32_t& count) {
  JvtChannelData record{};
  record.direction = 0;
  record.channel = static_cast<int16_t>(lastInputChannel);
  // Reports the count available on the last input channel of the buffered start, taken from the
  // returned record's value.
  const int32_t status = Call(&JvtFramework::JVT_GetDataAvailable, handle, 1, &record);
  count = record.value;
  return status;
}

// The halt argument is unused. The records name channels in inputSequence order, so buffers must
// follow the order given at the start.
int32_t Kyv3200_ReadStimAndSample(void* handle, int32_t inputs, int32_t samples, bool, int16_t* const* buffers) {
  if (inputs < 0 || inputs > kMaxInputs_Kyv3200) return kJvtInvalidArgument;
  std::memset(dataTable, 0, sizeof dataTable);
  for (int32_t i = 0; i < inputs; ++i) {
    dataTable[i].direction = 0;
    dataTable[i].channel = static_cast<int16_t>(inputSequence[i]);
    dataTable[i].value = samples;
    dataTable[i].buffer = buffers[i];
  }
  return Call(&JvtFramework::JVT_ReadWriteFIFO, handle, inputs, dataTable);
}

int32_t Kyv3200_AppendToFIFO(void* handle, int32_t outputs, int32_t samples, bool mark, int16_t* const* buffers) {
  if (outputs < 0 || outputs > kMaxOutputs_Kyv3200) return kJvtInvalidArgument;
  std::memset(dataTable, 0, sizeof dataTable);
  for (int32_t i = 0; i < outputs; ++i) {
    dataTable[i].direction = 1;
    // A marked append sends command 4 instead of 0, on the channels recorded in outputSequence at
    // the start.
    dataTable[i].command = static_cast<int16_t>(mark ? 4 : 0);
    dataTable[i].channel = static_cast<int16_t>(outputSequence[i]);
    dataTable[i].value = samples;
    dataTable[i].buffer = buffers[i];
  }
  return Call(&JvtFramework::JVT_ReadWriteFIFO, handle, outputs, dataTable);
}

int32_t Kyv3200_GetClipping(void* handle, int32_t& word) {
  JvtStateQuery query{};
  // Query 32 reads the clipping word, which is returned unmasked.
  query.what = 32;
  const int32_t status = Call(&JvtFramework::JVT_GetState, handle, &query);
  word = query.clipping;
  return status;
}

int32_t Kyv3200_Stop(void* handle) { return Call(&JvtFramework::JVT_Stop, handle, 0); }
int32_t Kyv3200_CloseDevice(void* handle) { return Call(&JvtFramework::JVT_CloseDevice, handle); }
int32_t Kyv3200_GetStatusText(void* handle, int32_t s, char* t, int32_t h) {
  return Call(&JvtFramework::JVT_GetStatusText, handle, s, t, h);
}
