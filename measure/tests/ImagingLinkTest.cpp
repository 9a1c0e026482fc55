/*
 * Exercises the link to the external imaging partner through a port of fake hooks that record sent
 * lines, notebook lines and alerts and read a virtual clock. The periodic task drives version
 * requests and breakdown detection. Other tests pin the exact command lines, the lines sent for
 * camera events, how a partner process is launched and reaped, what starting and the partner's end
 * ask the user, and how the switch file sets the debug level. SetUp resets the globals and the
 * link, and tests call it again to begin each case afresh.
 */
#include "measure/ImagingLink.h"
#include "measure/ImagingRoi.h"
#include "measure/PhotoEvents.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Shared state that the port hooks write and read. SetUp clears it, so tests that loop over rows
// call SetUp for each row.
std::vector<std::string> Sent, Notes, Alerts;
double Clock = 0.0;
bool TimedOut = false, Polling = false, Active = true, Acquiring = false;
int32_t Shutdowns = 0;

void Send(std::string_view line, bool) { Sent.emplace_back(line); }
bool IsTimedOut() { return TimedOut; }
bool IsPolling() { return Polling; }
double Now() { return Clock; }
void Note(std::string_view line, bool) { Notes.emplace_back(line); }
void Alert(std::string_view text) { Alerts.emplace_back(text); }
void Shutdown() { ++Shutdowns; }
bool IsActive() { return Active; }
bool IsAcquiring() { return Acquiring; }

class ImagingLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Sent.clear();
    Notes.clear();
    Alerts.clear();
    Clock = 0.0;
    TimedOut = Polling = Acquiring = false;
    Active = true;
    Shutdowns = 0;
    Link_Photometry = {};
    // The slots are filled in order: send, timed out, polling, clock, notebook, alert, shutdown,
    // imaging active and acquiring; IsActive fills the last slot as well.
    InstallLinkPort_Photometry(
        {Send, IsTimedOut, IsPolling, Now, Note, Alert, Shutdown, IsActive, IsAcquiring, IsActive});
  }
  void TearDown() override { InstallLinkPort_Photometry({}); }
  // Runs the periodic task every second of the virtual clock up to `until`.
  static void RunUntil(double until) {
    // The bound is inclusive: RunUntil(45.0) ticks at 0, 1, ..., 45 and leaves Clock at 46.
    for (; Clock <= until; Clock += 1.0) PeriodicLink_Photometry();
  }
};

TEST_F(ImagingLinkTest, VersionRequestsPolledOnceOtherwiseEveryTenSeconds) {
  // While polling, the version is asked for only once. After SetUp clears polling and the clock, a
  // request goes out at 10, 20, 30 and 40 s.
  Polling = true;
  PartnerStarted_Photometry();
  RunUntil(45.0);
  EXPECT_EQ(Sent, std::vector<std::string>{"ImagingGetVersion"});
  SetUp();
  PartnerStarted_Photometry();
  RunUntil(45.0);
  EXPECT_EQ(Sent.size(), 4u);  // 10, 20, 30, 40 s
}

TEST_F(ImagingLinkTest, SilentPartnerGivesTheBreakdownLineOnce) {
  PartnerStarted_Photometry();
  RunUntil(10.0);
  // From 11 s on, the partner counts as timed out. The breakdown line is written once, however
  // many ticks follow, and the mode returns to Polling once the timeout clears.
  TimedOut = true;
  RunUntil(50.0);
  EXPECT_EQ(Notes, std::vector<std::string>{"Imaging: communication breakdown! "});
  EXPECT_EQ(Link_Photometry.mode, ImagingCommMode::Broken);
  TimedOut = false;
  RunUntil(60.0);
  EXPECT_EQ(Link_Photometry.mode, ImagingCommMode::Polling);
}

TEST_F(ImagingLinkTest, RefusalNamesTheOldestAcceptedVersion) {
  EXPECT_TRUE(GlimwaveCheckVersion_Photometry(1, 0));
  EXPECT_TRUE(GlimwaveCheckVersion_Photometry(2, 0));
  EXPECT_TRUE(Alerts.empty());
  // Version 0.99 is below the oldest accepted version, 1.0. The same text goes to the alert and to
  // the notebook, and shutdown is asked for once.
  EXPECT_FALSE(GlimwaveCheckVersion_Photometry(0, 99));
  const std::string text = "Glimwave Version: 0x99 is too old. Required is at least 1x0.";
  EXPECT_EQ(Alerts, std::vector<std::string>{text});
  EXPECT_EQ(Notes, std::vector<std::string>{text});
  EXPECT_EQ(Shutdowns, 1);
  int32_t major = 0, minor = 0;
  ImagingGetVersion_Photometry(major, minor);
  EXPECT_EQ(major * 100 + minor, 109);
}

