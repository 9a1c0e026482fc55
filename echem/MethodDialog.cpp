// The "Acquisition Method" window's items, its showing and its copy.
#include "echem/MethodDialog.h"

#include "base/Buffer.h"
#include "base/BufferText.h"
#include "base/Strings.h"
#include "dialog/CopyToClipboard.h"
#include "dialog/DialogUt.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogTools.h"
#include "dialog/ModDialogUt.h"
#include "echem/CVMethod.h"
#include "echem/EISMethod.h"
#include "echem/MethodProcs.h"
#include "echem/OCPMethod.h"
#include "echem/SqVoltammetry.h"
#include "platform/Painter.h"
#include "protedit/ProtEditBind.h"
#include "protedit/ProtEditMethods.h"
#include "protedit/ProtEditMethodValues.h"
#include "protocol/ProtASCII.h"
#include "protocol/ProtBase.h"
#include "protocol/ProtEncode.h"
#include "protocol/ProtProcs.h"
#include "settings/Setup.h"
#include "shell/Alert.h"
#include "shell/Graphics.h"
#include "shell/MacEnv.h"
#include "shell/ScrapUtil.h"
#include "tree/Pulsed.h"
#include "tree/RunState.h"
#include "tree/TreeHooks.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

// The window's record, shared with the dialog library; every function here reaches it through the
// alias `D`.
DialogRecord Dialog_MethodDialog;

