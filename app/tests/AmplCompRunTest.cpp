// The YMP5/16 window's compensation and filter controls in the running
// program on the emulated board: a macro sets C-slow, series resistance,
// Filter 2 and the external scale, tries a range change in current clamp,
// and lists the state; the saved notebook shows what the board took.
#include "app/tests/AmplifierStart.h"

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace amplcomprun {
namespace {

using amplifierstart::AmplifierStart;

constexpr const char* kStart =
    "  Startup  YMP16  TRUE\n  Startup  Activate  TRUE\n  Startup  Continue\n"
    "  @  Windows  \"Amplifier\"\n";

// The numbers of the first state line in the notebook: holding, gain,
// bandwidth, series resistance fraction, C-slow.
std::vector<double> StateNumbers(const std::string& notebook) {
  std::istringstream in(notebook);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("YMP16, ", 0) != 0) continue;
    std::vector<double> numbers;
    std::istringstream fields(line);
    for (std::string field; std::getline(fields, field, ',');) {
      char* end = nullptr;
      const double x = std::strtod(field.c_str(), &end);
      if (end != field.c_str()) numbers.push_back(x);
    }
    return numbers;
  }
  return {};
}

TEST_F(AmplifierStart, TheCompensationControlsReachTheBoard) {
  const std::string macro = std::string(kStart) +
                            "  Y  Mode  3\n  Y  Gain  9\n  Y  CSlowRange  2\n  Y  CSlow  20\n  Y  RSeries  10\n"
                            "  Y  F2Response  0\n  Y  Filter2  2\n  Y  ExtScale  0.5\n  Y  ListState\n"
                            "  Y  Mode  4\n  Y  Gain  2\n";
  ASSERT_EQ(Run(macro, "--emulate-hardware"), 0) << Read("out.txt");
  const std::string notebook = Read("notebook.txt");
  const std::vector<double> state = StateNumbers(notebook);
  ASSERT_EQ(state.size(), 5U) << notebook;
  EXPECT_NEAR(state[2], 2000, 100) << "Filter 2's bandwidth";
  EXPECT_DOUBLE_EQ(state[4], 2.0e-11) << "C-slow";
  // In current clamp the gain range stays.
  EXPECT_NE(notebook.find("Gain Range cannot be changed while in Current Clamp Mode!"), std::string::npos) << notebook;
}

}  // namespace
}  // namespace amplcomprun
