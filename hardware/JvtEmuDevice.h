// The device model behind the emulated JVT framework (hardware/JvtEmu.h):
// one record per emulated interface, its sample clock, FIFOs, ports and
// peripherals. Used only by the framework emulator, under its lock.
#pragma once

#include "hardware/CommandPortEmu.h"
#include "hardware/EchemCell.h"
#include "hardware/Eeprom93C46Emu.h"
#include "hardware/JvtEmu.h"
#include "hardware/ModelCell.h"
#include "hardware/SampleFifo.h"
#include "hardware/SpiEepromEmu.h"
#include "hardware/Ymp4LineEmu.h"
#include "hardware/SelectorBoxEmu.h"
#include "hardware/Ymp5BoardEmu.h"
#include "hardware/Ymp5CellEmu.h"
#include "hardware/Ymp5ModelEmu.h"
#include "hardware/Ymp5ModelEmuCellPath.h"

#include <cstdint>
#include <map>
#include <vector>

constexpr uint32_t kJvtEmuMagic = 0x4A564545u;  // "JVEE"

// What a handle points to: the first bytes of a JVT21/JVT23 device record,
// and the whole of a KYV3200 handle.
struct JvtEmuHandle {
  uint32_t magic = 0;
  int32_t id = -1;
};

// One event of the sample clock's frame.
struct JvtEmuEvent {
  int64_t offsetNs = 0;
  bool input = false;
  int32_t port = -1;      // output or input port; -1: none
  int32_t channel = -1;   // KYV3200: index into the channel list
};

// One KYV3200 channel of the running channel set.
struct JvtEmuChannel {
  bool output = false;
  int32_t port = 0;
  int64_t delayNs = 0;
  SampleFifo fifo;
  bool ended = false;     // output: the stimulus end was marked
};

struct JvtEmuDevice {
  JvtEmuFamily family = JvtEmuFamily::Jvt21;
  int32_t id = 0;
  int32_t deviceNumber = 0;
  int32_t racks = 1;
  JvtEmuHandle handle;            // KYV3200: what JVT_OpenDevice hands out
  void* record = nullptr;         // JVT21/JVT23: the caller's device record while open
  bool open = false;
  bool initialized = false;
  bool unlocked = false;
  int32_t fifoLength = 0;         // samples per direction
  int32_t defaultFifo = 0;
  int32_t boardMode = 0;
  int32_t syncMode = 0;
  int32_t triggerMode[2] = {0, 0};
  int32_t dacShiftCalls = 0;
  int32_t gain[16];
  uint32_t serial[2] = {0, 0};

  ModelCellState cells[16];
  // Every analog input reads the signal numbering the frames
  // (hardware/NumberedInput.h) in place of its loop-back.
  bool numberedInputs = false;
  // The electrochemical cell, when attached: driven by output echemDac, its
  // current and potential monitors on inputs echemCurrentInput and
  // echemPotentialInput (in place of those inputs' model cells).
  bool hasEchemCell = false;
  int32_t echemDac = 0;
  int32_t echemCurrentInput = 0;
  int32_t echemPotentialInput = 1;
  EchemCellState echemCell;
  int16_t dac[8] = {};
  // A running KYV3200's outputs as they stood when its frame began. The
  // board models take a reading's input as held since the reading before;
  // over that interval the outputs held these, and the frame's own outputs
  // come only 3.2 us ahead of its conversion.
  int16_t frameDac[8] = {};
  uint16_t digitalOut[14] = {};

  // acquisition
  bool running = false;
  bool waitingTrigger = false;
  bool outputOn = false;
  int64_t startNs = 0;
  int64_t periodNs = 0;
  int64_t frame = 0;
  int32_t nextEvent = 0;
  std::vector<JvtEmuEvent> events;
  int32_t fifoError = 0;
  int64_t underruns = 0;
  int32_t clipping = 0;           // JVT21/JVT23: any; KYV3200: the clipping word
  bool clipLatch = false;         // JVT21: the clipping flag driven by a small EEPROM
  bool recordOutput = false;
  std::map<int32_t, std::vector<int16_t>> played;  // per output port, while recording

