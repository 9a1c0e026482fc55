// Piecewise formulas: splitting into equation strings, range limits and the
// comment, putting them together again, choosing the piece for x, and the
// refusals of each step with the part they belong to.
#include "display/ParserDialog.h"
#include "display/tests/TraceMathFixture.h"
#include "platform/Responder.h"
#include "settings/SetupProcs.h"

#include <memory>
#include <fstream>
#include <numbers>

namespace {

// Fixture for the free functions of the parser dialog; Range builds the extension arguments that
// every evaluation in these tests uses.
class ParserDialog : public TraceMathFixture {
 protected:
  // Starts from the defaults of InitExtensionArgs_ParserProcs and then switches range mode on, so
  // that x is the value compared against the limits written in curly brackets.
  ParserExtensionArgs Range(double x) {
    ParserExtensionArgs args;
    InitExtensionArgs_ParserProcs(args);
    args.RangeMode = true;
    args.RangeX = x;
    return args;
  }
};

// Trace of "x*2 {10} 5": x=3 gives 6 and x=10 gives 20, so a limit still selects the piece before
// it, while x=20 falls through to 5. In the five-piece case x=2.5 lies above limit 2 and not above
// 3, so the result is 3. Total shows the normalised text: one space around each bracket pair and
// none before ';'.
TEST_F(ParserDialog, PiecesAreChosenByTheirRangeLimits) {
  const struct {
    const char* text;
    double x;
    const char* total;
    double result;
  } cases[] = {
      {"  2*pi  ", 0, "2*pi", 2 * std::numbers::pi},
      {"x*2 {10} 5", 3, "x*2 {10} 5", 6},
      {"x*2 {10} 5", 10, "x*2 {10} 5", 20},
      {"x*2 {10} 5", 20, "x*2 {10} 5", 5},
      {" x {1}  2{ 2 }3 {3} 4{4}5 ;note @Gain", 2.5, "x {1} 2 {2} 3 {3} 4 {4} 5;note @Gain", 3},
      {"x {1} 2 {2} 3 {3} 4 {4} 5", 9, "x {1} 2 {2} 3 {3} 4 {4} 5", 5},
      {"1.5; @Gain", 0, "1.5; @Gain", 1.5},
      {"1 {nan} 2", 0, "1 {nan} 2", 2},
  };
  for (const auto& c : cases) {
    // Each case runs with the all flag set and unset, and expects the same total and result both
    // times.
    for (const bool all : {true, false}) {
      // A fresh EquationParts for every run keeps no text, error or result from the previous case.
      auto parts = std::make_unique<EquationParts>();
      ParserExtensionArgs args = Range(c.x);
      // Evaluate works on the parts that Split filled, so a failed split stops that case.
      ASSERT_TRUE(Split_ParserDialog(StrRef::FromC(c.text), *parts)) << c.text;
      EXPECT_TRUE(Evaluate_ParserDialog(*parts, 1023, all, ParserExtension_ParserProcs, args))
          << c.text << ": " << parts->Error;
      EXPECT_STREQ(parts->Total, c.total) << c.text;
      EXPECT_DOUBLE_EQ(parts->Result, c.result) << c.text;
    }
  }
}

// Parts are numbered with equations at even indices and range limits at the odd indices between
// them, so in "1 {} 2 {3} 4" the equation "2" is part 2. A small high value is charged to the
// first part whose text makes the result too long: in "1 {234} 3" with 5 that is the range, and in
// "1 {2} 3" with 6 it is the last equation.
TEST_F(ParserDialog, RefusalsNameThePartTheyBelongTo) {
  const struct {
    const char* text;
    int32_t high;
    const char* error;
    int32_t part;
  } cases[] = {
      {"x {x} 1", 1023, "X not allowed in range expression", 1},
      {"{1} 5", 1023, "A range string must have a valid equation string", 1},
      {"1 {} 2 {3} 4", 1023, "An empty range string precedes equation string", 2},
      {"1 2 {3} 4", 1023, "Error parsing", 0},
      {"123456789", 5, "Input string too long", 0},
      {"1 {2} 3", 6, "Input string too long", 2},
      {"1 {234} 3", 5, "Input string too long", 1},
  };
  for (const auto& c : cases) {
    auto parts = std::make_unique<EquationParts>();
    ParserExtensionArgs args = Range(0);
    ASSERT_TRUE(Split_ParserDialog(StrRef::FromC(c.text), *parts)) << c.text;
    // Every case here must fail in Evaluate, after Split has accepted the text.
    EXPECT_FALSE(Evaluate_ParserDialog(*parts, c.high, true, ParserExtension_ParserProcs, args)) << c.text;
    EXPECT_STREQ(parts->Error, c.error) << c.text;
    EXPECT_EQ(parts->ErrorPart, c.part) << c.text;
  }
  // The parts object is reused here, so the refused split below must overwrite Error itself.
  auto parts = std::make_unique<EquationParts>();
  // Curly brackets separate parts even where no range is meant.
  ASSERT_TRUE(Split_ParserDialog("2*{3+4}", *parts));
  EXPECT_STREQ(parts->Part[0], "2*");
  EXPECT_STREQ(parts->Part[1], "3+4");
  // Four limits with five pieces are accepted in the test above, but a fifth limit is refused by
  // Split itself, before any evaluation.
  EXPECT_FALSE(Split_ParserDialog("1 {1} 2 {2} 3 {3} 4 {4} 5 {5}", *parts));
  EXPECT_STREQ(parts->Error, "## Error in Parser: too many ranges! ## ");
}

// At x=20 the second piece "v[1]" applies, and it reads Settings_Setup.Value[0], so the expected
// value is 7.
TEST_F(ParserDialog, ParseStringReplacesTheTextOnlyOnSuccess) {
  ParserExtensionArgs args = Range(20);
  char text[64] = "  x*2 {10}   v[1] ;gain";
  Settings_Setup.Value[0] = 7;
  char error[128] = "old";
  double value = 0;
  ASSERT_TRUE(ParseString_ParserDialog(text, error, value, ParserExtension_ParserProcs, args));
  EXPECT_STREQ(text, "x*2 {10} v[1];gain");
  EXPECT_STREQ(error, "");
  EXPECT_EQ(value, 7);

  // A failed parse leaves the caller's text untouched, writes the message into error and also
  // records it in the notebook.
  char bad[64] = "1 {1} 2 {2} 3 {3} 4 {4} 5 {5}";
  EXPECT_FALSE(ParseString_ParserDialog(bad, error, value, ParserExtension_ParserProcs, args));
  EXPECT_STREQ(error, "## Error in Parser: too many ranges! ## ");
  EXPECT_STREQ(bad, "1 {1} 2 {2} 3 {3} 4 {4} 5 {5}");
  EXPECT_TRUE(NotebookHas("## Error in Parser: too many ranges! ## "));
}

}  // namespace

