// The pool: the tree under its root, the selector over it, the pool file.
#include "amplifier/Amplifier.h"
#include "base/BufferText.h"
#include "base/Strings.h"
#include "datafile/FileIOStatus.h"
#include "platform/FileSys.h"
#include "protocol/ProtASCII.h"
#include "protocol/ProtBase.h"
#include "protocol/ProtFile.h"
#include "protocol/ProtProcs.h"
#include "protocol/ProtRun.h"
#include "settings/Setup.h"
#include "settings/SetupProcs.h"
#include "shell/ScrapUtil.h"
#include "tree/RunState.h"
#include "tree/TreeHooks.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>

namespace {

// Zeroed until InstallHooks_ProtProcs runs; H() installs the defaults on first use if nothing was
// installed.
Hooks_ProtProcs hooks{};

// Without a window layer, edits and file choices report a cancel, a choice returns its default
// button and a number prompt returns the value it was given.
void NoUpdate(bool) {}
bool NoEdit(StrRef, StrVar) { return false; }
int32_t DefaultChoice(StrRef, StrRef, StrRef, int32_t defaultButton) { return defaultButton; }
int32_t SameNumber(StrRef, int32_t value) { return value; }
bool NoFile(bool, StrRef, StrVar) { return false; }

// A null updateGUI marks hooks that were never installed.
const Hooks_ProtProcs& H() {
  if (hooks.updateGUI == nullptr) InstallHooks_ProtProcs({});
  return hooks;
}

ProgramState& P() { return State_StimBase; }
void AlertLine(const std::string& text) { WriteAlertLine_TreeHooks(StrRef(text)); }
void Line(const std::string& text) { WriteLine_TreeHooks(StrRef(text)); }
void Ok(const std::string& text) { OkAlert_TreeHooks(StrRef(text)); }

std::string NameOf(TreeNode protocol) {
  return std::string(StrRef(AsProtocol_ProtTree(protocol)->name).view());
}
// The name field holds 32 bytes: at most 31 are kept and the rest is zeroed.
void SetName(TreeNode protocol, std::string_view name) {
  char* field = AsProtocol_ProtTree(protocol)->name;
  std::memset(field, 0, 32);
  std::memcpy(field, name.data(), std::min<size_t>(name.size(), 31));
}
// Sets the root's modified flag, which Load_ProtProcs checks before discarding edits.
void Modified() {
  if (ProtocolRoot_ProtBase != nullptr) AsRoot_ProtTree(ProtocolRoot_ProtBase)->modified = 1;
}

void UpdateGUI_113(bool redraw) {
  SetProtocolPool_ProtProcs(redraw);
  H().updateGUI(redraw);
}

std::string Trim(std::string_view s) {
  const size_t a = s.find_first_not_of(' ');
  if (a == std::string_view::npos) return {};
  const size_t b = s.find_last_not_of(' ');
  return std::string(s.substr(a, b - a + 1));
}

// Asks (when `ask`) for a name no protocol but `ignore` bears; on a clash the
// user may give another or cancel.
bool UniqueName_120(std::string& name, TreeNode ignore, bool ask) {
  // Starts from at most 31 characters of `name`. With ask false, a unique name returns at once
  // without any dialog.
  char buffer[32] = {};
  Assign_Strings(buffer, StrRef(std::string_view(name).substr(0, 31)));
  for (;;) {
    if (ask && !H().editString(StrRef::FromC("Name of new Protocol:"), StrVar(buffer))) return false;
    if (NameIsUnique_ProtProcs(buffer, ignore)) {
      name = buffer;
      return true;
    }
    // Any answer other than 2 ("New Name") gives up. With the default hooks, a clash returns 2,
    // and the next round's edit reports a cancel, so the call ends with false.
    if (H().choice(StrRef::FromC("Protocol name must be unique!"), StrRef::FromC("Cancel"), StrRef::FromC("New Name"), 2) != 2) return false;
    ask = true;
  }
}

bool ProtocolExists_124(std::string_view name) {
  for (int32_t p = 1; p <= ProtocolCount_ProtProcs(); ++p)
    if (NameOf(ProtocolAt_ProtProcs(p)) == name) return true;
  return false;
}

// Trims the answer, then refuses an empty or already-used name with an OK alert; `name` changes
// only on success.
bool NewProtocolName_127(StrRef prompt, std::string& name) {
  char buffer[32] = {};
  Assign_Strings(buffer, StrRef(std::string_view(name).substr(0, 31)));
  if (!H().editString(prompt, StrVar(buffer))) return false;
  const std::string trimmed = Trim(StrRef(buffer).view());
  if (trimmed.empty()) {
    Ok("Empty Name String !");
    return false;
  }
  if (ProtocolExists_124(trimmed)) {
    Ok("Name already taken !");
    return false;
  }
  name = trimmed;
  return true;
}

// The selector rule: six slots, a step of at most five protocols.
void DoScrollSelector(int32_t mode, int32_t& slot, int32_t& offset) {
  // Slot is 1..6 within the window, and offset counts the protocols before slot 1. Modes 0 and 1
  // move by up to five, 2 goes to the start and 3 to the end; any other mode only normalises. With
  // 14 protocols, mode 3 gives offset 8 and slot 6, that is position 14. Moving left from offset 0
  // lands on position 1.
  const int32_t n = std::max(ProtocolCount_ProtProcs(), 1);
  const int32_t step = std::min(5, n);
  int32_t p = slot + offset;
  switch (mode) {
    case 0: offset -= step; break;
    case 1: offset += step; break;
    case 2: offset = 0; p = 1; break;
    case 3: offset = n; p = n; break;
    default: break;
  }
  if (offset < -1) {
    offset = 0;
    p = 1;
  } else if (offset < 0) {
    offset = 0;
  } else if (n - 6 <= 0 || n - 6 < offset) {
    offset = std::max(n - 6, 0);
  }
  slot = std::clamp(p - offset, 1, 6);
}

bool ReadOnly() { return P().protocolReadOnly; }

// The protocol is taken at slot + offset before normalising. A slot past 6 is first turned into a
// window: with 14 protocols, position 14 gives slot 2 and offset 12, which the selector normalises
// to offset 8, slot 6. The event list scrolls to the top only when the selection changed.
void SelectExisting(int32_t slot, int32_t offset, int32_t rememberedSlot, int32_t rememberedOffset) {
  const int32_t position = slot + offset;
  TreeNode protocol = ProtocolAt_ProtProcs(position);
  if (slot > 6) {
    slot = ((position - 1) % 6) + 1;
    offset = position - slot;
  }
  DoScrollSelector(6, slot, offset);
  ActiveProtIndex_ProtBase = slot;
  ProtScrollOffset_ProtBase = offset;
  SwitchProtocol_ProtProcs(protocol);
  UpdateGUI_113(true);
  if (slot != rememberedSlot || offset != rememberedOffset) DoScroll_ProtProcs(0);
}

// The amplifier part of the default pool file name; models not listed give "Ymp3".
std::string AmplifierName() {
  switch (static_cast<AmplifierModel>(Settings_Setup.ActiveAmpl)) {
    case AmplifierModel::Kelo40: return "Kelo";
    case AmplifierModel::Ymp16Usb:
    case AmplifierModel::Ymp16Plus:
    case AmplifierModel::Ymp16: return "Ymp16";
    case AmplifierModel::Ymp5: return "Ymp5";
    case AmplifierModel::Ymp4Remote:
    case AmplifierModel::Ymp4Local: return ActiveAmplToAmplKind_Amplifier() == AmplifierKind::Ymp400 ? "Ymp400" : "Ymp4";
    default: return "Ymp3";
  }
}

// Frees the whole tree, then resets the editor's protocol and event pointers through
// InitEvents_ProtProcs.
void ReleasePool() {
  if (ProtocolTree_ProtBase != nullptr) Shutdown_Tree(ProtocolTree_ProtBase);
  ProtocolTree_ProtBase = nullptr;
  ProtocolRoot_ProtBase = nullptr;
  InitEvents_ProtProcs();
}

// A stored pool is told to the remote partners.
bool TellStored(bool saved) {
  if (saved) FileOpened_TreeHooks(Settings_Setup.ProtocolFile, true);
  return saved;
}

}  // namespace

