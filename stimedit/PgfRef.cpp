/*
 * Resolves a PgfRef against the sequence on every use. Record_PgfRef walks from the sequence to
 * the channel or segment record, Field_PgfRef adds the byte offset, and Read and Write copy
 * exactly ref.size bytes through that address.
 */
#include "stimedit/PgfRef.h"

#include <cstring>

TreeNode Record_PgfRef(TreeNode sequence, const PgfRef& ref) {
  if (sequence == nullptr) return nullptr;
  switch (ref.level) {
    case PgfRefLevel::Sequence:
      return sequence;
    case PgfRefLevel::Channel:
      return Child_Stim(sequence, ref.channel);
    case PgfRefLevel::Segment:
      return Child_Stim(Child_Stim(sequence, ref.channel), ref.segment);
  }
  // Reached only for a level value outside the three enumerators.
  return nullptr;
}

void* Field_PgfRef(TreeNode sequence, const PgfRef& ref) {
  TreeNode record = Record_PgfRef(sequence, ref);
  if (record == nullptr) return nullptr;
  return static_cast<char*>(record) + ref.offset;
}

bool Read_PgfRef(TreeNode sequence, const PgfRef& ref, void* value, uint32_t size) {
  void* field = Field_PgfRef(sequence, ref);
  // A buffer of another width copies nothing at all.
  if (field == nullptr || size != ref.size) return false;
  std::memcpy(value, field, size);
  return true;
}

bool Write_PgfRef(TreeNode sequence, const PgfRef& ref, const void* value, uint32_t size) {
  void* field = Field_PgfRef(sequence, ref);
  if (field == nullptr || size != ref.size) return false;
  std::memcpy(field, value, size);
  return true;
}
