// One level of undo for the editor: the last undoable action on the current
// text buffer can be undone, and the undo undone again. Commands announce a
// change before making it; runs of typing and of deletions in one buffer are
// kept as one action. The record lives in the text buffers "Edit.Undo1" and
// "Edit.Undo2"; copy, cut and clear keep the former paste buffer as record.
#pragma once

#include <cstdint>

#include "base/BaseTypes.h"
#include "base/Buffer.h"

// What the record holds and what undo will do; the values are the menu's.
enum class UndoMode : uint8_t {
  None = 0,
  Typing = 1,
  Paste = 2,
  Copy = 3,
  Cut = 4,
  Clear = 5,
  ChangeCaseAtEnd = 6,
  ChangeCaseAtStart = 7,
  ChangeCaseBackward = 8,
  Delete = 9,
  DeleteBefore = 10,  // request kinds only: the record becomes Delete
  DeleteAfter = 11,
  Undone = 12,
};

extern UndoMode UndoMode_EditUndo;
extern BufferHandle UndoOwner_EditUndo;
extern int32_t UndoStartLine_EditUndo;
extern int32_t UndoStartColumn_EditUndo;

void Initialize_EditUndo();
void ClearUndo_EditUndo();
// Kind 0 (or any kind not described) forgets the record.
void Store_EditUndo(int32_t kind);
void StoreRange_EditUndo(int32_t kind, int32_t line1, int32_t column1, int32_t line2, int32_t column2);
void StoreString_EditUndo(int32_t kind, StrRef text, bool lineBreak, bool wholeLine);
void DeleteSelection_EditUndo();
void DoUndo_EditUndo();
