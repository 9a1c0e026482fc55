// The protocol pool and the structural editing of its events: the pool file
// loaded, stored and merged, protocols made, copied, moved, renamed, deleted
// and found, the six-slot selector the Protocol Editor and the Control window
// show, listings; the events' defaults, where a new event goes and at which
// level, the nesting rules, blocks moved, duplicated, deleted and skipped as
// units, the level searches the interpreter shares, and the stored keys.
#pragma once

#include "base/BaseTypes.h"
#include "dialog/DialogTypes.h"
#include "protocol/ProtPayload.h"
#include "protocol/ProtTree.h"

#include <cstdint>
#include <string>
#include <vector>

// FALSE for a kind above 49, whose payload stays untouched.
bool FillDefaultEvent_ProtProcs(ProtocolEventRecord& event, int32_t kind, int16_t level);

// --- what the pool asks of the windows above it ---
struct Hooks_ProtProcs {
  // The pool's buttons, the Control window's pool, the Protocols menu and
  // the editor's lists after a change of the pool; default: nothing.
  void (*updateGUI)(bool redraw);
  // A text the user may edit; FALSE when cancelled. Default: cancelled.
  bool (*editString)(StrRef prompt, StrVar text);
  // A choice of two buttons; the button chosen (1 or 2). Default: the default.
  int32_t (*choice)(StrRef message, StrRef first, StrRef second, int32_t defaultButton);
  // A number the user enters; default: the value proposed.
  int32_t (*number)(StrRef prompt, int32_t value);
  // A file dialog on `name` (".pro" files); FALSE when cancelled. Default:
  // cancelled.
  bool (*selectFile)(bool save, StrRef prompt, StrVar name);
};
// nullptr fields restore the defaults.
void InstallHooks_ProtProcs(const Hooks_ProtProcs& hooks);
// The hooks' questions: the name of a new protocol, a number.
bool EditName_ProtProcs(StrVar name);
// A text under `prompt`; FALSE when cancelled.
bool EditString_ProtProcs(StrRef prompt, StrVar text);
int32_t AskNumber_ProtProcs(StrRef prompt, int32_t value);

// --- the pool ---
void InitEvents_ProtProcs();
// Releases the pool (program end).
void Shutdown_ProtProcs();
bool AllocateProtocol_ProtProcs();
int32_t ProtocolCount_ProtProcs();
// The protocol at the 1-based pool position; nullptr when none.
TreeNode ProtocolAt_ProtProcs(int32_t position);
// Its 1-based pool position; 0 for none.
int32_t PositionOf_ProtProcs(TreeNode protocol);
// The file read when the program starts with a never-stored configuration:
// "Setup_Protocols/Setup_<amplifier>.pro" in "CommonPath".
std::string DefaultFile_ProtProcs();
// Replaces the pool by the protocol file. The pool is swapped only for one
// that read; edits not yet stored are given up only when the user agrees.
bool Load_ProtProcs(bool ask, bool allowDefault);
void DoLoad_ProtProcs();
bool Save_ProtProcs();
// Writes the pool to "ProtocolFile" without asking (the Protocols menu's
// store at the end of a run); FALSE after the reason was written.
bool Store_ProtProcs();
void DoMerge_ProtProcs();
// Merges the named file's protocols into the pool (the merge without its
// file dialog); the number of protocols merged.
int32_t MergeFile_ProtProcs(StrRef fileName);
void SwitchProtocol_ProtProcs(TreeNode protocol);
// Mode 0 left, 1 right, 2 beginning, 3 end, 4 new, 5 slot and offset, 6 no
// movement.
void ScrollProtocol_ProtProcs(int32_t mode, int32_t index, int32_t offset);
void SetProtocolByIndex_ProtProcs(int32_t index, int32_t offset);
void SetProtIndex_ProtProcs(int32_t position);
void ActivateProtocol_ProtProcs(TreeNode protocol);
bool CreateNew_ProtProcs(StrRef name);
bool NameIsUnique_ProtProcs(StrRef name, TreeNode ignore);
// "Prot-" and the lowest number from `first` on that no protocol bears.
std::string UniqueProposal_ProtProcs(int32_t first);
// Report mode 0 silent, 1 notebook alert line, 2 OK alert.
bool FindProtocolByName_ProtProcs(StrRef name, TreeNode& protocol, int32_t report);
bool TestProtocol_ProtProcs(StrRef name, bool start);
void SetProtocolPool_ProtProcs(bool redraw);
// One event as a line: mode 0 the editor's list form with its number, mode 1
// the file form, which the listing and the clipboard use and Paste reads.
void EventToString_ProtProcs(int32_t index, int32_t mode, std::string& text);
void DoListEvents_ProtProcs();
// The current protocol's event lines on the clipboard.
void ToClipboard_ProtProcs();
void DoNew_ProtProcs();
void DoCopy_ProtProcs();
void DoMove_ProtProcs();
void DoDelete_ProtProcs();
void DeleteProt_ProtProcs();
// The name field: `name` is the text the user typed.
void DoName_ProtProcs(StrVar name);
void DoBeginProtScroll_ProtProcs();
void DoLeftProtScroll_ProtProcs();
void DoRightProtScroll_ProtProcs();
void DoEndProtScroll_ProtProcs();
// Pool button of slot 1..6.
void DoSetProtocolPool_ProtProcs(int32_t slot);

