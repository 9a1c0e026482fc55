// The stimulus pool of the lock-in runs, written by the stimulus modules into
// a ".pgf" file: the sequence "Lock" of one sweep whose first channel plays a
// lock-in sine on its level between two stretches at 0 V and records it, with
// one computed lock-in channel a kind, one value a cycle; optionally the
// sequence "Chirp", whose first channel plays spectroscopy chirps on the
// same level and records them, with its admittance and phase spectra.
#pragma once

#include "app/tests/RoadPool.h"
#include "measure/LockInKinds.h"
#include "stimulus/PgfPool.h"
#include "stimulus/Stim.h"
#include "stimulus/StimFile.h"
#include "tree/Pulsed.h"

#include <cstdint>
#include <filesystem>
#include <initializer_list>

inline constexpr double Interval_LockInPool = 1e-5;   // sample interval
inline constexpr double Cycle_LockInPool = 1e-3;      // sine period
inline constexpr int32_t PerCycle_LockInPool = 100;   // samples a cycle
inline constexpr double Level_LockInPool = -0.04;     // the sine segment's voltage
inline constexpr double Amplitude_LockInPool = 0.01;  // the sine's amplitude
inline constexpr int32_t ChirpPoints_LockInPool = 1024;  // samples a chirp
inline constexpr int32_t ChirpPerCycle_LockInPool = 8;   // at the chirp's top
// The first skipped; so many that the sweep lasts over a second and is
// recorded chunk by chunk.
inline constexpr int32_t Chirps_LockInPool = 99;

// The sequence "Chirp" of one sweep on `dac`, recorded on `adc`: 2 ms on the
// level, then the chirps; the computed channels of the admittance and the
// phase, one value a frequency bin.
inline bool AddChirp_LockInPool(int16_t dac, int16_t adc) {
  TreeNode seq = GenDefStimulus_PgfPool(PgfPoolTree_PgfBase, PgfPoolRoot_PgfBase, "Chirp");
  if (seq == nullptr) return false;
  StimulationRecord& s = *AsStimulation_Stim(seq);
  s.numberSweeps = 1;
  s.numberLeaks = 0;
  s.sampleInterval = Interval_LockInPool;
  StimChannelRecord& c = *AsChannel_Stim(Child_Stim(seq, 1));
  c.dacChannel = dac;
  c.adcChannel = adc;
  c.leakOn = false;
  c.storeTrace = true;
  c.stimFlags |= Spectroscopy_StimFlags;
  c.chirpMode = 2;
  c.chirpAmplitude = Amplitude_LockInPool;
  c.chirpParam2 = 1.0 / (ChirpPoints_LockInPool * Interval_LockInPool);
  c.chirpParam3 = 1.0 / (ChirpPerCycle_LockInPool * Interval_LockInPool);
  c.chirpParam4 = ChirpPerCycle_LockInPool;
  c.chirpCount1 = 2;
  for (int32_t k = 1; k <= 1 + Chirps_LockInPool; ++k) {
    TreeNode segment = Child_Stim(Child_Stim(seq, 1), k);
    if (segment == nullptr) segment = Create_Tree(PgfPoolTree_PgfBase, Child_Stim(seq, 1));
    StimSegmentRecord& g = *AsSegment_Stim(segment);
    FillDefaultStimSegment_PgfPool(&s, &g);
    g.duration = k == 1 ? 0.002 : ChirpPoints_LockInPool * Interval_LockInPool;
    g.voltage = Level_LockInPool;
    g.voltageIncrement = 0.0;
    g.durationIncrement = 0.0;
    g.segClass = static_cast<uint8_t>(k == 1 ? SegmentClass::Constant : SegmentClass::Chirp);
  }
  for (const int16_t kind : {int16_t{23}, int16_t{22}}) {
    TreeNode node = Create_Tree(PgfPoolTree_PgfBase, seq);
    StimChannelRecord& m = *AsChannel_Stim(node);
    FillDefaultChannel_PgfPool(&m);
    m.stimOutputKind = static_cast<uint8_t>(StimOutputKind::None);
    m.adcInputKind = static_cast<uint8_t>(AdcInputKind::Computed);
    m.adcChannel = kind;
    m.linkedChannel = 1;
    m.leakOn = false;
    m.storeTrace = true;
    m.compression = ChirpPerCycle_LockInPool;
    m.compressionFlags |= Real4_CompressionFlags;
    Segments_RoadPool(seq, node);
  }
  return true;
}

// One sweep on `dac`, recorded on `adc`: 5 ms at 0 V, `sineCycles` cycles of
// the sine on its level, 5 ms at 0 V, and with `chirp` the sequence "Chirp"
// before it; FALSE when the pool could not be made or stored as `file`.
inline bool Write_LockInPool(const std::filesystem::path& file, int16_t dac, int16_t adc, int32_t sineCycles,
                             std::initializer_list<LockInTraceKind> kinds, bool chirp = false) {
  InitModule_StimFile();
  if (!GenDefPool_PgfPool()) return false;
  if (chirp && !AddChirp_LockInPool(dac, adc)) return false;
  TreeNode seq = GenDefStimulus_PgfPool(PgfPoolTree_PgfBase, PgfPoolRoot_PgfBase, "Lock");
  if (seq == nullptr) return false;
  StimulationRecord& s = *AsStimulation_Stim(seq);
  s.numberSweeps = 1;
  s.numberLeaks = 0;
  s.sampleInterval = Interval_LockInPool;
  StimChannelRecord& c = *AsChannel_Stim(Child_Stim(seq, 1));
  c.dacChannel = dac;
  c.adcChannel = adc;
  c.leakOn = false;
  c.storeTrace = true;
  c.stimFlags |= LockIn_StimFlags;
  c.sineMode = 2;
  c.sineCycle = Cycle_LockInPool;
  c.sineAmplitude = Amplitude_LockInPool;
  c.lockInCount1 = 0;
  c.lockInCount2 = 1;
  const double durations[3] = {0.005, sineCycles * Cycle_LockInPool, 0.005};
  for (int32_t k = 1; k <= 3; ++k) {
    StimSegmentRecord& g = *AsSegment_Stim(Child_Stim(Child_Stim(seq, 1), k));
    g.duration = durations[k - 1];
    g.voltage = k == 2 ? Level_LockInPool : 0.0;
    g.voltageIncrement = 0.0;
    g.durationIncrement = 0.0;
    g.segClass = static_cast<uint8_t>(k == 2 ? SegmentClass::Sine : SegmentClass::Constant);
  }
  for (const LockInTraceKind kind : kinds) {
    TreeNode node = Create_Tree(PgfPoolTree_PgfBase, seq);
    StimChannelRecord& m = *AsChannel_Stim(node);
    FillDefaultChannel_PgfPool(&m);
    m.stimOutputKind = static_cast<uint8_t>(StimOutputKind::None);
    m.adcInputKind = static_cast<uint8_t>(AdcInputKind::Computed);
    m.adcChannel = static_cast<int16_t>(kind);
    m.linkedChannel = 1;
    m.leakOn = false;
    m.storeTrace = true;
    m.compression = PerCycle_LockInPool;
    m.compressionFlags |= Real4_CompressionFlags;
    Segments_RoadPool(seq, node);
  }
  return Save_RoadPool(file);
}
