// Text buffers shown in windows of their own: each buffer remembers its
// window and its editing position in its tag, so the editor can switch
// between buffers and every buffer comes back with its cursor, selection and
// scroll position. Creating, finding, activating, zooming, redrawing and
// closing such windows, and switching the editor's current buffer.
#pragma once

#include <cstdint>

#include "base/BaseTypes.h"
#include "base/BufferText.h"
#include "editor/EditState.h"
#include "shell/ModWindow.h"

// Placement of a new buffer window (font and size included).
extern WindowParameters DefaultWindowDescr_EditUtility;
// 1 plus the buffer windows opened and not closed.
extern int32_t OpenWindows_EditUtility;

// 1 "Command", 2 "List", 0 any other name.
int32_t BufferKind_EditUtility(StrRef name);

void Initialize_EditUtility();

// --- the current buffer ---
void SetupBuffer_EditUtility(TextBuffer buffer, bool redraw, bool toEnd, bool front);
void UpdateBuffer_EditUtility(TextBuffer buffer, bool toEnd);
void SaveEditState_EditUtility();
bool SaveBufferState_EditUtility(TextBuffer buffer);
bool BufferWindowIsOpen_EditUtility(TextBuffer buffer);
void SaveWindowSize_EditUtility(TextBuffer buffer, const WindowParameters& placement);

// --- windows ---
bool CreateEditTerminal_EditUtility(TextBuffer buffer, int32_t resourceId, const WindowParameters& placement,
                                    int32_t definition, bool inFront, bool closeBox, bool visible,
                                    GraphicsWindow& window, TerminalHandle& terminal);
bool CreateBufferWindow_EditUtility(TextBuffer buffer, const WindowParameters& placement, int32_t definition,
                                    bool defaultPlacement, bool inFront, bool visible);
bool OpenBufferWindow_EditUtility(TextBuffer buffer, bool inFront);
bool CloseBufferWindow_EditUtility(TextBuffer buffer);
TextBuffer CloseFrontWindow_EditUtility();
void ActivateWindow_EditUtility(int32_t systemWindow, bool active);
bool BringToFront_EditUtility(int32_t systemWindow);
bool UpdateMacWindow_EditUtility(int32_t systemWindow);
void ZoomBufferWindow_EditUtility(TextBuffer buffer, bool out);

// The buffer shown in a desktop window, or NIL when it is no buffer window.
TextBuffer MacWindowToBuffer_EditUtility(int32_t systemWindow);
