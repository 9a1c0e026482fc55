// The amplifier command port: every amplifier command is a 16-bit word
// clocked into the amplifier by a strobe bit, played as a short output
// sequence on the interface's digital lines at its shortest sample interval.
// Consecutive commands can be collected into one cache that goes out as a
// single stimulus; the facade flushes that cache before every operation of
// its own, so a command always reaches the amplifier before any acquisition
// or immediate input or output that follows it. Also finds the TLK19 trigger
// interface by a loop-back on the digital lines.
//
// Port word: bit 15 selects the YMP5/YMP16 (and, on the JVT21, the QK520)
// port, 0 the YMP4 port; bit 14 is the strobe (held 1, dropped to 0 for one
// word); bits 13..0 are the command. On the JVT21 the command port shares the
// one digital output word with the user's lines, whose bit 10 is the
// amplifier chip select.
//
// Main thread only; the cache and the digital output word are not locked.
#pragma once

#include <cstdint>

inline constexpr int32_t kCacheSize_VexaBoards = 2048;
inline constexpr int32_t kMaxCachedWords_VexaBoards = 2047;

// Empty cache, no channel, caching and tracing off; the facade's flush and
// clear of pending commands come here.
void InitModule_VexaBoards();

// ---- Sending commands --------------------------------------------------------

// One command to the YMP5/YMP16 port on output `channel`; `maskChipSelect`
// for a YMP5 on a JVT21.
void SendToYmp5Port_VexaBoards(int32_t channel, uint16_t word, bool maskChipSelect);
void SendToQK520Port_VexaBoards(int32_t channel, uint16_t word);
// Played at once, never cached.
void SendToYmp4Port_VexaBoards(int32_t channel, uint16_t word);
// The KYV44 extension board's start-up commands.
void InitKyvExtBoard_VexaBoards(int32_t channel);

// The step both cached ports share: `count` words whose first `front` and
// last `back` words frame the command, cached or played at `interval`.
void CacheSequence_VexaBoards(int32_t channel, const int16_t* words, int32_t count, int32_t front, int32_t back,
                              double interval);

// ---- The cache ----------------------------------------------------------------

void FlushCache_VexaBoards();
// Forgets pending commands without sending them.
void ClearCache_VexaBoards();
// Flushes, then waits `seconds`.
void Wait_VexaBoards(double seconds);
// The cached words, and the word the command port idles at.
void GetCache_VexaBoards(int32_t& count, const int16_t*& address, uint16_t& idleWord);
// Switching caching on or off flushes first; switching tracing on starts
// tracking.
void SetProperties_VexaBoards(bool caching, bool tracing);
void StartTracking_VexaBoards();
// Commands since the last flush, and the most words cached since tracking began.
int32_t CachedCommands_VexaBoards();
int32_t MostWords_VexaBoards();

// ---- TLK19 trigger interface -------------------------------------------------

bool TLK19Present_VexaBoards();
bool TLK19Initialize_VexaBoards();

// ---- Time ------------------------------------------------------------------------

// How the device links wait and read the time. The default is the program's
// real time; tests put the emulated hardware's clock in its place.
struct Clock_VexaBoards {
  void (*wait)(double seconds) = nullptr;
  double (*now)() = nullptr;
};
void InstallClock_VexaBoards(Clock_VexaBoards clock);
double GetTime_VexaBoards();