namespace {

using K = ProtocolEventKind;
DialogRecord& D = Dialog_MethodDialog;

// Passed to InitializeRecord_ModDialogUt with `kTop + kHeight` as the window's bottom edge.
constexpr int32_t kLeft = 20, kTop = 60, kWidth = 420, kHeight = 400;
// The editor's first method item, which is this window's item 10.
constexpr int32_t kEditorFirst = 337;
// Where FillMethodTextFields_ProtFill lays out the method panes' items inside the window.
constexpr int32_t kPaneOrigin[2] = {4, 140};
// Size of the buffer ReadMethod reads the stored text into: at most 255 characters, so a NUL
// always ends it.
constexpr int32_t kTextLength = 256;

// Window items `first` to `last` form the pane shown for events of `kind`.
struct PaneRange {
  int32_t first, last;
  K kind;
};
// Pane n+1 is entry n here, and the first item of each range owns its pane (see Panes). SWV covers
// items 10–49, OCP 50–52, CV 53–83, EIS 84–102 and ThalesEIS 103–118. The Empty entry's pane is
// the single "No Assigned Protocol Method" text.
constexpr PaneRange kPanes[] = {
    {kNoMethod_MethodDialog, kNoMethod_MethodDialog, K::Empty},
    {kSwvPane_MethodDialog, 49, K::SqrVoltamm},
    {kOcpPane_MethodDialog, 52, K::OCP},
    {kCvPane_MethodDialog, 83, K::CV},
    {kEisPane_MethodDialog, 102, K::EIS},
    {kThalesPane_MethodDialog, 118, K::ThalesEIS},
};

bool NoTask() { return false; }
void NoSwitchList(DialogRecord&, int32_t) {}
void NoSwitch(int32_t) {}
void NoSelection(StrRef) {}
void NoEditor() {}

// The defaults InstallHooks_MethodDialog falls back to for every null field.
Hooks_MethodDialog hooks{NoSwitchList, NoSwitch, NoTask, NoSelection, NoEditor};

DialogItemPtr items[kItems_MethodDialog + 1];
// Items bound by BindPanes point into this record's bytes. Assigning a whole event to it is
// therefore what changes every pane value at once.
ProtocolEventRecord shown{};
// Holds the first item of the pane in force; kNoMethod_MethodDialog while no method is shown.
int32_t activePane = kNoMethod_MethodDialog;
// The window-switch list's chosen entry, bound to the list in Initialize_MethodDialog and handed
// to the switch hook.
uint8_t switchEntry = 0;
char targetText[64] = {};
char seriesText[64] = {};
char methodName[64] = {};
// Receives Wrap_MethodDialog's output. Each break adds a CR and only ever drops blanks, so twice
// the text length plus a margin leaves room.
char wrapped[2 * kTextLength + 8] = {};
// The shown method's text as the store holds it, for the Edit menu's Copy.
std::string methodText;
// The derived values the panes show without storing them.
char cvDuration[32] = {};
char swvDuration[32] = {};
char eisLength[64] = {};
// Bound as Double items, so ChoosePane computes them from the SWV payload rather than reading them
// from it.
double swvFrequency = 0.0, swvIncrement = 0.0;

// Maps an editor item to this window's item by the same offset. For example, editor item 350
// becomes 350 − 337 + 10 = 23.
int32_t Window(int32_t editorItem) { return editorItem - kEditorFirst + kSwvPane_MethodDialog; }

void Put(int32_t item, ItemKind kind, const char* name, const char* text, int32_t x, int32_t bottom, int32_t w,
         int32_t h) {
  // The last four numbers are the item's left edge, bottom edge, width and height, as Fill passes
  // them.
  FillTextField_ModDialogUt(D, item, kind, StrRef::FromC(name), false, StrRef::FromC(text), x, bottom, w, h);
}

void Fill() {
  using IK = ItemKind;
  Put(kCopyToProtocol_MethodDialog, IK::Button, "CopyToProtocol", "Copy To Protocol", 296, 392, 108, 16);
  Put(kCopyToAnalysis_MethodDialog, IK::Button, "CopyToAnalysis", "Copy To Analysis", 184, 392, 108, 16);
  Put(kTargetID_MethodDialog, IK::FramedText, "TargetID", "", 245, 19, 64, 14);
  Put(kSeriesName_MethodDialog, IK::FramedText, "SeriesName", "", 84, 19, 160, 14);
  Put(5, IK::Text, "SeriesNameH", "Series Name", 4, 19, 80, 14);
  Put(kMethodName_MethodDialog, IK::FramedText, "MethodName", "", 84, 37, 160, 14);
  Put(7, IK::Text, "MethodNameH", "Method Name", 4, 37, 80, 14);
  Put(kMethodText_MethodDialog, IK::FramedText, "MethodText", "", 5, 126, 410, 70);
  Put(9, IK::Text, "MethodTextH", "Method Text:", 4, 55, 412, 14);
  // The method panes' items come from the protocol editor's filler, starting at item 10 and offset
  // by kPaneOrigin. Every Put after this adds only the window's own items.
  FillMethodTextFields_ProtFill(D, true, kSwvPane_MethodDialog, kPaneOrigin[0], kPaneOrigin[1]);
  Put(kNoMethod_MethodDialog, IK::Text, "NoMethod", "No Assigned Protocol Method", 10, 160, 240, 14);
  // Wide enough for the longest switch entry ("Switch to Analysis Window 1");
  // it ends where the buttons begin.
  Put(kWindowSwitch_MethodDialog, IK::List, "WindowSwitch", "", 4, 391, 175, 14);
  Put(121, IK::Text, "BackPane", "", 4, 364, 310, 235);
  // SetColors_DialogUt runs only after all items exist, so it reaches all of them; Broadcast
  // repeats it on message 2.
  SetColors_DialogUt(&D, nullptr);
}

void Lists() {
  CreateMethodLists_ProtFill(D, kSwvPane_MethodDialog);
  // The switch list's entries are left to the program's hook. The default hook creates none.
  hooks.createSwitchList(D, kWindowSwitch_MethodDialog);
}

void ShowText(int32_t item, char* storage, int32_t capacity) {
  // Binds the item to the static char buffer, which must outlive the dialog. The Width of one less
  // than the buffer size keeps a last byte for the terminator.
  FillProcField_ModDialogUt(D, item, storage, nullptr, nullptr);
  D.Items[item]->ValueType = ItemValueType::String;
  D.Items[item]->Width = static_cast<int16_t>(capacity - 1);
}

// Every pane item shows the shown event's field the editor's item edits.
void BindPanes() {
  for (const PaneRange& p : kPanes) {
    if (p.kind == K::Empty) continue;
    // Only fields the editor edits as plain values are shown. A field is skipped when its editor
    // item lies before the method items, when it maps outside this pane's range, or when its
    // window item does not exist.
    for (const FieldRef_ProtEdit& f : KindFields_ProtEdit(static_cast<int32_t>(p.kind), false, 0)) {
      const int32_t item = Window(f.item);
      if (f.item < kEditorFirst || item < p.first || item > p.last) continue;
      if (D.Items[item]->Kind == ItemKind::NotKnown || f.form != FieldForm_ProtEdit::Plain) continue;
      // The item's value lives at the field's offset inside `shown`, so it reads straight from the
      // shown event's payload.
      FillProcField_ModDialogUt(D, item, reinterpret_cast<uint8_t*>(&shown) + f.offset, nullptr, nullptr);
      D.Items[item]->ValueType = f.type;
    }
  }
  // Binds an editor item's window counterpart to a value computed here. Items the window lacks are
  // skipped, as in the loop above.
  const auto derived = [](int32_t editorItem, void* value, ItemValueType type) {
    const int32_t item = Window(editorItem);
    if (D.Items[item]->Kind == ItemKind::NotKnown) return;
    FillProcField_ModDialogUt(D, item, value, nullptr, nullptr);
    D.Items[item]->ValueType = type;
  };
  // The editor's square-wave frequency, potential step and total time, the
  // cyclic run's total time and the impedance run's frequencies and time.
  derived(350, &swvFrequency, ItemValueType::Double);
  // Window items 24, 38, 70 and 95 lie inside the SWV, CV and EIS ranges of kPanes.
  derived(351, &swvIncrement, ItemValueType::Double);
  derived(365, swvDuration, ItemValueType::String);
  derived(397, cvDuration, ItemValueType::String);
  derived(422, eisLength, ItemValueType::String);
}

void Panes() {
  for (std::size_t p = 0; p < std::size(kPanes); ++p) {
    // Pane numbers start at 1 and follow kPanes' order.
    SetPaneRange_ModDialogUt(D, static_cast<int32_t>(p) + 1, kPanes[p].first, kPanes[p].last);
    SetPaneOwner_ModDialogUt(D, static_cast<int32_t>(p) + 1, kPanes[p].first);
  }
}

void CopyToAnalysis() { CopyToAnalysis_MethodDialog(shown); }

void CopyToProtocol() { CopyToProtocol_MethodDialog(shown); }

void CopyMethod() {
  // When OptionCopyDialog_CopyToClipboard takes the copy itself and returns TRUE, the method text
  // is not copied.
  if (OptionCopyDialog_CopyToClipboard()) return;
  CopyMethodText_MethodDialog(shown, methodText);
}

// While the window is active, the Edit menu's Copy runs CopyMethod and Paste is left off.
void Activate() { SetCopyPasteProcs_CopyToClipboard(true, CopyMethod, false, nullptr); }

// The file line of a default event of `kind` at `level`; FALSE when it
// cannot be made.
bool BlockLine(K kind, const char* owner, int32_t level, std::string& line) {
  // A zeroed event of the given kind and level is first passed through EventToString_ProtASCII.
  // Only after that are the REPEAT fields set.
  ProtocolEventRecord event{};
  event.kind = static_cast<uint8_t>(kind);
  event.level = static_cast<int16_t>(level);
  EventToString_ProtASCII(event);
  if (kind == K::Repeat) {
    RepeatPayload& r = As_ProtPayload<RepeatPayload>(event);
    // A REPEAT that runs once, owned by the method's name. This lets a pasted CV or EIS event land
    // inside the block it belongs to.
    r.RepCount = 1;
    r.RepCounter = 1;
    Assign_Strings(StrVar(r.RepOwner, sizeof r.RepOwner - 1), StrRef::FromC(owner));
  }
  return DecodeEvent_ProtASCII(&event, 0, level, line, true);
}

// `switchEntry` holds the index the list last chose.
void SwitchTo() { hooks.switchTo(switchEntry); }

bool HideWindow(int32_t) {
  // Closing the window only hides it, so its record and bindings stay ready for the next show.
  Hide_ModDialog(&D);
  return true;
}

// The wrapped text runs from the item's top down, in the dialog's size or
// smaller, to the size at which its widest line fits the item: a line of 81
// characters of a method's text is wider than the item in the dialog's own
// size, and its end would be cut off.
void FitText() {
  DialogItem& it = *D.Items[kMethodText_MethodDialog];
  int32_t size = Settings_Setup.DialogFontSize;
  Port* port = D.Window != nullptr ? PortOf_Graphics(D.Window) : nullptr;
  if (port != nullptr) {
    constexpr int32_t kSmallest = 6;
    // The usable width is the item's width less twice its left text margin, counting at least 3
    // pixels on each side.
    const int32_t room = it.Rect.right - it.Rect.left - 2 * std::max<int32_t>(it.TextLeft, 3);
    TextFont_Painter(*port, int16_t(it.Font));
    TextFace_Painter(*port, it.Style);
    // The size drops one step at a time from the dialog's size and stops at the first size whose
    // widest line fits. When none fits, it ends at 6. Without a port the dialog's size is kept
    // unmeasured.
    for (; size > kSmallest; --size) {
      // The size is scaled by the platform's font factor and rounded, never below 1.
      TextSize_Painter(*port, std::max(1, Round_ModDialogTools(size * FontFactor_MacEnv)));
      int32_t widest = 0;
      // Each CR-separated line of `wrapped` is measured separately; the last line may have no CR.
      for (std::string_view rest(wrapped); !rest.empty();) {
        const std::size_t end = std::min(rest.find('\r'), rest.size());
        widest = std::max(widest, TextWidth_Painter(*port, rest.substr(0, end)));
        rest.remove_prefix(std::min(end + 1, rest.size()));
      }
      if (widest <= room) break;
    }
  }
  it.Size = int16_t(size);
  it.LineSpacing = int16_t(DefaultLineSpacing_ModDialogUt(size));
  // Line spacing and baseline follow the chosen size, so smaller text also gets tighter lines.
  it.TextBase = int16_t(size + 2);
}

bool Broadcast(int32_t message) {
  // Messages 1 to 3 redraw the window. Message 2 first resets the colours, and message 3 first
  // refits the text.
  if (message == 2) SetColors_DialogUt(&D, nullptr);
  if (message == 3) FitText();
  if (message >= 1 && message <= 3) Update_ModDialog(&D);
  return true;
}

void Refuse(bool report, const char* text) {
  if (report) OK_Alert(StrRef::FromC(text));
}

// The pane of the shown kind with its derived values.
void ChoosePane() {
  // Starts at "no method", so an event kind without a pane (or kind 0) shows the no-method text.
  activePane = kNoMethod_MethodDialog;
  for (const PaneRange& p : kPanes) {
    if (p.kind != K::Empty && shown.kind == static_cast<uint8_t>(p.kind)) activePane = p.first;
  }
  if (shown.kind == static_cast<uint8_t>(K::CV)) {
    const CvPayload& cv = As_ProtPayload<CvPayload>(shown);
    // The CV pane's total time is derived from the payload by the editor's own formula and shown
    // as text.
    Assign_Strings(StrVar(cvDuration, sizeof cvDuration - 1), StrRef(TimeText_ProtEdit(CyclicDuration_ProtEdit(cv))));
    // "Start/End Potential" gives way to the holding.
    const bool einit = cv.CvUseEinit != 0;
    // Window items 53 and 72 (editor items 380 and 399) are greyed out while CvUseEinit is set.
    D.Items[Window(380)]->Enabled = !einit;
    D.Items[Window(399)]->Enabled = !einit;
  }
  if (shown.kind == static_cast<uint8_t>(K::SqrVoltamm)) {
    const SqrVoltammPayload& swv = As_ProtPayload<SqrVoltammPayload>(shown);
    swvFrequency = GetWaveFrequence_SqVoltammetry(&swv);
    swvIncrement = GetPotIncrement_SqVoltammetry(&swv);
    Assign_Strings(StrVar(swvDuration, sizeof swvDuration - 1),
                   StrRef(TimeText_ProtEdit(GetTotLength_SqVoltammetry(&swv))));
  }
  if (shown.kind == static_cast<uint8_t>(K::EIS)) {
    // The duration text is computed from the payload with `false, 0.0` as its further arguments.
    const std::string length = TotLength_EISMethod(&As_ProtPayload<EisPayload>(shown), false, 0.0);
    Assign_Strings(StrVar(eisLength, sizeof eisLength - 1), StrRef(length));
  }
  // Both copy buttons are usable only while a method pane is in force.
  const bool method = activePane != kNoMethod_MethodDialog;
  D.Items[kCopyToProtocol_MethodDialog]->Enabled = method;
  D.Items[kCopyToAnalysis_MethodDialog]->Enabled = method;
}

// Reads and parses the method of `series`; FALSE (after telling, with
// `report`) when there is none to show.
bool ReadMethod(const PulsedSeries& series, bool report) {
  // An empty method name means the series was recorded without a method. Index 0 is what
  // AddMethod_MethodProcs returns when nothing was stored.
  if (series.methodName[0] == '\0') {
    Refuse(report, "Show Method: Series was not acquired by a method.");
    return false;
  }
  if (series.methodIndex == 0) {
    Refuse(report, "Show Method: No method information stored with this series.");
    return false;
  }
  char text[kTextLength] = {};
  char error[256] = {};
  int32_t length = 0;
  // Reads at most 255 bytes into the zeroed 256-byte buffer, so the text stays NUL-terminated even
  // when a block fills it.
  if (!GetMethod_MethodProcs(static_cast<const MethodStore*>(State_StimBase.handle.methodStore), series.methodIndex,
                             text, sizeof text - 1, length, StrVar(error, sizeof error - 1))) {
    Refuse(report, error);
    return false;
  }
  ProtocolEventRecord event{};
  OpenBlocks_ProtEncode blocks;
  // The stored text line is parsed back into a full event against the current protocol tree.
  if (!EncodeEvent_ProtEncode(ProtocolTree_ProtBase, Protocol_ProtBase, &event, 0, 0, 0, false, blocks,
                              StrRef::FromC(text))) {
    Refuse(report, "Show Method: error while converting method description.");
    return false;
  }
  // `shown`, the copy text and the wrapped text change only after a successful parse. A failure
  // keeps them as DoShow cleared them.
  shown = event;
  methodText = text;
  Assign_Strings(StrVar(wrapped, sizeof wrapped - 1), StrRef(Wrap_MethodDialog(text)));
  return true;
}

void DoShow(bool toFront, bool report) {
  // Everything shown is cleared first, so any refusal below leaves an empty window rather than the
  // previous series' method.
  shown.kind = 0;
  methodText.clear();
  wrapped[0] = targetText[0] = seriesText[0] = methodName[0] = '\0';
  activePane = kNoMethod_MethodDialog;
  if (hooks.taskRunning() || State_StimBase.acquiring || State_StimBase.protocolRunning) {
    if (report) {
      WriteAlertLine_TreeHooks(StrRef::FromC("Cannot show method while performing another task such as acquiring! "));
    }
    return;
  }
  const TreeHandle& h = State_StimBase.handle;
  // When `report` is off, the refusals below do not return. The window then goes on to show its
  // cleared state.
  if (!h.dataFile.open) {
    if (report) return Refuse(true, "Cannot show method: No data file is open.");
  } else if (h.series == nullptr || h.group == nullptr || h.targetLevel < 2) {
    if (report) return Refuse(true, "Cannot show method: No valid series is selected.");
  } else {
    const PulsedSeries& series = *static_cast<const PulsedSeries*>(h.series);
    AppendTargetID_DialogUt(StrVar(targetText, sizeof targetText - 1), GetEntry_Tree(h.group),
                            GetEntry_Tree(h.series), -1, -1);
    // Series labels are read up to 32 characters and need not be NUL-terminated.
    Assign_Strings(StrVar(seriesText, sizeof seriesText - 1), StrRef(series.label, strnlen(series.label, 32)));
    Assign_Strings(StrVar(methodName, sizeof methodName - 1),
                   StrRef(series.methodName, strnlen(series.methodName, sizeof series.methodName)));
    // On a quiet call a failed read still falls through, showing the target and names with the
    // no-method pane.
    if (!ReadMethod(series, report) && report) return;
  }
  ChoosePane();
  // The text size is refitted to the new wrapped text before the active pane is set and the window
  // redrawn.
  FitText();
  SetActivePane_ModDialog(&D, activePane);
  if (toFront) {
    Show_ModDialog(&D);
    BringToFront_ModDialog(&D);
  }
  Update_ModDialog(&D);
}

}  // namespace

