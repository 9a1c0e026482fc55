/*
 * Builds the non-modal Font Selection window: four role buttons, each drawn in the font and size
 * its role holds in the setup values. TakeFonts copies the setup into undoFonts and onto the
 * buttons when the window is filled and when it activates while not already active. Clicking a
 * role opens the font picker at the window's corner, and the result changes only that button.
 * Apply writes every button's font back to the setup and broadcasts the change. Try It calls Apply
 * directly, while Done and closing reach it through Finish. Undo writes the undoFonts snapshot
 * back. InitDialog_FontsDialog returns at once while D is open.
 */
#include "dialog/FontsDialog.h"

#include "base/Strings.h"
#include "dialog/DialogHooks.h"
#include "dialog/DialogUt.h"
#include "dialog/FontPicker.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogTools.h"
#include "dialog/ModDialogUt.h"
#include "shell/Alert.h"

namespace {

// Role buttons occupy items kFirstRole (4) to kItems (7) in kRoles order, so role r is item
// kFirstRole + r.
enum : int32_t { kDone = 1, kUndo, kTryIt, kFirstRole, kItems = 7 };

// The broadcast that tells every window to take its fonts from the setup.
constexpr int32_t kFontsChanged = 3;

struct Role {
  const char* name;
  const char* text;
  const char* fontKey;
  const char* sizeKey;
};
constexpr Role kRoles[4] = {{"General", "General Dialog Font", "DialogFont", "DialogFontSize"},
                            {"Replay", "Replay Tree Font", "TreeFont", "TreeFontSize"},
                            {"Analysis", "Analysis Font", "OnlineFont", "OnlineFontSize"},
                            {"Protocol", "Protocol Editor List Font", "ProtListFont", "ProtListFontSize"}};

DialogRecord D;
DialogItemPtr items[kItems + 1];
// undoFonts[r][0] is role r's font and undoFonts[r][1] its size, as read at the last TakeFonts.
int16_t undoFonts[4][2];

int32_t Get(const char* key) { return Services_DialogUtInstalled().setupValue(StrRef::FromC(key), 0); }
void Set(const char* key, int32_t value) { Services_DialogUtInstalled().setSetupValue(StrRef::FromC(key), 0, value); }

void TakeFonts() {
  for (int32_t r = 0; r < 4; ++r) {
    undoFonts[r][0] = int16_t(Get(kRoles[r].fontKey));
    undoFonts[r][1] = int16_t(Get(kRoles[r].sizeKey));
    // Without items only the undo snapshot is taken.
    if (!D.Items) continue;
    DialogItem& button = *D.Items[kFirstRole + r];
    button.Font = undoFonts[r][0];
    button.Size = undoFonts[r][1];
  }
}

void Apply() {
  for (int32_t r = 0; r < 4; ++r) {
    // Every role is written from its button, so a role not edited is rewritten with its current
    // value.
    Set(kRoles[r].fontKey, D.Items[kFirstRole + r]->Font);
    Set(kRoles[r].sizeKey, D.Items[kFirstRole + r]->Size);
  }
  DoBroadcast_ModDialog(kFontsChanged);
}

void Finish() {
  Apply();
  D.Done = true;
  D.Cancelled = false;
}

void Done() {
  Finish();
  Hide_ModDialog(&D);
}

// Restores the setup values saved at the last snapshot and broadcasts them so that open windows
// take them back.
void Undo() {
  for (int32_t r = 0; r < 4; ++r) {
    Set(kRoles[r].fontKey, undoFonts[r][0]);
    Set(kRoles[r].sizeKey, undoFonts[r][1]);
  }
  DoBroadcast_ModDialog(kFontsChanged);
  Update_ModDialog(&D);
}

void PickRoleFont() {
  const int32_t item = GetActiveItem_ModDialog(&D);
  // Only the four role buttons open the picker; any other active item is ignored.
  if (item < kFirstRole || item > kItems) return;
  DialogItem& button = *D.Items[item];
  // The picker edits the button's Font and Size in place. Cancel leaves both unchanged, and the
  // setup is untouched until Apply.
  GetFont_FontPicker(button.Font, button.Size, false, D.Bounds.left, D.Bounds.top);
  DialogState state;
  // The button is refitted and redrawn only if the drawing state could be taken, and that state is
  // restored afterwards.
  if (GetState_ModDialogTools(state, &D)) {
    button.TextBase = 0;
    UpdateItemFont_ModDialogTools(item);
    UpdateItem_ModDialog(&D, item);
    ResetState_ModDialogTools(state);
  }
}

void Activate() {
  // A fresh undo snapshot is taken only when D.Activated is not set, so Undo returns to the fonts
  // from that moment.
  if (!D.Activated) TakeFonts();
}

// Closing the window applies the fonts like Done; the closing hides it.
bool HideConsents(int32_t) {
  // Answering true lets the hide go ahead after the fonts are applied.
  Finish();
  return true;
}

void Fill() {
  FillTextField_ModDialogUt(D, kDone, ItemKind::Button, "Done", false, "Done", 195, 165, 70, 18);
  FillTextField_ModDialogUt(D, kUndo, ItemKind::Button, "Undo", false, "Undo", 35, 165, 70, 18);
  FillTextField_ModDialogUt(D, kTryIt, ItemKind::Button, "TryIt", false, "Try It", 115, 165, 70, 18);
  const int32_t bottoms[4] = {40, 70, 100, 130};
  for (int32_t r = 0; r < 4; ++r)
    FillTextField_ModDialogUt(D, kFirstRole + r, ItemKind::Button, StrRef::FromC(kRoles[r].name), false,
                              StrRef::FromC(kRoles[r].text), 30, bottoms[r], 242, 18);
  TakeFonts();
  SetColors_DialogUt(&D, nullptr);
}

}  // namespace

