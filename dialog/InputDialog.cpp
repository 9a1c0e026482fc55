/*
 * Asks the user for one to four numbers in a modal template dialog and writes them into the
 * caller's variables. Ask fills the prompt, labels and fields of a template that EnsureTemplates
 * registered for that value count, then loops on the modal dialog. On OK every field goes through
 * TextToValue_InputDialog; a field that fails is selected and beeped at, and the dialog stays
 * open. The variables are saved as raw bytes on entry and copied back on Cancel. Type codes 0 to 3
 * stand for int16, int32, float and double.
 */
#include "dialog/InputDialog.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "base/Decode.h"
#include "base/Encode.h"
#include "base/Strings.h"
#include "shell/Alert.h"
#include "shell/DialogUtils.h"
#include "shell/TemplateDialog.h"

namespace {

// Template ids are this plus the value count, 2010 to 2013.
constexpr int32_t kFirstTemplate = 2009;
constexpr int32_t kMaxValues = 4;
constexpr int32_t kOK = 1;
constexpr int32_t kCancel = 2;
constexpr int32_t kPrompt = 3;
// Fields of values 1..4, and the static texts that label them.
constexpr int32_t kFields[kMaxValues] = {6, 8, 10, 12};
constexpr int32_t kLabels[kMaxValues] = {5, 7, 9, 11};
// Field texts longer than this are cut before conversion; it also sizes the conversion buffers.
constexpr std::size_t kFieldChars = 40;
// The largest finite float; a typed real above it is refused rather than overflowing when
// narrowed.
constexpr double kMaxReal32 = 3.402823466385288e38;

constexpr int32_t kWidth = 360;
constexpr int32_t kRowTop = 56;
constexpr int32_t kRowStep = 30;

TemplateItem Make(DialogItemKind kind, int32_t left, int32_t top, int32_t right, int32_t bottom, const char* text) {
  TemplateItem item;
  item.kind = kind;
  item.box = {left, top, right, bottom};
  item.text = text;
  return item;
}

// One template per value count; the rows of labels and fields grow downwards
// and the buttons sit under the last row.
void EnsureTemplates() {
  for (int32_t count = 1; count <= kMaxValues; ++count) {
    // Templates already registered are kept, so repeated calls only add the missing ones.
    if (FindTemplate_TemplateDialog(kFirstTemplate + count)) continue;
    DialogTemplate t;
    t.id = kFirstTemplate + count;
    t.width = kWidth;
    // For count 2 the buttons start at 56 + 60 + 8 = 124, and the window is 158 high.
    const int32_t buttons = kRowTop + count * kRowStep + 8;
    t.height = buttons + 34;
    using K = DialogItemKind;
    // Items are appended in the order OK, Cancel, prompt, an empty item, then label and field
    // pairs, matching kOK, kCancel, kPrompt, kLabels and kFields.
    t.items.push_back(Make(K::Button, kWidth - 100, buttons, kWidth - 20, buttons + 20, "OK"));
    t.items.push_back(Make(K::Button, kWidth - 195, buttons, kWidth - 115, buttons + 20, "Cancel"));
    t.items.push_back(Make(K::StaticText, 20, 12, kWidth - 20, 48, ""));
    t.items.push_back(Make(K::StaticText, 0, 0, 0, 0, ""));
    for (int32_t k = 0; k < count; ++k) {
      const int32_t top = kRowTop + k * kRowStep;
      t.items.push_back(Make(K::StaticText, 20, top + 2, 175, top + 20, ""));
      t.items.push_back(Make(K::EditText, 185, top, kWidth - 20, top + 20, ""));
    }
    RegisterTemplate_TemplateDialog(t);
  }
}

// Strips blanks only at both ends; a text of nothing but blanks gives "".
std::string Trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The whole trimmed text must be an integer in low..high, so " 70000" fails for the int16 range.
// One leading '+' is dropped because from_chars rejects it.
bool WholeInteger(const std::string& text, int64_t low, int64_t high, int64_t& x) {
  std::string t = Trimmed(text);
  if (!t.empty() && t[0] == '+') t.erase(0, 1);
  if (t.empty()) return false;
  const auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), x);
  return error == std::errc() && end == t.data() + t.size() && x >= low && x <= high;
}

