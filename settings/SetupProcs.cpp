/*
 * Loads, checks, activates and stores the settings file around the shared Settings_Setup record
 * and Context_SetupProcs. LoadSettings_SetupProcs calls LoadSetupFile_43, which reads the file or
 * offers to find one, then VerifyPaths_33 and Corrections_45. Initialize_SetupProcs then derives
 * context values and sets up the scratch heap, equations and sound. StoreSettings_SetupProcs runs
 * UpdateSettings_SetupProcs, Save_SetupFile, MoveAside_47 and StoreImage_SetupFile in turn.
 * NotKept_46 links loading to storing, so a file whose settings were refused and not copied is
 * renamed aside before the first store over it.
 */
#include "settings/SetupProcs.h"

#include "base/Decode.h"
#include "base/IOBase.h"
#include "base/Buffer.h"
#include "base/BufferText.h"
#include "base/IOFiles.h"
#include "base/Load.h"
#include "base/Store.h"
#include "numerics/Parser.h"
#include "base/Strings.h"
#include "platform/FileSys.h"
#include "settings/Setup.h"
#include "settings/SetupContext.h"
#include "settings/SetupDefaults.h"
#include "settings/SetupFile.h"
#include "settings/TellTaleFile.h"
#include "settings/TextFile.h"

// True only after a file was read and its settings accepted; Welcome_SetupProcs names the
// configuration file only then.
bool SettingsValid_SetupProcs = false;
// Set by Initialize_SetupProcs; until then LoadSettings_SetupProcs starts out wanting the start
// dialog.
static bool ConfigLoaded_2 = false;
// Set when the loaded file has a negative FileVersion. It turns off path reports in VerifyPaths_33
// and is passed to the default pool load; ActivateSettings_SetupProcs clears it.
static bool RelativePaths_3 = false;
// A configuration file whose settings were not taken and of which no copy
// exists (it could not be read, or a refused file could not be copied): no
// store replaces it unseen.
static char NotKept_46[256] = "";

// Resets this module's state and fills the settings record with defaults; it runs before any load.
void InitModule_SetupProcs() {
  SettingsValid_SetupProcs = false;
  ConfigLoaded_2 = false;
  RelativePaths_3 = false;
  NotKept_46[0] = '\0';
  InitSettings_SetupProcs(false);
}

int16_t TopBorder_SetupProcs() { return Context_SetupProcs.topBorder; }

// Only a "./" or ".\" prefix counts, so "../x" and a bare "x" are not relative here.
bool IsRelativePath_31(StrRef path) {
  return path.length() >= 2 && path[0] == '.' && (path[1] == '/' || path[1] == '\\');
}

// --- default names ---------------------------------------------------------

static void InitName_28(StrVar target, StrRef directory, StrRef name, StrRef extension) {
  // Joins the parts without inserting a separator, so the directory must end with one: "/a/" with
  // "DefPgf" and ".pgf" gives "/a/DefPgf.pgf", which then gets this platform's separators.
  Assign_Strings(target, directory);
  Concat_Strings(target, name);
  Concat_Strings(target, extension);
  ReplaceSeparator_IOFiles(target);
}

static const char* KindName_4(const char* patch, const char* fit, const char* pot, const char* chart) {
  // Program kinds 0, 1 and 2 pick their own name; every other kind takes the chart name.
  switch (Context_SetupProcs.programKind) {
    case 0: return patch;
    case 1: return fit;
    case 2: return pot;
    default: return chart;
  }
}

// Sets the name argument to the kind's base name and also rewrites PgfFile to that name inside
// CommonPath; DefProtName and DefAnalName do the same for their own fields.
void DefPgfName_SetupProcs(StrVar name) {
  Assign_Strings(name, StrRef::FromC(KindName_4("DefPgf", "DefPgfFit", "DefPgfPot", "DefPgfChart")));
  InitName_28(Settings_Setup.PgfFile, Settings_Setup.CommonPath, name, ".pgf");
}

void DefProtName_SetupProcs(StrVar name) {
  Assign_Strings(name, StrRef::FromC(KindName_4("DefProt", "DefProtFit", "DefProtPot", "DefProtChart")));
  InitName_28(Settings_Setup.ProtocolFile, Settings_Setup.CommonPath, name, ".pro");
}

void DefAnalName_SetupProcs(StrVar name) {
  Assign_Strings(name, StrRef::FromC(KindName_4("DefAnal", "DefAnalFit", "DefAnalPot", "DefAnalChart")));
  InitName_28(Settings_Setup.OnlineFile, Settings_Setup.CommonPath, name, ".onl");
}

// --- paths -----------------------------------------------------------------

static void WritePathNotFound_30(StrRef label, StrRef folder) {
  // The label carries the opening quote, so the line reads, for example, ## CommonPath "/x/" NOT
  // found ##.
  char line[600];
  Assign_Strings(line, label);
  Concat_Strings(line, folder);
  Concat_Strings(line, "\" NOT found ##");
  WriteNotebookLine_TextFile(line);
}

static void CurrentDirectory_5(StrVar directory) {
  // A directory that cannot be obtained leaves an empty string.
  if (!GetDirectory_IOFiles(directory)) Clear_Strings(directory);
}

