// The editing operations of the stimulus editor, as functions over the
// stimulus records: pool commands and names, segments, channels, DA and AD
// sources, scan rates and the checks after an edit. The window decides when
// an operation may run (veto rules, mouse tracking) and redraws afterwards;
// these functions change the records, ask the user where the operation itself
// needs an answer, and tell the caller when the item must show its previous
// value again. Nothing here keeps a record address between calls: sequences,
// channels and segments are named by their numbers and found afresh.
#pragma once

#include "base/BaseTypes.h"
#include "stimulus/Stim.h"

#include <cstdint>
#include <string>

// --- where an edit works -----------------------------------------------------

// The pool the edit belongs to and the editor's switches. In template mode the
// sequence is a replayed series' template: checks then run without a tree and
// nothing may be created.
struct PgfScope {
  Tree tree = nullptr;      // new records are made here
  TreeNode root = nullptr;  // the pool root; its children are the sequences
  bool templateMode = false;
  bool readOnly = false;    // the pool may not be changed
  bool checking = true;     // the "Checking" switch; some operations turn it off
  bool firstCheck = false;  // handed to the check as its report flag
};

// The editor's position: the pool buttons, the channel rows, the segment
// columns. The window keeps these and hands them in and takes them back.
struct PgfView {
  int32_t seqOffset = 0;  // pool position before the first pool button
  int32_t seqActive = 1;  // the active pool button, 1..6
  int32_t chnActive = 1;  // the active channel, 1-based
  int32_t chnOffset = 0;  // channel row r shows channel r + this
  int32_t segOffset = 0;  // segment column j shows segment j + this
};

// The pool position of pool button item 5, 7, ... 15 (buttons 1 to 6).
inline int32_t PoolButtonPosition_PgfProcs(const PgfView& view, int32_t item) {
  return view.seqOffset + (item - 5) / 2 + 1;
}
// The channel number a channel-row item (221 + 14 r + column, rows 1 to 4)
// stands for; past the last channel for the empty row.
inline int32_t RowChannel_PgfProcs(const PgfView& view, int32_t item) { return (item - 221) / 14 + view.chnOffset; }
// The segment number of a segment-column item (column j: 32 + 14 j to 45 + 14 j).
inline int32_t ColumnSegment_PgfProcs(const PgfView& view, int32_t item) { return (item - 32) / 14 + view.segOffset; }

// The scope of the stimulus pool in memory (its tree, root and read-only flag).
PgfScope PoolScope_PgfProcs(bool checking);
// The pool position the view's active button stands for.
inline int32_t PoolPosition_PgfProcs(const PgfView& view) { return view.seqOffset + view.seqActive; }

// What an item procedure leaves for the window.
enum class PgfResult : uint8_t {
  Done,       // the records changed as asked
  Unchanged,  // nothing to do
  Restore,    // refused: the item shows its previous value again
};

// Longest stored entry or analysis name.
inline constexpr int32_t NameLength_PgfProcs = 31;
inline constexpr int32_t MaxChannels_PgfProcs = 32;

// --- names and the pool ------------------------------------------------------

// Removes leading and trailing blanks (character 32 only) in place.
void TrimName_PgfProcs(StrVar text);
// The first sequence, in pool order, whose entry name equals name exactly,
// leaving out skip; nullptr when there is none.
TreeNode FindSequence_PgfProcs(TreeNode root, StrRef name, TreeNode skip = nullptr);
// Trims name and cuts it to the length stored before it is compared, so a
// valid name is the name the pool will hold. Alerts "Empty Name String !" and
// "Name already taken !".
bool ValidName_PgfProcs(TreeNode root, StrVar name);
// Lets the user edit the proposed name; TRUE when confirmed and valid.
bool NewSequenceName_PgfProcs(TreeNode root, StrRef prompt, StrVar name);
// Appends a default sequence with one channel and one segment; a sequence
// that cannot be built whole is removed again (nullptr).
TreeNode CreateSequence_PgfProcs(Tree tree, TreeNode root, StrRef name);

// The shared scroll rule of the editor's lists. kind: 0 back, 1 forward,
// 2 begin, 3 end, any other only re-clamps.
void DoScroll_PgfProcs(int32_t& active, int32_t& offset, int32_t count, int32_t page, int32_t step, bool keepOneRow,
                       uint8_t kind);
