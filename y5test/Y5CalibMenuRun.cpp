// "Calibrate": the automatic calibration of one board and position or of
// the whole rack, slot by slot. Each calibrated record is frozen in its
// slot while the run moves on, so that storing at the end writes what each
// slot found; records of the extended stimulus range wait in temporary
// scale files beside the scale file until then.
#include "y5test/Y5CalibMenu.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <filesystem>
#include <memory>
#include <vector>

#include "amptest/TestBase.h"
#include "base/IOBase.h"
#include "base/IOBytes.h"
#include "base/IOFiles.h"
#include "base/TermIO.h"
#include "interface/ADMeasure.h"
#include "shell/Alert.h"
#include "shell/Mouse.h"
#include "y5/Y5Auto.h"
#include "y5/Y5EEPROM.h"
#include "y5/Y5Panel.h"
#include "y5/Y5Scale.h"
#include "y5/Y5ScaleFiles.h"
#include "y5/Y5Select.h"
#include "y5/Y5Set.h"
#include "y5/Y5Types.h"
#include "y5/Ymp5Menus.h"
#include "amptest/TestIO.h"
#include "y5test/Y5AutoCal.h"
#include "y5test/Y5MakeAuto.h"
#include "y5test/Y5TestProbe.h"
#include "y5test/Y5TestUt.h"

// Filled only after a successful offset measurement, so a failed one leaves the previous three
// values in place; std::copy writes as many entries as Scale_Y5Scale.PipetteOffsets holds, so that
// array must not hold more than three.
double PipetteOffsets_Y5CalibMenu[3] = {};

