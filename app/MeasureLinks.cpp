/*
 * Hooks the lock-in and spectroscopy measurements into the program. Register_MeasureLinks orders
 * their start-up, settings and shutdown steps in the module registry: module set-up in InitSecond,
 * bringing them up in Initialize, closing them in Shutdown. Install_MeasureLinks then hands their
 * procedures to the acquisition engine, the protocol interpreter, the replay texts and the Ymp5n
 * amplifier states. For most hook sets it copies the installed set, replaces its own fields and
 * installs the copy back, so hooks set elsewhere survive. UpdateEnvironment runs before every
 * lock-in initialization, so the calculation sees the present run kind and amplifier.
 */
#include "app/MeasureLinks.h"

#include "acquisition/Continuous.h"
#include "acquisition/StimRun.h"
#include "amplifier/Amplifier.h"
#include "amplifier/Ymp5n.h"
#include "analysis/OnlineRun.h"
#include "app/ControlDialog.h"
#include "app/IOControls.h"
#include "app/ModuleRegistry.h"
#include "app/WindowSwitch.h"
#include "base/Strings.h"
#include "measure/ChirpChannel.h"
#include "measure/ChirpContinuous.h"
#include "measure/ChirpDialog.h"
#include "measure/ChirpModule.h"
#include "measure/ChirpSettings.h"
#include "measure/ChirpSweep.h"
#include "measure/ChirpTemplate.h"
#include "measure/LockInBlock.h"
#include "measure/LockInCalibration.h"
#include "measure/LockInContinuous.h"
#include "measure/LockInDialog.h"
#include "measure/LockInKinds.h"
#include "measure/ChirpPgf.h"
#include "measure/LockInPgf.h"
#include "measure/LockInSettings.h"
#include "measure/LockInSweep.h"
#include "measure/LockInVerify.h"
#include "measure/LockInWave.h"
#include "measure/LockInY5Check.h"
#include "measure/PhotoStimulus.h"
#include "measure/ChirpCorrection.h"
#include "echem/EISCalib.h"
#include "protocol/ProtPayload.h"
#include "protocol/ProtRun.h"
#include "remote/QBComm.h"
#include "replay/ShowPulsedProcs.h"
#include "settings/Setup.h"
#include "settings/SetupContext.h"
#include "stimedit/PgfFill.h"
#include "stimulus/Stim.h"
#include "tree/RunState.h"

#include <cmath>

namespace {

using P = Phase_ModuleRegistry;

// The run kind and amplifier the lock-in's resets and checks depend on; the
// configuration may have changed both since the last call.
// The Parameters window's data kind of a computed trace: the name of its
// lock-in or spectroscopy kind.
bool VirtualName(const PulsedTrace& trace, StrVar name) {
  // The lock-in kinds are tried before the spectroscopy kinds. On FALSE, `name` is left as it was
  // and the caller keeps its own text.
  if (IsLockInTrace_LockIn(trace)) {
    Assign_Strings(name, StrRef(Name_LockInKinds(trace.sourceNumber)));
    return true;
  }
  if (IsChirpTrace_Chirp(trace)) {
    Assign_Strings(name, StrRef::FromC(GetName_Chirp(trace.sourceNumber)));
    return true;
  }
  return false;
}

void UpdateEnvironment() {
  LockInEnvironment e;
  e.runKind = ProgramKind_StimBase;
  e.amplifierModel = Settings_Setup.ActiveAmpl;
  // Asked without recording the kind: the amplifier's start decides that.
  e.ymp5 = Settings_Setup.ActiveAmpl < 10 &&
           KindOf_Amplifier(Settings_Setup.ActiveAmpl, Settings_Setup.AmplVersion) == AmplifierKind::Ymp5n;
  // The start-up step, the set-up step and the Configuration switch each call this before the
  // lock-in's initialization, not only once at start.
  SetEnvironment_LockInCalc(e);
}

void InitModules() {
  UpdateEnvironment();
  // The calculation module is set up after its environment and before its parameters are read. The
  // Y5 check gets TRUE here and FALSE in the later initializations.
  InitModule_LockInCalc();
  Initialize_LockInY5(true);
  GetLockInParams_LockInCalc();
  InitModule_LockInPgf();
  InitModule_ChirpPgf();
  InitModule_LockInDialog();
  InitModule_ChirpDialog();
}

bool Initialize() {
  // With the lock-in off, only the stimulus fill is updated. The step always returns TRUE, so the
  // lock-in never ends the start-up.
  if (Settings_Setup.LockInOn) {
    ShowLogo_ModuleRegistry("Initializing LockIn ...");
    UpdateEnvironment();
    Initialize_LockInCalc(false);
    Initialize_LockInY5(false);
    // A window that cannot be built has said so; the lock-in itself runs on.
    Initialize_LockInDialog();
  }
  UpdateLockIn_PgfFill();
  return true;
}

// A spectroscopy that cannot come up ends the start-up; its window has
// said why.
bool InitializeChirp() {
  if (!Settings_Setup.SpectroscopyOn) return true;
  ShowLogo_ModuleRegistry("Initializing Spectroscopy ...");
  return Initialize_Chirp();
}


// The protocol's lock-in command. The payload is read as a LockInPayload, each nonzero Set flag
// becomes TRUE, and the text argument is not used. The result is always TRUE.
bool LockInEvent(const uint8_t* payload, std::string&) {
  const auto& p = *reinterpret_cast<const LockInPayload*>(payload);
  ExecuteLockIn_LockIn({p.LockCmRange, p.LockGmRange, p.LockGsRange, p.LockSetCm != 0, p.LockSetGm != 0,
                        p.LockSetGs != 0, p.LockWrite});
  return true;
}

}  // namespace

