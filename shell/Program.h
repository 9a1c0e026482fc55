// The program definition: names, creator code, start procedure and buffer-heap
// sizes, set once during start-up. The main program installs its start
// procedure here; until it does, the start procedure returns at once.
#pragma once

using StartProc_Program = void (*)();

void InstallStartProcedure_Program(StartProc_Program start);
void Define_Program();
