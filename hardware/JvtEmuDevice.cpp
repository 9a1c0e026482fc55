// Sample clock, FIFOs, ports and peripherals of one emulated interface.
#include "hardware/JvtEmuDevice.h"

#include "hardware/NumberedInput.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr uint16_t kSmallChipSelect = 0x0400;

bool IsJvt(const JvtEmuDevice& device) {
  return device.family != JvtEmuFamily::Kyv3200;
}

int32_t InputCapacity(const JvtEmuDevice& device) {
  return IsJvt(device) ? device.fifoLength + 1 : device.fifoLength;
}

// The output port a digital port number stands for (the JVT21 has one word).
int32_t DigitalOutIndex(const JvtEmuDevice& device, int32_t port) {
  if (device.family == JvtEmuFamily::Jvt21 && port == 9) {
    return 8;
  }
  return port;
}

// The output port a digital input word echoes.
int32_t EchoedOutput(const JvtEmuDevice& device, int32_t inPort) {
  if (IsJvt(device)) {
    return 8;
  }
  static const int32_t kEcho[6] = {8, 10, 9, 11, 13, 12};
  return kEcho[inPort - kJvtFirstDigitalInput];
}

int32_t CellOfDac(const JvtEmuDevice& device, int32_t dac) {
  return IsJvt(device) ? dac : (dac / 4) * 8 + dac % 4;
}

int32_t DataOutBit(const JvtEmuDevice& device, const JvtEmuLines& lines) {
  if (lines.lineMode == 3) {
    return 14;
  }
  switch (device.family) {
    case JvtEmuFamily::Jvt23: return 15;
    case JvtEmuFamily::Kyv3200: return 1;
    default: return 0;
  }
}

uint16_t ClockBit(const JvtEmuLines& lines) {
  return lines.lineMode == 2 ? 0x0002 : 0x0200;
}

uint16_t DataInBit(const JvtEmuLines& lines) {
  return lines.lineMode == 2 ? 0x0001 : 0x0100;
}

bool SmallDrivesClip(const JvtEmuDevice& device) {
  return device.family == JvtEmuFamily::Jvt21;
}

// The rack's registers connect and select its amplifier EEPROM.
void SelectRackEeprom(JvtEmuDevice& device, int64_t timeNs) {
  const bool on = EepromSelected_Ymp5BoardEmu(device.ymp5);
  if (device.ymp5.eeprom == Ymp5EepromEmu::Large && device.hasSpi && on != device.spi.selected) {
    Select_SpiEepromEmu(device.spi, on, timeNs);
  }
  // The rack's small EEPROM, or the extension board's, shares the lines.
  const bool small = (device.ymp5.eeprom == Ymp5EepromEmu::Small && on) || ExtEepromSelected_Ymp5BoardEmu(device.ymp5);
  const bool hasSmall = device.ymp5.eeprom == Ymp5EepromEmu::Small || device.ymp5.extEeprom;
  if (hasSmall && device.hasSmall && small != device.smallSelected) {
    device.smallSelected = small;
    const uint16_t word = device.digitalOut[DigitalOutIndex(device, device.smallLines.outPort)];
    Lines_Eeprom93C46Emu(device.small, small && (word & kSmallChipSelect) != 0, device.small.sk, false, timeNs);
  }
}

// Whether the selected board's test-DAC sample-and-hold follows the test DAC.
bool SampleHoldTracks(const JvtEmuDevice& device) {
  const int32_t board = SelectedBoard_Ymp5BoardEmu(device.ymp5);
  return board >= 0 && board < device.ymp5.boards && (device.ymp5.mirror[board][45] & 1) != 0;
}

void FeedPeripherals(JvtEmuDevice& device, int32_t port, uint16_t word, int64_t timeNs) {
  if (device.hasCommandPort && DigitalOutIndex(device, device.commandOutPort) == port) {
    const std::size_t before = device.commandPort.log.size();
    Output_CommandPortEmu(device.commandPort, word, timeNs);
    if (device.hasYmp5Rack && device.commandPort.log.size() > before && device.commandPort.log.back().ympPort) {
      Command_Ymp5BoardEmu(device.ymp5, device.commandPort.log.back().command);
      if (SampleHoldTracks(device)) device.sampleHeld = device.dac[device.ymp5TestDac & 7] / 3200.0;
      if (device.ymp5Modelled) {
        FollowCC_Ymp5ModelEmu(device.ymp5Model, device.ymp5, timeNs);
        FollowExternal_Ymp5ModelEmu(device.ymp5Model, device.ymp5, timeNs);
      }
      SelectRackEeprom(device, timeNs);
    }
    if (device.hasYmp4 && device.commandPort.log.size() > before && !device.commandPort.log.back().ympPort) {
      Command_Ymp4LineEmu(device.ymp4, device.commandPort.log.back().command);
    }
  }
  if (device.hasSelectorBox && DigitalOutIndex(device, device.boxOutPort) == port) {
    const std::size_t before = device.boxPort.log.size();
    Output_CommandPortEmu(device.boxPort, word, timeNs);
    if (device.boxPort.log.size() > before && !device.boxPort.log.back().ympPort) {
      Command_SelectorBoxEmu(device.box, device.boxPort.log.back().command);
    }
    // Only the latest words matter to the box.
    if (device.boxPort.log.size() > 64) device.boxPort.log.clear();
    const bool cs = device.box.eepromLevel && (word & kSmallChipSelect) != 0;
    Lines_Eeprom93C46Emu(device.box.eeprom, cs, (word & 0x0200) != 0, (word & 0x0100) != 0, timeNs);
    if (SmallDrivesClip(device) && device.box.eepromLevel && DataOut_Eeprom93C46Emu(device.box.eeprom, timeNs)) {
      device.clipLatch = true;
    }
  }
  if (device.hasSmall && DigitalOutIndex(device, device.smallLines.outPort) == port) {
    const bool cs = device.smallSelected && (word & kSmallChipSelect) != 0;
    Lines_Eeprom93C46Emu(device.small, cs, (word & ClockBit(device.smallLines)) != 0,
                         (word & DataInBit(device.smallLines)) != 0, timeNs);
    if (SmallDrivesClip(device) && device.smallSelected && !device.faultEepromDataLow &&
        DataOut_Eeprom93C46Emu(device.small, timeNs)) {
      device.clipLatch = true;
    }
  }
  if (device.hasSpi && DigitalOutIndex(device, device.spiLines.outPort) == port) {
    Lines_SpiEepromEmu(device.spi, (word & ClockBit(device.spiLines)) != 0,
                       (word & DataInBit(device.spiLines)) != 0, timeNs);
  }
}

