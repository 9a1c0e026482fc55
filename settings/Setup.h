// The program's one configuration record. Every subsystem reads its fields
// directly (limits, colours, window places, hardware choice, paths, channel
// descriptions); the settings file keeps it between runs. Plain data only:
// no pointers, texts in bounded arrays whose capacity counts the NUL.
#pragma once

#include "settings/TextFile.h"

#include <cstdint>

using RGBColor_Setup = RGBColor_TextFile;

inline constexpr int32_t kTraceEntries_Setup = 37;  // trace counts 0..36
// Length of DacTheo. InitAdcAndDac_SetupProcs names each entry "Dac-" followed by its index.
inline constexpr int32_t kDacChannels_Setup = 8;
// Length of AdcTheo. AdcInputRanges also has 16 entries, and the ADC loop clears both with the
// same index.
inline constexpr int32_t kAdcChannels_Setup = 16;
// Length of UserParam. InitParams_SetupProcs numbers these entries from 1, not from 0.
inline constexpr int32_t kUserParams_Setup = 10;

// top, left, bottom, right, font, size
struct WindowDescriptor {
  // Four corners in pixels. ResetFrame_40 zeroes the corners of FrameWDescr and leaves its font
  // and size alone. InitNotebookWDescr_39 derives the Notebook's corners from the oscilloscope
  // window.
  int16_t top = 0;
  int16_t left = 0;
  int16_t bottom = 0;
  int16_t right = 0;
  int16_t font = 0;
  int16_t size = 0;
};

// Stored in DacChannelRecord.mode as a plain byte. FillDac_37 resets every DAC to Factor, with
// scale 1 and offset 0.
enum class DacScalingMode : uint8_t { Factor = 0, Table = 1, Equation = 2 };

// Texts here and below are bounded arrays that count the NUL, so `text` holds at most 255
// characters.
struct DacChannelRecord {
  char text[256];  // table file name (mode 1) or equation (mode 2)
  char name[32];
  char unit[8];
  double scale;
  double offset;
  uint8_t mode;  // DacScalingMode
};

// FillParameter_36 resets factor to 1, offset to 0, value to the default and source to 16.
// InitParams_SetupProcs then switches chosen records to source 17 depending on ActiveAmpl.
struct ParamChannelRecord {
  char text[256];
  char name[32];
  char unit[8];
  double factor;
  double offset;
  double value;
  double defaultValue;
  // Reset to kNeverShown_Setup by FillParameter_36.
  double lastShown;
  bool shown;
  uint8_t source;  // 0..15 AD channel, 16 entered by the user, 17 amplifier
};

// InitBands_6 sets the margins to 0.1, 0.04, 0.02 and 0.04, with 3 rows and 1 column. InitFonts_38
// sets the font and size.
struct PrintLayout {
  double leftMargin;
  double rightMargin;
  double topMargin;
  double bottomMargin;
  int16_t rows;
  int16_t columns;
  int16_t fontSize;
  int16_t font;
  bool printFrame;
  bool printComment;
};

// The amplifier module keeps its own section; the record only holds room
// for it and the few fields other parts read.
struct AmplifierSettings_Setup {
  // Room kept for the amplifier module's own section; the settings code never reads or writes
  // these bytes apart from clearing them.
  uint8_t block[1024];
  char startupName[32];
  char oncellName[32];
  char wholeCellName[32];
  // InitParams_SetupProcs sets all eight entries to true.
  bool visible[8];
  double soundHz;
  double soundVol;
};

// Plain data, so InitSettings_SetupProcs can clear the whole record by assigning one
// value-initialised copy. The bands below follow the order in which InitBands_6 sets its defaults.
struct SettingsRecord {
  // --- header ---
  char ProgramName[16];
  // InitHeader_42 sets this to kFileVersion_Setup and FileOS to kFileOS_Setup.
  int32_t FileVersion;
  int32_t NextMBBufferSize;
  // Taken from std::endian::native when the defaults are built.
  bool IsLittleEndian;
  // Set to true whenever defaults are built.
  bool NeverStored;
  int8_t FileOS;