// Shows pool position on the pool buttons; when the active button changed,
// channel 1 becomes the active channel.
void CheckScrollOffset_PgfProcs(PgfView& view, int32_t position);
// The pool buttons' paging (kinds as DoScroll); nothing in template mode.
void TryScrollSeq_PgfProcs(const PgfScope& scope, PgfView& view, uint8_t kind);

// The check of the shown sequence before a pool command: a sequence not yet
// valid whose name another sequence has turns checking off; else checking
// becomes the result of the stimulus check. needsRedraw is set when the
// sample-interval check changed durations.
void ActivateChecks_PgfProcs(PgfScope& scope, TreeNode sequence, bool interactive, bool firstCheck, bool& needsRedraw);
// Tidies the leak settings, checks quietly when checking was off and turns
// checking on again. Always TRUE: the commands go on.
bool SequenceWithoutErrors_PgfProcs(PgfScope& scope, TreeNode sequence, bool& needsRedraw);
// TRUE when every pool sequence carries its valid mark; else the alert
// "Cannot store PGF-file: Some sequences are invalid!".
bool PoolStorable_PgfProcs(TreeNode root);

// Makes a pool position current. Without an entry there and with create, a
// new sequence is appended (always at the end) after asking its name.
enum class PoolSelect : uint8_t { Shown, Absent, Created, Refused };
PoolSelect SetPoolSequence_PgfProcs(PgfScope& scope, PgfView& view, int32_t position, bool recheck, bool create);
// "New": a sequence appended to the pool.
PoolSelect DoNewSequence_PgfProcs(PgfScope& scope, PgfView& view);
// "Copy": the current sequence copied to the end of the pool under a new name.
bool DoCopySequence_PgfProcs(PgfScope& scope, PgfView& view);
// "Move": asks the position; MoveSequence_PgfProcs moves to an answer given.
bool DoMoveSequence_PgfProcs(PgfScope& scope, PgfView& view);
bool MoveSequence_PgfProcs(PgfScope& scope, PgfView& view, int32_t target);
// "Delete": asks first; DeleteSequence_PgfProcs deletes without asking. The
// pool never becomes empty: its only sequence is replaced by "New".
bool DoDeleteSequence_PgfProcs(PgfScope& scope, PgfView& view);
bool DeleteSequence_PgfProcs(PgfScope& scope, PgfView& view);
// "Entry": renames the sequence to text (trimmed, cut). Restore when the
// name is empty, unchanged or not valid.
PgfResult DoEntryName_PgfProcs(PgfScope& scope, TreeNode sequence, StrVar text);
// "AnalName": stores the trimmed, cut name; a name that analysisFound does
// not know is kept with the notebook line that it is missing. A null
// analysisFound knows every name.
void DoAnalName_PgfProcs(TreeNode sequence, StrVar text, bool (*analysisFound)(StrRef name));
// "StartWait": marks bit 0 continuous redraw, bit 2 and 3 the HT-template
// modes (only with probes above 0).
void DoStartWait_PgfProcs(TreeNode sequence, uint16_t marks, int32_t probes);
// Copies a sequence (a data file's template) to the end of the pool under a
// name the user confirms. Refused on a read-only pool.
bool CopyToPool_PgfProcs(PgfScope& scope, PgfView& view, TreeNode sequence);

// Consent to leave the window: after the re-check of the shown sequence,
// always given (at once in template mode, when quitting or when the window
// is not the active one).
bool AllowToSwitch_PgfProcs(PgfScope& scope, const PgfView& view, bool windowActive);

