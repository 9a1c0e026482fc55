// The analysis-only (fitting) layer as the rest of the program asks it. The
// layer is not part of this system: it adds no windows, menus, trees or
// settings, and its window cannot be created, so the analysis-only run kind
// does not complete its start.
#pragma once

#include <cstdint>

#include "tree/TreeHandle.h"

void AddFitConfig_Loomcrest(int32_t& slot);
void AddTraceFit_Loomcrest(int32_t& slot);
bool AddGroup_Loomcrest(TreeNode group);
bool AddSeries_Loomcrest(TreeNode group, TreeNode series);
bool CreateAnalysisTree_Loomcrest(TreeHandle& handle);
bool InstallMenu_Loomcrest();
void UpdateMenu_Loomcrest();
bool Initialize_Loomcrest();
bool ProcessSettings_Loomcrest(bool toDisk);
void PeriodicTask_Loomcrest();
void InitModule_Loomcrest();
void Shutdown_Loomcrest();
