/*
 * Keeps the pool selection as two globals, a page offset and an on-page index, so the selected
 * pool position is always their sum. Selecting a position first scrolls its page into view and
 * then recomputes the index; scrolling keeps the pool position and shifts the index, which may
 * fall outside 1 to 6.
 */
#include "stimulus/PgfSelect.h"

#include <algorithm>

int32_t SeqScrollOffset_PgfBase = 0;
int32_t ActiveSeqIndex_PgfBase = 1;

namespace {

// Moves the page to `offset` (kept within the pool) while the selected
// entry keeps its pool position; off the page it is no longer marked.
void Scroll(int32_t offset) {
  // The offset is kept within 0 to count - 1 (0 for an empty pool), e.g. 10 entries and offset 12
  // give 9.
  const int32_t last = std::max(0, PoolCount_PgfSelect() - 1);
  offset = std::clamp(offset, 0, last);
  const int32_t selected = SeqScrollOffset_PgfBase + ActiveSeqIndex_PgfBase;
  SeqScrollOffset_PgfBase = offset;
  ActiveSeqIndex_PgfBase = selected - offset;
}

}  // namespace

void InitModule_PgfSelect() {
  SeqScrollOffset_PgfBase = 0;
  ActiveSeqIndex_PgfBase = 1;
}

int32_t PoolCount_PgfSelect() {
  return PgfPoolRoot_PgfBase != nullptr ? Count_Stim(PgfPoolRoot_PgfBase) : 0;
}

TreeNode GetIndexedSequence_PgfSelect(int32_t position) {
  if (position < 1 || position > PoolCount_PgfSelect()) return nullptr;
  TreeNode s = Child_Stim(PgfPoolRoot_PgfBase, position);
  if (s == nullptr || AsStimulation_Stim(s)->entryName[0] == '_') return nullptr;
  return s;
}

TreeNode CurrentSequence_PgfSelect() {
  return GetIndexedSequence_PgfSelect(SeqScrollOffset_PgfBase + ActiveSeqIndex_PgfBase);
}

bool SetPoolSequence_PgfSelect(int32_t position) {
  if (GetIndexedSequence_PgfSelect(position) == nullptr) return false;
  CheckScrollOffset_PgfSelect(position);
  ActiveSeqIndex_PgfBase = position - SeqScrollOffset_PgfBase;
  return true;
}

void CheckScrollOffset_PgfSelect(int32_t position) {
  if (position > SeqScrollOffset_PgfBase && position <= SeqScrollOffset_PgfBase + PageEntries_PgfSelect) return;
  // Pages start at multiples of six: position 14 gives (13 / 6) * 6 = 12, showing 13 to 18;
  // positions below 1 count as 1.
  Scroll((std::max(position, 1) - 1) / PageEntries_PgfSelect * PageEntries_PgfSelect);
}

void DoBeginSeqScroll_PgfSelect() { Scroll(0); }
void DoLeftSeqScroll_PgfSelect() { Scroll(SeqScrollOffset_PgfBase - 5); }
void DoRightSeqScroll_PgfSelect() { Scroll(SeqScrollOffset_PgfBase + 5); }
void DoEndSeqScroll_PgfSelect() {
  // Puts the last six entries on the page, e.g. 20 entries give offset 14.
  Scroll(std::max(0, PoolCount_PgfSelect() - PageEntries_PgfSelect));
}
