// The "Font Selection" window: edits the four font roles the configuration
// keeps (general dialog, replay tree, analysis and protocol editor list),
// each shown on a button in its own font. Try It and Done apply the choice to
// every open window at once; Undo goes back to the fonts in force when the
// window was activated.
#pragma once

#include "dialog/DialogTypes.h"

void InitModule_FontsDialog();
bool InitDialog_FontsDialog();
void Select_FontsDialog();
void Shutdown_FontsDialog();

// The window's record (for tests and the item configuration dialog).
DialogPtr Dialog_FontsDialog();