// Null members get their defaults, so a partial set can be installed.
void InstallHooks_ProtProcs(const Hooks_ProtProcs& h) {
  hooks.updateGUI = h.updateGUI ? h.updateGUI : NoUpdate;
  hooks.editString = h.editString ? h.editString : NoEdit;
  hooks.choice = h.choice ? h.choice : DefaultChoice;
  hooks.number = h.number ? h.number : SameNumber;
  hooks.selectFile = h.selectFile ? h.selectFile : NoFile;
}

bool EditName_ProtProcs(StrVar name) { return H().editString(StrRef::FromC("Name of new Protocol:"), name); }
int32_t AskNumber_ProtProcs(StrRef prompt, int32_t value) { return H().number(prompt, value); }
bool EditString_ProtProcs(StrRef prompt, StrVar text) { return H().editString(prompt, text); }

// Back to no protocol and no event, with the selector on slot 1 at offset 0.
void InitEvents_ProtProcs() {
  Protocol_ProtBase = nullptr;
  Event_ProtBase = nullptr;
  CurrentEvent_ProtBase = 0;
  FirstEvent_ProtBase = 0;
  LastEvent_ProtBase = 0;
  MaxEvents_ProtBase = 20;
  EventsInList_ProtBase = 21;
  ActiveProtIndex_ProtBase = 1;
  ProtScrollOffset_ProtBase = 0;
}

