// The Protocol Editor's item procedures: what a change of one field of the
// current event checks, refuses and changes besides.
#include "analysis/OnlineBase.h"
#include "analysis/OnlineProcs.h"
#include "base/Strings.h"
#include "dialog/MacrosTools.h"
#include "dialog/ModDialogKeys.h"
#include "protocol/ProtBase.h"
#include "protocol/ProtDecode.h"
#include "protocol/ProtMacros.h"
#include "protocol/ProtOnline.h"
#include "protocol/ProtProcs.h"
#include "protocol/ProtRun.h"
#include "protocol/ProtRunEvents.h"
#include "stimulus/PgfSelect.h"
#include "stimulus/Stim.h"
#include "tree/TreeHooks.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

namespace {

using K = ProtocolEventKind;

// Gives the current event only when its kind is the one asked for, and null otherwise, so every
// item procedure below does nothing while an event of another kind is shown.
ProtocolEventRecord* Current(K kind) {
  if (Event_ProtBase == nullptr) return nullptr;
  ProtocolEventRecord* e = AsEvent_ProtTree(Event_ProtBase);
  return e->kind == static_cast<uint8_t>(kind) ? e : nullptr;
}

// Zeroes the whole field first, then copies at most N-1 bytes, so the field always ends in a zero
// byte. Longer text is cut: 40 characters into a 32-byte field keep the first 31.
template <std::size_t N>
void SetText(char (&field)[N], std::string_view text) {
  std::memset(field, 0, N);
  std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}

// Strips spaces only, not tabs, from both ends. An empty or all-space view gives an empty string,
// and "  Ab c " gives "Ab c".
std::string Trim(std::string_view s) {
  const size_t a = s.find_first_not_of(' ');
  if (a == std::string_view::npos) return {};
  return std::string(s.substr(a, s.find_last_not_of(' ') - a + 1));
}

// The active protocol's name, or empty when none is active. The Chain procedures compare against
// it to refuse a protocol chaining to itself.
std::string CurrentName() {
  return Protocol_ProtBase != nullptr ? std::string(StrRef(AsProtocol_ProtTree(Protocol_ProtBase)->name).view()) : "";
}

void ChainToItself() {
  Hooks_ProtRun_Installed().beep();
  OkAlert_TreeHooks(StrRef::FromC("A Protocol cannot chain to itself."));
}

// Do-nothing defaults, so the hooks below can always be called without a null check.
void Nothing() {}
bool NoEquation(StrRef, StrVar) { return false; }
void NoButton(int32_t, bool) {}
bool NoList(EventListPlace_ProtProcs&) { return false; }

// Starts with the defaults, so the item procedures run, without any window effect, before
// InstallHooks_ProtItems is called.
Hooks_ProtItems hooks{Nothing, NoEquation, Nothing, Nothing, Nothing, NoButton, NoList};

void Rebuild() { Rebuild_ProtProcs(); }

// Stops at the first zero byte or at N, so a field filled to its end without a terminator is still
// read inside its bounds.
template <std::size_t N>
std::string Text(const char (&field)[N]) {
  return std::string(field, strnlen(field, N));
}


// Linear search over pool positions 1..PoolCount_PgfSelect. It returns the first sequence whose
// entry name matches exactly, or null.
TreeNode SequenceNamed(const std::string& name) {
  for (int32_t position = 1; position <= PoolCount_PgfSelect(); ++position) {
    TreeNode s = GetIndexedSequence_PgfSelect(position);
    if (s != nullptr && StrRef(AsStimulation_Stim(s)->entryName).view() == name) return s;
  }
  return nullptr;
}

// Series is tried before Sweep; both are read below as a SequencePayload.
ProtocolEventRecord* CurrentSequenceEvent() {
  ProtocolEventRecord* e = Current(K::Series);
  return e != nullptr ? e : Current(K::Sweep);
}

// A number past the list's 32 entries is asked for.
int32_t ListPosition(int32_t entry, const char* prompt) {
  // Entries up to 32 pass through unchanged. Entry 33 opens a prompt with default 0, and the
  // callers return on any answer below 1.
  return entry > 32 ? AskNumber_ProtProcs(StrRef::FromC(prompt), 0) : entry;
}

// SetFileSwitch_ProtProcs itself ignores events other than File, so the rebuild is tied to the
// same check.
void FileSwitch(int32_t which) {
  SetFileSwitch_ProtProcs(which);
  if (Current(K::File) != nullptr) Rebuild();
}

}  // namespace

