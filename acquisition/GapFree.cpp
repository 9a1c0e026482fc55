/*
 * Runs a gap-free series: every pulse is generated ahead of time into a temporary block file, then
 * streamed to the interface's outputs while the inputs are written back into the same file and
 * read out zuzev by zuzev. BuildStimulus_GapFree provides memory, walks the sequence through Walk
 * to write each zuzev and holding stretch, and then marks the stream running.
 * StartStimulus_GapFree starts the interface with one lead of output, or a clock when no interface
 * is open. Service, called from AvailableSamples_GapFree and PeriodicTask_GapFree, moves input
 * into the file and feeds further output, and ReadSamples_GapFree hands the sweep logic its
 * samples. All of this state lives in one file-local Stream, which EndOfSeries_GapFree,
 * InitModule_GapFree and Shutdown_GapFree reset.
 */
#include "acquisition/GapFree.h"

#include "acquisition/ContAlloc.h"
#include "acquisition/GapFreeDebug.h"
#include "acquisition/GapFreeMemory.h"
#include "acquisition/StimRun.h"
#include "acquisition/TraceBuffer.h"
#include "base/IOBytes.h"
#include "base/RealTime.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "interface/JVT.h"
#include "interface/JVTBase.h"
#include "settings/Setup.h"
#include "stimulus/CheckStim.h"
#include "shell/Alert.h"
#include "stimulus/Stim.h"
#include "stimulus/StimDecode.h"
#include "stimulus/StimGen.h"
#include "tree/Pulsed.h"
#include "tree/RunState.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cctype>
#include <cstdlib>
#include <string>

namespace {

// Stores the text as the message and returns false, so that each refusal takes a single return
// statement.
bool Refuse(StrVar message, const char* text) {
  Assign_Strings(message, StrRef::FromC(text));
  return false;
}

// A VC- or CC-SWITCH instruction in a channel's build instruction.
bool SwitchesMode(TreeNode sequence) {
  // dac and error are filled by ModeSwitch_StimRun but not read; a segment of 0 counts as no
  // switch.
  int32_t dac = 0, segment = 0;
  char error[128] = {};
  // A broken switch instruction is not a switch; the stimulus check reports it.
  return ModeSwitch_StimRun(sequence, dac, segment, StrVar(error)) && segment != 0;
}

// A channel whose text names a partner trace ("SLAVE", any letter case):
// its samples come from another program after each sweep.
bool HasExternalTraces(TreeNode sequence) {
  // Channels are numbered 1 to Count_Stim; the instruction is upper-cased so that "slave" or
  // "Slave" also matches.
  for (int32_t n = 1; n <= Count_Stim(sequence); ++n) {
    std::string text(StrRef(AsChannel_Stim(Child_Stim(sequence, n))->buildInstruction).view());
    for (char& ch : text) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    if (text.find("SLAVE") != std::string::npos) return true;
  }
  return false;
}

}  // namespace

// The gap-free flag alone is not enough: with numberSweeps 1, numberLeaks 0 and averages 1 the
// result is false.
bool IsGapFreeSequence_GapFree(TreeNode sequence, int32_t averages) {
  if (sequence == nullptr) return false;
  const StimulationRecord& s = *AsStimulation_Stim(sequence);
  return s.gapFree && (s.numberSweeps > 1 || s.numberLeaks > 0 || averages > 1);
}

// Uses the pool sequence and the descriptor's averages, not the file sequence that Seq() prefers.
bool IsGapFree_GapFree() {
  const AcquisitionDescriptor& d = AqDescr_StimRun;
  return IsGapFreeSequence_GapFree(d.PoolSequence, d.Averages);
}

// The checks run in order and the first failing one sets the message; a null or non-gap-free
// sequence passes unchecked.
bool CheckStimulus_GapFree(TreeNode sequence, StrVar message) {
  if (sequence == nullptr) return true;
  const StimulationRecord& s = *AsStimulation_Stim(sequence);
  if (!s.gapFree) return true;
  // Continuous segments are allowed only in a single-sweep sequence.
  if (ContinuousSegmentInSequence_CheckStim(sequence) && s.numberSweeps > 1) {
    return Refuse(message, "GapFree: Number of Sweeps must be set to 1 if continuous segments are used.");
  }
  // The program's run kind: 0 patch clamp, 1 analysis only, 2 electrochemistry.
  const uint8_t kind = ProgramKind_StimBase;
  // A nonzero runKindMode is refused under electrochemistry, and under the other kinds only when
  // more than one probe is set up.
  if (s.runKindMode != 0 && kind == 2) return Refuse(message, "No auto-ranging allowed during gap-free acquisition.");
  if (s.runKindMode != 0 && kind <= 1 && Settings_Setup.Probes > 1) {
    return Refuse(message, "No active probe selector allowed during gap-free acquisition.");
  }
  // Only trigger modes 0 and 1 pass.
  if (s.triggerMode > 1) return Refuse(message, "Illegal trigger mode for gap-free acquisition.");
  if (s.leakCompMode == 1) return Refuse(message, "Hardware leak not allowed for gap-free acquisition.");
  if (SwitchesMode(sequence)) return Refuse(message, "Mode switching not allowed for gap-free acquisition.");
  if (HasExternalTraces(sequence)) {
    return Refuse(message, "Loading external traces not allowed for gap-free acquisition.");
  }
  // Leak pulses enter the stream only a leak delay away from the main pulse;
  // closer ones would give every later sweep another zuzev's samples.
  if (s.numberLeaks > 0 && std::fabs(s.leakDelay) < s.sampleInterval) {
    return Refuse(message, "GapFree: Leak Delay must be at least one sample interval.");
  }
  return true;
}

