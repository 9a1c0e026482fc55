// The number questions: which texts each variable type accepts, the refusal
// that keeps the dialog open with a beep, Cancel restoring every variable,
// and Return and Escape typed into the dialog on the headless desktop.
#include <cmath>

#include "DialogFixture.h"
#include "PictureCheck.h"
#include "dialog/InputDialog.h"
#include "base/SysCalls.h"
#include "platform/HeadlessBackend.h"
#include "shell/TemplateDialog.h"

namespace {

// Each test starts from the fixture's state, with the input-dialog module initialised after the
// base setup.
class InputDialogTest : public DialogFixture {
 protected:
  void SetUp() override {
    DialogFixture::SetUp();
    InitModule_InputDialog();
  }
  // Queues one scripted reply for the next question: the item pressed and the texts typed into its
  // fields. In these tests item 1 confirms with the texts and item 2 cancels.
  static void Answer(int32_t item, std::vector<std::string> texts = {}) { PushAnswer_Responder({item, texts}); }
};

// One conversion: type picks the variable written (0 int16_t, 1 int32_t, 2 float, any other
// double), and value is checked only when accepted is true.
struct TextCase {
  int32_t type;
  const char* text;
  bool accepted;
  double value;
};

TEST_F(InputDialogTest, AcceptedTextsByType) {
  // The cases sit on the edges. 32768 is one past the int16_t range, 1e39 overflows a float but
  // fits a double, and m or k scales by 1e-3 or 1e3, so -2.5k gives -2500. Blanks around a number
  // are allowed, while INF, NAN, trailing letters, the empty text and type 7 are refused.
  const TextCase cases[] = {
      {0, "32768", false, 0},        {0, "-32768", true, -32768}, {0, "32767", true, 32767},
      {0, "12abc", false, 0},        {0, " 12 ", true, 12},        {0, "", false, 0},
      {1, "2147483647", true, 2147483647.0}, {1, "2147483648", false, 0}, {1, "-7", true, -7},
      {2, "1e39", false, 0},         {2, "3.4e38", true, 3.4e38}, {2, "5m", true, 0.005},
      {3, "1e39", true, 1e39},       {3, "12abc", false, 0},      {3, "INF", false, 0},
      {3, "NAN", false, 0},          {3, "-2.5k", true, -2500},   {7, "1", false, 0},
  };
  for (const TextCase& c : cases) {
    double d = 0;
    float f = 0;
    int32_t i = 0;
    int16_t s = 0;
    void* address = c.type == 0 ? static_cast<void*>(&s)
                    : c.type == 1 ? static_cast<void*>(&i)
                    : c.type == 2 ? static_cast<void*>(&f)
                                  : static_cast<void*>(&d);
    EXPECT_EQ(TextToValue_InputDialog(c.text, c.type, address), c.accepted) << c.type << " " << c.text;
    if (!c.accepted) continue;
    const double got = c.type == 0 ? s : c.type == 1 ? i : c.type == 2 ? double(f) : d;
    // The tolerance is relative, a millionth of the expected value, so 3.4e38 read into a float
    // passes despite rounding.
    EXPECT_NEAR(got, c.value, std::fabs(c.value) * 1e-6) << c.text;
  }
}

// Each double is turned into the dialog's text and read back; the round trip must keep it within a
// millionth, even at 1e39 and -3e-12.
TEST_F(InputDialogTest, ShownTextsReadBackToTheSameValue) {
  const double reals[] = {0.0125, -3e-12, 1e39, 42};
  for (double x : reals) {
    std::string text;
    ValueToText_InputDialog(&x, 3, text);
    double back = 0;
    ASSERT_TRUE(TextToValue_InputDialog(text, 3, &back)) << text;
    EXPECT_NEAR(back, x, std::fabs(x) * 1e-6) << text;
  }
  int16_t s = -32768;
  std::string text;
  ValueToText_InputDialog(&s, 0, text);
  EXPECT_EQ(text, "-32768");
}

// The first reply types 32768 into an int16_t field. The refusal beeps once and asks again, and
// the second reply cancels, so two questions were asked and gain keeps 5.
TEST_F(InputDialogTest, RefusedFieldBeepsAndKeepsTheDialogOpen) {
  int16_t gain = 5;
  const int32_t beeps = BeepCount_SysCalls();
  Answer(1, {"32768"});
  Answer(2);
  EXPECT_FALSE(One_InputDialog("Amplifier", "Gain", &gain, 0));
  EXPECT_EQ(gain, 5);
  EXPECT_EQ(Asked_Responder().size(), 2u);
  EXPECT_EQ(BeepCount_SysCalls(), beeps + 1);
  const ModalQuestion& shown = Asked_Responder().front();
  EXPECT_EQ(shown.templateId, 2010);
  Answer(1, {"-32768"});
  EXPECT_TRUE(One_InputDialog("Amplifier", "Gain", &gain, 0));
  EXPECT_EQ(gain, -32768);
}

// The OK reply's 7 is valid for the double but 1e39 overflows the float, so the dialog stays open.
// Cancel then leaves both variables at their old values, even the one whose text was valid.
TEST_F(InputDialogTest, CancelAfterAPartlyAcceptedOKRestoresBoth) {
  double first = 1.5;
  float second = 2.5f;
  Answer(1, {"7", "1e39"});
  Answer(2);
  EXPECT_FALSE(Two_InputDialog("Scale", "Factor", &first, 3, "Offset", &second, 2));
  EXPECT_EQ(first, 1.5);
  EXPECT_EQ(second, 2.5f);
}

TEST_F(InputDialogTest, AllFourValuesAreWrittenOnOK) {
  int16_t a = 0;
  int32_t b = 0;
  float c = 0;
  double d = 0;
  Answer(1, {"1", "200000", "0.5", "3m"});
  ASSERT_TRUE(Four_InputDialog("Four", "a", &a, 0, "b", &b, 1, "c", &c, 2, "d", &d, 3));
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 200000);
  EXPECT_EQ(c, 0.5f);
  EXPECT_DOUBLE_EQ(d, 0.003);
  EXPECT_EQ(Asked_Responder().back().templateId, 2013);
}

