// The program's links to the solutions: the solution base in the start and
// shutdown lists, its codec as the data files' solution codec, and the
// procedures through which the I/O Control window, the acquisition, the
// probe selector and the Parameters window reach the solutions.
#pragma once

struct Entry_WindowSwitch;

void Register_SolutionLinks();
// The window switch's "Solution Base": the base loaded when needed, shown in
// the "Solution" window.
void ToSolutionBase_SolutionLinks(Entry_WindowSwitch& entry);
// The window switch's "Solution Changer".
void ToSolutionChanger_SolutionLinks(Entry_WindowSwitch& entry);
// Installs the solution modules' procedures and the lower parts' links to them.
void Install_SolutionLinks();
