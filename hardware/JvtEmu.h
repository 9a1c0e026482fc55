// The emulated JVT acquisition framework and the hardware behind it: JVT21,
// JVT23 and KYV3200 interfaces with FIFOs, a sample clock, a model cell on
// every loop-back path, and the digital-line peripherals the device links
// talk to (amplifier command port, TLK19 trigger interface, the two serial
// EEPROM types). Deterministic: the emulated time comes from EmuClock, so the
// same script of calls and clock moves gives the same samples on any machine.
//
// Selecting it. Framework_JvtEmu() returns the framework's entry-point table
// (hardware/JvtFramework.h). A framework binding calls through that table;
// the program installs it in place of the absent vendor framework when it is
// started with the option --emulate-hardware or when the switch file
// "JVTEmulator.On" exists, after adding the devices it wants
// (AddDevice_JvtEmu) and putting the clock in Real mode
// (SetMode_EmuClock(EmuClockMode::Real)). Tests use the virtual clock.
//
// Threads. Every procedure of this header and every entry of the table is
// thread-safe: one lock guards the whole emulator, so a polling thread may
// read and write FIFOs while the main thread uses other calls and a test
// moves the clock.
//
// The devices (where the framework's documentation is silent, the plain
// physical behaviour is modelled, as stated here):
// - JVT21: 1-microsecond ticks, FIFO length 16383 (0x3FFF); 4 analog outputs,
//   8 analog inputs, one 16-bit digital output word (port 8; the amplifier
//   port 9 is the same word) and one digital input word (port 16).
//   Sequence words: bits 0..2 (7 - input) mod 8, bits 3..4 (3 - output) mod 4,
//   bit 5 digital input, bit 6 digital output.
// - JVT23: 1.25-microsecond ticks, FIFO size 262144 (SetFifoLength_JvtEmu
//   changes what GetFIFOSize reports); 4 analog outputs, 8 analog inputs with
//   ranges 0..3 (gain 1, 2, 5, 10), digital outputs 8 (user) and 9 (amplifier
//   port), one digital input word (16). Sequence words: bits 7..10 input
//   (0..7, 8 the digital input), bits 11..13 output (0..3 analog, 4 amplifier
//   port, 5 user port, 7 none), bit 14 marks the last entry (the sequencer
//   wraps there), bit 15 is accepted.
// - JVT21 and JVT23 run a sequence of entries, each one tick count long; at
//   each entry the input is converted first, then the output is updated, so
//   an input sees the output word of the entry before (JVT21) or, with the
//   JVT23's double-buffered outputs, two entries before. Converted samples pass
//   a pipeline: after InitializeAcquisition the first P samples of the next
//   start are stale (P = 5 on the JVT21, 2n + 3 on the JVT23 for n entries).
//   The physical FIFOs hold FIFO length + 1 samples each way; the read-available
//   count includes the sample in the converter while running (one more than can
//   be read). The output FIFO gives one sample per entry while the output is on;
//   when it runs dry the outputs hold their last value (the boards cannot tell
//   the end of a stimulus, so this is not reported). A full input FIFO loses
//   the new samples and sets the overflow flag until the next start or
//   InitializeAcquisition.
// - KYV3200: one or two racks on 5-microsecond ticks, FIFO 1048576 samples
//   each way (JVT_GlobalConfig sets it for later opens); per rack 4 analog
//   outputs, 8 analog inputs and the digital ports listed in JvtFramework.h.
//   One sample clock for all channels: period = interval x ticks of the channel
//   records (whole 5-microsecond ticks), each channel at its delay inside the
//   frame, inputs before outputs at the same time. Per-channel FIFOs; a running
//   output channel that runs dry holds its value and, unless its stimulus was
//   marked complete (command flag 4), sets kJvtOutputUnderrun. The data move
//   continuously: JVT_UpdateNow only brings the rack up to now. Clipping word
//   bit k (k = 0..3) of a rack is set by its inputs k and k + 4. The soft key
//   unlocks acquisitions; without it JVT_Start and JVT_SingleScan answer
//   kJvtLocked. JVT_SingleScan runs the whole acquisition inside the call; on
//   the virtual clock the call takes the scan's time.
// - Loop-back: analog output k drives analog input k of the same rack through
//   its model cell (hardware/ModelCell.h, a plain wire unless SetCell_JvtEmu
//   gives a membrane); analog inputs 4..7 of a rack see no output. 3200 units
//   per volt; an input beyond the 16-bit range clips. A digital input word
//   echoes its output port (JVT21/JVT23 16 <- 8; KYV3200 26 <- 8, 27 <- 10,
//   28 <- 9, second rack 3 higher), except the bits driven by peripherals.
// - Driver versions: 20.3 unless SetDriverVersion_JvtEmu says otherwise.
#pragma once

