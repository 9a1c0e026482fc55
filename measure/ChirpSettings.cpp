/*
 * Holds the spectroscopy settings record, resets it to defaults, packs it into a fixed byte array
 * and back, and reads or writes it as named text-file entries. Fields lists the record's fields
 * once in their stored order, and both Encode and Decode walk that list. The id comes first; then
 * each double takes 8 bytes, each int32 4 and anything else 1, least significant byte first.
 * Repair_ChirpSettings puts defaults in place of unusable values and runs after every text-file
 * read.
 */
#include "measure/ChirpSettings.h"

#include "settings/TextFile.h"

#include <cmath>
#include <cstring>
#include <iterator>
#include <type_traits>

ChirpSettings ChirpSettings_Chirp{};

namespace {

// Stored width of a field type: 8 for a double, 4 for an int32 and 1 for bools and bytes.
template <typename T>
constexpr int32_t kWidth = std::is_same_v<T, double> ? 8 : std::is_same_v<T, int32_t> ? 4 : 1;

// Copied with its terminating zero.
constexpr char kId[] = "Chirp_v1";
constexpr double kRefResistor = 10000.0;
constexpr double kLogCompFactor = 1.4;

// The record's fields as their stored form lists them.
template <typename Visit>
void Fields(ChirpSettings& s, Visit&& visit) {
  visit(s.refResistor);
  visit(s.yRangeAdmitY);
  visit(s.yRangePhase);
  visit(s.yRangeRealY);
  visit(s.yRangeImagY);
  visit(s.yRangeRealZ);
  visit(s.yRangeImagZ);
  visit(s.yRangeImpZ);
  visit(s.logCompFactor);
  visit(s.correctionMode);
  visit(s.parentTrace);
  visit(s.inputSource);
  for (bool& b : s.create) visit(b);
  visit(s.refCorrection);
  visit(s.refUseResistor);
  visit(s.logCompression);
}

template <typename T>
void Put(uint8_t* at, T value) {
  if constexpr (std::is_same_v<T, double>) {
    uint64_t bits = 0;
    std::memcpy(&bits, &value, 8);
    // Written least significant byte first on any machine; a double goes as its bit pattern.
    for (int32_t i = 0; i < 8; ++i) at[i] = static_cast<uint8_t>(bits >> (8 * i));
  } else if constexpr (std::is_same_v<T, int32_t>) {
    const auto bits = static_cast<uint32_t>(value);
    for (int32_t i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(bits >> (8 * i));
  } else {
    at[0] = static_cast<uint8_t>(value);
  }
}

template <typename T>
void Get(const uint8_t* at, T& value) {
  if constexpr (std::is_same_v<T, double>) {
    uint64_t bits = 0;
    // Mirrors Put; a bool is TRUE for any nonzero byte.
    for (int32_t i = 0; i < 8; ++i) bits |= static_cast<uint64_t>(at[i]) << (8 * i);
    std::memcpy(&value, &bits, 8);
  } else if constexpr (std::is_same_v<T, int32_t>) {
    uint32_t bits = 0;
    for (int32_t i = 0; i < 4; ++i) bits |= static_cast<uint32_t>(at[i]) << (8 * i);
    value = static_cast<int32_t>(bits);
  } else if constexpr (std::is_same_v<T, bool>) {
    value = at[0] != 0;
  } else {
    value = at[0];
  }
}

// Rejects zero, negative, NaN and infinite ranges.
bool Usable(double range) { return std::isfinite(range) && range > 0.0; }

}  // namespace

void Reset_ChirpSettings(ChirpSettings& s) {
  // Everything else starts zeroed, including the create flags, the modes and the switches.
  s = ChirpSettings{};
  std::memcpy(s.id, kId, sizeof kId);
  s.refResistor = kRefResistor;
  s.yRangeAdmitY = 1.0;
  s.yRangePhase = 180.0;
  s.yRangeRealY = s.yRangeImagY = s.yRangeRealZ = s.yRangeImagZ = s.yRangeImpZ = 1.0;
  s.logCompFactor = kLogCompFactor;
}

void InitModules_Chirp() { Reset_ChirpSettings(ChirpSettings_Chirp); }

void Encode_ChirpSettings(const ChirpSettings& s, uint8_t (&bytes)[kBytes_ChirpSettings]) {
  std::memcpy(bytes, s.id, sizeof s.id);
  int32_t at = static_cast<int32_t>(sizeof s.id);
  // Fields needs a mutable record, so encoding walks a copy.
  ChirpSettings copy = s;
  Fields(copy, [&](auto& field) {
    Put(bytes + at, field);
    at += kWidth<std::decay_t<decltype(field)>>;
  });
}

void Decode_ChirpSettings(const uint8_t (&bytes)[kBytes_ChirpSettings], ChirpSettings& s) {
  std::memcpy(s.id, bytes, sizeof s.id);
  int32_t at = static_cast<int32_t>(sizeof s.id);
  Fields(s, [&](auto& field) {
    Get(bytes + at, field);
    at += kWidth<std::decay_t<decltype(field)>>;
  });
}

// Returns how many fields were replaced.
int32_t Repair_ChirpSettings(ChirpSettings& s) {
  ChirpSettings defaults;
  Reset_ChirpSettings(defaults);
  int32_t repaired = 0;
  const auto set = [&](auto& field, auto value) {
    field = value;
    ++repaired;
  };
  // A finite factor below 1 becomes 2, and one above 2 or not finite becomes 1.4; for example, 0.5
  // becomes 2 and 3 becomes 1.4.
  if (std::isfinite(s.logCompFactor) && s.logCompFactor < 1.0) set(s.logCompFactor, 2.0);
  if (!std::isfinite(s.logCompFactor) || s.logCompFactor > 2.0) set(s.logCompFactor, kLogCompFactor);
  double* ranges[] = {&s.yRangeAdmitY, &s.yRangePhase, &s.yRangeRealY, &s.yRangeImagY,
                      &s.yRangeRealZ,  &s.yRangeImagZ, &s.yRangeImpZ};
  const double* fallback[] = {&defaults.yRangeAdmitY, &defaults.yRangePhase, &defaults.yRangeRealY,
                              &defaults.yRangeImagY,  &defaults.yRangeRealZ, &defaults.yRangeImagZ,
                              &defaults.yRangeImpZ};
  for (size_t i = 0; i < std::size(ranges); ++i) {
    if (!Usable(*ranges[i])) set(*ranges[i], *fallback[i]);
  }
  // Only a zero or non-finite resistor is replaced; a negative one stays.
  if (!std::isfinite(s.refResistor) || s.refResistor == 0.0) set(s.refResistor, kRefResistor);
  if (s.inputSource > static_cast<uint8_t>(ChirpInputSource::ChirpAverage))
    set(s.inputSource, static_cast<uint8_t>(ChirpInputSource::RawTrace));
  if (s.parentTrace < -1) set(s.parentTrace, -1);
  if (s.correctionMode < 0) set(s.correctionMode, 0);
  return repaired;
}

bool ProcessSettings_Chirp(bool toDisk) {
  ChirpSettings& s = ChirpSettings_Chirp;
  if (toDisk) {
    // When writing, the id is zeroed first, so no old bytes follow it.
    std::memset(s.id, 0, sizeof s.id);
    std::memcpy(s.id, kId, sizeof kId);
  }
  ProcessString_TextFile("Chirp_ID", StrVar(s.id));
  ProcessInt32_TextFile("Chirp_CorrectionMode", s.correctionMode);
  ProcessOrdOfChar_TextFile("Chirp_InputSource", s.inputSource);
  ProcessLongReal_TextFile("Chirp_YRangeAdmitY", s.yRangeAdmitY);
  ProcessLongReal_TextFile("Chirp_YRangePhase", s.yRangePhase);
  ProcessLongReal_TextFile("Chirp_YRangeRealY", s.yRangeRealY);
  ProcessLongReal_TextFile("Chirp_YRangeImagY", s.yRangeImagY);
  ProcessLongReal_TextFile("Chirp_YRangeRealZ", s.yRangeRealZ);
  ProcessLongReal_TextFile("Chirp_YRangeImagZ", s.yRangeImagZ);
  ProcessLongReal_TextFile("Chirp_YRangeImpZ", s.yRangeImpZ);
  static constexpr const char* kCreate[kCreateFlags_ChirpSettings] = {
      "Chirp_CreateAvg",   "Chirp_CreateAdmitY", "Chirp_CreatePhase", "Chirp_CreateRealY",
      "Chirp_CreateImagY", "Chirp_CreateRealZ",  "Chirp_CreateImagZ", "Chirp_CreateImpZ"};
  for (int32_t i = 0; i < kCreateFlags_ChirpSettings; ++i) ProcessBool_TextFile(StrRef(kCreate[i]), s.create[i]);
  ProcessLongReal_TextFile("Chirp_RefElementResistor", s.refResistor);
  ProcessBool_TextFile("Chirp_RefElementCorrection", s.refCorrection);
  ProcessBool_TextFile("Chirp_RefElementUseRes", s.refUseResistor);
  ProcessBool_TextFile("Chirp_LogCompression", s.logCompression);
  ProcessLongReal_TextFile("Chirp_LogCompFactor", s.logCompFactor);
  ProcessInt32_TextFile("Chirp_ParentTrace", s.parentTrace);
  // Only reading repairs; the result is TRUE when the text file reports no error.
  if (!toDisk) Repair_ChirpSettings(s);
  return ErrorNumber_TextFile == 0;
}
