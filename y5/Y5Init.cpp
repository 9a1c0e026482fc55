/*
 * Brings up the patch-clamp amplifier behind an AD/DA interface. It opens the interface, walks the
 * boards of one rack and, where allowed, a second one, and checks each board for life: mux gain,
 * clipping indicator and version letter, taken from a tell-tale file or the EEPROM. It then loads
 * calibration files and initializes every probe-selector position, and finally forces or finishes
 * the per-board state. Nearly all state is shared through globals: the *_Y5Base variables,
 * State_Y5Types, Board_Y5AD and Error_Y5Error, which each step sets and later steps read. The
 * Ymp5Init wrappers wrap the searches in alert loops and let the user repeat, accept a last-found
 * unit, continue without hardware or quit. After the check for life, the amplifier wrapper runs
 * FinishInitialization_Y5Init.
 */
#include "y5/Y5Init.h"

#include "y5/Y5Auto.h"
#include "y5/Y5CSlowFit.h"
#include "y5/Y5EEPROM.h"
#include "y5/Y5Panel.h"
#include "y5/Y5Scale.h"
#include "y5/Y5Select.h"
#include "y5/Y5Selector.h"
#include "y5/Y5Set.h"

#include "base/IOBase.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "interface/JVT.h"
#include "interface/JVTBase.h"
#include "interface/Kyv44Interface.h"
#include "interface/VexaBoards.h"
#include "interface/VexaEEPROM.h"
#include "interface/Y5AD.h"
#include "settings/GLP.h"
#include "settings/TellTaleFile.h"
#include "platform/FileSys.h"
#include "platform/Responder.h"
#include "shell/Alert.h"
#include "shell/Logo.h"

#include <cmath>
#include <cstring>
#include <string>

// Set from the tell-tale file YmpProtocol.On in SetGlobalProperties_30, but only when GLP is not
// enforced; it gates every Debug line.
bool DebugProtocol_Y5Init = false;

