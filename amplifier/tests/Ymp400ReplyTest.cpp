/*
 * Exercises the YMP400 reply parser on its own: each reply line goes through
 * HandleInput_Ymp400Reply, and the tests then read what it wrote into ActiveState_Ymp400 and the
 * Comm_Ymp400 flags and error. The outgoing queue is replaced by a hook that appends to a vector
 * and can be made to refuse. SetUp resets the state and reinitialises the comm block, and tests
 * that loop over cases do the same per case so that an error or flag from one case cannot leak
 * into the next.
 */
#include "amplifier/Ymp400Reply.h"
#include "base/TermIO.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ymp400replytest {
namespace {

// Lines the queue hook accepted, in order; cleared in SetUp.
std::vector<std::string> Queued;
// While true the queue hook refuses every line by returning false, standing in for a full queue.
bool QueueFull = false;

class Ymp400ReplyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Queued.clear();
    QueueFull = false;
    Hooks_Ymp400Reply h;
    // The hook copies the line into a std::string, so the recorded text does not depend on the
    // caller's buffer after the call.
    h.queue = [](StrRef line) {
      if (QueueFull) return false;
      Queued.emplace_back(line.view());
      return true;
    };
    InstallHooks_Ymp400Reply(h);
    ActiveState_Ymp400 = Ymp400State{};
    InitComm_Ymp400Reply();
  }
  // Empty hooks are installed so later tests do not keep writing into this file's vector.
  void TearDown() override { InstallHooks_Ymp400Reply({}); }
  static void Reply(const std::string& line) { HandleInput_Ymp400Reply(StrRef(std::string_view(line))); }
};

struct ReplyCase {
  const char* reply;
  double Ymp400State::*field;
  double value;
  Ymp400Error error;
};

TEST_F(Ymp400ReplyTest, RealReplies) {
  // The scaling shows here: rscomp 75 is stored as 0.75, a set_ echo such as "set_filter 3000;" is
  // read like a get_ reply with the ';' dropped, an unparsable parameter leaves the field at 0 and
  // reports Parameter, and auto_offset's number lands in vp.
  const ReplyCase cases[] = {
      {"get_gain 2.0", &Ymp400State::gain, 2.0, Ymp400Error::None},
      {"set_filter 3000;", &Ymp400State::filter, 3000.0, Ymp400Error::None},
      {"get_vhold -0.05", &Ymp400State::vHold, -0.05, Ymp400Error::None},
      {"get_cfast 20e-12", &Ymp400State::cFast, 20e-12, Ymp400Error::None},
      {"get_rscomp 75", &Ymp400State::rsComp, 0.75, Ymp400Error::None},
      {"get_vp   0.001", &Ymp400State::vp, 0.001, Ymp400Error::None},
      {"get_gain abc", &Ymp400State::gain, 0.0, Ymp400Error::Parameter},
      {"auto_offset -0.012", &Ymp400State::vp, -0.012, Ymp400Error::None},
  };
  for (const ReplyCase& c : cases) {
    SCOPED_TRACE(c.reply);
    ActiveState_Ymp400 = Ymp400State{};
    InitComm_Ymp400Reply();
    Reply(c.reply);
    // The pointer-to-member picks which state field each case checks.
    EXPECT_DOUBLE_EQ(ActiveState_Ymp400.*c.field, c.value);
    EXPECT_EQ(Comm_Ymp400.error, c.error);
  }
}