// Reals are read with magnitude letters, the form they are shown in. A text
// that reads as NaN or an infinity is refused for both real types, so that no
// typed "INF" reaches a setting.
bool WholeReal(const std::string& text, double limit, double& x) {
  const std::string t = Trimmed(text);
  // A text too long for the buffer is refused rather than cut.
  if (t.empty() || t.size() >= kFieldChars) return false;
  char buffer[kFieldChars] = {};
  Assign_Strings(buffer, StrRef(std::string_view(t)));
  // A non-negative result from Engineering_Encode is taken as a failed read.
  if (Engineering_Encode(buffer, x) >= 0) return false;
  return std::isfinite(x) && std::fabs(x) <= limit;
}

// Bytes saved and restored per type code; an unknown code gives 0, so its value is neither saved
// nor restored.
std::size_t SizeOf(int32_t type) {
  switch (type) {
    case 0:
      return sizeof(int16_t);
    case 1:
      return sizeof(int32_t);
    case 2:
      return sizeof(float);
    case 3:
      return sizeof(double);
    default:
      return 0;
  }
}

// One question row: its label, the caller's variable and its type code.
struct Value {
  StrRef label;
  void* address;
  int32_t type;
};

bool Ask(StrRef prompt, const Value* values, int32_t count) {
  if (count < 1) return false;
  // Extra values beyond four are ignored, and any null address refuses the dialog before it opens.
  if (count > kMaxValues) count = kMaxValues;
  for (int32_t k = 0; k < count; ++k)
    if (values[k].address == nullptr) return false;
  EnsureTemplates();
  TemplateDialogPtr d = GetNewDialog_TemplateDialog(kFirstTemplate + count);
  if (!d) return false;
  const uint8_t cursor = SaveCursorShowArrow_Alert();
  ToTextEditScrap_DialogUtils();
  SetDefaultItem_TemplateDialog(d, kOK);
  SetCancelItem_TemplateDialog(d, kCancel);
  SetItemProc_DialogUtils(d, kOK, OutlineButtonUPP_DialogUtils);
  Item_TemplateDialog(d, kPrompt)->text = std::string(prompt.view().substr(0, 255));
  // Eight bytes per value hold the largest type, a double.
  unsigned char saved[kMaxValues][8] = {};
  for (int32_t k = 0; k < count; ++k) {
    std::memcpy(saved[k], values[k].address, SizeOf(values[k].type));
    Item_TemplateDialog(d, kLabels[k])->text = std::string(values[k].label.view().substr(0, 255));
    std::string text;
    ValueToText_InputDialog(values[k].address, values[k].type, text);
    Item_TemplateDialog(d, kFields[k])->text = text;
  }
  // The first field starts with its whole text selected.
  SelectText_TemplateDialog(d, kFields[0], 0, int32_t(Item_TemplateDialog(d, kFields[0])->text.size()));
  ShowDialog_TemplateDialog(d);
  bool confirmed = false;
  for (;;) {
    const int32_t hit = ModalDialog_TemplateDialog(d, FilterUPP_DialogUtils);
    if (hit == kCancel) {
      // Cancel restores every variable, undoing fields that an earlier failed OK had already
      // converted.
      for (int32_t k = 0; k < count; ++k) std::memcpy(values[k].address, saved[k], SizeOf(values[k].type));
      break;
    }
    if (hit != kOK) continue;
    int32_t failed = 0;
    // Conversion stops at the first failing field, and the fields before it have already been
    // written.
    for (int32_t k = 0; k < count && failed == 0; ++k) {
      const std::string text = Item_TemplateDialog(d, kFields[k])->text.substr(0, kFieldChars);
      if (!TextToValue_InputDialog(text, values[k].type, values[k].address)) failed = kFields[k];
    }
    if (failed == 0) {
      confirmed = true;
      break;
    }
    // All selections are cleared so that only the failing field ends up selected.
    for (int32_t k = 0; k < count; ++k) SelectText_TemplateDialog(d, kFields[k], 0, 0);
    SelectText_TemplateDialog(d, failed, 0, int32_t(Item_TemplateDialog(d, failed)->text.size()));
    Redraw_TemplateDialog(d);
    Beep_Alert();
  }
  DisposeDialog_TemplateDialog(d);
  FromTextEditScrap_DialogUtils();
  RestoreCursor_Alert(cursor);
  return confirmed;
}

}  // namespace

