// The entries of pop-up list items and the value checks of ModDialogUt.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "base/Buffer.h"
#include "base/Decode.h"
#include "base/Encode.h"
#include "base/LongMath.h"
#include "base/Strings.h"
#include "dialog/ModDialogTools.h"
#include "dialog/ModDialogUt.h"
#include "shell/Alert.h"

namespace {

constexpr int32_t kEntryTextHigh = 76;  // 77 characters used

bool IsList(const DialogItem& it) { return it.Kind == ItemKind::List || it.Kind == ItemKind::FramedList; }

// Yields the item only after CreateMenuList_ModDialogUt has set Menu; otherwise, and for
// out-of-range numbers, it yields nullptr.
DialogItem* ListItem(DialogRecord& d, int32_t item) {
  if (item < 1 || item > d.ItemCount || !d.Items) return nullptr;
  DialogItem* it = d.Items[item];
  return IsList(*it) && it->Menu ? it : nullptr;
}

// Each entry occupies the buffer's aligned size, so a table of count entries takes count times
// that. Entry uses the same stride.
int32_t EntryBytes(int32_t count) { return count * AlignedSize_Buffer(int32_t(sizeof(ListEntry))); }

// Memory goes back to the item buffer only while one exists. The pointer and capacity are cleared
// either way, so the next growth starts again at 10.
void FreeTable(DialogRecord& d, DialogItem& it) {
  if (!it.Entries) return;
  void* address = it.Entries;
  if (d.ItemBuffer) Deallocate_Buffer(d.ItemBuffer, EntryBytes(it.EntryCapacity), address);
  it.Entries = nullptr;
  it.EntryCapacity = 0;
}

// The index is 0-based; the public routines take 1-based entries and pass entry - 1.
ListEntry& Entry(const DialogItem& it, int32_t index) {
  return *reinterpret_cast<ListEntry*>(reinterpret_cast<char*>(it.Entries) +
                                       size_t(AlignedSize_Buffer(int32_t(sizeof(ListEntry)))) * size_t(index));
}

// The integer reader stops quietly at the first character after its digits;
// a typed integer must be nothing else than blanks, a sign and digits.
bool WholeInteger(StrRef text) {
  // Examples: " -12 " passes. "12a", "-", "1 2" and an all-blank text fail, the last two because
  // digits, or anything after the trailing blanks, are missing or left over.
  const std::string_view v = text.view();
  size_t i = v.find_first_not_of(' ');
  if (i == std::string_view::npos) return false;
  if (v[i] == '+' || v[i] == '-') ++i;
  const size_t digits = i;
  while (i < v.size() && v[i] >= '0' && v[i] <= '9') ++i;
  if (i == digits) return false;
  while (i < v.size() && v[i] == ' ') ++i;
  return i == v.size();
}

}  // namespace

bool ValidListIndex_50(const DialogRecord& dialog, int32_t item, int32_t entry) {
  if (item < 1 || item > dialog.ItemCount || !dialog.Items) return false;
  const DialogItem& it = *dialog.Items[item];
  return IsList(it) && it.Menu && entry >= 1 && entry <= it.EntryCount;
}

// Starts an empty entry table, freeing any earlier one, so calling it again empties the list. The
// suffix kept in Unit is what GetListText_ModDialogUt appends to every entry.
void CreateMenuList_ModDialogUt(DialogRecord& dialog, int32_t item, StrRef suffix) {
  if (item < 1 || item > dialog.ItemCount || !dialog.Items) return;
  DialogItem& it = *dialog.Items[item];
  if (!IsList(it)) return;
  FreeTable(dialog, it);
  Assign_Strings(it.Unit, suffix);
  it.MenuId = 32767;
  it.EntryCount = 0;
  it.Menu = true;
  dialog.Changed = true;
}

void DisposeList_ModDialogUt(DialogRecord& dialog, int32_t item) {
  if (item < 1 || item > dialog.ItemCount || !dialog.Items) return;
  DialogItem& it = *dialog.Items[item];
  if (!IsList(it)) return;
  FreeTable(dialog, it);
  // With Menu cleared, ListItem and ValidListIndex_50 refuse the item until
  // CreateMenuList_ModDialogUt runs again.
  it.Menu = false;
  it.EntryCount = 0;
}