uint16_t SetBit(uint16_t word, int32_t bit, bool on) {
  const uint16_t mask = static_cast<uint16_t>(1u << bit);
  return on ? static_cast<uint16_t>(word | mask) : static_cast<uint16_t>(word & ~mask);
}

// The echoed word through the loop-back's wiring faults.
uint16_t Wired(const JvtEmuDigitalWiring& w, uint16_t word) {
  if (w.crossedOut >= 0 && w.crossedOut < 16 && w.crossedIn >= 0 && w.crossedIn < 16) {
    const bool bit = (word >> w.crossedOut & 1) != 0;
    word = SetBit(word, w.crossedOut, false);
    if (bit) word = SetBit(word, w.crossedIn, true);
  }
  if (w.stuckHigh >= 0 && w.stuckHigh < 16) word = SetBit(word, w.stuckHigh, true);
  return word;
}

// An output's lines as they leave the interface: through the bit-15 latch
// where there is one.
uint16_t Lines(const JvtEmuDevice& device, int32_t index) {
  const uint16_t word = device.digitalOut[index];
  if (device.latchMask == 0 || index != DigitalOutIndex(device, device.latchOut)) return word;
  return static_cast<uint16_t>((word & ~device.latchMask) | (device.latched & device.latchMask));
}

double ReadBackVolts(const JvtEmuDevice& device) {
  const uint16_t lines = Lines(device, DigitalOutIndex(device, kJvtFirstDigitalOutput));
  for (int32_t k = 0; k < 15; ++k) {
    if ((lines >> k & 1) != 0) return device.readBackV0 * (18 - k) / 20;
  }
  return device.readBackV0;
}

uint16_t ReadDigital(JvtEmuDevice& device, int32_t port, int64_t timeNs) {
  uint16_t word = Wired(device.digitalWiring, Lines(device, EchoedOutput(device, port)));
  if (device.hasYmp4 && device.ymp4In == port) {
    const uint16_t out = device.digitalOut[DigitalOutIndex(device, device.commandOutPort)];
    word = Status_Ymp4LineEmu(device.ymp4);
    if (device.ymp4.version == 'D') word = SetBit(word, 9, (out & 0x0100) != 0);
  }
  if (device.hasSelectorBox && device.box.eepromLevel && !SmallDrivesClip(device) && device.boxInPort == port) {
    word = SetBit(word, 14, !device.faultEepromDataLow && DataOut_Eeprom93C46Emu(device.box.eeprom, timeNs));
  }
  if (device.hasTlk19 && device.tlkIn == port) {
    word = SetBit(word, 14, (device.digitalOut[DigitalOutIndex(device, device.tlkOut)] & 0x8000) != 0);
  }
  if (device.hasSmall && device.smallSelected && !SmallDrivesClip(device) && device.smallLines.inPort == port) {
    word = SetBit(word, DataOutBit(device, device.smallLines),
                  !device.faultEepromDataLow && DataOut_Eeprom93C46Emu(device.small, timeNs));
  }
  if (device.hasSpi && device.spi.selected && device.spiLines.inPort == port) {
    word = SetBit(word, DataOutBit(device, device.spiLines),
                  !device.faultEepromDataLow && DataOut_SpiEepromEmu(device.spi));
  }
  return word;
}

// DA output `port` in volts as a board's circuit took it over the interval
// a reading closes: the circuits' models hold a reading's input since the
// reading before, and a running KYV3200 frame's conversion comes 3.2 us
// after that frame's outputs, so it reads the circuit's answer to the
// outputs the frame found.
double CircuitVolts(const JvtEmuDevice& device, int32_t port) {
  const bool framed = device.running && !IsJvt(device);
  return (framed ? device.frameDac[port & 7] : device.dac[port & 7]) / 3200.0;
}

// How a sampled reading meets a board's circuit: a running KYV3200's
// conversion comes after its frame's outputs (Ymp5ReadingEmu::Framed).
Ymp5ReadingEmu FramedReading(const JvtEmuDevice& device) {
  if (!device.running) return Ymp5ReadingEmu::Sampled;
  if (device.family == JvtEmuFamily::Jvt21) return Ymp5ReadingEmu::FramedJvt21;
  return device.family == JvtEmuFamily::Jvt23 ? Ymp5ReadingEmu::FramedJvt23 : Ymp5ReadingEmu::Framed;
}

// The selected board's stimulus input in volts, as its circuit took it.
double Ymp5Stimulus(const JvtEmuDevice& device) {
  const int32_t board = SelectedBoard_Ymp5BoardEmu(device.ymp5);
  return board < 0 ? 0.0 : CircuitVolts(device, device.ymp5StimDac[board]);
}

// The board's cell with its settings brought up to date; nullptr when the
// board has none.
Ymp5CellState* Ymp5Cell(JvtEmuDevice& device, int32_t board, int64_t timeNs) {
  if (!device.hasYmp5Rack || board < 0 || board >= device.ymp5.boards || !device.ymp5HasCell[board]) return nullptr;
  Ymp5CellState& cell = device.ymp5Cell[board];
  if (device.ymp5Analog != nullptr) {
    // A cell read through the board's filters runs on its own steps: new
    // settings take hold where it stands.
    const int64_t at = device.ymp5Modelled && !IsJvt(device) ? cell.timeNs : timeNs;
    SetAnalog_Ymp5CellEmu(cell, device.ymp5Analog(board, device.ymp5.mirror[board]), at);
  }
  return &cell;
}

// The current monitor's volts when `port` carries it, and the board whose
// it is; FALSE otherwise. Boards whose monitors share an input answer there
// while selected, the selected board first.
bool Ymp5Monitor(JvtEmuDevice& device, int32_t port, int64_t timeNs, double& volts, int32_t& board) {
  if (!device.hasYmp5Rack) return false;
  const int32_t selected = SelectedBoard_Ymp5BoardEmu(device.ymp5);
  for (int32_t n = 0; n < kMaxBoards_Ymp5BoardEmu; ++n) {
    const int32_t b = selected > 0 ? (n == 0 ? selected : n <= selected ? n - 1 : n) : n;
    const bool viaMux = b == selected && port == device.ymp5MuxInput && device.ymp5.mirror[b][41] == 14;
    if (!viaMux && port != device.ymp5ImonInput[b]) continue;
    Ymp5CellState* cell = Ymp5Cell(device, b, timeNs);
    if (cell == nullptr) continue;
    if (b == device.ymp5FrameBoard && device.ymp5Modelled) {
      volts = CellImonRead_Ymp5ModelEmu(device.ymp5Model, device.ymp5, b, *cell, Ymp5InterfaceTimingEmu{},
                                        device.ymp5CellPath[b], device.ymp5FrameOutputs);
      device.ymp5FrameBoard = -1;  // the path took the frame's output
    } else {
      volts = ReadCurrent_Ymp5CellEmu(*cell, timeNs) * cell->analog.currentGain;
    }
    if (cell->analog.currentClamp) volts = CCMonitorVolts_Ymp5BoardEmu(device.ymp5, b);
    board = b;
    return true;
  }
  return false;
}

