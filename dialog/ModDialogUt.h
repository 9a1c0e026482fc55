// Building a dialog's layout: clearing and initialising its record, defining
// items, attaching values, procedures, number formats, command keys, panes
// and groups; the entries of pop-up lists; typed numbers checked against
// limits and stored values held to what their item allows; and the
// do-nothing procedures that stand wherever a procedure is required.
#pragma once

#include <cstdint>

#include "base/BaseTypes.h"
#include "dialog/DialogTypes.h"

// --- record set-up ---
void ClearRecord_ModDialogUt(DialogRecord& dialog);
bool InitializeRecord_ModDialogUt(DialogRecord& dialog, DialogItemPtr* items, bool configurable, bool storable,
                                  StrRef title, StrRef name, int32_t font, int32_t size, int32_t count, int32_t x,
                                  int32_t y, int32_t width, int32_t height, int32_t version);
void InitializeItemField_ModDialogUt(DialogRecord& dialog, int32_t item, int32_t font, int32_t size);
// The name of the item buffer a dialog of that name gets.
void ItemBufferName_ModDialogUt(StrRef name, StrVar bufferName);

// --- item definition ---
void FillTextField_ModDialogUt(DialogRecord& dialog, int32_t item, ItemKind kind, StrRef name, bool recordable,
                               StrRef text, int32_t x, int32_t y, int32_t width, int32_t height);
void FillItemField_ModDialogUt(DialogRecord& dialog, int32_t item, ItemKind kind, StrRef name, bool recordable,
                               StrRef text, int32_t x, int32_t y, int32_t width, int32_t height, int32_t textLeft,
                               int32_t textBase, int32_t size, uint8_t style, uint8_t justify, bool darkBack,
                               uint16_t red, uint16_t green, uint16_t blue);
void FillEdittextField_ModDialogUt(DialogRecord& dialog, int32_t item, char* storage, int32_t high);
void FillDragField_ModDialogUt(DialogRecord& dialog, int32_t item, StrRef unit, uint8_t format,
                               ItemValueType valueType, int32_t width, int32_t digits, double step, double min,
                               double max, double factor, bool relative, uint8_t zeroText);
void FillProcField_ModDialogUt(DialogRecord& dialog, int32_t item, void* valueRef, Proc_ModDialog action,
                               Proc_ModDialog second);
void FillPaneRect_ModDialogUt(DialogRecord& dialog, int32_t item, int32_t x, int32_t width, int32_t height);
void SetCommandKey_ModDialogUt(DialogRecord& dialog, int32_t item, EventCode code, char character,
                               ModifierSet modifiers, bool anyCase, bool frontOnly);
void SetListCommandKeys_ModDialogUt(DialogRecord& dialog, int32_t item, EventCode code, char character,
                                    EventCode secondCode, char secondCharacter, ModifierSet modifiers,
                                    bool anyCase, bool frontOnly);
void SetFrameDefaultButton_48(DialogRecord& dialog);
void SetPaneOwner_ModDialogUt(DialogRecord& dialog, int32_t pane, int32_t item);
void SetGroupOwner_ModDialogUt(DialogRecord& dialog, int32_t group, int32_t item);
void SetPaneRange_ModDialogUt(DialogRecord& dialog, int32_t pane, int32_t first, int32_t last);
void SetGroupRange_ModDialogUt(DialogRecord& dialog, int32_t group, int32_t first, int32_t last);
void CreateItemWindow_ModDialogUt(DialogRecord& dialog, int32_t item);
void RepositionItem_ModDialogUt(DialogRecord& dialog, int32_t item, int32_t dx, int32_t dy);
void SetFont_ModDialogUt(GraphicsWindow window, int32_t font, int32_t size, uint8_t style);
int32_t DefaultLineSpacing_ModDialogUt(int32_t size);
void ValidateItemName_47(DialogRecord& dialog, int32_t item);

