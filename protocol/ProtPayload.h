// The payload of an event, laid out per kind: the fields the line readers
// fill and the writers and the interpreter read. Each layout fits the
// event's 256 payload bytes and is reached through the As… accessor of its
// kind.
#pragma once

#include "protocol/ProtTree.h"

#include <cstdint>

// Kind 1, Acquire: run options of the interpreter.
struct AcquirePayload {
  double AcqMinWait;
  double runTime;
  uint8_t AcqSetMinWait;
  uint8_t runByte;
  uint8_t AcqSetRmemb;
  uint8_t AcqRmemb;
  uint8_t AcqSetWrite;
  uint8_t AcqWrite;
  uint8_t AcqSetWipe;
  uint8_t AcqWipe;
};

// A key of waits and breaks: an event code and its character.
struct StoredKey {
  uint8_t code;
  uint8_t character;
};

// Kinds 2 and 3, Series and Sweep.
struct SequencePayload {
  char SeqName[32];
  char SeqLabel[32];
  char SeqBreakKeyNames[80];
  char SeqComment[80];
  int32_t SeqAverages;
  uint8_t SeqSetAverages;
  uint8_t SeqAutoSample;
  StoredKey SeqBreakKeys[8];
};

// Kind 4, Amplifier.
struct AmplifierPayload {
  double AmplHolding;
  uint8_t AmplCFast;
  uint8_t AmplCSlow;
  uint8_t AmplSetHolding;
  uint8_t AmplSetMode;
  uint8_t AmplSelect;  // 0 the current amplifier, 1 one board, 2 all probes
  uint8_t AmplMode;
  uint8_t AmplIndex;
  uint8_t reserved;
  uint8_t AmplProbeSelect;  // 0 none, 1 probe n, 2 position n, 3 next position
  uint8_t AmplProbeIndex;
  uint8_t AmplAutoFilter;  // 0 unchanged, 1 on, 2 off
  uint8_t AmplCSlowLeak;
  uint8_t AmplSetOCP;
  uint8_t AmplTune;
};

// Kind 7, BREAK: 0 the protocol, 1 the enclosing REPEAT, 2 the enclosing IF.
struct BreakPayload {
  uint8_t BreakTarget;
};

// Kind 9, DigFilter: entries 1 to 32 and B1 to B4 (33 to 36).
inline constexpr int32_t FilterEntries_ProtPayload = 36;
struct DigFilterPayload {
  float FilterValue[FilterEntries_ProtPayload];
  uint8_t FilterSet[FilterEntries_ProtPayload];
};

// Kind 10, SetOsci; the three-way bytes are 0 unchanged, 1 on, 2 off.
struct SetOsciPayload {
  uint16_t OsciTraces[2];  // shown traces 0 to 15, then 16 to 31
  uint8_t OsciSetTraces;
  uint8_t OsciWipeOsci;
  uint8_t OsciWipeAnalysis;
  uint8_t OsciResetTimer;
  uint8_t OsciOverlaySweeps;
  uint8_t OsciOverlaySeries;
  uint8_t OsciSubtractZero;
  uint8_t OsciSubtractLeak;
  uint8_t OsciShowLeak;
  uint8_t OsciShowInfo;
};

// Kind 11, File; the store bytes are 0 unchanged, 1 on, 2 off.
struct FilePayload {
  char FileGroupLabel[80];
  uint8_t FileNewGroup;
  uint8_t FileNewExperiment;
  uint8_t FileUpdate;
  uint8_t FileStatus;
  uint8_t FileNewFile;
  uint8_t FileClose;
  uint8_t FileStore;
  uint8_t FileBreakStore;
};

// Kinds 5 (comment), 12 GOTO, 13 GOTO_MARK, 18 Command and 24 Serial.
struct TextPayload {
  char text[80];  // CommentText, GotoLabel, CommandText, SerialText
  char second[80];
  uint8_t bytes[2];
};

// Kind 17, LockIn.
struct LockInPayload {
  double LockCmRange;
  double LockGmRange;
  double LockGsRange;
  uint8_t LockSetCm;
  uint8_t LockSetGm;
  uint8_t LockSetGs;
  uint8_t LockWrite;  // 0 unchanged, 1 on, 2 off
};

// Kind 19, Analysis.
struct AnalysisPayload {
  char AnaMethod[80];
  uint16_t AnaGraphPos1;
  uint16_t AnaGraphPos2;
  uint8_t AnaSetGraph;
  // 0 keep, 1 the named method, 2 specified, 3 auto, then 4 assigned and
  // 5 off while the assigned pool is in use, else 4 off.
  uint8_t AnaMode;
  uint8_t AnaWipe;  // 0 none, 1 all graphs, n + 1 graph n
};

// Kind 20, SetPgf.
struct SetPgfPayload {
  double PgfValue;
  double runTime;
  char texts[2][64];
  uint8_t PgfParam;       // sequence parameter number minus 1
  uint8_t PgfValueIndex;  // value register number minus 1
  uint8_t PgfOperation;   // 0 set, 1 inc, 2 dec, 3 mul, 4 div; 5 to 9 with the register
  uint8_t bytes[2];
};