// The voltage monitor's volts when `port` carries a board's: ten times the
// command the board gives, plus the output's offset. Boards that share the
// input answer there while selected.
bool Ymp5Vmon(JvtEmuDevice& device, int32_t port, int64_t timeNs, Ymp5ReadingEmu reading, double& volts) {
  if (!device.hasYmp5Rack) return false;
  const int32_t selected = SelectedBoard_Ymp5BoardEmu(device.ymp5);
  for (int32_t n = 0; n < kMaxBoards_Ymp5BoardEmu; ++n) {
    const int32_t b = selected > 0 ? (n == 0 ? selected : n <= selected ? n - 1 : n) : n;
    const bool cabled = b == device.cables.board && port == device.cables.vmonInput;
    if (b >= device.ymp5.boards || (port != device.ymp5VmonInput[b] && !cabled)) continue;
    // The modelled board's monitor follows its registers, not what the
    // driver believes of it.
    if (device.ymp5Modelled && !device.ymp5HasCell[b]) {
      volts = VmonVolts_Ymp5ModelEmu(device.ymp5Model, device.ymp5, b, CircuitVolts(device, device.ymp5StimDac[b]),
                                     timeNs, reading, device.ymp5VmonLive[b]) +
              device.ymp5VmonOffset[b];
      return true;
    }
    double stimScale = 1.0;
    if (device.ymp5Analog != nullptr) stimScale = device.ymp5Analog(b, device.ymp5.mirror[b]).stimScale;
    if (const Ymp5CellState* cell = Ymp5Cell(device, b, timeNs)) stimScale = cell->analog.stimScale;
    volts = 10.0 * device.dac[device.ymp5StimDac[b] & 7] / 3200.0 * stimScale + device.ymp5VmonOffset[b];
    return true;
  }
  return false;
}

// The boards on DA output `port` take `code` from timeNs on; the board
// `pathBoard` (-1 none) is left to the conversion that reads its cell
// through its filters at this very moment, which steps the cell to the
// change itself.
void Ymp5Stimulate(JvtEmuDevice& device, int32_t port, int16_t code, int64_t timeNs, int32_t pathBoard) {
  if (!device.hasYmp5Rack) return;
  for (int32_t b = 0; b < kMaxBoards_Ymp5BoardEmu; ++b) {
    if ((device.ymp5StimDac[b] & 7) != port) continue;
    if (device.ymp5Modelled) StimulusCC_Ymp5ModelEmu(device.ymp5Model, device.ymp5, b, code / 3200.0, timeNs);
    if (device.ymp5Modelled) StimulusProbe_Ymp5ModelEmu(device.ymp5Model, device.ymp5, b, code / 3200.0, timeNs);
    if (b == pathBoard) continue;
    if (Ymp5CellState* cell = Ymp5Cell(device, b, timeNs)) SetStimulus_Ymp5CellEmu(*cell, code / 3200.0, timeNs);
  }
}

// The cabled board's jacks take their DACs' volts.
void FeedJacks(JvtEmuDevice& device, int64_t timeNs) {
  const JvtEmuYmp5Cables& c = device.cables;
  if (!device.ymp5Modelled || c.board < 0) return;
  const auto volts = [&device](int32_t dac) { return dac < 0 ? 0.0 : device.dac[dac] / 3200.0; };
  Jacks_Ymp5ModelEmu(device.ymp5Model, device.ymp5, c.board, volts(c.testInputDac), volts(c.stimInputDac), timeNs);
}

// An output; `pathBoard` as Ymp5Stimulate takes it.
void WriteOutput(JvtEmuDevice& device, int32_t port, int32_t value, int64_t timeNs, int32_t pathBoard) {
  if (port >= 0 && port < 8) {
    const int16_t code = static_cast<int16_t>(std::clamp(value, -32768, 32767));
    device.dac[port] = code;
    SetCommand_ModelCell(device.cells[CellOfDac(device, port)], code / 3200.0, timeNs);
    if (device.hasEchemCell && port == device.echemDac) SetCommand_EchemCell(device.echemCell, code / 3200.0, timeNs);
    Ymp5Stimulate(device, port, code, timeNs, pathBoard);
    FeedJacks(device, timeNs);
    if (device.hasYmp5Rack && port == (device.ymp5TestDac & 7) && SampleHoldTracks(device))
      device.sampleHeld = code / 3200.0;
    return;
  }
  const int32_t index = DigitalOutIndex(device, port);
  const uint16_t word = static_cast<uint16_t>(value & 0xFFFF);
  const bool held = (device.digitalOut[index] & 0x8000) != 0 && (word & 0x8000) != 0;
  if (device.latchMask != 0 && index == DigitalOutIndex(device, device.latchOut) && !held) device.latched = word;
  device.digitalOut[index] = word;
  FeedPeripherals(device, index, word, timeNs);
}

// The model circuit's special cable brings DA 0 to the red probe input.
double RedInput(const JvtEmuDevice& device) { return CircuitVolts(device, 0); }

// A board's current monitor from the model when `port` carries it; a cell
// on the board's probe answers instead (Ymp5Monitor). The board's I-monitor
// input (the one a cell's monitor was cabled to, and the model circuit's)
// carries its I-monitor output behind filter 2, as the board wires it; a
// freed probe reads its own board there, not the interface's bare input.
// The FILTER-1 cable brings the current monitor ahead of filter 2.
bool Ymp5ModelImon(JvtEmuDevice& device, int32_t port, int64_t timeNs, Ymp5ReadingEmu reading, double& volts,
                   int32_t& board) {
  if (!device.ymp5Modelled) return false;
  for (int32_t b = 0; b < device.ymp5.boards && b < kMaxBoards_Ymp5BoardEmu; ++b) {
    const bool own = port == device.ymp5CircuitImonInput[b] || port == device.ymp5ImonInput[b];
    const bool cabled = b == device.cables.board && port == device.cables.imon1Input;
    if ((!own && !cabled) || device.ymp5HasCell[b]) continue;
    const double stimulus = CircuitVolts(device, device.ymp5StimDac[b]);
    const double testDac = CircuitVolts(device, device.ymp5TestDac);
    volts = own ? BoardFilter2Volts_Ymp5ModelEmu(device.ymp5Model, device.ymp5, b, stimulus, testDac, RedInput(device),
                                                 timeNs, reading, device.ymp5CircuitImonLive[b])
                : ImonVolts_Ymp5ModelEmu(device.ymp5Model, device.ymp5, b, stimulus, testDac, RedInput(device), timeNs,
                                         reading, device.ymp5Imon1Live);
    // The selected board's probe brings its current noise to its own
    // monitor output as to the multiplexer (with its currents switched on).
    if (b == SelectedBoard_Ymp5BoardEmu(device.ymp5)) volts += ProbeNoise_Ymp5ModelEmu(device.ymp5Model, device.ymp5);
    board = b;
    return true;
  }
  return false;
}

