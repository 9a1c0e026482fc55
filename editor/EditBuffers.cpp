/*
 * Switches the editor's global editing state between text buffers and manages each buffer's own
 * window. Each buffer keeps a BufferWindowState in its tag, holding its desktop window, program
 * window, terminal, placement and editing position, which is copied out and back whole. Switching
 * buffers always saves the current buffer's position first (SaveEditState) and only then loads the
 * next one (SetState). HasLiveWindow checks the stored handles against the desktop before they are
 * used. When a buffer has no live window, drawing goes to the shell's root terminal and window.
 */
#include "editor/EditBuffers.h"

#include <algorithm>
#include <cstring>

#include "base/Strings.h"
#include "editor/ANSIEvents.h"
#include "editor/ANSITerm.h"
#include "editor/EditDisplay.h"
#include "editor/EditUtility.h"
#include "platform/Desktop.h"
#include "shell/Mouse.h"
#include "shell/ScrollBars.h"
#include "shell/Shell.h"

WindowParameters DefaultWindowDescr_EditUtility;
int32_t OpenWindows_EditUtility = 1;

namespace {

// What a text buffer keeps of its window and editing position in its tag.
struct BufferWindowState {
  int32_t systemWindow = 0;
  GraphicsWindow window = nullptr;
  // Set to "EDIT" when a window is made; closing clears its first four bytes unless the window is
  // the shell's root window.
  char signature[8] = {};
  TerminalHandle terminal = nullptr;
  WindowParameters placement;
  int32_t cursorLine = 0;
  int32_t cursorColumn = 0;
  int32_t desiredColumn = 0;
  int32_t selectLine = 0;
  int32_t selectColumn = 0;
  int32_t firstLine = 0;  // 0 or less: nothing stored yet
  int32_t firstColumn = 0;
  int32_t windowHeight = 0;
  int32_t windowWidth = 0;
  // Copied from WindowBandSize_EditState; SetState replaces a value of 0 or less with the editor's
  // current band.
  int32_t band = 0;
  bool selectActive = false;
};
static_assert(sizeof(BufferWindowState) <= 128, "the state lives in a buffer's 128-byte tag");

// Only text-organized buffers have their tag read or written; any other buffer, and NIL, gets a
// default state.
bool IsText(TextBuffer buffer) {
  return buffer != nullptr && GetOrganization_Buffer(buffer) == BufferOrganization::Text;
}

// For NIL or non-text buffers this returns the defaults: NIL handles, which HasLiveWindow rejects,
// and firstLine 0, which SetState treats as nothing stored.
BufferWindowState ReadState(TextBuffer buffer) {
  BufferWindowState state;
  if (IsText(buffer)) GetTagField_Buffer(buffer, &state, sizeof state - 1);
  return state;
}

void WriteState(TextBuffer buffer, const BufferWindowState& state) {
  if (IsText(buffer)) SetTagField_Buffer(buffer, &state, sizeof state - 1);
}

// A stored window counts only while its desktop window is still the one the
// program window stands for.
bool HasLiveWindow(const BufferWindowState& state) {
  // The check runs both ways: the desktop id must lead back to this program window and the window
  // to this id, so a reused desktop id or a replaced program window is rejected.
  return state.terminal != nullptr && state.window != nullptr && state.systemWindow != 0 &&
         Exists_Desktop(state.systemWindow) && FromMacWindow_ModWindow(state.systemWindow) == state.window &&
         GetMacWindow_ModWindow(state.window) == state.systemWindow;
}

// Only the editing position is copied from the editor globals; the window fields and placement in
// the state are left as they were.
void StorePosition(BufferWindowState& state) {
  state.cursorLine = CursorLine_EditState;
  state.cursorColumn = CursorColumn_EditState;
  state.desiredColumn = DesiredColumn_EditState;
  state.selectLine = SelectLine_EditState;
  state.selectColumn = SelectColumn_EditState;
  state.selectActive = SelectActive_EditState;
  state.firstLine = FirstLine_EditState;
  state.firstColumn = FirstColumn_EditState;
  state.windowHeight = WindowHeight_EditState;
  state.windowWidth = WindowWidth_EditState;
  state.band = WindowBandSize_EditState;
}

void ShellConsole() {
  Console_EditState = static_cast<TerminalHandle>(RootTerminal_Shell);
  Window_EditState = RootWindow_Shell;
}

// Loads a buffer's stored state into the editor globals and picks its terminal and window. Callers
// must save the previous buffer first, or its position is lost.
void SetState(TextBuffer buffer) {
  BufferWindowState state = ReadState(buffer);
  const int32_t count = RecordCount_BufferText(buffer);
  if (count < state.cursorLine) state.cursorLine = std::max(count, 1);
  if (state.firstColumn < 0) state.firstColumn = 0;
  if (state.band <= 0) state.band = WindowBandSize_EditState;
  EditBuffer_EditState = buffer;
  CursorLine_EditState = state.cursorLine;
  CursorColumn_EditState = state.cursorColumn;
  DesiredColumn_EditState = state.desiredColumn;
  SelectActive_EditState = state.selectActive;
  SelectLine_EditState = state.selectLine;
  SelectColumn_EditState = state.selectColumn;
  FirstLine_EditState = state.firstLine;
  FirstColumn_EditState = state.firstColumn;
  WindowHeight_EditState = state.windowHeight;
  WindowWidth_EditState = state.windowWidth;
  WindowBandSize_EditState = state.band;
  if (HasLiveWindow(state)) {
    Console_EditState = state.terminal;
    Window_EditState = state.window;
  } else {
    ShellConsole();
  }
  if (state.firstLine <= 0 || buffer == nullptr) {
    CursorLine_EditState = CursorColumn_EditState = DesiredColumn_EditState = 1;
    Forward_EditState = true;
    FirstLine_EditState = 1;
    FirstColumn_EditState = 0;
    SelectActive_EditState = false;
  }
}

void Title(TextBuffer buffer, char (&title)[256]) {
  // The shell's list buffer is titled with the shell's list title instead of its buffer name.
  if (buffer != nullptr && buffer == List_Shell) {
    Assign_Strings(title, ListTitle_Shell);
  } else {
    GetName_Buffer(buffer, title);
  }
}

void ShowBars(TerminalHandle terminal, bool show) {
  // The scroll bar hooks are optional, so a missing hook or a NIL terminal makes this a no-op.
  if (terminal && InstalledShellHooks_ANSIEvents().showScrollBars) {
    InstalledShellHooks_ANSIEvents().showScrollBars(terminal, show);
  }
}

void ResizeBars(TerminalHandle terminal) {
  if (terminal && InstalledShellHooks_ANSIEvents().resizeScrollBars) {
    InstalledShellHooks_ANSIEvents().resizeScrollBars(terminal);
  }
}

// The terminal's userData is the buffer, set in MakeWindow, so a window update redraws that buffer
// without scrolling to its end.
void UpdateProc(TerminalHandle terminal) {
  UpdateBuffer_EditUtility(static_cast<TextBuffer>(terminal->userData), false);
}

void ResizeProc(TerminalHandle terminal) {
  // A resize makes the buffer current and redraws it without bringing it to the front, then resets
  // the displayed cursor.
  SetupBuffer_EditUtility(static_cast<TextBuffer>(terminal->userData), true, false, true);
  ResetCursorPosition_EditDisplay();
}

// Builds the window, then its terminal; if the terminal cannot be made, the window is removed
// again. Only on success are the handles put into state. The tag is not written here, so callers
// write state themselves.
bool MakeWindow(TextBuffer buffer, int32_t resourceId, BufferWindowState& state, int32_t definition, bool inFront,
                bool closeBox, bool visible) {
  char title[256];
  Title(buffer, title);
  GraphicsWindow window = Create_ModWindow(resourceId, state.placement, definition, title, inFront, closeBox, visible);
  if (window == nullptr) return false;
  TerminalHandle terminal = Create_ANSITerm(true, window);
  if (terminal == nullptr) {
    Remove_ModWindow(window);
    return false;
  }
  std::memcpy(state.signature, "EDIT\0\0\0\0", 8);
  state.window = window;
  state.terminal = terminal;
  // Stored so that HasLiveWindow can match the desktop id against the window later.
  state.systemWindow = GetMacWindow_ModWindow(window);
  // Scroll bars are created before the event procedures are set and before ResizeBars and
  // ShowBars, which work on those bars.
  Create_ScrollBars(ScrollTerminalOf_ANSITerm(terminal));
  SetEventProcs_ANSITerm(terminal, UpdateProc, ResizeProc, buffer);
  ResizeBars(terminal);
  ShowBars(terminal, inFront);
  return true;
}

}  // namespace