namespace {

// Cap on repeats that were answered by default. ++repeats < 3 lets the first two such repeats
// search again; the third ends the loop without hardware.
constexpr int32_t kMostRepeats = 3;

bool InterfaceOpen() { return Status_JVT() != InterfaceState::Closed; }

// Declared early because InitializeInterface_Y5Init calls it before its definition. initInterface
// false reuses an interface the caller has already opened.
int32_t DoInitializeAndCheckForLife_Y5Init(StrVar message, int32_t& firstError, int32_t& lastError, uint8_t amplKind,
                                           bool keepBoard, bool allowSecondRack, bool loadCalibration,
                                           FileLoader_Y5Init scaleLoader, FileLoader_Y5Init cfastLoader,
                                           bool initInterface);

// The zero check matters: strchr also finds the terminating '\0', so without it a letter of 0
// would count as listed.
bool InList(char letter, const char* list) { return letter != 0 && std::strchr(list, letter) != nullptr; }

// The board letters each interface carries, the one replacing any other,
// and the interface's name in the message.
struct LetterRow {
  const char* letters;
  // Letter that ValidVersionForAdBoard_38 substitutes when a read letter is not among this row's
  // letters.
  char replacement;
  const char* name;
};

// Indexed by ADBoard_Y5Base, and values above 3 fall back to row 0. Each row contains its
// interface's default letter from ADBoardToVersion_36: 0→'C', 1→'K', 2→'I', 3→'T'.
const LetterRow& LettersOfInterface() {
  static const LetterRow kRows[4] = {{"ABCDPZ", 'D', "JVT-21."},
                                     {"GKLMQ", 'Q', "JVT-23."},
                                     {"EFIJOSU", 'S', "KYV 3200."},
                                     {"HNRTY", 'R', "KYV 4+4."}};
  return kRows[ADBoard_Y5Base <= 3 ? ADBoard_Y5Base : 0];
}

void Debug(const std::string& line) {
  if (DebugProtocol_Y5Init) WriteLine_TermIO(StrRef(line));
}


// Must follow every change of BoardVersion_Y5Base, because the ADC/DAC channel layout in
// State_Y5Types is derived from the copied letter.
void SetAdcAndDacFields_37() {
  State_Y5Types.BoardVersion = BoardVersion_Y5Base;
  RefreshChannels_Y5Init();
}

// Name of the tell-tale file whose first line ReadFileVersion_33 takes as the version string. Each
// ADBoard value has its own name.
const char* VersionFileName() {
  switch (ADBoard_Y5Base) {
    case 3: return "Y16USBVersion.On";
    case 2: return "Y16Version.On";
    case 1: return "Y16+Version.On";
    default: return "Y5Version.On";
  }
}

// Unlike GetDefaults_29, it also loads the default state into the panel. The failure paths use it
// so the panel ends in a defined state.
void LoadDefaults_31() {
  LoadDefaults_Y5Scale();
  GetDefaultState_Y5Panel();
  LoadTheState_Y5Panel();
}

void GetDefaults_29() {
  LoadDefaults_Y5Scale();
  GetDefaultState_Y5Panel();
}

// With GLP enforced, no tell-tale file is read: caching stays on and tracing off, while
// DebugProtocol_Y5Init and EmulateQuadro_Y5Base keep whatever values they had.
void SetGlobalProperties_30() {
  bool caching = true;
  bool tracing = false;
  if (!Enforce_GLP) {
    // Caching is off only when JVTCache.Off exists and JVTCache.On does not; if both exist, On
    // wins.
    caching = !(Exists_TellTaleFile(StrRef("JVTCache.Off")) && !Exists_TellTaleFile(StrRef("JVTCache.On")));
    tracing = Exists_TellTaleFile(StrRef("YmpWriteCache.On"));
    DebugProtocol_Y5Init = Exists_TellTaleFile(StrRef("YmpProtocol.On"));
    EmulateQuadro_Y5Base = Exists_TellTaleFile(StrRef("YmpQuadro.On"));
  }
  CommandCaching_Y5Base = caching;
  CommandTracking_Y5Base = tracing;
  SetProperties_VexaBoards(caching, tracing);
}

// The adapter's choices for the bound amplifier.
void TakeAdapterSettings() {
  // Must run after every InitInterface_Y5AD or SetYmpType_Y5AD call, since those rebind Board_Y5AD
  // and the globals would otherwise describe the previous adapter.
  ADBoard_Y5Base = Board_Y5AD.adBoard;
  MaskChipSelectBit_Y5Base = Board_Y5AD.maskChipSelectBit;
  TLK19Active_Y5Base = Board_Y5AD.tlk19Active;
  MaxDigBitIn_Y5Base = Board_Y5AD.maxDigBitIn;
  MaxDigBitOut_Y5Base = Board_Y5AD.maxDigBitOut;
}

// Resets the serial numbers and error, optionally opens the interface, and fixes a channel layout.
// It then switches both test-DAC paths off on every board and relatches the active board.
bool DoInitInterface_32(uint8_t amplKind, int32_t interfaceType, bool initInterface) {
  SendToHardware_Y5Set = true;
  Error_Y5Error = 0;
  // The same rule as in the check for life: if the panel maps the active board to itself, slot 1
  // is cleared, otherwise slot 2. The loop then refills the cleared slot.
  if (GetBoardToSet_Y5Panel(State_Y5Types.ActiveBoard) == State_Y5Types.ActiveBoard) {
    SerialNumber1_Y5Base[0] = 0;
  } else {
    SerialNumber2_Y5Base[0] = 0;
  }
  SerialNumber_Y5Base[0] = 0;
  ExtEEPROMVersion1_Y5Base[0] = ExtEEPROMVersion2_Y5Base[0] = 0;
  StrobeInterval_Y5Base = 5e-6;
  SetGlobalProperties_30();
  // With initInterface false, the interface is assumed open and only the adapter settings are
  // taken over.
  if (initInterface && !InitInterface_Y5AD(amplKind, interfaceType, false)) {
    Error_Y5Error = 1;
    return false;
  }
  TakeAdapterSettings();
  // The channels of a letter of another interface (the record's start value,
  // or a board met before) would send the first words to the wrong port:
  // until the board is identified it is the interface's default one.
  if (!InList(BoardVersion_Y5Base, LettersOfInterface().letters)) BoardVersion_Y5Base = ADBoardToVersion_36();
  SetAdcAndDacFields_37();
  InitHardware_Y5Set();
  // Second-rack boards occupy indices 4..7, so with a second rack the latch loop covers 8 boards,
  // otherwise 4.
  const int32_t last = SecondRackBoards_Y5Base > 0 ? 8 : 4;
  for (int32_t b = 0; b < last; ++b) {
    SetY5BoardLatch_Y5Panel(b);
    TestDacToProbeOut_Y5Set(false);
    TestDacToOutputAmp_Y5Set(false);
  }
  // The loop leaves the latch on its last board, so the active board is latched again before
  // returning.
  SetY5BoardLatch_Y5Panel(State_Y5Types.ActiveBoard);
  return true;
}

// Timed range switching is held off while the whole panel state is loaded, and the caller's
// setting is restored afterwards.
void InitHardware_Y5Init() {
  const bool timed = TimedRangeSwitch_Y5Base;
  TimedRangeSwitch_Y5Base = false;
  LoadTheState_Y5Panel();
  TimedRangeSwitch_Y5Base = timed;
}

// Only the first error sets firstError and the message; later errors are kept only in lastError by
// the callers.
void NoteFirst(int32_t code, int32_t& firstError, StrVar message, const std::string& text) {
  if (firstError != 0) return;
  firstError = code;
  Assign_Strings(message, StrRef(text));
}

// The next board of the rack (or of a second rack); FALSE at the end.
bool ActivateNextBoard_51(StrVar message, int32_t& firstError, int32_t& lastError, int32_t& board,
                          bool allowSecondRack) {
  // Example: with Y5Boards_Y5Base 1, board becomes 1 and reaches the count. With ADBoard 2, more
  // than 8 ADC channels and allowSecondRack, a trial second rack is opened: SecondRackBoards 1,
  // RemapRack2 true, Y5Boards 2, and board 1 is selected.
  ++board;
  if (board >= 8) return false;
  bool secondRackAttempt = false;
  if (board >= Y5Boards_Y5Base) {
    // A second rack is tried only on ADBoard 2 or 3, and only with more than 8 ADC channels unless
    // quadro is emulated. It is tried at most once per search.
    if (ADBoard_Y5Base <= 1 || (NumberAdcChannels_JVTBase <= 8 && !EmulateQuadro_Y5Base)) {
      SecondRackBoards_Y5Base = 0;
      return false;
    }
    if (!allowSecondRack || IsSecondRack_Y5Base || SecondRackBoards_Y5Base > 0) return false;
    SecondRackBoards_Y5Base = 1;
    RemapRack2_Y5Base = ADBoard_Y5Base == 2;
    ++Y5Boards_Y5Base;
    SetRemap_JVT(RemapRack1_Y5Base, RemapRack2_Y5Base);
    secondRackAttempt = true;
  }
  SetY5Board_Y5Panel(board);
  RefreshChannels_Y5Init();
  // The board counts as selected only when the panel reports it active. Otherwise error 27 is
  // noted and the walk ends.
  if (State_Y5Types.ActiveBoard == board) {
    InitHardware_Y5Init();
    if (!secondRackAttempt) return true;
    // During the mux-gain probe of a trial board, the board count is lowered again. It is raised
    // back only when the board answers, so a silent second rack leaves the counts as they were.
    --Y5Boards_Y5Base;
    if (MuxGainResponding_Y5Init()) {
      ++Y5Boards_Y5Base;
      return true;
    }
    SecondRackBoards_Y5Base = 0;
    RemapRack2_Y5Base = false;
    // A trial rack that does not answer is dropped and board 0 is selected again before returning.
    SetY5Board_Y5Panel(0);
    char letter = 0;
    IsKYVBoard_50(ExtEEPROMVersion2_Y5Base, letter, true, true);
    return false;
  }
  if (secondRackAttempt) {
    --Y5Boards_Y5Base;
    SecondRackBoards_Y5Base = 0;
  }
  Error_Y5Error = 27;
  lastError = 27;
  NoteFirst(27, firstError, message, "YMP5 malfunction: amplifier board cannot be selected.");
  return false;
}

bool WriteCalibrationDate_14(const char* date) { return WriteCalibrationDate_GLP(date); }

// The selector boxes of every board found; position 1 selected unless the
// present one is kept. The calibration of selector positions lives in
// files.
bool ActivateSelector_52(StrVar message, bool keepSelector) {
  // Without selector boxes there is nothing to activate, and the call counts as success.
  if (MaxSelectors_Y5Base <= 0) return true;
  // Read before ActivateSelector_Y5Selector runs so a kept position can be restored. Positions
  // below 1 fall back to 1.
  const int32_t kept = State_Y5Types.SelectorPosition;
  char text[256] = {};
  const bool ok = ActivateSelector_Y5Selector(text);
  if (ok) {
    ScaleFromDisk_Y5Base = true;
  } else {
    Assign_Strings(message, StrRef(std::string("YMP5 initialization failed: ") + text));
  }
  // Replaces the "YM?" search patterns set by InitAllModules_Y5Init with "YM*" ones.
  Assign_Strings(ScaleSearch_Y5ScaleFiles, "SC*.YM*");
  Assign_Strings(CFastSearch_Y5ScaleFiles, "CF*.YM*");
  SetSelector_Y5Panel(keepSelector && kept >= 1 ? kept : 1);
  return ok;
}

// Every further probe-selector position of the board: its stored state
// made active, its calibration loaded and sent; then position 1 again.
void InitializeSelectors_53(StrVar message, int32_t& firstError, int32_t& lastError, bool loadCalibration,
                            FileLoader_Y5Init scaleLoader, FileLoader_Y5Init cfastLoader) {
  if (MaxSelectors_Y5Base < 2) return;
  // Position 1 is handled by the caller. Positions run from 2 up to MaxSelectors_Y5Base but never
  // beyond 15.
  for (int32_t p = 2; p <= MaxSelectors_Y5Base && p < 16; ++p) {
    if (!ActivateSelector_Y5Select(p)) {
      Error_Y5Error = 28;
      lastError = 28;
      NoteFirst(28, firstError, message, "YMP5 initialization failed: probe selector position not stored.");
      break;
    }
    SetPosition_Y5Selector(p);
    // Calibration loads only while no error has been recorded and the interface is still open.
    // Since lastError is not reset, one failure stops loading for every later position.
    if (loadCalibration && lastError == 0 && InterfaceOpen()) {
      DoLoadScaleFiles_49(message, firstError, lastError, scaleLoader, cfastLoader);
    }
    InitHardware_Y5Init();
  }
  // Leaves the selector at position 1, which the caller's board state expects.
  SetSelector_Y5Selector(1);
}

// The KYV44 unit the configuration names (YMP16_USB, or a KYV44 interface)
// is there: TRUE, or FALSE with the reason; `lastFoundOffered` when another
// unit answers instead, which the user may take.
bool CheckDeviceNumber_12(uint8_t amplKind, int32_t interfaceType, StrVar message, bool& lastFoundOffered) {
  lastFoundOffered = false;
  // Only amplifier kind 5 or interface type 3 needs a device-number check. Everything else passes
  // at once.
  if (amplKind != 5 && interfaceType != 3) return true;
  const InterfaceType open = GetBoardType_JVT();
  if (InterfaceOpen() && open != InterfaceType::Kyv44) return true;
  // An empty device number fails only under GLP; otherwise the check goes ahead with it.
  if (DeviceNumber_Y5Base[0] == 0 && Enforce_GLP) {
    Assign_Strings(message, StrRef("KYV 4+4 error: Undefined Device Serial Number."));
    return false;
  }
  // The current interface and selector module are shut down before the unit is queried.
  Shutdown_Ymp5Init();
  const int32_t status = CheckDeviceNumber_Kyv44Interface(DeviceNumber_Y5Base, message);
  if (status == 0) return true;
  // A not-found status lets the caller offer the unit that answered instead. Any other nonzero
  // status is a plain failure.
  lastFoundOffered = status == kNotFound_Kyv44Interface;
  return false;
}

// The calibration dates of every board in the notebook; FALSE when one is
// missing or too old.
bool ReportCalibrationDates(bool keepBoard) {
  bool allDated = true;
  WriteString_TermIO(StrRef("Calibration date of "));
  WriteString_TermIO(StrRef::FromC(Title_Y5Base));
  // One board without selectors gives one line: the title and the state's date.
  const bool several = Y5Boards_Y5Base > 1 || MaxSelectors_Y5Base > 0;
  if (!several) {
    allDated = WriteCalibrationDate_14(State_Y5Types.CalibDate);
    WriteLn_TermIO();
    return allDated;
  }
  // With keepBoard, only the active board is reported, as title_board(+1)_position. The position
  // is omitted when it is 0.
  if (keepBoard) {
    WriteString_TermIO(StrRef("_"));
    WriteInt_TermIO(State_Y5Types.ActiveBoard + 1, 1);
    if (State_Y5Types.SelectorPosition != 0) {
      WriteString_TermIO(StrRef("_"));
      WriteInt_TermIO(State_Y5Types.SelectorPosition, 1);
    }
    allDated = WriteCalibrationDate_14(State_Y5Types.CalibDate);
    WriteLn_TermIO();
    return allDated;
  }
  WriteString_TermIO(StrRef(": "));
  for (int32_t b = 0; b < Y5Boards_Y5Base && b < 8; ++b) {
    const Y5State* s = GetStateAdr_Y5Select(b);
    if (s == nullptr) continue;
    WriteLn_TermIO();
    WriteString_TermIO(StrRef("   "));
    WriteString_TermIO(StrRef::FromC(Title_Y5Base));
    WriteString_TermIO(StrRef("_"));
    WriteInt_TermIO(b + 1, 1);
    // CalibDate holds 16 characters that may lack a terminator, so they are copied into a zeroed
    // 17-byte buffer.
    char date[17] = {};
    std::memcpy(date, s->CalibDate, 16);
    if (MaxSelectors_Y5Base <= 0) {
      if (!WriteCalibrationDate_14(date)) allDated = false;
      continue;
    }
    // One line per stored probe-selector position of the board.
    bool first = true;
    for (int32_t p = 1; p <= MaxSelectors_Y5Base && p < 16; ++p) {
      const Y5StoredState* stored = StoredState_Y5Select(b, p);
      if (stored == nullptr) continue;
      if (!first) {
        WriteLn_TermIO();
        WriteString_TermIO(StrRef("   "));
        WriteString_TermIO(StrRef::FromC(Title_Y5Base));
        WriteString_TermIO(StrRef("_"));
        WriteInt_TermIO(b + 1, 1);
      }
      first = false;
      WriteString_TermIO(StrRef("_"));
      WriteInt_TermIO(p, 1);
      std::memcpy(date, stored->scale.CalibDate, 16);
      if (!WriteCalibrationDate_14(date)) allDated = false;
    }
    // A board with no stored selector position still gets one date, the board's own.
    if (first && !WriteCalibrationDate_14(date)) allDated = false;
  }
  WriteLn_TermIO();
  return allDated;
}

}  // namespace