  // --- limits and exit ---
  int32_t NextMaxSamplePoints;
  int32_t NextMaxStimPoints;
  int32_t MaxFileBytes;
  bool StoreOnExit;
  bool VerifyExit;
  bool BreakStore;
  uint8_t MaxStimTraces;

  WindowDescriptor FrameWDescr;

  // --- colours ---
  RGBColor_Setup HardRGB, BackRGB, TextRGB, TextLowRGB, ButtonRGB, SwitchOnRGB, SwitchOffRGB, WBackRGB,
      TermWBackRGB, OsciBackRGB, TreeIconRGB, TreeSelectRGB, TreeLineRGB;
  // Entry 0 and entry 1 are both black. Entries 9..32 repeat entries 1..8, and entries 33..36
  // carry the trace-buffer colours.
  RGBColor_Setup TraceRGB[kTraceEntries_Setup];
  // Each entry from 2 up is the matching TraceRGB colour moved halfway to white. Entries 0 and 1
  // are a fixed grey.
  RGBColor_Setup DimmedTraceRGB[kTraceEntries_Setup];
  RGBColor_Setup GridRGB, FitRGB;

  // --- windows ---
  WindowDescriptor NotebookWDescr;
  int16_t DialogFont, DialogFontSize;
  int16_t OsciLeft, OsciTop, OsciWidth, OsciHeight;
  bool OsciShow;
  int16_t CtrlLeft, CtrlTop, CtrlWidth, CtrlHeight;
  bool CtrlShow;
  int16_t ProtLeft, ProtTop, ProtWidth, ProtHeight, ProtListFont, ProtListFontSize;
  bool ProtShow;
  int16_t PgfLeft, PgfTop;
  bool PgfShow;
  int8_t PgfViewKind;
  int16_t SetupLeft, SetupTop;
  int16_t OnlineLeft, OnlineTop, OnlineFont, OnlineFontSize;
  bool OnlineShow;
  int16_t Graph1Left, Graph1Top, Graph1Width, Graph1Height;
  bool Graph1Show;
  int16_t Graph2Left, Graph2Top, Graph2Width, Graph2Height;
  bool Graph2Show;
  int16_t IconLeft, IconTop, IconWidth, IconHeight;
  bool IconShow;
  int16_t CalculatorLeft, CalculatorTop, CalculatorWidth;
  bool CalculatorShow;
  int16_t ParserLeft, ParserTop, ParserWidth;
  bool BatchCommSync, BatchCommPolling;
  int16_t ShowParamLeft, ShowParamTop;
  bool ShowParamShow;
  int16_t IOParamLeft, IOParamTop;
  bool IOParamShow;
  uint8_t ShowLevel;
  int16_t TreeLeft, TreeTop, TreeWidth, TreeHeight, TreeFont, TreeFontSize;
  bool TreeShow;
  uint8_t HighShow, LowShow, Tracing;
  int16_t LockInLeft, LockInTop;
  bool LockInShow;
  int16_t ChirpLeft, ChirpTop;
  bool ChirpShow;
  int16_t PhotoLeft, PhotoTop, PhotoWidth, PhotoHeight;
  bool PhotoShow;
  int16_t AmplLeft, AmplTop, AmplWidth, AmplHeight;
  bool AmplShow;

  // --- hardware choice ---
  bool HideCompItems, HideDensityItems, HideChargeItems;
  // Index into InterfaceName_Setup's table. kNoInterface_Setup names the "none" value.
  uint8_t ADBoard;     // InterfaceType, 4 none
  // Models 5 and 6 share a name and scales that AmplVersion selects. Any value above 10 is named
  // like 10 by AmplifierName_Setup.
  uint8_t ActiveAmpl;  // AmplifierModel, 10 none
  uint8_t OldAmpl;
  // 'D' and 'C' select other names in AmplifierName_Setup. 'D' also doubles the default VC
  // stimulus scale, from 0.1 to 0.2.
  char AmplVersion;
  bool AutoFilter, Elec3Mode, ZapOnCellOnly, LockInOn, SpectroscopyOn, UseBundle;
  uint8_t ADBoardNo;
  int32_t NextExpNumber;
  int16_t AmplBoards;

