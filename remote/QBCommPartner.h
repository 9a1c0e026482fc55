// Traces from partner programs: a channel whose text declares "SLAVE[n]=tc"
// gets, after each sweep, the samples of trace tc of the sweep a partner
// instance acquired at the same time. The partner tells where its sweep
// lies ("GetParameters DataFile", "SweepInfoExt"); the samples are read
// straight from the partner's data file. Main thread only: the wait for a
// partner's answer runs the batch poll in a loop.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "tree/Tree.h"

inline constexpr int32_t kPartnerTraces_QBCommIO = 32;
inline constexpr double kPartnerWait_QBCommIO = 2.0;  // seconds for one exchange

// One source trace of the partner's sweep, as its "SweepInfoExt" reply
// lists it; `points` 0 when the reply did not list it.
struct PartnerTrace_QBCommIO {
  int32_t points = 0;
  double xInterval = 0.0;
  double dataFactor = 0.0;
  double integerOffset = 0.0;
  double yRange = 0.0;
  double zeroOffset = 0.0;
  int32_t dataOffset = 0;
  int32_t interleaveSize = 0;
  int32_t interleaveSkip = 0;
  uint8_t dataFormat = 0;
  bool littleEndian = false;
  bool inTempFile = false;
};
using PartnerSweep_QBCommIO = std::array<PartnerTrace_QBCommIO, kPartnerTraces_QBCommIO>;

// The sweep table from a reply (entry i for source trace count i + 1).
// FALSE with the notebook text of the failure in `error`.
bool ParseSweepInfo_QBCommIO(std::string_view reply, PartnerSweep_QBCommIO& sweep, std::string& error);

// A channel text's partner declaration: "SLAVE" (any letter case), an
// optional connection digit 1 to 4, "=" and the source trace count.
enum class PartnerDeclaration_QBCommIO { None, Declared, NoEqualSign, BadNumber };
PartnerDeclaration_QBCommIO ParseDeclaration_QBCommIO(std::string_view text, int32_t ownConnection,
                                                      int32_t& connection, int32_t& traceCount);

// The partner's samples of one trace: `points` real32 values at `offset` of
// the open file `fd`, byte-swapped when their order is not this machine's.
// An offset or length beyond the end of the file is refused. FALSE with the
// notebook text in `error`.
bool ReadPartnerSamples_QBCommIO(int32_t fd, int64_t offset, int32_t points, bool littleEndian, float* samples,
                                 std::string& error);

// TRUE when any channel of the sequence declares a partner trace.
bool HasExternalTraces_QBCommIO(TreeNode sequence);
// Reads every partner trace of the sweep; TRUE at once when the sequence
// declares none or batch control is off. With `store` the traces are written
// to the data file here and their display reloaded. FALSE after the
// highlighted notebook line of the first failure.
bool ReadExternalTraces_QBCommIO(TreeNode series, TreeNode sweep, TreeNode sequence, bool store);
// Closes the partners' data files (end of a series, a partner's file message).
void Close_QBCommIO();
// Whether connection 0..3 has its partner's data file open.
bool ExternalFileOpen_QBCommIO(int32_t connection);

// How the wait for a partner's answer passes time between two polls of the
// link: `seconds` at most until the next poll is due. Default: the thread
// sleeps. Tests pass virtual time and play the partner here.
struct PartnerHooks_QBCommIO {
  void (*wait)(double seconds);
};
void InstallPartnerHooks_QBCommIO(const PartnerHooks_QBCommIO& hooks);
