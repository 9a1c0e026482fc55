#include "y5/Y5Hooks.h"
#include "y5/Y5Settings.h"

#include "y5/AmplState.h"
#include "y5/Y5Auto.h"
#include "y5/Y5EEPROM.h"
#include "y5/Y5EmuImage.h"
#include "y5/Y5Init.h"
#include "y5/Y5Panel.h"
#include "y5/Y5Scale.h"
#include "y5/Y5Select.h"
#include "y5/Y5Selector.h"
#include "y5/Y5StateFile.h"
#include "y5/Y5Types.h"
#include "y5/Ymp5Menus.h"

#include "amplifier/AmplInit.h"
#include "amplifier/AmplParams.h"
#include "amplifier/Amplifier.h"
#include "amplifier/AutoZero.h"
#include "amplifier/Ymp5n.h"
#include "amplifier/Ymp5nStates.h"
#include "amplifier/YmpInit.h"
#include "base/RealTime.h"
#include "base/EncodeNext.h"
#include "base/IOBase.h"
#include "base/IOBytes.h"
#include "base/LogUtil.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "hardware/EmuClock.h"
#include "hardware/JvtEmu.h"
#include "interface/JVTState.h"
#include "interface/Y5AD.h"
#include "platform/FileSys.h"
#include "settings/Setup.h"
#include "settings/TellTaleFile.h"
#include "tree/Pulsed.h"
#include "tree/RunState.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

bool started = false;  // the start found a YMP5/16

void Found(Ymp5Found& f) {
  f.amplKind = AmplKind_Y5Base;
  f.boardVersion = BoardVersion_Y5Base;
  f.boards = Y5Boards_Y5Base;
  f.maxSelectors = MaxSelectors_Y5Base;
  f.selectorVersion = SelectorVersion_Y5Base;
  f.quadro = IsQuadro_Y5Panel();
}

// The configuration's model: the driver's kind of amplifier and interface.
uint8_t DriverKind() {
  switch (Settings_Setup.ActiveAmpl) {
    case 1: return 5;
    case 2: return 4;
    case 3: return 3;
    default: return 2;
  }
}

bool searched = false;  // the search found the boards the finish reports

// The start's search: every board of the racks checked, identified and
// calibrated, with the user's choices where something fails. Where nobody
// answers, the dialogue's default repeats a few times and then goes on
// without the amplifier. "Exit" ends the program. Without an interface to
// look on there is no board to find: the interface has said why in the
// notebook, and the program runs on without it as it does for any interface
// that does not answer, rather than asking at every start.
void CheckForLife(bool& found, bool& failure, Ymp5Found& f) {
  found = failure = false;
  const uint8_t kind = DriverKind();
  // The configuration's probe count bounds what the boxes may offer.
  if (Settings_Setup.Probes > 1) {
    MaxSelectors_Y5Base = std::min<int32_t>(Settings_Setup.Probes, 16);
    SelectorVersion_Y5Base = GetAmplSettings_AmplInit().selectorVersion;
  } else {
    MaxSelectors_Y5Base = 0;
  }
  SetYmpType_Y5AD(kind, 2);
  if (!InitInterface_Y5AD(kind, Board_Y5AD.adBoard, false)) {
    searched = false;
    return;
  }
  bool noHardware = false, quit = false;
  InitializeAndCheckForLife_Ymp5Init(kind, false, true, true, true, noHardware, quit);
  found = !noHardware && !quit;
  failure = quit;
  searched = found;
  Found(f);
}

void Finish(Ymp5Found& f) {
  // After a search that found the boards the configuration follows them;
  // without one the configuration's letter and boards are forced.
  if (!searched) {
    const int32_t first = f.boards > 4 ? 4 : f.boards;
    FinishInitialization_Ymp5Init(true, f.boardVersion, first, f.boards - first);
  }
  Found(f);
  // Without a search no box was read: the configuration's probes stand.
  if (!searched) {
    f.maxSelectors = Settings_Setup.Probes;
    f.selectorVersion = GetAmplSettings_AmplInit().selectorVersion;
  }
  started = true;
}

