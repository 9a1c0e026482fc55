// Random editing actions on a stimulus pool: every input byte chooses an
// operation of the editor and its arguments. Nothing may crash, and after
// every action the pool keeps the editor's rules: at most 32 channels per
// sequence, at least one segment per channel, a continuous segment only as
// a channel's last, one segment count for the channels of common timing, a
// view that names existing entries; the stimulus check either passes or
// refuses with its words.
#include "interface/Digitizer.h"
#include "interface/JVT.h"
#include "interface/JVTBase.h"
#include "platform/Responder.h"
#include "settings/Setup.h"
#include "stimedit/PgfProcs.h"
#include "stimulus/CheckStim.h"
#include "stimulus/PgfPool.h"
#include "stimulus/StimFile.h"
#include "tree/RunState.h"
#include "tree/TreeHooks.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Segment inserts in case 0 and case 1 run only while a channel has fewer segments than this. In
// case 0, choices 9 to 11 run even on a full channel.
constexpr int32_t kMaxSegments = 120;
// New and copied sequences are made only while the pool holds fewer sequences than this, which
// keeps runs short.
constexpr int32_t kMaxSequences = 8;

// Once the input is used up, Byte returns 0 and Upto returns 0, so the last action of a run still
// gets its arguments. Upto(n) is the next byte modulo n: with n = 5, byte 13 gives 3. For n <= 0
// it returns 0 without using a byte.
struct Reader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  bool More() const { return at < size; }
  uint8_t Byte() { return at < size ? data[at++] : 0; }
  int32_t Upto(int32_t n) { return n <= 0 ? 0 : Byte() % n; }
};

// The static flag makes this run once per process. Answers are automatic and replace questions are
// off so no action waits on a dialog. The fixed board of 16 ADC and 4 DAC channels, 1 µs to 1 s
// sampling and 0.5 µs ticks gives every run the same limits.
void Setup() {
  static bool done = false;
  if (done) return;
  done = true;
  InitModule_StimFile();
  UiHooks_Tree quiet{};
  quiet.writeLine = [](StrRef) {};
  quiet.writeAlertLine = [](StrRef) {};
  InstallUiHooks_TreeHooks(quiet);
  SetAutoAnswer_Responder(AutoAnswer::Always);
  SetBoardType_JVT(static_cast<int32_t>(InterfaceType::None));
  NumberAdcChannels_JVTBase = 16;
  NumberDacChannels_JVTBase = 4;
  MinSamplingTime_JVTBase = 1e-6;
  MaxSamplingTime_JVTBase = 1.0;
  SecPerTick_JVTBase = 5e-7;
  for (DigitizerChannel& d : IO_Digitizer.da) d.scale = 1.0;
  State_StimBase.askForReplace = false;
  Settings_Setup.VoltageIn = 1;
}

// A broken rule: its words, then the crash the fuzzer keeps.
[[noreturn]] void Fail(const char* rule) {
  std::fprintf(stderr, "broken: %s\n", rule);
  std::abort();
}

// Checks one sequence against the editor's rules. The first channel, and every channel without its
// own timing, must share one segment count: channel 1 with 3 segments and channel 2 without own
// timing with 4 fails, but with own timing set on channel 2 it passes.
void CheckSequence(TreeNode sequence) {
  const int32_t channels = Count_Stim(sequence);
  // The check's timing sync drops channels that neither put out nor record
  // from the end, the first too: such a sequence is refused by every check
  // until a channel is made again.
  if (channels > MaxChannels_PgfProcs) Fail("at most 32 channels");
  int32_t common = -1;
  for (int32_t c = 1; c <= channels; ++c) {
    TreeNode channel = Child_Stim(sequence, c);
    const int32_t segments = Count_Stim(channel);
    if (segments < 1) Fail("a segment in every channel");
    // The bound k < segments exempts the last segment, the one place a continuous segment may
    // stand.
    for (int32_t k = 1; k < segments; ++k)
      if (AsSegment_Stim(Child_Stim(channel, k))->segClass == static_cast<uint8_t>(SegmentClass::Continuous))
        Fail("a continuous segment only last");
    if (c == 1 || !AsChannel_Stim(channel)->ownTiming) {
      if (common >= 0 && common != segments) Fail("one segment count for common timing");
      common = segments;
    }
  }
  bool report = false;
  // Clearing the message first means any words found after a refusal come from this check, not
  // from an earlier one.
  ErrorMessage_CheckStim[0] = '\0';
  if (!Check_CheckStim(PgfPoolTree_PgfBase, sequence, report, false, false) && ErrorMessage_CheckStim[0] == '\0')
    Fail("a refused check gives its words");
}

