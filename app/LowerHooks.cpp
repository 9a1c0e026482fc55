#include "app/LowerHooks.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "anedit/OnlineControl.h"
#include "anedit/OnlineDialog.h"
#include "acquisition/ContAlloc.h"
#include "acquisition/GapFree.h"
#include "acquisition/StimRun.h"
#include "acquisition/SweepReadout.h"
#include "amplifier/AmplInit.h"
#include "amplifier/Amplifier.h"
#include "amplifier/Lookups.h"
#include "amplifier/YmpInit.h"
#include "amplifier/ProbeSelector.h"
#include "amplifier/Ymp5n.h"
#include "analysis/OnlineRun.h"
#include "app/ControlDialog.h"
#include "app/AcquisitionLinks.h"
#include "app/Amplifier2Links.h"
#include "app/ContinuousLinks.h"
#include "app/TraceBufferLinks.h"
#include "app/DialogUtLinks.h"
#include "app/DisplayLinks.h"
#include "app/EmulatedLongRun.h"
#include "app/ExportLinks.h"
#include "app/Login.h"
#include "app/Loomcrest.h"
#include "measure/ChirpChannel.h"
#include "measure/ChirpCheck.h"
#include "measure/ChirpSweep.h"
#include "measure/ChirpTemplate.h"
#include "measure/ImagingAcquire.h"
#include "measure/LockInBlock.h"
#include "measure/LockInChecks.h"
#include "measure/LockInSweep.h"
#include "measure/LockInWave.h"
#include "app/MainMenus.h"
#include "app/MeasureLinks.h"
#include "app/PhotometryLinks.h"
#include "app/MemoryUsage.h"
#include "app/ParamsLinks.h"
#include "app/SetupWinLinks.h"
#include "app/KeloLinks.h"
#include "app/EchemLinks.h"
#include "app/SecmLinks.h"
#include "app/SolutionLinks.h"
#include "app/RemoteLinks.h"
#include "app/AmplWinLinks.h"
#include "app/AnalysisEditLinks.h"
#include "app/ProtEditLinks.h"
#include "app/StimEditLinks.h"
#include "remote/QBCommIO.h"
#include "stimedit/PgfDialog.h"
#include "app/ReplayLinks.h"
#include "app/ProtocolLinks.h"
#include "app/SeriesRun.h"
#include "app/WindowSwitch.h"
#include "base/IOFiles.h"
#include "base/LogUtil.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "datafile/ExpTarvoV8.h"
#include "datafile/FileIOHooks.h"
#include "datafile/FileIONames.h"
#include "datafile/FileIOStore.h"
#include "datafile/FilePaths.h"
#include "dialog/CopyToClipboard.h"
#include "dialog/DialogUt.h"
#include "dialog/FontPicker.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogConfig.h"
#include "dialog/ModDialogUt.h"
#include "dialog/TermWindow.h"
#include "display/Calculator.h"
#include "display/DisplayBuffers.h"
#include "display/DisplayDraw.h"
#include "display/OsciDialog.h"
#include "display/OsciProcs.h"
#include "display/ParserProcs.h"
#include "display/TraceKeywords.h"
#include "display/TraceMath.h"
#include "interface/Brv25Device.h"
#include "interface/Digitizer.h"
#include "interface/Kyv44Interface.h"
#include "interface/SerialPort.h"
#include "platform/Desktop.h"
#include "platform/Events.h"
#include "protocol/ProtOnline.h"
#include "protocol/ProtLinesOutput.h"
#include "replay/TreeProcs.h"
#include "remote/QBCommPartner.h"
#include "settings/Setup.h"
#include "settings/SetupContext.h"
#include "settings/TellTaleFile.h"
#include "settings/TextFile.h"
#include "shell/Alert.h"
#include "shell/FileSelect.h"
#include "shell/Mouse.h"
#include "shell/SoundDevices.h"
#include "solutions/SolFile.h"
#include "stimulus/CheckStim.h"
#include "stimulus/PgfPool.h"
#include "stimulus/Stim.h"
#include "stimulus/StimDecode.h"
#include "stimulus/StimGen.h"
#include "stimulus/StimTree.h"
#include "tree/DataFile.h"
#include "tree/ForAll.h"
#include "tree/MarkerDialog.h"
#include "tree/Pulsed.h"
#include "tree/RunState.h"
#include "tree/TreeHooks.h"
#include "tree/TreeTools.h"
#include "y5/Y5Hooks.h"
#include "y5/Y5Panel.h"
#include "y5/Y5Types.h"
#include "y5test/Y5CalibMenu.h"

