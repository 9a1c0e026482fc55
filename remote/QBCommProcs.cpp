/*
 * Carries out batch link commands that select, run, delete, list and save stimulation sequences
 * and protocols, plus hardware, amplifier mode, version and parameter queries. Each command starts
 * its reply and appends a result word, or sets Error_BatchComm for bad arguments. Most refuse
 * while acquisition or a protocol is running. The folder list saved by RememberFolders_QBCommProcs
 * confines where a partner may make the program write. The disable and enable pair locks out user
 * actions and keeps the menu state to restore.
 */
#include "remote/QBCommProcs.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "acquisition/StimRun.h"
#include "amplifier/AmplParams.h"
#include "amplifier/Amplifier.h"
#include "base/TermIO.h"
#include "datafile/FileIOStatus.h"
#include "protocol/ProtBase.h"
#include "protocol/ProtProcs.h"
#include "protocol/ProtRun.h"
#include "remote/BatchComm.h"
#include "remote/QBComm.h"
#include "platform/FileConfine.h"
#include "settings/Setup.h"
#include "shell/MacEnv.h"
#include "shell/ModMenus.h"
#include "stimulus/PgfPool.h"
#include "stimulus/PgfSelect.h"
#include "stimulus/Stim.h"
#include "tree/RunState.h"

