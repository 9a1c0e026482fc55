// Playback: a macro line decoded into an item-value record and applied the
// way the user's own action would be; item addresses resolved for callers
// that only read values; key descriptions read back.
#include <algorithm>
#include <cstring>

#include "base/Encode.h"
#include "base/EncodeUt.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "dialog/MacrosTools.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogRecord.h"
#include "dialog/ModDialogTools.h"
#include "dialog/ModDialogUt.h"
#include "shell/MacEnv.h"
#include "shell/ModMenus.h"
#include "shell/Mouse.h"

// Function-key numbers chosen by "KEY F<n>" menu lines, indexed by menu entry minus one; only
// entries 1 to 32 are stored, and each value is between 0 and 15.
int32_t TempFKeys_6[32] = {};

namespace {

// Longest dialog word, decoded string value or item-address token that is kept; longer dialog
// words are cut, longer address tokens fault.
constexpr int32_t kWordLimit = 79;
constexpr int32_t kTokenLimit = 127;
// Longest menu name or menu entry token; reaching it raises TooLong.
constexpr int32_t kMenuLimit = 78;

// ASCII-only capitalisation: 'a'..'z' become 'A'..'Z' and every other byte is returned unchanged.
char Cap(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsEnd(char c) { return c == ' ' || c == ':' || c == ';'; }

// Reads outside 0..high yield '\0', so every scanner below stops at the text's end without
// separate bounds checks.
char At(StrRef text, int32_t pos) { return pos >= 0 && pos <= text.high ? text.chars[pos] : '\0'; }

int32_t SkipBlanks(StrRef text, int32_t pos) {
  while (At(text, pos) == ' ') ++pos;
  return pos;
}

// A dialog's address: its IdName, or in combined-names mode its Name without
// blanks, colons, semicolons and underscores.
bool HasAddress(const DialogRecord& d, StrRef address) {
  // A plain address is compared with IdName ignoring case; the combined form is rebuilt from Name
  // on each call.
  if (!CombinedNames_MacEnv) return EqualCap_Strings(d.IdName, address);
  char name[kNameLength_ModDialog] = {};
  MakeDialogName_ModDialog(name, d.Name, true);
  return EqualCap_Strings(name, address);
}

void Fault(LineFault_MacrosTools fault) {
  // Only the first fault of a line is kept; later ones are dropped until the caller resets
  // LastFault_MacrosTools to None.
  if (LastFault_MacrosTools == LineFault_MacrosTools::None) LastFault_MacrosTools = fault;
}

// The dialog word: capitalised, up to a blank (and in combined-names mode up
// to the first "_", which is passed). pos ends on the character that ended it.
void ExtractIDName_37(StrRef text, int32_t& pos, char (&word)[kNameLength_ModDialog]) {
  std::memset(word, 0, sizeof word);
  pos = SkipBlanks(text, pos);
  int32_t n = 0;
  // The word is cut at kWordLimit characters, but scanning goes on to the blank, so pos still ends
  // after the whole word.
  for (char c; (c = At(text, pos)) != '\0' && c != ' '; ++pos) {
    if (CombinedNames_MacEnv && c == '_') {
      ++pos;
      break;
    }
    if (n < kWordLimit) word[n++] = Cap(c);
  }
}

int32_t FindMenu(StrRef name) {
  // Menus are searched from handle 2 upward and the first name match wins; 0 means no menu has
  // that name.
  for (MenuHandle menu = 2; menu <= kMaxMenus_ModMenus; ++menu) {
    char own[kNameLength_ModDialog] = {};
    GetMenuName_ModMenus(menu, own);
    if (own[0] != '\0' && EqualCap_Strings(own, name)) return menu;
  }
  return 0;
}

int32_t IsMenuItem_33(MenuHandle menu, StrRef token) {
  // Entries are matched by name ignoring case, and the first match wins; 0 means no entry of this
  // menu has that name.
  for (int32_t entry = 1; entry <= kMaxEntries_ModMenus; ++entry) {
    char name[kNameLength_ModDialog] = {};
    GetItemName_ModMenus(menu, entry, name);
    if (name[0] != '\0' && EqualCap_Strings(name, token)) return entry;
  }
  return 0;
}

void DecodeMenuKeySelection_34(StrRef text, MenuHandle menu, int32_t entry, ItemValueRecord& r, int32_t& pos) {
  // The +3 passes the word "KEY" that the caller matched.
  pos = SkipBlanks(text, pos + 3);
  const char c = At(text, pos);
  char character = 0;
  if (c == 'F') {
    int32_t number = 0;
    const char* rest = text.chars + pos + 1;
    // Integer_Encode returns -1 when it has read the whole text. A function-key number must parse
    // fully and lie in 0..15, e.g. "F12" stores 12 at TempFKeys_6[entry-1]. No record fields are
    // set for it.
    if (Integer_Encode(StrRef(rest, text.high - pos - 1), number) != -1 || number < 0 || number > 15)
      Fault(LineFault_MacrosTools::NoKey);
    else if (entry - 1 < 32)
      TempFKeys_6[entry - 1] = number;
    return;
  }
  if (c != '"' && c != '\'') {
    Fault(LineFault_MacrosTools::NoKey);
    return;
  }
  // Three quoted forms are accepted: "" gives character 0, "x" gives x, and "^x" gives the control
  // code x minus 64 (e.g. '^C' is 67-64 = 3). Either quote may be used, but it must close with the
  // same one.
  if (At(text, pos + 1) == c) {
    character = 0;
  } else if (At(text, pos + 2) == c && At(text, pos + 1) != '\0') {
    character = At(text, pos + 1);
  } else if (At(text, pos + 1) == '^' && At(text, pos + 2) != '\0' && At(text, pos + 3) == c) {
    character = char(uint8_t(At(text, pos + 2)) - 64);
  } else {
    Fault(LineFault_MacrosTools::NoKey);
    return;
  }
  // ItemIndex -2 together with DialogName "@" marks a menu record; DoExecuteString_MacrosTools and
  // GetDialogItem_MacrosTools test for -2.
  r.ItemIndex = -2;
  r.MenuNumber = menu;
  std::memset(r.DialogName, 0, sizeof r.DialogName);
  r.DialogName[0] = '@';
  r.Integer = entry;
  r.Character = uint8_t(character);
  r.Code = kEvCharacter;
  r.Modifiers = 0;
  // Menu keys know neither flag; front-only would be meaningless for them.
  r.AnyCase = false;
  r.FrontOnly = false;
  r.KeyAssignment = true;
}

// TRUE when the line is a menu line, whether or not it decodes to anything.
bool DecodeMenuSelection_36(StrVar text, StrRef word, ItemValueRecord& r, int32_t& pos, int32_t wordStart) {
  // The caller has already cleared ItemIndex, so when a fault returns true the record still reads
  // as not decoded.
  r.Integer = 0;
  MenuHandle menu = 0;
  // In combined-names mode the dialog word itself must name a menu, and the entry token is then
  // read again from the word's start. Otherwise the word must be "@", followed by a menu name that
  // ends at a blank, colon or semicolon.
  if (CombinedNames_MacEnv) {
    menu = FindMenu(word);
    if (menu == 0) return false;
    Assign_Strings(r.Text, word);
    pos = wordStart;
  } else {
    if (!Equal_Strings(word, "@")) return false;
    pos = SkipBlanks(text, std::max(pos, wordStart + 1));
    if (text.high >= 0) text[text.high] = '\0';
    int32_t n = 0;
    std::memset(r.Text, 0, sizeof r.Text);
    for (char c; (c = At(text, pos)) != '\0' && !IsEnd(c); ++pos) {
      if (n >= kMenuLimit) {
        Fault(LineFault_MacrosTools::TooLong);
        return true;
      }
      r.Text[n++] = c;
    }
    // A menu name that runs to the end of the line has no entry after it.
    if (At(text, pos) == '\0') {
      Fault(LineFault_MacrosTools::NoEntry);
      return true;
    }
    ++pos;
    pos = SkipBlanks(text, pos);
    menu = FindMenu(r.Text);
    if (menu == 0) {
      Fault(LineFault_MacrosTools::NoMenu);
      return true;
    }
  }
  // A token that opens with a double quote may hold blanks, colons and semicolons; its opening
  // quote is skipped and its closing quote ends it. An unquoted token ends at the first of those
  // characters, and any quotes inside it are kept.
  const bool quoted = At(text, pos) == '"';
  // Only all-digit tokens outside combined-names mode are read as entry numbers; anything else is
  // looked up by entry name.
  bool numeric = !CombinedNames_MacEnv && IsDigit(At(text, pos));
  char token[kMenuLimit + 2] = {};
  int32_t n = 0;
  auto put = [&](char c) {
    if (n >= kMenuLimit) return false;
    token[n++] = c;
    return true;
  };
  for (;;) {
    const char c = At(text, pos);
    if (c == '\0') break;
    ++pos;
    bool ok = true;
    if (IsDigit(c)) {
      ok = put(c);
    } else if (IsEnd(c)) {
      if (!quoted) break;
      ok = put(c);
      numeric = false;
    } else if (c == '"') {
      numeric = false;
      if (!quoted) {
        ok = put(c);
      } else if (n > 0) {
        break;
      }
    } else {
      ok = put(c);
      numeric = false;
    }
    if (!ok) {
      Fault(LineFault_MacrosTools::TooLong);
      return true;
    }
  }
  int32_t entry = 0;
  if (numeric && n > 0) {
    // A number must parse fully and lie in 1..kMaxEntries_ModMenus, e.g. "@ File 3" picks entry 3
    // of the menu named File.
    if (Integer_Encode(StrRef(token), entry) != -1 || entry < 1 || entry > kMaxEntries_ModMenus) {
      Fault(LineFault_MacrosTools::NoEntry);
      return true;
    }
  } else {
    entry = IsMenuItem_33(menu, token);
    if (entry == 0) {
      Fault(LineFault_MacrosTools::NoEntry);
      return true;
    }
  }
  pos = SkipBlanks(text, pos);
  bool choose = true;
  const std::string_view rest = StrRef(text.chars + std::min(pos, text.high + 1), text.high - pos).view();
  auto startsWith = [&](std::string_view word) {
    if (rest.size() < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
      if (Cap(rest[i]) != word[i]) return false;
    return true;
  };
  // Trailing words, matched by prefix and ignoring case: KEY assigns a command key instead of
  // choosing the entry; UNCHECK chooses it only when it is checked and CHECK only when it is not,
  // so either leaves the mark in the requested state.
  if (startsWith("KEY")) {
    DecodeMenuKeySelection_34(text, menu, entry, r, pos);
    return true;
  }
  if (startsWith("UNCHECK"))
    choose = GetItemChecked_ModMenus(menu, entry);
  else if (startsWith("CHECK"))
    choose = !GetItemChecked_ModMenus(menu, entry);
  std::memset(r.DialogName, 0, sizeof r.DialogName);
  r.DialogName[0] = '@';
  r.ItemIndex = -2;
  r.KeyAssignment = false;
  r.MenuNumber = menu;
  // A non-chosen entry leaves Integer 0, which DoExecuteString_MacrosTools treats as nothing to
  // run.
  if (choose) {
    r.Integer = entry;
  } else {
    r.Integer = 0;
    std::memset(r.Text, 0, sizeof r.Text);
  }
  return true;
}

// Key mode, all-items mode or the dialog's PlaysUnrecorded flag make every item addressable;
// otherwise only Recordable items can be named.
bool Addressable(const DialogItem& it, bool keyMode, bool allItems) { return keyMode || allItems || it.Recordable; }

int32_t StringToItem_29(const DialogRecord& d, StrRef token, bool keyMode, bool allItems) {
  // Items are searched from 1 to ItemCount, and the first case-insensitive name match wins; 0
  // means none.
  for (int32_t i = 1; i <= d.ItemCount; ++i) {
    const DialogItem& it = *d.Items[i];
    if (Addressable(it, keyMode, allItems || d.PlaysUnrecorded) && EqualCap_Strings(it.Name, token)) return i;
  }
  return 0;
}

// The text from pos on, cut where the item's unit starts.
void CutAtUnit(const DialogItem& it, char* value) {
  // The value is cut at the first occurrence of the unit's first two characters, after one leading
  // blank is dropped. The search starts at index 1 so the cut never empties the value, e.g. unit "
  // mm" turns "12.5mm" into "12.5".
  char unit[16] = {};
  Assign_Strings(unit, it.Unit);
  const char* u = unit[0] == ' ' ? unit + 1 : unit;
  if (u[0] == '\0') return;
  char pair[3] = {u[0], u[1], '\0'};
  const std::string_view v(value);
  std::size_t at = v.size() > 1 ? v.find(pair, 1) : std::string_view::npos;
  // When the second unit byte is 0xBD the search is retried with 'O' in its place.
  if (at == std::string_view::npos && uint8_t(pair[1]) == 0xBD) {
    pair[1] = 'O';
    at = v.size() > 1 ? v.find(pair, 1) : std::string_view::npos;
  }
  if (at != std::string_view::npos) value[at] = '\0';
}

bool ReadReal(const DialogItem& it, char* value, ItemValueRecord& r) {
  CutAtUnit(it, value);
  int32_t pos = 0, length = 0;
  double x = 0;
  const bool ok = NextReal_EncodeUt(StrRef::FromC(value), pos, length, true, x);
  // A failed parse still stores 0 in Real; the false result lets the caller raise BadValue.
  if (!ok) x = 0;
  // For number formats 0 and 1 the typed value is divided by the item's nonzero Factor, e.g. 250
  // with Factor 1000 stores 0.25. Single items are rounded through float.
  if (it.NumberFormat <= 1 && it.Factor != 0) x /= it.Factor;
  r.Real = it.ValueType == ItemValueType::Single ? double(float(x)) : x;
  return ok;
}

bool ReadValue(DialogRecord& d, int32_t item, const char* part, ItemValueRecord& r) {
  const DialogItem& it = *d.Items[item];
  char value[256] = {};
  Assign_Strings(value, StrRef::FromC(part));
  int32_t number = 0;
  switch (it.ValueType) {
    case ItemValueType::Double:
    case ItemValueType::Single:
      return ReadReal(it, value, r);
    case ItemValueType::Int32:
    case ItemValueType::Int16: {
      const bool ok = Integer_Encode(StrRef(value), number) == -1;
      // Int16 keeps the low 16 bits with sign, e.g. 40000 becomes 40000-65536 = -25536.
      r.Integer = it.ValueType == ItemValueType::Int16 ? int32_t(int16_t(uint32_t(number) & 0xFFFFu)) : number;
      return ok;
    }
    case ItemValueType::Set16: {
      // Integer stays -1 unless a multi-check item supplies a box number after the set: with
      // Digits 1 it is 0, otherwise it is the integer that follows one separator character.
      r.Integer = -1;
      int32_t pos = 0;
      uint16_t set = 0;
      const bool ok = NextSet16_EncodeUt(StrRef(value), set, pos);
      r.Set = set;
      if (ok && it.Kind == ItemKind::MultiCheck) {
        if (it.Digits == 1) {
          r.Integer = 0;
        } else if (value[pos] != '\0') {
          int32_t box = -1;
          if (Integer_Encode(StrRef(value + pos + 1, int32_t(sizeof value) - pos - 2), box) == -1)
            r.Integer = int16_t(box);
        }
      }
      return ok;
    }
    case ItemValueType::Boolean: {
      const char c = value[0];
      // Any first character 1-9 or T/t means true and anything else false, so Boolean values never
      // fault.
      r.Boolean = (c >= '1' && c <= '9') || Cap(c) == 'T';
      return true;
    }
    case ItemValueType::Byte: {
      int32_t pos = 0;
      uint32_t magnitude = 0;
      bool positive = true, overflow = false;
      // The number is limited to 32767 and its sign is applied afterwards. List items with
      // AuxCount > 0 may add "(n)", which goes into Set, e.g. "3 (12)" gives Integer 3 and Set 12.
      const bool ok = NextNumber_EncodeUt(StrRef(value), magnitude, positive, overflow, pos, 32767, true);
      r.Integer = ok ? (positive ? int32_t(magnitude) : -int32_t(magnitude)) : 0;
      const bool list = it.Kind == ItemKind::List || it.Kind == ItemKind::FramedList;
      if (ok && list && it.AuxCount > 0 && value[pos] != '\0' && value[pos] != ';') {
        pos = SkipBlanks(StrRef(value), pos);
        if (value[pos] == '(') {
          ++pos;
          uint32_t second = 0;
          if (NextNumber_EncodeUt(StrRef(value), second, positive, overflow, pos, 65535, false)) {
            pos = SkipBlanks(StrRef(value), pos);
            if (value[pos] == ')') r.Set = uint16_t(second);
          }
        }
      }
      return ok;
    }
    case ItemValueType::String: {
      // Strings are cut to kWordLimit characters, and one pair of matching outer quotes is
      // removed, e.g. 'abc' becomes abc.
      Assign_Strings(StrVar(r.Text, kWordLimit), StrRef::FromC(value));
      const int32_t n = Length_Strings(r.Text);
      if (n > 1 && (r.Text[0] == '"' || r.Text[0] == '\'') && r.Text[n - 1] == r.Text[0]) {
        r.Text[n - 1] = '\0';
        DelString_Strings(r.Text, 0, 1);
      }
      return true;
    }
  }
  return false;
}

void DoExtractMacroItem_41(DialogRecord& d, StrVar text, ItemValueRecord& r, int32_t pos, bool keyMode, bool allItems) {
  // The item token ends at a blank, colon or semicolon, or at a quote that matches its opening
  // one. A value is taken only when such a delimiter ended it, not when the line ran out.
  char token[kTokenLimit + 1] = {};
  int32_t n = 0;
  bool numeric = true;
  bool hasValue = false;
  char quote = 0;
  for (;;) {
    const char c = At(text, pos);
    if (c == '\0') break;
    ++pos;
    if (quote == 0 && IsEnd(c)) {
      hasValue = true;
      break;
    }
    if (c == '"' || c == '\'') {
      if (quote == 0 && n == 0) {
        quote = c;
        continue;
      }
      if (c == quote) {
        hasValue = true;
        break;
      }
    } else if (quote != 0 && IsEnd(c)) {
      hasValue = true;
      break;
    }
    if (n >= kTokenLimit) {
      Fault(LineFault_MacrosTools::TooLong);
      hasValue = false;
      break;
    }
    if (!IsDigit(c)) numeric = false;
    token[n++] = c;
  }
  r.ItemIndex = 0;
  if (n > 0) {
    int32_t number = 0;
    // Digits give an item number only in 1..ItemCount and outside combined-names mode; any other
    // token, including out-of-range digits, is looked up by name.
    if (numeric && !CombinedNames_MacEnv && Integer_Encode(StrRef(token), number) == -1 && number >= 1 &&
        number <= d.ItemCount)
      r.ItemIndex = number;
    else
      r.ItemIndex = StringToItem_29(d, token, keyMode, allItems);
  }
  if (r.ItemIndex == 0) Fault(LineFault_MacrosTools::NoItem);
  if (r.ItemIndex == 0 || !hasValue) {
    r.Real = 0;
    r.Integer = 0;
    std::memset(r.Text, 0, sizeof r.Text);
    return;
  }
  pos = SkipBlanks(text, pos);
  // The address part is deleted from the caller's text, so the value is read from index 0 and text
  // is changed for the caller.
  DelString_Strings(text, 0, std::min(pos, text.length()));
  const char* part = text.chars;
  if (Cap(part[0]) == 'K' && Cap(part[1]) == 'E' && Cap(part[2]) == 'Y') {
    // "KEY2" sets SecondKey, and the key description is read from index 4 on, after "KEY " or
    // "KEY2".
    r.SecondKey = part[3] == '2';
    bool recognised = false;
    EventCode code = 0;
    uint8_t character = 0;
    ModifierSet modifiers = 0;
    DecodeKey_MacrosTools(text, 4, code, character, modifiers, r.AnyCase, r.FrontOnly, recognised);
    r.Code = code;
    r.Character = character;
    r.Modifiers = modifiers;
    r.KeyAssignment = recognised;
    // An unrecognised key clears ItemIndex, so the line counts as not decoded.
    if (!recognised) {
      r.ItemIndex = 0;
      Fault(LineFault_MacrosTools::NoKey);
    }
    return;
  }
  if (!ReadValue(d, r.ItemIndex, part, r)) Fault(LineFault_MacrosTools::BadValue);
}

// The word at pos matches a vocabulary word when it starts with it.
bool Equal_31(const char* work, int32_t pos, std::string_view word) {
  // Only the word's own length is compared, so longer text such as "SHIFTED" still matches
  // "SHIFT".
  return std::strncmp(work + pos, word.data(), word.size()) == 0;
}

// Moves to the start of the next word; FALSE at the end of the text.
bool NextFound_32(const char* work, int32_t& pos) {
  while (work[pos] != '\0' && work[pos] != ' ') ++pos;
  while (work[pos] == ' ') ++pos;
  return work[pos] != '\0';
}

// A key name and the event code it plays back.
struct KeyWord {
  std::string_view word;
  EventCode code;
};

// Longer words first where one begins with another (F15 before F1).
constexpr KeyWord kKeyWords[] = {
    {"CURSORUP", 3},  {"CURSORDOWN", 4}, {"CURSORLEFT", 5},  {"CURSORRIGHT", 6},  {"NUMERICCLEAR", 21},
    {"NUMERIC0", 7},  {"NUMERIC1", 8},   {"NUMERIC2", 9},    {"NUMERIC3", 10},    {"NUMERIC4", 11},
    {"NUMERIC5", 12}, {"NUMERIC6", 13},  {"NUMERIC7", 14},   {"NUMERIC8", 15},    {"NUMERIC9", 16},
    {"NUMERIC-", 18}, {"NUMERIC+", 19},  {"NUMERIC.", 20},   {"NUMERIC=", 22},    {"NUMERIC/", 23},
    {"NUMERIC*", 24}, {"ENTER", 17},     {"ESC", 2},         {"END", 41},         {"F15", 39},
    {"F14", 38},      {"F13", 37},       {"F12", 36},        {"F11", 35},         {"F10", 34},
    {"F9", 33},       {"F8", 32},        {"F7", 31},         {"F6", 30},          {"F5", 29},
    {"F4", 28},       {"F3", 27},        {"F2", 26},         {"F1", 25},          {"HOME", 40},
    {"HELP", 44},     {"INSERT", 45},    {"DELETELEFT", 46}, {"DELETERIGHT", 47}, {"PAGEUP", 42},
    {"PAGEDOWN", 43}, {"RETURN", 2},     {"SPACE", 2},
};

}  // namespace

// recognised is only ever set to true here, so callers must clear it first. frontOnly starts true,
// and only the word BACK clears it.
void DecodeKey_MacrosTools(StrRef text, int32_t start, EventCode& code, uint8_t& character, ModifierSet& modifiers,
                           bool& anyCase, bool& frontOnly, bool& recognised) {
  code = 0;
  character = 0;
  modifiers = 0;
  anyCase = false;
  frontOnly = true;
  char work[kTokenLimit + 2] = {};
  const int32_t length = text.length();
  // work is a capitalised copy of at most kTokenLimit characters for matching words; original()
  // reads the uncapitalised text, so typed characters keep their case.
  for (int32_t i = 0; i < kTokenLimit && start + i < length; ++i) work[i] = Cap(text.chars[start + i]);
  auto original = [&](int32_t pos) { return At(text, start + pos); };
  int32_t pos = 0;
  while (work[pos] == ' ') ++pos;
  const char first = work[pos];
  // A quoted key gives its character: an upper-case letter adds Shift, and '^' adds Control with
  // the character after it. The closing quote is not checked.
  if (first == '"' || first == '\'') {
    code = kEvCharacter;
    character = uint8_t(original(pos + 1));
    if (character == '^') {
      modifiers = kModControl;
      character = uint8_t(original(pos + 2));
    } else if (character >= 'A' && character <= 'Z') {
      modifiers = kModShift;
    }
  } else if (Equal_31(work, pos, "CHAR")) {
    if (NextFound_32(work, pos)) {
      code = kEvCharacter;
      character = uint8_t(original(pos));
    }
  } else if (Equal_31(work, pos, "CODE")) {
    if (NextFound_32(work, pos)) {
      int32_t number = 0;
      Integer_Encode(StrRef(work + pos, kTokenLimit - pos), number);
      code = kEvCharacter;
      character = uint8_t(number & 0xFF);
    }
  } else {
    const KeyWord* found = nullptr;
    for (const KeyWord& k : kKeyWords)
      if (Equal_31(work, pos, k.word)) {
        found = &k;
        break;
      }
    if (!found) return;
    code = found->code;
    // ESC, RETURN and SPACE share one event code and are told apart by the character set here.
    if (found->word == "ESC") character = 27;
    if (found->word == "RETURN") character = 13;
    if (found->word == "SPACE") character = 32;
  }
  recognised = true;
  // Modifier words may follow in any order; the first unknown word ends the list.
  while (NextFound_32(work, pos)) {
    if (Equal_31(work, pos, "ANY"))
      anyCase = true;
    else if (Equal_31(work, pos, "COMMAND"))
      modifiers |= kModCommand;
    else if (Equal_31(work, pos, "SHIFT"))
      modifiers |= kModShift;
    else if (Equal_31(work, pos, "CAPS"))
      modifiers |= kModCapsLock;
    else if (Equal_31(work, pos, "OPTION"))
      modifiers |= kModOption;
    else if (Equal_31(work, pos, "CONTROL"))
      modifiers |= kModControl;
    else if (Equal_31(work, pos, "BACK"))
      frontOnly = false;
    else
      break;
  }
  // Control with a letter gives its control code whatever the case, e.g. 'a' or 'A' becomes 65-64
  // = 1.
  if ((modifiers & kModControl) && code == kEvCharacter) {
    const char c = Cap(char(character));
    if (c >= 'A' && c <= 'Z') character = uint8_t(c - 64);
  }
}

bool IDtoDialog_MacrosTools(StrRef address, DialogPtr& dialog) {
  // "@" names the first dialog in the list and succeeds when there is one. On a failed search
  // dialog is left at the list head, not cleared, so callers must check the result.
  dialog = RootDialog_ModDialogTools.Next;
  if (EqualCap_Strings(address, "@")) return dialog != nullptr;
  for (DialogPtr d = dialog; d; d = d->Next)
    if (HasAddress(*d, address)) {
      dialog = d;
      return true;
    }
  return false;
}

bool ExtractMacroItem_MacrosTools(StrVar text, ItemValueRecord& r, bool keyMode, bool allItems) {
  r = ItemValueRecord{};
  // Each line starts with a cleared record and fault, so the LastFault_MacrosTools seen after a
  // call belongs to this line alone.
  LastFault_MacrosTools = LineFault_MacrosTools::None;
  char word[kNameLength_ModDialog];
  int32_t pos = 0;
  ExtractIDName_37(text, pos, word);
  const int32_t wordStart = SkipBlanks(text, 0);
  // A menu line never falls through to dialog lookup, even when it faulted.
  if (DecodeMenuSelection_36(text, word, r, pos, wordStart)) return r.ItemIndex != 0;
  DialogPtr d = nullptr;
  // The dialog must exist and be open; an empty word also counts as no dialog.
  if (word[0] == '\0' || !IDtoDialog_MacrosTools(word, d) || !d->Open) {
    Fault(LineFault_MacrosTools::NoDialog);
    r.ItemIndex = 0;
    return false;
  }
  Assign_Strings(r.DialogName, word);
  // In combined-names mode the item token is read again from the start of the word.
  pos = CombinedNames_MacEnv ? wordStart : SkipBlanks(text, pos);
  DoExtractMacroItem_41(*d, text, r, pos, keyMode, allItems);
  return r.ItemIndex != 0;
}

bool DoExecuteString_MacrosTools(StrVar text, bool refuseWhileRecording, bool keyMode, bool allItems) {
  LastFault_MacrosTools = LineFault_MacrosTools::None;
  if (refuseWhileRecording && RecordingActive_MacrosTools) {
    WriteAlertLine_TermIO(" ## Cannot start macro interpreter while a macro is recording ## ");
    return false;
  }
  // Empty lines and lines starting with ';' are comments, and a line that does not decode still
  // returns true; its problem is left in LastFault_MacrosTools.
  if (text.length() == 0 || text[0] == ';') return true;
  ItemValueRecord record;
  if (!ExtractMacroItem_MacrosTools(text, record, keyMode, allItems)) return true;
  DialogPtr dialog = nullptr;
  IDtoDialog_MacrosTools(record.ItemIndex == -2 ? StrRef("@") : StrRef(record.DialogName), dialog);
  // Playback is marked inactive while the line is applied. The saved state is put back only if
  // nothing set the flag again meanwhile.
  const bool saved = PlaybackActive_MacrosTools;
  PlaybackActive_MacrosTools = false;
  // A menu record with no open front dialog either sets the command key or runs the entry; Integer
  // 0 runs nothing. With a dialog open, menu records also go through that dialog's playback.
  if (record.ItemIndex == -2 && !(dialog && dialog->Open)) {
    // With no dialog open a menu line still reaches its menu.
    if (record.KeyAssignment)
      SetCommandKey_ModMenus(record.MenuNumber, record.Integer, char(record.Character));
    else if (record.Integer > 0)
      ExecuteMenuProc_ModMenus(record.MenuNumber, record.Integer);
  } else if (dialog) {
    // The item's current value is stored in LastValue before the played value is applied.
    StoreItemValue_ModDialog(dialog, record.ItemIndex, dialog->LastValue, false);
    PlaybackItem_ModDialog(dialog, record, true);
  }
  if (!PlaybackActive_MacrosTools) PlaybackActive_MacrosTools = saved;
  return true;
}

// Plain lines reach only Recordable items, event lines reach all items, and key lines use key
// mode.
bool ExecuteString_MacrosTools(StrVar text) { return DoExecuteString_MacrosTools(text, true, false, false); }
bool ExecuteEvent_MacrosTools(StrVar text) { return DoExecuteString_MacrosTools(text, true, false, true); }
bool ExecuteKeyString_MacrosTools(StrVar text) { return DoExecuteString_MacrosTools(text, true, true, false); }

bool GetDialogItem_MacrosTools(StrRef text, int32_t start, DialogPtr& dialog, ItemValueRecord& r) {
  dialog = nullptr;
  r = ItemValueRecord{};
  // ItemIndex -1 means no item was found; menu lines succeed only when they choose an entry.
  r.ItemIndex = -1;
  char copy[256] = {};
  // The text from start is copied into a 256-byte buffer, so decoding never changes the caller's
  // text.
  Assign_Strings(copy, StrRef(text.chars + std::min(start, text.high + 1), text.high - start));
  int32_t pos = 0;
  ExtractIDName_37(copy, pos, r.DialogName);
  const int32_t wordStart = SkipBlanks(copy, 0);
  if (DecodeMenuSelection_36(copy, r.DialogName, r, pos, wordStart)) return r.ItemIndex == -2 && r.Integer > 0;
  DialogPtr d = RootDialog_ModDialogTools.Next;
  while (d && !HasAddress(*d, r.DialogName)) d = d->Next;
  if (!d || !d->Open) return false;
  pos = CombinedNames_MacEnv ? wordStart : SkipBlanks(copy, pos);
  char token[kWordLimit + 1] = {};
  int32_t n = 0;
  bool numeric = true;
  // The item token ends at a blank or semicolon and is cut at kWordLimit characters.
  for (char c; (c = At(copy, pos)) != '\0' && c != ' ' && c != ';' && n < kWordLimit; ++pos) {
    if (!IsDigit(c)) numeric = false;
    token[n++] = c;
  }
  if (n == 0) return false;
  int32_t number = 0;
  int32_t item = -1;
  if (numeric && Integer_Encode(StrRef(token), number) == -1 && number >= 1 && number <= d->ItemCount) {
    item = number;
  } else {
    // The name search starts at index 0 and takes the first case-insensitive match.
    for (int32_t i = 0; i <= d->ItemCount && item < 0; ++i)
      if (EqualCap_Strings(d->Items[i]->Name, token)) item = i;
  }
  if (item < 0) return false;
  r.ItemIndex = item;
  dialog = d;
  return true;
}

// Always reports completion.
bool WaitForMacroCompletion_MacrosTools() { return true; }

void AbortExecution_MacrosTools() {
  // Only an active playback is aborted: the flag is cleared, the arrow cursor is restored and a
  // notice is written to the terminal.
  if (!PlaybackActive_MacrosTools) return;
  PlaybackActive_MacrosTools = false;
  SetArrowCursor_Mouse();
  WriteLine_TermIO("Macros playback aborted.");
}
