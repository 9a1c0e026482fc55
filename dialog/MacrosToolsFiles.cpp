// Macro files: the "MACRO-FILE" header and its version, the key-assignment
// file, lines of older versions brought to today's addressing, whole macro
// files played line by line, and the notebook listings of everything a macro
// line can address.
#include <algorithm>
#include <cstring>
#include <string>

#include "base/Decode.h"
#include "base/Encode.h"
#include "base/IOBase.h"
#include "base/IOFiles.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "dialog/MacrosTools.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogLoop.h"
#include "dialog/ModDialogTools.h"
#include "shell/Alert.h"
#include "shell/MacEnv.h"
#include "shell/ModMenus.h"

namespace {

// The file result code of a missing file, which ReadErrorAlert_46 reports only when asked.
constexpr int32_t kFileNotFound = -43;

// Macro files playing now: a line may play another file.
int32_t filesPlaying = 0;

void ReadErrorAlert_46(StrRef fileName, ByteFile& file, StrVar line, bool alert, bool notebookLine) {
  const FileResultCode result = GetError_IOFiles();
  if (file.open) Close_IOBytes(file);
  char reason[256] = {};
  Message_IOFiles(result, reason);
  Clear_Strings(line);
  Concat_Strings(line, "Error reading '");
  Concat_Strings(line, fileName);
  Concat_Strings(line, "':  ");
  Concat_Strings(line, reason);
  // A missing file goes to the notebook only when notebookLine asks and to an alert only when
  // alert asks; any other error always goes to both. Either way the message stays in line for the
  // caller.
  if (notebookLine || result != kFileNotFound) WriteLine_TermIO(line);
  if (alert || result != kFileNotFound) OK_Alert(line);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads one line of at most limit characters. The rest of a longer line is
// read up to its end and dropped, so that it never comes back as a line of
// its own (a long comment would otherwise end in a line that is played);
// tooLong tells the caller that something was dropped.
bool ReadMacroLine(ByteFile& file, int32_t limit, StrVar line, bool& tooLong) {
  tooLong = false;
  int32_t count = limit;
  if (!ReadLine_IOBytes(file, count, line)) return false;
  // count comes back as the number of characters read; fewer than limit means the whole line fit.
  if (count < limit) return true;
  char rest[256];
  // The rest is read in 255-character pieces until a shorter piece ends it; tooLong is set only if
  // some piece held characters.
  for (;;) {
    int32_t n = 255;
    if (!ReadLine_IOBytes(file, n, StrVar(rest, 255)) || n == 0) break;
    tooLong = true;
    if (n < 255) break;
  }
  return true;
}

void DropRest(ByteFile& file) {
  char rest[256];
  for (;;) {
    int32_t n = 255;
    // A short piece or a failed read ends the line.
    if (!ReadLine_IOBytes(file, n, StrVar(rest, 255)) || n < 255) return;
  }
}

// Copies a line longer than the converter takes as it stands: its first
// 1024 characters, the next piece read, and the pieces up to the line end.
bool CopyLongLine(ByteFile& in, ByteFile& out, const char* start, char (&piece)[1025], int32_t n) {
  // The first 1024 characters and each full piece go out without a line end, and the last piece
  // with one, so the copy keeps the line whole.
  if (!Write_IOBytes(out, 1024, start)) return false;
  while (n == 1024) {
    if (!Write_IOBytes(out, n, piece)) return false;
    n = 1024;
    if (!ReadLine_IOBytes(in, n, StrVar(piece, 1024))) n = 0;
  }
  return WriteLine_IOBytes(out, n, piece);
}

// Replaces the first occurrence of search, ignoring case, anywhere in the
// line.
void Replace_47(StrVar line, std::string_view search, std::string_view replacement) {
  const int32_t at = SearchCap_Strings(line, StrRef(search), 0);
  // When search is not found the line stays unchanged; otherwise the pieces are joined in
  // 256-character buffers.
  if (at < 0) return;
  char work[256] = {};
  Substring_Strings(work, line, 0, at);
  Concat_Strings(work, StrRef(replacement));
  char rest[256] = {};
  // E.g. search "ab" found at 3 in "xyzABq" gives "xyz", then the replacement, then the rest from
  // 5, "q".
  const int32_t after = at + int32_t(search.size());
  Substring_Strings(rest, line, after, line.length() - after);
  Concat_Strings(work, rest);
  Assign_Strings(line, work);
}

// The end of the dialog word of an item line: old identifiers are dialog
// words, and an item name or value that merely contains one stays as it is.
bool DialogWord(StrRef line, int32_t& start, int32_t& end) {
  // E.g. "  OSCI Gain 2" gives start 2 and end 6; an empty line, or a menu line starting with "@",
  // gives FALSE.
  start = 0;
  const int32_t n = line.length();
  while (start < n && line[start] == ' ') ++start;
  end = start;
  while (end < n && line[end] != ' ') ++end;
  return end > start && line[start] != '@';
}

void ListMenuItems_43() {
  for (MenuHandle menu = 2; menu <= kMaxMenus_ModMenus; ++menu) {
    char menuName[kNameLength_ModDialog] = {};
    GetMenuName_ModMenus(menu, menuName);
    if (menuName[0] == '\0') continue;
    for (int32_t entry = 1; entry <= kMaxEntries_ModMenus; ++entry) {
      char name[kNameLength_ModDialog] = {};
      GetItemName_ModMenus(menu, entry, name);
      // Empty entries, separators starting with "-" and entries for which IsHiarchical_ModMenus
      // holds are not listed.
      if (name[0] == '\0' || name[0] == '-' || IsHiarchical_ModMenus(menu, entry)) continue;
      char line[256] = "  ";
      // With combined names the entry name stands alone; otherwise "@", the menu name and the
      // quoted entry name.
      if (CombinedNames_MacEnv) {
        Concat_Strings(line, name);
      } else {
        Concat_Strings(line, "@  ");
        Concat_Strings(line, menuName);
        AlignText_MacrosTools(line, DefMinChars_MacrosTools);
        Concat_Strings(line, "\"");
        Concat_Strings(line, name);
        Concat_Strings(line, "\"");
      }
      WriteLine_TermIO(line);
    }
    // A blank line ends each menu.
    WriteLine_TermIO("");
  }
}

const char* TypeWord(const DialogItem& it) {
  switch (it.ValueType) {
    case ItemValueType::Double:
    case ItemValueType::Single:
      return "real";
    case ItemValueType::Int32:
    case ItemValueType::Int16:
      return "integer";
    case ItemValueType::Set16:
      return "set16";
    case ItemValueType::Boolean:
      return "boolean";
    case ItemValueType::Byte:
      // List items report an index, plus a second integer when they have aux entries; other byte
      // items are characters.
      if (it.Kind == ItemKind::List || it.Kind == ItemKind::FramedList)
        return it.AuxCount >= 1 ? "list index + 2. integer" : "list index";
      return "char";
    case ItemValueType::String:
      return "string";
  }
  return "";
}

// Carries List's choice into DoListDialogItems_42, which ForAllDo_ModDialogLoop calls with the
// dialog alone.
bool gAllItems = false;

void DoListDialogItems_42(DialogPtr dialog) {
  // Closed dialogs and dialogs without an identifier are not listed.
  if (!dialog || !dialog->Open || dialog->IdName[0] == '\0') return;
  char line[256] = ";    DIALOG: \"";
  if (!CombinedNames_MacEnv) {
    Concat_Strings(line, dialog->IdName);
    Concat_Strings(line, "\" = \"");
  }
  Concat_Strings(line, dialog->Name);
  Concat_Strings(line, "\"");
  WriteLine_TermIO(line);
  for (int32_t i = 1; i <= dialog->ItemCount; ++i) {
    const DialogItem& it = *dialog->Items[i];
    // Unnamed or non-executable items are skipped; buttons are listed without a type, and kinds
    // not named below are not listed at all.
    if (it.Name[0] == '\0' || !it.Executable) continue;
    bool typed = true;
    switch (it.Kind) {
      case ItemKind::Button:
        typed = false;
        break;
      case ItemKind::Switch:
      case ItemKind::RadioButton:
      case ItemKind::CheckBox:
      case ItemKind::MultiCheck:
      case ItemKind::Drag:
      case ItemKind::EditText:
      case ItemKind::List:
      case ItemKind::Pane:
      case ItemKind::FramedText:
      case ItemKind::FramedNumber:
      case ItemKind::FramedBool:
      case ItemKind::User:
        break;
      default:
        continue;
    }
    // The macro listing keeps only recordable items, and only this listing writes the type word
    // after the alignment.
    if (!gAllItems && !it.Recordable) continue;
    Assign_Strings(line, "  ");
    if (!CombinedNames_MacEnv) {
      Concat_Strings(line, dialog->IdName);
      Concat_Strings(line, "  ");
    }
    Concat_Strings(line, it.Name);
    if (!gAllItems && typed) {
      AlignText_MacrosTools(line, DefMinChars_MacrosTools);
      Concat_Strings(line, StrRef::FromC(TypeWord(it)));
    }
    WriteLine_TermIO(line);
  }
  WriteLine_TermIO("");
}

void List(bool allItems) {
  WriteLine_TermIO(";    MENU items:");
  ListMenuItems_43();
  WriteLine_TermIO(StrRef::FromC(allItems ? ";    DIALOG items:" : ";    DIALOG macro items:"));
  gAllItems = allItems;
  ForAllDo_ModDialogLoop(DoListDialogItems_42);
}

constexpr const char* kTooLongWords = "line longer than 255 characters";

// Turns LastFault_MacrosTools into the words of a notebook line; None gives an empty text.
const char* FaultWords(LineFault_MacrosTools fault) {
  switch (fault) {
    case LineFault_MacrosTools::NoDialog:
      return "no open dialog of that name";
    case LineFault_MacrosTools::NoItem:
      return "no item of that name";
    case LineFault_MacrosTools::NoMenu:
      return "no menu of that name";
    case LineFault_MacrosTools::NoEntry:
      return "no menu entry of that name";
    case LineFault_MacrosTools::NoKey:
      return "no key recognised";
    case LineFault_MacrosTools::BadValue:
      return "value not readable";
    case LineFault_MacrosTools::TooLong:
      return "name too long";
    case LineFault_MacrosTools::None:
      break;
  }
  return "";
}

void ReportLine(StrRef fileName, int32_t number, StrRef text, const char* words) {
  std::string line = " ## Macro file \"" + std::string(fileName.view()) + "\", line " + std::to_string(number) + ": " +
                     words + ": " + std::string(text.view()) + " ## ";
  // Lines over 255 characters are cut to 251 and closed with " ## " again, which gives 255.
  if (line.size() > 255) line = line.substr(0, 251) + " ## ";
  WriteAlertLine_TermIO(StrRef(std::string_view(line)));
}

}  // namespace

bool LoadMacroHeader_MacrosTools(StrRef fileName, int32_t requiredVersion, bool alert, bool notebookLine, StrVar line,
                                 bool& oldNames, ByteFile& file) {
  oldNames = false;
  Clear_Strings(line);
  // A file that cannot be opened, or whose header cannot be read, is reported through
  // ReadErrorAlert_46, which leaves the error text in line.
  if (!Open_IOBytes(fileName, nullptr, kRead_FileOpenMode, file)) {
    ReadErrorAlert_46(fileName, file, line, alert, notebookLine);
    return false;
  }
  // What stands after the version is a comment; a header longer than the
  // line loses it rather than handing it on as the first macro line.
  bool tooLong = false;
  if (!ReadMacroLine(file, line.capacity(), line, tooLong)) {
    ReadErrorAlert_46(fileName, file, line, alert, notebookLine);
    return false;
  }
  // The first ten characters must be "MACRO-FILE". Otherwise the file is closed and FALSE
  // returned, with an alert only when asked. line then keeps either that alert text or the header
  // as read.
  if (Comp_Strings(line, "MACRO-FILE", 0, 0, 10, 10, false) != 0 || line.length() < 10) {
    if (alert) {
      Assign_Strings(line, "Not a macro file: \"");
      Concat_Strings(line, fileName);
      Concat_Strings(line, "\".");
      OK_Alert(line);
    }
    Close_IOBytes(file);
    return false;
  }
  // The version follows the blanks after position 10: an optional sign, digits, then the line end,
  // ";" or a blank. E.g. "MACRO-FILE 920 ; note" reads 920, while "MACRO-FILE 92x" stays a
  // conflict.
  int32_t pos = 10;
  while (pos <= line.high && line[pos] == ' ') ++pos;
  int32_t version = 0;
  bool conflict = true;
  const int32_t digitsStart = pos + ((line[pos] == '+' || line[pos] == '-') ? 1 : 0);
  int32_t after = digitsStart;
  while (after <= line.high && IsDigit(line[after])) ++after;
  if (after > digitsStart) {
    char number[16] = {};
    // The sign is part of the number text, which is cut to 15 characters.
    Substring_Strings(number, line, pos, std::min(after - pos, 15));
    Integer_Encode(number, version);
    const char next = after <= line.high ? line[after] : '\0';
    if (next == '\0' || next == ';' || next == ' ') {
      conflict = version != requiredVersion;
      // In combined-names mode a version 900 file is accepted, and its lines are converted as they
      // are read.
      if (CombinedNames_MacEnv && version == 900) {
        conflict = false;
        oldNames = true;
      }
    }
  }
  if (conflict) {
    char message[128] = "Version conflict in Macro file: ";
    Concat_Strings(message, LF_Alert);
    Concat_Strings(message, "   required: ");
    Integer_Decode(requiredVersion, message, 0);
    Concat_Strings(message, LF_Alert);
    Concat_Strings(message, "   in file: \"");
    // The header text after "MACRO-FILE" is shown as it stands.
    Concat_Strings(message, StrRef(line.chars + 10, std::max(line.high - 10, -1)));
    Concat_Strings(message, "\"");
    // Only the first choice, "Load anyway", keeps the file open; any other answer closes it.
    if (Choice_Alert(message, "Load anyway", "", "Cancel", 3) != 1) {
      Close_IOBytes(file);
      return false;
    }
  }
  return true;
}

bool LoadKeys_MacrosTools(StrRef fileName, int32_t* functionKeys, int32_t count, bool alert) {
  char line[256] = {};
  bool oldNames = false;
  ByteFile file;
  if (!LoadMacroHeader_MacrosTools(fileName, MacrosVersion_MacrosTools, alert, true, line, oldNames, file))
    return false;
  // Key lines fill TempFKeys_6, which starts from zeros for each file.
  std::fill(std::begin(TempFKeys_6), std::end(TempFKeys_6), 0);
  // The header was the file's first line, so lines are counted from 2 in reports.
  for (int32_t number = 2;; ++number) {
    std::memset(line, 0, sizeof line);
    bool tooLong = false;
    if (!ReadMacroLine(file, 255, StrVar(line, 255), tooLong)) break;
    if (line[0] == '\0') continue;
    // Overlong lines are skipped and reported, unless they are comments.
    if (tooLong) {
      if (line[0] != ';') ReportLine(fileName, number, line, kTooLongWords);
      continue;
    }
    if (oldNames) ReplaceIDAndName_48(line, false);
    // A key line refused while recording ends the file; the keys read so far are still copied.
    if (!ExecuteKeyString_MacrosTools(line)) break;
  }
  Close_IOBytes(file);
  // At most 32 slots are copied, the size of TempFKeys_6.
  for (int32_t i = 0; i < std::min(count, 32); ++i) functionKeys[i] = TempFKeys_6[i];
  return true;
}

void ReplaceNameByID_MacrosTools(StrVar line) {
  // Empty lines and comment lines stay as they are.
  if (line.length() == 0 || line[0] == ';') return;
  Replace_47(line, "\xCE\xA9", "Ohm");
  Replace_47(line, "\xC2\xB5", "u");
  static constexpr std::string_view kOld[][2] = {{"AMPLIFIER", "E"}, {"ANALYSIS", "A"}, {"CALCULATOR", "J"},
                                                 {"CONTROL", "N"},   {"MARKERS", "K"},  {"PROTOCOL", "B"},
                                                 {"OSCI", "O"},      {"Replay", "R"}};
  int32_t start = 0, end = 0;
  if (!DialogWord(line, start, end)) return;
  // Only a dialog word equal to a whole table entry is replaced by its short form, e.g. "  OSCI
  // Gain 2" becomes "  O Gain 2"; the first match ends the search.
  for (const auto& row : kOld) {
    if (end - start != int32_t(row[0].size()) ||
        Comp_Strings(line, StrRef(row[0]), start, 0, end, int32_t(row[0].size()), true) != 0)
      continue;
    DelString_Strings(line, start, end - start);
    Insert_Strings(line, StrRef(row[1]), start);
    return;
  }
}

void ReplaceIDAndName_48(StrVar line, bool keepIndentation) {
  const int32_t length = line.length();
  if (length == 0 || line[0] == ';') return;
  int32_t pos = 0;
  while (pos < length && line[pos] == ' ') ++pos;
  // The leading blanks are the indentation, which is kept only when keepIndentation asks for it.
  const int32_t indentation = pos;
  const bool menuLine = line[pos] == '@';
  if (menuLine) {
    ++pos;
    while (pos < length && line[pos] == ' ') ++pos;
  }
  std::string first;
  while (pos < length && line[pos] != ' ') first += line[pos++];
  while (pos < length && line[pos] == ' ') ++pos;
  std::string second;
  // The second word may be quoted. Inside quotes blanks and ";" are left out, so "Save As" gives
  // SaveAs; unquoted, the word ends at a blank or ";".
  bool quoted = false;
  while (pos < length) {
    const char c = line[pos];
    if (c == '"') {
      ++pos;
      if (quoted) break;
      quoted = true;
      continue;
    }
    if (!quoted && (c == ' ' || c == ';')) break;
    if (!(quoted && (c == ' ' || c == ';'))) second += c;
    ++pos;
  }
  // The new address is one word: the stored names of combined-names mode.
  char name[kNameLength_ModDialog] = {};
  if (menuLine) {
    char menu[kNameLength_ModDialog] = {};
    // A first word starting with YMP maps to AmplMenu; other menu words and entry words are turned
    // into stored names by MakeMenuName_ModMenus.
    if (first.size() >= 3 && EqualCap_Strings(StrRef(std::string_view(first).substr(0, 3)), "YMP"))
      Assign_Strings(menu, "AmplMenu");
    else
      MakeMenuName_ModMenus(StrRef(std::string_view(first)), "", true, menu);
    if (second.empty())
      Assign_Strings(name, menu);
    else
      MakeMenuName_ModMenus(StrRef(std::string_view(second)), menu, true, name);
  } else {
    DialogPtr dialog = nullptr;
    for (DialogPtr d = RootDialog_ModDialogTools.Next; d && !dialog; d = d->Next)
      if (EqualCap_Strings(d->IdName, StrRef(std::string_view(first)))) dialog = d;
    // An identifier that matches no dialog in the list leaves the line unchanged.
    if (!dialog) return;
    // Dialog lines get the dialog's stored name, joined by "_" to the item's stored name when one
    // was given.
    MakeDialogName_ModDialog(name, dialog->Name, true);
    if (!second.empty()) {
      char part[kNameLength_ModDialog] = {};
      MakeDialogName_ModDialog(part, StrRef(std::string_view(second)), true);
      Concat_Strings(name, "_");
      Concat_Strings(name, part);
    }
  }
  // The rest of the line after the address, which is the value part, is appended unchanged.
  char result[1100] = {};
  if (keepIndentation)
    for (int32_t i = 0; i < indentation && i < 255; ++i) result[i] = ' ';
  Concat_Strings(result, name);
  Concat_Strings(result, StrRef(line.chars + pos, line.high - pos));
  Assign_Strings(line, result);
}

void TransformFile_MacrosTools(StrRef input, StrRef extension, bool keepIndentation) {
  ByteFile in;
  if (!Open_IOBytes(input, nullptr, kRead_FileOpenMode, in)) {
    IOError_Alert("Opening input file:");
    return;
  }
  // The output name is the input name without its extension, then "_", the macro version and the
  // given extension.
  char output[256] = {};
  Assign_Strings(output, input);
  StripExtension_IOBase(output);
  Concat_Strings(output, "_");
  Integer_Decode(MacrosVersion_MacrosTools, output, 0);
  Concat_Strings(output, extension);
  ByteFile out;
  if (!Open_IOBytes(output, nullptr, kWrite_FileOpenMode | kCreate_FileOpenMode, out)) {
    IOError_Alert("Opening output file:");
    Close_IOBytes(in);
    return;
  }
  char line[1025];
  for (int32_t number = 1;; ++number) {
    std::memset(line, 0, sizeof line);
    int32_t n = 1024;
    // Lines are read in 1024-character pieces; a full first piece makes the next read take the
    // continuation.
    if (!ReadLine_IOBytes(in, n, StrVar(line, 1024))) break;
    // Only a first line starting with MACRO-FILE counts as the header.
    const bool header = number == 1 && Comp_Strings(line, "MACRO-FILE", 0, 0, 10, 10, false) == 0;
    char piece[1025] = {};
    int32_t more = 0;
    if (n == 1024) {
      more = 1024;
      if (!ReadLine_IOBytes(in, more, StrVar(piece, 1024))) more = 0;
    }
    bool written = true;
    if (more > 0 && !header) {
      // Cut, the rest of a long line would become a line of its own in the
      // copy; it is copied whole and unconverted instead.
      const std::string note = " ## Macro file \"" + std::string(input.view()) + "\", line " + std::to_string(number) +
                               ": longer than 1024 characters, copied unconverted ## ";
      WriteAlertLine_TermIO(StrRef(std::string_view(note).substr(0, 255)));
      written = CopyLongLine(in, out, line, piece, more);
    } else {
      // The rest of a header longer than 1024 characters is dropped, because the header is
      // rewritten anyway.
      if (more == 1024) DropRest(in);
      // The copy is in today's addressing, so its header says so.
      if (header) {
        Assign_Strings(line, "MACRO-FILE ");
        Integer_Decode(MacrosVersion_MacrosTools, line, 0);
      } else if (line[0] != '\0') {
        ReplaceIDAndName_48(line, keepIndentation);
      }
      int32_t count = Length_Strings(line);
      written = WriteLine_IOBytes(out, count, line);
    }
    // The first failed write stops the copy with an alert; both files are closed either way.
    if (!written) {
      IOError_Alert("Writing output file:");
      break;
    }
  }
  Close_IOBytes(in);
  Close_IOBytes(out);
}

void ListItems_MacrosTools() { List(true); }
void ListMacroItems_MacrosTools() { List(false); }

bool PlayFile_MacrosTools(StrRef fileName, bool alert) {
  char line[256] = {};
  bool oldNames = false;
  ByteFile file;
  if (!LoadMacroHeader_MacrosTools(fileName, MacrosVersion_MacrosTools, alert, true, line, oldNames, file)) {
    // The header check speaks through alerts; a played file also leaves its
    // reason in the notebook, where a run without a screen can be read.
    std::string message;
    // line now holds either the header (a version conflict), the read error text that
    // ReadErrorAlert_46 already reported, or something else, which means the file was not a macro
    // file.
    if (Comp_Strings(line, "MACRO-FILE", 0, 0, 10, 10, false) == 0)
      message = "Version conflict in Macro file: required: " + std::to_string(MacrosVersion_MacrosTools) +
                ", in file: \"" + std::string(StrRef(line).view().substr(10)) + "\"";
    else if (Comp_Strings(line, "Error reading", 0, 0, 13, 13, false) != 0)
      message = "Not a macro file: \"" + std::string(fileName.view()) + "\".";
    if (!message.empty()) {
      message = " ## " + message + " ## ";
      WriteAlertLine_TermIO(StrRef(std::string_view(message).substr(0, 255)));
    }
    return false;
  }
  bool played = true;
  // Counted around the loop, so FilePlaying_MacrosTools answers TRUE while any file plays, even
  // one played from inside another.
  ++filesPlaying;
  // The loop ends on the first line that fails, at the end of the file, or when the program is
  // terminating.
  for (int32_t number = 2; played && !Terminated_MacEnv; ++number) {
    std::memset(line, 0, sizeof line);
    bool tooLong = false;
    if (!ReadMacroLine(file, 255, StrVar(line, 255), tooLong)) break;
    // Empty lines and comments are skipped before the length check, so an overlong comment never
    // stops the file.
    if (line[0] == '\0' || line[0] == ';') continue;
    if (tooLong) {
      ReportLine(fileName, number, line, kTooLongWords);
      played = false;
      continue;
    }
    if (oldNames) ReplaceIDAndName_48(line, false);
    char shown[256] = {};
    Assign_Strings(shown, line);
    TrimLeading_Strings(shown, ' ');
    // Lines of blanks only are skipped; shown keeps the text without indentation for reports.
    if (shown[0] == '\0') continue;
    // Decoded once on a copy first, so that a line that cannot be played
    // stops the file before anything of it happens.
    char trial[256] = {};
    Assign_Strings(trial, line);
    ItemValueRecord record;
    ExtractMacroItem_MacrosTools(trial, record, false, false);
    if (LastFault_MacrosTools != LineFault_MacrosTools::None) {
      ReportLine(fileName, number, shown, FaultWords(LastFault_MacrosTools));
      played = false;
    } else {
      // Pending window updates are served before each line plays.
      ServeUpdates_ModDialogLoop();
      // ExecuteString_MacrosTools answers FALSE while recording is on, which also ends the file.
      played = ExecuteString_MacrosTools(line);
    }
  }
  --filesPlaying;
  Close_IOBytes(file);
  return played;
}

bool FilePlaying_MacrosTools() { return filesPlaying > 0; }
