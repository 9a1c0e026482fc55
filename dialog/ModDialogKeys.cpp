/*
 * Turns a key event into text in two forms. KeyToString_ModDialogUt clears its text and builds a
 * short name: modifier prefixes, then a word, letter or number for the key.
 * DecodeKey_ModDialogTools appends an event-log line: a label per event kind, then modifier words.
 * For window events ListWindow_25 names the window of the last delivered event.
 * WriteKey_ModDialogTools builds that line in a local buffer and writes it to the terminal only
 * when something was described.
 */
#include "dialog/ModDialogKeys.h"

#include "base/Decode.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "dialog/DialogHooks.h"
#include "dialog/ModDialogTools.h"
#include "editor/ANSITerm.h"
#include "shell/Logo.h"

namespace {

// Wraps the single character in a two-byte C string so it can go through the same concatenation as
// words.
void AppendChar(StrVar text, char c) {
  const char one[2] = {c, '\0'};
  Concat_Strings(text, one);
}

// Integer_Decode fills the zeroed 16-byte buffer; width 0 is used for function-key numbers and
// width 3 for character codes.
void AppendNumber(StrVar text, int32_t value, int32_t width) {
  char number[16] = {};
  Integer_Decode(value, number, width);
  Concat_Strings(text, number);
}

// Gives the fixed word for named non-character keys, and nullptr for any code without a case here.
const char* KeyWord(EventCode code) {
  switch (code) {
    case kEvUp: return "up";
    case kEvDown: return "down";
    case kEvLeft: return "left";
    case kEvRight: return "right";
    case kEvEnter: return "enter";
    case kEvKeypadMinus: return "nu -";
    case kEvKeypadPlus: return "nu +";
    case kEvKeypadPoint: return "nu .";
    case kEvKeypadClear: return "clear";
    case kEvKeypadEquals: return "nu =";
    case kEvKeypadDivide: return "nu /";
    case kEvKeypadMultiply: return "nu *";
    case kEvHome: return "home";
    case kEvEnd: return "end";
    case kEvPageUp: return "p-up";
    case kEvPageDown: return "p-down";
    case kEvHelp: return "help";
    case kEvInsert: return "ins";
    case kEvDelete: return "backspace";
    case kEvForwardDelete: return "delete";
    default: return nullptr;
  }
}

// The labels of the window events, 48..60; empty where the code has none.
const char* const kWindowLabels[] = {
    "KeyMouse      :   ", "KeyDoubleMouse:   ", "KeyTripleMouse:   ", "KeyMouseStillDown:",
    "KeyDeactivate :   ", "KeyActivate   :   ", "KeyUpdate     :   ", "KeyWindow     :   ",
    "KeyMoved      :   ", "KeyIconize    :   ", "KeyResized    :   ", "",
    "KeyWindowClose:   ",
};

}  // namespace

bool KeyToString_ModDialogUt(EventCode code, uint8_t character, ModifierSet modifiers, StrVar text) {
  Clear_Strings(text);
  // The text was cleared first, so a code outside this range leaves it empty as well as returning
  // false.
  if (code < kEvCharacter || code > kEvForwardDelete) return false;
  // A capital letter already shows shift, so "sh-" is dropped: shift with 'A' gives "A", but shift
  // with '1' gives "sh-1".
  const bool capital = code == kEvCharacter && character >= 'A' && character <= 'Z';
  if ((modifiers & kModShift) && !capital) Concat_Strings(text, "sh-");
  if (modifiers & kModCommand) Concat_Strings(text, "com-");
  if (modifiers & kModCapsLock) Concat_Strings(text, "cap-");
  if (modifiers & kModOption) Concat_Strings(text, "op-");
  if (modifiers & kModControl) Concat_Strings(text, "ctr-");
  if (code == kEvCharacter) {
    switch (character) {
      // Character 0 adds nothing, leaving only the modifier prefixes.
      case 0: break;
      case 13: Concat_Strings(text, "return"); break;
      case 27: Concat_Strings(text, "esc"); break;
      case 32: Concat_Strings(text, "space"); break;
      default:
        // A control character is shown as its letter: 1 plus 64 gives 'A', so "ctr-A". The prefix
        // is not written twice when the control modifier already put it there.
        if (character < 32) {
          if (!(modifiers & kModControl)) Concat_Strings(text, "ctr-");
          AppendChar(text, char(character + 64));
        } else {
          AppendChar(text, char(character));
        }
    }
  } else if (code >= kEvKeypad0 && code <= kEvKeypad0 + 9) {
    Concat_Strings(text, "nu ");
    AppendChar(text, char('0' + code - kEvKeypad0));
  } else if (code >= kEvF1 && code <= kEvF15) {
    AppendChar(text, 'F');
    AppendNumber(text, code - kEvF1 + 1, 0);
  } else {
    Concat_Strings(text, StrRef::FromC(KeyWord(code)));
  }
  return true;
}

