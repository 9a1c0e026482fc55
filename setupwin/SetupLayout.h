// The layout procedures of the Configuration window: each places one item or
// a label with its field into the window's record at a caller's row (the
// bottom edge of the field) and advances the row as the window's grid asks.
// The panes' own layouts use them, one procedure per pane.
#pragma once

#include <cstdint>

#include "dialog/DialogTypes.h"

void FillTextField_6(int32_t item, ItemKind kind, const char* name, const char* text, int32_t x, int32_t bottom,
                     int32_t width, int32_t height);
void FillItemField_5(int32_t item, ItemKind kind, const char* name, const char* text, int32_t x, int32_t bottom,
                     int32_t width, int32_t height, bool bold);
void FillDragAndTitle_11(int32_t label, int32_t field, const char* name, const char* text, int32_t labelWidth,
                         int32_t fieldWidth, int32_t x, int32_t& row);
void FillTwoDragAndTitle_12(int32_t label, int32_t first, const char* firstName, int32_t second,
                            const char* secondName, const char* text, int32_t labelWidth, int32_t firstWidth,
                            int32_t secondWidth, int32_t x, int32_t& row);
void FillListAndTitle_13(int32_t label, int32_t list, const char* name, const char* text, int32_t labelWidth,
                         int32_t listWidth, int32_t x, int32_t& row);
void FillPathAndTitle_10(int32_t label, int32_t path, const char* name, const char* text, bool bold,
                         int32_t labelWidth, int32_t pathWidth, int32_t x, int32_t& row);
void FillCheckbox_8(int32_t item, const char* name, const char* text, int32_t width, int32_t x, int32_t& row);
void FillTwoCheckboxes_9(int32_t first, const char* firstName, const char* firstText, int32_t firstWidth,
                         int32_t second, const char* secondName, const char* secondText, int32_t secondWidth,
                         int32_t x, int32_t& row);
// The parameter-channel group whose first item is c (show box, source list,
// value, scale button; the user parameters' name and unit fields).
void FillParamFields_14(int32_t c, const char* stem, const char* label, int32_t x, int32_t& row);

// The panes, in the order the window builds them.
void FillGeneralPane_SetupLayout();
void FillHardwarePane_SetupLayout();
void FillFilesPane_SetupLayout();
void FillDisplayPane_SetupLayout();
void FillIOPane_SetupLayout();
void FillTraceAssignPane_SetupLayout();
void FillMiscPane_SetupLayout();
