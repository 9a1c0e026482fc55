// Life cycle of the facade: choosing the type, loading the framework,
// opening, initialising (version check, FIFO length, FIFO counter test),
// closing and shutting down, and the error texts.
#include "interface/ADTimerTask.h"
#include "interface/JVTDebug.h"
#include "interface/JVTState.h"
#include "interface/JvtBinding.h"
#include "interface/Kyv44Interface.h"

#include "base/RealTime.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "settings/TellTaleFile.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

// The facade's one shared state, read and written by every function below; its type field indexes
// kTypes.
JvtFacadeState facade_JVT;

namespace {

// Installed by InstallCommandCacheHooks_JVT. A null member is skipped, so flushing and clearing do
// nothing until hooks are set.
CommandCacheHooks_JVT commandCache;
// Set by InitModule_JVT. Until then it holds a default id that matches no running thread, so every
// error is queued instead of written.
std::thread::id mainThread;

// Errors met off the main thread wait here for the main loop.
constexpr int32_t kPendingErrors = 8;
// Guards pendingErrors and pendingCount, which any thread fills and PeriodicTask_JVT empties; once
// eight texts wait, further ones are dropped.
std::mutex pendingLock;
char pendingErrors[kPendingErrors][256];
int32_t pendingCount = 0;

struct TypeInfo {
  double secPerTick;
  int32_t fifoLength;
};
// One entry for each type value 0 to 4, the range ChooseType_JVT clamps to: the tick length in
// seconds and the default FIFO length.
constexpr TypeInfo kTypes[5] = {
    {1e-6, 0x3FFF}, {1.25e-6, 0x40000}, {5e-6, 0x100000}, {5e-6, 0x10000}, {5e-6, 0x10000}};

// A driver result: RetryLinkDown retries on it and ReportError_JVT gives it a text of its own.
constexpr int32_t kOpticalLinkDown = static_cast<int32_t>(0x8A513000u);

void AppendNumber(StrVar text, int64_t value) {
  char digits[24];
  // One byte is kept for the terminator; 24 bytes hold any int64_t with its sign.
  const auto end = std::to_chars(digits, digits + sizeof digits - 1, value).ptr;
  *end = '\0';
  Concat_Strings(text, digits);
}

// Builds the board name that precedes every error text. Boards 0-2 are labelled PCI and boards
// from 3 USB, each numbered from 0: board 4 gives "[USB-1]". Kyv3200 shows the label only from
// board 1 on, Kyv44 never, and a type above 3 gets a fixed text with no " error: ".
void DevicePrefix(StrVar text) {
  static const char* const kNames[] = {"JVT-21", "JVT-23", "KYV 3200", "KYV 4+4"};
  const int32_t type = static_cast<int32_t>(facade_JVT.type);
  if (type > 3) {
    Assign_Strings(text, "Unknown AD/DA-board. ");
    return;
  }
  Assign_Strings(text, StrRef::FromC(kNames[type]));
  const bool label = type <= 1 || (type == 2 && facade_JVT.boardNumber > 0);
  if (label) {
    Concat_Strings(text, facade_JVT.boardNumber < 3 ? "[PCI-" : "[USB-");
    AppendNumber(text, facade_JVT.boardNumber % 3);
    Concat_Strings(text, "]");
  }
  Concat_Strings(text, " error: ");
}

void LibraryMessage(int32_t result, StrVar text) {
  if (result == kLibraryMissing_JvtBinding) {
    Assign_Strings(text, "JVT Library not found. Please, check driver installation.");
  } else {
    Assign_Strings(text, "JVT Library not loaded.");
  }
}

bool LoadLibrary() {
  // Each type below Kyv44 uses the framework that Kyv3200_LoadLibrary loads, and it is loaded
  // once; Kyv44 and the types above need none.
  if (facade_JVT.type >= InterfaceType::Kyv44 || facade_JVT.frameworkLoaded) return true;
  const int32_t result = Kyv3200_LoadLibrary();
  if (result != 0) {
    facade_JVT.lastResult = result;
    ReportError_JVT();
    return false;
  }
  facade_JVT.frameworkLoaded = true;
  return true;
}

// Retries a KYV3200 call while its optical link is not up: at most 11 calls
// 0.1 s apart.
template <typename Call>
int32_t RetryLinkDown(Call call) {
  // Only kOpticalLinkDown is retried; any other result, success or error, returns at once, so the
  // waits add up to at most one second.
  int32_t result = call();
  for (int32_t attempt = 1; attempt < 11 && result == kOpticalLinkDown; ++attempt) {
    Wait_RealTime(0.1);
    result = call();
  }
  return result;
}

// The switch file holds the minimum driver version as versions are written,
// "major.minor": "18.5" asks for v18x5, so a v18x9 driver passes. Reading it
// as a decimal number would ask for v18x50 (or for v19 with a negative minor
// when rounded) and refuse drivers the user meant to allow. Text that is not
// a version keeps the built-in minimum.
void RequiredVersion(int32_t& major, int32_t& minor) {
  char line[256] = "";
  if (!FirstLine_TellTaleFile("JVTVersion.On", line)) return;
  const char* p = line;
  const char* end = line + std::strlen(line);
  while (p < end && (*p == ' ' || *p == '\t')) ++p;
  int32_t wantMajor = 0;
  const auto [afterMajor, majorError] = std::from_chars(p, end, wantMajor);
  // from_chars would accept a minus sign, so a negative major keeps the built-in minimum.
  if (majorError != std::errc() || *p == '-') return;
  int32_t wantMinor = 0;
  // A minor is read only when a digit follows the dot, so "19" and "19." both mean minor 0. A
  // minor that does not parse keeps both built-in values.
  if (afterMajor < end && *afterMajor == '.' && afterMajor + 1 < end && afterMajor[1] >= '0' && afterMajor[1] <= '9') {
    const auto [afterMinor, minorError] = std::from_chars(afterMajor + 1, end, wantMinor);
    if (minorError != std::errc()) return;
  }
  // Both values are written together, and only once the whole text has parsed.
  major = wantMajor;
  minor = wantMinor;
}

bool ValidVersion() {
  // Kyv44 checks its FPGA version instead of a driver version and raises the message that check
  // returns.
  if (facade_JVT.type == InterfaceType::Kyv44) {
    char message[256] = "";
    if (ValidateFpgaVersion_Kyv44Interface(message)) return true;
    RaiseError_JVT(message);
    return false;
  }
  // Types beyond Kyv44 have no version to check and always pass.
  if (facade_JVT.type > InterfaceType::Kyv44) return true;
  int32_t major = 0;
  int32_t minor = 0;
  facade_JVT.lastResult = Kyv3200_GetDriverVersion(facade_JVT.device, major, minor);
  if (facade_JVT.lastResult != 0) {
    ReportError_JVT();
    return false;
  }
  // The built-in minimum is 19x1 unless the switch file gives another.
  int32_t requiredMajor = 19;
  int32_t requiredMinor = 1;
  if (Exists_TellTaleFile("JVTVersion.On")) RequiredVersion(requiredMajor, requiredMinor);
  char text[256] = "";
  // A driver that reports -1 for either part skips the minimum. Example: driver 18x9 against 19x1
  // raises "JVT driver (v18x9) must be at least v19x1."
  if (major != -1 && minor != -1 &&
      (major < requiredMajor || (major == requiredMajor && minor < requiredMinor))) {
    Assign_Strings(text, "JVT driver (v");
    AppendNumber(text, major);
    Concat_Strings(text, "x");
    AppendNumber(text, minor);
    Concat_Strings(text, ") must be at least v");
    AppendNumber(text, requiredMajor);
    Concat_Strings(text, "x");
    AppendNumber(text, requiredMinor);
    Concat_Strings(text, ".");
    RaiseError_JVT(text);
    return false;
  }
  // A major above 10000 is refused even when it meets the minimum.
  if (major > 10000) {
    Assign_Strings(text, "Present JVT driver (v");
    AppendNumber(text, major);
    Concat_Strings(text, "x");
    AppendNumber(text, minor);
    Concat_Strings(text, ") is incompatible. It cannot be newer than v");
    AppendNumber(text, 10000);
    Concat_Strings(text, ".");
    RaiseError_JVT(text);
    return false;
  }
  return true;
}

bool DoInitInterface() {
  JvtFacadeState& f = facade_JVT;
  // Error text, digital outputs and sequence state are reset before opening, and the device FIFO
  // size starts from the length ChooseType_JVT set.
  ErrorText_JVTBase[0] = '\0';
  DigitalOutState_JVTBase = 0;
  f.sequenceLength = -1;
  f.fifoResetPending = false;
  f.deviceFifoSize = FIFOLength_JVTBase;
  // Open_JVT reports its own failure, and a failed version check closes the device that was just
  // opened.
  if (!Open_JVT(true)) return false;
  if (!ValidVersion()) {
    Close_JVT();
    return false;
  }
  switch (f.type) {
    case InterfaceType::Jvt21:
      f.lastResult = Kyv21_Initialize(f.device);
      // Jvt21 reports no FIFO size, so the fixed 0x3FFF is used.
      if (f.lastResult == 0) f.deviceFifoSize = 0x3FFF;
      break;
    case InterfaceType::Jvt23:
      f.lastResult = Kyv23_Initialize(f.device, f.lcaMode);
      if (f.lastResult == 0) f.deviceFifoSize = Kyv23_GetFIFOSize(f.device);
      break;
    case InterfaceType::Kyv3200: {
      uint32_t master = 0;
      uint32_t slave = 0;
      // Initialisation is retried while the optical link is down; IsKyv3200_JVT then judges each
      // rack by the serial returned for it.
      f.lastResult = RetryLinkDown([&] { return Kyv3200_Initialize(f.device, f.syncMode, master, slave); });
      if (f.lastResult != 0) break;
      f.masterSerial = master;
      f.slaveSerial = slave;
      f.rack1IsKyv3200 = IsKyv3200_JVT(master);
      f.rack2IsKyv3200 = IsKyv3200_JVT(slave);
      // units is seeded with the current count, and at least 1 is kept whatever GetInfo returns.
      int32_t units = f.activeUnits;
      f.lastResult = Kyv3200_GetInfo(f.device, f.deviceFifoSize, NumberDacChannels_JVTBase,
                                     NumberAdcChannels_JVTBase, units);
      if (f.lastResult != 0) break;
      f.activeUnits = units < 1 ? 1 : units;
      if (!f.rack1IsKyv3200) WriteLine_TermIO("Rack 1 is JVT-3200");
      if (f.activeUnits > 1 && !f.rack2IsKyv3200) WriteLine_TermIO("Rack 2 is JVT-3200");
      // Remapping follows the rack kinds and channel counts that were just read.
      RemapAdc_JVT();
      break;
    }
    case InterfaceType::Kyv44: {
      int32_t units = f.activeUnits;
      f.lastResult = GetInfo_Kyv44Interface(f.deviceFifoSize, NumberDacChannels_JVTBase, NumberAdcChannels_JVTBase,
                                            units);
      f.activeUnits = units < 1 ? 1 : units;
      break;
    }
    default:
      // -1 marks a type that has no initialisation here.
      f.lastResult = -1;
      break;
  }
  if (f.lastResult != 0) {
    // A result of -1 closes the device without a report; any other failure reports the driver's
    // text first.
    if (f.lastResult != -1) ReportError_JVT();
    Close_JVT();
    return false;
  }
  // Example: a Kyv3200, whose default is 0x100000, on a device reporting 0x40000 gets 0x40000 when
  // no length was requested, and a requested 0x10000 gets 0x10000; the device's size is never
  // exceeded.
  const int32_t typeDefault = kTypes[static_cast<int32_t>(f.type)].fifoLength;
  if (f.requestedFifoLength <= 0) {
    FIFOLength_JVTBase = std::min(typeDefault, f.deviceFifoSize);
  } else {
    FIFOLength_JVTBase = f.deviceFifoSize >= f.requestedFifoLength ? f.requestedFifoLength : f.deviceFifoSize;
  }
  return true;
}

// 0 the start failed, 1 an impossible count, 2 not counting, 3 counting.
int32_t TestFIFOCounter(int32_t units) {
  ForceHalt_JVT();
  // 16000 samples at 1e-4 s last 1.6 s, longer than the at least one second that the 1000 readings
  // 1 ms apart take.
  std::vector<int16_t> first(16000);
  std::vector<int16_t> second(16000);
  int16_t* adcData[2] = {first.data(), second.data()};
  // The second channel is the first input of the second unit: with 16 inputs on 2 units it is
  // input 8. It is sampled only when units > 1.
  int16_t adcList[2] = {0, static_cast<int16_t>(NumberAdcChannels_JVTBase / std::max(1, facade_JVT.activeUnits))};
  StimAndSampleRequest request;
  request.adcCount = units > 1 ? 2 : 1;
  request.adcSamples = 16000;
  request.adcList = adcList;
  request.adcData = adcData;
  request.stimulusComplete = true;
  double interval = 1e-4;
  bool immediate = false;
  // A failed start returns 0; ForceHalt_JVT has already stopped anything that was running.
  if (!StartStimAndSample_JVT(request, interval, immediate)) return 0;
  // The second is counted in the waits between readings, not on the clock:
  // a busy host stretches it but never cuts the readings short, and a device
  // whose time moves with the calls made to it gets the same readings on
  // every run.
  constexpr double kPoll = 0.001;
  constexpr int32_t kReadings = 1000;
  // The KYV44 driver counts the samples its own rings hold on the host: a
  // reader that comes late finds more than the units' FIFO length there,
  // never a count the rings cannot hold.
  const bool boardCounter = facade_JVT.type != InterfaceType::Kyv44;
  int32_t firstCount = 0;
  for (int32_t reading = 0; reading < kReadings; ++reading) {
    const int32_t count = GetReadAvailable_JVT();
    // A count above the FIFO length (only on board counters) or below -1 - pipelineLength cannot
    // happen, so it ends the test with 1.
    if ((boardCounter && count > FIFOLength_JVTBase) || count < -1 - facade_JVT.pipelineLength) return 1;
    // Counting means that a later positive count exceeds the first positive one; readings of zero
    // or less are ignored. Only this outcome halts the acquisition here.
    if (count > 0) {
      if (firstCount == 0) {
        firstCount = count;
      } else if (count > firstCount) {
        ForceHalt_JVT();
        return 3;
      }
    }
    Wait_RealTime(kPoll);
  }
  return 2;
}

bool BoardIsCounting() {
  JvtFacadeState& f = facade_JVT;
  int32_t result = TestFIFOCounter(1);
  // One unit is tested first. All units are tested together only when that one counts, and a
  // failure at that stage blames the second unit.
  if (result == 3 && f.activeUnits > 1) {
    result = TestFIFOCounter(f.activeUnits);
    if (result != 3) {
      RaiseError_JVT(f.type == InterfaceType::Kyv44 ? StrRef("- 2. unit not incrementing. Please, check SYNC connection.")
                                                    : StrRef("- 2. unit not incrementing."));
      ForceHalt_JVT();
      Close_JVT();
      return false;
    }
  }
  if (result == 3) return true;
  if (result == 1) {
    RaiseError_JVT("illegal FIFO counter. Please, check power and connections.");
  } else if (result == 2) {
    RaiseError_JVT("not incrementing. Please, check power and connections.");
  } else {
    // A failed start can leave lastResult at 0; it is set to -1 so the report carries an error
    // code.
    if (f.lastResult == 0) f.lastResult = -1;
    ReportError_JVT();
  }
  // Each failure halts the acquisition and closes the device.
  ForceHalt_JVT();
  Close_JVT();
  return false;
}

}  // namespace

