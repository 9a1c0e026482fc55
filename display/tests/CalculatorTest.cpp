// The Calculator driven by macro lines: evaluation with the program's
// symbols, the error shown and kept over deactivation, named equations from
// and into the equations file, and the clipboard lines.
#include "display/Calculator.h"
#include "dialog/CopyToClipboard.h"
#include "display/ParserProcs.h"
#include "display/tests/DisplayFixture.h"
#include "editor/EditMenus.h"
#include "numerics/Parser.h"
#include "platform/Painter.h"
#include "platform/Clipboard.h"
#include "platform/Responder.h"
#include "settings/SetupProcs.h"
#include "shell/ModMenus.h"
#include "shell/ScrapUtil.h"

#include <fstream>

namespace {

// Modifier keys held from now on, as the desktop reports them.
void HoldModifiers(uint16_t modifiers) {
  // Injects a mouse move carrying the modifiers, then drains events without waiting until that
  // move comes back, so the desktop's modifier state is current before the next read. The loop
  // also ends when the queue is empty.
  Event moved;
  moved.kind = EventKind::MouseMoved;
  moved.modifiers = modifiers;
  moved.when = Now_Desktop();
  InjectEvent_Headless(moved);
  Event taken;
  while (WaitEvent_Desktop(taken, 0) && taken.kind != EventKind::MouseMoved) {
  }
}

// Pixels of an item of an open dialog that are mostly red: the error colour.
int32_t RedPixels(DialogRecord& d, int32_t item) {
  // Redraws and flushes first so that the screen holds the item's current colours.
  Update_ModDialog(&d);
  Flush_Desktop();
  const Rect16 r = d.Items[item]->Rect;
  // The item's corners are converted to screen coordinates and then clipped to the surface.
  Point a{r.left, r.top}, b{r.right, r.bottom};
  LocalToGlobal_Painter(*PortOf_Graphics(d.Window), a);
  LocalToGlobal_Painter(*PortOf_Graphics(d.Window), b);
  const Surface& s = Screen_Desktop();
  int32_t n = 0;
  for (int32_t y = std::max(a.v, 0); y < std::min(b.v, s.height); ++y)
    for (int32_t x = std::max(a.h, 0); x < std::min(b.h, s.width); ++x) {
      const Pixel p = GetPixel_Surface(s, x, y);
      // Counts strongly red pixels only; pixels below these thresholds are not counted.
      if (RedOf(p) > 180 && GreenOf(p) < 120 && BlueOf(p) < 120) ++n;
    }
  return n;
}

class Calculator : public DisplayFixture {
 protected:
  void SetUp() override {
    DisplayFixture::SetUp();
    InitModule_Calculator();
    // Fixed settings (9 digits, magnitude letters instead of exponents) make the formatted results
    // below predictable.
    Settings_Setup.NotebookDigits = 9;
    Settings_Setup.ScientUnits = false;
    Settings_Setup.CalculatorShow = true;
    InitModule_CopyToClipboard();
    InitModule_ModMenus();
    // The Edit menu must exist because the tests copy with its item 4.
    CreateAndAppend_EditMenus();
  }
  void TearDown() override {
    // Releases any held modifier so the next test does not see Shift.
    HoldModifiers(0);
    Shutdown_Calculator();
    CloseEquations_SetupProcs();
    Settings_Setup.EquationsFile[0] = '\0';
    DisplayFixture::TearDown();
  }
  void OpenWithFile(std::initializer_list<const char*> lines) {
    const std::string file = dir + "Equations.txt";
    std::ofstream out(file);
    // Each line ends with a CR alone.
    for (const char* line : lines) out << line << "\r";
    out.close();
    std::strncpy(Settings_Setup.EquationsFile, file.c_str(), sizeof Settings_Setup.EquationsFile - 1);
    ASSERT_TRUE(LoadEquations_SetupProcs());
    ASSERT_TRUE(Initialize_Calculator());
    RunLoop();
  }
  static DialogItem& Item(int32_t n) { return *Dialog_Calculator.Items[n]; }
  // The double bound to item 7 holds the computed value.
  static double Result() { return *static_cast<double*>(Item(7).ValueRef); }
  static std::string Clipboard() {
    std::string text;
    EXPECT_TRUE(OwnFlavor_Clipboard(kTextType_Clipboard, text));
    return text;
  }
};

TEST_F(Calculator, ExpressionsAreEvaluatedWithTheProgramsSymbols) {
  // v[n] reads Value[n-1], so v[2] is 4 here and the result is 4*pi+1; leading spaces are
  // accepted.
  Settings_Setup.Value[1] = 4;
  ASSERT_TRUE(Initialize_Calculator());
  RunLoop();
  EXPECT_TRUE(Dialog_Calculator.Visible);
  ASSERT_TRUE(Macro("Calculator ParserString \"  v[2]*pi + 1\""));
  EXPECT_DOUBLE_EQ(Result(), 4 * 3.14159265358979323846 + 1);
  EXPECT_FALSE(Item(6).Visible);
  // An unknown name gives NaN and shows item 6 with the parser's message.
  ASSERT_TRUE(Macro("Calculator ParserString \"2*nope\""));
  EXPECT_TRUE(std::isnan(Result()));
  EXPECT_TRUE(Item(6).Visible);
  EXPECT_STREQ(Item(6).Text, "Unknown token");
  EXPECT_FALSE(Item(3).Enabled) << "no equation list";
  EXPECT_FALSE(Item(5).Enabled);
}

TEST_F(Calculator, TheErrorComesBackWhenTheWindowIsActivatedAgain) {
  ASSERT_TRUE(Initialize_Calculator());
  RunLoop();
  ASSERT_TRUE(Macro("Calculator ParserString \"(1+2\""));
  const std::string error = Item(6).Text;
  ASSERT_FALSE(error.empty());
  // Deactivating hides the error item; activating shows it again with the same text.
  Dialog_Calculator.Handlers.DeactivateProc();
  EXPECT_FALSE(Item(6).Visible);
  Dialog_Calculator.Handlers.ActivateProc();
  EXPECT_TRUE(Item(6).Visible);
  EXPECT_EQ(Item(6).Text, error);
}

// The expression is red from where the parser stopped to its end, and only
// while the error stands.
TEST_F(Calculator, TheFailingRestOfTheExpressionIsRed) {
  ASSERT_TRUE(Initialize_Calculator());
  RunLoop();
  ASSERT_TRUE(Macro("Calculator ParserString \"1+2*nope\""));
  const DialogItem& field = Item(1);
  double value = 0;
  char error[128] = {};
  int32_t stopped = -1;
  ParserExtensionArgs args;
  InitExtensionArgs_ParserProcs(args);
  // Running the parser directly with the same extension gives the position where it stopped, and
  // the red mark must start there.
  ASSERT_FALSE(StringToReal_Parser("1+2*nope", value, error, stopped, ParserExtension_ParserProcs, &args));
  EXPECT_EQ(field.MarkFrom, stopped);
  EXPECT_EQ(field.MarkTo, 9);
  // More than 10 red pixels are required, so a few stray pixels do not pass.
  EXPECT_GT(RedPixels(Dialog_Calculator, 1), 10);
  ASSERT_TRUE(Macro("Calculator ParserString \"1+2*3\""));
  // A valid expression resets the mark to -1 and leaves no red.
  EXPECT_EQ(field.MarkFrom, -1);
  EXPECT_EQ(RedPixels(Dialog_Calculator, 1), 0);
}

// "Scientific Notation" from the Notebook menu: three more digits for the
// exponent, and back.
TEST_F(Calculator, TheNotationToggleChangesFormatAndWidthAndBack) {
  ASSERT_TRUE(Initialize_Calculator());
  RunLoop();
  // 1.5k is 1500.
  ASSERT_TRUE(Macro("Calculator ParserString \"1.5k\""));
  Dialog_Calculator.Handlers.ActivateProc();
  ToggleNotation_Calculator();
  EXPECT_TRUE(Settings_Setup.ScientUnits);
  // Scientific units add three digits, 9 becoming 12, and the value then copies as 1.50000E+03.
  EXPECT_EQ(Settings_Setup.NotebookDigits, 12);
  EXPECT_EQ(Item(7).NumberFormat, 2);
  EXPECT_EQ(Item(7).Width, 12);
  ExecuteMenuProc_ModMenus(EditMenu_ModMenus, 4);
  EXPECT_EQ(Clipboard(), "1.50000E+03");
  ToggleNotation_Calculator();
  EXPECT_FALSE(Settings_Setup.ScientUnits);
  EXPECT_EQ(Settings_Setup.NotebookDigits, 9);
  ExecuteMenuProc_ModMenus(EditMenu_ModMenus, 4);
  EXPECT_EQ(Clipboard(), "1.50000k");
}

TEST_F(Calculator, NamedEquationsComeFromAndGoToTheEquationsFile) {
  // Only "@name expression" lines become equations; the other lines stay in the file but are not
  // listed.
  OpenWithFile({"@Gain 1.5", "#Gain x", "@Slope 2*v[1] ;comment", "other line"});
  char entry[80] = {};
  // List entries 2 and 3 are the equations in file order, and entry 4 reads "n.a.".
  GetListText_ModDialogUt(Dialog_Calculator, 2, 2, entry);
  EXPECT_STREQ(entry, "Gain");
  GetListText_ModDialogUt(Dialog_Calculator, 2, 3, entry);
  EXPECT_STREQ(entry, "Slope");
  GetListText_ModDialogUt(Dialog_Calculator, 2, 4, entry);
  EXPECT_STREQ(entry, "n.a.");
  // Slope is 2*v[1], and v[1] reads Value[0] = 5, so the result is 10.
  Settings_Setup.Value[0] = 5;
  ASSERT_TRUE(Macro("Calculator Select 2; Slope"));
  EXPECT_DOUBLE_EQ(Result(), 10);
  EXPECT_STREQ(static_cast<char*>(Item(3).ValueRef), "Slope");
  EXPECT_EQ(*static_cast<uint8_t*>(Item(2).ValueRef), 0) << "the list shows \"Select Equation\" again";
  // Selecting the "n.a." entry leaves the name field unchanged.
  ASSERT_TRUE(Macro("Calculator Select 5; n.a."));
  EXPECT_STREQ(static_cast<char*>(Item(3).ValueRef), "Slope");
  // The name is trimmed of spaces before lookup, so Gain's 1.5 is evaluated, and the save item 5
  // becomes enabled.
  ASSERT_TRUE(Macro("Calculator EquationName \" Gain \""));
  EXPECT_DOUBLE_EQ(Result(), 1.5);
  EXPECT_TRUE(Item(5).Enabled);

  // An existing name is replaced without a question; a new one asks first.
  const size_t asked = Asked_Responder().size();
  ASSERT_TRUE(Macro("Calculator ParserString \"3*3\""));
  ASSERT_TRUE(Macro("Calculator SaveEquation"));
  EXPECT_EQ(Asked_Responder().size(), asked);
  ASSERT_TRUE(Macro("Calculator EquationName \"Area\""));
  ASSERT_TRUE(Macro("Calculator ParserString \"4*4\""));
  ModalAnswer no;
  no.item = 2;  // the Yes-default question: No is its second item
  PushAnswer_Responder(no);
  // The first save under the new name is answered No and the second Yes.
  ASSERT_TRUE(Macro("Calculator SaveEquation"));
  ASSERT_GT(Asked_Responder().size(), asked);
  const std::vector<std::string>& texts = Asked_Responder().back().texts;
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Equation not found. Save as new entry?"), texts.end());
  ModalAnswer yes;
  yes.item = 1;
  PushAnswer_Responder(yes);
  ASSERT_TRUE(Macro("Calculator SaveEquation"));

  std::ifstream in(Settings_Setup.EquationsFile);
  std::vector<std::string> lines;
  // Lines are split at LF and a trailing CR is dropped.
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  // Gain is replaced in place, the other lines keep their order, and Area is appended at the end.
  EXPECT_EQ(lines, (std::vector<std::string>{"@Gain 3*3", "#Gain x", "@Slope 2*v[1] ;comment", "other line",
                                             "@Area 4*4"}));
}

TEST_F(Calculator, CopyPutsTheValueOrTheErrorOnTheClipboard) {
  ASSERT_TRUE(Initialize_Calculator());
  RunLoop();
  ASSERT_TRUE(Macro("Calculator ParserString \"1.5k\""));
  Dialog_Calculator.Handlers.ActivateProc();
  ExecuteMenuProc_ModMenus(EditMenu_ModMenus, 4);
  EXPECT_EQ(Clipboard(), "1.50000k");
  // With Shift held, the copy holds the expression and its value.
  HoldModifiers(kShiftKey);
  ExecuteMenuProc_ModMenus(EditMenu_ModMenus, 4);
  EXPECT_EQ(Clipboard(), "1.5k = 1.50000k");
  HoldModifiers(0);
  ASSERT_TRUE(Macro("Calculator ParserString \"(1+2\""));
  Dialog_Calculator.Handlers.ActivateProc();
  ExecuteMenuProc_ModMenus(EditMenu_ModMenus, 4);
  // rfind from position 0 checks that the text starts with the prefix.
  EXPECT_EQ(Clipboard().rfind("Error in equation: ", 0), 0u) << Clipboard();
}

}  // namespace
