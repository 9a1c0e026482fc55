/*
 * Builds the program's alert, choice and text-entry dialogs from templates that are registered on
 * first use, runs each one modally, and returns the answer as an item number, a flag or a number.
 * Each public procedure prepares its texts and hands them to one of three engines: RunAlert for
 * plain alerts, RunTextDialog for one or two fields, and RunLongTextDialog for the large field.
 * Each engine shows the arrow cursor for as long as it runs, loops on ModalDialog_TemplateDialog
 * until an item that ends the dialog is hit, and then disposes of the dialog. Alerts and choices
 * pass the message and the chosen button's title to the installed answer procedure. The text
 * dialogs record a Cancel in Cancelled_Alert, and the edit procedures show the dialog again until
 * every text fits its variable.
 */
#include "shell/Alert.h"

#include <cmath>
#include <string>
#include <vector>

#include "base/Decode.h"
#include "base/Encode.h"
#include "base/IOFiles.h"
#include "base/Strings.h"
#include "base/SysCalls.h"
#include "shell/ModSound.h"
#include "shell/Mouse.h"
#include "shell/DialogUtils.h"
#include "shell/TemplateDialog.h"

// Cleared at the start of every text dialog and set only when its Cancel (item 2) ends it; alerts
// and choices leave it alone.
bool Cancelled_Alert = false;
char LF_Alert[4] = {'\r', '\0', '\0', '\0'};
char TAB_Alert[4] = {' ', ' ', ' ', '\0'};