bool BoardView(int32_t board, Y5BoardView& v) {
  const Y5State* s = GetStateAdr_Y5Select(board);
  if (s == nullptr) return false;
  v.imon = s->ImonAdc;
  v.vmon = s->VmonAdc;
  v.stimDac = s->StimDac;
  v.extStimDac = s->TestDac;
  v.clampMode = s->Mode;
  v.ccGainCode = s->CCGain;
  v.ccGainFactor = s->CCStimDacScale;
  v.bathSense = s->HasBathSense;
  v.doubledReference = s->VrefX2;
  v.stimScale = s->Mode == 2 ? s->CCStimDacScale : s->StimDacScale;
  v.vmonInScale = s->VmonFactor;
  v.currentGain = s->RealCurrentGain;
  v.currentInvert = s->InvertCurrent;
  v.offsetDac = s->StimDacOffset;
  v.gLeak = s->GLeak;
  v.liquidJunction = s->VLiquidJunction;
  v.position = s->SelectorPosition == 0 ? 1 : s->SelectorPosition;
  v.vcHolding = s->VHold;
  v.ccHolding = s->CCIHold;
  v.muxAdc = s->MuxAdc;
  v.filter2 = s->F2Source;
  v.clipping = s->Clipping;
  // The multiplexer input is the board's second current input.
  v.imon2 = s->MuxAdc;
  v.imonBandwidth = s->ImonBandwidth;
  v.vmonBandwidth = s->VmonBandwidth;
  v.filter1Bandwidth = s->F1Bandwidth;
  v.muxSelect = s->Mux;
  v.rsValue = s->RsValue;
  v.rsOn = s->RsOn;
  v.cSlow = s->CSlow;
  v.cSlowOn = s->CSlowRange != 0;
  v.gSeries = s->GSeries;
  v.gMembrane = s->GMembrane;
  return true;
}

// A board's stored settings for the remote query of its parameters.
bool BoardParams(int32_t board, YmpBoardParams& p) {
  const Y5State* s = GetStateAdr_Y5Select(board);
  if (s == nullptr) return false;
  p.ccGain = s->CCGain;
  p.cFastError = s->AutoCFastStatus;
  p.cFastTau = GetCFastTauReal_Y5Panel(s->CFastAmp1, s->CFastAmp2, s->CFastTau);
  p.cFast1 = s->CFastAmp1;
  p.cFast2 = s->CFastAmp2;
  p.clipping = s->Clipping;
  p.cSlowError = s->AutoCSlowStatus;
  p.cSlowRange = s->CSlowRange;
  p.cSlow = s->CSlow;
  p.extStim = s->StimScale;
  p.f2Response = s->F2Response;
  p.filter1 = s->Filter1;
  p.refGainTrim = HasRefGainTrim_Y5Panel();
  p.filter2 = s->F2Frequency;
  p.gain = s->RealCurrentGain;
  p.gLeak = s->GLeak;
  p.iHold = s->CCIHold;
  p.lJunc = s->VLiquidJunction;
  p.clampMode = s->Mode;
  p.rsComp = s->RsFraction;
  p.gSeries = s->GSeries;
  p.rsMode = static_cast<uint8_t>(GetRsMode_Y5Panel(s->RsTau));
  p.stimX2 = s->VrefX2;
  p.stimFilter = s->StimFilter;
  p.vmonX100 = s->VmonX100;
  p.vHold = s->VHold;
  p.vZero = s->VpOffset;
  return true;
}

// The driver's half of a board and position switch: the board latched and
// made active, its selector box moved and the new position's state sent.
void SetBoard(int32_t board, int32_t position) {
  if (board != State_Y5Types.ActiveBoard && !SetY5Board_Y5Panel(board)) return;
  if (MaxSelectors_Y5Base > 0 && position >= 1) {
    // The box's holding DAC follows the board its last position word named.
    if (position == State_Y5Types.SelectorPosition) {
      SetPosition_Y5Selector(position);
      SetSelectorVHold_Y5Selector(State_Y5Types.VHold);
    } else {
      SetSelector_Y5Panel(position);
    }
  }
  Flush_Y5Panel();
}