namespace {

// The order of a stream: for every sweep its repetitions, each with its leak
// pulses before or after the main pulse, the holding stretches between them.
// `pulse(sweep, kind, leak, first)` writes one zuzev and gives its samples
// (negative on failure); `hold(n)` writes n holding samples.
template <typename Pulse, typename Hold>
bool Walk(int32_t sweeps, double sampleInterval, double sweepInterval, int32_t leaks, double leakDelay,
          int32_t averages, Pulse pulse, Hold hold, StrVar message) {
  // Leak pulses go before the main pulse only for a negative delay of at least one sample
  // interval, and after it only for a positive one. A delay within one interval of zero puts them
  // in neither place, a case that CheckStimulus_GapFree refuses.
  const bool before = leaks > 0 && leakDelay <= -sampleInterval;
  const bool after = leaks >= 1 && leakDelay >= sampleInterval;
  // Counts only the samples the pulse callback returned since the current sweep began, and fills
  // the sweep interval with holding.
  int64_t previous = 0;
  const auto one = [&](int32_t sweep, int32_t kind, int32_t leak, bool first) {
    const int64_t n = pulse(sweep, kind, leak, first);
    if (n < 0) return false;
    previous += n;
    return true;
  };
  for (int32_t i = 1; i <= sweeps; ++i) {
    // A sweep interval shorter than one sample lets sweeps follow each other with no holding
    // between them.
    if (i > 1 && sweepInterval >= sampleInterval) {
      // In real64 and truncated: 0.15 s at 100 µs is 1499.99... samples.
      const int64_t gap = static_cast<int64_t>(std::trunc(sweepInterval / sampleInterval)) - previous;
      // Example: an interval of 1499 samples after a sweep of 1200 leaves a gap of 299 holding
      // samples; a sweep of 1600 gives -201 and is refused.
      if (gap < 0) return Refuse(message, "GapFree: Sweep Interval must be at least sweep duration (or zero).");
      if (!hold(gap)) return false;
    }
    // Reset after the gap, so that the next sweep's length counts from its own first pulse.
    previous = 0;
    for (int32_t j = 0; j < std::max(1, averages); ++j) {
      // first is true for every pulse of the first repetition of sweep 1 and for none after it;
      // averages below 1 still run one repetition.
      const bool first = i == 1 && j == 0;
      if (before) {
        for (int32_t k = 1; k <= leaks; ++k) {
          // Kind 1 marks a leak pulse before the main pulse, 2 the main pulse and 3 a leak pulse
          // after it, as ZuzevIndex_GapFree reads them.
          if (!one(i, 1, k, first)) return false;
        }
        // The holding between the last leak pulse and the main pulse is |leakDelay| in whole,
        // truncated samples.
        if (!hold(static_cast<int64_t>(std::trunc(std::fabs(leakDelay) / sampleInterval)))) return false;
      }
      if (!one(i, 2, 0, first)) return false;
      if (after) {
        if (!hold(static_cast<int64_t>(std::trunc(leakDelay / sampleInterval)))) return false;
        for (int32_t k = 1; k <= leaks; ++k) {
          if (!one(i, 3, k, first)) return false;
        }
      }
    }
  }
  return true;
}

}  // namespace

// Builds the table the real stream would get from point counts alone, without writing samples:
// each pulse is a block starting at the running sample count, and holding lengthens the last
// block's wait.
bool PlanStream_GapFree(const std::vector<SweepPulses_GapFree>& sweeps, double sampleInterval, double sweepInterval,
                        int32_t leaks, double leakDelay, int32_t averages, int32_t tail, std::vector<AqBlock>& table,
                        int64_t& streamSamples, StrVar message) {
  table.clear();
  streamSamples = 0;
  const auto pulse = [&](int32_t sweep, int32_t kind, int32_t, bool) -> int64_t {
    // sweep is 1-based; leak pulses before and after the main pulse both use leakPoints.
    const int32_t samples = kind == 2 ? sweeps[sweep - 1].mainPoints : sweeps[sweep - 1].leakPoints;
    table.push_back({static_cast<int32_t>(streamSamples), samples, 0});
    streamSamples += samples;
    return samples;
  };
  const auto hold = [&](int64_t samples) {
    // Holding always extends the block before it, so a stream cannot begin with waiting.
    if (table.empty()) return Refuse(message, "GapFree: waiting cannot preceed sweep data.");
    table.back().BlockWait += static_cast<int32_t>(samples);
    streamSamples += samples;
    return true;
  };
  // Example: two sweeps of 100 main points, no leaks, an interval of 150 samples and a tail of 10
  // give {0,100,50} and {150,100,10}, 260 samples in all. An empty sweep list makes no pulse, and
  // the tail's hold then refuses.
  return Walk(static_cast<int32_t>(sweeps.size()), sampleInterval, sweepInterval, leaks, leakDelay, averages, pulse,
              hold, message) &&
         hold(tail);
}