static bool FileExists_6(StrRef name) {
  int64_t size = 0;
  // Only existence is wanted; the size is discarded.
  return Lookup_IOFiles(name, size);
}

// Empty paths are left as they are. A "./" prefix is replaced by CommonPath. The folder part is
// tested by making it current; on failure, incorrect is set, the folder is reported only when
// report is true, and defaultFolder is made current instead. The path is then rebuilt as the
// current directory plus the file name. So "./Data/x.dat" with CommonPath "/h/" becomes
// "/h/Data/x.dat", or, if that folder fails, the default folder plus "x.dat". The current
// directory is left changed.
static void PathFound_32(StrVar path, StrRef label, StrRef defaultFolder, bool& incorrect, bool report) {
  if (Length_Strings(path) == 0) return;
  if (IsRelativePath_31(path)) {
    DelString_Strings(path, 0, 2);
    Insert_Strings(path, Settings_Setup.CommonPath, 0);
  }
  ReplaceSeparator_IOFiles(path);
  char folder[256];
  char name[256];
  ExtractPath_IOBase(path, folder);
  ExtractNameFromPath_IOBase(path, name);
  // A bare file name with no folder is looked for in the default folder.
  if (Length_Strings(folder) == 0) Assign_Strings(folder, defaultFolder);
  if (!SetDirectory_IOFiles(folder)) {
    incorrect = true;
    if (report) WritePathNotFound_30(label, folder);
    SetDirectory_IOFiles(defaultFolder);
  }
  CurrentDirectory_5(path);
  Concat_Strings(path, name);
}

// The folder "Data/" beside the default directory.
static void DefaultDataFolder_7(StrVar folder) {
  char current[256];
  CurrentDirectory_5(current);
  int32_t end = Length_Strings(current);
  // One trailing slash is dropped, then the scan backs up to the previous slash to find the
  // parent: "/home/u/bin/" yields "/home/u/" and so "/home/u/Data/". When only the root or nothing
  // is left, the relative "../Data/" is used.
  if (end > 0 && current[end - 1] == '/') --end;
  while (end > 0 && current[end - 1] != '/') --end;
  if (end <= 1) {
    Assign_Strings(folder, "../Data/");
    return;
  }
  current[end] = '\0';
  Assign_Strings(folder, current);
  Concat_Strings(folder, "Data/");
}

static bool IsFolder_9(StrRef folder) {
  char full[512];
  // The name is expanded to a full one before the folder test.
  ExtendFileName_IOBase(folder, full);
  return IsFolder_FileSys(StrRef(full).view());
}

static void DefaultFile_8(StrVar field, void (*defName)(StrVar), StrRef glpName, StrRef extension) {
  SettingsRecord& s = Settings_Setup;
  // A field that already holds a name is left as it is. With glp set, the glp name inside
  // CommonPath is used.
  if (Length_Strings(field) != 0) return;
  if (Context_SetupProcs.glp) {
    InitName_28(field, s.CommonPath, glpName, extension);
    return;
  }
  char name[64];
  // defName writes its own settings field inside CommonPath, the same field callers pass here.
  // When that file does not exist, the field is pointed into "../Data/" instead.
  defName(StrVar(name));
  if (!FileExists_6(field)) InitName_28(field, "../Data/", name, extension);
}

void VerifyPaths_33(bool report, bool firstStart) {
  SettingsRecord& s = Settings_Setup;
  const SetupContext& c = Context_SetupProcs;
  bool incorrect = false;
  // On a first start CommonPath is cleared and reports are turned off, so the common path becomes
  // the current directory without any message.
  if (firstStart) {
    s.CommonPath[0] = '\0';
    report = false;
  }
  char dataFolder[256];
  DefaultDataFolder_7(dataFolder);
  // A set CommonPath that cannot be entered is flagged; CurrentDirectory_5 then stores whatever
  // directory is current, which is the common path only when it could be entered.
  if (Length_Strings(s.CommonPath) > 0 && !SetDirectory_IOFiles(s.CommonPath)) {
    incorrect = true;
    if (report) WritePathNotFound_30("## CommonPath \"", s.CommonPath);
  }
  CurrentDirectory_5(s.CommonPath);
  // The data folder is made current only if it exists, so a data path with no folder of its own
  // resolves there.
  if (IsFolder_9(dataFolder)) SetDirectory_IOFiles(dataFolder);
  PathFound_32(s.DataFile, "## Data-Path \"", dataFolder, incorrect, report);

  // Program kind 1 has no PGF or protocol files, so it gets no defaults for them.
  if (c.programKind != 1) DefaultFile_8(s.PgfFile, DefPgfName_SetupProcs, "DefPgfPro", ".pgf");
  DefaultFile_8(s.OnlineFile, DefAnalName_SetupProcs, "DefAnalPro", ".onl");
  if (c.programKind != 1) DefaultFile_8(s.ProtocolFile, DefProtName_SetupProcs, "DefProtPro", ".pro");
  // The solution base default is tried in CommonPath first; without glp, a missing file falls back
  // to "../Data/".
  if (c.programKind <= 3 && !c.amplifierOnly && Length_Strings(s.SolBaseFile) == 0) {
    InitName_28(s.SolBaseFile, s.CommonPath, "DefSolutionBase", ".sol");
    if (!c.glp && !FileExists_6(s.SolBaseFile)) InitName_28(s.SolBaseFile, "../Data/", "DefSolutionBase", ".sol");
  }

  // PGF, analysis and protocol paths still set incorrect when their folder is missing, but are
  // never reported on their own.
  PathFound_32(s.PgfFile, "## PGF-Path \"", dataFolder, incorrect, false);
  PathFound_32(s.OnlineFile, "## Analysis-Path \"", dataFolder, incorrect, false);
  PathFound_32(s.ProtocolFile, "## Protocol-Path \"", dataFolder, incorrect, false);
  PathFound_32(s.EquationsFile, "## Equations-Path \"", s.CommonPath, incorrect, report);
  if (c.programKind == 0 && !c.amplifierOnly) {
    PathFound_32(s.SolBaseFile, "## Solution-Base-Path \"", s.CommonPath, incorrect, false);
  }
  // PathFound_32 leaves the last tested folder current, so CommonPath is made current before the
  // batch and dia paths and again at the end.
  SetDirectory_IOFiles(s.CommonPath);
  PathFound_32(s.BatchCommPath, "## Batch-Path \"", s.CommonPath, incorrect, report);
  PathFound_32(s.DiaFilesPath, "## \"*.dia\" Files Path \"", s.CommonPath, incorrect, report);
  // One alert sums up all flagged paths, and only when reporting is on.
  if (incorrect && report) {
    Alerts_Setup.beep();
    Alerts_Setup.big(StrRef("Some incorrect file paths have been found !"),
                     StrRef("The incorrect file paths have been set to their default values."),
                     StrRef("Now, you should check all file paths and names in the Configuration Dialog!"),
                     StrRef("Then, SAVE the new Configuration file !"));
  }
  SetDirectory_IOFiles(s.CommonPath);
}

