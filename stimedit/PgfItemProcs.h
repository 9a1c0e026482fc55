// The editing operations bound to the editor window's items.
#pragma once

// Puts the editing procedure of every item that edits through one in its
// place (the window runs them through its item edits).
void InstallItemProcs_PgfItemProcs();