// Each null member is replaced by its default, so a partial set can be installed. Every call
// replaces all seven members.
void InstallHooks_ProtItems(const Hooks_ProtItems& h) {
  hooks.rebuild = h.rebuild ? h.rebuild : Nothing;
  hooks.editEquation = h.editEquation ? h.editEquation : NoEquation;
  hooks.showGenerator = h.showGenerator ? h.showGenerator : Nothing;
  hooks.showAnalysis = h.showAnalysis ? h.showAnalysis : Nothing;
  hooks.redrawBlocking = h.redrawBlocking ? h.redrawBlocking : Nothing;
  hooks.stepButton = h.stepButton ? h.stepButton : NoButton;
  hooks.readEventList = h.readEventList ? h.readEventList : NoList;
}

void Rebuild_ProtProcs() { hooks.rebuild(); }
void StepButton_ProtProcs(int32_t step, bool inverted) { hooks.stepButton(step, inverted); }
bool ReadEventList_ProtProcs(EventListPlace_ProtProcs& place) { return hooks.readEventList(place); }
void SwitchToPGF_ProtProcs() { hooks.showGenerator(); }

// The text of the blocking label. Its second character, the letter after the opening quote,
// records which of the two labels is shown.
char BlockingLabel_ProtProcs[32] = {};

// A null protocol counts as non-blocking. Otherwise one blocking event among children
// 1..Entries_Tree makes the whole protocol blocking.
bool IsNonblockingProtocol_ProtProcs(TreeNode protocol) {
  if (protocol == nullptr) return true;
  for (int32_t n = 1; n <= Entries_Tree(protocol); ++n)
    if (IsBlockingEvent_ProtRun(*AsEvent_ProtTree(Get_Tree(protocol, n)))) return false;
  return true;
}

void UpdateBlocking_ProtProcs() {
  const bool nonblocking = IsNonblockingProtocol_ProtProcs(Protocol_ProtBase);
  // The letter after the opening quote tells which label is shown.
  const char shown = static_cast<char>(std::toupper(static_cast<unsigned char>(BlockingLabel_ProtProcs[1])));
  // The text is rewritten, and the hook asked to redraw, only when the shown label differs from
  // the one now wanted.
  if (shown == (nonblocking ? 'N' : 'B')) return;
  SetText(BlockingLabel_ProtProcs, nonblocking ? "\"Non-blocking\" Protocol" : "\"Blocking\" Protocol");
  hooks.redrawBlocking();
}