// Each repetition takes leaks + 1 entries, in the order Walk writes them. Example with leaks 2 and
// averages 1: sweep 3 starts at 6. With a negative delay its leaks are 6 and 7 and the main pulse
// is 8; with a positive delay the main pulse is 6 and leak 1 is 7.
int32_t ZuzevIndex_GapFree(int32_t sweep, int32_t repetition, int32_t kind, int32_t leak, int32_t averages,
                           int32_t leaks, double leakDelay) {
  const int32_t pulses = leaks + 1;
  int32_t index = (sweep - 1) * std::max(1, averages) * pulses;
  // repetition counts from 0 and is used only when averaging.
  if (averages > 1) index += repetition * pulses;
  switch (kind) {
    case 3: return index + leak;
    case 2: return index + (leaks >= 1 && leakDelay < 0.0 ? leaks : 0);
    case 1: return index + leak - 1;
    default: return index + leaks;
  }
}

// Each channel's samples lie in blocks of blockSize, the channels' blocks one after another, 2
// bytes a sample. Example: blockSize 1000, 2 channels, sample 2500 of channel 1 gives block 2,
// rest 500, and 2*(1000*(2*2+1)+500) = 11000 bytes.
int64_t StreamOffset_GapFree(int64_t s, int32_t channel, int32_t channels, int32_t blockSize) {
  const int64_t b = s / blockSize, r = s % blockSize;
  return 2 * (int64_t{blockSize} * (b * channels + channel) + r);
}

// ---------------------------------------------------------------------------
// The stream

