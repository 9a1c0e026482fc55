/*
 * Reads and writes the items of output events: one or all digital outputs, solution settings, the
 * sweep label, window switching, writing a value, and the solution changer.
 * ReadItems_ProtLinesOutput and WriteItems_ProtLinesOutput switch on the event kind. When a value
 * read is out of range, SwitchOff marks the event skipped and reports the line instead of storing
 * the value. Window names go through hooks set by InstallWindowSwitch_ProtLinesOutput. Until hooks
 * are installed, NoSlot returns -1 for every name, so each Switch line is switched off, and
 * NoTarget writes no name.
 */
#include "protocol/ProtLinesOutput.h"

#include "protocol/ProtEncode.h"
#include "protocol/ProtPayload.h"

#include "base/Decode.h"
#include "base/EncodeNext.h"
#include "dialog/MacrosTools.h"
#include "settings/Setup.h"
#include "tree/RunState.h"

#include <algorithm>

namespace {

using K = ProtocolEventKind;

void NoTarget(int32_t, StrVar) {}
int32_t NoSlot(StrRef) { return -1; }
// Module-wide hooks shared by ReadSwitch and the Switch writer. They start as the no-op pair
// above.
WindowSwitchHooks_ProtLinesOutput windowSwitch_{NoTarget, NoSlot};

bool Match(ItemLine_ProtItems& items, const char* keyword) { return Match_ProtItems(items, keyword); }
void Next(ItemLine_ProtItems& items) { Next_ProtItems(items); }

// Running the event could only do something else than the line says.
void SwitchOff(ItemLine_ProtItems& items, const char* message) {
  // The event is marked skipped before the error is reported, so it stays in the protocol but is
  // not run.
  AsEvent_ProtTree(items.event)->skipped = 1;
  WriteError_8(items.protocol, items.event, items.line, StrRef::FromC(message));
}

// Puts quotes around the fixed-size text buffer, read through Field_ProtItems with its size.
void Quoted(std::string& line, const char* text, std::size_t size) {
  line += '"';
  line += Field_ProtItems(text, size);
  line += '"';
}

// --- reading ------------------------------------------------------------------

void ReadSetOneDig(ItemLine_ProtItems& items, DigitalPayload& p) {
  int32_t n = 0;
  // With no DIG- or no readable integer, the payload is left unchanged.
  if (!Match(items, "DIG-") || !Integer_ProtItems(items, n)) return;
  // The channel is stored as uint8_t, so only 0 to 255 are kept.
  if (n < 0 || n > 255) {
    SwitchOff(items, "digital output out of range.");
    return;
  }
  p.DigChannel = static_cast<uint8_t>(n);
  // Any line without HIGH sets the output low.
  p.DigHigh = Match(items, "HIGH") ? 1 : 0;
}

void ReadSolutions(ItemLine_ProtItems& items, SolutionsPayload& p) {
  // Clears the set flag first, so a missing keyword means "leave unset". The value is zeroed
  // before reading, and set is raised only when an integer reads. The step past the keyword is
  // taken either way.
  const auto number = [&](const char* word, int32_t& value, uint8_t& set) {
    set = 0;
    if (!Match(items, word)) return;
    value = 0;
    set = Integer_ProtItems(items, value) ? 1 : 0;
    Next(items);
  };
  number("INT=", p.SolInternal, p.SolSetInternal);
  number("EXT=", p.SolExternal, p.SolSetExternal);
  p.SolSetMarker = 0;
  if (Match(items, "SET=")) {
    p.SolSetMarker = 1;
    Text_ProtItems(items, p.SolMarker, false);
  }
  int32_t n = 0;
  // Amplifiers 1 to 8 are stored from 0, e.g. Ampl=3 stores 2. WriteSolutions adds the 1 back.
  if (Match(items, "AMPL=") && Ranged_ProtItems(items, 1, 8, n)) {
    p.SolAmplifier = static_cast<uint8_t>(n - 1);
  }
}

void ReadSweepLabel(ItemLine_ProtItems& items, SweepLabelPayload& p) {
  // An empty label is what the writer turns back into UNDEFINED. The selected flag is only ever
  // set here, never cleared.
  if (Match(items, "UNDEFINED")) {
    p.LabelText[0] = '\0';
    return;
  }
  if (Match(items, "SELECTED")) p.LabelSelected = 1;
  Text_ProtItems(items, p.LabelText, true);
}

void ReadSwitch(ItemLine_ProtItems& items, SwitchPayload& p) {
  char name[32] = {};
  // Reads a name of at most 31 characters. If it fails, the stored target is unchanged.
  if (!GetString_ProtEncode(items.protocol, items.event, items.position, name, 31, items.capitals, items.line,
                            false)) {
    return;
  }
  const int32_t slot = windowSwitch_.findTarget(StrRef(name));
  // Only slots 0 to 31 are accepted. The -1 from an unknown name or from the no-op hook switches
  // the event off.
  if (slot < 0 || slot > 31) {
    SwitchOff(items, "window not in the switch list.");
    return;
  }
  p.SwitchTarget = static_cast<uint8_t>(slot);
}

void ReadWriteValue(ItemLine_ProtItems& items, WriteValuePayload& p) {
  // Every read starts from "write to note only". FillDefaults_ProtLinesOutput sets a different
  // starting state, which this reset overrides.
  p.WriteAsText = p.WriteLF = 0;
  p.WriteToNote = 1;
  p.WriteToBatch = p.WriteToAudit = p.WriteAlert = 0;
  const auto flag = [&](const char* word, uint8_t& field, uint8_t value) {
    if (!Match(items, word)) return false;
    field = value;
    Next(items);
    return true;
  };
  flag("TEXT", p.WriteAsText, 1);
  // TOBATCH and TOBOTH exclude the separate BATCH, ALERT, NONOTE and AUDIT words.
  if (Match(items, "TOBATCH")) {
    p.WriteToBatch = 1;
    p.WriteToNote = 0;
    Next(items);
  } else if (Match(items, "TOBOTH")) {
    p.WriteToBatch = p.WriteToNote = 1;
    Next(items);
  } else {
    flag("BATCH", p.WriteToBatch, 1);
    flag("ALERT", p.WriteAlert, 1);
    flag("NONOTE", p.WriteToNote, 0);
    flag("AUDIT", p.WriteToAudit, 1);
  }
  flag("LF", p.WriteLF, 1);
  // The item is read only after the title reads. Names are replaced by IDs only for older-format
  // lines where both were read.
  if (Text_ProtItems(items, p.WriteTitle, false) && Text_ProtItems(items, p.WriteItem, true) && items.olderFormat) {
    ReplaceNameByID_MacrosTools(p.WriteItem);
  }
}

void ReadSolChanger(ItemLine_ProtItems& items, SolChangerPayload& p) {
  // OFF stores solution 0, which the writer turns back into "off".
  if (Match(items, "SOLUTION=OFF")) {
    p.ChangerSolution = 0;
    Next(items);
  } else if (Match(items, "SOLUTION=")) {
    int32_t n = 0;
    if (Integer_ProtItems(items, n)) {
      if (n >= 0 && n <= 255) {
        p.ChangerSolution = static_cast<uint8_t>(n);
      } else {
        // Out-of-range entries keep the previous solution and switch the event off.
        SwitchOff(items, "solution changer entry out of range.");
      }
    }
    Next(items);
  }
  p.ChangerSetMarker = 0;
  if (Match(items, "MARKER=")) {
    p.ChangerSetMarker = 1;
    Text_ProtItems(items, p.ChangerMarker, false);
  }
}

// --- writing ------------------------------------------------------------------

void WriteSolutions(const SolutionsPayload& p, std::string& line) {
  // Uses its own comma logic instead of Item. Each item carries a leading space, e.g. ": Int=2,
  // Ext=5".
  line += ":";
  bool first = true;
  const auto item = [&](const std::string& text) {
    if (!first) line += ",";
    first = false;
    line += text;
  };
  if (p.SolSetInternal != 0) item(" Int=" + std::to_string(p.SolInternal));
  if (p.SolSetExternal != 0) item(" Ext=" + std::to_string(p.SolExternal));
  if (p.SolSetMarker != 0) item(" Set=\"" + std::string(Field_ProtItems(p.SolMarker, sizeof p.SolMarker)) + "\"");
  // The amplifier is written only when ShowSol is 2 on a setup with isYmp5N set. Otherwise the
  // reader keeps the stored amplifier.
  if (Settings_Setup.ShowSol == 2 && State_StimBase.isYmp5N) item(" Ampl=" + std::to_string(p.SolAmplifier + 1));
}

void WriteWriteValue(const WriteValuePayload& p, std::string& line, bool fileForm) {
  line += ": ";
  if (p.WriteAsText != 0) line += "Text, ";
  if (p.WriteToBatch != 0) line += "Batch, ";
  if (p.WriteAlert != 0) line += "Alert, ";
  if (p.WriteToNote == 0) line += "NoNote, ";
  if (p.WriteToAudit != 0) line += "Audit, ";
  // LF is always written in file form, and otherwise only when the value also goes to the note.
  if (p.WriteLF != 0 && (fileForm || p.WriteToNote != 0)) line += "LF, ";
  Quoted(line, p.WriteTitle, sizeof p.WriteTitle);
  line += ", ";
  Quoted(line, p.WriteItem, sizeof p.WriteItem);
}

}  // namespace

