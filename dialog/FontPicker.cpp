/*
 * Runs a modal dialog in which the user picks a font from a list and a size with a drag field,
 * while a sample text is redrawn in the current choice. GetFont_FontPicker fills the shared record
 * D and binds each item to a value and a handler. It preselects the list entry whose text matches
 * the caller's font, then polls until Done or Cancel sets D.Done. SampleUpdate reacts to list and
 * size changes by setting the sample's font and recomputing the fixed flag. The caller's
 * DialogPtr_ModDialog is saved on entry and restored on every exit path.
 */
#include "dialog/FontPicker.h"

#include <algorithm>
#include <string>
#include <vector>

#include "base/Strings.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogLoop.h"
#include "dialog/ModDialogTools.h"
#include "dialog/ModDialogUt.h"
#include "platform/Font.h"
#include "shell/Graphics.h"

namespace {

// Item indices run from 1 to kItems, so the items array holds kItems + 1 pointers.
enum : int32_t { kDone = 1, kCancel, kFontList, kSize, kTitle, kFixed, kSample, kItems = kSample };

// The font families the platform draws with.
constexpr int16_t kFamilies[] = {kSystemFont_Font, kGeneva_Font,    kMonaco_Font,   kPaladino_Font,
                                 kTimes_Font,      kHelvetica_Font, kCourier_Font};

DialogRecord D;
DialogItemPtr items[kItems + 1];
// fontIndex is the zero-based list position, and list texts are read one-based. fixed becomes 1
// when a comma and an "M" measure the same width.
uint8_t fontIndex = 0;
uint8_t fixed = 0;

// Several family numbers can report the same name, so only the first occurrence of each name is
// kept, in kFamilies order.
std::vector<std::string> Names() {
  std::vector<std::string> names;
  for (int16_t f : kFamilies) {
    const std::string n = GetFontName_Font(f);
    if (std::find(names.begin(), names.end(), n) == names.end()) names.push_back(n);
  }
  return names;
}

// Reads the text of list entry fontIndex + 1 and asks Graphics for the font of that name.
int32_t ChosenFont() {
  char name[80] = {};
  GetListText_ModDialogUt(D, kFontList, fontIndex + 1, name);
  return GetFont_Graphics(name);
}

void Fill() {
  FillTextField_ModDialogUt(D, kDone, ItemKind::Button, "Done", false, "Done", 410, 55, 80, 16);
  FillTextField_ModDialogUt(D, kCancel, ItemKind::Button, "Cancel", false, "Cancel", 280, 55, 80, 16);
  FillTextField_ModDialogUt(D, kFontList, ItemKind::List, "Font", false, "", 280, 25, 100, 16);
  FillTextField_ModDialogUt(D, kSize, ItemKind::Drag, "Size", false, "", 429, 25, 29, 16);
  FillTextField_ModDialogUt(D, kTitle, ItemKind::Text, "Title", false, "Size:", 390, 25, 38, 16);
  FillTextField_ModDialogUt(D, kFixed, ItemKind::FramedBool, "Fixed", false, "fixed", 463, 25, 30, 16);
  FillTextField_ModDialogUt(D, kSample, ItemKind::Text, "Micro", false, "Micro: \xB5 - Omega: \xBD", 10, 54, 260, 48);
}

void Lists() {
  CreateMenuList_ModDialogUt(D, kFontList, "");
  for (const std::string& n : Names()) AddListItem_ModDialogUt(D, kFontList, StrRef(std::string_view(n)));
  FillDragField_ModDialogUt(D, kSize, "", 0, ItemValueType::Int16, 3, 3, 1, 1, 48, 1, false, 0);
}

void SampleUpdate() {
  DialogItem& sample = *D.Items[kSample];
  sample.Font = int16_t(ChosenFont());
  UpdateItemFont_ModDialogTools(kSample);
  UpdateItem_ModDialog(&D, kSample);
  // A font counts as monospaced when the narrow comma is as wide as "M" at the sample's size.
  fixed = TextWidth_Font(sample.Font, sample.Size, 0, ",") == TextWidth_Font(sample.Font, sample.Size, 0, "M");
  UpdateItem_ModDialog(&D, kFixed);
  // The list's own face follows the sample only while the user is not in the middle of choosing
  // from it.
  if (GetSelectionMode_ModDialog() != kSelectionChoosing) {
    D.Items[kFontList]->Font = sample.Font;
    UpdateItemFont_ModDialogTools(kFontList);
  }
}

void Done() {
  D.Done = true;
  D.Cancelled = false;
}

void Cancel() {
  D.Done = true;
  D.Cancelled = true;
}

void Nothing() {}

}  // namespace