namespace {

// --- the settings: the shell's alerts and file chooser

void SettingsIOError(StrRef text, int32_t code) {
  char message[300];
  Assign_Strings(message, text);
  Concat_Strings(message, ": ");
  char reason[200];
  Message_IOFiles(static_cast<FileResultCode>(code), reason);
  Concat_Strings(message, reason);
  OK_Alert(message);
}

bool SelectSettingsFile(StrVar path, StrRef prompt) { return Select_FileSelect(path, "*.set", kOpen_FileSelect, prompt); }

void NotebookLine(StrRef line, bool highlighted) {
  if (highlighted) {
    WriteAlertLine_TermIO(line);
  } else {
    WriteLine_TermIO(line);
  }
}

// The live state that the configuration file keeps.
void CopyToSettings(SettingsRecord& s) {
  if (Terminal_TermWindow != nullptr) s.TermWasVisible = Visible_TermWindow;
  CopyMethodRowToSettings_OnlineDialog();
}

// The channels of the interface as the configuration describes them: names,
// units and the scaling of every DA and AD channel. The amplifier's own
// channels are scaled by the amplifier afterwards.
void CopyToDigitizer(const SettingsRecord& s) {
  for (int32_t i = 0; i < kDaChannels_Digitizer; ++i) {
    DigitizerChannel& da = IO_Digitizer.da[i];
    Assign_Strings(da.name, s.DacTheo[i].name);
    Assign_Strings(da.unit, s.DacTheo[i].unit);
    da.scale = s.DacTheo[i].scale;
    da.offset = s.DacTheo[i].offset;
  }
  for (int32_t i = 0; i < kAdChannels_Digitizer; ++i) {
    DigitizerChannel& ad = IO_Digitizer.ad[i];
    Assign_Strings(ad.name, s.AdcTheo[i].name);
    Assign_Strings(ad.unit, s.AdcTheo[i].unit);
    ad.scale = s.AdcTheo[i].factor;
    ad.offset = s.AdcTheo[i].offset;
  }
}

// --- the trees and the data files

int32_t CurrentCursor() { return 0; }
void SetCursorShape(int32_t) { SetArrowCursor_Mouse(); }

void FileEvent(FileEvent_FileIO event, bool isNew, bool writable) {
  // Partners that follow this program's data file are told.
  if (event == FileEvent_FileIO::Opened) DataFileOpened_QBCommIO(isNew, writable);
  if (event == FileEvent_FileIO::Updated) DataFileUpdated_QBCommIO();
  switch (event) {
    case FileEvent_FileIO::Opened:
    case FileEvent_FileIO::Closed:
    case FileEvent_FileIO::Merged:
      // The slots held samples of the data set that was current.
      FlushTraces_Display();
      State_Display.LastTraceValid = State_Display.LastSweepValid = false;
      Wipe_Display();
      // The editor's template view shows a record of the data set.
      CloseIfShowReplay_PgfDialog();
      if (event == FileEvent_FileIO::Closed)
        FileClosed_TreeProcs();
      else
        FileOpenedOrMerged_TreeProcs();
      // The assigned analysis methods live in the data file's tree.
      ResetOnlineControl_ProtOnline();
      [[fallthrough]];
    case FileEvent_FileIO::WindowsReset:
      Reset_MarkerDialog();
      Update_MainMenus();
      // The Store switch shows whether acquired data go to a file.
      UpdateStore_ControlDialog();
      break;
    case FileEvent_FileIO::MenusChanged:
    case FileEvent_FileIO::Updated:
      Update_MainMenus();
      break;
  }
}

void TraceKindName(uint8_t kind, int32_t enumerator, StrVar name) { TcKind_to_String_DialogUt(kind, enumerator, name); }

bool AmplifierCode(TreeNode series, TreeNode trace, int32_t& code) {
  return Trace_to_TcAmplKind_Amplifier(series, *static_cast<const PulsedTrace*>(trace), code);
}

bool AppendNotebook(ByteFile& file, int32_t position, int32_t& length) {
  return AppendNotebook_TermWindow(file, position, length);
}

// The notebook kept with a data set: a bundle item, or a ".txt" beside it.
// An item written in the other byte order is read from the side file.
bool LoadNotebook(StrRef dataPath, ByteFile& file, const BundleHeader& header, bool fromBundle) {
  if (fromBundle && header.isLittleEndian == (std::endian::native == std::endian::little ? 1 : 0)) {
    const BundleItem& item = header.bundleItems[int32_t(BundleSlot::Notebook)];
    return item.length > 0 && LoadNotebook_TermWindow(file, item.start, item.length);
  }
  const std::string path = WithExtension_FilePaths(dataPath.view(), ".txt");
  return Revert_TermWindow(StrRef(path), false);
}

void SaveNotebook(StrRef path) {
  char name[256];
  Assign_Strings(name, path);
  StoreNotebook_TermWindow(name);
}

void NotebookToFront() { DoOpen_TermWindow(); }

bool DataFilePath(StrVar path) {
  if (!State_StimBase.handle.dataFile.open) return false;
  Assign_Strings(path, State_StimBase.handle.dataFileName);
  return true;
}

bool IsHidden(StrRef path) { return IsHidden_FileIO(path, true); }

bool SelectNewFile(StrRef prompt, StrRef extension, StrVar name) {
  char filter[16] = "*";
  Concat_Strings(filter, extension);
  return Select_FileSelect(name, filter, kSave_FileSelect, prompt);
}

// Two buttons, the second the default: TRUE for the second.
bool TwoButtons(StrRef text, StrRef first, StrRef second) { return Choice_Alert(text, first, second, "", 2) == 2; }

bool SelectExportFile(StrVar name, StrRef prompt, StrRef extension) {
  char filter[16] = "*";
  Concat_Strings(filter, extension);
  return Select_FileSelect(name, filter, kSave_FileSelect, prompt);
}

void PickFont(int16_t& font, int16_t& size, int32_t x, int32_t y) { GetFont_FontPicker(font, size, true, x, y); }

// --- the Markers window

void AppendTraceNames(DialogRecord& dialog, int32_t item) {
  for (int32_t position = 1; position <= Settings_Setup.ShownTraces; ++position) {
    char name[64];
    TraceMenuIndex_to_Name_DialogUt(position, "", name);
    AddListItem_ModDialogUt(dialog, item, name);
  }
}

void MarkerColours(DialogRecord& dialog) { SetDialogColors_DialogUt(&dialog); }

// --- the sound switch: the BRV25 tone device and the KYV44 interface's tone
// output

bool Brv25Open(StrVar error) { return Initialize_Brv25Device(Removed_Brv25Device, error); }

bool Brv25Start(double frequency, double volume) {
  char message[256] = "";
  if (SoundStart_Brv25Device(frequency, volume, message)) return true;
  OK_Alert(message);
  return false;
}

// The KYV44's tone comes from unit 0's control outputs of the first device.
bool Kyv44SoundOpen(StrVar error) {
  const int32_t status = Open_Kyv44Interface(0, 3);
  if (status != 0) GetErrorText_Kyv44Interface(status, error);
  return status == 0;
}

bool Kyv44SoundStart(double frequency, double volume) {
  if (!DeviceIsOpen_Kyv44Interface()) return false;
  const int32_t status = SoundOn_Kyv44Interface(frequency, volume);
  if (status == 0) return true;
  char text[256] = "";
  GetErrorText_Kyv44Interface(status, text);
  char line[300] = "KYV 4+4 error: ";
  Concat_Strings(line, text);
  WriteAlertLine_TermIO(line);
  return false;
}

void Kyv44SoundStop() { SoundOff_Kyv44Interface(); }

void InstallSoundDevices() {
  ToneDevice_SoundDevices brv25{};
  brv25.isOpen = IsOpen_Brv25Device;
  brv25.open = Brv25Open;
  brv25.start = Brv25Start;
  brv25.stop = SoundStop_Brv25Device;
  brv25.isOn = IsOn_Brv25Device;
  brv25.available = Active_Brv25Device;
  brv25.periodic = PeriodicTask_Brv25Device;
  ToneDevice_SoundDevices kyv44{};
  kyv44.isOpen = DeviceIsOpen_Kyv44Interface;
  kyv44.open = Kyv44SoundOpen;
  kyv44.start = Kyv44SoundStart;
  kyv44.stop = Kyv44SoundStop;
  kyv44.isOn = SoundIsOn_Kyv44Interface;
  kyv44.available = Active_Kyv44Interface;
  kyv44.close = Close_Kyv44Interface;
  InstallDevices_SoundDevices(brv25, kyv44);
}

void AddProbeSelectorSwitch(int32_t slot, StrRef name, DialogPtr target) {
  SetSwitchProc_WindowSwitch(slot, name, target, ToTarget_WindowSwitch);
}

// The amplifier asks the login for audit mode and read-only users and the
// Control window whether it may touch the interface (which also closes and
// reopens it when remote control withdraws and returns the access), builds
// the probe selector's window when it synchronises, ends the program
// through the File menu's quit when its synchronisation must stop in audit
// mode, and gives a YMP5/16 started without hardware the panel's default
// state.
void InstallAmplifierHooks() {
  DriverHooks_Amplifier driver = DriverHooks_AmplifierGet();
  driver.auditMode = IsGLP_Login;
  driver.readOnlyUser = IsReadOnly_Login;
  driver.checkHardwareAccess = CheckHardwareAccess_ControlDialog;
  driver.allowHardwareAccess = AllowHardwareAccess_ControlDialog;
  InstallDriverHooks_Amplifier(driver);
  StartHooks_AmplInit start = StartHooksGet_AmplInit();
  start.terminate = Terminate_MainMenus;
  start.initializeProbeSelector = Initialize_ProbeSelector;
  start.defaultPanelState = GetDefaultState_Y5Panel;
  start.startBegins = Begins_EmulatedLongRun;
  start.startEnds = Ends_EmulatedLongRun;
  InstallStartHooks_AmplInit(start);
  WindowHooks_ProbeSelector selector{};
  selector.createWindowSwitchList = CreateMenuList_WindowSwitch;
  selector.listSwitch = ListSwitch_WindowSwitch;
  selector.addSwitchEntry = AddProbeSelectorSwitch;
  selector.addSolution = [](int32_t number, bool) { AddOneSolution_SolFile(number, true); };
  InstallWindowHooks_ProbeSelector(selector);
  CycleHooks_ProbeSelector cycle{};
  cycle.flushTraces = FlushTraces_Display;
  cycle.loadTrace = [](TreeNode series, TreeNode sweep, TreeNode trace) {
    return LoadTrace_Display(series, sweep, trace, false);
  };
  cycle.redrawPool = UpdateAll_PgfBase;
  InstallCycleHooks_ProbeSelector(cycle);
}

// The stimulus check and the templates take the amplifier's stimulus DAs,
// their limits and scaling, and the DA tables among its telegraph tables.
bool DacTableValue(int32_t dac, double x, double& value) {
  if (dac < 0 || dac >= 8 || !Tables_LookupsAll.da[dac].valid) return false;
  value = Value_Lookups(x, Tables_LookupsAll.da[dac]);
  return true;
}

// Only a YMP5/16 board switches its clamp mode within a sweep, through the
// register words its driver writes into the digital template.
bool ModeSwitchWords(bool toVoltageClamp, int16_t* words, int32_t switchIndex, int32_t length, StrVar error) {
  if (Kind_Amplifier() != AmplifierKind::Ymp5n) {
    Assign_Strings(error, "Mode switch error: only a YMP5/16 amplifier switches its mode within a sweep.");
    return false;
  }
  return toVoltageClamp ? MakeVCModeSwitchTemplate_Y5Panel(words, switchIndex, length, error)
                        : MakeCCModeSwitchTemplate_Y5Panel(words, switchIndex, length, error);
}

// A high-throughput sequence plays one channel per board: channel n belongs
// to board n - 1, whose probe keeps its own holding.
bool HighThroughput(TreeNode stimulation) {
  return stimulation != nullptr && AsStimulation_Stim(stimulation)->runKindMode != 0;
}

double ProbeHolding(TreeNode stimulation, TreeNode channel) {
  return PresentHolding_ProbeSelector(HighThroughput(stimulation), GetEntry_Tree(channel),
                                      AsChannel_Stim(channel)->dacChannel);
}

bool ProbeSourceHolding(TreeNode stimulation, TreeNode channel, double& holding) {
  return SetDASourceHolding_ProbeSelector(HighThroughput(stimulation), GetEntry_Tree(channel), holding,
                                          AsChannel_Stim(channel)->dacChannel);
}

void InstallStimulusHooks() {
  InstallHooks_CheckStim(
      {CheckStimulus_GapFree, MaxDacVolt_Ymp5n, IsStimDac_Ymp5n, CheckComputedChannel_Chirp, CheckLockInWave_LockIn,
       CheckChirpChannel_Chirp});
  // The light source's fields are photometry's (app/PhotometryLinks).
  InstallHooks_StimGen({AmplStimFactor_Ymp5n, DacTableValue, ModeSwitchWords, GetCCMultiplier_Ymp5n,
                        SegmentAmplitude_ProbeSelector, MakeChirpTemplate_Chirp, nullptr, nullptr});
  InstallHoldingHooks_StimGen({ProbeHolding, ProbeSourceHolding, IsAcquiring_GapFree});
}

}  // namespace

