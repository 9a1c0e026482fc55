// Piecewise formulas: splitting into equation strings, range limits and the
// comment, putting them together again, choosing the piece for x, and the
// refusals of each step with the part they belong to.
#include "display/ParserDialog.h"
#include "display/tests/TraceMathFixture.h"

#include <memory>
#include <numbers>

namespace {

class ParserDialog : public TraceMathFixture {
 protected:
  ParserExtensionArgs Range(double x) {
    ParserExtensionArgs args;
    InitExtensionArgs_ParserProcs(args);
    args.RangeMode = true;
    args.RangeX = x;
    return args;
  }
};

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
    for (const bool all : {true, false}) {
      auto parts = std::make_unique<EquationParts>();
      ParserExtensionArgs args = Range(c.x);
      ASSERT_TRUE(Split_ParserDialog(StrRef::FromC(c.text), *parts)) << c.text;
      EXPECT_TRUE(Evaluate_ParserDialog(*parts, 1023, all, ParserExtension_ParserProcs, args))
          << c.text << ": " << parts->Error;
      EXPECT_STREQ(parts->Total, c.total) << c.text;
      EXPECT_DOUBLE_EQ(parts->Result, c.result) << c.text;
    }
  }
}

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
    EXPECT_FALSE(Evaluate_ParserDialog(*parts, c.high, true, ParserExtension_ParserProcs, args)) << c.text;
    EXPECT_STREQ(parts->Error, c.error) << c.text;
    EXPECT_EQ(parts->ErrorPart, c.part) << c.text;
  }
  auto parts = std::make_unique<EquationParts>();
  // Curly brackets separate parts even where no range is meant.
  ASSERT_TRUE(Split_ParserDialog("2*{3+4}", *parts));
  EXPECT_STREQ(parts->Part[0], "2*");
  EXPECT_STREQ(parts->Part[1], "3+4");
  EXPECT_FALSE(Split_ParserDialog("1 {1} 2 {2} 3 {3} 4 {4} 5 {5}", *parts));
  EXPECT_STREQ(parts->Error, "## Error in Parser: too many ranges! ## ");
}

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

  char bad[64] = "1 {1} 2 {2} 3 {3} 4 {4} 5 {5}";
  EXPECT_FALSE(ParseString_ParserDialog(bad, error, value, ParserExtension_ParserProcs, args));
  EXPECT_STREQ(error, "## Error in Parser: too many ranges! ## ");
  EXPECT_STREQ(bad, "1 {1} 2 {2} 3 {3} 4 {4} 5 {5}");
  EXPECT_TRUE(NotebookHas("## Error in Parser: too many ranges! ## "));
}

}  // namespace