TEST_F(ImagingLinkTest, CommandLines) {
  // The expected lines fix field widths and decimals exactly, so any change of format fails here.
  EXPECT_EQ(ExposureLine_Photometry(0.01), "ImagingSetExposure    0.010");
  EXPECT_EQ(BinningLine_Photometry(2), "ImagingSetBinning   2");
  EXPECT_EQ(StartSeqLine_Photometry("Fura", 30, 1, 3, 0, 0.005, 512, ""),
            "ImagingStartSeq \"Fura\", 30, 1, 3, 0,           0.0050, 512, \"\"");
  EXPECT_EQ(TargetSelectedLine_Photometry(12, 1, 2, "Data.dat"), "ImagingTargetSelected 12, 1, 2, \"Data.dat\"");
}

TEST_F(ImagingLinkTest, CameraEvents) {
  struct Row {
    uint8_t action;
    bool setExposure, setFormat, setFps;
    std::vector<std::string> lines;
  };
  // Settings carried by an event go out before its action: the format before a snapshot, the frame
  // rate before starting video. Action 0 with an exposure sends only the exposure.
  const Row rows[] = {
      {1, false, false, false, {"ImagingSnapshot "}},
      {1, false, true, false, {"ImagingSetSnapFormat   3", "ImagingSnapshot "}},
      {0, true, false, false, {"ImagingSetExposure    0.020"}},
      {6, false, false, true, {"ImagingSetFps   25.000", "ImagingStartVideo "}},
      {7, false, false, false, {"ImagingStopVideo "}},
  };
  for (const Row& r : rows) {
    Sent.clear();
    PagemirPayload e{};
    e.PagmAction = r.action;
    e.PagmExposure = 0.02;
    e.PagmFps = 25.0;
    e.PagmFormat = 3;
    e.PagmSetExposure = r.setExposure;
    e.PagmSetFormat = r.setFormat;
    e.PagmSetFps = r.setFps;
    ExecutePagmEvent_Photometry(e);
    EXPECT_EQ(Sent, r.lines) << int(r.action);
  }
  Sent.clear();
  Acquiring = true;
  PagemirPayload snap{};
  snap.PagmAction = 1;
  ExecutePagmEvent_Photometry(snap);
  EXPECT_TRUE(Sent.empty());
}

TEST_F(ImagingLinkTest, PartnerIsStartedWithoutAShell) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(::testing::TempDir()) / ("imaging_partner_" + std::to_string(getpid()));
  fs::remove_all(dir);
  // The partner is a shell script inside the bundle that touches a mark file, so the mark's
  // existence proves the launched program ran.
  fs::create_directories(dir / "Glimwave.app");
  const fs::path program = dir / "Glimwave.app" / "Glimwave";
  const fs::path mark = dir / "started";
  {
    std::ofstream out(program);
    out << "#!/bin/sh\ntouch '" << mark.string() << "'\n";
  }
  fs::permissions(program, fs::perms::owner_all);
  int32_t pid = 0;
  ASSERT_TRUE(LaunchPartner_Photometry((dir / "Glimwave.app").string(), pid));
  int status = 0;
  // The launch returns the child's pid, which the test reaps here itself; a missing bundle makes
  // the launch fail.
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(fs::exists(mark));
  EXPECT_FALSE(LaunchPartner_Photometry((dir / "Missing.app").string(), pid));

  // Started as a partner, an ended one is collected by the periodic task's
  // call, not left a zombie.
  InstallStartPort_Photometry({[](std::string& name) {
                                 // The switch-file hook names the script without ".app"; the start
                                 // appends it, so the launch hits the same bundle.
                                 name = (fs::path(::testing::TempDir()) /
                                         ("imaging_partner_" + std::to_string(getpid())) / "Glimwave")
                                            .string();
                                 return true;
                               }});
  ASSERT_TRUE(ImagingStart_Photometry(false, true));
  ASSERT_EQ(RunningPartners_Photometry(), 1);
  // Polls up to 500 times at 10 ms, about five seconds, for the reaper to collect the ended child.
  for (int i = 0; i < 500 && RunningPartners_Photometry() > 0; ++i) {
    ReapPartners_Photometry();
    usleep(10000);
  }
  EXPECT_EQ(RunningPartners_Photometry(), 0);
  InstallStartPort_Photometry({});
  fs::remove_all(dir);
}