void InstallWindowSwitch_ProtLinesOutput(const WindowSwitchHooks_ProtLinesOutput& hooks) {
  // Null hooks are replaced by the no-op ones, so the module never calls through a null pointer.
  windowSwitch_.appendTarget = hooks.appendTarget != nullptr ? hooks.appendTarget : NoTarget;
  windowSwitch_.findTarget = hooks.findTarget != nullptr ? hooks.findTarget : NoSlot;
}

bool IsOutputKind_ProtLinesOutput(int32_t kind) {
  switch (kind < EventKinds_ProtTree ? static_cast<K>(kind) : K::Invalid) {
    case K::SetOneDig:
    case K::SetAllDig:
    case K::Solutions:
    case K::SweepLabel:
    case K::Switch:
    case K::WriteValue:
    case K::SolChanger:
      return true;
    default:
      return false;
  }
}

bool ReadItems_ProtLinesOutput(ItemLine_ProtItems& items) {
  ProtocolEventRecord& event = *AsEvent_ProtTree(items.event);
  switch (KindOf_ProtTree(event)) {
    case K::SetOneDig:
      ReadSetOneDig(items, As_ProtPayload<DigitalPayload>(event));
      break;
    case K::SetAllDig: {
      // SetAllDig reads a 16-bit set. If the set cannot be read, all outputs are cleared (word 0).
      CheckSetWidth_ProtItems(items, 16);
      uint16_t word = 0;
      As_ProtPayload<DigitalPayload>(event).DigWord =
          Set16_EncodeNext(items.asRead, items.position, word) ? word : 0;
      break;
    }
    case K::Solutions:
      ReadSolutions(items, As_ProtPayload<SolutionsPayload>(event));
      break;
    case K::SweepLabel:
      ReadSweepLabel(items, As_ProtPayload<SweepLabelPayload>(event));
      break;
    case K::Switch:
      ReadSwitch(items, As_ProtPayload<SwitchPayload>(event));
      break;
    case K::WriteValue:
      ReadWriteValue(items, As_ProtPayload<WriteValuePayload>(event));
      break;
    case K::SolChanger:
      ReadSolChanger(items, As_ProtPayload<SolChangerPayload>(event));
      break;
    default:
      break;
  }
  return true;
}

