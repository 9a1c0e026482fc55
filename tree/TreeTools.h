// Tools over the family of trees of the open data file: clearing the tree
// handle and the checksum step that closes every record codec of the data
// file's trees (written and verified only in audit mode; outside it a record
// that carries a checksum is refused for modification but read normally).
#pragma once

#include "base/BaseTypes.h"
#include "tree/TreeHandle.h"

#include <cstdint>

// Writes the log line, closes open file handles and sets every field to its
// cleared value (data file kind "DAT1", native, view limits 1 and 1).
void ClearTreeHandle_TreeTools(TreeHandle& handle);

// The last step of every record codec. image is the record's file image of
// recordSize bytes with its checksum field at crcOffset; levelCounters name
// the record in messages. Writing: puts the checksum (or 0) in place; reading:
// FALSE refuses the record.
bool ProcessCRC_TreeTools(StrRef treeName, const int32_t* levelCounters, int32_t level, int32_t crcOffset,
                          int32_t recordSize, void* image, bool writing);

// Which stored versions of a tree file load silently, which are asked about as
// older (Yes preselected) and which as unknown (No preselected).
struct VersionRule_TreeTools {
  const char* fileWord;  // "pul", "amp", "mrk"
  int32_t current;
  int32_t alsoSilent;    // a second version accepted without a question; 0 = none
  int32_t olderFrom;     // versions olderFrom..olderTo are "older"; olderFrom > olderTo = none
  int32_t olderTo;
};

// TRUE when the version is accepted, silently or by the user's Yes.
bool AcceptVersion_TreeTools(const VersionRule_TreeTools& rule, int32_t version);

// --- the family of trees of a data file ------------------------------------

// Trees whose records belong to higher subsystems; they register their codec
// at start-up. A tree kind without a registered codec is left out of a new
// data file.
enum class TreeKind_TreeTools : uint8_t { Stimulus = 0, OnlinePlot = 1, Solution = 2 };
struct TreeCodec_TreeTools {
  int32_t levels;
  const int32_t* ramSizes;
  const int32_t* fileSizes;
  FileToRamProc fileToRam;
  RamToFileProc ramToFile;
  RecordInitProc recordInit;
  void (*fillDefaultRoot)(TreeNode root);
};
void RegisterTreeCodec_TreeTools(TreeKind_TreeTools kind, const TreeCodec_TreeTools& codec);
// The codec registered for the kind; nullptr when none is.
const TreeCodec_TreeTools* GetTreeCodec_TreeTools(TreeKind_TreeTools kind);
void ClearTreeCodecs_TreeTools();

// A tree with the records of `codec`, built from the tree under sourceRoot by
// passing every record through the file form: written by the source tree's
// codec and read by the target's. Two codecs of one file layout (the short
// stimulus records of the version-8 conversions and the stimulus subsystem's
// full ones) thus hand trees to each other. nullptr, and nothing left
// allocated, when a record is refused or the heap is exhausted.
Tree Recode_TreeTools(Tree source, TreeNode sourceRoot, const TreeCodec_TreeTools& codec, StrRef heapName,
                      TreeNode& root);

struct PulsedTrace;
struct PulsedSeries;
// One stimulus channel as the source-channel lookup needs it.
struct StimChannelInfo_TreeTools {
  uint8_t adSourceKind;  // 1..4 store an AD trace
  bool store;
  uint8_t leakMode;      // 1 one leak trace, 2 one trace and one per leak
};
// Calls into higher subsystems; every field has a harmless default.
struct NeighbourHooks_TreeTools {
  void (*resetSelection)();
  // Analysis-only mode.
  bool (*addGroupAnalysis)(TreeNode group);
  bool (*addSeriesAnalysis)(TreeNode group, TreeNode series);
  bool (*createAnalysisTree)(TreeHandle& handle);
  // Lock-in and chirp.
  void (*initSeriesLockIn)(PulsedSeries& series);
  bool (*isLockInTrace)(const PulsedTrace& trace);
  bool (*isChirpTrace)(const PulsedTrace& trace);
  // Stimulus records.
  int32_t (*numberOfLeaks)(TreeNode stimulation);
  StimChannelInfo_TreeTools (*channelInfo)(TreeNode channel);
  // Control window.
  bool (*aborted)();
  // Method store of the data file.
  bool (*createMethodStore)(void*& store, StrVar message);
  void (*shutdownMethodStore)(void*& store);
  // Releases the samples held by the traces of a pulsed root.
  void (*deallocateRoot)(TreeNode root);
  // The amplifier keeps its states in the data file's amplifier-state tree;
  // default TRUE.
  bool (*useStateTree)();
};
void InstallNeighbourHooks_TreeTools(const NeighbourHooks_TreeTools& hooks);
const NeighbourHooks_TreeTools& NeighbourHooks_TreeToolsNow();

bool CreateTrees_TreeTools(TreeHandle& handle);
void DeleteTrees_TreeTools(TreeHandle& handle);
void GetRelatives_TreeTools(TreeHandle& handle, TreeNode node);

// --- adding records ----------------------------------------------------------

// A count of 0 or less asks for the next free number.
bool AddGroup_TreeTools(Tree pulsed, TreeNode root, TreeNode& group, int32_t experimentNumber, int32_t groupCount);
bool AddSeries_TreeTools(Tree pulsed, TreeNode group, TreeNode& series, int32_t seriesCount);
bool AddSweep_TreeTools(Tree pulsed, TreeNode series, TreeNode& sweep, int32_t sweepCount);
bool AddTrace_TreeTools(Tree pulsed, TreeNode sweep, TreeNode& trace, int32_t traceCount);
void InitializeSweep_TreeTools(TreeNode sweep, int32_t sweepCount);
void InitializeTrace_TreeTools(TreeNode trace, int32_t traceCount);

// --- marks and children ------------------------------------------------------

// The shape of a visiting procedure: flag non-null marks, null unmarks.
bool SetMark_TreeTools(TreeNode node, void* flag, int32_t level);
void MarkAllChildren_TreeTools(TreeHandle& handle, TreeNode node, bool reset);
void UnmarkAllChildren_TreeTools(TreeHandle& handle, TreeNode node, bool reset);
void SetMarkFromLast_TreeTools(TreeHandle& handle, bool reset, bool mark, bool unmark);
bool TargetHasMarks_TreeTools(TreeHandle& handle);
void ShowChildren_TreeTools(TreeHandle& handle, bool reset);
void HideChildren_TreeTools(TreeHandle& handle, bool reset);
void ToggleShowAllChildren_TreeTools(TreeHandle& handle, bool reset);
bool AllMarkedTargetsAreInTempfile_TreeTools(TreeHandle& handle);
bool AllTargetsAreInTempfile_TreeTools(TreeHandle& handle);

// --- labels and lookups ------------------------------------------------------

void AppendLabel_TreeTools(TreeNode node, StrVar text);
void IconZuzev_TreeTools(TreeNode node, int32_t level, const TreeHandle* handle, StrVar label, StrVar number,
                         bool& highlighted);
int32_t GetSourceChannel_TreeTools(TreeNode stimulation, TreeNode trace);