// A null address for the second value makes the call return false before any question is shown.
TEST_F(InputDialogTest, MissingAddressOrCountShowsNothing) {
  double x = 1;
  EXPECT_FALSE(Two_InputDialog("p", "x", &x, 3, "y", nullptr, 3));
  EXPECT_TRUE(Asked_Responder().empty());
}

struct KeyCase {
  const char* script;
  bool result;
  double value;
};

TEST_F(InputDialogTest, ReturnConfirmsAndEscapeCancels) {
  const KeyCase cases[] = {{"type 42\nkey return\n", true, 42}, {"type 42\nkey escape\n", false, 7}};
  for (const KeyCase& c : cases) {
    // Static so the captureless lambda can read the current case's script.
    static std::string script;
    script = c.script;
    InstallShownProc_TemplateDialog([](TemplateDialogPtr) {
      std::string error;
      RunScript_Headless(script, error);
      EXPECT_EQ(error, "");
    });
    // With no automatic answers, the typed keys end the dialog: Return keeps 42 and Escape leaves
    // 7.
    SetAutoAnswer_Responder(AutoAnswer::Never);
    double value = 7;
    EXPECT_EQ(One_InputDialog("Holding potential", "mV", &value, 3), c.result) << c.script;
    EXPECT_EQ(value, c.value) << c.script;
    InstallShownProc_TemplateDialog(nullptr);
  }
}

// The three-number question as the screen shows it: every item with a text
// or a field drawn in its box, and the title in place.
TEST_F(InputDialogTest, Screenshot) {
  // Static so the captureless shown-procedure can reach them; pictures points at this run's
  // folder.
  static PictureFolder_DialogTest* pictures = nullptr;
  static int32_t checkedItems = 0;
  PictureFolder_DialogTest folder;
  pictures = &folder;
  checkedItems = 0;
  InstallShownProc_TemplateDialog([](TemplateDialogPtr d) {
    EXPECT_TRUE(pictures->SaveScreen("input.png"));
    const Surface& content = *ContentSurface_Desktop(d->window);
    const Pixel white = MakePixel(255, 255, 255);
    for (std::size_t n = 0; n < d->items.size(); ++n) {
      const TemplateItem& it = d->items[n];
      // Hidden items and items without text are skipped, but edit fields are checked even when
      // empty.
      if (!it.visible || (it.text.empty() && it.kind != DialogItemKind::EditText)) continue;
      // The box is widened by one pixel on every side so ink on its border counts.
      const Rect r{it.box.left - 1, it.box.top - 1, it.box.right + 1, it.box.bottom + 1};
      EXPECT_GT(InkIn_DialogTest(content, r, white), 0) << "item " << n + 1 << " " << it.text;
      ++checkedItems;
    }
    std::string title;
    GetTitle_Desktop(d->window, title);
    if (!title.empty()) ExpectTitleInPlace_DialogTest(d->window, title);
  });
  int16_t count = 10;
  double rs = 2.5e6;
  float tau = 0.0125f;
  Answer(2);
  Three_InputDialog("Series resistance compensation", "Sweeps:", &count, 0, "Rs (Ohm):", &rs, 3, "Tau (s):", &tau,
                    2);
  InstallShownProc_TemplateDialog(nullptr);
  EXPECT_GE(checkedItems, 8);  // three labels, three fields, two buttons
}

}  // namespace