namespace {

// The window, driven by macro lines as a person's clicks and typing would.
class EquationEditor : public TraceMathFixture {
 protected:
  // InitModule_ParserDialog runs before each test; doneCalls is static, so it is reset here as
  // well.
  void SetUp() override {
    TraceMathFixture::SetUp();
    InitModule_ParserDialog();
    InitExtensionArgs_ParserProcs(context);
    doneCalls = 0;
  }
  // The global equation list and the equations file setting are cleared so that no later test
  // loads or saves them.
  void TearDown() override {
    Shutdown_ParserDialog();
    if (EquationsHandle_Parser != nullptr) Delete_Buffer(EquationsHandle_Parser);
    EquationsHandle_Parser = nullptr;
    Settings_Setup.EquationsFile[0] = '\0';
    TraceMathFixture::TearDown();
  }
  // Opens the window without range mode; RunLoop lets it appear and evaluate before the test
  // inspects it. The result is false when another edit is still open.
  bool Open(const char* title, StrVar text) {
    const bool ok =
        Edit_ParserDialog(StrRef::FromC(title), text, "", context, ParserExtension_ParserProcs, Done, false);
    RunLoop();
    return ok;
  }
  // Counts how often the window reports a finished edit; a cancel must leave the count unchanged.
  static void Done(DialogRecord&) { ++doneCalls; }
  // Builds the global equation list with one text record per line.
  static void List(std::initializer_list<const char*> lines) {
    EquationsHandle_Parser = Create_Buffer("ParserEquations", BufferOrganization::Text);
    for (const char* line : lines) Append_BufferText(EquationsHandle_Parser, StrRef::FromC(line));
  }
  // Item 20 holds a double with the result of part 0.
  static double Result0() { return *static_cast<double*>(Dialog_ParserDialog.Items[20]->ValueRef); }
  static std::string Text(int32_t item) { return Dialog_ParserDialog.Items[item]->Text; }

