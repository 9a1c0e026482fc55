/*
 * Holds the view state of the PGF editor page: channel and segment scroll offsets, the active
 * channel, and a saved copy of the pool selection for use while template mode shows a replay
 * sequence instead. EnterTemplateMode saves the pool selection and switches to the given sequence;
 * LeaveTemplateMode restores the selection and recomputes the current sequence from it. The
 * GetCurrent functions derive the displayed sequence and channel from this state. Title_PgfBase
 * builds the window title and the two size helpers estimate how many bytes a sequence stores.
 * InitModule_PgfBase puts all of the state back to its starting values.
 */
#include "stimedit/PgfBase.h"

#include "base/IOBase.h"
#include "base/Strings.h"
#include "stimulus/PgfSelect.h"
#include "stimulus/StimDecode.h"
#include "tree/RunState.h"

#include <algorithm>

int32_t ChnScrollOffset_PgfBase = 0;
int32_t ActiveChnIndex_PgfBase = 1;
int32_t SegScrollOffset_PgfBase = 0;
int32_t OldSeqScrollOffset_PgfBase = 0, OldActiveSeqIndex_PgfBase = 1, OldChnScrollOffset_PgfBase = 0,
        OldActiveChnIndex_PgfBase = 1;
TreeNode CurrentReplaySeq_PgfBase = nullptr;
bool CheckingEnabled_PgfBase = true;
bool FirstCheck_PgfBase = false;
bool NeedsRedraw_PgfBase = false;
bool ShowReplaySeq_PgfBase = false;

void InitModule_PgfBase() {
  ChnScrollOffset_PgfBase = 0;
  ActiveChnIndex_PgfBase = 1;
  SegScrollOffset_PgfBase = 0;
  OldSeqScrollOffset_PgfBase = 0;
  OldActiveSeqIndex_PgfBase = 1;
  OldChnScrollOffset_PgfBase = 0;
  OldActiveChnIndex_PgfBase = 1;
  CurrentReplaySeq_PgfBase = nullptr;
  CheckingEnabled_PgfBase = true;
  FirstCheck_PgfBase = false;
  NeedsRedraw_PgfBase = false;
  ShowReplaySeq_PgfBase = false;
}

TreeNode GetCurrentSequence_PgfBase() {
  // In template mode the replay sequence is only offered while a data file is open; otherwise
  // there is no current sequence.
  if (ShowReplaySeq_PgfBase) return State_StimBase.handle.dataFile.open ? CurrentReplaySeq_PgfBase : nullptr;
  if (PgfPoolRoot_PgfBase == nullptr) return nullptr;
  // The pool position is the scroll offset plus the 1-based active index: an offset of 10 and an
  // index of 3 give child 13.
  return Child_Stim(PgfPoolRoot_PgfBase, SeqScrollOffset_PgfBase + ActiveSeqIndex_PgfBase);
}

TreeNode GetCurrentChannel_PgfBase() {
  TreeNode sequence = GetCurrentSequence_PgfBase();
  return sequence != nullptr ? Child_Stim(sequence, ActiveChnIndex_PgfBase) : nullptr;
}

TreeNode GetIndexedSequence_PgfBase(int32_t position) { return GetIndexedSequence_PgfSelect(position); }

// Linear search of the pool by entry name; the first match wins, and null means no match.
TreeNode FindSequence_PgfBase(StrRef name) {
  for (int32_t p = 1; p <= PoolCount_PgfSelect(); ++p) {
    TreeNode s = Child_Stim(PgfPoolRoot_PgfBase, p);
    if (s != nullptr && Equal_Strings(AsStimulation_Stim(s)->entryName, name)) return s;
  }
  return nullptr;
}

void EnterTemplateMode_PgfBase(TreeNode stimulation) {
  // The pool selection is saved only on the first entry, so that switching between templates does
  // not overwrite it with template positions.
  if (!ShowReplaySeq_PgfBase) {
    OldSeqScrollOffset_PgfBase = SeqScrollOffset_PgfBase;
    OldActiveSeqIndex_PgfBase = ActiveSeqIndex_PgfBase;
    OldChnScrollOffset_PgfBase = ChnScrollOffset_PgfBase;
    OldActiveChnIndex_PgfBase = ActiveChnIndex_PgfBase;
  }
  ShowReplaySeq_PgfBase = true;
  CurrentReplaySeq_PgfBase = stimulation;
  // The template is shown from its first channel and first segment.
  ChnScrollOffset_PgfBase = 0;
  ActiveChnIndex_PgfBase = 1;
  SegScrollOffset_PgfBase = 0;
}