bool IsMainThread_JVT() {
  return std::this_thread::get_id() == mainThread;
}

void ReportErrorString_JVT(StrRef message) {
  char text[256];
  // The board name comes first and the message is appended to it.
  DevicePrefix(text);
  Concat_Strings(text, message);
  // Off the main thread, or inside a transfer step that holds the polling
  // lock, the text waits: writing to the notebook may draw and must not
  // hold up the other thread.
  if (!IsMainThread_JVT() || InTransferStep_ADTimerTask()) {
    const std::lock_guard<std::mutex> guard(pendingLock);
    if (pendingCount < kPendingErrors) Assign_Strings(pendingErrors[pendingCount++], text);
    return;
  }
  Assign_Strings(ErrorText_JVTBase, text);
  WriteError_JVT();
}

void RaiseError_JVT(StrRef message) {
  // -1 marks an error raised here rather than one returned by a driver; GetLastError_JVT then
  // returns it.
  facade_JVT.lastResult = -1;
  ReportErrorString_JVT(message);
}

void ReportError_JVT() {
  JvtFacadeState& f = facade_JVT;
  const int32_t result = f.lastResult;
  char message[256] = "";
  switch (f.type) {
    case InterfaceType::Jvt21:
    case InterfaceType::Jvt23:
      // Without the framework there is no status text, so a library message is used.
      if (!f.frameworkLoaded) {
        LibraryMessage(result, message);
        break;
      }
      if (f.type == InterfaceType::Jvt21) {
        Kyv21_GetStatusText(f.device, result, message, 255);
      } else {
        Kyv23_GetStatusText(f.device, result, message, 255);
      }
      // The last byte is set to 0 so the text ends inside the buffer whatever the driver wrote.
      message[255] = '\0';
      // Result 1 gets the hint to check power and connections.
      if (result == 1) Concat_Strings(message, " Please, check power and connections.");
      break;
    case InterfaceType::Kyv3200:
      if (!f.frameworkLoaded) {
        LibraryMessage(result, message);
      } else if (result == kOpticalLinkDown) {
        Assign_Strings(message, "Optical link not working. Please, check power and connections.");
      } else {
        Kyv3200_GetStatusText(f.device, result, message, 255);
        message[255] = '\0';
      }
      break;
    case InterfaceType::Kyv44:
      // Busy with another operation is not an error the user can act on.
      if (result == 4) return;
      GetErrorText_Kyv44Interface(result, message);
      break;
    default:
      break;
  }
  ReportErrorString_JVT(message);
}

