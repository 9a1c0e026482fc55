// The program-wide uniform random generator (two selectable kinds: three
// shuffled linear congruential generators, or one shuffled generator) and the
// normal and exponential deviates drawn from it. One shared state: reseeding
// anywhere changes the sequence everywhere. Main thread only.
#pragma once

#include <cstdint>

enum class RandomKind : uint8_t { Ran1 = 0, Ran2 = 1 };

// Life cycle: seeds from the clock (changes every 65536 s) with kind RAN1.
void InitModule_Random();

// A negative seed starts a fresh sequence at the next draw; a seed of 0 or
// more continues from the present state. Any seed is accepted: the generator
// steps are formed in 64 bits. A kind other than 0 or 1 makes every uniform
// draw return -1. Discards a waiting normal deviate.
void Init_Random(int32_t seed, uint8_t kind);

// Uniform in [0, 1); -1 for an invalid kind.
double Random_Random();
// Mean 0, variance 1; the polar method yields pairs, the second one waits.
double Gauss_Random();
// Mean 1; 0 with a notebook warning when the uniform draw is not above 0.
double Exponential_Random();
