// The self-test's results file: the limits layout carries the marks its
// reader needs and a report does not; an independent reader of the layout
// finds every section's values; a limits file's sections are read in order,
// a short line leaving the rest of its group unlimited, a missing label
// everything after it; a file without the version mark is read only when the
// user agrees. The register listing pairs DACs with latches.
#include "kelo/KeInit.h"
#include "kelo/KeProtocol.h"
#include "kelo/KeSet.h"
#include "kelo/KeTypes.h"
#include "kelo/tests/KeLimitsSupport.h"

#include "amptest/Protocol.h"
#include "amptest/TestBase.h"
#include "base/IOBase.h"
#include "base/TermIO.h"
#include "interface/ADMeasure.h"
#include "shell/tests/AlertFixture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Collects everything the TermIO notebook hooks print, with a newline for each started line. Tests
// search it for messages and stream it on failure. SetUp empties it.
std::string notebook;

class KeProtocolTest : public AlertFixture {
 protected:
  void SetUp() override {
    AlertFixture::SetUp();
    // mkdtemp replaces the XXXXXX in place, so `pattern` holds the created folder's path once the
    // call succeeds.
    char pattern[] = "/tmp/kelo-protocol-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    notebook.clear();
    NotebookHooks_TermIO hooks{};
    // The hooks are installed before the modules are initialised, so anything the initialisers
    // print already lands in `notebook`.
    hooks.startLine = [] { notebook += '\n'; };
    hooks.write = [](StrRef text) { notebook += std::string(text.view()); };
    InstallNotebookHooks_TermIO(hooks);
    InitModule_TermIO();
    InitModule_Protocol();
    InitModule_TestBase();
    InitAllModules_KeInit();
    // The flag is set here for every test, and TearDown sets it back to 0.
    TestWriteMode_ADMeasure = 1;
  }
  // The protocol module is re-initialised and the hooks are replaced by an empty set before the
  // folder is removed. The error_code overload keeps a failed removal from throwing.
  void TearDown() override {
    InitModule_Protocol();
    InstallNotebookHooks_TermIO({});
    TestWriteMode_ADMeasure = 0;
    InitAllModules_KeInit();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
    AlertFixture::TearDown();
  }