namespace {

// The state of the one stream; the counters are sample indices into it.
struct Stream {
  bool running = false;
  // Both counts are clamped to 1..ListEntries_StimRun by BuildStimulus_GapFree; channels, the
  // larger one, is the number of areas in each block of the file.
  int32_t dacChannels = 0, adcChannels = 0, channels = 0;
  // False when the sequence has no DA channel: the output is then zeros, and no samples are
  // appended to the interface's FIFO.
  bool dacEnabled = false;
  int32_t blockSize = 0;
  // The buffers of a block's samples per channel and the table of pulses
  // (GapFreeMemory).
  int16_t* transfer[ListEntries_StimRun] = {};
  // pulses entries are used of tableCapacity, one per zuzev written by WritePulse.
  AqBlock* table = nullptr;
  int32_t tableCapacity = 0, pulses = 0;
  // The stream's length in samples, taken from dacWrite once the stream is written.
  int64_t total = 0;
  // dacWrite is the next output sample written into the file, dacRead the next output sample
  // handed to the interface, and adWrite the count of input samples stored.
  int64_t dacWrite = 0, dacRead = 0, adWrite = 0;
  // samplesBefore is where the current zuzev starts in the stream; transferred is how much of its
  // input ReadSamples_GapFree has handed out.
  int64_t samplesBefore = 0, transferred = 0;
  // While set, the start time is taken from the first delivery.
  bool pendingTrigger = false;
  // The debug level is read once a run.
  bool levelRead = false;
  // An interface that stops delivering ends the recording: the stream's
  // clock at its last delivery, and whether it has stopped.
  double lastDelivery = 0.0;
  bool stalled = false;
  // Without an interface the stream runs on the clock and every input
  // records what the output of its list position puts out.
  bool withInterface = true;
  // startTime is the stream's clock at sample 0; interval is the sample interval in seconds.
  double startTime = 0.0, interval = 0.0;
  // AfterStimPoints_StimGen as it was before the build; it is added to the stream's tail and
  // restored at the end of the series or after a failed build.
  int32_t oldAfterStimPoints = 0;
  // The temporary block file; name is its path, which Shutdown_GapFree removes.
  ByteFile file;
  std::string name;
};

Stream stream;

// The level stays read until InitModule_GapFree or Shutdown_GapFree clears levelRead.
void FirstOfRun() {
  if (stream.levelRead) return;
  ReadLevel_GapFreeDebug();
  stream.levelRead = true;
}

// The stream's pieces of memory; FALSE (reported) when they cannot be had.
bool ProvideMemory(int32_t blockSize, int64_t pulses) {
  // The transfer pointers are refreshed before the result is checked.
  const bool transfer = ProvideTransfer_GapFreeMemory(stream.channels, blockSize);
  for (int32_t c = 0; c < ListEntries_StimRun; ++c) stream.transfer[c] = Transfer_GapFreeMemory(c);
  if (!transfer) return false;
  stream.blockSize = blockSize;
  // The pulse count starts again with each provision of memory.
  stream.pulses = 0;
  const bool table = ProvideTable_GapFreeMemory(pulses);
  stream.table = Table_GapFreeMemory();
  stream.tableCapacity = TableCapacity_GapFreeMemory();
  return table;
}

// Releases the memory on shutdown and only forgets it at module start; in both cases the stream is
// left without buffers or table.
void ForgetMemory(bool release) {
  if (release) {
    Release_GapFreeMemory();
  } else {
    Forget_GapFreeMemory();
  }
  for (int16_t*& t : stream.transfer) t = nullptr;
  stream.table = nullptr;
  stream.tableCapacity = stream.pulses = 0;
}

// Seconds of the stream's clock without a sample after which an interface
// that still calls itself running has stopped delivering.
constexpr double kStallSeconds = 5.0;

// Reported once: later calls return at once until BuildStimulus_GapFree clears stalled.
void Stall() {
  if (stream.stalled) return;
  stream.stalled = true;
  WriteAlertLine_TermIO("GapFree - The interface stopped delivering samples: the recording ends with what arrived.");
}

// The file sequence is used whenever one is set, otherwise the pool sequence.
const StimulationRecord& Seq() {
  const AcquisitionDescriptor& d = AqDescr_StimRun;
  return *AsStimulation_Stim(d.FileSequence != nullptr ? d.FileSequence : d.PoolSequence);
}

// How far the output runs ahead of the input: a block, but on a KYV44 no
// more than the ring its driver keeps for a unit, whose FIFO length of
// frames the unit's outputs share, and a sample of an interval beyond the
// unit's longest frame takes several frames; the driver refuses a start or
// an append that does not fit, and the stimulus would be lost.
int64_t Lead() {
  // Without a FIFO length the lead is one whole block.
  if (GetBoardType_JVT() == InterfaceType::Kyv44 && FIFOLength_JVTBase > 0) {
    const AcquisitionDescriptor& d = AqDescr_StimRun;
    double interval = Seq().sampleInterval, sampleTime = 0.0;
    int32_t frames = 1;
    // If the query fails, one frame per sample is assumed.
    if (!GetIntervalAndCompression_JVT(0, Seq().actualDacChannels, stream.adcChannels, d.DacList, d.AdcList, interval,
                                       sampleTime, frames)) {
      frames = 1;
    }
    // Example: a FIFO length of 8192, 2 DA channels and 2 frames per sample give 2048 samples,
    // which are then clamped to 1..blockSize.
    const int64_t samples = FIFOLength_JVTBase / std::max(1, stream.dacChannels) / std::max(1, frames);
    return std::clamp<int64_t>(samples, 1, stream.blockSize);
  }
  return stream.blockSize;
}

// Reports an I/O error and returns false for the caller to return.
bool FileAlert(const char* text) {
  IOError_Alert(StrRef::FromC(text));
  return false;
}

// Each piece of a channel's samples lies inside one block.
template <typename Move>
bool EveryPiece(int64_t from, int64_t count, Move move) {
  // Example: blockSize 1000, from 1800, count 500 gives 200 samples up to 1999, then 300 from
  // 2000; the next block of a channel lies elsewhere in the file.
  for (int64_t done = 0; done < count;) {
    const int64_t s = from + done;
    const int64_t n = std::min<int64_t>(count - done, stream.blockSize - s % stream.blockSize);
    if (!move(s, done, n)) return false;
    done += n;
  }
  return true;
}

bool WriteSamples(int32_t channel, int64_t from, const int16_t* samples, int64_t count, const char* seekError,
                  const char* writeError) {
  return EveryPiece(from, count, [&](int64_t s, int64_t done, int64_t n) {
    const int64_t at = StreamOffset_GapFree(s, channel, stream.channels, stream.blockSize);
    // Offsets must fit the 32-bit positions of the file functions.
    if (at + 2 * n > INT32_MAX) {
      return FileAlert("GapFree - Temporary Stimulus Template file size exceeds 2 GB limit. Either reduce number of "
                       "sweeps of sampling rate.");
    }
    int32_t length = 0;
    if (!GetLength_IOBytes(stream.file, length)) return FileAlert("GapFree - Error getting file length.");
    // A write beyond the end first lengthens the file up to its start.
    if (length < at && !SetLength_IOBytes(stream.file, static_cast<int32_t>(at))) {
      return FileAlert("GapFree - Error setting file length.");
    }
    if (!SetPosition_IOBytes(stream.file, 0, static_cast<int32_t>(at))) return FileAlert(seekError);
    if (!Write_IOBytes(stream.file, static_cast<int32_t>(2 * n), samples + done)) return FileAlert(writeError);
    return true;
  });
}

bool ReadSamples(int32_t channel, int64_t from, int16_t* samples, int64_t count, const char* seekError,
                 const char* readError) {
  return EveryPiece(from, count, [&](int64_t s, int64_t done, int64_t n) {
    const int64_t at = StreamOffset_GapFree(s, channel, stream.channels, stream.blockSize);
    if (!SetPosition_IOBytes(stream.file, 0, static_cast<int32_t>(at))) return FileAlert(seekError);
    int32_t bytes = static_cast<int32_t>(2 * n);
    // A short read counts as a failure.
    if (!Read_IOBytes(stream.file, bytes, samples + done) || bytes != 2 * n) return FileAlert(readError);
    return true;
  });
}

// n samples of one value on a DA channel, written from its transfer buffer.
bool WriteConstant(int32_t c, int64_t from, int16_t value, int64_t n) {
  // The buffer is filled once with the value and written block by block, since n may be far more
  // than a block.
  int16_t* b = stream.transfer[c];
  std::fill_n(b, stream.blockSize, value);
  for (int64_t done = 0; done < n; done += stream.blockSize) {
    if (!WriteSamples(c, from + done, b, std::min<int64_t>(stream.blockSize, n - done),
                      "GapFree - Error seeking write Dac data", "GapFree - Error writing Dac data")) {
      return false;
    }
  }
  return true;
}

// Without DA channels every output is 0.
int16_t HoldingOf(int32_t c) {
  const AcquisitionDescriptor& d = AqDescr_StimRun;
  return stream.dacEnabled ? d.DacHolding[c] : int16_t{0};
}

void ShowWrite(const char* what, int32_t c, int64_t from, const int16_t* samples, int64_t n) {
  Write_GapFreeDebug(what, c, StreamOffset_GapFree(from, c, stream.channels, stream.blockSize), samples, n);
}

// The zuzev just prepared (PrepareStimulus_StimRun), on every DA channel.
int64_t WritePulse() {
  const AcquisitionDescriptor& d = AqDescr_StimRun;
  const int64_t n = d.ZuzevPoints;
  // A full table ends the walk with -1, as a failed write does.
  if (stream.pulses >= stream.tableCapacity) return -1;
  for (int32_t c = 0; c < stream.dacChannels; ++c) {
    // A DA channel without a buffer from the prepared stimulus carries its holding value for the
    // zuzev's length.
    const int16_t* from = stream.dacEnabled ? d.DacBufferList[c] : nullptr;
    if (from != nullptr) {
      if (!WriteSamples(c, stream.dacWrite, from, n, "GapFree - Error seeking write Dac data",
                        "GapFree - Error writing Dac data")) {
        return -1;
      }
      ShowWrite("WriteDacBlock", c, stream.dacWrite, from, n);
      continue;
    }
    if (!WriteConstant(c, stream.dacWrite, HoldingOf(c), n)) return -1;
    // The debug shows at most one block of the constant, the size of the transfer buffer.
    ShowWrite("WriteDacBlock", c, stream.dacWrite, stream.transfer[c], std::min<int64_t>(n, stream.blockSize));
  }
  // The entry holds the zuzev's start and length in samples; WriteHolding adds its wait.
  stream.table[stream.pulses++] = {static_cast<int32_t>(stream.dacWrite), static_cast<int32_t>(n), 0};
  stream.dacWrite += n;
  return n;
}

bool WriteHolding(int64_t n) {
  // Holding belongs to the pulse before it, so it may not come first.
  if (stream.pulses == 0) {
    WriteAlertLine_TermIO("GapFree: waiting cannot preceed sweep data.");
    return false;
  }
  for (int32_t c = 0; c < stream.dacChannels; ++c) {
    if (!WriteConstant(c, stream.dacWrite, HoldingOf(c), n)) return false;
    ShowWrite("WriteHoldingToFile", c, stream.dacWrite, stream.transfer[c], std::min<int64_t>(n, stream.blockSize));
  }
  // The wait counts the holding samples behind the last pulse, as in PlanStream_GapFree's table.
  stream.table[stream.pulses - 1].BlockWait += static_cast<int32_t>(n);
  stream.dacWrite += n;
  return true;
}

// An open file is reused across series.
bool OpenFile() {
  if (stream.file.open) return true;
  const SettingsRecord& setup = Settings_Setup;
  // TempPath if it is set, otherwise CommonPath; a trailing slash is added where missing.
  std::string folder(StrRef(setup.TempPath[0] != '\0' ? setup.TempPath : setup.CommonPath).view());
  if (!folder.empty() && folder.back() != '/') folder += '/';
  stream.name = folder + "TempTemplate.tmp";
  // Opened for reading and writing, and created if absent.
  if (!Open_IOBytes(StrRef::FromC(stream.name.c_str()), nullptr,
                    kRead_FileOpenMode | kWrite_FileOpenMode | kCreate_FileOpenMode, stream.file)) {
    Beep_Alert();
    IOError_Alert("Error creating temporary template file");
    stream.name.clear();
    return false;
  }
  return true;
}

// Takes what the interface acquired and gives it the DA samples that follow.
bool Service() {
  // Fails only when the stream is not running or an interface or file call fails; once every input
  // sample is in, it does nothing more.
  if (!stream.running) return false;
  if (stream.adWrite >= stream.total) {
    Note_GapFreeDebug("   All samples acquired");
    return true;
  }
  int32_t available = 0;
  bool running = true, timeout = false;
  // Without an interface, whole intervals since the start stand in for deliveries. Example: start
  // 10 s, interval 0.5 s and now 12 s give 4, less adWrite; a start time not above one interval
  // counts as not started.
  if (!stream.withInterface) {
    // Whole sample intervals since the stream's start, less those taken.
    const double elapsed = stream.startTime > stream.interval && stream.interval > 0.0
                               ? std::floor((Now_StimRun() - stream.startTime) / stream.interval)
                               : 0.0;
    available = static_cast<int32_t>(std::clamp<double>(elapsed - static_cast<double>(stream.adWrite), 0.0, INT32_MAX));
  } else if (!AvailableStimAndSample_JVT(available, running, timeout)) {
    WriteAlertLine_TermIO("GapFree - Error in JVT.Available");
    return false;
  } else if (available > 0 || stream.pendingTrigger) {
    stream.lastDelivery = Now_StimRun();
  } else if (!running || timeout || Now_StimRun() - stream.lastDelivery > kStallSeconds) {
    Stall();
  }
  Value_GapFreeDebug("   Available =", available);
  // At the first delivery after a trigger, the start time is set back by the samples already
  // there.
  if (stream.pendingTrigger && available > 0) {
    stream.pendingTrigger = false;
    stream.startTime = Now_StimRun() - available * stream.interval;
  }
  // At most one block per call, and never beyond total.
  const int64_t n = std::min<int64_t>({available, stream.total - stream.adWrite, stream.blockSize});
  if (n <= 0) return true;
  // Output is fed in the amount of input taken, so the lead set at the start stays until the
  // output ends.
  const int64_t out = std::min<int64_t>(n, stream.total - stream.dacRead);
  if (!stream.withInterface) {
    // The outputs' samples at the same stream indices are the inputs'.
    const AcquisitionDescriptor& d = AqDescr_StimRun;
    for (int32_t c = 0; c < stream.adcChannels; ++c) {
      int16_t* b = stream.transfer[c];
      if (c < stream.dacChannels && stream.dacEnabled) {
        if (!ReadSamples(c, stream.adWrite, b, n, "GapFree - Error seeking read Dac data",
                         "GapFree - Error reading Dac data")) {
          return false;
        }
      } else {
        std::fill_n(b, n, stream.dacEnabled ? d.DacHolding[c] : int16_t{0});
      }
    }
    // Without an interface, the output read position just follows the input.
    stream.dacRead = std::max(stream.dacRead, stream.adWrite + out);
  } else if (stream.dacEnabled && out > 0) {
    const int16_t* data[ListEntries_StimRun] = {};
    for (int32_t c = 0; c < stream.dacChannels; ++c) {
      if (!ReadSamples(c, stream.dacRead, stream.transfer[c], out, "GapFree - Error seeking read Dac data",
                       "GapFree - Error reading Dac data")) {
        return false;
      }
      data[c] = stream.transfer[c];
    }
    // The last append is flagged as completing the stimulus.
    if (!AppendToFIFO_JVT(stream.dacChannels, static_cast<int32_t>(out), stream.dacRead + out >= stream.total, data)) {
      WriteAlertLine_TermIO("GapFree - Error in JVT.AppendToFIFO");
      return false;
    }
    stream.dacRead += out;
  }
  int16_t* into[ListEntries_StimRun] = {};
  for (int32_t c = 0; c < stream.adcChannels; ++c) into[c] = stream.transfer[c];
  // Without an interface, the transfer buffers already hold the simulated input.
  if (stream.withInterface && !ReadStimAndSample_JVT(stream.adcChannels, static_cast<int32_t>(n), false, into)) {
    return false;
  }
  InputRead_GapFreeDebug(stream.adWrite, n);
  // Input goes into the channels' areas at the same stream indices, so ReadSamples_GapFree can
  // read any zuzev back.
  for (int32_t c = 0; c < stream.adcChannels; ++c) {
    if (!WriteSamples(c, stream.adWrite, into[c], n, "GapFree - Error seeking write Adc data",
                      "GapFree - Error writing Adc data")) {
      return false;
    }
  }
  stream.adWrite += n;
  return true;
}

}  // namespace