namespace {

// The slot whose name it is; the switch list's own search answers 0 for none
// as well, which a protocol line must not take for the first window.
int32_t FindSwitchTarget(StrRef name) {
  const uint8_t slot = StringToTarget_WindowSwitch(name);
  char first[64] = {};
  AppendTarget_WindowSwitch(slot, first);
  return first[0] != '\0' && EqualCap_Strings(name, first) ? slot : -1;
}

// --- computed traces of the sweep being read out ---

// The build instruction of the channel that records a trace, in the
// sequence as it runs (the data file's frozen copy once there is one);
// empty when the trace has no recording channel.
StrRef BuildInstruction(const PulsedTrace& trace) {
  const AcquisitionDescriptor& d = AqDescr_StimRun;
  TreeNode sequence = d.FileSequence != nullptr ? d.FileSequence : d.PoolSequence;
  TreeNode source = sequence != nullptr ? GetTraceADSource_StimDecode(trace, sequence) : nullptr;
  return source != nullptr ? StrRef(AsChannel_Stim(source)->buildInstruction) : StrRef();
}

// The failures of computed channels said in the current series: a formula
// that fails fails the same way on every sweep.
struct SaidFailures {
  TreeNode series = nullptr;
  std::vector<std::pair<int32_t, std::string>> said;  // trace count, message
};
SaidFailures Said_;

bool SayOnce(TreeNode sweep, int32_t traceCount, StrRef message) {
  TreeNode series = GetParent_Tree(sweep);
  if (series != Said_.series || GetEntry_Tree(sweep) == 1) Said_ = SaidFailures{series, {}};
  std::pair<int32_t, std::string> failure{traceCount, std::string(message.view())};
  if (std::find(Said_.said.begin(), Said_.said.end(), failure) != Said_.said.end()) return false;
  Said_.said.push_back(std::move(failure));
  return true;
}

// A computed channel's trace is its instruction's formula over the sweep's
// other traces. Its leak trace is left alone: the formula describes the
// main response, and a leak added back after storing would double it.
// When the formula fails the trace holds no values (NaN), so that neither
// the analysis nor the display takes it for a recorded line; the failure is
// said the first time it happens in a series, and later sweeps of the series
// add nothing to it (TRUE).
bool ComputeTraceMath(TreeNode sweep, TreeNode trace, StrVar message) {
  PulsedTrace& t = *static_cast<PulsedTrace*>(trace);
  if (static_cast<uint8_t>(t.adcMode) != static_cast<uint8_t>(AdcInputKind::Computed) ||
      (t.dataKind & Leak_DataKind) != 0)
    return true;
  const StrRef instruction = BuildInstruction(t);
  if (instruction.length() == 0) return true;
  if (Compute_TraceMath(instruction, OnlinePulsed_TraceCountToDataAdr_ParserProcs, t.traceCount, sweep, true,
                        message))
    return true;
  constexpr float kMissing = std::numeric_limits<float>::quiet_NaN();
  if (t.samples != nullptr) std::fill_n(t.samples, std::max(t.loadedPoints, 0), kMissing);
  return !SayOnce(sweep, t.traceCount, StrRef(message));
}

// FLUSH in the instruction of any trace's channel drops the sweep's
// unstored traces once it is stored.
bool ComputeLockIn(TreeNode series, TreeNode sweep, TreeNode sequence) {
  return ComputeSweep_LockIn(series, sweep, sequence);
}

bool DropTemporaryTraces(TreeNode sweep) {
  for (int32_t n = 1; n <= Entries_Tree(sweep); ++n)
    if (GetFlush_TraceMath(BuildInstruction(*static_cast<const PulsedTrace*>(Get_Tree(sweep, n))))) return true;
  return false;
}

}  // namespace

