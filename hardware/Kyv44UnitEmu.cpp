/*
 * Emulates an acquisition unit that the program reaches through offsets of a file. Reads and
 * writes on a descriptor whose device and inode match a created DATA file are caught and
 * dispatched by exact offset to the signature, EEPROM window, control, settings, FIFO,
 * transfer-size and port registers. A recording runs on the emulated clock: Advance performs the
 * frames that have fallen due, and each frame plays output FIFO samples into DACs, digital ports
 * and the peripherals cabled to them (command port, Kelo40, EEPROMs, light source), steps the
 * Kelo40, and then samples the inputs into a pipeline that is counterDelay frames deep ahead of
 * the input FIFO. All units live in one global vector behind one mutex, which every public call
 * takes; ids are indices into that vector and are valid until Reset_Kyv44UnitEmu clears it.
 */
#include "hardware/Kyv44UnitEmu.h"

#include "hardware/Eeprom93C46Emu.h"
#include "hardware/EmuClock.h"
#include "hardware/LightSourceEmu.h"
#include "hardware/NumberedInput.h"
#include "hardware/SampleFifo.h"
#include "hardware/SpiEepromEmu.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One slot of the frame sequence. A frame lasts entries plus interval minus one ticks, so 3
// entries with interval 10 give 12 ticks, or 60 µs.
constexpr int64_t kTickNs = 5000;
// Addresses into the on-board EEPROM wrap modulo this size when the 64-byte window is read or
// written.
constexpr int32_t kEepromSize = 16384;
// Offset of the device-information block inside the EEPROM, which the signature block also reports
// in its bytes 4 and 5.
constexpr int32_t kDeviceInformation = 0x3E00;
// The backing file reaches past the highest register plus one 4096-byte page, so a fallback pread
// or pwrite at kPortE still falls inside it.
constexpr int64_t kFileSize = 0x1400000 + 4096;
// Converter scale: 32767 units is about 10.24 V, and each volt is 3200 units.
constexpr double kUnitsPerVolt = 3200.0;

// Exact file offsets the emulated registers sit at. Any other offset reads as zeros, and a write
// there is only counted and logged.
enum Address : int64_t {
  kZuzev = 0x200000,
  kFifo = 0x400000,
  kEeprom = 0x600000,
  kSignature = 0x800000,
  kControl = 0xA00000,
  kSettings = 0xC00000,
  kControlOutput = 0xE00000,
  kDelay = 0x1000000,
  kTransferSize = 0x1200000,
  kPortE = 0x1400000,
};

// What one slot of a sequence entry selects.
enum class Source : uint8_t { None, Adc, UserIn, AmplifierIn };
// Output selector codes 0 to 4 become Dac, 5 UserOut and 6 AmplifierOut; code 7 selects nothing.
enum class Target : uint8_t { None, Dac, UserOut, AmplifierOut };

// For Adc the channel is the converter input, 0 to 7; digital sources always carry 0.
struct InputSel {
  Source source = Source::None;
  int32_t channel = 0;
};

struct OutputSel {
  Target target = Target::None;
  int32_t channel = 0;
};

// Everything one emulated unit holds. It is reached only through gUnits under gMutex.
struct Unit {
  Kyv44UnitEmuSetup setup;
  Kyv44UnitEmuFaults faults;
  // Path of the DATA file; HoldLock reopens it to take its lock.
  std::string path;
  // Device and inode identify the file, so any descriptor opened on it maps to this unit.
  dev_t device = 0;
  ino_t inode = 0;
  // Descriptor holding the exclusive flock, or -1 while none is held.
  int lockFd = -1;
  // The unit's own EEPROM: erased to 0xFF, then given the device-information block at creation.
  uint8_t eeprom[kEepromSize] = {};
  // Transfer-size block.
  int32_t dataSize = 0;
  // Start of the 64-byte window that kEeprom reads and writes move.
  int32_t eepromAddress = 0;
  // A write to kEeprom lands only while this is set; otherwise it is counted in
  // eepromWritesRefused.
  bool unlock = false;
  bool portEEnable = false;
  // Writes to the kEeprom window that were dropped because unlock was clear.
  int32_t eepromWritesRefused = 0;
  // Recording set-up.
  std::vector<InputSel> inputs;
  std::vector<OutputSel> outputs;
  // Length of one frame, always a whole number of ticks and at least one.
  int64_t frameNs = kTickNs;
  int32_t controlRegister = 0;
  int32_t lastOperation = 0;
  // Recording state.
  bool running = false;
  int64_t startNs = 0;
  uint64_t frames = 0;
  // Bit 0 means an output underflow and bit 1 an input overflow. The running bit 2 is added only
  // when kControl is read.
  int32_t statusBits = 0;
  // Bit 0 is set by any saturated conversion and cleared by the next kControl read.
  int32_t clipping = 0;
  SampleFifo inputFifo;
  SampleFifo outputFifo;
  // The converted frames on their way to the input FIFO, their samples one
  // after the other. Every frame has a sample for each input: the inputs
  // change only with the recording cleared.
  SampleFifo pipeline;
  // Frames waiting in the pipeline; each one holds inputs.size() samples.
  size_t pipelineFrames = 0;
  // Last value written to each DAC, in converter units. It keeps its value across recordings.
  int32_t dac[5] = {};
  int32_t userOut = 0;
  int32_t amplifierOut = 0;
  ModelCellState cells[8];
  bool numberedInputs = false;
  // Two 12-bit values; bit 12 of the written word picks which one is set.
  int32_t controlOutput[2] = {0, 0};
  // Last 32-bit value written to kDelay, or -1 if nothing has been written.
  int32_t delayCount = -1;
  std::vector<uint8_t> portE;
  // Bytes of the last write and the number of transfers for each address, including failed
  // transfers and unknown offsets.
  std::map<int64_t, std::vector<uint8_t>> lastWrite;
  std::map<int64_t, int32_t> transfers;
  // Digital-line peripherals.
  bool hasCommandPort = false;
  Kyv44UnitEmuPort commandOut = Kyv44UnitEmuPort::Amplifier;
  CommandPortEmu commandPort;
  bool hasTlk19 = false;
  Kyv44UnitEmuPort tlkOut = Kyv44UnitEmuPort::User;
  Kyv44UnitEmuPort tlkIn = Kyv44UnitEmuPort::User;
  bool hasSmall = false;
  Kyv44UnitEmuLines smallLines;
  bool smallSelected = false;
  Eeprom93C46Emu small;
  bool hasSpi = false;
  Kyv44UnitEmuLines spiLines;
  SpiEepromEmu spi;
  // A Kelo40 on the command port: it takes every command logged, selects the
  // SPI EEPROM through its register and puts its status on the input port.
  bool hasKelo = false;
  Kyv44UnitEmuPort keloIn = Kyv44UnitEmuPort::Amplifier;
  // How many command-port log entries have already been handed to the Kelo40.
  size_t keloTaken = 0;
  Kelo40Emu kelo;
  // The amplifier's circuit runs on the frames' time, shifted on like the
  // lines' so that it never runs backwards.
  int64_t keloNs = 0;
  int64_t keloShiftNs = 0;
  // A switch of the Kelo40's model cell the bench makes later: frames from
  // `keloCellAtNs` on have it (-1: none planned).
  Kelo40EmuCellSwitch keloCellLater = Kelo40EmuCellSwitch::Bath;
  int64_t keloCellAtNs = -1;
  // The light source's cable, -1 where none.
  int32_t lightDac = -1;
  int32_t lightAdc = -1;
  // One-shots start at the clock's present time, which may lie before the
  // last frame of the previous one; the peripherals need their words in
  // time order, and the waits between one-shots must still pass for them
  // (an EEPROM's write cycle): their time is the clock's, shifted on.
  int64_t linesNs = 0;
  int64_t linesShiftNs = 0;
};

