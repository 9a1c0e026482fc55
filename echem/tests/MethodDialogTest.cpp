#include "echem/MethodDialog.h"

#include "dialog/tests/ToolkitStart.h"
#include "echem/tests/EchemMethodsFixture.h"

#include <string>

namespace {

// A line breaks once it holds 81 characters (after the first line its CR
// counts), after its last comma, else after the 81st character; the blanks
// after a break go.
TEST(MethodText, LongTextsBreakAfterTheirCommas) {
  struct Case {
    std::string text, wrapped;
  };
  const std::string a49(49, 'a'), b60(60, 'b'), x81(81, 'x'), y79(79, 'y');
  const Case cases[] = {
      {"Start= 0.000V, Rate= 100.0mV/s", "Start= 0.000V, Rate= 100.0mV/s"},
      {a49 + ", " + b60, a49 + ",\r" + b60},
      {x81 + "   tail", x81 + "\rtail"},
      // The second line's CR is its first character: 80 more fill it.
      {x81 + y79 + "z,w", x81 + "\r" + y79 + "z\r,w"},
      {a49 + ", " + b60 + ", " + a49, a49 + ",\r" + b60 + ",\r" + a49},
  };
  for (const Case& c : cases) EXPECT_EQ(Wrap_MethodDialog(c.text), c.wrapped) << c.text;
}

// The window's items: the panes of the methods as the Protocol Editor lays
// them out, read only; without a data file the menu's showing is refused
// with its alert, the window switch's quietly, with the no-method pane.
class MethodWindow : public EchemMethods {
 protected:
  void SetUp() override {
    // The desk starts the buffers anew: before the pools are made.
    ASSERT_NO_FATAL_FAILURE(OpenDesk_DialogTest(1024, 768, list_));
    EchemMethods::SetUp();
    ASSERT_NO_FATAL_FAILURE(StartToolkit_DialogTest({}));
    InitModule_MethodDialog();
  }
  void TearDown() override {
    Shutdown_MethodDialog();
    EchemMethods::TearDown();
    CloseDesk_DialogTest();
  }
  BufferHandle list_ = nullptr;
};

TEST_F(MethodWindow, ShowsNothingWithoutADataFile) {
  ASSERT_TRUE(Initialize_MethodDialog());
  DialogRecord& d = Dialog_MethodDialog;
  EXPECT_FALSE(d.Visible) << "made hidden at the start";
  EXPECT_STREQ(d.Items[kNoMethod_MethodDialog]->Text, "No Assigned Protocol Method");
  EXPECT_EQ(d.Items[kCvPane_MethodDialog]->Kind, ItemKind::FramedNumber);
  for (int32_t item = kSwvPane_MethodDialog; item < kNoMethod_MethodDialog; ++item) {
    const DialogItem& it = *d.Items[item];
    EXPECT_NE(it.Kind, ItemKind::Drag) << item;
    EXPECT_NE(it.Kind, ItemKind::EditText) << item;
  }
  Show_MethodDialog();
  EXPECT_TRUE(Asked("Cannot show method: No data file is open."));
  Reset_Responder();
  ToFront_MethodDialog();
  EXPECT_TRUE(Asked_Responder().empty());
  EXPECT_TRUE(d.Visible);
  EXPECT_EQ(ActivePane_MethodDialog(), kNoMethod_MethodDialog);
  EXPECT_EQ(Shown_MethodDialog().kind, 0);
  EXPECT_FALSE(d.Items[kCopyToAnalysis_MethodDialog]->Enabled);
}

}  // namespace