// Clears all eight stored keys, then parses the comma-separated names (at most 8 keys and the
// first 79 characters). Finally it rewrites the names text from the keys kept, so names that gave
// no valid key disappear from the field.
void BreakKeyNameToKeys_ProtProcs(SequencePayload& p) {
  for (StoredKey& key : p.SeqBreakKeys) InvalidateKey_ProtProcs(key);
  const std::string text = Text(p.SeqBreakKeyNames);
  int32_t slot = 0;
  size_t at = 0;
  while (at < text.size() && at < 79 && slot < 8) {
    // The search starts one past `at`, so a piece may begin with the comma that ended the previous
    // one. For "F1,,x" the pieces are "F1" and then ",x", whose leading comma is stripped below.
    size_t comma = text.find(',', at + 1);
    if (comma == std::string::npos) comma = text.size();
    const std::string piece = text.substr(at, comma - at);
    if (piece.empty() || piece == ",") {
      at += 1;
      continue;
    }
    const std::string name = piece[0] == ',' ? piece.substr(1) : piece;
    EventCode code{};
    uint8_t character = 0;
    ModifierSet modifiers{};
    bool anyCase = false, frontOnly = false, recognised = false;
    DecodeKey_MacrosTools(StrRef(name), 0, code, character, modifiers, anyCase, frontOnly, recognised);
    StoredKey key{};
    // A recognised name with a valid code keeps its code and character. Any other single character
    // becomes code 2 with that character. Anything else stays a default key, kept only if
    // ValidateKey_ProtProcs accepts it.
    if (recognised && ValidKey_ProtDecode(static_cast<uint8_t>(code))) {
      key = StoredKey{static_cast<uint8_t>(code), character};
    } else if (name.size() == 1) {
      key = StoredKey{2, static_cast<uint8_t>(name[0])};
    }
    // The slot advances only for accepted keys, so valid keys fill the array from the front.
    if (ValidateKey_ProtProcs(key)) p.SeqBreakKeys[slot++] = key;
    at += piece.size() + 1;
  }
  std::string names;
  // A key that KeyToString_ModDialogUt cannot name is written back as its bare character.
  for (const StoredKey& key : p.SeqBreakKeys) {
    if (!ValidateKey_ProtProcs(key)) continue;
    char name[32] = {};
    if (!KeyToString_ModDialogUt(static_cast<EventCode>(key.code), key.character, ModifierSet{}, name))
      name[0] = static_cast<char>(key.character);
    if (!names.empty()) names += ',';
    names += StrRef(name).view();
  }
  SetText(p.SeqBreakKeyNames, names);
}

// Only modes 27 and 28 have an editor. Mode 27 opens the equation hook; mode 28 opens the text
// dialog and rebuilds only when the edit is accepted. Other modes do nothing.
void DoEdit_ProtProcs() {
  ProtocolEventRecord* e = Current(K::Value);
  if (e == nullptr) return;
  ValuePayload& v = As_ProtPayload<ValuePayload>(*e);
  if (v.ValMode == 27) {
    hooks.editEquation(StrRef::FromC("\"SetValue\" Event Equation:"), StrVar(v.ValText));
  } else if (v.ValMode == 28) {
    if (EditString_ProtProcs(StrRef::FromC("Input Text:"), StrVar(v.ValText))) Rebuild();
  }
}

// Same split as DoEdit_ProtProcs, with SetDAC modes 25 (equation) and 26 (text).
void SetDacDoEdit_ProtProcs() {
  ProtocolEventRecord* e = Current(K::SetDAC);
  if (e == nullptr) return;
  SetDacPayload& d = As_ProtPayload<SetDacPayload>(*e);
  if (d.DacMode == 25) {
    hooks.editEquation(StrRef::FromC("\"SetDac\" Event Equation:"), StrVar(d.DacText));
  } else if (d.DacMode == 26) {
    if (EditString_ProtProcs(StrRef::FromC("Input Text:"), StrVar(d.DacText))) Rebuild();
  }
}

// A failed check only shows its message: the value is kept and the pane is rebuilt either way.
void SetValText1_ProtProcs() {
  ProtocolEventRecord* e = Current(K::Value);
  if (e == nullptr) return;
  std::string message;
  if (!CheckGetValue_ProtMacros(As_ProtPayload<ValuePayload>(*e), message)) OkAlert_TreeHooks(StrRef(message));
  Rebuild();
}

// Unlike SetValText2_ProtProcs, a failed copy check here shows no alert; instead it clears the
// copy target.
void SetValOp2_ProtProcs() {
  ProtocolEventRecord* e = Current(K::Value);
  if (e == nullptr) return;
  ValuePayload& v = As_ProtPayload<ValuePayload>(*e);
  std::string message;
  if (!CheckCopyValue_ProtMacros(v, message)) SetText(v.ValCopyTarget, "");
  Rebuild();
}

void SetValText2_ProtProcs() {
  ProtocolEventRecord* e = Current(K::Value);
  if (e == nullptr) return;
  std::string message;
  if (!CheckCopyValue_ProtMacros(As_ProtPayload<ValuePayload>(*e), message)) OkAlert_TreeHooks(StrRef(message));
  Rebuild();
}

