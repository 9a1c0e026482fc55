// Feeds arbitrary bytes as a dialog layout file to a dialog holding one item
// of every kind. Whatever the bytes, a refused layout must leave the dialog
// exactly as it was, and an accepted one must leave every text terminated
// and every rectangle the right way round. The layout then stored from the
// dialog, laid over a fresh one, must give the same layout again: what a
// user stores is what the next start shows.
#include "dialog/IODialog.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int32_t kItems = 19;

struct Demo {
  DialogRecord dialog;
  DialogItem items[kItems + 1];
  DialogItemPtr pointers[kItems + 1];

  Demo() {
    std::strcpy(dialog.Name, "Fuzz Dialog");
    dialog.Version = 900;
    dialog.ItemCount = kItems;
    dialog.Items = pointers;
    for (int32_t i = 0; i <= kItems; ++i) {
      pointers[i] = &items[i];
      items[i].Kind = ItemKind(i % 19);
      // Item 19 repeats kind 0 under a name that item 1 also has.
      std::snprintf(items[i].Name, sizeof items[i].Name, "Item%d", i == kItems ? 1 : i);
      items[i].Rect = Rect16{int16_t(10 * i), int16_t(5 * i), int16_t(10 * i + 16), int16_t(5 * i + 60)};
    }
  }
};

void Fresh(Demo& demo) {
  demo = Demo();
  for (int32_t i = 0; i <= kItems; ++i) demo.pointers[i] = &demo.items[i];
  demo.dialog.Items = demo.pointers;
}

std::vector<uint8_t> Image(DialogRecord& d) {
  std::vector<uint8_t> image(std::size_t(kHeaderLength_IODialog + (d.ItemCount + 1) * kRecordLength_IODialog));
  MakeLayoutImage_IODialog(d, image.data(), int32_t(image.size()));
  return image;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 64 * 1024) return 0;
  static Demo demo;
  Fresh(demo);
  const std::vector<uint8_t> before = Image(demo.dialog);
  const bool ignoreVersion = size > 0 && (data[size - 1] & 1) != 0;
  int32_t bad = 0;
  const LayoutCheck_IODialog result =
      ApplyLayout_IODialog(data, int32_t(size), demo.dialog, ignoreVersion, bad);
  if (result != LayoutCheck_IODialog::Ok) {
    if (Image(demo.dialog) != before) std::abort();
    return 0;
  }
  if (CheckHeader_IODialog(data, int32_t(size), demo.dialog) == LayoutCheck_IODialog::HeaderLength) std::abort();
  for (const DialogItem& it : demo.items) {
    if (std::memchr(it.Name, 0, sizeof it.Name) == nullptr || std::memchr(it.Text, 0, sizeof it.Text) == nullptr ||
        std::memchr(it.Unit, 0, sizeof it.Unit) == nullptr || std::memchr(it.Prefix, 0, sizeof it.Prefix) == nullptr)
      std::abort();
    if (it.Rect.right < it.Rect.left || it.Rect.bottom < it.Rect.top || it.Justify > 3 || it.NumberFormat > 3)
      std::abort();
  }
  const std::vector<uint8_t> stored = Image(demo.dialog);
  static Demo again;
  Fresh(again);
  // A layout taken despite a version conflict carries the file's version,
  // so the stored one asks the same question again: the same answer is given.
  if (ApplyLayout_IODialog(stored.data(), int32_t(stored.size()), again.dialog, ignoreVersion, bad) !=
      LayoutCheck_IODialog::Ok)
    std::abort();
  if (Image(again.dialog) != stored) std::abort();
  return 0;
}
