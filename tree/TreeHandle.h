// The open data file as one record: its family of trees, the data and
// temporary file handles, the raw-data write position and the current target
// with its relatives. One instance lives in the run state; every part that
// works on the open data file reaches it through that instance.
#pragma once

#include "base/IOBytes.h"
#include "tree/Tree.h"

#include <cstdint>

// DataFileKind: 0 no header, 1 "DATA", 2 "DAT1", 3 "DAT2" bundle.
enum class DataFileKind : uint8_t { NoHeader = 0, Data = 1, Dat1 = 2, Dat2 = 3 };

struct TreeHandle {
  void* treeView = nullptr;  // the Replay window's view state
  Tree pulsedTree = nullptr;
  TreeNode pulsedRoot = nullptr;
  Tree stimTree = nullptr;
  TreeNode stimRoot = nullptr;
  ByteFile dataFile;       // its open flag tells whether a data file is open
  ByteFile tempFile;
  char displayName[256] = {};
  char dataFileName[256] = {};
  char tempFileName[256] = {};
  int32_t writePosition = 0;
  bool writable = false;
  bool native = true;      // raw data in sequence and in host byte order
  bool deleted = false;    // samples deleted or replaced since opening: compaction may pay
  DataFileKind dataFileKind = DataFileKind::Dat1;
  TreeNode root = nullptr, group = nullptr, series = nullptr, sweep = nullptr, trace = nullptr;
  TreeNode stimulation = nullptr;
  int32_t targetLevel = 0;
  int32_t onlineDisplayState = 0;
  TreeNode lastSeries = nullptr, lastSweep = nullptr, lastTrace = nullptr, displayReference = nullptr;
  bool displayFlag1 = false, displayFlag2 = false;
  TreeNode selectionStart = nullptr;
  TreeNode selectedTarget = nullptr;
  uint8_t viewLimit1 = 1, viewLimit2 = 1;
  TreeNode referenceSeries = nullptr;
  Tree amplTree = nullptr;
  TreeNode amplRoot = nullptr;
  Tree analysisTree = nullptr;
  TreeNode analysisRoot = nullptr;
  TreeNode analysisRelatives[5] = {};
  bool analysisFlag = false;
  Tree solutionTree = nullptr;
  TreeNode solutionRoot = nullptr;
  Tree markerTree = nullptr;
  TreeNode markerRoot = nullptr;
  void* methodStore = nullptr;
  Tree onlinePlotTree = nullptr;
  TreeNode onlinePlotRoot = nullptr;
};