// Text naming no target item is refused: the field is restored to `previous`, the text before the
// edit.
void SetMacroText_ProtProcs(StrRef previous) {
  ProtocolEventRecord* e = Current(K::Command);
  if (e == nullptr) return;
  TextPayload& t = As_ProtPayload<TextPayload>(*e);
  if (!CheckMacroText_ProtMacros(StrRef(Text(t.text)))) {
    OkAlert_TreeHooks(StrRef::FromC(" ## Error: target item not found ## "));
    SetText(t.text, previous.view());
  }
  Rebuild();
}

void SetPgfOp_ProtProcs() {
  if (Current(K::SetPgf) != nullptr) Rebuild();
}

// Looks up the method by name under the online root, makes it the current method, then asks the
// hook to show the analysis window. An empty or unknown name only alerts.
void DoEditOnline_ProtProcs() {
  ProtocolEventRecord* e = Current(K::Analysis);
  if (e == nullptr) return;
  const std::string name = Text(As_ProtPayload<AnalysisPayload>(*e).AnaMethod);
  if (name.empty()) {
    OkAlert_TreeHooks(StrRef::FromC("Analysis name is undefined."));
    return;
  }
  AnalysisMethodRecord* method = MethodNamed_ProtOnline(OnlineRoot_OnlineBase, name);
  if (method == nullptr) {
    OkAlert_TreeHooks(StrRef("Analysis \"" + name + "\" not found."));
    return;
  }
  SwitchMethod_96(method);
  hooks.showAnalysis();
}

// Reports whether AnaMode is 1 after the rebuild; gives false when the current event is not
// Analysis.
bool SetOnline_ProtProcs() {
  ProtocolEventRecord* e = Current(K::Analysis);
  if (e == nullptr) return false;
  Rebuild();
  return As_ProtPayload<AnalysisPayload>(*e).AnaMode == 1;
}

void DoNewGroup_ProtProcs() { FileSwitch(0); }
void DoNewExperiment_ProtProcs() { FileSwitch(1); }
void DoFileUpdate_ProtProcs() { FileSwitch(2); }
void DoFileStatus_ProtProcs() { FileSwitch(3); }
void DoCloseFile_ProtProcs() {
  if (Current(K::File) != nullptr) Rebuild();
}

void SetDigWord_ProtProcs(uint16_t word) {
  ProtocolEventRecord* e = Current(K::SetAllDig);
  if (e == nullptr) return;
  As_ProtPayload<DigitalPayload>(*e).DigWord = word;
  Rebuild();
}

// The bits are stored as the whole digital word.
void SetDigBits_ProtProcs(uint16_t bits) { SetDigWord_ProtProcs(bits); }

void DoEditEquation_ProtProcs() {
  ProtocolEventRecord* e = Current(K::TraceBuffer);
  if (e == nullptr) return;
  hooks.editEquation(StrRef::FromC("\"TraceBuffer\" Event Equation:"),
                     StrVar(As_ProtPayload<TraceBufferPayload>(*e).TBufEquation));
}

// True when WaitAnyKey is 0; false also when the current event is not Wait.
bool SetAnyKey_ProtProcs() {
  ProtocolEventRecord* e = Current(K::Wait);
  if (e == nullptr) return false;
  Rebuild();
  return As_ProtPayload<WaitPayload>(*e).WaitAnyKey == 0;
}

// Maps a row of the filter list to a filter entry, or -1. Rows below `settings` map to themselves,
// row `settings` is the separator, and later rows map to row - settings + 31. With settings 32,
// row 33 gives entry 32. Results outside FilterEntries_ProtPayload are refused.
int32_t SetDigFilter_ProtProcs(int32_t listIndex, int32_t settings, bool redraw) {
  if (Current(K::DigFilter) == nullptr || settings <= 16 || listIndex < 0) return -1;
  // The list holds the traces, a separator, then the four buffers, whose
  // entries follow the 32 trace entries.
  if (listIndex == settings) return -1;
  const int32_t entry = listIndex < settings ? listIndex : listIndex - settings + 31;
  if (entry < 0 || entry >= FilterEntries_ProtPayload) return -1;
  if (redraw) Rebuild();
  return entry;
}