void InstallHooks_MethodDialog(const Hooks_MethodDialog& h) {
  // Each null field falls back to its no-op default rather than staying null.
  hooks.createSwitchList = h.createSwitchList != nullptr ? h.createSwitchList : NoSwitchList;
  hooks.switchTo = h.switchTo != nullptr ? h.switchTo : NoSwitch;
  hooks.taskRunning = h.taskRunning != nullptr ? h.taskRunning : NoTask;
  hooks.selectAnalysis = h.selectAnalysis != nullptr ? h.selectAnalysis : NoSelection;
  hooks.showProtocol = h.showProtocol != nullptr ? h.showProtocol : NoEditor;
}

bool CopyToAnalysis_MethodDialog(const ProtocolEventRecord& event) {
  // Refused while any task, acquisition or protocol runs. The refusal goes to the notebook, not an
  // alert.
  if (hooks.taskRunning() || State_StimBase.acquiring || State_StimBase.protocolRunning) {
    WriteAlertLine_TreeHooks(StrRef::FromC("Cannot copy analysis while performing another task such as acquiring! "));
    return false;
  }
  bool built = false;
  const char* name = "";
  switch (static_cast<K>(event.kind)) {
    case K::SqrVoltamm:
      built = CreateAnalysis_SqVoltammetry(As_ProtPayload<SqrVoltammPayload>(event));
      name = "SWV";
      break;
    case K::OCP:
      built = CreateAnalysis_OCPMethod();
      name = "OCP";
      break;
    case K::CV:
      built = CreateAnalysis_CVMethod(As_ProtPayload<CvPayload>(event));
      name = "CV";
      break;
    case K::EIS:
      built = CreateAnalysis_EISMethod(As_ProtPayload<EisPayload>(event));
      name = "EIS";
      break;
    // ThalesEIS and every other kind build nothing, so FALSE is returned and no analysis is
    // selected.
    default: break;
  }
  // The selection name is the analysis method's name the builder uses for its kind.
  if (built) hooks.selectAnalysis(StrRef::FromC(name));
  return built;
}

