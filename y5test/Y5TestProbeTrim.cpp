// The reference-gain trim of both stimulus ranges, each stored with its
// calibration record, as the calibration run takes it.
#include <cmath>
#include <limits>
#include <string>

#include "amptest/Protocol.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "interface/ADMeasure.h"
#include "shell/Alert.h"
#include "y5/Y5Panel.h"
#include "y5/Y5Scale.h"
#include "y5/Y5ScaleFiles.h"
#include "y5/Y5Types.h"
#include "y5test/Y5TestProbe.h"

namespace {

// Clamps to 0..4095, then rounds half away from zero. 12.5 gives 13, 4100 gives 4095, -3 gives 0,
// and NaN gives 0 because fmax returns the non-NaN argument.
int16_t NearestDac(double value) { return static_cast<int16_t>(std::lround(std::fmin(std::fmax(value, 0.0), 4095.0))); }

// The scale record of the active range under its default name; the
// notebook says where it went.
void Store(double value, bool extended) {
  Scale_Y5Scale.RefGainTrimDac = NearestDac(value);
  // Fills ScaleFileName_Y5Init with the default name, using the array's size less one.
  DefaultScaleName_Y5Init(StrVar(ScaleFileName_Y5Init, static_cast<int32_t>(sizeof ScaleFileName_Y5Init) - 1), false);
  const std::string label = extended ? "Ext.Stim.Range" : "Stim.Range";
  if (!SaveScaleFile_Ymp5Files()) {
    WriteLine_TermIO(StrRef(std::string_view(label + " scale file failed to store.")));
  } else if (ScaleFromDisk_Y5Base) {
    WriteLine_TermIO(StrRef(std::string_view(std::string("Scale file '") + ScaleFileName_Y5Init + "' saved.")));
  } else {
    WriteLine_TermIO(StrRef(std::string_view(label + " scale record saved.")));
  }
}

bool ConfirmLoad() { return LoadScaleFile_Ymp5Files(); }

}  // namespace

void AdjustOneRefGainTrimDac_13(bool extended, bool store, bool& error, Y5MainResults& m) {
  // Index 3 is for the extended range and 2 for the other; entries 0 and 1 take the span.
  TestValue& dac = m.refGainTrim[extended ? 3 : 2];
  double value = std::numeric_limits<double>::quiet_NaN();
  if (AdjustRefGainTrimDac_Y5TestProbe(TestWriteMode_ADMeasure > 1, value)) {
    if (store) Store(value, extended);
    // The shared state takes the new DAC value even when nothing is stored. A failed adjustment
    // records -1 and sets error, which nothing here clears, so it holds across both ranges.
    State_Y5Types.RefGainTrim = NearestDac(value);
    dac.value = value;
  } else {
    dac.value = -1.0;
    error = true;
  }
  WriteRealValue_Protocol(dac);
}

void SetVrefX2_14(bool extended) {
  // For the same range it just sets it. Otherwise it toggles, with ConfirmLoad reloading the scale
  // file, and alerts when the toggle fails.
  if (extended == State_Y5Types.VrefX2) {
    SetVrefX2_Y5Panel(extended);
  } else if (!ToggleVrefX2_Y5Panel(ConfirmLoad)) {
    OK_Alert("Changing Stimulus Range: scale file failed to load!");
  }
}

bool DoAdjustRefGainTrimDac_15(bool bothRanges, Y5MainResults& m) {
  PutString_Protocol(StrRef::FromC("RefGainTrimDac"));
  bool error = false;
  if (bothRanges) {
    Reset_Y5Panel();
    // The extended range goes first; each range is adjusted and stored after switching to it.
    for (const bool extended : {true, false}) {
      SetVrefX2_14(extended);
      AdjustOneRefGainTrimDac_13(extended, true, error, m);
    }
  } else {
    // Single adjustment: the active range only, and not stored.
    AdjustOneRefGainTrimDac_13(State_Y5Types.VrefX2, false, error, m);
  }
  PutString_Protocol(StrRef::FromC("RefGainTrimSpan"));
  RefGainTrimDacMinMax_Y5TestProbe(m.refGainTrim[0].value, m.refGainTrim[1].value);
  WriteRealValue_Protocol(m.refGainTrim[0]);
  WriteRealValue_Protocol(m.refGainTrim[1]);
  return !error;
}

bool CalibrateRefGainTrimDac_Y5TestProbe(Y5MainResults& m) { return DoAdjustRefGainTrimDac_15(true, m); }
