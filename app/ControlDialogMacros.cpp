// The Control window's conversion of a macro file into protocols ("Append
// Macros File" of the Protocols menu): every macro of the file becomes a
// protocol, its command lines Command events, its comments comment events.
#include "app/ControlDialog.h"
#include "app/ProtEditLinks.h"

#include "base/IOBytes.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "datafile/FileIOStatus.h"
#include "dialog/MacrosTools.h"
#include "protedit/ProtDialog.h"
#include "protocol/ProtBase.h"
#include "protocol/ProtItems.h"
#include "protocol/ProtMacros.h"
#include "protocol/ProtPayload.h"
#include "protocol/ProtProcs.h"
#include "shell/Alert.h"
#include "tree/RunState.h"

#include <cctype>
#include <cstring>
#include <limits>
#include <string>

namespace {

// The path SelectFile_FileIO fills for "Append Macros File"; being static, it keeps the last
// chosen path between calls.
char MacroFile_6[256] = {};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The event at the end of the current protocol; nullptr when it cannot be
// made.
ProtocolEventRecord* AppendEvent(ProtocolEventKind kind) {
  int32_t count = 0;
  // The event goes after the current protocol's last entry: with three events it is allocated at
  // place 3, the fourth. With no current protocol the place is 0.
  const int32_t at = Protocol_ProtBase != nullptr ? Entries_Tree(Protocol_ProtBase) : 0;
  if (!AllocateEvent_ProtProcs(static_cast<int32_t>(kind), at, count)) return nullptr;
  // The new event is looked up by the place it was allocated at; the count AllocateEvent_ProtProcs
  // reports is not read.
  return EventAt_ProtProcs(at);
}

// A new protocol named after the macro; FALSE after the alert.
bool NewMacroProtocol(std::string name) {
  if (name.empty()) {
    OK_Alert("Macro name is empty!");
    return false;
  }
  // The protocol's name field holds 31 characters and a terminator, so the macro name is cut to
  // fit before the uniqueness test.
  name = name.substr(0, 31);
  // While the name is taken, a digit from 1 to 9 goes on its end, each replacing the one before:
  // "Scan" becomes "Scan1", then "Scan2", up to "Scan9". A 31-character name first loses its last
  // character to make room.
  for (char digit = '1'; !NameIsUnique_ProtProcs(StrRef(name), nullptr); ++digit) {
    if (digit > '9') {
      OK_Alert("Name generation failed!");
      return false;
    }
    if (name.size() >= 31 || (digit > '1' && !name.empty())) name.pop_back();
    name += digit;
  }
  if (!AllocateProtocol_ProtProcs()) {
    OK_Alert("New protocol could not be allocated.");
    return false;
  }
  // The field is cleared before the copy so that the name, at most 31 characters, always ends with
  // a zero.
  std::memset(AsProtocol_ProtTree(Protocol_ProtBase)->name, 0, 32);
  std::memcpy(AsProtocol_ProtTree(Protocol_ProtBase)->name, name.data(), name.size());
  AsRoot_ProtTree(ProtocolRoot_ProtBase)->modified = 1;
  // Scroll code 3 is the one the Control window's End arrow passes, so the pool moves to the end
  // of the protocols.
  ScrollProtocol_ProtProcs(3, 0, 0);
  return true;
}

}  // namespace

