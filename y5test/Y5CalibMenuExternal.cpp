// "External Gain Calibration" and "External Zero Calibration": per gain
// range a correction against an outside reference, entered by the user,
// refused until it lies in its band, applied to the board at once and
// offered for saving with the scale record.
#include "y5test/Y5CalibMenu.h"

#include <cmath>
#include <string>

#include "base/Strings.h"
#include "base/TermIO.h"
#include "platform/Responder.h"
#include "dialog/InputDialog.h"
#include "shell/Alert.h"
#include "y5/Y5Panel.h"
#include "y5/Y5Scale.h"
#include "y5/Y5ScaleFiles.h"
#include "y5/Y5Types.h"
#include "y5/Ymp5Files.h"

namespace {

// The number dialog's type code of a 64-bit real.
constexpr int32_t kReal64 = 3;

// The gain-trim DAC takes 12 bits; a setting that would leave them keeps the
// range as it was.
constexpr double kLowestTrim = 1.0, kHighestTrim = 4093.999999999999;

// Asks until every value passes or the user cancels; FALSE on cancel.
template <typename Check>
bool AskThree(const char* title, const char* const (&labels)[3], double (&values)[3], Check check) {
  for (;;) {
    if (!Three_InputDialog(StrRef::FromC(title), StrRef::FromC(labels[0]), &values[0], kReal64,
                           StrRef::FromC(labels[1]), &values[1], kReal64, StrRef::FromC(labels[2]), &values[2],
                           kReal64)) {
      return false;
    }
    bool cancel = false, passed = true;
    for (double v : values) {
      if (!check(v, cancel)) {
        passed = false;
        break;
      }
    }
    if (passed) return true;
    if (cancel) return false;
  }
}

// The refusal every out-of-band value gets: Cancel or New Value (the
// default), which shows the dialog again with the values entered. Nobody
// at the desktop to type a new value cancels, so an unattended run cannot
// ask for ever.
bool Refuse(const char* message, bool& cancel) {
  const int32_t answer = Choice_Alert(StrRef::FromC(message), StrRef("Cancel"), StrRef("New Value"), StrRef(""), 2);
  cancel = answer != 2 || AnsweredByDefault_Responder();
  return false;
}

// The changed record reaches the board through the active range's DACs.
void ApplyAndOffer() {
  SetRange_Y5Panel(State_Y5Types.GainRange);
  Flush_Y5Panel();
  SaveScaleFile_Y5CalibMenu();
  Synchronise_Y5CalibMenu();
}

}  // namespace

bool CheckFactor_Y5CalibMenu(double factor, bool& cancel) {
  cancel = false;
  if (factor >= 0.8 && factor <= 1.2) return true;
  return Refuse("Correction factors must be > 0.8 and < 1.2 !", cancel);
}

bool CheckOffset_Y5CalibMenu(double offset, bool& cancel) {
  cancel = false;
  if (std::fabs(offset) <= 0.2) return true;
  return Refuse("Offsets must be <= 0.2V and >= -0.2V !", cancel);
}

void FixGain_Y5CalibMenu(int32_t range, double factor) {
  if (range < 0 || range > 2) return;
  Y5ScaleRange& r = Scale_Y5Scale.Range[range];
  double& old = Scale_Y5Scale.ExternalGainFactors[range];
  const double trim = double(r.GainTrimDac) * old / factor;
  if (!(trim >= kLowestTrim && trim <= kHighestTrim)) return;
  old = factor;
  r.GainTrimDac = uint16_t(std::lround(trim));
}

void ExternalGainCalibration_Y5CalibMenu() {
  static const char* const labels[3] = {"   Gain [0.005..0.2mV/pA]", "   Gain [0.5..20mV/pA]",
                                        "   Gain [50..2000mV/pA]"};
  double factors[3];
  for (int32_t i = 0; i < 3; ++i) factors[i] = Scale_Y5Scale.ExternalGainFactors[i];
  if (!AskThree("External Gain Correction Factors:", labels, factors, CheckFactor_Y5CalibMenu)) return;
  for (int32_t i = 0; i < 3; ++i) FixGain_Y5CalibMenu(i, factors[i]);
  ApplyAndOffer();
}

void ExternalZeroCalibration_Y5CalibMenu() {
  static const char* const labels[3] = {"   Offset [V] of low range", "   Offset [V] of med. range",
                                        "   Offset [V] of high range"};
  double offsets[3];
  for (int32_t i = 0; i < 3; ++i) offsets[i] = Scale_Y5Scale.ExternalZeroOffsets[i];
  if (!AskThree("External Zero Offsets:", labels, offsets, CheckOffset_Y5CalibMenu)) return;
  for (int32_t i = 0; i < 3; ++i) Scale_Y5Scale.ExternalZeroOffsets[i] = offsets[i];
  ApplyAndOffer();
}

void SaveScaleFile_Y5CalibMenu() {
  if (!AskAndSaveScaleFile_Ymp5Files()) return;
  WriteLn_TermIO();
  if (ScaleFromDisk_Y5Base) {
    const std::string line = std::string("Scale file '") + ScaleFileName_Y5Init + "' saved.";
    WriteLine_TermIO(StrRef(std::string_view(line)));
  } else {
    WriteLine_TermIO(StrRef("Scale record saved."));
  }
}