// --- loading ---------------------------------------------------------------

static void AmplifierOnlyWindows_10(SettingsRecord& s) {
  // In amplifier-only mode these windows are hidden after every read, whether the file was
  // accepted or refused.
  if (!Context_SetupProcs.amplifierOnly) return;
  s.TreeShow = s.Graph1Show = s.Graph2Show = s.CtrlShow = s.ProtShow = false;
  s.OnlineShow = s.ShowParamShow = s.PhotoShow = s.ChirpShow = s.LockInShow = false;
}

// After a file was read: an absolute configuration path, a common path
// relative to the configuration's folder, and the default directory there.
static void TakeFile_11(StrVar path) {
  // A configuration name without a folder is made absolute with the current directory: "x.set" in
  // "/h/" becomes "/h/x.set".
  SettingsRecord& s = Settings_Setup;
  char folder[256];
  ExtractPath_IOBase(path, folder);
  if (Length_Strings(folder) == 0) {
    char full[256];
    CurrentDirectory_5(full);
    Concat_Strings(full, path);
    Assign_Strings(path, full);
    ExtractPath_IOBase(path, folder);
  }
  // A "./" common path is resolved against the configuration file's folder, so "./sub/" becomes
  // that folder plus "sub/".
  if (IsRelativePath_31(s.CommonPath)) {
    DelString_Strings(s.CommonPath, 0, 2);
    Insert_Strings(s.CommonPath, folder, 0);
  }
  if (Length_Strings(s.CommonPath) > 0) SetDirectory_IOFiles(s.CommonPath);
  // A notebook descriptor whose left is not below its right is reset to its defaults.
  if (s.NotebookWDescr.left >= s.NotebookWDescr.right) InitNotebookWDescr_39(s);
}

static void NoteNotKept_44(StrRef settingsFile, const char* why) {
  // Recording the name makes MoveAside_47 rename the file before the next store over it; the
  // reason text begins with the closing quote of the name.
  Assign_Strings(NotKept_46, settingsFile);
  char line[400] = "Configuration file \"";
  Concat_Strings(line, settingsFile);
  Concat_Strings(line, StrRef::FromC(why));
  Concat_Strings(line, ": it is kept as it is until settings are stored.");
  WriteNotebookLine_TextFile(StrRef(line), true);
}

static bool OldName_45(StrRef settingsFile, StrVar kept) {
  // Appends ".old"; a length that did not grow by exactly 4 means the name did not fit, and the
  // result is false.
  Assign_Strings(kept, settingsFile);
  Concat_Strings(kept, ".old");
  return Length_Strings(kept) == Length_Strings(settingsFile) + 4;
}

// A refused file would be replaced by the defaults at the next store; a copy
// beside it keeps the user's settings (a hand edit, a damaged line) at hand.
// When no copy can be made the file itself is kept at the next store.
static void KeepRefused_43(StrRef settingsFile) {
  // When no .old name fits, the file is marked as not kept instead of copied.
  char kept[260];
  if (!OldName_45(settingsFile, kept)) {
    NoteNotKept_44(settingsFile, "\" was refused and could not be copied");
    return;
  }
  // An earlier .old copy is removed first so the copy can take its name.
  Delete_IOFiles(kept);
  if (!Copy_IOFiles(settingsFile, kept)) {
    NoteNotKept_44(settingsFile, "\" was refused and could not be copied");
    return;
  }
  char line[300] = "Refused Configuration file kept as \"";
  Concat_Strings(line, kept);
  Concat_Strings(line, "\".");
  WriteNotebookLine_TextFile(StrRef(line), true);
}

