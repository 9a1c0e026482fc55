/*
 * Fills each solution tree level's record size in bytes: root, solution, chemical, in that order.
 */
#include "solutions/Solution.h"

int32_t RamSizes_Solution[Levels_Solution] = {};

void InitModule_Solution() {
  RamSizes_Solution[0] = static_cast<int32_t>(sizeof(SolutionRootRecord));
  RamSizes_Solution[1] = static_cast<int32_t>(sizeof(SolutionRecord));
  RamSizes_Solution[2] = static_cast<int32_t>(sizeof(ChemicalRecord));
}
