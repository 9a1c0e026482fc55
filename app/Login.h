// The user-rights and audit layer as the rest of the program asks it. This
// system has no user accounts and no audit trail: every question is answered
// with "allowed", "not locked", "no audit mode", so the callers keep their
// call points and their audit branches are never taken. Only the user name
// and the data folder come from the configuration.
#pragma once

#include <cstdint>

#include "base/BaseTypes.h"
#include "shell/ModMenus.h"

// Installs the menu check; TRUE (there is no login to fail).
bool InitialLogin_Login();
// Every menu command may run.
bool BeforeMenu_29(MenuHandle menu, int32_t entry);
// The configuration's "Username".
void GetUsername_Login(StrVar name);
// The folder of the configured "DataFile"; FALSE with the alert "No data file
// path found!" when it has none.
bool GetDataPath_Login(StrVar path);
bool IsGLP_Login();
bool IsAdmin_Login();
bool IsQMAdmin_Login();
bool IsReadOnly_Login();
bool IsLocked_Login();
void SetFunctionAccess_Login();
void AddMenu_Login();
void StartInactivityTimer_Login();
void UpdateInactivityTimer_Login();
void CheckForInactivity_Login();
void InitModules_Login();
void Shutdown_Login();
