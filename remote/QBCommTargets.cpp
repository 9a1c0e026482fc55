// The commands that walk the open data file's tree: the current target, the
// children of a node, labels and comments, and the replay of a target.
#include "remote/QBCommProcs.h"

#include <cstring>

#include "analysis/OnlineRun.h"
#include "remote/BatchComm.h"
#include "remote/QBCommIO.h"
#include "replay/TreeProcs.h"
#include "settings/Setup.h"
#include "tree/Pulsed.h"
#include "tree/RunState.h"

namespace {

constexpr const char* kNoFile = "invalid (no file)";

struct PulTarget {
  TreeNode nodes[5] = {};  // root, group, series, sweep, trace
  int32_t level = 0;
  TreeNode target = nullptr;
};

bool FileOpen() { return State_StimBase.handle.dataFile.open && State_StimBase.handle.pulsedRoot != nullptr; }

void StartTargets(const char* command) { StartReply_BatchComm(std::string(command) + " "); }

// The four indices and the level; the nodes below a missing one are missing.
// The reply gets "invalid (no file)" without an error when no file is open.
bool ExtractPulTarget(PulTarget& t) {
  if (!FileOpen()) {
    OutputString_BatchComm += kNoFile;
    return false;
  }
  int32_t index[4] = {};
  for (int32_t& i : index) {
    if (!GetNextNumber_BatchComm(i, 1, INT32_MAX)) return false;
  }
  if (!GetNextNumber_BatchComm(t.level, 0, 4)) return false;
  t.nodes[0] = State_StimBase.handle.pulsedRoot;
  for (int32_t level = 1; level <= 4; ++level) t.nodes[level] = Get_Tree(t.nodes[level - 1], index[level - 1]);
  t.target = t.nodes[t.level];
  if (t.target == nullptr) {
    Error_BatchComm = kRange_BatchComm;
    return false;
  }
  return true;
}

// The label field of a node and its length; the root's is its text.
char* LabelField(TreeNode node, int32_t level, size_t& size) {
  switch (level) {
    case 0: size = sizeof PulsedRoot::rootText; return static_cast<PulsedRoot*>(node)->rootText;
    case 1: size = sizeof PulsedGroup::label; return static_cast<PulsedGroup*>(node)->label;
    case 2: size = sizeof PulsedSeries::label; return static_cast<PulsedSeries*>(node)->label;
    case 3: size = sizeof PulsedSweep::label; return static_cast<PulsedSweep*>(node)->label;
    default: size = sizeof PulsedTrace::label; return static_cast<PulsedTrace*>(node)->label;
  }
}

// The comment field; sweeps and traces have none (nullptr).
char* CommentField(TreeNode node, int32_t level, size_t& size) {
  switch (level) {
    case 0: size = sizeof PulsedRoot::rootText; return static_cast<PulsedRoot*>(node)->rootText;
    case 1: size = sizeof PulsedGroup::text; return static_cast<PulsedGroup*>(node)->text;
    case 2: size = sizeof PulsedSeries::comment; return static_cast<PulsedSeries*>(node)->comment;
    default: size = 0; return nullptr;
  }
}

void AppendQuoted(const char* field, size_t size) {
  OutputString_BatchComm += '"';
  OutputString_BatchComm.append(field, strnlen(field, size));
  OutputString_BatchComm += '"';
}

// Stores the text cut at the field's length; the rest of the field is zero.
void StoreField(char* field, size_t size, const std::string& text) {
  const size_t n = std::min(text.size(), size);
  std::memset(field, 0, size);
  std::memcpy(field, text.data(), n);
}

// The new text of "SetLabel " and "SetComment "; a missing one is a syntax error.
bool ReadNewText(std::string& text) {
  if (Error_BatchComm != kNoError_BatchComm) return false;
  if (!GetNextString_BatchComm(text, 400)) {
    Error_BatchComm = kSyntax_BatchComm;
    return false;
  }
  return true;
}

bool ReadWord(bool& value) {
  std::string word;
  if (!GetNextString_BatchComm(word, 31)) {
    Error_BatchComm = kSyntax_BatchComm;
    return false;
  }
  value = word.size() == 4 && (word[0] | 0x20) == 't' && (word[1] | 0x20) == 'r' && (word[2] | 0x20) == 'u' &&
          (word[3] | 0x20) == 'e';
  return true;
}

// Reads a target and a new text and stores the text in the target's field
// that `fieldOf` finds; a target without that field is a range error.
// Answers whether the text was stored.
bool StoreNewText(char* (*fieldOf)(TreeNode, int32_t, size_t&)) {
  PulTarget t;
  std::string text;
  const bool found = ExtractPulTarget(t);
  if (found || Error_BatchComm == kNoError_BatchComm) {
    if (!ReadNewText(text)) return false;
  }
  if (!found) return false;
  size_t size = 0;
  char* field = fieldOf(t.target, t.level, size);
  if (field == nullptr) {
    Error_BatchComm = kRange_BatchComm;
    return false;
  }
  StoreField(field, size, text);
  OutputString_BatchComm += "Done";
  return true;
}

}  // namespace

