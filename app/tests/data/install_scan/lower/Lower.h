// A lower module with four installed procedures.
#pragma once
void InstallHooks_Lower(void (*hook)());
void InstallOther_Lower(void (*hook)());
void InstallKept_Lower(void (*hook)());
void InstallElsewhere_Lower(void (*hook)());
