#include "app/PhotometryLinks.h"

#include "acquisition/StimRun.h"
#include "acquisition/StimRunImaging.h"
#include "app/MainMenus.h"
#include "analysis/OnlineFit.h"
#include "app/ModuleRegistry.h"
#include "app/SeriesRun.h"
#include "app/StartUp.h"
#include "app/WindowSwitch.h"
#include "display/DisplayBuffers.h"
#include "display/CursorUt.h"
#include "display/DisplayDraw.h"
#include "export/ExpBase.h"
#include "hardware/LightSourceEmu.h"
#include "interface/JVT.h"
#include "measure/ImagingAcquire.h"
#include "measure/ImagingDebug.h"
#include "measure/ImagingHisto.h"
#include "measure/ImagingLink.h"
#include "measure/ImagingReload.h"
#include "measure/ImagingRoi.h"
#include "measure/ImagingTree.h"
#include "measure/PhotoEvents.h"
#include "measure/PhotoLight.h"
#include "measure/PhotoPgf.h"
#include "measure/PhotoPgfDialog.h"
#include "measure/PhotoSettings.h"
#include "measure/PhotoStimulus.h"
#include "measure/PhotoWindow.h"
#include "measure/Photometry.h"
#include "protocol/ProtRun.h"
#include "remote/BatchComm.h"
#include "remote/QBComm.h"
#include "replay/ShowPulsedProcs.h"
#include "replay/TreeProcs.h"
#include "replay/TreeProcsOps.h"
#include "remote/QBCommIO.h"
#include "remote/QBCommProcs.h"
#include "base/IOBase.h"
#include "base/Strings.h"
#include "settings/Setup.h"
#include "setupwin/SetupBatch.h"
#include "settings/SetupFile.h"
#include "settings/TellTaleFile.h"
#include "settings/TextFile.h"
#include "shell/Alert.h"
#include "shell/Mouse.h"
#include "stimedit/PgfDialog.h"
#include "stimulus/Stim.h"
#include "stimulus/StimGen.h"
#include "tree/RunState.h"
#include "tree/TreeHooks.h"

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