namespace {

// Each alert name lists its buttons from left to right, and they become items 1, 2, 3 in that
// order; for example, in kNoYesAlert item 1 is No and item 2 is Yes.
enum : int32_t {
  kOkAlert = 131,
  kNoYesAlert = 132,
  kYesNoAlert = 133,
  kYesCancelNoAlert = 134,
  kNoCancelYesAlert = 135,
  kCancelNoYesAlert = 136,
  kChoiceDialog = 137,
  kOneTextDialog = 150,
  kTwoTextDialog = 153,
  kBigAlert = 160,
  kLongTextDialog = 2000,
};

// The default answer procedure, so `answered` can always be called; InstallAnsweredProc_Alert maps
// null back to it.
void NobodyListens(StrRef, StrRef) {}
AnsweredProc_Alert answered = NobodyListens;

void TellAnswered(const std::string& message, const std::string& button) {
  answered(StrRef(std::string_view(message)), StrRef(std::string_view(button)));
}

// Prompts are cut to 127 characters and edited texts to 256 (1023 in the big dialog), or less when
// the variable holds less; number texts are kept to 39 characters, so a buffer of 40 leaves room
// for the terminator.
constexpr int32_t kPromptLimit = 127;
constexpr int32_t kEditLimit = 256;
constexpr int32_t kBigEditLimit = 1023;
constexpr int32_t kNumberLimit = 39;

// ---- templates

TemplateItem Button(int32_t left, int32_t top, int32_t width, const char* title) {
  TemplateItem b;
  b.kind = DialogItemKind::Button;
  b.box = {left, top, left + width, top + 20};
  b.text = title;
  return b;
}
TemplateItem Static(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  TemplateItem s;
  s.kind = DialogItemKind::StaticText;
  s.box = {left, top, right, bottom};
  return s;
}
TemplateItem Field(int32_t left, int32_t top, int32_t right, int32_t bottom, bool multiLine = false) {
  TemplateItem f;
  f.kind = DialogItemKind::EditText;
  f.box = {left, top, right, bottom};
  f.multiLine = multiLine;
  return f;
}

void AddAlert(int32_t id, std::vector<const char*> buttons) {
  DialogTemplate t;
  t.id = id;
  t.width = 440;
  t.height = 130;
  // Buttons are 80 wide on a 90 step and aligned so that the last one ends at x = 420; for three
  // buttons this gives 440 - 20 - 270 + 10 = 160, so they sit at 160, 250 and 340.
  int32_t left = t.width - 20 - int32_t(buttons.size()) * 90 + 10;
  for (const char* title : buttons) {
    t.items.push_back(Button(left, 94, 80, title));
    left += 90;
  }
  // The message text is added after the buttons, so it is always the last item and RunAlert finds
  // it as the item count.
  t.items.push_back(Static(20, 16, 420, 80));
  RegisterTemplate_TemplateDialog(t);
}

void EnsureTemplates() {
  // Registration happens once per process, and the flag is set before registering; the text
  // dialogs' filter comes from DialogUtils, so that module is initialized here if it has not been
  // yet.
  static bool done = false;
  if (done) return;
  done = true;
  if (FilterUPP_DialogUtils == nullptr) InitModule_DialogUtils();
  AddAlert(kOkAlert, {"OK"});
  AddAlert(kNoYesAlert, {"No", "Yes"});
  AddAlert(kYesNoAlert, {"Yes", "No"});
  AddAlert(kYesCancelNoAlert, {"Yes", "Cancel", "No"});
  AddAlert(kNoCancelYesAlert, {"No", "Cancel", "Yes"});
  AddAlert(kCancelNoYesAlert, {"Cancel", "No", "Yes"});
  AddAlert(kBigAlert, {"OK"});

  DialogTemplate choice;
  choice.id = kChoiceDialog;
  choice.width = 440;
  choice.height = 130;
  // A zero-size user item comes first, so the three buttons are items 2 to 4 and the message is
  // item 5; Choice_Alert turns item k back into button k - 1.
  TemplateItem icon;
  icon.kind = DialogItemKind::UserItem;
  icon.box = {0, 0, 0, 0};
  choice.items = {icon, Button(120, 94, 90, ""), Button(225, 94, 90, ""), Button(330, 94, 90, ""),
                  Static(20, 16, 420, 80)};
  RegisterTemplate_TemplateDialog(choice);

  DialogTemplate one;
  one.id = kOneTextDialog;
  one.width = 440;
  one.height = 118;
  // One-text layout: OK 1, Cancel 2, prompt 3, field 4. The two-text layout adds a zero-size
  // static 5, a prompt 6 and a field 7, which gives the {3, 6} and {4, 7} pairs used in
  // RunTextDialog.
  one.items = {Button(340, 84, 80, "OK"), Button(245, 84, 80, "Cancel"), Static(20, 12, 420, 44),
               Field(23, 52, 417, 68)};
  RegisterTemplate_TemplateDialog(one);

  DialogTemplate two;
  two.id = kTwoTextDialog;
  two.width = 440;
  two.height = 180;
  two.items = {Button(340, 146, 80, "OK"), Button(245, 146, 80, "Cancel"), Static(20, 12, 420, 44),
               Field(23, 52, 417, 68), Static(0, 0, 0, 0), Static(20, 78, 420, 104), Field(23, 112, 417, 128)};
  RegisterTemplate_TemplateDialog(two);

  DialogTemplate big;
  big.id = kLongTextDialog;
  big.width = 520;
  big.height = 340;
  // Long-text layout: OK 1, Cancel 2, Revert 3, an empty static 4, the prompt 5 and the multi-line
  // field 6.
  big.items = {Button(420, 306, 80, "OK"), Button(325, 306, 80, "Cancel"), Button(20, 306, 80, "Revert"),
               Static(0, 0, 0, 0), Static(20, 12, 500, 44), Field(23, 52, 497, 290, true)};
  RegisterTemplate_TemplateDialog(big);
}

// ---- running

struct CursorKeeper {
  // Saves the cursor shape and shows the arrow on construction, and restores the shape when the
  // scope ends, including on early returns.
  uint8_t shape = SaveCursorShowArrow_Alert();
  ~CursorKeeper() { RestoreCursor_Alert(shape); }
};

// Truncates by bytes, so a text longer than `limit` keeps only its first `limit` bytes.
std::string Cut(StrRef text, int32_t limit) {
  std::string s(text.view());
  if (int32_t(s.size()) > limit) s.resize(std::size_t(limit));
  return s;
}

// Runs an alert whose last item takes the message; the item hit.
int32_t RunAlert(int32_t id, const std::string& message) {
  EnsureTemplates();
  CursorKeeper keeper;
  TemplateDialogPtr d = GetNewDialog_TemplateDialog(id);
  // When the template cannot be made the result is 1, the same as the first button, and no answer
  // is reported.
  if (d == nullptr) return 1;
  const int32_t messageItem = CountItems_TemplateDialog(d);
  Item_TemplateDialog(d, messageItem)->text = message;
  SetDefaultItem_TemplateDialog(d, 1);
  // Item 1 is always the default; the cancel item is No in the two-button alerts and Cancel in the
  // three-button ones, whatever its position.
  if (id == kNoYesAlert) SetCancelItem_TemplateDialog(d, 1);
  if (id == kYesNoAlert || id == kYesCancelNoAlert || id == kNoCancelYesAlert) SetCancelItem_TemplateDialog(d, 2);
  if (id == kCancelNoYesAlert) SetCancelItem_TemplateDialog(d, 1);
  FitText_TemplateDialog(d, messageItem);
  int32_t item = 0;
  // Hits on nothing or on the message text are ignored; only a button ends the alert.
  do {
    item = ModalDialog_TemplateDialog(d, nullptr);
  } while (item <= 0 || item >= messageItem);
  // The title is read before the dialog is disposed of, because the item belongs to the dialog.
  const std::string button = Item_TemplateDialog(d, item)->text;
  DisposeDialog_TemplateDialog(d);
  TellAnswered(message, button);
  return item;
}

struct TextSlot {
  std::string prompt;
  std::string text;
};

// The one- and two-text engine; true for OK. With editing, the texts are read
// back from the fields.
bool RunTextDialog(int32_t id, std::vector<TextSlot>& slots, bool editing) {
  EnsureTemplates();
  Cancelled_Alert = false;
  CursorKeeper keeper;
  // The scrap hand-off brackets the dialog and runs even when the template cannot be made.
  ToTextEditScrap_DialogUtils();
  bool ok = false;
  if (TemplateDialogPtr d = GetNewDialog_TemplateDialog(id)) {
    const int32_t fields[2] = {4, 7};
    const int32_t prompts[2] = {3, 6};
    // Only the first two slots are used, because the layouts have at most two fields.
    for (std::size_t k = 0; k < slots.size() && k < 2; ++k) {
      Item_TemplateDialog(d, prompts[k])->text = slots[k].prompt;
      Item_TemplateDialog(d, fields[k])->text = slots[k].text;
    }
    SetItemProc_DialogUtils(d, 1, OutlineButtonUPP_DialogUtils);
    // When editing, the whole first text is selected, so typing replaces it.
    if (editing) SelectText_TemplateDialog(d, 4, 0, int32_t(slots[0].text.size()));
    // Typing and clicks on other items keep the dialog open; only OK or Cancel leaves it.
    for (;;) {
      const int32_t item = ModalDialog_TemplateDialog(d, FilterUPP_DialogUtils);
      if (item == 2) {
        Cancelled_Alert = true;
        break;
      }
      if (item == 1) {
        ok = true;
        // Without editing, the slots keep the texts they were given.
        if (editing)
          for (std::size_t k = 0; k < slots.size() && k < 2; ++k)
            slots[k].text = Item_TemplateDialog(d, fields[k])->text;
        break;
      }
    }
    DisposeDialog_TemplateDialog(d);
  }
  FromTextEditScrap_DialogUtils();
  return ok;
}

bool RunLongTextDialog(const std::string& prompt, const std::string& passed, std::string& working,
                       bool returnConfirms, bool editing) {
  EnsureTemplates();
  Cancelled_Alert = false;
  CursorKeeper keeper;
  ToTextEditScrap_DialogUtils();
  bool ok = false;
  if (TemplateDialogPtr d = GetNewDialog_TemplateDialog(kLongTextDialog)) {
    // With returnConfirms, OK is outlined and the usual filter is used; otherwise OK is not
    // outlined and FilterNoCRUPP_DialogUtils is used instead.
    if (returnConfirms) SetItemProc_DialogUtils(d, 1, OutlineButtonUPP_DialogUtils);
    Item_TemplateDialog(d, 5)->text = prompt;
    Item_TemplateDialog(d, 6)->text = working;
    if (editing) SelectText_TemplateDialog(d, 6, 0, int32_t(working.size()));
    const DialogFilter_TemplateDialog filter = returnConfirms ? FilterUPP_DialogUtils : FilterNoCRUPP_DialogUtils;
    for (;;) {
      const int32_t item = ModalDialog_TemplateDialog(d, filter);
      // Revert puts `passed` back into the field only when editing; when only showing, OK ends the
      // dialog with false.
      if (item == 3 && editing) {
        Item_TemplateDialog(d, 6)->text = passed;
        SelectText_TemplateDialog(d, 6, 0, int32_t(passed.size()));
        Redraw_TemplateDialog(d);
      } else if (item == 2) {
        Cancelled_Alert = true;
        break;
      } else if (item == 1) {
        if (editing) {
          working = Item_TemplateDialog(d, 6)->text;
          ok = true;
        }
        break;
      }
    }
    DisposeDialog_TemplateDialog(d);
  }
  FromTextEditScrap_DialogUtils();
  return ok;
}

void Store(StrVar var, const std::string& text) {
  // A variable whose high bound is negative is not written.
  if (var.high < 0) return;
  Assign_Strings(var, StrRef(std::string_view(text)));
}

// The shared re-prompting loop of the edit procedures.
bool EditTexts(const StrRef* prompts, const StrVar* vars, std::size_t count, int32_t maxLimit, bool big,
               bool returnConfirms) {
  // `given` keeps the original prompts, so a second overlong entry shows "Truncated: " only once.
  std::vector<TextSlot> slots(count);
  std::vector<std::string> given(count);
  std::vector<int32_t> limit(count);
  for (std::size_t k = 0; k < count; ++k) {
    given[k] = Cut(prompts[k], kPromptLimit);
    slots[k].prompt = given[k];
    slots[k].text = std::string(StrRef(vars[k]).view());
    // The limit is the smaller of the variable's high bound and maxLimit, and never below 0; a
    // variable with high 80 gets 80, and one with high 1000 in the small dialog gets 256.
    limit[k] = std::min(vars[k].high, maxLimit);
    if (limit[k] < 0) limit[k] = 0;
  }
  for (;;) {
    // Texts are cut before every showing, so the starting value fits and a text that was too long
    // returns cut.
    for (std::size_t k = 0; k < count; ++k)
      if (int32_t(slots[k].text.size()) > limit[k]) slots[k].text.resize(std::size_t(limit[k]));
    bool ok = false;
    if (big) {
      const std::string passed = slots[0].text;
      ok = RunLongTextDialog(slots[0].prompt, passed, slots[0].text, returnConfirms, true);
    } else {
      ok = RunTextDialog(count == 1 ? kOneTextDialog : kTwoTextDialog, slots, true);
    }
    // Cancel returns false and leaves every variable as it was.
    if (!ok) return false;
    bool fits = true;
    for (std::size_t k = 0; k < count; ++k) {
      // If any text is longer than its limit, nothing is stored and the dialog is shown again; for
      // example, 300 typed characters with a limit of 256 come back cut to 256 under "Truncated: "
      // plus the prompt.
      if (int32_t(slots[k].text.size()) > limit[k]) {
        fits = false;
        slots[k].prompt = "Truncated: " + given[k];
      }
    }
    if (fits) {
      for (std::size_t k = 0; k < count; ++k) Store(vars[k], slots[k].text);
      return true;
    }
  }
}

// Runs the number dialog; false after Cancel.
bool AskNumberText(StrRef prompt, std::string& text) {
  std::vector<TextSlot> slots(1);
  slots[0].prompt = Cut(prompt, kPromptLimit);
  slots[0].text = text;
  if (!RunTextDialog(kOneTextDialog, slots, true)) return false;
  // Only the first 39 characters are kept for parsing.
  text = slots[0].text.substr(0, kNumberLimit);
  return true;
}

bool WholeEngineering(const std::string& text, double& x) {
  char buffer[kNumberLimit + 1] = {};
  Assign_Strings(buffer, StrRef(std::string_view(text)));
  // A negative result from Engineering_Encode counts as a successful read of the text.
  return Engineering_Encode(buffer, x) < 0;
}

}  // namespace

