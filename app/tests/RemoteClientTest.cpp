// Remote control as an outside program uses it: the built program runs
// headless as the receiver of the batch files, and tools/batch_client.py,
// written from the file protocol alone, lists the pool, starts a sequence
// and a protocol, reads parameters and ends the link. The series it started
// are in the data file, where the independent reader finds the samples at
// the places the program's own "SweepInfoExt" reply names. A protocol the
// client starts reads the last line the client sent and its first number.
#include "app/tests/ConfiguredStart.h"
#include "app/tests/ProtocolRoad.h"
#include "app/tests/RoadPool.h"
#include "app/tests/ProgramRun.h"
#include "stimulus/PgfPool.h"
#include "stimulus/Stim.h"
#include "stimulus/StimFile.h"
#include "tree/TreeTools.h"

#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using namespace protocolroad;

// The protocol "Remote": register 0 takes the first number of the last line
// received; register 1 becomes 1 when any line was received, register 2 when
// one contained "Nowhere" (neither comes in this run).
bool WriteRemoteProtocol(const fs::path& file) {
  InitModule_ProtTree();
  InitModule_ProtFile();
  Tree tree = DefineTree_ProtFile("RemoteClient.VX");
  if (tree == nullptr) return false;
  TreeNode root = Create_Tree(tree, nullptr);
  AsRoot_ProtTree(root)->version = VersionNumber_ProtTree;
  TreeNode protocol = Create_Tree(tree, root);
  std::snprintf(AsProtocol_ProtTree(protocol)->name, 32, "Remote");
  auto add = [&](ProtocolEventKind kind, int16_t level) -> ProtocolEventRecord& {
    ProtocolEventRecord& e = *AsEvent_ProtTree(Create_Tree(tree, protocol));
    FillDefaultEvent_ProtProcs(e, static_cast<int32_t>(kind), level);
    return e;
  };
  auto value = [&](uint8_t target, uint8_t mode, double operand, int16_t level) {
    ValuePayload& v = As_ProtPayload<ValuePayload>(add(ProtocolEventKind::Value, level));
    v.ValTarget = target;
    v.ValMode = mode;
    v.ValValue = operand;
  };
  auto received = [&](const char* text) {
    ConditionPayload& c = As_ProtPayload<ConditionPayload>(add(ProtocolEventKind::If, 0));
    c.IfLeftSource = 13;
    c.IfOperator = 0;
    std::snprintf(c.IfText, sizeof c.IfText, "%s", text);
  };
  value(12, 0, 5.0, 0);
  value(13, 0, 5.0, 0);
  value(11, 29, 0.0, 0);
  received("");
  value(12, 0, 1.0, 1);
  add(ProtocolEventKind::EndIf, 1);
  received("Nowhere");
  value(13, 0, 1.0, 1);
  add(ProtocolEventKind::EndIf, 1);
  const bool saved = Save_ProtASCII(StrRef(file.string()), root);
  Shutdown_Tree(tree);
  return saved;
}