// Guards gUnits and every Unit in it.
std::mutex gMutex;
std::vector<std::unique_ptr<Unit>> gUnits;

// Little-endian helpers. Get16 and Get32 read back exactly what Put16 and Put32 write.
void Put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t Get16(const uint8_t* p) { return p[0] | (p[1] << 8); }
uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
// Stores the IEEE bit pattern little-endian whatever the host's byte order.
void PutDouble(uint8_t* p, double v) {
  uint64_t bits = 0;
  std::memcpy(&bits, &v, sizeof bits);
  for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(bits >> (8 * i));
}

// Fills the 512-byte block. Byte 0 holds 2 plus 2 per serial character and byte 1 holds 3,
// followed by the serial as 16-bit characters. Then come two 31-character strings, six 32-bit
// set-up values and the converter gains and offsets. The block ends with a tag and a byte sum over
// its first 400 bytes.
void WriteDeviceInformation(Unit& u) {
  uint8_t* b = u.eeprom + kDeviceInformation;
  std::memset(b, 0, 512);
  const std::string& serial = u.setup.unitSerial;
  b[0] = static_cast<uint8_t>(2 + 2 * serial.size());
  b[1] = 3;
  // Only the first 15 characters fit before offset 32.
  for (size_t i = 0; i < serial.size() && i < 15; ++i) Put16(b + 2 + 2 * i, static_cast<uint8_t>(serial[i]));
  // At most 31 bytes are copied, so the memset leaves the 32nd byte zero as a terminator.
  std::strncpy(reinterpret_cast<char*>(b + 32), u.setup.deviceSerial.c_str(), 31);
  std::strncpy(reinterpret_cast<char*>(b + 64), u.setup.description.c_str(), 31);
  Put32(b + 96, static_cast<uint32_t>(u.setup.model));
  Put32(b + 100, static_cast<uint32_t>(u.setup.unitCount));
  Put32(b + 104, static_cast<uint32_t>(u.setup.unitIndex));
  Put32(b + 108, static_cast<uint32_t>(u.setup.inputFifoSamples));
  Put32(b + 112, static_cast<uint32_t>(u.setup.outputFifoSamples));
  Put32(b + 116, static_cast<uint32_t>(u.setup.counterDelay));
  // Nine input pairs of gain (volts per unit) and zero offset at 128 and 200, then five output
  // pairs at 272 and 312: 72 and 40 bytes each.
  for (int i = 0; i < 9; ++i) {
    PutDouble(b + 128 + 8 * i, 1.0 / kUnitsPerVolt);
    PutDouble(b + 200 + 8 * i, 0.0);
  }
  for (int i = 0; i < 5; ++i) {
    PutDouble(b + 272 + 8 * i, 1.0 / kUnitsPerVolt);
    PutDouble(b + 312 + 8 * i, 0.0);
  }
  std::memcpy(b + 396, "v03", 3);
  uint32_t sum = 0;
  // The sum covers the tag at 396 to 398, so the tag has to be in place first.
  for (int i = 0; i < 400; ++i) sum += b[i];
  Put32(b + 400, sum);
}

// Ids are vector indices; a negative or too-large id gives nullptr, and every caller then does
// nothing.
Unit* Find(int32_t id) {
  if (id < 0 || id >= static_cast<int32_t>(gUnits.size())) return nullptr;
  return gUnits[static_cast<size_t>(id)].get();
}

// A failed fstat or an unknown file gives nullptr. Read and Write then return false, and the
// OrFile calls fall back to the real file.
Unit* FindByFd(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return nullptr;
  for (auto& u : gUnits) {
    if (u != nullptr && u->device == st.st_dev && u->inode == st.st_ino) return u.get();
  }
  return nullptr;
}

// Clears only the recording. dac, clipping, frameNs and the decoded inputs and outputs stay as
// they are.
void ClearRecording(Unit& u) {
  u.inputFifo.clear();
  u.outputFifo.clear();
  u.pipeline.clear();
  u.pipelineFrames = 0;
  u.statusBits = 0;
  u.frames = 0;
  u.running = false;
}

