/*
 * Maps a lock-in trace kind to its table row, with kind 1 at row 0, and returns that row's
 * strings. Each accessor checks the range first and gives its own fallback outside 1 to 14.
 */
#include "measure/LockInKinds.h"

namespace {

// Ohm and the degree sign in the program's character set.
constexpr std::string_view kOhm = "\xBD";
constexpr std::string_view kDegree = "\xA1";

// unitCClamp is the unit in current clamp: conductance and admittance kinds show ohm there, and
// impedance kinds show siemens.
struct KindInfo {
  std::string_view name, label, unit, unitCClamp, shortKey;
};

// Rows must stay in the order of LockInTraceKind, since Find indexes by kind minus 1.
constexpr KindInfo kKinds[] = {
    {"LockIn_CM", "CM", "F", "F", "CM"},
    {"LockIn_GM", "GM", "S", kOhm, "GM"},
    {"LockIn_GS", "GS", "S", kOhm, "GS"},
    {"LockIn_Real(Y)", "Real(Y)", "S", kOhm, "RealY"},
    {"LockIn_Imag(Y)", "Imag(Y)", "S", kOhm, "ImagY"},
    {"LockIn_DC", "DC", "S", kOhm, "DC"},
    {"LockIn_Avg", "Avg", "A", "V", "Avg"},
    {"LockIn_CV", "CV", "F", "F", "CV"},
    {"LockIn_GP", "GP", "S", kOhm, "GP"},
    {"LockIn_Admit(Y)", "Admit(Y)", "S", kOhm, "AdmitY"},
    {"LockIn_Phase", "Phase", kDegree, kDegree, "Phase"},
    {"LockIn_Real(Z)", "Real(Z)", kOhm, "S", "RealZ"},
    {"LockIn_Imag(Z)", "Imag(Z)", kOhm, "S", "ImagZ"},
    {"LockIn_Imp|Z|", "Imp|Z|", kOhm, "S", "ImpZ"},
};

// nullptr for any kind outside 1 to 14; for example, kind 4 gives kKinds[3], "LockIn_Real(Y)".
const KindInfo* Find(int32_t kind) {
  return IsLockInKind_LockInKinds(kind) ? &kKinds[kind - kFirstKind_LockInKinds] : nullptr;
}

}  // namespace

bool IsLockInKind_LockInKinds(int32_t kind) {
  return kind >= kFirstKind_LockInKinds && kind <= kLastKind_LockInKinds;
}

std::string_view Name_LockInKinds(int32_t kind) {
  const KindInfo* k = Find(kind);
  return k ? k->name : "-";
}

std::string_view Label_LockInKinds(int32_t kind) {
  const KindInfo* k = Find(kind);
  return k ? k->label : std::string_view();
}

std::string_view Unit_LockInKinds(int32_t kind, bool currentClamp) {
  const KindInfo* k = Find(kind);
  if (k == nullptr) return {};
  return currentClamp ? k->unitCClamp : k->unit;
}

std::string_view ShortKey_LockInKinds(int32_t kind) {
  const KindInfo* k = Find(kind);
  return k ? k->shortKey : std::string_view();
}