int32_t DoAppendMacros_66(StrRef path) {
  char line[256] = {};
  bool otherNames = false;
  ByteFile file;
  if (!LoadMacroHeader_MacrosTools(path, MacrosVersion_MacrosTools, true, true, line, otherNames, file)) return 0;
  int32_t incorrect = 0;
  for (;;) {
    // The buffer is cleared and the count set back to 255 before each read, so no text of a longer
    // earlier line stays behind.
    std::memset(line, 0, sizeof line);
    int32_t count = 255;
    // A failed read ends the conversion normally, returning the incorrect commands counted so far.
    if (!ReadLine_IOBytes(file, count, StrVar(line, 255))) break;
    if (line[0] == '\0') continue;
    const std::string text(line);
    // Only a line whose third character is a digit and that does not start with ';' opens a new
    // macro. Every other line becomes an event of the protocol opened last.
    if (text[0] == ';' || text.size() < 3 || !IsDigit(text[2])) {
      // A line with "Bell" anywhere after its first character becomes a Beep event, even a comment
      // line.
      const bool bell = text.find("Bell", 1) != std::string::npos;
      const ProtocolEventKind kind =
          bell ? ProtocolEventKind::Beep : (text[0] == ';' ? ProtocolEventKind::Comment : ProtocolEventKind::Command);
      ProtocolEventRecord* event = AppendEvent(kind);
      if (event == nullptr) {
        OK_Alert("New event could not be allocated.");
        incorrect = 0;
        break;
      }
      if (kind == ProtocolEventKind::Comment) {
        SetCommentText_ProtItems(*event, std::string_view(text).substr(1));
      } else if (kind == ProtocolEventKind::Command) {
        // With otherNames set by the header, item names in the buffer are replaced before the
        // command is copied and checked.
        if (otherNames) ReplaceNameByID_MacrosTools(line);
        std::string command(line);
        if (!CheckMacroText_ProtMacros(StrRef(command))) {
          ++incorrect;
          // The index in the message is the new event's place, the protocol's entry count less
          // one.
          WriteAlertLine_TermIO(StrRef(" ## Error in protocol " +
                                       std::string(StrRef(AsProtocol_ProtTree(Protocol_ProtBase)->name).view()) + "[" +
                                       std::to_string(Entries_Tree(Protocol_ProtBase) - 1) +
                                       "]: target item not found: \"" + command + "\". ## "));
          // The command is kept as an event but marked with a leading '#', the mark the closing
          // alert names.
          command = "#" + command;
        }
        SetMacroLine_ProtDialog(*event, StrRef(command));
      }
      continue;
    }
    // The index is only read, never used; one beyond int32 stops the file
    // rather than wrapping.
    size_t at = 2;
    int64_t index = 0;
    while (at < text.size() && IsDigit(text[at]) && index <= std::numeric_limits<int32_t>::max())
      index = index * 10 + (text[at++] - '0');
    if (index > std::numeric_limits<int32_t>::max()) {
      OK_Alert("Error converting macro index!");
      incorrect = 0;
      break;
    }
    while (at < text.size() && (text[at] == ' ' || text[at] == ':')) ++at;
    // The name runs from past the spaces and colons after the digits to the first ';' or the
    // line's end: "M 12: Scan;x" gives index 12 and the name "Scan".
    const size_t end = text.find(';', at);
    if (!NewMacroProtocol(text.substr(at, end == std::string::npos ? std::string::npos : end - at))) {
      incorrect = 0;
      break;
    }
  }
  // The file is closed on every way out of the loop, the errors that end the conversion included.
  Close_IOBytes(file);
  return incorrect;
}

void AppendMacros_ControlDialog() {
  const ProgramState& p = State_StimBase;
  // The refusals come before any file is asked for, so nothing is read or changed.
  if (p.protocolReadOnly) {
    WriteAlertLine_TermIO("Protocols file is read-only.");
    return;
  }
  if (p.acquiring) {
    WriteAlertLine_TermIO("Cannot create a new protocol while acquiring!");
    return;
  }
  if (p.protocolRunning) {
    WriteAlertLine_TermIO("Cannot create a new protocol while executing one!");
    return;
  }
  if (!SelectFile_FileIO(MacroFile_6, "Macros File to append:", ".mac", 3, false)) return;
  const int32_t incorrect = DoAppendMacros_66(MacroFile_6);
  // These steps run even when the conversion stopped early, since protocols and events made up to
  // then stay in place.
  GetMaxEvents_ProtProcs();
  UpdateProtocolPool_ControlDialog(true);
  Refresh_ProtEditLinks();
  // Only commands whose item was not found are reported; an error that ended the conversion was
  // already alerted and returns 0.
  if (incorrect >= 1)
    OK_Alert(StrRef("There are " + std::to_string(incorrect) + " incorrect macros (now marked with \"#\")."));
}