void CheckPool(const PgfView& view) {
  const int32_t count = Count_Stim(PgfPoolRoot_PgfBase);
  if (count < 1) Fail("a pool never empty");
  for (int32_t i = 1; i <= count; ++i) CheckSequence(Child_Stim(PgfPoolRoot_PgfBase, i));
  const int32_t position = PoolPosition_PgfProcs(view);
  // The active pool button must lie between 1 and 6, and the position it names must lie inside the
  // pool.
  if (view.seqActive < 1 || view.seqActive > 6 || position < 1 || position > count) Fail("a pool button on an entry");
  if (view.chnActive < 1 || view.chnOffset < 0) Fail("an active channel");
}

const char* AdcText(int32_t entry) {
  if (entry == 0) return "I-mon";
  if (entry == 1) return "V-mon";
  return "AD";
}

// Reads the channel, then the segment, then the operation, then the operation's own arguments.
// With 3 channels and bytes 5, 2, 19: ch = 1 + 5 % 4 = 2. If that channel has 4 segments, n = 1 +
// 2 % 5 = 3. The operation is 19 % 16 = 3, a DAC change. Both ch and n may lie one past the last
// entry.
void Act(Reader& in, PgfScope& scope, PgfView& view) {
  TreeNode s = Child_Stim(scope.root, PoolPosition_PgfProcs(view));
  const int32_t channels = Count_Stim(s);
  const int32_t ch = 1 + in.Upto(channels + 1);  // the empty row too
  TreeNode channel = Child_Stim(s, ch);
  const int32_t segments = Count_Stim(channel);
  const int32_t n = 1 + in.Upto(segments + 1);
  const uint8_t op = in.Byte() % 16;
  const bool roomy = segments < kMaxSegments;
  switch (op) {
    case 0: {
      const int32_t choice = in.Upto(12);
      // The class is read before the edit changes the segment, and is 0 when no segment stands at
      // n.
      const uint8_t old = Child_Stim(channel, n) != nullptr ? AsSegment_Stim(Child_Stim(channel, n))->segClass : 0;
      if (channel != nullptr && (roomy || choice > 8)) DoInsertDelete_PgfProcs(scope, s, ch, n, choice, old);
      break;
    }
    case 1:
      if (roomy) InsertMultipleSegsInSequence_PgfProcs(scope, s, ch, n, 1 + in.Upto(4), 1 + in.Upto(4));
      break;
    case 2:
      DeleteSegments_PgfProcs(scope, s, ch, n, 1 + in.Upto(5));
      break;
    case 3:
      SetDac_PgfProcs(scope, view, s, ch, in.Upto(32));
      break;
    case 4: {
      const int32_t entry = in.Upto(70);
      SetAdc_PgfProcs(scope, view, s, ch, entry, StrRef::FromC(AdcText(entry)));
      break;
    }
    case 5:
      if (channel != nullptr) {
        // The two bytes form the flags low byte first. The old flags are saved before the
        // overwrite so the update gets both.
        const uint16_t flags = static_cast<uint16_t>(in.Byte() | (in.Byte() << 8));
        const uint16_t old = AsChannel_Stim(channel)->stimFlags;
        AsChannel_Stim(channel)->stimFlags = flags;
        SetStimID_PgfProcs(s, ch, flags, old);
      }
      break;
    case 6:
      SetCompMode_PgfProcs(s, ch, static_cast<uint16_t>(in.Byte() | (in.Byte() << 8)));
      break;
    case 7: {
      // Zero and a negative interval are included alongside the valid ones.
      static constexpr double kIntervals[] = {5e-6, 1e-5, 5e-5, 1e-4, 2.5e-5, 1e-3, 0.0, -1.0};
      AsStimulation_Stim(s)->sampleInterval = kIntervals[in.Upto(8)];
      AsStimulation_Stim(s)->leakCompMode = 1;
      SetLeakComp_PgfProcs(scope, s);
      break;
    }
    case 8:
      AsStimulation_Stim(s)->useScanRates = (in.Byte() & 1) != 0;
      // Gives a scan rate from -2 to 2.
      if (Child_Stim(channel, n) != nullptr) AsSegment_Stim(Child_Stim(channel, n))->scanRate = in.Upto(5) - 2;
      ToggleScanRate_PgfProcs(s, ch);
      ScanRateToDuration_PgfProcs(s, ch);
      break;
    case 9:
      SetIncMode_PgfProcs(s, ch, n, (in.Byte() & 1) != 0, static_cast<uint8_t>(in.Upto(6)),
                          static_cast<uint16_t>(in.Upto(4)));
      break;
    case 10:
      switch (in.Upto(3)) {
        case 0:
          TryScrollChn_PgfProcs(scope, view, s, static_cast<uint8_t>(in.Upto(4)));
          break;
        case 1:
          DoSetChn_PgfProcs(scope, view, s, in.Upto(40));
          break;
        default:
          // Gives DAC numbers from 221 to 293.
          SetRelevantDac_PgfProcs(scope, view, s, 221 + in.Upto(73));
          break;
      }
      break;
    case 11:
      if (channel != nullptr) {
        AsChannel_Stim(channel)->leakOn = !AsChannel_Stim(channel)->leakOn;
        SetLeakOn_PgfProcs(s, ch);
      }
      {
        // The old count is kept for SetNoLeaks, and the new one ranges from 0 to 2.
        const int32_t old = AsStimulation_Stim(s)->numberLeaks;
        AsStimulation_Stim(s)->numberLeaks = in.Upto(3);
        SetNoLeaks_PgfProcs(s, old);
      }
      break;
    case 12:
      // Sets 1 to 3 sweeps and an interval from 0 to 0.099 s in 1 ms steps.
      AsStimulation_Stim(s)->numberSweeps = 1 + in.Upto(3);
      AsStimulation_Stim(s)->sweepInterval = 0.001 * in.Upto(100);
      CheckSweepInterval_PgfProcs(s, true);
      // Checking is switched on before the time segments are checked.
      scope.checking = true;
      CheckTimeSegments_PgfProcs(scope, s);
      break;
    case 13:
      DeletedChannel_PgfProcs(scope.tree, s, ch);
      CheckActiveChannel_PgfProcs(s, view);
      break;
    case 14: {
      int32_t number = ch;
      bool created = false;
      SetOrCreateChannel_PgfProcs(scope, view, s, number, true, (in.Byte() & 1) != 0, created);
      break;
    }
    default:
      switch (in.Upto(5)) {
        case 0:
          if (Count_Stim(scope.root) < kMaxSequences) DoNewSequence_PgfProcs(scope, view);
          break;
        case 1:
          if (Count_Stim(scope.root) < kMaxSequences) DoCopySequence_PgfProcs(scope, view);
          break;
        case 2:
          // Gives a move amount from -1 to 10.
          MoveSequence_PgfProcs(scope, view, in.Upto(12) - 1);
          break;
        case 3:
          DeleteSequence_PgfProcs(scope, view);
          break;
        default:
          TryScrollSeq_PgfProcs(scope, view, static_cast<uint8_t>(in.Upto(6)));
          break;
      }
      break;
  }
  // A view the window keeps in step with the sequence it shows.
  if (Child_Stim(scope.root, PoolPosition_PgfProcs(view)) != s) view.chnActive = 1, view.chnOffset = 0;
}

}  // namespace

// The pool is made fresh for each run and must always build. Automatic answers are set again after
// the responder reset. The low bit of the first byte chooses the scope's flag, and that byte is
// consumed before the loop, so actions start at the second byte. The pool is checked after every
// action.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Setup();
  Reset_Responder();
  SetAutoAnswer_Responder(AutoAnswer::Always);
  if (!GenDefPool_PgfPool()) std::abort();
  PgfScope scope = PoolScope_PgfProcs((size > 0 && (data[0] & 1) != 0));
  PgfView view;
  Reader in{data, size};
  in.Byte();
  while (in.More()) {
    Act(in, scope, view);
    CheckPool(view);
  }
  Shutdown_PgfPool();
  return 0;
}