void DoSetEventMode_ProtProcs(int32_t entry) {
  ProtocolEventRecord* e = Current(K::ThalesEIS);
  if (e == nullptr) return;
  // Any nonzero menu entry is stored as 1.
  As_ProtPayload<ThalesEisPayload>(*e).ThEisRun = entry != 0 ? 1 : 0;
  Rebuild();
}

void DoSetThScanDir_ProtProcs(int32_t entry) {
  ProtocolEventRecord* e = Current(K::ThalesEIS);
  if (e == nullptr) return;
  As_ProtPayload<ThalesEisPayload>(*e).ThEisDirDown = entry != 0 ? 1 : 0;
  Rebuild();
}

// Selects the named sequence in the generator before showing it. An undefined or unknown name only
// alerts.
void DoEditPgf_ProtProcs() {
  ProtocolEventRecord* e = CurrentSequenceEvent();
  if (e == nullptr) return;
  const std::string name = Text(As_ProtPayload<SequencePayload>(*e).SeqName);
  if (name.empty()) {
    OkAlert_TreeHooks(StrRef::FromC("PGF-sequence not defined!"));
    return;
  }
  TreeNode sequence = SequenceNamed(name);
  if (sequence == nullptr) {
    OkAlert_TreeHooks(StrRef("PGF-sequence not found: " + name));
    return;
  }
  Hooks_ProtRun_Installed().selectSequence(sequence);
  SwitchToPGF_ProtProcs();
}

void DoPGFBreakKey_ProtProcs() {
  ProtocolEventRecord* e = CurrentSequenceEvent();
  if (e == nullptr) return;
  BreakKeyNameToKeys_ProtProcs(As_ProtPayload<SequencePayload>(*e));
  Rebuild();
}

// Report mode 2 shows a not-found name in an OK alert. Setting the current event to 0 before
// activating makes SwitchProtocol_ProtProcs save 0 as the left protocol's current event.
void DoEditProt_ProtProcs() {
  ProtocolEventRecord* e = Current(K::Chain);
  if (e == nullptr) return;
  TreeNode found = nullptr;
  if (!FindProtocolByName_ProtProcs(StrRef(Text(As_ProtPayload<ChainPayload>(*e).ChainProtocol)), found, 2)) return;
  CurrentEvent_ProtBase = 0;
  ActivateProtocol_ProtProcs(found);
  DoScroll_ProtProcs(0);
}

void SwitchToWindow_ProtProcs(int32_t entry) { SwitchWindow_ProtRunEvents(entry); }

// Entering mode 26 puts the "-- title --" text in place; leaving it clears the text. A change
// between other modes keeps the text.
void SetDacOp_ProtProcs(uint8_t previousMode) {
  ProtocolEventRecord* e = Current(K::SetDAC);
  if (e == nullptr) return;
  SetDacPayload& d = As_ProtPayload<SetDacPayload>(*e);
  if (d.DacMode == 26 && previousMode != 26) SetText(d.DacText, "-- title --");
  else if (d.DacMode != 26 && previousMode == 26) SetText(d.DacText, "");
  Rebuild();
}

// Same text handling for mode 28. The value is then re-checked with its result ignored, and the
// pane rebuilt.
void SetValOp1_ProtProcs(uint8_t previousMode) {
  ProtocolEventRecord* e = Current(K::Value);
  if (e == nullptr) return;
  ValuePayload& v = As_ProtPayload<ValuePayload>(*e);
  if (v.ValMode == 28 && previousMode != 28) SetText(v.ValText, "-- title --");
  else if (v.ValMode != 28 && previousMode == 28) SetText(v.ValText, "");
  std::string message;
  CheckGetValue_ProtMacros(v, message);
  Rebuild();
}

