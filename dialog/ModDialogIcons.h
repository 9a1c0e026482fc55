// The look of every item kind: framed texts, buttons and the default ring,
// check boxes, radio buttons, rows of numbered boxes, pane riders and pages,
// number and list fields, drawing areas, the error indicator and the family
// of outline symbols (arrows, disclosure triangles); also the small framed
// key name that shows an item's command key over it.
#pragma once

#include <cstdint>

#include "base/BaseTypes.h"
#include "dialog/DialogTypes.h"

// Drawing procedures of the current dialog's items (argument: item index).
void TextOnly_ModDialogIcons(int32_t item);
void FrameText_ModDialogIcons(int32_t item);
void DropShadow_ModDialogIcons(int32_t item);
void FrameButton_ModDialogIcons(int32_t item);
void FrameDefaultButton_ModDialogIcons(int32_t item);
void DrawPaneRider_ModDialogIcons(int32_t item);
void DrawPaneRect_ModDialogIcons(int32_t item);
void FrameNumber_ModDialogIcons(int32_t item);
void DrawDragItem_ModDialogIcons(int32_t item);
void DrawListItem_ModDialogIcons(int32_t item);
void DrawFramedListItem_ModDialogIcons(int32_t item);
void DrawWindowItem_ModDialogIcons(int32_t item);
void CheckBox_ModDialogIcons(int32_t item);
void RadioButton_ModDialogIcons(int32_t item);
void MultiCheck_ModDialogIcons(int32_t item);
void MultiCheckLabel_ModDialogIcons(int32_t item);
void ErrorIcon_ModDialogIcons(int32_t item);

void ArrowLeft_ModDialogIcons(int32_t item);
void ArrowRight_ModDialogIcons(int32_t item);
void ArrowUp_ModDialogIcons(int32_t item);
void ArrowDown_ModDialogIcons(int32_t item);
void ArrowLeftRight_ModDialogIcons(int32_t item);
void ArrowUpDown_ModDialogIcons(int32_t item);
void ArrowHCenter_ModDialogIcons(int32_t item);
void ArrowVCenter_ModDialogIcons(int32_t item);
void ShowIcon_ModDialogIcons(int32_t item);
void HideIcon_ModDialogIcons(int32_t item);
// Symbol 0..9 of the table above, centred in the item.
void DrawArrow_33(int32_t item, int32_t symbol);

// Parts of drawings.
void SimpleFrame_ModDialogIcons(int32_t item);
void DrawDropShadow_ModDialogIcons(int32_t item);
void GetDragText_ModDialogIcons(int32_t item);
void GetPopupText_ModDialogIcons(int32_t item);
void ShowCommandKey_ModDialogIcons(int32_t item, bool show);
// Places a key-name box of the text's width, no further right than maxRight.
void GetRightBorder_34(StrRef text, Rect16& rect, int32_t maxRight);

// Makes these the drawing procedures of the item kinds.
void InstallKindDrawProcs_ModDialogIcons();
