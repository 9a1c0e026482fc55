#include "amplwin/AmplWinYmp400.h"

#include "amplifier/AmplProcs.h"
#include "amplifier/Amplifier.h"
#include "amplifier/Ymp4.h"
#include "amplifier/Ymp400Ampl.h"
#include "amplwin/AmplWinProcs.h"
#include "amplwin/RozudO5Zida.h"
#include "amplwin/RuvadE5Vavu.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogUt.h"
#include "tree/RunState.h"

#include <array>

// Named, so that the unity build's neighbours with their own local names
// stay apart.
namespace amplwinymp400 {

using namespace ampl;
using VT = ItemValueType;

DialogRecord& D = Dialog_Ymp5Base;

// The items bound here: only they are drawn anew for the mirror, so that a
// report never draws into an item that shows something else.
std::array<bool, kItems_RuvadE5Vavu + 1> bound{};

bool Exists(int32_t item) { return D.Items != nullptr && D.Items[item]->Kind != ItemKind::NotKnown; }

bool IsList(int32_t item) { return Exists(item) && D.Items[item]->Kind == ItemKind::List; }

void Bind(int32_t item, void* value, VT type, Proc_ModDialog action) {
  if (!Exists(item)) return;
  FillProcField_ModDialogUt(D, item, value, action, nullptr);
  if (value != nullptr) D.Items[item]->ValueType = type;
  bound[item] = true;
}

// A list of positions: only where the layout gives the item as a list.
void BindList(int32_t item, uint8_t* value, Proc_ModDialog action) {
  if (IsList(item)) Bind(item, value, VT::Byte, action);
}

double ItemValue(int32_t item) {
  if (!Exists(item) || D.Items[item]->ValueRef == nullptr || D.Items[item]->ValueType != VT::Double) return 0.0;
  return *static_cast<const double*>(D.Items[item]->ValueRef);
}

void RedrawItem(int32_t item) {
  if (item == kGain) {
    Refresh_AmplWinProcs();
    Redraw_RozudO5Zida(kGain);
    return;
  }
  if (item >= 0 && item <= kItems_RuvadE5Vavu && bound[item]) Redraw_RozudO5Zida(item);
}

// The list shows the unit's bandwidth as the mirror reports it; a choice
// goes out through the filter rule the YMP4 family shares.
void Filter2() {
  Window_AmplProcs.filter2Index = Window_Ymp400Ampl.filter;
  SetYmp4Filter_AmplProcs();
  Window_Ymp400Ampl.filter = static_cast<uint8_t>(Window_AmplProcs.filter2Index);
  RedrawItem(kFilter2);
}

void TakeMode(RecordingMode mode) {
  SetMode_Amplifier(mode);
  State_StimBase.recordingMode = static_cast<uint8_t>(mode);
  ActivateMode_AmplProcs();
}

void CopyToLfvcHold(int32_t from) {
  Window_Ymp400Ampl.lfvcHold = ItemValue(from);
  Redraw_RozudO5Zida(kLFVCVmemb);
  SetLFVCHold_Ymp4();
}

void ModeProc() {
  const uint8_t selection = GetSelectionMode_ModDialog();
  if (selection == kSelectionChoosing || selection == kSelectionNoChoice) return;
  SetAmplMode_Ymp400Ampl();
}

void InstallDriverHooks() {
  WindowHooks_Ymp400Ampl h;
  h.exists = [] { return D.Items != nullptr; };
  h.activeItem = [] { return GetActiveItem_ModDialog(&D); };
  h.redraw = RedrawItem;
  h.enableCSlowRange1000 = [](bool enabled) {
    if (IsList(kCSlowRange)) EnableItemInList_ModDialogUt(D, kCSlowRange, 4, enabled);
  };
  h.takeMode = TakeMode;
  InstallWindowHooks_Ymp400Ampl(h);
}

}  // namespace amplwinymp400

void FillSetupProcs_AmplWinYmp400() {
  using namespace amplwinymp400;
  bound.fill(false);
  if (D.Items == nullptr || Kind_Amplifier() != AmplifierKind::Ymp400) return;
  InstallDriverHooks();
  Ymp400Items& w = Window_Ymp400Ampl;
  // The YMP400's own panel gives "Filter2" as its list of bandwidths; the
  // YMP5/16 layout's number field of that name stays unbound.
  if (IsList(kFilter2)) {
    BindList(kFilter2, &w.filter, Filter2);
    D.Items[kFilter2]->Executable = true;
  }
  Bind(kCFastTot, &w.cFast, VT::Double, SetCFast_Ymp4);
  Bind(kAutoCFast, nullptr, VT::Double, AutoCFast_Ymp4);
  Bind(kCFastTau, &w.cFastTau, VT::Double, SetCFastTau_Ymp4);
  Bind(kCSlow, &w.cSlow, VT::Double, SetCSlow_Ymp4);
  BindList(kCSlowRange, &w.cSlowRange, SetCSlowRange_Ymp4);
  Bind(kAutoCSlow, nullptr, VT::Double, AutoCSlow_Ymp4);
  Bind(kRSeries, &w.rSeries, VT::Double, SetRSeries_Ymp4);
  Bind(kRsComp, &w.rsComp, VT::Double, SetRsValue_Ymp4);
  BindList(kRsMode, &w.rsRange, SetRsMode_Ymp4);
  BindList(kStimFilter, &w.extStim, SetStimFilter_Ymp4);
  Bind(kReset, nullptr, VT::Double, Reset_Ymp4);
  BindList(kLFVCVmembTau, &w.lfvcMode, SetLFVCMode_Ymp4);
  Bind(kLFVCVmemb, &w.lfvcHold, VT::Double, SetLFVCHold_Ymp4);
  Bind(kVmembToLFVCVmemb, nullptr, VT::Double, [] { CopyToLfvcHold(kVHold); });
  Bind(kVmonToLFVCVmemb, nullptr, VT::Double, [] { CopyToLfvcHold(kVmon1); });
  for (int32_t item : {kCFastTot, kAutoCFast, kCFastTau, kCSlow, kCSlowRange, kAutoCSlow, kRSeries, kRsComp, kRsMode,
                       kReset, kLFVCVmembTau, kLFVCVmemb, kVmembToLFVCVmemb, kVmonToLFVCVmemb})
    if (bound[item]) D.Items[item]->Executable = true;
  if (!State_StimBase.noInterface) return;
  Bind(kVHold, &w.vHold, VT::Double, SetVHold_Ymp400Ampl);
  Bind(kIHold, &w.iHold, VT::Double, SetIHold_Ymp400Ampl);
  Bind(kVzero, &w.vZero, VT::Double, SetVzero_Ymp400Ampl);
  Bind(kAutoZero, nullptr, VT::Double, AutoOffset_Ymp400Ampl);
  Bind(kIpip1, &w.iMonitor, VT::Double, nullptr);
  Bind(kVmon1, &w.vMonitor, VT::Double, nullptr);
  Bind(kNoise, &w.noise, VT::Double, nullptr);
  BindList(kMode, &w.mode, ModeProc);
  UpdateAmplMode_Ymp400Ampl();
}