void FlushCache_JVT() {
  // A cleared callFlush swallows one call and sets itself again, so clearing it skips the next
  // flush only.
  if (!facade_JVT.callFlush) {
    facade_JVT.callFlush = true;
    return;
  }
  if (commandCache.flush != nullptr) commandCache.flush();
}

void ClearCommandCache_JVT() {
  if (commandCache.clear != nullptr) commandCache.clear();
}

void InstallCommandCacheHooks_JVT(CommandCacheHooks_JVT hooks) {
  commandCache = hooks;
}

bool IsKyv3200_JVT(uint32_t serial) {
  // An all-ones serial counts as Kyv3200, and so does any serial whose upper 16 bits are 840:
  // 0x03480001 gives 0x0348 = 840.
  return serial == 0xFFFFFFFFu || (serial >> 16) == 840;
}

void ChooseType_JVT(int32_t type) {
  JvtFacadeState& f = facade_JVT;
  // An out-of-range type falls back to 0, the first kTypes entry.
  if (type < 0 || type > 4) type = 0;
  // A board mode chosen for this type stays for its next initialisation (the
  // amplifier adapter sets it right before); another type starts at mode 0.
  if (static_cast<InterfaceType>(type) != f.type) f.lcaMode = 0;
  f.type = static_cast<InterfaceType>(type);
  f.pipelineLength = 0;
  // Inputs and outputs get the same range: 32767 / 3200 up and -32768 / 3200 down, about ±10.24 V.
  MaxInVolts_JVTBase = MaxOutVolts_JVTBase = 32767.0 / 3200.0;
  MinInVolts_JVTBase = MinOutVolts_JVTBase = -32768.0 / 3200.0;
  if (f.type == InterfaceType::Kyv3200) {
    // Only Kyv3200 has its digital ports placed by the framework: outputs run fast, amplifier,
    // user from their base, and inputs fast, user, amplifier.
    int32_t inputBase = 0;
    int32_t outputBase = 0;
    Kyv3200_GetDigChanOffsets(inputBase, outputBase);
    f.outFastPort = outputBase;
    f.outAmpPort = outputBase + 1;
    f.outUserPort = outputBase + 2;
    f.inFastPort = inputBase;
    f.inUserPort = inputBase + 1;
    f.inAmpPort = inputBase + 2;
  }
  SecPerTick_JVTBase = kTypes[type].secPerTick;
  FIFOLength_JVTBase = kTypes[type].fifoLength;
  // These channel counts are defaults; for Kyv3200 and Kyv44, DoInitInterface replaces them with
  // the device's own.
  f.activeUnits = 1;
  NumberDacChannels_JVTBase = 4;
  NumberAdcChannels_JVTBase = 8;
  NumberDigOutChannels_JVTBase = 1;
  NumberDigInChannels_JVTBase = 1;
  MinSamplingTime_JVTBase = 5e-6;
  MaxSamplingTime_JVTBase = 0.05;
  // Input ranges survive only for Jvt23; every other type starts them at 0.
  if (f.type != InterfaceType::Jvt23) {
    for (int32_t& range : f.inputRanges) range = 0;
  }
  // Remapping and scaling run last, on the values just set.
  RemapAdc_JVT();
  SetScalingFactors_JVT();
}