int32_t BufferKind_EditUtility(StrRef name) {
  // The match is exact and case-sensitive.
  if (name.view() == "Command") return 1;
  if (name.view() == "List") return 2;
  return 0;
}

void Initialize_EditUtility() {
  DefaultWindowDescr_EditUtility = WindowParameters{46, 20, 472, 536, static_cast<int16_t>(Courier_Graphics), 10};
  OpenWindows_EditUtility = 1;
}

TextBuffer MacWindowToBuffer_EditUtility(int32_t systemWindow) {
  if (systemWindow == 0) return nullptr;
  TerminalHandle terminal = OfWindow_ANSITerm(systemWindow);
  // strncmp stops at the first NUL, so the terminal's signature must read exactly "ANSI". The
  // buffer it names must also still have a live window of its own.
  if (terminal == nullptr || std::strncmp(terminal->signature, "ANSI", 8) != 0) return nullptr;
  TextBuffer buffer = static_cast<TextBuffer>(terminal->userData);
  if (!IsText(buffer) || !HasLiveWindow(ReadState(buffer))) return nullptr;
  return buffer;
}

void SaveEditState_EditUtility() {
  TextBuffer buffer = EditBuffer_EditState;
  // A NIL or non-text current buffer has nothing to save.
  if (!IsText(buffer)) return;
  BufferWindowState state = ReadState(buffer);
  StorePosition(state);
  WriteState(buffer, state);
}

