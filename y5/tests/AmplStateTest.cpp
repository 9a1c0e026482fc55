// The default state of amplifiers without a YMP5/16 driver, read back by the
// independent script y5_blocks.py.
#include "y5/tests/Y5Fixture.h"

#include "y5/AmplState.h"
#include "y5/Y5StateFile.h"

#include "amplifier/Ymp5n.h"
#include "settings/Setup.h"
#include "tree/AmplTree.h"
#include "tree/RunState.h"
#include "tree/Tree.h"

#include <cstdio>
#include <fstream>
#include <map>
#include <string>

namespace amplstatetest {
namespace {

// Runs the reader script on the file and collects each output line of the form key, tab, value
// into a map. A failed pipe gives an empty map, lines without a tab are skipped, and a repeated
// key keeps its last value.
std::map<std::string, std::string> ReadBack(const std::string& path) {
  const std::string command = "/usr/bin/python3 " + std::string(QB_SOURCE_DIR) + "/y5/tests/y5_blocks.py state '" + path + "'";
  std::map<std::string, std::string> fields;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return fields;
  char line[512];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::string s(line);
    // Strips the newline so values compare exactly with the expected strings.
    if (!s.empty() && s.back() == '\n') s.pop_back();
    const std::size_t tab = s.find('\t');
    if (tab != std::string::npos) fields[s.substr(0, tab)] = s.substr(tab + 1);
  }
  ::pclose(pipe);
  return fields;
}

class AmplStateTest : public y5test::Y5Test {
 protected:
  // Each test starts with a defined amplifier tree, a fresh root and one amplifier board.
  void SetUp() override {
    y5test::Y5Test::SetUp();
    InitModule_AmplTree();
    ASSERT_TRUE(DefineTree_AmplTree(State_StimBase.handle.amplTree));
    State_StimBase.handle.amplRoot = Create_Tree(State_StimBase.handle.amplTree, nullptr);
    Settings_Setup.AmplBoards = 1;
  }
  // Tears down in reverse order, releasing the tree before the base fixture.
  void TearDown() override {
    Shutdown_Tree(State_StimBase.handle.amplTree);
    State_StimBase.handle.amplRoot = nullptr;
    y5test::Y5Test::TearDown();
  }
};

// The board interface 2 and version 'C' set here are expected back as the BoardInterface and
// BoardVersion fields.
TEST_F(AmplStateTest, DefaultStateCarriesItsMarkerAndTheConfiguration) {
  Settings_Setup.ADBoard = 2;
  Settings_Setup.AmplVersion = 'C';
  const int32_t series = AddAmplSeries_Ymp5n(false, true);
  ASSERT_GT(series, 0);
  ASSERT_TRUE(FillDefaultState_AmplState(series));
  const auto* entry = static_cast<const AmplTreeState*>(GetState_AmplTree(series, 1));
  ASSERT_NE(entry, nullptr);
  EXPECT_TRUE(IsDefState_AmplState(entry->state.bytes));
  EXPECT_FALSE(IsYmpState_Y5StateFile(entry->state.bytes));
  const std::string path = (folder_ / "default-state.bin").string();
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(entry->state.bytes), 400);
  const std::map<std::string, std::string> fields = ReadBack(path);
  // A missing field compares as an empty string, so the test fails with a message instead of
  // throwing from at().
  EXPECT_EQ(fields.count("StateVersion") ? fields.at("StateVersion") : "", "AMPL_v9");
  EXPECT_EQ(fields.count("BoardInterface") ? fields.at("BoardInterface") : "", "2");
  EXPECT_EQ(fields.count("BoardVersion") ? fields.at("BoardVersion") : "", "C");
}

// Series 7 was never added, so nothing is filled. A YMP_v9 marker or a null buffer is not read as
// a default state.
TEST_F(AmplStateTest, MissingSeriesOrEntryFillsNothing) {
  EXPECT_FALSE(FillDefaultState_AmplState(7));
  uint8_t ymp[8] = {'Y', 'M', 'P', '_', 'v', '9', 0, 0};
  EXPECT_FALSE(IsDefState_AmplState(ymp));
  EXPECT_FALSE(IsDefState_AmplState(nullptr));
}

}  // namespace
}  // namespace amplstatetest
