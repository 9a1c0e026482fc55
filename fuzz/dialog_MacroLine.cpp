// Feeds arbitrary bytes as one macro line to the line decoder, the item
// address resolver, the key reader and the two converters of older lines,
// against an open dialog with an item of every value type. The first byte
// picks normal or combined-names addressing and the decoding mode. Whatever
// the bytes, the record must address nothing, a menu or an existing item, and
// every text must stay terminated inside its array.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "base/Strings.h"
#include "dialog/MacrosTools.h"
#include "dialog/ModDialogTools.h"
#include "shell/MacEnv.h"

namespace {

constexpr int32_t kItems = 9;

struct Demo {
  DialogRecord dialog;
  DialogItem items[kItems + 1];
  DialogItemPtr pointers[kItems + 1];
  double real = 0;
  float single = 0;
  int32_t integer = 0;
  int16_t shortInteger = 0;
  uint16_t set = 0;
  uint8_t flag = 0;
  uint8_t index = 0;
  char text[32] = {};

  Demo() {
    std::strcpy(dialog.Name, "Fuzz Dialog");
    std::strcpy(dialog.IdName, "F");
    dialog.Open = true;
    dialog.ItemCount = kItems;
    dialog.Items = pointers;
    struct Shape {
      const char* name;
      ItemKind kind;
      ItemValueType type;
      void* value;
    };
    const Shape shapes[kItems + 1] = {
        {"", ItemKind::NotKnown, ItemValueType::Double, nullptr},
        {"Volts", ItemKind::Drag, ItemValueType::Double, &real},
        {"Ohms", ItemKind::Drag, ItemValueType::Single, &single},
        {"Count", ItemKind::Drag, ItemValueType::Int32, &integer},
        {"Gain", ItemKind::Drag, ItemValueType::Int16, &shortInteger},
        {"Channels", ItemKind::MultiCheck, ItemValueType::Set16, &set},
        {"Power", ItemKind::Switch, ItemValueType::Boolean, &flag},
        {"Range", ItemKind::List, ItemValueType::Byte, &index},
        {"Name", ItemKind::EditText, ItemValueType::String, text},
        {"Fuzz Dialog_OK", ItemKind::Button, ItemValueType::Boolean, &flag},
    };
    for (int32_t i = 0; i <= kItems; ++i) {
      pointers[i] = &items[i];
      std::strcpy(items[i].Name, shapes[i].name);
      items[i].Kind = shapes[i].kind;
      items[i].ValueType = shapes[i].type;
      items[i].ValueRef = shapes[i].value;
      items[i].Recordable = i % 2 == 1;
    }
    std::strcpy(items[1].Unit, " mV");
    items[1].Factor = 1000;
    std::strcpy(items[2].Unit, " M\xBD");
    items[2].NumberFormat = 3;
    items[5].Digits = 4;
    items[7].AuxCount = 1;
    items[8].Width = 31;
  }
};

bool Terminated(const char* text, std::size_t size) { return std::memchr(text, 0, size) != nullptr; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1024) return 0;
  static Demo demo;
  RootDialog_ModDialogTools.Next = &demo.dialog;
  demo.dialog.Prev = &RootDialog_ModDialogTools;
  const uint8_t shape = data[0];
  CombinedNames_MacEnv = (shape & 1) != 0;
  const bool keyMode = (shape & 2) != 0;
  const bool allItems = (shape & 4) != 0;

  // One line in an array of the size macro files use; longer input is cut.
  char line[256] = {};
  std::memcpy(line, data + 1, std::min<std::size_t>(size - 1, sizeof line - 1));

  char work[256];
  std::memcpy(work, line, sizeof work);
  ItemValueRecord record;
  const bool found = ExtractMacroItem_MacrosTools(work, record, keyMode, allItems);
  if (found != (record.ItemIndex != 0)) std::abort();
  if (record.ItemIndex != 0 && record.ItemIndex != -2 && (record.ItemIndex < 1 || record.ItemIndex > kItems))
    std::abort();
  if (!Terminated(work, sizeof work) || !Terminated(record.Text, sizeof record.Text) ||
      !Terminated(record.DialogName, sizeof record.DialogName))
    std::abort();

  DialogPtr dialog = nullptr;
  ItemValueRecord address;
  if (GetDialogItem_MacrosTools(line, int32_t(shape >> 4), dialog, address) && address.ItemIndex != -2 &&
      (dialog != &demo.dialog || address.ItemIndex < 0 || address.ItemIndex > kItems))
    std::abort();

  EventCode code = 0;
  uint8_t character = 0;
  ModifierSet modifiers = 0;
  bool anyCase = false, frontOnly = true, recognised = false;
  DecodeKey_MacrosTools(line, int32_t(shape >> 5), code, character, modifiers, anyCase, frontOnly, recognised);
  if (code > 47 || modifiers > 31) std::abort();

  std::memcpy(work, line, sizeof work);
  ReplaceNameByID_MacrosTools(work);
  if (!Terminated(work, sizeof work)) std::abort();
  std::memcpy(work, line, sizeof work);
  ReplaceIDAndName_48(work, (shape & 8) != 0);
  if (!Terminated(work, sizeof work)) std::abort();

  RootDialog_ModDialogTools.Next = nullptr;
  return 0;
}
