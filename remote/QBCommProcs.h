// The remote commands that run the experiment: sequences of the stimulus
// pool listed, selected, started and deleted, protocols listed and started,
// the pool stored, the test-zuzev mode, the hardware access, the version,
// and the user interface locked while the partner is in control.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "editor/ANSIBase.h"
#include "tree/Tree.h"

void InitModule_QBCommProcs();

// The first sequence of the pool with exactly this name; nullptr when none.
TreeNode FindSequence_QBCommProcs(std::string_view name);

// The folders remote commands may write into: the common path and the
// folders of the data file, the stimulus pool, the analysis methods and the
// protocols as configured when the link was switched on. A partner cannot
// make the program write anywhere else. A path is allowed when the item it
// names, every link in it resolved, lies in one of them; a link that leads
// nowhere is not.
void RememberFolders_QBCommProcs();
bool PathAllowed_QBCommProcs(std::string_view path);
// The folders, for the file funnel's confinement while a partner's command
// touches files.
const std::vector<std::string>& PartnerFolders_QBCommProcs();

// TRUE while "DisableUserActions" holds the user interface locked.
bool UserActionsDisabled_QBCommProcs();
// Gives the user interface back (the link ended, the partner went away, the
// person pressed the unlock key).
void UnlockUserActions_QBCommProcs();
// The key that takes the program back from a partner's lock at any time: no
// window uses it and it is not typed by chance. The notebook names it when
// the lock is set.
inline constexpr const char* kUnlockKey_QBCommProcs = "Control-Shift-U";
bool IsUnlockKey_QBCommProcs(EventCode code, uint8_t character, ModifierSet modifiers);

void ExecuteSequence_QBCommProcs();
void SelectSequence_QBCommProcs();
void DeleteSequence_QBCommProcs();
void ExecuteProtocol_QBCommProcs();
void ListSequences_QBCommProcs();
void ListProtocols_QBCommProcs();
void SavePgfPool_QBCommProcs();
void HardwareAccess_QBCommProcs();
void SetZuzevMode_QBCommProcs();
void GetVersion_QBCommProcs();
// "GetYmpParams-" with the board number right after the dash: the board's
// YMP5/16 settings by key, answered by the amplifier core.
void GetYmpParams_QBCommProcs();
void DisableUserActions_QBCommProcs();
void EnableUserActions_QBCommProcs();

// The open data file's tree as the partner walks it: a target is written as
// group, series, sweep and trace index (1-based; 0 for a missing relative)
// and the level, 0 root to 4 trace.
void AppendCurrentTarget_QBCommProcs(std::string& text);
// Tells the partners "TargetSelected  " and the current target: a replay
// starts whose sequence asks for it.
void NotifyExternal_QBCommProcs();
void GetTarget_QBCommProcs();
void GetChildren_QBCommProcs();
void GetLabel_QBCommProcs();
void SetLabel_QBCommProcs();
void GetComment_QBCommProcs();
void SetComment_QBCommProcs();
void SetTarget_QBCommProcs();

// Records of the stimulus pool as blocks: the file form in binhex text. A
// partner's block becomes a record only when every field is sound; FALSE
// for a block of the wrong length, one the file form refuses, or one with a
// field out of its range.
bool RecordFromBlock_QBCommProcs(std::string block, int32_t level, bool littleEndian, std::vector<uint8_t>& record);
void GetSeqBlock_QBCommProcs();
void SetSeqBlock_QBCommProcs();
// "NewSequence ": a copy of a pool sequence under a new name with new timing
// and the first channel's segment values; a copy that fails anywhere is
// removed again.
void NewSequence_QBCommProcs();
// "CheckSequence ": the stimulus check with its corrections on a pool
// sequence: "Passed", "Modified" or "error: " and the check's message.
void CheckSequence_QBCommProcs();

