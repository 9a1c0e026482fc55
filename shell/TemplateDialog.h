// Our small dialog engine: template windows made of numbered items (buttons,
// check boxes, static texts, edit fields) with a default and a cancel button,
// a text-edit scrap for the fields, and a modal loop on the desktop's events.
// Every modal loop first asks the platform responder, so scripted answers and
// a desktop nobody watches never block; the question is recorded there.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Events.h"
#include "platform/Surface.h"

enum class DialogItemKind : uint8_t { Button, CheckBox, RadioButton, StaticText, EditText, UserItem };

struct TemplateItem {
  DialogItemKind kind = DialogItemKind::StaticText;
  Rect box;          // dialog-local pixels
  std::string text;  // Mac OS Roman; the title of a button or check box
  bool visible = true;
  bool enabled = true;  // a disabled control is dimmed and cannot be hit
  int32_t value = 0;    // a check box or radio button: 1 on
  bool multiLine = false;  // an edit field that wraps and takes Return
  int32_t selStart = 0;    // selection of an edit field, bytes
  int32_t selEnd = 0;
};

struct DialogTemplate {
  int32_t id = 0;
  int32_t width = 0;
  int32_t height = 0;
  std::string title;  // empty: a plain box without a title bar
  std::vector<TemplateItem> items;  // item n is items[n - 1]
};

struct TemplateDialog;
struct Port;
// Draws a user item (a list, a picture) of its owner; the port is the
// dialog's, with the dialog font set.
using UserDraw_TemplateDialog = void (*)(TemplateDialog* dialog, int32_t item, Port& port);

struct TemplateDialog {
  int32_t templateId = 0;
  int32_t window = 0;  // desktop window id
  int32_t width = 0;
  int32_t height = 0;
  std::vector<TemplateItem> items;
  int32_t defaultItem = 0;  // 0 none
  int32_t cancelItem = 0;
  int32_t focus = 0;  // the edit field that takes keys, 0 none
  int32_t autoAnswers = 0;  // answers the responder made up for this dialog
  bool shown = false;
  UserDraw_TemplateDialog drawUser = nullptr;
  void* userData = nullptr;  // the owner's
  EventPoint lastClick;      // dialog-local point of the last click on a user item
  int32_t lastClickCount = 0;
};
using TemplateDialogPtr = TemplateDialog*;

// A key filter runs before the standard key handling. True when it handled
// the event; itemHit then ends the loop when above 0 (0 means "nothing").
using DialogFilter_TemplateDialog = bool (*)(TemplateDialogPtr dialog, const Event& event, int32_t& itemHit);

// The editing of the focused field. True when the key was taken. The built-in
// editor handles typing over the selection, backspace, forward delete and the
// arrow keys; the full one-line editor installs itself here later.
using FieldEditor_TemplateDialog = bool (*)(TemplateItem& field, const Event& event);
void InstallFieldEditor_TemplateDialog(FieldEditor_TemplateDialog editor);
bool BuiltInFieldEditor_TemplateDialog(TemplateItem& field, const Event& event);

// Called once a dialog is on the screen, before anyone answers it (tests take
// screenshots here). Null: nothing.
void InstallShownProc_TemplateDialog(void (*shown)(TemplateDialogPtr dialog));

// Updates of other windows that arrive during a modal loop. Default: the
// update area is accepted, so the loop does not spin on it.
void InstallUpdateProc_TemplateDialog(void (*update)(int32_t window));

// ---- Templates
// Replaces a template of the same id.
void RegisterTemplate_TemplateDialog(const DialogTemplate& t);
const DialogTemplate* FindTemplate_TemplateDialog(int32_t id);

// ---- Dialogs
// A hidden dialog in front of all windows; null when the template is unknown
// or the desktop has no room. Without an open desktop the dialog has no
// window (window 0) and is answered by the responder or its default.
TemplateDialogPtr GetNewDialog_TemplateDialog(int32_t templateId);
void ShowDialog_TemplateDialog(TemplateDialogPtr dialog);
void DisposeDialog_TemplateDialog(TemplateDialogPtr& dialog);
// Null for an item number outside the dialog.
TemplateItem* Item_TemplateDialog(TemplateDialogPtr dialog, int32_t item);
int32_t CountItems_TemplateDialog(TemplateDialogPtr dialog);
void SetDefaultItem_TemplateDialog(TemplateDialogPtr dialog, int32_t item);
void SetCancelItem_TemplateDialog(TemplateDialogPtr dialog, int32_t item);
// Selects bytes start..end of an edit field (clamped) and gives it the keys.
void SelectText_TemplateDialog(TemplateDialogPtr dialog, int32_t item, int32_t start, int32_t end);
void Redraw_TemplateDialog(TemplateDialogPtr dialog);
// Grows a text item to the height its wrapped text needs (never shrinks it);
// items below it move down and the window grows, within the screen.
void FitText_TemplateDialog(TemplateDialogPtr dialog, int32_t item);

// The scrap that Cut, Copy and Paste in edit fields exchange text with.
extern std::string TextEditScrap_TemplateDialog;
// Cut, copy or paste ('x', 'c', 'v') in the focused field; false without one.
bool ScrapCommand_TemplateDialog(TemplateDialogPtr dialog, char command);

// The modal loop: returns the item hit, after the filter, the standard keys
// (Return and Enter press the default button, Escape and Command-period the
// cancel button) and the field editor. A responder answer is taken first; an
// answer made up for a dialog without default names its cancel button or its
// first visible button, and after many made-up answers on one dialog the
// cancel or first button ends it, so no caller can loop for ever. Every
// responder answer, a script's or a made-up one, goes to the log as
// "<the dialog's texts> -> item N".
int32_t ModalDialog_TemplateDialog(TemplateDialogPtr dialog, DialogFilter_TemplateDialog filter);

// One modal loop step for tests and scripted input: handles one event as the
// loop would; true with itemHit when it ended the loop.
bool HandleEvent_TemplateDialog(TemplateDialogPtr dialog, DialogFilter_TemplateDialog filter, const Event& event,
                                int32_t& itemHit);

// Wraps text into lines that fit `width` pixels in the dialog font: CR and LF
// end a line, long lines break after their last blank that fits (or inside a
// word that is wider than the line).
struct LineSpan_TemplateDialog {
  int32_t start = 0;
  int32_t count = 0;  // without the line end
};
void WrapLines_TemplateDialog(const std::string& text, int32_t width, std::vector<LineSpan_TemplateDialog>& lines);

constexpr int32_t kDialogFontSize = 12;
constexpr int32_t kDialogLineHeight = 16;
