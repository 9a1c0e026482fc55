/*
 * Reads and writes the condition of IF and ELSIF events. To read, the left operand is parsed
 * first: a source keyword and its channel, then a comparison and a number. The same parser runs a
 * second time on the right operand only when the first pass leaves the line unfinished. Both
 * passes fill one ConditionPayload, through an Operand whose references point at the left or the
 * right source and channel fields. To write, the left operand is produced first, then the
 * comparison, then either the constant or the right operand. Several sources are complete tests by
 * themselves, and the writer stops after them.
 */
#include "protocol/ProtLinesCondition.h"

#include "protocol/ProtDecode.h"
#include "protocol/ProtEncode.h"
#include "protocol/ProtPayload.h"

#include "amplifier/AmplParams.h"
#include "base/Strings.h"
#include "dialog/MacrosTools.h"
#include "settings/Setup.h"
#include "tree/TreeHooks.h"

#include <algorithm>
#include <cstring>

namespace {

using K = ProtocolEventKind;

// These numbers are what IfLeftSource and IfRightSource hold in the payload, so the order of the
// names must not change.
enum Source : uint8_t {
  AD = 0, Dig, Param, Analysis, Value, Key, Icon, RepeatCount, SweepCount, LastSweep, Aborted,
  SelectionFailed, BreakDialog, BatchComm, SerialComm, SeriesName, Overflow, True, False
};
constexpr uint8_t kConstant = 5;  // the right source that is IfValue

// Stored in IfOperator. The order must match the comparisons table in
// WriteItems_ProtLinesCondition, which indexes it by this value.
enum Comparison : uint8_t { Greater = 0, Less, AbsGreater, AbsLess, Equal, NotEqual, Mod, Invalid };

// --- writing ------------------------------------------------------------------

std::string_view Field(const char* text, std::size_t size) { return Field_ProtItems(text, size); }

// The text in double quotes, its own double quotes turned into single ones.
void SingleQuoted(std::string& line, std::string_view text) {
  // The reader finds the three break-dialog texts by counting double quotes, so a double quote
  // inside one of the texts is written as a single quote.
  line += '"';
  for (char c : text) line += c == '"' ? '\'' : c;
  line += '"';
}

// Appends one operand. AD and Dig channels are written as stored, counted from 0, while Analysis
// and Value are written one higher, so channel 0 appears as "Analysis-1". For sources that form a
// whole test, more is set to false so that the caller writes no comparison after them. The
// comparison argument matters only to the text tests, where 1 adds "not".
void DecodeIfSource_7(const ConditionPayload& p, uint8_t source, uint8_t comparison, uint8_t channel,
                      std::string& line, bool& more, bool fileForm) {
  const std::string number = std::to_string(channel);
  const std::string next = std::to_string(channel + 1);
  // For the text tests IfOperator is 0 for "contains" and 1 for "contains not"; the reader sets
  // only these two values.
  const auto comm = [&](const char* name) {
    line += name;
    line += " contains";
    if (comparison == 1) line += " not";
    line += " \"";
    line += Field(p.IfText, sizeof p.IfText);
    line += '"';
    more = false;
  };
  switch (source) {
    case AD: line += "AD-" + number; break;
    case Dig: line += "Dig-" + number; break;
    case Param: {
      char name[64] = {};
      AppendParamName_Amplifier(channel, name);
      line += StrRef(name).view();
      break;
    }
    case Analysis: line += "Analysis-" + next; break;
    case Value:
      // The file form writes the register number, which the reader's "VALUE-" keyword accepts. The
      // display form shows the register's name from the setup, or nothing when the channel is 32
      // or above.
      if (fileForm) {
        line += "Value-" + next;
      } else if (channel < 32) {
        line += Field(Settings_Setup.ValueName[channel], sizeof Settings_Setup.ValueName[0]);
      }
      break;
    case Key: {
      line += "Key = ";
      // A key code that ValidKey_ProtDecode rejects is written as "none".
      if (ValidKey_ProtDecode(p.IfKey.code)) {
        char name[64] = {};
        AppendKey_MacrosTools(p.IfKey.code, p.IfKey.character, 0, false, true, true, name);
        line += StrRef(name).view();
      } else {
        line += "none";
      }
      more = false;
      break;
    }
    // Icon leaves more set, so a comparison and a right operand follow the quoted text.
    case Icon:
      line += "Icon \"";
      line += Field(p.IfText, sizeof p.IfText);
      line += '"';
      break;
    case RepeatCount: line += "RepeatCount"; break;
    case SweepCount: line += "SweepCount"; break;
    case LastSweep: line += "LastSweep"; more = false; break;
    case Aborted: line += "Aborted"; more = false; break;
    case SelectionFailed: line += "SelectionFailed"; more = false; break;
    case BreakDialog:
      line += "Break ";
      SingleQuoted(line, Field(p.IfText, sizeof p.IfText));
      line += ' ';
      SingleQuoted(line, Field(p.IfBreakText, sizeof p.IfBreakText));
      line += ' ';
      SingleQuoted(line, Field(p.IfContinueText, sizeof p.IfContinueText));
      more = false;
      break;
    case BatchComm: comm("BatchComm"); break;
    case SerialComm: comm("SerialComm"); break;
    case SeriesName: comm("SeriesName"); break;
    case Overflow: line += "Overflow"; more = false; break;
    case True: line += "TRUE"; more = false; break;
    case False: line += "FALSE"; more = false; break;
    default: break;
  }
}

// --- reading ------------------------------------------------------------------

// Three texts of a break dialog, each in double quotes, read as one text:
// the title, then the two button texts.
void SplitString_9(std::string_view text, ConditionPayload& p) {
  // Up to five quote positions are recorded, so that a text with more than four quotes is not
  // taken as having exactly four. For example, in Stop" "Yes" "No the quotes stand at 4, 6, 10 and
  // 12, which gives the title "Stop" and the button texts "Yes" and "No".
  std::size_t quotes[5];
  int32_t count = 0;
  for (std::size_t i = 0; i < text.size() && count < 5; ++i) {
    if (text[i] == '"') quotes[count++] = i;
  }
  // Copies at most size-1 characters and always terminates, so a long part is cut off.
  const auto put = [](char* field, std::size_t size, std::string_view part) {
    part = part.substr(0, size - 1);
    std::memcpy(field, part.data(), part.size());
    field[part.size()] = '\0';
  };
  if (count == 4) {
    put(p.IfText, sizeof p.IfText, text.substr(0, quotes[0]));
    put(p.IfBreakText, sizeof p.IfBreakText, text.substr(quotes[1] + 1, quotes[2] - quotes[1] - 1));
    put(p.IfContinueText, sizeof p.IfContinueText, text.substr(quotes[3] + 1));
    return;
  }
  // With any count other than four, the whole text becomes the title and the two button texts keep
  // the values they held before this call.
  put(p.IfText, sizeof p.IfText, text);
  WriteAlertLine_TreeHooks("Protocol Event Warning: Title text must not contain double quotes.");
}

// Refers to the left or the right source and channel fields of the payload, so one parser serves
// both sides.
struct Operand {
  uint8_t& source;
  uint8_t& channel;
};

// Parses one operand and whatever follows it. done becomes true once nothing is left for a right
// operand. That happens after a whole-test source, a missing channel, INVALID, Dig LOW/HIGH or a
// number read as the constant. With done still false, the caller parses a right operand at the
// current position.
void EncodeIfEvent_10(ItemLine_ProtItems& items, ConditionPayload& p, Operand operand, bool& done) {
  SkipSpaces_ProtEncode(items.position, items.asRead);
  // ABS( changes only > and < into their ABS forms; the closing parenthesis is skipped after the
  // channel.
  const bool abs = Match_ProtItems(items, "ABS(");
  struct Word {
    const char* word;
    uint8_t source;
  };
  // Tried in this order, and the first word that matches gives the source. "ONLINE-" is a second
  // spelling of Analysis.
  static constexpr Word words[] = {
      {"AD-", AD},         {"DIG-", Dig},         {"ANALYSIS-", Analysis},          {"ONLINE-", Analysis},
      {"VALUE-", Value},   {"KEY", Key},          {"ICON", Icon},                   {"REPEATCOUNT", RepeatCount},
      {"SWEEPCOUNT", SweepCount}, {"LASTSWEEP", LastSweep}, {"ABORTED", Aborted}, {"SELECTIONFAILED", SelectionFailed},
      {"BREAK", BreakDialog}, {"BATCHCOMM", BatchComm}, {"SERIALCOMM", SerialComm}, {"SERIESNAME", SeriesName},
      {"OVERFLOW", Overflow}, {"TRUE", True},      {"FALSE", False},
  };
  int32_t source = -1;
  for (const Word& w : words) {
    if (Match_ProtItems(items, w.word)) {
      source = w.source;
      break;
    }
  }
  bool channelKnown = false;
  int32_t channel = 0;
  switch (source) {
    case Key: {
      operand.source = Key;
      int32_t position = items.position;
      // Spaces and '=' between KEY and the key name are stepped over. Afterwards the whole rest of
      // the line is taken as consumed, and an unrecognised key leaves IfKey as it was.
      for (char c; (c = CharAt_ProtEncode(items.asRead, position)) == ' ' || c == '=';) ++position;
      EventCode code = 0;
      uint8_t character = 0;
      ModifierSet modifiers = 0;
      bool anyCase = false, frontOnly = false, recognised = false;
      DecodeKey_MacrosTools(items.asRead, position, code, character, modifiers, anyCase, frontOnly, recognised);
      if (recognised) p.IfKey = StoredKey{code, character};
      items.position = items.asRead.length();
      done = true;
      return;
    }
    case Icon:
      operand.source = Icon;
      Text_ProtItems(items, p.IfText, false);
      channelKnown = true;
      break;
    case RepeatCount:
    case SweepCount:
      operand.source = static_cast<uint8_t>(source);
      channelKnown = true;
      break;
    case LastSweep:
    case Aborted:
    case SelectionFailed:
    case Overflow:
    case True:
    case False:
      operand.source = static_cast<uint8_t>(source);
      done = true;
      return;
    case BreakDialog: {
      operand.source = BreakDialog;
      // The default button texts are set first, so that a title without button texts keeps "Break"
      // and "Continue".
      Assign_Strings(p.IfBreakText, "Break");
      Assign_Strings(p.IfContinueText, "Continue");
      char text[256] = {};
      Text_ProtItems(items, text, true);
      SplitString_9(StrRef(text).view(), p);
      done = true;
      return;
    }
    case BatchComm:
    case SerialComm:
    case SeriesName:
      operand.source = static_cast<uint8_t>(source);
      // Without CONTAINS, the operator is reset to "contains" and IfText keeps its old value.
      p.IfOperator = 0;
      done = true;
      if (Match_ProtItems(items, "CONTAINS")) {
        if (Match_ProtItems(items, "NOT")) p.IfOperator = 1;
        Text_ProtItems(items, p.IfText, true);
      }
      return;
    case -1: {
      int32_t index = 0;
      // When no keyword matches, an amplifier parameter name is tried. Failing that, a bare number
      // is taken as an AD channel.
      if (IsParamName_Amplifier(items.capitals, items.position, index)) {
        operand.source = Param;
        channel = index;
        channelKnown = true;
      } else {
        operand.source = AD;
      }
      break;
    }
    default:
      operand.source = static_cast<uint8_t>(source);
      break;
  }
  // Icon, the counts and parameters already have their channel. Any other source needs an integer,
  // and without one the line ends here with no comparison.
  if (!channelKnown) channelKnown = Integer_ProtItems(items, channel);
  if (!channelKnown) {
    done = true;
    return;
  }
  // Analysis results and value registers are counted from 1.
  const int32_t first = operand.source == Analysis || operand.source == Value ? 1 : 0;
  // For example, "Value-1" is stored as channel 0 and "AD-255" as 255. "Value-0" is out of range:
  // OutOfRange_ProtItems is called and the channel field stays unchanged.
  if (channel >= first && channel <= first + 255) {
    operand.channel = static_cast<uint8_t>(channel - first);
  } else {
    OutOfRange_ProtItems(items, first, first + 255);
  }
  if (abs && SkipSpaces_ProtEncode(items.position, items.asRead) == ')') Next_ProtItems(items);
  if (Match_ProtItems(items, "=")) {
    p.IfOperator = Equal;
  } else if (Match_ProtItems(items, "<>")) {
    p.IfOperator = NotEqual;
  } else if (Match_ProtItems(items, ">")) {
    p.IfOperator = abs ? AbsGreater : Greater;
  } else if (Match_ProtItems(items, "<")) {
    p.IfOperator = abs ? AbsLess : Less;
  } else if (Match_ProtItems(items, "MOD")) {
    p.IfOperator = Mod;
    // Steps one further character past MOD unless the line has ended.
    if (CharAt_ProtEncode(items.asRead, items.position) != '\0') ++items.position;
  } else if (Match_ProtItems(items, "INVALID")) {
    p.IfOperator = Invalid;
    done = true;
  }
  // "Dig-n HIGH" or "LOW" sets the constant 1 or 0 with Equal, replacing any comparison read
  // before.
  if (!done && operand.source == Dig) {
    const bool low = Match_ProtItems(items, "LOW");
    if (low || Match_ProtItems(items, "HIGH")) {
      p.IfRightSource = kConstant;
      p.IfValue = low ? 0.0 : 1.0;
      p.IfOperator = Equal;
      done = true;
    }
  }
  if (!done) {
    SkipSpaces_ProtEncode(items.position, items.asRead);
    const int32_t before = items.position;
    // When no number follows, the position is restored and done stays false, so the caller's
    // second pass reads a source keyword from the same place.
    if (Number_ProtItems(items, p.IfValue)) {
      done = true;
    } else {
      items.position = before;
    }
  }
  // A tolerance is read only after = or <>.
  if ((p.IfOperator == Equal || p.IfOperator == NotEqual) && Match_ProtItems(items, "+/-")) {
    Number_ProtItems(items, p.IfTolerance);
  }
}

}  // namespace

