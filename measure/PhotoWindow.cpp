/*
 * Builds and runs the photometry/imaging window that edits Params_Photometry and drives the light
 * source. Initialize_Photometry creates the dialog once: Fill places every item, Lists fills the
 * menus, Bind ties each item to the parameter it edits and to the action run after a change, and
 * ShowPaneItems shows only what the configured device and mode use. The menus edit byte copies of
 * the parameters, so any code that replaces Params_Photometry must copy them again. Light output
 * from the window waits while a protocol or acquisition runs; a rest due on leaving is kept in
 * restOwed until RestIfOwed_Photometry makes it.
 */
#include "measure/PhotoWindow.h"

#include "dialog/DialogUt.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogUt.h"
#include "measure/ImagingReload.h"
#include "measure/PhotoLight.h"
#include "measure/PhotoRecompute.h"
#include "measure/PhotoScan.h"
#include "measure/PhotoSettings.h"
#include "settings/Setup.h"
#include "settings/TextFile.h"
#include "shell/Alert.h"
#include "shell/GraphPoly.h"
#include "shell/GraphicsOutput.h"
#include "tree/RunState.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

// The one record behind the window; the code here checks its Open flag before using it, and Redraw
// also checks Visible.
DialogRecord Dialog_Photometry;

namespace photowindow {

// A protocol or a series drives the light source; the window leaves its
// output alone meanwhile.
bool LightFree() { return !State_StimBase.protocolRunning && !State_StimBase.acquiring; }
// Set by RestOnLeaving when the window is left during a protocol or series; cleared by Activate,
// RestIfOwed_Photometry and ForgetOwedRest_Photometry.
bool restOwed = false;

using K = ItemKind;
using VT = ItemValueType;

// Item numbers start at 1 and index Dialog_Photometry.Items, and kItems is the last one, so items
// has one slot more. ShowPaneItems treats kScanWindow to kLamdaBack as one range, the calibration
// pane, so an item inserted between them joins that pane.
enum Item : int32_t {
  kScanWindow = 1, kDegOffs, kFSlope, kFOffset, kScan1, kScan2, kLamda1, kVolt1, kLamda2, kVolt2,
  kComputeFactors, kMinVolt, kMaxVolt, kFOffsetH, kFSlopeH, kLamda1H, kLamda2H, kMinVoltH, kMaxVoltH,
  kDegOffsH, kCalibMode, kLamdaBack, kWaveToVBack, kShowCalib, kHideCalib, kUndo, kDefaults, kResting,
  kRestingH, kFilterDac, kFilterDacH, kWavelength, kSetRest, kRmax, kRmin, kKd, kBackground1, kBackground2,
  kBackground3, kDeadTime, kCreateRatio, kCreateCa, kCompute, kReloadRoi, kImagingHisto, kRmaxH, kRminH, kKdH,
  kBackground1H, kBackground2H, kBackground3H, kDeadTimeH, kCreateH, kFilterPos, kSpeed, kFilterPosH, kSpeedH,
  kWindowSwitch, kShutterType, kShutterOpen, kCameraTrigger, kCameraTriggerH, kAdc1Value, kAdc1Signal, kAdc1Text,
  kAdc2Value, kAdc2Signal, kAdc2Text, kDacFilter, kItems = kDacFilter
};

constexpr uint8_t kAdcOff = 17;  // the "off" entry of an AD list

constexpr int32_t kWidth = 518, kZoomedHeight = 480;
// Where a window without a stored place opens (the record is placed by its
// bottom edge).
constexpr int32_t kLeft = 60, kTop = 98;
// The largest finite float, used as both bounds of drag fields that have no real limit.
constexpr double kNoLimit = 3.4028234663852886e38;

DialogItemPtr items[kItems + 1];
// The window-switch list's selection, passed to the hook on each change and never read back.
uint8_t switchValue = 0;
// The byte lists are bound to these copies rather than to the 16-bit parameters. Each change
// handler hands its copy on, and Undo, Defaults and Configure_Photometry copy the parameters back
// into them.
uint8_t shutterChoice = 0;
uint8_t cameraChoice = 0;  // the lists hold bytes
uint8_t dacChoice = 0;

// Used until InstallWindowHooks_Photometry supplies others, so the hooks can always be called;
// NoAdc's NaN makes ShowEmission_Photometry skip the input.
void NoList(DialogRecord&, int32_t) {}
void NoSwitch(int32_t) {}
double NoAdc(int32_t) { return std::nan(""); }
WindowHooks_Photometry hooks{NoList, NoSwitch, NoAdc};
// Last reading of each emission input in volts, shown by the two value fields and returned by
// Emission_Photometry; a failed reading keeps the old value.
double emission[2] = {0.0, 0.0};
double nextEmission = 0.0;
uint8_t adcChoice[2] = {0, 0};  // the lists hold bytes
// Only acted on with a grating device: Resize, ShowPaneItems and ShowCalibration_Photometry all
// test Grating() as well.
bool calibrationShown = false;
// The last scan, kept so that a redraw of the window draws it again.
bool scanned = false;
ScanResult_Photometry lastScan;

PhotometryParams& P() { return Params_Photometry; }
LightSourceDevice Device() { return static_cast<LightSourceDevice>(P().Device); }
bool Grating() { return Device() == LightSourceDevice::TillCairn; }
bool Imaging() { return Settings_Setup.ImagingKind != 0; }

// An imaging window holds the camera trigger's row above the buttons: what
// lies below moves down by it.
int32_t ImagingRow() { return Imaging() ? 24 : 0; }

// Window height without the calibration pane: 230 for DeltaRAM, 195 for every other device.
int32_t DeviceHeight() {
  switch (Device()) {
    case LightSourceDevice::DeltaRAM: return 230;
    default: return 195;  // room for the calcium constants and the compute buttons
  }
}

int32_t NormalHeight() { return DeviceHeight() + ImagingRow(); }

// Appended to the window title at creation, hence the leading colon; a device not listed adds
// nothing.
const char* DeviceName() {
  switch (Device()) {
    case LightSourceDevice::TillCairn: return ":  TILL Photonics / Cairn OptoScan";
    case LightSourceDevice::DG4: return ":  DG-4 / DG-5";
    case LightSourceDevice::Lambda10: return ":  Lambda-10";
    case LightSourceDevice::DeltaRAM: return ":  pti DeltaRAM";
    default: return "";
  }
}

std::string Title() { return Title_Photometry(); }

// Calls made while the window is closed or hidden are dropped, so handlers can redraw without
// checking.
void Redraw(int32_t item) {
  if (Dialog_Photometry.Open && Dialog_Photometry.Visible) UpdateItem_ModDialog(&Dialog_Photometry, item);
}

// Items are placed by x and by their bottom edge, and height defaults to 16. The flag passed on is
// true for every kind but plain text.
void Define(int32_t item, K kind, const char* name, const char* text, int32_t x, int32_t bottom, int32_t width,
            int32_t height = 16) {
  FillTextField_ModDialogUt(Dialog_Photometry, item, kind, StrRef::FromC(name), kind != K::Text, StrRef::FromC(text),
                            x, bottom, width, height);
}

// Places every item whatever the device, and some share a place: the filter position with the
// excitation DAC items, and the emission inputs with the imaging checkboxes and buttons.
// ShowPaneItems decides which of them are visible. Items below the buttons move down by ImagingRow
// so that the camera-trigger row at 180 fits.
void Fill() {
  const int32_t low = ImagingRow();
  // The upper part: the resting wavelength and the monochromator's output.
  Define(kRestingH, K::Text, "RestingWLH", "Resting Wavelength", 10, 26, 130);
  Define(kResting, K::Drag, "Resting", "", 145, 26, 90);
  Define(kSetRest, K::Button, "SetRest", "Set", 245, 26, 50);
  Define(kFilterDacH, K::Text, "DacText", "Excit.", 10, 50, 45);
  Define(kDacFilter, K::List, "DacFilter", "", 58, 50, 60);
  Define(kFilterDac, K::Drag, "FilterDac", "", 122, 50, 84);
  Define(kWavelength, K::Drag, "Wavelength", "", 210, 50, 80);
  Define(kWaveToVBack, K::Text, "WaveToVBack", "Wavelength to Volts", 300, 20, 210);
  Define(kFOffsetH, K::Text, "FOffsetH", "Offset", 305, 42, 60);
  Define(kFOffset, K::Drag, "FOffset", "", 370, 42, 130);
  Define(kFSlopeH, K::Text, "FSlopeH", "Slope", 305, 62, 60);
  Define(kFSlope, K::Drag, "FSlope", "", 370, 62, 130);
  // A filter changer's position (and speed) where a monochromator has its output.
  Define(kFilterPosH, K::Text, "FilterPosH", "Position", 10, 50, 60);
  Define(kFilterPos, K::Drag, "FilterPos", "", 75, 50, 60);
  Define(kSpeedH, K::Text, "SpeedH", "Speed", 145, 50, 50);
  Define(kSpeed, K::Drag, "Speed", "", 200, 50, 60);
  // The emission inputs of a photometry light source.
  Define(kAdc1Text, K::Text, "Adc1Text", "Emit-1", 200, 130, 45);
  Define(kAdc1Signal, K::List, "Adc1Signal", "", 250, 130, 70);
  Define(kAdc1Value, K::FramedNumber, "Adc1Value", "", 325, 130, 90);
  Define(kAdc2Text, K::Text, "Adc2Text", "Emit-2", 260, 156, 45);
  Define(kAdc2Signal, K::List, "Adc2Signal", "", 310, 156, 70);
  Define(kAdc2Value, K::FramedNumber, "Adc2Value", "", 385, 156, 90);
  // The shutter, below the light source's output.
  Define(kShutterType, K::List, "ShutterType", "", 10, 67, 150, 15);
  Define(kShutterOpen, K::Switch, "ShutterOpen", "Shutter Open", 170, 67, 120, 15);
  // The calcium constants, backgrounds and the compute buttons.
  Define(kRmaxH, K::Text, "RmaxH", "R-max", 10, 86, 60);
  Define(kRmax, K::Drag, "Rmax", "", 75, 86, 90);
  Define(kRminH, K::Text, "RminH", "R-min", 175, 86, 50);
  Define(kRmin, K::Drag, "Rmin", "", 230, 86, 90);
  Define(kKdH, K::Text, "KdH", "Kd * Sf", 330, 86, 60);
  Define(kKd, K::Drag, "Kd", "", 395, 86, 113);
  Define(kBackground1H, K::Text, "Background1H", "Background1", 10, 108, 85);
  Define(kBackground1, K::Drag, "Background1", "", 98, 108, 74);
  Define(kBackground2H, K::Text, "Background2H", "Background2", 178, 108, 85);
  Define(kBackground2, K::Drag, "Background2", "", 266, 108, 74);
  Define(kBackground3H, K::Text, "Background3H", "Background3", 346, 108, 85);
  Define(kBackground3, K::Drag, "Background3", "", 434, 108, 74);
  Define(kDeadTimeH, K::Text, "DeadTimeH", "Dead Time", 10, 130, 70);
  Define(kDeadTime, K::Drag, "DeadTime", "", 85, 130, 90);
  Define(kCreateH, K::Text, "CreateH", "Virtual Traces to create:", 200, 130, 170);
  Define(kCreateRatio, K::CheckBox, "CreateRatio", "Ratio", 375, 130, 60);
  Define(kCreateCa, K::CheckBox, "CreateCa", "Ca", 440, 130, 50);
  Define(kCompute, K::Button, "Compute", Imaging() ? "Ratio + Ca" : "Compute Traces of Marked Targets", 10, 156,
         Imaging() ? 90 : 240);
  Define(kReloadRoi, K::Button, "ReloadROI", "Compute Traces of Marked Targets: All", 106, 156, 200);
  Define(kImagingHisto, K::Button, "ImagingHisto", "Compute Histograms of Marked Targets", 312, 156, 196);
  Define(kCameraTriggerH, K::Text, "CameraTriggerH", "Camera Trigger", 10, 180, 100);
  Define(kCameraTrigger, K::List, "CameraTrigger", "", 115, 180, 100);
  // With the imaging row the buttons sit at bottom 209, below the camera trigger at 180; without
  // it they sit at 185.
  Define(kUndo, K::Button, "Undo", "Undo", 10, low + 185, 80);
  Define(kDefaults, K::Button, "Defaults", "Set Defaults", 100, low + 185, 100);
  Define(kWindowSwitch, K::List, "WindowSwitch", "", 208, low + 185, 86);
  Define(kShowCalib, K::Button, "ShowCalib", "Show Calibration", 300, low + 185, 120);
  Define(kHideCalib, K::Button, "HideCalib", "Hide", 430, low + 185, 78);
  // The calibration pane below.
  Define(kLamdaBack, K::Text, "LamdaBack", "Wavelength Calibration", 10, low + 212, 200);
  Define(kScanWindow, K::GWindow, "ScanWindow", "", 10, low + 370, 498, 150);
  Define(kLamda1H, K::Text, "Lamda1H", "wavelength   -  lower  -      volt", 10, low + 392, 230);
  Define(kLamda1, K::Drag, "Lamda1", "", 10, low + 412, 80);
  Define(kVolt1, K::Drag, "Volt1", "", 95, low + 412, 90);
  Define(kScan1, K::Button, "Scan1", "Scan", 190, low + 412, 50);
  Define(kLamda2H, K::Text, "Lamda2H", "wavelength   -  upper  -      volt", 270, low + 392, 230);
  Define(kLamda2, K::Drag, "Lamda2", "", 270, low + 412, 80);
  Define(kVolt2, K::Drag, "Volt2", "", 355, low + 412, 90);
  Define(kScan2, K::Button, "Scan2", "Scan", 450, low + 412, 50);
  Define(kMinVoltH, K::Text, "MinVoltH", "from", 10, low + 436, 35);
  Define(kMinVolt, K::Drag, "MinVolt", "", 50, low + 436, 90);
  Define(kMaxVoltH, K::Text, "MaxVoltH", "to", 150, low + 436, 20);
  Define(kMaxVolt, K::Drag, "MaxVolt", "", 175, low + 436, 90);
  Define(kComputeFactors, K::Button, "ComputeFactors", "Compute Factors", 370, low + 436, 130);
  Define(kCalibMode, K::List, "CalibMode", "", 10, low + 462, 190);
  Define(kDegOffsH, K::Text, "DegOffsH", "Angle \xA7", 220, low + 462, 50);
  Define(kDegOffs, K::Drag, "DegOffs", "", 275, low + 462, 90);
  SetColors_DialogUt(&Dialog_Photometry, nullptr);
}

// An entry's position in a list is the value stored. CalibrationMode 0 is the first calibration
// entry, the only one under which ShowPaneItems shows the angle offset, and the shutter list
// stores 0 to 2.
void Lists() {
  CreateMenuList_ModDialogUt(Dialog_Photometry, kCalibMode, "");
  AddListItem_ModDialogUt(Dialog_Photometry, kCalibMode, "Polychrom I - IV");
  AddListItem_ModDialogUt(Dialog_Photometry, kCalibMode, "Polychrom V (linear)");
  CreateMenuList_ModDialogUt(Dialog_Photometry, kShutterType, "");
  for (const char* type : {"No Shutter", "Shutter Controller", "Digital-out 7"})
    AddListItem_ModDialogUt(Dialog_Photometry, kShutterType, StrRef::FromC(type));
  // DA-0 to DA-7, "off", then digital line n as entry 11 + n: the list's
  // entries are the camera trigger's values.
  DacList_DialogUt(&Dialog_Photometry, kCameraTrigger, false, true, false, false, false);
  DacList_DialogUt(&Dialog_Photometry, kDacFilter, false, false, false, false, false);
  AdcList_DialogUt(&Dialog_Photometry, kAdc1Signal, false, false);
  AdcList_DialogUt(&Dialog_Photometry, kAdc2Signal, true, false);
  // The window-switch list stays empty unless the installed hook fills it.
  CreateMenuList_ModDialogUt(Dialog_Photometry, kWindowSwitch, "");
  hooks.createWindowSwitchList(Dialog_Photometry, kWindowSwitch);
}

void SwitchWindow() { hooks.listSwitch(switchValue); }

// New factors move the wavelength that the present output gives.
void ShowWavelength() {
  // Converts the DAC volts now output back to a wavelength with the present factors, so an edit of
  // slope, offset or angle shows its effect at once.
  P().WaveLength0 = VoltsToWavelength_Photometry(Light_Photometry.filterDac);
  Redraw(kWavelength);
}

// Clears and frames the graph, then draws the last scan's responses and its
// finding.
void DrawScan() {
  // Nothing is drawn until Resize has made the graph window, nor while that window is hidden. The
  // frame uses a unit scale, and the responses are then drawn on their own range.
  GraphicsWindow graph = Dialog_Photometry.Items[kScanWindow]->DrawWindow;
  if (graph == nullptr || !Dialog_Photometry.Items[kScanWindow]->Visible) return;
  SetScaling_Graphics(graph, 0, 0, 1, 1);
  ClearWindow_Graphics(graph);
  Rectangle_Graphics(graph, 0, 0, 1, 1);
  if (!scanned) return;
  Text_Graphics(graph, 0.02, 0.88, StrRef(lastScan.text));
  const double low = lastScan.minResponse, high = lastScan.maxResponse;
  // A flat scan would give a zero range: responses all at 100 are drawn against 100 to 101.
  SetScaling_Graphics(graph, 0, low, 1, high > low ? high : low + 1);
  SetScalingInt_Graphics(graph, 0, low, 1, high > low ? high : low + 1);
  PolylineInt16_GraphPoly(graph, 0, 0, 1, lastScan.responses.data(), kScanSteps_Photometry, true, false, true);
  ForceUpdate_Graphics(graph);
}

// The result is kept in lastScan so that redraws, resizes and broadcasts draw it again. The range
// fields and the scanned point's volt field are redrawn to show their values after the scan.
void Scan(bool upper) {
  lastScan = RunScan_Photometry(upper);
  scanned = true;
  for (int32_t item : {kMinVolt, kMaxVolt, upper ? kVolt2 : kVolt1}) Redraw(item);
  DrawScan();
}

void Scan1() { Scan(false); }
void Scan2() { Scan(true); }

void ComputeFactors() {
  // On FALSE nothing is redrawn; only the alert is shown.
  if (!ComputeFactors_Photometry(P())) {
    OK_Alert("The two calibration points do not define the conversion factors.");
    return;
  }
  Redraw(kFSlope);
  Redraw(kFOffset);
  ShowWavelength();
}

// Visible and Enabled are set together for each item, except that the second emission value stays
// disabled while its input is kAdcOff. Slope and offset show with a grating or DeltaRAM even when
// the pane is closed. The angle offset also needs CalibrationMode 0.
void ShowPaneItems() {
  const bool grating = Grating();
  for (int32_t item = kScanWindow; item <= kLamdaBack; ++item) {
    bool shown = grating && calibrationShown;
    if (item == kFSlope || item == kFOffset || item == kFSlopeH || item == kFOffsetH)
      shown = grating || Device() == LightSourceDevice::DeltaRAM;
    if (item == kDegOffs || item == kDegOffsH) shown = shown && P().CalibrationMode == 0;
    Dialog_Photometry.Items[item]->Visible = shown;
    Dialog_Photometry.Items[item]->Enabled = shown;
  }
  const bool monochromator = grating || Device() == LightSourceDevice::DeltaRAM;
  for (int32_t item : {kWaveToVBack, kFilterDac, kFilterDacH, kWavelength, kDacFilter}) {
    Dialog_Photometry.Items[item]->Visible = monochromator;
    Dialog_Photometry.Items[item]->Enabled = monochromator;
  }
  for (int32_t item : {kFilterPos, kFilterPosH, kSpeed, kSpeedH}) {
    // A filter changer always shows its position, and shows its speed only when
    // HasSpeed_Photometry holds.
    const bool shown = IsFilterChanger_Photometry() && (HasSpeed_Photometry() || (item != kSpeed && item != kSpeedH));
    Dialog_Photometry.Items[item]->Visible = shown;
    Dialog_Photometry.Items[item]->Enabled = shown;
  }
  // Emission inputs belong to photometry alone: an imaging device hides them even when a
  // photometry device is also set.
  const bool photometry = Settings_Setup.PhotoKind != 0 && !Imaging();
  for (int32_t item : {kAdc1Value, kAdc1Signal, kAdc1Text, kAdc2Value, kAdc2Signal, kAdc2Text}) {
    Dialog_Photometry.Items[item]->Visible = photometry;
    Dialog_Photometry.Items[item]->Enabled = photometry && (item != kAdc2Value || P().Adc2Signal != kAdcOff);
  }
  Dialog_Photometry.Items[kShutterOpen]->Visible = HasShutter_Photometry();
  Dialog_Photometry.Items[kShutterOpen]->Enabled = HasShutter_Photometry();
  for (int32_t item : {kCreateRatio, kCreateCa, kCreateH, kReloadRoi, kImagingHisto, kCameraTrigger, kCameraTriggerH}) {
    Dialog_Photometry.Items[item]->Visible = Imaging();
    Dialog_Photometry.Items[item]->Enabled = Imaging();
  }
  for (int32_t item : {kDeadTime, kDeadTimeH}) {
    Dialog_Photometry.Items[item]->Visible = Device() != LightSourceDevice::NoDevice;
    Dialog_Photometry.Items[item]->Enabled = Device() != LightSourceDevice::NoDevice;
  }
  // With a grating exactly one of Show and Hide is offered; without one, neither is.
  Dialog_Photometry.Items[kShowCalib]->Visible = grating && !calibrationShown;
  Dialog_Photometry.Items[kShowCalib]->Enabled = grating && !calibrationShown;
  Dialog_Photometry.Items[kHideCalib]->Visible = grating && calibrationShown;
  Dialog_Photometry.Items[kHideCalib]->Enabled = grating && calibrationShown;
}

// Top and left are kept and the width is reset to kWidth; only the height follows
// calibrationShown. The scan window is created when the pane opens, before the update and the
// DrawScan that need it.
void Resize() {
  int32_t top = 0, left = 0, height = 0, width = 0;
  GetWindowPos_ModDialog(&Dialog_Photometry, top, left, height, width);
  const int32_t wanted = Grating() && calibrationShown ? kZoomedHeight + ImagingRow() : NormalHeight();
  SetWindowPos_ModDialog(&Dialog_Photometry, top, left, wanted, kWidth);
  ShowPaneItems();
  if (calibrationShown) CreateItemWindow_ModDialogUt(Dialog_Photometry, kScanWindow);
  Update_ModDialog(&Dialog_Photometry);
  DrawScan();
}

// Both go through ShowCalibration_Photometry, which ignores the request unless the window is open
// and the device is a grating.
void ShowCalibration() { ShowCalibration_Photometry(true); }
void HideCalibration() { ShowCalibration_Photometry(false); }

void ChangeCalibMode() {
  // The list has already stored CalibrationMode; only the angle offset's visibility depends on it.
  ShowPaneItems();
  Update_ModDialog(&Dialog_Photometry);
  DrawScan();
}

void OutputFilterDac() {
  // The drag field has already written filterDac; this outputs it and shows the wavelength it
  // gives.
  SetFilterDac_Photometry(Light_Photometry.filterDac);
  ShowWavelength();
}

void SetWavelength() {
  // The field has already written WaveLength0; the DAC field is redrawn afterwards to show
  // filterDac as it stands after the call.
  SetWavelength_Photometry();
  Redraw(kFilterDac);
}

void SetRest() {
  SetResting_Photometry();
  Redraw(kFilterDac);
  ShowWavelength();
}

void Undo() {
  // Undo_Photometry is the copy taken when the window was last hidden or configured. The list
  // copies are refreshed from it, and the resting wavelength is output only while no protocol or
  // series drives the light source.
  P() = Undo_Photometry;
  shutterChoice = P().Shutter;
  cameraChoice = static_cast<uint8_t>(P().CameraTrigger);
  dacChoice = static_cast<uint8_t>(P().DacFilter);
  adcChoice[0] = static_cast<uint8_t>(P().Adc1Signal);
  adcChoice[1] = static_cast<uint8_t>(P().Adc2Signal);
  Update_ModDialog(&Dialog_Photometry);
  DrawScan();
  if (HasResting_Photometry() && LightFree()) SetRest();
}

void Defaults() {
  // Keeps the device and takes imaging from the configuration; unlike Undo, it sends nothing to
  // the light source.
  InitParams_Photometry(P(), Device(), Settings_Setup.ImagingKind != 0);
  shutterChoice = P().Shutter;
  cameraChoice = static_cast<uint8_t>(P().CameraTrigger);
  dacChoice = static_cast<uint8_t>(P().DacFilter);
  adcChoice[0] = static_cast<uint8_t>(P().Adc1Signal);
  adcChoice[1] = static_cast<uint8_t>(P().Adc2Signal);
  Update_ModDialog(&Dialog_Photometry);
  DrawScan();
}

// The list shows the type chosen; the record keeps the old one until the
// shutter is closed with it.
void ChangeShutterType() {
  SetShutterType_Photometry(shutterChoice);
  ShowPaneItems();
  Update_ModDialog(&Dialog_Photometry);
  DrawScan();
}

// A refused trigger output leaves the list on the one in use.
void ChangeCameraTrigger() {
  // Every alert collected is shown, whether or not the trigger was taken.
  std::vector<std::string> alerts;
  const bool taken = ChangeCameraTrigger_Photometry(static_cast<int16_t>(cameraChoice), Title(), alerts);
  for (const std::string& text : alerts) OK_Alert(StrRef(text));
  if (!taken) cameraChoice = static_cast<uint8_t>(P().CameraTrigger);
  Redraw(kCameraTrigger);
}

// A refused channel leaves the list on the one in use.
void ChangeDacFilter() {
  if (!ChangeFilterDac_Photometry(static_cast<int16_t>(dacChoice), Title())) {
    dacChoice = static_cast<uint8_t>(P().DacFilter);
  }
  Redraw(kDacFilter);
}

void ChangeAdcSignal() {
  // One handler serves both inputs, so both copies are written. ShowPaneItems then enables or
  // disables the second value by whether its input is off.
  P().Adc1Signal = adcChoice[0];
  P().Adc2Signal = adcChoice[1];
  ShowPaneItems();
  Update_ModDialog(&Dialog_Photometry);
  DrawScan();
}

void OutputShutter() { SetShutter_Photometry(Light_Photometry.shutterOpen); }

void ReloadRoi() { ReloadMarked_Photometry(ReloadOperation_Photometry::Roi); }
void Histograms() { ReloadMarked_Photometry(ReloadOperation_Photometry::Histograms); }

// Every volt field shares one format with limits -10.24 and 10.24; action runs after a change, and
// nullptr runs nothing.
void VoltField(int32_t item, double* value, Proc_ModDialog action) {
  FillDragField_ModDialogUt(Dialog_Photometry, item, "V", 1, VT::Double, 9, 2, 0.001, -10.24, 10.24, 1, false, 0);
  FillProcField_ModDialogUt(Dialog_Photometry, item, value, action, nullptr);
}

void WavelengthField(int32_t item, double* value, Proc_ModDialog action) {
  // Unit is a fixed char array that need not end in a zero, so strnlen stops at its size.
  // Wavelengths are limited to 250 to 800.
  FillDragField_ModDialogUt(Dialog_Photometry, item, StrRef(std::string(P().Unit, strnlen(P().Unit, sizeof P().Unit))),
                            1, VT::Double, 7, 0, 1, 250, 800, 1, false, 0);
  FillProcField_ModDialogUt(Dialog_Photometry, item, value, action, nullptr);
}

void Bind() {
  DialogRecord& d = Dialog_Photometry;
  // Each item is bound to the parameter it edits and to the action run after a change; a nullptr
  // action only stores the value. The lists marked VT::Byte write their one-byte copies.
  FillDragField_ModDialogUt(d, kDegOffs, "\xA1", 1, VT::Double, 7, 0, 1, -90, 90, 1, false, 0);
  FillProcField_ModDialogUt(d, kDegOffs, &P().DegreeOffset, ShowWavelength, nullptr);
  // A new slope or offset at once updates the wavelength that the present output gives.
  for (const auto& [item, value] : {std::pair{kFSlope, &P().FSlope}, std::pair{kFOffset, &P().FOffset}}) {
    FillDragField_ModDialogUt(d, item, "", 1, VT::Double, 11, 6, 0.001, -kNoLimit, kNoLimit, 1, false, 0);
    FillProcField_ModDialogUt(d, item, value, ShowWavelength, nullptr);
  }
  FillProcField_ModDialogUt(d, kScan1, nullptr, Scan1, nullptr);
  FillProcField_ModDialogUt(d, kScan2, nullptr, Scan2, nullptr);
  WavelengthField(kLamda1, &P().WaveLength1, nullptr);
  VoltField(kVolt1, &P().Volt1, nullptr);
  WavelengthField(kLamda2, &P().WaveLength2, nullptr);
  VoltField(kVolt2, &P().Volt2, nullptr);
  FillProcField_ModDialogUt(d, kComputeFactors, nullptr, ComputeFactors, nullptr);
  VoltField(kMinVolt, &P().MinVolt, nullptr);
  VoltField(kMaxVolt, &P().MaxVolt, nullptr);
  FillProcField_ModDialogUt(d, kCalibMode, &P().CalibrationMode, ChangeCalibMode, nullptr);
  d.Items[kCalibMode]->ValueType = VT::Byte;
  FillProcField_ModDialogUt(d, kShowCalib, nullptr, ShowCalibration, nullptr);
  FillProcField_ModDialogUt(d, kHideCalib, nullptr, HideCalibration, nullptr);
  FillProcField_ModDialogUt(d, kUndo, nullptr, Undo, nullptr);
  FillProcField_ModDialogUt(d, kDefaults, nullptr, Defaults, nullptr);
  // Editing the resting wavelength outputs it at once, as the Set button does.
  WavelengthField(kResting, &P().Resting, SetRest);
  FillProcField_ModDialogUt(d, kSetRest, nullptr, SetRest, nullptr);
  VoltField(kFilterDac, &Light_Photometry.filterDac, OutputFilterDac);
  for (const auto& [item, value] : {std::pair{kRmax, &P().Rmax}, std::pair{kRmin, &P().Rmin}, std::pair{kKd, &P().Kd},
                                    std::pair{kBackground1, &P().Background1},
                                    std::pair{kBackground2, &P().Background2},
                                    std::pair{kBackground3, &P().Background3}}) {
    FillDragField_ModDialogUt(d, item, "", 1, VT::Double, 9, 4, 0.001, -kNoLimit, kNoLimit, 1, false, 0);
    FillProcField_ModDialogUt(d, item, value, nullptr, nullptr);
  }
  FillDragField_ModDialogUt(d, kFilterPos, "", 1, VT::Int16, 3, 0, 1, 0, 15, 1, false, 0);
  // Position 0 to 15 and speed 0 to 7 both output through SetFilterPos_Photometry on any change.
  FillProcField_ModDialogUt(d, kFilterPos, &P().FilterPos, SetFilterPos_Photometry, nullptr);
  FillDragField_ModDialogUt(d, kSpeed, "", 1, VT::Int16, 3, 0, 1, 0, 7, 1, false, 0);
  FillProcField_ModDialogUt(d, kSpeed, &P().Speed, SetFilterPos_Photometry, nullptr);
  // Dead time has no upper limit and steps by 5 microseconds.
  FillDragField_ModDialogUt(d, kDeadTime, " s", 1, VT::Double, 11, 6, 5e-6, 0.0, kNoLimit, 1, false, 0);
  FillProcField_ModDialogUt(d, kDeadTime, &P().DeadTime, nullptr, nullptr);
  FillProcField_ModDialogUt(d, kCreateRatio, &P().CreateRatio, nullptr, nullptr);
  FillProcField_ModDialogUt(d, kCreateCa, &P().CreateCa, nullptr, nullptr);
  FillProcField_ModDialogUt(d, kCompute, nullptr, RecomputeMarked_Photometry, nullptr);
  FillProcField_ModDialogUt(d, kReloadRoi, nullptr, ReloadRoi, nullptr);
  FillProcField_ModDialogUt(d, kImagingHisto, nullptr, Histograms, nullptr);
  FillProcField_ModDialogUt(d, kWindowSwitch, &switchValue, SwitchWindow, nullptr);
  shutterChoice = P().Shutter;
  FillProcField_ModDialogUt(d, kShutterType, &shutterChoice, ChangeShutterType, nullptr);
  d.Items[kShutterType]->ValueType = VT::Byte;
  FillProcField_ModDialogUt(d, kShutterOpen, &Light_Photometry.shutterOpen, OutputShutter, nullptr);
  for (int32_t i = 0; i < 2; ++i) {
    const int32_t value = i == 0 ? kAdc1Value : kAdc2Value, signal = i == 0 ? kAdc1Signal : kAdc2Signal;
    FillDragField_ModDialogUt(d, value, "V", 1, VT::Double, 9, 4, 0.001, -kNoLimit, kNoLimit, 1, false, 0);
    // The emission value fields show emission[i], which ShowEmission_Photometry writes.
    FillProcField_ModDialogUt(d, value, &emission[i], nullptr, nullptr);
    adcChoice[i] = static_cast<uint8_t>(i == 0 ? P().Adc1Signal : P().Adc2Signal);
    FillProcField_ModDialogUt(d, signal, &adcChoice[i], ChangeAdcSignal, nullptr);
    d.Items[signal]->ValueType = VT::Byte;
  }
  // Each list copy is loaded from the parameters before the list is bound to it.
  cameraChoice = static_cast<uint8_t>(P().CameraTrigger);
  FillProcField_ModDialogUt(d, kCameraTrigger, &cameraChoice, ChangeCameraTrigger, nullptr);
  dacChoice = static_cast<uint8_t>(P().DacFilter);
  FillProcField_ModDialogUt(d, kDacFilter, &dacChoice, ChangeDacFilter, nullptr);
  d.Items[kDacFilter]->ValueType = VT::Byte;
  d.Items[kCameraTrigger]->ValueType = VT::Byte;
  d.Items[kWindowSwitch]->ValueType = VT::Byte;
  WavelengthField(kWavelength, &P().WaveLength0, SetWavelength);
}

// Leaving the window puts the light source at rest, but not while a protocol
// or a series drives it: the stimulus and the protocol's light events own its
// output then, and a rest would land in the middle of a sweep. The rest is
// owed and made once they are done, unless the window is in front again.
void RestOnLeaving() {
  // A device without a resting wavelength has nothing to restore.
  if (!HasResting_Photometry()) return;
  if (!LightFree()) {
    restOwed = true;
    return;
  }
  SetResting_Photometry();
}

// Coming back to the front cancels a rest still owed from leaving.
void Activate() { restOwed = false; }

void Deactivate() { RestOnLeaving(); }

bool HideDialog(int32_t) {
  // The Undo copy is taken here, so Undo returns to the values the window had when it was last
  // hidden.
  Undo_Photometry = P();
  Hide_ModDialog(&Dialog_Photometry);
  RestOnLeaving();
  return true;
}

bool Broadcast(int32_t message) {
  // Returns TRUE always, even when closed. Messages 2 and 3 apply colours and font; 1 to 3 all
  // refresh the items and redraw the scan, and other messages do nothing.
  if (!Dialog_Photometry.Open) return true;
  switch (message) {
    case 2: SetColors_DialogUt(&Dialog_Photometry, nullptr); break;
    case 3: SetFont_DialogUt(&Dialog_Photometry, nullptr); break;
    default: break;
  }
  if (message >= 1 && message <= 3) {
    Update_ModDialog(&Dialog_Photometry);
    DrawScan();
  }
  return true;
}

bool LightSourceConfigured() {
  // Any one of the photometry device, the imaging device or the Pagemir switch makes the window
  // worth creating.
  return Settings_Setup.PhotoKind != 0 || Settings_Setup.ImagingKind != 0 || Settings_Setup.Pagemir;
}

}  // namespace photowindow

