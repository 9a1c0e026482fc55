// The "Test Plot" window: its items, the pane layout, the switch row and the
// polling of whichever dialog answers the abort question.
#include <cstring>
#include <string>

#include "amptest/TestBase.h"
#include "base/LogUtil.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogLoop.h"
#include "dialog/ModDialogUt.h"
#include "editor/ANSITerm.h"
#include "platform/Responder.h"
#include "shell/GraphicsOutput.h"
#include "shell/MacEnv.h"
#include "shell/Mouse.h"
#include "y5test/Y5TestGraphics.h"
#include "y5test/Y5TestGraphicsState.h"

// Plots test these for nullptr to decide whether to draw; Initialize, Hide and ResetWindow set
// them.
GraphicsWindow DataWindow_Y5TestGraphics = nullptr;
GraphicsWindow TopWindow_Y5TestGraphics = nullptr;
GraphicsWindow BottomWindow_Y5TestGraphics = nullptr;
DialogRecord GraphDialog_Y5TestGraphics;

namespace {

// Item numbers of the Test Plot window start at 1; kItems equals the last item, kUpdate.
enum : int32_t {
  kAbort = 1,
  kStop,
  kContinue,
  kRepeat,
  kGenerator,
  kWriteState,
  kDataPane,
  kTopPane,
  kBottomPane,
  kUpdate,
  kItems = kUpdate,
};

DialogItemPtr items[kItems + 1];

// The dialog whose switches answer the question and its switch items.
DialogPtr abortDialog = &GraphDialog_Y5TestGraphics;
// Item numbers inside abortDialog. They default to the window's own items, and SetAbortDialog
// replaces them with another dialog's.
int32_t abortItem = kAbort, stopItem = kStop, continueItem = kContinue, repeatItem = kRepeat,
        generatorItem = kGenerator;

// The panes and controls of the last Initialize call that asked for something.
bool wantData = false, wantTop = false, wantBottom = false, wantControls = false;
// Set by Activate, which reads it to decide when to give back the wait cursor.
bool cursorChanged = false;
// Fill reads this when the items are defined, so Initialize computes it before Create.
PaneLayout_Y5TestGraphics layout{};

DialogRecord& W() { return GraphDialog_Y5TestGraphics; }

// A null dialog counts as closed.
bool Open(DialogPtr d) { return d != nullptr && d->Open; }

void Define(int32_t item, ItemKind kind, const char* name, const char* text, int32_t x, int32_t bottom,
            int32_t width, int32_t height) {
  FillTextField_ModDialogUt(W(), item, kind, StrRef::FromC(name), false, StrRef::FromC(text), x, bottom, width,
                            height);
}

// The switch row sits at y 252 (Write State at 276). From the left it runs Abort, Stop, Repeat,
// Continue, Generator. Panes span x 2 plus 503 and take their bottoms and heights from layout.
void Fill() {
  Define(kAbort, ItemKind::Switch, "Abort", "Abort", 10, 252, 80, 16);
  Define(kStop, ItemKind::Switch, "Stop", "Stop", 100, 252, 80, 16);
  Define(kContinue, ItemKind::Switch, "Continue", "Continue", 280, 252, 80, 16);
  Define(kRepeat, ItemKind::Switch, "Repeat", "Repeat", 190, 252, 80, 16);
  Define(kGenerator, ItemKind::Switch, "Generator", "Generator", 370, 252, 80, 16);
  Define(kWriteState, ItemKind::Switch, "WriteState", "Write State", 370, 276, 80, 16);
  Define(kDataPane, ItemKind::GWindow, "DataWindow", "", 2, layout.dataBottom, 503, layout.dataHeight);
  Define(kTopPane, ItemKind::GWindow, "TopWindow", "", 2, layout.topBottom, 503, layout.topHeight);
  Define(kBottomPane, ItemKind::GWindow, "BottomWindow", "", 2, layout.bottomBottom, 503, layout.bottomHeight);
  Define(kUpdate, ItemKind::User, "UpdateWindow", "", 1, -1, 1, 1);
}

// A switch press always asks for its flag, also when the flag was set.
bool* SwitchFlag(int32_t item) {
  // Items outside the six switches get no flag.
  switch (item) {
    case kAbort: return &Aborted_TestBase;
    case kStop: return &Stopped_TestBase;
    case kContinue: return &Continue_TestBase;
    case kRepeat: return &Repeat_TestBase;
    case kGenerator: return &GeneratorOn_TestBase;
    case kWriteState: return &WriteState_TestBase;
    default: return nullptr;
  }
}
// Generator has no press procedure in Bind, so a press changes only its bound flag.
void PressAbort() { Aborted_TestBase = true; }
void PressStop() { Stopped_TestBase = true; }
void PressContinue() { Continue_TestBase = true; }
void PressRepeat() { Repeat_TestBase = true; }
void PressWriteState() { WriteState_TestBase = true; }

// An event with a code from 2 to 47 that the dialog did not take counts as Continue, and the
// Continue switch is redrawn if its dialog is open.
void NotProcessed(EventCode& code, uint8_t&, ModifierSet&) {
  if (code < 2 || code > 47) return;
  Continue_TestBase = true;
  if (Open(abortDialog)) UpdateItem_ModDialog(abortDialog, continueItem);
}

// Passed to SetProcs as the hide handler; it answers FALSE for any item.
bool RefuseHide(int32_t) { return false; }

// Each switch is bound to its TestBase flag as a Boolean item, with command keys Q, S, C, space, G
// and ?.
void Bind() {
  const struct {
    int32_t item;
    Proc_ModDialog press;
    char key;
  } kSwitches[] = {
      {kAbort, PressAbort, 'Q'},       {kStop, PressStop, 'S'},       {kContinue, PressContinue, 'C'},
      {kRepeat, PressRepeat, ' '},     {kGenerator, nullptr, 'G'},    {kWriteState, PressWriteState, '?'},
  };
  for (const auto& s : kSwitches) {
    FillProcField_ModDialogUt(W(), s.item, SwitchFlag(s.item), s.press ? s.press : NoProc_ModDialogUt, nullptr);
    W().Items[s.item]->ValueType = ItemValueType::Boolean;
    SetCommandKey_ModDialogUt(W(), s.item, kEvCharacter, s.key, 0, true, true);
  }
  SetProcs_ModDialog(W(), nullptr, nullptr, nullptr, nullptr, nullptr, NotProcessed, nullptr, nullptr, RefuseHide,
                     nullptr, nullptr);
}

// Each failure clears the record, so the next Initialize tries Create again from scratch.
bool Create() {
  ClearRecord_ModDialogUt(W());
  if (!InitializeRecord_ModDialogUt(W(), items, false, false, StrRef::FromC("Test Plot"),
                                    StrRef::FromC("TestPlot"), Helvetica_Graphics, 12, kItems, 16, 80 + 256, 507,
                                    256, 1)) {
    ClearRecord_ModDialogUt(W());
    return false;
  }
  if (!Initialize_ModDialog(W(), 0, Fill, NoProc_ModDialogUt, false, false, true, true, false,
                            StrRef::FromC("TestPlot"))) {
    Shutdown_ModDialog(W());
    ClearRecord_ModDialogUt(W());
    return false;
  }
  Bind();
  return true;
}

// Item numbers out of range are ignored, and nothing is redrawn when the visibility does not
// change.
void ShowItem(DialogPtr d, int32_t item, bool shown) {
  if (item < 1 || item > d->ItemCount) return;
  DialogItem& it = *d->Items[item];
  if (it.Visible == shown) return;
  it.Visible = shown;
  if (shown) {
    UpdateItem_ModDialog(d, item);
  } else {
    HideItem_ModDialog(d, item);
  }
}

// The rectangle is rebuilt from bottom upwards by height and a fresh item window is created. pane
// stays as the caller left it when the pane is unwanted or no window came back.
void PlacePane(int32_t item, bool wanted, int32_t height, int32_t bottom, int32_t fontSize, GraphicsWindow& pane) {
  DialogItem& it = *W().Items[item];
  it.Visible = wanted;
  if (!wanted) return;
  it.Rect.bottom = static_cast<int16_t>(bottom);
  it.Rect.top = static_cast<int16_t>(bottom - height);
  CreateItemWindow_ModDialogUt(W(), item);
  pane = it.DrawWindow;
  if (pane != nullptr) SetFont_ModDialogUt(pane, 16, fontSize, 0);
}

// Hands every waiting event of the abort dialog's terminal to the dialog.
void Poll() {
  DialogPtr d = abortDialog;
  // A closed dialog, or one without a terminal, has nothing to poll.
  if (!Open(d) || d->Terminal == nullptr) return;
  EventCode code = kEvNone;
  uint8_t character = 0;
  ModifierSet modifiers{};
  while (NextEvent_ANSITerm(d->Terminal, code, character, modifiers)) {
    // Codes below 2 are skipped without reaching the dialog.
    if (code < 2) continue;
    if (!Process_ModDialog(d, code, character, modifiers, UpdateBackground_ModDialogLoop))
      NotProcessed(code, character, modifiers);
  }
}

// Checks against abortDialog, not the Test Plot window, so item numbers of a foreign dialog are
// tested in that dialog.
bool Shown(int32_t item) {
  return item >= 1 && item <= abortDialog->ItemCount && abortDialog->Items[item]->Visible;
}

// The wait as a question to the modal responder: a queued answer presses
// the shown switch it names; on a desktop nobody watches the default is
// Continue when it is shown, else no switch, so a run without a person
// neither waits for ever nor aborts. Every answer goes to the log. FALSE
// when a person must answer in the window.
bool AnsweredForTheProgram() {
  // The generator switch flips its flag; the others ask for theirs.
  const struct {
    int32_t item;
    const char* name;
    bool* flag;
  } switches[] = {{abortItem, "Abort", &Aborted_TestBase},
                  {stopItem, "Stop", &Stopped_TestBase},
                  {continueItem, "Continue", &Continue_TestBase},
                  {repeatItem, "Repeat", &Repeat_TestBase},
                  {generatorItem, "Generator", nullptr}};
  // The question lists the title, then the shown switches in the order Abort, Stop, Continue,
  // Repeat, Generator. Continue becomes the default only when shown.
  ModalQuestion question;
  question.texts.push_back("Test Plot");
  for (const auto& s : switches) {
    if (!Shown(s.item)) continue;
    question.texts.push_back(s.name);
    if (s.item == continueItem) question.defaultItem = s.item;
  }
  ModalAnswer answer;
  // No queued answer sends the caller into its own polling loop.
  if (!Ask_Responder(question, answer)) return false;
  // With the window's own items, a Continue answer is logged as "item 3 (Continue)". An item that
  // is not shown, or not one of the five, is logged but presses nothing.
  std::string took = "item " + std::to_string(answer.item);
  for (const auto& s : switches) {
    if (answer.item != s.item || !Shown(s.item)) continue;
    took += std::string(" (") + s.name + ")";
    if (s.flag != nullptr) {
      *s.flag = true;
    } else {
      GeneratorOn_TestBase = !GeneratorOn_TestBase;
    }
    UpdateItem_ModDialog(abortDialog, s.item);
    break;
  }
  WriteAnswerToLog_LogUtil(question.texts, took);
  return true;
}

}  // namespace

