/*
 * Keeps a one-level undo record for the editor and carries it out. The Store functions are called
 * before a change, with a kind numbered like UndoMode. They copy the text the change will remove
 * into the buffer Edit.Undo1, or for copy, cut and clear turn the current paste buffer into that
 * record. They also note the owning buffer and a start position, and update the menu text through
 * SetMode. DoUndo_EditUndo removes the text the action added into Edit.Undo2, inserts Edit.Undo1
 * at the cursor, then renames Edit.Undo2 to Edit.Undo1 so the undo can itself be undone.
 */
#include "editor/EditUndo.h"

#include <string>
#include <vector>

#include "base/BufferText.h"
#include "editor/EditDisplay.h"
#include "editor/EditMenus.h"
#include "editor/EditState.h"
#include "editor/EditUtility.h"

// The owner and start position belong to the record: undo acts only while the owner is the current
// buffer, and the start is where the text added since the record was made begins.
UndoMode UndoMode_EditUndo = UndoMode::None;
BufferHandle UndoOwner_EditUndo = nullptr;
int32_t UndoStartLine_EditUndo = 1;
int32_t UndoStartColumn_EditUndo = 1;

namespace {

constexpr char kUndo1[] = "Edit.Undo1";
constexpr char kUndo2[] = "Edit.Undo2";
constexpr char kPaste[] = "Edit.Paste";

// Returns early when the mode is unchanged, so the menu text is only reset on a change; None shows
// Can't Undo. Owner and positions are left to the callers.
void SetMode(UndoMode mode) {
  if (mode == UndoMode_EditUndo) return;
  const char* text = "Can't Undo";
  switch (mode) {
    case UndoMode::Typing:
      text = "Undo Typing";
      break;
    case UndoMode::Paste:
      text = "Undo Paste";
      break;
    case UndoMode::Copy:
      text = "Undo Copy";
      break;
    case UndoMode::Cut:
      text = "Undo Cut";
      break;
    case UndoMode::Clear:
      text = "Undo Clear";
      break;
    case UndoMode::ChangeCaseAtEnd:
    case UndoMode::ChangeCaseAtStart:
    case UndoMode::ChangeCaseBackward:
      text = "Undo Change Case";
      break;
    case UndoMode::Delete:
    case UndoMode::DeleteBefore:
    case UndoMode::DeleteAfter:
      text = "Undo Delete";
      break;
    case UndoMode::Undone:
      text = "Undo last Undo";
      break;
    case UndoMode::None:
      break;
  }
  SetUndoText_EditMenus(StrRef::FromC(text));
  UndoMode_EditUndo = mode;
}

// A missing buffer is ignored, which lets the rename chains below run whether or not each record
// exists.
void DeleteNamed(const char* name) {
  BufferHandle buffer = Lookup_Buffer(StrRef::FromC(name));
  if (buffer != nullptr) Delete_Buffer(buffer);
}

void RenameNamed(const char* from, const char* to) {
  BufferHandle buffer = Lookup_Buffer(StrRef::FromC(from));
  if (buffer != nullptr) Rename_Buffer(buffer, StrRef::FromC(to));
}

// Record reads one line of a record buffer; Put writes one back cut to kMaxLine_EditUtility
// characters, so a joined line longer than that loses its end.
std::string Record(TextBuffer buffer, int32_t line) {
  char text[kMaxLine_EditUtility + 1];
  Get_BufferText(buffer, line, text);
  return std::string(StrRef(text).view());
}

void Put(TextBuffer buffer, int32_t line, const std::string& text) {
  Replace_BufferText(buffer, line, StrRef(text.substr(0, kMaxLine_EditUtility)));
}

// The deletion record to add to: the current one while a run of deletions
// in this buffer goes on, else a new one holding one empty line.
TextBuffer DeletionRecord() {
  if (UndoMode_EditUndo == UndoMode::Delete && UndoOwner_EditUndo == EditBuffer_EditState) {
    TextBuffer record = Lookup_Buffer(kUndo1);
    if (record != nullptr) return record;
  }
  TextBuffer record = Create_Buffer(kUndo1, BufferOrganization::Text);
  if (record == nullptr) return nullptr;
  Append_BufferText(record, StrRef(""));
  UndoOwner_EditUndo = EditBuffer_EditState;
  return record;
}

// Joins pieces (the lines of a deleted text) to the end of the record, or
// in front of its beginning.
void AddPieces(TextBuffer record, const std::vector<std::string>& pieces, bool atEnd) {
  if (pieces.empty()) return;
  // At the end, the first piece extends the record's last line and each further piece becomes a
  // new line: record ["ab"] with pieces ["c","d"] becomes ["abc","d"].
  if (atEnd) {
    const int32_t last = RecordCount_BufferText(record);
    Put(record, last, Record(record, last) + pieces.front());
    for (size_t i = 1; i < pieces.size(); ++i)
      Append_BufferText(record, StrRef(pieces[i].substr(0, kMaxLine_EditUtility)));
    return;
  }
  Put(record, 1, pieces.back() + Record(record, 1));
  const int32_t extra = static_cast<int32_t>(pieces.size()) - 1;
  if (extra > 0 && Insert_BufferText(record, 1, extra)) {
    for (int32_t i = 0; i < extra; ++i) Put(record, i + 1, pieces[i]);
  }
}

void SetCursor(int32_t line, int32_t column) {
  CursorLine_EditState = line;
  CursorColumn_EditState = column;
}

}  // namespace