bool CopyToProtocol_MethodDialog(const ProtocolEventRecord& event) {
  if (hooks.taskRunning() || State_StimBase.acquiring || State_StimBase.protocolRunning) {
    WriteAlertLine_TreeHooks(StrRef::FromC("Cannot copy method while performing another task such as acquiring! "));
    return false;
  }
  if (Protocol_ProtBase == nullptr) {
    OK_Alert(StrRef::FromC("Copy to Protocol: protocol is nil."));
    return false;
  }
  int32_t index = 0;
  bool wasEmpty = false;
  // Inserts a default event of the same kind; it may also create the REPEAT that owns it.
  if (!InsertItem_ProtProcs(event.kind, true, index, wasEmpty)) return false;
  // The insertion leaves the new event current, inside its REPEAT when it
  // has one.
  if (CurrentEvent_ProtBase < 0 || CurrentEvent_ProtBase >= Entries_Tree(Protocol_ProtBase)) return false;
  ProtocolEventRecord& made = *AsEvent_ProtTree(Get_Tree(Protocol_ProtBase, CurrentEvent_ProtBase + 1));
  // A kind mismatch means the current event is not the one just inserted, so no payload is copied
  // into it.
  if (made.kind != event.kind) return false;
  // The whole payload is copied over the inserted defaults, and the protocol root is marked
  // modified so the change is saved.
  std::memcpy(made.payload, event.payload, sizeof made.payload);
  if (ProtocolRoot_ProtBase != nullptr) AsRoot_ProtTree(ProtocolRoot_ProtBase)->modified = 1;
  hooks.showProtocol();
  return true;
}

