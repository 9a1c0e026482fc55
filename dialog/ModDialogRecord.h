// Item-value records: one user action (an item's value after it was set, a
// key stroke no item took, or a menu choice) as the undo snapshot of a
// dialog, the unit the macro recorder writes and the record playback applies
// exactly as the user's action would.
//
// How values sit in an ItemValueRecord: double and single in Real; int32,
// int16 and byte in Integer (for a list item the check marks in Set); a
// boolean in Boolean; a string in Text; a set16 in Set with the box index in
// Integer. A relative set16 record names one box: Integer is its bit number
// (16 when no bit changed) and Boolean tells whether the bit is now set, so
// bit 0 set and bit 0 cleared replay differently. A menu choice carries the
// entry number in Integer and the menu's internal name in Text.
#pragma once

#include <cstdint>

#include "dialog/DialogTypes.h"

// Fills a record from the present state; item -1 a key stroke, -2 a menu choice.
void StoreItemValue_ModDialogTools(DialogPtr dialog, int32_t item, ItemValueRecord& record, bool relativeAllowed);
void StoreItemValue_ModDialog(DialogPtr dialog, int32_t item, ItemValueRecord& record, bool relativeAllowed);
// Applies a record; execute FALSE only restores the value (undo).
void PlaybackItem_ModDialog(DialogPtr dialog, const ItemValueRecord& record, bool execute);
// Applies records 0.. lastIndex in order, stopping at the first with item 0.
void Playback_ModDialog(DialogPtr dialog, const ItemValueRecord* records, int32_t lastIndex);
// Gives the item last executed the value it had before; nothing runs.
void RestoreLastValue_ModDialog(DialogPtr dialog);

// The undo snapshot the toolkit takes before every execution.
void SnapshotHook_ModDialogRecord(DialogPtr dialog, int32_t item, ItemValueRecord& record);
