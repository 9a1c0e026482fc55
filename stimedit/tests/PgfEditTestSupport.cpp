/*
 * Builds the state that the editing tests share. SetUp sends both notebook hooks into one static
 * list of lines and makes the responder answer every modal question by itself. It also sets an
 * interface with no hardware, 16 AD and 4 DA channels and fixed stimulus limits, and then makes an
 * empty pool through FreshPool. Sequence fills that pool with channels and marker segments, and
 * Markers, Channel and Segment read them back. Asked and Noted search what the responder and the
 * notebook captured. TearDown drops the pool before it removes the hooks and resets the responder,
 * so each test starts from the values SetUp writes.
 */
#include "stimedit/tests/PgfEditTestSupport.h"

#include "interface/Digitizer.h"
#include "interface/JVT.h"
#include "interface/JVTBase.h"
#include "platform/Responder.h"
#include "settings/Setup.h"
#include "stimulus/PgfPool.h"
#include "stimulus/StimFile.h"
#include "tree/RunState.h"
#include "tree/TreeHooks.h"

#include <algorithm>
#include <cmath>

// A function-local static, so the hook lambdas can reach it without capturing anything; it lives
// across tests, so SetUp clears it first.
std::vector<std::string>& Notebook_PgfEditTest() {
  static std::vector<std::string> lines;
  return lines;
}

void PgfEditTest::SetUp() {
  Notebook_PgfEditTest().clear();
  UiHooks_Tree h{};
  // Ordinary and alert lines go into the same list, so Noted cannot tell which kind a line was.
  h.writeLine = [](StrRef t) { Notebook_PgfEditTest().emplace_back(t.view()); };
  h.writeAlertLine = [](StrRef t) { Notebook_PgfEditTest().emplace_back(t.view()); };
  InstallUiHooks_TreeHooks(h);
  Reset_Responder();
  // Modal questions are answered automatically so an edit that asks never blocks, and each
  // question is still recorded for Asked.
  SetAutoAnswer_Responder(AutoAnswer::Always);
  SetBoardType_JVT(static_cast<int32_t>(InterfaceType::None));
  NumberAdcChannels_JVTBase = 16;
  NumberDacChannels_JVTBase = 4;
  MinSamplingTime_JVTBase = 5e-6;
  MaxSamplingTime_JVTBase = 1.0;
  SecPerTick_JVTBase = 2e-6;
  State_StimBase.maxStimTraces = 5;
  State_StimBase.maxSamplePoints = 500000;
  State_StimBase.maxStimPoints = 2000000;
  State_StimBase.daRange = 10.24;
  State_StimBase.amplifierKind = 0;
  State_StimBase.stimPoolReadOnly = false;
  State_StimBase.pgfModified = false;
  State_StimBase.acquiring = false;
  State_StimBase.allowTestDac = false;
  State_StimBase.askForReplace = false;
  State_StimBase.maxDigOutBit = 15;
  // Every DA channel gets a unit scale, so output limits work out from the DA range alone.
  for (DigitizerChannel& d : IO_Digitizer.da) d.scale = 1.0;
  ProgramKind_StimBase = 0;
  LoadStartupPgf_PgfBase = false;
  Settings_Setup.HoldOut = 0;
  Settings_Setup.CurrentIn = 0;
  Settings_Setup.VoltageIn = 1;
  Settings_Setup.LockInOn = false;
  Settings_Setup.SpectroscopyOn = false;
  Settings_Setup.PhotoKind = 0;
  Settings_Setup.ImagingKind = 0;
  // The pool is made last, after every setting above is in place.
  FreshPool();
}

void PgfEditTest::FreshPool() {
  // The pool is one global: the old one goes before the new one is made.
  pool.reset();
  pool = std::make_unique<TestPool_Stim>();
  // The scope and view are rebuilt only once the new pool exists.
  scope = PoolScope_PgfProcs(false);
  view = PgfView{};
}

void PgfEditTest::TearDown() {
  pool.reset();
  InstallUiHooks_TreeHooks(UiHooks_Tree{});
  Reset_Responder();
  ProgramKind_StimBase = 0;
}

TreeNode PgfEditTest::Sequence(const std::string& name, int32_t channels, int32_t segments) {
  // The new sequence is the pool root's last child, so it is found by the root's child count.
  pool->AddSequence(name, 1e-4, 1);
  TreeNode sequence = pool->Sequence(Count_Stim(PgfPoolRoot_PgfBase));
  for (int32_t c = 1; c <= channels; ++c) {
    StimChannelRecord& channel = pool->AddChannel(sequence);
    // Channels 1 to 4 take DA channels 0 to 3 with output kind 1. Higher channels fall back to DA
    // 0 with output kind 0; for example, channels 5 and 6 of a six-channel sequence have no
    // output. The AD channel is always c-1.
    channel.dacChannel = static_cast<int16_t>(c - 1 < 4 ? c - 1 : 0);
    channel.stimOutputKind = c - 1 < 4 ? 1 : 0;
    channel.adcChannel = static_cast<int16_t>(c - 1);
    channel.linkedChannel = c;
    for (int32_t k = 1; k <= segments; ++k) pool->AddSegment(Child_Stim(sequence, c), k, 0.01);
  }
  return sequence;
}

std::string PgfEditTest::Markers(TreeNode sequence, int32_t channel) const {
  std::string text;
  TreeNode c = Child_Stim(sequence, channel);
  for (int32_t k = 1; k <= Count_Stim(c); ++k) {
    if (!text.empty()) text += ' ';
    // Each voltage is rounded to a whole number, so markers 1, 2, 3 print as "1 2 3"; a channel
    // with no segments gives an empty string.
    text += std::to_string(static_cast<int>(std::lround(AsSegment_Stim(Child_Stim(c, k))->voltage)));
  }
  return text;
}

StimChannelRecord& PgfEditTest::Channel(TreeNode sequence, int32_t channel) const {
  return *AsChannel_Stim(Child_Stim(sequence, channel));
}

StimSegmentRecord& PgfEditTest::Segment(TreeNode sequence, int32_t channel, int32_t n) const {
  return *AsSegment_Stim(Child_Stim(Child_Stim(sequence, channel), n));
}

bool PgfEditTest::Asked(const std::string& text) {
  // Matches a substring in any text of any recorded question.
  for (const ModalQuestion& q : Asked_Responder())
    for (const std::string& t : q.texts)
      if (t.find(text) != std::string::npos) return true;
  return false;
}

bool PgfEditTest::Noted(const std::string& line) {
  const std::vector<std::string>& lines = Notebook_PgfEditTest();
  // Needs the exact whole line; a line that only contains the text does not count.
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}