// Rebuilds the channel fields from State_Y5Types and mirrors the command channel into the adapter
// state, so both agree on where commands go.
void RefreshChannels_Y5Init() {
  FillAdcAndDac_Y5Panel(State_Y5Types);
  State_Y5AD.commandChannel = State_Y5Types.CommandChannel;
}

// Appends to the text instead of replacing it. Code 1 means the interface failed and takes the
// interface's own text; the empty entries and codes past the table, such as 33, get the fallback.
void ErrorText_Y5Init(StrVar text) {
  static const char* const kTexts[] = {
      "no error", nullptr, nullptr, "no SCALE file loaded", "no CFAST table loaded", "no mux-gain",
      "mux-gain not OK", "EEPROM-string faulty", "YMP5/n EEPROM-string faulty", "serial number conflict",
      "board version conflict", "version conflict (1)", "version conflict (2)", "incorrect version",
      "unknown version (faulty?)", "RAM-block too short", "wrong file length", "wrong file ID", "timeout",
      "no convergence", "cache error", "EEPROM cache error", "AD/DA-board not initialized", "AD/DA acquisition error",
      "error in Y5Measure", "range error", "clipping indicator cannot be cleared",
      "error while selecting amplifier board", "error while activating probe selector", "fatal error in user function",
      "CRC error", "file too old", "not implemented"};
  const uint8_t code = Error_Y5Error;
  if (code == 1) {
    ConcatErrorText_JVT(text);
    return;
  }
  const char* t = code < sizeof kTexts / sizeof kTexts[0] && kTexts[code] != nullptr ? kTexts[code] : "unknow error";
  Concat_Strings(text, StrRef::FromC(t));
}

bool KnownVersion_Y5Init(char letter) {
  // Comma and space are refused even if they appear in KnownVersions_Y5Base.
  return letter != ',' && letter != ' ' && InList(letter, KnownVersions_Y5Base);
}

