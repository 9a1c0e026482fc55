// The ".pul" record codec of the pulsed data tree: root 640, group 144, series
// 1728, sweep 352 and trace 512 bytes, every field at a fixed offset, read in
// either byte order and written in the host's. One routine per level describes
// each field once and serves both directions.
#pragma once

#include "base/BaseTypes.h"
#include "tree/Pulsed.h"

#include <cstdint>
#include <vector>

extern int32_t FileSizes_PulsedFile[Levels_Pulsed];

// The amplifier-state block on file, and the byte of the memory state (behind
// the file image) that the default codec sets for a state it could not turn
// into host order.
constexpr int32_t kStateFileBytes_PulsedFile = 400;
constexpr int32_t kOtherOrderFlag_PulsedFile = 511;
// 1 read in host byte order, 2 read byte-swapped, 3 refused.
extern uint8_t LoadResult_PulsedFile;

void InitModule_PulsedFile();

bool FileToRam_PulsedFile(void* record, int32_t level, int32_t fileRecordSize, bool swapped);
bool RamToFile_PulsedFile(void* record, int32_t level, void*& image);
void RecordInit_PulsedFile(void* record, int32_t level);

// The blocks of higher subsystems inside a series record. The defaults hold
// the blocks as their file images in host order: the lock-in parameters, the
// scan block and amplifier states of the YMP layout are turned field by field
// when a file of the other byte order is read; an amplifier state of another
// layout is then kept as read and marked, and refused for writing.
struct NeighbourCodecs_PulsedFile {
  // Converts with the field procedures already selected, at a base offset.
  void (*processLockIn)(LockInSeriesParams& params, int32_t offset);
  // A 400-byte state block of an older file into the memory state.
  void (*fileToState)(const uint8_t* block, AmplifierStateBlock& state, bool swapped);
  // The memory state into a 400-byte block of the amplifier-state file, or
  // of a series that still embeds it; FALSE (with a notebook line) when it
  // cannot be written.
  bool (*stateToFile)(const AmplifierStateBlock& state, uint8_t* block);
  void (*fileToScan)(const uint8_t* block, SecmScanBlock& scan, bool swapped);
  void (*scanToFile)(const SecmScanBlock& scan, uint8_t* block);
};
// nullptr fields restore the defaults.
void InstallNeighbourCodecs_PulsedFile(const NeighbourCodecs_PulsedFile& codecs);
// The default lock-in conversion, also used by the amplifier-state codec.
void ProcessLockIn_PulsedFile(LockInSeriesParams& params, int32_t offset);
const NeighbourCodecs_PulsedFile& NeighbourCodecs_PulsedFileHooks();

// Markers of older files found in sweep and trace records while loading.
// They are kept here until the data file's marker tree has been loaded, so
// that the marker tree that replaces the handle's does not lose them.
struct ConvertedMarker_PulsedFile {
  uint8_t kind;
  int32_t number;
  double time;
  char text[80];
};
extern std::vector<ConvertedMarker_PulsedFile> ConvertedMarkers_PulsedFile;
