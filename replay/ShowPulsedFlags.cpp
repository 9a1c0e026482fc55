// The show flags in the configuration file: the 4096 bytes as the byte-array
// setting "WriteFlags" (128 lines of 32 values). A file of version 933 or
// older keeps four groups of 512 bytes in an older order; each old group is
// moved run by run into its new group.
#include "replay/ShowPulsed.h"

#include "replay/ShowPulsedBase.h"
#include "settings/Setup.h"
#include "settings/TextFile.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int32_t kOldGroupSize = 512;
constexpr int32_t kLastOldVersion = 933;

struct Run {
  int32_t from, to, count;
};
constexpr Run kRuns[] = {{0, 0, 21},      {21, 21, 15},    {36, 63, 24},   {60, 141, 45},
                         {105, 252, 57},  {162, 393, 111}, {273, 756, 105}, {378, 924, 27}};
constexpr Run kRunOf933 = {406, 189, 30};

uint8_t TempFlagBlock_2[kFlagBytes_ShowPulsedBase];

void ReadOneGroup_v2x33_17(int32_t group, int32_t fileVersion, const uint8_t* oldBlock) {
  const uint8_t* from = oldBlock + (group - 1) * kOldGroupSize;
  uint8_t* to = FlagGroup_ShowPulsedBase(group);
  for (const Run& r : kRuns) std::memcpy(to + r.to, from + r.from, std::size_t(r.count));
  if (fileVersion == kLastOldVersion) std::memcpy(to + kRunOf933.to, from + kRunOf933.from, kRunOf933.count);
}

}  // namespace

void ConvertFlags_ShowPulsed(int32_t fileVersion, const uint8_t* oldBlock) {
  for (int32_t g = 1; g <= kFlagGroups_ShowPulsedBase; ++g) ReadOneGroup_v2x33_17(g, fileVersion, oldBlock);
}

bool ProcessSettings_ShowPulsed(bool toDisk) {
  const int32_t version = Settings_Setup.FileVersion;
  if (toDisk || version > kLastOldVersion) {
    ProcessByteArray_TextFile("WriteFlags", WriteFlags_ShowPulsedBase, kFlagBytes_ShowPulsedBase);
  } else {
    // The older block holds 2048 meaningful bytes; the rest of the array is
    // read too, so that a line of it missing or not changes nothing.
    std::memset(TempFlagBlock_2, 0, sizeof TempFlagBlock_2);
    ProcessByteArray_TextFile("WriteFlags", TempFlagBlock_2, kFlagBytes_ShowPulsedBase);
    if (ErrorNumber_TextFile == 0) ConvertFlags_ShowPulsed(version, TempFlagBlock_2);
  }
  return ErrorNumber_TextFile == 0;
}