void LeaveTemplateMode_PgfBase() {
  if (!ShowReplaySeq_PgfBase) return;
  ShowReplaySeq_PgfBase = false;
  // The pool page is the Control window's too: it gets back what the user
  // had chosen before looking at the template.
  SeqScrollOffset_PgfBase = OldSeqScrollOffset_PgfBase;
  ActiveSeqIndex_PgfBase = OldActiveSeqIndex_PgfBase;
  ChnScrollOffset_PgfBase = OldChnScrollOffset_PgfBase;
  ActiveChnIndex_PgfBase = OldActiveChnIndex_PgfBase;
  SegScrollOffset_PgfBase = 0;
  // Recomputed after the flag is cleared, so it now names the pool's selected sequence.
  CurrentReplaySeq_PgfBase = GetCurrentSequence_PgfBase();
}

void Title_PgfBase(bool templateMode, StrRef poolPath, StrRef dataFile, StrRef entryName, StrVar title) {
  // The title uses the file name without its directory and extension: the data file in template
  // mode, the pool file otherwise.
  char name[256] = "";
  if (templateMode) {
    ExtractNameFromPath_IOBase(dataFile, name);
    StripExtension_IOBase(name);
    char text[512] = "PGF-Template of Series:  ";
    Concat_Strings(text, name);
    // An empty entry name leaves out the " / " separator.
    if (entryName.length() > 0) {
      Concat_Strings(text, " / ");
      Concat_Strings(text, entryName);
    }
    // Cuts the title to at most 80 characters.
    text[80] = '\0';
    Assign_Strings(title, text);
    return;
  }
  ExtractNameFromPath_IOBase(poolPath, name);
  StripExtension_IOBase(name);
  char text[512] = "Zided Generator File:  ";
  Concat_Strings(text, name);
  text[80] = '\0';
  Assign_Strings(title, text);
}

void StoredSizeText_PgfBase(int64_t bytes, int64_t& shown, StrVar unit) {
  // At 100 MiB or more the size is shown in whole MB, and at 100 KiB or more in whole kb, rounding
  // down: 150000 bytes show as 146 kb, and 50000 bytes stay as bytes.
  if (bytes >= 104857600) {
    shown = bytes / 1048576;
    Assign_Strings(unit, " MB");
  } else if (bytes >= 102400) {
    shown = bytes / 1024;
    Assign_Strings(unit, " kb");
  } else {
    shown = bytes;
    Assign_Strings(unit, " bytes");
  }
}

// Fills `points` with one count per channel, 0 for a channel without a link. A channel only adds
// bytes when it has a link and stores its trace; each point takes 4 bytes with the Real4 flag and
// 2 bytes otherwise. If the linked channel has leak on, mode 1 adds one more copy and mode 2 adds
// numberLeaks + 1 copies, with a negative count taken as 0. Example: 1000 points at 2 bytes in
// mode 2 with 3 leaks gives 2000 + 2000 × 4 = 10000 bytes.
int64_t StoredBytes_PgfBase(TreeNode sequence, std::vector<int64_t>* points) {
  if (points != nullptr) points->clear();
  if (sequence == nullptr) return 0;
  const StimulationRecord* s = AsStimulation_Stim(sequence);
  int64_t total = 0;
  for (int32_t i = 1; i <= Count_Stim(sequence); ++i) {
    TreeNode channel = Child_Stim(sequence, i);
    const StimChannelRecord* c = AsChannel_Stim(channel);
    // The linked channel is looked up only when an ADC input kind is set; `linkedChannel` is a
    // 1-based position within the same sequence.
    TreeNode link = c->adcInputKind != 0 ? Child_Stim(sequence, c->linkedChannel) : nullptr;
    const int64_t n = link != nullptr ? MaxChannelPoints_StimDecode(sequence, link, channel) : 0;
    if (points != nullptr) points->push_back(n);
    if (link == nullptr || !c->storeTrace) continue;
    const int64_t bytes = n * ((c->compressionFlags & Real4_CompressionFlags) != 0 ? 4 : 2);
    total += bytes;
    if (!AsChannel_Stim(link)->leakOn) continue;
    if (c->leakStoreMode == 1) total += bytes;
    if (c->leakStoreMode == 2) total += bytes * (int64_t(std::max(0, s->numberLeaks)) + 1);
  }
  return total;
}