bool CopyMethodText_MethodDialog(const ProtocolEventRecord& event, const std::string& text) {
  if (text.empty()) return false;
  // Only CV and EIS are wrapped in their REPEAT block: REPEAT at level 0, the method text, then
  // END REPEAT at level 1.
  const char* owner = event.kind == static_cast<uint8_t>(K::CV)    ? "CV"
                      : event.kind == static_cast<uint8_t>(K::EIS) ? "EIS"
                                                                    : nullptr;
  std::vector<std::string> lines;
  std::string line;
  if (owner != nullptr) {
    if (!BlockLine(K::Repeat, owner, 0, line)) return false;
    lines.push_back(line);
  }
  lines.push_back(text);
  if (owner != nullptr) {
    if (!BlockLine(K::EndRepeat, owner, 1, line)) return false;
    lines.push_back(line);
  }
  TextBuffer paste = Create_Buffer(StrRef::FromC("Edit.Paste"), BufferOrganization::Text);
  if (paste == nullptr) {
    WriteAlertLine_TreeHooks(StrRef::FromC("Could not create paste buffer."));
    return false;
  }
  // Each line is appended to the "Edit.Paste" buffer in order, and only then is the buffer put on
  // the clipboard.
  for (const std::string& l : lines) Append_BufferText(paste, StrRef(l));
  PutPasteBuffer_ScrapUtil();
  return true;
}

