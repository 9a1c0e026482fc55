/*
 * Reads and writes the item text of SetDAC and Value protocol lines. Both kinds share one operand
 * reader and one writer, ReadSource and WriteSource, driven by a Modes table. The table places
 * each source family (dialog item, amplifier parameter, value register, analysis result) in a
 * block of five mode numbers, one per operation, and adds single modes for equation, input and
 * batch; the two kinds differ only in where the blocks start. Reading fills the payload through an
 * Operand that refers to its source, mode and text fields, and any failure sets the kind's keep
 * mode and reports a line error. Writing turns the payload back into text, either in file form
 * with fixed names or in screen form with names from settings.
 */
#include "protocol/ProtLinesValue.h"

#include "protocol/ProtDecode.h"
#include "protocol/ProtEncode.h"
#include "protocol/ProtPayload.h"

#include "amplifier/AmplParams.h"
#include "base/Strings.h"
#include "dialog/MacrosTools.h"
#include "settings/Setup.h"

#include <cctype>
#include <cmath>
#include <cstring>

namespace {

using K = ProtocolEventKind;

// --- the operand shared by both kinds -----------------------------------------

// The mode numbers of one kind.
struct Modes {
  // Each of item, param, value and analysis is the first of five consecutive modes, one per
  // operation = INC DEC MUL DIV; equation, input and batch are single modes, and keep is the
  // kind's no-assignment mode. Modes below the item block hold the number operations.
  uint8_t item, param, value, analysis, equation, input, batch, keep;
};
// SetDAC blocks: items 5–9, parameters 10–14, registers 15–19, analysis 20–24, then equation 25,
// input 26 and batch 27.
constexpr Modes kDacModes{5, 10, 15, 20, 25, 26, 27, DacKeep_ProtLinesValue};
// Value blocks sit two higher: items 7–11 through analysis 22–26, then equation 27, input 28 and
// batch 29; modes 0–5 are the six number operations.
constexpr Modes kValueModes{7, 12, 17, 22, 27, 28, 29, ValueKeep_ProtLinesValue};

// Refers to the payload's own fields, so ReadSource writes straight into the event.
struct Operand {
  uint8_t& source;
  uint8_t& mode;
  char* text;  // 64 characters
};

// Source means an operand was read and the mode was set. NoSource means nothing here names a
// source, so the caller tries a number. Keep means a source was named but is not usable, and the
// mode already holds keep.
enum class Outcome { Source, NoSource, Keep };

// In the older line format, the reference text is passed in place through
// ReplaceNameByID_MacrosTools, limited to 63 characters.
void ReadReference(ItemLine_ProtItems& items, char* text) {
  if (items.olderFormat) ReplaceNameByID_MacrosTools(StrVar(text, 63));
}

// The sources after an operation with the given offset (0 = INC 1 DEC 2 MUL 3
// DIV 4; MOD gives keep for the source forms).
Outcome ReadSource(ItemLine_ProtItems& items, const Modes& modes, int32_t offset, Operand operand) {
  SkipSpaces_ProtEncode(items.position, items.asRead);
  // Reads a 1-based register or analysis number: "INC Value-3" in a Value line gives source 2 and
  // mode 17 + 1 = 18. A number outside 1..32, or MOD (offset 5), gives keep.
  const auto numbered = [&](uint8_t base) {
    int32_t n = 0;
    if (!Integer_ProtItems(items, n) || n < 1 || n > 32 || offset > 4) {
      operand.mode = modes.keep;
      return Outcome::Keep;
    }
    operand.source = static_cast<uint8_t>(n - 1);
    operand.mode = static_cast<uint8_t>(base + offset);
    Next_ProtItems(items);
    return Outcome::Source;
  };
  if (Match_ProtItems(items, "VALUE-")) return numbered(modes.value);
  if (Match_ProtItems(items, "ANALYSIS-") || Match_ProtItems(items, "ONLINE-")) return numbered(modes.analysis);
  int32_t index = 0;
  // A parameter name leaves its index in index; MOD has no parameter form.
  if (IsParamName_Amplifier(items.capitals, items.position, index)) {
    operand.source = static_cast<uint8_t>(index);
    operand.mode = offset > 4 ? modes.keep : static_cast<uint8_t>(modes.param + offset);
    Next_ProtItems(items);
    return offset > 4 ? Outcome::Keep : Outcome::Source;
  }
  // Equation, input and batch take no operation: their mode is set whatever offset was read, MOD
  // included.
  if (Match_ProtItems(items, "EQUATION:") || Match_ProtItems(items, "FORMULA:")) {
    operand.mode = modes.equation;
    Next_ProtItems(items);
    if (!Text_ProtItems(items, operand.text, 63, false)) operand.text[0] = '\0';
    return Outcome::Source;
  }
  if (Match_ProtItems(items, "INPUT")) {
    operand.mode = modes.input;
    Next_ProtItems(items);
    // The title is optional; a title that is present but cannot be read is cleared.
    if (Match_ProtItems(items, "TITLE=") && !Text_ProtItems(items, operand.text, 63, false)) operand.text[0] = '\0';
    return Outcome::Source;
  }
  if (Match_ProtItems(items, "BATCHCOMMVALUE")) {
    operand.mode = modes.batch;
    Next_ProtItems(items);
    return Outcome::Source;
  }
  // UNDEFINED is an item operand with no reference; the writer prints it back as UNDEFINED.
  if (Match_ProtItems(items, "UNDEFINED")) {
    operand.text[0] = '\0';
    operand.mode = offset > 4 ? modes.keep : static_cast<uint8_t>(modes.item + offset);
    Next_ProtItems(items);
    return offset > 4 ? Outcome::Keep : Outcome::Source;
  }
  // A quoted dialog-item reference; on success the mode is the item block plus the operation.
  if (CharAt_ProtEncode(items.asRead, items.position) == '"') {
    if (!Text_ProtItems(items, operand.text, 63, false) || offset > 4) {
      operand.text[0] = '\0';
      operand.mode = modes.keep;
      return Outcome::Keep;
    }
    ReadReference(items, operand.text);
    operand.mode = static_cast<uint8_t>(modes.item + offset);
    return Outcome::Source;
  }
  // Left for the caller, which tries a number next.
  return Outcome::NoSource;
}

// Indexed by the operation offset 0..4 within a source block.
const char* const kOperations[] = {" = ", " INC ", " DEC ", " MUL ", " DIV "};

// File form, and any index outside 0..31, writes the fixed 1-based name, so index 4 becomes
// Value-5; screen form uses the register's name from settings.
void AppendValueName(std::string& line, int32_t index, bool fileForm) {
  if (fileForm || index < 0 || index >= 32) {
    line += "Value-" + std::to_string(index + 1);
  } else {
    line += Field_ProtItems(Settings_Setup.ValueName[index], sizeof Settings_Setup.ValueName[0]);
  }
}

void Quoted(std::string& line, const char* text, std::size_t size) {
  line += '"';
  line += Field_ProtItems(text, size);
  line += '"';
}

// Compares case-insensitively with the text that stands for no title, so "-- Title --" matches as
// well.
bool IsTitlePlaceholder(std::string_view title) {
  constexpr std::string_view placeholder = "-- title --";
  if (title.size() != placeholder.size()) return false;
  for (std::size_t i = 0; i < title.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(title[i])) != placeholder[i]) return false;
  }
  return true;
}

