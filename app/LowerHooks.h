// The program's answers to the calls that lower folders make upward: alerts
// and file dialogs of the settings, the trees and the data files, the
// notebook lines, the user-rights questions, the window switch list of the
// Markers window, the dialog utilities (DialogUtLinks), the clipboard's
// data-file path, the stimulus tree codec and the store of a rebuilt data
// file. Installed once, before the first module is initialised. Procedures
// that only a subsystem not built yet can answer keep their defaults
// (docs/ARCHITECTURE.md).
#pragma once

void Install_LowerHooks();