void Shutdown_ProtProcs() { ReleasePool(); }

int32_t ProtocolCount_ProtProcs() {
  return ProtocolRoot_ProtBase != nullptr ? Entries_Tree(ProtocolRoot_ProtBase) : 0;
}

// Positions are 1-based; anything outside 1..count gives null.
TreeNode ProtocolAt_ProtProcs(int32_t position) {
  if (position < 1 || position > ProtocolCount_ProtProcs()) return nullptr;
  return Get_Tree(ProtocolRoot_ProtBase, position);
}

int32_t PositionOf_ProtProcs(TreeNode protocol) {
  for (int32_t p = 1; p <= ProtocolCount_ProtProcs(); ++p)
    if (ProtocolAt_ProtProcs(p) == protocol) return p;
  return 0;
}

// Creates the tree and root on first use, stamping the root with the tree version and native byte
// order and marking it modified. Then it appends a new protocol and makes it current.
bool AllocateProtocol_ProtProcs() {
  if (ProtocolTree_ProtBase == nullptr) {
    ProtocolTree_ProtBase = DefineTree_ProtFile("Protocol.VX");
    if (ProtocolTree_ProtBase == nullptr) return false;
    ProtocolRoot_ProtBase = Create_Tree(ProtocolTree_ProtBase, nullptr);
    if (ProtocolRoot_ProtBase == nullptr) {
      Shutdown_Tree(ProtocolTree_ProtBase);
      return false;
    }
    ProtocolRootRecord& root = *AsRoot_ProtTree(ProtocolRoot_ProtBase);
    root.version = VersionNumber_ProtTree;
    root.littleEndian = std::endian::native == std::endian::little;
    root.modified = 1;
  }
  TreeNode protocol = Create_Tree(ProtocolTree_ProtBase, ProtocolRoot_ProtBase);
  if (protocol == nullptr) return false;
  SwitchProtocol_ProtProcs(protocol);
  return true;
}

// Saves the shown and current event numbers into the protocol left behind and restores those of
// the new one, so each protocol reopens where it was left. The event pointer is always cleared.
// Switching to the same protocol, or to null, keeps the numbers as they are.
void SwitchProtocol_ProtProcs(TreeNode protocol) {
  TreeNode before = Protocol_ProtBase;
  if (before != nullptr && before != protocol) {
    AsProtocol_ProtTree(before)->firstShownEvent = FirstEvent_ProtBase;
    AsProtocol_ProtTree(before)->currentEvent = CurrentEvent_ProtBase;
  }
  Protocol_ProtBase = protocol;
  Event_ProtBase = nullptr;
  if (protocol != nullptr && protocol != before) {
    FirstEvent_ProtBase = AsProtocol_ProtTree(protocol)->firstShownEvent;
    CurrentEvent_ProtBase = AsProtocol_ProtTree(protocol)->currentEvent;
  }
  GetMaxEvents_ProtProcs();
}

// Compares at most 31 characters, the length a stored name keeps; `ignore` lets a protocol keep
// its own name.
bool NameIsUnique_ProtProcs(StrRef name, TreeNode ignore) {
  const std::string_view wanted = name.view().substr(0, 31);
  for (int32_t p = 1; p <= ProtocolCount_ProtProcs(); ++p) {
    TreeNode protocol = ProtocolAt_ProtProcs(p);
    if (protocol != ignore && NameOf(protocol) == wanted) return false;
  }
  return true;
}

// The first free "Prot-n" from max(first, 1): with Prot-3 and Prot-4 taken, first 3 gives
// "Prot-5".
std::string UniqueProposal_ProtProcs(int32_t first) {
  for (int32_t n = std::max(first, 1);; ++n) {
    const std::string name = "Prot-" + std::to_string(n);
    if (NameIsUnique_ProtProcs(StrRef(name), nullptr)) return name;
  }
}