// Up to 8 16-bit entries are read backwards from offset 24 down to 10, stopping at 0xFFFF. Bits
// 0-2 and 3-5 choose each slot's chip: 4 to 7 map to ADC 2×(chip−4) and that plus 1. Lower codes
// take the next digital source flagged by bit 6 (user) or bit 7 (amplifier). Bits 8-10 and 12-14
// choose outputs. For example, 0x702C gives inputs ADC 0 and ADC 3 and output DAC 0; selector 7
// adds nothing.
void DecodeSettings(Unit& u, const uint8_t* s) {
  u.inputs.clear();
  u.outputs.clear();
  int32_t entries = 0;
  for (int32_t i = 0; i < 8; ++i) {
    const uint32_t e = Get16(s + 24 - 2 * i);
    if (e == 0xFFFF) break;
    ++entries;
    std::vector<Source> digital;
    if (e & 0x40) digital.push_back(Source::UserIn);
    if (e & 0x80) digital.push_back(Source::AmplifierIn);
    const uint32_t chip0 = e & 7;
    const uint32_t chip1 = (e >> 3) & 7;
    auto takeDigital = [&]() -> InputSel {
      // A slot with no digital source left yields None and is dropped, so an entry can add fewer
      // than two inputs.
      if (digital.empty()) return {};
      const Source d = digital.front();
      digital.erase(digital.begin());
      return {d, 0};
    };
    const InputSel first = chip0 >= 4 ? InputSel{Source::Adc, static_cast<int32_t>(2 * (chip0 - 4))} : takeDigital();
    const InputSel second =
        chip1 >= 4 ? InputSel{Source::Adc, static_cast<int32_t>(2 * (chip1 - 4) + 1)} : takeDigital();
    if (first.source != Source::None) u.inputs.push_back(first);
    if (second.source != Source::None) u.inputs.push_back(second);
    for (uint32_t sel : {(e >> 8) & 7u, (e >> 12) & 7u}) {
      if (sel <= 4) {
        u.outputs.push_back({Target::Dac, static_cast<int32_t>(sel)});
      } else if (sel == 5) {
        u.outputs.push_back({Target::UserOut, 0});
      } else if (sel == 6) {
        u.outputs.push_back({Target::AmplifierOut, 0});
      }
    }
  }
  // The interval at offset 8 adds interval minus one ticks. With no entries and an interval of 0
  // or 1, the frame still lasts one tick.
  const int32_t interval = static_cast<int32_t>(Get16(s + 8));
  const int32_t ticks = entries + (interval > 0 ? interval - 1 : 0);
  u.frameNs = kTickNs * (ticks > 0 ? ticks : 1);
  u.controlRegister = s[34];
}

// Rounds to the nearest unit and saturates. For example, 10.5 V gives 33600, which is stored as
// 32767 and sets clipping bit 0.
int16_t Convert(Unit& u, double volts) {
  const double raw = std::nearbyint(volts * kUnitsPerVolt);
  if (raw > 32767.0 || raw < -32768.0) {
    u.clipping |= 1;
    return raw > 0 ? 32767 : -32768;
  }
  return static_cast<int16_t>(raw);
}

// The 93C46 sees chip select only while this bit is set and SelectEeprom has enabled it.
constexpr uint16_t kSmallChipSelect = 0x0400;

// Line mode 2 puts clock and data-in on bits 1 and 0; every other mode puts them on bits 9 and 8.
uint16_t ClockBit(const Kyv44UnitEmuLines& lines) {
  return lines.lineMode == 2 ? 0x0002 : 0x0200;
}

uint16_t DataInBit(const Kyv44UnitEmuLines& lines) {
  return lines.lineMode == 2 ? 0x0001 : 0x0100;
}

// Line mode 3 returns EEPROM data on bit 14; every other mode returns it on bit 12.
uint16_t DataOutMask(const Kyv44UnitEmuLines& lines) {
  return lines.lineMode == 3 ? 0x4000 : 0x1000;
}

uint16_t PortWord(const Unit& u, Kyv44UnitEmuPort port) {
  return static_cast<uint16_t>(port == Kyv44UnitEmuPort::User ? u.userOut : u.amplifierOut);
}

// Keeps the peripherals' time non-decreasing while preserving the gaps between calls. For example,
// with linesNs 1000 and shift 0, t=600 makes the shift 400 and returns 1000; a later t=700 returns
// 1100.
int64_t LinesTime(Unit& u, int64_t t) {
  if (t + u.linesShiftNs < u.linesNs) u.linesShiftNs = u.linesNs - t;
  u.linesNs = t + u.linesShiftNs;
  return u.linesNs;
}

// Records the word as the port's latch, then feeds every peripheral whose output is on that port,
// all at one monotonic time.
void WriteDigital(Unit& u, Kyv44UnitEmuPort port, uint16_t word, int64_t t) {
  (port == Kyv44UnitEmuPort::User ? u.userOut : u.amplifierOut) = word;
  const int64_t now = LinesTime(u, t);
  if (u.hasCommandPort && u.commandOut == port) {
    Output_CommandPortEmu(u.commandPort, word, now);
    if (u.hasKelo) {
      // New log entries reach the Kelo40 before its EEPROM-select bit is checked, so a command
      // that changes that bit switches the SPI EEPROM in the same write.
      for (; u.keloTaken < u.commandPort.log.size(); ++u.keloTaken) {
        Command_Kelo40Emu(u.kelo, u.commandPort.log[u.keloTaken].command);
      }
      // The SPI chip select is not in the word: it comes from the Kelo40 register or from
      // SelectEeprom, and it is sent only when it changes.
      if (u.hasSpi && u.spi.selected != EepromSelected_Kelo40Emu(u.kelo)) {
        Select_SpiEepromEmu(u.spi, EepromSelected_Kelo40Emu(u.kelo), now);
      }
    }
  }
  if (u.hasSmall && u.smallLines.out == port) {
    Lines_Eeprom93C46Emu(u.small, u.smallSelected && (word & kSmallChipSelect) != 0,
                         (word & ClockBit(u.smallLines)) != 0, (word & DataInBit(u.smallLines)) != 0, now);
  }
  if (u.hasSpi && u.spiLines.out == port) {
    Lines_SpiEepromEmu(u.spi, (word & ClockBit(u.spiLines)) != 0, (word & DataInBit(u.spiLines)) != 0, now);
  }
}

