/*
 * Defines the one SettingsRecord instance that the settings code fills and every subsystem reads.
 */
#include "settings/Setup.h"

SettingsRecord Settings_Setup;