// Mode 0 to 3 move the selector, 4 creates or reuses an empty protocol, 5 jumps to the given slot
// and offset, and 6 only normalises the current selection. Nothing is switched while a protocol
// runs.
void ScrollProtocol_ProtProcs(int32_t mode, int32_t index, int32_t offset) {
  if (P().protocolRunning) {
    AlertLine("Cannot switch to a new protocol while executing one!");
    return;
  }
  if (mode > 6 || mode < 0) return;
  const int32_t rememberedSlot = ActiveProtIndex_ProtBase;
  const int32_t rememberedOffset = ProtScrollOffset_ProtBase;
  int32_t slot = rememberedSlot;
  int32_t off = rememberedOffset;
  if (mode <= 3) {
    DoScrollSelector(mode, slot, off);
  } else if (mode == 4) {
    // An empty selected protocol is reused rather than another added; when writable, the user
    // names it first, and a cancel leaves everything as it was.
    TreeNode here = ProtocolAt_ProtProcs(slot + off);
    if (here != nullptr && Entries_Tree(here) == 0) {
      if (!ReadOnly()) {
        std::string name = NameOf(here);
        if (!UniqueName_120(name, nullptr, true)) return;
        SetName(here, name);
        Modified();
      }
      SelectExisting(slot, off, rememberedSlot, rememberedOffset);
      return;
    }
    // A slot no pool reaches: ProtocolAt_ProtProcs gives null, so the code goes on to create a
    // protocol.
    slot = INT_MAX / 2;
    off = 0;
  } else if (mode == 5) {
    slot = index;
    off = offset;
  }
  if (ProtocolAt_ProtProcs(slot + off) != nullptr) {
    SelectExisting(slot, off, rememberedSlot, rememberedOffset);
    return;
  }
  if (ReadOnly()) {
    // Scrolling left may land on the same empty place again: the selection
    // ends with the first protocol, or with none in an empty pool.
    if (ProtocolCount_ProtProcs() > 0) {
      SelectExisting(1, 0, rememberedSlot, rememberedOffset);
    } else {
      SwitchProtocol_ProtProcs(nullptr);
      UpdateGUI_113(true);
    }
    return;
  }
  // Proposes Prot-(count+1) or the next free number. The new protocol is appended, so mode 3 then
  // selects it at the end.
  std::string name = UniqueProposal_ProtProcs(ProtocolCount_ProtProcs() + 1);
  if (UniqueName_120(name, nullptr, true)) {
    if (AllocateProtocol_ProtProcs()) {
      SetName(Protocol_ProtBase, name);
      Modified();
      ScrollProtocol_ProtProcs(3, 0, 0);
      return;
    }
    Ok("New Protocol could not be allocated");
  }
  // On cancel or a failed allocation, the selection from before the call is restored.
  ActiveProtIndex_ProtBase = rememberedSlot;
  ProtScrollOffset_ProtBase = rememberedOffset;
  UpdateGUI_113(true);
}

void SetProtocolByIndex_ProtProcs(int32_t index, int32_t offset) { ScrollProtocol_ProtProcs(5, index, offset); }

// The position is passed as a slot with offset 0, which SelectExisting turns into a window. A
// missing position alerts and then jumps to the last protocol, if any.
void SetProtIndex_ProtProcs(int32_t position) {
  if (ProtocolAt_ProtProcs(position) != nullptr) {
    ScrollProtocol_ProtProcs(5, position, 0);
    return;
  }
  AlertLine("Protocol[" + std::to_string(position) + "] not found.");
  if (ProtocolCount_ProtProcs() > 0) ScrollProtocol_ProtProcs(3, 0, 0);
}

// The running flag is cleared for the call so the switch is not refused, then restored.
void ActivateProtocol_ProtProcs(TreeNode protocol) {
  const bool running = P().protocolRunning;
  P().protocolRunning = false;
  ScrollProtocol_ProtProcs(5, PositionOf_ProtProcs(protocol), 0);
  P().protocolRunning = running;
}

// Refused when read-only or when the name is used by a protocol other than the selected one. An
// empty selected protocol takes the name; otherwise a new one is appended.
bool CreateNew_ProtProcs(StrRef name) {
  if (ReadOnly()) return false;
  TreeNode here = ProtocolAt_ProtProcs(ActiveProtIndex_ProtBase + ProtScrollOffset_ProtBase);
  if (!NameIsUnique_ProtProcs(name, here)) return false;
  if (here != nullptr && Entries_Tree(here) == 0) {
    SwitchProtocol_ProtProcs(here);
  } else if (!AllocateProtocol_ProtProcs()) {
    return false;
  }
  SetName(Protocol_ProtBase, name.view());
  Modified();
  ScrollProtocol_ProtProcs(3, 0, 0);
  return true;
}