// The pool file. Chooses "PgfFile" (for saving: not the name of a data file).
bool ChangeFiles_PgfProcs(bool forSaving);
// The question asked before a pool with unsaved edits is given up.
constexpr char kPoolModified_PgfProcs[] = "The PGF-pool was modified:";
// Before the pool is replaced: unsaved edits are saved ("Save"), dropped
// ("Don't Save") or kept ("Cancel") as the user answers. FALSE keeps the
// pool: cancelled, a save that failed, or no one to ask.
bool MayReplacePool_PgfProcs(PgfScope& scope, PgfView& view, bool& needsRedraw);
// "Load": asks about unsaved edits, then chooses and loads a file; a failed
// load keeps the pool and the file it came from.
bool DoLoad_PgfProcs(PgfScope& scope, PgfView& view, bool& needsRedraw);
// "Merge": the sequences of another pool file appended to the pool.
bool DoMerge_PgfProcs();
// "Save": stores the pool when every sequence is valid.
bool DoSave_PgfProcs(PgfScope& scope, PgfView& view, bool& needsRedraw);
// The remote load of "PgfFile": reply empty on success, "error_pgf_invalid"
// when the current sequence fails its check, "error_file_not_loaded" when the
// file does not load: the pool there was stays (the default pool only when
// there was none).
bool LoadNew_PgfProcs(PgfScope& scope, PgfView& view, StrVar reply);

// --- segments ------------------------------------------------------------------

// Entries of a segment column's class list beyond the classes.
inline constexpr int32_t InsertEntry_PgfProcs = 7;
inline constexpr int32_t DuplicateEntry_PgfProcs = 8;
inline constexpr int32_t DeleteEntry_PgfProcs = 9;
inline constexpr int32_t DuplicateManyEntry_PgfProcs = 10;
inline constexpr int32_t DeleteManyEntry_PgfProcs = 11;
// The class argument for "the default class".
inline constexpr uint8_t DefaultClass_PgfProcs = 7;

// A class list's choice on column segment n of channel: a class changes the
// segment (oldClass is the class it had), a command inserts, duplicates or
// deletes; an empty column appends a segment of the chosen class.
// After a command the result is Restore whatever happened: a command never
// stays the list's value.
PgfResult DoInsertDelete_PgfProcs(PgfScope& scope, TreeNode sequence, int32_t channel, int32_t n, int32_t choice,
                                  uint8_t oldClass);
// Inserts a segment at n (appended past the end) in the channel, or in every
// channel of common timing. A refusal in any channel undoes the segments
// this call inserted, so common-timing channels keep one segment count.
bool InsertSegmentInSequence_PgfProcs(PgfScope& scope, TreeNode sequence, int32_t channel, int32_t n, bool duplicate,
                                      uint8_t segClass);
bool InsertSegmentInChannel_PgfProcs(PgfScope& scope, TreeNode sequence, int32_t channel, int32_t n, bool duplicate,
                                     uint8_t segClass);
// Whether segment n of the channel may be or become continuous (it must be
// the last; a lone continuous segment switches a single channel's output off
// and lasts a day).
bool AllowContinuousSegment_PgfProcs(TreeNode sequence, int32_t channel, int32_t n);
bool AllowDuplicate_PgfProcs(TreeNode sequence, int32_t channel, int32_t n);
// Deletes segment n of the channel, or of every channel of common timing; a
// channel never loses its last segment.
bool DeleteSegmentFromSequence_PgfProcs(PgfScope& scope, TreeNode sequence, int32_t channel, int32_t n);
void DeleteSegmentFromChannel_PgfProcs(Tree tree, TreeNode channelNode, int32_t n);
// "Delete...": deletes up to count segments at n; the number deleted.
int32_t DeleteSegments_PgfProcs(PgfScope& scope, TreeNode sequence, int32_t channel, int32_t n, int32_t count);
// "Duplicate...": asks count and repetitions (and confirmation above 100).
bool AskDuplicateBlock_PgfProcs(int32_t& count, int32_t& often);
// Puts often copies of the count segments from n in front of them. A
// failure undoes the copies of this call and turns checking off.
bool InsertMultipleSegsInSequence_PgfProcs(PgfScope& scope, TreeNode sequence, int32_t channel, int32_t n,
                                           int32_t count, int32_t often);
// The sine, square and chirp settings a channel needs for a segment's class.
void ChannelSettingsForClass_PgfProcs(TreeNode sequence, int32_t channel, int32_t n);
// A store list's pick in the empty column n: appends a default segment; TRUE
// when the columns should page forward.
bool DoCheckStore_PgfProcs(PgfScope& scope, TreeNode sequence, int32_t channel, int32_t n);
// The segment columns' paging for a channel of segments segments: kind 0
// left, 1 right, 2 begin, 3 end.
void TryScrollSeg_PgfProcs(int32_t segments, int32_t& offset, uint8_t kind);