bool SaveBufferState_EditUtility(TextBuffer buffer) {
  if (!IsText(buffer)) return false;
  BufferWindowState state = ReadState(buffer);
  if (!HasLiveWindow(state)) return false;
  // The root shell window's placement is not read back; the stored placement stays as it was.
  if (state.window != RootWindow_Shell) GetWindowParameters_ModWindow(state.window, state.placement);
  WriteState(buffer, state);
  return true;
}

bool BufferWindowIsOpen_EditUtility(TextBuffer buffer) { return IsText(buffer) && HasLiveWindow(ReadState(buffer)); }

void SaveWindowSize_EditUtility(TextBuffer buffer, const WindowParameters& placement) {
  if (!IsText(buffer)) return;
  BufferWindowState state = ReadState(buffer);
  // Stored even with no window open; CreateBufferWindow reuses it under default placement when its
  // top is nonzero.
  state.placement = placement;
  WriteState(buffer, state);
}

void SetupBuffer_EditUtility(TextBuffer buffer, bool redraw, bool toEnd, bool front) {
  if (buffer == nullptr) return;
  // The outgoing buffer is saved and its message line cleared. Line numbers are turned off only
  // while the last line is restored, then restored themselves.
  if (EditBuffer_EditState != nullptr) {
    SaveEditState_EditUtility();
    MessageActive_EditState = false;
    const bool showLines = ShowLineNumbers_EditState;
    ShowLineNumbers_EditState = false;
    RestoreLastLine_EditDisplay();
    ShowLineNumbers_EditState = showLines;
  }
  MessageActive_EditState = false;
  SetState(buffer);
  if (front && Window_EditState != nullptr) BringToFront_ModWindow(Window_EditState);
  char title[256];
  Title(buffer, title);
  if (Window_EditState != nullptr) SetTitle_ModWindow(Window_EditState, title);
  // The terminal is fitted to its window before anything is drawn, so WindowHeight_EditState is up
  // to date for the scroll below.
  if (Console_EditState != nullptr) SetSize_ANSITerm(Console_EditState);
  // Puts the cursor at the end of the last line (column at least 1) and scrolls so that line is at
  // the bottom: with 100 lines and height 30 the first line is 71.
  if (toEnd) {
    const int32_t last = std::max(RecordCount_BufferText(buffer), 1);
    CursorLine_EditState = last;
    CursorColumn_EditState = std::max(static_cast<int32_t>(LineText_EditUtility(last).size()), 1);
    DesiredColumn_EditState = CursorColumn_EditState;
    FirstLine_EditState = std::max(1, last - WindowHeight_EditState + 1);
    NewDisplay_EditDisplay();
    InsertionPoint_EditDisplay();
  } else if (redraw) {
    NewDisplay_EditDisplay();
  }
  // Bars are shown when the window comes to the front and hidden otherwise.
  ShowBars(Console_EditState, front);
}