#include "hardware/CommandPortEmu.h"
#include "hardware/Ymp5BoardEmu.h"
#include "hardware/Ymp5CellEmu.h"
#include "hardware/Ymp5ModelEmu.h"
#include "hardware/JvtFramework.h"
#include "hardware/Ymp4LineEmu.h"
#include "hardware/EchemCell.h"
#include "hardware/ModelCell.h"
#include "hardware/SelectorBoxEmu.h"

#include <cstdint>
#include <string>
#include <vector>

enum class JvtEmuFamily : uint8_t { Jvt21 = 0, Jvt23 = 1, Kyv3200 = 2 };

// Fault switches for driver tests, per device, on until switched off:
// - Overflow: every new input sample is lost and the overflow flag raised;
// - Underrun: output written to the FIFO is lost, and an output that finds its
//   FIFO empty raises kJvtOutputUnderrun (the JVT21/JVT23 overflow flag too);
// - NoAnswer: the device never answers: its acquisition stops and every call
//   on it gives kJvtTimeout;
// - LinkLost: JVT21/JVT23 calls give kJvtNoConnection, KYV3200 rack calls
//   kJvtOpticalLinkDown;
// - EepromDataLow: the serial EEPROMs' data-out line reads 0 on the input and
//   on the clipping flag (a broken line, or a chip that never answers);
// - InputStops: the AD input delivers nothing more while the device goes on
//   answering, clocking and putting out: new input samples are lost without
//   a flag, so a reader waits for data that never come.
enum class JvtEmuFault : uint8_t {
  Overflow = 0,
  Underrun = 1,
  NoAnswer = 2,
  LinkLost = 3,
  EepromDataLow = 4,
  InputStops = 5
};

enum class JvtEmuEeprom : uint8_t { Small93C46 = 0, SpiPage = 1 };

// Where a peripheral sits: the output port it listens to, the input port its
// data-out line drives, and the line mode of the serial EEPROM transport
// (0: clock bit 9, data-in bit 8; 2: clock bit 1, data-in bit 0; 3: as 0 with
// data-out on bit 14). The small EEPROM's chip select is bit 10. Data-out bit
// on the input: JVT23 15, KYV3200 1, JVT21 0, line mode 3 bit 14; a small
// EEPROM on a JVT21 drives the interface's clipping flag instead (inPort is
// then not used).
struct JvtEmuLines {
  int32_t outPort = 8;
  int32_t inPort = 16;
  int32_t lineMode = 0;
};

struct JvtEmuStatus {
  bool open = false;
  bool initialized = false;
  bool running = false;
  bool waitingForTrigger = false;
  int32_t inputQueued = 0;    // samples in the input FIFO(s)
  int32_t outputQueued = 0;   // samples in the output FIFO(s)
  int32_t fifoError = 0;      // kJvtInputOverflow | kJvtOutputUnderrun
  int64_t underruns = 0;      // outputs that found their FIFO empty since the start
  int32_t fifoLength = 0;
  int32_t boardMode = 0;
  int32_t dacShiftCalls = 0;
};

// Life cycle and configuration.
const JvtFramework& Framework_JvtEmu();
// No devices, driver version 20.3, no global FIFO configuration; the clock is
// reset to virtual time 0.
void Reset_JvtEmu();
// Adds a device answering to `deviceNumber` (JVT21/JVT23: 0..2 PCI boards,
// 0x10000 + k USB devices; KYV3200: the number JVT_OpenDevice is given) with
// one or two racks (KYV3200). Returns the emulator's id of the device, or -1
// when the number is taken or racks is not 1 or 2.
int32_t AddDevice_JvtEmu(JvtEmuFamily family, int32_t deviceNumber, int32_t racks = 1);
void SetDriverVersion_JvtEmu(int32_t major, int32_t minor);
// JVT23: the FIFO size the board reports; KYV3200: its default FIFO length.
void SetFifoLength_JvtEmu(int32_t id, int32_t samples);
// The most a KYV3200 FIFO can get of the host's memory, in samples (0: what
// it asks for). A larger global configuration is granted this much.
void SetHostFifoLimit_JvtEmu(int32_t samples);
// KYV3200 rack serial numbers (defaults: 840 x 65536 + rack number; 0 for an
// absent second rack).
void SetSerialNumbers_JvtEmu(int32_t id, uint32_t first, uint32_t second);
// The model cell in front of analog input `adcChannel`; from now on, its
// membrane starting at 0 V under the output's held value.
void SetCell_JvtEmu(int32_t id, int32_t adcChannel, const ModelCellParams& params);
// The electrochemical cell (hardware/EchemCell.h) behind output `dac`, its
// current monitor on input `currentInput`, its potential monitor on input
// `potentialInput`; fresh, at rest, the circuit closed. FALSE (nothing
// changed) for an unknown device or a port it lacks.
bool SetEchemCell_JvtEmu(int32_t id, int32_t dac, int32_t currentInput, int32_t potentialInput,
                         const EchemCellParams& params);
