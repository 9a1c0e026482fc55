// The state the whole dialog toolkit shares while it works on one dialog (the
// list of open dialogs, the context of the item being processed, the
// program's hooks), the saved-state record for switching to another dialog
// and back, the conversion between item values and their texts, in-place text
// entry, and small helpers on item geometry.
#pragma once

#include <cstdint>

#include "dialog/DialogTypes.h"

// --- shared globals ---
extern DialogRecord RootDialog_ModDialogTools;
extern int32_t ActiveItem_ModDialogTools;
extern char ActiveChar_ModDialogTools;
extern uint8_t ActiveKey_ModDialogTools;
extern uint8_t ActiveModifiers_ModDialogTools;
extern uint8_t ActiveSelectionMode_ModDialogTools;
extern int32_t MenuHookItem_ModDialogTools;
extern char InputString_ModDialogTools[160];
extern bool ConversionOK_ModDialogTools;
extern uint8_t ConfigMode_ModDialogTools;
extern bool RelativeChange_ModDialogTools;
extern bool WasRelativeChange_ModDialogTools;
extern FilterProc_ModDialog UserEventFilter_ModDialogTools;
extern DialogItemHook_ModDialog RecordProc_ModDialogTools;
extern DialogItemQuery_ModDialog AuditBeforeProc_ModDialogTools;
extern DialogItemHook_ModDialog AuditAfterProc_ModDialogTools;
extern ItemProc_ModDialog DefaultLoopProc_ModDialogTools;
extern uint8_t MinAccessLevel_ModDialogTools;

// The drawing procedure of each item kind. The toolkit starts with plain
// drawings of its own; the full item-kind drawing installs its procedures.
struct KindDrawProcs_ModDialogTools {
  ItemProc_ModDialog FrameButton;
  ItemProc_ModDialog FrameDefaultButton;
  ItemProc_ModDialog RadioButton;
  ItemProc_ModDialog CheckBox;
  ItemProc_ModDialog MultiCheck;
  ItemProc_ModDialog TextOnly;
  ItemProc_ModDialog FrameText;
  ItemProc_ModDialog FrameNumber;
  ItemProc_ModDialog DrawDragItem;
  ItemProc_ModDialog DropShadow;
  ItemProc_ModDialog DrawListItem;
  ItemProc_ModDialog DrawFramedListItem;
  ItemProc_ModDialog DrawWindowItem;
  ItemProc_ModDialog DrawPaneRider;
  ItemProc_ModDialog DrawPaneRect;    // the frame around an open pane's tab and page
  ItemProc_ModDialog DrawShadowFrame; // the drop-shadow frame around a field being edited
};
extern KindDrawProcs_ModDialogTools KindDraw_ModDialogTools;
// Null fields keep the plain drawing.
void InstallKindDrawProcs_ModDialogTools(const KindDrawProcs_ModDialogTools& procs);

// --- saved state ---
struct DialogState {
  GraphicsPortState PortState;
  DialogPtr Dialog = nullptr;
  DialogPtr SavedDialog = nullptr;
  int32_t SavedMenuHookItem = 0;
  int32_t SavedActiveItem = 0;
  char SavedActiveChar = 0;
  uint8_t SavedActiveKey = 0;
  uint8_t SavedActiveModifiers = 0;
  uint8_t SavedSelectionMode = 0;
};

bool GetState_ModDialogTools(DialogState& state, DialogPtr dialog);
void ResetState_ModDialogTools(DialogState& state);
void ForAllDo_ModDialogTools(DialogProc_ModDialog proc);
void ConditionalUpdate_ModDialogTools(DialogPtr dialog);
void SafeExecution_ModDialogTools(int32_t item, Proc_ModDialog proc);
bool SafeHelpProc_ModDialogTools(ItemQuery_ModDialog proc, int32_t argument);
DialogPtr MacWindowToDialogPtr_ModDialogTools(int32_t window);

// --- values and text (the item of the current dialog) ---
void ConvertToString_ModDialogTools(int32_t item);
bool ConvertReal_ModDialogTools(int32_t item, double value, int32_t width);
bool DecodeInt32_ModDialogTools(int32_t item, int32_t value, int32_t width);
bool DoEditText_ModDialogTools(int32_t item, const Rect16& rect, bool editString, bool withShadow);
void FilterGlueProc_24(EventCode& code, uint8_t& character, ModifierSet& modifiers);

// The number an item's value reference holds, read as a real (0 for types
// that hold none), and the same number stored back by the item's type.
double ReadValue_ModDialogTools(const DialogItem& item);
void WriteValue_ModDialogTools(DialogItem& item, double value);

// --- item set-up and geometry ---
void InitializeItemProcs_ModDialogTools(int32_t item);
void InitIncrRecord_23(int32_t item);
void SetFontAndGetInfo_ModDialogTools(int32_t item, FontInfo& info);
void UpdateItemFont_ModDialogTools(int32_t item);
int32_t TopOrigin_ModDialogTools();
void ScaleRect_ModDialogTools(Rect16& rect, double factor);
void ScaleCoords_ModDialogTools(WindowParameters& rect, double factor);
void LocalToGlobal_ModDialogTools(DialogPtr dialog, int32_t h, int32_t v, int32_t& globalH, int32_t& globalV);
void ResizeIcon_ModDialogTools(DialogPtr dialog, int32_t item, bool show);

// Rounds to the nearest integer, halves away from zero, saturated to int32.
int32_t Round_ModDialogTools(double value);
// The window-pixel rectangle of an item rectangle.
Rect ToRect_ModDialogTools(const Rect16& r);