void InitModule_InputDialog() { EnsureTemplates(); }

// An unknown type code leaves text empty. Integers are shown plainly and reals with magnitude
// letters, then trimmed.
void ValueToText_InputDialog(const void* value, int32_t type, std::string& text) {
  text.clear();
  char buffer[kFieldChars] = {};
  switch (type) {
    case 0:
      Integer_Decode(*static_cast<const int16_t*>(value), buffer, 0);
      break;
    case 1:
      Integer_Decode(*static_cast<const int32_t*>(value), buffer, 0);
      break;
    case 2:
      Engineering_Decode(*static_cast<const float*>(value), buffer, 10);
      break;
    case 3:
      Engineering_Decode(*static_cast<const double*>(value), buffer, 10);
      break;
    default:
      return;
  }
  text = Trimmed(std::string(StrRef(buffer).view()));
}

// The variable is written only on success, so a refused text leaves it as it was.
bool TextToValue_InputDialog(const std::string& text, int32_t type, void* value) {
  int64_t i = 0;
  double x = 0;
  switch (type) {
    case 0:
      if (!WholeInteger(text, std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max(), i))
        return false;
      *static_cast<int16_t*>(value) = int16_t(i);
      return true;
    case 1:
      if (!WholeInteger(text, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), i))
        return false;
      *static_cast<int32_t*>(value) = int32_t(i);
      return true;
    case 2:
      if (!WholeReal(text, kMaxReal32, x)) return false;
      *static_cast<float*>(value) = float(x);
      return true;
    case 3:
      if (!WholeReal(text, std::numeric_limits<double>::max(), x)) return false;
      *static_cast<double*>(value) = x;
      return true;
    default:
      return false;
  }
}

// Each of these wrappers puts its rows in a Value array, in order, and hands them to Ask.
bool One_InputDialog(StrRef prompt, StrRef label1, void* value1, int32_t type1) {
  const Value values[] = {{label1, value1, type1}};
  return Ask(prompt, values, 1);
}

bool Two_InputDialog(StrRef prompt, StrRef label1, void* value1, int32_t type1, StrRef label2, void* value2,
                     int32_t type2) {
  const Value values[] = {{label1, value1, type1}, {label2, value2, type2}};
  return Ask(prompt, values, 2);
}

bool Three_InputDialog(StrRef prompt, StrRef label1, void* value1, int32_t type1, StrRef label2, void* value2,
                       int32_t type2, StrRef label3, void* value3, int32_t type3) {
  const Value values[] = {{label1, value1, type1}, {label2, value2, type2}, {label3, value3, type3}};
  return Ask(prompt, values, 3);
}

bool Four_InputDialog(StrRef prompt, StrRef label1, void* value1, int32_t type1, StrRef label2, void* value2,
                      int32_t type2, StrRef label3, void* value3, int32_t type3, StrRef label4, void* value4,
                      int32_t type4) {
  const Value values[] = {
      {label1, value1, type1}, {label2, value2, type2}, {label3, value3, type3}, {label4, value4, type4}};
  return Ask(prompt, values, 4);
}