namespace {

StrRef Ref(const std::string& text) { return StrRef(std::string_view(text)); }

// Boards 0..7, selector positions 0..16.
using Flags = std::array<std::array<bool, 17>, 8>;

// The base of every temporary scale name in a run. ScaleIsWritable_Y5CalibMenu clears it, and the
// next TempScaleFileName_Y5CalibMenu call takes it from ScaleFileName_Y5Init. It then stays fixed
// while the run rewrites ScaleFileName_Y5Init slot by slot.
std::string tempName;

// Bit 14 of the hardware version (0x4000) decides whether every calibrated slot also gets an
// extended-stimulus-range record and its own pipette offsets.
bool Extended() { return (HardwareVersion_Y5Base & (1 << 14)) != 0; }

// The amplifier's name with its board and probe, used as the prefix of every progress line.
std::string SlotName() {
  std::string name;
  AppendAmplName_Y5CalibMenu(name, true, true);
  return name;
}

void Line(const std::string& text) { WriteLine_TermIO(Ref(text)); }

// ---- The default steps ----------------------------------------------------------------

bool MeasureVpOffsets(bool useStored);

// The default refGainTrim step. It fails when the active board and position have no result set,
// before anything is measured.
bool RefGainTrimOfSlot() {
  Y5MuxResults* mux = nullptr;
  Y5MainResults* main = nullptr;
  Y5HFResults* hf = nullptr;
  if (!SetResultsPointers_Y5TestUt(State_Y5Types.ActiveBoard, State_Y5Types.SelectorPosition, mux, main, hf))
    return false;
  return CalibrateRefGainTrimDac_Y5TestProbe(*main);
}

// The && keeps the results and protocol untouched when the amplifier could not be initialised.
bool PrepareSlot() { return PrepareYmp5_Y5CalibMenu() && SetResultsAndReadProtocol_Y5CalibMenu(); }

// The record's automatic calibration, its HF part into the slot's HF
// results (their allowed deviations come with the slot).
bool CalibrateScale() {
  Y5MuxResults* mux = nullptr;
  Y5MainResults* main = nullptr;
  Y5HFResults* hf = nullptr;
  if (!SetResultsPointers_Y5TestUt(State_Y5Types.ActiveBoard, State_Y5Types.SelectorPosition, mux, main, hf))
    return false;
  // The HF calibration is checked against the deviations held in the slot's HF results, so those
  // results must exist before the scale step runs.
  return CalibAll_NoVrefX2_Y5AutoCal(hf->range);
}

// Braced in field order: prepare, scale, extended, cfastTable, vpOffsets, request10MOhm,
// requestRefGainTrim, refGainTrim, the same order InstallCalibrationSteps_Y5CalibMenu copies them
// in. MeasureVpOffsets is declared above so that it can be named here.
constexpr CalibrationSteps_Y5CalibMenu kDefaults{PrepareSlot, CalibrateScale, Calib_VrefX2_Y5AutoCal,
                                                 MakeCFastTable_Y5MakeAuto,   MeasureVpOffsets,
                                                 Request10MOhmResistor_Y5TestProbe,
                                                 RequestRefGainTrimDac_Y5TestProbe, RefGainTrimOfSlot};
// Every step of a run calls through this table. It holds the defaults until
// InstallCalibrationSteps_Y5CalibMenu replaces entries.
CalibrationSteps_Y5CalibMenu steps = kDefaults;

// The pipette offsets of the three gain ranges, on the slot's stored
// record when asked.
bool MeasureVpOffsets(bool useStored) {
  if (!VpOffsets_Y5AutoCal(false, useStored)) return false;
  std::copy(std::begin(Scale_Y5Scale.PipetteOffsets), std::end(Scale_Y5Scale.PipetteOffsets),
            PipetteOffsets_Y5CalibMenu);
  return true;
}

// ---- Files -----------------------------------------------------------------------------

struct FileCloser {
  // The deleter only covers early exits. CanWrite releases the pointer and closes the file itself,
  // so that it can read fclose's result.
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// The probe of write access: an existing file opened for reading and
// writing, else created and removed again.
bool CanWrite(const std::string& name, bool& existed) {
  std::string full = name;
  std::string extended;
  // When the name cannot be made into a full path, it is probed as given.
  if (FullName_IOBase(Ref(name), extended)) full = extended;
  std::error_code error;
  // This overload of exists does not throw. On an error it answers false, and the name is then
  // probed as a new file.
  existed = std::filesystem::exists(full, error);
  // "r+b" opens an existing file without truncating it, so a real scale file keeps its contents.
  // "wb" is used only when no file was there.
  std::unique_ptr<std::FILE, FileCloser> f(std::fopen(full.c_str(), existed ? "r+b" : "wb"));
  if (!f) return false;
  // The pointer is released before fclose so that the deleter cannot close the file a second time.
  // A failing close also counts as no write access.
  const bool closed = std::fclose(f.release()) == 0;
  // Only a file this probe created is removed, so a scale file that was missing stays missing.
  if (!existed) std::remove(full.c_str());
  return closed;
}

// Without a folder in the scale file name the default folder's full path
// is put in front, so that the default names built next lie there.
void GetDefaultTargetDirectory() {
  const std::string name = ScaleFileName_Y5Init;
  // Any '/' counts as a folder already given, and then both names are left alone.
  if (name.find('/') != std::string::npos) return;
  std::string full;
  // The full name of a one-letter file is the default folder followed by that letter. Dropping the
  // letter leaves the folder's own path: "D" + "x" becomes "D".
  if (!FullName_IOBase(Ref("x"), full)) return;
  full.pop_back();
  // Both the scale and the C-fast names are reduced to the bare folder path. The default-name
  // calls that follow then fill in the file names.
  std::snprintf(ScaleFileName_Y5Init, sizeof ScaleFileName_Y5Init, "%s", full.c_str());
  std::snprintf(CFastFileName_Y5Init, sizeof CFastFileName_Y5Init, "%s", full.c_str());
}

// The default scale name in the folder of the temporary name, for the
// range asked whatever range the amplifier is in.
std::string DefaultScaleName(bool extended) {
  const bool forced = ForceVrefX2_Y5Base, on = State_Y5Types.VrefX2;
  // The name is made to depend only on `extended`. ForceVrefX2_Y5Base is set to it and VrefX2 is
  // cleared, and both are put back before returning.
  ForceVrefX2_Y5Base = extended;
  State_Y5Types.VrefX2 = false;
  char saved[256] = {};
  std::snprintf(saved, sizeof saved, "%s", ScaleFileName_Y5Init);
  // DefaultScaleName_Y5Init is given the temporary base through the global name. The current name
  // is saved first and restored right after the call.
  std::snprintf(ScaleFileName_Y5Init, sizeof ScaleFileName_Y5Init, "%s", tempName.c_str());
  char name[256] = {};
  DefaultScaleName_Y5Init(StrVar(name), false);
  std::snprintf(ScaleFileName_Y5Init, sizeof ScaleFileName_Y5Init, "%s", saved);
  ForceVrefX2_Y5Base = forced;
  State_Y5Types.VrefX2 = on;
  return name;
}

void IOErrorAlert(const std::string& message) {
  WriteAlertLine_TermIO(Ref(message));
  IOError_Alert(Ref(message));
}

// One message serves both the saving and the loading of a temporary file.
constexpr const char* kTempError = "Error loading temp. SCALE file";

bool SaveTemp(bool extended) {
  const bool forced = ForceVrefX2_Y5Base;
  // The record is serialised as the range asked. The flag is restored before the file is written,
  // so a failed save leaves it as it was.
  ForceVrefX2_Y5Base = extended;
  std::vector<uint8_t> buffer(kFileBufferSize_Y5Init);
  int32_t length = 0;
  ScaleToFile_Y5ScaleFiles(Scale_Y5Scale, buffer.data(), length);
  ForceVrefX2_Y5Base = forced;
  if (SaveFile_IOBytes(Ref(TempScaleFileName_Y5CalibMenu(extended)), nullptr, length, buffer.data())) return true;
  IOErrorAlert(kTempError);
  return false;
}

bool LoadTemp(bool extended) {
  const bool forced = ForceVrefX2_Y5Base;
  ForceVrefX2_Y5Base = extended;
  std::vector<uint8_t> buffer(kFileBufferSize_Y5Init);
  // On entry `length` is the buffer's capacity, and LoadFile_IOBytes replaces it with the bytes
  // read.
  int32_t length = kFileBufferSize_Y5Init;
  bool ok = LoadFile_IOBytes(Ref(TempScaleFileName_Y5CalibMenu(extended)), nullptr, length, buffer.data());
  if (ok) {
    char fileSerial[16] = {};
    char letter = 0;
    // The record is checked against this amplifier's serial number and board version. The serial
    // and letter found in the file are not used afterwards.
    ok = FileToScale_Y5ScaleFiles(buffer.data(), length, Scale_Y5Scale, StrRef::FromC(SerialNumber_Y5Base),
                                  BoardVersion_Y5Base, StrVar(fileSerial), letter);
  }
  // The flag is restored whether or not the load succeeded. A failure is also reported to the
  // user.
  ForceVrefX2_Y5Base = forced;
  if (!ok) IOErrorAlert(kTempError);
  return ok;
}

void DeleteTempFiles() {
  for (bool extended : {false, true}) Delete_IOFiles(Ref(TempScaleFileName_Y5CalibMenu(extended)));
}

// ---- Slots -----------------------------------------------------------------------------

// Back at the slot of a run: the board and, with a selector, the position.
void Activate(int32_t board, int32_t position) {
  // Each switch is made only when the slot differs, and the selector only when there are
  // selectors.
  if (State_Y5Types.ActiveBoard != board) SetY5Board_Y5Panel(board);
  if (MaxSelectors_Y5Base > 0 && State_Y5Types.SelectorPosition != position) SetSelector_Y5Panel(position);
}

// Calls `action` on the first slot of the run and, with all, on every
// following one, until it answers FALSE.
template <typename Action>
void ForEachSlot(bool all, Action action) {
  // For a full run this starts at board 0. With selectors it starts at position 1, since positions
  // count from 1; otherwise the current position is kept. For a single slot the action runs once,
  // on the current slot.
  if (all) Activate(0, MaxSelectors_Y5Base > 0 ? 1 : State_Y5Types.SelectorPosition);
  for (;;) {
    if (!action(State_Y5Types.ActiveBoard, State_Y5Types.SelectorPosition)) return;
    // ActivateNext_Y5CalibMenu answers false after the last slot of the last board, which ends the
    // walk.
    if (!all || !ActivateNext_Y5CalibMenu()) return;
  }
}

// ---- Steps of the run ------------------------------------------------------------------

bool DoCFastTable() {
  // The argument is true while TestWriteMode_ADMeasure is set. A result of 0 means the table was
  // made, and any code other than the four named ones reads "Unknown error".
  const uint8_t result = steps.cfastTable(TestWriteMode_ADMeasure != 0);
  if (result == 0) return true;
  const char* reason = result == kNoiseLow_Y5MakeAuto     ? "Noise suspiciously low"
                       : result == kNoiseHigh_Y5MakeAuto  ? "Noise was high"
                       : result == kSaturation_Y5MakeAuto ? "Saturation occurred"
                       : result == kSingular_Y5MakeAuto   ? "Singular response matrix (inversion impossible)"
                                                          : "Unknown error";
  WriteLn_TermIO();
  Line(std::string(reason) + " while generating C-fast table.");
  return false;
}

// The extended range's pipette offsets on its own record, kept in its
// temporary file; the standard record read back afterwards.
bool VpOffsetsOfExtendedRange(const std::string& name) {
  Line(name + ": Calibrating VpOffset Ext.Stim.Range...");
  // The standard record is parked in its temporary file before the extended record is loaded into
  // Scale_Y5Scale. Otherwise loading would overwrite it.
  bool ok = SaveTemp(false) && LoadTemp(true);
  if (ok) {
    SetVrefX2_Y5Panel(true);
    LoadTheState_Y5Panel();
    // The offsets are measured on the loaded extended record (useStored false) and parked again in
    // its own file.
    ok = steps.vpOffsets(false) && SaveTemp(true);
    // LoadTemp comes first so the standard record is brought back even when the measurement
    // failed.
    ok = LoadTemp(false) && ok;
  }
  Line(name + ": Calibrating VpOffset Ext.Stim.Range " + (ok ? "successful." : "failed!"));
  // The panel returns to the standard range whatever the outcome. When the scale is read from
  // EEPROM it is re-read there too, and a failed re-read alerts without changing `ok`.
  SetVrefX2_Y5Panel(false);
  if (IsReadTarget_Y5EEPROM()) {
    char message[256] = {};
    if (!ReadScale_Y5EEPROM(StrVar(message))) {
      WriteAlertLine_TermIO(StrRef::FromC(message));
      OK_Alert("Error re-loading standard SCALE file.");
    }
  }
  LoadTheState_Y5Panel();
  return ok;
}

bool CalibrateVpOffset(bool all, Flags& calibrated, bool& aborted) {
  aborted = false;
  bool result = false, any = false;
  ForEachSlot(all, [&](int32_t board, int32_t position) {
    // Slots whose scale calibration failed are passed over, and the walk goes on.
    if (!calibrated[board][position]) return true;
    InitHardware_Y5Set();
    Activate(board, position);
    Beep_Alert();
    const std::string name = SlotName();
    Line(name + ": Calibrating VpOffset...");
    // A declined request for the 10 MOhm resistor ends the whole VpOffset pass.
    if (!steps.request10MOhm()) {
      aborted = true;
      // This slot and every later one of the run stay unstored.
      for (int32_t b = board; b < 8; ++b)
        for (int32_t p = b == board ? position : 0; p < 17; ++p) calibrated[b][p] = false;
      Line("Calibrating VpOffset aborted!");
      result = false;
      return false;
    }
    any = true;
    WriteString_TermIO(Ref(name));
    // useStored is true here: offsets are measured on the record frozen for this slot.
    result = steps.vpOffsets(true);
    if (result) {
      Line(": Calibrating VpOffset successful.");
      // The extended range is measured only after the standard offsets succeeded.
      if (Extended()) result = VpOffsetsOfExtendedRange(name) && result;
    } else {
      // A slot whose offsets failed loses its flag, so its record is not stored.
      calibrated[board][position] = false;
      Line(": Calibrating VpOffset failed!");
    }
    return true;
  });
  // This message appears only when no flagged slot was reached and nothing was aborted.
  if (!any && !aborted) Line("No VpOffset Calibration performed.");
  return result;
}

std::string SavedLine(const char* onDisk, const std::string& name, const char* inEEPROM) {
  // The file name is shown when the record goes to disk, either because the scale comes from disk
  // or because EEPROM is not the write target. Otherwise the EEPROM wording is used.
  return ScaleFromDisk_Y5Base || !IsWriteTarget_Y5EEPROM() ? std::string(onDisk) + " '" + name + "' saved."
                                                            : std::string(inEEPROM);
}

// `tables`: the slots whose C-fast table was made good in this run. Any
// other slot's stored table is left as it is: what its slot holds is either
// an older table or one that failed its checks, and neither may be stored
// as this calibration's.
bool StoreScaleAndCFast(bool all, const Flags& calibrated, const Flags& tables) {
  // Default names are built with YMP5N emulation switched off, so they follow the real amplifier.
  // The setting is put back before saving.
  const bool emulated = EmulateYmp5N_Y5Base;
  GetDefaultTargetDirectory();
  bool result = true;
  ForEachSlot(all, [&](int32_t board, int32_t position) {
    if (!calibrated[board][position]) return true;
    Activate(board, position);
    // The records frozen for this slot during calibration become current here, so the save writes
    // what this slot found.
    LoadScaleAndCFast_Y5Select();
    EmulateYmp5N_Y5Base = false;
    DefaultScaleName_Y5Init(StrVar(ScaleFileName_Y5Init), false);
    // The C-fast name is derived from the scale name just built.
    DefaultCFastName_Y5Init(StrRef::FromC(ScaleFileName_Y5Init), StrVar(CFastFileName_Y5Init), false);
    EmulateYmp5N_Y5Base = emulated;
    WriteLn_TermIO();
    const bool saved = SaveScaleFile_Ymp5Files();
    Line(saved ? SavedLine("Scale file", ScaleFileName_Y5Init, "Scale record saved.")
               : "Scale file failed to store.");
    result = result && saved;
    if (saved && Extended()) {
      // The extended record replaces the standard one in Scale_Y5Scale. With VrefX2 on, the
      // default name is the extended one.
      if (LoadTemp(true)) {
        SetVrefX2_Y5Panel(true);
        char name[256] = {};
        DefaultScaleName_Y5Init(StrVar(name), false);
        // The standard scale name is saved here and put back after the extended save. The standard
        // record is then reloaded from its temporary file.
        const std::string standard = ScaleFileName_Y5Init;
        std::snprintf(ScaleFileName_Y5Init, sizeof ScaleFileName_Y5Init, "%s", name);
        const bool ext = SaveScaleFile_Ymp5Files();
        Line(ext ? SavedLine("Scale file", name, "Ext.Stim.Range scale record saved.")
                 : "Ext.Stim.Range scale file failed to store.");
        result = result && ext;
        std::snprintf(ScaleFileName_Y5Init, sizeof ScaleFileName_Y5Init, "%s", standard.c_str());
        SetVrefX2_Y5Panel(false);
        result = LoadTemp(false) && result;
      } else {
        result = false;
      }
      // The temporary files named for the current state are removed once this slot's records are
      // stored, whatever the outcome.
      DeleteTempFiles();
    }
    // Skipping the table here does not change `result`.
    if (!tables[board][position]) {
      Line("CFast Table not stored: generating it failed; the stored table is kept.");
      return true;
    }
    const bool table = SaveCFastFile_Ymp5Files();
    Line(table ? SavedLine("CFast Table", CFastFileName_Y5Init, "CFast Table saved.") : "CFast Table failed to store.");
    result = result && table;
    return true;
  });
  return result;
}

bool CalibrateRefGainTrimDac(bool all, bool& aborted) {
  aborted = false;
  bool any = false;
  // Every slot of the run is visited, not only those calibrated. A declined request stops the
  // walk.
  ForEachSlot(all, [&](int32_t board, int32_t position) {
    InitHardware_Y5Set();
    Activate(board, position);
    const std::string name = SlotName();
    Line(name + ": Calibrating RefGainTrimDac...");
    if (!steps.requestRefGainTrim()) {
      aborted = true;
      Line("Calibrating RefGainTrimDac aborted!");
      return false;
    }
    WriteString_TermIO(Ref(name));
    const bool ok = steps.refGainTrim();
    Line(ok ? ": Calibrating RefGainTrimDac successful." : ": Calibrating RefGainTrimDac failed!");
    any = any || ok;
    return true;
  });
  // True when at least one slot succeeded and nothing was aborted. Example: three slots, one
  // trimmed and two failed, answers true.
  return any && !aborted;
}

// One slot's scale calibration, the extended range's record parked in its
// temporary file; TRUE when the slot is calibrated.
bool CalibrateSlot(const std::string& name) {
  WriteLn_TermIO();
  WriteString_TermIO(Ref(name + ": Calibrating ...           "));
  bool ok = steps.scale();
  if (ok && Extended()) {
    // The standard record is parked, then the extended step calibrates and its record is parked in
    // its own file. The standard record is reloaded even when an earlier part failed.
    ok = SaveTemp(false) && steps.extended() && SaveTemp(true);
    ok = LoadTemp(false) && ok;
  }
  return ok;
}

}  // namespace

// A null entry falls back to its default, so a zero-initialised table restores all defaults.
void InstallCalibrationSteps_Y5CalibMenu(const CalibrationSteps_Y5CalibMenu& s) {
  steps.prepare = s.prepare != nullptr ? s.prepare : kDefaults.prepare;
  steps.scale = s.scale != nullptr ? s.scale : kDefaults.scale;
  steps.extended = s.extended != nullptr ? s.extended : kDefaults.extended;
  steps.cfastTable = s.cfastTable != nullptr ? s.cfastTable : kDefaults.cfastTable;
  steps.vpOffsets = s.vpOffsets != nullptr ? s.vpOffsets : kDefaults.vpOffsets;
  steps.request10MOhm = s.request10MOhm != nullptr ? s.request10MOhm : kDefaults.request10MOhm;
  steps.requestRefGainTrim = s.requestRefGainTrim != nullptr ? s.requestRefGainTrim : kDefaults.requestRefGainTrim;
  steps.refGainTrim = s.refGainTrim != nullptr ? s.refGainTrim : kDefaults.refGainTrim;
}

std::string TempScaleFileName_Y5CalibMenu(bool extended) {
  // The base is taken only on the first call after it was cleared, so later calls in the run name
  // the same folder.
  if (tempName.empty()) tempName = ScaleFileName_Y5Init;
  return DefaultScaleName(extended) + "_temp";
}

bool ScaleIsWritable_Y5CalibMenu() {
  // The next TempScaleFileName_Y5CalibMenu call will take its base from the default scale name
  // built just below.
  tempName.clear();
  GetDefaultTargetDirectory();
  DefaultScaleName_Y5Init(StrVar(ScaleFileName_Y5Init), false);
  // When the records go to EEPROM, no scale file is written. The probe then checks the temporary
  // file, which still needs disk access.
  const bool eeprom = IsWriteTarget_Y5EEPROM() && !ScaleFromDisk_Y5Base;
  const std::string name = eeprom ? TempScaleFileName_Y5CalibMenu(false) : std::string(ScaleFileName_Y5Init);
  bool existed = false;
  if (CanWrite(name, existed)) return true;
  Beep_Alert();
  const char* what = eeprom     ? "Error creating temporary file,"
                     : existed ? "Error writing to scale file,"
                               : "Error creating scale file,";
  // The only button is Cancel, so the answer is ignored and the run does not start.
  Choice_Alert(Ref(std::string(what) + "\rwrite access failed:\r\r" + name), "Cancel", "", "", 1);
  return false;
}

bool ActivateNext_Y5CalibMenu() {
  const int32_t position = State_Y5Types.SelectorPosition;
  if (MaxSelectors_Y5Base > 0) {
    // Positions run from 1 to MaxSelectors_Y5Base. Example: with 4 selectors, position 4 moves on
    // to the next board at position 1.
    if (position < MaxSelectors_Y5Base) {
      SetSelector_Y5Panel(position + 1);
      return true;
    }
  }
  const int32_t next = State_Y5Types.ActiveBoard + 1;
  // At the last board nothing is switched, and false ends the walk.
  if (next >= Y5Boards_Y5Base) return false;
  SetY5Board_Y5Panel(next);
  if (MaxSelectors_Y5Base > 0) SetSelector_Y5Panel(1);
  return true;
}

bool DoAutoCalibration_Y5CalibMenu(bool all) {
  Flags calibrated{}, tables{};
  ClearScreen_TermIO();
  // The first slot is remembered so that storing can start there again after the passes.
  const int32_t firstBoard = all ? 0 : State_Y5Types.ActiveBoard;
  const int32_t firstPosition = all && MaxSelectors_Y5Base > 0 ? 1 : State_Y5Types.SelectorPosition;
  // Every slot counts: a failed slot before a good one is still a failure.
  bool success = true, prepared = true;
  // Read once, so that every pass of the run agrees on whether tests execute.
  const bool tests = ExecuteTests_Y5TestUt();
  ForEachSlot(all, [&](int32_t board, int32_t position) {
    SetWaitCursor_Mouse();
    // A failed preparation ends the run. Frozen records and temporary files are dropped, and
    // nothing is stored.
    if (!steps.prepare()) {
      prepared = false;
      return false;
    }
    Synchronise_Y5CalibMenu();
    const std::string name = SlotName();
    // A failed slot is not flagged, so it is neither offset-measured nor stored. The walk
    // continues.
    if (!CalibrateSlot(name)) {
      success = false;
      Line(name + ": Calibration failed!");
      return true;
    }
    // The record is frozen in its slot so that later slots do not overwrite it before storing.
    FreezeScale_Y5Select();
    calibrated[board][position] = true;
    Line(name + ": Calibration successful!   ");
    Line(name + ": Generating CFast Table ...");
    if (!tests) {
      // The slot keeps the table it had and stores it again; nothing was
      // generated.
      FreezeCFast_Y5Select();
      tables[board][position] = true;
      Line(name + ": Generating CFast Table skipped.");
    } else if (DoCFastTable()) {
      FreezeCFast_Y5Select();
      tables[board][position] = true;
      Line(name + ": Generating CFast Table successful!");
    } else {
      success = false;
      Line(name + ": Generating CFast Table failed!");
    }
    return true;
  });
  if (!prepared) {
    UnfreezeAll_Y5Select();
    DeleteTempFiles();
    return false;
  }
  bool aborted = false;
  // Pipette offsets are measured only when tests execute.
  if (tests && !CalibrateVpOffset(all, calibrated, aborted)) success = false;
  Activate(firstBoard, firstPosition);
  // The frozen records of the first slot are made current before the store pass walks the slots
  // again.
  LoadScaleAndCFast_Y5Select();
  if (!StoreScaleAndCFast(all, calibrated, tables)) success = false;
  UnfreezeAll_Y5Select();
  DeleteTempFiles();
  // The reference gain trim runs only after a fully successful run, and only on panels that have
  // it. The shielding alert follows whatever its outcome.
  if (success && tests && HasRefGainTrim_Y5Panel()) {
    bool trimAborted = false;
    if (!CalibrateRefGainTrimDac(all, trimAborted)) success = false;
    aborted = aborted || trimAborted;
    OK_Alert("Please remove anything from the probe and shield the probe input.");
  }
  ResetYmp5_Y5CalibMenu(false);
  Beep_Alert();
  // "aborted" is shown only when the run did not succeed.
  OK_Alert(StrRef::FromC(success   ? "Calibration successful."
                         : aborted ? "Calibration aborted."
                                   : "Some errors occurred during the calibration!"));
  return success;
}

void AutoCalibration_Y5CalibMenu(bool withoutQuestion) {
  const int32_t board = State_Y5Types.ActiveBoard;
  const int32_t position = State_Y5Types.SelectorPosition;
  const bool background = BackgroundEnabled_Ymp5Base;
  {
    // The tester mode lasts only for this block, so the final Synchronise runs after it ends.
    TesterMode_Y5CalibMenu tester;
    bool all = false;
    // With withoutQuestion nothing is asked and `all` stays false, so only the active slot is
    // calibrated.
    if (!withoutQuestion && !AllSelector_Y5CalibMenu("Calibrate", "10 min", all)) {
      Activate(board, position);
    } else {
      TestWindow_Y5CalibMenu window;
      // Write access is checked before the user is asked to shield the probe. Background work is
      // held off during the run and restored afterwards.
      if (ScaleIsWritable_Y5CalibMenu() && RequestRemoveAndShield_Y5TestProbe(false, all)) {
        BackgroundEnabled_Ymp5Base = false;
        DoAutoCalibration_Y5CalibMenu(all);
        BackgroundEnabled_Ymp5Base = background;
      }
      Activate(board, position);
      Synchronise_Y5CalibMenu();
    }
  }
  Synchronise_Y5CalibMenu();
  SaveCursorShowArrow_Alert();
}

// Asks whether to calibrate all slots or the active one.
void Ymp16Calibration_Y5CalibMenu() { AutoCalibration_Y5CalibMenu(false); }

// Calibrates the active slot without asking.
void QK543Calibration_Y5CalibMenu() { AutoCalibration_Y5CalibMenu(true); }
