#include "shell/TemplateDialog.h"

#include <string>

#include "platform/Font.h"
#include "shell/MacEnv.h"
#include "shell/tests/AlertFixture.h"

namespace {

constexpr int32_t kTemplate = 9201;

class TemplateDialogTest : public AlertFixture {
 protected:
  void SetUp() override {
    AlertFixture::SetUp();
    DialogTemplate t;
    t.id = kTemplate;
    t.width = 300;
    t.height = 100;
    t.title = "Test";
    TemplateItem ok;
    ok.kind = DialogItemKind::Button;
    ok.box = {200, 70, 280, 90};
    ok.text = "OK";
    TemplateItem cancel = ok;
    cancel.box = {110, 70, 190, 90};
    cancel.text = "Cancel";
    TemplateItem field;
    field.kind = DialogItemKind::EditText;
    field.box = {13, 16, 287, 32};
    TemplateItem check;
    check.kind = DialogItemKind::CheckBox;
    check.box = {10, 44, 200, 60};
    check.text = "Option";
    t.items = {ok, cancel, field, check};
    RegisterTemplate_TemplateDialog(t);
  }
  // Runs the dialog with the default and cancel buttons set, driven by a
  // script of keys; the item that ended it.
  static int32_t Run(const char* script, std::string& text) {
    TemplateDialogPtr d = GetNewDialog_TemplateDialog(kTemplate);
    EXPECT_NE(d, nullptr);
    SetDefaultItem_TemplateDialog(d, 1);
    SetCancelItem_TemplateDialog(d, 2);
    Item_TemplateDialog(d, 3)->text = text;
    SelectText_TemplateDialog(d, 3, 0, int32_t(text.size()));
    Keys(script);
    const int32_t item = ModalDialog_TemplateDialog(d, nullptr);
    text = Item_TemplateDialog(d, 3)->text;
    DisposeDialog_TemplateDialog(d);
    return item;
  }
};

struct KeyCase {
  const char* script;
  const char* start;
  int32_t item;
  const char* text;
};

TEST_F(TemplateDialogTest, StandardKeysAndFieldEditing) {
  const KeyCase cases[] = {
      {"type abc\nkey return\n", "old", 1, "abc"},           // typing replaces the selection
      {"key right\ntype !\nkey enter\n", "hi", 1, "hi!"},     // arrow ends the selection
      {"key right\nkey delete\nkey delete\nkey return\n", "abc", 1, "a"},
      {"key left\nkey fwddelete\nkey return\n", "xyz", 1, "yz"},
      {"type x\nkey escape\n", "a", 2, "x"},
      {"key . cmd\n", "a", 2, "a"},
  };
  for (const KeyCase& c : cases) {
    std::string text = c.start;
    EXPECT_EQ(Run(c.script, text), c.item) << c.script;
    EXPECT_EQ(text, c.text) << c.script;
  }
}

// A text wider than a one-line field shows its end around the caret; a click
// at the field's left edge lands on the first character shown, not on 0.
TEST_F(TemplateDialogTest, LongTextScrollsInAOneLineField) {
  TemplateDialogPtr d = GetNewDialog_TemplateDialog(kTemplate);
  SetDefaultItem_TemplateDialog(d, 1);
  const std::string text = std::string(100, 'a') + "END";
  Item_TemplateDialog(d, 3)->text = text;
  SelectText_TemplateDialog(d, 3, int32_t(text.size()), int32_t(text.size()));
  ShowDialog_TemplateDialog(d);
  Rect c;
  ContentRect_Desktop(d->window, c);
  Keys(("click " + std::to_string(c.left + 15) + " " + std::to_string(c.top + 24) + "\ntype X\nkey return\n").c_str());
  EXPECT_EQ(ModalDialog_TemplateDialog(d, nullptr), 1);
  const std::size_t x = Item_TemplateDialog(d, 3)->text.find('X');
  EXPECT_GT(x, 50u);
  EXPECT_LT(x, 103u);
  DisposeDialog_TemplateDialog(d);
}

TEST_F(TemplateDialogTest, ClickOnACheckBoxEndsTheLoopWithItsNumber) {
  TemplateDialogPtr d = GetNewDialog_TemplateDialog(kTemplate);
  ShowDialog_TemplateDialog(d);
  Rect content;
  ContentRect_Desktop(d->window, content);
  Keys(("click " + std::to_string(content.left + 15) + " " + std::to_string(content.top + 50) + "\n").c_str());
  EXPECT_EQ(ModalDialog_TemplateDialog(d, nullptr), 4);
  // A click outside the dialog only beeps.
  const int64_t beeps = BeepCount_Desktop();
  Keys(("click 5 590\nclick " + std::to_string(content.left + 210) + " " + std::to_string(content.top + 80) + "\n")
           .c_str());
  EXPECT_EQ(ModalDialog_TemplateDialog(d, nullptr), 1);
  EXPECT_EQ(BeepCount_Desktop(), beeps + 1);
  DisposeDialog_TemplateDialog(d);
}

// A caller that ignores what the responder makes up (here: every item) is
// still ended, by the cancel button.
TEST_F(TemplateDialogTest, MadeUpAnswersCannotLoopForEver) {
  TemplateDialogPtr d = GetNewDialog_TemplateDialog(kTemplate);
  SetDefaultItem_TemplateDialog(d, 1);
  SetCancelItem_TemplateDialog(d, 2);
  int32_t item = 0;
  int32_t rounds = 0;
  while ((item = ModalDialog_TemplateDialog(d, nullptr)) != 2) ASSERT_LT(++rounds, 100);
  EXPECT_GT(rounds, 1);
  DisposeDialog_TemplateDialog(d);
  // Without a default, the cancel button is the made-up answer.
  d = GetNewDialog_TemplateDialog(kTemplate);
  SetCancelItem_TemplateDialog(d, 2);
  EXPECT_EQ(ModalDialog_TemplateDialog(d, nullptr), 2);
  DisposeDialog_TemplateDialog(d);
}

// A question waiting for a person ends when the program is told to quit
// (a signal's quit procedure has run), with its cancelling answer: an alert
// nobody answers must not keep the program from ending.
TEST_F(TemplateDialogTest, ATerminationEndsAnUnansweredQuestionWithItsCancelButton) {
  TemplateDialogPtr d = GetNewDialog_TemplateDialog(kTemplate);
  SetDefaultItem_TemplateDialog(d, 1);
  SetCancelItem_TemplateDialog(d, 2);
  SetAutoAnswer_Responder(AutoAnswer::Never);
  Terminate_MacEnv();
  EXPECT_EQ(ModalDialog_TemplateDialog(d, nullptr), 2);
  Terminated_MacEnv = false;
  DisposeDialog_TemplateDialog(d);
}

TEST_F(TemplateDialogTest, ScriptedAnswersFillFieldsInItemOrder) {
  TemplateDialogPtr d = GetNewDialog_TemplateDialog(kTemplate);
  Answer(1, {"typed"});
  EXPECT_EQ(ModalDialog_TemplateDialog(d, nullptr), 1);
  EXPECT_EQ(Item_TemplateDialog(d, 3)->text, "typed");
  EXPECT_EQ(Last().templateId, kTemplate);
  EXPECT_EQ(Last().texts[3], "Option");
  DisposeDialog_TemplateDialog(d);
  EXPECT_EQ(GetNewDialog_TemplateDialog(424242), nullptr);
}

TEST_F(TemplateDialogTest, WrapBreaksAtBlanksAndLineEnds) {
  std::vector<LineSpan_TemplateDialog> lines;
  const int32_t w = TextWidth_Font(kSystemFont_Font, kDialogFontSize, 0, "aaaa bbbb");
  WrapLines_TemplateDialog("aaaa bbbb cccc\rdd\r\nee\n", w, lines);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0].start, 0);
  EXPECT_EQ(lines[0].count, 10);  // "aaaa bbbb " up to and with the blank
  EXPECT_EQ(lines[1].start, 10);
  EXPECT_EQ(lines[2].start, 15);  // "dd"
  EXPECT_EQ(lines[3].start, 19);  // "ee" after CR LF
  EXPECT_EQ(lines[4].count, 0);   // after the last LF
  // A word wider than the line is broken inside.
  WrapLines_TemplateDialog(std::string(200, 'm'), 50, lines);
  EXPECT_GT(lines.size(), 5u);
  for (const LineSpan_TemplateDialog& l : lines) EXPECT_GT(l.count, 0);
}

}  // namespace