void Install_LowerHooks() {
  // Every acquired sweep is analysed once it is finished and stored; its
  // computed traces are computed from their channels' formulas before, and
  // the traces a partner program records are read from its data file (the
  // partner files are closed when the series ends); a test sequence's sweep
  // gives the amplifier its membrane resistance; the lock-in computes its
  // traces and stores its values with the series, the spectroscopy its
  // spectra; the imaging partner's ROI values that waited during the sweep
  // go into its ROI traces before they are stored.
  Hooks_SweepReadout readout{};
  readout.computeLockIn = ComputeLockIn;
  readout.storeLockInValues = StoreLockInValues_MeasureLinks;
  readout.isLockInTrace = IsLockInTrace_LockIn;
  readout.computeChirp = ComputeAcquiredSweep_Chirp;
  readout.isChirpTrace = IsChirpTrace_Chirp;
  readout.readExternalTraces = ReadExternalTraces_QBCommIO;
  readout.seriesEnded = Close_QBCommIO;
  readout.analyseSweep = OnlineAnalysis_OnlineRun;
  readout.membraneFromTestSeq = RmembFromTestSeq_Amplifier;
  readout.computeTraceMath = ComputeTraceMath;
  readout.dropTemporaryTraces = DropTemporaryTraces;
  readout.processImaging = ImagingProcessSweep_Photometry;
  InstallHooks_SweepReadout(readout);

  Install_DialogUtLinks();

  InstallServices_CopyToClipboard({DataFilePath, IsHidden, SelectNewFile});
  InstallFontPicker_ModDialogConfig(PickFont);

  AlertHooks_Setup alerts{};
  alerts.ok = [](StrRef text) { OK_Alert(text); };
  alerts.choice = Choice_Alert;
  alerts.ioError = SettingsIOError;
  alerts.big = Big_Alert;
  alerts.beep = Beep_Alert;
  alerts.selectFile = SelectSettingsFile;
  InstallAlerts_Setup(alerts);
  NeighbourHooks_Setup setup{};
  setup.copyToSettings = CopyToSettings;
  setup.copyToDigitizer = CopyToDigitizer;
  setup.initAdcAndDac = [](SettingsRecord&) { InitAdcAndDac_Amplifier(); };
  setup.setInitSettingsAmplifier = [](SettingsRecord&) { SetInitSettings_Amplifier(); };
  setup.soundAvailable = Available_SoundDevices;
  setup.installSound = Install_SoundDevices;
  // The probe selector's parameter fields show the loaded pool's banks.
  setup.loadDefaultPool = [](bool relativePaths) {
    const bool loaded = LoadDefPool_PgfPool(relativePaths);
    UpdateParams_ProbeSelector();
    return loaded;
  };
  setup.handleMultiChannels = HandleMultiChannels_OsciDialog;
  setup.equationsChanged = [](StrRef) { Update_Calculator(); };
  InstallNeighbours_Setup(setup);
  InstallAmplifierHooks();
  InitModule_Y5Hooks();
  Install_Y5Hooks();
  // The YMP5/16's "Calibrate" menu hangs on the options menu's "Test and
  // Calibrate" entry. With the service switch file it also stands in the
  // menu bar, with the KYV44 unit maintenance and the digital I/O tests.
  CalibrationHooks_YmpInit calibration;
  calibration.install = [](void (*synchronise)()) {
    if (Exists_TellTaleFile(StrRef("Y5Debug.On")))
      Install_Y5CalibMenu(false, synchronise, Kyv44_WriteFirmware_Y5CalibMenu);
    return Install_Y5CalibMenu(true, synchronise, Kyv44_WriteFirmware_Y5CalibMenu);
  };
  calibration.calibrate = Ymp16Calibration_Y5CalibMenu;
  calibration.testAll = TestAll_Y5CalibMenu;
  InstallCalibrationHooks_YmpInit(calibration);
  InstallLongRunHooks_Y5CalibMenu({BeginsTimed_EmulatedLongRun, Ends_EmulatedLongRun});
  InstallStimulusHooks();
  InstallSoundDevices();
  InstallAlert_SerialPort([](StrRef text) { OK_Alert(text); });
  InstallNotebook_TextFile(NotebookLine);

  UiHooks_Tree tree{};
  tree.writeLine = [](StrRef t) { WriteLine_TermIO(t); };
  tree.writeAlertLine = [](StrRef t) { WriteAlertLine_TermIO(t); };
  tree.yesNo = YesNo_Alert;
  tree.okAlert = [](StrRef t) { OK_Alert(t); };
  tree.beep = Beep_Alert;
  tree.log = [](StrRef t) { WriteToLog_LogUtil(t); };
  tree.getCursor = CurrentCursor;
  tree.setCursor = SetCursorShape;
  tree.showWait = SetWaitCursor_Mouse;
  tree.isReadOnlyUser = IsReadOnly_Login;
  InstallUiHooks_TreeHooks(tree);
  InstallWindowSwitch_ProtLinesOutput({AppendTarget_WindowSwitch, FindSwitchTarget});
  InstallCursorHooks_IOFiles({CurrentCursor, SetWaitCursor_Mouse, SetCursorShape});

  NeighbourHooks_TreeTools treeTools{};
  treeTools.addGroupAnalysis = AddGroup_Loomcrest;
  treeTools.addSeriesAnalysis = AddSeries_Loomcrest;
  treeTools.createAnalysisTree = CreateAnalysisTree_Loomcrest;
  treeTools.resetSelection = ResetSelection_TreeProcs;
  treeTools.initSeriesLockIn = [](PulsedSeries& series) { InitSeriesParams_LockIn(series.lockIn); };
  treeTools.isLockInTrace = IsLockInTrace_LockIn;
  treeTools.createMethodStore = CreateMethodStore_EchemLinks;
  treeTools.shutdownMethodStore = ShutdownMethodStore_EchemLinks;
  treeTools.isChirpTrace = IsChirpTrace_Chirp;
  treeTools.useStateTree = UseStateTree_Amplifier;
  InstallNeighbourHooks_TreeTools(treeTools);

  // The shell's alerts, chooser and notebook are the data files' defaults
  // already; the option key comes from the desktop.
  UiHooks_FileIO fileUi{};
  fileUi.optionKeyDown = [] { return (Modifiers_Desktop() & kOptionKey) != 0; };
  InstallUiHooks_FileIO(fileUi);
  Hooks_DataFile dataFile{};
  dataFile.updateMenus = Update_MainMenus;
  dataFile.dataFileClosed = DataFileClosed_QBCommIO;
  dataFile.choice = TwoButtons;
  InstallHooks_DataFile(dataFile);
  Hooks_ExpTarvoV8 export8{};
  export8.selectFile = SelectExportFile;
  // The older format's lock-in flag of a sequence follows its first channel.
  export8.isLockInStimulus = [](TreeNode channel) {
    return channel != nullptr && IsLockInStimulus_LockIn(*AsChannel_Stim(channel));
  };
  InstallHooks_ExpTarvoV8(export8);
  InstallHooks_ExportLinks();

  NeighbourHooks_FileIO files{};
  files.notify = FileEvent;
  files.getUsername = GetUsername_Login;
  files.isAdmin = IsAdmin_Login;
  files.isReadOnlyUser = IsReadOnly_Login;
  files.appendNotebook = AppendNotebook;
  files.saveNotebook = SaveNotebook;
  files.loadNotebook = LoadNotebook;
  files.clearNotebook = ClearNotebook_TermWindow;
  files.traceKindName = TraceKindName;
  files.moveStates = MoveStates_Amplifier;
  files.mapTrace = MapTrace_Amplifier;
  files.amplifierCode = AmplifierCode;
  files.controlToFront = NotebookToFront;
  files.channelPoints = ChannelPoints_StimTree;
  files.oldTraceHolding = OldTraceHolding_StimTree;
  files.channelDaHolding = ChannelDaHolding_StimTree;
  files.cleanAssignedPool = CleanAssignedPool_OnlineDialog;
  files.traceInput = TraceInput_StimTree;
  files.assignTraceKind = AssignTraceKind_StimTree;
  InstallNeighbourHooks_FileIO(files);
  InstallRebuildStore_FileIO();

  NeighbourHooks_MarkerDialog markers{};
  markers.appendTraceMenuList = AppendTraceNames;
  markers.createWindowSwitchList = CreateMenuList_WindowSwitch;
  markers.listSwitch = ListSwitch_WindowSwitch;
  markers.setCopyPasteProcs = SetCopyPasteProcs_CopyToClipboard;
  markers.optionCopyDialog = OptionCopyDialog_CopyToClipboard;
  markers.setColors = MarkerColours;
  markers.drawLast = DrawLast_OsciProcs;
  markers.wipeDisplay = Wipe_Display;
  markers.setPage = [](double page) {
    State_Display.PageNumber = page < 1 ? 1 : page;
    SetPage_OsciProcs();
  };
  markers.sweepDisplay = [](TreeNode group, TreeNode series, TreeNode sweep) {
    DisplaySweep_TreeProcs(group, series, sweep);
  };
  markers.newSelection = NewSelection_TreeProcs;
  InstallNeighbourHooks_MarkerDialog(markers);

  Install_DisplayLinks();
  Install_ContinuousLinks();
  Install_TraceBufferLinks();
  Install_AcquisitionLinks();
  Install_ReplayLinks();
  Install_ParamsLinks();
  Install_SetupWinLinks();
  Install_StimEditLinks();
  Install_ProtEditLinks();
  Install_AnalysisEditLinks();
  Install_AmplWinLinks();
  InstallMemoryAlert_ContAlloc(ErrorAlert_MemoryUsage);
  // The Control window's stop and break end tree walks, its Resume switch
  // ends a simulated trigger wait; acquisition runs on the program's clock.
  InstallAbortCheck_ForAll(Aborted_ControlDialog);
  Install_SeriesRun();
  Install_ProtocolLinks();
  Install_RemoteLinks();
  Install_Amplifier2Links();
  Install_SolutionLinks();
  Install_MeasureLinks();
  Install_SecmLinks();
  Install_EchemLinks();
  Install_KeloLinks();
  Install_PhotometryLinks();
}
