// The remote commands on the stimulus pool, the I/O values and the sweep
// drawn last: "SetPGF ", "SetValue ", "SweepInfo" and "SweepInfoExt".
#include <cctype>
#include <cstring>
#include <vector>

#include "base/Decode.h"
#include "display/DisplayBuffers.h"
#include "remote/BatchComm.h"
#include "remote/QBComm.h"
#include "remote/QBCommProcs.h"
#include "settings/Setup.h"
#include "stimulus/CheckStim.h"
#include "stimulus/Stim.h"
#include "stimulus/StimGen.h"
#include "tree/Pulsed.h"
#include "tree/RunState.h"

namespace {

// One "SOURCE=" group of "SetPGF ": the source sequence and its channel, with the DAC and ADC
// numbers the copied channel is given.
struct Group {
  TreeNode source = nullptr;
  TreeNode channel = nullptr;
  int32_t dac = 0;
  int32_t adc = 0;
};

// An ASCII upper-case copy, so keywords match in any letter case.
std::string UpperStim(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The keyword must be passed in upper case, since only the word read is converted.
bool ReadKeyword(const char* keyword) {
  std::string word;
  if (!GetNextString_BatchComm(word, 127) || UpperStim(word) != keyword) {
    Error_BatchComm = kSyntax_BatchComm;
    return false;
  }
  return true;
}

bool ReadPgfName(std::string& name) {
  if (!GetNextString_BatchComm(name, 31) || name.empty()) {
    Error_BatchComm = kSyntax_BatchComm;
    return false;
  }
  return true;
}

void PgfReply(const char* text) {
  StartReply_BatchComm("SetPGF  ");
  OutputString_BatchComm += text;
}

// Reads every group of the line and finds its source channel before the
// pool is touched: a line that is wrong anywhere changes nothing.
bool ReadGroups(std::vector<Group>& groups) {
  // Each group reads "SOURCE=" name "CHANNEL=" n "DAC=" d "ADC=" a, where the channel is at least
  // 1 and DAC and ADC run from 0 to 32767. The list ends at the first word that cannot be read.
  // That end counts as broken when reading moved forward and a quote lies beyond where this group
  // began.
  while (true) {
    const int32_t before = InIndex_BatchComm;
    std::string word;
    if (!GetNextString_BatchComm(word, 127)) {
      // The list has ended; an unterminated quote or no group at all is wrong.
      const bool brokenQuote = InIndex_BatchComm > before && InIndex_BatchComm >= 0 &&
                               InputString_BatchComm.find('"', static_cast<size_t>(before)) != std::string::npos;
      if (groups.empty() || brokenQuote) {
        Error_BatchComm = kSyntax_BatchComm;
        return false;
      }
      return true;
    }
    if (UpperStim(word) != "SOURCE=") {
      Error_BatchComm = kSyntax_BatchComm;
      return false;
    }
    std::string source;
    int32_t channel = 0;
    Group group;
    if (!ReadPgfName(source) || !ReadKeyword("CHANNEL=") || !GetNextNumber_BatchComm(channel, 1, 2147483647) ||
        !ReadKeyword("DAC=") || !GetNextNumber_BatchComm(group.dac, 0, 32767) || !ReadKeyword("ADC=") ||
        !GetNextNumber_BatchComm(group.adc, 0, 32767))
      return false;
    // A source, channel or empty channel that is not found answers with its own reply words and
    // stops the whole line.
    group.source = FindSequence_QBCommProcs(source);
    if (group.source == nullptr) {
      PgfReply("source not found");
      return false;
    }
    group.channel = Get_Tree(group.source, channel);
    if (group.channel == nullptr) {
      PgfReply("channel not found");
      return false;
    }
    if (Entries_Tree(group.channel) == 0) {
      PgfReply("no segment found");
      return false;
    }
    groups.push_back(group);
  }
}

// Copies the source channel with its segments into target channel i.
bool CopyChannel(TreeNode target, int32_t i, const Group& group) {
  // Target channel i is reused when present and created otherwise. Its record and segments become
  // copies of the source's, with its own link number i and the group's ADC and DAC. Segments past
  // the source's count are deleted from the end.
  Tree tree = PgfPoolTree_PgfBase;
  TreeNode channel = Get_Tree(target, i);
  if (channel == nullptr) channel = Create_Tree(tree, target);
  if (channel == nullptr) {
    PgfReply("channel not created");
    return false;
  }
  // The source may be the target itself: its records are taken first.
  StimChannelRecord record = *AsChannel_Stim(group.channel);
  std::vector<StimSegmentRecord> segments;
  for (int32_t j = 1; j <= Entries_Tree(group.channel); ++j)
    segments.push_back(*AsSegment_Stim(Get_Tree(group.channel, j)));
  *AsChannel_Stim(channel) = record;
  AsChannel_Stim(channel)->linkedChannel = i;
  AsChannel_Stim(channel)->adcChannel = static_cast<int16_t>(group.adc);
  AsChannel_Stim(channel)->dacChannel = static_cast<int16_t>(group.dac);
  for (int32_t j = 1; j <= static_cast<int32_t>(segments.size()); ++j) {
    TreeNode segment = Get_Tree(channel, j);
    if (segment == nullptr) segment = Create_Tree(tree, channel);
    if (segment == nullptr) {
      PgfReply("segment not created");
      return false;
    }
    *AsSegment_Stim(segment) = segments[static_cast<size_t>(j - 1)];
  }
  while (Entries_Tree(channel) > static_cast<int32_t>(segments.size())) {
    TreeNode extra = Get_Tree(channel, Entries_Tree(channel));
    Delete_Tree(tree, extra);
  }
  return true;
}

// The trace is written as count, points, X interval and data factor. Extended adds the integer
// offset, Y range and zero offset before the data offset, then the interleave size and skip, the
// data format, and flags for little-endian data and a temp file.
void AppendTrace(const PulsedTrace& t, bool extended) {
  char text[64] = "";
  Integer_Decode(t.traceCount, text, 0);
  std::strcat(text, ", ");
  Integer_Decode(t.dataPoints, text, 0);
  OutputString_BatchComm += text;
  const auto real = [](double value) {
    char field[32] = "";
    Scientific_Decode(value, field, 13);
    OutputString_BatchComm += ", ";
    OutputString_BatchComm += field;
  };
  real(t.xInterval);
  real(t.dataFactor);
  if (extended) {
    real(t.integerOffset);
    real(t.yRange);
    real(t.zeroOffset);
  }
  OutputString_BatchComm += ", " + std::to_string(t.dataOffset);
  if (!extended) return;
  OutputString_BatchComm += ", " + std::to_string(t.interleaveSize) + ", " + std::to_string(t.interleaveSkip) + ", " +
                            std::to_string(t.dataFormat);
  OutputString_BatchComm += (t.dataKind & LittleEndian_DataKind) != 0 ? ", 1" : ", 0";
  OutputString_BatchComm += t.inTempFile ? ", 1" : ", 0";
}

// The drawn sweep of the open file, or nullptr with the reply's word.
TreeNode DrawnSweep() {
  if (!State_StimBase.handle.dataFile.open) {
    OutputString_BatchComm += "error_file_not_open";
    return nullptr;
  }
  TreeNode sweep = State_Display.LastDrawnSweep;
  if (sweep == nullptr || !State_Display.LastSweepValid) {
    OutputString_BatchComm += "error_nil";
    return nullptr;
  }
  return sweep;
}

// Traces are joined by "; ". The extended form starts with the query state and group_series_sweep
// indices, so a two-trace sweep reads "state, 1_2_3; a; b" against the short "a; b".
void SweepInfo(bool extended) {
  StartReply_BatchComm(extended ? "SweepInfoExt " : "SweepInfo ");
  TreeNode sweep = DrawnSweep();
  if (sweep == nullptr) return;
  if (extended) {
    const TreeHandle& h = State_StimBase.handle;
    OutputString_BatchComm += QueryState_QBComm() + ", " + std::to_string(GetEntry_Tree(h.group)) + "_" +
                              std::to_string(GetEntry_Tree(h.series)) + "_" + std::to_string(GetEntry_Tree(h.sweep));
  }
  for (int32_t i = 1; i <= Entries_Tree(sweep); ++i) {
    if (extended || i > 1) OutputString_BatchComm += "; ";
    AppendTrace(*static_cast<const PulsedTrace*>(Get_Tree(sweep, i)), extended);
  }
}

}  // namespace

// Groups fill the target's channels from 1 in order, and copying stops at the first failure. Only
// when every group was copied are the target's channels past them deleted. The stimulus check and
// the sample-interval check run whenever at least one channel was copied.
void DoSetPGF() {
  std::string targetName;
  if (!ReadKeyword("TARGET=") || !ReadPgfName(targetName)) return;
  TreeNode target = FindSequence_QBCommProcs(targetName);
  if (target == nullptr) {
    PgfReply("target not found");
    return;
  }
  std::vector<Group> groups;
  if (!ReadGroups(groups)) return;
  int32_t copied = 0;
  for (const Group& group : groups) {
    if (!CopyChannel(target, copied + 1, group)) break;
    ++copied;
  }
  if (copied == static_cast<int32_t>(groups.size())) {
    while (Entries_Tree(target) > copied) {
      TreeNode extra = Get_Tree(target, Entries_Tree(target));
      Delete_Tree(PgfPoolTree_PgfBase, extra);
    }
  }
  if (copied > 0) {
    bool reportAmplitude = false;
    if (!Check_CheckStim(PgfPoolTree_PgfBase, target, reportAmplitude, false, false)) {
      if (OutputString_BatchComm.empty()) PgfReply("invalid");
    } else {
      State_StimBase.pgfModified = true;
      bool accepted = false, changed = false;
      CheckSampleInterval_CheckStim(target, false, accepted, changed);
    }
  }
  // The generated sequence is dropped and the change announced on every path that read the groups
  // without error.
  InvalidateSeq_StimGen();
  Installed_QBComm().pgfChanged();
}

// The index runs from 0 to 31. The reply is started only once the value has been read, and
// listeners are told which index changed.
void DoSetValue() {
  int32_t index = 0;
  double value = 0.0;
  GetNextNumber_BatchComm(index, 0, 31);
  if (!GetNextReal_BatchComm(value)) return;
  StartReply_BatchComm("SetValue  ");
  Settings_Setup.Value[index] = value;
  Installed_QBComm().valueChanged(index);
  OutputString_BatchComm += "Done";
}

void DoSweepInfo() { SweepInfo(false); }
void DoSweepInfoExt() { SweepInfo(true); }