// Checks only the pool sequence; BuildStimulus_GapFree builds the stream later.
bool SetupSeries_GapFree(StrVar message) {
  if (!IsGapFree_GapFree()) return true;
  FirstOfRun();
  Call_GapFreeDebug("SetupSeries", stream.running);
  return CheckStimulus_GapFree(AqDescr_StimRun.PoolSequence, message);
}

namespace {

// The block file holds whole blocks of every channel: the inputs' samples
// are written back into the areas of channels that have no output too.
bool ExtendFile() {
  // Example: total 2500, blockSize 1000 and 3 channels give 3 blocks, 3*1000*3*2 = 18000 bytes.
  const int64_t blocks = (stream.total + stream.blockSize - 1) / stream.blockSize;
  const int64_t wanted = blocks * stream.blockSize * stream.channels * 2;
  int32_t length = 0;
  if (wanted > INT32_MAX || !GetLength_IOBytes(stream.file, length) ||
      (length < wanted && !SetLength_IOBytes(stream.file, static_cast<int32_t>(wanted)))) {
    IOError_Alert("Error extending temporary Adc-Data file");
    return false;
  }
  return true;
}

// Generates every pulse of the series into the block file; FALSE with the
// reason reported.
bool WriteStream(AcquisitionDescriptor& d, const StimulationRecord& s) {
  // The stream ends with the longest continuous last segment of a channel
  // (at least one sample), then what pulses carried after their templates
  // and a few spare samples.
  int64_t tail = 1;
  // Only a channel whose last segment is continuous lengthens the tail.
  for (int32_t n = 1; n <= Count_Stim(d.PoolSequence); ++n) {
    TreeNode channel = Child_Stim(d.PoolSequence, n);
    const int32_t segments = Count_Stim(channel);
    TreeNode last = segments > 0 ? Child_Stim(channel, segments) : nullptr;
    if (last == nullptr || AsSegment_Stim(last)->segClass != static_cast<uint8_t>(SegmentClass::Continuous)) continue;
    const double seconds = SegmentDuration_StimDecode(s.numberSweeps, d.PoolSequence, channel, last);
    tail = std::max<int64_t>(tail, static_cast<int64_t>(std::trunc(seconds / s.sampleInterval)));
  }
  char message[128] = {};
  int32_t generated = 0;
  const auto pulse = [&](int32_t sweep, int32_t kind, int32_t leak, bool first) -> int64_t {
    // Templates are generated once per sweep, when the walk reaches it; that sweep's repetitions
    // and leak pulses reuse them.
    if (generated != sweep) {
      if (!Stimulus_StimGen(d.PoolSequence, sweep, d.MainPoints, d.LeakPoints, d.ModeSwitchSegment,
                            d.ModeSwitchChannel, true)) {
        return -1;
      }
      generated = sweep;
    }
    // 0 for the main pulse, 1..leaks for leak pulses.
    d.LeakIndex = leak;
    if (!PrepareStimulus_StimRun(first, static_cast<ZuzevKind>(kind), true)) return -1;
    return WritePulse();
  };
  // The final holding covers the tail, the saved AfterStimPoints and DacExcessSamples_GapFree; a
  // refusal's text is reported after the walk.
  const bool built = Walk(s.numberSweeps, s.sampleInterval, s.sweepInterval, s.numberLeaks, s.leakDelay,
                          std::max(1, d.Averages), pulse, WriteHolding, StrVar(message)) &&
                     WriteHolding(tail + stream.oldAfterStimPoints + DacExcessSamples_GapFree);
  if (message[0] != '\0') WriteAlertLine_TermIO(StrRef::FromC(message));
  return built;
}

}  // namespace

