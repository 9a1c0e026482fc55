// The result slots and files: the limits file loaded before a run, one
// report per board and selector position written after it, and printing
// them.
#include "y5test/Y5CalibMenu.h"

#include "base/Decode.h"
#include "base/IOBase.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "shell/Alert.h"
#include "shell/FileSelect.h"
#include "y5/Y5Panel.h"
#include "y5/Y5Scale.h"
#include "y5/Y5ScaleFiles.h"
#include "y5/Y5Types.h"
#include "y5test/Y5Protocol.h"
#include "y5test/Y5TestUt.h"
#include "y5test/Y5Tester.h"

#include <cstring>

namespace {

// The decimal text of n, as used in report names and messages.
std::string Decimal(int32_t n) {
  char text[16] = {};
  Integer_Decode(n, text, 0);
  return text;
}

// A view of text; it must not outlive the string it was made from.
StrRef AsRef(const std::string& text) { return StrRef(std::string_view(text)); }

// Replaces the report folder with the folder part of fileName.
void SetFolderFrom(const char* fileName) {
  char folder[256] = {};
  ExtractPath_IOBase(StrRef::FromC(fileName), folder);
  Assign_Strings(ReportFolder_Y5CalibMenu, StrRef::FromC(folder));
}

// The three result records of one board and selector position; null until PointAtActive fills
// them.
struct ResultSlot {
  Y5MuxResults* mux = nullptr;
  Y5MainResults* main = nullptr;
  Y5HFResults* hf = nullptr;
};

bool PointAtActive(ResultSlot& s) {
  return SetResultsPointers_Y5TestUt(State_Y5Types.ActiveBoard, State_Y5Types.SelectorPosition, s.mux, s.main, s.hf);
}

// False when there is no main record, so callers may test a slot that could not be pointed.
bool LimitsRead(const ResultSlot& s) { return s.main != nullptr && s.main->limitsRead; }

void ReadLimits(ResultSlot& s) {
  if (RangesName_Y5CalibMenu[0] == 0) MakeRangesName_Y5Tester("Selftest_", RangesName_Y5CalibMenu);
  // The file dialog appears only when reading fails and the slot holds no limits from an earlier
  // read. A chosen file becomes the new limits name even if loading it then fails.
  if (!ReadProtocol_Y5Protocol(StrRef::FromC(RangesName_Y5CalibMenu), *s.mux, *s.main, *s.hf) && !LimitsRead(s)) {
    char name[256] = {};
    ExtractNameFromPath_IOBase(StrRef::FromC(RangesName_Y5CalibMenu), name);
    const std::string prompt = std::string("File to load: \"") + name + "\"";
    char chosen[256] = {};
    Assign_Strings(chosen, StrRef::FromC(RangesName_Y5CalibMenu));
    if (Select_FileSelect(chosen, "*.YMP", kOpen_FileSelect, AsRef(prompt))) {
      Assign_Strings(RangesName_Y5CalibMenu, StrRef::FromC(chosen));
      if (!ReadProtocol_Y5Protocol(StrRef::FromC(RangesName_Y5CalibMenu), *s.mux, *s.main, *s.hf))
        OK_Alert("Error while loading range file!");
    }
  }
  // The first limits file read also sets the report folder when none is set yet.
  if (ReportFolder_Y5CalibMenu[0] == 0) SetFolderFrom(RangesName_Y5CalibMenu);
}

// The report folder when nothing named one yet: the scale file's.
std::string Folder() {
  if (ReportFolder_Y5CalibMenu[0] == 0 && ScaleFileLoaded_Y5Init) SetFolderFrom(ScaleFileName_Y5Init);
  return ReportFolder_Y5CalibMenu;
}

// The report of the active position and, with all, of every following
// one; FALSE when a report could not be written.
bool WriteOne(std::string name, bool all) {
  // With all and selectors, the loop runs from the current position up to MaxSelectors_Y5Base;
  // otherwise it runs once. Example: MaxSelectors 4, start 1 writes positions 1, 2, 3 and 4.
  const int32_t last = all && MaxSelectors_Y5Base > 0 ? MaxSelectors_Y5Base : State_Y5Types.SelectorPosition;
  for (;;) {
    // In an all-run each position gets its generated name, and the name passed in is ignored.
    if (all) name = ProtocolName_Y5CalibMenu(State_Y5Types.ActiveBoard, State_Y5Types.SelectorPosition);
    ResultSlot s;
    // A position without records ends the loop as a success.
    if (!PointAtActive(s)) return true;
    // An untested position gets a highlighted notebook line instead of a report; only a single
    // write also shows an alert.
    if (s.main->tested) {
      if (!WriteProtocol_Y5Protocol(AsRef(name), *s.mux, *s.main, *s.hf, false, true, false, false, false, 0)) return false;
    } else {
      std::string m = std::string("Amplifier ") + Title_Y5Base;
      if (IsYmp5N_Y5Base) m += "-" + Decimal(State_Y5Types.ActiveBoard + 1);
      if (MaxSelectors_Y5Base > 0) m += "_" + Decimal(State_Y5Types.SelectorPosition);
      m += " was not tested.";
      Beep_Alert();
      SetHighlight_TermIO(true);
      WriteLine_TermIO(AsRef(m));
      SetHighlight_TermIO(false);
      if (!all) OK_Alert(AsRef(m));
    }
    if (State_Y5Types.SelectorPosition >= last) return true;
    SetSelector_Y5Panel(State_Y5Types.SelectorPosition + 1);
  }
}

// Switches only what differs, and the selector only when there are selectors.
void RestoreSlot(int32_t board, int32_t position) {
  if (State_Y5Types.ActiveBoard != board) SetY5Board_Y5Panel(board);
  if (MaxSelectors_Y5Base > 0 && State_Y5Types.SelectorPosition != position) SetSelector_Y5Panel(position);
}

}  // namespace