// The dialog record is cleared only while the window is closed, so an open window keeps its items.
void ResetWindow_Y5TestGraphics() {
  DataWindow_Y5TestGraphics = TopWindow_Y5TestGraphics = BottomWindow_Y5TestGraphics = nullptr;
  abortDialog = &W();
  abortItem = kAbort;
  stopItem = kStop;
  continueItem = kContinue;
  repeatItem = kRepeat;
  generatorItem = kGenerator;
  cursorChanged = false;
  layout = PaneLayout_Y5TestGraphics{};
  if (!W().Open) ClearRecord_ModDialogUt(W());
}

void PollAbortDialog_Y5TestGraphics() { Poll(); }

void RedrawRepeat_Y5TestGraphics() {
  if (Open(abortDialog) && Shown(repeatItem)) UpdateItem_ModDialog(abortDialog, repeatItem);
}

// Bringing the dialog to the front is also the test that it can answer.
bool AbortDialogInFront_Y5TestGraphics() { return Open(abortDialog) && BringToFront_ModDialog(abortDialog); }

void Initialize_Y5TestGraphics(bool dataWindow, bool topWindow, bool bottomWindow, bool controls) {
  // The flags are reset even when nothing is asked for, which then returns without touching the
  // window.
  Aborted_TestBase = Stopped_TestBase = Continue_TestBase = false;
  if (!dataWindow && !topWindow && !bottomWindow && !controls) return;
  wantData = dataWindow;
  wantTop = topWindow;
  wantBottom = bottomWindow;
  wantControls = controls;
  // The layout is computed before Create, because Fill reads it while defining the pane items.
  layout = Layout_Y5TestGraphics(dataWindow, topWindow, bottomWindow, controls);
  if (!W().Open && !Create()) return;
  // Font size 9 when any pane is shown, 12 when there are only switches.
  const int32_t fontSize = dataWindow || topWindow || bottomWindow ? 9 : 12;
  for (int32_t item : {kAbort, kWriteState}) ShowItem(&W(), item, controls);
  // The question switches start hidden; Activate shows them when a wait needs them.
  for (int32_t item : {kStop, kContinue, kRepeat, kGenerator}) ShowItem(&W(), item, false);
  // The pointers are reset first, so any pane PlacePane skips stays nullptr.
  DataWindow_Y5TestGraphics = TopWindow_Y5TestGraphics = BottomWindow_Y5TestGraphics = nullptr;
  PlacePane(kDataPane, dataWindow, layout.dataHeight, layout.dataBottom, fontSize, DataWindow_Y5TestGraphics);
  PlacePane(kTopPane, topWindow, layout.topHeight, layout.topBottom, fontSize, TopWindow_Y5TestGraphics);
  PlacePane(kBottomPane, bottomWindow, layout.bottomHeight, layout.bottomBottom, fontSize,
            BottomWindow_Y5TestGraphics);
  // Hands the question back to this window, undoing any earlier SetAbortDialog.
  abortDialog = &W();
  abortItem = kAbort;
  stopItem = kStop;
  continueItem = kContinue;
  repeatItem = kRepeat;
  generatorItem = kGenerator;
  Show_ModDialog(&W());
  BringToFront_ModDialog(&W());
  Update_ModDialog(&W());
}

