/*
 * Classifies the traces of a sweep into a trace kind with an index, names those kinds, and links
 * traces to the numbered trace slots of the setup. Trace_to_TcKind_DialogUt classifies one trace
 * through Classify, asking the caller's TraceContext_DialogUt about amplifier monitors and AD
 * sources, then picks its trace count through ChooseTraceCount. Leak and virtual indices count
 * earlier traces of the same sweep, so results depend on the order positions are handled. Slots
 * run from 1 to ShownTraces, each with a "TcKind" and "TcEnumerator" field, and a trace count is a
 * slot no other trace of the sweep holds.
 */
#include <algorithm>
#include <string>

#include "base/Strings.h"
#include "base/TermIO.h"
#include "dialog/DialogUt.h"

namespace {

constexpr uint16_t kLeakBit = 1u << 1;
constexpr uint16_t kCurrentMonitorBit = 1u << 3;
constexpr uint16_t kVoltageMonitorBit = 1u << 4;
constexpr int32_t kElectrochemistry = 2;

int32_t Setup(const char* key, int32_t index = 0) {
  return Services_DialogUtInstalled().setupValue(StrRef::FromC(key), index);
}
int32_t State(const char* key) { return Services_DialogUtInstalled().stateValue(StrRef::FromC(key)); }

int32_t ShownTraces() { return std::min(Setup("ShownTraces"), 32); }

void Put(StrVar name, const std::string& text) { Assign_Strings(name, StrRef(std::string_view(text))); }

// Any index outside the table gives "-", so unknown types are named "-".
std::string Pick(const char* const* names, int32_t count, int32_t n) {
  return n >= 0 && n < count ? names[n] : "-";
}

std::string LockInName(int32_t type) {
  static const char* const kNames[] = {"LockIn_CM",      "LockIn_GM",    "LockIn_GS",      "LockIn_Real(Y)",
                                       "LockIn_Imag(Y)", "LockIn_DC",    "LockIn_Avg",     "LockIn_CV",
                                       "LockIn_GP",      "LockIn_Admit(Y)", "LockIn_Phase", "LockIn_Real(Z)",
                                       "LockIn_Imag(Z)", "LockIn_Imp|Z|"};
  return Pick(kNames, 14, type - 1);
}

std::string ChirpName(int32_t type) {
  static const char* const kNames[] = {"Chirp_Avg",     "Chirp_Phase",   "Chirp_Admit(Y)", "Chirp_Real(Y)",
                                       "Chirp_Imag(Y)", "Chirp_Real(Z)", "Chirp_Imag(Z)",  "Chirp_Imp|Z|"};
  return Pick(kNames, 8, type - 21);
}

std::string PhotometryName(int32_t n) {
  static const char* const kPhoto[] = {"Photo_W1", "Photo_W2", "Photo_W3", "Photo_R", "Photo_Ca"};
  static const char* const kImage[] = {"Image_W1", "Image_W2", "Image_W3", "Image_R", "Image_Ca"};
  while (n > 15) n -= 5;
  if (n >= 1 && n <= 5) return kPhoto[n - 1];
  if (n >= 11 && n <= 15) return kImage[n - 11];
  return "Unknown_Photomode";
}

std::string SqVoltammetryName(int32_t index) {
  static const char* const kNames[] = {"I-forward", "I-reverse", "I-diff", "", "I-sub"};
  // Index 3 is named by program kind, so its empty table slot is never returned.
  if (index == 3) return State("ProgramKind") == kElectrochemistry ? "E-mean" : "V-mean";
  return Pick(kNames, 5, index);
}

// The number of monitor indices: two per board, times the probes.
int32_t GetNonAmpliferLeakIndex_42() {
  const int32_t probes = Setup("Probes");
  return 2 * Setup("AmplBoards") * (probes > 1 ? probes : 1);
}

void AppendAmplifierName_43(int32_t index, std::string& text) {
  static const char* const kEchemOne[] = {"I-mon", "E-mon"};
  static const char* const kEchemTwo[] = {"Imon-1", "Emon-1", "Imon-2", "Emon-2"};
  static const char* const kKelo[] = {"I-mon", "V-mon", "I-comp", "V-cel"};
  if (State("ProgramKind") == kElectrochemistry) {
    text += Setup("AmplBoards") <= 1 ? Pick(kEchemOne, 2, index) : Pick(kEchemTwo, 4, index);
  } else if (Setup("ActiveAmpl") == 0) {
    text += Pick(kKelo, 4, index);
  } else if (State("MultiAmplifier") != 0 && index >= 0) {
    text += index % 2 == 0 ? "Imon-" : "Vmon-";
    std::string number = std::to_string(index / 2 + 1);
    if (Setup("Probes") > 1 && number.size() < 2) number.insert(0, 1, ' ');
    text += number;
  } else {
    text += Pick(kKelo, 2, index);
  }
}

// Self is skipped, so on reassignment a trace may keep the count it already holds.
bool Free(const TraceFacts_DialogUt* sweep, int32_t count, int32_t self, int32_t traceCount) {
  for (int32_t k = 0; k < count; ++k)
    if (k != self && sweep[k].TraceCount == traceCount) return false;
  return true;
}

int32_t GetLeakEnumerator_45(const TraceFacts_DialogUt* sweep, int32_t count, int32_t position) {
  const TraceFacts_DialogUt& leak = sweep[position];
  const int32_t m = GetNonAmpliferLeakIndex_42();
  // Without a leak number, a leak whose main trace is a current or voltage monitor shares that
  // trace's index; no main trace found gives 0.
  if (leak.LeakNumber == 0) {
    const TraceFacts_DialogUt* main = nullptr;
    if (leak.LeakMainTrace >= 0 && leak.LeakMainTrace <= 32)
      for (int32_t k = 0; k < count && !main; ++k)
        if (sweep[k].TraceNumber == leak.LeakMainTrace) main = &sweep[k];
    if (!main) return 0;
    if (main->DataKind & (kCurrentMonitorBit | kVoltageMonitorBit)) return main->KindIndex;
  }
  // Otherwise single leaks follow the monitor indices, counting earlier leak traces already at or
  // above m; e.g. m 4 and two such traces give 6, named "Leak_Single-3".
  int32_t before = 0;
  for (int32_t k = 0; k < position; ++k)
    if ((sweep[k].DataKind & kLeakBit) && sweep[k].KindIndex >= m) ++before;
  return m + before;
}

int32_t PrecedingVirtualTraces_44(const TraceFacts_DialogUt* sweep, int32_t position) {
  int32_t n = 0;
  for (int32_t k = 0; k < position; ++k)
    if (sweep[k].Kind == uint8_t(TcKind::Virtual)) ++n;
  return n;
}

void Classify(TraceFacts_DialogUt* sweep, int32_t count, int32_t position, const TraceContext_DialogUt& context) {
  TraceFacts_DialogUt& t = sweep[position];
  // Starts as a plain trace indexed by TraceNumber; mode 3 without an AD source and unknown modes
  // keep this.
  t.Kind = uint8_t(TcKind::Trace);
  t.KindIndex = t.TraceNumber;
  t.TraceCount = 0;
  int16_t adChannel = 0;
  int32_t photoKind = 0;
  // The source is asked once; only photoKind 1 to 5 counts as photometry.
  const bool source = context.adSource && context.adSource(t, adChannel, photoKind);
  const bool photo = source && photoKind >= 1 && photoKind <= 5;
  const auto set = [&t](TcKind kind, int32_t index) {
    t.Kind = uint8_t(kind);
    t.KindIndex = index;
  };
  switch (t.AdcMode) {
    case 1:
      if (t.DataKind & kLeakBit) {
        set(TcKind::Leak, GetLeakEnumerator_45(sweep, count, position));
      } else if (context.amplifierMonitor && context.amplifierMonitor(t)) {
      } else if (photo) {
        set(TcKind::Photometry, photoKind - 1);
      } else {
        set(TcKind::Adc, t.AdcChannel);
      }
      break;
    case 2:
      set(TcKind::Digital, 0);
      break;
    case 3:
      if (source) set(TcKind::Digital, adChannel + 1);
      break;
    case 4: {
      // Virtual traces carry their computed type in AdcChannel; e.g. 23 gives chirp index 2, 35
      // imaging index 4.
      const int32_t type = t.AdcChannel;
      if (type >= 1 && type <= 14) {
        set(TcKind::LockIn, type - 1);
      } else if (type >= 21 && type <= 28) {
        set(TcKind::Chirp, type - 21);
      } else if (type >= 31 && type <= 60) {
        set(TcKind::Imaging, type - 31);
      } else if (type >= 81 && type <= 90) {
        set(TcKind::Secm, type - 81);
      } else if (photo) {
        set(TcKind::Photometry, photoKind - 1);
      } else {
        set(TcKind::Virtual, PrecedingVirtualTraces_44(sweep, position));
      }
      break;
    }
    default:
      break;
  }
}

int32_t ChooseTraceCount(const TraceFacts_DialogUt* sweep, int32_t count, int32_t self) {
  const TraceFacts_DialogUt& t = sweep[self];
  const int32_t shown = ShownTraces();
  // Passes go from strict to loose: a slot set to this kind and index, a generic slot (kind 0)
  // whose enumerator plus 1 is the TraceNumber, any generic slot, then any slot; the first free
  // slot wins, 0 when none is free.
  for (int32_t pass = 1; pass <= 4; ++pass) {
    for (int32_t i = 1; i <= shown; ++i) {
      const int32_t kind = Setup("TcKind", i);
      const int32_t index = Setup("TcEnumerator", i);
      bool match = false;
      switch (pass) {
        case 1:
          match = kind != 0 && kind == t.Kind && index == t.KindIndex;
          break;
        case 2:
          match = kind == 0 && index + 1 == t.TraceNumber;
          break;
        case 3:
          match = kind == 0;
          break;
        default:
          match = true;
          break;
      }
      if (match && Free(sweep, count, self, i)) return i;
    }
  }
  return 0;
}

}  // namespace

