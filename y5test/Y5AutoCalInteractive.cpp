// The calibrations a user runs by hand on a record of their choice, the
// factor dialog the factor question opens with "Edit", and the thinning of
// an additive table.
#include <algorithm>
#include <cstring>
#include <vector>

#include "amptest/TestIO.h"
#include "dialog/InputDialog.h"
#include "platform/Responder.h"
#include "shell/Alert.h"
#include "y5/Y5Scale.h"
#include "y5/Y5Types.h"
#include "y5/Ymp5Files.h"
#include "y5test/Y5AutoCal.h"
#include "y5test/Y5CalHF.h"

namespace {

// The number dialog's type code of a 64-bit real.
constexpr int32_t kReal64 = 3;

bool InBand(const double (&factors)[3]) {
  return std::all_of(std::begin(factors), std::end(factors), [](double f) { return f >= 0.8 && f <= 1.2; });
}

}  // namespace

bool EditGainFactors_Y5AutoCal(double (&factors)[3]) {
  double edited[3] = {factors[0], factors[1], factors[2]};
  for (;;) {
    if (!Three_InputDialog(StrRef("External Gain Correction Factors:"), StrRef("   Gain [0.005..0.2mV/pA]"),
                           &edited[0], kReal64, StrRef("   Gain [0.5..20mV/pA]"), &edited[1], kReal64,
                           StrRef("   Gain [50..2000mV/pA]"), &edited[2], kReal64)) {
      return false;
    }
    if (InBand(edited)) break;
    // Unattended, the dialog would come back with the same values for ever.
    const bool unattended = AnsweredByDefault_Responder();
    Beep_Alert();
    OK_Alert(StrRef("Correction Factors must be > 0.8 and < 1.2!"));
    if (unattended) return false;
  }
  std::copy(std::begin(edited), std::end(edited), factors);
  return true;
}

bool CalibrateNoHF_Y5AutoCal() {
  ClearScreen_TestIO();
  Error_Y5AutoCal = false;
  const bool loaded = AskAndLoadScaleFile_Ymp5Files();
  // The loaded record's medium and high ranges keep their HF compensation,
  // gain trim and probe offset: this run has no HF part to find them.
  const Y5ScaleRange medium = Scale_Y5Scale.Range[1], high = Scale_Y5Scale.Range[2];
  const bool ok = DoCalibrateNoHF_Y5AutoCal(true);
  if (loaded) {
    Scale_Y5Scale.Range[1] = medium;
    Scale_Y5Scale.Range[2] = high;
  }
  if (!ok) {
    OK_Alert(StrRef("Calibration failed!"));
    if (!ForceCFastHigh_Y5Base) return false;
  }
  AskAndSaveScaleFile_Ymp5Files();
  return !Error_Y5AutoCal;
}

void QuickHFCompensation_Y5AutoCal() {
  for (const int32_t range : {1, 2}) {
    const char* name = range == 1 ? "Medium range" : "High range";
    WriteLn_TestIO();
    WriteString_TestIO(StrRef::FromC(name));
    WriteLn_TestIO();
    const bool ok = SetMainComponent_Y5CalHF(range);
    WriteString_TestIO(StrRef::FromC(name));
    WriteString_TestIO(StrRef(ok ? " successful" : " unsuccessful!"));
    WriteLn_TestIO();
    if (!ok) Error_Y5AutoCal = true;
  }
}

bool QuickCalibration_Y5AutoCal() {
  Error_Y5AutoCal = false;
  if (!Initialize_Y5CalHF()) {
    OK_Alert(StrRef("HF-initialization failed!"));
    return false;
  }
  if (!AskAndLoadScaleFile_Ymp5Files()) return false;
  QuickHFCompensation_Y5AutoCal();
  ProbeOffset_Y5AutoCal();
  AskAndSaveScaleFile_Ymp5Files();
  return !Error_Y5AutoCal;
}

void EditAddLin_Y5AutoCal(AddLinType& table) {
  struct Setting {
    double add;
    uint16_t word;
  };
  const int32_t count = std::clamp<int32_t>(table.Last, 0, 31) + 1;
  std::vector<Setting> kept;
  for (int32_t i = 0; i < count; ++i) kept.push_back({table.Add[i], table.Switches[i]});
  std::stable_sort(kept.begin(), kept.end(), [](const Setting& a, const Setting& b) { return a.add < b.add; });
  double largest = 0;
  for (size_t i = 1; i < kept.size(); ++i) largest = std::max(largest, kept[i].add - kept[i - 1].add);
  if (largest > table.Max) {
    WriteString_TestIO(StrRef("Step is too large: "));
    WriteRealFixed_TestIO(largest, 10, 1);
    WriteString_TestIO(StrRef("  while max DAC value is "));
    WriteRealFixed_TestIO(table.Max, 10, 1);
    WriteLn_TestIO();
  }
  while (kept.size() > 2) {
    size_t at = 1;
    for (size_t i = 2; i < kept.size(); ++i) {
      if (kept[i].add - kept[i - 1].add < kept[at].add - kept[at - 1].add) at = i;
    }
    if (!(kept[at].add - kept[at - 1].add < table.Max / 2)) break;
    // The zero setting and the largest one stay: the table keeps its reach.
    kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(at == kept.size() - 1 ? at - 1 : at));
  }
  for (int32_t i = 0; i < 32; ++i) {
    const bool in = i < static_cast<int32_t>(kept.size());
    table.Add[i] = in ? kept[static_cast<size_t>(i)].add : 0;
    table.Switches[i] = in ? kept[static_cast<size_t>(i)].word : 0;
  }
  table.Last = static_cast<uint16_t>(kept.size() - 1);
}