  // --- test zuzev and scaling ---
  int16_t HoldOut, CurrentIn, VoltageIn;
  double WindowScaling, VCStimScale, CCStimScale, VCAmplitude, CCAmplitude, VCDuration, CCDuration,
      TestFilterFactor, TestAmplitude;
  // Defaults to VCDuration.
  double TestDuration;  // no key: follows the clamp mode
  double TestVScale, TestVOffset, TestTrigAmplitude;
  int16_t TestTrigChannel, TestTrigBit;
  int8_t TestTrigMode, TestTrace, VCTestZuzev, CCTestZuzev;
  // Defaults to VCTestZuzev (2). RunKind_7 sets it to 0 for program kinds 2 and up.
  int8_t TestZuzevKind;  // no key: follows the clamp mode
  int8_t OldTestZuzevMode;
  bool TestNoise, TestScalingEnabled, TestOverlay;
  char LastY5;
  bool OneDigBit, WasYmp5N, BackgroundEnabled;

  // --- batch communication ---
  int8_t BatchCommKind;
  uint8_t BatchCommAddresses, BatchCommTarget;

  // --- display, notebook and export ---
  bool ScientUnits, TermIOClear, TermWasVisible, AskForData;
  int8_t FileFlush;
  bool NotebookAutoStore, GrayBackTrace, AutoShow, ZeroLine, FreezeZeroLine, OverlayTraces, OverlaySweeps,
      OverlayAll, OverlayPages;
  int8_t ExportTime;
  bool ShowLeak, SubtractLeak, SubtractZero, AutoYScaling, ShowTreeInfo, WriteEvents, FixedXWidth, FixedYScale,
      Ymp16Quadro, SubRefSeries, SubTBuffers, SECM;
  bool EChemWorkstation;  // no key
  int32_t NotebookLength;
  // Defaults to a comma followed by a space. The two trailing bytes are NUL, so the text ends
  // inside the array.
  char ASCIISeparator[4];
  bool ASCIIHeaders;
  uint8_t LineEndMode;
  int8_t ExportTarget;
  bool ExportSweep;
  int8_t ExportOnline;
  bool ExportStimulus;
  int8_t IgorOS;
  bool IgorGraph;
  int8_t IgorMode;
  bool IgorLayout;
  int16_t ExpTrace1, ExpTrace2;
  int8_t PgfPictMode, PgfGridMode, GridMode;
  bool AutoName;
  int16_t GridXdigits, GridYdigits, NotebookDigits, TimerDigits;
  uint16_t Graph3D;
  double GraphdX, GraphdY, StartTime, EndTime, FixedXmin, FixedXmax;

  // --- per-trace table, indexed by trace count ---
  double FixedYmin[kTraceEntries_Setup];
  double FixedYmax[kTraceEntries_Setup];
  double DispGain[kTraceEntries_Setup];
  double DispOffset[kTraceEntries_Setup];
  double AutoGain[kTraceEntries_Setup];
  double AutoOffset[kTraceEntries_Setup];
  double DigBandwidth[kTraceEntries_Setup];
  // Defaults to bits 0 and 2 (value 5). Trace 1 also gets bit 10 (value 1029).
  uint16_t DrawKind[kTraceEntries_Setup];
  // Defaults to the trace count minus 1, so entry 0 holds -1.
  int16_t TcEnumerator[kTraceEntries_Setup];
  int8_t TcKind[kTraceEntries_Setup];

  // --- online analysis ---
  int32_t OnlineSweeps, OnlineResults;
  int16_t ActiveMethodIndex, MethodScrollOffset;
  bool OnlineExtend, BatchCommNoWrite;

  // --- paths ---
  char CommonPath[256], DataFile[256], PgfFile[256], OnlineFile[256], ProtocolFile[256], EquationsFile[256],
      BatchCommPath[256];