bool BuildStimulus_GapFree() {
  if (!IsGapFree_GapFree()) return true;
  FirstOfRun();
  Call_GapFreeDebug("BuildStimulus", stream.running);
  AcquisitionDescriptor& d = AqDescr_StimRun;
  // The channel lists tell the counts of the sequence as it runs.
  d.LeakIndex = 0;
  if (!PrepareStimulus_StimRun(true, ZuzevKind::Main, true)) return false;
  const StimulationRecord& s = Seq();
  // running stays false until the whole stream is written and the file extended, so
  // StartStimulus_GapFree refuses after a failed build.
  stream.running = false;
  stream.dacEnabled = s.actualDacChannels > 0;
  stream.dacChannels = std::clamp(s.actualDacChannels, 1, ListEntries_StimRun);
  stream.adcChannels = std::clamp(s.actualAdcChannels, 1, ListEntries_StimRun);
  stream.channels = std::max(stream.dacChannels, stream.adcChannels);
  if (!OpenFile()) return false;
  // The block size is fixed by the first build of a run that has its buffers.
  const int32_t blockSize = stream.blockSize > 0 ? stream.blockSize : std::max(1, State_StimBase.maxStimPoints);
  // Table entries needed are sweeps × averages × (leaks + 1); for example, 10 sweeps, 1 average
  // and 2 leaks give 30.
  const int64_t pulses = int64_t{std::max(1, s.numberSweeps)} * std::max(1, d.Averages) * (s.numberLeaks + 1);
  if (!ProvideMemory(blockSize, pulses)) return false;
  stream.oldAfterStimPoints = AfterStimPoints_StimGen;
  // Zeroed while the stream is built; the old value goes into the tail instead.
  AfterStimPoints_StimGen = 0;
  stream.dacWrite = stream.dacRead = stream.adWrite = 0;
  stream.samplesBefore = stream.transferred = 0;
  stream.pendingTrigger = false;
  stream.stalled = false;
  stream.startTime = 0.0;
  stream.interval = s.sampleInterval;
  const bool built = WriteStream(d, s);
  // The stream's length is what was written, even after a failure partway.
  stream.total = stream.dacWrite;
  d.LeakIndex = 0;
  // The sweep logic starts with the first sweep's templates.
  const bool first = built && Stimulus_StimGen(d.PoolSequence, 1, d.MainPoints, d.LeakPoints, d.ModeSwitchSegment,
                                                d.ModeSwitchChannel, true);
  if (!first || !ExtendFile()) {
    AfterStimPoints_StimGen = stream.oldAfterStimPoints;
    return false;
  }
  int32_t length = 0;
  GetLength_IOBytes(stream.file, length);
  Summary_GapFreeDebug(stream.total, length, stream.blockSize, stream.table, stream.pulses);
  stream.running = true;
  return true;
}

