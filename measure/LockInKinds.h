// The kinds of computed lock-in traces (1 to 14): what a lock-in channel and
// its traces carry in their AD-channel field, with the name, label, unit and
// configuration short form of each.
#pragma once

#include <cstdint>
#include <string_view>

enum class LockInTraceKind : int16_t {
  CM = 1, GM = 2, GS = 3, RealY = 4, ImagY = 5, DC = 6, Avg = 7, CV = 8, GP = 9,
  AdmitY = 10, Phase = 11, RealZ = 12, ImagZ = 13, ImpZ = 14
};

inline constexpr int16_t kFirstKind_LockInKinds = 1;
inline constexpr int16_t kLastKind_LockInKinds = 14;

bool IsLockInKind_LockInKinds(int32_t kind);
// "LockIn_CM" ... ; "-" for any other kind.
std::string_view Name_LockInKinds(int32_t kind);
// "CM" ...; empty for any other kind.
std::string_view Label_LockInKinds(int32_t kind);
// Unit in the program's character set; the current-clamp column when
// currentClamp. Empty for any other kind.
std::string_view Unit_LockInKinds(int32_t kind, bool currentClamp);
// The short form behind "LockIn_YRange_" and "LockIn_Create".
std::string_view ShortKey_LockInKinds(int32_t kind);