namespace {

// Menu state saved by DisableAll_ModMenus. It is valid only while menuStateIsValid is true.
int32_t oldMenuState = 0;
bool menuStateIsValid = false;
bool userActionsDisabled = false;
// Real folders of the configured paths. They stay in place until the next
// RememberFolders_QBCommProcs.
std::vector<std::string> folders;

std::string UpperProcs(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string_view FieldProcs(const char* chars, size_t size) { return {chars, strnlen(chars, size)}; }

// The reply "<command>  " through the prefix rule.
void StartProcs(const char* command) {
  // Callers pass the command name with one trailing blank and this adds a second, the two-blank
  // form the replies use.
  StartReply_BatchComm(std::string(command) + " ");
}

// FALSE after the busy word was appended.
bool NotBusy() {
  // Acquisition is checked first, so when both are true the reply is "status_acquiring".
  if (State_StimBase.acquiring) {
    OutputString_BatchComm += "status_acquiring";
    return false;
  }
  if (State_StimBase.protocolRunning) {
    OutputString_BatchComm += "status_executing";
    return false;
  }
  return true;
}

bool ReadSeqName(std::string& name, int32_t high) {
  // A missing or empty name is a syntax error. `high` is passed on as the longest accepted name.
  if (!GetNextString_BatchComm(name, high) || name.empty()) {
    Error_BatchComm = kSyntax_BatchComm;
    return false;
  }
  return true;
}

}  // namespace

void InitModule_QBCommProcs() {
  // The flags are cleared, but oldMenuState and the folder list are left as they are.
  menuStateIsValid = false;
  userActionsDisabled = false;
}

TreeNode FindSequence_QBCommProcs(std::string_view name) {
  // Positions run from 1, and the first sequence whose name, cut to 32 characters, matches is
  // returned.
  for (int32_t position = 1; position <= PoolCount_PgfSelect(); ++position) {
    TreeNode sequence = GetIndexedSequence_PgfSelect(position);
    if (sequence != nullptr && FieldProcs(AsStimulation_Stim(sequence)->entryName, 32) == name) return sequence;
  }
  return nullptr;
}

void RememberFolders_QBCommProcs() {
  folders.clear();
  const SettingsRecord& s = Settings_Setup;
  for (std::string_view path : {FieldProcs(s.CommonPath, sizeof s.CommonPath), FieldProcs(s.DataFile, sizeof s.DataFile),
                                FieldProcs(s.PgfFile, sizeof s.PgfFile), FieldProcs(s.OnlineFile, sizeof s.OnlineFile),
                                FieldProcs(s.ProtocolFile, sizeof s.ProtocolFile)}) {
    // Paths without a real folder are left out, so the list can be shorter than five entries.
    std::string folder = RealFolder_FileConfine(path);
    if (!folder.empty()) folders.push_back(std::move(folder));
  }
}

bool PathAllowed_QBCommProcs(std::string_view path) { return Inside_FileConfine(path, folders); }

const std::vector<std::string>& PartnerFolders_QBCommProcs() { return folders; }

bool UserActionsDisabled_QBCommProcs() { return userActionsDisabled; }

void UnlockUserActions_QBCommProcs() {
  // Does nothing unless something is locked, so calling it repeatedly has no effect.
  if (userActionsDisabled || menuStateIsValid) EnableUserActions_QBCommProcs();
}

// Control turns the letter into its control character on a keyboard; a
// scripted key may keep the letter.
bool IsUnlockKey_QBCommProcs(EventCode code, uint8_t character, ModifierSet modifiers) {
  // Both Control and Shift have to be held, and neither Command nor Option.
  constexpr ModifierSet kBoth = kModControl | kModShift;
  return code == kEvCharacter && (modifiers & kBoth) == kBoth && (modifiers & (kModCommand | kModOption)) == 0 &&
         (character == 0x15 || character == 'U' || character == 'u');
}

void ExecuteSequence_QBCommProcs() {
  StartProcs("ExecuteSequence ");
  // While imaging is active, the busy check is skipped and a sequence may be started anyway.
  if (AqDescr_StimRun.ImagingState == 0 && !NotBusy()) return;
  std::string name;
  if (!ReadSeqName(name, 31)) return;
  TreeNode sequence = FindSequence_QBCommProcs(name);
  if (sequence == nullptr) {
    OutputString_BatchComm += "not_found";
    return;
  }
  Hooks_ProtRun_Installed().selectSequence(sequence);
  // No alert may wait for a person while a partner waits for the reply.
  const bool alerts = State_StimBase.alertsAllowed;
  State_StimBase.alertsAllowed = false;
  // The previous alert setting is restored whatever the start returned.
  const bool started = StartSeq_ProtRun(sequence, true, true);
  State_StimBase.alertsAllowed = alerts;
  OutputString_BatchComm += started ? "Done" : "failed";
}

void SelectSequence_QBCommProcs() {
  StartProcs("SelectSequence ");
  if (!NotBusy()) return;
  std::string name;
  if (!ReadSeqName(name, 31)) return;
  TreeNode sequence = FindSequence_QBCommProcs(name);
  if (sequence == nullptr) {
    OutputString_BatchComm += "not_found";
    return;
  }
  Hooks_ProtRun_Installed().selectSequence(sequence);
  // Success is judged by whether the sequence really became the current one after the select hook.
  OutputString_BatchComm += CurrentSequence_PgfSelect() == sequence ? "Done" : "failed";
}

void DeleteSequence_QBCommProcs() {
  StartProcs("DeleteSequence ");
  if (!NotBusy()) return;
  std::string name;
  if (!ReadSeqName(name, 31)) return;
  TreeNode sequence = FindSequence_QBCommProcs(name);
  if (sequence == nullptr) {
    OutputString_BatchComm += "not_found";
    return;
  }
  // The last sequence in the pool is never deleted.
  if (PoolCount_PgfSelect() <= 1) {
    OutputString_BatchComm += "last_entry";
    return;
  }
  Delete_Tree(PgfPoolTree_PgfBase, sequence);
  // The pool is marked modified and both listeners are told of the change before the reply.
  State_StimBase.pgfModified = true;
  Installed_QBComm().beginSeqScroll();
  Installed_QBComm().pgfChanged();
  OutputString_BatchComm += "Done";
}

void ExecuteProtocol_QBCommProcs() {
  StartProcs("ExecuteProtocol ");
  if (!NotBusy()) return;
  std::string name;
  if (!ReadSeqName(name, 39)) return;
  TreeNode protocol = nullptr;
  // Protocol names may be up to 39 characters long but are compared over at most 32. The first
  // match wins.
  for (int32_t position = 1; position <= ProtocolCount_ProtProcs() && protocol == nullptr; ++position) {
    TreeNode candidate = ProtocolAt_ProtProcs(position);
    if (candidate != nullptr && FieldProcs(AsProtocol_ProtTree(candidate)->name, 32) == name) protocol = candidate;
  }
  if (protocol == nullptr) {
    OutputString_BatchComm += "not_found";
    return;
  }
  // The protocol is started and runs on from the main loop: the partner
  // gets its answer now and may ask "Query" while it runs. It plays only
  // the macro lines the partner itself may play and launches nothing.
  SetProtocolByIndex_ProtProcs(PositionOf_ProtProcs(protocol), 0);
  // The set is judged by whether the protocol really became the current one.
  if (Protocol_ProtBase != protocol) {
    OutputString_BatchComm += "failed";
    return;
  }
  Installed_QBComm().protocolChanged();
  StartPartnerProtocol_ProtRun(0, LastEvent_ProtBase, MacroAllowed_BatchComm);
  // "Done" means only that the protocol is running once the start returns.
  OutputString_BatchComm += State_StimBase.protocolRunning ? "Done" : "failed";
}

void ListSequences_QBCommProcs() {
  StartProcs("ListSequences ");
  bool first = true;
  // Names are quoted and separated by commas, skipping null entries; an empty pool replies with
  // the prefix alone.
  for (int32_t position = 1; position <= PoolCount_PgfSelect(); ++position) {
    TreeNode sequence = GetIndexedSequence_PgfSelect(position);
    if (sequence == nullptr) continue;
    if (!first) OutputString_BatchComm += ",";
    first = false;
    OutputString_BatchComm += "\"" + std::string(FieldProcs(AsStimulation_Stim(sequence)->entryName, 32)) + "\"";
  }
}

void ListProtocols_QBCommProcs() {
  StartProcs("ListProtocols ");
  bool first = true;
  for (int32_t position = 1; position <= ProtocolCount_ProtProcs(); ++position) {
    TreeNode protocol = ProtocolAt_ProtProcs(position);
    if (protocol == nullptr) continue;
    if (!first) OutputString_BatchComm += ",";
    first = false;
    OutputString_BatchComm += "\"" + std::string(FieldProcs(AsProtocol_ProtTree(protocol)->name, 32)) + "\"";
  }
}

void SavePgfPool_QBCommProcs() {
  const SettingsRecord& s = Settings_Setup;
  // The check runs before the reply is started, and it replaces the whole output with the refusal
  // word.
  if (!PathAllowed_QBCommProcs(FieldProcs(s.PgfFile, sizeof s.PgfFile))) {
    // The pool file named now lies outside the folders configured when the
    // link started: a partner's earlier request cannot make us write there.
    OutputString_BatchComm = "error_access_denied";
    return;
  }
  StartProcs("SavePgfPool ");
  const bool alerts = State_StimBase.alertsAllowed;
  State_StimBase.alertsAllowed = false;
  bool saved = false;
  {
    // Inside this scope the save may write only into the remembered folders. The confinement ends
    // before alerts are restored.
    Confinement_FileConfine confined(folders);
    saved = Save_PgfPool();
  }
  State_StimBase.alertsAllowed = alerts;
  OutputString_BatchComm += saved ? "Done" : "ioerror";
}

void HardwareAccess_QBCommProcs() {
  StartProcs("HardwareAccess ");
  if (!NotBusy()) return;
  std::string word;
  if (!ReadSeqName(word, 79)) return;
  word = UpperProcs(word);
  // The word is compared after conversion to upper case; any other word answers "not_found".
  if (word != "OPEN" && word != "CLOSE") {
    OutputString_BatchComm += "not_found";
    return;
  }
  Installed_QBComm().hardwareAccess(word == "OPEN");
  OutputString_BatchComm += "Done";
}

// The reply is started only when a word matches. An unknown word leaves only the syntax error.
void SetZuzevMode_QBCommProcs() {
  std::string word;
  if (!ReadSeqName(word, 399)) return;
  word = UpperProcs(word);
  static const struct {
    const char* word;
    bool noise;
    int8_t kind;
  } kModes[] = {{"NOPULSE", false, 0}, {"SINGLE", false, 1}, {"DOUBLE", false, 2},
                {"RAMP", false, 3},    {"SERIES", false, 4}, {"NOISE", true, 0}};
  for (const auto& mode : kModes) {
    if (word != mode.word) continue;
    SetZuzevType_Amplifier(mode.noise, mode.kind);
    StartProcs("SetZuzevMode ");
    OutputString_BatchComm += "Done";
    return;
  }
  Error_BatchComm = kSyntax_BatchComm;
}

void GetVersion_QBCommProcs() {
  // The notice is the line under the program's name on the start-up logo.
  OutputString_BatchComm = "Version " + std::string(FieldProcs(TextVersion_StimBase, sizeof TextVersion_StimBase)) + ", " +
                           std::string(FieldProcs(Version_MacEnv, sizeof Version_MacEnv)).substr(0, 80);
}

void GetYmpParams_QBCommProcs() {
  // The index is clamped into the input, so substr cannot throw even when the index points past
  // its end.
  const size_t at = static_cast<size_t>(std::clamp<int32_t>(InIndex_BatchComm, 0, int32_t(InputString_BatchComm.size())));
  int32_t error = kNoError_BatchComm;
  StartReply_BatchComm(GetYmpParams_Amplifier(InputString_BatchComm.substr(at), error));
  // The amplifier's codes are the link's: 1 syntax, 2 range.
  Error_BatchComm = static_cast<uint8_t>(error);
}

void DisableUserActions_QBCommProcs() {
  Installed_QBComm().exitSetupDialog();
  Installed_QBComm().toOsci();
  State_StimBase.dialogsAllowed = false;
  State_StimBase.settingsReadOnly = true;
  // The notebook note is written only on the first disable, not on every repeated call.
  if (!userActionsDisabled)
    WriteLine_TermIO(StrRef(std::string("User actions disabled by the batch partner: ") + kUnlockKey_QBCommProcs +
                            " enables them again."));
  userActionsDisabled = true;
  // The menu state is saved only once, so a second disable cannot replace the saved state with the
  // already disabled one.
  if (!menuStateIsValid) {
    DisableAll_ModMenus(oldMenuState, false, true);
    menuStateIsValid = true;
  }
}

void EnableUserActions_QBCommProcs() {
  // The saved state is marked invalid before the menus are re-enabled.
  if (menuStateIsValid) {
    menuStateIsValid = false;
    ReEnableAll_ModMenus(oldMenuState, true);
  }
  State_StimBase.dialogsAllowed = true;
  userActionsDisabled = false;
  // settingsReadOnly is not cleared here; that is left to SetupReadOnly_FileIO.
  SetupReadOnly_FileIO();
}
