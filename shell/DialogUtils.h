// What every template dialog shares: the key filters that give alerts and
// edit dialogs their keyboard behaviour, texts in and out of items, default
// and cancel buttons, check boxes, showing and dimming controls, and the
// passage of text between the program's paste buffer and the fields' scrap.
#pragma once

#include <cstdint>

#include "base/BaseTypes.h"
#include "shell/TemplateDialog.h"

using ItemProc_DialogUtils = void (*)(TemplateDialogPtr dialog, int32_t item);

// Return means OK.
extern DialogFilter_TemplateDialog FilterUPP_DialogUtils;
// Return reaches the text field (a line break in a long text).
extern DialogFilter_TemplateDialog FilterNoCRUPP_DialogUtils;
extern ItemProc_DialogUtils OutlineButtonUPP_DialogUtils;
extern ItemProc_DialogUtils FrameItemUPP_DialogUtils;

void InitModule_DialogUtils();

// Our fields hold texts of any length: nothing is cut at 255 characters.
void SetItemText_DialogUtils(TemplateDialogPtr dialog, int32_t item, StrRef text);
// At most HIGH characters of the caller's array, then a NUL.
void GetItemText_DialogUtils(TemplateDialogPtr dialog, int32_t item, StrVar text);
// The item becomes the default button and item 2 the cancel button; the
// drawing procedure is not used (the engine draws the default ring).
void SetItemProc_DialogUtils(TemplateDialogPtr dialog, int32_t item, ItemProc_DialogUtils proc);
void SetRadioButton_DialogUtils(TemplateDialogPtr dialog, int32_t item, bool on);
void ShowControl_DialogUtils(TemplateDialogPtr dialog, int32_t item, bool show);
void Highlight_DialogUtils(TemplateDialogPtr dialog, int32_t item, bool active);

void ToTextEditScrap_DialogUtils();
void FromTextEditScrap_DialogUtils();