void Register_MeasureLinks() {
  // The places order the steps within a phase. Lock-in set-up runs at 9 and the spectroscopy's at
  // 10 in InitSecond. In Initialize, the lock-in comes at 230 and the spectroscopy at 240.
  AddProc_ModuleRegistry(P::InitSecond, 9, "InitModules_LockIn", InitModules);
  Entry_ModuleRegistry step;
  step.phase = P::Initialize;
  step.place = 23 * 10;
  step.name = "Initialize_LockIn";
  step.step = Initialize;
  Add_ModuleRegistry(step);
  AddSettings_ModuleRegistry(Section_SetupFile::LockIn, ProcessSettings_LockIn);
  Entry_ModuleRegistry chirp;
  chirp.phase = P::Initialize;
  chirp.place = 24 * 10;
  chirp.name = "Initialize_Chirp";
  chirp.step = InitializeChirp;
  Add_ModuleRegistry(chirp);
  // Before the Zided Generator, whose window it sits beside.
  AddProc_ModuleRegistry(P::Shutdown, 208, "Shutdown_Chirp", Shutdown_Chirp);
  // Shares place 208 with the spectroscopy, before both stimulus-editor parts at 209.
  AddProc_ModuleRegistry(P::Shutdown, 208, "Shutdown_LockIn", Shutdown_LockInDialog);
  AddProc_ModuleRegistry(P::Shutdown, 209, "Shutdown_LockInPgf", Shutdown_LockInPgf);
  AddProc_ModuleRegistry(P::Shutdown, 209, "Shutdown_ChirpPgf", Shutdown_ChirpPgf);
  AddProc_ModuleRegistry(P::InitSecond, 10, "InitModules_Chirp", InitModules_Chirp);
  AddSettings_ModuleRegistry(Section_SetupFile::Chirp, ProcessSettings_Chirp);
}

// Off only hides the window and leaves the calculation as it is. On repeats the start-up sequence,
// and the window's build decides the result.
bool SwitchLockIn_MeasureLinks(bool on) {
  if (!on) {
    HideDialog_LockInDialog();
    return true;
  }
  UpdateEnvironment();
  Initialize_LockInCalc(false);
  Initialize_LockInY5(false);
  return Initialize_LockInDialog();
}

// Unlike the lock-in, off shuts the spectroscopy down completely, so switching it on builds it
// anew.
bool SwitchChirp_MeasureLinks(bool on) {
  if (!on) {
    Shutdown_Chirp();
    return true;
  }
  return Initialize_Chirp();
}

