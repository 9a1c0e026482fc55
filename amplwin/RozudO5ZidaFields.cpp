// Units, number formats, steps and limits of the amplifier window's value
// items: the values the user drags or types and the framed board readouts.
#include "amplifier/Amplifier.h"
#include "amplwin/RozudO5Zida.h"
#include "amplwin/RuvadE5Vavu.h"
#include "base/Strings.h"
#include "dialog/ModDialogUt.h"
#include "interface/JVTBase.h"
#include "settings/Setup.h"
#include "tree/RunState.h"
#include "y5/Y5Types.h"

#include <cmath>

namespace {

using namespace ampl;
using VT = ItemValueType;

// Every call in this file writes into the shared amplifier-window record through this alias.
DialogRecord& D = Dialog_Ymp5Base;

// This is the largest finite single-precision float; as a lower or upper limit it leaves a value
// unbounded, and it also fits the Single-typed scale items.
constexpr double kBig = 3.402823466385288E38;

// These codes are passed unchanged as the notation argument of FillDragField_ModDialogUt.
enum Notation : uint8_t { kInteger = 0, kFixed = 1, kScientific = 2, kEngineering = 3 };
// These codes are passed unchanged as the last argument of FillDragField_ModDialogUt.
enum Zero : uint8_t { kNumber = 0, kOff = 1, kDashes = 2 };

// Does nothing until the window's item table exists, so the fill procedures can run before the
// layout is built.
void Field(int32_t item, const char* unit, uint8_t notation, VT type, int32_t width, int32_t digits, double step,
           double lower, double upper, double factor, bool relative, uint8_t zero) {
  if (D.Items == nullptr) return;
  FillDragField_ModDialogUt(D, item, StrRef::FromC(unit), notation, type, width, digits, step, lower, upper, factor,
                            relative, zero);
}

// One field per rack board, from `first` on.
void MultiField(int32_t first, const char* unit, uint8_t notation, int32_t width, int32_t digits, double factor,
                uint8_t zero) {
  // The board count is raised to at least 1 and the loop stops at 8, the spacing of the per-board
  // items in the item enum (kIpip1 29, kVmon1 37, kRmemb1 45). For example, AmplBoards 0 gives one
  // field at `first`, and AmplBoards 12 gives fields first..first+7.
  const int32_t boards = Settings_Setup.AmplBoards < 1 ? 1 : Settings_Setup.AmplBoards;
  for (int32_t b = 0; b < boards && b < 8; ++b)
    Field(first + b, unit, notation, VT::Double, width, digits, 1, -kBig, kBig, factor, true, zero);
}

}  // namespace

// With more than one probe the limit is a fixed 2.048 V. Otherwise it is the stimulus scale times
// the interface's largest output; with a scale of 0.1 and an output of 10 V that is 1.0 V.
double MaxHolding_RozudO5Zida() {
  if (Settings_Setup.Probes > 1) return 2.048;
  // A scale that is not a positive number (a damaged configuration) would
  // leave the holding no range at all, or an inverted one: the YMP5/16's
  // own 0.1 stands in for it.
  double scale = Settings_Setup.VCStimScale;
  // A NaN fails the first test and an infinity fails the second.
  if (!(scale > 0.0) || !std::isfinite(scale)) scale = 0.1;
  return scale * MaxOutVolts_JVTBase;
}

void FillVHoldingDragFields_RozudO5Zida() {
  // The holding potential and the zap amplitude share the range ±h. Stored volts are shown ×1000,
  // so a step of 0.001 is one displayed unit. For example, h = 1.0 allows −1000.0 to 1000.0 mV.
  const double h = MaxHolding_RozudO5Zida();
  for (int32_t item : {kVHold, kZapAmpl})
    Field(item, " mV", kFixed, VT::Double, 10, 1, 0.001, -h, h, 1000, false, kNumber);
}

