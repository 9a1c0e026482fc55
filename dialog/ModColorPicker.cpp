/*
 * Provides the modal colour picker, a lookup into a fixed table of sixteen colours, and a rule for
 * a paler version of a colour. GetColor_ModColorPicker copies the caller's colour and hands it to
 * whichever picker is installed, which is the built-in one unless InstallPicker_ModColorPicker set
 * another. If that picker does not report a confirmation, the copy is put back. The built-in
 * picker registers its dialog template on first use and fills three edit fields with decimal
 * components. It then loops on the modal dialog until Cancel, or until OK is pressed while every
 * field parses. The swatch is drawn from the fields as typed, and falls back to the starting
 * colour while any field fails to parse.
 */
#include "dialog/ModColorPicker.h"

#include <charconv>
#include <string>

#include "platform/Desktop.h"
#include "shell/Alert.h"
#include "shell/TemplateDialog.h"

namespace {

constexpr int32_t kPickerTemplate = 4600;
// Item numbers follow the order of the template's item list, from OK as 1 to the swatch as 10.
enum : int32_t { kOK = 1, kCancel, kPrompt, kRedLabel, kRed, kGreenLabel, kGreen, kBlueLabel, kBlue, kSwatch };

// Swapped by InstallPicker_ModColorPicker; GetColor_ModColorPicker always calls through this
// pointer.
Picker_ModColorPicker gPicker = BuiltInPicker_ModColorPicker;

// Entries 0..15, read only by WIN32sIndexToColor_ModColorPicker.
constexpr RGBColor kTable[16] = {
    {0x0000, 0x0000, 0x0000}, {0x8000, 0x0000, 0x0000}, {0x0000, 0x8000, 0x0000}, {0x8000, 0x8000, 0x0000},
    {0x0000, 0x0000, 0x8000}, {0x8000, 0x0000, 0x8000}, {0x0000, 0x8000, 0x8000}, {0x8000, 0x8000, 0x8000},
    {0xC000, 0xC000, 0xC000}, {0xFFFF, 0x0000, 0x0000}, {0x0000, 0xFFFF, 0x0000}, {0xFFFF, 0xFFFF, 0x0000},
    {0x0000, 0x0000, 0xFFFF}, {0xFFFF, 0x0000, 0xFFFF}, {0x0000, 0xFFFF, 0xFFFF}, {0xFFFF, 0xFFFF, 0xFFFF},
};

TemplateItem Item(DialogItemKind kind, int32_t left, int32_t top, int32_t right, int32_t bottom, const char* text) {
  TemplateItem it;
  it.kind = kind;
  it.box = {left, top, right, bottom};
  it.text = text;
  return it;
}

void EnsureTemplate() {
  // The template is built and registered only once; later calls find it and return.
  if (FindTemplate_TemplateDialog(kPickerTemplate)) return;
  DialogTemplate t;
  t.id = kPickerTemplate;
  t.width = 300;
  t.height = 150;
  t.title = "Color Picker";
  // The list is kept in the same order as the item enum above, so each enum value names its own
  // entry.
  t.items = {Item(DialogItemKind::Button, 210, 114, 290, 134, "OK"),
             Item(DialogItemKind::Button, 120, 114, 200, 134, "Cancel"),
             Item(DialogItemKind::StaticText, 12, 10, 290, 28, ""),
             Item(DialogItemKind::StaticText, 12, 38, 62, 54, "Red"),
             Item(DialogItemKind::EditText, 66, 38, 140, 54, ""),
             Item(DialogItemKind::StaticText, 12, 62, 62, 78, "Green"),
             Item(DialogItemKind::EditText, 66, 62, 140, 78, ""),
             Item(DialogItemKind::StaticText, 12, 86, 62, 102, "Blue"),
             Item(DialogItemKind::EditText, 66, 86, 140, 102, ""),
             Item(DialogItemKind::UserItem, 170, 38, 290, 102, "")};
  RegisterTemplate_TemplateDialog(t);
}

// A component typed as a decimal number 0..65535; FALSE for anything else.
bool Component(const std::string& text, uint16_t& value) {
  // Only spaces are trimmed, so " 300 " gives 300. An empty or all-space text fails. A sign or a
  // trailing letter also fails, because from_chars must then stop exactly at the last non-space
  // character.
  std::size_t a = text.find_first_not_of(' ');
  std::size_t b = text.find_last_not_of(' ');
  if (a == std::string::npos) return false;
  unsigned v = 0;
  const auto r = std::from_chars(text.data() + a, text.data() + b + 1, v);
  // Example: "70000" parses but exceeds 65535 and is rejected, and value is left unchanged.
  if (r.ec != std::errc() || r.ptr != text.data() + b + 1 || v > 65535) return false;
  value = uint16_t(v);
  return true;
}

bool ReadFields(TemplateDialogPtr d, RGBColor& c) {
  // Stops at the first field that fails, so earlier components of c may already be written when it
  // returns false.
  return Component(Item_TemplateDialog(d, kRed)->text, c.red) &&
         Component(Item_TemplateDialog(d, kGreen)->text, c.green) &&
         Component(Item_TemplateDialog(d, kBlue)->text, c.blue);
}

void DrawSwatch(TemplateDialog* d, int32_t item, Port& port) {
  RGBColor c{0, 0, 0};
  // userData points at the picker's local start colour, so the swatch shows that colour while any
  // field is invalid.
  if (!ReadFields(d, c)) c = *static_cast<const RGBColor*>(d->userData);
  const Rect& box = Item_TemplateDialog(d, item)->box;
  // The port's foreground is saved and restored around the fill and the black frame.
  const RGBColor fore = port.fore;
  RGBForeColor_Painter(port, c);
  PaintRect_Painter(port, box);
  RGBForeColor_Painter(port, RGBColor{0, 0, 0});
  FrameRect_Painter(port, box);
  RGBForeColor_Painter(port, fore);
}

}  // namespace

