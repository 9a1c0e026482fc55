// The call set of the JVT interfaces' acquisition framework, as the
// framework binding uses it: the JVT21_ and JVT23_ device calls and the
// generic JVT_ calls for KYV3200 and JVT3200 racks, their records and their
// status values. The vendor's framework does not exist here; this header is
// the interface of the substitute, and `JvtFramework` is the table of entry
// points a binding calls through. A binding holds a pointer to such a table
// and treats a missing table (or a missing JVT_InitDevice entry) as "the
// framework is absent". The emulated framework (hardware/JvtEmu.h) fills it.
//
// Handles. JVT21 and JVT23: the caller allocates a device record of
// GetStructureSize bytes, passes it to Open and to every later call, and frees
// it after Close; its contents belong to the framework. KYV3200: JVT_OpenDevice
// stores an opaque handle into the caller's variable. JVT_GetVersions accepts
// either kind of handle.
//
// Every call returns a signed 32-bit status, 0 for success (JVT23_GetFIFOSize
// and the GetStructureSize calls return a size instead). Counts are samples of
// 16 bits; sample buffers hold signed 16-bit codes at 3200 units per volt.
//
// What the calls answer beyond success:
// - Calls on a handle that is not open: kJvtInvalidHandle; JVT21/JVT23 calls
//   other than Open, Initialize and Close before Initialize, and KYV3200 rack
//   calls before JVT_InitDevice: kJvtNotInitialized.
// - Open of a number without a device: kJvtNoDevice; of an open one:
//   kJvtDeviceInUse. Sequence, interval and channel changes while acquiring:
//   kJvtWrongState.
// - ReadFIFO of more samples than are waiting reads nothing and answers
//   kJvtNotEnoughData; WriteFIFO stores what fits and answers kJvtFifoFull for
//   the rest. JVT_ReadWriteFIFO checks every record first and then moves all
//   or nothing (kJvtNotEnoughData, kJvtFifoFull).
// - GetFIFOReadAvailable counts the samples waiting plus, while acquiring, the
//   one in the converter. GetFIFOOverflow gives the FIFO error word: 0, or
//   kJvtInputOverflow and/or kJvtOutputUnderrun; it stays until the next
//   start or InitializeAcquisition. IsClipping and the clipping query clear
//   what they report.
// - The JVT21/JVT23 Start switches 3 and 4 are accepted and not used.
//
// Records are little-endian host integers and IEEE doubles, zero-filled by the
// caller before the listed fields are set. Their fields sit at the offsets the
// framework defines; the pointer fields are 64 bits wide on a 64-bit host, so
// records with a pointer are 4 bytes longer than on the framework's original
// 32-bit hosts (the offsets of all fields are unchanged).
#pragma once

#include <cstddef>
#include <cstdint>

// Status values. 0 is success; 1 is the JVT21/JVT23 answer "no connection to
// the board" (check power and connections); the others are this framework's.
constexpr int32_t kJvtOk = 0;
constexpr int32_t kJvtNoConnection = 1;
constexpr int32_t kJvtOpticalLinkDown = static_cast<int32_t>(0x8A513000u);
constexpr int32_t kJvtInvalidHandle = static_cast<int32_t>(0x8A510001u);
constexpr int32_t kJvtInvalidArgument = static_cast<int32_t>(0x8A510002u);
constexpr int32_t kJvtNoDevice = static_cast<int32_t>(0x8A510003u);
constexpr int32_t kJvtDeviceInUse = static_cast<int32_t>(0x8A510004u);
constexpr int32_t kJvtNotInitialized = static_cast<int32_t>(0x8A510005u);
constexpr int32_t kJvtWrongState = static_cast<int32_t>(0x8A510006u);
constexpr int32_t kJvtTimeout = static_cast<int32_t>(0x8A510007u);
constexpr int32_t kJvtFifoFull = static_cast<int32_t>(0x8A510008u);
constexpr int32_t kJvtNotEnoughData = static_cast<int32_t>(0x8A510009u);
constexpr int32_t kJvtLocked = static_cast<int32_t>(0x8A51000Au);
constexpr int32_t kJvtWrongMode = static_cast<int32_t>(0x8A51000Bu);

// The KYV3200 family's fixed values: the 16-bit initialisation constant of
// JvtInitRecord and the 32-bit soft key of JVT_SetSoftKey.
constexpr int32_t kJvtInitConstant = 0x3200;
constexpr uint32_t kJvtSoftKey = 0x4A565433u;

// Framework channel numbers of a KYV3200 rack pair: analog outputs 0..7
// (4..7 on the second rack), digital outputs 8 fast, 9 amplifier, 10 user
// (11, 12, 13 on the second rack); analog inputs 0..15 (8..15 second rack),
// digital inputs 26 fast, 27 user, 28 amplifier (29, 30, 31 second rack).
constexpr int32_t kJvtFirstDigitalOutput = 8;
constexpr int32_t kJvtFirstDigitalInput = 26;

