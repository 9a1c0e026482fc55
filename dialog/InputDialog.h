// Quick modal questions for one to four numbers under a common prompt, each
// with its label: the confirmed numbers are written into the caller's
// variables, a cancel leaves every variable as it was. These are plain
// template dialogs of the shell and take no part in macro recording.
#pragma once

#include <cstdint>
#include <string>

#include "base/BaseTypes.h"

void InitModule_InputDialog();

bool One_InputDialog(StrRef prompt, StrRef label1, void* value1, int32_t type1);
bool Two_InputDialog(StrRef prompt, StrRef label1, void* value1, int32_t type1, StrRef label2, void* value2,
                     int32_t type2);
bool Three_InputDialog(StrRef prompt, StrRef label1, void* value1, int32_t type1, StrRef label2, void* value2,
                       int32_t type2, StrRef label3, void* value3, int32_t type3);
bool Four_InputDialog(StrRef prompt, StrRef label1, void* value1, int32_t type1, StrRef label2, void* value2,
                      int32_t type2, StrRef label3, void* value3, int32_t type3, StrRef label4, void* value4,
                      int32_t type4);

// The texts a field shows and accepts, by type code: FALSE when the whole
// text is not a number the variable can hold.
void ValueToText_InputDialog(const void* value, int32_t type, std::string& text);
bool TextToValue_InputDialog(const std::string& text, int32_t type, void* value);