// The source forms shared by both kinds; FALSE for a mode that is none of them.
bool WriteSource(std::string& line, const Modes& modes, uint8_t mode, uint8_t source, const char* text,
                 bool fileForm) {
  // True when mode lies in the five-wide block starting at base.
  const auto in = [&](uint8_t base) { return mode >= base && mode < base + 5; };
  if (in(modes.item)) {
    line += kOperations[mode - modes.item];
    if (text[0] == '\0') {
      line += "UNDEFINED";
    } else {
      Quoted(line, text, 64);
    }
  } else if (in(modes.param)) {
    line += kOperations[mode - modes.param];
    line += ' ';
    char name[64] = {};
    AppendParamName_Amplifier(source, name);
    line += StrRef(name).view();
  } else if (in(modes.value)) {
    line += kOperations[mode - modes.value];
    line += ' ';
    AppendValueName(line, source, fileForm);
  } else if (in(modes.analysis)) {
    line += kOperations[mode - modes.analysis];
    line += " Analysis-" + std::to_string(source + 1);
  } else if (mode == modes.equation) {
    // File form marks the equation with its keyword and quotes it, as the reader expects; screen
    // form shows the bare formula.
    if (fileForm) {
      line += " = equation: ";
      Quoted(line, text, 64);
    } else {
      line += " = ";
      line += Field_ProtItems(text, 64);
    }
  } else if (mode == modes.input) {
    line += " = Input";
    const std::string_view title = Field_ProtItems(text, 64);
    // An empty or placeholder title is left out, and the input then asks with its default prompt.
    if (!title.empty() && !IsTitlePlaceholder(title)) {
      line += ", title=";
      Quoted(line, text, 64);
    }
  } else if (mode == modes.batch) {
    line += " = BatchCommValue";
  } else {
    return false;
  }
  return true;
}