void TcKind_to_String_DialogUt(uint8_t kind, int32_t index, StrVar name) {
  static const char* const kSecm[] = {"SF-ampl", "SF-phase", "z_pos", "z_slope"};
  std::string text;
  switch (TcKind(kind)) {
    case TcKind::Trace:
      text = "Trace " + std::to_string(index + 1);
      break;
    case TcKind::Amplifier:
      AppendAmplifierName_43(index, text);
      break;
    case TcKind::Adc:
      // Channels 0 to 15 take the interface's AD names; 18 and 21 have fixed names.
      if (index >= 0 && index <= 15) {
        char channel[32] = {};
        Services_DialogUtInstalled().adcName(index, StrVar(channel));
        text = StrRef(channel).view();
      } else if (index == 18) {
        text = "MuxAdc";
      } else if (index == 21) {
        text = "MuxAdc2";
      } else {
        text = "Adc-" + std::to_string(index);
      }
      break;
    case TcKind::Leak: {
      const int32_t m = GetNonAmpliferLeakIndex_42();
      if (index < m) {
        text = "Leak_";
        AppendAmplifierName_43(index, text);
      } else {
        text = "Leak_Single-" + std::to_string(index - m + 1);
      }
      break;
    }
    case TcKind::Digital:
      // Index 0 is the digital word; bit n is stored as n + 1.
      text = index == 0 ? std::string("Dig-in (word)") : "Dig-in " + std::to_string(index - 1);
      break;
    case TcKind::Virtual:
      text = "Virtual-" + std::to_string(index + 1);
      break;
    case TcKind::LockIn:
      text = LockInName(index + 1);
      break;
    case TcKind::Chirp:
      text = ChirpName(index + 21);
      break;
    case TcKind::Photometry:
      text = PhotometryName(index + 1);
      break;
    case TcKind::Imaging:
      // The index splits into a wavelength, index mod 5, and a number, index / 5 + 1; e.g. 7 gives
      // "Image_W3_2".
      text = index < 0 ? std::string("-")
                       : PhotometryName(index % 5 + 11) + "_" + std::to_string(index / 5 + 1);
      break;
    case TcKind::Secm:
      text = Pick(kSecm, 4, index);
      break;
    case TcKind::SqVoltammetry:
      text = SqVoltammetryName(index);
      break;
    default:
      text = "-";
      break;
  }
  Put(name, text);
}

