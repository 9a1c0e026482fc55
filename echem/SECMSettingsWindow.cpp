/*
 * Builds the settings window over the shared SECM settings record and keeps its items in step with
 * the hardware description. Fill places every item, and parks items the hardware lacks at a
 * far-left x so they still exist for macros and the configuration. Bind then ties each item to a
 * field of the record, with limits, a display factor and an optional change action.
 * InitDialog_SECMSettings must run these in order: record setup, Initialize_ModDialog (which calls
 * Fill), Bind, the procs, then store and check. Layout_SECMSettings feeds both the rows Fill uses
 * and the window height, so the two agree.
 */
#include "echem/SECMSettingsWindow.h"

#include "dialog/DialogUt.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogUt.h"
#include "echem/SECMAmpl.h"
#include "echem/SECMController.h"
#include "echem/SECMGlobal.h"
#include "echem/SECMMotion.h"
#include "echem/SECMProcs.h"
#include "echem/SECMSettings.h"
#include "echem/SECMWindowProcs.h"
#include "settings/Setup.h"
#include "shell/Alert.h"

#include <utility>

namespace {

// Item numbers from 1. The loops over kStartPosX..kStartPosF and `kStartPosX + axis` need those
// four to stay contiguous and in axis order.
enum : int32_t {
  kMedium = 1,
  kMediumH,
  kTipMaterial,
  kTipMaterialH,
  kSampleMaterial,
  kSampleMaterialH,
  kTipDiameter,
  kTipDiameterH,
  kSampleDiameter,
  kSampleDiameterH,
  kRGValue,
  kRGValueH,
  kHPGLScaleH,
  kHPGLScale,
  kTemplateResH,
  kTemplateRes,
  kXXStartPosH,
  kYYStartPosH,
  kZZStartPosH,
  kFFStartPosH,
  kStartPosX,
  kStartPosY,
  kStartPosZ,
  kStartPosF,
  kStartPosH,
  kPosCorrection,
  kDefaultSpeed,
  kDefaultSpeedH,
  kGetPos,
  kUnplaced,
  kLedLight,
  kPauseMvdBoard,
  // The last enumerator doubles as the count; `items` holds kItems + 1 entries so an item number
  // indexes it directly. A new item must be added before kPauseMvdBoard or this line changed.
  kItems = kPauseMvdBoard
};

constexpr int32_t kWidth = 260;
constexpr int32_t kLeft = 300;
constexpr int32_t kTop = 60;
// Off the window: items kept for macros and the configuration only.
constexpr int32_t kAway = -600;

// The one record of this window; its Open flag is what stops InitDialog_SECMSettings from building
// a second copy.
DialogRecord D;
DialogItemPtr items[kItems + 1];

// Bind stores pointers into this global record, so the items edit the settings in place.
SecmSettingsRecord& S() { return SECMSettings_SECMGlobal; }
const SecmHardwareRecord& Hw() { return HW_SECMGlobal; }

// `bottom` is the item's lower edge: the rows end where the window does.
void Put(int32_t item, ItemKind kind, const char* name, const char* text, int32_t x, int32_t bottom, int32_t w,
         int32_t h = 14) {
  FillTextField_ModDialogUt(D, item, kind, StrRef::FromC(name), true, StrRef::FromC(text), x, bottom, w, h);
}

// Rows are 20 pixels apart by their lower edges. With XY motors the ZZ row sits at 279; without
// them the XX and YY rows move to x = 5 - 600 and ZZ takes their place at 239.
void Fill() {
  using K = ItemKind;
  const SettingsLayout_SECMSettings l = Layout_SECMSettings(Hw());
  const bool xy = Hw().hasXYMotors != 0;
  const bool focus = Hw().hasFocusAxis != 0;
  Put(kMediumH, K::Text, "MediumH", "Medium", 5, 20, 78);
  Put(kMedium, K::EditText, "Medium", "", 85, 20, 140);
  Put(kTipMaterialH, K::Text, "TipMaterialH", "Tip material", 5, 40, 118);
  Put(kTipMaterial, K::EditText, "TipMaterial", "", 125, 40, 100);
  Put(kSampleMaterialH, K::Text, "SampleMaterialH", "Sample material", 5, 60, 118);
  Put(kSampleMaterial, K::EditText, "SampleMaterial", "", 125, 60, 100);
  Put(kTipDiameterH, K::Text, "TipDiameterH", "Tip diameter [\xB5m]", 5, 80, 118);
  Put(kTipDiameter, K::Drag, "TipDiameter", "", 125, 80, 100);
  // The sample diameter is always off the window, yet it stays bound and reachable for macros and
  // the configuration.
  Put(kSampleDiameterH, K::Text, "SampleDiameterH", "Sample diameter [\xB5m]", kAway, 80, 118);
  Put(kSampleDiameter, K::Drag, "SampleDiameter", "", kAway, 80, 100);
  Put(kRGValueH, K::Text, "RGValueH", "RG value", 5, 100, 118);
  Put(kRGValue, K::Drag, "RGValue", "", 125, 100, 100);
  Put(kHPGLScaleH, K::Text, "HPGLScaleH", "HPGL Scaling [\xB5m/mm]", 5, 120, 118);
  Put(kHPGLScale, K::Drag, "HPGLScale", "", 125, 120, 100);
  Put(kTemplateResH, K::Text, "TemplateResH", "Template Res. [\xB5m]", 5, 140, 118);
  Put(kTemplateRes, K::Drag, "TemplateRes", "", 125, 140, 100);
  Put(kPauseMvdBoard, K::CheckBox, "PauseMvdBoard", "Pause Murovelde Board", 5, 160, 218);
  Put(kPosCorrection, K::CheckBox, "PosCorrection", "Motor Position Correction", 5, 180, 218);
  Put(kDefaultSpeedH, K::Text, "DefaultSpeedH", "DefaultSpeed [\xB5m/s] ", 5, 200, 118);
  Put(kDefaultSpeed, K::Drag, "DefaultSpeed", "", 125, 200, 100);
  Put(kStartPosH, K::Text, "StartPosH", "Start Positions", 5, 220, 100, 15);
  Put(kGetPos, K::Button, "GetPos", "GetPos", 125, 220, 50);
  // An x offset of 0 keeps the XX and YY rows on screen; kAway moves them off when there are no XY
  // motors.
  const int32_t xyX = xy ? 0 : kAway;
  Put(kXXStartPosH, K::Text, "XXStartPosH", "XX: ", 5 + xyX, 239, 100);
  Put(kStartPosX, K::Drag, "StartPosX", "", 125 + xyX, 239, 60);
  Put(kYYStartPosH, K::Text, "YYStartPosH", "YY: ", 5 + xyX, 259, 100);
  Put(kStartPosY, K::Drag, "StartPosY", "", 125 + xyX, 259, 60);
  Put(kZZStartPosH, K::Text, "ZZStartPosH", "ZZ: ", 5, l.zzRow, 100);
  Put(kStartPosZ, K::Drag, "StartPosZ", "", 125, l.zzRow, 60);
  const int32_t fX = focus ? 0 : kAway;
  Put(kFFStartPosH, K::Text, "FFStartPosH", "FF: ", 5 + fX, l.zzRow + 20, 100);
  Put(kStartPosF, K::Drag, "StartPosF", "", 125 + fX, l.zzRow + 20, 60);
  Put(kUnplaced, K::Text, "Unplaced", "", kAway, 20, 10);
  // With XY motors, a focus axis and an LED, lastRow is 299, so the checkbox's lower edge is 319
  // inside a 320-high window.
  Put(kLedLight, K::CheckBox, "LedLight", "LED Light", 5 + (Hw().hasLed != 0 ? 0 : kAway), l.lastRow + 20, 100);
  SetColors_DialogUt(&D, nullptr);
}

// Binds the value and the change action first, then the drag limits. `factor` scales the stored
// value for display: 1e6 shows metres as µm.
void Drag(int32_t item, void* value, double min, double max, double step, int32_t digits, double factor,
          Proc_ModDialog action) {
  FillProcField_ModDialogUt(D, item, value, action, nullptr);
  FillDragField_ModDialogUt(D, item, "", 1, ItemValueType::Double, 10, digits, step, min, max, factor, true, 0);
}

void TipDiameterChanged() { SetElectrodeArea_SECMAmpl(); }

void CorrectionChanged() {
  motor_x_drift_comp_SECMGlobal = 0.0;
  motor_y_drift_comp_SECMGlobal = 0.0;
  motor_z_drift_comp_SECMGlobal = 0.0;
}

void LedChanged() { ASI_LedLight_SECMGlobal(S().ledLight); }

void Bind() {
  // The text fields are char[24], so the limit of 23 characters leaves room for the terminator.
  for (auto [item, text] : {std::pair{kMedium, S().medium}, std::pair{kTipMaterial, S().tipMaterial},
                            std::pair{kSampleMaterial, S().sampleMaterial}}) {
    FillEdittextField_ModDialogUt(D, item, text, 23);
    FillProcField_ModDialogUt(D, item, text, nullptr, nullptr);
  }
  // Stored in metres and shown in µm, this ranges from 0.01 µm to 1000 µm. A change recomputes the
  // electrode area.
  Drag(kTipDiameter, &S().tipDiameter, 1e-8, 0.001, 1e-8, 2, 1e6, TipDiameterChanged);
  Drag(kSampleDiameter, &S().sampleDiameter, 1e-8, 0.001, 1e-8, 2, 1e6, nullptr);
  Drag(kRGValue, &S().rgValue, 0.1, 100.0, 1.0, 7, 1.0, nullptr);
  Drag(kHPGLScale, &S().hpglScale, 0.0, 100.0, 0.1, 7, 1.0, nullptr);
  Drag(kTemplateRes, &S().minIncrement, 0.0, 100.0, 0.1, 7, 1.0, nullptr);
  Drag(kDefaultSpeed, &S().defaultSpeed, 1.0, 500.0, 1.0, 2, 1.0, nullptr);
  for (int32_t axis = 0; axis < 4; ++axis) {
    double low = 0.0;
    double high = 0.0;
    // Each axis's drag range follows its travel and direction, so it is set per axis here and not
    // fixed.
    StartPosLimits_SECMSettings(Hw(), axis, low, high);
    Drag(kStartPosX + axis, &S().userStartPos[axis], low, high, 1.0, 2, 1.0, nullptr);
  }
  // Bound straight to the global skip flag, which InitDialog_SECMSettings clears each time the
  // window is made.
  FillProcField_ModDialogUt(D, kPauseMvdBoard, &SECMskipUpdate_SECMGlobal, nullptr, nullptr);
  FillProcField_ModDialogUt(D, kPosCorrection, &S().positionCorrection, CorrectionChanged, nullptr);
  FillProcField_ModDialogUt(D, kLedLight, &S().ledLight, LedChanged, nullptr);
  FillProcField_ModDialogUt(D, kGetPos, nullptr, GetPos_SECMSettings, nullptr);
}

// Closing only hides the window, so its bindings stay live.
bool HideWindow(int32_t) {
  Hide_SECMWindowProcs(D);
  return true;
}

bool Broadcast(int32_t message) {
  Broadcast_SECMWindowProcs(D, message);
  return true;
}

}  // namespace