// --- SetDAC -------------------------------------------------------------------

void ReadSetDac(ItemLine_ProtItems& items, SetDacPayload& p) {
  // Sets SetDAC's keep mode and, when given a message, reports the line error; it may run after an
  // operand was read, and then overrides that operand.
  const auto keep = [&](const char* message) {
    p.DacMode = DacKeep_ProtLinesValue;
    if (message != nullptr) WriteError_8(items.protocol, items.event, items.line, StrRef::FromC(message));
  };
  bool channelOk = true;
  // DA- with no readable number leaves the channel as it was. A number outside 0..255 is reported
  // only after the operand, so the operand is still consumed.
  if (Match_ProtItems(items, "DA-")) {
    int32_t n = 0;
    if (Integer_ProtItems(items, n)) {
      if (n >= 0 && n <= 255) {
        p.DacChannel = static_cast<uint8_t>(n);
      } else {
        channelOk = false;
      }
    }
  }
  Operand operand{p.DacSource, p.DacMode, p.DacText};
  int32_t offset = -1;  // the operation: = 0, INC 1, DEC 2, MUL 3, DIV 4, MOD 5
  // A copy of the position, so the MULTIPLY test below consumes nothing.
  int32_t probe = items.position;
  if (Match_ProtItems(items, "=")) {
    offset = 0;
  } else if (Match_ProtItems(items, "INC")) {
    offset = 1;
  } else if (DoesMatch_ProtEncode(probe, "MULTIPLY", items.capitals)) {
    offset = -1;  // no operation: left for what follows
  } else if (Match_ProtItems(items, "MUL")) {
    offset = 3;
  } else if (Match_ProtItems(items, "MOD")) {
    offset = 5;
  } else if (Match_ProtItems(items, "KEEP")) {
    offset = -1;
  } else if (Match_ProtItems(items, "DEC")) {
    offset = 2;
  } else if (Match_ProtItems(items, "DIV")) {
    offset = 4;
  }
  bool readAfterChannel = offset >= 0;
  // With no operation at all, the output is kept without an error message.
  if (offset < 0) {
    keep(nullptr);
  } else {
    switch (ReadSource(items, kDacModes, offset, operand)) {
      case Outcome::Source:
        break;
      case Outcome::Keep:
        keep("operand not readable.");
        break;
      case Outcome::NoSource: {
        // SetDAC numbers have four modes: = 0, INC 1, MUL 2, MOD 3; DEC and DIV (-1) have none.
        // "MUL 2.5" reads offset 3 and stores mode 2 with value 2.5.
        static constexpr int32_t kNumberModes[] = {0, 1, -1, 2, -1, 3};
        const int32_t mode = kNumberModes[offset];
        double value = 0.0;
        if (mode < 0) {
          keep("no such operation with a number.");
        } else if (!Number_ProtItems(items, value)) {
          keep("number expected.");
        } else {
          p.DacMode = static_cast<uint8_t>(mode);
          p.DacValue = value;
          Next_ProtItems(items);
        }
        break;
      }
    }
  }
  // Checked last, so it wins over whatever operand was read.
  if (!channelOk) keep("DA channel out of range.");
  // A comma is skipped here only when no operation was read, so that ", scaled" right after the
  // channel is still found.
  if (!readAfterChannel && CharAt_ProtEncode(items.asRead, items.position) == ',') Next_ProtItems(items);
  p.DacScaled = Match_ProtItems(items, "SCALED") ? 1 : 0;
}