void WriteItems_ProtLinesOutput(ProtocolEventRecord& event, std::string& line, bool fileForm) {
  switch (KindOf_ProtTree(event)) {
    case K::SetOneDig: {
      const DigitalPayload& p = As_ProtPayload<DigitalPayload>(event);
      line += ": Dig-" + std::to_string(p.DigChannel) + (p.DigHigh != 0 ? " high" : " low");
      break;
    }
    case K::SetAllDig: {
      // Digits written equal the highest output bit plus one, kept within 1 to 16. For example,
      // maxDigOutBit 7 gives 8 digits.
      const int32_t bits = std::clamp(State_StimBase.maxDigOutBit + 1, 1, 16);
      char digits[40] = {};
      Set16_Decode(As_ProtPayload<DigitalPayload>(event).DigWord, digits, bits, bits);
      line += ": ";
      line += StrRef(digits).view();
      break;
    }
    case K::Solutions:
      WriteSolutions(As_ProtPayload<SolutionsPayload>(event), line);
      break;
    case K::SweepLabel: {
      const SweepLabelPayload& p = As_ProtPayload<SweepLabelPayload>(event);
      if (p.LabelText[0] == '\0') {
        line += ": UNDEFINED";
        break;
      }
      line += ":";
      if (p.LabelSelected != 0) line += " selected";
      line += ' ';
      Quoted(line, p.LabelText, sizeof p.LabelText);
      break;
    }
    case K::Switch: {
      char name[64] = {};
      // The hook writes the window name for the stored slot into a 64-character buffer.
      windowSwitch_.appendTarget(As_ProtPayload<SwitchPayload>(event).SwitchTarget, StrVar(name));
      // The file form quotes the name for ReadSwitch. The other form reads as " to name".
      line += fileForm ? ": \"" : " to ";
      line += StrRef(name).view();
      if (fileForm) line += '"';
      break;
    }
    case K::WriteValue:
      WriteWriteValue(As_ProtPayload<WriteValuePayload>(event), line, fileForm);
      break;
    case K::SolChanger: {
      const SolChangerPayload& p = As_ProtPayload<SolChangerPayload>(event);
      line += ": Solution=";
      line += p.ChangerSolution == 0 ? std::string("off") : std::to_string(p.ChangerSolution);
      if (p.ChangerSetMarker != 0) {
        line += ", Marker=";
        Quoted(line, p.ChangerMarker, sizeof p.ChangerMarker);
      }
      break;
    }
    default:
      break;
  }
}

void FillDefaults_ProtLinesOutput(ProtocolEventRecord& event) {
  // Only WriteValue has defaults here: text, line feed and writing to the note.
  if (KindOf_ProtTree(event) != K::WriteValue) return;
  WriteValuePayload& p = As_ProtPayload<WriteValuePayload>(event);
  p.WriteAsText = p.WriteLF = p.WriteToNote = 1;
}