// Maps a version letter to the hardware version word. An unknown letter sets error 14 and leaves
// word untouched.
bool BoardVersionToHardwareVersion_Y5Init(char letter, uint16_t& word) {
  uint16_t w = 0;
  if (letter == 'A') w = 48;
  else if (letter == 'B') w = 50;
  else if (letter == 'C') w = 30;
  else if (letter == 'D') w = 62;
  else if (letter == 'E') w = 510;
  else if (InList(letter, "FGHIJKL")) w = 1022;
  else if (InList(letter, "MNO")) w = 8190;
  else if (letter == 'P') w = 49;
  else if (InList(letter, "QRS")) w = 16382;
  else if (InList(letter, "TUY")) w = 32766;
  else if (letter == 'Z') w = 46;
  else {
    Error_Y5Error = 14;
    return false;
  }
  // Example: 'A' gives 48. On a YMP5N that is not emulated, 48 | 0x40 gives 112.
  if (IsYmp5N_Y5Base && !EmulateYmp5N_Y5Base) w |= 0x40;
  word = w;
  return true;
}

char ADBoardToVersion_36() {
  switch (ADBoard_Y5Base) {
    case 1: return 'K';
    case 2: return 'I';
    case 3: return 'T';
    default: return 'C';
  }
}

// Always returns true. A letter foreign to the interface raises an alert and is replaced. Example:
// ADBoard 0 with letter 'K' is not in "ABCDPZ", so the letter becomes 'D'.
bool ValidVersionForAdBoard_38(char& letter) {
  const LetterRow& row = LettersOfInterface();
  if (!InList(letter, row.letters)) {
    OK_Alert(StrRef(std::string("Incorrect Version \"") + letter + "\" for the " + row.name));
    letter = row.replacement;
  }
  return true;
}

// Expects 6 serial characters, a version letter and an optional board count 1..4. Example:
// "123456E2" gives serial "123456", letter 'E' and 2 boards. Errors: 7 for a bad length, 14 for an
// unknown letter, 8 for a bad count.
bool ApplyVersionString_Y5Init(StrRef version, bool fromFile, StrVar serial, char& letter, bool& fromEEPROM) {
  const std::string v(version.view());
  if (v.size() < 7 || v.size() > 8) {
    Error_Y5Error = 7;
    return false;
  }
  if (!KnownVersion_Y5Init(v[6])) {
    Error_Y5Error = 14;
    return false;
  }
  int32_t boards = 1;
  if (v.size() == 8) {
    if (v[7] < '1' || v[7] > '4') {
      Error_Y5Error = 8;
      return false;
    }
    boards = v[7] - '0';
  }
  // The count belongs to whichever rack is being read. The total and the YMP5N flag are recomputed
  // from both racks.
  if (IsSecondRack_Y5Base) {
    SecondRackBoards_Y5Base = boards;
    QuadroRack2_Y5Base = boards == 4;
  } else {
    FirstRackBoards_Y5Base = boards;
    QuadroRack1_Y5Base = boards == 4;
  }
  Y5Boards_Y5Base = FirstRackBoards_Y5Base + SecondRackBoards_Y5Base;
  IsYmp5N_Y5Base = State_Y5Types.IsYmp5N = Y5Boards_Y5Base > 1;
  State_Y5Types.Boards = static_cast<int16_t>(Y5Boards_Y5Base);
  letter = v[6];
  // Only a file version with letter A or B counts as not coming from the EEPROM.
  fromEEPROM = !fromFile || letter > 'B';
  Assign_Strings(serial, StrRef(v.substr(0, 6)));
  return ValidVersionForAdBoard_38(letter);
}

// Under GLP no file is consulted. A 'x' as ninth character switches on YMP5N emulation and is cut
// off, so "123456D1x" becomes "123456D1".
bool ReadFileVersion_33(StrVar text) {
  Clear_Strings(text);
  EmulateYmp5N_Y5Base = false;
  if (Enforce_GLP) return false;
  char line[256] = {};
  if (!FirstLine_TellTaleFile(StrRef::FromC(VersionFileName()), line)) return false;
  std::string v(line);
  while (!v.empty() && (v.back() == ' ' || v.back() == '\r')) v.pop_back();
  if (v.size() > 8 && v[8] == 'x') {
    EmulateYmp5N_Y5Base = true;
    v.resize(8);
  }
  Assign_Strings(text, StrRef(v));
  Debug("FileVersion: \"" + v + "\"");
  return !v.empty();
}

// A file version decides by its letter: anything after 'D' means chip select. Otherwise mux
// channel 1 must read 4..6 in magnitude and channel 5 below 1, with the mux restored after each
// reading.
bool HasChipSelectForEEPROM_34() {
  char version[32];
  if (ReadFileVersion_33(version)) return Length_Strings(version) > 6 && version[6] > 'D';
  const int32_t mux = State_Y5Types.Mux;
  MuxChannel_Y5Set(1);
  const double probe = std::fabs(ReadAdcReal_Y5AD(State_Y5Types.MuxAdc, true));
  MuxChannel_Y5Set(mux);
  Debug("CSEEPROM: " + std::to_string(probe) + "V");
  if (probe < 4 || probe > 6) return false;
  MuxChannel_Y5Set(5);
  const double ground = std::fabs(ReadAdcReal_Y5AD(State_Y5Types.MuxAdc, true));
  MuxChannel_Y5Set(mux);
  return ground > -1 && ground < 1;
}

// Example: 0.02 at 0 V and 1.01 at 1 V give a gain of 0.99.
double GetMuxGain_35() {
  // The stimulus DAC stepped by 1 V, read back through multiplexer channel 10.
  MuxChannel_Y5Set(10);
  const int32_t dac = State_Y5Types.StimDac;
  SetDacReal_Y5AD(dac, 0.0, false);
  const double zero = ReadAdcReal_Y5AD(State_Y5Types.MuxAdc, true);
  SetDacReal_Y5AD(dac, 1.0, false);
  const double one = ReadAdcReal_Y5AD(State_Y5Types.MuxAdc, true);
  SetDacReal_Y5AD(dac, 0.0, false);
  // Parks the mux on channel 5, the same channel CopySafeState_Y5Init writes into a safe state.
  MuxChannel_Y5Set(5);
  const double gain = std::fabs(one - zero);
  Debug("MuxGain:  " + std::to_string(gain));
  return gain;
}

bool MuxGainOK_Y5Init() {
  const double g = GetMuxGain_35();
  // The strict window used after calibration. The life test in MuxGainResponding_Y5Init only asks
  // for 0.1.
  return g >= 0.8 && g <= 1.2;
}

// Sets IsQuadro before probing. If no gain shows and the letter is before 'E', it retries with the
// YMP5N layout and keeps that flag only if the retry answers.
bool MuxGainResponding_Y5Init() {
  State_Y5Types.IsQuadro = true;
  const bool chipSelect = HasChipSelectForEEPROM_34();
  if (chipSelect) BoardVersion_Y5Base = ADBoardToVersion_36(); else UseSelectProc_Y5Base = false;
  SetAdcAndDacFields_37();
  bool ok = GetMuxGain_35() >= 0.1;
  if (!ok && BoardVersion_Y5Base < 'E') {
    IsYmp5N_Y5Base = State_Y5Types.IsYmp5N = true;
    RefreshChannels_Y5Init();
    ok = GetMuxGain_35() >= 0.1;
    if (!ok) IsYmp5N_Y5Base = false;
  }
  State_Y5Types.IsYmp5N = IsYmp5N_Y5Base;
  RefreshChannels_Y5Init();
  // Letters from 'E' on must show an EEPROM chip select, earlier letters must not. Example:
  // ADBoard 2 with chip select gets 'I' and answers if the gain is at least 0.1.
  const bool answers = ok && (BoardVersion_Y5Base >= 'E' ? chipSelect : !chipSelect);
  if (answers) {
    SetY5Board_Y5Panel(State_Y5Types.ActiveBoard);
    return true;
  }
  Error_Y5Error = 5;
  return false;
}