  // --- I/O display and serial ---
  uint16_t ShowAdcs;
  bool ShowDigIn, ShowDigOut, ShowDacs;
  uint8_t SerialOn;
  bool SerialWrite;
  int8_t PhotoKind, ImagingKind;
  char SerialString[80];

  // --- channel tables ---
  DacChannelRecord DacTheo[kDacChannels_Setup];
  ParamChannelRecord AdcTheo[kAdcChannels_Setup];
  // InitParams_SetupProcs fills these records. For program kind 2, CSlow, RSeries, RsValue, GLeak
  // and SealResistance are given other names and units.
  ParamChannelRecord IGain, CSlow, RSeries, GLeak, CellPotential, Temperature, RsValue, PipettePressure, RMSNoise,
      PipetteResistance, SealResistance, Bandwidth, LockInExtPhase;
  ParamChannelRecord UserParam[kUserParams_Setup];

  uint8_t PhotometryBlock[1024];
  uint8_t LockInBlock[1024];

  // --- general lists and names ---
  uint8_t AdcInputRanges[16];
  // Zeroed by InitBands_6, after which a few slots are set depending on amplifierOnly.
  uint8_t WindowSwitch[256];
  char Username[80];
  PrintLayout PrinterParams;
  int8_t ShowSol;
  int16_t Probes, GraphsPerPage, MultiChannels;
  double ZapDur, ZapAmpl, MinWaitTime;
  // Slot 0 is "TestSeries". Slots 1..7 get their index plus 1 appended, so their numbering starts
  // at 2.
  char TestSeries[8][32];
  char StartProtocol[32];
  char NameDescr[80];
  double Value[32];
  // Each name is "Value-" with a number from 1 to 32 appended; Value holds 0 for each.
  char ValueName[32][32];

  AmplifierSettings_Setup Amplifier;

  // --- later fields ---
  int16_t SolLeft, SolTop;
  bool SolBaseOn;
  uint8_t SoundMode;
  char SolBaseFile[256];
  int32_t IntSols[8], ExtSols[8];
  char TempPath[256];
  bool IgorOneGraph;
  uint8_t AmplWindMode;
  bool ClearComment, WipeAtStart, TBufFullTrace;
  int8_t TBufScale[4];
  char DiaFilesPath[256];
  int16_t MarkerLeft, MarkerTop;
  bool MarkerShow;
  int16_t SolChangerLeft, SolChangerTop;
  bool SolChangerShow;
  int16_t ShownListValues, ShownTraces;
  double VmonInScale;
  int32_t OnlineMaxSwp;
  int16_t AmplBoard2, OldBoards, OldBoards2;
  int16_t ShownValues, FixedProtocols, AmplProtocols;
  bool HideCtrlPGF, HideCtrlProt, ShowAmplState, ShowCapTrack, ShowCSlow2, ShowPgfLeaks;
  int8_t OnlineControl;
  bool CompressVectors, IncludeAnaHeaders;
  bool SkipTimeRangeCheck;  // no key
  double ScrollRate;

  // --- protocol names and trace-buffer equations ---
  char AmplProtName[24][128];
  char TBufEquation[4][128];
  double TBufFactor[4], TBufOffset[4];

  // --- imaging and potentiostat switches ---
  bool Pagemir;
  int8_t QK543SwitchModePG, QK543SwitchModeYMP;

  // No default sets these bytes. They are zero after a full clear and keep their contents when
  // hardware is kept.
  uint8_t GLPParams[2048];
  // Not set by the defaults. It is zero only after a full clear.
  int32_t StoredCRC;
};

// The record InitSettings_SetupProcs and the other SetupProcs routines work on.
extern SettingsRecord Settings_Setup;

// Interface types and amplifier models the record stores by name.
inline constexpr uint8_t kNoInterface_Setup = 4;
// Also the value FixAmplifierKind_SetupFile gives for any model above 10.
inline constexpr uint8_t kNoAmplifier_Setup = 10;
inline constexpr int32_t kFileVersion_Setup = 949;
inline constexpr int8_t kFileOS_Setup = 2;