bool BoardState(int32_t board, int32_t position, AmplifierStateBlock& block) {
  const int32_t slot = SlotOf_Y5Select(position);
  const Y5State* s = position <= 1 ? GetStateAdr_Y5Select(board) : GetSelectorStateAdr_Y5Select(board, slot);
  if (s == nullptr) return false;
  std::memset(block.bytes, 0, sizeof block.bytes);
  StateToFile_Y5StateFile(*s, block.bytes);
  return true;
}

void SerialNumbers(StrVar first, StrVar second) {
  Assign_Strings(first, StrRef::FromC(SerialNumber1_Y5Base));
  Assign_Strings(second, StrRef::FromC(SerialNumber2_Y5Base));
}

bool NameAndSerial(const AmplifierStateBlock* block, StrVar name, StrVar serial) {
  if (block == nullptr) {
    Assign_Strings(serial, StrRef::FromC(SerialNumber_Y5Base));
    return true;
  }
  if (!IsYmpState_Y5StateFile(block->bytes)) return false;
  Y5State stored;
  FileToState_Y5StateFile(block->bytes, stored, false);
  GetName_Y5Base(stored.AmplKind, name);
  Assign_Strings(serial, StrRef(std::string_view(stored.SerialNumber, strnlen(stored.SerialNumber, sizeof stored.SerialNumber))));
  return true;
}

int32_t OffsetDac() {
  const Y5Scale& cal = Scale_Y5Scale;
  const double zero = (cal.kVpOffset != 0 ? cal.bVpOffset / cal.kVpOffset : 0) +
                      cal.ExternalZeroOffsets[State_Y5Types.GainRange % 3];
  return static_cast<int32_t>(std::lround((State_Y5Types.VpOffset + zero) * cal.kVpOffset));
}

// A board's holdings as a sweep's last segment left them.
void BoardHolding(int32_t board, double vcHold, double ccHold) {
  Y5State* s = GetStateAdr_Y5Select(board);
  if (s == nullptr) return;
  s->VHold = vcHold;
  s->CCIHold = ccHold;
}

// Gain range and step are single bytes of the stored block, the same in
// either byte order.
bool GainRange(const AmplifierStateBlock* block, int32_t& range, int32_t& step) {
  Y5State stored;
  const Y5State* s = &State_Y5Types;
  if (block != nullptr) {
    if (!IsYmpState_Y5StateFile(block->bytes)) return false;
    FileToState_Y5StateFile(block->bytes, stored, false);
    s = &stored;
  }
  range = s->GainRange;
  step = s->Gain;
  return true;
}

// The amplifier event's C-slow step; with the leak, the leak conductance
// found on the way is only a help for the C-slow measurement, and the one
// from before comes back.
void AutoCSlow(bool withLeak) {
  if (!withLeak) {
    CSlow_Y5Auto(false);
    return;
  }
  const double leak = State_Y5Types.GLeak;
  GLeak_Y5Auto();
  CSlow_Y5Auto(false);
  SetGLeak_Y5Panel(leak);
  Flush_Y5Panel();
}

}  // namespace

void InitModule_Y5Hooks() {
  InitAllModules_Ymp5Init();
  InitModule_Ymp5Menus();
  started = false;
  searched = false;
}

void InstallMenu_Y5Hooks() {
  if (!started) return;
  // The entries for the background monitor, the refresh interval and
  // batch control wait for the amplifier window and its menu layer; the
  // calibration's entry is there when a calibration menu can hang on it.
  Install_Ymp5Menus(StrRef::FromC(Title_Y5Base), AmplKind_Y5Base, false, false, true, !AmplOnly_StimBase,
                    HasCalibrationMenu_YmpInit(), true, false);
}