// Starting a partner: the switch file's name (none for an empty line) or
// "Glimwave", launched as "<name>.app"; a failed launch asks whether to stop
// imaging, or at start-up to quit; a linked partner locks the link's mode
// and is asked for its version 10 s later.
struct StartCase {
  // Each row gives the imaging switch, start-up or not, whether the switch file exists and the
  // name it holds, whether the launch succeeds and the answer to the failure question, then the
  // expected result, launched path, lock, deactivation and linked mode.
  const char* what;
  bool on, atStartup, switchFile;
  const char* name;
  bool launches;
  int32_t answer;
  bool result;
  const char* launched;
  bool locked, deactivated, linked;
};
const StartCase* Case = nullptr;
std::vector<std::string> Launched, Questions;
bool Locked = false, Deactivated = false;

TEST_F(ImagingLinkTest, PartnerStart) {
  // An empty name from an existing switch file launches nothing yet leaves the mode Launched. A
  // failed launch answered 3 deactivates imaging, answered 1 at start-up makes the start fail, and
  // answered 0 keeps the link.
  const StartCase rows[] = {
      {"imaging off", false, true, false, "", true, 0, true, nullptr, false, false, false},
      {"no switch file", true, true, false, "", true, 0, true, "/p/Glimwave.app", true, false, true},
      {"a named partner", true, false, true, "Partner", true, 0, true, "/p/Partner.app", true, false, true},
      {"an empty name", true, true, true, "", true, 0, true, nullptr, false, false, true},
      {"failed, stop", true, true, false, "", false, 3, true, "/p/Glimwave.app", false, true, false},
      {"failed, quit", true, true, false, "", false, 1, false, "/p/Glimwave.app", false, false, false},
      {"failed, no alert", true, false, false, "", false, 0, true, "/p/Glimwave.app", true, false, true},
  };
  for (const StartCase& r : rows) {
    SCOPED_TRACE(r.what);
    SetUp();
    Case = &r;
    Launched.clear();
    Questions.clear();
    Locked = Deactivated = false;
    // The slots in order: read the switch file, map a name to its path, launch, ask about a failed
    // start, deactivate imaging, and lock the link's mode.
    InstallStartPort_Photometry({[](std::string& name) {
                                   name = Case->name;
                                   return Case->switchFile;
                                 },
                                 [](const std::string& name) { return "/p/" + name; },
                                 [](const std::string& path) {
                                   Launched.push_back(path);
                                   return Case->launches;
                                 },
                                 [](const std::string& message, bool quit, const std::string& stop) {
                                   Questions.push_back(message + (quit ? "|Quit|" : "||") + stop);
                                   return Case->answer;
                                 },
                                 [] { Deactivated = true; }, nullptr, [] { Locked = true; }, nullptr, nullptr});
    EXPECT_EQ(ImagingStart_Photometry(r.atStartup, r.on), r.result);
    EXPECT_EQ(Launched, r.launched ? std::vector<std::string>{r.launched} : std::vector<std::string>{});
    EXPECT_EQ(Locked, r.locked);
    EXPECT_EQ(Deactivated, r.deactivated);
    EXPECT_EQ(Link_Photometry.mode == ImagingCommMode::Launched, r.linked);
    // Exactly one question is asked when a launch was tried and failed.
    EXPECT_EQ(Questions.size(), r.launches || !r.launched ? 0u : 1u);
  }
  InstallStartPort_Photometry({});
  // Only the last row's question remains. Away from start-up it offers no Quit, only Stop Imaging.
  EXPECT_EQ(Questions, (std::vector<std::string>{"Application \"/p/Glimwave.app\" failed to start.||Stop Imaging"}));
  SetUp();
  EXPECT_TRUE(PagemirStart_Photometry(true, false));
  EXPECT_EQ(Link_Photometry.mode, ImagingCommMode::Idle);
  // Without its port a failed launch stops the partner rather than waiting
  // for a user.
  EXPECT_TRUE(PagemirStart_Photometry(true, true));
  EXPECT_EQ(Link_Photometry.mode, ImagingCommMode::Idle);
  Clock = 0.0;
  InstallStartPort_Photometry({nullptr, nullptr, [](const std::string& path) {
                                 Launched.push_back(path);
                                 return true;
                               }});
  Launched.clear();
  // With only a launch hook, the bundle name has no path prefix. With the clock at 0, the version
  // read falls due at 10 s.
  EXPECT_TRUE(PagemirStart_Photometry(true, true));
  EXPECT_EQ(Launched, std::vector<std::string>{"Pagemir.app"});
  EXPECT_EQ(Link_Photometry.mode, ImagingCommMode::Launched);
  EXPECT_DOUBLE_EQ(Link_Photometry.readTime, 10.0);
  InstallStartPort_Photometry({});
}