void AddListItem_ModDialogUt(DialogRecord& dialog, int32_t item, StrRef text) {
  DialogItem* it = ListItem(dialog, item);
  if (!it || !dialog.ItemBuffer) return;
  if (it->EntryCount >= it->EntryCapacity) {
    // Capacity grows 0 → 10 → 20 → 40 … → 20480. The next step, 40960, fails the 32000 test, so a
    // list holds at most 20480 entries.
    const int32_t capacity = it->EntryCapacity < 10 ? 10 : 2 * it->EntryCapacity;
    if (capacity > 32000) return;
    void* table = nullptr;
    Allocate_Buffer(dialog.ItemBuffer, EntryBytes(capacity), table);
    if (!table) return;
    // The old entries are copied before the old table is freed. A failed allocation returns
    // earlier and leaves the table and count untouched.
    if (it->Entries) std::memcpy(table, it->Entries, size_t(EntryBytes(it->EntryCount)));
    FreeTable(dialog, *it);
    it->Entries = static_cast<ListEntry*>(table);
    it->EntryCapacity = int16_t(capacity);
  }
  ListEntry& e = Entry(*it, it->EntryCount);
  // The entry is reset first so that nothing left from an earlier use of this slot remains.
  e = ListEntry{};
  Assign_Strings(StrVar(e.Text, kEntryTextHigh), text);
  // "-" and "-----" give disabled entries; an empty text gives an enabled one.
  e.Enabled = !(text.length() > 0 && text[0] == '-');
  ++it->EntryCount;
  dialog.Changed = true;
}

void GetListText_ModDialogUt(DialogRecord& dialog, int32_t item, int32_t entry, StrVar text) {
  Clear_Strings(text);
  if (!ValidListIndex_50(dialog, item, entry)) return;
  const DialogItem& it = *dialog.Items[item];
  char buffer[kListEntryLength_ModDialog + 8] = {};
  Assign_Strings(buffer, Entry(it, entry - 1).Text);
  TrimLeading_Strings(buffer, ' ');
  // Example: "  10" trimmed to "10" with Width 1 becomes "1"; a negative Width leaves the text
  // whole.
  if (it.Width >= 0 && it.Width < int32_t(sizeof buffer)) buffer[it.Width] = '\0';
  Assign_Strings(text, buffer);
  // The suffix is added after the cut, so it does not count against Width: "10" with Unit " ms"
  // gives "10 ms".
  Concat_Strings(text, it.Unit);
}

void ChangeListText_ModDialogUt(DialogRecord& dialog, int32_t item, int32_t entry, StrRef text) {
  if (!ValidListIndex_50(dialog, item, entry)) return;
  Assign_Strings(StrVar(Entry(*dialog.Items[item], entry - 1).Text, kEntryTextHigh), text);
  dialog.Changed = true;
}

void EnableItemInList_ModDialogUt(DialogRecord& dialog, int32_t item, int32_t entry, bool enabled) {
  if (!ValidListIndex_50(dialog, item, entry)) return;
  Entry(*dialog.Items[item], entry - 1).Enabled = enabled;
}

bool ItemEnabled_ModDialogUt(DialogRecord& dialog, int32_t item, int32_t entry) {
  return ValidListIndex_50(dialog, item, entry) && Entry(*dialog.Items[item], entry - 1).Enabled;
}

// The entries behind the removed one move up, so the table and the menu built
// from it keep naming the same entries.
void RemoveItemFromList_ModDialogUt(DialogRecord& dialog, int32_t item, int32_t entry) {
  if (!ValidListIndex_50(dialog, item, entry)) return;
  DialogItem& it = *dialog.Items[item];
  // Example: with 4 entries, removing entry 2 copies slots 2→1 and 3→2 (0-based), leaving 3
  // entries.
  for (int32_t i = entry - 1; i + 1 < it.EntryCount; ++i) Entry(it, i) = Entry(it, i + 1);
  --it.EntryCount;
  dialog.Changed = true;
}

