/*
 * Runs the "Marker Properties" dialog on top of the ModDialog framework.
 * SetEntryProperties_OnlineEntries records graph and entry numbers and loads that entry's marker,
 * size, joining flag, colour and trace-colour flag into file-level copies, which FillProcs_14
 * binds to the dialog items. Edits therefore change only these copies and the colour button's
 * BackColor. HandleDone_7 writes them back through Entry(), which finds the entry again from the
 * current method by its numbers; Cancel and the close box hide the dialog without writing.
 */
#include "anedit/OnlineEntries.h"

#include "analysis/OnlineBase.h"
#include "analysis/OnlineProcs.h"
#include "anedit/OnlineWindow.h"
#include "base/TermIO.h"
#include "dialog/DialogUt.h"
#include "dialog/ModColorPicker.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogUt.h"
#include "editor/ANSIBase.h"
#include "settings/Setup.h"
#include "shell/Alert.h"
#include "tree/RunState.h"

DialogRecord Dialog_OnlineEntries;

namespace {

// Item numbers 1 to 10. ItemVector_2 has kItems + 1 slots, so index 0 is never an item.
enum : int32_t {
  kDone = 1, kCancel = 2, kType = 3, kTypeH = 4, kColor = 5, kSize = 6, kSizeH = 7, kTraceColor = 8, kConnect = 9,
  kConnectH = 10, kItems = 10
};

DialogRecord& D = Dialog_OnlineEntries;
DialogItemPtr ItemVector_2[kItems + 1];

// -1 means no entry; Entry() then returns nullptr and "Done" writes nothing.
int32_t graphIndex = -1;
int32_t entryIndex = -1;
uint8_t markerKind = 0;
int16_t markerSize = 1;
bool connect = false;
bool traceColor = false;

// Checks both numbers against Graphs_OnlineBase and EntriesPerGraph_OnlineBase, and needs a
// current method, so stale numbers never index past the arrays.
GraphEntryRecord* Entry() {
  AnalysisMethodRecord* m = OnlineMethod_OnlineBase;
  if (m == nullptr || graphIndex < 0 || graphIndex >= Graphs_OnlineBase || entryIndex < 0 ||
      entryIndex >= EntriesPerGraph_OnlineBase)
    return nullptr;
  return &m->graphs[graphIndex].entries[entryIndex];
}

// Every item except the two buttons uses the default height of 14; `bottom` is the item's lower
// edge.
void Field(int32_t item, ItemKind kind, const char* name, const char* text, int32_t x, int32_t bottom, int32_t width,
           int32_t height = 14) {
  FillTextField_ModDialogUt(D, item, kind, StrRef::FromC(name), false, StrRef::FromC(text), x, bottom, width, height);
}

void FillDialog_12() {
  Field(kTypeH, ItemKind::Text, "TypeH", "Type", 10, 20, 64);
  Field(kType, ItemKind::List, "Type", "", 75, 20, 56);
  Field(kSizeH, ItemKind::Text, "SizeH", "Size", 10, 36, 64);
  Field(kSize, ItemKind::Drag, "Size", "", 75, 36, 56);
  D.Items[kSize]->Justify = 1;
  Field(kConnectH, ItemKind::Text, "ConnectH", "Connect", 10, 52, 121);
  Field(kConnect, ItemKind::CheckBox, "Connect", "", 75, 52, 14);
  Field(kColor, ItemKind::Button, "Color", "Set Color", 10, 72, 121);
  Field(kTraceColor, ItemKind::CheckBox, "TraceColor", "Same Color as Trace", 10, 88, 121);
  Field(kCancel, ItemKind::Button, "Cancel", "Cancel", 35, 173, 80, 18);
  Field(kDone, ItemKind::Button, "Done", "Done", 165, 173, 80, 18);
  SetColors_DialogUt(&D, nullptr);
}

void CreateLists_13() {
  CreateMenuList_ModDialogUt(D, kType, "");
  for (const char* e : {"Point", "Plus", "Star", "Diamond", "Cross", "Square"})
    AddListItem_ModDialogUt(D, kType, StrRef::FromC(e));
}

void HandleCancel_6() {
  D.Done = true;
  D.Cancelled = true;
  Hide_ModDialog(&D);
  Refresh_OnlineWindow();
}

// The colour is read from the button's BackColor, where SetColor_10 and
// SetEntryProperties_OnlineEntries keep it. A missing entry skips the write but still closes the
// dialog.
void HandleDone_7() {
  D.Done = true;
  D.Cancelled = false;
  if (GraphEntryRecord* e = Entry(); e != nullptr) {
    e->marker = markerKind;
    e->markerSize = markerSize;
    e->connect = connect;
    e->color = D.Items[kColor]->BackColor;
    e->traceColor = traceColor;
    // The method's expanded flag is cleared before Expand_OnlineProcs runs, the same pair the
    // function chooser uses after a change.
    if (OnlineMethod_OnlineBase != nullptr) OnlineMethod_OnlineBase->expanded = false;
    Expand_OnlineProcs();
  }
  Hide_ModDialog(&D);
  Refresh_OnlineWindow();
}

// The picker opens 100 to the right of and 3 below the window's left and top, or at 80, 80 when
// either coordinate is not positive.
void SetColor_10() {
  UpdateWindowPosition_ModDialogUt(&D);
  int32_t top = 0, left = 0, height = 0, width = 0;
  GetWindowPos_ModDialog(&D, top, left, height, width);
  DialogItem& button = *D.Items[kColor];
  GetColor_ModColorPicker(button.BackColor, left > 0 ? left + 100 : 80, top > 0 ? top + 3 : 80);
  // The button's inverted state is recomputed from the new BackColor before the item is redrawn.
  SetInvertFlag_DialogUt(button);
  UpdateItem_ModDialog(&D, kColor);
}

// TRUE refuses the item.
bool CheckModification_5(int32_t item) {
  if (item < 1 || item > kItems) return true;
  const DialogItem& it = *D.Items[item];
  if (!it.Executable || !it.Visible || !it.Enabled) return true;
  if (item == kDone || item == kCancel) return false;
  return RefusesReadOnly_OnlineWindow();
}

// The close box acts exactly as "Cancel", so closing never writes the entry.
bool CloseProc_8(int32_t) {
  HandleCancel_6();
  return true;
}

bool BroadcastCall_9(int32_t message) { return Broadcast_OnlineWindow(D, message); }

void Nothing() {}

void FillProcs_14() {
  FillProcField_ModDialogUt(D, kDone, nullptr, HandleDone_7, nullptr);
  FillProcField_ModDialogUt(D, kCancel, nullptr, HandleCancel_6, nullptr);
  FillProcField_ModDialogUt(D, kColor, nullptr, SetColor_10, nullptr);
  FillProcField_ModDialogUt(D, kType, &markerKind, Nothing, nullptr);
  D.Items[kType]->ValueType = ItemValueType::Byte;
  FillProcField_ModDialogUt(D, kSize, &markerSize, Nothing, nullptr);
  FillDragField_ModDialogUt(D, kSize, "", 0, ItemValueType::Int16, 5, 0, 1, 1, 20, 1, false, 0);
  FillProcField_ModDialogUt(D, kConnect, &connect, Nothing, nullptr);
  D.Items[kConnect]->ValueType = ItemValueType::Boolean;
  FillProcField_ModDialogUt(D, kTraceColor, &traceColor, Nothing, nullptr);
  D.Items[kTraceColor]->ValueType = ItemValueType::Boolean;
  // Return (13) triggers "Done" and Escape (27) triggers "Cancel".
  SetCommandKey_ModDialogUt(D, kDone, kEvCharacter, 13, 0, false, true);
  SetCommandKey_ModDialogUt(D, kCancel, kEvCharacter, 27, 0, false, true);
  SetProcs_ModDialog(D, CheckModification_5, nullptr, nullptr, Nothing, nullptr, nullptr, nullptr, nullptr, CloseProc_8,
                     BroadcastCall_9, nullptr);
}

}  // namespace

