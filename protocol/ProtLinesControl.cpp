/*
 * Reads and writes the items of the GOTO, GOTO_MARK, LockIn, Command, Analysis, SetPgf,
 * Photometry, Pagemir, REPEAT and Serial events, and fills the defaults of new events. ReadItems
 * and WriteItems select a per-kind reader or writer from the event's kind. Each reader tests its
 * keywords once, in a fixed order, and each keyword is optional; the writer produces the same
 * items in the same order. Reading and writing of Analysis both depend on the useAssignedPool_
 * hook, which changes how the stored mode numbers are spelt. That hook stays at its default until
 * InstallAssignedPool_ProtLinesControl replaces it.
 */
#include "protocol/ProtLinesControl.h"

#include "protocol/ProtDecode.h"
#include "protocol/ProtEncode.h"
#include "protocol/ProtPayload.h"

#include "base/Decode.h"
#include "base/EncodeNext.h"
#include "dialog/MacrosTools.h"
#include "settings/Setup.h"

#include <cmath>
#include <cstring>

namespace {

using K = ProtocolEventKind;

// The default hook reports that no assigned pool is in use.
bool NoAssignedPool() { return false; }
bool (*useAssignedPool_)() = NoAssignedPool;

bool Match(ItemLine_ProtItems& items, const char* keyword) { return Match_ProtItems(items, keyword); }
void Next(ItemLine_ProtItems& items) { Next_ProtItems(items); }

// An integer that must fit a byte; others are not stored.
bool ByteValue(ItemLine_ProtItems& items, uint8_t& field) {
  // When the value is out of range, the function returns false and the field keeps its previous
  // value.
  int32_t n = 0;
  if (!Ranged_ProtItems(items, 0, 255, n)) return false;
  field = static_cast<uint8_t>(n);
  return true;
}

// --- reading ------------------------------------------------------------------

void ReadText(ItemLine_ProtItems& items, TextPayload& p, bool command) {
  // UNDEFINED empties the text, and the writer writes an empty text back as UNDEFINED. Command
  // texts from older-format files additionally pass through ReplaceNameByID_MacrosTools.
  if (Match(items, "UNDEFINED")) {
    p.text[0] = '\0';
    return;
  }
  Text_ProtItems(items, p.text, true);
  if (command && items.olderFormat) ReplaceNameByID_MacrosTools(p.text);
}

void ReadLockIn(ItemLine_ProtItems& items, LockInPayload& p) {
  // Each range's set flag becomes 1 only when a number follows its keyword; after a keyword
  // without a number the flag is 0.
  const auto range = [&](const char* word, double& value, uint8_t& set) {
    if (!Match(items, word)) return;
    set = Number_ProtItems(items, value) ? 1 : 0;
    Next(items);
  };
  range("CM-RANGE=", p.LockCmRange, p.LockSetCm);
  range("GM-RANGE=", p.LockGmRange, p.LockSetGm);
  range("GS-RANGE=", p.LockGsRange, p.LockSetGs);
  // LockWrite is 1 for WriteON, 2 for WriteOFF and 0 when neither appears.
  p.LockWrite = Match(items, "WRITEON") ? 1 : Match(items, "WRITEOFF") ? 2 : 0;
}

void ReadAnalysis(ItemLine_ProtItems& items, ProtocolEventRecord& event) {
  AnalysisPayload& p = As_ProtPayload<AnalysisPayload>(event);
  // These are reset first, so a line without these items reads as Keep (mode 0) with no wipe.
  p.AnaMethod[0] = '\0';
  p.AnaMode = 0;
  p.AnaWipe = 0;
  const bool assigned = useAssignedPool_();
  struct Word {
    const char* word;
    uint8_t mode;
  };
  // Mode numbers: Keep 0, Undefined 1, Specified 2, Auto 3. With the pool in use, Assigned is 4
  // and Off is 5; without it, Off is 4. WriteAnalysis maps 4 and 5 back according to the same
  // hook.
  const Word common[] = {{"KEEP", 0}, {"UNDEFINED", 1}, {"SPECIFIED", 2}, {"AUTO", 3}};
  const Word withPool[] = {{"OFF", 5}, {"ASSIGNED", 4}};
  const Word withoutPool[] = {{"OFF", 4}};
  bool matched = false;
  for (const Word& w : common) {
    if (!matched && Match(items, w.word)) matched = true, p.AnaMode = w.mode;
  }
  if (assigned) {
    for (const Word& w : withPool) {
      if (!matched && Match(items, w.word)) matched = true, p.AnaMode = w.mode;
    }
  } else if (!matched && Match(items, withoutPool[0].word)) {
    matched = true;
    p.AnaMode = withoutPool[0].mode;
  }
  if (matched) {
    Next(items);
  } else if (CharAt_ProtEncode(items.asRead, items.position) == '"') {
    Text_ProtItems(items, p.AnaMethod, false);
    if (p.AnaMethod[0] != '\0') p.AnaMode = 1;
  }
  if (Match(items, "WIPE-")) {
    int32_t n = 0;
    // Wipe-n is stored as n+1, so 1 can mean Wipe All and 0 no wipe. For example, Wipe-3 is stored
    // as 4, and the writer prints 4-1 = 3.
    if (Ranged_ProtItems(items, 0, 254, n)) p.AnaWipe = static_cast<uint8_t>(n + 1);
    Next(items);
  } else if (Match(items, "WIPE") && Match(items, "ALL")) {
    p.AnaWipe = 1;
    Next(items);
  }
  // Both sets of graph positions, each checked for its width where it stands.
  const auto graphs = [&](bool shown) {
    // A copy of the line is advanced to the second set so that this set's width can also be
    // checked. The real position is moved forward only by EncodeSetWindPosEvent_12.
    ItemLine_ProtItems second = items;
    Next(second);
    CheckSetWidth_ProtItems(items, 16);
    CheckSetWidth_ProtItems(second, 16);
    EncodeSetWindPosEvent_12(event, items.position, items.asRead, shown);
  };
  if (Match(items, "GRAPH(Y)=")) {
    graphs(true);
  } else if (Match(items, "GRAPH(N)=")) {
    graphs(false);
  }
}

// Returns false for a parameter outside 1 to 10, an unknown operation, a register outside 1 to 32
// or a missing number. For example, "PgfParam-2 MUL Value-3" gives PgfParam 1, PgfOperation 3+5 =
// 8 and PgfValueIndex 2.
bool ReadSetPgf(ItemLine_ProtItems& items, SetPgfPayload& p) {
  int32_t n = 0;
  if (Match(items, "PGFPARAM-")) {
    if (!Ranged_ProtItems(items, 1, 10, n)) return false;
    p.PgfParam = static_cast<uint8_t>(n - 1);
    // The index in this table is the stored operation. WriteSetPgf uses the same order, taking the
    // operation modulo 5.
    const char* operations[] = {"=", "INC", "DEC", "MUL", "DIV"};
    bool found = false;
    for (uint8_t k = 0; k < 5 && !found; ++k) {
      if (Match(items, operations[k])) found = true, p.PgfOperation = k;
    }
    if (!found) return false;
    if (Match(items, "VALUE-")) {
      if (!Ranged_ProtItems(items, 1, 32, n)) return false;
      p.PgfOperation = static_cast<uint8_t>(p.PgfOperation + 5);
      p.PgfValueIndex = static_cast<uint8_t>(n - 1);
      return true;
    }
    return Number_ProtItems(items, p.PgfValue);
  }
  // The older form: pairs of a parameter number and a value; this event
  // takes the first.
  int32_t pairs = 0;
  // Reads pairs until an item is not a parameter from 1 to 10 or is not a number. With no pair
  // read, the line is refused.
  for (;;) {
    double value = 0;
    if (!Ranged_ProtItems(items, 1, 10, n)) break;
    Next(items);
    if (!Number_ProtItems(items, value)) break;
    Next(items);
    if (pairs++ == 0) {
      p.PgfParam = static_cast<uint8_t>(n - 1);
      p.PgfValue = value;
      p.PgfOperation = 0;
      p.PgfValueIndex = 0;
    }
  }
  if (pairs > 1) WriteError_8(items.protocol, items.event, items.line, "only the first parameter is kept.");
  return pairs > 0;
}

void ReadPhotometry(ItemLine_ProtItems& items, PhotometryPayload& p) {
  // Each flag is set to 1 only when its keyword appears. A New flag is set to 0 when its keyword
  // has no value after it, and flags for absent keywords keep what they held.
  if (Match(items, "SETREST")) {
    p.PhotoGoToRest = 1;
    Next(items);
  }
  if (Match(items, "REST=")) {
    p.PhotoNewRest = Number_ProtItems(items, p.PhotoRest) ? 1 : 0;
    Next(items);
  }
  if (Match(items, "WAVEL=")) {
    p.PhotoNewWavelength = Number_ProtItems(items, p.PhotoWavelength) ? 1 : 0;
    Next(items);
  }
  if (Match(items, "SPEED=")) {
    p.PhotoNewSpeed = Integer_ProtItems(items, p.PhotoSpeed) ? 1 : 0;
    Next(items);
  }
  if (Match(items, "CLOSE")) {
    p.PhotoClose = 1;
  } else if (Match(items, "OPEN")) {
    p.PhotoOpen = 1;
  }
}

// FORMAT is read only for actions 1 and 4, FPS only for action 6 and FILE for actions 1, 4 and 6;
// WritePagemir applies the same conditions. The Set flags become 1 as soon as the keyword is seen,
// even when its value cannot be read.
void ReadPagemir(ItemLine_ProtItems& items, PagemirPayload& p) {
  if (Match(items, "EXPOSURE=")) {
    p.PagmSetExposure = 1;
    Number_ProtItems(items, p.PagmExposure);
    Next(items);
  }
  if (Match(items, "BIN=")) {
    p.PagmSetBinning = 1;
    ByteValue(items, p.PagmBinning);
    Next(items);
  }
  if (Match(items, "ACTION=")) {
    ByteValue(items, p.PagmAction);
    Next(items);
  }
  const uint8_t action = p.PagmAction;
  if ((action == 1 || action == 4) && Match(items, "FORMAT=")) {
    p.PagmSetFormat = 1;
    ByteValue(items, p.PagmFormat);
    Next(items);
  }
  if (action == 6 && Match(items, "FPS=")) {
    p.PagmSetFps = 1;
    Number_ProtItems(items, p.PagmFps);
    Next(items);
  }
  if ((action == 1 || action == 4 || action == 6) && Match(items, "FILE=")) Text_ProtItems(items, p.PagmFile, true);
}

void ReadRepeat(ItemLine_ProtItems& items, RepeatPayload& p) {
  // The OWNER form resets the count, duration, increment and counter to their plain values: one
  // repetition and zero times.
  if (Match(items, "OWNER=")) {
    Text_ProtItems(items, p.RepOwner, false);
    p.RepMode = 0;
    p.RepCount = 1;
    p.RepDuration = p.RepIncrement = p.RepStartTime = 0.0;
    p.RepCounter = 0;
    return;
  }
  p.RepOwner[0] = '\0';
  if (Match(items, "INF")) {
    p.RepMode = 1;
  } else if (Match(items, "SWEEPS")) {
    p.RepMode = 2;
  } else {
    // Mode 0 repeats RepCount times, mode 1 without end (INF) and mode 2 by sweeps. The 'x' after
    // the count is looked up in the capitals copy.
    p.RepMode = 0;
    Integer_ProtItems(items, p.RepCount);
    Next(items);
    if (CharAt_ProtEncode(items.capitals, items.position) == 'X') ++items.position;
  }
  Next(items);
  // Without a duration the increment is not read and keeps its previous value.
  if (!Number_ProtItems(items, p.RepDuration)) return;
  Next(items);
  if (Match(items, "INC.")) Number_ProtItems(items, p.RepIncrement);
}

// --- writing ------------------------------------------------------------------

std::string_view Field(const char* text, std::size_t size) { return Field_ProtItems(text, size); }

void WriteText(const TextPayload& p, std::string& line) {
  if (p.text[0] == '\0') {
    line += ": UNDEFINED";
    return;
  }
  line += ": \"";
  line += Field(p.text, sizeof p.text);
  line += '"';
}

void WriteLockIn(const LockInPayload& p, std::string& line) {
  line += ": ";
  const auto range = [&](const char* word, double value, uint8_t set) {
    if (set == 0) return;
    line += word;
    DecodeToEngineering_4(value, line, 8, "");
    line += ", ";
  };
  range("CM-range=", p.LockCmRange, p.LockSetCm);
  range("GM-range=", p.LockGmRange, p.LockSetGm);
  range("GS-range=", p.LockGsRange, p.LockSetGs);
  if (p.LockWrite == 1) line += "WriteON";
  if (p.LockWrite == 2) line += "WriteOFF";
  StripComma_5(line);
}

// Mode 1 is written as a quoted method name, or as UNDEFINED when the name is empty. The spelling
// of modes 4 and 5 depends on the assigned-pool hook, and unknown modes are written as Keep.
void WriteAnalysis(const AnalysisPayload& p, std::string& line, bool fileForm) {
  line += ": ";
  const bool assigned = useAssignedPool_();
  switch (p.AnaMode) {
    case 1:
      if (p.AnaMethod[0] == '\0') {
        line += "UNDEFINED";
      } else {
        line += '"';
        line += Field(p.AnaMethod, sizeof p.AnaMethod);
        line += '"';
      }
      break;
    case 2:
      line += "Specified";
      break;
    case 3:
      line += "Auto";
      break;
    case 4:
      line += assigned ? "Assigned" : "Off";
      break;
    case 5:
      line += assigned ? "Off" : "Keep";
      break;
    default:
      line += "Keep";
      break;
  }
  if (p.AnaWipe == 1) line += ", Wipe All";
  if (p.AnaWipe > 1) line += ", Wipe-" + std::to_string(p.AnaWipe - 1);
  // The file form always writes both graph sets, with Graph(N) when they are not shown. The
  // display form writes them only when they are shown.
  if (p.AnaSetGraph == 0 && !fileForm) return;
  line += p.AnaSetGraph != 0 ? ", Graph(Y)=" : ", Graph(N)=";
  char sets[40] = {};
  Set16_Decode(p.AnaGraphPos1, sets, 16, 16);
  line += StrRef(sets).view();
  line += ',';
  sets[0] = '\0';
  Set16_Decode(p.AnaGraphPos2, sets, 16, 16);
  line += StrRef(sets).view();
}

void WriteSetPgf(const SetPgfPayload& p, std::string& line, bool fileForm) {
  line += ": PgfParam-" + std::to_string(p.PgfParam + 1);
  const char* operations[] = {" = ", " INC ", " DEC ", " MUL ", " DIV "};
  line += p.PgfOperation <= 9 ? operations[p.PgfOperation % 5] : " ??? ";
  if (p.PgfOperation > 4) {
    if (fileForm) {
      line += "Value-" + std::to_string(p.PgfValueIndex + 1);
    } else if (p.PgfValueIndex < 32) {
      line += Field(Settings_Setup.ValueName[p.PgfValueIndex], sizeof Settings_Setup.ValueName[0]);
    }
  } else {
    DecodeToEngineering_4(p.PgfValue, line, 8, "");
  }
}

// When both Close and Open are set, only Close is written. StripComma_5 is applied only when
// neither is written.
void WritePhotometry(const PhotometryPayload& p, std::string& line) {
  line += ":";
  if (p.PhotoGoToRest != 0) line += " SetRest, ";
  if (p.PhotoNewRest != 0) {
    line += " Rest= ";
    DecodeToEngineering_4(p.PhotoRest, line, 8, "");
    line += ", ";
  }
  if (p.PhotoNewWavelength != 0) {
    line += "Wavel= ";
    DecodeToEngineering_4(p.PhotoWavelength, line, 8, "");
    line += ", ";
  }
  if (p.PhotoNewSpeed != 0) line += "Speed= " + std::to_string(p.PhotoSpeed) + ", ";
  if (p.PhotoClose != 0) {
    line += "Close";
  } else if (p.PhotoOpen != 0) {
    line += "Open";
  } else {
    StripComma_5(line);
  }
}

void WritePagemir(const PagemirPayload& p, std::string& line) {
  line += ":";
  if (p.PagmSetExposure != 0) {
    line += " Exposure= ";
    DecodeToEngineering_4(p.PagmExposure, line, 8, "");
    line += ", ";
  }
  if (p.PagmSetBinning != 0) line += " Bin= " + std::to_string(p.PagmBinning) + ", ";
  const uint8_t action = p.PagmAction;
  // With action 0 nothing is written after exposure and binning.
  if (action == 0) return;
  line += " Action= " + std::to_string(action) + ", ";
  if ((action == 1 || action == 4) && p.PagmSetFormat != 0) line += " Format= " + std::to_string(p.PagmFormat) + ", ";
  if (action == 6 && p.PagmSetFps != 0) {
    line += " FPS= ";
    DecodeToEngineering_4(p.PagmFps, line, 8, "");
    line += ", ";
  }
  if (action == 1 || action == 4 || action == 6) {
    line += "File=\"";
    line += Field(p.PagmFile, sizeof p.PagmFile);
    line += '"';
  }
}

// Times below MinDelay_ProtDecode are set to 0 in the payload itself, not only in the line.
void WriteRepeat(RepeatPayload& p, std::string& line) {
  if (p.RepOwner[0] != '\0') {
    line += ": Owner=";
    line += Field(p.RepOwner, sizeof p.RepOwner);
    return;
  }
  if (p.RepMode == 2) {
    line += ": sweeps";
  } else if (p.RepMode == 1) {
    line += ": inf";
  } else {
    line += ": " + std::to_string(p.RepCount) + " x";
  }
  // The test is written in this negated form so that NaN also fails it and is replaced by 0.
  if (!(p.RepDuration >= MinDelay_ProtDecode)) p.RepDuration = 0.0;
  DecodeToEngineering_4(p.RepDuration, line, 7, "s");
  // The magnitude is compared, so a negative increment is kept.
  if (!(std::fabs(p.RepIncrement) >= MinDelay_ProtDecode)) p.RepIncrement = 0.0;
  if (p.RepIncrement != 0.0) {
    line += ", inc.";
    DecodeToEngineering_4(p.RepIncrement, line, 7, "s");
  }
}

}  // namespace

