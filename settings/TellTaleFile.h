// Switch files: small files with fixed names whose mere presence turns a
// debugging, service or compatibility behaviour on or off, or whose first
// line gives a value. They are looked up in the current default directory
// (the start folder while modules start, the common path once the
// configuration is loaded); every answer is announced in the notebook.
#pragma once

#include "base/BaseTypes.h"

bool Exists_TellTaleFile(StrRef name);
// text is emptied first; TRUE when the file opened.
bool FirstLine_TellTaleFile(StrRef name, StrVar text);
// The number at the start of the first line; 0 when absent or unreadable.
double Number_TellTaleFile(StrRef name);