void TraceMenuIndex_to_Name_DialogUt(int32_t position, StrRef prefix, StrVar name) {
  const int32_t shown = ShownTraces();
  std::string text(prefix.view());
  // Positions from 0 map to slots from 1; the position equal to the slot count is a separator that
  // drops the prefix, and later ones are buffers, e.g. 8 slots and position 10 give "Buffer 2".
  if (position < 0) {
    text += "undefined";
  } else if (position < shown) {
    char kind[80] = {};
    TcKind_to_String_DialogUt(uint8_t(Setup("TcKind", position + 1)), Setup("TcEnumerator", position + 1),
                              StrVar(kind));
    text += StrRef(kind).view();
  } else if (position == shown) {
    text = "-";
  } else {
    text += "Buffer " + std::to_string(position - shown);
  }
  Put(name, text);
}

void Trace_to_TcKind_DialogUt(TraceFacts_DialogUt* sweep, int32_t count, int32_t position,
                              const TraceContext_DialogUt& context, bool reassign) {
  if (!sweep || position < 0 || position >= count) return;
  TraceFacts_DialogUt& t = sweep[position];
  // Kind and KindIndex both 0 count as unclassified, so a plain trace indexed 0 is classified
  // again on each call.
  const bool classified = t.Kind != 0 || t.KindIndex != 0;
  // A classified trace with a count keeps it unless reassign; with reassign only the count is
  // chosen again, never the kind.
  if (classified && t.TraceCount > 0 && !reassign) return;
  if (!classified) Classify(sweep, count, position, context);
  t.TraceCount = ChooseTraceCount(sweep, count, position);
}

