// Sweep-dependent values of a version-8 stimulation: segment durations and
// amplitudes, holding levels, sample positions, the data delay of the first
// trigger and the number of DA outputs in use. Sweeps count from 1; the
// stimulation and segment nodes belong to a version-8 stimulus tree.
#pragma once

#include "datafile/PulsedV8.h"
#include "datafile/StimV8.h"

#include <cstdint>

// The number of trigger blocks in use, 0 to 3 whatever the record claims.
int32_t TriggersInUse_StimDecodeV8(const StimulationV8& stimulation);

double IncrementedValue_StimDecodeV8(int32_t n, const StimulationV8& stimulation, double value, double increment,
                                     double factor);
double SegmentDuration_StimDecodeV8(int32_t n, TreeNode stimulation, TreeNode segment);
// series may be null (holding 0).
double SegmentVoltage_StimDecodeV8(const PulsedSeriesV8* series, int32_t n, TreeNode stimulation, TreeNode segment);
double SeriesHolding_StimDecodeV8(const PulsedSeriesV8& series);
double SweepHolding_StimDecodeV8(const PulsedSeriesV8* series, int32_t n, TreeNode stimulation);
void GetSegmentIndex_StimDecodeV8(int32_t n, TreeNode stimulation, int32_t count, int32_t& firstPoint,
                                  int32_t& points);
// In sample points.
int32_t DataDelay_StimDecodeV8(int32_t n, TreeNode stimulation);
void SegmentPoints_StimDecodeV8(int32_t n, TreeNode stimulation, int32_t count, int32_t& firstPoint,
                                int32_t& points);
int32_t GetAdcChannels_StimDecodeV8(const StimulationV8& stimulation);