// Loops so that a file chosen through Find File is tried at once. Code 0 means the image was read;
// -41 means the file is too large. Any other code, or a folder standing at the name, is a read
// error; a plain not-found offers a choice.
bool LoadSetupFile_43(bool offerQuit, bool& quitChosen, bool& defaultsLoaded) {
  SetupContext& c = Context_SetupProcs;
  for (;;) {
    quitChosen = false;
    defaultsLoaded = false;
    TextImage_TextFile file;
    const int32_t code = LoadImage_SetupFile(c.settingsFile, file);
    if (code == 0) {
      SettingsValid_SetupProcs = Read_SetupFile(c.settingsFile, file, defaultsLoaded);
      // An accepted file clears defaultsLoaded; a refused one keeps whatever Read_SetupFile
      // reported and is copied aside.
      if (SettingsValid_SetupProcs) {
        TakeFile_11(c.settingsFile);
        defaultsLoaded = false;
      } else {
        KeepRefused_43(c.settingsFile);
      }
      AmplifierOnlyWindows_10(Settings_Setup);
      return SettingsValid_SetupProcs;
    }
    if (code == -41) {
      KeepRefused_43(c.settingsFile);
      Assign_Strings(ErrorDescr_TextFile, "The file is too large for a Configuration file.");
      char message[300] = "Error loading Configuration:\n\n";
      Concat_Strings(message, ErrorDescr_TextFile);
      Alerts_Setup.ok(StrRef(message));
      return false;
    }
    // A folder standing where the file belongs opens as "not found", but
    // offering defaults would later try to store over it.
    if (code != kNotFound_FileSys || IsFolder_FileSys(StrRef(c.settingsFile).view())) {
      NoteNotKept_44(c.settingsFile, "\" could not be read");
      Alerts_Setup.beep();
      Alerts_Setup.ioError(StrRef("Error reading Configuration File"), code);
      return false;
    }
    // Button 1 is Quit, with an empty label when quitting is not offered; button 2 is Find File
    // and button 3 is Set Defaults.
    const int32_t button = Alerts_Setup.choice(StrRef("Default CONFIGURATION File not found:"),
                                               StrRef::FromC(offerQuit ? "Quit" : ""), StrRef("Find File"),
                                               StrRef("Set Defaults"), 3);
    if (button == 1) {
      quitChosen = true;
      return false;
    }
    // Any answer other than Find File, Set Defaults included, returns false with defaultsLoaded
    // still false, so the caller keeps the record as it stands.
    if (button != 2) return false;
    char chosen[256];
    Assign_Strings(chosen, c.settingsFile);
    if (!Alerts_Setup.selectFile(StrVar(chosen), StrRef("Configuration file"))) return false;
    Assign_Strings(c.settingsFile, chosen);
  }
}

static void Corrections_45(SettingsRecord& s) {
  SetupContext& c = Context_SetupProcs;
  // The order matters: OverlayAll turns on OverlaySweeps first, which then turns on OverlayTraces.
  if (s.OverlayAll) s.OverlaySweeps = true;
  if (s.OverlaySweeps) s.OverlayTraces = true;
  // Written as a negated test so that a NaN is replaced along with zero and negative times.
  if (!(s.MinWaitTime > 0.0)) s.MinWaitTime = 0.1;
  // A Sol window with a left or top below 1 is placed at 80 across and 80 below the top border.
  if (s.SolLeft < 1 || s.SolTop < 1) {
    s.SolLeft = 80;
    s.SolTop = static_cast<int16_t>(TopBorder_SetupProcs() + 80);
  }
  if (s.ShowLevel == 0) s.ShowLevel = 4;
  if (!(s.ScrollRate > 0.0)) s.ScrollRate = 0.1;
  if (s.OnlineMaxSwp <= 0) s.OnlineMaxSwp = 100;
  if (s.VmonInScale == 0.0) s.VmonInScale = s.VCStimScale;
  // Out-of-range counts get fixed values: 16 shown traces (range 1 to 32), 4 shown values (0 to
  // 32), 32 list values (1 to 32).
  if (s.ShownTraces < 1 || s.ShownTraces > 32) s.ShownTraces = 16;
  if (s.ShownValues < 0 || s.ShownValues > 32) s.ShownValues = 4;
  if (s.ShownListValues < 1 || s.ShownListValues > 32) s.ShownListValues = 32;
  if (c.programKind == 1) c.startWithoutHardware = true;

  // If every entry's TcKind and TcEnumerator is zero, entries 1 to 32 get enumerators 0 to 31.
  bool allZero = true;
  for (int32_t i = 0; i < kTraceEntries_Setup; ++i) allZero = allZero && s.TcKind[i] == 0 && s.TcEnumerator[i] == 0;
  if (allZero) {
    for (int32_t i = 1; i <= 32; ++i) {
      s.TcKind[i] = 0;
      s.TcEnumerator[i] = static_cast<int16_t>(i - 1);
    }
  }
  // Both flags are taken from entries 1 onward before any change. If none has a draw bit, entries
  // 0 to 32 get bits 0 and 2 and the rest bit 2; if none has bit 10, entry 1 gets it.
  bool noneDrawn = true;
  bool anyTen = false;
  for (int32_t i = 1; i < kTraceEntries_Setup; ++i) {
    noneDrawn = noneDrawn && s.DrawKind[i] == 0;
    anyTen = anyTen || (s.DrawKind[i] & (1u << 10)) != 0;
  }
  if (noneDrawn) {
    for (int32_t i = 0; i <= 32; ++i) s.DrawKind[i] = (1u << 0) | (1u << 2);
    for (int32_t i = 33; i < kTraceEntries_Setup; ++i) s.DrawKind[i] = 1u << 2;
  }
  if (!anyTen) s.DrawKind[1] = static_cast<uint16_t>(s.DrawKind[1] | (1u << 10));

  c.displayStartTime = s.StartTime;
  c.displayEndTime = s.EndTime;
  c.firstDisplayedTrace = 0;
  // The first displayed trace is the lowest entry from 1 with bit 0 set, or 0 when none has it.
  for (int32_t i = 1; i < kTraceEntries_Setup; ++i) {
    if ((s.DrawKind[i] & 1u) != 0) {
      c.firstDisplayedTrace = i;
      break;
    }
  }
  if (s.IgorOS == 2) s.IgorOS = 0;
}