SettingsLayout_SECMSettings Layout_SECMSettings(const SecmHardwareRecord& hw) {
  SettingsLayout_SECMSettings l{};
  // Example: XY motors and a focus axis give zzRow 279, lastRow 299 and height 280 + 20 + 20 = 320
  // with an LED.
  l.zzRow = hw.hasXYMotors != 0 ? 279 : 239;
  l.lastRow = hw.hasFocusAxis != 0 ? l.zzRow + 20 : l.zzRow;
  l.height = (hw.hasXYMotors != 0 ? 280 : 240) + (hw.hasFocusAxis != 0 ? 20 : 0) + (hw.hasLed != 0 ? 20 : 0);
  return l;
}

void StartPosLimits_SECMSettings(const SecmHardwareRecord& hw, int32_t axis, double& low, double& high) {
  const double travel = hw.travel[axis];
  // Travel 25000 with direction +1 gives 0..25000; any direction that is not positive, zero
  // included, gives -25000..0.
  low = hw.direction[axis] > 0 ? 0.0 : -travel;
  high = hw.direction[axis] > 0 ? travel : 0.0;
}

void StartFromPositions_SECMSettings(const SecmHardwareRecord& hw, const double pos[4], double start[4]) {
  start[0] = hw.direction[0] * pos[0];
  start[1] = hw.direction[1] * pos[1];
  // ZZ counts back from its travel end as a negative value: travel 10000 at position 2500 gives
  // -7500. FF is travel minus position.
  start[2] = -(hw.travel[2] - pos[2]);
  start[3] = hw.travel[3] - pos[3];
}

