/*
 * Calls the lower module's hook installer once and passes it no hook.
 */
#include "lower/Lower.h"
void Start() { InstallHooks_Lower(nullptr); }