// FIFO state word bits (JvtStateQuery what = 16) and JVT21/JVT23 overflow flag.
constexpr int32_t kJvtInputOverflow = 0x10000;
constexpr int32_t kJvtOutputUnderrun = 0x100000;

#pragma pack(push, 4)

// One channel of an immediate transfer or of a FIFO transfer.
struct JvtChannelData {
  int16_t direction;   // 0 input, 1 output
  int16_t command;     // 2 or 6: output preload of a start (6: stimulus complete); 4: marked appended block
  int16_t channel;     // framework channel number
  int16_t zero;
  int32_t value;       // immediate value, or samples to transfer, or samples available (returned)
  int16_t* buffer;     // FIFO transfers
};

// One channel of a buffered acquisition.
struct JvtChannelInfo {
  int32_t reserved0;
  int32_t direction;   // 1 output, 0 input
  int32_t channel;
  int32_t reserved12;
  int32_t kind;        // 2 output, 1 input
  int32_t reserved20[6];
  int32_t mode;        // 0x21 for every channel
  double interval;     // s, the shortest frame of the acquisition
  double delay;        // s, the channel's offset inside the frame
  int32_t reserved64[4];
  int32_t ticks;       // frames per sample
  int32_t reserved84[3];
};

// One channel of a single scan.
struct JvtScanChannel {
  int32_t direction;   // 1 output, 0 input
  int32_t channel;
  int32_t reserved8[3];
  int32_t samples;     // samples of this channel
  int32_t ticks;       // sample period in 5-microsecond ticks
  int16_t* buffer;
};

struct JvtStartInfo {
  int32_t trigger;     // 0 none; 1 or 256 (rack trigger mode 1): wait for the external trigger
  int32_t preloaded;   // 1: the output FIFO was preloaded
  int32_t reserved8[2];
  int32_t options;     // 0x000A0002
  int32_t reserved20[7];
};

struct JvtStateQuery {
  int32_t what;        // 16 FIFO state, 32 clipping state
  int32_t reserved4;
  int32_t overflow;    // what = 16: kJvtInputOverflow, kJvtOutputUnderrun
  int32_t clipping;    // what = 32: bits 0..3 rack 1, 16..19 rack 2; cleared by the query
  int32_t reserved16[8];
};

struct JvtDeviceInfo {
  int32_t reserved0[3];
  int32_t fifoSize;    // bytes of one direction's FIFO (samples x 2)
  int32_t reserved16[6];
  int32_t outputs;     // analog output channels
  int32_t inputs;      // analog input channels (8 per rack)
  int32_t reserved48[8];
};

struct JvtVersionInfo {
  int32_t major;
  int32_t minor;
  int32_t reserved8[40];
};

struct JvtInitRecord {
  int32_t syncMode;    // 0, 1 or 2
  int32_t reserved4[4];
  int32_t constant;    // kJvtInitConstant
};

struct JvtGlobalConfig {
  int32_t fifoBytes;   // whole 4096-byte blocks: samples x 4 (input and output)
  int32_t reserved4[7];
};

#pragma pack(pop)

static_assert(offsetof(JvtChannelData, value) == 8 && offsetof(JvtChannelData, buffer) == 12);
static_assert(offsetof(JvtChannelInfo, kind) == 16 && offsetof(JvtChannelInfo, mode) == 44 &&
              offsetof(JvtChannelInfo, interval) == 48 && offsetof(JvtChannelInfo, delay) == 56 &&
              offsetof(JvtChannelInfo, ticks) == 80 && sizeof(JvtChannelInfo) == 96);
static_assert(offsetof(JvtScanChannel, samples) == 20 && offsetof(JvtScanChannel, ticks) == 24 &&
              offsetof(JvtScanChannel, buffer) == 28);
static_assert(offsetof(JvtStartInfo, options) == 16 && sizeof(JvtStartInfo) == 48);
static_assert(offsetof(JvtStateQuery, overflow) == 8 && offsetof(JvtStateQuery, clipping) == 12 &&
              sizeof(JvtStateQuery) == 48);
static_assert(offsetof(JvtDeviceInfo, fifoSize) == 12 && offsetof(JvtDeviceInfo, outputs) == 40 &&
              offsetof(JvtDeviceInfo, inputs) == 44 && sizeof(JvtDeviceInfo) == 80);
static_assert(sizeof(JvtVersionInfo) == 168);
static_assert(offsetof(JvtInitRecord, constant) == 20 && sizeof(JvtInitRecord) == 24);
static_assert(sizeof(JvtGlobalConfig) == 32);

