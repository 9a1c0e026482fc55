// The configuration file kept before a store that ends with a restart: the
// file moves to the first free name of ".s00" to ".s99" and comes back when
// nothing new could be written, so that the next start always finds a
// configuration file. Also the window title's shortened path.
#pragma once

#include <cstdint>
#include <string>

#include "base/BaseTypes.h"

// The configuration file the backups are made of: the common path, the
// program's name and ".set".
std::string SettingsPath_SetupBackup();

// Moves the file aside under the first free backup name (kept in `backup`;
// empty when there was no file). FALSE, after the alert, when all hundred
// names are taken or the rename fails otherwise.
bool PrepareToStoreSettings_33(std::string& backup);

// Backs the file up, stores the configuration (defaults or default window
// places when asked) and, when the store fails, puts the old file back.
// The lock is tested first: a locked configuration is neither moved nor
// stored. TRUE when the new file was written.
bool BackupAndStore_SetupBackup(bool storeDefaults, bool defaultWindowPlaces);

// "Configuration:  " and the path, shortened to about 48 characters.
void Title_SetupBackup(StrRef path, StrVar title);