bool LoadSettings_SetupProcs(bool& startDialogWanted) {
  SettingsRecord& s = Settings_Setup;
  // Before the first Initialize_SetupProcs, the start dialog is wanted. After a successful read,
  // kind 3 wants it for a never-stored record, and kinds 0 to 2 want it when no amplifier is
  // active.
  startDialogWanted = !ConfigLoaded_2;
  bool quit = false;
  bool defaultsLoaded = false;
  if (LoadSetupFile_43(true, quit, defaultsLoaded)) {
    const uint8_t kind = Context_SetupProcs.programKind;
    if (kind == 3) {
      startDialogWanted = s.NeverStored;
    } else if (kind <= 2) {
      startDialogWanted = s.ActiveAmpl == kNoAmplifier_Setup;
    }
    if (startDialogWanted) InitFonts_38(s);
    LineEndMode_IOBase = s.LineEndMode;
    // A negative FileVersion marks relative paths, which turns path reports off.
    RelativePaths_3 = s.FileVersion < 0;
    // Wanting the start dialog counts as a first start, which clears CommonPath before the paths
    // are checked.
    VerifyPaths_33(!RelativePaths_3, startDialogWanted);
  } else {
    // Only a chosen Quit ends loading with false; every other failure still runs the corrections
    // on the current record.
    if (quit) return false;
    // A refused file that reported defaults makes the record default again and asks for the start
    // dialog.
    if (defaultsLoaded) {
      startDialogWanted = true;
      InitSettings_SetupProcs(false);
    }
  }
  Corrections_45(s);
  return true;
}

// --- second stage ----------------------------------------------------------

void CheckMaxStimAndSampePoints_SetupProcs(bool showAlert) {
  // Each out-of-range limit is clamped and overwrites the message, so only the last violation is
  // shown. The checks run in order: upper bounds, then the sample minimum, then stim points at
  // least sample points. Samples 1000 with stim 5000 become 16382 and 16382.
  SettingsRecord& s = Settings_Setup;
  char message[120] = "";
  if (s.MaxStimTraces < 2 || s.MaxStimTraces > 9) {
    s.MaxStimTraces = 9;
    Assign_Strings(message, "Max. Stim. Traces must be >= 2 and <= ");
    Integer_Decode(9, message, 0);
  }
  if (s.NextMaxSamplePoints > 104857600) {
    s.NextMaxSamplePoints = 104857600;
    Assign_Strings(message, "Max. Sample Points must be <= ");
    Integer_Decode(104857600, message, 0);
  }
  if (s.NextMaxStimPoints > 419430400) {
    s.NextMaxStimPoints = 419430400;
    Assign_Strings(message, "Max. Stim. Points must be <= ");
    Integer_Decode(419430400, message, 0);
  }
  if (s.NextMaxSamplePoints < 16382) {
    s.NextMaxSamplePoints = 16382;
    Assign_Strings(message, "Max. Sample Points must be >= ");
    Integer_Decode(16382, message, 0);
  }
  if (s.NextMaxStimPoints < s.NextMaxSamplePoints) {
    s.NextMaxStimPoints = s.NextMaxSamplePoints;
    Assign_Strings(message, "Max. Stim. Points must be >= Max. Sample Points");
  }
  if (showAlert && message[0] != '\0') Alerts_Setup.ok(StrRef(message));
}

int64_t ScratchHeapSize_SetupProcs() {
  const SettingsRecord& s = Settings_Setup;
  // Computed in 64 bits as the larger of 4 bytes per stim point plus 16 and 16 bytes per sample
  // point. At the minimum of 16382 points, 65544 and 262112 give 262112.
  const int64_t stim = 4 * static_cast<int64_t>(s.NextMaxStimPoints) + 16;
  const int64_t samples = 16 * static_cast<int64_t>(s.NextMaxSamplePoints);
  return stim > samples ? stim : samples;
}

