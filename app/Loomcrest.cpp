/*
 * Gives the analysis-only layer fixed answers: every group, series and tree addition fails, the
 * menu and settings report success with no effect, and Initialize_Loomcrest returns FALSE.
 */
#include "app/Loomcrest.h"

void AddFitConfig_Loomcrest(int32_t&) {}
void AddTraceFit_Loomcrest(int32_t&) {}
bool AddGroup_Loomcrest(TreeNode) { return false; }
bool AddSeries_Loomcrest(TreeNode, TreeNode) { return false; }
bool CreateAnalysisTree_Loomcrest(TreeHandle&) { return false; }
bool InstallMenu_Loomcrest() { return true; }
void UpdateMenu_Loomcrest() {}
bool Initialize_Loomcrest() { return false; }
bool ProcessSettings_Loomcrest(bool) { return true; }
void PeriodicTask_Loomcrest() {}
void InitModule_Loomcrest() {}
void Shutdown_Loomcrest() {}