void InitModule_JVT() {
  // Recorded before anything else, so an error reported while the modules below initialise is
  // treated as coming from the main thread.
  mainThread = std::this_thread::get_id();
  InitModule_JVTDebug();
  InitModule_ADTimerTask();
  InitModule_Kyv44Interface();
  JvtFacadeState& f = facade_JVT;
  f.state = InterfaceState::Closed;
  f.lastResult = 0;
  f.device = nullptr;
  f.deviceRecord.clear();
  f.frameworkLoaded = false;
  f.lcaMode = 0;
  f.boardNumber = 0;
  f.requestedFifoLength = 0;
  f.activeUnits = 1;
  f.syncMode = 0;
  f.externalTriggerMode = false;
  f.rack1IsKyv3200 = f.rack2IsKyv3200 = false;
  f.masterSerial = f.slaveSerial = 0;
  f.secondPort = false;
  f.allowImmediateRead = true;
  f.allowTimerTask = false;
  f.averaging = 1;
  f.writeReadCounter = false;
  f.internalScaling = false;
  f.guard = nullptr;
  f.callFlush = true;
  f.compression = 1;
  f.requestedDac = f.requestedAdc = 0;
  f.activeDac = f.activeAdc = 1;
  f.lastAvailableTime = 0.0;
  f.overflows = 0;
  f.droppedAdc = 0;
  // Frees any FIFO buffer left from an earlier session.
  DeleteFifoBuffer_JVT();
  for (int32_t& range : f.inputRanges) range = 0;
  f.remapRack1 = f.remapRack2 = false;
  {
    const std::lock_guard<std::mutex> guard(pendingLock);
    pendingCount = 0;
  }
  // Kyv44 is the type until another one is chosen.
  ChooseType_JVT(static_cast<int32_t>(InterfaceType::Kyv44));
}

