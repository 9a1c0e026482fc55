// One-call modal messages and questions for the whole program: OK, Yes/No,
// Yes/No/Cancel, a choice of three titled buttons, the file-error message,
// four-text messages, dialogs that edit or show one, two or a long text, and
// number dialogs. Each call runs a template of our dialog engine, keeps the
// cursor shape as it was and returns the answer.
#pragma once

#include <cstdint>

#include "base/BaseTypes.h"

extern bool Cancelled_Alert;  // whether Cancel closed the last edit or show dialog
extern char LF_Alert[4];      // CR, appended to start a new line in a message
extern char TAB_Alert[4];     // three blanks

// Who hears how an alert was answered: its message and the title of the
// button that ended it. Through it the emulated bench does what the user
// confirmed having done (plugged a circuit, set a switch), as a person at a
// real bench would have. Default: nobody listens; nullptr restores it.
using AnsweredProc_Alert = void (*)(StrRef message, StrRef button);
void InstallAnsweredProc_Alert(AnsweredProc_Alert proc);
// Tells the listener of an instruction answered in a dialog of its own, as
// the alerts here tell theirs.
void TellAnswered_Alert(StrRef message, StrRef button);

// The cursor rule of every modal window: saved, the arrow shown, restored.
uint8_t SaveCursorShowArrow_Alert();
void RestoreCursor_Alert(uint8_t shape);

void Beep_Alert();
void Bell_Alert(double unused, int32_t count);

void OK_Alert(StrRef message);
bool YesNo_Alert(StrRef message, bool yesIsDefault);
// default and result: 1 Yes, 2 Cancel, 3 No.
int32_t YesNoCancel_Alert(StrRef message, int32_t defaultAnswer);
// Buttons with an empty title are hidden; default 0 to 3 (0 none). 1 to 3, or
// 0 when the dialog cannot be made.
int32_t Choice_Alert(StrRef message, StrRef title1, StrRef title2, StrRef title3, int32_t defaultButton);
// The message, ": " and the words of the last file result, after a beep.
void IOError_Alert(StrRef message);
void Big_Alert(StrRef text1, StrRef text2, StrRef text3, StrRef text4);

// True when confirmed. A text longer than its variable asks again with the
// prompt "Truncated: " and the cut text.
bool EditString_Alert(StrRef prompt, StrVar text);
bool Edit2Strings_Alert(StrRef prompt1, StrVar text1, StrRef prompt2, StrVar text2);
bool EditBigString_Alert(StrRef prompt, StrVar text, bool returnConfirms);
void ShowString_Alert(StrRef prompt, StrRef text);
void Show2Strings_Alert(StrRef prompt1, StrRef text1, StrRef prompt2, StrRef text2);
void ShowBigString_Alert(StrRef prompt, StrRef text);

// The value given comes back after Cancel or a text that is not wholly a number.
int32_t Number_Alert(StrRef prompt, int32_t value);
double Real_Alert(StrRef prompt, double value);
double Fixed_Alert(StrRef prompt, double value, int32_t decimals);