// Report mode 0 is silent, 1 writes the alert line and 2 shows an OK alert. The message is cut to
// 128 characters.
bool FindProtocolByName_ProtProcs(StrRef name, TreeNode& protocol, int32_t report) {
  protocol = nullptr;
  std::string message;
  if (name.length() == 0) {
    message = " ## Protocol name is empty ## ";
  } else {
    const std::string_view wanted = name.view().substr(0, 31);
    for (int32_t p = 1; p <= ProtocolCount_ProtProcs(); ++p) {
      if (NameOf(ProtocolAt_ProtProcs(p)) == wanted) {
        protocol = ProtocolAt_ProtProcs(p);
        return true;
      }
    }
    message = (" ## Protocol not found: \"" + std::string(name.view()) + "\" ## ").substr(0, 128);
  }
  if (report == 1) AlertLine(message);
  if (report == 2) Ok(message);
  return false;
}

// With `start`, selects the protocol and runs all of its events from 0 to the last.
bool TestProtocol_ProtProcs(StrRef name, bool start) {
  TreeNode protocol = nullptr;
  if (!FindProtocolByName_ProtProcs(name, protocol, 0)) return false;
  if (start) {
    ScrollProtocol_ProtProcs(5, PositionOf_ProtProcs(protocol), 0);
    StartProtocol_ProtRun(0, LastEvent_ProtBase, false, false);
  }
  return true;
}

void SetProtocolPool_ProtProcs(bool) {}

// Events are numbered from 1 in the text. A failed decode of event 0 reads "Empty"; other failures
// read "Event not available".
void EventToString_ProtProcs(int32_t index, int32_t mode, std::string& text) {
  ProtocolEventRecord* event = EventAt_ProtProcs(index);
  if (event == nullptr) {
    text = "Undefined";
    return;
  }
  if (!DecodeEvent_ProtASCII(event, index + 1, event->level, text, mode != 0)) text = index == 0 ? "Empty" : "Event not available";
}

void DoListEvents_ProtProcs() {
  Line("");
  if (Protocol_ProtBase == nullptr) {
    Line("There is no protocol to list.");
    return;
  }
  const int32_t events = Entries_Tree(Protocol_ProtBase);
  if (events == 0) {
    Line("Protocol is empty.");
    return;
  }
  Line("PROTOCOL \"" + NameOf(Protocol_ProtBase) + "\"");
  for (int32_t i = 0; i < events; ++i) {
    std::string text;
    EventToString_ProtProcs(i, 1, text);
    Line(text);
  }
  Line("");
}

// One line per event goes into the "Edit.Paste" text buffer, plus a closing empty line, before the
// buffer is handed over as the paste.
void ToClipboard_ProtProcs() {
  TextBuffer paste = Create_Buffer(StrRef::FromC("Edit.Paste"), BufferOrganization::Text);
  if (paste == nullptr) {
    AlertLine("Could not create paste buffer.");
    return;
  }
  const int32_t events = Protocol_ProtBase != nullptr ? Entries_Tree(Protocol_ProtBase) : 0;
  for (int32_t i = 0; i < events; ++i) {
    std::string text;
    EventToString_ProtProcs(i, 1, text);
    Append_BufferText(paste, StrRef(text));
  }
  Append_BufferText(paste, StrRef(""));
  PutPasteBuffer_ScrapUtil();
}

// A trailing slash is added only when missing. A common path "P" with a Ymp5 gives
// "P/Setup_Protocols/Setup_Ymp5.pro".
std::string DefaultFile_ProtProcs() {
  std::string folder(StrRef(Settings_Setup.CommonPath).view());
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder + "Setup_Protocols/Setup_" + AmplifierName() + ".pro";
}