void InitModule_MethodDialog() {
  // Resets the window's record and the shown state. The Initialize_MethodDialog that follows
  // builds the window anew.
  ClearRecord_ModDialogUt(D);
  shown = ProtocolEventRecord{};
  methodText.clear();
  activePane = kNoMethod_MethodDialog;
}

bool Initialize_MethodDialog() {
  // The window is built once; later calls reuse it.
  if (D.Open) return true;
  if (!InitializeRecord_ModDialogUt(D, items, true, false, "Acquisition Method", "AcquisitionMethods",
                                    Settings_Setup.DialogFont, Settings_Setup.DialogFontSize, kItems_MethodDialog,
                                    kLeft, kTop + kHeight, kWidth, kHeight, 0) ||
      !Initialize_ModDialog(D, 0, Fill, Lists, false, true, false, false, false, "AcquisitionMethods")) {
    OK_Alert(StrRef::FromC("Method Dialog failed to initalize."));
    return false;
  }
  // The drag fields come first, then the text bindings, pane bindings, pane ranges and button
  // procedures. ChoosePane runs last so the initial empty state picks the no-method pane.
  FillMethodDragFields_ProtFill(D, true, kSwvPane_MethodDialog);
  ShowText(kTargetID_MethodDialog, targetText, sizeof targetText);
  ShowText(kSeriesName_MethodDialog, seriesText, sizeof seriesText);
  ShowText(kMethodName_MethodDialog, methodName, sizeof methodName);
  ShowText(kMethodText_MethodDialog, wrapped, sizeof wrapped);
  BindPanes();
  Panes();
  FillProcField_ModDialogUt(D, kCopyToProtocol_MethodDialog, nullptr, CopyToProtocol, nullptr);
  FillProcField_ModDialogUt(D, kCopyToAnalysis_MethodDialog, nullptr, CopyToAnalysis, nullptr);
  // The list writes its choice into `switchEntry` before SwitchTo runs.
  FillProcField_ModDialogUt(D, kWindowSwitch_MethodDialog, &switchEntry, SwitchTo, nullptr);
  SetProcs_ModDialog(D, nullptr, nullptr, Activate, nullptr, nullptr, nullptr, nullptr, nullptr, HideWindow, Broadcast,
                     nullptr);
  ChoosePane();
  SetActivePane_ModDialog(&D, activePane);
  return true;
}

