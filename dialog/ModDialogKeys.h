// Key names: an event's code, character and modifiers as the short name shown
// beside items and in the item configuration window (com-op-F5, sh-left), and
// as the one-line description the event log writes to the notebook. The
// modifier words of the description are the ones macro lines use too.
#pragma once

#include <cstdint>

#include "base/BaseTypes.h"
#include "editor/ANSIBase.h"

// The short name of a key; FALSE (and an empty text) for codes outside 2..47.
bool KeyToString_ModDialogUt(EventCode code, uint8_t character, ModifierSet modifiers, StrVar text);
// Appends word when the set holds 1 << bit.
void AppendModifier_45(int32_t bit, ModifierSet modifiers, StrRef word, StrVar text);
// Appends the event-log description of an event.
void DecodeKey_ModDialogTools(EventCode code, uint8_t character, ModifierSet modifiers, StrVar text);
// Appends label, the character's code in 3 columns, three blanks and the
// name of the window of the last event the terminal layer delivered: a
// dialog's name, "Logo" for the start-up logo, "Notebook", or the window id.
void ListWindow_25(StrRef label, uint8_t character, StrVar text);
// One event-log line to the notebook.
void WriteKey_ModDialogTools(EventCode code, uint8_t character, ModifierSet modifiers);
