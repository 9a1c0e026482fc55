// In-place text entry of ModDialogTools: the surroundings of the one-line
// editor while it edits an item (password mode, the event filter that keeps
// the program running, and what the ending key and the typed text mean).
#include <algorithm>
#include <cstring>

#include "base/Strings.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogTools.h"
#include "dialog/ModDialogUt.h"
#include "editor/EditState.h"
#include "editor/LineEditor.h"
#include "shell/Alert.h"
#include "shell/MacEnv.h"
#include "shell/Mouse.h"

namespace {

// Set only while DoEditText runs its editor, and only for a masked EditText item that has storage.
// The key filter reads it to decide whether typed characters are diverted into the password.
bool PasswordMode = false;
int32_t EditingItem = 0;  // the item the filter serves, whichever path opened the entry

// The item's value reference, read as a character buffer; it is used only while PasswordMode
// holds.
char* PasswordOf(DialogItem& it) { return static_cast<char*>(it.ValueRef); }

// Applies the password rules to one event; the password lives in the item's
// string, the editor sees only asterisks.
void PasswordFilter(DialogItem& it, EventCode& code, uint8_t& character) {
  // The real characters collect in the item's storage while the editor is handed '*' instead.
  // Example: with Width 4, typing "ab" stores "ab" and the editor shows "**".
  char* password = PasswordOf(it);
  const int32_t length = int32_t(std::strlen(password));
  switch (code) {
    case kEvNone:
    case kEvConsumed:
      return;
    case kEvCharacter:
      if (character >= 32) {
        // At most Width characters are kept, and the terminator is written at length+1, so the
        // storage needs Width+1 bytes. Further characters are swallowed so the editor's asterisks
        // never outnumber the stored characters.
        if (length < it.Width) {
          password[length] = char(character);
          password[length + 1] = '\0';
          character = '*';
        } else {
          code = kEvConsumed;
        }
      } else if (character == 8) {
        if (length > 0) password[length - 1] = '\0';
      } else if (character == 27) {
        // Escape empties the stored password; tab and return pass unchanged so they can end the
        // entry, and every other control character is swallowed.
        password[0] = '\0';
      } else if (character != 9 && character != 13) {
        code = kEvConsumed;
      }
      return;
    case kEvDelete:
      if (length > 0) password[length - 1] = '\0';
      return;
    default:
      // Mouse events through suspend/resume pass through; any other event kind is consumed while a
      // password is typed.
      if (code >= kEvMouseDown && code <= kEvSuspendResume) return;
      code = kEvConsumed;
      return;
  }
}

// Runs only after the entry ended with an accepting key. In string mode the text is copied into
// the item's storage and ConversionOK stays false. Otherwise the text is parsed as a boolean or a
// number, and ConversionOK reports whether the value was stored.
void Commit(DialogItem& it, bool editString) {
  ConversionOK_ModDialogTools = false;
  char (&entry)[160] = InputString_ModDialogTools;
  if (editString) {
    CopyString_ModDialogUt(entry, StrVar(static_cast<char*>(it.ValueRef), it.Width), 160, it.Width + 1);
    return;
  }
  char shown[kNameLength_ModDialog] = {};
  Assign_Strings(shown, it.Text);
  // An empty entry, or one equal to the item's shown text, changes nothing: the entry is cleared
  // and ConversionOK stays false.
  if (entry[0] == '\0' || Equal_Strings(StrRef(entry, 159), shown)) {
    entry[0] = '\0';
    return;
  }
  // Leading spaces go first so that the letter tests and the search positions in the capitalized
  // copy line up with the entry itself.
  TrimLeading_Strings(StrVar(entry, 159), ' ');
  char upper[41] = {};
  Capitalize_Strings(StrRef(entry, 39), upper);
  upper[40] = '\0';
  // Only the first letter counts: F or L stores 0, T or H stores 1. Example: "false" stores 0.
  // Anything else beeps and leaves the value as it was.
  if (it.ValueType == ItemValueType::Boolean) {
    const char first = upper[0];
    if (first == 'F' || first == 'L') {
      *static_cast<uint8_t*>(it.ValueRef) = 0;
      ConversionOK_ModDialogTools = true;
    } else if (first == 'T' || first == 'H') {
      *static_cast<uint8_t*>(it.ValueRef) = 1;
      ConversionOK_ModDialogTools = true;
    } else {
      Beep_Alert();
    }
    return;
  }
  // "OFF" in any case is overwritten in place by "  0", so "off" converts as 0.
  const int32_t off = Search_Strings(upper, "OFF", 0);
  if (off >= 0) {
    entry[off] = ' ';
    entry[off + 1] = ' ';
    entry[off + 2] = '0';
  } else if (it.Unit[0] != '\0') {
    const int32_t at = Search_Strings(StrRef(entry, 159), it.Unit, 0);
    if (at >= 1) entry[at] = '\0';
  }
  // The current value is what CheckNumber receives along with Min, Max and Factor; only a
  // successful check writes a value back.
  double value = ReadValue_ModDialogTools(it);
  TrimTrailing_Strings(StrVar(entry, 159), ' ');
  ConversionOK_ModDialogTools =
      CheckNumber_ModDialogUt(StrRef(entry, 159), it.Min, it.Max, it.Factor, value, it.NumberFormat != 0, false);
  if (ConversionOK_ModDialogTools) WriteValue_ModDialogTools(it, value);
}

}  // namespace