  std::string Path(const char* name) const { return (folder_ / name).string(); }
  // Reads in binary mode so line endings reach the tests unchanged; the nameless-header check
  // looks at the character after the header.
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // The temporary ofstream is flushed and closed at the end of its full expression, so the file is
  // complete before the path is returned and read.
  std::string WriteLimits(const char* name, const std::string& text) const {
    const std::string path = Path(name);
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  // Some values in every group, the identity of a suffixed amplifier.
  static void FillRecord() {
    KeState& s = State_KeTypes;
    // The header must then show "Kelo Serial # EMU4001 - b". FillInfo_KeProtocol is called after
    // the identity is set, and the nameless check calls it again after clearing the identity.
    std::strcpy(s.SerialNumber, "EMU4001");
    s.SerialSuffix = 'b';
    FillInfo_KeProtocol();
    KeTestResults& r = Results_KeProtocol;
    r.MuxTransfer.gain.value = 0.998;
    r.MuxTransfer.offset.value = 0.0012;
    r.MuxTransfer.noise.value = 0.0001;
    // Eleven stimulus filters: the gains run from 1.00 to 1.10 and the corner frequencies from
    // 1000 to 11000 Hz. Offsets1 gets 5 × 3 values; for example, k = 4 and n = 2 give 0.5 + 0.004
    // = 0.504.
    for (int32_t i = 0; i < 11; ++i) {
      r.StimFilterTransfer[i].gain.value = 1 + 0.01 * i;
      r.StimFilterFQ[i].fo.value = 1000.0 * (i + 1);
    }
    for (int32_t k = 0; k < 5; ++k) {
      for (int32_t n = 0; n < 3; ++n) r.Offsets1[k][n].value = 0.5 * (n - 1) + 0.001 * k;
    }
    r.Rpel.value = 1.25e6;
    r.Clamp.gain.value = 0.1;
    // The second controller's offset. In the reader's output it is the fifth value of its section,
    // after the first controller's three values and the second controller's gain.
    r.CompCtrlController[1].offset.value = -0.647;
  }

  std::filesystem::path folder_;
};

TEST_F(KeProtocolTest, LimitsLayoutCarriesTheMarksAReportDoesNot) {
  FillRecord();
  const std::string limits = Path("limits.txt"), report = Path("report.txt");
  // The third argument picks the layout: false writes the limits layout and true writes a report.
  ASSERT_TRUE(Write_KeProtocol(StrRef(limits), false, false));
  ASSERT_TRUE(Write_KeProtocol(StrRef(report), false, true));
  const std::string l = Read(limits), r = Read(report);
  EXPECT_NE(l.find("Kelo Serial # EMU4001 - b"), std::string::npos) << l;
  EXPECT_NE(l.find("Test Protocol - Version 1.0"), std::string::npos);
  // "Test Results:" must come before the first section and the end mark after the last one. These
  // are the marks that a later read of the limits file relies on.
  EXPECT_LT(l.find("Test Results:"), l.find("MuxTransfer"));
  EXPECT_GT(l.find("END of SELFTEST"), l.find("CompCtrlController"));
  EXPECT_EQ(r.find("Test Results:"), std::string::npos);
  EXPECT_EQ(r.find("END of SELFTEST"), std::string::npos);
  EXPECT_NE(r.find("Created by"), std::string::npos);
  // A nameless amplifier shows dots for its serial number.
  State_KeTypes.SerialNumber[0] = 0;
  State_KeTypes.SerialSuffix = 0;
  FillInfo_KeProtocol();
  ASSERT_TRUE(Write_KeProtocol(StrRef(report), false, true));
  const std::string nameless = Read(report);
  const std::string head = "Kelo Serial # ............ - ";
  const size_t at = nameless.find(head);
  ASSERT_NE(at, std::string::npos) << nameless;
  // Either line ending is accepted straight after the header.
  EXPECT_TRUE(nameless[at + head.size()] == '\r' || nameless[at + head.size()] == '\n') << nameless;
  // What the limits layout holds reads back to its end mark.
  EXPECT_TRUE(Read_KeProtocol(StrRef(limits))) << notebook;
}

TEST_F(KeProtocolTest, IndependentReaderFindsEverySection) {
  FillRecord();
  const std::string report = Path("report.txt");
  ASSERT_TRUE(Write_KeProtocol(StrRef(report), false, true));
  // The report's path is wrapped in single quotes for the shell. The script is found under the
  // QB_SOURCE_DIR source tree.
  const std::string command = std::string("/usr/bin/python3 ") + QB_SOURCE_DIR + "/kelo/tests/ke_report.py '" + report + "'";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char line[256];
  while (std::fgets(line, sizeof line, pipe) != nullptr) output += line;
  // pclose returns the script's exit status. A non-zero status fails the test and prints what the
  // script wrote.
  ASSERT_EQ(pclose(pipe), 0) << output;
  std::istringstream in(output);
  std::vector<std::pair<std::string, std::vector<double>>> sections;
  std::string kind;
  bool titled = false;
  // The reader prints tokens. SECTION opens an entry with its name and two counts. Each VALUE
  // appends one number to the latest entry. TITLE carries the version. Any other kind has the rest
  // of its line skipped.
  while (in >> kind) {
    if (kind == "SECTION") {
      std::string name;
      int count = 0, failed = 0;
      in >> name >> count >> failed;
      sections.push_back({name, {}});
    } else if (kind == "VALUE") {
      double x = 0;
      in >> x;
      sections.back().second.push_back(x);
    } else if (kind == "TITLE") {
      std::string rest;
      std::getline(in, rest);
      // getline keeps the space after the TITLE token, so the match includes it.
      titled = rest == " Version 1.0";
    } else {
      std::string rest;
      std::getline(in, rest);
    }
  }
  EXPECT_TRUE(titled) << output;
  struct Expect {
    const char* name;
    size_t count;
  };
  // Transfers hold three values, Fo/Q records two.
  const Expect expected[] = {{"MuxTransfer", 3},     {"StimFilter", 55},        {"Offsets1", 15},
                             {"Offsets2", 3},        {"Offsets3", 3},           {"ClampCtrlError", 3},
                             {"ClampController", 24}, {"CompController", 24},   {"IcelProbeGain", 1},
                             {"VcpipCompGain", 2},   {"ProbeCurrentSense", 6},  {"Rpel", 1},
                             {"Clamp", 3},           {"IcelFilter", 80},        {"CompCurrentScale", 9},
                             {"CompCtrlController", 6}};
  // This is an ASSERT, so the fixed section indexes used below exist before they are read.
  ASSERT_EQ(sections.size(), std::size(expected)) << output;
  for (size_t i = 0; i < sections.size(); ++i) {
    EXPECT_EQ(sections[i].first, expected[i].name);
    ASSERT_EQ(sections[i].second.size(), expected[i].count) << expected[i].name;
  }
  const KeTestResults& r = Results_KeProtocol;
  EXPECT_NEAR(sections[0].second[0], r.MuxTransfer.gain.value, 1e-3);
  EXPECT_NEAR(sections[0].second[1], r.MuxTransfer.offset.value, 1e-5);
  // StimFilter holds five values per filter, so filter 10 starts at index 50. Its corner frequency
  // is at index 53, after the three transfer values; the tolerance is relative to that frequency.
  EXPECT_NEAR(sections[1].second[5 * 10 + 3], r.StimFilterFQ[10].fo.value, 1e-3 * r.StimFilterFQ[10].fo.value);
  for (int32_t k = 0; k < 5; ++k) {
    for (int32_t n = 0; n < 3; ++n) {
      // Offsets1 keeps the record's k-major order, three values per k.
      EXPECT_NEAR(sections[2].second[3 * k + n], r.Offsets1[k][n].value, 1e-3) << k << " " << n;
    }
  }
  EXPECT_NEAR(sections[11].second[0], r.Rpel.value, 1e-3 * r.Rpel.value);
  EXPECT_NEAR(sections[12].second[0], r.Clamp.gain.value, 1e-3);
  EXPECT_NEAR(sections[15].second[4], r.CompCtrlController[1].offset.value, 1e-5);
}

TEST_F(KeProtocolTest, SectionsReadInOrderWithTheirLimits) {
  std::string text = kelotest::HealthyLimits_KeTest();
  // Offsets1 with 14 limits only.
  const size_t at = text.find("\nOffsets1");
  const size_t end = text.find('\n', at + 1);
  std::string line = text.substr(at + 1, end - at - 1);
  line = line.substr(0, line.rfind(" .49/.53"));
  text.replace(at + 1, end - at - 1, line);
  ASSERT_TRUE(Read_KeProtocol(StrRef(WriteLimits("limits.txt", text)))) << notebook;
  const KeTestResults& r = Results_KeProtocol;
  EXPECT_DOUBLE_EQ(r.MuxTransfer.gain.min, 0.99);
  EXPECT_DOUBLE_EQ(r.MuxTransfer.gain.max, 1.01);
  EXPECT_DOUBLE_EQ(r.MuxTransfer.offset.min, -0.005);
  EXPECT_DOUBLE_EQ(r.Offsets1[4][1].min, -0.01);
  // The missing fifteenth limit leaves Offsets1[4][2] unlimited at ±1e20.
  EXPECT_EQ(r.Offsets1[4][2].min, -1e20);
  EXPECT_EQ(r.Offsets1[4][2].max, 1e20);
  // Offsets2 still gets its own limits, so the short line did not shift the sections after it.
  EXPECT_DOUBLE_EQ(r.Offsets2[0].min, 0.48175);
  // "Clamp" is looked for after "Rpel": the controllers' lines are not it.
  EXPECT_NEAR(r.Clamp.gain.min, 0.097, 1e-12);
  EXPECT_NEAR(r.Rpel.max, 1.05e6, 1e-6);
  EXPECT_NEAR(r.CompCtrlController[1].offset.min, 0.597, 1e-12);
  // A full read reports success in the notebook.
  EXPECT_NE(notebook.find(" successful."), std::string::npos) << notebook;
}

TEST_F(KeProtocolTest, MissingLabelLeavesEverythingAfterItUnlimited) {
  std::string text = kelotest::HealthyLimits_KeTest();
  const size_t at = text.find("CompCurrentScale");
  // Drops the label's last letter, so the reader can no longer find this section.
  text.replace(at, std::string("CompCurrentScale").size(), "CompCurrentScal");
  Answer(1);
  EXPECT_FALSE(Read_KeProtocol(StrRef(WriteLimits("limits.txt", text))));
  const KeTestResults& r = Results_KeProtocol;
  // The Clamp section comes before the broken label, so it keeps its limits.
  EXPECT_DOUBLE_EQ(r.Clamp.gain.min, 0.097);
  // The misspelled section and every section after it stay at ±1e20.
  EXPECT_EQ(r.CompCurrentScale[0].gain.min, -1e20);
  EXPECT_EQ(r.CompCtrlController[1].gain.max, 1e20);
  EXPECT_NE(notebook.find("ERROR (2) reading range file: end string not found!"), std::string::npos) << notebook;
  EXPECT_NE(notebook.find(" failed."), std::string::npos) << notebook;
}

TEST_F(KeProtocolTest, FileWithoutTheVersionMarkIsReadOnlyWhenTheUserAgrees) {
  struct Case {
    int32_t item;  // the No/Yes alert: 1 No (the default), 2 Yes
    bool read;
  };
  const Case cases[] = {{1, false}, {2, true}};
  for (const Case& c : cases) {
    // The module is re-initialised per case, so limits read in the accepting case cannot leak into
    // the other. Without a read, the gain maximum stays at 0.0.
    InitModule_KeProtocol();
    std::string text = kelotest::HealthyLimits_KeTest();
    // Replaces the 11 characters of "Version 1.0" so that only the version mark differs from a
    // healthy file.
    text.replace(text.find("Version 1.0"), 11, "Version 0.9");
    notebook.clear();
    // Clears earlier answers and recorded questions before this case's answer is queued.
    Reset_Responder();
    Answer(c.item);
    EXPECT_EQ(Read_KeProtocol(StrRef(WriteLimits("old.txt", text))), c.read) << c.item;
    bool asked = false;
    // Whichever answer is given, the read must first ask the version question in one of the alert
    // texts.
    for (const ModalQuestion& q : Asked_Responder()) {
      for (const std::string& t : q.texts) asked = asked || t.find("Invalid Range File Version!") != std::string::npos;
    }
    EXPECT_TRUE(asked) << c.item;
    EXPECT_NE(notebook.find("ERROR (5): invalid range file version!"), std::string::npos) << notebook;
    // The notebook also names the version this tester expects.
    EXPECT_NE(notebook.find("       Tester Version 1.0"), std::string::npos) << notebook;
    EXPECT_EQ(Results_KeProtocol.MuxTransfer.gain.max, c.read ? 1.01 : 0.0) << c.item;
  }
}

TEST_F(KeProtocolTest, RegisterListingPairsDacsWithLatches) {
  // Shadow values chosen so the first line of the listing pairs DAC 4 with latch 0 and the last
  // line shows DAC 45.
  SwitchState_KeSet[4] = 255;
  SwitchState_KeSet[0] = 5;
  SwitchState_KeSet[45] = 4095;
  notebook.clear();
  WriteState_KeProtocol();
  std::vector<std::string> lines;
  std::istringstream in(notebook);
  for (std::string l; std::getline(in, l);) {
    if (!l.empty()) lines.push_back(l);
  }
  // Empty lines are dropped first, leaving 24 listing lines.
  ASSERT_EQ(lines.size(), 24u) << notebook;
  // A latch is shown as its four bits, lettered A to D from bit 0 and written as "-" when clear.
  // So 5 shows as A-C-.
  EXPECT_EQ(lines[0], "IC35A [ 4]  255        IC515 [ 0] A-C-");
  // The last line has no latch beside its DAC.
  EXPECT_EQ(lines[23], "IC91B [45] 4095");
}

}  // namespace
