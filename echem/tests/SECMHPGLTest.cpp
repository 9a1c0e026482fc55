#include "echem/SECMGlobal.h"
#include "echem/SECMHPGL.h"
#include "echem/SECMSettings.h"
#include "echem/tests/HpglSteps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

// Metres per plotter unit with a template scale of 1.
constexpr double kK = 0.0254e-6;

struct Pen {
  double x, y;
  bool travel;
};

class SECMHPGL : public ::testing::Test {
 protected:
  void SetUp() override {
    SECMSettings_SECMGlobal.hpglScale = 1.0;
    InitModule_SECMHPGL();
  }

  // Parses `text` with the increment `m` (plotter units): the points in
  // plotter units, the first one placed at `origin`.
  std::vector<Pen> Points(const std::string& text, double m, Pen origin = {0, 0, true}) {
    SetIncrement_SECMHPGL(m);
    failure.clear();
    count = ParseText_SECMHPGL(text, failure);
    std::vector<Pen> pens;
    for (int32_t i = 0; i < count; ++i) {
      const SecmTemplatePoint& p = HPGLPosition_SECMGlobal[i];
      pens.push_back({origin.x - p.x / kK, origin.y + p.y / kK, p.travel != 0});
    }
    return pens;
  }

  std::string failure;
  int32_t count = 0;
};

// A line drawn from (0, 0) yields the pen's places at m, 2m ... up to the
// first within 0.8 m of its end; stored relative to the first, X mirrored.
TEST_F(SECMHPGL, LineStepsFromItsStart) {
  const double m = 10.0;
  struct Case {
    double length;
    int32_t points;
  };
  for (const Case c : {Case{10 * m, 10}, Case{10.5 * m, 10}, Case{10.9 * m, 11}}) {
    SCOPED_TRACE(c.length);
    Points("PU0,0;PD" + std::to_string(c.length) + ",0;", m);
    ASSERT_EQ(count, c.points) << failure;
    for (int32_t i = 0; i < count; ++i) {
      EXPECT_NEAR(HPGLPosition_SECMGlobal[i].x, -kK * m * i, 1e-15);
      EXPECT_EQ(HPGLPosition_SECMGlobal[i].y, 0.0);
      EXPECT_EQ(HPGLPosition_SECMGlobal[i].travel, i == 0 ? 1 : 0);
    }
  }
}

