// The records of the marker tree: a root that only holds its version and one
// child per event marker (time, text, number, kind), kept in ascending time
// order. The tree has no mark word.
#pragma once

#include <cstdint>

struct MarkerRoot {
  int32_t version;
};

// kind: 0 general marker, 1 solution-index marker, 2 solution-value marker.
struct MarkerRecord {
  double time;  // TimeSeconds of the event
  char text[80];
  int32_t number;
  uint8_t kind;
};

extern int32_t RamSizes_MarkerBase[2];

void InitModule_MarkerBase();