// Channel 7 tells the old boards that show their probe-offset DAC there
// apart; the others carry the current monitor behind filter 1 on it.
bool IdentificationChannel(const Ymp5BoardEmu& rack, uint16_t channel) {
  const bool offsetOnSeven = !rack.chipSelect && (rack.oldVersion == 'A' || rack.oldVersion == 'P');
  return channel == 1 || channel == 9 || (channel == 7 && offsetOnSeven);
}

double Ymp5Mux(JvtEmuDevice& device, int64_t timeNs, Ymp5ReadingEmu reading) {
  const int32_t board = SelectedBoard_Ymp5BoardEmu(device.ymp5);
  if (!device.ymp5Modelled || board < 0 || board >= device.ymp5.boards ||
      IdentificationChannel(device.ymp5, device.ymp5.mirror[board][41])) {
    // Without a circuit behind them the answers follow the outputs at once.
    const double stimulus = board < 0 ? 0.0 : device.dac[device.ymp5StimDac[board] & 7] / 3200.0;
    return MuxVolts_Ymp5BoardEmu(device.ymp5, stimulus, device.dac[device.ymp5TestDac & 7] / 3200.0);
  }
  return MuxVolts_Ymp5ModelEmu(device.ymp5Model, device.ymp5, Ymp5Stimulus(device),
                               CircuitVolts(device, device.ymp5TestDac), timeNs, reading, device.ymp5MuxLive);
}

// A rack board's clipping line and the bit of the KYV3200's clipping word it
// drives: boards 1 to 4 of a rack on bits 0, 2, 3 and 1, a second rack's
// sixteen bits higher.
int32_t RackClippingBit(int32_t board) {
  constexpr int32_t kLineBits[4] = {0, 2, 3, 1};
  return kLineBits[board % 4] + 16 * (board / 4);
}

// The input's code for volts at its gain; a code out of range clips, on the
// board's own line when the volts are a board's current monitor.
int16_t Code(JvtEmuDevice& device, int32_t port, double volts, int32_t board) {
  const double units = std::nearbyint(volts * 3200.0 * device.gain[port]);
  if (units > 32767.0 || units < -32768.0) {
    if (IsJvt(device)) {
      device.clipping = 1;
    } else if (board >= 0) {
      // A saturated current monitor is the board's own clipping line, not
      // the input's.
      device.clipping |= 1 << RackClippingBit(board);
    } else {
      device.clipping |= 1 << ((port % 8) % 4 + 16 * (port / 8));
    }
    return units > 0.0 ? int16_t{32767} : int16_t{-32768};
  }
  return static_cast<int16_t>(units);
}

// Whether `port` is one a board's source may answer on: the multiplexer's
// input, a cable's, or a board's current monitor, V-monitor or model-circuit
// input. Elsewhere each of them answers FALSE, so a run that samples
// another input for every frame need not ask them one by one.
bool BoardInput(const JvtEmuDevice& device, int32_t port) {
  if (!device.hasYmp5Rack && !device.ymp5Modelled) return false;
  if (port == device.ymp5MuxInput || port == device.cables.imon1Input || port == device.cables.vmonInput) return true;
  for (int32_t b = 0; b < kMaxBoards_Ymp5BoardEmu; ++b) {
    if (port == device.ymp5ImonInput[b] || port == device.ymp5VmonInput[b] || port == device.ymp5CircuitImonInput[b])
      return true;
  }
  return false;
}

// Whether `port` (0..15) reads its own model cell and nothing else: no
// numbered inputs, no read-back, sample-and-hold, YMP4, echem or board
// source on it.
bool PlainCellInput(const JvtEmuDevice& device, int32_t port) {
  return !device.numberedInputs && port != device.readBackInput && port != device.sampleHoldInput &&
         !(device.hasYmp4 && port == device.ymp4VmonInput) &&
         !(device.ymp5Modelled && (port == device.ymp5ModelImonInput || port == device.cables.imon2Input)) &&
         !(device.hasEchemCell && (port == device.echemCurrentInput || port == device.echemPotentialInput)) &&
         !BoardInput(device, port);
}

int16_t ReadAnalog(JvtEmuDevice& device, int32_t port, int64_t timeNs, Ymp5ReadingEmu reading) {
  if (PlainCellInput(device, port)) return Code(device, port, Sample_ModelCell(device.cells[port], timeNs), -1);
  if (device.numberedInputs) return Sample_NumberedInput(port, device.frame);
  double volts = 0.0;
  int32_t board = -1;
  if (port == device.readBackInput) {
    volts = ReadBackVolts(device);
  } else if (port == device.sampleHoldInput) {
    volts = device.sampleHeld;
  } else if (device.hasYmp4 && port == device.ymp4VmonInput) {
    volts = device.dac[device.ymp4StimDac] / 3200.0;
  } else if (device.ymp5Modelled && (port == device.ymp5ModelImonInput ||
                                     (port == device.cables.imon2Input &&
                                      SelectedBoard_Ymp5BoardEmu(device.ymp5) == device.cables.board))) {
    volts = Filter2Volts_Ymp5ModelEmu(device.ymp5Model, device.ymp5, Ymp5Stimulus(device),
                                      CircuitVolts(device, device.ymp5TestDac), RedInput(device), timeNs,
                                      reading, device.ymp5ImonLive);
  } else if (device.hasEchemCell && port == device.echemCurrentInput) {
    volts = SampleCurrent_EchemCell(device.echemCell, timeNs);
  } else if (device.hasEchemCell && port == device.echemPotentialInput) {
    volts = SamplePotential_EchemCell(device.echemCell, timeNs);
  } else if (!Ymp5Monitor(device, port, timeNs, volts, board) &&
             !Ymp5ModelImon(device, port, timeNs, reading, volts, board) &&
             !Ymp5Vmon(device, port, timeNs, reading, volts)) {
    volts = device.hasYmp5Rack && port == device.ymp5MuxInput ? Ymp5Mux(device, timeNs, reading)
                                                              : Sample_ModelCell(device.cells[port], timeNs);
  }
  return Code(device, port, volts, board);
}

void PushInput(JvtEmuDevice& device, SampleFifo& fifo, int16_t value, int32_t capacity) {
  if (device.faultInputStops) return;
  if (device.faultOverflow || QueuedInput_JvtEmuDevice(device) >= capacity) {
    device.fifoError |= kJvtInputOverflow;
    return;
  }
  fifo.push_back(value);
}

