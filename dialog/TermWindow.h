// The Notebook: the window over the shell's console text "List" that receives
// every message of the program. The text belongs to the shell and the editing
// to the editor; this module installs the window, owns its "Notebook" menu,
// clears, saves, merges and reloads the text, and handles the events that the
// main loop routes to the Notebook's terminal.
#pragma once

#include <cstdint>

#include "base/BaseTypes.h"
#include "base/IOBytes.h"
#include "dialog/DialogHooks.h"
#include "shell/ModMenus.h"
#include "shell/ModWindow.h"

extern MenuHandle Menu_TermWindow;
extern int32_t iSave_TermWindow, iSaveAs_TermWindow, iMerge_TermWindow, iPrint_TermWindow, iClearEnable_TermWindow,
    iClear_TermWindow, iLength_TermWindow, iLineNumbers_TermWindow, iFont_TermWindow, iFormat_TermWindow,
    iZoomIn_TermWindow, iZoomOut_TermWindow, iOpen_TermWindow;
extern MenuHandle FormatMenu_TermWindow;
extern GraphicsWindow Window_TermWindow;
extern TerminalHandle Terminal_TermWindow;
extern bool Visible_TermWindow;
extern bool InPollLoop_TermWindow;
extern char FileName_TermWindow[256];
extern bool ClearingEnabled_TermWindow;

void InitModule_TermWindow();
void Install_TermWindow(const WindowParameters& parameters, bool visible);
void InstallMenu_TermWindow(bool withOpen, bool withFormat);
void CreateMenu_TermWindow();
void UpdateMenu_TermWindow();
void EnableEditMenus_TermWindow(bool enable);

void ClearNotebook_TermWindow();
bool SaveNotebook_TermWindow();
bool SaveNotebookAs_TermWindow();
bool StoreNotebook_TermWindow(char (&fileName)[256]);
bool StoreRange_TermWindow(ByteFile& file, int32_t first, int32_t last);
bool AppendNotebook_TermWindow(ByteFile& file, int32_t position, int32_t& length);
bool LoadNotebook_TermWindow(ByteFile& file, int32_t position, int32_t length);
bool Revert_TermWindow(StrRef fileName, bool merge);
void Merge_TermWindow();
void SetLength_TermWindow();
void FontSize_TermWindow();
void Print_TermWindow();

int32_t GetLength_TermWindow();
int32_t GetMaxLength_TermWindow();
void SetMaxLength_TermWindow(int32_t lines);
void SetClearEnable_TermWindow(bool flag);
void SetTitle_TermWindow(StrRef title);
void SetDefaultTitle_TermWindow();
void ReplaceLastLine_TermWindow(StrRef text);
void MoveToEnd_TermWindow();
void Update_TermWindow();

void Deactivate_TermWindow();
void DoOpen_TermWindow();
void ToFront_TermWindow();
bool IsInFront_TermWindow();
void Close_TermWindow();

void GetWindowParameters_TermWindow(WindowParameters& parameters);
void SetWindowPos_TermWindow(int32_t top, int32_t left, int32_t height, int32_t width);
void ResetFrontWindowPosition_TermWindow();
void ClipWindow_TermWindow(Rect16& rect, int32_t x, int32_t y, int32_t minWidth, int32_t width, int32_t minHeight,
                           int32_t height);

void ProcessEvent_TermWindow(EventCode code, uint8_t character, ModifierSet modifiers);
void FilterGlueProc_TermWindow(EventCode& code, uint8_t& character, ModifierSet& modifiers);
void Shutdown_TermWindow();

// Puts the Notebook into the dialog toolkit's notebook slots (terminal,
// events, redraw, deactivation, closing) and leaves the other slots as given.
void FillHooks_TermWindow(Hooks_ModDialog& hooks);