// --- channels ------------------------------------------------------------------

// With the alert "Cannot create more than 32 channels!" at the limit.
bool TooManyChannels_PgfProcs(int32_t count);
// A new last channel: a copy of the last one reset to record AD 0 and output
// nothing (the voltage input, linked to channel 1, as second channel).
TreeNode CreateChannel_PgfProcs(Tree tree, TreeNode sequence);
// Makes channel number the active one, creating it when allowed and it is
// past the last. The channel limit refuses creation only: every one of 32
// channels stays selectable. FALSE: the item shows its previous value.
bool SetOrCreateChannel_PgfProcs(PgfScope& scope, PgfView& view, TreeNode sequence, int32_t& channelNumber,
                                 bool allowCreate, bool switchAdOff, bool& created);
// The channel rows' paging: 0 up, 1 down, 2 first page, 3 last page.
void TryScrollChn_PgfProcs(PgfScope& scope, PgfView& view, TreeNode sequence, uint8_t direction);
// "SetChan": selects a typed channel number (past the last: scrolls to it).
void DoSetChn_PgfProcs(PgfScope& scope, PgfView& view, TreeNode sequence, int32_t channelNumber);
// Lets the active channel follow an edited channel-row item (221..293).
void SetRelevantDac_PgfProcs(PgfScope& scope, PgfView& view, TreeNode sequence, int32_t item);
// After the leak checkbox of a channel changed.
void SetLeakOn_PgfProcs(TreeNode sequence, int32_t channel);
// "No of Leaks" changed from oldLeaks to the sequence's present number.
void SetNoLeaks_PgfProcs(TreeNode sequence, int32_t oldLeaks);
// After the data-start segment changed: none means no start time either.
void SetStartSeg_PgfProcs(TreeNode sequence);
// After the data-start time changed: a time needs a segment to count from.
void SetStartTime_PgfProcs(TreeNode sequence);
// "Stim to DA": the channel's flags become newFlags, less the flags a newly
// set one excludes.
void SetStimID_PgfProcs(TreeNode sequence, int32_t channel, uint16_t newFlags, uint16_t oldFlags);
// Compression list marks (mark k: entry k + 2). Skip and offset ask for a
// number; a build-instruction mark answers TRUE (the window opens its editor).
bool SetCompMode_PgfProcs(TreeNode sequence, int32_t channel, uint16_t marks);
// Skip and offset within the compression factor, the filter bit from the mark.
void ClampCompression_PgfProcs(StimChannelRecord& channel, bool filterMark);
// IncrementMode to list choice and mark (1 additive, 2 scaled), and back.
// After the amplifier mode changed: the DA unit of every scaled channel on
// the holding output becomes "A" in current clamp (mode 2) where it was in
// volts, and "V" in the other modes where it was in amperes.
void CheckDacUnits_PgfProcs(TreeNode sequence, int32_t holdOut);
void IncModeToChar_PgfProcs(uint8_t mode, uint8_t& choice, uint16_t& marks);
uint8_t CharToIncMode_PgfProcs(uint8_t mode, uint8_t choice, uint16_t marks);
// Sets the voltage or duration increment mode of segment n from its list.
void SetIncMode_PgfProcs(TreeNode sequence, int32_t channel, int32_t n, bool forDuration, uint8_t choice,
                         uint16_t marks);
// The position of the channel's trace among a sweep's traces; 0 for none.
int32_t GetTraceIndex_PgfProcs(TreeNode sequence, int32_t channel);
// The build-instruction editor of a computed trace: asks until the text
// passes the trace math's check or the user cancels; TRUE when a new text
// was stored. Nothing in template mode or for a channel without a trace.
bool EditTraceMath_PgfProcs(const PgfScope& scope, TreeNode sequence, int32_t channel);