void RunSequencerEvent(JvtEmuDevice& device, const JvtEmuEvent& event, int64_t timeNs) {
  if (event.input) {
    device.pipeline.push_back(static_cast<int16_t>(ReadPort_JvtEmuDevice(device, event.port, timeNs)));
    const int16_t value = device.pipeline.front();
    device.pipeline.pop_front();
    PushInput(device, device.inFifo, value, InputCapacity(device));
    return;
  }
  if (!device.outputOn) {
    return;
  }
  if (device.pendingValid) {
    WritePort_JvtEmuDevice(device, device.pendingPort, device.pendingValue, timeNs);
    device.pendingValid = false;
  }
  if (event.port < 0) {
    return;
  }
  if (device.outFifo.empty()) {
    ++device.underruns;
    if (device.faultUnderrun) {
      device.fifoError |= kJvtOutputUnderrun;
    }
    return;
  }
  const int16_t value = device.outFifo.front();
  device.outFifo.pop_front();
  if (device.recordOutput) device.played[event.port].push_back(value);
  if (device.family == JvtEmuFamily::Jvt23) {
    device.pendingValid = true;
    device.pendingPort = event.port;
    device.pendingValue = value;
  } else {
    WritePort_JvtEmuDevice(device, event.port, value, timeNs);
  }
}

// The first board with a cell whose current monitor is cabled to `port`;
// -1 none.
int32_t CellBoardOnInput(const JvtEmuDevice& device, int32_t port) {
  for (int32_t b = 0; b < device.ymp5.boards && b < kMaxBoards_Ymp5BoardEmu; ++b) {
    if (device.ymp5HasCell[b] && device.ymp5ImonInput[b] == port) return b;
  }
  return -1;
}

// The modelled board whose stimulus `output` changes while an input event
// of the same moment reads its cell: the conversion comes 3.2 us after the
// frame's outputs, so it reads the value the output takes now, and that
// reading steps the cell to it along the board's filters. -1 otherwise.
int32_t PathBoardOfOutput(const JvtEmuDevice& device, const JvtEmuEvent& output, int32_t port) {
  if (!device.ymp5Modelled) return -1;
  for (const JvtEmuEvent& e : device.events) {
    if (!e.input || e.channel < 0 || e.offsetNs != output.offsetNs) continue;
    const int32_t b = CellBoardOnInput(device, device.channels[static_cast<size_t>(e.channel)].port);
    if (b >= 0 && (device.ymp5StimDac[b] & 7) == port) return b;
  }
  return -1;
}

// The modelled board whose cell's current monitor `port` carries, when the
// frame's outputs at this very moment include that board's stimulus output:
// the conversion comes after them, so it reads the value the output took
// and those the next frames' outputs take. -1 otherwise.
int32_t FrameCellBoard(JvtEmuDevice& device, const JvtEmuEvent& input, int32_t port, int64_t timeNs,
                       Ymp5CellPathOutputsEmu& outputs) {
  if (!device.ymp5Modelled) return -1;
  const int32_t b = CellBoardOnInput(device, port);
  if (b < 0) return -1;
  for (const JvtEmuEvent& e : device.events) {
    if (e.input || e.channel < 0 || e.offsetNs != input.offsetNs) continue;
    const JvtEmuChannel& out = device.channels[static_cast<size_t>(e.channel)];
    if (out.port != (device.ymp5StimDac[b] & 7)) continue;
    outputs = Ymp5CellPathOutputsEmu{};
    outputs.frameNs = timeNs;
    outputs.periodNs = device.periodNs;
    outputs.volts[static_cast<size_t>(outputs.count++)] = device.dac[out.port] / 3200.0;
    for (size_t k = 0; k < out.fifo.size(); ++k) {
      if (outputs.count == static_cast<int32_t>(outputs.volts.size())) break;
      outputs.volts[static_cast<size_t>(outputs.count++)] = out.fifo[k] / 3200.0;
    }
    return b;
  }
  return -1;
}

void RunChannelEvent(JvtEmuDevice& device, const JvtEmuEvent& event, int64_t timeNs) {
  JvtEmuChannel& channel = device.channels[event.channel];
  if (event.input) {
    device.ymp5FrameBoard = FrameCellBoard(device, event, channel.port, timeNs, device.ymp5FrameOutputs);
    const int16_t value = static_cast<int16_t>(ReadPort_JvtEmuDevice(device, channel.port, timeNs));
    // Another source answered on the input (a selected board sharing it):
    // the board the frame's output left to this reading takes it now.
    if (device.ymp5FrameBoard >= 0) {
      if (Ymp5CellState* cell = Ymp5Cell(device, device.ymp5FrameBoard, timeNs))
        SetStimulus_Ymp5CellEmu(*cell, device.ymp5FrameOutputs.volts[0], timeNs);
    }
    device.ymp5FrameBoard = -1;
    PushInput(device, channel.fifo, value, InputCapacity(device));
    return;
  }
  if (channel.fifo.empty()) {
    ++device.underruns;
    if (!channel.ended || device.faultUnderrun) {
      device.fifoError |= kJvtOutputUnderrun;
    }
    return;
  }
  const int16_t value = channel.fifo.front();
  channel.fifo.pop_front();
  if (device.recordOutput) device.played[channel.port].push_back(value);
  WriteOutput(device, channel.port, value, timeNs, PathBoardOfOutput(device, event, channel.port));
}

// The board whose I-monitor output answers on `port` as the model circuit's
// input, as ReadAnalog dispatches it, and no other source there; -1
// otherwise.
int32_t CircuitImonBoard(const JvtEmuDevice& device, int32_t port) {
  if (!device.ymp5Modelled || port < 0 || port >= 16 || port == device.ymp5ModelImonInput ||
      port == device.ymp5MuxInput || (device.hasYmp4 && port == device.ymp4VmonInput) ||
      (device.hasEchemCell && (port == device.echemCurrentInput || port == device.echemPotentialInput))) {
    return -1;
  }
  for (int32_t b = 0; b < kMaxBoards_Ymp5BoardEmu; ++b) {
    if (device.ymp5HasCell[b] && port == device.ymp5ImonInput[b]) return -1;
  }
  // The board a single reading picks (Ymp5ModelImon), and only where it is
  // that board's model-circuit input: a freed probe's input reads one sample
  // at a time.
  for (int32_t b = 0; b < device.ymp5.boards && b < kMaxBoards_Ymp5BoardEmu; ++b) {
    const bool carries = port == device.ymp5CircuitImonInput[b] || port == device.ymp5ImonInput[b] ||
                         (b == device.cables.board && port == device.cables.imon1Input);
    if (!carries || device.ymp5HasCell[b]) continue;
    return port == device.ymp5CircuitImonInput[b] ? b : -1;
  }
  return -1;
}