// The imaging partner's commands: the link's version both ways, a
// sequence's imaging parameters read and written, region and histogram
// values, the region range, camera overlap readout and binning modes. Every
// argument is read and checked here and handed to photometry through the
// installed procedures; until photometry installs them the link reports
// version 1.9, sequences show no imaging (zero values, readout 0.1 s), the
// region and histogram transfers answer "failed (not active)", writing
// parameters and region counts answers "failed", and the camera settings do
// nothing.
struct ImagingRoi_QBCommProcs {
  int32_t group = 0, series = 0;
  bool offline = false;
  int32_t regions = 0, offset = 0, count = 0;
};
struct ImagingHisto_QBCommProcs {
  int32_t numbers[8] = {};
  double value = 0.0;
};
struct ImagingParams_QBCommProcs {
  double wavelength[3] = {}, startWait = 0.0, exposure[3] = {}, readout = 0.0, cycle = 0.0;
  bool adapt = false;
  int32_t cycles = 0, binning = 0, rows = 0, regions = 0;
};
struct ImagingHooks_QBCommProcs {
  // FALSE with the reason when refused.
  bool (*setSeriesRoi)(const ImagingRoi_QBCommProcs& roi, const std::vector<float>& values, std::string& reason);
  bool (*setHisto)(const ImagingHisto_QBCommProcs& histo, const std::vector<int32_t>& values, std::string& reason);
  void (*getVersion)(int32_t& major, int32_t& minor);
  // The imaging partner's version; one too old shuts the imaging link down.
  void (*checkVersion)(int32_t major, int32_t minor);
  bool (*getParams)(TreeNode sequence, ImagingParams_QBCommProcs& params);
  // Written without alerts; TRUE when the sequence took them.
  bool (*setParams)(TreeNode sequence, const ImagingParams_QBCommProcs& params, bool wavelengthsChanged);
  bool (*expandImaging)(TreeNode sequence);
  bool (*removeImaging)(TreeNode sequence);
  bool (*setSeqRoi)(TreeNode sequence, int32_t regions);
  void (*setRoiRange)(double range);
  void (*enableOverlapReadout)(bool on);
  void (*setBinningLabel)(int32_t mode, const std::string& label);
  void (*updateBinningModes)(int32_t count);
};
void InstallImagingHooks_QBCommProcs(const ImagingHooks_QBCommProcs& hooks);
void ImagingSetSeriesROI_QBCommProcs();
void ImagingSetHisto_QBCommProcs();
void ImagingGetVersion_QBCommProcs();
void ReplyImagingGetVersion_QBCommProcs();
void ImagingGetParams_QBCommProcs();
// "ImagingPrimeSeq ": a sequence name, then key and value pairs ("WL1=" ...
// "ROI=", "RANGE=", letter case ignored); all exposure times zero removes
// the sequence's imaging channels.
void ImagingPrimeSeq_QBCommProcs();
void ImagingSetSeqROI_QBCommProcs();
void ImagingSetOverlapReadout_QBCommProcs();
void ImagingUpdateBinningModes_QBCommProcs();
void ImagingSetRange_QBCommProcs();

// Markers of the open data file: "GetMarker " n (0: their count),
// "SetMarkerGeneral " time word, number and text, and the notebook listings
// "ListMarkers" and "ListEvents" (no reply).
void GetMarker_QBCommProcs();
void SetMarkerGeneral_QBCommProcs();
// "SetMarkerSolutionIndex " and "SetMarkerSolutionValue ": the solution
// index, or the value and name, of a probe (0: all) or, without a probe
// selector, of one of the I/O Control window's eight traces, with a marker
// of the change. A refused marker leaves every solution as it was.
void SetMarkerSolutionIndex_QBCommProcs();
void SetMarkerSolutionValue_QBCommProcs();
// The I/O Control window shows the solutions anew; default nothing.
struct MarkerHooks_QBCommProcs {
  void (*solutionsShown)();
};
void InstallMarkerHooks_QBCommProcs(const MarkerHooks_QBCommProcs& hooks);
void ListMarkers_QBCommProcs();
void ListEvents_QBCommProcs();
void SkipBlanksBefore_QBCommProcs();