// The identifier of the trace a channel row produces in a replayed series
// whose target trace is targetTrace: the build instruction's "TCOUNT=", else
// the row's trace index when the target names no channel, else the first
// trace of the target's sweep that names the row's channel (its stimulus
// channel, else its AD channel); 0 for none.
int32_t GetTraceID_PgfProcs(TreeNode sequence, int32_t channel, TreeNode targetTrace);
// LINK of a row in template mode: the row's trace in every sweep of series
// gets link as its DA channel. Restore for a link outside the channels.
PgfResult SetLink_PgfProcs(TreeNode sequence, int32_t channel, int32_t link, TreeNode series, TreeNode targetTrace);

// --- DA and AD sources -------------------------------------------------------------

// DA list entries.
inline constexpr int32_t DacOffEntry_PgfProcs = 9;
inline constexpr int32_t DacWordEntry_PgfProcs = 11;
inline constexpr int32_t DacTestEntry_PgfProcs = 30;
// AD list entries in the full numbering.
inline constexpr int32_t AdcOffEntry_PgfProcs = 17;
inline constexpr int32_t AdcVirtualEntry_PgfProcs = 19;
inline constexpr int32_t AdcWordEntry_PgfProcs = 21;

// TRUE when no other channel of the sequence outputs what the request
// would; the conflict is alerted when alert is set.
bool DacNotUsed_PgfProcs(TreeNode sequence, int32_t channel, uint8_t kind, int16_t dac, int16_t bit, bool alert);
// A DA choice for the row's channel (past the last: a new channel). Both
// lists "off" deletes the channel.
PgfResult SetDac_PgfProcs(PgfScope& scope, PgfView& view, TreeNode sequence, int32_t channel, int32_t entry);
// An AD choice in the full numbering; entryText is the list's text of the
// entry ("I-mon" sets the unit "A", "V..." the unit "V").
PgfResult SetAdc_PgfProcs(PgfScope& scope, PgfView& view, TreeNode sequence, int32_t channel, int32_t entry,
                          StrRef entryText);
// Deletes channel (neither the first nor the only one).
bool DeletedChannel_PgfProcs(Tree tree, TreeNode sequence, int32_t channel);
// The list values that show a channel's sources.
uint8_t DacListValue_PgfProcs(const StimChannelRecord& channel);
uint8_t AdcListValue_PgfProcs(const StimChannelRecord& channel);
uint8_t CorrectForLockInItems_PgfProcs(uint8_t entry);
// Moves the active channel down past channels that neither output nor record.
void CheckActiveChannel_PgfProcs(TreeNode sequence, PgfView& view);
// Corrects a sample interval the interface cannot produce; TRUE when changed.
bool CheckSampleInterval_PgfProcs(TreeNode sequence);

// --- scan rates and checks ------------------------------------------------------

// Durations of the channel's ramps from their scan rates, and the reverse.
void ScanRateToDuration_PgfProcs(TreeNode sequence, int32_t channel);
void DurationToScanRate_PgfProcs(TreeNode sequence, int32_t channel);
// After "Use Scan Rates"/"Use Durations" changed (the sequence's flag holds the new state).
void ToggleScanRate_PgfProcs(TreeNode sequence, int32_t channel);
void CheckStimulus_PgfProcs(TreeNode sequence, int32_t channel);
// The heading of the factor row of the segment columns (the scan-rate row is
// shown exactly while scan rates are used).
std::string FactorHeading_PgfProcs(bool useScanRates);
// Raises a sweep interval below the sweep's length (TRUE when raised); the
// alert only with showAlert, so that a value being dragged raises no modal
// window.
bool CheckSweepInterval_PgfProcs(TreeNode sequence, bool showAlert);
// Prepares a sequence for the hardware leak (5 µs sampling, compression
// scaled, clamped to the int32 range). Restore when refused.
PgfResult SetLeakComp_PgfProcs(PgfScope& scope, TreeNode sequence);
// Gives common-timing channels the timing of channel 1 while checking is on.
void CheckTimeSegments_PgfProcs(PgfScope& scope, TreeNode sequence);
// The "Checking" switch.
enum class CheckingShow : uint8_t { Checking, NotChecking, ReadOnly };
CheckingShow UpdateChecks_PgfProcs(PgfScope& scope, TreeNode sequence);
void EnableChecks_PgfProcs(PgfScope& scope, TreeNode sequence, bool& needsRedraw);