// Kind 21, Photometry.
struct PhotometryPayload {
  double PhotoRest;
  double PhotoWavelength;
  int32_t PhotoSpeed;
  uint8_t PhotoNewRest;
  uint8_t PhotoNewWavelength;
  uint8_t PhotoGoToRest;
  uint8_t PhotoNewSpeed;
  uint8_t PhotoOpen;
  uint8_t PhotoClose;
};

// Kind 22, Pagemir: commands for the outside imaging application.
struct PagemirPayload {
  double PagmExposure;
  double PagmFps;
  uint8_t PagmAction;
  uint8_t PagmBinning;
  uint8_t PagmFormat;
  uint8_t PagmSetBinning;
  uint8_t PagmSetExposure;
  uint8_t PagmSetFps;
  uint8_t PagmSetFormat;
  char PagmFile[80];
};

// Kind 23, REPEAT.
struct RepeatPayload {
  double RepDuration;
  double RepIncrement;
  double RepStartTime;  // kept by the interpreter
  int32_t RepCount;
  int32_t RepCounter;  // kept by the interpreter
  char RepOwner[32];
  uint8_t RepMode;  // 0 a count, 1 endless, 2 the sequence's sweeps
  uint8_t spare;
};

// Kinds 14, IF, and 15, ELSIF: one condition.
struct ConditionPayload {
  double IfValue;      // the constant right operand (right source 5)
  double IfTolerance;  // of "=" and "<>"
  char IfText[80];
  StoredKey IfKey;
  uint8_t IfOperator;  // > < abs> abs< = <> MOD invalid; "contains" 0 / "contains not" 1
  uint8_t IfLeftSource;
  uint8_t IfRightSource;
  uint8_t IfLeftChannel;
  uint8_t IfRightChannel;
  uint8_t IfTaken;  // kept by the interpreter
  char IfBreakText[32];
  char IfContinueText[32];
};

// Kind 25, SetDAC.
struct SetDacPayload {
  double DacValue;  // volts
  char DacText[64];  // item reference, equation or input title
  uint8_t DacChannel;
  uint8_t DacSource;
  uint8_t DacMode;  // SetDacMode: 0 to 27; 4 keeps the output as it is
  uint8_t DacScaled;
};

// Kind 30, Value.
struct ValuePayload {
  double ValValue;
  char ValText[64];
  char ValCopyTarget[64];
  uint8_t ValTarget;  // 0 to 9 User-1 to User-10; 11 + n the value register n
  uint8_t ValSource;
  uint8_t ValMode;      // ValueMode: 0 to 29; 6 keeps the value as it is
  uint8_t ValCopyMode;  // 0 none, 1 copy, 2 add, 3 multiply into ValCopyTarget
};

// Kinds 26, SetOneDig, and 27, SetAllDig.
struct DigitalPayload {
  uint16_t DigWord;  // SetAllDig: bit 0 = output 0
  uint8_t DigChannel;
  uint8_t DigHigh;
};

// Kind 28, Solutions.
struct SolutionsPayload {
  int32_t SolInternal;
  int32_t SolExternal;
  uint8_t SolSetInternal;
  uint8_t SolSetExternal;
  uint8_t SolAmplifier;  // board 0 to 7
  uint8_t SolSetMarker;
  char SolMarker[80];
};

// Kind 29, SweepLabel.
struct SweepLabelPayload {
  char LabelText[80];
  uint8_t LabelSelected;  // the selected sweep, else the sweeps acquired next
};

// Kind 31, Switch: a slot of the window-switch list.
struct SwitchPayload {
  uint8_t SwitchTarget;
};

// Kind 34, WriteValue.
struct WriteValuePayload {
  char WriteItem[64];
  char WriteTitle[64];
  uint8_t WriteAsText;
  uint8_t WriteLF;
  uint8_t WriteToNote;
  uint8_t WriteToBatch;
  uint8_t WriteToAudit;
  uint8_t WriteAlert;
};

// Kind 49, SolChanger.
struct SolChangerPayload {
  uint8_t ChangerSolution;  // 0 off
  uint8_t ChangerSetMarker;
  char ChangerMarker[80];
};

// Kind 33, Wait.
struct WaitPayload {
  double WaitTime;  // seconds (modes 0 and 1)
  char WaitText[80];
  uint8_t WaitMode;     // 0 absolute, 1 relative, 2 resume icon, 3 key, 4 comment alert
  uint8_t WaitKeyCode;  // outside 2 to 47: no key
  uint8_t WaitKeyChar;
  uint8_t WaitAnyKey;
};

// Kind 37, TraceBuffer.
struct TraceBufferPayload {
  double TBufFactor;
  double TBufOffset;
  char TBufEquation[128];
  uint8_t TBufSource;     // trace count - 1: 0 to 31 traces, 32 to 35 user buffers
  uint8_t TBufTarget;     // user buffer 0 to 3
  uint8_t TBufOperation;  // 0 none, 1 add, 2 subtract, 3 accumulate, 4 deaccumulate
  uint8_t TBufReplace;    // 0 none, else the trace whose display the buffer replaces
  uint8_t TBufScaleMode;  // 0 none, 1 factor and offset, 2 equation
  uint8_t TBufScaleBuffer;
  uint8_t TBufClear;
  uint8_t TBufUpdateOsci;
  uint8_t TBufUpdateAnalysis;
};