// Passing null restores the procedure that does nothing.
void InstallAnsweredProc_Alert(AnsweredProc_Alert proc) { answered = proc != nullptr ? proc : NobodyListens; }

void TellAnswered_Alert(StrRef message, StrRef button) { answered(message, button); }

uint8_t SaveCursorShowArrow_Alert() {
  const CursorShape shape = GetCursorShape_Mouse();
  SetArrowCursor_Mouse();
  return uint8_t(shape);
}

void RestoreCursor_Alert(uint8_t shape) { SetCursorShape_Mouse(CursorShape(shape)); }

void Beep_Alert() {
  Off_ModSound();
  Sys_Beep(1);
}

// The first argument is ignored, and a count of zero or less still gives one beep.
void Bell_Alert(double, int32_t count) {
  Off_ModSound();
  for (int32_t k = 0; k < std::max(count, 1); ++k) Sys_Beep(1);
}

void OK_Alert(StrRef message) { RunAlert(kOkAlert, std::string(message.view())); }

bool YesNo_Alert(StrRef message, bool yesIsDefault) {
  const std::string text(message.view());
  // True only for Yes: that is item 1 in the Yes-first layout and item 2 in the No-first layout.
  if (yesIsDefault) return RunAlert(kYesNoAlert, text) == 1;
  return RunAlert(kNoYesAlert, text) == 2;
}