void FillSetupDragFields_RozudO5Zida() {
  // The holding limits come first because they depend on the probe count and the stimulus scale,
  // not on fixed numbers.
  FillVHoldingDragFields_RozudO5Zida();
  Field(kIHold, " pA", kFixed, VT::Double, 10, 1, 0.001, -1, 1, 1000, false, kNumber);
  Field(kLFVCVmemb, " mV", kFixed, VT::Double, 10, 1, 0.0001, -0.2047, 0.2047, 1000, false, kNumber);
  Field(kZuzevDur, " ms", kFixed, VT::Double, 9, 1, 0.0001, 0.0001, 1, 1000, false, kNumber);
  Field(kZuzevAmp, " mV", kFixed, VT::Double, 9, 1, 0.0001, -0.1, 0.1, 1000, false, kOff);
  // The delay alone among these is relative and shown with factor 1: 0 to 3600 stored directly.
  Field(kDelay, "s", kFixed, VT::Double, 8, 2, 0.1, 0, 3600, 1, true, kOff);
  Field(kLjunc, "mV", kFixed, VT::Double, 9, 1, 0.0001, -0.2, 0.2, 1000, false, kNumber);
  Field(kSoundHz, "", kInteger, VT::Double, 7, 0, 1, 0, 10000, 1, false, kOff);
  // The volume is stored as 0..1 and shown ×100, so a step of 0.01 is 1 on the shown scale.
  Field(kSoundVol, " %", kInteger, VT::Double, 7, 0, 0.01, 0, 1, 100, false, kOff);
  Field(kVzero, "mV", kFixed, VT::Double, 9, 1, 0.0001, -0.2, 0.2, 1000, false, kNumber);
  Field(kIScale, " x", kFixed, VT::Single, 7, 1, 0.1, 0.1, kBig, 1, false, kNumber);
  Field(kIOffset, "", kEngineering, VT::Double, 7, 6, 0.01, -kBig, kBig, 1, false, kNumber);
  Field(kVScale, " x", kFixed, VT::Single, 7, 1, 0.1, 0.1, kBig, 1, false, kNumber);
  Field(kVOffset, "", kEngineering, VT::Double, 7, 6, 0.01, -kBig, kBig, 1, false, kNumber);
  Field(kZapDur, " ms", kFixed, VT::Double, 9, 3, 0.000005, 0.000005, 1, 1000, false, kNumber);
  // The YMP400 soft panel has one readout of each kind plus a noise readout, and it returns before
  // the per-board fields, so it gets no Rmemb fields.
  if (Kind_Amplifier() == AmplifierKind::Ymp400 && State_StimBase.noInterface) {
    Field(kIpip1, " A", kEngineering, VT::Double, 6, 6, 0.01, -kBig, kBig, 1, false, kNumber);
    Field(kVmon1, " mV", kFixed, VT::Double, 9, 1, 0.0001, -kBig, kBig, 1000, false, kNumber);
    Field(kNoise, " A", kEngineering, VT::Double, 6, 6, 0.01, -kBig, kBig, 1, false, kNumber);
    return;
  }
  // Every other set-up gets one readout per rack board. Each readout is relative, has a step of 1
  // and is unbounded.
  MultiField(kIpip1, " A", kEngineering, 6, 6, 1, kNumber);
  MultiField(kVmon1, " mV", kInteger, 7, 0, 1000, kNumber);
  MultiField(kRmemb1, " \xBD", kEngineering, 6, 6, 1, kDashes);
}

void FillY5DragFields_RozudO5Zida() {
  const AmplifierKind kind = Kind_Amplifier();
  const bool y400 = kind == AmplifierKind::Ymp400;
  // On the YMP400 the series resistance is stored in ohms and shown ×1E-6. A step of 100000 is 0.1
  // of the shown unit, and the range 100000..9.9999E9 becomes 0.1..9999.9.
  if (y400) {
    Field(kRSeries, " M\xBD", kFixed, VT::Double, 10, 1, 100000, 100000, 9.9999E9, 1E-6, true, kNumber);
  } else {
    // The other kinds keep this value in the shown unit already (factor 1). The second series
    // resistance uses the ohm scaling of the YMP400 field but may go down to 0.
    Field(kRSeries, " M\xBD", kFixed, VT::Double, 10, 1, 0.1, 0.1, 9999.9, 1, true, kNumber);
    Field(kRSeries2, " M\xBD", kFixed, VT::Double, 10, 1, 100000, 0, 9.9999E9, 1E-6, true, kNumber);
  }
  // These fields exist only without the reference gain trim, under the same condition that creates
  // the Rs mode list and binds the Rs procedures.
  if (!HasRefGainTrim_Y5Panel()) {
    Field(kRsComp, " %", kInteger, VT::Double, 9, 5, 0.01, 0, 99.99, 100, false, kOff);
    Field(kRsPrediction, " %", kInteger, VT::Double, 9, 5, 0.01, 0, 99.99, 100, false, kOff);
  }
  // C-slow is stored in farads and shown ×1E12. A step of 1E-13 is 0.1 on screen, and the upper
  // limit of 9.999E-10 shows as 999.90.
  Field(kCSlow, " pF", kFixed, VT::Double, 10, 2, 1E-13, 0, 9.999E-10, 1E12, true, kNumber);
  Field(kCSlow2, " pF", kFixed, VT::Double, 10, 2, 1E-13, 0, 9.999E-10, 1E12, true, kNumber);
  // The C-fast total may range from 1E-14 to 2E-10 stored, which is 0.01 to 200 as shown.
  Field(kCFastTot, " pF", kFixed, VT::Double, 9, 2, 1E-14, 1E-14, 2E-10, 1E12, true, kNumber);
  Field(kGLeak, "S", kEngineering, VT::Double, 9, 6, 1E-13, 0, 2E-5, 1, true, kOff);
  // The Kelo40 ends here: it gets no C-fast tau, external-scale or Filter 2 fields.
  if (kind == AmplifierKind::Kelo40) return;
  // The stored tau is shown ×1E6 and may go up to 8E-6.
  Field(kCFastTau, " \xB5s", kFixed, VT::Double, 8, 2, 1E-8, 0, 8.000000000000001E-6, 1E6, true, kNumber);
  Field(kExtScale, "x", kFixed, VT::Double, 6, 3, 0.01, -1, 1, 1, true, kOff);
  // Only the YMP5/16 edits Filter 2 as a number, stored in Hz and shown ×0.001. The YMP4 and
  // YMP400 get a pop-up list under the same item instead.
  if (kind == AmplifierKind::Ymp5n)
    Field(kFilter2, " kHz", kFixed, VT::Double, 9, 1, 1, 1, 100000, 0.001, true, kNumber);
}