bool ReadFromEEPROM_Y5Init(StrVar text, char& letter, bool& fromEEPROM) {
  Clear_Strings(text);
  letter = 0;
  fromEEPROM = false;
  // Decides which access path the EEPROM reads below use.
  UseSelectProc_Y5Base = HasChipSelectForEEPROM_34();
  char version[32] = {};
  bool fromFile = ReadFileVersion_33(version);
  bool read = fromFile;
  if (!fromFile) {
    Error_VexaEEPROM = 0;
    read = ReadVersion_Y5EEPROM(version, false);
    // On ADBoard 2, a failed or empty read is retried once with the second flag set.
    if ((!read || version[0] == 0) && ADBoard_Y5Base == 2) read = ReadVersion_Y5EEPROM(version, true);
    fromEEPROM = read;
  }
  if (!read) {
    const uint8_t e = Error_VexaEEPROM;
    // Maps EEPROM errors 1, 2, 3 and 4 to 18, 21, 22 and 23. Any other nonzero error becomes 33;
    // zero stays 0.
    Error_Y5Error = e == 0 ? 0 : e == 1 ? 18 : e == 2 ? 21 : e == 3 ? 22 : e == 4 ? 23 : 33;
    return false;
  }
  // An empty version is not an error: the interface's default letter is used and the serial stays
  // empty.
  if (version[0] == 0) {
    letter = ADBoardToVersion_36();
    return true;
  }
  return ApplyVersionString_Y5Init(StrRef::FromC(version), fromFile, text, letter, fromEEPROM);
}

bool GetVersion_Y5Init() {
  // With the interface closed, nothing is measured and the call succeeds.
  if (!InterfaceOpen()) return true;
  Error_Y5Error = 0;
  char serial[32] = {};
  bool fromEEPROM = false;
  uint16_t word = HardwareVersion_Y5Base;
  const char letter = DoMeasuredBoardVersion_40(word, serial, fromEEPROM);
  if (!BoardVersionToHardwareVersion_Y5Init(letter, word)) {
    // No known letter (a measurement that fits no board): the channels keep
    // the interface's default layout.
    Error_Y5Error = 14;
    return false;
  }
  BoardVersion_Y5Base = letter;
  HardwareVersion_Y5Base = word;
  Assign_Strings(SerialNumber_Y5Base, StrRef::FromC(serial));
  // These letters need a serial from the EEPROM, otherwise error 11. A, B and P need no serial;
  // any other letter is error 14.
  if (InList(letter, "CDEFGHIJKLMNOQRSTUYZ")) {
    if (fromEEPROM) {
      SetSerialNumber_Y5Scale(Scale_Y5Scale, serial);
    } else {
      Error_Y5Error = 11;
    }
  } else if (!InList(letter, "ABP")) {
    Error_Y5Error = 14;
  }
  State_Y5Types.IsQuadro = IsQuadro_Y5Panel();
  SetAdcAndDacFields_37();
  return Error_Y5Error == 0;
}

// Zero stimulus with range and gain 0 should clear the indicator within 0.05. One more wait of the
// same length is allowed before clipping counts as stuck.
bool TestClipping_Y5Init() {
  SetDacReal_Y5AD(State_Y5Types.StimDac, 0.0, false);
  SetRange_Y5Panel(0);
  SetGain_Y5Panel(0);
  Wait_VexaBoards(0.05);
  if (!IsClipping_Y5Panel()) return true;
  Wait_VexaBoards(0.05);
  return !IsClipping_Y5Panel();
}

void ForceState_Y5Init(uint16_t word, char letter) {
  HardwareVersion_Y5Base = word;
  BoardVersion_Y5Base = letter;
  CopyY5BaseFields_Y5Panel();
  RefreshChannels_Y5Init();
}

// Without a known board version, the amplifier kind and title are derived from ADBoard. Then,
// unless the kind is 2, the first "YMP5" in the message becomes the title, as in "YMP5
// initialized.".
void ReplaceAmplType_Y5Init(StrVar message) {
  if (BoardVersion_Y5Base == 0) {
    if (ADBoard_Y5Base == 3) AmplKind_Y5Base = 5;
    else if (ADBoard_Y5Base == 2) AmplKind_Y5Base = 3;
    else if (ADBoard_Y5Base == 1) AmplKind_Y5Base = 4;
    GetName_Y5Base(AmplKind_Y5Base, Title_Y5Base);
  }
  if (AmplKind_Y5Base == 2) return;
  std::string m(StrRef(message).view());
  const std::size_t at = m.find("YMP5");
  if (at == std::string::npos) return;
  m.replace(at, 4, Title_Y5Base);
  Assign_Strings(message, StrRef(m));
}

// ---- Start-up ---------------------------------------------------------------------

void InitAllModules_Y5Init() {
  // Forgets any loaded scale or CFAST file before the modules are reset.
  ScaleFileLoaded_Y5Init = CFastFileLoaded_Y5Init = false;
  ScaleFileName_Y5Init[0] = CFastFileName_Y5Init[0] = 0;
  Assign_Strings(ScaleSearch_Y5ScaleFiles, "SC*.YM?");
  Assign_Strings(CFastSearch_Y5ScaleFiles, "CF*.YM?");
  InitModule_Y5Base();
  InitModule_Y5Select();
  InitModule_Y5Selector();
  InitModule_Y5Set();
  InitModule_Y5Panel();
  InitModule_Y5Auto();
  InitModule_Y5CSlowFit();
  GetDefaults_29();
  double delay = 0, inputTau = 0, outputTau = 0, sampleCorrection = 0;
  GetCorrections_Y5AD(ADBoard_Y5Base, delay, inputTau, outputTau, sampleCorrection);
}

bool InitInterface_Y5Init(uint8_t amplKind, int32_t interfaceType) {
  return DoInitInterface_32(amplKind, interfaceType, true);
}

// Loads calibration for every board and selector position of the first rack, starting and ending
// on board 0. Returns the last error; the message keeps the first.
int32_t LoadScaleFiles_Y5Init(StrVar message, int32_t& firstError, int32_t& lastError, FileLoader_Y5Init scaleLoader,
                              FileLoader_Y5Init cfastLoader) {
  SetY5Board_Y5Panel(0);
  RefreshChannels_Y5Init();
  DefaultScaleName_Y5Init(ScaleFileName_Y5Init, false);
  DefaultCFastName_Y5Init(StrRef::FromC(ScaleFileName_Y5Init), CFastFileName_Y5Init, false);
  firstError = 0;
  lastError = 0;
  Assign_Strings(message, StrRef("Scale files loaded."));
  int32_t board = 0;
  for (;;) {
    DoLoadScaleFiles_49(message, firstError, lastError, scaleLoader, cfastLoader);
    InitHardware_Y5Init();
    InitializeSelectors_53(message, firstError, lastError, true, scaleLoader, cfastLoader);
    if (!ActivateNextBoard_51(message, firstError, lastError, board, false)) break;
  }
  ReplaceAmplType_Y5Init(message);
  SetY5Board_Y5Panel(0);
  RefreshChannels_Y5Init();
  return lastError;
}