TEST_F(Ymp400ReplyTest, ModeAndExternalStimulus) {
  Reply("get_mode lfvc3");
  EXPECT_EQ(ActiveState_Ymp400.mode, Ymp400Mode::Lfvc3);
  EXPECT_TRUE(Comm_Ymp400.modeReceived);
  // InitComm clears modeReceived, so the uppercase reply must set it again to pass; it does not,
  // and the mode keeps the earlier lowercase value.
  InitComm_Ymp400Reply();
  Reply("get_mode LFVC3");
  EXPECT_EQ(ActiveState_Ymp400.mode, Ymp400Mode::Lfvc3);
  EXPECT_FALSE(Comm_Ymp400.modeReceived);
  EXPECT_EQ(Comm_Ymp400.error, Ymp400Error::Parameter);

  Reply("set_extstim 2e-6");
  EXPECT_EQ(ActiveState_Ymp400.extStim, Ymp400ExtStim::Scale2u);
  Reply("get_extstim 1e-5");
  EXPECT_EQ(ActiveState_Ymp400.extStim, Ymp400ExtStim::Scale20u);
  Reply("get_extstim off");
  EXPECT_EQ(ActiveState_Ymp400.extStim, Ymp400ExtStim::Off);
  EXPECT_TRUE(Comm_Ymp400.extStimReceived);
}

TEST_F(Ymp400ReplyTest, TextsAndFlags) {
  // Leading spaces are skipped and the 21-letter serial is cut to its first 15 characters.
  Reply("get_serialno    ABCDEFGHIJKLMNOPQRSTU");
  EXPECT_STREQ(ActiveState_Ymp400.serialNumber, "ABCDEFGHIJKLMNO");
  EXPECT_TRUE(Comm_Ymp400.serialReceived);
  Reply("get_remote on");
  EXPECT_TRUE(ActiveState_Ymp400.remote);
  EXPECT_TRUE(Comm_Ymp400.remoteReceived);
  Reply("auto_offset on");
  EXPECT_TRUE(ActiveState_Ymp400.autoOffset);
  Reply("get_clipping on");
  EXPECT_TRUE(ActiveState_Ymp400.clipping);
}

struct ErrorCase {
  const char* reply;
  Ymp400Error error;
};

TEST_F(Ymp400ReplyTest, RefusedReplies) {
  // An empty reply and a bare "auto" are ignored, but "auto_foo" is Unrecognised; "get_change" is
  // Unrecognised here even though the inquiry cycle sends it.
  const ErrorCase cases[] = {
      {"gain 2.0", Ymp400Error::None},       // no "et_": ignored
      {"sgain 2.0", Ymp400Error::None},
      {"auto 1", Ymp400Error::None},
      {"get_change 1", Ymp400Error::Unrecognised},
      {"xyz", Ymp400Error::Unrecognised},
      {"hello", Ymp400Error::Unrecognised},
      {"unit", Ymp400Error::Unrecognised},
      {"auto_foo on", Ymp400Error::Unrecognised},
      {"", Ymp400Error::None},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.reply);
    InitComm_Ymp400Reply();
    Reply(c.reply);
    EXPECT_EQ(Comm_Ymp400.error, c.error);
  }
}

TEST_F(Ymp400ReplyTest, SplittingALongReply) {
  const std::string word(63, 'x');
  char command[kLine_Ymp400] = {};
  char parameter[kLine_Ymp400] = {};
  ExtractCommandAndParameter_Ymp400Reply(StrRef(std::string_view(word)), command, parameter);
  EXPECT_EQ(std::string(command), word);
  EXPECT_STREQ(parameter, "");
  // Repeated spaces before the parameter are skipped and ';' ends it, so "rest" is dropped.
  ExtractCommandAndParameter_Ymp400Reply(StrRef::FromC("get_gain   1.0;rest"), command, parameter);
  EXPECT_STREQ(command, "get_gain");
  EXPECT_STREQ(parameter, "1.0");
}

// A busy reply to a get_ query is not requeued, while a set_ command is queued again as the text
// after "unit_busy "; the next ordinary reply clears busy.
TEST_F(Ymp400ReplyTest, BusyUnitRetriesSettingsButNotQueries) {
  Reply("unit_busy get_gain");
  EXPECT_TRUE(Comm_Ymp400.busy);
  EXPECT_TRUE(Queued.empty());
  Reply("unit_busy set_gain 1.0");
  EXPECT_EQ(Queued, std::vector<std::string>{"set_gain 1.0"});
  EXPECT_FALSE(Comm_Ymp400.commandQueued);
  Reply("get_gain 1.0");
  EXPECT_FALSE(Comm_Ymp400.busy);
}

