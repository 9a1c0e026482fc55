// The editor's commands, one per keypad function: movement by character,
// word, line, end of line and section in the current direction, the select
// mark and paste buffer, delete keys with their undelete texts, tabs, change
// of case, search and replace with one search string, named text buffers and
// the key-assignment window. Every command takes the repeat count n.
#pragma once

#include <cstdint>

// --- direction and movement ---
void SetForward_EditKeys(int32_t n);
void SetBackwards_EditKeys(int32_t n);
void ArrowLeft_EditKeys(int32_t n);
void ArrowRight_EditKeys(int32_t n);
void ArrowUp_EditKeys(int32_t n);
void ArrowDown_EditKeys(int32_t n);
void MoveLeft_EditKeys(int32_t n);
void MoveRight_EditKeys(int32_t n);
void MoveUp_EditKeys(int32_t n);
void MoveDown_EditKeys(int32_t n);
void MoveUpOrDown_EditKeys(int32_t line);
void Char_EditKeys(int32_t n);
void Word_EditKeys(int32_t n);
void ToNextLine_EditKeys(int32_t n);
void EOL_EditKeys(int32_t n);
void Section_EditKeys(int32_t n);
void MoveToBOL_EditKeys(int32_t n);
void Top_EditKeys(int32_t n);
void Bottom_EditKeys(int32_t n);
// The character cell of a mouse click in the window, rows and columns from 1.
void Position_EditKeys(int32_t row, int32_t column);

// --- insertion ---
void HorizontalTab_EditKeys(int32_t n);
void InsertCharacter_EditKeys(char character, int32_t n);
void SpecialInsert_EditKeys(int32_t n);
void Return_EditKeys(int32_t n);
void OpenLine_EditKeys(int32_t n);

// --- deletion and undelete ---
void Rubout_EditKeys(int32_t n);
void DeleteChar_EditKeys(int32_t n);
void DeletePrevWord_EditKeys(int32_t n);
void DeleteWord_EditKeys(int32_t n);
void DeleteBOL_EditKeys(int32_t n);
void DeleteEOL_EditKeys(int32_t n);
void DeleteLine_EditKeys(int32_t n);
void UndeleteChar_EditKeys(int32_t n);
void UndeleteWord_EditKeys(int32_t n);
void UndeleteLine_EditKeys(int32_t n);

// --- selection and paste buffer ---
void Select_EditKeys(int32_t n);
void Reset_EditKeys(int32_t n);
void Cut_EditKeys(int32_t n);
void Append_EditKeys(int32_t n);
void Paste_EditKeys(int32_t n);
void CutToPaste_EditKeys(int32_t n);
void CopyToPaste_EditKeys(int32_t n);
void CutThenPaste_EditKeys(int32_t n);
void Clear_EditKeys(int32_t n);
void ChangeCase_EditKeys(int32_t n);

// --- search, named buffers, help ---
void Find_EditKeys(int32_t n);
void FindNext_EditKeys(int32_t n);
void FindSelection_EditKeys(int32_t n);
void Replace_EditKeys(int32_t n);
void Substitute_EditKeys(int32_t n);
void Read_EditKeys(int32_t n);
void Write_EditKeys(int32_t n);
void Help_EditKeys(int32_t n);

// --- other ---
void Rewrite_EditKeys(int32_t n);
void Undo_EditKeys(int32_t n);

// --- shared by the commands ---
// Inserts the lines of a text buffer n times at the cursor as paste does,
// removing lines from the top when the buffer would reach its maximum.
struct BufferRecord;
void InsertBuffer_EditKeys(BufferRecord* buffer, int32_t n);
// Cancels the selection and redraws the range it covered.
void CancelSelection_EditKeys();