// Whole frames of a channel set that samples one board's model-circuit
// input (its I-monitor output behind filter 2) and otherwise only sets DA
// outputs, run as one block: a DA output changes no register, so the
// board's path stays as it is from frame to frame and the model takes the
// run's readings at once (ImonBlock_Ymp5ModelEmu), sample for sample what
// reading each frame would give. The block ends before an output channel runs dry or the input FIFO
// fills, where a frame does more than this. Returns the frames run.
int64_t RunImonBlock(JvtEmuDevice& device, int64_t nowNs) {
  constexpr int32_t kBlock = 512;
  if (device.nextEvent != 0 || device.faultOverflow || device.faultInputStops) return 0;
  int32_t input = -1;
  int64_t lastOffsetNs = 0;
  int64_t frames = kBlock;
  for (size_t e = 0; e < device.events.size(); ++e) {
    const JvtEmuEvent& event = device.events[e];
    const JvtEmuChannel& channel = device.channels[static_cast<size_t>(event.channel)];
    if (event.input) {
      if (input >= 0) return 0;
      input = static_cast<int32_t>(e);
    } else {
      if (channel.port < 0 || channel.port >= 8) return 0;
      frames = std::min<int64_t>(frames, static_cast<int64_t>(channel.fifo.size()));
    }
    lastOffsetNs = std::max(lastOffsetNs, event.offsetNs);
  }
  if (input < 0) return 0;
  JvtEmuChannel& in = device.channels[static_cast<size_t>(device.events[static_cast<size_t>(input)].channel)];
  const int32_t board = CircuitImonBoard(device, in.port);
  if (board < 0 || nowNs - device.startNs < lastOffsetNs) return 0;
  const int64_t due = (nowNs - device.startNs - lastOffsetNs) / device.periodNs - device.frame + 1;
  frames = std::min({frames, due, static_cast<int64_t>(InputCapacity(device) - QueuedInput_JvtEmuDevice(device))});
  if (frames < 2) return 0;
  const auto n = static_cast<int32_t>(frames);
  std::array<double, kBlock> stimulus, testDac, red, volts;
  const int64_t firstNs =
      device.startNs + device.frame * device.periodNs + device.events[static_cast<size_t>(input)].offsetNs;
  for (int32_t f = 0; f < n; ++f) {
    const int64_t frameNs = device.startNs + (device.frame + f) * device.periodNs;
    std::copy(std::begin(device.dac), std::end(device.dac), device.frameDac);
    for (const JvtEmuEvent& event : device.events) {
      if (!event.input) {
        RunChannelEvent(device, event, frameNs + event.offsetNs);
        continue;
      }
      stimulus[static_cast<size_t>(f)] = CircuitVolts(device, device.ymp5StimDac[board]);
      testDac[static_cast<size_t>(f)] = CircuitVolts(device, device.ymp5TestDac);
      red[static_cast<size_t>(f)] = RedInput(device);
    }
  }
  ImonBlock_Ymp5ModelEmu(device.ymp5Model, device.ymp5, board, stimulus.data(), testDac.data(), red.data(), n,
                         firstNs, device.periodNs, FramedReading(device), device.ymp5CircuitImonLive[board],
                         volts.data(), Ymp5OutputEmu::Filter2);
  if (board == SelectedBoard_Ymp5BoardEmu(device.ymp5)) {
    for (int32_t f = 0; f < n; ++f) volts[static_cast<size_t>(f)] += ProbeNoise_Ymp5ModelEmu(device.ymp5Model, device.ymp5);
  }
  // The FIFO has room for the block and no input fault is on: every reading
  // goes in as PushInput would put it.
  for (int32_t f = 0; f < n; ++f) in.fifo.push_back(Code(device, in.port, volts[static_cast<size_t>(f)], board));
  device.frame += frames;
  return frames;
}

// Whole frames of a sequencer whose outputs have nothing to play and whose
// inputs each read a plain model cell (PlainCellInput), run as one block:
// the same readings in the same order, each event as RunSequencerEvent
// runs it, without asking at every event what the frame holds. A command
// word played through the digital port leaves the interface sampling so
// until the next call halts it. The block ends before the input FIFO
// fills. Returns the frames run.
int64_t RunIdleSequencerFrames(JvtEmuDevice& device, int64_t nowNs) {
  if (device.nextEvent != 0 || device.pendingValid || !device.outFifo.empty() || device.faultOverflow ||
      device.faultInputStops) {
    return 0;
  }
  int64_t inputs = 0, lastOffsetNs = 0;
  for (const JvtEmuEvent& event : device.events) {
    if (event.input) {
      if (event.port < 0 || event.port >= 16 || !PlainCellInput(device, event.port)) return 0;
      ++inputs;
    }
    lastOffsetNs = std::max(lastOffsetNs, event.offsetNs);
  }
  if (inputs == 0 || nowNs - device.startNs < lastOffsetNs) return 0;
  const int64_t due = (nowNs - device.startNs - lastOffsetNs) / device.periodNs - device.frame + 1;
  const int64_t room = (InputCapacity(device) - QueuedInput_JvtEmuDevice(device)) / inputs;
  const int64_t frames = std::min(due, room);
  if (frames < 2) return 0;
  std::copy(std::begin(device.dac), std::end(device.dac), device.frameDac);
  for (int64_t f = 0; f < frames; ++f) {
    const int64_t frameNs = device.startNs + (device.frame + f) * device.periodNs;
    for (const JvtEmuEvent& event : device.events) {
      const int64_t t = frameNs + event.offsetNs;
      if (event.input) {
        device.pipeline.push_back(Code(device, event.port, Sample_ModelCell(device.cells[event.port], t), -1));
        device.inFifo.push_back(device.pipeline.front());
        device.pipeline.pop_front();
      } else if (device.outputOn && event.port >= 0) {
        ++device.underruns;
        if (device.faultUnderrun) device.fifoError |= kJvtOutputUnderrun;
      }
    }
  }
  device.frame += frames;
  return frames;
}

// Outputs before inputs at the same moment, otherwise in time order: the
// KYV3200 converts 3.2 us after its frame's outputs, and its next slot comes
// 5 us on, so a conversion reads what its own frame's outputs give.
void SortEvents(std::vector<JvtEmuEvent>& events) {
  std::stable_sort(events.begin(), events.end(), [](const JvtEmuEvent& a, const JvtEmuEvent& b) {
    if (a.offsetNs != b.offsetNs) return a.offsetNs < b.offsetNs;
    return !a.input && b.input;
  });
}

