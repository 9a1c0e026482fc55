// The amplifier-state tree of the data file: a root naming the amplifier and
// interface, one series record per acquired series (the key its pulsed series
// holds as amplifier-state reference) and one state record per amplifier of
// the probe selector with the amplifier state and the lock-in parameters.
#pragma once

#include "tree/Pulsed.h"
#include "tree/Tree.h"

#include <cstdint>

struct AmplTreeRoot {
  uint32_t mark;
  int32_t version;
  char programVersion[32];
  char amplifierName[32];
  uint8_t amplifierModel;  // AmplifierModel
  uint8_t interfaceType;   // InterfaceType
  uint8_t programKind;     // ProgramKind + 1
};

struct AmplTreeSeries {
  uint32_t mark;
  int32_t seriesNumber;
};

struct AmplTreeState {
  uint32_t mark;
  int32_t stateNumber;  // the 1-based amplifier index of the series' traces
  uint8_t stateFlag;    // 1 written by this system, 2 older: solutions in the last two words
  LockInSeriesParams lockIn;
  AmplifierStateBlock state;
  int32_t oldIntSolution;
  int32_t oldExtSolution;
};

extern int32_t RamSizes_AmplTree[3];

void InitModule_AmplTree();
bool DefineTree_AmplTree(Tree& tree);
void FillDefaultRoot_AmplTree(TreeNode root);
// Lookups in the amplifier-state tree of the open data file.
TreeNode GetSeries_AmplTree(int32_t seriesNumber);
TreeNode GetState_AmplTree(int32_t seriesNumber, int32_t stateNumber);
// Deletes the series record that a pulsed series refers to.
void DeleteSeries_AmplTree(TreeNode pulsedSeries);
void TreeLoadResult_AmplTree();