void InstallWindowHooks_Photometry(const WindowHooks_Photometry& h) {
  using namespace photowindow;
  // A missing hook is replaced by its no-op, so the window never calls a null function.
  hooks = {h.createWindowSwitchList ? h.createWindowSwitchList : NoList, h.listSwitch ? h.listSwitch : NoSwitch,
           h.readAdc ? h.readAdc : NoAdc};
}

void ShowEmission_Photometry(double now) {
  using namespace photowindow;
  // Readings are taken only when a photometry device is set and the window is showing, never
  // during a protocol or acquisition, and at most every 0.3 s: a call at 10.0 blocks further
  // readings until 10.3.
  if (Settings_Setup.PhotoKind == 0 || !Dialog_Photometry.Open || !Dialog_Photometry.Visible) return;
  if (State_StimBase.protocolRunning || State_StimBase.acquiring || now < nextEmission) return;
  nextEmission = now + 0.3;
  const int16_t signals[2] = {P().Adc1Signal, P().Adc2Signal};
  for (int32_t i = 0; i < 2; ++i) {
    // Inputs outside 0 to 15, kAdcOff (17) among them, are skipped; a NaN reading keeps the
    // previous value.
    if (signals[i] < 0 || signals[i] >= 16) continue;
    const double volts = hooks.readAdc(signals[i]);
    if (std::isnan(volts)) continue;
    emission[i] = volts;
    Redraw(i == 0 ? kAdc1Value : kAdc2Value);
  }
}