void Install_Y5Hooks() {
  DriverHooks_YmpInit start;
  start.checkForLife = CheckForLife;
  start.finish = Finish;
  InstallDriverHooks_YmpInit(start);

  DriverHooks_Amplifier driver = DriverHooks_AmplifierGet();
  driver.flushYmp5n = Flush_Y5Panel;
  driver.shutdownHardware = Shutdown_Ymp5Init;
  driver.serialNumbers = SerialNumbers;
  driver.nameAndSerial = NameAndSerial;
  driver.selectorVHold = SetSelectorVHold_Y5Selector;
  driver.versionInfo = GetVersionInfo_Ymp5Menus;
  driver.stateHolding = [](bool currentClamp, double value, double shown) {
    Y5State& s = State_Y5Types;
    if (currentClamp) {
      s.CCIHold = value;
    } else {
      s.VHold = value;
      s.VHoldSet = shown;
    }
  };
  InstallDriverHooks_Amplifier(driver);

  // The "Ampl_" keys reach the driver at every start and synchronisation.
  StartHooks_AmplInit settings = StartHooksGet_AmplInit();
  settings.setSettings = SetSettings_Y5Settings;
  settings.getSettings = GetSettings_Y5Settings;
  InstallStartHooks_AmplInit(settings);

  BoardHooks_Ymp5n boards = CurrentBoardHooks_Ymp5n();
  boards.boards = [] { return Y5Boards_Y5Base; };
  boards.activeBoard = [] { return static_cast<int32_t>(State_Y5Types.ActiveBoard); };
  boards.board = BoardView;
  boards.isYmp5N = [] { return IsYmp5N_Y5Base; };
  boards.extStimPath = [] { return GetExtStimPath_Y5Panel() == 1; };
  boards.boardVersion = [] { return BoardVersion_Y5Base; };
  // Without the amplifier window a sweep reads the latches itself.
  boards.clipFlags = ReadClipping_Y5Panel;
  boards.selectMultiplexer = [] { BoardState_Y5Base.ShownAdc = -3; };
  boards.setBoard = SetBoard;
  boards.boardHolding = BoardHolding;
  boards.gainRange = GainRange;
  InstallBoardHooks_Ymp5n(boards);

  StateHooks_Ymp5n states;
  states.boardState = BoardState;
  states.defaultState = FillDefaultState_AmplState;
  InstallStateHooks_Ymp5n(states);

  DriverHooks_Y5AD adapter;
  adapter.setQMuxAdc = SetQMuxAdc_Y5Panel;
  adapter.setQTestDac = SetQTestDac_Y5Panel;
  adapter.getName = GetName_Y5Base;
  InstallDriverHooks_Y5AD(adapter);

  DriverHooks_AutoZero zero;
  zero.computeYmp5n = [] { VpOffset_Y5Auto(); };
  zero.searchYmp5n = [] { Search_Y5Auto(); };
  zero.offsetYmp5n = [] { return State_Y5Types.VpOffset; };
  zero.offsetDacYmp5n = OffsetDac;
  zero.liquidJunctionYmp5n = [] { return State_Y5Types.VLiquidJunction; };
  zero.setOffsetYmp5n = [](double volts) {
    SetVpOffset_Y5Panel(volts);
    Flush_Y5Panel();
  };
  InstallDriverHooks_AutoZero(zero);

  ParamHooks_Amplifier params;
  params.autoCFast = [] { CFast_Y5Auto(); };
  params.autoCSlow = AutoCSlow;
  params.boardParams = BoardParams;
  params.switchBoard = [](int32_t board) {
    if (board != State_Y5Types.ActiveBoard) SetY5Board_Ymp5n(board, kOwnPosition_Ymp5n);
  };
  InstallParamHooks_Amplifier(params);
}

