/*
 * Storage for the run state and the program's kind, version-text and amplifier-only flags.
 */
#include "tree/RunState.h"

ProgramState State_StimBase;
uint8_t ProgramKind_StimBase = 0;
char TextVersion_StimBase[40] = {};
bool AmplOnly_StimBase = false;
