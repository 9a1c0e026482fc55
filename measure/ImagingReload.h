// Reloading the ROI values of marked series from the imaging partner, and
// asking it for their histograms: a small state machine the periodic task
// advances, one marked series after another, while the partner works. Each
// series is asked for with one request line; its values come back as
// offline ROI transfers or histogram blocks, and the frames received tell
// when the next marked series is due. Main thread only.
#pragma once

#include "tree/Tree.h"

#include <cstdint>
#include <string>
#include <string_view>

enum class ReloadOperation_Photometry : uint8_t { Roi = 0, Histograms = 1 };
enum class ReloadStatus_Photometry : uint8_t { Done = 0, Start = 1, Wait = 2, Next = 3 };

struct ReloadState_Photometry {
  TreeNode series = nullptr;  // the series being processed; set while an operation runs
  int32_t startLevel = 0;     // 0 root, 1 group, 2 series
  int32_t seriesImages = 0;   // frames of the series being processed
  ReloadOperation_Photometry operation = ReloadOperation_Photometry::Roi;
  ReloadStatus_Photometry status = ReloadStatus_Photometry::Done;
};
extern ReloadState_Photometry Reload_Photometry;

// What the operations need of the program; the defaults do nothing and
// answer that nothing was aborted.
struct ReloadPort_Photometry {
  void (*send)(std::string_view line);  // to the imaging partner, queued
  void (*notebook)(std::string_view line, bool highlighted);
  void (*alert)(std::string_view text);
  bool (*aborted)();  // break or quit in the Control window
  void (*begin)(std::string_view activity);  // the Control window's status, the watch cursor
  void (*end)();  // status popped, display and Replay window drawn anew
  bool (*ask)(std::string_view question);  // Yes or No, Yes the default; without a user No
};
void InstallReloadPort_Photometry(const ReloadPort_Photometry& port);

// The open data file's name without folder and extension, as the partner's
// lines carry it; empty without one.
std::string DataFileStem_Photometry();

bool ReloadRunning_Photometry();
// The source of the histograms asked for, nullptr when none were.
TreeNode HistogramSource_Photometry();

// The request line of a series: "ImagingRecompute " or "ImagingComputeHisto "
// with the stimulation's name, the frames, the group and series counts and
// the data file's name without extension; empty (frames 0) when the series
// has no camera channel.
std::string RequestLine_Photometry(ReloadOperation_Photometry operation, TreeNode series, int32_t& frames);
// Starts on `series`, the selection's series at `level`: a marked series is
// asked for at the next step, an unmarked one passes on to the next marked.
// Without a series nothing starts and FALSE.
bool StartReload_Photometry(ReloadOperation_Photometry operation, TreeNode series, int32_t level);
// One step of the periodic task; ends the operation when nothing is left.
void ProcessReloadOperation_Photometry();

// The guard of the Photometry window's compute buttons: refused, and told,
// while another task runs or a series is acquired, without an open data
// file, while a reload or histogram transfer runs, without marked targets,
// below the series level, and on a read-only data file unless the user goes
// on.
bool AllowNewAction_Photometry();
// "Compute Traces of Marked Targets: All" and "Compute Histograms of Marked
// Targets": the guard, then the operation on the Replay selection's series.
void ReloadMarked_Photometry(ReloadOperation_Photometry operation);
