// What the stored description of a sequence means for one sweep: amplitudes
// and durations of segments, holdings with carry-over, template lengths and
// points, the data delay, page widths and output ranges. Pure functions of
// the records, the sweep number (1-based) and the pool parameters; resolving
// a pool parameter writes its value into the referring field. A null
// sequence or channel gives 0 where there is nothing to decode.
#pragma once

#include "stimulus/Stim.h"
#include "tree/Pulsed.h"

#include <cstdint>

// Round to the nearest integer, halves away from zero.
int64_t Round_StimDecode(double x);

bool SegmentStored_StimDecode(TreeNode segment);
bool SegmentInTemplate_StimDecode(int32_t n, TreeNode stimulation, TreeNode segment);
double VoltageParameter_StimDecode(double& field, int32_t source, int32_t bank);
double DurationParameter_StimDecode(double& field, int32_t source);
double IncrementedValue_StimDecode(int32_t n, TreeNode stimulation, double base, double increment, double factor,
                                   uint8_t mode);
// Whether the channel's build instruction lets sweep n use its full template.
bool SweepActive_StimDecode(TreeNode channel, int32_t n);
// Whether the channel's build instruction lists the sweeps it is active in.
bool HasSweepList_StimDecode(TreeNode channel);
double SegmentVoltage_StimDecode(int32_t n, TreeNode stimulation, TreeNode channel, TreeNode segment, double x);
double SegmentTemplateVoltage_StimDecode(int32_t n, TreeNode stimulation, TreeNode channel, TreeNode segment,
                                         double x, bool carry);
int32_t SegmentBaseSign_StimDecode(int32_t n, TreeNode stimulation, TreeNode segment);
double ChannelHolding_StimDecode(int32_t n, TreeNode stimulation, TreeNode channel, double x);
double SegmentDuration_StimDecode(int32_t n, TreeNode stimulation, TreeNode channel, TreeNode segment);
TreeNode GetChannelTimeSource_StimDecode(TreeNode channel);
// TRUE when the channel's template length changes from sweep to sweep.
bool ChannelVaries_StimDecode(TreeNode stimulation, TreeNode channel);

double ChannelTemplateLength_StimDecode(int32_t n, TreeNode stimulation, TreeNode channel);
double MaxChannelTemplateLength_StimDecode(TreeNode stimulation, TreeNode channel);
double MinChannelTemplateLength_StimDecode(TreeNode stimulation, TreeNode channel);
int64_t MaxChannelTemplatePoints_StimDecode(TreeNode stimulation, TreeNode channel);
int64_t MinChannelTemplatePoints_StimDecode(TreeNode stimulation, TreeNode channel);
int64_t MaxCondPoints_StimDecode(int32_t n, TreeNode stimulation);
double SweepTemplateLength_StimDecode(int32_t n, TreeNode stimulation);
int64_t SweepTemplatePoints_StimDecode(int32_t n, TreeNode stimulation);
double MaxSweepTemplateLength_StimDecode(TreeNode stimulation);
int64_t MaxSweepTemplatePoints_StimDecode(TreeNode stimulation);
double MinSweepTemplateLength_StimDecode(TreeNode stimulation);
int64_t MinSweepTemplatePoints_StimDecode(TreeNode stimulation);
double PGF_CartoonLength_StimDecode(TreeNode stimulation);
int64_t TotalSweepSamples_StimDecode(int32_t n, TreeNode stimulation);
int64_t TotalSeriesSamples_StimDecode(TreeNode stimulation);
double TotalSeriesDuration_StimDecode(TreeNode stimulation);
double MinSweepInterval_StimDecode(TreeNode stimulation);

double DataDelay_StimDecode(int32_t n, TreeNode stimulation, double& conditioning);
int64_t DelaySamples_StimDecode(int32_t n, TreeNode stimulation);
int64_t MaxDelaySamples_StimDecode(TreeNode stimulation);

int64_t ChannelPoints_StimDecode(int32_t n, TreeNode stimulation, TreeNode timing, TreeNode channel);
int64_t MaxChannelPoints_StimDecode(TreeNode stimulation, TreeNode timing, TreeNode channel);
double SweepLength_StimDecode(int32_t n, TreeNode stimulation);
double MaxSweepLength_StimDecode(TreeNode stimulation);
int64_t MaxSweepPoints_StimDecode(TreeNode stimulation);
double ChannelWidth_StimDecode(int32_t n, TreeNode stimulation, TreeNode channel);
double PageWidth_StimDecode(TreeNode stimulation);
double DefPageWidth_StimDecode(TreeNode stimulation);

void GetVoltRange_StimDecode(TreeNode stimulation, TreeNode channel, double x, double& min, double& max);
void GetLeakRange_StimDecode(TreeNode stimulation, TreeNode channel, double& min, double& max);

// Segment k (1-based) of a channel's trace in sweep n: its first stored
// sample and sample count at the sample interval (SegmentSamples) or at a
// point interval (SegmentPoints, which returns the count). count on entry to
// SegmentPoints is the trace's point limit, 0 for none.
void SegmentSamples_StimDecode(int32_t n, TreeNode stimulation, TreeNode channel, int32_t k, int64_t& first,
                               int64_t& count);
int64_t SegmentPoints_StimDecode(int32_t n, TreeNode stimulation, TreeNode channel, double interval, int32_t k,
                                 int64_t& first, int64_t& count);
void SegmentLength_StimDecode(int32_t n, TreeNode stimulation, TreeNode channel, double interval, int32_t k,
                              int64_t& points, double& seconds);
void GetScanrateRange_StimDecode(TreeNode stimulation, TreeNode channel, double x, double& min, double& max);

// The channels a stored trace came from (nullptr for none).
TreeNode GetTraceADSource_StimDecode(const PulsedTrace& trace, TreeNode stimulation);
TreeNode GetTraceDASource_StimDecode(const PulsedTrace& trace, TreeNode stimulation);
TreeNode GetChannelDASource_StimDecode(TreeNode channel, TreeNode stimulation);
// The stimulus amplitude at a point of a stored trace in sweep n; FALSE (and
// NaN, no unit) when the trace has no stimulus channel with an output.
bool IndexToAmplitude_StimDecode(const PulsedTrace& trace, TreeNode stimulation, int32_t n, int64_t index,
                                 double& amplitude, StrVar unit);
// A segment's amplitude (segment counted from 1) in the trace's units, in the
// sweep the given data-tree sweep names, from the holding that sweep recorded
// for the channel's DA; a channel whose output is not analogue, or whose DA
// number is above 15, starts from its own holding. The second form starts
// from a holding the caller knows better (a probe's own). 0 when the trace
// has no stimulus channel or the channel no such segment.
double SegmentAmplitude_StimDecode(TreeNode sweep, const PulsedTrace& trace, TreeNode stimulation, int32_t segment);
double SegmentAmplitude_StimDecode(TreeNode sweep, const PulsedTrace& trace, TreeNode stimulation, int32_t segment,
                                   double holding);
// The holding of the trace's stimulus channel in sweep n, carried over from
// the sweeps before when the channel holds its last segment, in the trace's
// units: what an older file that stored no holdings is given. 0 when the
// trace has no stimulus channel.
double OldTraceHolding_StimDecode(const PulsedTrace& trace, int32_t n, TreeNode stimulation);

double SampleIntervalToBandwidth_StimDecode(double interval, double factor);
double BandwidthToSampleInterval_StimDecode(double bandwidth, double factor);