// The partner ended the link. While imaging is on the user quits (the main
// menu's quit asks, then imaging is off), stops imaging, or restarts the
// partner; a restart whose launch fails asks again with Quit and Stop only.
// Any other answer stops imaging. Pending values are dropped in every case.
struct EndCase {
  // Answers: 1 quits, 2 stops, 3 restarts and 0 (no alert) stops. A failed restart asks again
  // without the Restart choice.
  const char* what;
  bool imagingOn;
  std::vector<int32_t> answers;  // to the questions in turn
  bool launches;
  std::vector<std::string> questions;
  bool quit, deactivated, relaunched;
};
const EndCase* End = nullptr;
size_t Asked = 0;
bool Quit = false;

TEST_F(ImagingLinkTest, ThePartnersEndAsksWhatToDo) {
  const std::string ended = "Imaging program terminated. Do you want:|Restart";
  const std::string failed = "Imaging failed to restart. Do you want:|";
  const EndCase rows[] = {
      {"imaging off", false, {}, true, {}, false, false, false},
      {"stop", true, {2}, true, {ended}, false, true, false},
      {"no alert", true, {0}, true, {ended}, false, true, false},
      {"quit", true, {1}, true, {ended}, true, true, false},
      {"restart", true, {3}, true, {ended}, false, false, true},
      {"restart fails, stop", true, {3, 2}, false, {ended, failed}, false, true, false},
      {"restart fails, quit", true, {3, 1}, false, {ended, failed}, true, true, false},
  };
  for (const EndCase& r : rows) {
    SCOPED_TRACE(r.what);
    SetUp();
    Active = r.imagingOn;
    End = &r;
    Asked = 0;
    Questions.clear();
    Launched.clear();
    Quit = Deactivated = false;
    Pending_Photometry.pending = 9;
    InstallStartPort_Photometry({nullptr, nullptr,
                                 [](const std::string& path) {
                                   Launched.push_back(path);
                                   return End->launches;
                                 },
                                 nullptr, [] { Deactivated = true; }, nullptr, nullptr,
                                 [](const std::string& message, bool restart) {
                                   Questions.push_back(message + (restart ? "|Restart" : "|"));
                                   return Asked < End->answers.size() ? End->answers[Asked++] : 0;
                                 },
                                 [] { Quit = true; }});
    ImagingTerminated_Photometry();
    EXPECT_EQ(Questions, r.questions);
    EXPECT_EQ(Quit, r.quit);
    EXPECT_EQ(Deactivated, r.deactivated);
    EXPECT_EQ(Link_Photometry.mode == ImagingCommMode::Launched, r.relaunched);
    // Only a first answer of 3 launches, and just once, because the follow-up after a failed
    // restart offers no restart.
    EXPECT_EQ(Launched.size(), r.answers.empty() || r.answers[0] != 3 ? 0u : 1u);
    // Pending values are dropped whatever the answer, even with imaging off.
    EXPECT_EQ(Pending_Photometry.pending, 0);
  }
  InstallStartPort_Photometry({});
  // Without its port the end stops imaging: nothing is relaunched.
  SetUp();
  Launched.clear();
  ImagingTerminated_Photometry();
  EXPECT_EQ(Link_Photometry.mode, ImagingCommMode::Idle);
}

TEST_F(ImagingLinkTest, DebugLevelOfTheSwitchFile) {
  struct Row {
    bool exists;
    const char* line;
    uint8_t level;
  } const rows[] = {{false, "", 0}, {true, "", 1}, {true, "2", 2}, {true, " 3", 3},
                    {true, "3 extra", 3}, {true, "4", 1}, {true, "23", 1}, {true, "on", 1}};
  // A missing file gives 0. An existing file gives 1 unless its line starts, after spaces, with a
  // lone 2 or 3 ended by the line or a space, as in "3 extra". "4", "23" and "on" each give 1.
  for (const Row& r : rows) EXPECT_EQ(DebugLevelOf_Photometry(r.exists, r.line), r.level) << r.line;
}

}  // namespace