// The potentiostat's open circuit (its current clamp at zero) on or off.
void SetEchemCellOpen_JvtEmu(int32_t id, bool open);
void SetFault_JvtEmu(int32_t id, JvtEmuFault fault, bool on);
// Every analog input of the device reads the signal that numbers the frames
// of the running acquisition (hardware/NumberedInput.h) in place of its
// loop-back, or, switched off, its loop-back again: a streaming benchmark or
// test checks with it that no sample is lost.
void SetNumberedInputs_JvtEmu(int32_t id, bool on);
// KYV3200: the next `calls` rack calls answer kJvtOpticalLinkDown.
void SetLinkDownCalls_JvtEmu(int32_t id, int32_t calls);
// The external trigger: a start waiting for it begins now.
void Trigger_JvtEmu(int32_t id);

// Digital-line peripherals (one of each kind per device). An attach answers
// false, and changes nothing, when the device or one of the ports is not
// there: the ports must be digital output and input ports of the device.
bool AttachCommandPort_JvtEmu(int32_t id, int32_t outPort);
std::vector<CommandPortEntry> CommandLog_JvtEmu(int32_t id);
void ClearCommandLog_JvtEmu(int32_t id);
// A rack of `boards` YMP5/YMP16 boards (hardware/Ymp5BoardEmu.h) behind the
// command port, which must be attached first: the port's YMP words reach the
// rack, and analogue input `muxInput` carries the selected board's
// multiplexer, whose stimulus is the DA output of that board in `stimDacs`
// (one per board of the rack).
bool AttachYmp5Rack_JvtEmu(int32_t id, int32_t boards, bool chipSelect, int32_t muxInput, const int32_t* stimDacs);
Ymp5BoardEmu Ymp5Rack_JvtEmu(int32_t id);
// The rack's boards get their analogue model (hardware/Ymp5ModelEmu.h),
// seeded, with their test DAC on DA output `testDac`: the multiplexer input
// answers from it through the registers, its identification channels as
// before. False without a rack of boards or with a bad port.
bool AttachYmp5Model_JvtEmu(int32_t id, uint64_t seed, int32_t testDac);
// A fault of the model for the test that is to find it, in place of any
// before (None: a healthy board); FALSE without a model.
bool SetYmp5ModelFault_JvtEmu(int32_t id, Ymp5FaultEmu fault);
// A further fault beside those the model has.
bool AddYmp5ModelFault_JvtEmu(int32_t id, Ymp5FaultEmu fault);
// One board's calibration circuits (hardware/Ymp5ModelEmuCal.h) replaced,
// for a test that needs a part outside its usual spread; FALSE without a
// model or with a bad board.
bool SetYmp5CalTruth_JvtEmu(int32_t id, int32_t board, const Ymp5CalTruthEmu& truth);
// The same for all of one board's hidden truth.
bool SetYmp5Truth_JvtEmu(int32_t id, int32_t board, const Ymp5TruthEmu& truth);
// The free probes' own currents (capacitive currents and current noise,
// hardware/Ymp5ModelEmuCurrents.h) on the current monitors, off, on or with
// their fault; FALSE without a model.
bool SetYmp5ProbeCurrents_JvtEmu(int32_t id, Ymp5ProbeCurrentsEmu currents);
// The modelled boards' I-monitor output (filter 2) reaches analogue input
// `imonInput`. False without the model or with a bad input.
bool AttachYmp5ModelImon_JvtEmu(int32_t id, int32_t imonInput);
// The model with its hidden truth, for tests.
Ymp5ModelEmu Ymp5Model_JvtEmu(int32_t id);
// The MQ5/MQ16 model circuit plugged onto the probe of board `board`, its
// switch at `position`: the board's current monitor answers from the model on
// analogue input `imonInput` from now on, also once the circuit is taken off
// again. False without a model, or with a bad board or input.
bool PlugYmp5ModelCircuit_JvtEmu(int32_t id, int32_t board, ModelCircuitEmu position, int32_t imonInput);
// The model circuit taken off the probe; false without a model.
bool UnplugYmp5ModelCircuit_JvtEmu(int32_t id);
// The rack's amplifier EEPROM (a small or a large one, `bytes` for the
// large) on `lines`, empty (all FF); the boards' registers select it from
// now on (hardware/Ymp5BoardEmu.h). Its memory is that of the device's
// EEPROM of the same kind (EepromMemory_JvtEmu). False, changing nothing,
// without a rack of boards with an EEPROM chip select or with bad ports.
bool AttachYmp5Eeprom_JvtEmu(int32_t id, Ymp5EepromEmu kind, const JvtEmuLines& lines, uint32_t bytes = 131072);
// Old boards without an EEPROM chip select: which kind they are
// (hardware/Ymp5BoardEmu.h) and the DA output of their test DAC. False
// without a rack of such boards.
bool SetYmp5OldBoards_JvtEmu(int32_t id, char version, int32_t testDac);
// The interface's extension board with its small EEPROM on `lines`, empty
// (all FF); its memory is the device's small EEPROM. False, changing
// nothing, without a rack of boards or with bad ports.
bool AttachYmp5ExtEeprom_JvtEmu(int32_t id, const JvtEmuLines& lines);
// The first device carrying a rack of boards; -1 when none does.
int32_t Ymp5RackDevice_JvtEmu();
// Every device carrying a rack of boards, in the order they were added.
std::vector<int32_t> Ymp5RackDevices_JvtEmu();
// The device's interface family (JVT21 for an unknown id).
JvtEmuFamily Family_JvtEmu(int32_t id);
// A pipette (and cell) on the probe of board `board` of the rack
// (hardware/Ymp5CellEmu.h), at rest from now on: its current reaches the
// multiplexer input while the board's multiplexer is at 14, and analogue
// input `imonInput` (-1: none) always; `source` gives the board's analogue
// settings (nullptr: no compensation, no current gain).
bool AttachYmp5Cell_JvtEmu(int32_t id, int32_t board, const Ymp5CellParams& params, int32_t imonInput,
                           Ymp5AnalogSource source);
