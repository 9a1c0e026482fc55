// The run state the event-line item forms depend on, set to a patch-clamp
// system without probes for each test and restored after it; events read
// from and written as lines.
#pragma once

#include "protocol/ProtBase.h"
#include "protocol/ProtDecode.h"
#include "protocol/ProtEncode.h"
#include "protocol/tests/ProtTestSupport.h"

#include "amplifier/Amplifier.h"
#include "settings/Setup.h"
#include "tree/RunState.h"

#include <gtest/gtest.h>

struct LineSettings : ::testing::Test {
  void SetUp() override {
    kind = ProgramKind_StimBase;
    probes = Settings_Setup.Probes;
    shown = Settings_Setup.ShownTraces;
    active = Settings_Setup.ActiveAmpl;
    boards = Settings_Setup.AmplBoards;
    multi = State_StimBase.isYmp5N;
    ProgramKind_StimBase = 0;
    Settings_Setup.Probes = 0;
    Settings_Setup.ShownTraces = 8;
    Settings_Setup.ActiveAmpl = static_cast<uint8_t>(AmplifierModel::Ymp16);
    Settings_Setup.AmplBoards = 1;
    State_StimBase.isYmp5N = false;
  }
  void TearDown() override {
    ProgramKind_StimBase = kind;
    Settings_Setup.Probes = probes;
    Settings_Setup.ShownTraces = shown;
    Settings_Setup.ActiveAmpl = active;
    Settings_Setup.AmplBoards = boards;
    State_StimBase.isYmp5N = multi;
  }

  // The event read from the line; ok tells whether the line was read.
  ProtocolEventRecord& Read(const std::string& line, bool* ok = nullptr) {
    if (protocol == nullptr) protocol = pool.AddProtocol("P");
    TreeNode node = Create_Tree(ProtocolTree_ProtBase, protocol);
    int32_t depth = 0;
    const bool read = EncodeEvent_ProtEncode(ProtocolTree_ProtBase, protocol, node, 0, 2, 1, false, depth, StrRef(line));
    if (ok != nullptr) *ok = read;
    return *AsEvent_ProtTree(node);
  }
  std::string Write(ProtocolEventRecord& event, bool fileForm = true) {
    std::string line;
    DecodeEvent_ProtDecode(&event, 1, 0, line, fileForm);
    return line;
  }
  std::string Frame(const std::string& keyword) {
    return keyword + std::string(32 - keyword.size(), ' ') + " ( 0.000s)";
  }
  // The event line of `keyword` with `items` is read without a word in the
  // notebook and written back as it was.
  void ExpectRoundTrip(const std::string& keyword, const std::string& items) {
    const std::string line = Frame(keyword) + items;
    Notebook_ProtTest.clear();
    bool ok = false;
    ProtocolEventRecord& e = Read(line, &ok);
    EXPECT_TRUE(ok) << line;
    EXPECT_EQ(Write(e), line);
    EXPECT_TRUE(Notebook_ProtTest.empty()) << line;
  }

  TestPool_Prot pool;
  TreeNode protocol = nullptr;
  uint8_t kind = 0, active = 0;
  int16_t probes = 0, shown = 0, boards = 0;
  bool multi = false;
};