namespace {

using P = Phase_ModuleRegistry;

bool LightSourceConfigured() { return Settings_Setup.PhotoKind != 0 || Settings_Setup.ImagingKind != 0; }

bool EmulatedScan(const std::vector<int16_t>& output, std::vector<int16_t>& input) {
  input = Scan_LightSourceEmu(output, 0.001);
  return true;
}

// With the emulated interfaces a photometry light source is emulated too:
// its emission peaks where the record's calibration voltages lie. A
// monochromator is cabled to the emulated units, so that a series' light
// channel drives it and its signal input reads the fluorescence.
void AttachEmulatedLightSource() {
  Reset_LightSourceEmu();
  SetPeaks_LightSourceEmu({{Params_Photometry.Volt1, 12000.0, 0.08}, {Params_Photometry.Volt2, 9000.0, 0.08}});
  InstallLightPort_Photometry({SetDac_LightSourceEmu, SetDigital_LightSourceEmu, DigitalWord_LightSourceEmu,
                               Wait_LightSourceEmu, DacCode_LightSourceEmu, EmulatedScan});
  const PhotometryParams& p = Params_Photometry;
  if (IsMonochromator_Photometry() && !CableLightSource_JVT(p.DacFilter, p.Adc1Signal))
    WriteNotebookLine_TextFile(StrRef::FromC("Photometry: the emulated light source is not cabled to the interface"),
                               false);
}

bool PartnerName(std::string& name) {
  char line[256] = {};
  if (!FirstLine_TellTaleFile("ImagingName.On", StrVar(line))) return false;
  name = line;
  return true;
}

std::string FullPath(const std::string& name) {
  char path[1024] = {};
  ExtendFileName_IOBase(StrRef(name), StrVar(path));
  return path;
}

// A bench check of the emulated light source: with "LightSourceLog.On"
// naming a file, what it was given is written there at the end, a line an
// output: emulated time in ns, "A" (DA volts), "I" (DA volts from the
// interface's frames) or "D" (digital word), the channel and the value.
void WriteEmulatedLightLog() {
  char name[256] = {};
  if (!FirstLine_TellTaleFile("LightSourceLog.On", StrVar(name)) || name[0] == '\0') return;
  std::ofstream out(FullPath(name), std::ios::binary);
  out.precision(17);
  for (const LightOutput_LightSourceEmu& o : Log_LightSourceEmu())
    out << o.timeNs << ' ' << (o.digital ? 'D' : o.interface ? 'I' : 'A') << ' ' << o.channel << ' ' << o.value << '\n';
}

// Stop is the default: without a user the partner is switched off rather
// than the start ended.
int32_t PartnerChoice(const std::string& message, bool offerQuit, const std::string& stop) {
  return Choice_Alert(StrRef(message), StrRef::FromC(offerQuit ? "Quit" : ""), StrRef::FromC(""), StrRef(stop), 3);
}

// The partner has gone: "Stop Imaging" is the default, so that nobody's
// absence quits the program or starts the partner again.
int32_t PartnerEnded(const std::string& message, bool offerRestart) {
  return Choice_Alert(StrRef(message), StrRef::FromC("Quit"), StrRef::FromC("Stop Imaging"),
                      StrRef::FromC(offerRestart ? "Restart Imaging" : ""), 2);
}

// "ImagingDebug.On" sets the imaging code's debug level.
uint8_t DebugLevel() {
  char line[256] = {};
  const bool exists = FirstLine_TellTaleFile("ImagingDebug.On", StrVar(line));
  return DebugLevelOf_Photometry(exists, line);
}

// The partners are launched after the window is made; FALSE when the user
// chose to quit.
bool StartPartners() {
  if (Settings_Setup.ImagingKind != 0) ShowLogo_ModuleRegistry("Initializing Imaging ...");
  if (!ImagingStart_Photometry(true, Settings_Setup.ImagingKind != 0)) return false;
  if (Settings_Setup.Pagemir) ShowLogo_ModuleRegistry("Initializing Pagemir ...");
  return PagemirStart_Photometry(true, Settings_Setup.Pagemir);
}

bool Initialize() {
  Link_Photometry.debugLevel = DebugLevel();
  if (!LightSourceConfigured()) return StartPartners();
  if (EmulateHardware_StartUp() && Settings_Setup.PhotoKind != 0) AttachEmulatedLightSource();
  UpgradeOldRecord_Photometry(Params_Photometry);
  Undo_Photometry = Params_Photometry;
  if (HasResting_Photometry()) SetResting_Photometry();
  return Initialize_Photometry() && StartPartners();
}

void PeriodicTask() {
  ReapPartners_Photometry();
  RestIfOwed_Photometry();
  ShowEmission_Photometry(ProgramTime_SeriesRun());
  if (Settings_Setup.ImagingKind == 0) return;
  PeriodicLink_Photometry();
  if (State_StimBase.acquiring) {
    if (Link_Photometry.debugLevel >= 2) AddLiveDebugData_Photometry();
    return;
  }
  if (ReloadRunning_Photometry()) {
    ProcessReloadOperation_Photometry();
  } else if (Pending_Photometry.pending > 0 && !Pending_Photometry.offline &&
             !ImagingProcessData_Photometry(false)) {
    Pending_Photometry.pending = 0;  // values that cannot be placed are dropped, not retried for ever
  }
}

void Shutdown() {
  Shutdown_PhotometryPgf();
  Shutdown_Photometry();
  if (LightSourceConfigured() && HasResting_Photometry()) SetResting_Photometry();
  if (EmulateHardware_StartUp() && Settings_Setup.PhotoKind != 0) WriteEmulatedLightLog();
}

void ToPhotometry(Entry_WindowSwitch&) {
  if (AllowToSwitch_WindowSwitch()) Configure_Photometry();
}

bool PhotometryEvent(const uint8_t* payload, std::string& message) {
  // Devices 0 and 5 ignore the event, as does a program without a light source.
  if (!LightSourceConfigured()) {
    message.clear();
    return true;
  }
  return PhotometryEvent_Photometry(payload, message);
}

void Send(std::string_view line, bool replacing) { WriteToOutFile_QBCommIO(line, replacing, -1); }
void Notebook(std::string_view line, bool highlighted) { WriteNotebookLine_TextFile(StrRef(line), highlighted); }
void Alert(std::string_view text) { OkAlert_TreeHooks(StrRef(text)); }
void ImagingOff() { Settings_Setup.ImagingKind = 0; }
bool LinkActive() { return Settings_Setup.ImagingKind != 0 || Settings_Setup.Pagemir; }
bool Acquiring() { return State_StimBase.acquiring; }
bool ImagingOn() { return Settings_Setup.ImagingKind != 0; }

// An imaging ROI trace: virtual, with the code of a ROI and kind.
bool IsImagingTrace(const PulsedTrace& t) {
  return (t.dataKind & Virtual_DataKind) != 0 && IsImagingCode_Photometry(t.adChannel);
}
bool FrameWavelength(const PulsedTrace& t, int32_t sweepCount, TreeNode stimulation, double& wavelength) {
  if (!IsImagingTrace(t)) return false;
  wavelength = ImagingTraceWavelength_Photometry(t, sweepCount, stimulation);
  return true;
}
// The cursors' stimulus amplitude of the other traces.
bool (*CursorAmplitude)(TreeNode, TreeNode, TreeNode, int32_t, double&, StrVar) = nullptr;

// What the windows that follow the Replay target did before imaging was told.
void (*ReplayTargetShown)() = nullptr;

// The Parameters window's names of virtual traces: imaging ROI traces and
// the ratio and calcium of photometry channels here, the others as the
// lock-in and chirp named them before.
bool (*OtherVirtualName)(const PulsedTrace&, StrVar) = nullptr;
bool VirtualName(const PulsedTrace& trace, StrVar name) {
  if (VirtualName_ImagingTree(trace, name)) return true;
  TreeNode sweep = GetParent_Tree(const_cast<PulsedTrace*>(&trace));
  if (sweep != nullptr && PhotoTraceName_Photometry(trace, StimulationOfSweep_TreeProcs(sweep), name)) return true;
  return OtherVirtualName != nullptr && OtherVirtualName(trace, name);
}

void Queue(std::string_view line) { Send(line, false); }
bool Aborted() { return State_StimBase.runStatus > RunStatus::Stop; }
bool AskYesNo(std::string_view question) { return YesNo_Alert(StrRef(question), true); }
void BeginReload(std::string_view activity) {
  InstalledHooks_TreeProcs().startRunning(StrRef(activity));
  SetWatchCursor_Mouse();
}
// Stored traces changed under the display and the Replay window.
void EndReload() {
  State_Display.LastTraceValid = false;
  FlushTraces_Display();
  Wipe_Display();
  ResetSelection_TreeProcs();
  InstalledHooks_TreeProcs().stopRunning();
  SetArrowCursor_Mouse();
}

// A sequence the Zided Generator shows is shown anew: its items must not
// keep records the change released.
bool Shown(TreeNode sequence, bool changed) {
  if (changed && Dialog_PgfDialog.Open && sequence == GetCurrentSequence_PgfDialog()) UpdateEverything_PgfBase(false);
  return changed;
}

bool GetParams(TreeNode sequence, ImagingParams_QBCommProcs& to) {
  const ImagingReadBack_PhotometryPgf back = GetImaging_PhotometryPgf(sequence, false);
  const ImagingParams_PhotometryPgf& p = back.params;
  for (int32_t f = 0; f < 3; ++f) {
    to.wavelength[f] = p.wavelength[f];
    to.exposure[f] = p.exposure[f];
  }
  to.startWait = p.startWait;
  to.readout = p.readout;
  to.cycle = p.cycleTime;
  to.adapt = p.adapt;
  to.cycles = p.cycles;
  to.binning = p.binning;
  to.rows = p.rowsToRead;
  to.regions = p.roiCount;
  return true;
}

bool SetParams(TreeNode sequence, const ImagingParams_QBCommProcs& from, bool wavelengthsChanged) {
  ImagingParams_PhotometryPgf p;
  for (int32_t f = 0; f < 3; ++f) {
    p.wavelength[f] = from.wavelength[f];
    p.exposure[f] = from.exposure[f];
  }
  p.startWait = from.startWait;
  p.readout = from.readout;
  p.cycleTime = from.cycle;
  p.adapt = from.adapt;
  p.cycles = from.cycles;
  p.binning = from.binning;
  p.rowsToRead = from.rows;
  p.roiCount = from.regions;
  std::string message;
  return Shown(sequence, SetImaging_PhotometryPgf(PgfPoolTree_PgfBase, sequence, p, wavelengthsChanged, message));
}

bool ExpandImaging(TreeNode sequence) {
  std::string message;
  return Shown(sequence, ExpandImaging_PhotometryPgf(PgfPoolTree_PgfBase, sequence, true, message));
}

}  // namespace