void PeriodicTask_JVT() {
  char texts[kPendingErrors][256];
  int32_t count = 0;
  {
    const std::lock_guard<std::mutex> guard(pendingLock);
    // The texts are copied out under the lock and written after it is released, so drawing never
    // holds up a thread that queues an error.
    for (int32_t i = 0; i < pendingCount; ++i) Assign_Strings(texts[i], pendingErrors[i]);
    count = pendingCount;
    pendingCount = 0;
  }
  for (int32_t i = 0; i < count; ++i) {
    Assign_Strings(ErrorText_JVTBase, texts[i]);
    WriteError_JVT();
  }
}

InterfaceState SetBoardType_JVT(int32_t type) {
  // An open or acquiring board keeps its type: the call returns the current state and changes
  // nothing.
  if (facade_JVT.state != InterfaceState::Closed) return facade_JVT.state;
  ChooseType_JVT(type);
  return InterfaceState::Closed;
}

InterfaceType GetBoardType_JVT() {
  return facade_JVT.type;
}

void SetBoardNumber_JVT(int32_t number) {
  facade_JVT.boardNumber = number;
}

void SetFIFOLength_JVT(int32_t length) {
  facade_JVT.requestedFifoLength = length;
}

bool SetBoardMode_JVT(int32_t mode) {
  // Only a Jvt23 that is not acquiring takes a mode. Modes 1 and 2 are kept; anything else sets 0
  // and returns TRUE only for 0 itself.
  if (facade_JVT.type != InterfaceType::Jvt23 || facade_JVT.state == InterfaceState::Acquiring) return false;
  if (mode == 1 || mode == 2) {
    facade_JVT.lcaMode = mode;
    return true;
  }
  facade_JVT.lcaMode = 0;
  return mode == 0;
}

