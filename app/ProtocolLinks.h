// The protocol interpreter inside the program: its modules started and
// stopped with the others, the pool loaded at start, the interpreter stepped
// on every poll of the main loop, and what it asks of the Control window,
// the I/O Control window, the alerts and the clock installed.
#pragma once

#include <cstdint>

void Register_ProtocolLinks();
void Install_ProtocolLinks();
// The main loop's step (the filter's periodic task of step 10).
void Periodic_ProtocolLinks();
// Serves the main loop until neither a protocol nor a sequence runs (a
// macro line that started one returns when it has ended).
void WaitForRun_ProtocolLinks();
// The program is to end (a termination signal, say) while a run goes on: the
// run ends as the Stop button ends it, so that what was recorded is stored,
// and this returns once it has ended.
void StopForQuit_ProtocolLinks();
// The "Protocols" menu, put into the menu bar: "Append Macros File",
// "Execute while Recording" and one entry per protocol of the pool (28 at
// most). FALSE when it cannot be made.
bool InstallMenu_ProtocolLinks();
// The "Execute while Recording" mark follows the macro tools' option.
void UpdateMenu_ProtocolLinks();
// Forgets the menu (a menu bar made anew has not got it yet).
void ClearMenu_ProtocolLinks();
// Renames the protocol entries after a change of the pool.
void InsertProtocolNames_ProtocolLinks();
