// Partner traces against a scripted partner: this program is the polling
// sender of the batch files on a virtual clock; between two polls the
// partner (written here from the file protocol) answers every block with the
// replies the test gives it. The partner's data file is made by the test,
// samples in either byte order at the places its reply names.
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "base/TermIO.h"
#include "remote/BatchComm.h"
#include "remote/QBComm.h"
#include "remote/QBCommIO.h"
#include "remote/QBCommPartner.h"
#include "settings/Setup.h"
#include "stimulus/tests/StimTestSupport.h"
#include "display/DisplayBuffers.h"
#include "tree/DataFileTrace.h"
#include "tree/VectorUt.h"
#include "tree/tests/DataFileTestSupport.h"

namespace {

// True when the host stores numbers little-endian; Entry and PartnerFile use it as the partner's
// default byte order, so a run written with the opposite flag is byte-swapped on disk.
constexpr bool kNativeLittle = std::endian::native == std::endian::little;

// The partner: the replies it gives to each command word, per connection,
// and the commands it was sent.
struct ScriptedPartner {
  // The batch folder with its trailing slash; Answer reads "Y5Batch.In" from it and Write fills
  // "Y5Batch.Out" in it.
  std::string folder;
  int32_t connections = 1;
  // Keyed by the whole command line as sent, so "GetParameters DataFile" and "SweepInfoExt" are
  // separate entries; a line with no entry is recorded but adds nothing to the reply block, which
  // is still written with its signature.
  std::map<std::string, std::string> replies[kMaxConnections_BatchComm];
  std::vector<std::string> received[kMaxConnections_BatchComm];
  // The number of the block last answered on each connection; starting at -1 makes the first block
  // of any connection count as new, so each block is answered once however often Answer runs.
  int32_t answered[kMaxConnections_BatchComm] = {-1, -1, -1, -1};

  // With one connection the block fills the whole file from byte 0; with several, connection i
  // owns the slice starting at i * kRegionSize_BatchComm.
  int64_t Region(int32_t i) const { return connections > 1 ? i * kRegionSize_BatchComm : 0; }