// The result is always 1 for Yes, 2 for Cancel and 3 for No. With default 3, No (item 1) gives 4 -
// 1 = 3; in the Cancel-first layout, Cancel (item 1) gives 1 % 3 + 1 = 2 and Yes (item 3) gives 0
// + 1 = 1.
int32_t YesNoCancel_Alert(StrRef message, int32_t defaultAnswer) {
  const std::string text(message.view());
  if (defaultAnswer == 1) return RunAlert(kYesCancelNoAlert, text);
  if (defaultAnswer == 3) return 4 - RunAlert(kNoCancelYesAlert, text);
  return RunAlert(kCancelNoYesAlert, text) % 3 + 1;
}

int32_t Choice_Alert(StrRef message, StrRef title1, StrRef title2, StrRef title3, int32_t defaultButton) {
  EnsureTemplates();
  const StrRef titles[3] = {title1, title2, title3};
  const bool shown[3] = {title1.length() > 0, title2.length() > 0, title3.length() > 0};
  // A default counts only if it is between 1 and 3 and names a shown button; otherwise no button
  // is outlined.
  const bool validDefault = defaultButton >= 1 && defaultButton <= 3 && shown[defaultButton - 1];
  // A dialog without a button could never be closed; answer as for one that
  // cannot be made.
  if (!shown[0] && !shown[1] && !shown[2]) return 0;
  CursorKeeper keeper;
  TemplateDialogPtr d = GetNewDialog_TemplateDialog(kChoiceDialog);
  if (d == nullptr) return 0;
  if (validDefault) SetItemProc_DialogUtils(d, defaultButton + 1, OutlineButtonUPP_DialogUtils);
  Item_TemplateDialog(d, 5)->text = std::string(message.view());
  for (int32_t k = 0; k < 3; ++k) {
    TemplateItem* button = Item_TemplateDialog(d, k + 2);
    button->text = std::string(titles[k].view());
    button->visible = shown[k];
  }
  FitText_TemplateDialog(d, 5);
  int32_t result = 0;
  // Clicks on hidden buttons do not end the dialog, so the loop waits until a shown button gives a
  // result from 1 to 3.
  while (result == 0) {
    const int32_t item = ModalDialog_TemplateDialog(d, nullptr);
    if (item >= 2 && item <= 4 && shown[item - 2]) result = item - 1;
    if (item == 1 && validDefault) result = 1;
  }
  DisposeDialog_TemplateDialog(d);
  // `result` is at least 1 here, so result - 1 indexes the title of the chosen button.
  TellAnswered(std::string(message.view()), std::string(titles[result - 1].view()));
  return result;
}