// Board numbers start at 0, so in the name they are shown as board + 1. Example: rack with
// selectors, board 1, position 2 gives the folder + "Selftest-2_2.txt".
std::string ProtocolName_Y5CalibMenu(int32_t board, int32_t position) {
  std::string name = Folder() + "Selftest";
  if (IsYmp5N_Y5Base) name += "-" + Decimal(board + 1);
  if (MaxSelectors_Y5Base > 0) name += "_" + Decimal(position);
  return name + ".txt";
}

bool SetResultsAndReadProtocol_Y5CalibMenu() {
  ResultSlot s;
  if (!PointAtActive(s)) return false;
  FillInfo_Y5Protocol(*s.main);
  // Limits are loaded only once per slot; later runs reuse them.
  if (!LimitsRead(s)) {
    ReadLimits(s);
    if (!LimitsRead(s)) return false;
  }
  CopyProtocols_Y5TestUt(*s.mux, *s.main, *s.hf);
  return true;
}

bool WriteSomeProtocolFiles_Y5CalibMenu(bool all) {
  // The slot is saved here and restored at the end, even after a cancelled dialog or a failed
  // write.
  const int32_t board = State_Y5Types.ActiveBoard;
  const int32_t position = State_Y5Types.SelectorPosition;
  char chosen[256] = {};
  bool ok = true;
  if (all) {
    SetY5Board_Y5Panel(0);
    if (MaxSelectors_Y5Base > 0) SetSelector_Y5Panel(1);
    Assign_Strings(chosen, AsRef(Folder()));
    if (Select_FileSelect(chosen, "*.TXT", kFolder_FileSelect, "Path for Protocol files to write:")) {
      Assign_Strings(ReportFolder_Y5CalibMenu, StrRef::FromC(chosen));
      for (int32_t b = 0; b < Y5Boards_Y5Base; ++b) {
        if (b > 0) {
          SetY5Board_Y5Panel(b);
          if (MaxSelectors_Y5Base > 0) SetSelector_Y5Panel(1);
        }
        // WriteOne comes first in the expression, so later boards are still written after a
        // failure.
        ok = WriteOne("", true) && ok;
      }
    }
  } else {
    Assign_Strings(chosen, AsRef(ProtocolName_Y5CalibMenu(board, position)));
    if (Select_FileSelect(chosen, "*.TXT", kSave_FileSelect, "Protocol file to write:")) {
      SetFolderFrom(chosen);
      ok = WriteOne(chosen, false);
    }
  }
  RestoreSlot(board, position);
  return ok;
}

void WriteAllProtocolFiles_Y5CalibMenu() {
  bool all = false;
  if (IsYmp5N_Y5Base || MaxSelectors_Y5Base > 0) {
    Beep_Alert();
    // Answer 1 cancels and 3 means all; a single board without selectors is never asked and writes
    // the active slot only.
    const int32_t answer =
        Choice_Alert("Write protocol(s) of all or active amplifier/probe only:", "Cancel", "Active Only", "All", 3);
    if (answer == 1) return;
    all = answer == 3;
  }
  TesterMode_Y5CalibMenu tester;
  WriteSomeProtocolFiles_Y5CalibMenu(all);
}

void PrintProtocolFile_Y5CalibMenu() {
  TesterMode_Y5CalibMenu tester;
  const int32_t position = State_Y5Types.SelectorPosition;
  // Starts at position 1. The user picks only the first file; positions 2 and up are printed under
  // their generated names, and printing stops at the first one that fails.
  if (MaxSelectors_Y5Base > 0) SetSelector_Y5Panel(1);
  char chosen[256] = {};
  Assign_Strings(chosen, AsRef(ProtocolName_Y5CalibMenu(State_Y5Types.ActiveBoard, State_Y5Types.SelectorPosition)));
  ResultSlot s;
  if (Select_FileSelect(chosen, "*.TXT", kOpen_FileSelect, "Protocol file to print:") && PointAtActive(s) &&
      PrintProtocolFile_Y5TestUt(StrRef::FromC(chosen))) {
    for (int32_t p = 2; MaxSelectors_Y5Base > 0 && p <= MaxSelectors_Y5Base; ++p) {
      SetSelector_Y5Panel(p);
      if (!PointAtActive(s)) break;
      const std::string name = ProtocolName_Y5CalibMenu(State_Y5Types.ActiveBoard, p);
      if (!PrintProtocolFile_Y5TestUt(AsRef(name))) break;
    }
  }
  // Puts back the position that was active before printing.
  if (MaxSelectors_Y5Base > 0) SetSelector_Y5Panel(position);
}