// Called for each zuzev; it locates that zuzev's input in the stream, and for the first one it
// also starts the interface.
bool StartStimulus_GapFree(double& startTime) {
  Call_GapFreeDebug("StartStimulus", stream.running);
  if (!stream.running || stream.stalled) return false;
  AcquisitionDescriptor& d = AqDescr_StimRun;
  const StimulationRecord& s = Seq();
  const int32_t sweep = d.CurrentSweep != nullptr ? static_cast<const PulsedSweep*>(d.CurrentSweep)->sweepCount : 1;
  // The zuzev's table index from the current sweep, repetition, kind and leak.
  const int32_t index = ZuzevIndex_GapFree(std::max(1, sweep), AverageCount_TraceBuffer(), static_cast<int32_t>(d.Kind),
                                           d.LeakIndex, std::max(1, d.Averages), s.numberLeaks, s.leakDelay);
  if (index < 0 || index >= stream.pulses) return false;
  Value_GapFreeDebug("   Next_Stimulus: prev. aqblock =", index - 1);
  stream.transferred = 0;
  stream.samplesBefore = stream.table[index].BlockStart;
  // Only index 0 starts anything; later zuzevs already run within the stream.
  if (index > 0) return true;
  stream.pendingTrigger = d.TriggerPending;
  stream.withInterface = !d.SimulatedAq && Status_JVT() > InterfaceState::Closed;
  stream.interval = s.sampleInterval;
  if (!stream.withInterface) {
    // Nothing to start: the stream's clock begins now.
    stream.dacRead = 0;
    stream.pendingTrigger = false;
    stream.startTime = Now_StimRun();
    startTime = stream.startTime;
    return true;
  }
  // The first output is one lead, or the whole stream if that is shorter.
  const int64_t first = std::min<int64_t>(stream.total, Lead());
  const int16_t* data[ListEntries_StimRun] = {};
  for (int32_t c = 0; c < stream.dacChannels; ++c) {
    if (!ReadSamples(c, 0, stream.transfer[c], first, "GapFree - Error seeking read Dac data",
                     "GapFree - Error reading Dac data")) {
      return false;
    }
    data[c] = stream.transfer[c];
  }
  stream.dacRead = first;
  StimAndSampleRequest r;
  r.dacCount = s.actualDacChannels;
  r.adcCount = stream.adcChannels;
  // Without DA channels no output samples are sent, though the input count stays one lead.
  r.dacSamples = stream.dacEnabled ? static_cast<int32_t>(first) : 0;
  r.adcSamples = static_cast<int32_t>(first);
  r.flags = d.StartFlags;
  r.dacList = d.DacList;
  r.adcList = d.AdcList;
  r.dacData = data;
  r.adcData = AdcBufArray_ContAlloc();
  // A stream no longer than the lead is complete with the start.
  r.stimulusComplete = first >= stream.total;
  r.continuous = true;
  double interval = s.sampleInterval;
  bool immediate = false;
  const bool started = StartStimAndSample_JVT(r, interval, immediate);
  Value_GapFreeDebug("   StartStimulus =", started ? 1 : 0);
  if (!started) return false;
  int32_t available = 0;
  bool running = true, timeout = false;
  if (!AvailableStimAndSample_JVT(available, running, timeout)) {
    WriteAlertLine_TermIO("GapFree - Error in JVT.Available");
    return false;
  }
  // A trigger stays pending only if nothing has arrived yet; otherwise the clock is set back by
  // the samples already there.
  stream.pendingTrigger = stream.pendingTrigger && available == 0;
  stream.lastDelivery = Now_StimRun();
  // startTime stays 0 while a trigger is pending, until Service sets it at the first delivery.
  stream.startTime = stream.pendingTrigger ? 0.0 : Now_StimRun() - available * s.sampleInterval;
  stream.interval = s.sampleInterval;
  startTime = stream.startTime;
  return true;
}

