/*
 * Keeps the state that the Parameters window and its listings share as plain globals and gives
 * bounds-checked access to it. The flag accessors go through `FlagsPtr_ShowPulsedBase`, so the
 * group they read or write is whichever one that pointer was last set to.
 * `FlagGroup_ShowPulsedBase` only yields the start of a group; pointing at it is the caller's
 * step. `InitModule_ShowPulsedBase` puts every global back to its starting value.
 */
#include "replay/ShowPulsedBase.h"

#include <algorithm>

uint8_t WriteFlags_ShowPulsedBase[kFlagBytes_ShowPulsedBase];
uint8_t* FlagsPtr_ShowPulsedBase = WriteFlags_ShowPulsedBase;
bool WriteToFile_ShowPulsedBase = false;
bool WriteToClip_ShowPulsedBase = false;
int32_t MinStringLength_ShowPulsedBase = 16;
bool QuoteString_ShowPulsedBase = true;
TextBuffer PasteBuffer_ShowPulsedBase = nullptr;
int32_t TitleItemsList_ShowPulsedBase[kTitleListSize_ShowPulsedBase];
DialogItemPtr ItemVector_ShowPulsedBase[kItems_ShowPulsedBase + 1];
FieldValue_ShowPulsedBase Values_ShowPulsedBase[kItems_ShowPulsedBase + 1];

void InitModule_ShowPulsedBase() {
  std::fill(std::begin(WriteFlags_ShowPulsedBase), std::end(WriteFlags_ShowPulsedBase), uint8_t{0});
  FlagsPtr_ShowPulsedBase = WriteFlags_ShowPulsedBase;
  WriteToFile_ShowPulsedBase = WriteToClip_ShowPulsedBase = false;
  MinStringLength_ShowPulsedBase = 16;
  QuoteString_ShowPulsedBase = true;
  PasteBuffer_ShowPulsedBase = nullptr;
  std::fill(std::begin(TitleItemsList_ShowPulsedBase), std::end(TitleItemsList_ShowPulsedBase), 0);
  std::fill(std::begin(ItemVector_ShowPulsedBase), std::end(ItemVector_ShowPulsedBase), nullptr);
  std::fill(std::begin(Values_ShowPulsedBase), std::end(Values_ShowPulsedBase), FieldValue_ShowPulsedBase{});
}

// Numbers outside 1..955 all share slot 0, so the caller always gets a writable store. For
// example, item 956 and item -3 both land in slot 0.
FieldValue_ShowPulsedBase& Value_ShowPulsedBase(int32_t item) {
  if (item < 1 || item > kItems_ShowPulsedBase) item = 0;
  return Values_ShowPulsedBase[item];
}

// Group 3 starts at byte (3 - 1) * 1024 = 2048. Group 0 is clamped to group 1 and group 9 to group
// 4, so the result always lies inside `WriteFlags_ShowPulsedBase`.
uint8_t* FlagGroup_ShowPulsedBase(int32_t group) {
  group = std::clamp(group, 1, kFlagGroups_ShowPulsedBase);
  return WriteFlags_ShowPulsedBase + (group - 1) * kFlagGroupSize_ShowPulsedBase;
}

bool Flag_ShowPulsedBase(int32_t position) {
  if (position < 0 || position >= kFlagGroupSize_ShowPulsedBase) return false;
  return FlagsPtr_ShowPulsedBase[position] != 0;
}

void SetFlag_ShowPulsedBase(int32_t position, bool on) {
  if (position < 0 || position >= kFlagGroupSize_ShowPulsedBase) return;
  FlagsPtr_ShowPulsedBase[position] = on ? 1 : 0;
}

// The bound is `kItems_ShowPulsedBase`, not `kItems_ShowPulsedBase + 1`, so position 955 yields ""
// even though the store has a slot for it.
const char* Title_ShowPulsedBase(int32_t position) {
  if (position < 0 || position >= kItems_ShowPulsedBase) return "";
  return Values_ShowPulsedBase[position].title;
}