// Returns true also when nothing is to be done: a locked configuration, no file named, or a
// missing file at start. It returns false on cancel or failure.
bool Load_ProtProcs(bool ask, bool allowDefault) {
  const bool useDefault = allowDefault && (Settings_Setup.NeverStored || AmplOnly_StimBase) &&
                          ProgramKind_StimBase == 0 && !P().noInterface;
  // The file chosen becomes the pool's file only once it has been read: a
  // pool kept after a failed load keeps its own file to be saved to.
  char chosen[sizeof Settings_Setup.ProtocolFile] = {};
  std::memcpy(chosen, Settings_Setup.ProtocolFile, sizeof chosen);
  if (ask) {
    if (P().configLocked) {
      AlertLine("Cannot load new protocol: Configuration is locked.");
      return true;
    }
    if (!H().selectFile(false, StrRef::FromC("Protocol file"), StrVar(chosen))) return false;
  } else if (!useDefault && chosen[0] == '\0') {
    return true;
  }
  const std::string file = useDefault ? DefaultFile_ProtProcs() : std::string(StrRef(chosen).view());
  // A start whose protocol file is not there yet begins with an empty pool.
  if (!ask && !Exists_FileSys(file)) return true;
  // Edits not yet stored are given up only when the user agrees.
  if (ProtocolRoot_ProtBase != nullptr && AsRoot_ProtTree(ProtocolRoot_ProtBase)->modified &&
      ProtocolCount_ProtProcs() > 0 && ask &&
      !YesNo_TreeHooks("The protocols hold changes not saved. Load the new file all the same?", false))
    return false;
  // The file is read into a tree of its own: a file that fails to read
  // leaves the pool as it was.
  Tree loaded = DefineTree_ProtFile("ProtocolLoad.VX");
  if (loaded == nullptr) {
    AlertLine("Error defining Protocol Tree. ");
    if (P().alertsAllowed) Ok("Error defining Protocol Tree. ");
    return false;
  }
  TreeNode root = nullptr;
  // A file that fails to read frees only its own tree.
  if (!Read_ProtASCII(StrRef(file), loaded, root)) {
    Shutdown_Tree(loaded);
    UpdateGUI_113(true);
    return false;
  }
  // The editor's pointers are reset before the swap, so none of them points into the protocols
  // being replaced.
  InitEvents_ProtProcs();
  bool swapped = false;
  if (ProtocolTree_ProtBase == nullptr) ProtocolTree_ProtBase = DefineTree_ProtFile("Protocol.VX");
  swapped = ProtocolTree_ProtBase != nullptr &&
            ReplaceDelete_Tree(loaded, root, ProtocolTree_ProtBase, ProtocolRoot_ProtBase);
  // If the swap fails, the whole pool is released, so the editor is left with an empty pool.
  if (!swapped) {
    if (loaded != nullptr) Shutdown_Tree(loaded);
    ReleasePool();
    AlertLine("Error defining Protocol Tree. ");
    UpdateGUI_113(true);
    return false;
  }
  root = ProtocolRoot_ProtBase;
  // The default file's name is not stored in ProtocolFile.
  if (!useDefault) std::memcpy(Settings_Setup.ProtocolFile, chosen, sizeof chosen);
  if (useDefault && !AmplOnly_StimBase && !P().glp) {
    // The setup names the file in "ProtocolFile" from a name of its own: the
    // two must not be one buffer.
    char name[sizeof Settings_Setup.ProtocolFile] = {};
    DefProtName_SetupProcs(StrVar(name));
    const std::string stored(StrRef(Settings_Setup.ProtocolFile).view());
    // The pool is written to the setup's own file name only when that file does not exist yet and
    // writing is allowed. Otherwise, or when the write fails, the pool is marked modified.
    if (P().configLocked || ReadOnly() || Exists_FileSys(stored) || !Save_ProtASCII(StrRef(stored), root))
      AsRoot_ProtTree(root)->modified = 1;
  }
  // A file named at start-up or by remote control relative to the working
  // folder is kept by its full path, so a later change of folder still
  // stores the pool where it came from.
  if (!ask) GetFullPath_FileIO(StrVar(Settings_Setup.ProtocolFile));
  ProtReadOnly_FileIO();
  // After a load, the first protocol is selected in slot 1.
  if (ProtocolCount_ProtProcs() > 0) {
    ActiveProtIndex_ProtBase = 1;
    ProtScrollOffset_ProtBase = 0;
    SwitchProtocol_ProtProcs(ProtocolAt_ProtProcs(1));
  }
  UpdateGUI_113(true);
  FileOpened_TreeHooks(Settings_Setup.ProtocolFile, false);
  return true;
}

void DoLoad_ProtProcs() { Load_ProtProcs(true, false); }

bool Save_ProtProcs() {
  if (Protocol_ProtBase == nullptr) {
    Ok("Empty Protocols cannot be saved.");
    return false;
  }
  if (P().configLocked) {
    AlertLine("Cannot save protocol: Configuration is locked.");
    return false;
  }
  if (ReadOnly()) {
    AlertLine("Cannot save protocol: protocol is read-only.");
    return false;
  }
  // The shown positions go into the protocol before writing, so they are stored with it. The file
  // dialog may change ProtocolFile.
  AsProtocol_ProtTree(Protocol_ProtBase)->firstShownEvent = FirstEvent_ProtBase;
  AsProtocol_ProtTree(Protocol_ProtBase)->currentEvent = CurrentEvent_ProtBase;
  if (!H().selectFile(true, StrRef::FromC("Protocol file"), StrVar(Settings_Setup.ProtocolFile))) return false;
  return TellStored(Save_ProtASCII(Settings_Setup.ProtocolFile, ProtocolRoot_ProtBase));
}

