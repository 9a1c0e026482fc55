// Recording the user's actions in any window as Command events of the
// current protocol, and the appending of Command, comment and Beep events
// that the recording and the Control window's macro import share.
#include "base/Strings.h"
#include "base/TermIO.h"
#include "dialog/MacrosTools.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogTools.h"
#include "protedit/ProtDialog.h"
#include "protedit/ProtEditInternal.h"
#include "protedit/ProtEditItems.h"
#include "protocol/ProtBase.h"
#include "protocol/ProtItems.h"
#include "protocol/ProtPayload.h"
#include "protocol/ProtTree.h"
#include "shell/Alert.h"
#include "tree/RunState.h"

#include <cstring>
#include <string>

namespace {

DialogRecord& D = Dialog_ProtDialog;

// These are the same kind numbers as Annotation, Beep and Macro Command in the insert menu.
constexpr int32_t kComment = 5, kBeep = 6, kCommand = 18;
// The longest text stored in a Command or comment event.
constexpr size_t kLineLength = 79;

// Relative mode counts as on while either flag is set.
bool IsRelativeMode_30() { return RelativeChange_ModDialogTools || WasRelativeChange_ModDialogTools; }

// Handed to the recorder as its reset callback. It refreshes the record button's value and label,
// then redraws that button and the relative toggle.
void ResetMacroRecordMode_33() {
  UpdateMacroRecordMode_ProtEdit();
  RedrawItem_ProtEdit(kRecordMacro_ProtEdit);
  RedrawItem_ProtEdit(kToggleRelative_ProtEdit);
}

// The relative toggle is enabled only while recording is active.
void EnableToggle() {
  if (!ItemExists_ProtEdit(kToggleRelative_ProtEdit)) return;
  D.Items[kToggleRelative_ProtEdit]->Enabled = RecordingActive_MacrosTools;
  RedrawItem_ProtEdit(kToggleRelative_ProtEdit);
}

// A recorded action that does not reach the protocol is named in the
// notebook; the recording goes on.
void Dropped(const std::string& why) { WriteAlertLine_TermIO(StrRef(" ## Recorded action not added: " + why + " ## ")); }

// The recorder's callback for each action. A click on this window's relative toggle is kept only
// in relative mode; it is recorded as the Relative item under that item's name, and both relative
// flags are cleared afterwards. The line is written to the terminal, stripped of leading blanks,
// and appended with newEvent false, so an empty Command event at the cursor is filled first.
bool AddMacroText_35(const ItemValueRecord& original) {
  if (!RecordingActive_MacrosTools) return false;
  ItemValueRecord record = original;
  const bool toggle = Equal_Strings(record.DialogName, D.IdName) && record.ItemIndex == kToggleRelative_ProtEdit;
  if (toggle) {
    if (!IsRelativeMode_30()) return false;
    record.ItemIndex = kRelative_ProtEdit;
    Assign_Strings(record.ItemName, D.Items[kRelative_ProtEdit]->Name);
  }
  char line[256] = {};
  bool added = false;
  // A failed conversion and an empty line are both dropped.
  if (!MacroItemToText_MacrosTools(record, StrVar(line)) || line[0] == '\0') {
    Dropped("no macro line for it");
  } else {
    WriteLine_TermIO(StrRef::FromC(line));
    std::string text(line);
    text.erase(0, text.find_first_not_of(' '));
    added = AppendEvent_ProtDialog(kCommand, StrRef(text), false);
    if (!added) Dropped("no event can be inserted here for \"" + text + "\"");
  }
  if (toggle) {
    RelativeChange_ModDialogTools = false;
    WasRelativeChange_ModDialogTools = false;
  }
  return added;
}

}  // namespace

// A refusal still refreshes the button, so it shows the unchanged state.
void SetMacroRecordMode_ProtEdit(bool on) {
  const ProgramState& run = State_StimBase;
  if (run.protocolReadOnly) {
    WriteAlertLine_TermIO("Cannot modify read-only protocol.");
  } else if (run.protocolRunning) {
    WriteAlertLine_TermIO("Cannot record a macro while executing a protocol !");
  } else {
    // Registers the callbacks that record each action and reset or update this window's buttons.
    SetRecordMode_MacrosTools(on, AddMacroText_35, ResetMacroRecordMode_33, UpdateRelative_ProtDialog,
                              StrRef::FromC(D.IdName), kRecordMacro_ProtEdit);
  }
  UpdateMacroRecordMode_ProtEdit();
  EnableToggle();
  RedrawItem_ProtEdit(kRecordMacro_ProtEdit);
}