// Redraws any buffer by making it current for the moment and then switching back. An active
// message survives only when the redrawn buffer is the current one.
void UpdateBuffer_EditUtility(TextBuffer buffer, bool toEnd) {
  if (!IsText(buffer)) return;
  SaveEditState_EditUtility();
  TextBuffer current = EditBuffer_EditState;
  const bool messageActive = MessageActive_EditState;
  MessageActive_EditState = false;
  SetState(buffer);
  if (Console_EditState != nullptr) SetSize_ANSITerm(Console_EditState);
  if (toEnd) FirstLine_EditState = std::max(1, RecordCount_BufferText(buffer) - WindowHeight_EditState + 1);
  if (messageActive && buffer == current) MessageActive_EditState = true;
  NewDisplay_EditDisplay();
  // The redrawn buffer's state, including a first line moved by toEnd, is saved before switching
  // back. With no current buffer, the redrawn buffer stays current.
  SaveEditState_EditUtility();
  MessageActive_EditState = false;
  if (current != nullptr) SetState(current);
  MessageActive_EditState = messageActive && buffer == current;
}

bool CreateEditTerminal_EditUtility(TextBuffer buffer, int32_t resourceId, const WindowParameters& placement,
                                    int32_t definition, bool inFront, bool closeBox, bool visible,
                                    GraphicsWindow& window, TerminalHandle& terminal) {
  // The new handles are returned but not written to the tag, so the buffer does not record this
  // window.
  BufferWindowState state = ReadState(buffer);
  state.placement = placement;
  if (!MakeWindow(buffer, resourceId, state, definition, inFront, closeBox, visible)) return false;
  window = state.window;
  terminal = state.terminal;
  return true;
}

bool CreateBufferWindow_EditUtility(TextBuffer buffer, const WindowParameters& placement, int32_t definition,
                                    bool defaultPlacement, bool inFront, bool visible) {
  if (buffer == nullptr) return false;
  MessageClear_EditDisplay();
  if (Console_EditState != nullptr) CursorHide_ANSITerm(Console_EditState);
  SaveEditState_EditUtility();
  BufferWindowState state = ReadState(buffer);
  // A buffer that already has a window gets no second one; its terminal and window become the
  // editor's console, and the result is false.
  if (HasLiveWindow(state)) {
    Console_EditState = state.terminal;
    Window_EditState = state.window;
    return false;
  }
  // A nonzero stored top is reused as it is; otherwise the default is shifted 16 pixels per open
  // window, e.g. 48 when OpenWindows_EditUtility is 3.
  if (defaultPlacement) {
    OpenWindows_EditUtility = std::max(OpenWindows_EditUtility, 1);
    const int16_t offset = static_cast<int16_t>(16 * OpenWindows_EditUtility);
    if (state.placement.top == 0) {
      state.placement = DefaultWindowDescr_EditUtility;
      state.placement.top += offset;
      state.placement.left += offset;
      state.placement.bottom += offset;
      state.placement.right += offset;
    }
    ClipToActiveScreen_ModWindow(state.placement);
  } else {
    state.placement = placement;
  }
  // Written before the window is made, so the chosen placement is kept even if creation fails.
  WriteState(buffer, state);
  // The window comes to the front only if visible, always has a close box, and uses resource 0.
  if (!MakeWindow(buffer, 0, state, definition, inFront && visible, true, visible)) return false;
  WriteState(buffer, state);
  // The list buffer's terminal becomes the list console and does not raise the window count.
  if (buffer == List_Shell) {
    ListConsole_EditState = state.terminal;
  } else {
    ++OpenWindows_EditUtility;
  }
  return true;
}

bool OpenBufferWindow_EditUtility(TextBuffer buffer, bool inFront) {
  return CreateBufferWindow_EditUtility(buffer, WindowParameters{}, 8, true, inFront, true);
}