void IOError_Alert(StrRef message) {
  Beep_Alert();
  char words[80] = {};
  // The last file error's message is appended after a colon, and the whole text is cut to 127
  // characters.
  Message_IOFiles(GetError_IOFiles(), words);
  std::string text(message.view());
  text += ": ";
  text += StrRef(words).view();
  if (text.size() > std::size_t(kPromptLimit)) text.resize(std::size_t(kPromptLimit));
  OK_Alert(StrRef(std::string_view(text)));
}

void Big_Alert(StrRef text1, StrRef text2, StrRef text3, StrRef text4) {
  std::string text(text1.view());
  text += text2.view();
  text += text3.view();
  text += text4.view();
  // The four parts are joined with no separator into a single message.
  RunAlert(kBigAlert, text);
}

bool EditString_Alert(StrRef prompt, StrVar text) {
  const StrRef prompts[1] = {prompt};
  const StrVar vars[1] = {text};
  return EditTexts(prompts, vars, 1, kEditLimit, false, false);
}

bool Edit2Strings_Alert(StrRef prompt1, StrVar text1, StrRef prompt2, StrVar text2) {
  const StrRef prompts[2] = {prompt1, prompt2};
  const StrVar vars[2] = {text1, text2};
  return EditTexts(prompts, vars, 2, kEditLimit, false, false);
}

