// The one-line editor: edits a single line either at the cursor of the
// editor's current terminal or drawn at a place in a window (every text field
// of the dialogs). Both faces share one key interpreter with line-editing
// control keys, one line buffer, a ten-line history and the select-all state
// in which the first printable key replaces the whole text.
#pragma once

#include <cstdint>

#include "base/BaseTypes.h"
#include "editor/ANSIBase.h"
#include "platform/Surface.h"
#include "shell/Graphics.h"

inline constexpr int32_t kHistorySlots_LineEditor = 10;

using KeyFilter_LineEditor = void (*)(EventCode& code, uint8_t& character, ModifierSet& modifiers);

extern char InputBuffer_LineEditor[256];
extern bool Inserting_LineEditor;
extern int32_t DisplayLength_LineEditor;
extern bool Editting_LineEditor;
// Called after every poll, before the event is interpreted; may change it.
extern KeyFilter_LineEditor FilterProc_LineEditor;
// The event that ended the last edit (or the last one read).
extern EventCode LastKeyCode_LineEditor;
extern uint8_t LastKeyChar_LineEditor;
extern ModifierSet LastModifiers_LineEditor;
extern char Stack_LineEditor[kHistorySlots_LineEditor][256];
extern int32_t StackIndex_LineEditor;

// Puts the module back to its starting state: no edit, inserting, field of
// 79 columns, empty history, the dummy filter.
void InitModule_LineEditor();

// Terminal face, on the editor's current terminal (Console_EditState).
void ReadString_LineEditor(StrVar text);
void ReadClearString_LineEditor(StrVar text);
// The editor's prompts: keys from the editor's key source, select-all state
// without clearing by the delete keys; a mouse or window event abandons the
// edit and leaves the text unchanged.
void ReadEditorString_LineEditor(StrVar text);

// Graphics face: text drawn with its start at (x, y) in the window's real
// coordinates, within width, clipped to clipRect (window pixels).
void ReadGraphicsString_LineEditor(GraphicsWindow window, double x, double y, double width, StrVar text,
                                   int32_t maxLength, const Rect& clipRect);
void ReadClearGraphicsString_LineEditor(GraphicsWindow window, double x, double y, double width, StrVar text,
                                        int32_t maxLength, const Rect& clipRect);

// Requests from the Edit menu, carried out when the next event is interpreted.
void DoCopy_LineEditor();
void DoCut_LineEditor();
void DoPaste_LineEditor();

void DummyFilter_LineEditor(EventCode& code, uint8_t& character, ModifierSet& modifiers);