void Hide_Y5TestGraphics() {
  if (W().Open) Hide_ModDialog(&W());
  DataWindow_Y5TestGraphics = TopWindow_Y5TestGraphics = BottomWindow_Y5TestGraphics = nullptr;
  abortDialog = &W();
}

// Hiding first drops the pane pointers before the dialog shuts down.
void Shutdown_Y5TestGraphics() {
  Hide_Y5TestGraphics();
  if (W().Open) Shutdown_ModDialog(W());
}

void SetAbortDialog_Y5TestGraphics(DialogPtr dialog, int32_t abort, int32_t stop, int32_t cont, int32_t repeat,
                                   int32_t generator) {
  // The Test Plot window closes first. Activate then hides the four question switches of the new
  // dialog and clears their flags.
  Shutdown_Y5TestGraphics();
  abortDialog = dialog;
  abortItem = abort;
  stopItem = stop;
  continueItem = cont;
  repeatItem = repeat;
  generatorItem = generator;
  Activate_Y5TestGraphics(false, false, false, false, false);
}

bool DialogOpen_Y5TestGraphics() { return W().Open; }

// With cont set, a wait cursor becomes the watch cursor when Continue was not yet shown. Otherwise
// the wait cursor returns when cursorChanged is set and Continue is shown, and cursorChanged is
// then set in any case. Each in-range row sets its flag (FALSE, or generatorValue for Generator)
// and is redrawn only when its visibility or flag changed.
void Activate_Y5TestGraphics(bool repeat, bool stop, bool cont, bool generator, bool generatorValue) {
  DialogPtr d = abortDialog;
  if (!Open(d)) return;
  if (cont) {
    if (!Shown(continueItem) && GetCursorShape_Mouse() == CursorShape::Wait) {
      SetWatchCursor_Mouse();
      cursorChanged = true;
    }
  } else {
    if (cursorChanged && Shown(continueItem)) SetWaitCursor_Mouse();
    cursorChanged = true;
  }
  const struct {
    int32_t item;
    bool shown;
    bool* flag;
    bool value;
  } rows[] = {
      {repeatItem, repeat, &Repeat_TestBase, false},
      {stopItem, stop, &Stopped_TestBase, false},
      {continueItem, cont, &Continue_TestBase, false},
      {generatorItem, generator, &GeneratorOn_TestBase, generatorValue},
  };
  for (const auto& r : rows) {
    // Out-of-range items of a foreign dialog are skipped and their flags left untouched.
    if (r.item < 1 || r.item > d->ItemCount) continue;
    DialogItem& it = *d->Items[r.item];
    const bool changed = it.Visible != r.shown || *r.flag != r.value;
    it.Visible = r.shown;
    *r.flag = r.value;
    if (!changed) continue;
    if (r.shown) {
      UpdateItem_ModDialog(d, r.item);
    } else {
      HideItem_ModDialog(d, r.item);
    }
  }
}