// Every window and item exists while all dialog layouts are written.
static void AllDialogsOn_12(SettingsRecord& s) {
  // Every kind gets the common set; kinds 0, 2 and 3 then turn on their own parameters and Sol
  // display level.
  const uint8_t kind = Context_SetupProcs.programKind;
  InitName_28(s.DiaFilesPath, s.CommonPath, "Dia_Files/", "");
  s.LockInOn = true;
  s.SpectroscopyOn = true;
  s.PhotoKind = 1;
  s.ImagingKind = 0;
  s.Pagemir = false;
  s.SerialOn = 1;
  s.SolBaseOn = true;
  s.BatchCommKind = 1;
  s.FixedProtocols = 39;
  s.ShownListValues = 32;
  s.Temperature.shown = true;
  for (ParamChannelRecord& p : s.UserParam) p.shown = true;
  for (ParamChannelRecord& p : s.AdcTheo) p.shown = true;
  if (kind == 0) {
    s.SECM = true;
    s.SoundMode = 2;
    s.Elec3Mode = true;
    s.Probes = 16;
    s.AmplProtocols = 24;
    for (ParamChannelRecord* p : {&s.IGain, &s.CSlow, &s.RSeries, &s.GLeak, &s.CellPotential, &s.RsValue,
                                  &s.PipettePressure, &s.RMSNoise, &s.PipetteResistance, &s.SealResistance,
                                  &s.Bandwidth, &s.LockInExtPhase}) {
      p->shown = true;
    }
    s.ShowSol = 2;
  } else if (kind == 2) {
    s.SECM = true;
    s.AmplProtocols = 24;
    for (ParamChannelRecord* p : {&s.IGain, &s.CellPotential, &s.SealResistance, &s.Bandwidth}) p->shown = true;
    s.ShowSol = 1;
  } else if (kind == 3) {
    s.ShowSol = 1;
  }
}

// Owned by this module. Each MakeScratchHeap_14 replaces it and Shutdown_SetupProcs deletes it;
// the context fields mirror it while it exists.
static BufferHandle ScratchHeap_13 = nullptr;

static bool MakeScratchHeap_14() {
  SetupContext& c = Context_SetupProcs;
  const int64_t size = ScratchHeapSize_SetupProcs();
  if (ScratchHeap_13 != nullptr) Delete_Buffer(ScratchHeap_13);
  ScratchHeap_13 = Create_Buffer("ScratchHeap.VX", BufferOrganization::Heap);
  if (ScratchHeap_13 == nullptr) {
    Alerts_Setup.ok(StrRef("ScratchHeap could not be allocated."));
    return false;
  }
  void* vector = nullptr;
  // A size above INT32_MAX is not requested, which leaves the vector null and takes the failure
  // path.
  if (size <= INT32_MAX) Allocate_Buffer(ScratchHeap_13, static_cast<int32_t>(size), vector);
  if (vector == nullptr) {
    Alerts_Setup.ok(StrRef("ScratchVector could not be allocated."));
    Delete_Buffer(ScratchHeap_13);
    return false;
  }
  // The context receives the heap, vector and size only after both allocations succeeded.
  c.scratchHeap = ScratchHeap_13;
  c.scratchVector = vector;
  c.scratchBytes = size;
  return true;
}

bool Initialize_SetupProcs() {
  SettingsRecord& s = Settings_Setup;
  SetupContext& c = Context_SetupProcs;
  // Empty amplifier setting names get the fixed names SETUP, SEAL and WHOLE-CELL.
  if (s.Amplifier.startupName[0] == '\0') Assign_Strings(s.Amplifier.startupName, "SETUP");
  if (s.Amplifier.oncellName[0] == '\0') Assign_Strings(s.Amplifier.oncellName, "SEAL");
  if (s.Amplifier.wholeCellName[0] == '\0') Assign_Strings(s.Amplifier.wholeCellName, "WHOLE-CELL");
  c.noInterface = s.ADBoard == kNoInterface_Setup;
  for (ParamChannelRecord& adc : s.AdcTheo) {
    // An ADC channel value of zero becomes 1.0.
    if (adc.value == 0.0) adc.value = 1.0;
  }
  Neighbours_Setup.handleMultiChannels();
  ConfigLoaded_2 = true;
  LoadEquations_SetupProcs();
  if (c.writeAllDialogs) AllDialogsOn_12(s);
  // The limits are checked quietly before the scratch heap is sized from them and copied into the
  // context.
  CheckMaxStimAndSampePoints_SetupProcs(false);
  if (!MakeScratchHeap_14()) return false;
  c.maxSamplePoints = s.NextMaxSamplePoints;
  c.maxStimPoints = s.NextMaxStimPoints;
  c.maxStimTraces = s.MaxStimTraces;
  if (s.CommonPath[0] == '\0') CurrentDirectory_5(s.CommonPath);
  // A never-stored record gets sound mode 2 with ADBoard 3 and mode 0 otherwise, before the sound
  // is opened.
  if (s.NeverStored) s.SoundMode = s.ADBoard == 3 ? 2 : 0;
  OpenSound_SetupProcs();
  return true;
}

void Shutdown_SetupProcs() {
  if (ScratchHeap_13 != nullptr) Delete_Buffer(ScratchHeap_13);
  Context_SetupProcs.scratchHeap = nullptr;
  Context_SetupProcs.scratchVector = nullptr;
  Context_SetupProcs.scratchBytes = 0;
  CloseEquations_SetupProcs();
}