// Kinds 38, Chain, 41, Launch, and 42, Export share the layout of the text
// kinds: two texts of 80 and two flags.
struct ChainPayload {
  char ChainProtocol[80];
  char unused[80];
  uint8_t ChainReturn;  // a subroutine that returns
  uint8_t spare;
};
struct LaunchPayload {
  char LaunchApp[80];
  char LaunchArgs[80];
  uint8_t spare[2];
};
struct ExportPayload {
  char ExportFile[80];
  char ExportTarget[80];
  uint8_t ExportFull;
  uint8_t ExportOverwrite;
};

// Kind 39, Replay.
struct ReplayPayload {
  uint8_t ReplayLevel;  // 0 nothing, 1 root to 5 trace
  uint8_t ReplayWhich;  // 0 last, 1 present, 2 next; 3 to 5 the same and replayed
  uint8_t ReplayWipeOsci;
  uint8_t ReplayWipeAnalysis;
  uint8_t ReplayMarked;
};

// Kind 40, Murovelde: positions in metres.
struct MuroveldePayload {
  double SecmX;
  double SecmY;
  double SecmZ;
  double SecmFocus;
  double SecmPiezoZ;
  uint8_t SecmRelative;
  uint8_t SecmSetX;
  uint8_t SecmSetY;
  uint8_t SecmSetZ;
  uint8_t SecmSetFocus;
  uint8_t SecmSetPiezo;
  uint8_t SecmGoBack;
  uint8_t SecmScanMode;  // SecmEventScan: 0 none, 1 "TipDown" to 15 "ZTracking-3D"
};

// Kind 43, SqrVoltamm.
struct SqrVoltammPayload {
  double SqFrom;
  double SqTo;
  double SqRate;
  double SqAmpl;
  double SqTau;
  double SqLeft;   // fraction of the zuzev
  double SqRight;  // fraction of the zuzev
  double SqPeak1From;
  double SqPeak1To;
  double SqPeak2From;
  double SqPeak2To;
  int32_t SqCycles;
  uint8_t SqKeep;
  uint8_t SqImon;
  uint8_t SqEmon;
  uint8_t SqIsub;
  uint8_t SqIforw;
  uint8_t SqIrev;
  uint8_t SqIdiff;
  uint8_t SqEmean;
  uint8_t SqRelative;
  uint8_t SqAlternate;
  uint8_t SqPeakMode;  // 0 none, 1 automatic bounds, 2 one peak, 3 two peaks
};

// Kind 44, OCP.
struct OcpPayload {
  double OcpDuration;
  uint8_t OcpSet;
};

// Kind 45, CV.
struct CvPayload {
  double CvStart;
  double CvRate;
  double CvRev1;
  double CvRev2;
  double CvRateInc;
  double CvRevInc1;
  double CvRevInc2;
  double CvAnodicFrom;
  double CvAnodicTo;
  double CvCathodicFrom;
  double CvCathodicTo;
  double CvDuration;
  double runReal[2];  // kept by the CV method while it runs
  int32_t CvCycles;
  uint8_t CvUseEinit;
  uint8_t CvKeep;
  uint8_t CvAutoRange;
  uint8_t CvEndCycle;
  uint8_t CvBaseline;
  uint8_t runFlag;  // kept by the CV method while it runs
};

// Kind 46, EIS.
struct EisPayload {
  double EisStartFreq;
  double EisEndFreq;
  double EisSine;
  int32_t EisFreqPerDecade;
  int32_t EisCycles;
  int32_t EisSkip;
  uint8_t EisTheoStim;
  uint8_t EisAutoRange;
  uint8_t EisCalibrate;
  uint8_t EisUseTable;
  // Kept by the EIS method while it runs.
  uint8_t runByte;
  double runReal;
  int32_t runInts[4];
};

// Kind 47, Thales_EIS.
struct ThalesEisPayload {
  uint8_t ThEisRun;  // FALSE only sets the parameters
  double ThEisFMin;
  double ThEisFMax;
  double ThEisFStart;
  double ThEisAmpl;
  int32_t ThEisSteps;
  int32_t ThEisNwl;
  int32_t ThEisNws;
  uint8_t ThEisDirDown;
};

// Kind 48, Thales.
struct ThalesPayload {
  uint8_t ThalesConnect;
  uint8_t ThalesDisconnect;
  char ThalesCommand[128];
};

template <typename Payload>
Payload& As_ProtPayload(ProtocolEventRecord& event) {
  static_assert(sizeof(Payload) <= sizeof event.payload && alignof(Payload) <= 8);
  return *reinterpret_cast<Payload*>(event.payload);
}
template <typename Payload>
const Payload& As_ProtPayload(const ProtocolEventRecord& event) {
  static_assert(sizeof(Payload) <= sizeof event.payload && alignof(Payload) <= 8);
  return *reinterpret_cast<const Payload*>(event.payload);
}