// The entry points. Arguments in the order the binding passes them.
struct JvtFramework {
  // JVT21 (interface type 0)
  int32_t (*JVT21_GetStructureSize)();
  int32_t (*JVT21_Open)(void* device, int32_t deviceNumber);  // n < 3 PCI board n, 0x10000 + k USB device k
  int32_t (*JVT21_Initialize)(void* device);
  int32_t (*JVT21_InitializeAcquisition)(void* device);
  int32_t (*JVT21_SetSequence)(void* device, int32_t length, const uint16_t* words);
  int32_t (*JVT21_SetSamplingInterval)(void* device, int32_t ticks);
  int32_t (*JVT21_Start)(void* device, int32_t externalTrigger, int32_t outputOn, int32_t switch3, int32_t switch4);
  int32_t (*JVT21_WriteFIFO)(void* device, int32_t count, const int16_t* samples);
  int32_t (*JVT21_ReadFIFO)(void* device, int32_t count, int16_t* samples);
  int32_t (*JVT21_GetFIFOReadAvailable)(void* device, int32_t* count);
  int32_t (*JVT21_GetFIFOOverflow)(void* device, int32_t* flag);
  int32_t (*JVT21_IsClipping)(void* device, int32_t* flag);
  int32_t (*JVT21_Stop)(void* device);
  int32_t (*JVT21_Close)(void* device);
  int32_t (*JVT21_GetStatusText)(void* device, int32_t status, char* text, int32_t high);
  // JVT23 (interface type 1)
  int32_t (*JVT23_GetStructureSize)();
  int32_t (*JVT23_Open)(void* device, int32_t deviceNumber);
  int32_t (*JVT23_Initialize)(void* device, int32_t boardMode);
  int32_t (*JVT23_GetFIFOSize)(void* device);
  int32_t (*JVT23_SetExternalTriggerMode)(void* device, int32_t a, int32_t b);
  int32_t (*JVT23_SetRange)(void* device, const int32_t* ranges);
  int32_t (*JVT23_SetDACShift)(void* device, void* shift);
  int32_t (*JVT23_InitializeAcquisition)(void* device);
  int32_t (*JVT23_SetSequence)(void* device, int32_t length, const uint16_t* words);
  int32_t (*JVT23_SetSamplingInterval)(void* device, int32_t ticks, int32_t zero);
  int32_t (*JVT23_Start)(void* device, int32_t externalTrigger, int32_t outputOn, int32_t switch3, int32_t switch4);
  int32_t (*JVT23_WriteFIFO)(void* device, int32_t count, const int16_t* samples);
  int32_t (*JVT23_ReadFIFO)(void* device, int32_t count, int16_t* samples);
  int32_t (*JVT23_GetFIFOReadAvailable)(void* device, int32_t* count);
  int32_t (*JVT23_GetFIFOOverflow)(void* device, int32_t* flag);
  int32_t (*JVT23_IsClipping)(void* device, int32_t* flag);
  int32_t (*JVT23_Stop)(void* device);
  int32_t (*JVT23_Close)(void* device);
  int32_t (*JVT23_GetStatusText)(void* device, int32_t status, char* text, int32_t high);
  // Generic calls (interface type 2: KYV3200 and JVT3200 racks)
  int32_t (*JVT_GlobalConfig)(const JvtGlobalConfig* config);
  int32_t (*JVT_OpenDevice)(int32_t bus, int32_t deviceNumber, int32_t mode, void** handle);
  int32_t (*JVT_InitDevice)(void* handle, const JvtInitRecord* record);
  int32_t (*JVT_SetSoftKey)(void* handle, uint32_t key);
  int32_t (*JVT_GetSerialNumbers)(void* handle, int32_t zero, uint32_t* first, uint32_t* second);
  int32_t (*JVT_GetDeviceInfo)(void* handle, JvtDeviceInfo* info);
  int32_t (*JVT_GetVersions)(void* handle, JvtVersionInfo* versions, int32_t zero1, int32_t zero2);
  int32_t (*JVT_AsyncIO)(void* handle, int32_t count, JvtChannelData* records);
  int32_t (*JVT_ResetChannels)(void* handle);
  int32_t (*JVT_SetChannels)(void* handle, int32_t count, const JvtChannelInfo* channels);
  int32_t (*JVT_UpdateChannels)(void* handle);
  int32_t (*JVT_ReadWriteFIFO)(void* handle, int32_t count, JvtChannelData* records);
  int32_t (*JVT_Start)(void* handle, const JvtStartInfo* start);
  int32_t (*JVT_SingleScan)(void* handle, int32_t count, JvtScanChannel* channels);
  int32_t (*JVT_UpdateNow)(void* handle, int32_t zero);
  int32_t (*JVT_GetState)(void* handle, JvtStateQuery* query);
  int32_t (*JVT_GetDataAvailable)(void* handle, int32_t count, JvtChannelData* records);
  int32_t (*JVT_Stop)(void* handle, int32_t zero);
  int32_t (*JVT_CloseDevice)(void* handle);
  int32_t (*JVT_GetStatusText)(void* handle, int32_t status, char* text, int32_t high);
};