uint16_t WithBit(uint16_t word, uint16_t mask, bool on) {
  return on ? static_cast<uint16_t>(word | mask) : static_cast<uint16_t>(word & ~mask);
}

// Starts from the last word written to the port, then overlays the inputs. TLK19 copies output bit
// 15 to bit 14, the Kelo40 status is ORed in, and EEPROM data replaces its bit. The eepromDataLow
// fault forces that bit to 0.
uint16_t ReadDigital(Unit& u, Kyv44UnitEmuPort port, int64_t t) {
  uint16_t word = PortWord(u, port);
  const int64_t now = LinesTime(u, t);
  if (u.hasTlk19 && u.tlkIn == port) word = WithBit(word, 0x4000, (PortWord(u, u.tlkOut) & 0x8000) != 0);
  // ORing means status bits can set port bits but never clear bits of the written word.
  if (u.hasKelo && u.keloIn == port) word = static_cast<uint16_t>(word | StatusWord_Kelo40Emu(u.kelo));
  if (u.hasSmall && u.smallSelected && u.smallLines.in == port) {
    word = WithBit(word, DataOutMask(u.smallLines),
                   !u.faults.eepromDataLow && DataOut_Eeprom93C46Emu(u.small, now));
  }
  if (u.hasSpi && u.spi.selected && u.spiLines.in == port) {
    word = WithBit(word, DataOutMask(u.spiLines), !u.faults.eepromDataLow && DataOut_SpiEepromEmu(u.spi));
  }
  return word;
}

// Same scheme as LinesTime with its own shift, so Step_Kelo40Emu never sees time run backwards.
int64_t KeloTime(Unit& u, int64_t t) {
  if (t + u.keloShiftNs < u.keloNs) u.keloShiftNs = u.keloNs - t;
  u.keloNs = t + u.keloShiftNs;
  return u.keloNs;
}

// One frame at time t: outputs first (from the output FIFO when `fromFifo`),
// then the inputs, handed to the converter pipeline.
void PerformFrame(Unit& u, int64_t t, bool fromFifo) {
  // Each output consumes one FIFO sample. On underflow, bit 0 is set and the remaining outputs
  // keep their old values.
  for (const OutputSel& o : u.outputs) {
    if (!fromFifo) break;
    if (u.outputFifo.empty()) {
      u.statusBits |= 0x01;
      break;
    }
    const int16_t v = u.outputFifo.front();
    u.outputFifo.pop_front();
    if (o.target == Target::Dac) {
      u.dac[o.channel] = v;
      // The DAC also commands the model cell with the same index, and drives the light source if
      // that DAC is its cable.
      SetCommand_ModelCell(u.cells[o.channel], v / kUnitsPerVolt, t);
      if (o.channel == u.lightDac) DriveMonochromator_LightSourceEmu(o.channel, v / kUnitsPerVolt, t);
    } else if (o.target == Target::UserOut) {
      WriteDigital(u, Kyv44UnitEmuPort::User, static_cast<uint16_t>(v), t);
    } else if (o.target == Target::AmplifierOut) {
      WriteDigital(u, Kyv44UnitEmuPort::Amplifier, static_cast<uint16_t>(v), t);
    }
  }
  if (u.hasKelo) {
    // A planned cell switch takes effect at the first frame at or after its time, before the step,
    // so that frame already sees it.
    if (u.keloCellAtNs >= 0 && t >= u.keloCellAtNs) {
      u.kelo.cellSwitch = u.keloCellLater;
      u.keloCellAtNs = -1;
    }
    // Stepped after the outputs and before the inputs, so the monitors sampled below reflect this
    // frame's DAC values.
    Step_Kelo40Emu(u.kelo, u.dac[kStimDac_Kelo40Emu] / kUnitsPerVolt, u.dac[kTestDac_Kelo40Emu] / kUnitsPerVolt,
                   KeloTime(u, t));
  }
  for (const InputSel& in : u.inputs) {
    // Checked in order: numbered inputs override every ADC, then the light source's ADC, then
    // Kelo40 monitors on channels 4 to 7, then the model cell.
    if (in.source == Source::Adc && u.numberedInputs) {
      u.pipeline.push_back(Sample_NumberedInput(in.channel, static_cast<int64_t>(u.frames)));
    } else if (in.source == Source::Adc && in.channel == u.lightAdc) {
      u.pipeline.push_back(Convert(u, Fluorescence_LightSourceEmu()));
    } else if (in.source == Source::Adc && u.hasKelo && in.channel >= kFirstInput_Kelo40Emu) {
      const auto output = static_cast<Kelo40EmuOutput>(in.channel - kFirstInput_Kelo40Emu);
      u.pipeline.push_back(Convert(u, OutputVolts_Kelo40Emu(u.kelo, output)));
    } else if (in.source == Source::Adc) {
      u.pipeline.push_back(Convert(u, Sample_ModelCell(u.cells[in.channel], t)));
    } else if (in.source == Source::UserIn) {
      // Digital inputs are stored as the raw port word, reinterpreted as a signed sample.
      u.pipeline.push_back(static_cast<int16_t>(ReadDigital(u, Kyv44UnitEmuPort::User, t)));
    } else {
      u.pipeline.push_back(static_cast<int16_t>(ReadDigital(u, Kyv44UnitEmuPort::Amplifier, t)));
    }
  }
  ++u.frames;
  ++u.pipelineFrames;
  const size_t frameSamples = u.inputs.size();
  // A frame leaves the pipeline only once more than counterDelay frames are queued. With
  // counterDelay 2, the first frame reaches the FIFO on the third frame. On overflow the whole
  // frame is dropped and bit 1 is set, so a frame is never split.
  for (; static_cast<int64_t>(u.pipelineFrames) > u.setup.counterDelay; --u.pipelineFrames) {
    if (u.inputFifo.size() + frameSamples > static_cast<size_t>(u.setup.inputFifoSamples)) {
      u.statusBits |= 0x02;
      u.pipeline.DropFront(frameSamples);
    } else {
      u.pipeline.MoveFront(frameSamples, u.inputFifo);
    }
  }
}