void SetDacShift_JVT(void* shift) {
  // Applies only to an open Jvt23 in mode 2. The command cache is flushed first, so the shift
  // follows any commands still cached.
  if (facade_JVT.type != InterfaceType::Jvt23 || facade_JVT.lcaMode != 2) return;
  if (facade_JVT.state == InterfaceState::Closed) return;
  FlushCache_JVT();
  facade_JVT.lastResult = Kyv23_SetDACShift(facade_JVT.device, shift);
}

void Set_Kyv3200_Options_JVT(int32_t options) {
  // Bit 0 wins over bit 1, so options 3 give syncMode 1; bit 2 turns on external triggering.
  facade_JVT.syncMode = (options & 1) != 0 ? 1 : (options & 2) != 0 ? 2 : 0;
  facade_JVT.externalTriggerMode = (options & 4) != 0;
}

bool Open_JVT(bool report) {
  JvtFacadeState& f = facade_JVT;
  if (!LoadLibrary()) return false;
  int32_t size = 0;
  if (f.type == InterfaceType::Jvt21) {
    size = Kyv21_GetStructureSize();
  } else if (f.type == InterfaceType::Jvt23) {
    size = Kyv23_GetStructureSize();
  } else if (f.type >= InterfaceType::None) {
    f.lastResult = -1;
    if (report) ReportErrorString_JVT("?");
    return false;
  }
  if (size > 0) {
    // The record the Jvt21 and Jvt23 libraries need is held in 8-byte words, rounded up: 20 bytes
    // take 3 words.
    f.deviceRecord.assign((static_cast<size_t>(size) + 7) / 8, 0);
    f.device = f.deviceRecord.data();
  }
  // Boards from 3 on are passed as 0x10000 plus their USB index, so board 4 becomes 0x10001;
  // Kyv3200 gets the board number unchanged.
  const int32_t number = f.boardNumber < 3 ? f.boardNumber : 0x10000 + (f.boardNumber - 3);
  switch (f.type) {
    case InterfaceType::Jvt21:
      f.lastResult = Kyv21_Open(f.device, number);
      break;
    case InterfaceType::Jvt23:
      f.lastResult = Kyv23_Open(f.device, number);
      break;
    case InterfaceType::Kyv44:
      // The FIFO length actually set replaces the requested one.
      if (f.requestedFifoLength > 0) f.requestedFifoLength = SetFIFOLength_Kyv44Interface(f.requestedFifoLength);
      f.lastResult = Open_Kyv44Interface(0, 3);
      break;
    case InterfaceType::Kyv3200:
      if (f.requestedFifoLength > 0) Kyv3200_SetFifoSize(f.requestedFifoLength);
      f.lastResult = Kyv3200_OpenDevice(f.device, f.boardNumber);
      // Any failure, not only a link that is down, is retried up to ten more times 0.1 s apart.
      for (int32_t attempt = 1; attempt < 11 && f.lastResult != 0; ++attempt) {
        Wait_RealTime(0.1);
        f.lastResult = Kyv3200_OpenDevice(f.device, f.boardNumber);
      }
      break;
    default:
      f.lastResult = -1;
      break;
  }
  if (f.lastResult == 0) {
    f.state = InterfaceState::Open;
    return true;
  }
  if (report) ReportError_JVT();
  // A failed open releases the device record, so a later Close_JVT finds no device.
  f.deviceRecord.clear();
  f.device = nullptr;
  return false;
}