void Install_MeasureLinks() {
  // Only the lock-in field of the installed hooks is replaced; InstallHooks_ProtRun below puts the
  // set back.
  Hooks_ProtRun run = Hooks_ProtRun_Installed();
  run.lockIn = LockInEvent;
  InstallWindowHooks_LockInDialog(
      {CreateMenuList_WindowSwitch, ListSwitch_WindowSwitch, UpdateSeqPool_ControlDialog, Refresh_IOControls});
  InstallWindowHooks_ChirpDialog({CreateMenuList_WindowSwitch, ListSwitch_WindowSwitch});
  InstallHooks_ProtRun(run);

  // Value-initialized, so any hook not set here stays null.
  LockInHooks_StimRun series{};
  // With the lock-in off nothing of the series is computed, so nothing
  // needs checking.
  series.verify = [](TreeNode sequence, TreeNode da, TreeNode channel) {
    return IsOff_LockIn() || Verify_LockIn(sequence, da, channel);
  };
  series.storeValues = StoreLockInValues_MeasureLinks;
  // The run status reaches the calibration check as its int32 value.
  series.seriesEnded = [](RunStatus status) { CheckCalibration_LockInCalc(static_cast<int32_t>(status)); };
  InstallLockInHooks_StimRun(series);

  LockInHooks_Continuous chunks{};
  chunks.setupSequence = SetupContinuous_LockInCalc;
  chunks.setupSweep = InitContinuousSweep_LockInCalc;
  chunks.chunk = ComputeChunk_LockInCalc;
  // One continuous sequence's results are computed and then stored with the series, as after a
  // pulsed sweep.
  chunks.results = [](TreeNode series) {
    ComputeResults_LockInCalc();
    StoreLockInValues_MeasureLinks(series);
  };
  chunks.finish = FinishContinuous_LockInCalc;
  chunks.fills = IsLockInTrace_LockIn;
  InstallLockInHooks_Continuous(chunks);

  ChirpHooks_Continuous chirps{};
  chirps.setupSequence = SetupContinuous_Chirp;
  chirps.setupSweep = SweepContinuous_Chirp;
  chirps.chunk = ChunkContinuous_Chirp;
  chirps.results = ResultsContinuous_Chirp;
  chirps.finish = FinishContinuous_Chirp;
  chirps.fills = FillsContinuous_Chirp;
  InstallChirpHooks_Continuous(chirps);
  InstallHooks_ChirpCorrection({SeriesCorrection_EISCalib});

  // Both hooks read their value from the stimulus channel of the DA node.
  InstallLockInHooks_OnlineRun({[](TreeNode da) { return GetLockInCycle_LockIn(*AsChannel_Stim(da)); },
                                [](TreeNode da) { return GetSineAmplitude_LockIn(*AsChannel_Stim(da)); }});

  Hooks_ShowPulsedProcs texts = InstalledHooks_ShowPulsedProcs();
  texts.virtualName = VirtualName;
  InstallHooks_ShowPulsedProcs(texts);

  StateHooks_Ymp5n states = InstalledStateHooks_Ymp5n();
  states.storeLockIn = [](int32_t amplSeries) { StoreValues_LockIn(amplSeries); };
  InstallStateHooks_Ymp5n(states);

  InstallPhotoHooks_CheckStim(CheckHooks_PhotometryPgf());
}

// A null series stores nothing. The amplifier states are stored only when the series refers to one
// (amplStateRef above 0).
void StoreLockInValues_MeasureLinks(TreeNode series) {
  if (series == nullptr) return;
  auto& s = *static_cast<PulsedSeries*>(series);
  StoreParams_LockIn(s.lockIn);
  if (s.amplStateRef > 0) StoreValues_LockIn(s.amplStateRef);
}

// Before any valid computation, `first` and `second` keep their values.
bool LockInValues_MeasureLinks(double& first, double& second) {
  const LockInLastResults& r = LastResults_LockIn();
  if (!r.valid) return false;
  first = r.gm;
  second = r.cm;
  return true;
}