void WriteSetDac(SetDacPayload& p, std::string& line, bool fileForm) {
  line += ": DA-" + std::to_string(p.DacChannel);
  static constexpr const char* kNumberOperations[] = {" = ", " INC ", " MUL ", " MOD "};
  if (p.DacMode <= 3) {
    // The payload itself is changed: 5e-5 becomes 0.0 before it is written.
    if (std::fabs(p.DacValue) < 1e-4) p.DacValue = 0.0;
    line += kNumberOperations[p.DacMode];
    DecodeToEngineering_4(p.DacValue, line, 8, "V");
  } else {
    // Keep mode 4 lies below every source block, so WriteSource writes nothing and the line ends
    // with the channel.
    WriteSource(line, kDacModes, p.DacMode, p.DacSource, p.DacText, fileForm);
  }
  if (p.DacScaled != 0) line += ", scaled";
}

// --- Value --------------------------------------------------------------------

void ReadValue(ItemLine_ProtItems& items, ValuePayload& p) {
  // Sets Value's keep mode and reports the message if one is given.
  const auto keep = [&](const char* message) {
    p.ValMode = ValueKeep_ProtLinesValue;
    if (message != nullptr) WriteError_8(items.protocol, items.event, items.line, StrRef::FromC(message));
  };
  int32_t target = -1;
  // USER-10 is tried first and USER-1 last, since "USER-1" is the start of "USER-10".
  if (Match_ProtItems(items, "USER-10")) {
    target = 9;
  } else {
    for (int32_t n = 2; n <= 9 && target < 0; ++n) {
      const std::string word = "USER-" + std::to_string(n);
      if (Match_ProtItems(items, word.c_str())) target = n - 1;
    }
    if (target < 0 && Match_ProtItems(items, "USER-1")) target = 0;
    int32_t n = 0;
    // Registers come after the ten user parameters, with index 10 left out: Value-1 is target 11
    // and Value-32 is target 42.
    if (target < 0 && Match_ProtItems(items, "VALUE-") && Integer_ProtItems(items, n) && n >= 1 && n <= 32) {
      target = n + 10;
    }
  }
  // The target stays as it was, and the copy part is not read.
  if (target < 0) {
    keep("unknown target.");
    return;
  }
  p.ValTarget = static_cast<uint8_t>(target);
  Operand operand{p.ValSource, p.ValMode, p.ValText};
  int32_t offset = -1;
  int32_t probe = items.position;
  if (Match_ProtItems(items, "=")) {
    offset = 0;
  } else if (Match_ProtItems(items, "INC")) {
    offset = 1;
  } else if (DoesMatch_ProtEncode(probe, "MULTIPLY", items.capitals)) {
    offset = -1;
  } else if (Match_ProtItems(items, "MUL")) {
    offset = 3;
  } else if (Match_ProtItems(items, "MOD")) {
    offset = 5;
  } else if (Match_ProtItems(items, "KEEP")) {
    // KEEP ends the line: no copy part is read after it.
    keep(nullptr);
    return;
  } else if (Match_ProtItems(items, "DEC")) {
    offset = 2;
  } else if (Match_ProtItems(items, "DIV")) {
    offset = 4;
  }
  if (offset < 0) {
    keep(nullptr);
  } else {
    switch (ReadSource(items, kValueModes, offset, operand)) {
      case Outcome::Source:
        break;
      case Outcome::Keep:
        keep("operand not readable.");
        return;
      case Outcome::NoSource: {
        double value = 0.0;
        if (!Number_ProtItems(items, value)) {
          keep("number expected.");
          return;
        }
        // Value numbers use the offset directly as the mode, 0..5 for = INC DEC MUL DIV MOD.
        p.ValMode = static_cast<uint8_t>(offset);
        p.ValValue = value;
        Next_ProtItems(items);
        break;
      }
    }
  }
  // The optional copy part, such as copy to "item": 1 is copy, 2 add and 3 multiply. Without a
  // following TO, copying is switched off.
  if (Match_ProtItems(items, "COPY")) {
    p.ValCopyMode = 1;
  } else if (Match_ProtItems(items, "ADD")) {
    p.ValCopyMode = 2;
  } else if (Match_ProtItems(items, "MULTIPLY")) {
    p.ValCopyMode = 3;
  } else {
    p.ValCopyMode = 0;
    return;
  }
  Next_ProtItems(items);
  if (!Match_ProtItems(items, "TO")) {
    p.ValCopyMode = 0;
    return;
  }
  Next_ProtItems(items);
  // UNDEFINED keeps the copy mode with an empty target, which the interpreter skips.
  if (Match_ProtItems(items, "UNDEFINED")) {
    p.ValCopyTarget[0] = '\0';
  } else if (Text_ProtItems(items, p.ValCopyTarget, true)) {
    ReadReference(items, p.ValCopyTarget);
  } else {
    p.ValCopyTarget[0] = '\0';
    p.ValCopyMode = 0;
  }
}

