// The selection in the stimulus pool as the pool buttons of the Control
// window show it: a page of six entries, the scroll offset being the pool
// position before the first visible entry and the active index the 1-based
// place of the selected entry on the page. Sequences whose name begins with
// "_" are separators: they keep their position but are never selected.
#pragma once

#include "stimulus/Stim.h"

#include <cstdint>

inline constexpr int32_t PageEntries_PgfSelect = 6;

extern int32_t SeqScrollOffset_PgfBase;
extern int32_t ActiveSeqIndex_PgfBase;

// Start-up values: the first page, the first entry selected.
void InitModule_PgfSelect();
// The number of entries in the pool (0 without a pool).
int32_t PoolCount_PgfSelect();
// The sequence at pool position `position` (1-based); nullptr for a
// missing or separator entry.
TreeNode GetIndexedSequence_PgfSelect(int32_t position);
// The selected sequence (nullptr when the selection names none).
TreeNode CurrentSequence_PgfSelect();
// Selects the sequence at `position` and scrolls the page so that it is
// visible, pages starting at multiples of six. FALSE, and nothing changed,
// when there is no sequence at that position.
bool SetPoolSequence_PgfSelect(int32_t position);
// Scrolls so that `position` is on the page (the selection moves with it).
void CheckScrollOffset_PgfSelect(int32_t position);
// The page scrolls: to the beginning, five left, five right, to the end.
// The selected entry stays selected while it remains in view.
void DoBeginSeqScroll_PgfSelect();
void DoLeftSeqScroll_PgfSelect();
void DoRightSeqScroll_PgfSelect();
void DoEndSeqScroll_PgfSelect();
