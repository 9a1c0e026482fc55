/*
 * Drives the dialog helpers against two registered templates: one with OK, Cancel, a prompt and an
 * edit field, and one that is the same without the field. Key events built by `Key` go straight to
 * the two filter procedures. A table of cases checks which keys each filter takes and which item
 * it answers. The remaining tests cover command-key editing in the field, long item texts, item
 * settings, and how the dialog's text scrap and the system clipboard pass text between them.
 */
#include "shell/DialogUtils.h"

#include <cstring>
#include <string>

#include "base/BufferText.h"
#include "shell/Alert.h"
#include "shell/ScrapUtil.h"
#include "shell/tests/AlertFixture.h"

namespace {

// The second template is the first with its last item, the edit field, removed.
constexpr int32_t kWithField = 9101;
constexpr int32_t kWithoutField = 9102;

class DialogUtilsTest : public AlertFixture {
 protected:
  // The tests address OK as item 1, Cancel as 2 and the field as 4, following their order in
  // `t.items`.
  void SetUp() override {
    AlertFixture::SetUp();
    DialogTemplate t;
    t.id = kWithField;
    t.width = 300;
    t.height = 100;
    TemplateItem ok;
    ok.kind = DialogItemKind::Button;
    ok.box = {200, 70, 280, 90};
    ok.text = "OK";
    // Copying `ok` keeps the Button kind, so only the box and the text need changing.
    TemplateItem cancel = ok;
    cancel.box = {110, 70, 190, 90};
    cancel.text = "Cancel";
    // The prompt keeps the default kind of `TemplateItem`.
    TemplateItem prompt;
    prompt.box = {10, 10, 290, 26};
    prompt.text = "Prompt";
    TemplateItem field;
    field.kind = DialogItemKind::EditText;
    field.box = {13, 36, 287, 52};
    t.items = {ok, cancel, prompt, field};
    RegisterTemplate_TemplateDialog(t);
    // `t` is reused: `pop_back` drops the field, so this template registers only three items.
    t.id = kWithoutField;
    t.items.pop_back();
    RegisterTemplate_TemplateDialog(t);
  }
  // Builds a KeyDown event. Modifiers default to none, so `Key(13)` is a plain Return.
  static Event Key(uint8_t c, uint16_t modifiers = 0) {
    Event e;
    e.kind = EventKind::KeyDown;
    e.character = c;
    e.modifiers = modifiers;
    return e;
  }
};

// `withReturn` picks `FilterUPP_DialogUtils` over `FilterNoCRUPP_DialogUtils`, and `field` picks
// the template. `item` is checked only when `handled` is expected.
struct FilterCase {
  const char* what;
  uint8_t character;
  uint16_t modifiers;
  bool withReturn;
  bool field;
  bool handled;
  int32_t item;
};

// The rows show the edge cases: the no-Return filter passes Return on to the field but still maps
// Enter to item 1. Escape is not taken without a field, though Command-period is and answers 2.
// Command-Q is swallowed with item 0.
TEST_F(DialogUtilsTest, FilterKeyTable) {
  const FilterCase cases[] = {
      {"return", 13, 0, true, true, true, 1},
      {"return to the field", 13, 0, false, true, false, 0},
      {"enter", 3, 0, false, true, true, 1},
      {"escape with a field", 27, 0, true, true, true, 2},
      {"escape without a field", 27, 0, true, false, false, 0},
      {"cmd-period", '.', kCommandKey, true, false, true, 2},
      {"cmd-q swallowed", 'q', kCommandKey, true, true, true, 0},
      {"plain letter", 'a', 0, true, true, false, 0},
  };
  for (const FilterCase& c : cases) {
    TemplateDialogPtr d = GetNewDialog_TemplateDialog(c.field ? kWithField : kWithoutField);
    ASSERT_NE(d, nullptr);
    // Starts at -1, which no row expects, so a handled key that never sets the item shows up as a
    // failure.
    int32_t item = -1;
    const DialogFilter_TemplateDialog filter = c.withReturn ? FilterUPP_DialogUtils : FilterNoCRUPP_DialogUtils;
    const bool handled = filter(d, Key(c.character, c.modifiers), item);
    EXPECT_EQ(handled, c.handled) << c.what;
    if (handled) {
      EXPECT_EQ(item, c.item) << c.what;
    }
    DisposeDialog_TemplateDialog(d);
  }
}

// An uppercase 'C' still copies. Cut removes the selected "hello" at 0..5, and pasting at the
// empty selection 6..6, the end of " world", appends it. The item stays 0, so no button is
// pressed.
TEST_F(DialogUtilsTest, CommandKeysCutCopyAndPasteInTheField) {
  TemplateDialogPtr d = GetNewDialog_TemplateDialog(kWithField);
  Item_TemplateDialog(d, 4)->text = "hello world";
  SelectText_TemplateDialog(d, 4, 0, 5);
  int32_t item = 0;
  EXPECT_TRUE(FilterUPP_DialogUtils(d, Key('C', kCommandKey), item));
  EXPECT_EQ(TextEditScrap_TemplateDialog, "hello");
  EXPECT_TRUE(FilterUPP_DialogUtils(d, Key('x', kCommandKey), item));
  EXPECT_EQ(Item_TemplateDialog(d, 4)->text, " world");
  SelectText_TemplateDialog(d, 4, 6, 6);
  EXPECT_TRUE(FilterUPP_DialogUtils(d, Key('v', kCommandKey), item));
  EXPECT_EQ(Item_TemplateDialog(d, 4)->text, " worldhello");
  EXPECT_EQ(item, 0);
  DisposeDialog_TemplateDialog(d);
}

// The 300 characters are kept whole. Reading them into a 10-byte buffer yields 9 characters plus
// the terminator.
TEST_F(DialogUtilsTest, ItemTextsHaveNo255Limit) {
  TemplateDialogPtr d = GetNewDialog_TemplateDialog(kWithField);
  const std::string long300(300, 'q');
  SetItemText_DialogUtils(d, 4, StrRef(std::string_view(long300)));
  EXPECT_EQ(Item_TemplateDialog(d, 4)->text.size(), 300u);
  char small[10];
  std::memset(small, 'z', sizeof small);
  GetItemText_DialogUtils(d, 4, small);
  EXPECT_EQ(std::strlen(small), 9u);
  // Giving item 1 the outline procedure makes it the default item, with Cancel, item 2, as the
  // cancel item.
  SetItemProc_DialogUtils(d, 1, OutlineButtonUPP_DialogUtils);
  EXPECT_EQ(d->defaultItem, 1);
  EXPECT_EQ(d->cancelItem, 2);
  SetRadioButton_DialogUtils(d, 1, true);
  EXPECT_EQ(Item_TemplateDialog(d, 1)->value, 1);
  ShowControl_DialogUtils(d, 2, false);
  Highlight_DialogUtils(d, 1, false);
  // A hidden cancel button and a dimmed default cannot be pressed by keys.
  int32_t hit = 0;
  EXPECT_FALSE(HandleEvent_TemplateDialog(d, nullptr, Key(13), hit));
  EXPECT_FALSE(HandleEvent_TemplateDialog(d, nullptr, Key(27), hit));
  DisposeDialog_TemplateDialog(d);
}

// With a three-line clipboard, the edit dialog's scrap gets only its first line, and the clipboard
// itself stays whole.
TEST_F(DialogUtilsTest, EditDialogKeepsAClipboardOfSeveralLines) {
  ASSERT_EQ(PutScrap_Clipboard(kTextType_Clipboard, "first\rsecond\rthird"), 0);
  char text[32] = "x";
  Answer(1, {"y"});
  ASSERT_TRUE(EditString_Alert("Name", text));
  EXPECT_EQ(TextEditScrap_TemplateDialog, "first");
  std::string clip;
  ASSERT_EQ(GetScrapText_Clipboard(clip), 0);
  EXPECT_EQ(clip, "first\rsecond\rthird");
}

// `ToTextEditScrap_DialogUtils` before the dialog and `FromTextEditScrap_DialogUtils` after it
// carry a copy made in the field out to the clipboard, replacing "old".
TEST_F(DialogUtilsTest, CopyInAFieldReplacesTheClipboard) {
  ASSERT_EQ(PutScrap_Clipboard(kTextType_Clipboard, "old"), 0);
  ToTextEditScrap_DialogUtils();
  TemplateDialogPtr d = GetNewDialog_TemplateDialog(kWithField);
  Item_TemplateDialog(d, 4)->text = "copied words";
  SelectText_TemplateDialog(d, 4, 0, 12);
  int32_t item = 0;
  FilterUPP_DialogUtils(d, Key('c', kCommandKey), item);
  DisposeDialog_TemplateDialog(d);
  FromTextEditScrap_DialogUtils();
  std::string clip;
  ASSERT_EQ(GetScrapText_Clipboard(clip), 0);
  EXPECT_EQ(clip, "copied words");
}

}  // namespace