// --- the event list ---
void GetMaxEvents_ProtProcs();
void DoScroll_ProtProcs(int32_t index);
// The event at the 0-based index of the current protocol; nullptr for none.
ProtocolEventRecord* EventAt_ProtProcs(int32_t index);
bool AllocateSingleEvent_ProtProcs(int32_t kind, int32_t index, int32_t& count);
bool AllocateEvent_ProtProcs(int32_t kind, int32_t index, int32_t& count);
bool InsertItem_ProtProcs(int32_t kind, bool after, int32_t& index, bool& wasEmpty);
bool InsertionAllowed_ProtProcs(int32_t kind, bool after);
// The editor's Append and Insert lists with the chosen kind.
void DoAppend_ProtProcs(int32_t kind);
void DoInsertBefore_ProtProcs(int32_t kind);
void DoDuplEvent_ProtProcs();
void DoMoveEvent_ProtProcs();
void DoDeleteEvent_ProtProcs();
void DeallocateEvent_118(int32_t index, int32_t& count);
// After the skip switch changed the current event's `skipped`.
void DoSkip_ProtProcs();

// --- level searches (shared with the interpreter) ---
bool IsLowerLevel_ProtProcs(const ProtocolEventRecord& e, int32_t level);
bool IsLowerOrEqualLevel_ProtProcs(const ProtocolEventRecord& e, int32_t level);
bool IsEqualLevel_ProtProcs(const ProtocolEventRecord& e, int32_t level);
bool IsNotEqualLevel_ProtProcs(const ProtocolEventRecord& e, int32_t level);
ProtocolEventRecord* FindPreviousEvent_ProtProcs(TreeNode protocol, int32_t& index, int32_t level, int32_t kind,
                                                 bool includeSkipped, bool anyLevel, bool acrossBlocks,
                                                 bool& sweepPassed);
ProtocolEventRecord* FindNextEvent_ProtProcs(TreeNode protocol, int32_t& index, int32_t level, int32_t kind,
                                             bool includeSkipped, bool anyLevel);

// --- keys ---
bool ValidateKey_ProtProcs(const StoredKey& key);
void InvalidateKey_ProtProcs(StoredKey& key);
void InvalidateLast_ProtProcs();
// Takes a key press (event code and character) into the last key when its
// code is that of a wait key.
void RecordLast_ProtProcs(uint8_t code, uint8_t character);
bool IsLast_ProtProcs(const StoredKey& key, bool any, bool describe);
// The last key, for the condition status line ("none" when invalid).
std::string LastKeyName_ProtProcs();
StoredKey LastKey_ProtProcs();

// --- the Protocol Editor's item procedures on the current event ---
// Each works on Event_ProtBase and does nothing for another kind; the
// editor window binds them to its items.

// The editor's event list as the mouse selection reads it: the size of the
// list's font, its first text row and the mouse's vertical position, both
// in the list's coordinates.
struct EventListPlace_ProtProcs {
  double fontSize = 0.0;
  int32_t firstTextRow = 0;
  double mouseV = 0.0;
};

