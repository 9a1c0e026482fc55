/*
 * Keeps the configuration file recoverable across a store. PrepareToStoreSettings_33 moves the
 * existing file to the first free numbered backup name. BackupAndStore_SetupBackup then writes the
 * new file and renames the backup back when writing fails. Nothing is moved or written while
 * either lock flag is set. Title_SetupBackup builds the window title from a path and shortens long
 * ones.
 */
#include "setupwin/SetupBackup.h"

#include <cstdio>

#include "base/IOFiles.h"
#include "base/Strings.h"
#include "platform/FileSys.h"
#include "settings/Setup.h"
#include "settings/SetupContext.h"
#include "settings/SetupProcs.h"
#include "settings/TextFile.h"
#include "shell/Alert.h"
#include "tree/RunState.h"

namespace {

// A title path longer than this first loses its extension and then its folder. A file name longer
// than kNameLimit is shown on its own.
constexpr int32_t kTitleLimit = 48;
constexpr int32_t kNameLimit = 38;

bool Locked() { return Context_SetupProcs.configLocked || State_StimBase.configLocked; }

// Replaces the extension with "s" and two digits of n modulo 100, so n from 100 to 199 gives "s00"
// to "s99". For example, "cfg.set" with 100 becomes "cfg.s00", and a name without a dot gets one,
// so "cfg" becomes "cfg.s00".
std::string BackupName(const std::string& file, int32_t n) {
  char extension[8];
  std::snprintf(extension, sizeof extension, "s%02d", n % 100);
  const std::size_t dot = file.rfind('.');
  return file.substr(0, dot == std::string::npos ? file.size() : dot + 1) + (dot == std::string::npos ? "." : "") +
         extension;
}

}  // namespace

std::string SettingsPath_SetupBackup() {
  return std::string(StrRef::FromC(Settings_Setup.CommonPath).view()) +
         std::string(StrRef::FromC(Context_SetupProcs.programName).view()) + ".set";
}

bool PrepareToStoreSettings_33(std::string& backup) {
  backup.clear();
  const std::string file = SettingsPath_SetupBackup();
  int64_t length = 0;
  // With no existing file there is nothing to protect, so this returns success with an empty
  // backup name.
  if (!Lookup_IOFiles(StrRef(std::string_view(file)), length)) return true;
  for (int32_t n = 100; n <= 199; ++n) {
    const std::string name = BackupName(file, n);
    if (RenameNoReplace_IOFiles(StrRef(std::string_view(file)), StrRef(std::string_view(name)))) {
      backup = name;
      return true;
    }
    // Only a name that is already taken moves on to the next number; any other rename error ends
    // the attempt after its alert.
    if (GetError_IOFiles() != kExists_FileSys) {
      IOError_Alert("renaming Configuration file");
      return false;
    }
  }
  OK_Alert("New Configuration not saved. Could not rename old Configuration file.");
  return false;
}

bool BackupAndStore_SetupBackup(bool storeDefaults, bool defaultWindowPlaces) {
  if (Locked()) {
    WriteNotebookLine_TextFile("Cannot save settings: Configuration is locked.", true);
    return false;
  }
  std::string backup;
  if (!PrepareToStoreSettings_33(backup)) return false;
  if (StoreSettings_SetupProcs(storeDefaults, defaultWindowPlaces)) return true;
  // Puts the backup under the configuration name again after the failed store; the result of this
  // rename is not checked.
  if (!backup.empty())
    RenameNoReplace_IOFiles(StrRef(std::string_view(backup)), StrRef(std::string_view(SettingsPath_SetupBackup())));
  return false;
}

void Title_SetupBackup(StrRef pathRef, StrVar title) {
  std::string path(pathRef.view());
  // This first step drops the extension, but only a dot after the last slash counts, so "/a.b/cfg"
  // keeps its name whole.
  if (int32_t(path.size()) > kTitleLimit) {
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) path.resize(dot);
  }
  if (int32_t(path.size()) > kTitleLimit) {
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const int32_t room = kTitleLimit - int32_t(name.size());
    // Worked example: a 46-character folder and a 6-character name give room 42, which is at least
    // 46-6, so the 52-character path stays whole. With a 54-character folder, room 42 is below 48,
    // so the title shows the first 42 folder characters, ".../" and the name.
    if (int32_t(name.size()) > kNameLimit || folder.empty())
      path = name;
    else if (room >= int32_t(folder.size()) - 6)
      path = folder + name;
    else
      path = folder.substr(0, std::size_t(room)) + "..." + "/" + name;
  }
  const std::string text = "Configuration:  " + path;
  Assign_Strings(title, StrRef(std::string_view(text)));
}