void AssignDefaultTraceCounts_DialogUt(TraceFacts_DialogUt* sweep, int32_t count) {
  const int32_t shown = ShownTraces();
  for (int32_t p = 0; p < count; ++p) {
    TraceFacts_DialogUt& t = sweep[p];
    if (t.TraceCount != 0) continue;
    for (int32_t i = 1; i <= shown && t.TraceCount == 0; ++i)
      if (Setup("TcKind", i) == 0 && Free(sweep, count, p, i)) t.TraceCount = i;
    if (t.TraceCount != 0) continue;
    std::string line = "TraceCount of trace";
    const std::string label(StrRef(t.Label).view());
    line += label.empty() ? "[" + std::to_string(p + 1) + "]" : " \"" + label + "\"";
    line += " is not defined in TraceProperties, and faild to be assigned.";
    if (line.size() > 127) line.resize(127);
    WriteAlertLine_TermIO(StrRef(std::string_view(line)));
  }
}

int32_t GetTraceIndex_DialogUt(uint8_t kind, int32_t index, int32_t fallback) {
  // Kind 0 with index 32 to 35 maps straight to 33 to 36 without reading the slots.
  if (kind == 0 && index >= 32 && index <= 35) return index + 1;
  const int32_t shown = ShownTraces();
  for (int32_t i = 1; i <= shown; ++i)
    if (Setup("TcKind", i) == kind && Setup("TcEnumerator", i) == index) return i;
  for (int32_t i = 1; i <= shown; ++i)
    if (Setup("TcKind", i) == 0 && Setup("TcEnumerator", i) == fallback) return i;
  return -1;
}

int32_t AmplTrace_to_TraceID_DialogUt(int32_t fallback, bool current) {
  const int32_t a = State("ActiveAmplifier");
  // Amplifier a has current index 2a and voltage index 2a + 1, matching AppendAmplifierName_43; no
  // matching slot gives 1.
  const int32_t result = GetTraceIndex_DialogUt(uint8_t(TcKind::Amplifier), current ? 2 * a : 2 * a + 1, fallback);
  return result <= 0 ? 1 : result;
}

void AppendTargetID_DialogUt(StrVar text, int32_t group, int32_t series, int32_t sweep, int32_t traceCount) {
  // A negative group appends nothing; e.g. 1, 2, -1, 5 appends "1_2".
  if (group < 0) return;
  std::string id = std::to_string(group);
  for (int32_t next : {series, sweep, traceCount}) {
    if (next < 0) break;
    id += "_" + std::to_string(next);
  }
  Concat_Strings(text, StrRef(std::string_view(id)));
}