// The value and label follow the recorder's state. The label is limited to one less than the name
// length.
void UpdateMacroRecordMode_ProtEdit() {
  if (!ItemExists_ProtEdit(kRecordMacro_ProtEdit)) return;
  SetRecordValue_ProtEdit(RecordingActive_MacrosTools);
  Assign_Strings(StrVar(D.Items[kRecordMacro_ProtEdit]->Text, kNameLength_ModDialog - 1),
                 StrRef::FromC(RecordingActive_MacrosTools ? "Stop Recording" : "Record Macros"));
}

// Ignored unless recording. Clears the "was" flag so that only the explicit flag decides relative
// mode.
void ToggleRelative_ProtEdit() {
  if (!RecordingActive_MacrosTools) return;
  RelativeChange_ModDialogTools = !RelativeChange_ModDialogTools;
  WasRelativeChange_ModDialogTools = false;
  UpdateRelativeMode_ProtEdit();
}

void UpdateRelativeMode_ProtEdit() { SetToggleValue_ProtEdit(IsRelativeMode_30()); }

// Compares the toggle's shown value with relative mode before refreshing it. The toggle is
// re-enabled and redrawn only when the two differed.
void UpdateRelative_ProtDialog() {
  if (!ItemExists_ProtEdit(kToggleRelative_ProtEdit)) return;
  const bool shown = D.Items[kToggleRelative_ProtEdit]->OwnValue[0] != 0;
  UpdateRelativeMode_ProtEdit();
  if (shown != IsRelativeMode_30()) EnableToggle();
}

// Unregisters every callback.
void StopMacroRecordMode_ProtDialog() {
  if (!RecordingActive_MacrosTools) return;
  SetRecordMode_MacrosTools(false, nullptr, nullptr, nullptr, "", 0);
  ResetMacroRecordMode_33();
  EnableToggle();
  WriteAlertLine_TermIO("Recording macros aborted. ");
}

// A line of 85 characters returns false and is stored as "#" plus its first 78 characters, 79 in
// all. The field is zeroed first, so shorter text leaves no old characters behind.
bool SetMacroLine_ProtDialog(ProtocolEventRecord& event, StrRef line) {
  TextPayload& t = As_ProtPayload<TextPayload>(event);
  std::string text(line.view());
  const bool fits = text.size() <= kLineLength;
  if (!fits) {
    // A cut line would play as another command: it is kept, but marked so
    // that it does not play, and reported.
    WriteAlertLine_TermIO(StrRef(" ## Macro line of " + std::to_string(text.size()) +
                                 " characters is too long: cut and marked \"#\": \"" + text.substr(0, 40) +
                                 "...\" ## "));
    text = "#" + text;
  }
  std::memset(t.text, 0, sizeof t.text);
  std::memcpy(t.text, text.data(), std::min(text.size(), kLineLength));
  return fits;
}

// Only Comment, Beep and Command are handled. An empty Command returns true with nothing inserted.
bool AppendEvent_ProtDialog(int32_t kind, StrRef text, bool newEvent) {
  if (kind != kComment && kind != kBeep && kind != kCommand) {
    OK_Alert("This event kind is not implemented.");
    return false;
  }
  if (kind == kCommand && text.length() == 0) return true;
  ProtocolEventRecord* current = EventAt_ProtProcs(CurrentEvent_ProtBase);
  // An empty Command event at the cursor is filled instead of inserting another, unless newEvent
  // asks for a new event.
  const bool fillCurrent = !newEvent && kind == kCommand && current != nullptr && current->kind == kCommand &&
                           As_ProtPayload<TextPayload>(*current).text[0] == '\0';
  if (!fillCurrent) {
    int32_t index = 0;
    bool wasEmpty = false;
    if (!InsertionAllowed_ProtProcs(kind, true) || !InsertItem_ProtProcs(kind, true, index, wasEmpty)) return false;
  }
  ProtocolEventRecord* e = EventAt_ProtProcs(CurrentEvent_ProtBase);
  // The event at the cursor must now be of the requested kind, or nothing is written.
  if (e == nullptr || e->kind != kind) return false;
  // A Beep has no text and does not mark the protocol modified.
  if (kind != kBeep) {
    if (ProtocolRoot_ProtBase != nullptr) AsRoot_ProtTree(ProtocolRoot_ProtBase)->modified = 1;
    if (kind == kCommand) {
      SetMacroLine_ProtDialog(*e, text);
    } else {
      if (size_t(text.length()) > kLineLength)
        WriteAlertLine_TermIO(StrRef(" ## Comment of " + std::to_string(text.length()) + " characters cut to " +
                                     std::to_string(kLineLength) + " ## "));
      SetCommentText_ProtItems(*e, text.view());
    }
  }
  UpdateEvents_ProtDialog(true);
  return true;
}
