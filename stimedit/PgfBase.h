// The state of the stimulus editor window: which pool entry, channel and
// segment page it shows, whether it shows the pool or, read only, the
// template of a replayed series, and whether every edit is checked. Also
// the window's derived texts (title, stored size) as pure functions, so
// that they are tested without a window.
#pragma once

#include "base/BaseTypes.h"
#include "stimulus/Stim.h"

#include <cstdint>
#include <vector>

inline constexpr int32_t MaxChannels_PgfBase = 32;
inline constexpr int32_t RowsShown_PgfBase = 4;

// The pool page itself (SeqScrollOffset_PgfBase, ActiveSeqIndex_PgfBase) is
// shared with the Control window and lives in stimulus/PgfSelect.
extern int32_t ChnScrollOffset_PgfBase;
extern int32_t ActiveChnIndex_PgfBase;
extern int32_t SegScrollOffset_PgfBase;
extern int32_t OldSeqScrollOffset_PgfBase, OldActiveSeqIndex_PgfBase, OldChnScrollOffset_PgfBase,
    OldActiveChnIndex_PgfBase;
extern TreeNode CurrentReplaySeq_PgfBase;
extern bool CheckingEnabled_PgfBase;
extern bool FirstCheck_PgfBase;
extern bool NeedsRedraw_PgfBase;
// Template mode: the window shows the stimulation of the data file's
// current target. That record belongs to the data file: nothing here may
// write it.
extern bool ShowReplaySeq_PgfBase;

void InitModule_PgfBase();

// The sequence shown: the pool entry of the active button, or in template
// mode the target's stimulation. nullptr when there is none.
TreeNode GetCurrentSequence_PgfBase();
TreeNode GetCurrentChannel_PgfBase();
// The pool entry at a 1-based position; nullptr when absent or a separator.
TreeNode GetIndexedSequence_PgfBase(int32_t position);
// The first pool sequence whose entry name equals the text exactly.
TreeNode FindSequence_PgfBase(StrRef name);

// Entering template mode saves the pool page and channel choice and starts
// on the first channel; leaving puts them back.
void EnterTemplateMode_PgfBase(TreeNode stimulation);
void LeaveTemplateMode_PgfBase();

// "Zided Generator File:  name" or "PGF-Template of Series:  file / entry",
// at most 80 characters.
void Title_PgfBase(bool templateMode, StrRef poolPath, StrRef dataFile, StrRef entryName, StrVar title);
// The stored size of one sweep: bytes, kb or MB by integer division.
void StoredSizeText_PgfBase(int64_t bytes, int64_t& shown, StrVar unit);
// The bytes one sweep of the sequence stores, over all stored channels with
// their leak storage; in 64 bits so that no sequence wraps it. points, when
// given, receives each channel's points (0 without an AD input), channel 1
// first.
int64_t StoredBytes_PgfBase(TreeNode sequence, std::vector<int64_t>* points = nullptr);