// A run whose input FIFO is full and whose outputs have nothing left to play
// changes nothing but its flags until someone reads or writes: whole frames
// of it are skipped at once, so a device left running on the real clock
// answers its next call without replaying hours of lost samples.
void SkipIdleFrames(JvtEmuDevice& device, int64_t nowNs) {
  if (device.nextEvent != 0 || device.pendingValid || QueuedOutput_JvtEmuDevice(device) != 0 ||
      QueuedInput_JvtEmuDevice(device) < InputCapacity(device)) {
    return;
  }
  int32_t inputs = 0;
  int32_t outputs = 0;
  bool open = false;  // a KYV3200 output whose stimulus end is not marked
  for (const JvtEmuEvent& event : device.events) {
    if (event.input) {
      ++inputs;
    } else if (event.port >= 0) {
      ++outputs;
      open = open || (event.channel >= 0 && !device.channels[event.channel].ended);
    }
  }
  if (inputs == 0) {
    return;
  }
  const int64_t frames = (nowNs - device.startNs) / device.periodNs - device.frame;
  if (frames < 2) {
    return;
  }
  device.frame += frames;
  device.fifoError |= kJvtInputOverflow;
  if (IsJvt(device) && !device.outputOn) {
    return;
  }
  device.underruns += frames * outputs;
  if (outputs > 0 && (open || device.faultUnderrun)) {
    device.fifoError |= kJvtOutputUnderrun;
  }
}

}  // namespace

void BoardClipping_JvtEmuDevice(JvtEmuDevice& device) {
  if (!device.hasYmp5Rack) return;
  // A modelled board's clip detector: the JVT's one line follows the
  // selected board's.
  for (int32_t b = 0; device.ymp5Modelled && b < device.ymp5.boards && b < kMaxBoards_Ymp5BoardEmu; ++b) {
    if (device.ymp5HasCell[b] || (IsJvt(device) && b != SelectedBoard_Ymp5BoardEmu(device.ymp5))) continue;
    if (MonitorClips_Ymp5ModelEmu(device.ymp5Model, device.ymp5, b, device.dac[device.ymp5StimDac[b] & 7] / 3200.0,
                                  device.dac[device.ymp5TestDac & 7] / 3200.0)) {
      device.clipping |= IsJvt(device) ? 1 : 1 << RackClippingBit(b);
    }
  }
  if (IsJvt(device)) return;
  for (int32_t b = 0; b < device.ymp5.boards && b < kMaxBoards_Ymp5BoardEmu; ++b) {
    const int32_t port = device.ymp5ImonInput[b];
    if (!device.ymp5HasCell[b] || port < 0 || port >= 16) continue;
    const Ymp5CellState& cell = device.ymp5Cell[b];
    const double volts = cell.analog.currentClamp ? CCMonitorVolts_Ymp5BoardEmu(device.ymp5, b)
                                                  : cell.lastCurrent * cell.analog.currentGain;
    if (std::fabs(std::nearbyint(volts * 3200.0 * device.gain[port])) > 32767.0)
      device.clipping |= 1 << RackClippingBit(b);
  }
}

void Init_JvtEmuDevice(JvtEmuDevice& device, JvtEmuFamily family, int32_t id, int32_t deviceNumber,
                       int32_t racks) {
  device.family = family;
  device.id = id;
  device.deviceNumber = deviceNumber;
  device.racks = family == JvtEmuFamily::Kyv3200 ? racks : 1;
  device.handle.magic = kJvtEmuMagic;
  device.handle.id = id;
  switch (family) {
    case JvtEmuFamily::Jvt21: device.defaultFifo = 0x3FFF; break;
    case JvtEmuFamily::Jvt23: device.defaultFifo = 0x40000; break;
    default: device.defaultFifo = 0x100000; break;
  }
  device.fifoLength = device.defaultFifo;
  for (int32_t& g : device.gain) {
    g = 1;
  }
  if (family == JvtEmuFamily::Kyv3200) {
    device.serial[0] = (840u << 16) | 1u;
    device.serial[1] = device.racks == 2 ? ((840u << 16) | 2u) : 0u;
  }
  for (ModelCellState& cell : device.cells) {
    Init_ModelCell(cell, ModelCellParams{}, 0);
  }
  Init_Eeprom93C46Emu(device.small);
}

int64_t TickNs_JvtEmuDevice(const JvtEmuDevice& device) {
  switch (device.family) {
    case JvtEmuFamily::Jvt21: return 1000;
    case JvtEmuFamily::Jvt23: return 1250;
    default: return 5000;
  }
}

void PlugCables_JvtEmuDevice(JvtEmuDevice& device, const JvtEmuYmp5Cables& cables, int64_t nowNs) {
  if (device.ymp5Modelled && device.cables.board >= 0) {
    Jacks_Ymp5ModelEmu(device.ymp5Model, device.ymp5, device.cables.board, 0, 0, nowNs);
  }
  device.cables = cables;
  FeedJacks(device, nowNs);
}

void CatchUp_JvtEmuDevice(JvtEmuDevice& device, int64_t nowNs) {
  if (!device.running || device.waitingTrigger || device.events.empty() || device.periodNs <= 0) {
    return;
  }
  const bool sequencer = IsJvt(device);
  while (true) {
    SkipIdleFrames(device, nowNs);
    if (!sequencer && RunImonBlock(device, nowNs) > 0) continue;
    if (sequencer && RunIdleSequencerFrames(device, nowNs) > 0) continue;
    const JvtEmuEvent& event = device.events[device.nextEvent];
    const int64_t t = device.startNs + device.frame * device.periodNs + event.offsetNs;
    if (t > nowNs) {
      return;
    }
    if (device.nextEvent == 0) std::copy(std::begin(device.dac), std::end(device.dac), device.frameDac);
    if (sequencer) {
      RunSequencerEvent(device, event, t);
    } else {
      RunChannelEvent(device, event, t);
    }
    if (++device.nextEvent == static_cast<int32_t>(device.events.size())) {
      device.nextEvent = 0;
      ++device.frame;
    }
  }
}

void Stop_JvtEmuDevice(JvtEmuDevice& device, int64_t nowNs) {
  CatchUp_JvtEmuDevice(device, nowNs);
  device.running = false;
  device.waitingTrigger = false;
  device.pendingValid = false;
}

bool ValidOutput_JvtEmuDevice(const JvtEmuDevice& device, int32_t port) {
  if (IsJvt(device)) {
    return (port >= 0 && port < 4) || port == 8 || port == 9;
  }
  return (port >= 0 && port < 4 * device.racks) ||
         (port >= kJvtFirstDigitalOutput && port < kJvtFirstDigitalOutput + 3 * device.racks);
}