// What the item procedures ask of the Protocol Editor and the windows beside
// it. The defaults redraw nothing, cancel every editor, show no window and
// know of no event list.
struct Hooks_ProtItems {
  // The event list's line and the pane of the current event drawn anew.
  void (*rebuild)();
  // Opens the "Equation Editor" on `text` under `title`; it rebuilds the
  // pane (Rebuild_ProtProcs) when it closes. FALSE when it cannot open.
  bool (*editEquation)(StrRef title, StrVar text);
  // The Zided Generator and the "Analysis" window brought to the front.
  void (*showGenerator)();
  void (*showAnalysis)();
  // The editor's blocking label drawn anew (BlockingLabel_ProtProcs).
  void (*redrawBlocking)();
  // The Up (step +1) or Down (step -1) button drawn inverted while it steps
  // and normal again when the stepping ends.
  void (*stepButton)(int32_t step, bool inverted);
  // The event list's place and the mouse in it; FALSE while no list shows.
  bool (*readEventList)(EventListPlace_ProtProcs& place);
};
// nullptr fields restore the defaults.
void InstallHooks_ProtItems(const Hooks_ProtItems& hooks);
// The editor's rebuild through the installed procedure.
void Rebuild_ProtProcs();
void StepButton_ProtProcs(int32_t step, bool inverted);
bool ReadEventList_ProtProcs(EventListPlace_ProtProcs& place);
// The Zided Generator opened on the stimulus pool.
void SwitchToPGF_ProtProcs();

// The editor's Up and Down buttons: one event on at once, then one more each
// "ScrollRate" seconds for as long as the mouse button stays down. Page up
// and down move by the visible rows less one; Home and End to the first and
// the last event.
void DoUp_ProtProcs();
void DoDown_ProtProcs();
void DoUpPage_ProtProcs();
void DoDownPage_ProtProcs();
void DoHome_ProtProcs();
void DoEnd_ProtProcs();
// Pixel rows of a row of the event list; answers the top.
int32_t GetRectCoords_ProtProcs(const EventListPlace_ProtProcs& place, int32_t row, int32_t& top, int32_t& bottom);
// A click in the event list makes the event of the row under the mouse
// current: above the first row the first shown event, below the rows the
// last event.
void MouseInEventList_ProtProcs();
// The protocol-number field: the position entered once the choice is final,
// and the field set to the current position (FALSE while the mouse still
// tracks it or when it shows that number already).
void DoSetProtIndex_ProtProcs(int32_t position);
bool UpdateProtIndex_ProtProcs(int32_t& field);
// The editor's activation: the Edit menu's Copy puts the current protocol's
// lines on the clipboard, Paste reads protocol lines from it.
void Activate_ProtProcs();
// The channel list of an IF or ELSIF pane with the AD inputs named for the
// present amplifier's monitors ("I-mon", "V-mon" or "E-mon").
void UpdateAdcMenu_ProtProcs(DialogPtr dialog, int32_t item);

// TRUE when the protocol holds no blocking event (none without a protocol):
// such a protocol may run beside an acquisition.
bool IsNonblockingProtocol_ProtProcs(TreeNode protocol);
// The editor's label of the current protocol's kind, "\"Non-blocking\"
// Protocol" or "\"Blocking\" Protocol", which its label item shows.
extern char BlockingLabel_ProtProcs[32];
// Rewrites the label and redraws it when it names the other kind.
void UpdateBlocking_ProtProcs();

// Parses `SeqBreakKeyNames` (key names separated by commas) into the eight
// stored keys and writes the names of the keys found back into the text.
void BreakKeyNameToKeys_ProtProcs(SequencePayload& payload);

