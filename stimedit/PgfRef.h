// A stable reference to a field of the shown sequence: which record (the
// sequence, channel c, or segment s of channel c) and where in it. Items of
// the editor hold these instead of field addresses, because inserting or
// deleting a segment or channel frees and reuses record memory; the address
// is looked up again whenever the value is read or written, and a record
// that no longer exists reads as absent.
#pragma once

#include "stimulus/Stim.h"

#include <cstddef>
#include <cstdint>

enum class PgfRefLevel : uint8_t { Sequence = 1, Channel = 2, Segment = 3 };

struct PgfRef {
  PgfRefLevel level = PgfRefLevel::Sequence;
  int32_t channel = 0;   // 1-based, for channel and segment fields
  int32_t segment = 0;   // 1-based, for segment fields
  uint32_t offset = 0;   // byte offset of the field in its record
  uint32_t size = 0;     // byte size of the field
};

// A reference to a field of the sequence, channel or segment record.
#define SequenceField_PgfRef(field) \
  PgfRef{PgfRefLevel::Sequence, 0, 0, offsetof(StimulationRecord, field), sizeof(StimulationRecord::field)}
#define ChannelField_PgfRef(channel, field)                                                           \
  PgfRef{PgfRefLevel::Channel, (channel), 0, offsetof(StimChannelRecord, field),                     \
         sizeof(StimChannelRecord::field)}
#define SegmentField_PgfRef(channel, segment, field)                                                  \
  PgfRef{PgfRefLevel::Segment, (channel), (segment), offsetof(StimSegmentRecord, field),              \
         sizeof(StimSegmentRecord::field)}

// The record the reference names in the sequence; nullptr when it is gone.
TreeNode Record_PgfRef(TreeNode sequence, const PgfRef& ref);
// The field's address, valid until the next insert or delete; nullptr when
// the record is gone.
void* Field_PgfRef(TreeNode sequence, const PgfRef& ref);
// Copies the field out or in; FALSE (nothing copied) when the record is gone
// or the size differs from the field's.
bool Read_PgfRef(TreeNode sequence, const PgfRef& ref, void* value, uint32_t size);
bool Write_PgfRef(TreeNode sequence, const PgfRef& ref, const void* value, uint32_t size);
