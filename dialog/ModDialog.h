// The dialog toolkit's working core: opening and closing dialog windows and
// keeping their window state, processing the events of a dialog (mouse
// selection, command keys, tab order, window events), executing, tracking and
// dragging items, and drawing items from their values.
#pragma once

#include <cstdint>

#include "base/BaseTypes.h"
#include "dialog/DialogTypes.h"

// --- globals ---
extern DialogPtr DialogPtr_ModDialog;  // the current dialog
extern bool WriteAllDialogs_ModDialog;
extern bool AbortAction_ModDialog;
extern uint8_t LastSelectionMode_ModDialog;
extern int32_t LastSelectedItem_ModDialog;
extern uint32_t MouseDoubleTime_2;  // ticks
extern char DiaFilesPath_IODialog[256];

// --- life cycle and windows ---
void InitModule_ModDialog();
bool Initialize_ModDialog(DialogRecord& dialog, uint8_t windowKind, Proc_ModDialog fill, Proc_ModDialog lists,
                          bool loadLayout, bool closeBox, bool inFront, bool visible, bool frontOnly,
                          StrRef idName);
void SetProcs_ModDialog(DialogRecord& dialog, ItemQuery_ModDialog checkItem, ItemProc_ModDialog resize,
                        Proc_ModDialog activate, Proc_ModDialog deactivate, KeyProc_ModDialog beforeEvent,
                        KeyProc_ModDialog notProcessed, KeyProc_ModDialog afterEvent, Proc_ModDialog prepareUpdate,
                        ItemQuery_ModDialog hide, ItemQuery_ModDialog broadcast, ItemQuery_ModDialog executeGuard);
void Shutdown_ModDialog(DialogRecord& dialog);
bool MakeDialogName_ModDialog(StrVar destination, StrRef source, bool combined);
void DialogNameIsUnique_68(DialogRecord& dialog, StrRef name);
void Iconize_ModDialog(DialogPtr dialog);
void Unpack_ModDialog(DialogPtr dialog);
void SetPackState_ModDialog(DialogPtr dialog);
void UpdateTitle_67(DialogPtr dialog);
void Clear_ModDialog(DialogPtr dialog);
void Hide_ModDialog(DialogPtr dialog);
void GetWindowPos_ModDialog(DialogPtr dialog, int32_t& top, int32_t& left, int32_t& height, int32_t& width);
void SetWindowPos_ModDialog(DialogPtr dialog, int32_t top, int32_t left, int32_t height, int32_t width);
void SetTitle_ModDialog(DialogPtr dialog, StrRef title);
bool DoBroadcast_ModDialog(int32_t message);
void UpdateValues_ModDialog(DialogPtr dialog);
void SetActivePane_ModDialog(DialogPtr dialog, int32_t item);
void GlobalEventFilter_ModDialog(TerminalHandle terminal, DialogPtr dialog, EventCode& code, uint8_t& character,
                                 ModifierSet& modifiers, bool mainLoop);
void StoreAndAlert_ModDialog(DialogRecord& dialog, StrRef name);
void SetMaxZoom_ModDialogUt(DialogPtr dialog, int32_t x, int32_t y, int32_t width, int32_t height, bool scale,
                            bool zoomed);
void UpdateWindowPosition_ModDialogUt(DialogPtr dialog);
void GetDialogPosition_ModDialogUt(DialogPtr dialog, int32_t& x, int32_t& y, int32_t& width, int32_t& height);

// --- event processing and selection ---
bool Process_ModDialog(DialogPtr dialog, EventCode code, uint8_t character, ModifierSet modifiers,
                       Proc_ModDialog updateOther);
uint8_t GetSelectionMode_ModDialog();
int32_t GetActiveItem_ModDialog(DialogPtr dialog);
void GetActiveKey_ModDialog(EventCode& code, uint8_t& character, ModifierSet& modifiers);
bool SelectingFromList_ModDialog();
ModifierSet KeyDown_ModDialog();
void Execute_ModDialog(DialogPtr dialog, int32_t item);
void ForOneDo_ModDialog(DialogPtr dialog, int32_t item, void (*proc)(int32_t item, bool flag), bool flag);
void ForAllDo_ModDialog(DialogPtr dialog, void (*proc)(int32_t item, bool flag), bool flag);
bool FrontDialog_ModDialog(DialogPtr& dialog);
bool IsFrontOnly_ModDialog();
bool BringToFront_ModDialog(DialogPtr dialog);
void Show_ModDialog(DialogPtr dialog);
bool Close_ModDialog(DialogPtr dialog);
bool CommandKeyMatches_ModDialog(DialogPtr dialog, int32_t item, EventCode code, uint8_t character,
                                 ModifierSet modifiers);
bool IsExecutable_51(DialogPtr dialog, int32_t item);

// --- execution, tracking, dragging ---
bool ExecuteItem_71(int32_t item, EventCode code, uint8_t character, ModifierSet modifiers, bool quick, bool audit,
                    Point point);
void DoExecuteItem_72(bool change, Point point, int32_t item);
bool TrackControl_74(int32_t item, bool pick);
bool DoubleClick_73(ModifierSet& modifiers);
void DragMenu_62(int32_t item, int32_t hItem, int32_t vItem);
void IncrementItemValue_57(int32_t item, int32_t& accumulator, int32_t delta);
void DragItem_70(int32_t item, Point& point, bool group);
void SetNewItemSize_69(int32_t item, int32_t dh, int32_t dv);

// --- drawing and update ---
void Update_ModDialog(DialogPtr dialog);
void DoUpdate_66(DialogPtr dialog, bool clear);
// Draws the item from its value now, or, in a dialog that defers drawing,
// marks it for the dialog's next draw of pending items.
void UpdateItem_ModDialog(DialogPtr dialog, int32_t item);
// `before` (may be nullptr) runs before each drawing of pending items.
void SetDefersDrawing_ModDialog(DialogPtr dialog, bool on, Proc_ModDialog before);
// Draws the items marked for drawing, each once: always when `force`, else
// when nothing asked for more since the last call or a frame has passed
// since they were last drawn (`now` in seconds).
void DrawPending_ModDialog(DialogPtr dialog, bool force, double now);
void DoUpdateItemValue_54(int32_t item, bool force);
void ForceUpdate_ModDialog(DialogPtr dialog);
void DrawNewText_ModDialog(int32_t item, int32_t xOffset);
void InvertItem_ModDialog(DialogPtr dialog, int32_t item);
void SetInverted_56(int32_t item, bool on);
void PaintItem_ModDialog(DialogPtr dialog, int32_t item, const RGBColor& color);
void ClearItem_ModDialog(DialogPtr dialog, int32_t item);
void HideItem_ModDialog(DialogPtr dialog, int32_t item);
void EditText_ModDialog(int32_t item);
bool IsVisible_ModDialog(DialogPtr dialog, int32_t item);
bool IsEnabled_50(DialogPtr dialog, int32_t item);
bool PointVisible_ModDialog(DialogPtr dialog, Point global, Point& local);
bool ItemFullyVisible_ModDialog(DialogPtr dialog, int32_t item);
void DrawFrameRect_53(int32_t item);
