#include "lower/Lower.h"
void InstallHooks_Lower(void (*)()) {}
void InstallOther_Lower(void (*)()) {}