// Without an increment each drawn segment gives its end; a coordinate
// instruction runs on over further pairs, of either sign.
TEST_F(SECMHPGL, EndPointsAndContinuations) {
  struct Case {
    const char* text;
    std::vector<Pen> pens;
  };
  const Case cases[] = {
      {"PU0,0;PD10,0,10,20;", {{10, 0, true}, {10, 20, false}}},
      {"PU0,0;PD10,0,-10,-5;", {{10, 0, true}, {-10, -5, false}}},
      {"PA;PU5,5;PD;PR10,0,0,10;PU;PA0,0;PD1,1;", {{15, 5, true}, {15, 15, false}, {1, 1, true}}},
      // A line break separates numbers like a blank.
      {"PU0,0;PD0,5\n5,5;", {{0, 5, true}, {5, 5, false}}},
      {"PU0,0;PD0,5\r\n5,5;", {{0, 5, true}, {5, 5, false}}},
      {"IN;ZZ 1,2,3;PU0,0;XY;PD3,4;", {{3, 4, true}}},
      {"PU0,0;ER10,20;", {{10, 0, true}, {10, 20, false}, {0, 20, false}, {0, 0, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::vector<Pen> pens = Points(c.text, 0.0, c.pens.front());
    ASSERT_EQ(pens.size(), c.pens.size()) << failure;
    for (size_t i = 0; i < pens.size(); ++i) {
      EXPECT_NEAR(pens[i].x, c.pens[i].x, 1e-9) << i;
      EXPECT_NEAR(pens[i].y, c.pens[i].y, 1e-9) << i;
      EXPECT_EQ(pens[i].travel, c.pens[i].travel) << i;
    }
  }
}

TEST_F(SECMHPGL, FaultyTextsFailWithTheirWords) {
  struct Case {
    const char* text;
    const char* failure;
  };
  const Case cases[] = {
      {"pa1,2;", "syntax error in instruction"},
      {"SC;3,4;", "syntax error in instruction"},
      {"IN1;", "too many arguments"},
      {"AA1,2,3,4,5;", "too many arguments"},
      {"SC1,2;", "wrong number of arguments"},
      {"PA1;", "wrong number of arguments"},
      {"CI;", "wrong number of arguments"},
      {"PA1,x;", "syntax error in argument"},
      {"PA1,1e999;", "syntax error in argument"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Points(c.text, 1.0);
    EXPECT_EQ(count, -1);
    EXPECT_EQ(failure, c.failure);
    EXPECT_EQ(NoOfPoints_SECMHPGL(), -1);
  }
  Points("", 1.0);
  EXPECT_EQ(count, 0) << failure;
  // Longer than the input buffer holds, after a drawing long enough to
  // refill the buffer many times.
  std::string drawing = "PU0,0;PD";
  for (int32_t i = 1; i < 400; ++i) drawing += std::to_string(i) + ".5,2,";
  drawing += "0,0;";
  for (const std::string& text : {"PA" + std::string(130, ' ') + "1,2;", "PA1," + std::string(130, '5') + ";"}) {
    Points(drawing + text, 0.0);
    EXPECT_EQ(count, -1);
    EXPECT_EQ(failure, "instruction too long");
  }
}

// A polyline far longer than the input buffer, shifted across every
// alignment with it: no number is cut where the buffer is refilled.
TEST_F(SECMHPGL, NumbersAreNeverCutByTheBuffer) {
  std::string pairs;
  std::vector<Pen> want;
  for (int32_t i = 1; i <= 60; ++i) {
    const double x = 1000.125 * i, y = -7.5 * i;
    pairs += std::to_string(x) + (i % 7 == 0 ? "\n" : ",") + std::to_string(y) + (i < 60 ? "," : ";");
    want.push_back({x, y, i == 1});
  }
  for (int32_t pad = 0; pad < 50; ++pad) {
    SCOPED_TRACE(pad);
    const std::vector<Pen> pens = Points("PU0,0;" + std::string(pad, ' ') + "PD" + pairs, 0.0, want.front());
    ASSERT_EQ(pens.size(), want.size()) << failure;
    for (size_t i = 0; i < pens.size(); ++i) {
      ASSERT_NEAR(pens[i].x, want[i].x, 1e-6) << i;
      ASSERT_NEAR(pens[i].y, want[i].y, 1e-6) << i;
    }
  }
}

// A number whose sign, point or exponent is the buffer's last character,
// its digits still to come, is read whole once the buffer is refilled:
// blanks of every count before the pair bring each of its characters to the
// buffer's end.
TEST_F(SECMHPGL, SignsPointsAndExponentsAreNeverCutFromTheirDigits) {
  const struct {
    const char* text;
    double value;
  } numbers[] = {{"-9", -9}, {"+9", 9}, {".5", 0.5}, {"-.5", -0.5}, {"9e1", 90}, {"9e-1", 0.9}, {"-25.5E+1", -255}};
  for (const auto& number : numbers) {
    for (int32_t pad = 0; pad < 130; ++pad) {
      SCOPED_TRACE(std::string(number.text) + " after " + std::to_string(pad) + " blanks");
      const std::string text = "PU0,0;" + std::string(static_cast<size_t>(pad), ' ') + "PD5, " + number.text + ",1,1;";
      const std::vector<Pen> pens = Points(text, 0.0, {5, number.value, true});
      ASSERT_EQ(count, 2) << failure;
      EXPECT_NEAR(pens[1].x, 1.0, 1e-9);
      EXPECT_NEAR(pens[1].y, 1.0, 1e-9);
    }
  }
}

// A short instruction at every place against the buffer's end: cut after
// its letters, a number, a comma or a blank, it is read whole.
TEST_F(SECMHPGL, InstructionsAreReadWholeAtEveryCut) {
  for (int32_t pad = 0; pad < 260; ++pad) {
    SCOPED_TRACE(pad);
    const std::string text = "PU0,0;" + std::string(pad, ' ') + "PD 10, 20 ;AA0,0,90;";
    const std::vector<Pen> pens = Points(text, 0.0, {10, 20, false});
    ASSERT_EQ(count, 19) << failure;
    EXPECT_NEAR(pens.back().x, -20.0, 1e-9);
    EXPECT_NEAR(pens.back().y, 10.0, 1e-9);
  }
}

// A circle is drawn around the pen, from its rightmost point all round.
TEST_F(SECMHPGL, CircleIsDrawnRound) {
  const std::vector<Pen> pens = Points("PU50,50;CI100;", 2.0, {150, 50, true});
  ASSERT_GT(count, 300) << failure;
  EXPECT_TRUE(pens.front().travel);
  double left = 1e9, top = -1e9, bottom = 1e9;
  for (const Pen& p : pens) {
    EXPECT_NEAR(std::hypot(p.x - 50, p.y - 50), 100.0, 2.0);
    left = std::min(left, p.x);
    top = std::max(top, p.y);
    bottom = std::min(bottom, p.y);
  }
  EXPECT_NEAR(left, -50.0, 2.0);
  EXPECT_NEAR(top, 150.0, 2.0);
  EXPECT_NEAR(bottom, -50.0, 2.0);
  EXPECT_NEAR(pens.back().x, 150.0, 2.5);
  EXPECT_NEAR(pens.back().y, 50.0, 2.5);
}

// A wedge's arc starts where its first edge ends and its outline closes at
// the centre.
TEST_F(SECMHPGL, WedgeOutlineJoins) {
  const std::vector<Pen> pens = Points("PU0,0;EW100,90,90;", 0.0, {0, 100, true});
  ASSERT_GE(pens.size(), 4u) << failure;
  for (size_t i = 1; i + 1 < pens.size(); ++i) {
    EXPECT_NEAR(std::hypot(pens[i].x, pens[i].y), 100.0, 1e-9) << i;
    EXPECT_LE(pens[i].x, 1e-9) << i;
  }
  EXPECT_NEAR(pens[pens.size() - 2].x, -100.0, 1e-9);
  EXPECT_NEAR(pens[pens.size() - 2].y, 0.0, 1e-9);
  EXPECT_NEAR(pens.back().x, 0.0, 1e-9);
  EXPECT_NEAR(pens.back().y, 0.0, 1e-9);
}

// Arcs turn from the pen around their centre, after plain lines too: the
// first point lies one chord on from the pen.
TEST_F(SECMHPGL, ArcsStartAtThePen) {
  struct Case {
    const char* text;
    double radius, first, last;  // degrees around (0, 0)
  };
  const Case cases[] = {
      {"PU100,0;PD;AA0,0,90;", 100.0, 5.0, 90.0},
      {"PU0,100;PD;AA0,0,-90;", 100.0, 85.0, 0.0},
      {"PU10,10;PD;AR-10,-10,180;", std::hypot(10.0, 10.0), 50.0, 225.0},
  };
  const auto at = [](double r, double degrees) {
    const double a = degrees * M_PI / 180.0;
    return Pen{r * std::cos(a), r * std::sin(a), false};
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::vector<Pen> pens = Points(c.text, 0.0, at(c.radius, c.first));
    ASSERT_GE(pens.size(), 3u) << failure;
    for (size_t i = 0; i < pens.size(); ++i)
      EXPECT_NEAR(std::hypot(pens[i].x, pens[i].y), c.radius, 1e-9) << i;
    EXPECT_NEAR(pens.back().x, at(c.radius, c.last).x, 1e-9);
    EXPECT_NEAR(pens.back().y, at(c.radius, c.last).y, 1e-9);
  }
}

TEST_F(SECMHPGL, PointAndCallLimits) {
  Points("PU0,0;PD10000,0;", 1.0);
  EXPECT_EQ(count, 10000) << failure;
  Points("PU0,0;PD10001,0;", 1.0);
  EXPECT_EQ(count, -1);
  EXPECT_EQ(failure, "Too many scanning steps.");
  std::string moves;
  for (int32_t i = 0; i < 11000; ++i) moves += "PU1,1;";
  Points(moves, 1.0);
  EXPECT_EQ(failure, "Too many parsing loops.");
  EXPECT_EQ(Calls_SECMHPGL(), kMaxCalls_SECMHPGL);
  Points("PU0,0;PD10000,0;", 1.0);
  EXPECT_LE(Calls_SECMHPGL(), kMaxCalls_SECMHPGL);
  EXPECT_GE(Calls_SECMHPGL(), 10000);
}

// The offsets move every position alike; the template stays.
TEST_F(SECMHPGL, OffsetsLeaveTheTemplate) {
  const std::string text = "PU3,4;PD40,4,40,30;";
  Points(text, 5.0);
  std::vector<SecmTemplatePoint> plain(HPGLPosition_SECMGlobal, HPGLPosition_SECMGlobal + count);
  SetOffset_SECMHPGL(1234.0, -55.0);
  Points(text, 5.0);
  ASSERT_EQ(static_cast<size_t>(count), plain.size());
  for (int32_t i = 0; i < count; ++i) {
    EXPECT_NEAR(HPGLPosition_SECMGlobal[i].x, plain[i].x, 1e-15);
    EXPECT_NEAR(HPGLPosition_SECMGlobal[i].y, plain[i].y, 1e-15);
  }
}

// The script's fixtures, read as files, give the script's point lists.
TEST_F(SECMHPGL, FixturesGiveTheScriptsPoints) {
  const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "secm_hpgl_fixtures";
  ASSERT_EQ(std::system(("python3 " + std::string(QB_SOURCE_DIR) + "/echem/tests/hpgl_template.py " + dir.string())
                            .c_str()),
            0);
  for (const char* name : {"zigzag", "ends"}) {
    SCOPED_TRACE(name);
    std::ifstream want(dir / (std::string(name) + ".txt"));
    double m = 0;
    want >> m;
    std::vector<Pen> pens;
    for (Pen p{}; want >> p.x >> p.y;) {
      int travel = 0;
      want >> travel;
      p.travel = travel != 0;
      pens.push_back(p);
    }
    ASSERT_FALSE(pens.empty());
    SetIncrement_SECMHPGL(m);
    std::string why;
    ASSERT_EQ(ParseFile_SECMHPGL(StrRef((dir / (std::string(name) + ".plt")).string()), why),
              static_cast<int32_t>(pens.size()))
        << why;
    for (size_t i = 0; i < pens.size(); ++i) {
      const SecmTemplatePoint& p = HPGLPosition_SECMGlobal[i];
      ASSERT_NEAR(pens.front().x - p.x / kK, pens[i].x, 1e-6) << i;
      ASSERT_NEAR(pens.front().y + p.y / kK, pens[i].y, 1e-6) << i;
      ASSERT_EQ(p.travel != 0, pens[i].travel) << i;
    }
  }
}

// Random drawings of many number forms (signs, long and short digit runs,
// bare points, exponents, blanks and line breaks between numbers, relative
// and absolute pairs, pairs that do not move): without an increment every
// moving pen-down pair is a point, exactly where the general conversion of
// its two numbers puts it.
TEST_F(SECMHPGL, RandomDrawingsGiveEachPairWhereItsNumbersSay) {
  std::mt19937 random(20261215);
  const auto pick = [&random](int32_t n) { return static_cast<int32_t>(random() % static_cast<uint32_t>(n)); };
  const auto digits = [&](int32_t n) {
    std::string d;
    for (int32_t i = 0; i < n; ++i) d += static_cast<char>('0' + pick(10));
    return d;
  };
  // A number's text and the value the general conversion gives it.
  const auto number = [&](double& value) {
    std::string text = pick(4) == 0 ? "-" : pick(8) == 0 ? "+" : "";
    const int32_t whole = pick(10) == 0 ? 0 : 1 + pick(pick(6) == 0 ? 9 : 4);
    text += digits(whole);
    if (whole == 0 || pick(3) > 0) text += "." + digits((whole == 0 ? 1 : 0) + pick(pick(6) == 0 ? 10 : 4));
    if (pick(15) == 0) text += std::string("e") + (pick(2) ? "-" : "") + digits(1);
    const char* first = text.data() + (text[0] == '+' ? 1 : 0);
    std::from_chars(first, text.data() + text.size(), value);
    return text;
  };
  const double k = -(1.0 * 0.0254e-3 * 1e-3);
  for (int32_t drawing = 0; drawing < 20; ++drawing) {
    SCOPED_TRACE(drawing);
    std::string text = "IN;";
    std::vector<SecmTemplatePoint> want;
    double xTarget = 0, yTarget = 0, x0 = 0, y0 = 0;
    bool relative = false, strokeOpen = false, down = false;
    for (int32_t instruction = 0; instruction < 12; ++instruction) {
      const int32_t kind = pick(5);  // 0 PU, 1 PD, 2 PA, 3 PR, 4 PD again
      text += kind == 0 ? "PU" : kind == 2 ? "PA" : kind == 3 ? "PR" : "PD";
      if (kind == 2) relative = false;
      if (kind == 3) relative = true;
      // Absolute and relative pairs keep the pen as it is.
      if (kind == 0 || kind == 1 || kind == 4) down = kind != 0;
      if (!down) strokeOpen = false;
      const int32_t pairs = 1 + pick(down ? 40 : 2);
      for (int32_t i = 0; i < pairs; ++i) {
        double a = 0, b = 0;
        if (i > 0) text += pick(12) == 0 ? "\r\n" : pick(12) == 0 ? " , " : ",";
        // Now and then a relative pair that leaves the pen where it is.
        const bool still = relative && i > 0 && pick(10) == 0;
        const std::string first = still ? "0" : number(a);
        text += first + "," + (still ? std::string("0") : number(b));
        const double x = relative ? xTarget + a : a;
        const double y = relative ? yTarget + b : b;
        const bool moves = x != xTarget || y != yTarget;
        xTarget = x;
        yTarget = y;
        // A pair that does not move is told to the caller as a step without
        // a point, so the next point opens a stroke.
        if (!down || !moves) {
          strokeOpen = false;
          continue;
        }
        if (want.empty()) {
          x0 = x * k;
          y0 = y * k;
        }
        want.push_back({x * k - x0, -(y * k - y0), 0.0, static_cast<uint8_t>(strokeOpen ? 0 : 1)});
        strokeOpen = true;
      }
      text += pick(3) == 0 ? "" : ";";
    }
    Points(text, 0.0);
    ASSERT_EQ(count, static_cast<int32_t>(want.size())) << failure << "\n" << text;
    for (int32_t i = 0; i < count; ++i) {
      const SecmTemplatePoint& p = HPGLPosition_SECMGlobal[i];
      ASSERT_EQ(p.x, want[i].x) << i << "\n" << text;
      ASSERT_EQ(p.y, want[i].y) << i;
      ASSERT_EQ(p.travel, want[i].travel) << i;
    }
  }
}

using hpgltest::Made;
using hpgltest::Outcome;
using hpgltest::StepByStep;

// Random templates of every kind of instruction and separator, long and
// short, some faulty, some past the point or call limit: a parse gives
// exactly what the step machine gives call by call.
TEST_F(SECMHPGL, AParseGivesWhatTheStepMachineGives) {
  std::mt19937 random(79);
  const auto pick = [&random](int32_t n) { return static_cast<int32_t>(random() % static_cast<uint32_t>(n)); };
  const auto number = [&] {
    std::string text = pick(5) == 0 ? "-" : pick(12) == 0 ? "+" : "";
    const int32_t whole = pick(12) == 0 ? 0 : 1 + pick(pick(8) == 0 ? 10 : 5);
    for (int32_t i = 0; i < whole; ++i) text += static_cast<char>('0' + pick(10));
    if (whole == 0 || pick(2) > 0) {
      text += ".";
      for (int32_t i = (whole == 0 ? 1 : 0) + pick(pick(8) == 0 ? 10 : 4); i > 0; --i) {
        text += static_cast<char>('0' + pick(10));
      }
    }
    if (pick(30) == 0) text += "e" + std::to_string(pick(5) - 2);
    // Now and then a tail that makes it two numbers, or none.
    static const char* const tails[] = {".", "-1", "+", ".5", "..3"};
    if (pick(60) == 0) text += tails[pick(5)];
    return text;
  };
  using namespace std::string_literals;
  const std::string separators[] = {",", ",", ",", ",", ", ", " , ", ",\r\n", "\r\n", "\n  ,", " ", ",\t", ",\0"s};
  // Faulty now and then: two commas.
  const std::string faultySeparators[] = {",,", ", ,", ",\r\n,"};
  // The last three are faulty.
  const char* const others[] = {"CI5;", "AA0,0,45;", "AR3,3,-90,10;", "ER4,6;", "EW5,0,90;", "SC;", "ZZ1,2;",
                                "PU;",  "PD;",       "IN;",           "PR0,0;", "PA1,x;",   "CI;", "pd1,2;"};
  for (int32_t template_ = 0; template_ < 60; ++template_) {
    SCOPED_TRACE(template_);
    // Now and then one long enough to pass the point limit.
    const int32_t instructions = template_ % 20 == 19 ? 700 : 1 + pick(template_ % 3 == 0 ? 400 : 30);
    std::string text = pick(2) ? "IN;" : "";
    for (int32_t i = 0; i < instructions; ++i) {
      if (pick(6) == 0) {
        text += others[pick(static_cast<int32_t>(std::size(others)) - (template_ % 4 == 0 ? 0 : 3))];
        continue;
      }
      static const char* const lines[] = {"PU", "PD", "PD", "PA", "PR", "PD "};
      text += lines[pick(6)];
      const int32_t pairs = 1 + pick(30);
      for (int32_t j = 0; j < pairs; ++j) {
        if (j > 0) {
          text += template_ % 4 == 0 && pick(40) == 0 ? faultySeparators[pick(3)]
                                                      : separators[pick(static_cast<int32_t>(std::size(separators)))];
        }
        const bool still = pick(15) == 0;
        text += (still ? "0" : number()) + (pick(10) == 0 ? ", " : ",") + (still ? "0" : number());
      }
      text += pick(4) == 0 ? "" : pick(6) == 0 ? " ;" : ";";
    }
    const double increment = template_ % 5 == 4 ? 1.0 + pick(50) : 0.0;
    SetIncrement_SECMHPGL(increment);
    const Outcome stepped = StepByStep(text);
    std::string why;
    const int32_t result = ParseText_SECMHPGL(text, why);
    const std::vector<SecmTemplatePoint> list(HPGLPosition_SECMGlobal, HPGLPosition_SECMGlobal + std::max(result, 0));
    const Outcome parsed = Made(list, result < 0 ? why : "", Calls_SECMHPGL());
    ASSERT_EQ(parsed.result, stepped.result) << why << " / " << stepped.failure;
    EXPECT_EQ(parsed.failure, stepped.failure);
    EXPECT_EQ(parsed.calls, stepped.calls);
    EXPECT_TRUE(parsed.bits == stepped.bits);
  }
  // The call limit passed in the middle of a long line.
  std::string moves;
  for (int32_t i = 0; i < 2000; ++i) moves += "PU1,1;";
  moves += "PD";
  for (int32_t i = 1; i < 9500; ++i) moves += std::to_string(i) + ".5,2,";
  moves += "0,0;";
  SetIncrement_SECMHPGL(0.0);
  const Outcome stepped = StepByStep(moves);
  std::string why;
  EXPECT_EQ(ParseText_SECMHPGL(moves, why), -1);
  EXPECT_EQ(why, "Too many parsing loops.");
  EXPECT_EQ(why, stepped.failure);
  EXPECT_EQ(Calls_SECMHPGL(), stepped.calls);
}

// Random drawings of pairs at the edges of the usual form and past them:
// signs, no fraction, seven and eight digits, a point at each place,
// exponent-like text, line ends and a lone '\r' between pairs and inside a
// pair, lines far longer than the input buffer, drawings past the point
// limit, and now and then a fault inside a number. A parse gives exactly
// what the step machine gives call by call.
TEST_F(SECMHPGL, PairsAtTheEdgesOfTheUsualFormGiveWhatTheStepMachineGives) {
  std::mt19937 random(1712);
  const auto pick = [&random](int32_t n) { return static_cast<int32_t>(random() % static_cast<uint32_t>(n)); };
  // Mostly the usual form: a '-' now and then, one to seven digits, a point at any place or none.
  const auto usual = [&] {
    std::string text = pick(6) == 0 ? "-" : "";
    const int32_t digits = 1 + pick(7);
    const int32_t point = pick(3) == 0 ? -1 : 1 + pick(digits);
    for (int32_t i = 0; i < digits; ++i) {
      text += static_cast<char>('0' + pick(10));
      if (i + 1 == point) text += ".";
    }
    return text;
  };
  const char* const edges[] = {"0",        "-0",      "+5",       "+.5", "12345678", "-1234567",
                               "1234567.", "5.",      "0.0000001", ".5",  "-.5",      "1e5",
                               "1E-2",     "3.5e1",   "00000001",  "9999999", "-999.9999"};
  const auto number = [&] {
    return pick(8) == 0 ? std::string(edges[pick(static_cast<int32_t>(std::size(edges)))]) : usual();
  };
  // Other characters inside a number, or two numbers in one.
  const char* const faults[] = {"1/2", "12\xB5", "2e", "1-2", "1..2"};
  const char* const gaps[] = {",", ",", ",", ",", ",", ",", ", ", " ,", "\r", "\n", "\r\n", ",\r", "  ", ";PD", " ;PA"};
  const char* const inside[] = {",", ",", ",", ",", ",", ", ", "\r", ",\r\n", " "};
  for (int32_t drawing = 0; drawing < 40; ++drawing) {
    SCOPED_TRACE(drawing);
    static const char* const starts[] = {"PD", "PD;PA", "PD;PR", "PD "};
    std::string text = std::string("IN;PU0,0;") + starts[pick(4)];
    // Some drawings pass the point limit; some have no line ends at all.
    const int32_t pairs = drawing % 10 == 9 ? kMaxPoints_SECMHPGL + 200 : 1 + pick(600);
    const bool oneLine = drawing % 3 == 0;
    const int32_t fault = drawing % 4 == 1 ? pick(pairs) : -1;
    for (int32_t i = 0; i < pairs; ++i) {
      if (i > 0) text += oneLine || pick(4) > 0 ? "," : gaps[pick(static_cast<int32_t>(std::size(gaps)))];
      const std::string first = i == fault ? faults[pick(static_cast<int32_t>(std::size(faults)))] : number();
      text += first + (pick(10) == 0 ? inside[pick(static_cast<int32_t>(std::size(inside)))] : ",") + number();
    }
    text += ";";
    SetIncrement_SECMHPGL(0.0);
    const Outcome stepped = StepByStep(text);
    const Outcome parsed = hpgltest::Parsed(text);
    ASSERT_EQ(parsed.result, stepped.result) << parsed.failure << " / " << stepped.failure;
    EXPECT_EQ(parsed.failure, stepped.failure);
    EXPECT_EQ(parsed.calls, stepped.calls);
    EXPECT_TRUE(parsed.bits == stepped.bits);
  }
}

// Random drawings at the edges of the pairs read 64 characters at a time:
// either sign, one to nine digits with a point at any place (in one drawing
// of four, a lone point or sign once), gaps of up to seventy blanks with a comma anywhere in
// them or none, a pair repeated so that the pen stays, so that pairs start
// at every place of a block and run past it. A parse, with the wide reading
// and without it, gives exactly what the step machine gives call by call.
TEST_F(SECMHPGL, PairsOfEverySignLengthAndGapGiveWhatTheStepMachineGives) {
  std::mt19937 random(6418);
  const auto pick = [&random](int32_t n) { return static_cast<int32_t>(random() % static_cast<uint32_t>(n)); };
  const auto number = [&](bool faulty) {
    static const char* const signs[] = {"", "", "", "-", "+"};
    std::string text = signs[pick(5)];
    const int32_t digits = faulty ? 0 : 1 + pick(9);
    const int32_t point = pick(3) == 0 ? -1 : pick(digits + 1);
    for (int32_t i = 0; i <= digits; ++i) {
      if (i == point) text += ".";
      if (i < digits) text += static_cast<char>('0' + pick(10));
    }
    return text;
  };
  const auto gap = [&] {
    if (pick(3) > 0) return std::string(",");
    static const char blanks[] = {' ', ' ', ' ', '\t', '\r', '\n'};
    std::string text;
    for (int32_t i = pick(4) == 0 ? pick(71) : pick(4); i > 0; --i) text += blanks[pick(6)];
    if (pick(3) > 0) text.insert(static_cast<size_t>(pick(static_cast<int32_t>(text.size()) + 1)), ",");
    return text.empty() ? std::string(" ") : text;
  };
  int32_t successes = 0;
  for (int32_t drawing = 0; drawing < 40; ++drawing) {
    SCOPED_TRACE(drawing);
    static const char* const starts[] = {"PD", "PA", "PR", "PD "};
    std::string text = std::string("IN;PU0,0;PD;") + starts[pick(4)];
    std::string pair;
    const int32_t pairs = 1 + pick(800);
    const int32_t fault = drawing % 4 == 1 ? pick(pairs) : -1;
    for (int32_t i = 0; i < pairs; ++i) {
      if (i > 0) text += pick(80) == 0 ? std::string(";") + starts[pick(4)] : gap();
      if (pick(50) > 0 || i == fault) pair = number(i == fault) + gap() + number(false);
      text += pair;
    }
    text += pick(2) == 0 ? ";" : " ;";
    SetIncrement_SECMHPGL(0.0);
    const Outcome stepped = StepByStep(text);
    // Read 64 characters at a time with AVX2, and in the plain way.
    for (const bool wide : {true, false}) {
      SCOPED_TRACE(wide ? "wide" : "plain");
      SetWideReading_SECMHPGL(wide);
      const Outcome parsed = hpgltest::Parsed(text);
      ASSERT_EQ(parsed.result, stepped.result) << parsed.failure << " / " << stepped.failure;
      EXPECT_EQ(parsed.failure, stepped.failure);
      EXPECT_EQ(parsed.calls, stepped.calls);
      EXPECT_TRUE(parsed.bits == stepped.bits);
    }
    if (stepped.result > 100) ++successes;
  }
  // Most drawings are read to their end, so the pairs after each edge count.
  EXPECT_GT(successes, 10);
}

TEST_F(SECMHPGL, FilesReadLineByLine) {
  const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "secm_hpgl";
  std::filesystem::create_directories(dir);
  const std::string file = (dir / "square.plt").string();
  std::ofstream(file, std::ios::binary) << "IN;\r\nPU0,0;\r\nPD0,10\r\n10,10;\r\n";
  SetIncrement_SECMHPGL(0.0);
  std::string why;
  EXPECT_EQ(ParseFile_SECMHPGL(StrRef(file), why), 2) << why;
  EXPECT_NEAR(HPGLPosition_SECMGlobal[1].x, -10 * kK, 1e-15);
  EXPECT_EQ(ParseFile_SECMHPGL(StrRef((dir / "none.plt").string()), why), 0);
  EXPECT_EQ(why.rfind("Error opening file: ", 0), 0u) << why;
}

}  // namespace
