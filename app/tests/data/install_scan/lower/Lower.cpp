/*
 * Defines the lower module's four install procedures, and each one ignores its hook.
 */
#include "lower/Lower.h"
void InstallHooks_Lower(void (*)()) {}
void InstallOther_Lower(void (*)()) {}
void InstallKept_Lower(void (*)()) {}
void InstallElsewhere_Lower(void (*)()) {}
