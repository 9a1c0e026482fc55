// Commands behind menu entries that other parts share: file-menu commands
// that report the free disk space, the page set-up, the version-8 export's
// trace counts, and the key file that assigns keys to menu entries, dialog
// items and windows.
#pragma once

#include <cstdint>

#include "base/BaseTypes.h"

void FileUpdate_20();
void NewGroup_18();
void NewExperiment_19();
void PageSetup_MenuProcs();
// Updates the menus and draws the Oscilloscope's last target again, read
// anew from the data file with `reload`; while a test zuzev owns the picture
// nothing is drawn and the last target counts as no longer shown.
void Repaint_MenuProcs(bool reload);
void PageMargins_MenuProcs();

// Asks for the stimulus pool's file and stores the pool there; FALSE when
// no file was chosen or the store failed.
bool SavePgfPool_MenuProcs();

// The first failing rule's message for two version-8 trace counts, empty when
// both are valid.
void CheckTarvoTraces_MenuProcs(int32_t first, int32_t second, StrVar message);
// Asks for the two trace counts until they are valid.
void SetTarvoTraces_MenuProcs();

// The key file: the program's long name + ".key" in the default folder.
// Fills the function-key table, writes the keys into the Windows menu and
// tells every dialog.
bool LoadKeyFile_MenuProcs();
