// The built program started with the dialog toolkit's switch file
// "WriteAllDialogs.On": instead of opening the amplifier window it writes the
// window's layout for every amplifier the window serves, and the YMP4 mode
// window's own, into its folder.
#include "amplwin/RuvadE5Vavu.h"
#include "app/tests/AmplifierStart.h"
#include "dialog/IODialog.h"

#include <cstdio>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using amplifierstart::AmplifierStart;

std::string Output(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  size_t n = 0;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

// The window's right edge as the independent reader sees it.
int RightEdge(const std::string& reader) {
  std::smatch m;
  if (!std::regex_search(reader, m, std::regex(R"(\bbounds=-?\d+,-?\d+,-?\d+,(-?\d+))"))) return -1;
  return std::stoi(m[1]);
}

class AmplLayoutsRun : public AmplifierStart {};

TEST_F(AmplLayoutsRun, TheSwitchFileWritesALayoutForEveryAmplifier) {
  // A YMP3 configured, then a start with the switch file.
  ASSERT_EQ(Run("  Startup  YMP3  TRUE\n  Startup  Activate  TRUE\n  Startup  Continue\n", "", "answer 4\n"), 0)
      << Read("out.txt");
  ASSERT_FALSE(std::filesystem::exists(dir / "Amplifier_YMP3.dia")) << "no layouts without the switch";
  std::ofstream(dir / "WriteAllDialogs.On") << "";
  ASSERT_EQ(Run("", "", "answer 4\n"), 0) << Read("out.txt");

  const std::vector<std::string> expected = {
      "Amplifier_YMP3",          "Amplifier_Kelo40",       "Amplifier_YMP16_Plus", "Amplifier_YMP400_remote",
      "Amplifier_YMP400_local", "Amplifier_YMP4_remote", "Amplifier_YMP4_local", "Amplifier_YMP16_USB"};
  std::set<std::string> written;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name.rfind("Amplifier", 0) == 0) written.insert(name);
  }
  std::set<std::string> wanted;
  for (const std::string& name : expected) wanted.insert(name + ".dia");
  EXPECT_EQ(written, wanted);

  DialogRecord amplifier;
  amplifier.Version = kVersion_RuvadE5Vavu;
  std::vector<int> rightEdges;
  for (const std::string& name : expected) {
    SCOPED_TRACE(name);
    const std::filesystem::path file = dir / (name + ".dia");
    std::stringstream in;
    in << std::ifstream(file, std::ios::binary).rdbuf();
    const std::string bytes = in.str();
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(CheckHeader_IODialog(reinterpret_cast<const uint8_t*>(bytes.data()), int32_t(bytes.size()), amplifier),
              LayoutCheck_IODialog::Ok);
    EXPECT_EQ(bytes.size(), size_t(kHeaderLength_IODialog + (kItems_RuvadE5Vavu + 1) * kRecordLength_IODialog));
    const std::string reader =
        Output("/usr/bin/python3 " + std::string(QB_SOURCE_DIR) + "/dialog/tests/dia_check.py '" + file.string() + "'");
    EXPECT_EQ(reader.find("BAD"), std::string::npos) << reader.substr(0, 400);
    EXPECT_NE(reader.find("header name=Amplifier version=900 "), std::string::npos) << reader.substr(0, 400);
    rightEdges.push_back(RightEdge(reader));
  }
  // Each layout is the window as built for its amplifier: the eight-board
  // YMP16 needs a wider window than the single-channel YMP3.
  ASSERT_EQ(rightEdges.size(), expected.size());
  EXPECT_GT(rightEdges[7], rightEdges[0]);
  EXPECT_GT(rightEdges[2], rightEdges[0]);

  EXPECT_TRUE(std::filesystem::exists(dir / "Ymp4Alert.dia")) << "the YMP4 mode window's layout follows";
  EXPECT_EQ(Read("QB_Log.txt").find("Error initializing"), std::string::npos) << Read("QB_Log.txt");
}

}  // namespace
