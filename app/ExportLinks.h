// The export's place in the program: the Replay menu's export entries with
// their submenus ("Export Format", "Export Mode", "ASCII Text Format") and
// marked-target commands, and the program's answers to the export's
// installed procedures (Control window status and stop, file chooser, menus).
#pragma once

#include "shell/ModMenus.h"

// Appends the export entries to the Replay menu; FALSE when a submenu
// cannot be made.
bool AppendReplayEntries_ExportLinks(MenuHandle replay);
// Appends the print and export entries of the marked targets.
void AppendMarkedEntries_ExportLinks(MenuHandle replay);
// Texts, checks and enabled states from the configuration and the open file.
void UpdateReplayEntries_ExportLinks(MenuHandle replay);
// Appends "Page Properties Traces..." to the File menu.
void AppendFileEntries_ExportLinks(MenuHandle file);
void InitModule_ExportLinks();

void InstallHooks_ExportLinks();