// Input 2 gives the second reading; any other value gives the first.
double Emission_Photometry(int32_t input) { return photowindow::emission[input == 2 ? 1 : 0]; }

std::string Title_Photometry() {
  if (Settings_Setup.ImagingKind != 0) return "Imaging";
  return Settings_Setup.PhotoKind != 0 ? "Photometry" : "Photometry/Imaging";
}

bool Initialize_Photometry() {
  using namespace photowindow;
  // A window already open, or nothing configured, counts as success without any work.
  if (Dialog_Photometry.Open || !LightSourceConfigured()) return true;
  UpgradeOldRecord_Photometry(P());
  const std::string title = Title();
  // A conflicting output is told in the notebook; the window is made all the same.
  if (P().Device != 0) InitFilterDac_Photometry(title);
  const std::string windowTitle = title + DeviceName();
  // The window is placed by its bottom edge, so the bottom is kTop plus the height. Only a failure
  // of the second step shuts the record down.
  if (!InitializeRecord_ModDialogUt(Dialog_Photometry, items, true, true, StrRef(windowTitle), StrRef(title),
                                    Settings_Setup.DialogFont, Settings_Setup.DialogFontSize, kItems, kLeft,
                                    kTop + NormalHeight(), kWidth, NormalHeight(), 0)) {
    OK_Alert(StrRef(title + " dialog could not be created!"));
    return false;
  }
  if (!Initialize_ModDialog(Dialog_Photometry, 0, Fill, Lists, true, true, true, false, false, StrRef(title))) {
    Shutdown_ModDialog(Dialog_Photometry);
    OK_Alert(StrRef(title + " dialog could not be initialized!"));
    return false;
  }
  // The window is created hidden; binding, visibility and procs follow, and Configure_Photometry
  // shows it.
  Hide_ModDialog(&Dialog_Photometry);
  Bind();
  calibrationShown = false;
  ShowPaneItems();
  SetProcs_ModDialog(Dialog_Photometry, nullptr, nullptr, Activate, Deactivate, nullptr, nullptr, nullptr, nullptr,
                     HideDialog, Broadcast, nullptr);
  StoreAndAlert_ModDialog(Dialog_Photometry, StrRef(title));
  return true;
}