// Runs every frame whose start lies before now, each at its scheduled time. For example, with
// start 0, frameNs 15000 and now 50000, three frames run, at 0, 15000 and 30000.
void Advance(Unit& u) {
  if (!u.running) return;
  const int64_t now = Now_EmuClock();
  const auto due = static_cast<uint64_t>((now - u.startNs) / u.frameNs);
  while (u.frames < due) PerformFrame(u, u.startNs + static_cast<int64_t>(u.frames) * u.frameNs, true);
}

// Fills whole 16-bit samples only, so a trailing odd byte is left alone. An empty FIFO reads as
// zeros.
void PopInput(Unit& u, uint8_t* data, int32_t bytes) {
  for (int32_t i = 0; i + 1 < bytes; i += 2) {
    int16_t v = 0;
    if (!u.inputFifo.empty()) {
      v = u.inputFifo.front();
      u.inputFifo.pop_front();
    }
    Put16(data + i, static_cast<uint16_t>(v));
  }
}

// Samples beyond the FIFO's capacity are discarded without a status bit.
void PushOutput(Unit& u, const uint8_t* data, int32_t bytes) {
  for (int32_t i = 0; i + 1 < bytes; i += 2) {
    if (u.outputFifo.size() >= static_cast<size_t>(u.setup.outputFifoSamples)) return;
    u.outputFifo.push_back(static_cast<int16_t>(Get16(data + i)));
  }
}

// A one-shot block: data size at 0, output bytes at 4, settings as in DecodeSettings, frame count
// at 26 and output samples from 512. It runs its frames at once from the present clock time and
// leaves running false, so Advance adds none.
void Zuzev(Unit& u, const uint8_t* data, int32_t size) {
  ClearRecording(u);
  DecodeSettings(u, data);
  const int32_t writeBytes = static_cast<int32_t>(Get32(data + 4));
  // Bounded by the bytes actually written after the header; a negative count pushes nothing.
  PushOutput(u, data + 512, std::min(writeBytes, size - 512));
  u.dataSize = static_cast<int32_t>(Get32(data));
  const uint32_t run = Get32(data + 26);
  const int64_t t0 = Now_EmuClock();
  const size_t written = u.outputFifo.size();
  for (uint32_t f = 0; f < run; ++f) PerformFrame(u, t0 + static_cast<int64_t>(f) * u.frameNs, true);
  // A one-shot's stimulus ends where its data ends: no underflow after it.
  if (written > 0) u.statusBits &= ~0x01;
}

// -1 faults every address, 0 faults none, and any other value faults that one address.
bool Faulty(int64_t faultAddress, int64_t address) {
  return faultAddress == -1 || (faultAddress != 0 && faultAddress == address);
}

}  // namespace