void InstallAssignedPool_ProtLinesControl(bool (*useAssignedPool)()) {
  // A null pointer brings back the default hook.
  useAssignedPool_ = useAssignedPool != nullptr ? useAssignedPool : NoAssignedPool;
}

bool IsControlKind_ProtLinesControl(int32_t kind) {
  // Kinds at or beyond EventKinds_ProtTree are mapped to Invalid before the cast to the enum.
  switch (kind < EventKinds_ProtTree ? static_cast<K>(kind) : K::Invalid) {
    case K::Goto:
    case K::GotoMark:
    case K::LockIn:
    case K::Command:
    case K::Analysis:
    case K::SetPgf:
    case K::Photometry:
    case K::Pagemir:
    case K::Repeat:
    case K::Serial:
      return true;
    default:
      return false;
  }
}

// When the first set is read, it sets AnaSetGraph from flag. When either set cannot be read, that
// set becomes 0 and the graphs are not shown. Skip_7 moves past each set.
void EncodeSetWindPosEvent_12(ProtocolEventRecord& event, int32_t& position, StrRef text, bool flag) {
  AnalysisPayload& p = As_ProtPayload<AnalysisPayload>(event);
  if (Set16_EncodeNext(text, position, p.AnaGraphPos1)) {
    p.AnaSetGraph = flag ? 1 : 0;
  } else {
    p.AnaSetGraph = 0;
    p.AnaGraphPos1 = 0;
  }
  Skip_7(position, text);
  if (!Set16_EncodeNext(text, position, p.AnaGraphPos2)) {
    p.AnaSetGraph = 0;
    p.AnaGraphPos2 = 0;
  }
  Skip_7(position, text);
}