namespace {

// The file a run leaves a rack's EEPROM in, named for its interface.
std::string ImageName(int32_t device) {
  const JvtEmuFamily family = Family_JvtEmu(device);
  const char* name = family == JvtEmuFamily::Kyv3200 ? "KYV3200" : family == JvtEmuFamily::Jvt23 ? "JVT23" : "JVT21";
  return std::string("EmulatedEEPROM_") + name + ".bin";
}

// The EEPROM the last run in this folder left (of `size` bytes) in
// `memory`, when its file is there and whole. A file that is not is
// refused, said in the log and the notebook, and the rack starts as new.
bool KeptImage(int32_t device, std::size_t size, std::vector<uint8_t>& memory) {
  const std::string name = ImageName(device);
  std::vector<uint8_t> image(size + 1);
  int32_t count = static_cast<int32_t>(image.size());
  std::string reason;
  if (LoadFile_IOBytes(StrRef(name), nullptr, count, image.data())) {
    image.resize(static_cast<std::size_t>(count));
    if (Check_Y5EmuImage(image, size, reason)) {
      memory = std::move(image);
      return true;
    }
  } else if (Result_IOBase == kNotFound_FileSys) {
    return false;
  } else {
    reason = count > static_cast<int32_t>(size) ? "it is larger than the EEPROM"
                                                : "it cannot be read (" + std::to_string(Result_IOBase) + ")";
  }
  const std::string line = "The emulated EEPROM in " + name + " is refused: " + reason +
                           "; the emulated boards start with their nominal calibration.";
  WriteToLog_LogUtil(StrRef(line));
  WriteLine_TermIO(StrRef(line));
  return false;
}

// One rack's EEPROM for boards of version `letter`: as the last run left
// it, else stocked; a board whose blocks the kept EEPROM lacks (the rack
// has gained it since) is stocked.
void StockRack(int32_t device, char letter) {
  const Ymp5BoardEmu rack = Ymp5Rack_JvtEmu(device);
  if (rack.boards < 1) return;
  std::vector<uint8_t> memory = EepromMemory_JvtEmu(device, JvtEmuEeprom::SpiPage);
  const int32_t pageBytes = 256;
  const std::size_t needed =
      static_cast<std::size_t>(CFastPage_Y5EEPROM(rack.boards - 1)) * pageBytes + kCFastBlock_Y5EEPROM;
  if (rack.eeprom != Ymp5EepromEmu::Large || memory.size() < needed) return;
  const bool kept = KeptImage(device, memory.size(), memory);
  // The version page names the rack as the configuration has it.
  const std::string serial = "EMU001";
  const std::string version = serial + letter + (rack.boards > 1 ? std::to_string(rack.boards) : "");
  std::fill(memory.begin(), memory.begin() + pageBytes, 0);
  std::memcpy(memory.data(), kMarker_Y5EEPROM, std::strlen(kMarker_Y5EEPROM));
  std::memcpy(memory.data() + 16, version.data(), version.size());
  Y5Scale record;
  DefaultScale_Y5Scale(record);
  record.BoardVersion = letter;
  SetSerialNumber_Y5Scale(record, serial.c_str());
  char today[32] = {};
  ToAltDate_RealTime(GetTime_RealTime(), today, false, false);
  std::memcpy(record.CalibDate, today, std::min<std::size_t>(std::strlen(today), sizeof record.CalibDate - 1));
  static Y5CFastTable empty = {};
  for (int32_t b = 0; b < rack.boards; ++b) {
    const int32_t scale = ScalePage_Y5EEPROM(b, false), cfast = CFastPage_Y5EEPROM(b);
    if (!kept || Erased_Y5EmuImage(memory, scale, kScaleBlock_Y5EEPROM)) {
      MakeScaleBlock_Y5EEPROM(record, memory.data() + scale * pageBytes);
    }
    if (!kept || Erased_Y5EmuImage(memory, cfast, kCFastBlock_Y5EEPROM)) {
      MakeCFastBlock_Y5EEPROM(empty, memory.data() + cfast * pageBytes);
    }
  }
  SetEepromMemory_JvtEmu(device, JvtEmuEeprom::SpiPage, memory);
}

}  // namespace

void StockEmulatedBoards_Y5Hooks() {
  // The YMP16 Plus (its own JVT-23 inside) and the YMP16 behind a KYV3200.
  for (const int32_t device : Ymp5RackDevices_JvtEmu())
    StockRack(device, Family_JvtEmu(device) == JvtEmuFamily::Jvt23 ? 'Q' : 'S');
}

void SaveEmulatedBoards_Y5Hooks() {
  for (const int32_t device : Ymp5RackDevices_JvtEmu()) {
    if (Ymp5Rack_JvtEmu(device).eeprom != Ymp5EepromEmu::Large) continue;
    const std::vector<uint8_t> memory = EepromMemory_JvtEmu(device, JvtEmuEeprom::SpiPage);
    const std::string file = ImageName(device);
    if (!SaveFile_IOBytes(StrRef(file), nullptr, static_cast<int32_t>(memory.size()), memory.data())) {
      WriteLine_TermIO(StrRef("The emulated EEPROM could not be written to " + file));
    }
  }
}