void InitModule_FontsDialog() { ClearRecord_ModDialogUt(D); }

bool InitDialog_FontsDialog() {
  if (D.Open) return true;
  // The window uses the setup's dialog font; its size falls back to 12 when the setup size is 0 or
  // negative.
  if (!InitializeRecord_ModDialogUt(D, items, true, false, "Font Selection", "FontSelection", Get("DialogFont"),
                                    Get("DialogFontSize") > 0 ? Get("DialogFontSize") : 12, kItems, 60, 237, 302,
                                    177, 0))
    return false;
  if (!Initialize_ModDialog(D, 2, Fill, nullptr, true, false, false, false, true, "")) return false;
  FillProcField_ModDialogUt(D, kDone, nullptr, Done, nullptr);
  FillProcField_ModDialogUt(D, kUndo, nullptr, Undo, nullptr);
  FillProcField_ModDialogUt(D, kTryIt, nullptr, Apply, nullptr);
  for (int32_t item = kFirstRole; item <= kItems; ++item) FillProcField_ModDialogUt(D, item, nullptr, PickRoleFont, nullptr);
  SetCommandKey_ModDialogUt(D, kDone, kEvCharacter, 13, 0, true, true);
  SetCommandKey_ModDialogUt(D, kUndo, kEvCharacter, 27, 0, true, true);
  D.Handlers.ActivateProc = Activate;
  D.Handlers.HideProc = HideConsents;
  // When the tell-tale file exists, the record is stored through StoreAndAlert_ModDialog under its
  // name.
  if (InstalledHooks_ModDialog().existsTellTaleFile(StrRef::FromC("WriteAllDialogs.On"))) StoreAndAlert_ModDialog(D, D.Name);
  return true;
}

void Select_FontsDialog() {
  if (!InitDialog_FontsDialog()) {
    OK_Alert("Could not initialize Font Selection Dialog");
    return;
  }
  // Failing to bring the window forward alerts and skips the redraw.
  if (!BringToFront_ModDialog(&D)) {
    OK_Alert("BringToFront failed");
    return;
  }
  Update_ModDialog(&D);
}

void Shutdown_FontsDialog() {
  if (D.Open) Shutdown_ModDialog(D);
}

DialogPtr Dialog_FontsDialog() { return &D; }