void Initialize_EditUndo() {
  UndoMode_EditUndo = UndoMode::None;
  UndoOwner_EditUndo = nullptr;
  UndoStartLine_EditUndo = 1;
  UndoStartColumn_EditUndo = 1;
}

void ClearUndo_EditUndo() { SetMode(UndoMode::None); }

void Store_EditUndo(int32_t kind) {
  InsertionPoint_EditDisplay();
  switch (kind) {
    // Kinds 1 (typing), 2 (paste) and 9 (deleting a selection) save the selected text, if any,
    // before it is replaced. Only typing goes on with an existing record in the same buffer; the
    // others always start a new record at the cursor.
    case 1:
    case 2:
    case 9: {
      TextBuffer record = nullptr;
      if (kind == 1 && UndoMode_EditUndo == UndoMode::Typing && UndoOwner_EditUndo == EditBuffer_EditState) {
        record = Lookup_Buffer(kUndo1);
      }
      if (record == nullptr) {
        record = Create_Buffer(kUndo1, BufferOrganization::Text);
        if (record == nullptr) return;
        UndoStartLine_EditUndo = CursorLine_EditState;
        UndoStartColumn_EditUndo = CursorColumn_EditState;
      }
      // The selection is written to the record and deleted from the text; the start is then taken
      // from the cursor after the deletion, so undo removes only what is added afterwards.
      if (SelectActive_EditState) {
        int32_t sl, sc, el, ec;
        GetSelectRange_EditUtility(sl, sc, el, ec);
        BufferWrite_EditUtility(record, sl, sc, el, ec);
        SelectActive_EditState = false;
        Delete_EditDisplay(SelectLine_EditState, SelectColumn_EditState);
        UndoStartLine_EditUndo = CursorLine_EditState;
        UndoStartColumn_EditUndo = CursorColumn_EditState;
      } else if (kind == 2) {
        UndoStartLine_EditUndo = CursorLine_EditState;
        UndoStartColumn_EditUndo = CursorColumn_EditState;
      }
      UndoOwner_EditUndo = EditBuffer_EditState;
      // Kind numbers equal UndoMode values, so the cast picks the matching menu text.
      SetMode(static_cast<UndoMode>(kind));
      return;
    }
    // Copy, cut and clear store no text of their own: the current paste buffer becomes Edit.Undo1,
    // and undo later swaps it back (copy, clear) or reinserts text (cut).
    case 3:
    case 4:
    case 5:
      UndoOwner_EditUndo = EditBuffer_EditState;
      DeleteNamed(kUndo1);
      RenameNamed(kPaste, kUndo1);
      SetMode(static_cast<UndoMode>(kind));
      return;
    default:
      ClearUndo_EditUndo();
      return;
  }
}