class RemoteClient : public programrun::ProgramRunTest {
 protected:
  // A run folder with the configuration, the pool of the protocol roads and
  // the batch link switched on in the folder "batch".
  static ::testing::AssertionResult Prepare(const fs::path& run) {
    fs::create_directories(run / "batch");
    if (CopyConfiguration_ConfiguredStart(run) && Install(run, 0.025) &&
        SetKey_ConfiguredStart(run, "BatchCommKind", "BatchCommKind 1") &&
        SetKey_ConfiguredStart(run, "BatchCommPath", "BatchCommPath \"" + (run / "batch").string() + "/\""))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the run folder " << run << " was not prepared";
  }
  // Runs the program headless in `run` beside the outside client, which makes
  // the batch files, waits for the program and sends `commands`, waiting at
  // most `timeout` seconds for each reply. The program starts once the client
  // has made the files (a program that starts sooner than the client finds
  // none). The client's transcript goes to client.txt, the program's output to
  // out.txt and its notebook to notebook.txt. The program is ended by a
  // termination signal once the client is done, or, with `quitAfter`, ends by
  // itself after that many seconds (and so leaves its screen).
  static ::testing::AssertionResult RunWithClient(const fs::path& run, const std::vector<std::string>& commands,
                                                  const std::string& options = "", int timeout = 60,
                                                  int quitAfter = 0) {
    std::string client = "/usr/bin/python3 " + std::string(QB_SOURCE_DIR) + "/tools/batch_client.py " +
                         (run / "batch").string() + " --timeout " + std::to_string(timeout);
    for (const std::string& c : commands) client += " '" + c + "'";
    const std::string script =
        client + " > " + (run / "client.txt").string() + " 2>&1 & C=$!; for i in $(seq 500); do [ -s " +
        (run / "batch" / "Y5Batch.In").string() + " ] && break; sleep 0.01; done; " + std::string(QB_PROGRAM) +
        " --headless --real-clock --quit-after " + std::to_string(quitAfter > 0 ? quitAfter : 120) + " --directory " +
        run.string() + " --save-notebook " + (run / "notebook.txt").string() + " " + options + " > " +
        (run / "out.txt").string() + " 2>&1 & P=$!; wait $C; R=$?; " + (quitAfter > 0 ? "" : "kill -TERM $P; ") +
        "wait $P; exit $R";
    const int rc = std::system(script.c_str());
    if (WIFEXITED(rc) && WEXITSTATUS(rc) == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << ReadBytes(run / "client.txt") << ReadBytes(run / "out.txt")
                                         << ReadBytes(run / "notebook.txt");
  }
  static std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
};

TEST_F(RemoteClient, AnOutsideClientRunsASequenceAndAProtocolIntoTheDataFile) {
  const fs::path run = fs::path(dir) / "remote";
  ASSERT_TRUE(Prepare(run));
  const std::vector<std::string> commands = {
      "Query", "GetItemStatus N  PG1", "ListSequences", "block:ExecuteSequence C|Query", "wait:Query=Query_Idle", "SweepInfoExt",
      "GetParameters DataFile,Value-0", "block:ExecuteProtocol Branch|Query", "wait:Query=Query_Idle", "GetParameters SweepName",
      "Terminate"};
  ASSERT_TRUE(RunWithClient(run, commands));
  const std::string notebook = ReadBytes(run / "notebook.txt");
  const std::vector<std::string> lines = Lines(ReadBytes(run / "client.txt"));
  const std::vector<std::string> expected = {
      "< Started", "> Query", "< Query_Idle", "> GetItemStatus N  PG1",
      "< Reply_GetItemStatus PG1  = Enabled, Visible, Executable", "> ListSequences", "< Reply_ListSequences  \"Test\",\"A\",\"B\",\"C\"",
      "> block:ExecuteSequence C|Query", "< Reply_ExecuteSequence  Done", "< Query_Acquiring", "> Query",
      "< Query_Idle", "> SweepInfoExt"};
  ASSERT_GE(lines.size(), expected.size() + 8) << ReadBytes(run / "client.txt");
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(lines[i], expected[i]) << i;
  // "SweepInfoExt Query_Idle, 1_1_3; " and the thirteen fields of the trace.
  const std::string info = lines[expected.size()];
  const std::string head = "< Reply_SweepInfoExt Query_Idle, 1_1_3; ";
  ASSERT_EQ(info.rfind(head, 0), 0u) << info;
  std::vector<std::string> fields;
  std::istringstream in(info.substr(head.size()));
  for (std::string field; std::getline(in, field, ',');) fields.push_back(field.substr(field.find_first_not_of(' ')));
  ASSERT_EQ(fields.size(), 13u) << info;
  EXPECT_EQ(fields[0], "1");
  EXPECT_EQ(fields[1], std::to_string(3 * kPoints));
  EXPECT_EQ(fields[12], "0") << "the samples are in the data file";
  const std::string dataName = Lines(notebook).empty() ? "" : lines[expected.size() + 2];
  EXPECT_EQ(dataName.rfind("< Reply_GetParameters \"" + run.string() + "/", 0), 0u) << dataName;
  const size_t quote = dataName.find('"', 24 + run.string().size());
  ASSERT_NE(quote, std::string::npos);
  const fs::path data = dataName.substr(23, quote - 23);
  ASSERT_TRUE(fs::exists(data)) << data;
  EXPECT_EQ(lines[expected.size() + 3], "> block:ExecuteProtocol Branch|Query");
  EXPECT_EQ(lines[expected.size() + 4], "< Reply_ExecuteProtocol  Done");
  EXPECT_EQ(lines[expected.size() + 5], "< Query_Executing") << "the answer comes while the protocol runs";
  EXPECT_EQ(lines[lines.size() - 3], "< Reply_GetParameters 1_7_3") << "A, C three times after the first C";
  EXPECT_EQ(lines.back(), "< Reply_Terminated");
  EXPECT_NE(notebook.find("received [2] Query"), std::string::npos) << "the link's trace: " << notebook;
  EXPECT_NE(notebook.find("Execute protocol:   Branch"), std::string::npos) << notebook;

  // The independent reader finds the third sweep of C where the reply says:
  // the step of 70 mV, then holding.
  const std::string trace = fields[7] + "," + fields[1] + "," + fields[10] + "," + fields[11] + "," + fields[3] +
                            "," + fields[4] + "," + fields[8] + "," + fields[9];
  const std::vector<std::string> out =
      Lines(RunPython_FileIOTest("tree/tests/data_file.py", data.string() + " " + trace));
  ASSERT_EQ(out.size(), 2u);
  EXPECT_NE(out[0].find(",.pul"), std::string::npos) << out[0];
  std::vector<double> samples;
  std::istringstream values(out[1]);
  for (double x = 0; values >> x;) samples.push_back(x);
  ASSERT_EQ(samples.size(), size_t(3 * kPoints));
  EXPECT_NEAR(samples[kPoints / 2], StepOf("C", 3), 0.5 / 3200.0);
  EXPECT_NEAR(samples[kPoints + kPoints / 2], 0.0, 1e-9);
}

// A partner that asked for the analysis results of acquired sweeps finds
// them in the reply file while the series runs, without asking again.
TEST_F(RemoteClient, TheAnalysisOfEachAcquiredSweepReachesThePartner) {
  const fs::path run = fs::path(dir) / "push";
  ASSERT_TRUE(Prepare(run));
  const std::vector<std::string> commands = {"SendOnlineAnalysis ALL", "ExecuteSequence C", "watch:GetOnlineAnalysis ",
                                             "wait:Query=Query_Idle", "Terminate"};
  ASSERT_TRUE(RunWithClient(run, commands));
  const std::string replies = ReadBytes(run / "client.txt");
  const std::vector<std::string> lines = Lines(replies);
  const auto watched = std::find(lines.begin(), lines.end(), "> watch:GetOnlineAnalysis ");
  ASSERT_NE(watched, lines.end()) << replies;
  ASSERT_NE(watched + 1, lines.end()) << replies;
  // The group, the series and then the sweep count or the header of a new series.
  EXPECT_EQ(watched[1].rfind("< GetOnlineAnalysis 1, 1, ", 0), 0u) << replies;
  EXPECT_EQ(lines.back(), "< Reply_Terminated");
}

// The partner opens a data file of its own name, acquires into it, walks
// its tree, labels a series and sends a pool record back as it came; names
// outside the configured folders are refused.
TEST_F(RemoteClient, AnOutsideClientOpensAFileAndWalksAndLabelsItsTargets) {
  const fs::path run = fs::path(dir) / "walk";
  ASSERT_TRUE(Prepare(run));
  const std::string outside = (fs::path(dir) / "outside.dat").string();
  const std::vector<std::string> commands = {"OpenFile NEW Remote1.dat", "GetParameters DataFile",
                                             "OpenFile NEW " + outside, "OpenFile READ ../Remote1.dat",
                                             "block:ExecuteSequence C|Query", "wait:Query=Query_Idle",
                                             "GetChildren 1,1,1,1,2", "SetLabel 1,1,1,1,2 Cell7",
                                             "GetLabel 1,1,1,1,2", "GetComment 1,1,1,1,3",
                                             "seqblock:1,1,1,3", "SetMarkerGeneral 0 1 \"wash in\"",
                                             "GetMarker 0", "Terminate"};
  ASSERT_TRUE(RunWithClient(run, commands));
  const std::string replies = ReadBytes(run / "client.txt");
  const std::vector<std::string> lines = Lines(replies);
  const auto after = [&](const std::string& command) {
    const auto at = std::find(lines.begin(), lines.end(), "> " + command);
    return at == lines.end() || at + 1 == lines.end() ? std::string("<none>") : at[1];
  };
  EXPECT_EQ(after("OpenFile NEW Remote1.dat"), "> GetParameters DataFile") << "an open that succeeds has no reply";
  const std::string name = after("GetParameters DataFile");
  EXPECT_NE(name.find("/Remote1.dat\""), std::string::npos) << name;
  EXPECT_EQ(after("OpenFile NEW " + outside), "< error_open_denied");
  EXPECT_FALSE(fs::exists(outside));
  EXPECT_EQ(after("OpenFile READ ../Remote1.dat"), "< error_open_denied");
  EXPECT_EQ(after("GetChildren 1,1,1,1,2"), "< Reply_GetChildren  3");
  EXPECT_EQ(after("SetLabel 1,1,1,1,2 Cell7"), "< Reply_SetLabel  Done");
  EXPECT_EQ(after("GetLabel 1,1,1,1,2"), "< Reply_GetLabel  \"Cell7\"");
  EXPECT_EQ(after("GetComment 1,1,1,1,3"), "< error_range: Reply_GetComment  : \"GetComment \"");
  const auto block = std::find(lines.begin(), lines.end(), "> seqblock:1,1,1,3");
  ASSERT_LT(block + 2, lines.end()) << replies;
  EXPECT_EQ(block[1].rfind("< Reply_GetSeqBlock   1, 160,", 0), 0u) << block[1];
  EXPECT_EQ(block[2], "< Reply_SetSeqBlock  3, Done");
  EXPECT_EQ(after("SetMarkerGeneral 0 1 \"wash in\""), "< Reply_SetMarkerGeneral  Done");
  EXPECT_EQ(after("GetMarker 0"), "< Reply_GetMarker  1");
  EXPECT_EQ(lines.back(), "< Reply_Terminated");
  // The series was acquired into the partner's file.
  const size_t quote = name.find('"');
  ASSERT_NE(quote, std::string::npos);
  const fs::path data = name.substr(quote + 1, name.size() - quote - 2);
  EXPECT_EQ(data.filename(), "Remote1.dat");
  EXPECT_GT(fs::exists(data) ? fs::file_size(data) : 0, 0u) << data;
}

// The partner places the notebook: the screen shows it where it was asked.
TEST_F(RemoteClient, AnOutsideClientPlacesTheNotebook) {
  const fs::path run = fs::path(dir) / "windows";
  ASSERT_TRUE(Prepare(run));
  // The amplifier window would cover the desk left of the notebook.
  ASSERT_TRUE(SetKey_ConfiguredStart(run, "AmplShow", "AmplShow  FALSE"));
  const std::vector<std::string> commands = {"ShowWindow Notebook NoSuchWindow", "SetWindow Notebook 50 60 300 500",
                                             "SetWindow Notebook 50 -60 300 500", "Terminate"};
  const fs::path shot = run / "shot.png";
  ASSERT_TRUE(RunWithClient(run, commands, "--screenshot " + shot.string(), 30, 8));
  const std::string replies = ReadBytes(run / "client.txt");
  const std::vector<std::string> lines = Lines(replies);
  const std::vector<std::string> expected = {
      "< Started", "> ShowWindow Notebook NoSuchWindow", "< Reply_ShowWindow  Done",
      "> SetWindow Notebook 50 60 300 500", "> SetWindow Notebook 50 -60 300 500",
      "< error_syntax: Reply_SetWindow  : \"SetWindow \"", "> Terminate", "< Reply_Terminated"};
  EXPECT_EQ(lines, expected) << replies;
  // Inside the asked rectangle near its four corners and in its middle, and
  // left of and below it.
  const std::string command = "python3 " + std::string(QB_SOURCE_DIR) + "/platform/tests/png_probe.py " +
                              shot.string() + " 70,60 550,60 70,340 550,340 300,200 40,200 300,370 > " +
                              (run / "probe.txt").string();
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::istringstream in(ReadBytes(run / "probe.txt"));
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  ASSERT_EQ(words.size(), 8u) << ReadBytes(run / "probe.txt");
  // The notebook's white inside, the desk left of and below it (at its
  // default height it reaches below the probe).
  for (size_t i = 1; i <= 5; ++i) EXPECT_EQ(words[i], "FFFFFF") << i << ": " << ReadBytes(run / "probe.txt");
  for (size_t i = 6; i <= 7; ++i) EXPECT_EQ(words[i], "5A6E8C") << i << ": " << ReadBytes(run / "probe.txt");
}

// A protocol started by the client reads what the client sent before: the
// first number of the line received last, and whether a line came at all.
//
// Here the receiver is switched on in the Configuration window by a macro,
// which then asks for the sender while the receiver runs: refused (the alert
// answered), the receiver keeps serving the client.
TEST_F(RemoteClient, AProtocolReadsTheNumberAndTheTextTheClientSent) {
  const fs::path run = fs::path(dir) / "remote";
  ASSERT_TRUE(Prepare(run));
  ASSERT_TRUE(SetKey_ConfiguredStart(run, "BatchCommKind", "BatchCommKind 0"));
  ASSERT_TRUE(SetKey_ConfiguredStart(run, "BatchCommPolling", "BatchCommPolling TRUE"));
  ASSERT_TRUE(SetKey_ConfiguredStart(run, "BatchCommSync", "BatchCommSync FALSE"));
  ASSERT_TRUE(WriteRemoteProtocol(run / "Remote.pro"));
  ASSERT_TRUE(SetKey_ConfiguredStart(run, "ProtocolFile", "ProtocolFile \"" + (run / "Remote.pro").string() + "\""));
  std::ofstream(run / "receiver.mac", std::ios::binary)
      << "MACRO-FILE 900\n  @  Windows  \"Configuration\"\n  S  PaneGeneral\n  S  BatchComm  1 (2)\n"
         "  S  BatchComm  2 (2)\n  S  PaneMisc\n  S  WindowSwitch  0\n";
  std::ofstream(run / "answers.txt", std::ios::binary) << "answer 1\n";
  const std::vector<std::string> commands = {"Query", "SetValue 31 42", "block:ExecuteProtocol Remote|Query",
                                             "wait:Query=Query_Idle", "GetParameters Value-0,Value-1,Value-2", "Terminate"};
  ASSERT_TRUE(RunWithClient(run, commands,
                            "--macro " + (run / "receiver.mac").string() + " --script " + (run / "answers.txt").string()));
  const std::string notebook = ReadBytes(run / "notebook.txt");
  EXPECT_NE(notebook.find("Batch processing started as receiver"), std::string::npos) << notebook;
  EXPECT_EQ(notebook.find("as sender"), std::string::npos) << notebook;
  const std::vector<std::string> lines = Lines(ReadBytes(run / "client.txt"));
  ASSERT_GE(lines.size(), 4u) << ReadBytes(run / "client.txt");
  EXPECT_EQ(lines[1], "> Query");
  EXPECT_EQ(lines[2], "< Query_Idle") << "the receiver the window switched on answers";
  EXPECT_EQ(lines[lines.size() - 4], "> GetParameters Value-0,Value-1,Value-2");
  // "SetValue 31 42" came last before the protocol: its first number is 31.
  EXPECT_EQ(lines[lines.size() - 3], "< Reply_GetParameters  3.10000E+01, 1.00000E+00, 5.00000E+00")
      << ReadBytes(run / "client.txt");
  EXPECT_EQ(lines.back(), "< Reply_Terminated");
  EXPECT_EQ(notebook.find("not available"), std::string::npos) << notebook;
}

// The default pool ("Test") and a sequence "Other", recorded as the
// protocol roads' pools are.
bool WriteOtherPool(const fs::path& run) {
  const int32_t holdOut = Key_RoadPool(run / "Quillbrooke.set", "HoldOut");
  const int32_t currentIn = Key_RoadPool(run / "Quillbrooke.set", "CurrentIn");
  InitModule_StimFile();
  if (holdOut < 0 || currentIn < 0 || !GenDefPool_PgfPool()) return false;
  TreeNode seq = GenDefStimulus_PgfPool(PgfPoolTree_PgfBase, PgfPoolRoot_PgfBase, StrRef::FromC("Other"));
  if (seq == nullptr) return false;
  StimulationRecord& s = *AsStimulation_Stim(seq);
  s.sampleInterval = Interval_RoadPool;
  s.checkPassed = true;
  StimChannelRecord& c = *AsChannel_Stim(Child_Stim(seq, 1));
  c.dacChannel = int16_t(holdOut == 0 ? 1 : 0);
  c.adcChannel = int16_t(currentIn == 0 ? 1 : 0);
  c.leakOn = false;
  std::snprintf(Settings_Setup.PgfFile, sizeof Settings_Setup.PgfFile, "%s", (run / "Other.pgf").c_str());
  const bool saved = Save_PgfPool();
  Shutdown_PgfPool();
  return saved;
}

// The partner loads pools by name: a file that does not load leaves the
// pool there was, one that loads replaces it, and names outside the
// configured folders are refused. It then replays a sweep it chose and
// exports it; an independent reader finds the sweep's samples in the file.
TEST_F(RemoteClient, AnOutsideClientLoadsPoolsByNameAndExportsASweep) {
  const fs::path run = fs::path(dir) / "pools";
  ASSERT_TRUE(Prepare(run));
  ASSERT_TRUE(SetKey_ConfiguredStart(run, "ExportTarget", "ExportTarget 2"));
  ASSERT_TRUE(WriteOtherPool(run));
  ASSERT_TRUE(WriteRemoteProtocol(run / "Remote.pro"));
  for (const char* broken : {"Broken.pgf", "Broken.onl", "Broken.pro"}) std::ofstream(run / broken) << "not a pool\n";
  const std::string outside = (fs::path(dir) / "Outside.pro").string();
  std::ofstream(outside) << "not a pool\n";
  const std::vector<std::string> commands = {
      "OpenPgfFile Broken.pgf", "ListSequences", "OpenProtFile Broken.pro", "ListProtocols",
      "OpenOnlineFile Broken.onl", "GetParameters OnlineFile", "OpenProtFile " + outside, "OpenPgfFile ../Other.pgf",
      "block:ExecuteSequence C|Query", "wait:Query=Query_Idle", "SetTarget 1,1,3,1,3 TRUE FALSE",
      "Export OVERWRITE Sweep3.mat", "Export NOOVERWRITE Sweep3.mat", "Export OVERWRITE ../Sweep3.mat",
      "OpenPgfFile Other.pgf", "ListSequences", "OpenProtFile Remote.pro", "ListProtocols", "Terminate"};
  ASSERT_TRUE(RunWithClient(run, commands));
  const std::string replies = ReadBytes(run / "client.txt");
  const std::vector<std::string> lines = Lines(replies);
  const auto after = [&](const std::string& command, int n = 1) {
    const auto at = std::find(lines.begin(), lines.end(), "> " + command);
    return at == lines.end() || lines.end() - at <= n ? std::string("<none>") : at[n];
  };
  EXPECT_EQ(after("OpenPgfFile Broken.pgf"), "< error_open_failed") << replies;
  EXPECT_EQ(after("ListSequences"), "< Reply_ListSequences  \"Test\",\"A\",\"B\",\"C\"") << "the pool stays";
  EXPECT_EQ(after("OpenProtFile Broken.pro"), "< error_open_failed");
  EXPECT_EQ(after("ListProtocols"), "< Reply_ListProtocols  \"Branch\"");
  EXPECT_EQ(after("OpenOnlineFile Broken.onl"), "< error_open_failed");
  EXPECT_EQ(after("GetParameters OnlineFile"), "< Reply_GetParameters \"" + (run / "DefAnal.onl").string() + "\"")
      << "the configured file stays";
  EXPECT_EQ(after("OpenProtFile " + outside), "< error_open_denied");
  EXPECT_EQ(after("OpenPgfFile ../Other.pgf"), "< error_open_denied");
  EXPECT_EQ(after("SetTarget 1,1,3,1,3 TRUE FALSE"), "< Reply_SetTarget  Done");
  EXPECT_EQ(after("Export OVERWRITE Sweep3.mat"), "< Reply_Export  Done");
  EXPECT_EQ(after("Export NOOVERWRITE Sweep3.mat").rfind("< Reply_Export  error: Output file exists: ", 0), 0u)
      << replies;
  EXPECT_EQ(after("Export OVERWRITE ../Sweep3.mat").rfind("< Reply_Export  error: Export file outside", 0), 0u)
      << replies;
  EXPECT_FALSE(fs::exists(fs::path(dir) / "Sweep3.mat"));
  EXPECT_EQ(after("OpenPgfFile Other.pgf"), "> ListSequences") << "a load that succeeds has no reply";
  const auto second = std::find(lines.rbegin(), lines.rend(), "> ListSequences");
  ASSERT_NE(second, lines.rend());
  EXPECT_EQ(*(second - 1), "< Reply_ListSequences  \"Test\",\"Other\"") << replies;
  EXPECT_EQ(after("OpenProtFile Remote.pro"), "> ListProtocols");
  const auto protocols = std::find(lines.rbegin(), lines.rend(), "> ListProtocols");
  ASSERT_NE(protocols, lines.rend());
  EXPECT_EQ(*(protocols - 1), "< Reply_ListProtocols  \"Remote\"") << replies;
  EXPECT_EQ(lines.back(), "< Reply_Terminated");

  // scipy reads the third sweep of C: times from 0 by the sample interval,
  // the step of 70 mV, then holding.
  const fs::path mat = run / "Sweep3.mat";
  ASSERT_TRUE(fs::exists(mat));
  const fs::path script = run / "read_mat.py";
  std::ofstream(script) << "import sys, scipy.io\n"
                           "m = scipy.io.loadmat(sys.argv[1])\n"
                           "names = sorted(k for k in m if not k.startswith('__'))\n"
                           "print(' '.join(names))\n"
                           "t = m['Trace_1_1_3_1']\n"
                           "print(t.shape[0], t.shape[1])\n"
                           "print(repr(t[0, 0]), repr(t[1, 0]), repr(t[100, 1]), repr(t[300, 1]))\n";
  const std::string command = "/usr/bin/python3 " + script.string() + " " + mat.string() + " > " +
                              (run / "mat.txt").string() + " 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << ReadBytes(run / "mat.txt");
  const std::vector<std::string> out = Lines(ReadBytes(run / "mat.txt"));
  ASSERT_EQ(out.size(), 3u) << ReadBytes(run / "mat.txt");
  EXPECT_EQ(out[0], "Trace_1_1_3_1") << "the chosen sweep alone";
  EXPECT_EQ(out[1], std::to_string(3 * kPoints) + " 2");
  std::istringstream values(out[2]);
  double t0 = 0, t1 = 0, step = 0, hold = 0;
  ASSERT_TRUE(values >> t0 >> t1 >> step >> hold) << out[2];
  EXPECT_NEAR(t1 - t0, Interval_RoadPool, 1e-12);
  EXPECT_NEAR(step, StepOf("C", 3), 0.5 / 3200.0);
  EXPECT_NEAR(hold, 0.0, 1e-9);
}

}  // namespace
