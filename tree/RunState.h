// The program-wide run state. The stimulus subsystem owns its meaning, but
// the trees of the data file need it from the first day (the tree handle, the
// sample-point limits, the audit flag, the marked-only flag of tree
// operations), so the record is defined here, below everything that reads it.
#pragma once

#include "base/Buffer.h"
#include "tree/TreeHandle.h"

#include <cstdint>

// RunStatus of the Control window: 0 run, 1 wait, 2 next, 3 stop, 4 break, 5 quit.
enum class RunStatus : uint8_t { Run = 0, Wait = 1, Next = 2, Stop = 3, Break = 4, Quit = 5 };

struct ProgramState {
  int32_t maxSamplePoints = 500000;
  int32_t maxStimPoints = 2000000;
  int32_t maxStimTraces = 5;     // template buffers of each kind, 2 to 9
  BufferHandle dataBufferHeap = nullptr;
  void* scratchVector = nullptr;  // the one shared conversion buffer
  int32_t scratchBytes = 0;
  double displayStartTime = 0.0;
  double displayEndTime = 0.0;
  double timerStart = 0.0;        // the sweep timer counts from here (s)
  int32_t firstDisplayedTrace = 0;
  TreeHandle handle;              // the open data file
  bool storeSwitch = true;        // storing to disk on
  bool acquiring = false;         // a series is being acquired
  bool protocolRunning = false;
  // An outside action a protocol event started (the SECM moving or scanning)
  // runs: the interpreter holds its next event until it is cleared.
  bool externalEvent = false;
  bool scanAcquiring = false;     // SECM scan data are being acquired
  bool taskRunning = false;
  bool quitRequested = false;
  bool dialogsAllowed = true;     // cleared while a remote command runs
  RunStatus runStatus = RunStatus::Run;
  bool glp = false;               // audit mode: record checksums written and verified
  bool configLocked = false;
  bool analysisOnly = false;
  bool startWithoutHardware = false;
  bool noInterface = false;
  bool markedOnly = false;        // tree operations act on marked targets only
  bool markedOverride = false;
  TreeNode lastAcquiredSeries = nullptr;
  bool settingsReadOnly = false, stimPoolReadOnly = false, protocolReadOnly = false,
       onlineReadOnly = false, solutionReadOnly = false;
  double daRange = 10.24;
  double adRange = 10.24;
  uint8_t amplifierKind = 0;
  char amplifierName[32] = {};    // as window titles show it
  // The label a protocol gave the next acquired sweep; emptied once used.
  char sweepLabel[80] = {};
  // Read by the stimulus templates and the acquisition.
  int32_t maxDigOutBit = 15;      // digital templates use bits 0 to this
  int32_t maxDigInBit = 15;
  bool triggerInterface = false;  // a TLK19 takes the top digital outputs
  bool kyv44AmplChannels = false; // the amplifier's monitors sit on KYV44 inputs
  uint8_t recordingMode = 3;      // whole cell
  bool isYmp5N = false;           // several amplifier boards are driven
  bool pgfModified = false;       // the stimulus pool holds unsaved changes
  bool onlineModified = false;    // the analysis pool holds unsaved changes
  bool askForReplace = true;      // cleared while remote control opens files: no modal alerts
  // Cleared while remote control runs a command or opens or closes data
  // files, and around exports: failures then go to the notebook only, so
  // that no modal alert stalls them.
  bool alertsAllowed = true;
  bool allowSlowAq = false;       // sample intervals of 1 s and more are polled
  bool allowTestDac = false;
};

extern ProgramState State_StimBase;
// ProgramKind: 0 patch clamp, 1 analysis only, 2 electrochemistry, 3 chart.
extern uint8_t ProgramKind_StimBase;
extern char TextVersion_StimBase[40];
extern bool AmplOnly_StimBase;
