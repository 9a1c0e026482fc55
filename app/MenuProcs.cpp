#include "app/MenuProcs.h"

#include "app/MainMenus.h"
#include "app/WindowSwitch.h"
#include "base/Decode.h"
#include "base/IOFiles.h"
#include "base/Strings.h"
#include "datafile/FileIOCommands.h"
#include "datafile/FileIOStatus.h"
#include "dialog/InputDialog.h"
#include "dialog/MacrosTools.h"
#include "dialog/ModDialog.h"
#include "display/DisplayBuffers.h"
#include "display/OsciProcs.h"
#include "settings/Setup.h"
#include "shell/Alert.h"
#include "shell/MacEnv.h"
#include "shell/Printer.h"
#include "stimedit/PgfProcs.h"
#include "stimulus/PgfPool.h"

namespace {

constexpr int32_t kMaxTraces = 32;
constexpr int32_t kInt16 = 0;         // value type of the number questions
constexpr int32_t kKeysChanged = 4;   // broadcast after the key file was read

}  // namespace

bool SavePgfPool_MenuProcs() { return ChangeFiles_PgfProcs(true) && Save_PgfPool(); }

void FileUpdate_20() {
  DoUpdate_FileIO();
  WriteFreeSpace_FileIO();
}

void NewGroup_18() {
  if (NewGroup_FileIO()) WriteFreeSpace_FileIO();
}

void NewExperiment_19() {
  if (NewExperiment_FileIO()) WriteFreeSpace_FileIO();
}

void PageSetup_MenuProcs() { PageSetupDialog_Printer(); }

void PageMargins_MenuProcs() { SetMargins_Printer(); }

void Repaint_MenuProcs(bool reload) {
  Update_MainMenus();
  if (State_Display.TestZuzevState != 0) {
    // The zuzev's picture is on the screen, not the last target's.
    State_Display.LastTraceValid = State_Display.LastSweepValid = false;
    return;
  }
  if (reload)
    ReloadLast_OsciProcs();
  else
    DrawLast_OsciProcs();
}

void CheckTarvoTraces_MenuProcs(int32_t first, int32_t second, StrVar message) {
  Clear_Strings(message);
  if (first == second) {
    Assign_Strings(message, "The first and second trace cannot be the same.");
  } else if (first < 1) {
    Assign_Strings(message, "The index of the first Trace cannot be < 1 !");
  } else if (second < 0) {
    Assign_Strings(message, "The index of the second Trace cannot be < 0 !");
  } else if (first > kMaxTraces || second > kMaxTraces) {
    char number[12] = "";
    Integer_Decode(kMaxTraces, number, 0);
    Assign_Strings(message, "Trace indexes cannot be > ");
    Concat_Strings(message, number);
    Concat_Strings(message, " !");
  }
}

void SetTarvoTraces_MenuProcs() {
  int16_t first = Settings_Setup.ExpTrace1;
  int16_t second = Settings_Setup.ExpTrace2;
  char label1[48] = "Trace Count of 1. Trace (1..";
  char number[12] = "";
  Integer_Decode(kMaxTraces, number, 0);
  Concat_Strings(label1, number);
  Concat_Strings(label1, ")");
  for (;;) {
    // A cancel keeps the counts in force; only confirmed counts are tested
    // and asked again, so a cancelled question never repeats itself.
    if (!Two_InputDialog("Enter Trace Count of 1. and 2. Trace", label1, &first, kInt16,
                         "Trace Count of 2. Trace (none=0)", &second, kInt16))
      return;
    char message[80];
    CheckTarvoTraces_MenuProcs(first, second, message);
    if (message[0] == '\0') break;
    OK_Alert(message);
  }
  Settings_Setup.ExpTrace1 = first;
  Settings_Setup.ExpTrace2 = second;
  Update_MainMenus();
}

bool LoadKeyFile_MenuProcs() {
  char name[64];
  Assign_Strings(name, LongName_MacEnv);
  Concat_Strings(name, ".key");
  int64_t length = 0;
  // Without a key file the entries keep no keys; only a file that is there
  // and cannot be read is reported.
  const bool loaded =
      Lookup_IOFiles(name, length) && LoadKeys_MacrosTools(name, FunctionKeys_WindowSwitch, kSlots_WindowSwitch, true);
  AssignFunctionKeys_WindowSwitch();
  DoBroadcast_ModDialog(kKeysChanged);
  return loaded;
}