  ParserExtensionArgs context;
  // static inline, so that the static Done callback can reach it.
  static inline int doneCalls = 0;
};

// Done trims the text, writes it into the caller's buffer, calls the callback once and hides the
// window.
TEST_F(EquationEditor, DoneWritesTheTrimmedFormulaBack) {
  char text[64] = " 2*pi ";
  ASSERT_TRUE(Open("Equation:", text));
  EXPECT_TRUE(Dialog_ParserDialog.Visible);
  EXPECT_DOUBLE_EQ(Result0(), 2 * std::numbers::pi);
  ASSERT_TRUE(Macro("Equation Done"));
  EXPECT_STREQ(text, "2*pi");
  EXPECT_EQ(doneCalls, 1);
  EXPECT_FALSE(Dialog_ParserDialog.Visible);
}

// Typing into part 0 re-evaluates at once, but Cancel discards the change.
TEST_F(EquationEditor, CancelKeepsTheCallersText) {
  char text[64] = "1+1";
  ASSERT_TRUE(Open("Equation:", text));
  ASSERT_TRUE(Macro("Equation String0 \"5*3\""));
  EXPECT_DOUBLE_EQ(Result0(), 15);
  ASSERT_TRUE(Macro("Equation Cancel"));
  EXPECT_STREQ(text, "1+1");
  EXPECT_EQ(doneCalls, 0);
}

// A text naming "@Gain" loads its formula from the list, and Done writes back the formula followed
// by the name as a comment. A name that is not in the list is reported through the responder
// instead.
TEST_F(EquationEditor, ANamedFormulaIsLoadedFromTheEquationList) {
  List({"@Offset 0.25", "@Gain 1.5", "#Gain a b"});
  char text[64] = "@Gain";
  ASSERT_TRUE(Open("Equation:", text));
  EXPECT_DOUBLE_EQ(Result0(), 1.5);
  EXPECT_EQ(std::string(static_cast<char*>(Dialog_ParserDialog.Items[4]->ValueRef)), "Gain");
  char entry[80] = {};
  GetListText_ModDialogUt(Dialog_ParserDialog, 3, 3, entry);
  EXPECT_STREQ(entry, "Gain");
  GetListText_ModDialogUt(Dialog_ParserDialog, 3, 4, entry);
  EXPECT_STREQ(entry, "n.a.");
  ASSERT_TRUE(Macro("Equation Select 1; Offset"));
  EXPECT_DOUBLE_EQ(Result0(), 0.25);
  ASSERT_TRUE(Macro("Equation Select 2; Gain"));
  ASSERT_TRUE(Macro("Equation Done"));
  EXPECT_STREQ(text, "1.5; @Gain");

  char missing[64] = "@Nope";
  ASSERT_TRUE(Open("Equation:", missing));
  ASSERT_FALSE(Asked_Responder().empty());
  const std::vector<std::string>& shown = Asked_Responder().back().texts;
  EXPECT_NE(std::find(shown.begin(), shown.end(), "Equation not found: \"@Nope\""), shown.end());
}

// The caller's buffer holds 8 bytes, so the 9-character formula is refused: the error item appears
// and Done is disabled.
TEST_F(EquationEditor, AnErrorBlocksDoneUntilItIsMended) {
  char text[8] = "1+2";
  ASSERT_TRUE(Open("Equation:", text));
  ASSERT_TRUE(Macro("Equation String0 \"1+2+3+4+5\""));
  EXPECT_EQ(Text(35), "Input string too long");
  EXPECT_TRUE(Dialog_ParserDialog.Items[35]->Visible);
  EXPECT_FALSE(Dialog_ParserDialog.Items[1]->Enabled);
  // The result is not checked, because Done is disabled and must not close the window.
  Macro("Equation Done");
  EXPECT_STREQ(text, "1+2");
  EXPECT_TRUE(Dialog_ParserDialog.Visible);
  ASSERT_TRUE(Macro("Equation String0 \"7\""));
  EXPECT_EQ(Text(35), "");
  ASSERT_TRUE(Macro("Equation Done"));
  EXPECT_STREQ(text, "7");
}

// The part holding the error is marked from where the parser stopped; a
// mended part loses its mark.
TEST_F(EquationEditor, TheErrorIsMarkedInItsPart) {
  // "2+3*nope" has "nope" at offsets 4 to 8, so the red mark starts there and ends at 9.
  char text[64] = "1";
  ASSERT_TRUE(Open("Equation:", text));
  ASSERT_TRUE(Macro("Equation String0 \"2+3*nope\""));
  const DialogItem& part = *Dialog_ParserDialog.Items[10];
  EXPECT_GE(part.MarkFrom, 4);  // within "nope"
  EXPECT_LE(part.MarkFrom, 8);
  EXPECT_EQ(part.MarkTo, 9);
  EXPECT_EQ(part.HiliteColor.red, 0xFFFF);
  EXPECT_EQ(part.HiliteColor.green, 0);
  ASSERT_TRUE(Macro("Equation String0 \"2+3\""));
  EXPECT_EQ(part.MarkFrom, -1);
}

// Wider window: the part fields stretch, the items at the right edge move along.
TEST_F(EquationEditor, ResizingStretchesThePartsAndMovesTheRightColumn) {
  char text[64] = "1";
  ASSERT_TRUE(Open("Equation:", text));
  DialogRecord& d = Dialog_ParserDialog;
  const Rect16 part = d.Items[10]->Rect, result = d.Items[20]->Rect, done = d.Items[1]->Rect;
  const Rect16 error = d.Items[35]->Rect, select = d.Items[3]->Rect;
  d.Items[0]->Rect.right = static_cast<int16_t>(d.Items[0]->Rect.right + 120);
  d.Handlers.ResizeProc(0);
  EXPECT_EQ(d.Items[10]->Rect.left, part.left);
  EXPECT_EQ(d.Items[10]->Rect.right, part.right + 120);
  EXPECT_EQ(d.Items[20]->Rect.left, result.left + 120);
  EXPECT_EQ(d.Items[20]->Rect.right, result.right + 120);
  EXPECT_EQ(d.Items[1]->Rect.left, done.left + 120);
  EXPECT_EQ(d.Items[35]->Rect.right, error.right + 120);
  EXPECT_EQ(d.Items[3]->Rect.left, select.left);
  EXPECT_EQ(Settings_Setup.ParserWidth, d.Items[0]->Rect.right - d.Items[0]->Rect.left);
}

// While one edit is open, a second Edit call is refused with a notebook message; after Done the
// second caller can open the window.
TEST_F(EquationEditor, ASecondCallerWaitsUntilTheFirstEditIsFinished) {
  char first[64] = "1";
  char second[64] = "2";
  ASSERT_TRUE(Open("First:", first));
  ASSERT_TRUE(Macro("Equation String0 \"10\""));
  EXPECT_FALSE(Open("Second:", second));
  EXPECT_TRUE(NotebookHas("Equation Editor: finish the open equation"));
  ASSERT_TRUE(Macro("Equation Done"));
  EXPECT_STREQ(first, "10") << "the first caller's edit is kept";
  EXPECT_STREQ(second, "2");
  ASSERT_TRUE(Open("Second:", second));
  ASSERT_TRUE(Macro("Equation String0 \"20\""));
  ASSERT_TRUE(Macro("Equation Done"));
  EXPECT_STREQ(second, "20");
  EXPECT_STREQ(first, "10");
}

// Range mode shows part 1 (item 11) and item 36; item 38 holds the result at the current x, which
// is 6 for x=3 and 5 after X is set to 20.
TEST_F(EquationEditor, RangeModeShowsEveryPieceAndChoosesByX) {
  char text[64] = "x*2 {10} 5";
  context.RangeX = 3;
  ASSERT_TRUE(Edit_ParserDialog("Dac-1:", text, "", context, ParserExtension_ParserProcs, Done, true));
  RunLoop();
  const DialogRecord& d = Dialog_ParserDialog;
  EXPECT_TRUE(d.Items[11]->Visible);
  EXPECT_TRUE(d.Items[36]->Visible);
  EXPECT_DOUBLE_EQ(*static_cast<double*>(d.Items[38]->ValueRef), 6);
  ASSERT_TRUE(Macro("Equation X 20"));
  EXPECT_DOUBLE_EQ(*static_cast<double*>(d.Items[38]->ValueRef), 5);
  // Typing "x" into the range limit gives the range error.
  ASSERT_TRUE(Macro("Equation String1 \"x\""));
  EXPECT_EQ(Text(35), "X not allowed in range expression");
  ASSERT_TRUE(Macro("Equation Cancel"));
  // Without ranges the window is built again with part 0 alone.
  char plain[64] = "1";
  ASSERT_TRUE(Open("Equation:", plain));
  EXPECT_FALSE(Dialog_ParserDialog.Items[11]->Visible);
}

// EquationsFile points into the fixture's directory, and the list is saved first so that the file
// exists.
TEST_F(EquationEditor, SavingUnderANewNameAsksFirst) {
  const std::string file = dir + "Equations.txt";
  std::strncpy(Settings_Setup.EquationsFile, file.c_str(), sizeof Settings_Setup.EquationsFile - 1);
  List({"@Gain 1.5"});
  ASSERT_TRUE(SaveEquations_SetupProcs());
  char text[64] = "3*4";
  ASSERT_TRUE(Open("Equation:", text));
  ASSERT_TRUE(Macro("Equation EquationName \"Area\""));
  // The question's default is No: its first item.
  ModalAnswer no;
  // Answering No (item 1) leaves the list at one record; Yes (item 2) appends "@Area 3*4".
  no.item = 1;
  PushAnswer_Responder(no);
  ASSERT_TRUE(Macro("Equation SaveEquation"));
  const std::vector<std::string>& asked = Asked_Responder().back().texts;
  EXPECT_NE(std::find(asked.begin(), asked.end(), "Equation not found. Save as new entry?"), asked.end());
  EXPECT_EQ(RecordCount_BufferText(EquationsHandle_Parser), 1);
  ModalAnswer yes;
  yes.item = 2;
  PushAnswer_Responder(yes);
  ASSERT_TRUE(Macro("Equation SaveEquation"));
  ASSERT_EQ(RecordCount_BufferText(EquationsHandle_Parser), 2);
  // The file, read back as plain text lines.
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    // A trailing carriage return is dropped so the comparison does not depend on the line endings
    // written.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"@Gain 1.5", "@Area 3*4"}));
}

}  // namespace