// Opens the interface, guesses the amplifier kind from ADBoard and, for a YMP16, runs a quick
// check for life without calibration. The caller's amplKind is restored afterwards.
bool InitializeInterface_Y5Init(uint8_t amplKind, int32_t interfaceType, bool allowSecondRack) {
  BoardVersion_Y5Base = 0;
  ExtEEPROMVersion1_Y5Base[0] = ExtEEPROMVersion2_Y5Base[0] = 0;
  bool ok = InitInterface_Y5AD(amplKind, interfaceType, false);
  if (!ok) return false;
  TakeAdapterSettings();
  bool probeExt = ADBoard_Y5Base == 2 || ADBoard_Y5Base == 3;
  MapMuxAdc_Y5Panel(true);
  AmplKind_Y5Base = ADBoard_Y5Base == 3 ? 5 : ADBoard_Y5Base == 2 ? 3 : ADBoard_Y5Base == 1 ? 4 : 2;
  BoardVersion_Y5Base = ADBoardToVersion_36();
  SetAdcAndDacFields_37();
  if (IsYmp16_54()) {
    char message[256] = {};
    int32_t firstError = 0, lastError = 0;
    DoInitializeAndCheckForLife_Y5Init(message, firstError, lastError, amplKind, false, allowSecondRack, false, nullptr,
                                       nullptr, false);
    // A failed YMP16 probe leaves the interface reopened and freshly bound, so the caller still
    // gets a usable interface.
    if (lastError != 0) {
      ok = InitInterface_Y5AD(amplKind, interfaceType, false);
      TakeAdapterSettings();
      FlushCache_VexaBoards();
      return ok;
    }
    probeExt = false;
    // The board serials found by the probe stand in as the external EEPROM versions, and the
    // external probe below is skipped.
    Assign_Strings(ExtEEPROMVersion1_Y5Base, StrRef::FromC(SerialNumber1_Y5Base));
    if (SerialNumber2_Y5Base[0] != 0) {
      Assign_Strings(ExtEEPROMVersion2_Y5Base, StrRef::FromC(SerialNumber2_Y5Base));
    }
  }
  AmplKind_Y5Base = amplKind;
  IsYmp5N_Y5Base = State_Y5Types.IsYmp5N = false;
  // ADBoard 2 or 3 without a YMP16: the external EEPROM of rack 1 is checked, and rack 2 only if
  // rack 1 matched.
  if (probeExt) {
    char letter = BoardVersion_Y5Base;
    if (IsKYVBoard_50(ExtEEPROMVersion1_Y5Base, letter, false, false)) {
      BoardVersion_Y5Base = letter;
      char second = 0;
      IsKYVBoard_50(ExtEEPROMVersion2_Y5Base, second, true, false);
    } else {
      IsKYVBoard_50(ExtEEPROMVersion1_Y5Base, letter, false, true);
    }
  }
  FlushCache_VexaBoards();
  return ok;
}

namespace {

// Walks the boards from the active one (with keepBoard) or from board 0. Each board is checked for
// life, for its version and for its mux gain, and gets its calibration and selector positions
// before the next board is activated.
int32_t DoInitializeAndCheckForLife_Y5Init(StrVar message, int32_t& firstError, int32_t& lastError, uint8_t amplKind,
                                           bool keepBoard, bool allowSecondRack, bool loadCalibration,
                                           FileLoader_Y5Init scaleLoader, FileLoader_Y5Init cfastLoader,
                                           bool initInterface) {
  const bool wasOpen = InterfaceOpen();
  // Binding the model closes the interface: a caller that opened it for
  // this search has bound the model already.
  if (initInterface) SetYmpType_Y5AD(amplKind, 2);
  TakeAdapterSettings();
  AmplKind_Y5Base = amplKind;
  GetName_Y5Base(AmplKind_Y5Base, Title_Y5Base);
  MapMuxAdc_Y5Panel(true);
  // A freshly opened interface gets 2 time units to settle before the first command.
  if (!wasOpen) Wait_VexaBoards(2.0);
  firstError = 0;
  lastError = 0;
  // A mapped active board forces a single-board check on the already open interface.
  if (MapActiveBoard_Y5Base != 0) {
    keepBoard = true;
    initInterface = false;
  }
  int32_t board = 0;
  if (keepBoard) {
    board = State_Y5Types.ActiveBoard;
  } else {
    FirstRackBoards_Y5Base = 1;
    SecondRackBoards_Y5Base = 0;
    Y5Boards_Y5Base = 1;
    IsSecondRack_Y5Base = false;
    AllowSecondRack_Y5Base = allowSecondRack;
    ExtEEPROMVersion1_Y5Base[0] = ExtEEPROMVersion2_Y5Base[0] = 0;
  }
  SetY5Board_Y5Panel(board);
  RefreshChannels_Y5Init();
  GetDefaults_29();
  Assign_Strings(message, StrRef("YMP5 initialized."));
  // The adapter's own board type serves as the interface type, so the reopened interface matches
  // what SetYmpType_Y5AD bound.
  if (!DoInitInterface_32(amplKind, Board_Y5AD.adBoard, initInterface)) {
    lastError = Error_Y5Error;
    std::string m = "YMP5 initialization failed: ";
    char text[256] = {};
    ErrorText_Y5Init(text);
    Assign_Strings(message, StrRef(m + text));
    firstError = lastError;
    LoadDefaults_31();
    return lastError;
  }
  if (!ActivateSelector_52(message, keepBoard)) {
    lastError = 28;
    firstError = firstError == 0 ? 28 : firstError;
    return lastError;
  }
  for (;;) {
    Wait_VexaBoards(1.0);
    const int32_t boardToSet = GetBoardToSet_Y5Panel(board);
    // A silent board is noted but the walk goes on; only a version failure ends it.
    if (!MuxGainResponding_Y5Init()) {
      lastError = Error_Y5Error;
      std::string m = "YMP5 NOT responding! Please, check ";
      // The hint is "YMP5 and TLK19" only for ADBoard 0 with TLK19 active and no YMP5N, otherwise
      // it is empty.
      if (TLK19Active_Y5Base && ADBoard_Y5Base == 0 && !IsYmp5N_Y5Base) m += "YMP5 and TLK19";
      NoteFirst(lastError, firstError, message, m + " power and connections.");
    }
    Wait_VexaBoards(0.1);
    if (!TestClipping_Y5Init()) {
      Error_Y5Error = 26;
      lastError = 26;
      NoteFirst(26, firstError, message, "YMP5 clipping indicator cannot be cleared.");
    }
    if (!GetVersion_Y5Init()) {
      lastError = Error_Y5Error;
      std::string m = "YMP5: Error reading board version - ";
      m += Error_Y5Error == 14 ? " unknown version" : Error_Y5Error == 7 ? " version string faulty" : " unknown error";
      // Error 11 means the serial did not come from the EEPROM, and the message is replaced by a
      // connection hint.
      if (Error_Y5Error == 11) m = "Cannot read from YMP5! Please, check power and connections.";
      NoteFirst(lastError, firstError, message, m);
      LoadDefaults_31();
      break;
    }
    ForceState_Y5Init(HardwareVersion_Y5Base, BoardVersion_Y5Base);
    DefaultScaleName_Y5Init(ScaleFileName_Y5Init, false);
    DefaultCFastName_Y5Init(StrRef::FromC(ScaleFileName_Y5Init), CFastFileName_Y5Init, false);
    // lastError is not reset per board, so after the first error no later board loads calibration.
    if (loadCalibration && lastError == 0 && InterfaceOpen()) {
      DoLoadScaleFiles_49(message, firstError, lastError, scaleLoader, cfastLoader);
    }
    InitHardware_Y5Init();
    Wait_VexaBoards(1.0);
    if (!MuxGainOK_Y5Init()) {
      Error_Y5Error = 6;
      lastError = 6;
      NoteFirst(6, firstError, message, "YMP5 malfunction: Mux-gain is unreasonable.");
    }
    Wait_VexaBoards(0.1);
    // Fills whichever serial slot DoInitInterface_32 cleared, matching its choice between slot 1
    // and slot 2.
    if (boardToSet == board && SerialNumber1_Y5Base[0] == 0) {
      Assign_Strings(SerialNumber1_Y5Base, StrRef::FromC(SerialNumber_Y5Base));
    } else if (SerialNumber2_Y5Base[0] == 0) {
      Assign_Strings(SerialNumber2_Y5Base, StrRef::FromC(SerialNumber_Y5Base));
    }
    // keepBoard checks only the starting board; its selector positions are not initialized.
    if (keepBoard) break;
    InitializeSelectors_53(message, firstError, lastError, loadCalibration, scaleLoader, cfastLoader);
    if (!ActivateNextBoard_51(message, firstError, lastError, board, allowSecondRack)) {
      SetY5Board_Y5Panel(0);
      break;
    }
  }
  return lastError;
}

}  // namespace