void WriteValue(const ValuePayload& p, std::string& line, bool fileForm) {
  line += ": ";
  // Targets 0..9 are user parameters; screen form uses their names from settings, up to 31
  // characters.
  if (p.ValTarget <= 9) {
    if (fileForm) {
      line += "User-" + std::to_string(p.ValTarget + 1);
    } else {
      line += Field_ProtItems(Settings_Setup.UserParam[p.ValTarget].name, 31);
    }
  } else if (p.ValTarget >= 11 && p.ValTarget <= 42) {
    AppendValueName(line, p.ValTarget - 11, fileForm);
  } else {
    // No target: read back, such a line keeps its value.
    line += "UNDEFINED";
  }
  static constexpr const char* kNumberOperations[] = {" = ", " INC ", " DEC ", " MUL ", " DIV ", " MOD "};
  // Number modes 0..5 all take a number; larger modes are sources.
  if (p.ValMode <= 5) {
    line += kNumberOperations[p.ValMode];
    DecodeToEngineering_4(p.ValValue, line, 8, "");
  } else if (p.ValMode == ValueKeep_ProtLinesValue ||
             !WriteSource(line, kValueModes, p.ValMode, p.ValSource, p.ValText, fileForm)) {
    // A keep line with a copy part writes only the copy, so it reads back through the no-operation
    // path followed by the copy word.
    if (p.ValCopyMode == 0) line += " keep";
  }
  // The comma separates operand and copy; a keep line has no operand to separate.
  if (p.ValMode != ValueKeep_ProtLinesValue && p.ValCopyMode > 0) line += ",";
  static constexpr const char* kCopies[] = {" copy", " add", " multiply"};
  if (p.ValCopyMode >= 1 && p.ValCopyMode <= 3) {
    line += kCopies[p.ValCopyMode - 1];
    if (p.ValCopyTarget[0] == '\0') {
      line += " to UNDEFINED";
    } else {
      line += " to ";
      Quoted(line, p.ValCopyTarget, sizeof p.ValCopyTarget);
    }
  }
}

}  // namespace

bool IsValueKind_ProtLinesValue(int32_t kind) {
  return kind == static_cast<int32_t>(K::SetDAC) || kind == static_cast<int32_t>(K::Value);
}

bool ReadItems_ProtLinesValue(ItemLine_ProtItems& items) {
  ProtocolEventRecord& event = *AsEvent_ProtTree(items.event);
  if (KindOf_ProtTree(event) == K::SetDAC) {
    ReadSetDac(items, As_ProtPayload<SetDacPayload>(event));
  } else {
    ReadValue(items, As_ProtPayload<ValuePayload>(event));
  }
  // Errors are reported as line errors and leave the keep modes, so reading always succeeds here.
  return true;
}

// Any event that is not SetDAC is written as a Value event; only the kinds accepted by
// IsValueKind_ProtLinesValue fit this split.
void WriteItems_ProtLinesValue(ProtocolEventRecord& event, std::string& line, bool fileForm) {
  if (KindOf_ProtTree(event) == K::SetDAC) {
    WriteSetDac(As_ProtPayload<SetDacPayload>(event), line, fileForm);
  } else {
    WriteValue(As_ProtPayload<ValuePayload>(event), line, fileForm);
  }
}

void FillDefaults_ProtLinesValue(ProtocolEventRecord& event) {
  // A new Value event targets Value-1 (index 11); SetDAC takes no defaults here.
  if (KindOf_ProtTree(event) == K::Value) As_ProtPayload<ValuePayload>(event).ValTarget = 11;
}