// Writes to the known file without any dialog; false when there is no pool, no file name, a lock
// or a read-only pool.
bool Store_ProtProcs() {
  if (ProtocolRoot_ProtBase == nullptr || Settings_Setup.ProtocolFile[0] == '\0') return false;
  if (P().configLocked || ReadOnly()) return false;
  return TellStored(Save_ProtASCII(Settings_Setup.ProtocolFile, ProtocolRoot_ProtBase));
}

// Appends every protocol of the file under the pool root and returns how many were merged. A name
// clash offers a new name or a cancel; a cancel skips that protocol. A failed copy stops the merge
// and reports the tree error.
int32_t MergeFile_ProtProcs(StrRef fileName) {
  Tree merge = DefineTree_ProtFile("ProtocolMerge.VX");
  if (merge == nullptr) {
    Ok("Error defining Protocol Merge Tree. ");
    return 0;
  }
  if (ProtocolTree_ProtBase == nullptr && AllocateProtocol_ProtProcs()) {
    // The pool that receives the merge starts without the empty protocol.
    TreeNode empty = Protocol_ProtBase;
    SwitchProtocol_ProtProcs(nullptr);
    Delete_Tree(ProtocolTree_ProtBase, empty);
  }
  TreeNode root = nullptr;
  int32_t merged = 0, skipped = 0;
  bool failed = false;
  if (ProtocolTree_ProtBase != nullptr && Read_ProtASCII(fileName, merge, root)) {
    for (int32_t p = 1; p <= Entries_Tree(root); ++p) {
      TreeNode protocol = Get_Tree(root, p);
      std::string name = NameOf(protocol);
      if (!UniqueName_120(name, nullptr, false)) {
        ++skipped;
        continue;
      }
      SetName(protocol, name);
      if (!Copy_Tree(ProtocolTree_ProtBase, protocol, ProtocolRoot_ProtBase, Entries_Tree(ProtocolRoot_ProtBase) + 1)) {
        failed = true;
        break;
      }
      ++merged;
    }
  }
  if (failed) {
    Ok("Error Merging File \"" + std::string(fileName.view()) + "\": " + std::string(StrRef(Error_Tree).view()));
  } else {
    char count[16];
    // "%4d" pads the count to four columns.
    std::snprintf(count, sizeof count, "%4d", merged);
    Line("Protocol Editor: successfully merged " + std::string(count) + " Protocols.");
    if (skipped > 0) {
      std::snprintf(count, sizeof count, "%4d", skipped);
      Line(std::string(count) + " Protocols skipped (name not unique).");
    }
  }
  Shutdown_Tree(merge);
  if (merged > 0) Modified();
  if (ProtocolCount_ProtProcs() > 0) ScrollProtocol_ProtProcs(3, 0, 0);
  UpdateGUI_113(true);
  return merged;
}

void DoMerge_ProtProcs() {
  if (P().configLocked) {
    AlertLine("Cannot merge to protocol: Configuration is locked.");
    return;
  }
  if (ReadOnly()) {
    AlertLine("Cannot merge to protocol: Protocol is read-only.");
    return;
  }
  char name[256] = {};
  Assign_Strings(name, Settings_Setup.ProtocolFile);
  if (!H().selectFile(false, StrRef::FromC("Protocol file"), StrVar(name))) return;
  MergeFile_ProtProcs(name);
}

void DoNew_ProtProcs() { ScrollProtocol_ProtProcs(4, 0, 0); }

// The default name is "<name>-<count+1>", cut to 31 characters. The copy is appended, selected
// through mode 3, then given the new name.
void DoCopy_ProtProcs() {
  if (Protocol_ProtBase == nullptr) return;
  if (P().protocolRunning) {
    AlertLine("Cannot copy a protocol while executing one!");
    return;
  }
  std::string name = (NameOf(Protocol_ProtBase) + "-" + std::to_string(ProtocolCount_ProtProcs() + 1)).substr(0, 31);
  if (!NewProtocolName_127("New Entry-Name", name)) return;
  if (!Copy_Tree(ProtocolTree_ProtBase, Protocol_ProtBase, ProtocolRoot_ProtBase, ProtocolCount_ProtProcs() + 1)) {
    Line("ERROR ProtocolEditor: Copy failed");
    return;
  }
  ScrollProtocol_ProtProcs(3, 0, 0);
  SetName(Protocol_ProtBase, name);
  Modified();
  UpdateGUI_113(true);
}