void Register_PhotometryLinks() {
  AddProc_ModuleRegistry(P::InitSecond, 47, "InitModule_Photometry", [] {
    InitModule_Photometry();
    InitModuleDialog_PhotometryPgf();
    FillDebugData_Photometry();
  });
  Entry_ModuleRegistry step;
  step.phase = P::Initialize;
  step.place = 22 * 10;
  step.name = "Initialize_Photometry";
  step.step = Initialize;
  Add_ModuleRegistry(step);
  AddProc_ModuleRegistry(P::Periodic, kPeriodicSkippable_ModuleRegistry + 9, "PeriodicTask_Photometry", PeriodicTask);
  AddProc_ModuleRegistry(P::Shutdown, 141, "Shutdown_Photometry", Shutdown);
  AddSettings_ModuleRegistry(Section_SetupFile::Photometry, ProcessSettings_Photometry);
}

void Install_PhotometryLinks() {
  // A light source's channel in a stimulus: its wavelengths (a filter
  // changer's positions) become the volts (words) that drive it, and it
  // rests at the resting value.
  Hooks_StimGen gen = InstalledHooks_StimGen();
  gen.wavelengthToOutput = WavelengthToVolts_Photometry;
  gen.restingWavelength = [](int32_t) { return GetResting_Photometry(); };
  InstallHooks_StimGen(gen);
  // The series' steps: the stimulus adapted, the fields of a new photometry
  // trace, the ratio and calcium computed after each sweep.
  InstallPhotoHooks_StimRun(SeriesHooks_PhotometryPgf());

  Hooks_ProtRun run = Hooks_ProtRun_Installed();
  run.photometry = PhotometryEvent;
  run.pagemir = PagemirEvent_Photometry;
  run.imagingStart = ImagingSendStartCommand_Photometry;
  InstallHooks_ProtRun(run);
  InstallImagingHooks_StimRun({ImagingSweepStart_Photometry, ImagingSweepAcquired_Photometry,
                               ImagingSeriesAcquired_Photometry, ImagingStopAcquisition_Photometry,
                               UseForImaging_Photometry, ImagingProcessChunk_Photometry, TakeRoiCodes_ImagingTree});
  Hooks_QBComm remote = Installed_QBComm();
  remote.partnerEnded = ImagingTerminated_Photometry;
  InstallHooks_QBComm(remote);
  // The imaging partner shows the frame of the point the user measures, or
  // of the target the Replay window shows.
  Hooks_CursorUt cursors = Hooks_CursorUtNow();
  cursors.pointSelected = [](TreeNode trace, double time) {
    ImagingTargetSelected_Photometry(static_cast<const PulsedTrace*>(trace), time);
  };
  CursorAmplitude = cursors.amplitude;
  cursors.amplitude = [](TreeNode series, TreeNode sweep, TreeNode trace, int32_t index, double& value, StrVar unit) {
    const PulsedTrace& t = *static_cast<const PulsedTrace*>(trace);
    if (!IsImagingTrace(t)) return CursorAmplitude(series, sweep, trace, index, value, unit);
    value = ImagingTraceWavelength_Photometry(t, GetEntry_Tree(sweep), StimulationOfSweep_TreeProcs(sweep));
    Assign_Strings(unit, "");
    return true;
  };
  InstallHooks_CursorUt(cursors);
  // An imaging trace's stimulus in the exports and the online analysis is
  // its frames' wavelength.
  Hooks_ExpBase exports = Hooks_ExpBaseNow();
  exports.frameWavelength = FrameWavelength;
  InstallHooks_ExpBase(exports);
  InstallFrameWavelength_OnlineFit(FrameWavelength);
  Hooks_TreeProcs replay = InstalledHooks_TreeProcs();
  ReplayTargetShown = replay.targetShown;
  replay.targetShown = [] {
    if (ReplayTargetShown != nullptr) ReplayTargetShown();
    ImagingTargetSelected_Photometry(nullptr, 0.0);
  };
  InstallHooks_TreeProcs(replay);

  InstallLinkPort_Photometry({Send, GetTimeout_BatchComm, GetPolling_BatchComm, ProgramTime_SeriesRun, Notebook,
                              Alert, ImagingOff, LinkActive, Acquiring, ImagingOn});
  InstallStartPort_Photometry({PartnerName, FullPath, nullptr, PartnerChoice, DeactivateImaging_SetupDialog,
                               DeactivatePagemir_SetupDialog, [] { EnableBatchCommMode_SetupDialog(false); },
                               PartnerEnded, VerifyShutdown_MainMenus});

  InstallWindowHooks_Photometry({CreateMenuList_WindowSwitch, ListSwitch_WindowSwitch, [](int32_t channel) {
                                   return Status_JVT() == InterfaceState::Open ? ReadAdcReal_JVT(channel)
                                                                               : std::nan("");
                                 }});
  Install_ImagingTree({ImagingOn, Acquiring, HistogramSource_Photometry});
  Hooks_ShowPulsedProcs texts = InstalledHooks_ShowPulsedProcs();
  OtherVirtualName = texts.virtualName;
  texts.virtualName = VirtualName;
  InstallHooks_ShowPulsedProcs(texts);
  InstallReloadPort_Photometry({Queue, Notebook, Alert, Aborted, BeginReload, EndReload, AskYesNo});

  ImagingHooks_QBCommProcs imaging{};
  imaging.setSeriesRoi = [](const ImagingRoi_QBCommProcs& roi, const std::vector<float>& values,
                            std::string& reason) { return ImagingSetSeriesROI_Photometry(roi, values, reason); };
  imaging.setHisto = [](const ImagingHisto_QBCommProcs& histo, const std::vector<int32_t>& values,
                        std::string& reason) { return ImagingSetHisto_Photometry(histo, values, reason); };
  imaging.getVersion = ImagingGetVersion_Photometry;
  imaging.checkVersion = [](int32_t major, int32_t minor) { GlimwaveCheckVersion_Photometry(major, minor); };
  imaging.getParams = GetParams;
  imaging.setParams = SetParams;
  imaging.expandImaging = ExpandImaging;
  imaging.removeImaging = [](TreeNode sequence) {
    return Shown(sequence, RemoveImaging_PhotometryPgf(PgfPoolTree_PgfBase, sequence));
  };
  imaging.setSeqRoi = [](TreeNode sequence, int32_t regions) {
    return Shown(sequence, SetSequenceRois_PhotometryPgf(PgfPoolTree_PgfBase, sequence, regions));
  };
  imaging.setRoiRange = [](double range) { Params_Photometry.RoiRange = range; };
  imaging.enableOverlapReadout = DoEnableOverlapReadout_PhotometryPgf;
  imaging.setBinningLabel = [](int32_t mode, const std::string& label) {
    SetBinningLabel_PhotometryPgf(mode, label.c_str());
  };
  imaging.updateBinningModes = [](int32_t count) {
    UpdateBinningModes_PhotometryPgf(count);
    RefreshBinning_PhotometryPgf();
  };
  InstallImagingHooks_QBCommProcs(imaging);
}

void AddWindow_Photometry(int32_t& slot) {
  if (!LightSourceConfigured() && !Settings_Setup.Pagemir) return;
  SetSwitchProc_WindowSwitch(slot, StrRef(Title_Photometry()), &Dialog_Photometry, ToPhotometry);
  ++slot;
}