int32_t InitializeAndCheckForLife_Y5Init(StrVar message, int32_t& firstError, int32_t& lastError, uint8_t amplKind,
                                         bool keepBoard, bool allowSecondRack, bool loadCalibration,
                                         FileLoader_Y5Init scaleLoader, FileLoader_Y5Init cfastLoader) {
  // The public entry always binds the model and reopens the interface.
  return DoInitializeAndCheckForLife_Y5Init(message, firstError, lastError, amplKind, keepBoard, allowSecondRack,
                                            loadCalibration, scaleLoader, cfastLoader, true);
}

// With force and a letter, the version and rack counts are set directly, with at least one board
// in rack 1. Example: 'E', 2, 0 gives 2 boards and the YMP5N flag.
void FinishInitialization_Y5Init(bool force, char letter, int32_t firstRack, int32_t secondRack) {
  const int32_t remembered = State_Y5Types.ActiveBoard;
  bool forced = false;
  if (force && letter != 0) {
    firstRack = firstRack < 1 ? 1 : firstRack;
    BoardVersion_Y5Base = letter;
    FirstRackBoards_Y5Base = firstRack;
    SecondRackBoards_Y5Base = secondRack;
    QuadroRack1_Y5Base = firstRack == 4;
    QuadroRack2_Y5Base = secondRack == 4;
    Y5Boards_Y5Base = firstRack + secondRack;
    IsYmp5N_Y5Base = Y5Boards_Y5Base > 1;
    State_Y5Types.IsQuadro = IsQuadro_Y5Panel();
    forced = true;
  }
  if (!InterfaceOpen()) SetInitParameters_Y5AD();
  // The tell-tale file Y5CCHigh.On forces letter 'Z' even without force.
  if (Exists_TellTaleFile(StrRef("Y5CCHigh.On"))) {
    letter = 'Z';
    forced = true;
  }
  if (forced) {
    uint16_t word = HardwareVersion_Y5Base;
    // A letter with no hardware word keeps the current version and clears the error that the
    // mapping set.
    if (BoardVersionToHardwareVersion_Y5Init(letter, word)) {
      HardwareVersion_Y5Base = word;
      BoardVersion_Y5Base = letter;
    } else {
      Error_Y5Error = 0;
      letter = BoardVersion_Y5Base;
    }
    // A, B and P carry no serial number, so any stored one is wiped.
    if (InList(letter, "ABP")) {
      SerialNumber_Y5Base[0] = 0;
      std::memset(Scale_Y5Scale.SerialNumber, 0, sizeof Scale_Y5Scale.SerialNumber);
    }
    for (int32_t b = 0; b < Y5Boards_Y5Base && b < 8; ++b) {
      ForceState_Y5Init(HardwareVersion_Y5Base, BoardVersion_Y5Base);
      SetY5Board_Y5Panel(b);
      ForceState_Y5Init(HardwareVersion_Y5Base, BoardVersion_Y5Base);
      if (!InterfaceOpen()) LoadStateNoLatch_Y5Panel();
      // Letter 'Z' sets current-clamp range 1 on every board.
      if (letter == 'Z') SetCCRange_Y5Panel(1, true);
    }
  }
  // A YMP5N of kind 2 without TLK19 is limited to digital output bit 7.
  if (IsYmp5N_Y5Base && AmplKind_Y5Base == 2 && !TLK19Active_Y5Base) MaxDigBitOut_Y5Base = 7;
  for (int32_t b = 0; b < Y5Boards_Y5Base && b < 8; ++b) {
    CopyY5BaseFields_Y5Panel();
    SetY5Board_Y5Panel(b);
    CopyY5BaseFields_Y5Panel();
    Reset_Y5Panel();
    BoardState_Y5Base.ShownAdc = BoardState_Y5Base.VCShownAdc = State_Y5Types.ImonAdc;
    // -2 is the shown current-clamp ADC for boards without an internal voltage monitor.
    BoardState_Y5Base.CCShownAdc = State_Y5Types.HasInternalVmon ? State_Y5Types.VmonAdc : -2;
  }
  // Restores the board that was active before the loops; with a single board, board 0 is already
  // selected.
  if (Y5Boards_Y5Base > 1) SetY5Board_Y5Panel(remembered);
  Flush_Y5Panel();
  Error_Y5Error = 0;
  Error_VexaEEPROM = 0;
}

// Boards go back to mode 1 from the last to the first. The adapter is shut down even if the
// amplifier was never initialized.
void Shutdown_Y5Init() {
  if (Initialized_Y5Base) {
    for (int32_t b = Y5Boards_Y5Base - 1; b >= 0; --b) {
      SetY5Board_Y5Panel(b);
      SetMode_Y5Panel(1);
    }
    Initialized_Y5Base = false;
  }
  Shutdown_Y5AD();
}

// Mode 1 matches what Shutdown_Y5Init sets. Mux 5 is where GetMuxGain_35 parks the multiplexer.
void CopySafeState_Y5Init(Y5State& state) {
  state = State_Y5Types;
  state.VHold = 0;
  state.Mode = 1;
  state.RsOn = false;
  state.TestDacPath = 0;
  state.Mux = 5;
}

// ---- The start with the user ------------------------------------------------------

void InitAllModules_Ymp5Init() { InitAllModules_Y5Init(); }

void FinishInitialization_Ymp5Init(bool force, char letter, int32_t firstRack, int32_t secondRack) {
  FinishInitialization_Y5Init(force, letter, firstRack, secondRack);
}

