// Board and probe switching of a YMP5/16 rack (up to 8 boards of up to 16
// probe-selector positions, driven through one set of live amplifier
// values): the saved values of every board and probe, saved when a probe is
// left and restored when it is entered, the last segment's amplitude as the
// new holding of the board that put it out, and the current, voltage and
// averaged membrane-resistance read-outs. Kind 0 only. Main thread only.
#pragma once

#include "amplifier/Amplifier.h"

#include <cstdint>

inline constexpr int32_t kProbeStates_Ymp5n = 128;
// The position value that stands for a board's own current position.
inline constexpr int32_t kOwnPosition_Ymp5n = 173;

struct Y5ProbeState {
  double holding = 0.0;
  double outputHolding = 0.0;
  double cellPotential = 0.0;
  double sealResistance = 0.0;
  double pipetteResistance = 0.0;
  RecordingMode recordingMode = RecordingMode::WholeCell;
  bool valid = false;
};

extern Y5ProbeState Y5States_Ymp5n[kProbeStates_Ymp5n];
// The board whose traces the amplifier fields describe (the active board).
extern int32_t AmplTraceCount_Ymp5n;

void InitState_Ymp5n();
// The entry of a board (0..7) and position (1..16); the position counts only
// with 2 or more "Probes".
int32_t StateIndex_Ymp5n(int32_t board, int32_t position);
void SetY5Board_Ymp5n(int32_t board, int32_t position);
void Resync_Ymp5n(bool full);
// The last segment's amplitude on `dac` becomes the holding of whoever puts it out.
void SetLastSegAmpl_Ymp5n(double amplitude, int32_t dac);

// What the amplifier window shows of the read-outs.
struct Readouts_Ymp5n {
  double current = 0.0;
  double voltage = 0.0;
  double resistance = 0.0;
};
// The current, voltage and membrane resistance of the active position (and,
// for a rack, every other board's resistance into its saved values); the
// shown resistance averages the values computed since the last one shown.
void UpdateIpipVmonAndRmemb_Ymp5n(double& resistance, bool show, bool compute, Readouts_Ymp5n* shown);
