// The amplifier window's "List State" in the running program: a macro presses
// it, and the notebook holds the driver's register dump followed by the line
// of the amplifier's present state.
#include "app/tests/AmplifierStart.h"

#include <sstream>
#include <string>
#include <vector>

namespace liststaterun {
namespace {

using amplifierstart::AmplifierStart;

constexpr const char* kStart =
    "  Startup  YMP16  TRUE\n  Startup  Activate  TRUE\n  Startup  Continue\n"
    "  @  Windows  \"Amplifier\"\n";

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST_F(AmplifierStart, ListStateWritesTheRegistersAndThePresentStateToTheNotebook) {
  ASSERT_EQ(Run(std::string(kStart) + "  Y  ListState\n  Y  VHold  -50\n  Y  ListState\n", "--emulate-hardware"), 0)
      << Read("out.txt");
  const std::string notebook = Read("notebook.txt");
  const std::vector<std::string> lines = Lines(notebook);
  // Each press: the register dump, then the state line with the holding of
  // that moment.
  const char* holdings[] = {" 0.00E+00", "-5.00E-02"};
  std::size_t at = 0;
  for (const char* holding : holdings) {
    while (at < lines.size() && lines[at].rfind("IC7A [ 0]", 0) != 0) ++at;
    ASSERT_LT(at, lines.size()) << "no register dump for " << holding << " in\n" << notebook;
    while (at < lines.size() && lines[at].rfind("YMP16, ", 0) != 0) ++at;
    ASSERT_LT(at, lines.size()) << "no state line for " << holding << " in\n" << notebook;
    EXPECT_EQ(lines[at].rfind(std::string("YMP16, V-Clamp, ") + holding + ", ", 0), 0u) << lines[at];
    ++at;
  }
}

}  // namespace
}  // namespace liststaterun