  // JVT21/JVT23 sequencer
  std::vector<JvtEmuEvent> sequence;  // decoded entries: port the output, channel the input
  int32_t ticks = 0;
  SampleFifo inFifo;
  SampleFifo outFifo;
  SampleFifo pipeline;
  bool pendingValid = false;      // JVT23 double-buffered output
  int32_t pendingPort = -1;
  int16_t pendingValue = 0;

  // KYV3200 channel set
  std::vector<JvtChannelInfo> channelInfo;
  std::vector<JvtEmuChannel> channels;

  // faults
  bool faultOverflow = false;
  bool faultUnderrun = false;
  bool faultNoAnswer = false;
  bool faultLinkLost = false;
  bool faultEepromDataLow = false;
  bool faultInputStops = false;
  int32_t linkDownCalls = 0;

  // peripherals
  bool hasCommandPort = false;
  int32_t commandOutPort = 8;
  CommandPortEmu commandPort;
  bool hasYmp5Rack = false;       // YMP5/YMP16 boards behind the command port
  Ymp5BoardEmu ymp5;
  int32_t ymp5MuxInput = 7;       // analogue input carrying the multiplexer
  int32_t ymp5StimDac[kMaxBoards_Ymp5BoardEmu] = {3, 3, 3, 3};  // DA output of each board's stimulus
  int32_t ymp5TestDac = 2;        // DA output of the old boards' test DAC
  bool ymp5HasCell[kMaxBoards_Ymp5BoardEmu] = {};
  Ymp5CellState ymp5Cell[kMaxBoards_Ymp5BoardEmu];
  int32_t ymp5ImonInput[kMaxBoards_Ymp5BoardEmu] = {-1, -1, -1, -1};  // analogue input of each board's current monitor
  Ymp5AnalogSource ymp5Analog = nullptr;
  int32_t ymp5VmonInput[kMaxBoards_Ymp5BoardEmu] = {-1, -1, -1, -1};  // analogue input of each board's V-monitor
  double ymp5VmonOffset[kMaxBoards_Ymp5BoardEmu] = {};               // V added at that output
  // The multiplexer answers from the boards' analogue model, through their
  // registers; its identification channels (1, 7, 9) answer as before, and
  // a board with a cell on its probe gives the cell's current on channel 14.
  bool ymp5Modelled = false;
  Ymp5ModelEmu ymp5Model;
  Ymp5LiveEmu ymp5MuxLive;
  // Each board's current monitor from the model on its own input, once the
  // model circuit was first plugged onto that board's probe (-1: none).
  int32_t ymp5CircuitImonInput[kMaxBoards_Ymp5BoardEmu] = {-1, -1, -1, -1};
  Ymp5LiveEmu ymp5CircuitImonLive[kMaxBoards_Ymp5BoardEmu];
  // A KYV3200's conversion of a modelled board's cell comes after the
  // frame's output, through the board's filters (Ymp5ModelEmuCellPath): the
  // values the board's stimulus output takes from the frame being run on,
  // while ymp5FrameBoard names that board (-1: none), and each board's path.
  int32_t ymp5FrameBoard = -1;
  Ymp5CellPathOutputsEmu ymp5FrameOutputs;
  Ymp5CellPathLiveEmu ymp5CellPath[kMaxBoards_Ymp5BoardEmu];
  // Each board's V-monitor output from the model, while the board has no
  // cell on its probe.
  Ymp5LiveEmu ymp5VmonLive[kMaxBoards_Ymp5BoardEmu];
  JvtEmuDigitalWiring digitalWiring;  // loop-back faults of the digital echo
  int32_t ymp5ModelImonInput = -1;  // analogue input of the modelled I-monitor output (-1 none)
  Ymp5LiveEmu ymp5ImonLive;
  Ymp5LiveEmu ymp5Imon1Live;  // the cabled board's current monitor ahead of filter 2 (its FILTER-1 cable)
  bool hasYmp4 = false;           // a YMP4/OVZ4 behind the command port
  int32_t ymp4In = 16;            // the digital input carrying its status word
  int32_t ymp4StimDac = -1;       // its stimulus input's DA output (-1 none)
  int32_t ymp4VmonInput = -1;     // the analog input of its voltage monitor (-1 none)
  Ymp4LineEmu ymp4;
  bool hasSelectorBox = false;    // a probe selector box on the YMP4 port
  int32_t boxOutPort = 8;         // its command words and EEPROM lines
  int32_t boxInPort = 16;         // its EEPROM's data out (bit 14)
  CommandPortEmu boxPort;
  SelectorBoxEmu box;
  bool hasTlk19 = false;
  int32_t tlkOut = 8;
  int32_t tlkIn = 16;
  // The bit-15 latch on a digital output's lines (a YMP5/N rack on the
  // JVT21, the TLK19): open while bit 15 is clear, holding from the word
  // that sets it for as long as it stays set. The echo and the read-back
  // plug see the held lines.
  uint16_t latchMask = 0;  // the lines it holds; 0 no latch
  int32_t latchOut = 8;    // the output port it sits on
  uint16_t latched = 0;
  // A test plug that turns the digital outputs into one voltage on an
  // analogue input: v0 with no line set, else v0 (18 - k) / 20 for the
  // lowest set line k of 0..14.
  int32_t readBackInput = -1;
  double readBackV0 = 0;
  // The external connection test's cables (board -1: none plugged).
  JvtEmuYmp5Cables cables{-1};
  JvtEmuCable missingCable = JvtEmuCable::None;
  int32_t sampleHoldInput = -1;  // the test DAC's sample-and-hold output cabled here (-1 none)
  double sampleHeld = 0;         // V at that output
  bool hasSmall = false;
  JvtEmuLines smallLines;
  bool smallSelected = false;
  Eeprom93C46Emu small;
  bool hasSpi = false;
  JvtEmuLines spiLines;
  SpiEepromEmu spi;
};