void GetFont_FontPicker(int16_t& font, int16_t& size, bool withTitleBar, int32_t left, int32_t top) {
  DialogPtr remembered = DialogPtr_ModDialog;
  ClearRecord_ModDialogUt(D);
  // For example, left 0 and top -5 both become 80.
  if (left < 1) left = 80;
  if (top < 1) top = 80;
  // If either initialization fails, the record is shut down and font and size are left as the
  // caller passed them.
  if (!InitializeRecord_ModDialogUt(D, items, true, false, "Font Picker", "FontPicker", Helvetica_Graphics, 12, kItems,
                                    left, top + 63, 500, 63, 0) ||
      !Initialize_ModDialog(D, withTitleBar ? 1 : 3, Fill, Lists, false, false, true, true, true, "")) {
    Shutdown_ModDialog(D);
    DialogPtr_ModDialog = remembered;
    return;
  }
  fontIndex = 0;
  fixed = 0;
  FillProcField_ModDialogUt(D, kDone, nullptr, Done, nullptr);
  FillProcField_ModDialogUt(D, kCancel, nullptr, Cancel, nullptr);
  // The list writes fontIndex and the drag field writes the sample's Size directly. SampleUpdate
  // then reads both after each change.
  FillProcField_ModDialogUt(D, kFontList, &fontIndex, SampleUpdate, nullptr);
  FillProcField_ModDialogUt(D, kSize, &D.Items[kSample]->Size, SampleUpdate, nullptr);
  FillProcField_ModDialogUt(D, kFixed, &fixed, nullptr, nullptr);
  // Return (13) acts as Done and Escape (27) as Cancel.
  SetCommandKey_ModDialogUt(D, kDone, kEvCharacter, 13, 0, true, true);
  SetCommandKey_ModDialogUt(D, kCancel, kEvCharacter, 27, 0, true, true);
  char wanted[80] = {};
  GetFontName_Graphics(font, wanted);
  // Names holds no duplicate names, so at most one entry matches. If none does, fontIndex stays 0
  // and the first family is shown.
  for (int32_t e = D.Items[kFontList]->EntryCount; e >= 1; --e) {
    char text[80] = {};
    GetListText_ModDialogUt(D, kFontList, e, text);
    if (StrRef(text).view() == StrRef(wanted).view()) {
      fontIndex = uint8_t(e - 1);
      break;
    }
  }
  DialogState state;
  // The sample is only prepared while the drawing state could be taken, and that state is restored
  // afterwards.
  if (GetState_ModDialogTools(state, &D)) {
    DialogItem& sample = *D.Items[kSample];
    sample.Font = int16_t(ChosenFont());
    sample.Size = size;
    sample.TextBase = 36;
    UpdateItemFont_ModDialogTools(kSample);
    fixed = TextWidth_Font(sample.Font, sample.Size, 0, ",") == TextWidth_Font(sample.Font, sample.Size, 0, "M");
    ResetState_ModDialogTools(state);
  }
  Update_ModDialog(&D);
  ModalPoll_ModDialogLoop(&D, Nothing, true);
  // The sample item carries the result: its font and size are copied back only when the dialog was
  // not cancelled.
  if (!D.Cancelled) {
    font = D.Items[kSample]->Font;
    size = D.Items[kSample]->Size;
  }
  Shutdown_ModDialog(D);
  DialogPtr_ModDialog = remembered;
}