// Board `board`'s voltage monitor output on analogue input `vmonInput`
// (-1: none): ten times the command the board gives (its stimulus input
// times the stimulus scale of the analogue settings) plus `offsetVolts`,
// as a cable from the board's "VOLTAGE MONITOR" would bring it. False
// without a rack or with a bad board or input.
bool AttachYmp5Vmon_JvtEmu(int32_t id, int32_t board, int32_t vmonInput, double offsetVolts);
// The pipette taken off board `board`'s probe: its input is free again.
// False without a rack or with a bad board.
bool DetachYmp5Cell_JvtEmu(int32_t id, int32_t board);
// The board's cell becomes `params` at emulated time `atNs`
// (hardware/Ymp5CellEmu.h); false without a cell on that board.
bool ChangeYmp5Cell_JvtEmu(int32_t id, int32_t board, const Ymp5CellParams& params, int64_t atNs);
// The board's cell as it is now (states advanced to now).
Ymp5CellState Ymp5Cell_JvtEmu(int32_t id, int32_t board);
// A YMP4 or OVZ4 (`version` 'A', 'B' or 'D', hardware/Ymp4LineEmu.h) behind
// the command port, which must be attached first: the port's YMP4 words reach
// it, and digital input `inPort` carries its status word. With `stimDac`
// and `vmonInput` (0..7) the amplifier's voltage monitor puts the stimulus
// output's volts on that analog input (stimulus scaling +0.1, monitor x10).
// The amplifier's state can be read and changed as its front panel would.
bool AttachYmp4_JvtEmu(int32_t id, int32_t inPort, char version, int32_t stimDac = -1, int32_t vmonInput = -1);
Ymp4LineEmu Ymp4_JvtEmu(int32_t id);
void SetYmp4_JvtEmu(int32_t id, const Ymp4LineEmu& amp);
// A probe selector box (hardware/SelectorBoxEmu.h) whose command words and
// EEPROM lines are on digital output `outPort` and whose EEPROM answers on
// bit 14 of digital input `inPort` (on the JVT21 through the clipping flag),
// holding the identity `text`. False, changing nothing, with bad ports.
bool AttachSelectorBox_JvtEmu(int32_t id, int32_t outPort, int32_t inPort, const std::string& text);
SelectorBoxEmu SelectorBox_JvtEmu(int32_t id);
// Loop-back wiring faults of the digital echo: output bit crossedOut reaches
// input bit crossedIn instead of its own; input bit stuckHigh reads 1
// whatever the output; -1 none.
struct JvtEmuDigitalWiring {
  int32_t crossedOut = -1, crossedIn = -1, stuckHigh = -1;
};
bool SetDigitalWiring_JvtEmu(int32_t id, const JvtEmuDigitalWiring& wiring);
// TLK19 trigger interface: input bit 14 follows output bit 15, and its
// bit-15 latch holds lines 0..13 of `outPort`.
bool AttachTlk19_JvtEmu(int32_t id, int32_t outPort, int32_t inPort);
// A bit-15 latch on the lines `lines` of a digital output (a YMP5/N rack
// holds lines 0..7 of the JVT21's word): open while bit 15 is clear, holding
// from the word that sets bit 15 while it stays set; the digital echo and
// the read-back plug see the held lines. FALSE for a bad port or bit 15
// among the lines.
bool AttachBit15Latch_JvtEmu(int32_t id, int32_t outPort, uint16_t lines);
// The external connection test's cables on one board of a rack: the DA
// outputs on its test input and stimulus input jacks (Ymp5ModelEmuExternal.h)
// and the AD inputs its V-monitor, filter-1 and filter-2 outputs reach; -1
// for a cable not there.
struct JvtEmuYmp5Cables {
  int32_t board = 0;
  int32_t testInputDac = -1, stimInputDac = -1;
  int32_t vmonInput = -1, imon1Input = -1, imon2Input = -1;
};
// The YMP16's test-DAC output through its sample-and-hold (which tracks the
// test DAC while the selected board's register 45 bit 0 is set and holds
// the last value otherwise) cabled to AD input `input` (-1 pulls it), besides
// the cables already on.
bool PlugYmp5SampleAndHold_JvtEmu(int32_t id, int32_t input);
// The cable a forgetful user leaves off, whatever the instructions said.
enum class JvtEmuCable : uint8_t { None = 0, TestInput = 1, StimInput = 2, Vmon = 3, Imon1 = 4, Imon2 = 5 };
// Plugs a set of cables (those there before come off), without the missing
// one; FALSE without a modelled rack or with a bad port or board.
bool PlugYmp5Cables_JvtEmu(int32_t id, const JvtEmuYmp5Cables& cables);
bool UnplugYmp5Cables_JvtEmu(int32_t id);
bool SetMissingCable_JvtEmu(int32_t id, JvtEmuCable cable);
// The cables as they are plugged.
JvtEmuYmp5Cables Ymp5Cables_JvtEmu(int32_t id);
// The test plug that reads the user port's outputs back on analogue input
// `input` (-1 unplugs it): v0 volts with none of lines 0..14 set, else
// v0 (18 - k) / 20 for the lowest set line k.
bool PlugDigitalReadBack_JvtEmu(int32_t id, int32_t input, double v0);
bool AttachEeprom_JvtEmu(int32_t id, JvtEmuEeprom kind, const JvtEmuLines& lines, uint32_t bytes = 131072);
// The select procedure's effect on the board: connects the EEPROM's lines.
void SelectEeprom_JvtEmu(int32_t id, JvtEmuEeprom kind, bool on);
std::vector<uint8_t> EepromMemory_JvtEmu(int32_t id, JvtEmuEeprom kind);
void SetEepromMemory_JvtEmu(int32_t id, JvtEmuEeprom kind, const std::vector<uint8_t>& bytes);

// Queries (the device is first brought up to the current time).
JvtEmuStatus Status_JvtEmu(int32_t id);
int16_t DacCode_JvtEmu(int32_t id, int32_t channel);
// The record of what the outputs played: switched on, every sample an output
// takes from its FIFO is kept for its port; switched off, the record is
// forgotten. Off when a device is added.
void RecordOutput_JvtEmu(int32_t id, bool on);
std::vector<int16_t> PlayedOutput_JvtEmu(int32_t id, int32_t port);
uint16_t DigitalOut_JvtEmu(int32_t id, int32_t port);