// The copy is inserted at c, then the original is removed. With 5 protocols, moving 2 to 4 makes c
// 5; the original stays at 2 and is deleted, so the copy ends at 4, which is c-1. Moving 3 to 1
// puts the original at 4, and the copy stays at 1, which is c. Targets past the end append.
void DoMove_ProtProcs() {
  if (Protocol_ProtBase == nullptr || P().protocolRunning) return;
  const int32_t a = PositionOf_ProtProcs(Protocol_ProtBase);
  const int32_t n = ProtocolCount_ProtProcs();
  int32_t c = AskNumber_ProtProcs("Position to which to move:", a);
  c = std::max(c, 1);
  if (c > a) c += 1;
  c = std::min(c, n + 1);
  if (c == a) return;
  if (!Copy_Tree(ProtocolTree_ProtBase, Protocol_ProtBase, ProtocolRoot_ProtBase, c)) {
    Ok("Moving of protocol failed !");
    return;
  }
  TreeNode old = ProtocolAt_ProtProcs(a < c ? a : a + 1);
  SwitchProtocol_ProtProcs(nullptr);
  Delete_Tree(ProtocolTree_ProtBase, old);
  Modified();
  ActiveProtIndex_ProtBase = a < c ? c - 1 : c;
  ProtScrollOffset_ProtBase = 0;
  ScrollProtocol_ProtProcs(6, 0, 0);
}

void DeleteProt_ProtProcs() {
  if (Protocol_ProtBase == nullptr) return;
  TreeNode doomed = Protocol_ProtBase;
  SwitchProtocol_ProtProcs(nullptr);
  Delete_Tree(ProtocolTree_ProtBase, doomed);
  Modified();
  // When the deleted protocol was the last one, the slot, or failing that the offset, steps back
  // by one.
  if (ActiveProtIndex_ProtBase + ProtScrollOffset_ProtBase > ProtocolCount_ProtProcs()) {
    if (ActiveProtIndex_ProtBase >= 2) {
      --ActiveProtIndex_ProtBase;
    } else if (ProtScrollOffset_ProtBase >= 2) {
      --ProtScrollOffset_ProtBase;
    } else {
      ActiveProtIndex_ProtBase = 1;
      ProtScrollOffset_ProtBase = 0;
    }
  }
  ScrollProtocol_ProtProcs(3, 0, 0);
  UpdateGUI_113(true);
}

void DoDelete_ProtProcs() {
  if (Protocol_ProtBase == nullptr || P().protocolRunning) return;
  if (!YesNo_TreeHooks("Really delete this Protocol?", true)) return;
  DeleteProt_ProtProcs();
}

// The new name is trimmed and cut to 31 characters; an empty name keeps the old one. On a clash,
// the user may give another name, starting from the old one; a cancel keeps the old name. The
// final name is written back into `name`.
void DoName_ProtProcs(StrVar name) {
  if (Protocol_ProtBase == nullptr) return;
  std::string wanted = Trim(StrRef(name).view()).substr(0, 31);
  if (wanted.empty()) wanted = NameOf(Protocol_ProtBase);
  if (!NameIsUnique_ProtProcs(StrRef(wanted), Protocol_ProtBase)) {
    wanted = NameOf(Protocol_ProtBase);
    if (!UniqueName_120(wanted, Protocol_ProtBase, false)) wanted = NameOf(Protocol_ProtBase);
  }
  if (wanted != NameOf(Protocol_ProtBase)) {
    SetName(Protocol_ProtBase, wanted);
    Modified();
  }
  Assign_Strings(name, StrRef(wanted));
  UpdateGUI_113(true);
}

void DoBeginProtScroll_ProtProcs() { ScrollProtocol_ProtProcs(2, 0, 0); }
void DoLeftProtScroll_ProtProcs() { ScrollProtocol_ProtProcs(0, 0, 0); }
void DoRightProtScroll_ProtProcs() { ScrollProtocol_ProtProcs(1, 0, 0); }
void DoEndProtScroll_ProtProcs() { ScrollProtocol_ProtProcs(3, 0, 0); }
// Only slots 1 to 6 of the selector are accepted; the current offset is kept.
void DoSetProtocolPool_ProtProcs(int32_t slot) {
  if (slot < 1 || slot > 6) return;
  SetProtocolByIndex_ProtProcs(slot, ProtScrollOffset_ProtBase);
}