// The position arguments are ignored; the top comes back unchanged.
int16_t SetFrameWindowPos_SetupProcs(int16_t, int16_t, int16_t, int16_t top) { return top; }

bool ShowSound_SetupProcs() {
  return Neighbours_Setup.soundAvailable(2) || Neighbours_Setup.soundAvailable(3);
}

void OpenSound_SetupProcs() {
  SettingsRecord& s = Settings_Setup;
  int32_t device = 0;
  // Mode 1 uses device 2. Mode 2 uses device 0 for kind 1, device 3 while the interface runs, and
  // otherwise returns with mode 2 kept and nothing installed. Any other mode is reset to 0 and
  // installs device 0.
  switch (s.SoundMode) {
    case 1: device = 2; break;
    case 2:
      if (Context_SetupProcs.programKind == 1) {
        device = 0;
      } else if (Neighbours_Setup.interfaceRunning()) {
        device = 3;
      } else {
        return;
      }
      break;
    default: s.SoundMode = 0; break;
  }
  // A failed install turns the sound mode off.
  if (!Neighbours_Setup.installSound(device)) s.SoundMode = 0;
}

void Welcome_SetupProcs() {
  const SetupContext& c = Context_SetupProcs;
  WriteNotebookLine_TextFile("");
  char line[400] = "Welcome to ";
  Concat_Strings(line, c.programName);
  Concat_Strings(line, " - ");
  Concat_Strings(line, c.textVersion);
  WriteNotebookLine_TextFile(line);
  // The configuration file is named only when its settings were taken.
  if (SettingsValid_SetupProcs) {
    Assign_Strings(line, "Configuration file: \"");
    Concat_Strings(line, c.settingsFile);
    Concat_Strings(line, "\"");
    WriteNotebookLine_TextFile(line);
  }
  WriteNotebookLine_TextFile("");
}

// --- equations -------------------------------------------------------------

static void EquationsError_15(int32_t code, const char* alert) {
  // The notebook line has the form ## message: "file". ## and the alert repeats the I/O code under
  // the given title.
  char message[300];
  Message_IOFiles(static_cast<FileResultCode>(code), message);
  char line[600] = "## ";
  Concat_Strings(line, message);
  Concat_Strings(line, ": \"");
  Concat_Strings(line, Settings_Setup.EquationsFile);
  Concat_Strings(line, "\". ## ");
  WriteNotebookLine_TextFile(line, true);
  Alerts_Setup.ioError(StrRef::FromC(alert), code);
}

bool LoadEquations_SetupProcs() {
  const SettingsRecord& s = Settings_Setup;
  // No equations file is not an error. Any loaded buffer is closed first, so a failed load leaves
  // no equations at all.
  if (s.EquationsFile[0] == '\0') return true;
  CloseEquations_SetupProcs();
  TextBuffer buffer = Create_Buffer("ParserEquations", BufferOrganization::Text);
  if (buffer == nullptr) {
    Alerts_Setup.ok(StrRef("Load Equations: buffer allocation error."));
    return false;
  }
  // On failure the new buffer is deleted and EquationsHandle_Parser stays null from the close
  // above.
  const int32_t code = Text_Load(s.EquationsFile, nullptr, buffer, 1023, false);
  if (code != 0) {
    EquationsError_15(code, "Loading Equations");
    Delete_Buffer(buffer);
    return false;
  }
  // On success the parser takes the buffer and neighbours are told the file name.
  EquationsHandle_Parser = buffer;
  Neighbours_Setup.equationsChanged(StrRef(s.EquationsFile));
  return true;
}

bool SaveEquations_SetupProcs() {
  const SettingsRecord& s = Settings_Setup;
  // Both a missing name and a missing buffer are reported by an alert rather than stored.
  if (s.EquationsFile[0] == '\0') {
    Alerts_Setup.ok(StrRef("Save Equations: no name specified."));
    return false;
  }
  if (EquationsHandle_Parser == nullptr) {
    Alerts_Setup.ok(StrRef("Save Equations: buffer handle = nil."));
    return false;
  }
  const int32_t code = Text_Store(EquationsHandle_Parser, s.EquationsFile, nullptr);
  if (code != 0) {
    EquationsError_15(code, "Saving Equations");
    return false;
  }
  return true;
}

void CloseEquations_SetupProcs() {
  if (EquationsHandle_Parser == nullptr) return;
  Delete_Buffer(EquationsHandle_Parser);
  EquationsHandle_Parser = nullptr;
  // Neighbours are told with an empty name that no equations are loaded.
  Neighbours_Setup.equationsChanged(StrRef(""));
}

bool LoadDefPool_SetupProcs() { return Neighbours_Setup.loadDefaultPool(RelativePaths_3); }

void ActivateSettings_SetupProcs() {
  SettingsRecord& s = Settings_Setup;
  // Relative paths apply only up to activation, and the active amplifier becomes the old one.
  RelativePaths_3 = false;
  s.OldAmpl = s.ActiveAmpl;
  // Only a positive notebook length is clamped, to the range 1000 to 100000 (500 becomes 1000);
  // zero or negative is kept.
  if (s.NotebookLength > 0) {
    if (s.NotebookLength < 1000) s.NotebookLength = 1000;
    if (s.NotebookLength > 100000) s.NotebookLength = 100000;
  }
  Neighbours_Setup.activate(s);
}