bool EditBigString_Alert(StrRef prompt, StrVar text, bool returnConfirms) {
  const StrRef prompts[1] = {prompt};
  const StrVar vars[1] = {text};
  return EditTexts(prompts, vars, 1, kBigEditLimit, true, returnConfirms);
}

void ShowString_Alert(StrRef prompt, StrRef text) {
  std::vector<TextSlot> slots{{Cut(prompt, kPromptLimit), std::string(text.view())}};
  RunTextDialog(kOneTextDialog, slots, false);
}

void Show2Strings_Alert(StrRef prompt1, StrRef text1, StrRef prompt2, StrRef text2) {
  std::vector<TextSlot> slots{{Cut(prompt1, kPromptLimit), std::string(text1.view())},
                              {Cut(prompt2, kPromptLimit), std::string(text2.view())}};
  RunTextDialog(kTwoTextDialog, slots, false);
}

void ShowBigString_Alert(StrRef prompt, StrRef text) {
  std::string working(text.view());
  // The same string is passed as both the original and the working text; because editing is off,
  // Revert and OK change nothing.
  RunLongTextDialog(Cut(prompt, kPromptLimit), working, working, false, false);
}

int32_t Number_Alert(StrRef prompt, int32_t value) {
  char preset[kNumberLimit + 1] = {};
  Integer_Decode(value, preset, 0);
  std::string text(StrRef(preset).view());
  if (!AskNumberText(prompt, text)) return value;
  // Read as an engineering number, so "1k" means 1000; only a whole integer
  // within range replaces the value.
  double x = 0;
  // For example, "1.5k" reads as 1500 and is taken, while "0.5" or a value beyond the int32 range
  // returns the old value.
  if (!WholeEngineering(text, x) || x != std::floor(x) || x < -2147483648.0 || x > 2147483647.0) return value;
  return int32_t(x);
}

double Real_Alert(StrRef prompt, double value) {
  char preset[kNumberLimit + 1] = {};
  Scientific_Decode(value, preset, 14);
  std::string text(StrRef(preset).view());
  double x = 0;
  // Cancel or text that cannot be read returns the old value; any value that can be read is taken
  // as it is.
  if (!AskNumberText(prompt, text) || !WholeEngineering(text, x)) return value;
  return x;
}

double Fixed_Alert(StrRef prompt, double value, int32_t decimals) {
  char preset[kNumberLimit + 1] = {};
  // The preset shows `decimals` places, but the value read back is not rounded to them.
  Fixed_Decode(value, preset, 16, decimals);
  std::string text(StrRef(preset).view());
  double x = 0;
  if (!AskNumberText(prompt, text) || !WholeEngineering(text, x)) return value;
  return x;
}