// A command the full queue refuses is told, not silently lost.
TEST_F(Ymp400ReplyTest, LostCommandIsTold) {
  // Static so the captureless lambda can append to it.
  static std::string written;
  written.clear();
  NotebookHooks_TermIO notebook{};
  notebook.write = [](StrRef text) { written += std::string(text.view()); };
  InstallNotebookHooks_TermIO(notebook);
  QueueFull = true;
  EXPECT_FALSE(Send_Ymp400Reply(StrRef::FromC("set_gain 2.0")));
  // The notebook hook is removed before the checks, so a failing expectation does not write into
  // the captured text.
  InstallNotebookHooks_TermIO({});
  EXPECT_NE(written.find("YMP400 command lost"), std::string::npos) << written;
  EXPECT_NE(written.find("set_gain 2.0"), std::string::npos) << written;
}

TEST_F(Ymp400ReplyTest, InquiryCycle) {
  // Sets inquiryIndex and asks for the command to send on an empty queue; with noInterface the
  // cycle uses a different table, where indices 4 and 7 both give get_imon.
  auto at = [](int32_t i, bool noInterface) {
    Comm_Ymp400.inquiryIndex = i;
    char command[kLine_Ymp400] = {};
    NextCommandWhenEmpty_Ymp400Reply(true, noInterface, command);
    return std::string(command);
  };
  EXPECT_EQ(at(0, false), "get_change");
  EXPECT_EQ(at(1, false), "get_clipping");
  EXPECT_EQ(at(2, false), "get_cfast");
  EXPECT_EQ(at(44, false), "get_vp");
  EXPECT_EQ(at(1, true), "get_vmon");
  EXPECT_EQ(at(4, true), "get_imon");
  EXPECT_EQ(at(7, true), "get_imon");
  EXPECT_EQ(at(10, true), "get_noise");
  EXPECT_EQ(at(13, true), "get_clipping");
  // Advancing from index 46 wraps to 0.
  Comm_Ymp400.inquiryIndex = 46;
  AdvanceInquiry_Ymp400Reply();
  EXPECT_EQ(Comm_Ymp400.inquiryIndex, 0);
  // A pending wait query takes precedence: with waitQuery Remote the next command is get_remote
  // instead of the cycle's.
  Comm_Ymp400.waitQuery = Ymp400WaitQuery::Remote;
  char command[kLine_Ymp400] = {};
  NextCommandWhenEmpty_Ymp400Reply(false, false, command);
  EXPECT_STREQ(command, "get_remote");
}

// soft_reset sets rSeries 5e6 and filter 3000 but keeps vHold; hard_reset also zeroes vHold,
// clears remote and sets extStim to Scale20u.
TEST_F(Ymp400ReplyTest, ResetsSetTheirValues) {
  ActiveState_Ymp400.remote = true;
  ActiveState_Ymp400.vHold = 0.02;
  Reply("soft_reset");
  EXPECT_DOUBLE_EQ(ActiveState_Ymp400.rSeries, 5e6);
  EXPECT_DOUBLE_EQ(ActiveState_Ymp400.filter, 3000.0);
  EXPECT_DOUBLE_EQ(ActiveState_Ymp400.vHold, 0.02);
  Reply("hard_reset");
  EXPECT_DOUBLE_EQ(ActiveState_Ymp400.vHold, 0.0);
  EXPECT_FALSE(ActiveState_Ymp400.remote);
  EXPECT_EQ(ActiveState_Ymp400.extStim, Ymp400ExtStim::Scale20u);
}

}  // namespace
}  // namespace ymp400replytest