bool CloseBufferWindow_EditUtility(TextBuffer buffer) {
  if (!IsText(buffer)) return false;
  BufferWindowState state = ReadState(buffer);
  if (!HasLiveWindow(state)) return false;
  // The placement is read back from the window so a later open restores it.
  GetWindowParameters_ModWindow(state.window, state.placement);
  const bool current = buffer == EditBuffer_EditState;
  // Saved now because the editor globals are replaced below.
  if (current) StorePosition(state);
  const TerminalHandle closed = state.terminal;
  const GraphicsWindow closedWindow = state.window;
  // The shell's root terminal and root window belong to the shell and are never closed or removed
  // here.
  if (closed != static_cast<TerminalHandle>(RootTerminal_Shell)) Close_ANSITerm(closed);
  if (state.window != RootWindow_Shell) {
    Remove_ModWindow(state.window);
    std::memset(state.signature, 0, 4);
  }
  if (buffer == List_Shell) ListConsole_EditState = nullptr;
  state.terminal = nullptr;
  state.systemWindow = 0;
  state.window = nullptr;
  --OpenWindows_EditUtility;
  WriteState(buffer, state);
  // Nothing may draw through the closed window: the editor goes over to the
  // shell console's terminal, and to its buffer when there is one.
  if (current || Console_EditState == closed || Window_EditState == closedWindow) {
    ShellConsole();
    // Shows the list buffer in the console unless it is the buffer being closed; otherwise only
    // the console's size is refreshed.
    if (List_Shell != nullptr && List_Shell != buffer) {
      SetupBuffer_EditUtility(List_Shell, true, false, false);
    } else if (Console_EditState != nullptr) {
      SetSize_ANSITerm(Console_EditState);
    }
  }
  return true;
}

// Returns the closed buffer, or NIL when the front window is no buffer window or closing fails.
TextBuffer CloseFrontWindow_EditUtility() {
  TextBuffer buffer = MacWindowToBuffer_EditUtility(FrontWindow_Desktop());
  if (buffer == nullptr) return nullptr;
  MessageClear_EditDisplay();
  SaveEditState_EditUtility();
  return CloseBufferWindow_EditUtility(buffer) ? buffer : nullptr;
}

// Hides the cursor in either case. On activation the current buffer's message is shown again and
// the bars are resized; on deactivation the arrow cursor is restored. Bars are visible only while
// the window is active.
void ActivateWindow_EditUtility(int32_t systemWindow, bool active) {
  TextBuffer buffer = MacWindowToBuffer_EditUtility(systemWindow);
  if (buffer == nullptr) return;
  TerminalHandle terminal = ReadState(buffer).terminal;
  CursorHide_ANSITerm(terminal);
  if (active) {
    if (MessageActive_EditState && buffer == EditBuffer_EditState) Message_EditDisplay(MessageText_EditState);
    ResizeBars(terminal);
  } else {
    SetArrowCursor_Mouse();
  }
  ShowBars(terminal, active);
}

bool BringToFront_EditUtility(int32_t systemWindow) {
  // The current console's cursor is hidden before the switch so it is not left drawn in the old
  // window.
  if (Console_EditState != nullptr) CursorHide_ANSITerm(Console_EditState);
  TextBuffer buffer = MacWindowToBuffer_EditUtility(systemWindow);
  if (buffer == nullptr) return false;
  SetupBuffer_EditUtility(buffer, false, false, true);
  return true;
}

bool UpdateMacWindow_EditUtility(int32_t systemWindow) {
  TextBuffer buffer = MacWindowToBuffer_EditUtility(systemWindow);
  if (buffer == nullptr) return false;
  UpdateBuffer_EditUtility(buffer, false);
  return true;
}

void ZoomBufferWindow_EditUtility(TextBuffer buffer, bool out) {
  BufferWindowState state = ReadState(buffer);
  // A buffer without a live window zooms the editor's current window and terminal instead.
  GraphicsWindow window = HasLiveWindow(state) ? state.window : Window_EditState;
  TerminalHandle terminal = HasLiveWindow(state) ? state.terminal : Console_EditState;
  FirstColumn_EditState = 0;
  // The horizontal scroll is reset to column 0 before zooming. For a NIL terminal the scroll view
  // is NIL and this step is skipped.
  if (ScrollTerminal bars = ScrollTerminalOf_ANSITerm(terminal); bars != nullptr && bars->horizontalScrollBar) {
    bars->horizontalScrollBar->value = 0;
  }
  if (window == nullptr) return;
  if (out) {
    ZoomOut_ModWindow(window);
  } else {
    ZoomIn_ModWindow(window);
  }
  // Saved so the reset first column stays with the current buffer.
  if (buffer == EditBuffer_EditState) SaveEditState_EditUtility();
}
