// The editing operations bound to the editor window's items.
#pragma once

#include <cstdint>

// "Load" as the window's button runs it, from outside the window too: asks
// about unsaved edits, chooses and loads a pool file and shows its first
// sequence the next time the window is drawn.
void LoadPool_PgfItemProcs();
// Puts the editing procedure of every item that edits through one in its
// place (the window runs them through its item edits).
void InstallItemProcs_PgfItemProcs();
// The segment columns' and channel rows' paging, "SetChan" and the rows'
// channel switches: they choose what is shown and change no record, so they
// run on a replayed series' template too. FALSE for any other item.
bool Navigate_PgfItemProcs(int32_t item);
// After an edit of a channel-row item (or a segment column of another
// channel's row) the active channel follows the edited row.
void FollowEditedRow_PgfItemProcs(int32_t item);
// Leaving the window: the shown sequence is checked again and checking is
// switched on; the window is never kept.
void LeaveWindow_PgfItemProcs(bool windowActive);
// The "Checking" switch: on while every edit is checked; "Read only" (and
// on) for a template or a read-only pool.
void ShowChecking_PgfItemProcs();
// While checking is off on a writable pool the "Checking" switch is
// inverted every half second; the window calls this after every event.
void DoBlink_PgfItemProcs(double now);