// The bit is a position, not a mask: bit 3 tests the value 8.
void AppendModifier_45(int32_t bit, ModifierSet modifiers, StrRef word, StrVar text) {
  if (modifiers & (1u << bit)) Concat_Strings(text, word);
}

// The window is looked up in order: an open dialog first, then the logo, then the notebook.
// Anything else is shown as "wind:" and 8 hex digits.
void ListWindow_25(StrRef label, uint8_t character, StrVar text) {
  Concat_Strings(text, label);
  AppendNumber(text, character, 3);
  Concat_Strings(text, "   ");
  // The window the event is for, which need not be the active one: an
  // update or a click for a window behind it.
  const int32_t window = ActiveWindow_ANSITerm();
  TerminalHandle notebook = InstalledHooks_ModDialog().notebookTerminal();
  if (DialogPtr d = MacWindowToDialogPtr_ModDialogTools(window)) {
    Concat_Strings(text, d->Name);
  } else if (window != 0 && window == LogoWindowPtr_MacEnv) {
    Concat_Strings(text, "Logo");
  } else if (window != 0 && notebook != nullptr && OfWindow_ANSITerm(window) == notebook) {
    Concat_Strings(text, "Notebook");
  } else {
    char hex[16] = {};
    Hexadecimal_Decode(uint32_t(window), hex, 8);
    Concat_Strings(text, "wind:");
    Concat_Strings(text, hex);
  }
}

// This appends and never clears, so the caller's text must start as it wants the line to begin.
void DecodeKey_ModDialogTools(EventCode code, uint8_t character, ModifierSet modifiers, StrVar text) {
  if (code == kEvCharacter) {
    Concat_Strings(text, "KeyCharacter  :   ");
    AppendChar(text, char(character));
  } else if (code >= kEvMouseDown && code <= kEvClose && kWindowLabels[code - kEvMouseDown][0] != '\0') {
    ListWindow_25(StrRef::FromC(kWindowLabels[code - kEvMouseDown]), character, text);
  } else if (code == kEvSuspendResume) {
    Concat_Strings(text, "KeyOSEvent    :   ");
    AppendNumber(text, character, 3);
  } else if (code >= kEvUp) {
    Concat_Strings(text, "Key: ");
    AppendNumber(text, code, 3);
    Concat_Strings(text, ",   Char:");
    AppendNumber(text, character, 3);
  }
  // Codes up to kEvConsumed get no modifier words.
  if (code <= kEvConsumed) return;
  AppendModifier_45(0, modifiers, " command", text);
  AppendModifier_45(1, modifiers, " shift", text);
  AppendModifier_45(2, modifiers, " caps", text);
  AppendModifier_45(3, modifiers, " option", text);
  AppendModifier_45(4, modifiers, " control", text);
}

void WriteKey_ModDialogTools(EventCode code, uint8_t character, ModifierSet modifiers) {
  // The zeroed buffer stays empty when no branch describes the event, and then nothing is written.
  char line[80] = {};
  DecodeKey_ModDialogTools(code, character, modifiers, line);
  if (line[0] != '\0') WriteLine_TermIO(line);
}