// Only visible panes with a window are forced, then the whole dialog.
void MarkForUpdate_Y5TestGraphics() {
  if (!W().Open) return;
  for (int32_t item : {kDataPane, kTopPane, kBottomPane}) {
    const DialogItem& it = *W().Items[item];
    if (it.Visible && it.DrawWindow != nullptr) ForceUpdate_Graphics(it.DrawWindow);
  }
  ForceUpdate_ModDialog(&W());
}

// Returns at once when no dialog can be brought to the front, or when the responder answered.
// Otherwise it polls with a WaitForPoll_ModDialogLoop(20) pause until one of four things happens:
// the dialog closes, the program terminates, Generator differs from its value at entry, or a shown
// switch's flag is set. Flags of hidden switches do not end the wait. The cursor shape from entry
// is restored at the end.
void WaitForInput_Y5TestGraphics() {
  if (!AbortDialogInFront_Y5TestGraphics()) return;
  if (AnsweredForTheProgram()) return;
  const bool generator = GeneratorOn_TestBase;
  const CursorShape cursor = GetCursorShape_Mouse();
  for (;;) {
    // The watch cursor is set again on each pass.
    SetWatchCursor_Mouse();
    Poll();
    if (!Open(abortDialog) || Terminated_MacEnv) break;
    if (Shown(generatorItem) && GeneratorOn_TestBase != generator) break;
    if ((Shown(abortItem) && Aborted_TestBase) || (Shown(repeatItem) && Repeat_TestBase) ||
        (Shown(stopItem) && Stopped_TestBase) || (Shown(continueItem) && Continue_TestBase))
      break;
    WaitForPoll_ModDialogLoop(20);
  }
  SetCursorShape_Mouse(cursor);
}