Ymp5Analog EmulatedBoardAnalog_Y5Hooks(int32_t board, const std::array<uint16_t, 48>&) {
  const Y5State* state = GetStateAdr_Y5Select(board);
  const Y5State& s = state != nullptr ? *state : State_Y5Types;
  Ymp5Analog a;
  a.currentGain = s.RealCurrentGain;
  a.stimScale = s.StimDacScale != 0 ? 1.0 / s.StimDacScale : 0.0;
  a.cfast = s.CFastAmp1 + s.CFastAmp2;
  a.cfastTau = s.CFastTau;
  a.cslow = s.CSlowRange != 0 ? s.CSlow : 0.0;
  a.gseries = s.GSeries;
  a.gleak = s.GLeak;
  a.vpOffset = s.VpOffset;
  a.rsComp = s.RsOn ? s.RsValue : 0.0;
  a.rsTau = s.RsTau;
  a.currentClamp = s.Mode == 2;
  return a;
}

Ymp5CellParams EmulatedCell_Y5Hooks() {
  return Ymp5CellParams{.Cp = 2e-12, .tauP = 2e-6, .Cm = 20e-12, .Rs = 20e6, .Gm = 1.0 / 480e6, .Gseal = 0.0};
}

bool ParseEmulatedCell_Y5Hooks(StrRef line, CellSwitch_Y5Hooks& cell) {
  double values[3] = {};
  int32_t count = 0;
  int32_t pos = 0;
  for (double x = 0; count < 3 && Real_EncodeNext(line, pos, x); ++count) values[count] = x;
  for (; pos < line.length(); ++pos)
    if (line.chars[pos] != ' ' && line.chars[pos] != '\t') return false;
  if (count != 1 && count != 3) return false;
  const double kMostPicofarads = 1000.0;
  // Checked in farads: a membrane so small that it vanishes there would give
  // the pipette no cell at all.
  for (int32_t i = 0; i < count; i += 2)
    if (!(values[i] * 1e-12 > 0.0 && values[i] <= kMostPicofarads)) return false;
  if (count == 3 && !(values[1] >= 0.0 && values[1] <= 86400.0)) return false;
  cell = CellSwitch_Y5Hooks{};
  cell.membrane = values[0] * 1e-12;
  if (count == 3) {
    cell.changeAt = values[1];
    cell.membraneAfter = values[2] * 1e-12;
  }
  return true;
}

void AttachEmulatedCell_Y5Hooks() {
  if (!started) return;
  Ymp5CellParams cell = EmulatedCell_Y5Hooks();
  CellSwitch_Y5Hooks wanted;
  char line[256] = {};
  bool given = FirstLine_TellTaleFile(StrRef("EmulatedCell.On"), StrVar(line));
  if (given && !ParseEmulatedCell_Y5Hooks(StrRef::FromC(line), wanted)) {
    WriteAlertLine_TermIO("\"EmulatedCell.On\": the membrane in pF, or it, the seconds and the membrane after them.");
    given = false;
  }
  if (given) cell.Cm = wanted.membrane;
  Ymp5CellParams after = cell;
  after.Cm = wanted.membraneAfter;
  for (const int32_t device : Ymp5RackDevices_JvtEmu()) {
    if (!Status_JvtEmu(device).open) continue;
    const int32_t boards = Ymp5Rack_JvtEmu(device).boards;
    for (int32_t b = 0; b < boards; ++b) {
      const Y5State* state = GetStateAdr_Y5Select(b);
      const Y5State& board = state != nullptr ? *state : State_Y5Types;
      // Each board's V-monitor output is cabled to its own V-mon input; a
      // board without one shares the interface's voltage input.
      const int32_t vmon = board.HasInternalVmon ? board.VmonAdc : Settings_Setup.VoltageIn;
      AttachYmp5Vmon_JvtEmu(device, b, FrameworkInput_JVT(vmon), 0.0);
      if (!AttachYmp5Cell_JvtEmu(device, b, cell, FrameworkInput_JVT(board.ImonAdc), EmulatedBoardAnalog_Y5Hooks))
        continue;
      if (given && wanted.changeAt >= 0)
        ChangeYmp5Cell_JvtEmu(device, b, after, Now_EmuClock() + static_cast<int64_t>(wanted.changeAt * 1e9));
    }
  }
}