bool IsConditionKind_ProtLinesCondition(int32_t kind) {
  return kind == static_cast<int32_t>(K::If) || kind == static_cast<int32_t>(K::Elsif);
}

// The right side is set to a constant beforehand, so a numeric right side keeps it; only a second
// pass that finds a source replaces it. The function returns true whatever the line holds.
bool ReadItems_ProtLinesCondition(ItemLine_ProtItems& items) {
  ConditionPayload& p = As_ProtPayload<ConditionPayload>(*AsEvent_ProtTree(items.event));
  p.IfRightSource = kConstant;
  bool done = false;
  EncodeIfEvent_10(items, p, Operand{p.IfLeftSource, p.IfLeftChannel}, done);
  if (!done) EncodeIfEvent_10(items, p, Operand{p.IfRightSource, p.IfRightChannel}, done);
  return true;
}

// For example, left source AD with channel 0, operator Greater and a constant right side give ":
// AD-0 > " followed by the value as DecodeToEngineering_4 writes it.
void WriteItems_ProtLinesCondition(const ProtocolEventRecord& event, std::string& line, bool fileForm) {
  const ConditionPayload& p = As_ProtPayload<ConditionPayload>(event);
  const uint8_t op = p.IfOperator;
  // The ABS parenthesis opens before the left operand, and the comparison texts for AbsGreater and
  // AbsLess close it.
  line += op == AbsGreater || op == AbsLess ? ": ABS( " : ": ";
  bool more = true;
  DecodeIfSource_7(p, p.IfLeftSource, op, p.IfLeftChannel, line, more, fileForm);
  if (!more) return;
  static constexpr const char* comparisons[] = {" > ", " < ", " ) > ", " ) < ", " = ", " <> ", " MOD ", " invalid"};
  // An operator above Invalid writes no comparison, but the right operand is still written.
  if (op <= Invalid) line += comparisons[op];
  if (op == Invalid) return;
  if (p.IfRightSource == kConstant) {
    DecodeToEngineering_4(p.IfValue, line, 8, "");
  } else {
    // The right operand is written with comparison 0, and its more flag is ignored.
    bool ignored = true;
    DecodeIfSource_7(p, p.IfRightSource, 0, p.IfRightChannel, line, ignored, fileForm);
  }
  // The tolerance is left out when it is 0 or when the right source number is that of Dig.
  if ((op == Equal || op == NotEqual) && p.IfRightSource != Dig && p.IfTolerance != 0.0) {
    line += " +/-";
    DecodeToEngineering_4(p.IfTolerance, line, 8, "");
  }
}

// Only IF and ELSIF events are changed. They get no key, a constant right side and the default
// button texts.
void FillDefaults_ProtLinesCondition(ProtocolEventRecord& event) {
  if (!IsConditionKind_ProtLinesCondition(event.kind)) return;
  ConditionPayload& p = As_ProtPayload<ConditionPayload>(event);
  p.IfKey = StoredKey{0, 0};
  p.IfRightSource = kConstant;
  Assign_Strings(p.IfBreakText, "Break");
  Assign_Strings(p.IfContinueText, "Continue");
}
