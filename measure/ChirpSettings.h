// The spectroscopy settings: the record the chirp modules read, its stored
// 108-byte form, its "Chirp_" configuration keys in their fixed order, and
// the repair of values a computation cannot use.
#pragma once

#include <cstdint>

inline constexpr int32_t kBytes_ChirpSettings = 108;
inline constexpr int32_t kCreateFlags_ChirpSettings = 8;

enum class ChirpInputSource : uint8_t { RawTrace = 0, ChirpAverage = 1 };

struct ChirpSettings {
  char id[16];
  double refResistor;  // ohm, the "Given Resistance"
  double yRangeAdmitY, yRangePhase, yRangeRealY, yRangeImagY, yRangeRealZ, yRangeImagZ, yRangeImpZ;
  double logCompFactor;   // growth of the log-compression groups, above 1
  int32_t correctionMode;  // the correction trace's TraceCount; 0 none
  int32_t parentTrace;     // 0-based parent AD trace offline; -1 all
  uint8_t inputSource;     // ChirpInputSource
  // Create offline the kinds 21, 23, 22, 24, 25, 26, 27 and 28, in this order.
  bool create[kCreateFlags_ChirpSettings];
  bool refCorrection;
  bool refUseResistor;
  bool logCompression;
};

extern ChirpSettings ChirpSettings_Chirp;

// Zeroed, "Chirp_v1" and the defaults.
void Reset_ChirpSettings(ChirpSettings& s);
void InitModules_Chirp();

// The stored form, little-endian, in the field order of the record.
void Encode_ChirpSettings(const ChirpSettings& s, uint8_t (&bytes)[kBytes_ChirpSettings]);
void Decode_ChirpSettings(const uint8_t (&bytes)[kBytes_ChirpSettings], ChirpSettings& s);

// Values that no window lets through and that would mislead or stall the
// computation are put right: a log-compression factor not above 1 (whose
// groups never grow) becomes 2, one above 2 or not a number the default; a
// Y range that is not a positive number its default; a reference resistor
// that is 0 or not a number 10000 ohm; an input source or a parent trace out
// of range the raw trace and all traces; a negative correction trace none.
// The count of values repaired.
int32_t Repair_ChirpSettings(ChirpSettings& s);

// The "Chirp_" keys through the settings layer, the identifier always
// written as "Chirp_v1"; a loaded record is repaired. FALSE on a settings
// file error (the fields read so far keep their new values).
bool ProcessSettings_Chirp(bool toDisk);
