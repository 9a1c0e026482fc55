// End-of-program procedures: a table of 50 parameterless procedures run when
// the program ends, whatever way it ends, the one registered last first. This
// is the one place that fixes the order of end-of-program work. Main thread
// only.
#pragma once

using AfterProc_UserQueue = void (*)();

void InitModule_UserQueue();

// TRUE when the procedure is (now or already) in the table; FALSE when all
// slots are taken.
bool InstallAfterProc_UserQueue(AfterProc_UserQueue procedure);
// TRUE when at least one slot held the procedure.
bool RemoveAfterProc_UserQueue(AfterProc_UserQueue procedure);
// Runs the table from the highest slot down, emptying each slot as it goes.
void ExecuteAfterStack_UserQueue();