// Creates <volume>/DAQM/VEXA/DATA at full size and records its identity. The descriptor is closed
// because later opens are matched by device and inode. Returns the new id, or -1 on any failure.
int32_t Create_Kyv44UnitEmu(const std::string& volume, const Kyv44UnitEmuSetup& setup) {
  std::error_code ec;
  const std::string folder = volume + "/DAQM/VEXA";
  std::filesystem::create_directories(folder, ec);
  if (ec) return -1;
  auto u = std::make_unique<Unit>();
  u->setup = setup;
  u->path = folder + "/DATA";
  const int fd = ::open(u->path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return -1;
  struct stat st {};
  const bool ok = ftruncate(fd, kFileSize) == 0 && fstat(fd, &st) == 0;
  ::close(fd);
  if (!ok) return -1;
  u->device = st.st_dev;
  u->inode = st.st_ino;
  std::memset(u->eeprom, 0xFF, sizeof u->eeprom);
  WriteDeviceInformation(*u);
  // All eight model cells start at rest at the present clock time.
  for (int c = 0; c < 8; ++c) Init_ModelCell(u->cells[c], setup.cell, Now_EmuClock());
  std::lock_guard<std::mutex> lock(gMutex);
  gUnits.push_back(std::move(u));
  return static_cast<int32_t>(gUnits.size() - 1);
}

// Closes any held locks. Every id handed out before becomes invalid.
void Reset_Kyv44UnitEmu() {
  std::lock_guard<std::mutex> lock(gMutex);
  for (auto& u : gUnits) {
    if (u != nullptr && u->lockFd >= 0) ::close(u->lockFd);
  }
  gUnits.clear();
}

void SetFaults_Kyv44UnitEmu(int32_t id, const Kyv44UnitEmuFaults& faults) {
  std::lock_guard<std::mutex> lock(gMutex);
  if (Unit* u = Find(id)) u->faults = faults;
}

// A request outside the EEPROM is ignored as a whole; nothing is partly copied.
void PokeEeprom_Kyv44UnitEmu(int32_t id, int32_t offset, const void* data, int32_t size) {
  std::lock_guard<std::mutex> lock(gMutex);
  Unit* u = Find(id);
  if (u == nullptr || offset < 0 || size < 0 || offset + size > kEepromSize) return;
  std::memcpy(u->eeprom + offset, data, static_cast<size_t>(size));
}

void PeekEeprom_Kyv44UnitEmu(int32_t id, int32_t offset, void* data, int32_t size) {
  std::lock_guard<std::mutex> lock(gMutex);
  Unit* u = Find(id);
  if (u == nullptr || offset < 0 || size < 0 || offset + size > kEepromSize) return;
  std::memcpy(data, u->eeprom + offset, static_cast<size_t>(size));
}

// Resets the port and its log, and rewinds keloTaken to match the empty log.
bool AttachCommandPort_Kyv44UnitEmu(int32_t id, Kyv44UnitEmuPort out) {
  std::lock_guard<std::mutex> lock(gMutex);
  Unit* u = Find(id);
  if (u == nullptr) return false;
  u->hasCommandPort = true;
  u->commandOut = out;
  Reset_CommandPortEmu(u->commandPort);
  u->keloTaken = 0;
  return true;
}

std::vector<CommandPortEntry> CommandLog_Kyv44UnitEmu(int32_t id) {
  std::lock_guard<std::mutex> lock(gMutex);
  const Unit* u = Find(id);
  return u == nullptr ? std::vector<CommandPortEntry>{} : u->commandPort.log;
}

bool AttachTlk19_Kyv44UnitEmu(int32_t id, Kyv44UnitEmuPort out, Kyv44UnitEmuPort in) {
  std::lock_guard<std::mutex> lock(gMutex);
  Unit* u = Find(id);
  if (u == nullptr) return false;
  u->hasTlk19 = true;
  u->tlkOut = out;
  u->tlkIn = in;
  return true;
}

bool AttachEeprom_Kyv44UnitEmu(int32_t id, Kyv44UnitEmuEeprom kind, const Kyv44UnitEmuLines& lines,
                               uint32_t bytes) {
  std::lock_guard<std::mutex> lock(gMutex);
  Unit* u = Find(id);
  if (u == nullptr) return false;
  if (kind == Kyv44UnitEmuEeprom::Small93C46) {
    u->hasSmall = true;
    u->smallLines = lines;
    u->smallSelected = false;
    Init_Eeprom93C46Emu(u->small);
  } else {
    u->hasSpi = true;
    u->spiLines = lines;
    Init_SpiEepromEmu(u->spi, bytes);
  }
  return true;
}

// Requires a command port. Commands already logged are skipped, so the freshly reset amplifier
// sees only later ones.
bool AttachKelo40_Kyv44UnitEmu(int32_t id, Kyv44UnitEmuPort in, uint32_t seed, Kelo40EmuParts parts) {
  std::lock_guard<std::mutex> lock(gMutex);
  Unit* u = Find(id);
  if (u == nullptr || !u->hasCommandPort) return false;
  u->hasKelo = true;
  u->keloIn = in;
  u->keloTaken = u->commandPort.log.size();
  u->keloCellAtNs = -1;
  Reset_Kelo40Emu(u->kelo, seed, parts);
  return true;
}

// Returns a copy; an unknown id gives a default-constructed amplifier.
Kelo40Emu Kelo40_Kyv44UnitEmu(int32_t id) {
  std::lock_guard<std::mutex> lock(gMutex);
  Unit* u = Find(id);
  return u == nullptr ? Kelo40Emu{} : u->kelo;
}

// Returns the first unit that has a Kelo40, or -1.
int32_t Kelo40Unit_Kyv44UnitEmu() {
  std::lock_guard<std::mutex> lock(gMutex);
  for (size_t i = 0; i < gUnits.size(); ++i) {
    if (gUnits[i]->hasKelo) return static_cast<int32_t>(i);
  }
  return -1;
}

void SetKelo40Faults_Kyv44UnitEmu(int32_t id, const Kelo40EmuFaults& faults) {
  std::lock_guard<std::mutex> lock(gMutex);
  Unit* u = Find(id);
  if (u != nullptr) u->kelo.faults = faults;
}

void SetKelo40Truth_Kyv44UnitEmu(int32_t id, const Kelo40EmuTruth& truth) {
  std::lock_guard<std::mutex> lock(gMutex);
  Unit* u = Find(id);
  if (u != nullptr) u->kelo.truth = truth;
}

void SetKelo40Cell_Kyv44UnitEmu(int32_t id, Kelo40EmuCellSwitch position) {
  std::lock_guard<std::mutex> lock(gMutex);
  Unit* u = Find(id);
  if (u != nullptr) u->kelo.cellSwitch = position;
}

// A negative time is raised to 0 because -1 marks "none planned". The time is compared with frame
// times, not the Kelo40's shifted time.
void SetKelo40CellLater_Kyv44UnitEmu(int32_t id, Kelo40EmuCellSwitch position, int64_t atNs) {
  std::lock_guard<std::mutex> lock(gMutex);
  Unit* u = Find(id);
  if (u == nullptr) return;
  u->keloCellLater = position;
  u->keloCellAtNs = std::max<int64_t>(atNs, 0);
}

// Catches up the frames first so the peripheral gets a time after theirs. The 93C46 is re-driven
// with its current clock level and data-in low.
void SelectEeprom_Kyv44UnitEmu(int32_t id, Kyv44UnitEmuEeprom kind, bool on) {
  std::lock_guard<std::mutex> lock(gMutex);
  Unit* u = Find(id);
  if (u == nullptr) return;
  Advance(*u);
  const int64_t now = LinesTime(*u, Now_EmuClock());
  if (kind == Kyv44UnitEmuEeprom::SpiPage) {
    Select_SpiEepromEmu(u->spi, on, now);
    return;
  }
  u->smallSelected = on;
  const uint16_t word = PortWord(*u, u->smallLines.out);
  Lines_Eeprom93C46Emu(u->small, on && (word & kSmallChipSelect) != 0, u->small.sk, false, now);
}

// Returns a copy of the chosen EEPROM's memory.
std::vector<uint8_t> EepromMemory_Kyv44UnitEmu(int32_t id, Kyv44UnitEmuEeprom kind) {
  std::lock_guard<std::mutex> lock(gMutex);
  const Unit* u = Find(id);
  if (u == nullptr) return {};
  if (kind == Kyv44UnitEmuEeprom::Small93C46) return {u->small.memory, u->small.memory + sizeof u->small.memory};
  return u->spi.memory;
}

// Copies the shorter of the two lengths: longer input is cut off, and shorter input leaves the
// rest of the memory unchanged.
void SetEepromMemory_Kyv44UnitEmu(int32_t id, Kyv44UnitEmuEeprom kind, const std::vector<uint8_t>& bytes) {
  std::lock_guard<std::mutex> lock(gMutex);
  Unit* u = Find(id);
  if (u == nullptr) return;
  if (kind == Kyv44UnitEmuEeprom::Small93C46) {
    std::copy_n(bytes.begin(), std::min(bytes.size(), sizeof u->small.memory), u->small.memory);
  } else {
    std::copy_n(bytes.begin(), std::min(bytes.size(), u->spi.memory.size()), u->spi.memory.begin());
  }
}

// -1 disconnects a side. Otherwise the DAC must be 0 to 4 and the ADC 0 to 7, or nothing changes.
bool CableLightSource_Kyv44UnitEmu(int32_t id, int32_t dac, int32_t adc) {
  std::lock_guard<std::mutex> lock(gMutex);
  Unit* u = Find(id);
  if (u == nullptr || dac < -1 || dac >= static_cast<int32_t>(std::size(u->dac)) || adc < -1 ||
      adc >= static_cast<int32_t>(std::size(u->cells)))
    return false;
  u->lightDac = dac;
  u->lightAdc = adc;
  return true;
}

bool SetNumberedInputs_Kyv44UnitEmu(int32_t id, bool on) {
  std::lock_guard<std::mutex> lock(gMutex);
  Unit* u = Find(id);
  if (u == nullptr) return false;
  u->numberedInputs = on;
  return true;
}

// Holds an exclusive non-blocking flock on a fresh descriptor so that another opener's flock
// fails. Holding twice succeeds, and releasing closes the descriptor.
bool HoldLock_Kyv44UnitEmu(int32_t id, bool hold) {
  std::lock_guard<std::mutex> lock(gMutex);
  Unit* u = Find(id);
  if (u == nullptr) return false;
  if (!hold) {
    if (u->lockFd >= 0) ::close(u->lockFd);
    u->lockFd = -1;
    return true;
  }
  if (u->lockFd >= 0) return true;
  const int fd = ::open(u->path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  u->lockFd = fd;
  return true;
}

Kyv44UnitEmuState State_Kyv44UnitEmu(int32_t id) {
  std::lock_guard<std::mutex> lock(gMutex);
  Kyv44UnitEmuState s;
  Unit* u = Find(id);
  if (u == nullptr) return s;
  // Advances first so that frames and FIFO counts match the present clock.
  Advance(*u);
  s.running = u->running;
  s.controlRegister = u->controlRegister;
  s.lastOperation = u->lastOperation;
  s.frames = u->frames;
  s.inputFifoSamples = static_cast<int32_t>(u->inputFifo.size());
  s.outputFifoSamples = static_cast<int32_t>(u->outputFifo.size());
  s.statusBits = u->statusBits;
  s.controlOutput[0] = u->controlOutput[0];
  s.controlOutput[1] = u->controlOutput[1];
  s.delayCount = u->delayCount;
  s.unlock = u->unlock;
  s.portEEnable = u->portEEnable;
  s.eepromWritesRefused = u->eepromWritesRefused;
  return s;
}

std::vector<uint8_t> LastWrite_Kyv44UnitEmu(int32_t id, int64_t address) {
  std::lock_guard<std::mutex> lock(gMutex);
  Unit* u = Find(id);
  if (u == nullptr) return {};
  const auto it = u->lastWrite.find(address);
  return it == u->lastWrite.end() ? std::vector<uint8_t>{} : it->second;
}

int32_t TransferCount_Kyv44UnitEmu(int32_t id, int64_t address) {
  std::lock_guard<std::mutex> lock(gMutex);
  Unit* u = Find(id);
  if (u == nullptr) return 0;
  const auto it = u->transfers.find(address);
  return it == u->transfers.end() ? 0 : it->second;
}

// Returns false for a descriptor that is not an emulated unit's. Otherwise the clock ticks and the
// transfer is counted even when a fault fails it. The reply is built in a zeroed block of at least
// 4096 bytes, so unknown offsets read as zeros.
bool Read_Kyv44UnitEmu(int fd, int64_t address, int32_t size, void* data, int64_t& result) {
  std::lock_guard<std::mutex> lock(gMutex);
  Unit* found = FindByFd(fd);
  if (found == nullptr) return false;
  Unit& u = *found;
  Tick_EmuClock();
  ++u.transfers[address];
  if (Faulty(u.faults.ioErrorAddress, address)) {
    result = -EIO;
    return true;
  }
  Advance(u);
  auto* out = static_cast<uint8_t*>(data);
  std::vector<uint8_t> block(static_cast<size_t>(std::max(size, 4096)), 0);
  switch (address) {
    case kSignature:
      // The noMagic fault reverses the four-byte magic that callers check.
      std::memcpy(block.data(), u.faults.noMagic ? "XEVA" : "VEXA", 4);
      Put16(block.data() + 4, kDeviceInformation);
      Put16(block.data() + 6, 512);
      Put16(block.data() + 8, u.setup.timerUnit);
      block[10] = u.setup.firmware;
      block[11] = u.setup.logic;
      break;
    case kEeprom:
      std::memcpy(block.data(), u.eeprom + (u.eepromAddress % kEepromSize), 64);
      break;
    case kControl: {
      // Frame count as 64-bit little-endian, status in byte 8 with bit 2 while running, clipping
      // in byte 9. Reading clears the clipping.
      for (int b = 0; b < 8; ++b) block[static_cast<size_t>(b)] = static_cast<uint8_t>(u.frames >> (8 * b));
      block[8] = static_cast<uint8_t>(u.statusBits | (u.running ? 0x04 : 0));
      block[9] = static_cast<uint8_t>(u.clipping);
      u.clipping = 0;
      break;
    }
    case kFifo:
      // Pops only as many bytes as the announced data size allows; the rest of the read stays
      // zero.
      PopInput(u, block.data(), std::min(u.dataSize, size));
      break;
    case kPortE:
      // Port E reads back the last bytes written to it, only while enabled; otherwise zeros.
      if (u.portEEnable) std::memcpy(block.data(), u.portE.data(), std::min(u.portE.size(), block.size()));
      break;
    default:
      break;
  }
  // The short-read fault delivers half the requested bytes and reports that count.
  const int32_t moved = Faulty(u.faults.shortReadAddress, address) ? size / 2 : size;
  std::memcpy(out, block.data(), static_cast<size_t>(moved));
  result = moved;
  return true;
}

// Returns false for a descriptor that is not an emulated unit's. The write is logged before
// Advance, and the block is padded to 64 bytes so fixed-offset reads of a short write see zeros.
bool Write_Kyv44UnitEmu(int fd, int64_t address, int32_t size, const void* data, int64_t& result) {
  std::lock_guard<std::mutex> lock(gMutex);
  Unit* found = FindByFd(fd);
  if (found == nullptr) return false;
  Unit& u = *found;
  Tick_EmuClock();
  ++u.transfers[address];
  if (Faulty(u.faults.ioErrorAddress, address)) {
    result = -EIO;
    return true;
  }
  const int32_t moved = Faulty(u.faults.shortWriteAddress, address) ? size / 2 : size;
  const auto* in = static_cast<const uint8_t*>(data);
  // A FIFO write moves only the announced samples: the rest of its blocks
  // belongs to the caller's ring and is not looked at.
  const int32_t kept = address == kFifo ? std::min(moved, u.dataSize) : moved;
  u.lastWrite[address].assign(in, in + kept);
  Advance(u);
  std::vector<uint8_t> block(in, in + kept);
  block.resize(std::max<size_t>(block.size(), 64), 0);
  switch (address) {
    case kZuzev:
      // A one-shot needs at least its 512-byte header; a shorter write is only logged.
      if (moved >= 512) Zuzev(u, block.data(), moved);
      break;
    case kFifo:
      PushOutput(u, block.data(), kept);
      break;
    case kEeprom:
      if (u.unlock) {
        std::memcpy(u.eeprom + (u.eepromAddress % kEepromSize), block.data(), 64);
      } else {
        ++u.eepromWritesRefused;
      }
      break;
    case kControl:
      u.lastOperation = block[0];
      // Start clears the input side but keeps the output FIFO, so samples queued before the start
      // play from frame 0.
      if (block[0] == 1) {
        u.controlRegister = block[1];
        u.running = true;
        u.startNs = Now_EmuClock();
        u.frames = 0;
        u.statusBits = 0;
        u.pipeline.clear();
        u.pipelineFrames = 0;
        u.inputFifo.clear();
      } else if (block[0] == 2) {
        u.running = false;
      } else if (block[0] == 3) {
        ClearRecording(u);
      }
      break;
    case kSettings:
      // New settings always discard the recording, because every frame must have a sample for each
      // input.
      ClearRecording(u);
      DecodeSettings(u, block.data());
      break;
    case kControlOutput: {
      // The word is big-endian. For example, bytes 0x15 0x00 give 0x1500, which sets output 1 to
      // 0x500.
      const uint32_t word = (static_cast<uint32_t>(block[0]) << 8) | block[1];
      u.controlOutput[(word >> 12) & 1] = static_cast<int32_t>(word & 0xFFF);
      break;
    }
    case kDelay:
      u.delayCount = static_cast<int32_t>(Get32(block.data()));
      break;
    case kTransferSize:
      // Data size at 0, EEPROM window address at 4, unlock in byte 6 and Port E enable in byte 7.
      u.dataSize = static_cast<int32_t>(Get32(block.data()));
      u.eepromAddress = static_cast<int32_t>(Get16(block.data() + 4));
      u.unlock = block[6] != 0;
      u.portEEnable = block[7] != 0;
      break;
    case kPortE:
      // Stored unpadded, with the moved byte count.
      u.portE.assign(in, in + moved);
      break;
    default:
      break;
  }
  result = moved;
  return true;
}

bool Sync_Kyv44UnitEmu(int fd, int32_t& result) {
  std::lock_guard<std::mutex> lock(gMutex);
  Unit* u = FindByFd(fd);
  if (u == nullptr) return false;
  // Returns a positive errno here, unlike the negative results of Read and Write. Sync does not
  // tick the clock.
  result = u->faults.syncError ? EIO : 0;
  return true;
}

// Returns a byte count or a negative errno, from the emulator or from the real file.
int64_t ReadOrFile_Kyv44UnitEmu(int fd, int64_t address, int32_t size, void* data) {
  int64_t result = 0;
  if (Read_Kyv44UnitEmu(fd, address, size, data, result)) return result;
  const ssize_t n = pread(fd, data, static_cast<size_t>(size), address);
  return n < 0 ? -errno : n;
}

int64_t WriteOrFile_Kyv44UnitEmu(int fd, int64_t address, int32_t size, const void* data) {
  int64_t result = 0;
  if (Write_Kyv44UnitEmu(fd, address, size, data, result)) return result;
  const ssize_t n = pwrite(fd, data, static_cast<size_t>(size), address);
  return n < 0 ? -errno : n;
}

// Returns 0 or a positive errno, from the emulator or from fsync.
int32_t SyncOrFile_Kyv44UnitEmu(int fd) {
  int32_t result = 0;
  if (Sync_Kyv44UnitEmu(fd, result)) return result;
  return fsync(fd) == 0 ? 0 : errno;
}