// Installed as the line editor's key filter for each event. It switches to the dialog's saved
// state, applies the password rules, runs the global dialog filter, and then restores the state.
// If the state cannot be taken, the event passes untouched.
void FilterGlueProc_24(EventCode& code, uint8_t& character, ModifierSet& modifiers) {
  DialogPtr d = DialogPtr_ModDialog;
  DialogState state;
  if (!GetState_ModDialogTools(state, d)) return;
  DialogItem* it = Item_ModDialogUt(*d, EditingItem);
  if (PasswordMode && it && it->ValueRef) PasswordFilter(*it, code, character);
  GlobalEventFilter_ModDialog(Console_EditState, d, code, character, modifiers, false);
  ResetState_ModDialogTools(state);
  SGR_ANSITerm(d->Terminal, kRenditionHighlight);
}

bool DoEditText_ModDialogTools(int32_t item, const Rect16& rect, bool editString, bool withShadow) {
  DialogPtr d = DialogPtr_ModDialog;
  DialogItem* it = d ? Item_ModDialogUt(*d, item) : nullptr;
  // Item 0 is the record's template and is never edited.
  if (!it || item < 1 || !d->Window) return false;
  DialogState state;
  if (!GetState_ModDialogTools(state, d)) return false;
  Port* port = PortOf_Graphics(d->Window);
  SetEditCursor_Mouse();
  const Rect field = ToRect_ModDialogTools(rect);
  RGBBackColor_Painter(*port, RGBColor{0xFFFF, 0xFFFF, 0xFFFF});
  EraseRect_Painter(*port, field);
  // The shadow frame is drawn in red with the previous foreground colour restored, and it is drawn
  // again once the editor returns.
  if (withShadow) {
    const RGBColor saved = port->fore;
    RGBForeColor_Painter(*port, RGBColor{0xFFFF, 0, 0});
    KindDraw_ModDialogTools.DrawShadowFrame(item);
    RGBForeColor_Painter(*port, saved);
  }
  // Any earlier password is cleared so that the typed one starts empty.
  PasswordMode = it->Kind == ItemKind::EditText && it->Masked && it->ValueRef;
  if (PasswordMode) static_cast<char*>(it->ValueRef)[0] = '\0';
  EditingItem = item;

  // Justified items start the text 3 pixels in; the others use their own left inset.
  const int32_t x0 = rect.left + (it->Justify != 0 ? 3 : it->TextLeft);
  const int32_t y = rect.top + it->TextBase;
  double rx0 = 0, ry = 0, rx1 = 0, ry1 = 0;
  // Both ends of the baseline are converted to window coordinates; their difference becomes the
  // editor's width.
  LocalToWindow_Graphics(d->Window, x0, y, rx0, ry);
  LocalToWindow_Graphics(d->Window, rect.right - 1, y, rx1, ry1);

  if (editString) {
    CopyString_ModDialogUt(StrRef(static_cast<const char*>(it->ValueRef), it->Width), InputString_ModDialogTools,
                           std::min<int32_t>(it->Width, 160), 160);
  } else {
    TrimLeading_Strings(it->Text, ' ');
    TrimTrailing_Strings(it->Text, ' ');
    Assign_Strings(InputString_ModDialogTools, it->Text);
  }
  // EditText keeps one character below its Width, and other kinds allow 158; the editor always
  // gets at least 1.
  const int32_t maxLength = it->Kind == ItemKind::EditText ? it->Width - 1 : 158;

  // The editor's filter and console are saved here and restored afterwards, so whatever used them
  // before gets them back.
  const KeyFilter_LineEditor savedFilter = FilterProc_LineEditor;
  const TerminalHandle savedConsole = Console_EditState;
  FilterProc_LineEditor = FilterGlueProc_24;
  // Clears the last key so that only the key that ends this entry decides whether it commits.
  LastKeyCode_LineEditor = kEvNone;
  LastKeyChar_LineEditor = 0;
  Console_EditState = d->Terminal;
  SetFont_ModDialogUt(d->Window, it->Font, it->Size, it->Style);
  // Numeric keypad mode is set for the edit, and application keypad mode is set again afterwards.
  DECKPNM_ANSITerm(d->Terminal);

  ReadClearGraphicsString_LineEditor(d->Window, rx0, ry, rx1 - rx0, InputString_ModDialogTools,
                                     std::max(maxLength, 1), field);

  // The editor holds only asterisks, so the entry is replaced by the real password before Commit
  // reads it.
  if (PasswordMode) Assign_Strings(InputString_ModDialogTools, StrRef(PasswordOf(*it), it->Width));
  DECKPAM_ANSITerm(d->Terminal);
  ActivateWindowParameters_Graphics(d->Window);
  const DialogItem& zero = *d->Items[0];
  SetFont_ModDialogUt(d->Window, zero.Font, zero.Size, zero.Style);
  FilterProc_LineEditor = savedFilter;
  Console_EditState = savedConsole;
  SetArrowCursor_Mouse();
  if (withShadow) KindDraw_ModDialogTools.DrawShadowFrame(item);
  PasswordMode = false;
  EditingItem = 0;

  const EventCode code = LastKeyCode_LineEditor;
  const uint8_t character = LastKeyChar_LineEditor;
  bool commit = false;
  // Tab, return, Enter and a mouse click commit. For a tab, the terminal is told to read it again.
  // Any other ending returns false without storing.
  if (code == kEvCharacter && character == 9) {
    ReadAgain_ANSITerm(d->Terminal);
    commit = true;
  } else if ((code == kEvCharacter && character == 13) || code == kEvMouseDown || code == kEvEnter) {
    commit = true;
  }
  if (commit) Commit(*it, editString);
  ResetState_ModDialogTools(state);
  return commit;
}