void StoreRange_EditUndo(int32_t kind, int32_t line1, int32_t column1, int32_t line2, int32_t column2) {
  InsertionPoint_EditDisplay();
  // Kinds 6 to 8 (change case) copy the range about to change; kind 6 starts undo at the range's
  // start, 7 and 8 at its end.
  if (kind >= 6 && kind <= 8) {
    TextBuffer record = Create_Buffer(kUndo1, BufferOrganization::Text);
    if (record == nullptr) return;
    BufferWrite_EditUtility(record, line1, column1, line2, column2);
    UndoOwner_EditUndo = EditBuffer_EditState;
    SetMode(static_cast<UndoMode>(kind));
    UndoStartLine_EditUndo = kind == 6 ? line1 : line2;
    UndoStartColumn_EditUndo = kind == 6 ? column1 : column2;
    return;
  }
  // Kinds 10 and 11 add to a run of deletions. The mode becomes Delete even for an empty range, so
  // the run is not broken.
  if (kind != 10 && kind != 11) return;
  TextBuffer record = DeletionRecord();
  if (record == nullptr) return;
  SetMode(UndoMode::Delete);
  if (line1 == line2 && column1 == column2) return;
  // The range is put in order, then each line is cut to it. Example: line1 = line2 = 3 with
  // columns 2 and 5 on "abcdef" keeps "abcd" before column 5, then "bcd" from column 2, giving the
  // one piece "bcd".
  if (Before_EditUtility(line2, column2, line1, column1)) {
    std::swap(line1, line2);
    std::swap(column1, column2);
  }
  std::vector<std::string> pieces;
  for (int32_t i = line1; i <= line2; ++i) {
    std::string text = LineText_EditUtility(i);
    if (i == line2) text = text.substr(0, std::min<size_t>(std::max(column2 - 1, 0), text.size()));
    if (i == line1) text = text.substr(std::min<size_t>(std::max(column1 - 1, 0), text.size()));
    pieces.push_back(text);
  }
  // Kind 11 adds the pieces after the record and kind 10 before it, so repeated deletions in one
  // direction build up the deleted text in order.
  AddPieces(record, pieces, kind == 11);
}

void StoreString_EditUndo(int32_t kind, StrRef text, bool lineBreak, bool wholeLine) {
  InsertionPoint_EditDisplay();
  if (kind != 10 && kind != 11) return;
  TextBuffer record = DeletionRecord();
  if (record == nullptr) return;
  SetMode(UndoMode::Delete);
  const std::string piece(text.view());
  std::vector<std::string> pieces;
  // A whole line becomes its text plus a line break (two pieces); a lone line break becomes two
  // empty pieces, which AddPieces turns into one new line.
  if (wholeLine) {
    pieces = {piece, std::string()};
  } else if (lineBreak) {
    pieces = {std::string(), std::string()};
  } else {
    pieces = {piece};
  }
  AddPieces(record, pieces, kind == 11);
}

// An empty selection, with the anchor at the cursor, is just dropped and the record forgotten;
// otherwise it is stored and deleted as kind 9.
void DeleteSelection_EditUndo() {
  if (!SelectActive_EditState) return;
  if (SelectLine_EditState == CursorLine_EditState && SelectColumn_EditState == CursorColumn_EditState) {
    SelectActive_EditState = false;
    ClearUndo_EditUndo();
    return;
  }
  Store_EditUndo(9);
}