// The four file switches are kept mutually exclusive. When the chosen switch is on, the other
// three are cleared; when it is off, or `which` is outside 0..3, nothing changes.
void SetFileSwitch_ProtProcs(int32_t which) {
  ProtocolEventRecord* e = Current(K::File);
  if (e == nullptr || which < 0 || which > 3) return;
  FilePayload& f = As_ProtPayload<FilePayload>(*e);
  uint8_t* switches[4] = {&f.FileNewGroup, &f.FileNewExperiment, &f.FileUpdate, &f.FileStatus};
  if (*switches[which] == 0) return;
  for (int32_t k = 0; k < 4; ++k)
    if (k != which) *switches[k] = 0;
}

// The channel is clamped to 0..min(highestFreeBit, 15), with a negative bound taken as 0. With
// highestFreeBit 7, channel 12 becomes 7.
void CheckDigNumber_ProtProcs(int32_t highestFreeBit) {
  ProtocolEventRecord* e = Current(K::SetOneDig);
  if (e == nullptr) return;
  DigitalPayload& d = As_ProtPayload<DigitalPayload>(*e);
  d.DigChannel = uint8_t(std::clamp<int32_t>(d.DigChannel, 0, std::clamp(highestFreeBit, 0, 15)));
  Rebuild();
}

// Stores the name trimmed of spaces. A name found in the pool and equal to the active protocol's
// is refused and `previous` restored. A name not found is reported on the alert line (report mode
// 1) but kept.
void FindProtocol_ProtProcs(StrRef previous) {
  ProtocolEventRecord* e = Current(K::Chain);
  if (e == nullptr) return;
  ChainPayload& c = As_ProtPayload<ChainPayload>(*e);
  const std::string name = Trim(std::string_view(c.ChainProtocol, strnlen(c.ChainProtocol, sizeof c.ChainProtocol)));
  SetText(c.ChainProtocol, name);
  TreeNode found = nullptr;
  if (FindProtocolByName_ProtProcs(StrRef(name), found, 1) && name == CurrentName()) {
    ChainToItself();
    SetText(c.ChainProtocol, previous.view());
  }
  Rebuild();
}

// The chosen protocol's name is copied into the Chain event. An unknown position or the active
// protocol itself is refused.
void DoProtList_ProtProcs(int32_t entry) {
  ProtocolEventRecord* e = Current(K::Chain);
  if (e == nullptr || entry < 1) return;
  entry = ListPosition(entry, "Index of Protocole to select:");
  if (entry < 1) return;
  TreeNode protocol = ProtocolAt_ProtProcs(entry);
  if (protocol == nullptr) {
    WriteAlertLine_TreeHooks(StrRef("Protocol-" + std::to_string(entry) + " not found."));
    return;
  }
  const std::string name(StrRef(AsProtocol_ProtTree(protocol)->name).view());
  if (name == CurrentName()) {
    ChainToItself();
    return;
  }
  SetText(As_ProtPayload<ChainPayload>(*e).ChainProtocol, name);
  Rebuild();
}

// Copies the chosen sequence's entry name into the Series or Sweep event; an unknown position only
// alerts.
void DoPgfList_ProtProcs(int32_t entry) {
  ProtocolEventRecord* e = CurrentSequenceEvent();
  if (e == nullptr || entry < 1) return;
  entry = ListPosition(entry, "Index of PGF-template to select:");
  if (entry < 1) return;
  TreeNode sequence = GetIndexedSequence_PgfSelect(entry);
  if (sequence == nullptr) {
    WriteAlertLine_TreeHooks(StrRef("Sequence-" + std::to_string(entry) + " not found."));
    return;
  }
  SetText(As_ProtPayload<SequencePayload>(*e).SeqName, StrRef(AsStimulation_Stim(sequence)->entryName).view());
  Rebuild();
}

// Runs from the current event to the last one; DoStep_ProtProcs below gives the current event as
// both first and last.
void DoToEnd_ProtProcs() { StartProtocol_ProtRun(CurrentEvent_ProtBase, LastEvent_ProtBase, false, true); }

void DoStep_ProtProcs() { StartProtocol_ProtRun(CurrentEvent_ProtBase, CurrentEvent_ProtBase, true, true); }
