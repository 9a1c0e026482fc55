// A lower module with two installed procedures.
#pragma once
void InstallHooks_Lower(void (*hook)());
void InstallOther_Lower(void (*hook)());