// Runs Service, then reports the current zuzev's input that has arrived but not been read.
// Example: adWrite 5000, samplesBefore 3000 and transferred 1200 give 800; running is never
// changed from true.
bool AvailableSamples_GapFree(int32_t& available, bool& running, bool& stalled) {
  Call_GapFreeDebug("AvailableSamples", stream.running);
  running = true;
  stalled = false;
  available = 0;
  if (!stream.running || !Service()) return false;
  stalled = stream.stalled;
  const int64_t ready = stream.adWrite - stream.samplesBefore - stream.transferred;
  available = static_cast<int32_t>(std::clamp<int64_t>(ready, 0, INT32_MAX));
  Value_GapFreeDebug("   available: now=", Now_StimRun());
  return true;
}

// Reads from where the last read ended; a null buffer is skipped, but the position still advances
// by count.
bool ReadSamples_GapFree(int32_t count, int16_t* const* buffers) {
  Call_GapFreeDebug("ReadSamples", stream.running);
  if (!stream.running) return false;
  for (int32_t c = 0; c < stream.adcChannels; ++c) {
    if (buffers[c] == nullptr) continue;
    if (!ReadSamples(c, stream.samplesBefore + stream.transferred, buffers[c], count,
                     "GapFree - Error seeking read Adc data", "GapFree - Error reading Adc data")) {
      return false;
    }
  }
  stream.transferred += count;
  return true;
}

bool IsAcquiring_GapFree() { return stream.running; }

// Only from the second sweep on: waits until startTime + (N-1) sweep intervals and moves now
// there. Example: start 100 s, interval 2 s, sweep 3 waits until 104 s.
bool WaitBeforeSweep_GapFree(double& now) {
  Call_GapFreeDebug("WaitBeforeSweep", stream.running);
  const AcquisitionDescriptor& d = AqDescr_StimRun;
  if (!stream.running || d.SweepNumber <= 1) return false;
  const double target = stream.startTime + (d.SweepNumber - 1) * Seq().sweepInterval;
  Value_GapFreeDebug("   wait_until =", target);
  if (target > now) {
    Wait_RealTime(target - now);
    now = target;
  }
  return true;
}

bool SweepStartTime_GapFree(double& time) {
  Call_GapFreeDebug("SweepStartTime", stream.running);
  if (!stream.running) return false;
  // The current zuzev's start on the stream's clock; while a trigger is pending, startTime is
  // still 0.
  time = stream.startTime + static_cast<double>(stream.samplesBefore) * stream.interval;
  Value_GapFreeDebug("   Sweep: StartTime =", time);
  return true;
}

// Keeps input and output moving between the sweep logic's calls.
void PeriodicTask_GapFree() {
  if (!stream.running) return;
  Call_GapFreeDebug("PeriodicTask", stream.running);
  Service();
}

void EndOfSeries_GapFree() {
  Call_GapFreeDebug("EndOfSeries", stream.running);
  // The saved AfterStimPoints comes back only if a built stream was running.
  if (stream.running) AfterStimPoints_StimGen = stream.oldAfterStimPoints;
  stream.running = false;
  stream.startTime = 0.0;
}

// Resets the stream without freeing its memory; the file and its name are left as they are.
void InitModule_GapFree() {
  stream.running = false;
  stream.startTime = 0.0;
  stream.blockSize = 0;
  stream.levelRead = false;
  ForgetMemory(false);
  Reset_GapFreeDebug();
}

// Ends the series, closes and deletes the temporary file and frees the memory; the next build then
// sets a new block size.
void Shutdown_GapFree() {
  EndOfSeries_GapFree();
  if (stream.file.open) Close_IOBytes(stream.file);
  if (!stream.name.empty()) std::remove(stream.name.c_str());
  stream.name.clear();
  stream.blockSize = 0;
  stream.levelRead = false;
  ForgetMemory(true);
  Reset_GapFreeDebug();
}

// A copy of the table entries written so far.
std::vector<AqBlock> Table_GapFree() { return {stream.table, stream.table + stream.pulses}; }

// The count of input samples stored in the file.
int64_t AcquiredSamples_GapFree() { return stream.adWrite; }
