// The I/O channels as the user sees them: the eight DA channels, then the
// sixteen AD channels, each with name, unit, scale, offset and the values the
// amplifier layer and the I/O controls keep. The configuration fills names,
// units, scales and offsets; the amplifier, stimulus, acquisition and I/O
// control code read and update the rest. The record has no operations.
#pragma once

#include <cstdint>

struct DigitizerChannel {
  char name[32];
  char unit[8];
  double scale;     // DA: interface volts = user value x scale
  double offset;    // DA: in DAC units, added after scaling
  double present;   // DA: the value last set, user units
  double lastShown; // what the I/O controls last drew; kForceRedraw_Digitizer forces a redraw
  double holding;   // user units
  uint8_t mode;     // RecordingMode of the holding
};

inline constexpr int32_t kDaChannels_Digitizer = 8;
inline constexpr int32_t kAdChannels_Digitizer = 16;

struct DigitizerChannels {
  DigitizerChannel da[kDaChannels_Digitizer];
  DigitizerChannel ad[kAdChannels_Digitizer];
};

// The bit pattern 0xFFEFFFFFFFFFFFF6: never equal to a shown value.
extern const double kForceRedraw_Digitizer;

extern DigitizerChannels IO_Digitizer;