// Repeats the check for life until it succeeds or the user decides. noHardware and quit report the
// outcome; calibration dates are checked only after a clean start with loading.
void InitializeAndCheckForLife_Ymp5Init(uint8_t amplKind, bool keepBoard, bool allowSecondRack, bool loadCalibration,
                                        bool exitAllowed, bool& noHardware, bool& quit) {
  noHardware = false;
  quit = false;
  bool calibrationLoaded = false;
  int32_t repeats = 0;
  for (;;) {
    char message[256] = {};
    int32_t firstError = 0, lastError = 0;
    bool lastFoundOffered = false;
    // A nonzero preset, so a failed device check always reaches the alert.
    int32_t result = 29;
    if (CheckDeviceNumber_12(amplKind, 0, message, lastFoundOffered)) {
      result = InitializeAndCheckForLife_Y5Init(message, firstError, lastError, amplKind, keepBoard, allowSecondRack,
                                                loadCalibration, LoadScaleFile_Ymp5Init, LoadCFastFile_Ymp5Init);
      ReplaceAmplType_Y5Init(message);
      FinishInitialization_Y5Init(false, BoardVersion_Y5Base, FirstRackBoards_Y5Base, SecondRackBoards_Y5Base);
    } else {
      const std::string reason(StrRef::FromC(message).view());
      Assign_Strings(message, StrRef(std::string(amplKind == 5 ? "YMP16_USB error: " : "KYV 4+4 error: ") + reason));
    }
    if (result == 0) {
      calibrationLoaded = loadCalibration;
      break;
    }
    // Results 3 and 4 are a missing scale file or CFAST table: "Continue" then keeps the hardware
    // without reporting dates.
    const bool fileProblem = result == 3 || result == 4;
    const char* first = exitAllowed ? "Exit" : "";
    const char* second = "";
    int32_t defaultButton = 3;
    // Under GLP, "Continue" is offered only when exit is not, and no button is the default.
    if (Enforce_GLP) {
      second = exitAllowed ? "" : "Continue";
      defaultButton = 0;
    } else if (lastFoundOffered) {
      second = "Use Last Found";
    } else if (TesterMode_Y5Base) {
      second = "Cancel";
    } else if (fileProblem) {
      second = "Continue";
    } else {
      second = "\"Demo\" Mode";
    }
    const int32_t answer = Choice_Alert(StrRef::FromC(message), StrRef::FromC(first), StrRef::FromC(second),
                                        StrRef("Repeat"), defaultButton);
    // Where nobody answers, the default "Repeat" would start the search again
    // for ever: after a few unanswered repeats the program goes on without
    // the amplifier. A person's "Repeat" always searches again.
    if (answer == 3 && (!AnsweredByDefault_Responder() || ++repeats < kMostRepeats)) {
      UpdateLogo_MacEnv();
      continue;
    }
    if (answer == 3) {
      WriteAlertLine_TermIO(StrRef(std::string(message) + " - running without the amplifier."));
      noHardware = true;
      return;
    }
    // "Use Last Found" clears the configured device number and searches again.
    if (answer == 2 && std::strcmp(second, "Use Last Found") == 0) {
      DeviceNumber_Y5Base[0] = 0;
      continue;
    }
    if (answer == 2) {
      // After a file problem, the amplifier stays in use; any other second button shuts it down
      // unless in tester mode.
      if (fileProblem) break;
      noHardware = true;
      if (!TesterMode_Y5Base) Shutdown_Y5Init();
      return;
    }
    quit = true;
    noHardware = true;
    return;
  }
  // An outdated or missing date gets a beep and an alert. The start itself still counts as done.
  if (calibrationLoaded && !ReportCalibrationDates(keepBoard)) {
    Beep_Alert();
    OK_Alert(StrRef(std::string(IsYmp5N_Y5Base ? "At least one" : "The") +
                    " calibration file is outdated. The amplifier should be recalibrated."));
  }
}

// Repeats opening the interface with a 2-unit pause each pass. Without askOnFailure, one failure
// ends the loop with noHardware still false.
void InitializeInterface_Ymp5Init(uint8_t amplKind, int32_t interfaceType, bool allowSecondRack, bool askOnFailure,
                                  StrRef firstButton, bool& noHardware, bool& quit) {
  noHardware = false;
  quit = false;
  int32_t repeats = 0;
  for (;;) {
    UpdateLogo_MacEnv();
    Wait_VexaBoards(2.0);
    char message[256] = {};
    bool lastFoundOffered = false;
    if (CheckDeviceNumber_12(amplKind, interfaceType, message, lastFoundOffered)) {
      if (InitializeInterface_Y5Init(amplKind, interfaceType, allowSecondRack)) break;
      Assign_Strings(message, StrRef::FromC(ErrorText_JVTBase));
    } else {
      const std::string reason(StrRef::FromC(message).view());
      // The prefix is added only when the reason does not already start with it.
      if (reason.rfind("KYV 4+4 error: ", 0) != 0) Assign_Strings(message, StrRef("KYV 4+4 error: " + reason));
    }
    if (!askOnFailure) break;
    const char* second = "";
    if (lastFoundOffered) second = "Use Last Found";
    else if (amplKind < 3) second = TesterMode_Y5Base ? "Cancel" : "\"Demo\" Mode";
    const int32_t defaultButton = Enforce_GLP ? 0 : 3;
    if (Enforce_GLP) second = "";
    const int32_t answer =
        Choice_Alert(StrRef::FromC(message), firstButton, StrRef::FromC(second), StrRef("Repeat"), defaultButton);
    // As in the start of the amplifier: unanswered repeats end after a few.
    if (answer == 3 && (!AnsweredByDefault_Responder() || ++repeats < kMostRepeats)) continue;
    if (answer == 3) {
      WriteAlertLine_TermIO(StrRef(std::string(message) + " - running without the interface."));
      noHardware = true;
      return;
    }
    if (answer == 2 && std::strcmp(second, "Use Last Found") == 0) {
      DeviceNumber_Y5Base[0] = 0;
      continue;
    }
    if (answer == 2) {
      noHardware = true;
      if (!TesterMode_Y5Base) Shutdown_Y5Init();
      return;
    }
    quit = true;
    noHardware = true;
    return;
  }
}

void SetYmpType_Ymp5Init(uint8_t amplKind, int32_t interfaceType) { SetYmpType_Y5AD(amplKind, interfaceType); }

// Drops the last character of the current folder, takes its parent path, and makes "YmpScreen/"
// there the current folder. Nothing changes if either step fails.
void SetYmpScreenPath_Ymp5Init() {
  std::string folder;
  if (CurrentFolder_FileSys(folder) != kNoError_FileSys || folder.size() < 2) return;
  folder.pop_back();
  char parent[512] = {};
  if (ExtractPath_IOBase(StrRef(folder), parent) <= 0) return;
  SetCurrentFolder_FileSys(std::string(parent) + "YmpScreen/");
}

// CheckDeviceNumber_12 calls this before querying a unit, so the amplifier boards and the selector
// module are both shut down.
void Shutdown_Ymp5Init() {
  Shutdown_Y5Init();
  Shutdown_Y5Select();
}