// A typed NaN or infinity is refused where limits apply: the limits guard
// values such as holding potentials and gains, and neither passes them.
bool CheckNumber_ModDialogUt(StrRef text, double min, double max, double factor, double& result, bool real,
                             bool alert) {
  double x = 0;
  if (real) {
    // Only a return of -1 from the reader counts as a complete number.
    if (Engineering_Encode(text, x) != -1) return false;
  } else {
    int32_t n = 0;
    // The integer reader must accept the text and WholeInteger must also pass it, because the
    // reader stops quietly at trailing characters.
    if (Integer_Encode(text, n) != -1 || !WholeInteger(text)) return false;
    x = n;
  }
  if (!IsValidNumber_LongMath(x)) {
    if (min != max) return false;
    result = x;
    return true;
  }
  // The limits are in stored units: "250" typed with factor 1000 is checked as 0.25.
  x /= factor;
  // Example with min 0 and max 10: an alert shows "Number must be >= 0 and <= 10 !" and refuses.
  // Without an alert, 12 is stored as 10 and -3 as 0.
  if (x < min || x > max) {
    if (alert) {
      char message[120] = "Number must be >= ";
      auto append = [&](double v) {
        // Real limits are written with Fixed_Decode; integer limits are rounded first.
        if (real)
          Fixed_Decode(v, message, 5, 2);
        else
          Integer_Decode(Round_ModDialogTools(v), message, 0);
      };
      append(min);
      Concat_Strings(message, " and <= ");
      append(max);
      Concat_Strings(message, " !");
      Beep_Alert();
      OK_Alert(message);
      return false;
    }
    result = x < min ? min : max;
    return true;
  }
  result = x;
  return true;
}

void CheckOneValue_ModDialogUt(DialogRecord& dialog, int32_t item) {
  if (item < 1 || item > dialog.ItemCount || !dialog.Items) return;
  DialogItem& it = *dialog.Items[item];
  if (!it.ValueRef) return;
  switch (it.Kind) {
    case ItemKind::Button:
    case ItemKind::Switch:
    case ItemKind::RadioButton:
    case ItemKind::CheckBox:
    case ItemKind::FramedBool:
    case ItemKind::Pane: {
      uint8_t& b = *static_cast<uint8_t*>(it.ValueRef);
      // Any byte other than 1 becomes 0; for example 2 becomes 0.
      b = b == 1 ? 1 : 0;
      break;
    }
    case ItemKind::MultiCheck: {
      uint16_t& s = *static_cast<uint16_t*>(it.ValueRef);
      // Digits gives the number of boxes: with Digits 3, 0xFF becomes 0x07. A Digits of 0 or less
      // clears every bit, and 16 or more is set to 16 with the bits kept.
      if (it.Digits < 16)
        s = uint16_t(s & ((1u << std::max<int32_t>(it.Digits, 0)) - 1u));
      else
        it.Digits = 16;
      break;
    }
    case ItemKind::FramedNumber:
    case ItemKind::Drag: {
      // Framed numbers are read and written back without limits here; only drag values are
      // clamped.
      double v = ReadValue_ModDialogTools(it);
      if (it.Kind == ItemKind::Drag) {
        if (v > it.Max)
          v = it.Max;
        else if (v < it.Min)
          v = it.Min;
        // A value that is no number (loaded from a file) passes both
        // comparisons. Typed and played values are refused where limits
        // apply; a loaded one has nothing to fall back to, so it becomes the
        // value nearest zero that the limits allow.
        else if (std::isnan(v) && it.Min != it.Max)
          v = std::clamp(0.0, std::min(it.Min, it.Max), std::max(it.Min, it.Max));
      }
      WriteValue_ModDialogTools(it, v);
      break;
    }
    case ItemKind::List:
    case ItemKind::FramedList: {
      uint8_t& b = *static_cast<uint8_t*>(it.ValueRef);
      // The value is a 0-based index: with 3 entries a stored 5 becomes 2, and an empty list gives
      // 0.
      if (b >= it.EntryCount) b = uint8_t(it.EntryCount > 0 ? it.EntryCount - 1 : 0);
      break;
    }
    default:
      break;
  }
}

void CheckAllValues_ModDialogUt(DialogRecord& dialog) {
  for (int32_t i = dialog.ItemCount; i >= 1; --i) CheckOneValue_ModDialogUt(dialog, i);
}

void CopyString_ModDialogUt(StrRef source, StrVar destination, int32_t limitA, int32_t limitB) {
  if (destination.high < 0) return;
  // Example: limits 10 and 8, a 20-character source and high 30 give n = 7, so 7 characters are
  // copied and destination[7] ends the string.
  int32_t n = std::min({limitA, limitB}) - 1;
  n = std::min({n, source.length(), destination.high});
  if (n < 0) n = 0;
  // memmove lets source and destination overlap.
  if (n > 0) std::memmove(destination.chars, source.chars, size_t(n));
  destination[n] = '\0';
}

void* LowByteAdr_ModDialogUt(void* address, int32_t offset) {
  // On little-endian hosts the low byte is at the address itself, so the offset is used only on
  // big-endian hosts.
  if constexpr (std::endian::native == std::endian::little) return address;
  return static_cast<char*>(address) + offset;
}