void Shutdown_MethodDialog() {
  if (D.Open) Shutdown_ModDialog(D);
}

void Show_MethodDialog() {
  if (Initialize_MethodDialog()) DoShow(true, true);
}

void ToFront_MethodDialog() {
  if (Initialize_MethodDialog()) DoShow(true, false);
}

void Update_MethodDialog() {
  // A hidden or never-built window is not refreshed; the next Show or ToFront reads the target
  // again.
  if (D.Open && D.Visible) DoShow(false, false);
}

const ProtocolEventRecord& Shown_MethodDialog() { return shown; }
int32_t ActivePane_MethodDialog() { return activePane; }

std::string Wrap_MethodDialog(const std::string& text) {
  constexpr std::size_t kLine = 81;
  std::string out;
  // Because lineStart points at the CR, every line after the first counts its CR among its 81
  // characters.
  std::size_t lineStart = 0;  // where the present line begins (its CR after the first)
  bool skipBlanks = false;
  for (const char c : text) {
    // A NUL ends the text even when the string holds more characters.
    if (c == '\0') break;
    // After a break that left nothing to carry over, the input's next blanks are dropped until the
    // first non-blank.
    if (skipBlanks && c == ' ') continue;
    skipBlanks = false;
    out += c;
    while (out.size() - lineStart >= kLine) {
      std::size_t at = out.size();
      // The search runs back from the line's 81st character to its 2nd, and the break falls just
      // after the last comma found. For example, an 81-character first line with a comma at
      // position 40 keeps 41 characters. The other 40 move, without their leading blanks, behind a
      // CR.
      for (std::size_t k = lineStart + kLine - 1; k >= lineStart + 1; --k) {
        if (out[k] == ',') {
          at = k + 1;
          break;
        }
      }
      // With no comma, the break falls after the 81st character. A line of exactly 81 with no
      // comma keeps all its characters and gets a CR after them.
      if (at == out.size() && out.size() - lineStart > kLine) at = lineStart + kLine;
      std::string rest = out.substr(at);
      out.resize(at);
      const std::size_t blanks = rest.find_first_not_of(' ');
      rest.erase(0, blanks == std::string::npos ? rest.size() : blanks);
      skipBlanks = rest.empty();
      lineStart = out.size();
      out += '\r';
      out += rest;
    }
  }
  return out;
}
