/*
 * Runs the calibration commands for the scale record and the C-fast table. Each command asks the
 * user first, then works either on the EEPROM, when IsReadTarget_Y5EEPROM reports it, or on a file
 * chosen on disk. LoadCFastFrom is the one C-fast loader for both the start-up load and the menu
 * command. It reports whether the file could not be read, so each caller adds its own input/output
 * alert only in that case. A parsed file is checked on a copy, so a refused file leaves
 * CFastTable_Y5Auto and CFastFileLoaded_Y5Init as they were.
 */
#include "y5/Ymp5Files.h"

#include "y5/Y5EEPROM.h"
#include "y5/Y5ScaleFiles.h"
#include "y5/Y5Types.h"

#include "base/Strings.h"
#include "shell/Alert.h"
#include "shell/FileSelect.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// The word "Extended " appears in the prompts when the doubled reference is on, or is forced on.
bool Extended() { return State_Y5Types.VrefX2 || ForceVrefX2_Y5Base; }

// The file-name part of a path.
std::string FilePart(const char* path) {
  const std::string p(path);
  // Only '/' is taken as a separator; a name without one is returned whole.
  const std::size_t slash = p.find_last_of('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

// The chooser for a file to open, proposing the default file's name.
bool ChooseToOpen(const char* defaultName, const char* pattern, StrVar chosen) {
  // The chooser starts from the default path, while the prompt shows only its file name.
  Assign_Strings(chosen, StrRef::FromC(defaultName));
  const std::string prompt = "Find \"" + FilePart(defaultName) + "\" to load:";
  return Select_FileSelect(chosen, StrRef::FromC(pattern), kOpen_FileSelect, StrRef(prompt));
}

bool ChooseToSave(StrVar name, const char* prompt) {
  return Select_FileSelect(name, StrRef("*"), kSave_FileSelect, StrRef(prompt));
}

bool LoadCFastFrom(StrRef name, bool& unread) {
  // The EEPROM path never sets the flag, because it reports its own error here; callers add an
  // input/output alert only when the file could not be read.
  unread = false;
  char message[256] = {};
  if (IsReadTarget_Y5EEPROM()) {
    if (ReadCFast_Y5EEPROM(message)) return true;
    Beep_Alert();
    OK_Alert(StrRef::FromC(message));
    return false;
  }
  // The whole file must fit in kFileBufferSize_Y5Init bytes; LoadFile_Ymp5Init reports the length
  // actually read through `length`.
  std::vector<uint8_t> data(kFileBufferSize_Y5Init);
  int32_t length = 0;
  if (LoadFile_Ymp5Init(name, data.data(), length) != 0) {
    unread = true;
    return false;
  }
  // Into a copy: a refused file leaves the table in use.
  static Y5CFastTable read;
  std::memcpy(read, CFastTable_Y5Auto, sizeof read);
  if (!FileToCFast_Y5ScaleFiles(data.data(), length, read)) {
    ConflictError_Y5Init(StrRef("CFAST"), StrRef(""), 0, message);
    Beep_Alert();
    OK_Alert(StrRef(std::string(message) + LF_Alert));
    return false;
  }
  // Only a parsed and accepted table replaces the one in use and marks the C-fast file as loaded.
  std::memcpy(CFastTable_Y5Auto, read, sizeof read);
  CFastFileLoaded_Y5Init = true;
  return true;
}

}  // namespace

bool LoadCFastFile_Ymp5Files() {
  // The default name is written into CFastFileName_Y5Init, and the load then reads that global, so
  // the name stays recorded even when the load fails.
  DefaultCFastName_Y5Init(StrRef(""), CFastFileName_Y5Init, false);
  bool unread = false;
  return LoadCFastFrom(StrRef::FromC(CFastFileName_Y5Init), unread);
}

bool AskAndLoadScaleFile_Ymp5Files() {
  if (IsReadTarget_Y5EEPROM()) {
    // With the EEPROM as target there is no file chooser; "No" leaves everything unchanged.
    if (!YesNo_Alert(StrRef(std::string("Load the ") + (Extended() ? "Extended " : "") + "SCALE record?"), true)) {
      return false;
    }
    if (LoadScaleFile_Ymp5Files()) return true;
    OK_Alert(StrRef("Error loading SCALE record!"));
    return false;
  }
  if (!YesNo_Alert(StrRef("Load the SCALE file from disk?"), true)) return false;
  char defaultName[256] = {};
  DefaultScaleName_Y5Init(defaultName, false);
  char chosen[256] = {};
  // Cancelling the chooser answers FALSE and shows no message.
  if (!ChooseToOpen(defaultName, ScaleSearch_Y5ScaleFiles, chosen)) return false;
  bool unread = false;
  if (LoadScaleFileFrom_Ymp5Files(StrRef::FromC(chosen), unread)) return true;
  // The input/output alert appears only when the file could not be read; a refused file has been
  // reported by the loader itself.
  if (unread) IOError_Alert(StrRef("Error loading SCALE file"));
  return false;
}

bool AskAndSaveScaleFile_Ymp5Files() {
  const bool eeprom = IsReadTarget_Y5EEPROM();
  if (eeprom) {
    if (!YesNo_Alert(StrRef(std::string("Save the modified ") + (Extended() ? "Extended " : "") + "SCALE record?"),
                     true)) {
      return false;
    }
  } else {
    if (!YesNo_Alert(StrRef("Save the modified SCALE file to disk?"), true)) return false;
    char name[256] = {};
    DefaultScaleName_Y5Init(name, false);
    if (!ChooseToSave(name, "SCALE File to write:")) return false;
    // The chosen name becomes ScaleFileName_Y5Init before SaveScaleFile_Ymp5Files runs, and that
    // function takes no name argument.
    Assign_Strings(ScaleFileName_Y5Init, StrRef::FromC(name));
  }
  // Both targets share one save call and one success message; only the failure messages differ, an
  // alert for the EEPROM and an input/output alert for a file.
  if (SaveScaleFile_Ymp5Files()) {
    OK_Alert(StrRef("SCALE record saved."));
    return true;
  }
  if (eeprom) {
    OK_Alert(StrRef("Error saving SCALE record!"));
  } else {
    IOError_Alert(StrRef("Error saving SCALE file"));
  }
  return false;
}

bool AskAndLoadCFastFile_Ymp5Files() {
  if (IsReadTarget_Y5EEPROM()) {
    if (!YesNo_Alert(StrRef("Load the C-FAST table?"), true)) return false;
    if (LoadCFastFile_Ymp5Files()) return true;
    OK_Alert(StrRef("Error loading CFAST table!"));
    return false;
  }
  if (!YesNo_Alert(StrRef("Load the C-FAST table from disk?"), true)) return false;
  char defaultName[256] = {};
  DefaultCFastName_Y5Init(StrRef(""), defaultName, false);
  char chosen[256] = {};
  if (!ChooseToOpen(defaultName, CFastSearch_Y5ScaleFiles, chosen)) return false;
  // The chosen name is recorded before the load, so it stays the C-fast file name even if the load
  // fails.
  Assign_Strings(CFastFileName_Y5Init, StrRef::FromC(chosen));
  bool unread = false;
  if (LoadCFastFrom(StrRef::FromC(chosen), unread)) return true;
  if (unread) IOError_Alert(StrRef("Error loading CFAST table"));
  return false;
}

bool AskAndSaveCFastFile_Ymp5Files() {
  const bool eeprom = IsReadTarget_Y5EEPROM();
  if (eeprom) {
    if (!YesNo_Alert(StrRef("Save the modified C-FAST table?"), true)) return false;
  } else {
    if (!YesNo_Alert(StrRef("Save the modified C-FAST table to disk?"), true)) return false;
    char name[256] = {};
    DefaultCFastName_Y5Init(StrRef(""), name, false);
    if (!ChooseToSave(name, "C-Fast Table to write:")) return false;
    // As with the scale file, the name is stored in the global before SaveCFastFile_Ymp5Files
    // runs, and that function takes no name.
    Assign_Strings(CFastFileName_Y5Init, StrRef::FromC(name));
  }
  if (SaveCFastFile_Ymp5Files()) {
    OK_Alert(StrRef("Modified C-Fast table saved."));
    return true;
  }
  if (eeprom) {
    OK_Alert(StrRef("Error saving C-Fast table!"));
  } else {
    IOError_Alert(StrRef("Error saving C-Fast table"));
  }
  return false;
}
