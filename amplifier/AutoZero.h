// The pipette offset: the voltage added to the holding output so that no
// current flows while the pipette is in the bath. The YMP5/16 driver finds it
// itself (installed procedures); for the YMP4 family, the YMP400 and
// amplifiers without a driver it is searched here by stepping the holding DA
// and summing the current monitor; the Kelo40 has none. One search runs to
// its end inside the call (at most n + 1 rounds or 5 s). Main thread only.
#pragma once

#include <cstdint>

// The YMP5/16 driver's offset search and its results; defaults do nothing
// and report no offset.
struct DriverHooks_AutoZero {
  void (*computeYmp5n)() = nullptr;    // the "Auto" button's search
  void (*searchYmp5n)() = nullptr;     // the periodic search
  double (*offsetYmp5n)() = nullptr;   // V0 in volts
  int32_t (*offsetDacYmp5n)() = nullptr;
  double (*liquidJunctionYmp5n)() = nullptr;
  void (*setOffsetYmp5n)(double volts) = nullptr;
};
void InstallDriverHooks_AutoZero(const DriverHooks_AutoZero& hooks);

// The liquid-junction potential of amplifiers without a driver (the
// amplifier window's field).
extern double LiquidJunction_AutoZero;

// What the last search of this module found.
enum class SearchResult_AutoZero : uint8_t { Found = 0, Failed = 1, TimedOut = 2, OutOfRounds = 3 };

// The search's step (V) for a current-monitor scale (A/V): 2e7 x scale,
// within 0.0003125 .. 0.0016125.
double Step_AutoZero(double currentScale);
// The largest number of rounds for a DA scale and step.
int32_t Rounds_AutoZero(double daScale, double step);

// The "Auto" zero button: holding := -(liquid junction) (+ when the current
// is inverted), then the search.
void Compute_AutoZero();
// A new search with the present holding (the periodic search).
void Search_AutoZero();
// The offset in DA units from the offset in volts, then rescaling.
void Select_AutoZero();
// Applies the offset after the liquid-junction potential changed.
void Set_AutoZero();
SearchResult_AutoZero LastResult_AutoZero();
