// The current-clamp circuits of an emulated YMP5/YMP16 board: the CC gains,
// the tracking integrator and the first CC amplifier of older boards.
//
// Current clamp is on while register 33 bit 3 is set. Then the current
// monitor takes the stimulus through the CC gain the registers choose: the
// CC range from register 24 bit 0 (clear: the higher range) and the probe's
// gain range (the low one gives gains 2 and 3, the others 0 and 1).
//
// The tracking integrator moves the membrane potential towards the tracking
// holding potential (the DAC of register 14: 0 V at 2047, 0.1 mV a unit less)
// with the time constant its code in register 25 selects (0 off, 14, 12, 8,
// 13 and 9 for the steps of 1, 3, 10, 30 and 100 s). With the loop off the
// potential stays where it was; out of current clamp the voltage clamp holds
// it at 0. The multiplexer's channel 10, the V-monitor, shows it times the
// board's V-monitor gain on top of the stimulus.
//
// With register 24 bit 1 in current clamp the CC path takes the external CC
// stimulus input, the test input's jack (Ymp5ModelEmuExternal.h), in place
// of the stimulus.
//
// Newer boards take current clamp on register 24 bit 3 as well. With it and
// the activation (register 32 bit 3) set while register 33 still holds
// voltage clamp, the board is armed: the stimulus has left the voltage
// clamp's command for the CC path, which carries nothing until the mode
// follows, so the V-monitor shows no stimulus.
//
// The first CC amplifier of older boards, which have no register 24 bit 3,
// is on while register 32 has bits 2 and 3 set (the amplifier and its
// stimulus input) and register 33 bit 3 is clear. It
// drives the open probe input with the stimulus's current: the input's
// potential starts at 0 when the amplifier comes on and moves at a slew per
// volt the stimulus lies below its null (the stimulus that carries no
// current), up to the amplifier's rails; it is back at 0 once the amplifier
// is off. The CC range is register 24 bit 0's (set: range 0, clear: range 1,
// ten times the current per volt). Meanwhile channel 10 shows the potential
// times the V-monitor gain, not the stimulus input.
//
// The potentials are states of time: the model follows it at every command
// word and every reading, each interval with the settings that held during
// it, so a register changed between two readings takes effect when it was
// written.
#pragma once

#include <array>
#include <cstdint>

#include "hardware/Ymp5BoardEmu.h"

struct Ymp5CCTruthEmu {
  std::array<double, 4> gain{};       // current-monitor volts per stimulus volt, per CC gain
  std::array<double, 6> trackTau{};   // s, per tracking step (step 0 is the open loop)
  // The current the CC stimulus path injects at 0 V, in stimulus volts per
  // CC gain, and what one unit of the CC offset DAC (register 15, 2048 its
  // middle) adds to it.
  std::array<double, 4> offset{};
  double offsetPerUnit = 0;
  // The first CC amplifier per CC range: the stimulus volts that carry no
  // current, and the probe input's volts a second per stimulus volt below it.
  std::array<double, 2> oldNull{};
  std::array<double, 2> oldSlew{};
};

// The first CC amplifier's rails, in volts at the probe input: the
// V-monitor shows them inside the converter's range (the interface takes a
// switch word at the strobe's return, so the sample after it still shows the
// voltage clamp, and only a late sample tells the drift's direction).
inline constexpr double kOldCCRail_Ymp5ModelEmu = 0.8;

static_assert(kMaxBoards_Ymp5BoardEmu == 4);

// What the tracking integrator and the first CC amplifier of each board held
// since `lastNs`.
struct Ymp5CCLiveEmu {
  std::array<double, kMaxBoards_Ymp5BoardEmu> potential{};  // V at the membrane
  std::array<int32_t, kMaxBoards_Ymp5BoardEmu> step{};      // tracking step, 0 off
  std::array<double, kMaxBoards_Ymp5BoardEmu> hold{};       // V
  std::array<bool, kMaxBoards_Ymp5BoardEmu> clamp{};        // in current clamp
  std::array<double, kMaxBoards_Ymp5BoardEmu> oldPotential{};  // V at the probe input
  std::array<int32_t, kMaxBoards_Ymp5BoardEmu> oldRange{-1, -1, -1, -1};  // -1 the first CC amplifier off
  std::array<double, kMaxBoards_Ymp5BoardEmu> stimulus{};      // V on the stimulus input
  int64_t lastNs = -1;
};

// The board's CC circuits near their nominal values, from its own seed;
// the offsets from a stream of their own.
void SeedCC_Ymp5ModelEmu(Ymp5CCTruthEmu& truth, uint64_t& state);
void SeedCCOffsets_Ymp5ModelEmu(Ymp5CCTruthEmu& truth, uint64_t& state);
void SeedOldCC_Ymp5ModelEmu(Ymp5CCTruthEmu& truth, uint64_t& state);

// Whether the registers put the board in current clamp.
bool CurrentClamp_Ymp5ModelEmu(const std::array<uint16_t, 48>& mirror);
// The CC gain 0..3 the registers choose.
int32_t CCGainIndex_Ymp5ModelEmu(const std::array<uint16_t, 48>& mirror);
// Whether the CC path takes the external CC stimulus input.
bool CCExternalStimulus_Ymp5ModelEmu(const std::array<uint16_t, 48>& mirror);
// Whether a newer board's CC path is armed while the mode latch holds
// voltage clamp.
bool CCArmed_Ymp5ModelEmu(const std::array<uint16_t, 48>& mirror);
// The CC range 0..1 of the first CC amplifier while it is on, else -1.
int32_t OldCCRange_Ymp5ModelEmu(const std::array<uint16_t, 48>& mirror);
// The tracking step 0..5 register 25 selects (an unknown code is off).
int32_t CCTrackStep_Ymp5ModelEmu(const std::array<uint16_t, 48>& mirror);
// The tracking holding potential in volts.
double CCTrackHold_Ymp5ModelEmu(const std::array<uint16_t, 48>& mirror);
// The current monitor's input per stimulus volt in current clamp.
double CCStimulusGain_Ymp5ModelEmu(const Ymp5CCTruthEmu& truth, const std::array<uint16_t, 48>& mirror);
// The stimulus volts the CC path injects with the stimulus DAC at 0, by the
// CC gain and offset DAC the registers choose; and the offset DAC value
// that nulls it for a CC gain.
double CCOffsetVolts_Ymp5ModelEmu(const Ymp5CCTruthEmu& truth, const std::array<uint16_t, 48>& mirror);
double CCOffsetNull_Ymp5ModelEmu(const Ymp5CCTruthEmu& truth, int32_t ccGain);

struct Ymp5ModelEmu;

// Follows every board's membrane potential up to timeNs with the settings
// it held, then takes the registers' present settings: at every command
// word and before every reading.
void FollowCC_Ymp5ModelEmu(Ymp5ModelEmu& model, const Ymp5BoardEmu& rack, int64_t timeNs);
// A board's stimulus input takes volts at timeNs: what the first CC
// amplifier drives the probe input with from then on.
void StimulusCC_Ymp5ModelEmu(Ymp5ModelEmu& model, const Ymp5BoardEmu& rack, int32_t board, double volts,
                             int64_t timeNs);
// The tracked potential, or the first CC amplifier's, where the selected
// board's multiplexer shows it (channel 10), in volts at the mux output; 0
// on every other channel.
double CCTrackOnMux_Ymp5ModelEmu(Ymp5ModelEmu& model, const Ymp5BoardEmu& rack, int64_t timeNs);
