// The modules of the program in the three orders in which the main program
// calls them: the first and second InitModule lists (before the
// configuration is read) and the shutdown list (at program end). Each built
// module is entered into the module registry at its place in those lists;
// modules not built yet are absent.
#pragma once

// Enters every built module's InitModule, Shutdown and PeriodicTask
// procedures and settings section into the registry.
void Register_MainInitUt();
void InitFirstModules_MainInitUt();
void InitSecondModules_MainInitUt();
void Shutdown_MainInitUt();