void DoUndo_EditUndo() {
  InsertionPoint_EditDisplay();
  const UndoMode mode = UndoMode_EditUndo;
  // Undo works only on the buffer that owns the record and for a stored mode; anything else
  // forgets the record.
  if (UndoOwner_EditUndo != EditBuffer_EditState || mode == UndoMode::None || mode > UndoMode::Undone) {
    ClearUndo_EditUndo();
    return;
  }
  bool remove = false;
  int32_t rsl = 0, rsc = 0, rel = 0, rec = 0;
  switch (mode) {
    case UndoMode::Typing:
    case UndoMode::Paste:
      if (SelectActive_EditState) {
        ClearUndo_EditUndo();
        return;
      }
      // The added text runs from the start position to the cursor. If the cursor is not after the
      // start, nothing is removed and only the record is reinserted.
      if (Before_EditUtility(UndoStartLine_EditUndo, UndoStartColumn_EditUndo, CursorLine_EditState,
                             CursorColumn_EditState)) {
        remove = true;
        rsl = UndoStartLine_EditUndo;
        rsc = UndoStartColumn_EditUndo;
        rel = CursorLine_EditState;
        rec = CursorColumn_EditState;
      }
      break;
    // Copy and clear are undone by swapping Edit.Paste and Edit.Undo1 through Edit.Undo2; the
    // edited text does not change and the mode goes to None.
    case UndoMode::Copy:
    case UndoMode::Clear:
      DeleteNamed(kUndo2);
      RenameNamed(kPaste, kUndo2);
      RenameNamed(kUndo1, kPaste);
      RenameNamed(kUndo2, kUndo1);
      ClearUndo_EditUndo();
      return;
    // Cut is undone by setting the anchor at the cursor and inserting the paste buffer there; the
    // paste buffer then replaces Edit.Undo1.
    case UndoMode::Cut: {
      ClearUndo_EditUndo();
      SelectLine_EditState = CursorLine_EditState;
      SelectColumn_EditState = CursorColumn_EditState;
      SelectActive_EditState = true;
      TextBuffer paste = Lookup_Buffer(kPaste);
      if (paste != nullptr) {
        BufferRead_EditUtility(paste);
        InsertionPoint_EditDisplay();
        DeleteNamed(kUndo1);
        RenameNamed(kPaste, kUndo1);
      }
      return;
    }
    case UndoMode::ChangeCaseAtEnd:
    case UndoMode::ChangeCaseAtStart:
    case UndoMode::ChangeCaseBackward: {
      // Backward change case first moves the cursor one character on. The range between the start
      // and the cursor, put in order, is then removed and its start becomes the new start.
      if (mode == UndoMode::ChangeCaseBackward) {
        int32_t line, column;
        CharsForward_EditUtility(1, line, column);
        SetCursor(line, column);
      }
      SelectLine_EditState = UndoStartLine_EditUndo;
      SelectColumn_EditState = UndoStartColumn_EditUndo;
      rsl = UndoStartLine_EditUndo;
      rsc = UndoStartColumn_EditUndo;
      rel = CursorLine_EditState;
      rec = CursorColumn_EditState;
      if (Before_EditUtility(rel, rec, rsl, rsc)) {
        std::swap(rsl, rel);
        std::swap(rsc, rec);
      }
      remove = rsl != rel || rsc != rec;
      UndoStartLine_EditUndo = rsl;
      UndoStartColumn_EditUndo = rsc;
      SetCursor(rel, rec);
      break;
    }
    case UndoMode::Undone:
      if (SelectActive_EditState &&
          (SelectLine_EditState != CursorLine_EditState || SelectColumn_EditState != CursorColumn_EditState)) {
        GetSelectRange_EditUtility(rsl, rsc, rel, rec);
        remove = true;
      }
      break;
    default:
      break;
  }
  // The text to remove is written to Edit.Undo2 and deleted, with the cursor placed at its end.
  if (remove) {
    TextBuffer removed = Create_Buffer(kUndo2, BufferOrganization::Text);
    if (removed == nullptr) {
      ClearUndo_EditUndo();
      return;
    }
    BufferWrite_EditUtility(removed, rsl, rsc, rel, rec);
    SelectActive_EditState = false;
    SetCursor(rel, rec);
    UndoStartLine_EditUndo = rsl;
    UndoStartColumn_EditUndo = rsc;
    Delete_EditDisplay(rsl, rsc);
  } else {
    UndoStartLine_EditUndo = CursorLine_EditState;
    UndoStartColumn_EditUndo = CursorColumn_EditState;
  }
  // Edit.Undo1 is inserted at the cursor and dropped. The removed text, renamed to Edit.Undo1,
  // becomes the record for undoing this undo.
  SelectActive_EditState = false;
  BufferHandle record = Lookup_Buffer(kUndo1);
  if (record != nullptr) {
    BufferRead_EditUtility(record);
    Delete_Buffer(record);
  }
  if (remove) RenameNamed(kUndo2, kUndo1);
  SetMode(UndoMode::Undone);
  // The inserted text is left selected from the start position to the cursor; when these are
  // equal, there is no selection.
  SelectLine_EditState = UndoStartLine_EditUndo;
  SelectColumn_EditState = UndoStartColumn_EditUndo;
  SelectActive_EditState =
      CursorLine_EditState != UndoStartLine_EditUndo || CursorColumn_EditState != UndoStartColumn_EditUndo;
  DrawDisplay_EditDisplay();
}
