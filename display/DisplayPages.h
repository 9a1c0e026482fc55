// The oscilloscope's X window (the page) and the Y window of every display
// slot: page bounds from the page number and the X-window settings, the last
// page of a sweep, the loaded samples inside the page, centring means, the
// series Y range and the Y window by scaling mode, and the horizontal bands
// of the multi-channel layout.
#pragma once

#include "tree/Tree.h"

#include <cstdint>

struct PulsedTrace;

void PageBounds_Display(TreeNode series, double& start, double& end);
// A computed trace over frequency (X unit "Hz", or "log(Hz)" for a
// logarithmic axis) is no time course: the time page does not apply to it.
bool OverFrequency_Display(const PulsedTrace& trace);
// The X window a trace is drawn in: its whole band for a trace over
// frequency, else the page.
void TraceBounds_Display(TreeNode series, const PulsedTrace& trace, double& start, double& end);
void AbsolutePageNumber_Display();
double GetLastPage_Display(TreeNode series, TreeNode sweep);
void UpdatePageNumber_Display();
// A new series drawn on a later page goes back to page 1; TRUE when it did.
bool CheckCurentPage_78(bool newSeries);
void GetDataRange_Display(TreeNode trace, int32_t& first, int32_t& count);
double CenterOffset_Display(TreeNode trace, double fraction);
double GetXcoordCorrection_Display(TreeNode trace);
void MinMax_Display(double x, double& min, double& max);
void FindSeriesYrange_Display(TreeNode series, TreeNode trace);
bool NewSeriesYrange_Display(TreeNode trace);
void SetYScaling_Display(TreeNode series, TreeNode trace, bool recompute, bool keep);
// The band of trace count c inside slot c's Y window ("MultiChannels" bands).
void BandOf_Display(int32_t count, double& bottom, double& top);