// Value: the edit button (the equation, or the input operand's title), the
// operand text edited, the copy operation chosen and the copy target edited.
void DoEdit_ProtProcs();
void SetValText1_ProtProcs();
void SetValOp2_ProtProcs();
void SetValText2_ProtProcs();
// SetDAC: the edit button.
void SetDacDoEdit_ProtProcs();
// Command: the text edited; a text that names no item is set back to
// `previous`.
void SetMacroText_ProtProcs(StrRef previous);
// SetPgf: the operation chosen.
void SetPgfOp_ProtProcs();
// Analysis: the edit button makes the named method the active one; the
// method choice made. SetOnline answers whether the method-name items show.
void DoEditOnline_ProtProcs();
bool SetOnline_ProtProcs();
// File: the switches by name; close is independent of the others.
void DoNewGroup_ProtProcs();
void DoNewExperiment_ProtProcs();
void DoFileUpdate_ProtProcs();
void DoFileStatus_ProtProcs();
void DoCloseFile_ProtProcs();
// SetAllDig: the word and the bit field show the same word; each takes the
// value the user gave the other.
void SetDigWord_ProtProcs(uint16_t word);
void SetDigBits_ProtProcs(uint16_t bits);
// TraceBuffer: the edit button opens the Equation Editor on the equation.
void DoEditEquation_ProtProcs();
// SetOneDig: the bit list, "Dig-0" up to the highest free digital output
// bit of the run state, then empty entries up to 16 in all.
std::vector<std::string> CheckMaxDigBits_ProtProcs();
// Wait: whether the key field shows (not while "any key" is on).
bool SetAnyKey_ProtProcs();
// DigFilter with more settings than 16: the `FilterValue`/`FilterSet` entry
// the value field and switch are bound to for the entry list's index; -1
// while the configuration holds 16 settings or fewer. With `redraw` the
// pane shows the entry's value and switch.
int32_t SetDigFilter_ProtProcs(int32_t listIndex, int32_t settings, bool redraw);
// Thales_EIS: the run-or-send and the scan-direction choices.
void DoSetEventMode_ProtProcs(int32_t entry);
void DoSetThScanDir_ProtProcs(int32_t entry);
// IF and ELSIF: the sources and channels chosen. The channel list of an
// operand: its texts (two blanks past the highest channel of the source).
inline constexpr int32_t IfChannels_ProtProcs = 32;
struct IfChannelList_ProtProcs {
  int32_t highest = -1;  // the source's highest channel index
  // FALSE: the source keeps the list's texts (entries up to `highest` are
  // empty here), TRUE: `texts` names them.
  bool renamed = false;
  std::vector<std::string> texts;  // IfChannels_ProtProcs entries
};
// The list of the left operand also limits the operator to the source.
IfChannelList_ProtProcs CheckIfLSource_ProtProcs();
IfChannelList_ProtProcs CheckIfRSource_ProtProcs();
void DoIfLSource_ProtProcs(uint8_t source);
// The right source list shows sources 17 and 18 at entries 6 and 7.
void DoIfRSource_ProtProcs(int32_t entry);
int32_t UpdateIfRSource_ProtProcs();
void DoIfLChannel_ProtProcs();
void DoIfRChannel_ProtProcs();
// Series and Sweep: the edit button selects the sequence and opens the
// Zided Generator; the break-key names edited.
void DoEditPgf_ProtProcs();
void DoPGFBreakKey_ProtProcs();
// Chain: the edit button makes the chained protocol current.
void DoEditProt_ProtProcs();
// The "switch to" list: the window of entry `entry` of the switch list.
void SwitchToWindow_ProtProcs(int32_t entry);
// SetDAC / Value operation chosen: the input operation shows "-- title --"
// in the operand text, leaving it empties the text.
void SetDacOp_ProtProcs(uint8_t previousMode);
void SetValOp1_ProtProcs(uint8_t previousMode);
// File switches: new group, new experiment, update and status exclude each
// other (`which` 0 to 3 is the one switched); close stays as it is.
void SetFileSwitch_ProtProcs(int32_t which);
// SetOneDig: the bit is lowered to the highest free digital output.
void CheckDigNumber_ProtProcs(int32_t highestFreeBit);
// Chain: the name typed (`previous` is the field's last value, taken back
// when the name is the protocol's own) and the protocol chosen from the list.
void FindProtocol_ProtProcs(StrRef previous);
void DoProtList_ProtProcs(int32_t entry);
// Series and Sweep: the sequence chosen from the stimulus pool's list.
void DoPgfList_ProtProcs(int32_t entry);
// Run to the end from the current event, and the current event alone.
void DoToEnd_ProtProcs();
void DoStep_ProtProcs();
