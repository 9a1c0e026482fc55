// The batch files as the partner sees them, byte for byte, on the virtual
// clock: the receiver's answers, which blocks are taken, the sender's
// numbering and its silence detection, several connections, the queue.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "base/IOBase.h"
#include "remote/BatchComm.h"
#include "remote/QBComm.h"
#include "remote/tests/RemoteTestSupport.h"

namespace {

using BatchLink = RemoteTest;

bool Poll() { return Process_BatchComm(Process_QBCommands, Process_ShutdownProgram, Process_EndCommunication); }

// Polls without time passing until the reply file begins with `signature`:
// the number of polls it took, -1 when it never did.
int PollsUntil(const std::string& signature) {
  for (int polls = 1; polls <= 100000; ++polls) {
    Poll();
    char head[9] = {};
    std::ifstream in(OutFile_BatchComm, std::ios::binary);
    in.read(head, sizeof head);
    if (std::string(head, sizeof head) == signature) return polls;
  }
  return -1;
}

// Writes bytes at an offset of a file, leaving the rest as it is.
void Patch(const std::string& path, int64_t at, const std::string& bytes) {
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(at);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

TEST_F(BatchLink, TheReceiverAnswersTheSendersBlocksByteForByte) {
  ASSERT_TRUE(StartReceiver());
  EXPECT_EQ(Read("Y5Batch.Out"), "+00000000\nStarted\n");
  ASSERT_TRUE(Send(2, {"acknowledged", "Query", "GetTime", "Heartbeat"}));
  EXPECT_EQ(Read("Y5Batch.Out"), "+00000002\nQuery_Idle\nTime 10:00:01.250\nHeartbeat 10:00:01.250\n");
  ASSERT_TRUE(Send(4, {"ListProtocols", "Heartbeat"}));
  EXPECT_EQ(Read("Y5Batch.Out"), "+00000004\nReply_ListProtocols  \nHeartbeat 10:00:02.250\n");
  EXPECT_EQ(Read("Y5Batch.In"), Block(4, {"ListProtocols", "Heartbeat"})) << "the command file is the partner's";
}

// The signature and every line end with the program's line end, whichever
// it is; a partner's CR LF pairs are one line end each.
TEST_F(BatchLink, BlocksEndTheirLinesWithTheProgramsLineEnd) {
  const LineEndMode saved = LineEndMode_IOBase;
  const struct {
    LineEndMode mode;
    std::string end;
  } cases[] = {{1, "\r\n"}, {2, "\n"}, {0, "\r"}};
  for (const auto& c : cases) {
    LineEndMode_IOBase = c.mode;
    ASSERT_TRUE(StartReceiver()) << c.mode;
    EXPECT_EQ(Read("Y5Batch.Out"), "+00000000" + c.end + "Started" + c.end) << c.mode;
    Write("Y5Batch.In", "+00000002\r\nQuery\r\nGetVersion\r\n");
    clock += 1.0;
    ASSERT_TRUE(Poll()) << c.mode;
    const std::string reply = Read("Y5Batch.Out");
    const std::string head = "+00000002" + c.end + "Query_Idle" + c.end + "Version ";
    EXPECT_EQ(reply.substr(0, head.size()), head) << c.mode;
    EXPECT_TRUE(reply.ends_with(c.end)) << c.mode;
    size_t ends = 0;
    std::string rest;
    for (size_t at = 0; at < reply.size();) {
      if (reply.compare(at, c.end.size(), c.end) == 0) {
        ++ends;
        at += c.end.size();
      } else {
        rest += reply[at++];
      }
    }
    EXPECT_EQ(ends, 3u) << c.mode;
    EXPECT_EQ(rest.find_first_of("\r\n"), std::string::npos) << c.mode;
    Shutdown_BatchComm();
  }
  LineEndMode_IOBase = saved;
}

TEST_F(BatchLink, ABlockPresentAtTheStartIsSeenButOnAnEmptyFileBlockZeroRuns) {
  Write("Y5Batch.In", Block(0, {"GetTime"}));
  ASSERT_TRUE(Startup_BatchComm(false, true, 1, 0));
  clock += 1.0;
  EXPECT_FALSE(Poll());
  EXPECT_EQ(Read("Y5Batch.Out"), "+00000000\nStarted\n");
  Shutdown_BatchComm();

  Write("Y5Batch.In", "");
  ASSERT_TRUE(Startup_BatchComm(false, true, 1, 0));
  ASSERT_TRUE(Send(0, {"GetTime"}));
  EXPECT_EQ(Read("Y5Batch.Out"), "+00000000\nTime 10:00:02.250\n");
  Shutdown_BatchComm();

  // Zero bytes are no signature: the sender must have written "Started".
  Write("Y5Batch.In", std::string(64, '\0'));
  EXPECT_FALSE(Startup_BatchComm(false, true, 1, 0));
  EXPECT_TRUE(NotebookHas("header!"));
}

TEST_F(BatchLink, ABlockBeingWrittenIsNeverTakenAndARewrittenNumberOnlyOnce) {
  ASSERT_TRUE(StartReceiver());
  Write("Y5Batch.In", Block(2, {"GetTime"}, '-'));
  clock += 1.0;
  EXPECT_FALSE(Poll());
  Write("Y5Batch.In", "+\n");
  clock += 1.0;
  EXPECT_FALSE(Poll());
  EXPECT_EQ(Read("Y5Batch.Out"), "+00000000\nStarted\n");
  ASSERT_TRUE(Send(2, {"GetTime"}));
  const std::string answered = Read("Y5Batch.Out");
  EXPECT_EQ(answered, "+00000002\nTime 10:00:03.250\n");
  EXPECT_FALSE(Send(2, {"Query"}));
  EXPECT_EQ(Read("Y5Batch.Out"), answered);
}

TEST_F(BatchLink, AReceiverRefusesACommandFileWhoseHeaderAsksToEnd) {
  for (const char* header : {"+00000000 TERMINATE\n", "+00000000 please shutdown\n", "Started\n"}) {
    Write("Y5Batch.In", header);
    EXPECT_FALSE(Startup_BatchComm(false, true, 1, 0)) << header;
  }
  EXPECT_TRUE(NotebookHas("Syntax error in \"" + Path("Y5Batch.In") + "\" header!"));
  // During operation the same line is an ordinary block.
  ASSERT_TRUE(StartReceiver());
  Write("Y5Batch.In", "+00000002 TERMINATE\nGetTime\n");
  clock += 1.0;
  ASSERT_TRUE(Poll());
  EXPECT_EQ(Replies(), std::vector<std::string>{"Time 10:00:01.250"});
}

// The sender: our program controls a partner that answers once and then
// stays silent.
TEST_F(BatchLink, ASilentPartnerIsCountedAfterTwoSecondsAndReportedAtTheSeventhMiss) {
  ASSERT_TRUE(Startup_BatchComm(true, true, 1, 0));
  EXPECT_EQ(Read("Y5Batch.In"), "+00000000\nStarted\n");
  EXPECT_EQ(Read("Y5Batch.Out"), "");
  Write("Y5Batch.Out", Block(0, {"Started"}));
  clock += 0.1;
  ASSERT_TRUE(Poll());
  EXPECT_EQ(Read("Y5Batch.In"), "+00000002\nacknowledged\nHeartbeat\n");
  const double answered = clock;
  std::vector<double> writes;
  double reported = -1.0;
  std::string last = Read("Y5Batch.In");
  std::string firstMiss;
  for (int step = 1; step <= 200; ++step) {
    clock = answered + step * 0.1 + 1e-6;
    Poll();
    const std::string now = Read("Y5Batch.In");
    if (now != last) writes.push_back(clock - answered);
    if (writes.size() == 1 && firstMiss.empty()) firstMiss = now;
    last = now;
    if (reported < 0 && NotebookHas("Slave application not answering.")) reported = clock - answered;
  }
  // Misses 2 s apart; the third raises the period to 0.5 s and puts the next
  // poll 2 s further off (6.1 + 2.0).
  const std::vector<double> expected = {2.0, 4.0, 6.0, 8.1, 10.1, 12.1, 14.1, 16.1, 18.1};
  std::string got;
  for (double w : writes) got += std::to_string(w) + " ";
  ASSERT_EQ(writes.size(), expected.size()) << got;
  for (size_t i = 0; i < writes.size(); ++i) EXPECT_NEAR(writes[i], expected[i], 0.05) << got;
  EXPECT_NEAR(reported, 14.1, 0.05) << "the seventh miss";
  EXPECT_TRUE(GetTimeout_BatchComm());
  // The partner still shows block 0 after the sender wrote 2: the sender
  // goes on with 4, never with 2 again.
  EXPECT_EQ(firstMiss, "+00000004\nHeartbeat\n");
}

TEST_F(BatchLink, APartnerNumberAboveTheLastOneMakesTheSenderStartAtZero) {
  ASSERT_TRUE(Startup_BatchComm(true, true, 1, 0));
  Write("Y5Batch.Out", Block(0, {"Started"}));
  clock += 0.5;
  ASSERT_TRUE(Poll());
  EXPECT_EQ(Read("Y5Batch.In"), "+00000002\nacknowledged\nHeartbeat\n");
  Write("Y5Batch.Out", Block(99999998, {}));
  clock += 2.5;
  ASSERT_TRUE(Poll());
  EXPECT_EQ(Read("Y5Batch.In"), "+00000000\nHeartbeat\n");
}

TEST_F(BatchLink, ThreeConnectionsStartAndEndInEveryRegion) {
  ASSERT_TRUE(Startup_BatchComm(true, true, 3, 0));
  const std::string started = "+00000000\nStarted\n" + std::string(4, '\0');
  const std::string in = Read("Y5Batch.In");
  ASSERT_EQ(in.size(), 3u * 1048576u);
  EXPECT_EQ(Read("Y5Batch.Out").size(), 3u * 1048576u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(in.substr(i * 1048576u, started.size()), started) << i;
  Shutdown_BatchComm();
  const std::string ended = "+00000002\nTerminated\nHeartbeat\n" + std::string(4, '\0');
  const std::string after = Read("Y5Batch.In");
  ASSERT_EQ(after.size(), 3u * 1048576u) << "a polling sender keeps its files";
  for (int i = 0; i < 3; ++i) EXPECT_EQ(after.substr(i * 1048576u, ended.size()), ended) << i;
  size_t stray = 0;
  for (size_t i = 0; i < after.size(); ++i) stray += i % 1048576u >= ended.size() && after[i] != '\0';
  EXPECT_EQ(stray, 0u) << "every byte beyond the blocks is zero";
}

TEST_F(BatchLink, TheQueueGrowsBy32AndReplacesLinesByTheirFirstWord) {
  ASSERT_TRUE(StartReceiver());
  for (int i = 1; i <= 32; ++i) WriteToOutFile_BatchComm("Line " + std::to_string(i), false, 0);
  EXPECT_EQ(PendingCapacity_BatchComm(0), 32);
  WriteToOutFile_BatchComm("Terminated early", false, 0);
  EXPECT_EQ(PendingCapacity_BatchComm(0), 64);
  WriteToOutFile_BatchComm("Mention Terminated", false, 0);
  WriteToOutFile_BatchComm("Terminated", true, 0);
  EXPECT_EQ(PendingCount_BatchComm(0), 34);
  ASSERT_TRUE(Send(2, {}));
  const std::vector<std::string> replies = Replies();
  ASSERT_EQ(replies.size(), 34u);
  EXPECT_EQ(replies[32], "Mention Terminated");
  EXPECT_EQ(replies[33], "Terminated");
}

TEST_F(BatchLink, TerminateClosesTheFilesAndTheLinkStaysStopped) {
  ASSERT_TRUE(StartReceiver());
  BatchActive_QBComm = true;
  ASSERT_TRUE(Send(2, {"Terminate", "GetTime"}));
  EXPECT_EQ(Read("Y5Batch.Out"), "+00000002\nReply_Terminated\n") << "no line after it is handled";
  EXPECT_FALSE(Running_BatchComm());
  EXPECT_FALSE(BatchActive_QBComm);
  EXPECT_TRUE(NotebookHas("Batch processing stopped."));
  clock += 5.0;
  EXPECT_FALSE(Poll()) << "no restart after Terminate";
  EXPECT_TRUE(std::filesystem::exists(Path("Y5Batch.In")));
}

// The link touches its two files only: one replaced by a symbolic link to
// another file is refused and that file stays as it was.
TEST_F(BatchLink, TheLinkNeverWritesThroughASymbolicLink) {
  Write("victim.txt", "precious\n");
  ASSERT_EQ(symlink(Path("victim.txt").c_str(), Path("Y5Batch.Out").c_str()), 0);
  EXPECT_FALSE(StartReceiver());
  Shutdown_BatchComm();
  EXPECT_EQ(Read("victim.txt"), "precious\n");
}

// A partner that swaps a symbolic link in and out of the reply file's place
// while we open it: the file the link points to is never emptied or written.
TEST_F(BatchLink, ALinkSwappedInWhileTheReplyFileIsOpenedIsNeverWrittenThrough) {
  Write("victim.txt", "precious\n");
  std::atomic<bool> done{false};
  std::thread partner([&] {
    const std::string out = Path("Y5Batch.Out"), link = Path("swap.link"), plain = Path("swap.plain");
    while (!done) {
      if (symlink(Path("victim.txt").c_str(), link.c_str()) == 0) rename(link.c_str(), out.c_str());
      Write("swap.plain", "");
      rename(plain.c_str(), out.c_str());
    }
  });
  for (int attempt = 0; attempt < 3000 && Read("victim.txt") == "precious\n"; ++attempt) {
    StartReceiver();
    Shutdown_BatchComm();
  }
  done = true;
  partner.join();
  EXPECT_EQ(Read("victim.txt"), "precious\n");
}

TEST_F(BatchLink, AnOversizedCommandBlockGetsOneErrorReplyAndNothingBeyondIt) {
  ASSERT_TRUE(StartReceiver());
  std::string block = "+00000002\nGetTime\n";
  while (block.size() < 1048576) block += "acknowledged\n";
  block += "Query\n";
  Write("Y5Batch.In", block);
  clock += 1.0;
  ASSERT_GT(PollsUntil("+00000002"), 0);
  EXPECT_EQ(Replies(), (std::vector<std::string>{"Time 10:00:01.250", "error_range: \"block longer than 65536 bytes\""}));
  // A line longer than a line may be is split, never lost or overrun.
  ASSERT_TRUE(Send(4, {"Echo " + std::string(20000, 'x')}));
  const std::vector<std::string> replies = Replies();
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[0].size(), std::string("error_not_found: \"\"").size() + 20000 - 10234);
  EXPECT_EQ(replies[0].rfind("error_not_found: \"xxx", 0), 0u);
  EXPECT_EQ(replies[1].size(), 10239u - 5u) << "the echo leaves with the block";
}

// The partner begins its next block while we read the one before: the
// signature read again after the lines shows it, and nothing is executed
// until the new block is complete.
TEST_F(BatchLink, ABlockRewrittenWhileItIsReadIsTakenOnlyWhenComplete) {
  ASSERT_TRUE(StartReceiver());
  static RemoteTest* self = nullptr;
  self = this;
  Hooks_BatchComm hooks{};
  hooks.now = [] { return RemoteTest::clock; };
  hooks.blockRead = [] { self->Write("Y5Batch.In", Block(4, {"SetValue 0 1"}, '-')); };
  InstallHooks_BatchComm(hooks);
  Write("Y5Batch.In", Block(2, {"GetTime"}));
  clock += 1.0;
  EXPECT_FALSE(Poll());
  EXPECT_EQ(Read("Y5Batch.Out"), "+00000000\nStarted\n");
  hooks.blockRead = nullptr;
  InstallHooks_BatchComm(hooks);
  ASSERT_TRUE(Send(4, {"ListProtocols"}));
  EXPECT_EQ(Read("Y5Batch.Out"), "+00000004\nReply_ListProtocols  \n");
}

// Four programs share the two files, one region each. One partner switching
// its link to bidirectional changes nothing of the layout: the reply file
// keeps its size and the other regions, and the receiver keeps answering
// the commands of its own region only.
TEST_F(BatchLink, EveryConnectionKeepsItsRegionWhenOnePartnerSwitchesToBidirectional) {
  const int64_t region = kRegionSize_BatchComm;
  std::string in(4 * region, '\0');
  const std::string started = "+00000000\nStarted\n" + std::string(4, '\0');
  for (int i = 0; i < 4; ++i) in.replace(i * region, started.size(), started);
  Write("Y5Batch.In", in);
  std::string out(4 * region, '\0');
  const std::string other = "+00000006\nQuery_Idle\n" + std::string(4, '\0');
  for (int i : {0, 1, 3}) out.replace(i * region, other.size(), other);
  Write("Y5Batch.Out", out);
  ASSERT_TRUE(Startup_BatchComm(false, true, 4, 2));
  const auto regionOf = [&](const std::string& name, int i, size_t size) {
    return Read(name).substr(static_cast<size_t>(i * region), size);
  };
  EXPECT_EQ(regionOf("Y5Batch.Out", 2, started.size()), started);

  const std::string line = "SetSleep 0.1 BIDIRECTIONAL";
  Patch(Path("Y5Batch.In"), 2 * region, "+00000002\n" + line + "\n" + std::string(4, '\0'));
  clock += 1.0;
  ASSERT_TRUE(Poll());
  EXPECT_FALSE(GetPolling_BatchComm());
  const std::string switched = "+00000002\n" + line + "\n" + std::string(4, '\0');
  EXPECT_EQ(Read("Y5Batch.Out").size(), static_cast<size_t>(4 * region)) << "the shared reply file is never cut";
  EXPECT_EQ(regionOf("Y5Batch.Out", 2, switched.size()), switched);

  // Commands in the first region and in its own: it answers its own.
  Patch(Path("Y5Batch.In"), 0, "+00000004\nGetTime\n" + std::string(4, '\0'));
  Patch(Path("Y5Batch.In"), 2 * region, "+00000004\nQuery\n" + std::string(4, '\0'));
  clock += 1.0;
  ASSERT_TRUE(Poll());
  const std::string answered = "+00000004\nQuery_Idle\n" + std::string(4, '\0');
  EXPECT_EQ(regionOf("Y5Batch.Out", 2, answered.size()), answered);
  for (int i : {0, 1, 3}) EXPECT_EQ(regionOf("Y5Batch.Out", i, region), out.substr(0, region)) << i;
  EXPECT_EQ(Read("Y5Batch.Out").size(), static_cast<size_t>(4 * region));
}

// A reply carries the number of the block it answers, also one that this
// program would never compute itself; a number the 8-digit field cannot hold
// is no block number and is refused.
TEST_F(BatchLink, ABlockNumberAboveTheComputedRangeIsAnsweredWithItsOwnNumber) {
  ASSERT_TRUE(StartReceiver());
  for (const int number : {99999997, 99999998, 99999999, 0}) {
    ASSERT_TRUE(Send(number, {"Query"})) << number;
    char signature[16];
    std::snprintf(signature, sizeof signature, "+%08d\n", number);
    EXPECT_EQ(Read("Y5Batch.Out"), std::string(signature) + "Query_Idle\n") << number;
  }
  TakeNotebook();
  for (const char* header : {"+100000000", "+2147483648", "+99999999999"}) {
    Write("Y5Batch.In", std::string(header) + "\nQuery\n");
    clock += 1.0;
    EXPECT_FALSE(Poll()) << header;
    EXPECT_EQ(Read("Y5Batch.Out"), "+00000000\nQuery_Idle\n") << header;
  }
  EXPECT_TRUE(NotebookHas("syntax error in command header!"));
}

// A long block is answered a slice per poll: the main loop runs between the
// slices, the reply block stays marked as being written until its last line
// is answered, and only its first lines are traced in the notebook.
TEST_F(BatchLink, ALongBlockIsAnsweredInSlicesAndCompletedAfterItsLastLine) {
  ASSERT_TRUE(StartReceiver());
  const int lines = 3 * kSliceLines_BatchComm + 5;
  Write("Y5Batch.In", Block(2, std::vector<std::string>(lines, "Query")));
  TakeNotebook();
  clock += 1.0;
  ASSERT_TRUE(Poll());
  EXPECT_EQ(Read("Y5Batch.Out").substr(0, 10), "-00000002\n");
  EXPECT_EQ(Replies().size(), static_cast<size_t>(kSliceLines_BatchComm));
  EXPECT_EQ(PollsUntil("+00000002"), 3);
  EXPECT_EQ(Replies(), std::vector<std::string>(lines, "Query_Idle"));
  const std::vector<std::string> told = TakeNotebook();
  EXPECT_EQ(told.size(), static_cast<size_t>(kTracedLines_BatchComm + 1));
  EXPECT_EQ(told.back(), "Batch block 2: further lines are not traced.");
}

// The lines within the limit run, the rest gets one error reply; a line cut
// by the limit never runs. The notebook tells it in one line.
TEST_F(BatchLink, ABlockBeyondTheLimitRunsUpToItAndRefusesTheRest) {
  ASSERT_TRUE(StartReceiver());
  std::string block = "+00000002\n";
  while (block.size() < 1048576) block += "Query\n";
  Write("Y5Batch.In", block);
  TakeNotebook();
  clock += 1.0;
  ASSERT_GT(PollsUntil("+00000002"), 1);
  const std::vector<std::string> replies = Replies();
  const size_t within = kMaxBlock_BatchComm / 6;
  ASSERT_EQ(replies.size(), within + 1);
  EXPECT_EQ(std::count(replies.begin(), replies.end(), "Query_Idle"), static_cast<long>(within));
  EXPECT_EQ(replies.back(), "error_range: \"block longer than 65536 bytes\"");
  const std::vector<std::string> told = TakeNotebook();
  EXPECT_LE(told.size(), static_cast<size_t>(kTracedLines_BatchComm + 2));
  EXPECT_EQ(told.back(), "Batch block 2 is longer than 65536 bytes: the lines beyond were not run.");
}

}  // namespace