// Clears the dialog record and forgets the entry, so nothing can be written before the dialog is
// opened on an entry.
void InitModule_OnlineEntries() {
  ClearRecord_ModDialogUt(D);
  graphIndex = entryIndex = -1;
}

bool InitDialog_OnlineEntries() {
  // An open dialog is reused; the framework setup runs only once.
  if (D.Open) return true;
  if (!InitializeRecord_ModDialogUt(D, ItemVector_2, true, false, "Marker Properties", "OnlineEntries",
                                    Settings_Setup.DialogFont, Settings_Setup.DialogFontSize, kItems, 60, 60 + 180,
                                    280, 180, 1) ||
      !Initialize_ModDialog(D, 0, FillDialog_12, CreateLists_13, true, true, false, false, true, "OnlineEntries")) {
    OK_Alert("OnlineEntries: setup failed");
    return false;
  }
  // The procs are bound only after Initialize_ModDialog has built the items they attach to.
  FillProcs_14();
  StoreAndAlert_ModDialog(D, "OnlineEntries");
  return true;
}

void Shutdown_OnlineEntries() { Shutdown_ModDialog(D); }

// The numbers are stored before the entry is looked up. When no such entry exists, the dialog has
// been created but is not brought to the front, and the copies keep their earlier values.
void SetEntryProperties_OnlineEntries(int32_t graph, int32_t entry) {
  if (!InitDialog_OnlineEntries()) return;
  graphIndex = graph;
  entryIndex = entry;
  const GraphEntryRecord* e = Entry();
  if (e == nullptr) return;
  markerKind = e->marker;
  markerSize = e->markerSize;
  connect = e->connect;
  traceColor = e->traceColor;
  DialogItem& button = *D.Items[kColor];
  // The stored colour goes into the button's BackColor before Update_ModDialog redraws the items
  // from the loaded copies.
  button.BackColor = e->color;
  SetInvertFlag_DialogUt(button);
  BringToFront_ModDialog(&D);
  Update_ModDialog(&D);
}
