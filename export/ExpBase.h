// The one export state every exporter reads and writes: the error text, the
// output file with its line buffer, the work line, the flags of the running
// export, and what the exporters share: error reports, marks below a node,
// the time base of exported X values. The windows above (Replay selection,
// Control window, analysis) are reached through installed procedures.
#pragma once

#include "base/BaseTypes.h"
#include "base/IOBytes.h"
#include "tree/Pulsed.h"
#include "tree/Tree.h"

#include <cstdint>
#include <string>

// ExportFormat, the byte of "ExportTarget".
enum class ExportFormat : uint8_t { Ascii = 0, Igor = 1, MatLab = 2, Pict = 3, Printer = 4, TarvoV8 = 5 };

// What the export asks of the windows above it. Null fields keep the
// defaults noted: the selection stays, the sweep is replayed by the display
// alone, nothing is shown as running, nothing is stopped, no analysis exists.
struct Hooks_ExpBase {
  void (*moveSelection)(TreeNode node);  // the Replay and Parameters windows follow; default nothing
  void (*moveTreeLevel)();               // one level deeper while walking; default nothing
  void (*moveLeft)();                    // back to the target's level; default nothing
  bool (*displaySweep)(TreeNode group, TreeNode series, TreeNode sweep);  // default Sweep_Display
  void (*startRunning)(StrRef activity);                                  // default nothing
  void (*stopRunning)();                                                  // default nothing
  bool (*aborted)();                                                      // default FALSE
  bool (*selectFile)(StrVar path, StrRef prompt, StrRef extension);       // default the data files' chooser
  void (*updateMenus)();                                                  // default nothing
  // The analysis export: what is due (series nullptr for the whole target;
  // mode 0 sweep, 1 series, 2 target) and writing it. Defaults: nothing due.
  bool (*onlineDue)(TreeNode series, int32_t mode);
  bool (*onlineExport)(TreeNode series, int32_t mode);
  bool (*parametricToExport)();
  // An imaging ROI trace's stimulus is the wavelength of its frame in sweep
  // `sweepCount` (NaN when it has none); FALSE for any other trace. Default
  // FALSE: without imaging every trace has its stimulus amplitude.
  bool (*frameWavelength)(const PulsedTrace& trace, int32_t sweepCount, TreeNode stimulation, double& wavelength);
};
void InstallHooks_ExpBase(const Hooks_ExpBase& hooks);
const Hooks_ExpBase& Hooks_ExpBaseNow();
// The stimulus column's value of sample `index` of a trace of `sweep`: an
// imaging trace's frame wavelength, else the stimulus amplitude of the
// trace's stimulus source; 0 when it has none.
double StimulusValue_ExpBase(const PulsedTrace& trace, TreeNode sweep, int64_t index);

inline constexpr int32_t kErrorLength_ExpBase = 1024;

struct ExportState {
  std::string Error;              // empty exactly when nothing was reported
  char FileName[256] = {};        // the output file, or the pictures' folder
  char FileBody[33] = {};         // name part without folder and extension
  int32_t FileBodyLength = 0;
  ByteFile IOHandle;
  std::string Work;               // the work line; grows with the line it holds
  bool WritingOK = false;
  bool Exporting = false;
  int32_t TargetLevel = 0;
  bool IsProtExport = false;
  bool AutoOverwrite = false;
  bool NewSeries = true;
  int32_t NotebookLines = 0;
  double StartTime = 0;           // first exported sweep, for "ExportTime" 3
  char Username[81] = {};
  bool FullSweep = false;         // whole sweeps page by page instead of the shown window
  std::string Out;                // written lines not yet handed to the file
};
extern ExportState State_ExpBase;

void InitModule_ExpBase();

// Records the text (cut to 1024 characters), adds the file system's words
// for the last file result when asked, writes it to the notebook as an
// alert line and shows an alert when asked and alerts are allowed.
void ErrorMessage_ExpBase(StrRef text, bool withFileError, bool withAlert);

// TRUE when the node or anything below it is marked; FALSE for nullptr.
bool HasMarkedChildren_ExpBase(TreeNode node);

// One format's steps over the levels of a target.
struct TargetSteps_ExpBase {
  bool (*group)(TreeNode group);
  bool (*series)(TreeNode group, TreeNode series);
  bool (*sweep)(TreeNode group, TreeNode series, TreeNode sweep);
  bool (*trace)(TreeNode group, TreeNode series, TreeNode sweep, TreeNode trace);
};
// Walks the current target with a format's steps: every group of the root,
// or the target's group, series (the selection moved to its group first),
// sweep or trace. FALSE when a step fails; a target level outside 0..4 calls
// `illegalLevel` and gives FALSE.
bool WalkTarget_ExpBase(const TargetSteps_ExpBase& steps, void (*illegalLevel)());

// The time base added to exported X values, by "ExportTime".
double TraceTime_ExpBase(TreeNode series, TreeNode sweep, TreeNode trace);
// X of the trace's sample 0 in an export: its X-start when its X axis is
// absolute, else the time base; the time offset added in both cases.
double XBase_ExpBase(TreeNode series, TreeNode sweep, TreeNode trace);

// Lines are handed to the file in pieces of this size: one system call per
// line would make a large export slower than the disk.
inline constexpr std::size_t kOutChunk_ExpBase = std::size_t{1} << 16;

// Output: the exporters' written lines are collected and handed to the file
// in large pieces; a failed write clears WritingOK. The bytes go to a file
// beside the output's name ("<name>.part") that takes the name only when
// every one of them was written: a failed write leaves no half file, and an
// earlier file of that name stays as it was. The mode creates (the file
// starts empty); an opened output sets WritingOK.
bool OpenOutput_ExpBase(FileOpenMode mode);
void FlushOutput_ExpBase();
// With every write done, the file is put on the disk and takes the output's
// name (TRUE); after a failed write, or when that fails, it is removed
// (FALSE). Nothing open answers TRUE.
bool CloseOutput_ExpBase();
// Removes the open output: an export that ends before it has made a file.
void DiscardOutput_ExpBase();