// --- storing ---------------------------------------------------------------

void CopyToSettings_SetupProcs() {
  // The header is refreshed before the neighbouring modules copy their state into the record.
  InitHeader_42(Settings_Setup);
  Neighbours_Setup.copyToSettings(Settings_Setup);
}

void UpdateSettings_SetupProcs(bool storeDefaults) {
  SettingsRecord& s = Settings_Setup;
  SetupContext& c = Context_SetupProcs;
  // The displayed time range is saved whichever kind of store this is.
  s.StartTime = c.displayStartTime;
  s.EndTime = c.displayEndTime;
  if (storeDefaults) {
    InitSettings_SetupProcs(true);
  } else {
    CopyToSettings_SetupProcs();
    s.OldAmpl = s.ActiveAmpl;
  }
  // A StoreDef.On tell-tale file makes any store a defaults store: the record is marked never
  // stored, no amplifier is kept and the frame is reset.
  if (storeDefaults || Exists_TellTaleFile("StoreDef.On")) {
    storeDefaults = true;
    s.NeverStored = true;
    s.ActiveAmpl = kNoAmplifier_Setup;
    s.OldAmpl = kNoAmplifier_Setup;
    ResetFrame_40(s);
  } else {
    s.NeverStored = false;
  }
  if (!storeDefaults && s.CommonPath[0] == '\0') CurrentDirectory_5(s.CommonPath);
  // A defaults store also retargets the settings file to CommonPath plus the program name and
  // ".set".
  if (storeDefaults) {
    InitName_28(c.settingsFile, s.CommonPath, c.programName, ".set");
  }
  // Paths are made relative for defaults stores, and without glp also when a RelPaths.On tell-tale
  // file exists.
  if (storeDefaults || (!c.glp && Exists_TellTaleFile("RelPaths.On"))) InitPathAndNames_29(s);
  // Marking the file with this platform's FileOS makes a later load on the other platform convert
  // paths and window tops.
  s.FileOS = kFileOS_Setup;
}

// Before the first store over a file whose settings were not taken, that
// file is moved aside whole (a rename needs no reading); when it cannot be,
// nothing is stored over it.
static bool MoveAside_47() {
  char (&settingsFile)[256] = Context_SetupProcs.settingsFile;
  // With nothing pending the store proceeds at once.
  if (NotKept_46[0] == '\0') return true;
  char notKept[512];
  char target[512];
  ExtendFileName_IOBase(NotKept_46, notKept);
  // Full names are compared, so a store to any other file proceeds without moving anything.
  ExtendFileName_IOBase(settingsFile, target);
  // A folder of that name is no settings file; it stays where it is and the
  // store over it fails on its own.
  if (!Equal_Strings(notKept, target) || IsFolder_FileSys(StrRef(target).view())) return true;
  char kept[260];
  FileResultCode code = kBadName_FileSys;
  // The .old name is cleared first and the file renamed onto it; a name that does not fit keeps
  // the bad-name code.
  if (OldName_45(settingsFile, kept)) {
    Delete_IOFiles(kept);
    code = Rename_IOFiles(settingsFile, kept) ? 0 : GetError_IOFiles();
  }
  // Success and a vanished file both clear the pending mark, since then nothing is left to
  // protect; any other failure keeps it and refuses the store.
  if (code == 0 || code == kNotFound_FileSys) {
    NotKept_46[0] = '\0';
    if (code != 0) return true;
    char line[400] = "Configuration file kept as \"";
    Concat_Strings(line, kept);
    Concat_Strings(line, "\".");
    WriteNotebookLine_TextFile(StrRef(line), true);
    return true;
  }
  char line[400] = "Cannot save settings: the Configuration file \"";
  Concat_Strings(line, settingsFile);
  Concat_Strings(line, "\" was not taken and cannot be kept.");
  WriteNotebookLine_TextFile(StrRef(line), true);
  return false;
}

bool StoreSettings_SetupProcs(bool storeDefaults, bool defaultWindowPlaces) {
  SettingsRecord& s = Settings_Setup;
  // A locked configuration is never stored.
  if (Context_SetupProcs.configLocked) {
    WriteNotebookLine_TextFile("Cannot save settings: Configuration is locked.", true);
    return false;
  }
  UpdateSettings_SetupProcs(storeDefaults);
  // Default window places replace the current ones. Otherwise, on a normal store, dialog positions
  // are scaled for storing and scaled back after the store whatever its outcome.
  if (defaultWindowPlaces) {
    InitWindowsPos_41(s);
  } else if (!storeDefaults) {
    Neighbours_Setup.scaleAllDialogPos(s, true);
  }
  TextImage_TextFile file;
  // MoveAside_47 runs only after the image is built, and the file is written only when both
  // succeed, so a refused move leaves the old file untouched.
  bool saved = Save_SetupFile(file) && MoveAside_47();
  if (saved) {
    const int32_t code = StoreImage_SetupFile(Context_SetupProcs.settingsFile, file);
    if (code != 0) {
      Alerts_Setup.beep();
      Alerts_Setup.ioError(StrRef("Error creating Configuration File"), code);
      saved = false;
    }
  }
  Neighbours_Setup.scaleAllDialogPos(s, false);
  return saved;
}