void InstallPicker_ModColorPicker(Picker_ModColorPicker picker) {
  // Passing nullptr restores the built-in picker.
  gPicker = picker ? picker : BuiltInPicker_ModColorPicker;
}

bool BuiltInPicker_ModColorPicker(int32_t left, int32_t top, StrRef prompt, const RGBColor& start, RGBColor& chosen) {
  EnsureTemplate();
  TemplateDialogPtr d = GetNewDialog_TemplateDialog(kPickerTemplate);
  if (!d) return false;
  RGBColor shown = start;
  // The pointer targets a local, so it is valid only until DisposeDialog_TemplateDialog below.
  d->userData = &shown;
  d->drawUser = DrawSwatch;
  SetDefaultItem_TemplateDialog(d, kOK);
  SetCancelItem_TemplateDialog(d, kCancel);
  Item_TemplateDialog(d, kPrompt)->text = std::string(prompt.view());
  Item_TemplateDialog(d, kRed)->text = std::to_string(start.red);
  Item_TemplateDialog(d, kGreen)->text = std::to_string(start.green);
  Item_TemplateDialog(d, kBlue)->text = std::to_string(start.blue);
  MoveWindow_Desktop(d->window, left, top);
  bool confirmed = false;
  for (;;) {
    const int32_t hit = ModalDialog_TemplateDialog(d, nullptr);
    if (hit == kCancel) break;
    if (hit == kOK) {
      if (ReadFields(d, chosen)) {
        confirmed = true;
        break;
      }
      // A field that is not a number 0..65535 keeps the picker open; an
      // unattended picker cannot be corrected and gives up.
      Beep_Alert();
      if (d->autoAnswers > 0) break;
      continue;
    }
    // Any hit other than OK or Cancel redraws the dialog, which repaints the swatch from the
    // current fields.
    Redraw_TemplateDialog(d);
  }
  DisposeDialog_TemplateDialog(d);
  return confirmed;
}

void GetColor_ModColorPicker(RGBColor& colour, int32_t x, int32_t y) {
  // Kept because a picker may write chosen even when it returns false.
  const RGBColor kept = colour;
  // Example: x 0 and y 50 place the picker at (180, 53).
  if (x <= 0) x = 80;
  if (y <= 0) y = 80;
  if (!gPicker(x + 100, y + 3, StrRef("Color Picker"), kept, colour)) colour = kept;
}

void WIN32sIndexToColor_ModColorPicker(uint32_t index, RGBColor& colour) {
  colour = index < 16 ? kTable[index] : RGBColor{0, 0, 0};
}

uint16_t MakeDimmedColor_4(uint16_t component) {
  // Halfway toward full intensity: 0 gives 32767, 32768 gives 49151, and 65535 stays 65535.
  const uint32_t dimmed = (uint32_t(component) + 65535u) / 2u;
  return uint16_t(dimmed > 65535u ? 65535u : dimmed);
}

void MakeDimmedRGB_ModColorPicker(const RGBColor& colour, RGBColor& dimmed) {
  dimmed = RGBColor{MakeDimmedColor_4(colour.red), MakeDimmedColor_4(colour.green), MakeDimmedColor_4(colour.blue)};
}
