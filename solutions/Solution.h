// The records of a solution tree: one root, the solutions under it and the
// chemicals (ingredients) of each solution. The solution base and every data
// file's copy of the solutions it was recorded with share them. Character
// fields are Mac OS Roman and end at the first NUL or at the field's end.
#pragma once

#include <cstdint>

constexpr int32_t Levels_Solution = 3;
constexpr int32_t CurrentVersion_Solution = 1000;

struct SolutionRootRecord {
  int32_t version;
  // In a data file's tree: the solution base it was copied from; in the
  // base itself: empty.
  char baseFileName[80];
};

struct SolutionRecord {
  // Unique within a tree; where a series or a changer entry refers to a
  // solution, a number <= 0 means none.
  int32_t number;
  char name[80];
  double numericValue;  // what online analysis takes as the solution's value
  char numericName[30];
  double pH;
  char pHCompound[30];
  double osmolarity;  // osmol per litre
};

struct ChemicalRecord {
  double concentration;  // mol per litre
  char name[30];
};

extern int32_t RamSizes_Solution[Levels_Solution];

void InitModule_Solution();
