// The Edit menu's Copy and Paste for whatever window is active, and picture
// output: each window binds its own copy and paste when it is activated, a
// text field being edited always gets the line editor's, drawing can be
// recorded into a picture for the clipboard or (with shift) a picture file,
// and with option any copy takes the whole front dialog as a picture.
#pragma once

#include "base/BaseTypes.h"
#include "dialog/DialogTypes.h"

// What picture output needs of the data-file layer: the open data file's
// path (FALSE when none is open), whether a path lies in a hidden folder,
// and the file dialog for a new file (prompt, extension enforced; FALSE when
// cancelled).
struct Services_CopyToClipboard {
  bool (*dataFilePath)(StrVar path);
  bool (*isHidden)(StrRef path);
  bool (*selectNewFile)(StrRef prompt, StrRef extension, StrVar name);
};
void InstallServices_CopyToClipboard(const Services_CopyToClipboard& services);

void InitModule_CopyToClipboard();
void SetCopyPasteProcs_CopyToClipboard(bool canCopy, Proc_ModDialog copy, bool canPaste, Proc_ModDialog paste);
void DisableEditMenu_CopyToClipboard();
bool OptionCopyDialog_CopyToClipboard();
void DefaultName_CopyToClipboard(char (&name)[256]);
bool SetOutput_CopyToClipboard(GraphicsWindow window, bool& savedUpdates, char (&fileName)[256]);
void ResetOutput_CopyToClipboard(GraphicsWindow window, bool savedUpdates);
// The copy procedure of DisableEditMenu: the front dialog as a picture.
void CopyDialog_CopyToClipboard();
