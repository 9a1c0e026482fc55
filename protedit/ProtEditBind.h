// The event fields behind the pane items. An item names its field by
// (offset, size, type) inside the current event and is filled from it
// before it is drawn and written back after the user set it; the event is
// found again by its index each time, so no item holds an event's address
// across an insert, a delete, a paste or a load.
#pragma once

#include "dialog/DialogTypes.h"
#include "protocol/ProtTree.h"

#include <cstdint>
#include <vector>

// How an item's value sits in the event.
enum class FieldForm_ProtEdit : uint8_t {
  Plain,   // the item's value type, byte for byte
  Text,    // a NUL-terminated text of at most size - 1 characters
  Word16,  // an unsigned 16-bit word the item shows as a 32-bit integer
};

struct FieldRef_ProtEdit {
  int16_t item = 0;
  uint16_t offset = 0;  // from the start of the event record
  uint16_t size = 0;
  ItemValueType type = ItemValueType::Byte;
  FieldForm_ProtEdit form = FieldForm_ProtEdit::Plain;
};

// Offset of payload byte n in the event record.
inline constexpr uint16_t PayloadOffset_ProtEdit(int32_t n) {
  return uint16_t(offsetof(ProtocolEventRecord, payload) + n);
}

// The fields the pane of `kind` binds, with the delay and the skip switch.
// `alternateFilter` is the DigFilter form; `filterEntry` the entry its one
// field shows.
std::vector<FieldRef_ProtEdit> KindFields_ProtEdit(int32_t kind, bool alternateFilter, int32_t filterEntry);

// The binding in force: cleared, then set for the current event's kind.
void ClearBindings_ProtEdit();
void Bind_ProtEdit(const FieldRef_ProtEdit& field);
const FieldRef_ProtEdit* Binding_ProtEdit(int32_t item);
// The current event's value into the item's storage (an unbound item or
// a missing event leaves it as it is), and the item's value back into the
// current event; FALSE when there is nothing to write into.
void Load_ProtEdit(int32_t item);
bool Store_ProtEdit(int32_t item);
// The text storage of an edit-text item while bound.
char* TextOf_ProtEdit(int32_t item);