  // Answers every block of the sender it has not answered yet.
  void Answer() {
    // The sender's file is read whole on each call because blocks are found by position, not by
    // line.
    std::ifstream in(folder + "Y5Batch.In", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (int32_t i = 0; i < connections; ++i) {
      const int64_t start = Region(i);
      // A region that is empty or not yet begun by '+' holds no block to answer.
      if (static_cast<int64_t>(bytes.size()) <= start || bytes[static_cast<size_t>(start)] != '+') continue;
      // The signature is '+', eight digits and a newline, so the number occupies bytes 1 to 8 of
      // the region and the text starts at byte 10.
      const int32_t number = std::stoi(bytes.substr(static_cast<size_t>(start) + 1, 8));
      if (number == answered[i]) continue;
      answered[i] = number;
      // In a shared file the block may use at most the rest of its region; the cut at the first
      // NUL drops the terminator and whatever follows it.
      std::string block = bytes.substr(static_cast<size_t>(start) + 10,
                                       connections > 1 ? kRegionSize_BatchComm - 10 : std::string::npos);
      block = block.substr(0, block.find('\0'));
      std::istringstream blockLines(block);
      char signature[16];
      // The reply repeats the sender's signature, e.g. block 7 gives "+00000007\n", which tells
      // the sender which block is being answered.
      std::snprintf(signature, sizeof signature, "+%08d\n", number);
      std::string reply = signature;
      // Lines are taken up to the first empty one; keep-alive lines are neither recorded nor
      // answered, so Count sees only real commands.
      for (std::string line; std::getline(blockLines, line) && !line.empty();) {
        if (line == "Heartbeat" || line == "Started") continue;
        received[i].push_back(line);
        const auto found = replies[i].find(line);
        if (found != replies[i].end()) reply += found->second + "\n";
      }
      Write(i, reply);
    }
  }

  // One connection rewrites the whole reply file; several write in place at the connection's
  // region and end the block with a NUL, leaving the other regions untouched.
  void Write(int32_t i, const std::string& block) const {
    if (connections == 1) {
      std::ofstream(folder + "Y5Batch.Out", std::ios::binary | std::ios::trunc) << block;
      return;
    }
    std::fstream out(folder + "Y5Batch.Out", std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(Region(i));
    out.write(block.data(), static_cast<std::streamsize>(block.size()));
    out.put('\0');
  }

  // How many times exactly this line arrived on connection i; used to check how many exchanges a
  // read needed.
  int32_t Count(int32_t i, const std::string& command) const {
    return static_cast<int32_t>(std::count(received[i].begin(), received[i].end(), command));
  }
};

// Reached from the capture-free partner hook installed in SetUp; null outside a PartnerTraces test
// so the hook then only moves the clock.
ScriptedPartner* scripted = nullptr;
// The virtual time the link reads through its now hook; only the partner hook moves it forward, so
// waits cost no real time.
double partnerClock = 0.0;
// The notebook as lines: StartPartnerLine opens a new line and WritePartnerText appends to the
// last one, so noted must never be empty when text arrives.
std::vector<std::string> noted;

void StartPartnerLine() { noted.emplace_back(); }
void WritePartnerText(StrRef text) { noted.back() += std::string(text.view()); }

// One entry of a "SweepInfoExt" reply.
std::string Entry(int32_t count, int32_t points, int64_t offset, int32_t format = 2, bool little = kNativeLittle,
                  int32_t interleave = 0, bool temporary = false) {
  // Fields in order: count, points, two scalings the tests read back as 1e-4 x interval and 10 y
  // range, offset, interleave, format, byte-order flag and temp-file flag. For example, Entry(3,
  // 10, 256) gives count 3, 10 points at offset 256, format 2, native order.
  return std::to_string(count) + ", " + std::to_string(points) + ",  1.00000E-04,  1.00000E+00,  0.00000E+00, " +
         " 1.00000E+01,  0.00000E+00, " + std::to_string(offset) + ", " + std::to_string(interleave) + ", 0, " +
         std::to_string(format) + ", " + (little ? "1" : "0") + ", " + (temporary ? "1" : "0");
}

class PartnerTraces : public DataSetTest {
 protected:
  void SetUp() override {
    // Notebook output is routed into noted before anything runs, so every error line a read prints
    // can be searched afterwards.
    DataSetTest::SetUp();
    noted.assign(1, "");
    NotebookHooks_TermIO notebookHooks{};
    notebookHooks.startLine = StartPartnerLine;
    notebookHooks.write = WritePartnerText;
    InstallNotebookHooks_TermIO(notebookHooks);
    settings = Settings_Setup;
    InitModules_QBComm();
    // The clock starts at 1000 so a test can tell that nothing waited by finding it unchanged.
    partnerClock = 1000.0;
    Hooks_BatchComm link{};
    link.now = [] { return partnerClock; };
    InstallHooks_BatchComm(link);
    // Each wait of the program advances the clock by the waited seconds and then lets the partner
    // answer, so replies appear only while the program is waiting.
    InstallPartnerHooks_QBCommIO({[](double seconds) {
      partnerClock += seconds;
      if (scripted != nullptr) scripted->Answer();
    }});
    // The batch folder must exist before the link is pointed at it.
    script.folder = dir + "batch/";
    std::filesystem::create_directories(script.folder);
    SetPath_BatchComm(script.folder);
    scripted = &script;
    partnerPath = dir + "partner.dat";
  }
  void TearDown() override {
    // Partner files and the link are closed before the modules are reset, then the hooks are
    // removed and the settings restored, so the next test starts clean.
    Close_QBCommIO();
    Shutdown_BatchComm();
    InitModules_QBComm();
    scripted = nullptr;
    InstallPartnerHooks_QBCommIO({});
    InstallHooks_BatchComm({});
    InstallNotebookHooks_TermIO({});
    Settings_Setup = settings;
    DataSetTest::TearDown();
  }

  // The link started as the polling sender with `connections` partners.
  void Start(int32_t connections) {
    script.connections = connections;
    // Kind 2 is the polling sender; Addresses holds one less than the number of connections, e.g.
    // 2 connections give 1.
    Settings_Setup.BatchCommKind = 2;
    Settings_Setup.BatchCommAddresses = static_cast<uint8_t>(connections - 1);
    BatchActive_QBComm = true;
    ASSERT_TRUE(Startup_BatchComm(true, true, connections, 0));
  }
  // The sequence "S" with one channel per text.
  void Channels(const std::vector<std::string>& texts) {
    // The new sequence is the pool's first, and each channel's build instruction is the text in
    // which ReadExternalTraces looks for SLAVE declarations.
    pool.AddSequence("S");
    sequence = pool.Sequence(1);
    for (const std::string& text : texts) {
      StimChannelRecord& c = pool.AddChannel(sequence);
      std::snprintf(c.buildInstruction, sizeof c.buildInstruction, "%s", text.c_str());
    }
  }
  // A sweep with one real32 trace per channel, `points` samples of the
  // channel's number each.
  TreeNode Sweep(int32_t channels, int32_t points) {
    // Trace n holds samples all equal to n and has n as its count, display slot and AD channel, so
    // an unchanged trace is easy to recognise in a check.
    TreeNode sweep = NewSweep(NewSeries());
    for (int32_t n = 1; n <= channels; ++n) {
      auto& t = *static_cast<PulsedTrace*>(
          NewTrace(sweep, std::vector<float>(static_cast<size_t>(points), float(n)), kReal32_DataFormat, 1.0));
      t.traceCount = n;
      t.displaySlot = n;
      t.adChannel = n;
    }
    return sweep;
  }
  static std::vector<float> Samples(TreeNode sweep, int32_t n) {
    const auto& t = *static_cast<const PulsedTrace*>(Get_Tree(sweep, n));
    return std::vector<float>(t.samples, t.samples + t.dataPoints);
  }
  // The partner's data file: a 64-byte head, then the given values, each
  // run in the byte order asked for; the offsets of the runs.
  std::vector<int64_t> PartnerFile(const std::vector<std::pair<std::vector<float>, bool>>& runs) {
    // The 64-byte head keeps every sample past offset 0; two runs of four floats land at offsets
    // 64 and 80.
    std::string bytes(64, 'H');
    std::vector<int64_t> offsets;
    for (const auto& [values, little] : runs) {
      offsets.push_back(static_cast<int64_t>(bytes.size()));
      for (float v : values) {
        uint32_t word = std::bit_cast<uint32_t>(v);
        // A run is swapped only when its requested order differs from the host's, so the reader
        // must undo exactly the order its entry states.
        if (little != kNativeLittle) word = __builtin_bswap32(word);
        bytes.append(reinterpret_cast<const char*>(&word), 4);
      }
    }
    std::ofstream(partnerPath, std::ios::binary | std::ios::trunc) << bytes;
    return offsets;
  }
  void Reply(int32_t connection, const std::string& sweepInfo) {
    // The partner names partnerPath as its data file; the SweepInfoExt reply then says where in
    // that file each source trace lies.
    script.replies[connection]["GetParameters DataFile"] = "Reply_GetParameters \"" + partnerPath + "\"";
    script.replies[connection]["SweepInfoExt"] = sweepInfo;
  }
  bool NotebookHas(const std::string& text) const {
    for (const std::string& line : noted)
      if (line.find(text) != std::string::npos) return true;
    return false;
  }

  ScriptedPartner script;
  TestPool_Stim pool;
  TreeNode sequence = nullptr;
  SettingsRecord settings;
  std::string partnerPath;
};

// The accepted counts are 1 to 32 (33 and 0 are decoding errors); entry count n fills slot n-1,
// and an unlisted slot keeps 0 points.
TEST(PartnerTraceParsing, RepliesGiveTheTableOrTheirError) {
  struct Case {
    std::string reply;
    const char* error;  // nullptr: read
  } cases[] = {
      {"Reply_SweepInfoExt Query_Idle, 1_2_3; " + Entry(3, 10, 256) + "; " + Entry(1, 4, 64, 2, false), nullptr},
      {"SweepInfoExt Query_Idle, 1_2_3;" + Entry(32, 1, 0), nullptr},
      {"SweepInfoExt Query_Idle, 1_2_3; ", nullptr},
      {"Reply_SweepInfoExt error_nil", " ## Communication error: source trace missing ## "},
      {"Reply_SweepInfoExt 1_2_3; " + Entry(1, 4, 64), " ## Communication error: Query parameter missing ## "},
      {"Reply_SweepInfoExt Query_Idle, 1_2_3", " ## Communication error: semicolon missing ## "},
      {"SweepInfoExt Query_Idle; " + Entry(33, 4, 64), " ## Communication error: decoding error ## "},
      {"SweepInfoExt Query_Idle; " + Entry(0, 4, 64), " ## Communication error: decoding error ## "},
      {"SweepInfoExt Query_Idle; 1, 4, x", " ## Communication error: decoding error ## "},
      {"SweepInfoExt Query_Idle; 1, 4", " ## Communication error: decoding error ## "},
      {"SweepInfoExt Query_Idle; 1, 4, 1e999, 1, 0, 1, 0, 0, 0, 0, 2, 1, 0", " ## Communication error: decoding error ## "},
  };
  // A failed parse must return the exact notebook text, spaces and "##" included, because it is
  // printed unchanged.
  for (const Case& c : cases) {
    PartnerSweep_QBCommIO sweep{};
    std::string error;
    EXPECT_EQ(ParseSweepInfo_QBCommIO(c.reply, sweep, error), c.error == nullptr) << c.reply;
    if (c.error != nullptr) {
      EXPECT_EQ(error, c.error) << c.reply;
    }
  }
  PartnerSweep_QBCommIO sweep{};
  std::string error;
  ASSERT_TRUE(ParseSweepInfo_QBCommIO(
      "Reply_SweepInfoExt Query_Idle, 1_2_3; " + Entry(3, 10, 256, 2, true, 0, true) + "; " + Entry(1, 4, 64, 0, false),
      sweep, error));
  EXPECT_EQ(sweep[2].points, 10);
  EXPECT_EQ(sweep[2].dataOffset, 256);
  EXPECT_DOUBLE_EQ(sweep[2].xInterval, 1e-4);
  EXPECT_DOUBLE_EQ(sweep[2].yRange, 10.0);
  EXPECT_TRUE(sweep[2].littleEndian);
  EXPECT_TRUE(sweep[2].inTempFile);
  EXPECT_EQ(sweep[0].points, 4);
  EXPECT_EQ(sweep[0].dataFormat, 0);
  EXPECT_FALSE(sweep[0].littleEndian);
  EXPECT_EQ(sweep[1].points, 0) << "not listed";
}

// The passed 2 is the connection taken by a bare "SLAVE"; a digit 1 to 4 picks connection digit-1.
// Matching ignores case and may start after other text, "SLAVE5" or a space before '=' both mean
// no equal sign, and a blank may follow it.
TEST(PartnerTraceParsing, ChannelTextsDeclareConnectionAndSourceTrace) {
  using D = PartnerDeclaration_QBCommIO;
  struct Case {
    const char* text;
    D result;
    int32_t connection;
    int32_t count;
  } cases[] = {
      {"SLAVE=3", D::Declared, 2, 3},       {"slave2=3", D::Declared, 1, 3},
      {"x SlAvE4= 12", D::Declared, 3, 12}, {"SLAVE1=1 more", D::Declared, 0, 1},
      {"SLAVE", D::NoEqualSign, 0, 0},      {"SLAVE5=1", D::NoEqualSign, 0, 0},
      {"SLAVE2 =1", D::NoEqualSign, 0, 0},  {"SLAVE=", D::BadNumber, 0, 0},
      {"SLAVE=x", D::BadNumber, 0, 0},      {"I-mon * 2", D::None, 0, 0},
  };
  for (const Case& c : cases) {
    int32_t connection = -1, count = -1;
    EXPECT_EQ(ParseDeclaration_QBCommIO(c.text, 2, connection, count), c.result) << c.text;
    if (c.result != D::Declared) continue;
    EXPECT_EQ(connection, c.connection) << c.text;
    EXPECT_EQ(count, c.count) << c.text;
  }
}

TEST_F(PartnerTraces, DeclaredTracesTakeThePartnersSamplesWithOneSweepInfoPerSweep) {
  // Two connections: "SLAVE2" declarations go to connection index 1, so connection 0 must get no
  // command at all.
  Start(2);
  Channels({"SLAVE2=3", "slave2=1", "", "SLAVE2=7"});
  // Source 3 in the partner's byte order, source 1 in the other one, four
  // points for targets of five.
  const std::vector<float> three = {0.5f, -1.25f, 3.0e-3f, 7.0f};
  const std::vector<float> one = {-2.0f, 1.0e-12f, 4.5f, -0.0f};
  // Source 3 is written at offset 64 in native order and source 1 at offset 80 swapped; the reply
  // lists source 1 first to show that entries are matched by count, not by position.
  const std::vector<int64_t> at = PartnerFile({{three, kNativeLittle}, {one, !kNativeLittle}});
  Reply(1, "Reply_SweepInfoExt Query_Idle, 1_1_1; " + Entry(1, 4, at[1], 2, !kNativeLittle) + "; " +
               Entry(3, 4, at[0]));
  TreeNode first = Sweep(4, 5);
  // Trace 4 declares source 7, which the reply omits; its own x interval must survive the read.
  static_cast<PulsedTrace*>(Get_Tree(first, 4))->xInterval = 2e-4;
  ASSERT_TRUE(ReadExternalTraces_QBCommIO(nullptr, first, sequence, false)) << testing::PrintToString(noted);
  EXPECT_EQ(Samples(first, 1), three);
  // Equal to the written floats only if the swap stated in the entry was undone.
  EXPECT_EQ(Samples(first, 2), one) << "byte-swapped samples";
  // Channel 3 has an empty text and no declaration, so its trace keeps the value 3.
  EXPECT_EQ(Samples(first, 3), std::vector<float>(5, 3.0f)) << "its own samples";
  // Source 7 is not in the reply: no samples, its own scaling.
  const auto& unlisted = *static_cast<const PulsedTrace*>(Get_Tree(first, 4));
  EXPECT_EQ(unlisted.dataPoints, 0);
  EXPECT_DOUBLE_EQ(unlisted.xInterval, 2e-4);
  const auto& t = *static_cast<const PulsedTrace*>(Get_Tree(first, 1));
  EXPECT_EQ(t.dataPoints, 4);
  EXPECT_DOUBLE_EQ(t.xInterval, 1e-4);
  EXPECT_DOUBLE_EQ(t.yRange, 10.0);
  EXPECT_EQ(script.Count(1, "GetParameters DataFile"), 1);
  EXPECT_EQ(script.Count(1, "SweepInfoExt"), 1) << "one exchange for two traces";
  EXPECT_TRUE(script.received[0].empty()) << "connection 1 declares nothing";
  EXPECT_TRUE(ExternalFileOpen_QBCommIO(1));

  // The next sweep of the series asks for the sweep only; a new series asks
  // for the file again.
  TreeNode second = Sweep(4, 5);
  // The data file stays open between sweeps, so only SweepInfoExt is asked again.
  ASSERT_TRUE(ReadExternalTraces_QBCommIO(nullptr, second, sequence, false));
  EXPECT_EQ(Samples(second, 1), three);
  EXPECT_EQ(script.Count(1, "GetParameters DataFile"), 1);
  EXPECT_EQ(script.Count(1, "SweepInfoExt"), 2);
  // Closing drops the partner's file, so the next read asks for its name again.
  Close_QBCommIO();
  EXPECT_FALSE(ExternalFileOpen_QBCommIO(1));
  ASSERT_TRUE(ReadExternalTraces_QBCommIO(nullptr, Sweep(4, 5), sequence, false));
  EXPECT_EQ(script.Count(1, "GetParameters DataFile"), 2);
  EXPECT_FALSE(NotebookHas("##")) << testing::PrintToString(noted);
}

TEST_F(PartnerTraces, SourcesThatCannotBeReadAreRefusedAndTheTraceKeepsItsSamples) {
  Start(1);
  Channels({"SLAVE=1"});
  // The partner's file ends at byte 80: a 64-byte head and four floats.
  const std::vector<int64_t> at = PartnerFile({{std::vector<float>(4, 9.0f), kNativeLittle}});
  const std::string head = "Reply_SweepInfoExt Query_Idle, 1_1_1; ";
  struct Case {
    std::string reply;
    const char* line;
  } cases[] = {
      {head + Entry(1, 4, at[0], 0), " ## Communication error: target trace must be of type 4-byte real ## "},
      {head + Entry(1, 6, at[0]), " ## Communication error: source trace is longer than target trace ## "},
      {head + Entry(1, 4, at[0], 2, kNativeLittle, 2), " ## Communication error: target trace cannot be interleaved ## "},
      {head + Entry(1, 4, at[0], 2, kNativeLittle, 0, true), " ## Communication error: target trace is in temp. file ## "},
      // The partner names places outside its file: nothing is read.
      {head + Entry(1, 4, at[0] + 4), " ## Communication error: data offset beyond the end of the partner's file ## "},
      {head + Entry(1, 4, 1 << 30), " ## Communication error: data offset beyond the end of the partner's file ## "},
      {head + Entry(1, 4, -8), " ## Communication error: data offset beyond the end of the partner's file ## "},
      {"Reply_SweepInfoExt error_nil", " ## Communication error: source trace missing ## "},
      {"Reply_SweepInfoExt Query_Idle, 1_1_1; 1, four", " ## Communication error: decoding error ## "},
  };
  // Each refused read must leave the trace's own samples, the value 1 repeated five times, and
  // print its own error.
  for (const Case& c : cases) {
    noted.assign(1, "");
    Reply(0, c.reply);
    TreeNode sweep = Sweep(1, 5);
    EXPECT_FALSE(ReadExternalTraces_QBCommIO(nullptr, sweep, sequence, false)) << c.reply;
    EXPECT_TRUE(NotebookHas(c.line)) << c.reply << testing::PrintToString(noted);
    EXPECT_EQ(Samples(sweep, 1), std::vector<float>(5, 1.0f)) << c.reply;
  }
  // A partner without the file it names.
  noted.assign(1, "");
  // With no file open, the next read asks for the file name again and gets the missing one.
  Close_QBCommIO();
  script.replies[0]["GetParameters DataFile"] = "Reply_GetParameters \"" + dir + "gone.dat\"";
  EXPECT_FALSE(ReadExternalTraces_QBCommIO(nullptr, Sweep(1, 5), sequence, false));
  EXPECT_TRUE(NotebookHas(" ## Error opening external file: file not found ## ")) << testing::PrintToString(noted);
  // A pipe with no writer would block the open: it is no data file.
  noted.assign(1, "");
  // A FIFO with no writer would block an ordinary open; the read must refuse it as access denied
  // without waiting.
  ASSERT_EQ(mkfifo((dir + "pipe.dat").c_str(), 0600), 0);
  script.replies[0]["GetParameters DataFile"] = "Reply_GetParameters \"" + dir + "pipe.dat\"";
  EXPECT_FALSE(ReadExternalTraces_QBCommIO(nullptr, Sweep(1, 5), sequence, false));
  EXPECT_TRUE(NotebookHas(" ## Error opening external file: access denied ## ")) << testing::PrintToString(noted);
}

TEST_F(PartnerTraces, APartnerStillAcquiringEndsTheWaitAfterTwoSeconds) {
  Start(1);
  Channels({"SLAVE=1"});
  PartnerFile({{std::vector<float>(4, 9.0f), kNativeLittle}});
  Reply(0, "Reply_SweepInfoExt Query_Acquiring, 1_1_1; " + Entry(1, 4, 64));
  // A partner that keeps replying Query_Acquiring is asked repeatedly until the wait runs out.
  ASSERT_TRUE(ReadExternalTraces_QBCommIO(nullptr, Sweep(1, 5), sequence, false) == false);
  const double began = partnerClock;
  EXPECT_TRUE(NotebookHas(" ## Communication error: timeout ## ")) << testing::PrintToString(noted);
  EXPECT_GT(script.Count(0, "SweepInfoExt"), 1) << "asked again while the partner acquired";
  // The next sweep asks again; a partner that has finished answers it.
  Reply(0, "Reply_SweepInfoExt Query_Idle, 1_1_1; " + Entry(1, 4, 64));
  TreeNode sweep = Sweep(1, 5);
  EXPECT_TRUE(ReadExternalTraces_QBCommIO(nullptr, sweep, sequence, false));
  EXPECT_EQ(Samples(sweep, 1), std::vector<float>(4, 9.0f));
  // The finished partner answers on the first poll, well inside one wait on the virtual clock.
  EXPECT_LT(partnerClock - began, kPartnerWait_QBCommIO);
}

TEST_F(PartnerTraces, TheTimeoutComesTwoSecondsAfterTheFirstRequest) {
  Start(1);
  Channels({"SLAVE=1"});
  PartnerFile({{std::vector<float>(4, 9.0f), kNativeLittle}});
  Reply(0, "Reply_SweepInfoExt Query_Acquiring, 1_1_1; " + Entry(1, 4, 64));
  // The file is asked for first; its exchange has its own two seconds.
  ASSERT_FALSE(ReadExternalTraces_QBCommIO(nullptr, Sweep(1, 5), sequence, false));
  const double first = partnerClock;
  // With the file now open, only the sweep exchange is timed: at least one wait and less than 0.2
  // s more.
  ASSERT_FALSE(ReadExternalTraces_QBCommIO(nullptr, Sweep(1, 5), sequence, false));
  EXPECT_GE(partnerClock - first, kPartnerWait_QBCommIO);
  EXPECT_LT(partnerClock - first, kPartnerWait_QBCommIO + 0.2);
}

TEST_F(PartnerTraces, MalformedDeclarationsAreToldAndTheTraceIsNotRead) {
  Start(1);
  Channels({"SLAVE 1", "Slave=one"});
  TreeNode sweep = Sweep(2, 5);
  // A malformed declaration is reported in the notebook but does not fail the read; the traces
  // keep their samples and no command is sent.
  EXPECT_TRUE(ReadExternalTraces_QBCommIO(nullptr, sweep, sequence, false));
  EXPECT_TRUE(NotebookHas(" ## Equal sign after \"Slave\" is missing ## ")) << testing::PrintToString(noted);
  EXPECT_TRUE(NotebookHas(" ## Error decoding number after \"Slave=\" ## "));
  EXPECT_EQ(Samples(sweep, 1), std::vector<float>(5, 1.0f));
  EXPECT_TRUE(script.received[0].empty());
}

TEST_F(PartnerTraces, WithoutBatchControlNothingIsAsked) {
  Start(1);
  Channels({"SLAVE=1"});
  // Without batch control the declaration is still recognised, but nothing is sent and the clock
  // does not move; the same holds when the link is not active.
  Settings_Setup.BatchCommKind = 0;
  TreeNode sweep = Sweep(1, 5);
  EXPECT_TRUE(ReadExternalTraces_QBCommIO(nullptr, sweep, sequence, false));
  EXPECT_EQ(partnerClock, 1000.0);
  EXPECT_TRUE(HasExternalTraces_QBCommIO(sequence));
  Settings_Setup.BatchCommKind = 2;
  BatchActive_QBComm = false;
  EXPECT_TRUE(ReadExternalTraces_QBCommIO(nullptr, sweep, sequence, false));
  EXPECT_EQ(partnerClock, 1000.0);
  EXPECT_EQ(Samples(sweep, 1), std::vector<float>(5, 1.0f));
}

TEST_F(PartnerTraces, APartnersFileMessageClosesThePartnerFiles) {
  Start(1);
  Channels({"SLAVE=1"});
  PartnerFile({{std::vector<float>(4, 9.0f), kNativeLittle}});
  Reply(0, "Reply_SweepInfoExt Query_Idle, 1_1_1; " + Entry(1, 4, 64));
  ASSERT_TRUE(ReadExternalTraces_QBCommIO(nullptr, Sweep(1, 5), sequence, false));
  ASSERT_TRUE(ExternalFileOpen_QBCommIO(0));
  // The partner's own "FileClosed" line, processed as an incoming command, closes the external
  // file this program holds open.
  ASSERT_TRUE(StartLine_BatchComm("FileClosed"));
  Process_QBCommands();
  EXPECT_FALSE(ExternalFileOpen_QBCommIO(0));
}

}  // namespace

namespace {

// Continuous acquisition has stored the sweep already: the partner's samples
// replace the trace's samples in the data file, and the display loads them
// from there.
TEST_F(PartnerTraces, WithStoreThePartnersSamplesReplaceTheStoredTrace) {
  Start(1);
  Channels({"SLAVE=1"});
  const std::vector<float> values = {0.25f, -8.0f, 1.5e-6f, 3.0f};
  const std::vector<int64_t> at = PartnerFile({{values, !kNativeLittle}});
  Reply(0, "Reply_SweepInfoExt Query_Idle, 1_1_1; " + Entry(1, 4, at[0], 2, !kNativeLittle));
  TreeNode sweep = Sweep(1, 4);
  TreeNode trace = Get_Tree(sweep, 1);
  // The trace is stored in the data file before the partner's samples arrive, as in continuous
  // acquisition.
  ASSERT_TRUE(StoreTrace_DataFile(trace, false, false, true));
  const auto& t = *static_cast<const PulsedTrace*>(trace);
  const float* own = t.samples;
  // With the last argument true, the partner's samples go into the stored trace in the data file
  // rather than into memory.
  ASSERT_TRUE(ReadExternalTraces_QBCommIO(Get_Tree(group, 1), sweep, sequence, true))
      << testing::PrintToString(noted);
  EXPECT_EQ(t.samples, own) << "the trace keeps its own buffer";
  std::ifstream in(datPath, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GE(bytes.size(), static_cast<size_t>(t.dataOffset) + 16);
  std::vector<float> stored(4);
  // The stored bytes are compared as native floats: samples sent in the opposite byte order are
  // stored in the host's order.
  std::memcpy(stored.data(), bytes.data() + t.dataOffset, 16);
  EXPECT_EQ(stored, values);
  const float* shown = State_Display.DisplayBuffers[1].Samples;
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(std::vector<float>(shown, shown + 4), values) << "loaded again from the file";
  // Resets the display buffers that this read filled, so later tests find them empty.
  InitModule_Display();
}

}  // namespace

namespace {

// A partner whose replies carry no "Reply_" prefix answers with the command's
// own word: while it is awaited, that line is the answer, not a command.
TEST_F(PartnerTraces, TheAwaitedAnswerIsNotTakenForACommand) {
  // Marks SweepInfoExt as the answer being awaited, as while waiting on a partner whose replies
  // lack "Reply_".
  CommandWaiting_QBCommIO = "SweepInfoExt";
  CommandReceived_QBCommIO = false;
  const std::string answer = "SweepInfoExt Query_Idle, 1_1_1; " + Entry(1, 4, 64);
  ASSERT_TRUE(StartLine_BatchComm(answer));
  EXPECT_TRUE(Process_QBCommands());
  EXPECT_TRUE(CommandReceived_QBCommIO);
  // The whole line is kept for the waiting reader, and no reply is produced for it.
  EXPECT_EQ(LastInput_QBCommIO, answer);
  EXPECT_EQ(OutputString_BatchComm, "") << "no reply of this program's own sweep";
  // Not awaited, the same word is this program's command.
  CommandWaiting_QBCommIO.clear();
  ASSERT_TRUE(StartLine_BatchComm("SweepInfoExt"));
  EXPECT_TRUE(Process_QBCommands());
  EXPECT_NE(OutputString_BatchComm, "");
}

}  // namespace