void Configure_Photometry() {
  using namespace photowindow;
  const bool imaging = Settings_Setup.ImagingKind != 0;
  // The imaging device takes precedence over the photometry device.
  const int32_t device = imaging ? Settings_Setup.ImagingKind : Settings_Setup.PhotoKind;
  // The camera link alone has no light source to show.
  if (device == 0 && Settings_Setup.Pagemir) {
    InitParams_Photometry(P(), LightSourceDevice::Off, false);
    return;
  }
  if (device == 0) {
    const std::string text = std::string("The ") + (imaging ? "Imaging" : "Photometry") +
                             " Option in the Configuration Window has not been activated yet!";
    // During a protocol or acquisition the message goes to the notebook instead of an alert.
    if (State_StimBase.protocolRunning || State_StimBase.acquiring) {
      WriteNotebookLine_TextFile(StrRef(text), true);
    } else {
      OK_Alert(StrRef(text));
    }
    return;
  }
  // A changed device closes the old window, after a rest, so that Initialize_Photometry builds a
  // new one for the new device and its defaults.
  if (P().Device != device) {
    // Another device: its defaults and a window made for it.
    Shutdown_Photometry();
    InitParams_Photometry(P(), static_cast<LightSourceDevice>(device), imaging);
  } else if (Device() == LightSourceDevice::NoDevice) {
    P().DeadTime = 0.0;
    P().Resting = 0.0;
    P().Adc1Signal = kAdcOff;
    P().DacFilter = 9;
    P().Shutter = 0;
  }
  Undo_Photometry = P();
  if (!Initialize_Photometry() || !Dialog_Photometry.Open) return;
  // Opened during a series, it shows the light source as it stands.
  if (IsFilterChanger_Photometry()) {
    // A stored position outside 0 to 15 is reset to 0; the output is sent only while no protocol
    // or series runs.
    if (P().FilterPos < 0 || P().FilterPos > 15) P().FilterPos = 0;
    if (LightFree()) SetFilterPos_Photometry();
  } else if (IsMonochromator_Photometry() && LightFree()) {
    const double volts = WavelengthToVolts_Photometry(P().WaveLength0);
    // A wavelength whose volts exceed MaxVolt in size outputs 0 V instead: with MaxVolt 5, a
    // wavelength needing 6.2 V gives 0.
    SetFilterDac_Photometry(std::abs(volts) > P().MaxVolt ? 0.0 : volts);
  }
  shutterChoice = P().Shutter;
  cameraChoice = static_cast<uint8_t>(P().CameraTrigger);
  dacChoice = static_cast<uint8_t>(P().DacFilter);
  adcChoice[0] = static_cast<uint8_t>(P().Adc1Signal);
  adcChoice[1] = static_cast<uint8_t>(P().Adc2Signal);
  // The list copies are refreshed before the window shows; it is then brought to the front and
  // drawn.
  Show_ModDialog(&Dialog_Photometry);
  BringToFront_ModDialog(&Dialog_Photometry);
  Update_ModDialog(&Dialog_Photometry);
  DrawScan();
}

void ShowCalibration_Photometry(bool shown) {
  using namespace photowindow;
  // Ignored unless the window is open with a grating; calibrationShown then keeps its value.
  if (!Dialog_Photometry.Open || !Grating()) return;
  calibrationShown = shown;
  Resize();
}

void Shutdown_Photometry() {
  if (!Dialog_Photometry.Open) return;
  // Rests the light source, where it has a rest, before the record goes.
  if (HasResting_Photometry()) SetResting_Photometry();
  Shutdown_ModDialog(Dialog_Photometry);
}

void RestIfOwed_Photometry() {
  using namespace photowindow;
  // Does nothing until a rest is owed and the light source is free; the debt is cleared even when
  // the device has no resting wavelength.
  if (!restOwed || !LightFree()) return;
  restOwed = false;
  if (!HasResting_Photometry()) return;
  SetResting_Photometry();
  if (Dialog_Photometry.Open) Redraw(kFilterDac);
}

void ForgetOwedRest_Photometry() { photowindow::restOwed = false; }