void Close_JVT() {
  JvtFacadeState& f = facade_JVT;
  if (f.device != nullptr) {
    if (f.type == InterfaceType::Jvt21) {
      Kyv21_Close(f.device);
    } else if (f.type == InterfaceType::Jvt23) {
      Kyv23_Close(f.device);
    } else if (f.type == InterfaceType::Kyv3200) {
      Kyv3200_CloseDevice(f.device);
    }
  }
  // Kyv44 uses no device record and is closed whether or not a device is set.
  if (f.type == InterfaceType::Kyv44) Close_Kyv44Interface();
  f.deviceRecord.clear();
  f.device = nullptr;
  f.state = InterfaceState::Closed;
}

bool InitInterface_JVT(int32_t type) {
  JvtFacadeState& f = facade_JVT;
  // An interface that is still open is shut down fully before the type changes.
  if (f.state != InterfaceState::Closed) Shutdown_JVT();
  ClearCommandCache_JVT();
  f.secondPort = false;
  ChooseType_JVT(type);
  // The switch files read here override the board number, sync options and averaging that were set
  // earlier.
  f.allowImmediateRead = !Exists_TellTaleFile("JVTImmediateRead.Off");
  f.allowTimerTask = !Exists_TellTaleFile("JVTAllowTimerTask.Off");
  if (Exists_TellTaleFile("JVTSync.On")) {
    Set_Kyv3200_Options_JVT(static_cast<int32_t>(std::lround(Number_TellTaleFile("JVTSync.On"))));
  }
  if (Exists_TellTaleFile("JVTPCI_No.On")) {
    f.boardNumber = static_cast<int32_t>(std::lround(Number_TellTaleFile("JVTPCI_No.On")));
  }
  if (Exists_TellTaleFile("JVTAqAvMax.On")) {
    f.averaging = static_cast<int32_t>(std::lround(Number_TellTaleFile("JVTAqAvMax.On")));
  }
  f.writeReadCounter = Exists_TellTaleFile("JVTWriteReadCounter.On");
  Activate_JVTDebug();
  // An averaging count below 1, from the switch file, is raised to 1.
  if (f.averaging < 1) f.averaging = 1;
  // Both steps close the device when they fail, and the counter test runs only on a board that
  // initialised.
  if (!DoInitInterface()) return false;
  if (!BoardIsCounting()) return false;
  SetScalingFactors_JVT();
  ZeroDacs_JVT();
  if (f.type == InterfaceType::Jvt23) {
    // A Jvt23 that fails to set external triggering is reported but still counts as initialised.
    f.lastResult = Kyv23_SetExternalTriggerMode(f.device, 1, 1);
    if (f.lastResult != 0) ReportError_JVT();
  }
  return f.state == InterfaceState::Open;
}