bool ValidInput_JvtEmuDevice(const JvtEmuDevice& device, int32_t port) {
  if (IsJvt(device)) {
    return (port >= 0 && port < 8) || port == 16;
  }
  return (port >= 0 && port < 8 * device.racks) ||
         (port >= kJvtFirstDigitalInput && port < kJvtFirstDigitalInput + 3 * device.racks);
}

void WritePort_JvtEmuDevice(JvtEmuDevice& device, int32_t port, int32_t value, int64_t timeNs) {
  WriteOutput(device, port, value, timeNs, -1);
}

namespace {

int32_t ReadPort(JvtEmuDevice& device, int32_t port, int64_t timeNs, Ymp5ReadingEmu reading) {
  if (port >= 0 && port < 16) {
    return ReadAnalog(device, port, timeNs, reading);
  }
  // Digital words travel as the 16-bit sample they are in the FIFO.
  return static_cast<int16_t>(ReadDigital(device, port, timeNs));
}

}  // namespace

int32_t ReadPort_JvtEmuDevice(JvtEmuDevice& device, int32_t port, int64_t timeNs) {
  return ReadPort(device, port, timeNs, FramedReading(device));
}

int32_t ReadSingle_JvtEmuDevice(JvtEmuDevice& device, int32_t port, int64_t timeNs) {
  return ReadPort(device, port, timeNs, Ymp5ReadingEmu::Single);
}

bool SetSequence_JvtEmuDevice(JvtEmuDevice& device, int32_t length, const uint16_t* words) {
  std::vector<JvtEmuEvent> entries;
  for (int32_t i = 0; i < length; ++i) {
    const uint16_t w = words[i];
    JvtEmuEvent entry;
    if (device.family == JvtEmuFamily::Jvt21) {
      entry.channel = (w & 0x20) ? 16 : 7 - (w & 7);
      entry.port = (w & 0x40) ? 8 : 3 - ((w >> 3) & 3);
    } else {
      const int32_t a = (w >> 7) & 15;
      const int32_t d = (w >> 11) & 7;
      if (a > 8 || d == 6) {
        return false;
      }
      entry.channel = a == 8 ? 16 : a;
      entry.port = d < 4 ? d : d == 4 ? 9 : d == 5 ? 8 : -1;
    }
    entries.push_back(entry);
    if (device.family == JvtEmuFamily::Jvt23 && (w & 0x4000)) {
      break;  // the sequencer wraps at the marked last entry
    }
  }
  if (entries.empty() || (device.family == JvtEmuFamily::Jvt23 && !(words[entries.size() - 1] & 0x4000))) {
    return false;
  }
  device.sequence = entries;
  return true;
}

int32_t PipelineLength_JvtEmuDevice(const JvtEmuDevice& device) {
  if (device.family == JvtEmuFamily::Jvt21) {
    return 5;
  }
  return 2 * static_cast<int32_t>(device.sequence.size()) + 3;
}

void StartSequencer_JvtEmuDevice(JvtEmuDevice& device, bool outputOn, bool trigger, int64_t nowNs) {
  const int64_t entryNs = device.ticks * TickNs_JvtEmuDevice(device);
  device.events.clear();
  for (size_t i = 0; i < device.sequence.size(); ++i) {
    const int64_t offset = static_cast<int64_t>(i) * entryNs;
    device.events.push_back(JvtEmuEvent{offset, true, device.sequence[i].channel, -1});
    device.events.push_back(JvtEmuEvent{offset, false, device.sequence[i].port, -1});
  }
  device.periodNs = static_cast<int64_t>(device.sequence.size()) * entryNs;
  const size_t pipelineLength = static_cast<size_t>(PipelineLength_JvtEmuDevice(device));
  while (device.pipeline.size() > pipelineLength) {
    device.pipeline.pop_front();
  }
  while (device.pipeline.size() < pipelineLength) {
    device.pipeline.push_front(0);
  }
  device.outputOn = outputOn;
  device.pendingValid = false;
  device.running = true;
  device.waitingTrigger = trigger;
  device.startNs = nowNs;
  device.frame = 0;
  device.nextEvent = 0;
  device.fifoError = 0;
  device.underruns = 0;
}

bool UpdateChannels_JvtEmuDevice(JvtEmuDevice& device) {
  std::vector<JvtEmuChannel> channels;
  int64_t period = 0;
  for (const JvtChannelInfo& info : device.channelInfo) {
    const bool output = info.direction == 1;
    if ((info.direction != 0 && !output) ||
        !(output ? ValidOutput_JvtEmuDevice(device, info.channel) : ValidInput_JvtEmuDevice(device, info.channel))) {
      return false;
    }
    const int64_t slots = std::llround(info.interval / 5e-6);
    if (slots < 1 || info.ticks < 1) {
      return false;
    }
    const int64_t channelPeriod = slots * 5000 * info.ticks;
    if (period != 0 && channelPeriod != period) {
      return false;
    }
    period = channelPeriod;
    JvtEmuChannel channel;
    channel.output = output;
    channel.port = info.channel;
    channel.delayNs = std::llround(info.delay * 1e9);
    if (channel.delayNs < 0 || channel.delayNs >= period) {
      return false;
    }
    channels.push_back(std::move(channel));
  }
  device.channels = std::move(channels);
  device.periodNs = period;
  device.events.clear();
  for (size_t c = 0; c < device.channels.size(); ++c) {
    const JvtEmuChannel& channel = device.channels[c];
    device.events.push_back(JvtEmuEvent{channel.delayNs, !channel.output, channel.port, static_cast<int32_t>(c)});
  }
  SortEvents(device.events);
  device.fifoError = 0;
  return true;
}

void StartChannels_JvtEmuDevice(JvtEmuDevice& device, bool trigger, int64_t nowNs) {
  device.running = true;
  device.waitingTrigger = trigger;
  device.startNs = nowNs;
  device.frame = 0;
  device.nextEvent = 0;
  device.fifoError = 0;
  device.underruns = 0;
}

int32_t QueuedInput_JvtEmuDevice(const JvtEmuDevice& device) {
  if (IsJvt(device)) {
    return static_cast<int32_t>(device.inFifo.size());
  }
  size_t n = 0;
  for (const JvtEmuChannel& channel : device.channels) {
    if (!channel.output) n += channel.fifo.size();
  }
  return static_cast<int32_t>(n);
}

int32_t QueuedOutput_JvtEmuDevice(const JvtEmuDevice& device) {
  if (IsJvt(device)) {
    return static_cast<int32_t>(device.outFifo.size());
  }
  size_t n = 0;
  for (const JvtEmuChannel& channel : device.channels) {
    if (channel.output) n += channel.fifo.size();
  }
  return static_cast<int32_t>(n);
}
