/*
 * Answers the rights and audit questions with fixed values: no audit, admin, read-only or locked
 * state, and the access, menu, timer and shutdown calls do nothing. InitialLogin_Login installs a
 * menu check that lets every command run.
 */
#include "app/Login.h"

#include "base/IOBase.h"
#include "base/Strings.h"
#include "settings/Setup.h"
#include "shell/Alert.h"

bool InitialLogin_Login() {
  BeforeProc_ModMenus = BeforeMenu_29;
  return true;
}

bool BeforeMenu_29(MenuHandle, int32_t) { return true; }

void GetUsername_Login(StrVar name) { Assign_Strings(name, Settings_Setup.Username); }

bool GetDataPath_Login(StrVar path) {
  ExtractPath_IOBase(Settings_Setup.DataFile, path);
  // A folder of one character or none counts as no path and raises the alert.
  if (Length_Strings(path) > 1) return true;
  OK_Alert("No data file path found!");
  return false;
}

bool IsGLP_Login() { return false; }
bool IsAdmin_Login() { return false; }
bool IsQMAdmin_Login() { return false; }
bool IsReadOnly_Login() { return false; }
bool IsLocked_Login() { return false; }
void SetFunctionAccess_Login() {}
void AddMenu_Login() {}
void StartInactivityTimer_Login() {}
void UpdateInactivityTimer_Login() {}
void CheckForInactivity_Login() {}
void InitModules_Login() {}
void Shutdown_Login() {}