void Init_JvtEmuDevice(JvtEmuDevice& device, JvtEmuFamily family, int32_t id, int32_t deviceNumber,
                       int32_t racks);
int64_t TickNs_JvtEmuDevice(const JvtEmuDevice& device);

// Runs the sample clock up to `nowNs`.
// The external connection test's cables become `cables` (board -1: none):
// the jacks take their DACs' volts from now on.
void PlugCables_JvtEmuDevice(JvtEmuDevice& device, const JvtEmuYmp5Cables& cables, int64_t nowNs);
void CatchUp_JvtEmuDevice(JvtEmuDevice& device, int64_t nowNs);
void Stop_JvtEmuDevice(JvtEmuDevice& device, int64_t nowNs);

// Ports at time `timeNs`: analog codes or digital words.
bool ValidOutput_JvtEmuDevice(const JvtEmuDevice& device, int32_t port);
bool ValidInput_JvtEmuDevice(const JvtEmuDevice& device, int32_t port);
void WritePort_JvtEmuDevice(JvtEmuDevice& device, int32_t port, int32_t value, int64_t timeNs);
int32_t ReadPort_JvtEmuDevice(JvtEmuDevice& device, int32_t port, int64_t timeNs);
// A reading outside the sample clock (the KYV3200's single I/O): it comes a
// link's round trip after the call before it.
int32_t ReadSingle_JvtEmuDevice(JvtEmuDevice& device, int32_t port, int64_t timeNs);

// JVT21/JVT23 sequencer: decodes and keeps the sequence words (FALSE when a
// word names no port of the device), starts a run.
bool SetSequence_JvtEmuDevice(JvtEmuDevice& device, int32_t length, const uint16_t* words);
void StartSequencer_JvtEmuDevice(JvtEmuDevice& device, bool outputOn, bool trigger, int64_t nowNs);
int32_t PipelineLength_JvtEmuDevice(const JvtEmuDevice& device);

// KYV3200 channel set: builds the frame from the channel records (FALSE when
// they do not make one sample clock), starts a run.
bool UpdateChannels_JvtEmuDevice(JvtEmuDevice& device);
void StartChannels_JvtEmuDevice(JvtEmuDevice& device, bool trigger, int64_t nowNs);
int32_t QueuedInput_JvtEmuDevice(const JvtEmuDevice& device);
int32_t QueuedOutput_JvtEmuDevice(const JvtEmuDevice& device);
// A rack board's clipping line is its own and holds while its current
// monitor is saturated, whether the monitor is sampled now or not: every
// board whose last current reading saturates its input clips.
void BoardClipping_JvtEmuDevice(JvtEmuDevice& device);