// --- list items ---
void CreateMenuList_ModDialogUt(DialogRecord& dialog, int32_t item, StrRef suffix);
// Appends an entry to a list item made by CreateMenuList_ModDialogUt. It is ignored for any other
// item, without an item buffer, or when the grown table would exceed 32000 entries. A text
// starting with '-' makes a disabled entry.
void AddListItem_ModDialogUt(DialogRecord& dialog, int32_t item, StrRef text);
// The entry is 1-based. The text is cleared first, so an invalid index yields an empty text. A
// valid entry comes back with leading blanks trimmed, cut to the item's Width and followed by the
// list's suffix.
void GetListText_ModDialogUt(DialogRecord& dialog, int32_t item, int32_t entry, StrVar text);
// Replaces an entry's text and marks the dialog changed. Invalid indexes are ignored, and the
// enabled flag is kept as it was rather than derived from a leading '-'.
void ChangeListText_ModDialogUt(DialogRecord& dialog, int32_t item, int32_t entry, StrRef text);
// Sets an entry's enabled flag; invalid indexes are ignored and the dialog is not marked changed.
void EnableItemInList_ModDialogUt(DialogRecord& dialog, int32_t item, int32_t entry, bool enabled);
// False for any invalid index as well as for a disabled entry.
bool ItemEnabled_ModDialogUt(DialogRecord& dialog, int32_t item, int32_t entry);
// Invalid indexes are ignored; the table keeps its capacity after the removal.
void RemoveItemFromList_ModDialogUt(DialogRecord& dialog, int32_t item, int32_t entry);
// True only for an item in 1..ItemCount that is a list or framed list whose entry table was
// started by CreateMenuList_ModDialogUt, with entry in 1..EntryCount.
bool ValidListIndex_50(const DialogRecord& dialog, int32_t item, int32_t entry);
// Frees a list's entry table (the dialog is closing).
void DisposeList_ModDialogUt(DialogRecord& dialog, int32_t item);

// --- value checks ---
bool CheckNumber_ModDialogUt(StrRef text, double min, double max, double factor, double& result, bool real,
                             bool alert);
// Holds one stored value to what its item allows. Boolean kinds become 0 or 1, multi-check sets
// lose bits above Digits, drag values are clamped, and list indexes are kept below EntryCount.
// Items without a value reference are left alone.
void CheckOneValue_ModDialogUt(DialogRecord& dialog, int32_t item);
// Checks every item from ItemCount down to 1.
void CheckAllValues_ModDialogUt(DialogRecord& dialog);
// Copies at most min(limitA, limitB) - 1 characters, also bounded by the source length and
// destination.high. It always terminates the result unless destination.high is negative.
void CopyString_ModDialogUt(StrRef source, StrVar destination, int32_t limitA, int32_t limitB);
// Returns the address itself on little-endian hosts and address + offset otherwise.
void* LowByteAdr_ModDialogUt(void* address, int32_t offset);

// --- default procedures ---
void NoProc_ModDialogUt();
void NoItem_ModDialogUt(int32_t item);
void NoKey_ModDialogUt(EventCode& code, uint8_t& character, ModifierSet& modifiers);
void NoFilterProc_ModDialogUt(TerminalHandle terminal, DialogPtr dialog, EventCode& code, uint8_t& character,
                              ModifierSet& modifiers, bool mainLoop);
void NoRecordProc_ModDialogUt(DialogPtr dialog, int32_t item);
bool NoAuditBefore_ModDialogUt(DialogPtr dialog, int32_t item);
void NoAuditAfter_ModDialogUt(DialogPtr dialog, int32_t item);
bool ReturnTRUE_ModDialogUt(int32_t item);
bool ReturnFALSE_ModDialogUt(int32_t item);

// The item of a dialog, or NIL for a number outside 0..ItemCount.
DialogItem* Item_ModDialogUt(const DialogRecord& dialog, int32_t item);
