// The stimulus editor window in the program: its place in the start and
// shutdown sequences, the window switch, the Replay menu's template entry,
// and what it reaches of the Control window and the series start.
#pragma once

#include "app/WindowSwitch.h"

void Register_StimEditLinks();
void Install_StimEditLinks();
// Window-switch procedures: the editor on the pool, or on the template of
// the series being replayed.
void ToPGF_StimEditLinks(Entry_WindowSwitch& entry);
void ToReplayPGF_StimEditLinks();
// The Replay menu's "Copy PGF to PGF-Pool": the target series' template
// into the pool.
void CopyToPool_StimEditLinks();
