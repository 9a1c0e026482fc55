/*
 * Reads and writes the items of the Wait, TraceBuffer, Chain, Replay, Launch and Export events.
 * ReadItems and WriteItems select a per-kind reader or writer from the event's kind. Readers test
 * optional keywords once each, in a fixed order, and writers produce them in the same order.
 * Reading a Wait event adds the event's delay to the wait time and then clears the delay, so that
 * time is kept only in the payload. No line is refused, and the writer ignores the file-form flag.
 */
#include "protocol/ProtLinesFlow.h"

#include "protocol/ProtDecode.h"
#include "protocol/ProtEncode.h"
#include "protocol/ProtPayload.h"

#include "dialog/MacrosTools.h"

namespace {

using K = ProtocolEventKind;

bool Match(ItemLine_ProtItems& items, const char* keyword) { return Match_ProtItems(items, keyword); }
void Next(ItemLine_ProtItems& items) { Next_ProtItems(items); }

// The text is written between quotes as it is, with no change to quotes inside it.
void Quoted(std::string& line, const char* text, std::size_t size) {
  line += '"';
  line += Field_ProtItems(text, size);
  line += '"';
}

bool StartsNumber(char c) { return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'; }

// --- reading ------------------------------------------------------------------

void ReadWait(ItemLine_ProtItems& items, ProtocolEventRecord& event) {
  WaitPayload& p = As_ProtPayload<WaitPayload>(event);
  if (Match(items, "ICON")) {
    p.WaitMode = 2;
  } else if (Match(items, "ANYKEY")) {
    p.WaitMode = 3;
    p.WaitAnyKey = 1;
    p.WaitKeyCode = p.WaitKeyChar = 0;
  } else if (Match(items, "KEY")) {
    p.WaitMode = 3;
    p.WaitAnyKey = 0;
    SkipDeliminators_6(items.position, items.asRead);
    // When skipping the delimiters has stepped past an opening quote, the position moves back one,
    // so the key decoder starts at the quote.
    if (items.position > 0 && CharAt_ProtEncode(items.asRead, items.position - 1) == '"') --items.position;
    EventCode code = 0;
    uint8_t character = 0;
    ModifierSet modifiers = 0;
    bool anyCase = false, frontOnly = false, recognised = false;
    DecodeKey_MacrosTools(items.asRead, items.position, code, character, modifiers, anyCase, frontOnly, recognised);
    p.WaitKeyCode = code;
    p.WaitKeyChar = character;
  } else if (Match(items, "ALERT=")) {
    p.WaitMode = 4;
    Text_ProtItems(items, p.WaitText, true);
  } else {
    p.WaitMode = Match(items, "REL") ? 1 : 0;
    // A number standing alone is an absolute time: stepping over "abs"
    // would step over the number itself.
    if (!StartsNumber(SkipSpaces_ProtEncode(items.position, items.asRead))) Next(items);
    if (!Number_ProtItems(items, p.WaitTime)) p.WaitTime = 0.0;
    // For example, a delay of 0.5 and "abs 2" give a WaitTime of 2.5; a delay of 0 or less is not
    // added.
    if (event.delay > 0.0) p.WaitTime += event.delay;
  }
  // The delay is cleared for every wait mode, not only for the timed ones.
  event.delay = 0.0;
}

void ReadTraceBuffer(ItemLine_ProtItems& items, TraceBufferPayload& p) {
  int32_t n = 0;
  if (Match(items, "TRACE-")) {
    // Trace-1 to Trace-32 are stored as sources 0 to 31 and SBuffer-1 to SBuffer-4 as 32 to 35.
    // For example, SBuffer-2 becomes 33, which the writer turns back into SBuffer-(33-31).
    if (Ranged_ProtItems(items, 1, 32, n)) p.TBufSource = static_cast<uint8_t>(n - 1);
    Next(items);
  } else if (Match(items, "SBUFFER-")) {
    if (Ranged_ProtItems(items, 1, 4, n)) p.TBufSource = static_cast<uint8_t>(n + 31);
    Next(items);
  }
  const struct {
    const char* word;
    const char* joint;
    uint8_t operation;
  } operations[] = {{"ADD", "TO", 1}, {"SUBTRACT", "FROM", 2}, {"ACCUMULATE", "IN", 3}, {"DEACCUMULATE", "FROM", 4}};
  for (const auto& o : operations) {
    if (Match(items, o.word)) {
      p.TBufOperation = o.operation;
      // The joining word ("to", "from", "in") may be absent.
      Match(items, o.joint);
      Next(items);
      break;
    }
  }
  if (Match(items, "BUFFER-")) {
    if (Ranged_ProtItems(items, 1, 4, n)) p.TBufTarget = static_cast<uint8_t>(n - 1);
    Next(items);
  }
  if (Match(items, "CLEAR")) {
    p.TBufClear = 1;
    Next(items);
  }
  // The factor is reset on every read, so without a scale item it is 1.
  p.TBufFactor = 1.0;
  bool scale = true;
  if (Match(items, "SCALE(B)=")) {
    p.TBufScaleBuffer = 1;
  } else if (Match(items, "SCALE(T)=") || Match(items, "SCALE=")) {
    p.TBufScaleBuffer = 0;
  } else {
    scale = false;
  }
  if (scale) {
    p.TBufScaleMode = 1;
    if (Number_ProtItems(items, p.TBufFactor)) {
      Next(items);
      // An offset is read only after a factor has been read.
      if (Number_ProtItems(items, p.TBufOffset)) Next(items);
    }
  }
  if (Match(items, "REPLACE-")) {
    // Replace-n is stored as n itself, so 0 means that nothing is replaced.
    if (Ranged_ProtItems(items, 1, 32, n)) p.TBufReplace = static_cast<uint8_t>(n);
    Next(items);
  }
  if (Match(items, "OSCI")) {
    p.TBufUpdateOsci = 1;
    Next(items);
  }
  if (Match(items, "ANALYSIS") || Match(items, "ONLINE")) {
    p.TBufUpdateAnalysis = 1;
    Next(items);
  }
  if (Match(items, "EQUATION=")) {
    // An equation sets scale mode 2 and replaces any scale mode 1 set before, so the factor and
    // offset are then not written.
    p.TBufScaleMode = 2;
    if (Match(items, "UNDEFINED") || !Text_ProtItems(items, p.TBufEquation, true)) p.TBufEquation[0] = '\0';
    Next(items);
  }
}

// ReplayWhich is 0 for Select or 3 for Replay, plus 0 for Last, 1 for Present and 2 for Next. For
// example, "Select Next Sweep" gives a ReplayWhich of 2 and a ReplayLevel of 4.
void ReadReplay(ItemLine_ProtItems& items, ReplayPayload& p) {
  if (Match(items, "REPLAY")) {
    p.ReplayWhich = 3;
  } else {
    // A line with neither word counts as Replay.
    p.ReplayWhich = Match(items, "SELECT") ? 0 : 3;
  }
  if (Match(items, "NEXT")) {
    p.ReplayWhich = static_cast<uint8_t>(p.ReplayWhich + 2);
  } else if (!Match(items, "LAST")) {
    // PRESENT is the default and may be left out.
    Match(items, "PRESENT");
    p.ReplayWhich = static_cast<uint8_t>(p.ReplayWhich + 1);
  }
  const char* levels[] = {"ROOT", "GROUP", "SERIES", "SWEEP", "TRACE"};
  for (uint8_t level = 0; level < 5; ++level) {
    if (Match(items, levels[level])) {
      p.ReplayLevel = static_cast<uint8_t>(level + 1);
      break;
    }
  }
  Next(items);
  // Each flag is rewritten as 0 when its word is absent.
  for (auto [word, field] : {std::pair{"MARKED", &p.ReplayMarked}, {"WIPEOSCI", &p.ReplayWipeOsci},
                             {"WIPEANALYSIS", &p.ReplayWipeAnalysis}}) {
    *field = Match(items, word) ? 1 : 0;
    if (*field != 0) Next(items);
  }
}

// --- writing ------------------------------------------------------------------

void WriteWait(WaitPayload& p, std::string& line) {
  // Times below MinDelay_ProtDecode, and NaN, become 0 in the payload itself.
  if (!(p.WaitTime >= MinDelay_ProtDecode)) p.WaitTime = 0.0;
  switch (p.WaitMode) {
    case 1:
      line += ": rel ";
      DecodeToEngineering_4(p.WaitTime, line, 7, "s");
      break;
    case 2:
      line += ": Icon";
      break;
    case 3:
      if (p.WaitAnyKey != 0) {
        line += ": AnyKey";
      } else {
        line += ": Key = ";
        if (ValidKey_ProtDecode(p.WaitKeyCode)) {
          char name[64] = {};
          AppendKey_MacrosTools(p.WaitKeyCode, p.WaitKeyChar, 0, false, true, true, name);
          line += StrRef(name).view();
        } else {
          line += "none";
        }
      }
      break;
    case 4:
      line += ": Alert= ";
      Quoted(line, p.WaitText, sizeof p.WaitText);
      break;
    default:
      line += ": abs ";
      DecodeToEngineering_4(p.WaitTime, line, 7, "s");
      break;
  }
}

void WriteTraceBuffer(const TraceBufferPayload& p, std::string& line) {
  line += ": ";
  // The source and the operation are written only when there is an operation; the target buffer is
  // always written, counted from 1.
  if (p.TBufOperation >= 1) {
    line += p.TBufSource <= 31 ? "Trace-" + std::to_string(p.TBufSource + 1)
                               : "SBuffer-" + std::to_string(p.TBufSource - 31);
    const char* operations[] = {" add to ", " subtract from ", " accumulate in ", " deaccumulate from "};
    if (p.TBufOperation <= 4) line += operations[p.TBufOperation - 1];
  }
  line += "Buffer-" + std::to_string(p.TBufTarget + 1);
  if (p.TBufClear != 0) line += ", clear";
  if (p.TBufScaleMode == 1) {
    line += p.TBufScaleBuffer != 0 ? ", scale(B)=" : ", scale(T)=";
    DecodeToEngineering_4(p.TBufFactor, line, 8, "");
    line += ',';
    DecodeToEngineering_4(p.TBufOffset, line, 8, "");
  }
  if (p.TBufReplace != 0) line += ", Replace-" + std::to_string(p.TBufReplace);
  if (p.TBufUpdateOsci != 0) line += ", Osci";
  if (p.TBufUpdateAnalysis != 0) line += ", Analysis";
  if (p.TBufScaleMode == 2) {
    line += ", equation=";
    if (p.TBufEquation[0] == '\0') {
      line += "UNDEFINED";
    } else {
      Quoted(line, p.TBufEquation, sizeof p.TBufEquation);
    }
  }
}

void WriteReplay(const ReplayPayload& p, std::string& line) {
  line += ": ";
  // A ReplayLevel of 0 means no replay and is written as "Nothing". ReplayWhich values 0 and 3
  // mean Last, 2 and 5 mean Next, and all others Present.
  if (p.ReplayLevel == 0) {
    line += "Nothing";
  } else {
    line += p.ReplayWhich >= 3 ? "Replay " : "Select ";
    const uint8_t which = p.ReplayWhich;
    line += which == 0 || which == 3 ? "Last " : which == 2 || which == 5 ? "Next " : "Present ";
    const char* levels[] = {"Root", "Group", "Series", "Sweep", "Trace"};
    if (p.ReplayLevel <= 5) line += levels[p.ReplayLevel - 1];
  }
  if (p.ReplayMarked != 0) line += ", Marked";
  if (p.ReplayWipeOsci != 0) line += ", WipeOsci";
  if (p.ReplayWipeAnalysis != 0) line += ", WipeAnalysis";
}

}  // namespace

bool IsFlowKind_ProtLinesFlow(int32_t kind) {
  switch (kind < EventKinds_ProtTree ? static_cast<K>(kind) : K::Invalid) {
    case K::Wait:
    case K::TraceBuffer:
    case K::Chain:
    case K::Replay:
    case K::Launch:
    case K::Export:
      return true;
    default:
      return false;
  }
}

bool ReadItems_ProtLinesFlow(ItemLine_ProtItems& items) {
  ProtocolEventRecord& event = *AsEvent_ProtTree(items.event);
  switch (KindOf_ProtTree(event)) {
    case K::Wait:
      ReadWait(items, event);
      break;
    case K::TraceBuffer:
      ReadTraceBuffer(items, As_ProtPayload<TraceBufferPayload>(event));
      break;
    case K::Chain: {
      ChainPayload& p = As_ProtPayload<ChainPayload>(event);
      // UNDEFINED also clears the return flag. RETURN is tested only when a protocol name has been
      // read.
      if (Match(items, "UNDEFINED")) {
        p.ChainProtocol[0] = '\0';
        p.ChainReturn = 0;
      } else if (Text_ProtItems(items, p.ChainProtocol, false) && Match(items, "RETURN")) {
        p.ChainReturn = 1;
      }
      break;
    }
    case K::Replay:
      ReadReplay(items, As_ProtPayload<ReplayPayload>(event));
      break;
    case K::Launch: {
      LaunchPayload& p = As_ProtPayload<LaunchPayload>(event);
      // Arguments are read only after an application name has been read.
      if (Match(items, "UNDEFINED")) {
        p.LaunchApp[0] = p.LaunchArgs[0] = '\0';
      } else if (Text_ProtItems(items, p.LaunchApp, false)) {
        Text_ProtItems(items, p.LaunchArgs, false);
      }
      break;
    }
    case K::Export: {
      ExportPayload& p = As_ProtPayload<ExportPayload>(event);
      // A target is read only when a file name has been read.
      if (Text_ProtItems(items, p.ExportFile, false)) Text_ProtItems(items, p.ExportTarget, false);
      if (Match(items, "FULL")) {
        p.ExportFull = 1;
        Next(items);
      }
      if (Match(items, "OVERWRITE")) p.ExportOverwrite = 1;
      break;
    }
    default:
      break;
  }
  return true;
}

void WriteItems_ProtLinesFlow(ProtocolEventRecord& event, std::string& line, bool) {
  switch (KindOf_ProtTree(event)) {
    case K::Wait:
      WriteWait(As_ProtPayload<WaitPayload>(event), line);
      break;
    case K::TraceBuffer:
      WriteTraceBuffer(As_ProtPayload<TraceBufferPayload>(event), line);
      break;
    case K::Chain: {
      const ChainPayload& p = As_ProtPayload<ChainPayload>(event);
      if (p.ChainProtocol[0] == '\0') {
        line += ": UNDEFINED";
        break;
      }
      line += ": ";
      Quoted(line, p.ChainProtocol, sizeof p.ChainProtocol);
      if (p.ChainReturn != 0) line += ", return";
      break;
    }
    case K::Replay:
      WriteReplay(As_ProtPayload<ReplayPayload>(event), line);
      break;
    case K::Launch: {
      const LaunchPayload& p = As_ProtPayload<LaunchPayload>(event);
      if (p.LaunchApp[0] == '\0') {
        line += ": UNDEFINED";
        break;
      }
      line += ": ";
      Quoted(line, p.LaunchApp, sizeof p.LaunchApp);
      line += ", ";
      Quoted(line, p.LaunchArgs, sizeof p.LaunchArgs);
      break;
    }
    case K::Export: {
      const ExportPayload& p = As_ProtPayload<ExportPayload>(event);
      line += ": ";
      Quoted(line, p.ExportFile, sizeof p.ExportFile);
      line += ", ";
      Quoted(line, p.ExportTarget, sizeof p.ExportTarget);
      if (p.ExportFull != 0) line += ", full";
      if (p.ExportOverwrite != 0) line += ", overwrite";
      break;
    }
    default:
      break;
  }
}

// Only TraceBuffer events receive a default: a scale factor of 1.
void FillDefaults_ProtLinesFlow(ProtocolEventRecord& event) {
  if (KindOf_ProtTree(event) == K::TraceBuffer) As_ProtPayload<TraceBufferPayload>(event).TBufFactor = 1.0;
}