void InitModule_SECMSettings() { ClearRecord_ModDialogUt(D); }

bool InitDialog_SECMSettings() {
  if (D.Open) return true;
  const SettingsLayout_SECMSettings l = Layout_SECMSettings(Hw());
  // The height comes from the layout, so the window shrinks when axes or the LED are missing.
  if (!InitializeRecord_ModDialogUt(D, items, true, false, "Murovelde: Settings", "SECMSettings",
                                    Settings_Setup.DialogFont, Settings_Setup.DialogFontSize, kItems, kLeft,
                                    kTop + l.height, kWidth, l.height, 0)) {
    OK_Alert("Cannot setup SECM: Settings Dialog");
    return false;
  }
  if (!Initialize_ModDialog(D, 0, Fill, nullptr, false, true, true, true, false, "SECMSettings")) {
    OK_Alert("Cannot initialize SECM Settings");
    return false;
  }
  Bind();
  SetProcs_ModDialog(D, nullptr, nullptr, Activate_SECMWindowProcs, nullptr, nullptr, nullptr, nullptr, nullptr, HideWindow,
                     Broadcast, nullptr);
  StoreAndAlert_ModDialog(D, "SECMSettings");
  CheckAllValues_ModDialogUt(D);
  SECMskipUpdate_SECMGlobal = false;
  // Its place is not kept: made with the others, it waits for the menu.
  ShowAsStored_SECMWindowProcs(D, false);
  return true;
}

void Show_SECMSettings() {
  if (!InitDialog_SECMSettings()) return;
  Reveal_SECMWindowProcs(D);
}

// The start positions are written even while the window is closed; only the redraw needs it open.
void GetPos_SECMSettings() {
  motor_get_pos_SECMGlobal(static_cast<uint8_t>(SecmAxis::All));
  const double pos[4] = {motor_xxpos_SECMGlobal, motor_yypos_SECMGlobal, motor_zzpos_SECMGlobal,
                         motor_ffpos_SECMGlobal};
  StartFromPositions_SECMSettings(Hw(), pos, S().userStartPos);
  if (!D.Open) return;
  for (int32_t item = kStartPosX; item <= kStartPosF; ++item) UpdateItem_ModDialog(&D, item);
}

void Shutdown_SECMSettings() {
  // A window that was never made has nothing to shut down.
  if (D.Open) Shutdown_ModDialog(D);
}