// Only SetPgf can refuse a line. Every other kind, including kinds not listed here, returns true.
bool ReadItems_ProtLinesControl(ItemLine_ProtItems& items) {
  ProtocolEventRecord& event = *AsEvent_ProtTree(items.event);
  switch (KindOf_ProtTree(event)) {
    case K::Goto:
    case K::GotoMark:
    case K::Serial:
      ReadText(items, As_ProtPayload<TextPayload>(event), false);
      return true;
    case K::Command:
      ReadText(items, As_ProtPayload<TextPayload>(event), true);
      return true;
    case K::LockIn:
      ReadLockIn(items, As_ProtPayload<LockInPayload>(event));
      return true;
    case K::Analysis:
      ReadAnalysis(items, event);
      return true;
    case K::SetPgf:
      return ReadSetPgf(items, As_ProtPayload<SetPgfPayload>(event));
    case K::Photometry:
      ReadPhotometry(items, As_ProtPayload<PhotometryPayload>(event));
      return true;
    case K::Pagemir:
      ReadPagemir(items, As_ProtPayload<PagemirPayload>(event));
      return true;
    case K::Repeat:
      ReadRepeat(items, As_ProtPayload<RepeatPayload>(event));
      return true;
    default:
      return true;
  }
}

void WriteItems_ProtLinesControl(ProtocolEventRecord& event, std::string& line, bool fileForm) {
  switch (KindOf_ProtTree(event)) {
    case K::Goto:
    case K::GotoMark:
    case K::Command:
    case K::Serial:
      WriteText(As_ProtPayload<TextPayload>(event), line);
      break;
    case K::LockIn:
      WriteLockIn(As_ProtPayload<LockInPayload>(event), line);
      break;
    case K::Analysis:
      WriteAnalysis(As_ProtPayload<AnalysisPayload>(event), line, fileForm);
      break;
    case K::SetPgf:
      WriteSetPgf(As_ProtPayload<SetPgfPayload>(event), line, fileForm);
      break;
    case K::Photometry:
      WritePhotometry(As_ProtPayload<PhotometryPayload>(event), line);
      break;
    case K::Pagemir:
      WritePagemir(As_ProtPayload<PagemirPayload>(event), line);
      break;
    case K::Repeat:
      WriteRepeat(As_ProtPayload<RepeatPayload>(event), line);
      break;
    default:
      break;
  }
}

// Only LockIn, Pagemir and REPEAT events receive defaults; the values are set as given, and no
// other field is touched.
void FillDefaults_ProtLinesControl(ProtocolEventRecord& event) {
  switch (KindOf_ProtTree(event)) {
    case K::LockIn: {
      LockInPayload& p = As_ProtPayload<LockInPayload>(event);
      p.LockCmRange = 4e-11;
      p.LockGmRange = 1.000000000000001e-09;
      p.LockGsRange = 1e-05;
      break;
    }
    case K::Pagemir:
      As_ProtPayload<PagemirPayload>(event).PagmExposure = 0.01;
      As_ProtPayload<PagemirPayload>(event).PagmFps = 5.0;
      break;
    case K::Repeat:
      As_ProtPayload<RepeatPayload>(event).RepCount = 1;
      break;
    default:
      break;
  }
}