void Shutdown_JVT() {
  JvtFacadeState& f = facade_JVT;
  // The guard is cleared before anything else is shut down.
  f.guard = nullptr;
  ClearCommandCache_JVT();
  if (f.state != InterfaceState::Closed) {
    // Halting and zeroing the DACs happen only while the board is not closed.
    ForceHalt_JVT();
    ZeroDacs_JVT();
  }
  Close_JVT();
  DeleteFifoBuffer_JVT();
  Shutdown_Kyv44Interface();
  Shutdown_ADTimerTask();
  Shutdown_JVTDebug();
  // Errors queued by the modules just shut down are written before returning.
  PeriodicTask_JVT();
  f.state = InterfaceState::Closed;
}

InterfaceState Status_JVT() {
  return facade_JVT.state;
}

int32_t GetLastError_JVT() {
  return facade_JVT.lastResult;
}

void ConcatErrorText_JVT(StrVar text) {
  Concat_Strings(text, ErrorText_JVTBase);
}

void WriteError_JVT() {
  // Errors go to the terminal only while WriteToTermIO_JVTBase is set; ErrorText_JVTBase keeps the
  // text either way.
  if (WriteToTermIO_JVTBase) WriteAlertLine_TermIO(ErrorText_JVTBase);
}

void SetGuard_JVT(GuardProc_JVT proc, bool on) {
  // Turning the guard off discards the procedure passed.
  facade_JVT.guard = on ? proc : nullptr;
}