void AppendCurrentTarget_QBCommProcs(std::string& text) {
  const TreeHandle& h = State_StimBase.handle;
  for (TreeNode node : {h.group, h.series, h.sweep, h.trace}) {
    text += std::to_string(node == nullptr ? 0 : GetEntry_Tree(node));
    text += ',';
  }
  text += std::to_string(h.targetLevel);
}

void NotifyExternal_QBCommProcs() {
  if (Settings_Setup.BatchCommKind == 0) return;
  std::string line = "TargetSelected  ";
  AppendCurrentTarget_QBCommProcs(line);
  if (line.size() > 128) line.resize(128);
  WriteToOutFile_QBCommIO(line, true, -1);
}

void GetTarget_QBCommProcs() {
  StartTargets("GetTarget ");
  if (!FileOpen()) {
    OutputString_BatchComm += kNoFile;
    return;
  }
  AppendCurrentTarget_QBCommProcs(OutputString_BatchComm);
}

void GetChildren_QBCommProcs() {
  StartTargets("GetChildren ");
  PulTarget t;
  if (!ExtractPulTarget(t)) return;
  OutputString_BatchComm += std::to_string(Entries_Tree(t.target));
}

void GetLabel_QBCommProcs() {
  StartTargets("GetLabel ");
  PulTarget t;
  if (!ExtractPulTarget(t)) return;
  size_t size = 0;
  const char* field = LabelField(t.target, t.level, size);
  AppendQuoted(field, size);
}

void SetLabel_QBCommProcs() {
  StartTargets("SetLabel ");
  if (!StoreNewText(LabelField)) return;
  UpdateTreeWindow_TreeProcs();
  UpdateParameters_TreeProcs();
}

void GetComment_QBCommProcs() {
  StartTargets("GetComment ");
  PulTarget t;
  if (!ExtractPulTarget(t)) return;
  size_t size = 0;
  const char* field = CommentField(t.target, t.level, size);
  // A sweep or trace has no comment: the error comes before any part of a
  // reply, so that the partner gets a clean error line.
  if (field == nullptr) {
    Error_BatchComm = kRange_BatchComm;
    return;
  }
  AppendQuoted(field, size);
}

void SetComment_QBCommProcs() {
  StartTargets("SetComment ");
  if (StoreNewText(CommentField)) UpdateParameters_TreeProcs();
}

void SetTarget_QBCommProcs() {
  StartTargets("SetTarget ");
  PulTarget t;
  bool show = false, analyse = false;
  if (!ExtractPulTarget(t) || !ReadWord(show) || !ReadWord(analyse)) return;
  NewSelection_TreeProcs(t.target, false);
  if (show) {
    if (!ShowSelection_TreeProcs(analyse)) {
      OutputString_BatchComm += "failed";
      return;
    }
    const TreeHandle& h = State_StimBase.handle;
    if (analyse && t.level == 4) OfflineAnalysis_OnlineRun(h.series, h.sweep, h.stimulation, false, false);
  }
  OutputString_BatchComm += "Done";
}
