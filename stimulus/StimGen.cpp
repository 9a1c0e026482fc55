/*
 * Builds the output templates of one sweep of a stimulation. Stimulus_StimGen checks the sweep's
 * length, allocates reusable buffer sets and freezes the parameters at their sweep-1 values. It
 * then has GenerateChannel turn each channel's segments into real32 values, or into 16-bit words
 * for the shared digital slot, and convert them into DAC units in the slot table, together with
 * leak and alternate-leak copies. ValidSeq_StimGen decides whether those templates can be reused
 * for another sweep by checking each channel's recorded sweep, scaling, holding and parameters.
 * Replaceable hooks supply amplifier scaling, lookup tables, mode switching, chirps and
 * light-source conversion. Buffers, the template-file naming form and the sweep-1 parameters
 * persist between calls until Reset_StimGen, InitModule_StimGen or Shutdown_StimGen clear them.
 */
#include "stimulus/StimGen.h"

#include "base/Decode.h"
#include "base/IOBase.h"
#include "base/IOFiles.h"
#include "base/Strings.h"
#include "dialog/ModDialog.h"
#include "interface/Digitizer.h"
#include "interface/JVT.h"
#include "interface/JVTBase.h"
#include "numerics/Parser.h"
#include "platform/FileSys.h"
#include "settings/Setup.h"
#include "settings/TellTaleFile.h"
#include "shell/Alert.h"
#include "stimulus/CheckStim.h"
#include "stimulus/StimDecode.h"
#include "tree/RunState.h"
#include "tree/TreeHooks.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <numbers>
#include <string>
#include <vector>

// One entry per output slot, indexed by the DAC channel for analogue outputs and by
// DigitalSlot_StimGen for digital ones. Each entry holds pointers into the buffer sets plus the
// holding and the last amplitude; GenerateChannel fills it and Reset_StimGen clears it.
Slot_StimGen SlotTable_StimGen[Slots_StimGen];
// The DAC units each slot holds once its template has ended, converted from the last amplitude or
// the holding.
int16_t HoldDacUnits_StimGen[Slots_StimGen] = {};
// Equal to HoldDacUnits_StimGen unless an analogue channel has leaks on; then it is the leak
// holding level in DAC units.
int16_t LeakHoldDacUnits_StimGen[Slots_StimGen] = {};
// Extra samples appended to every template after the stimulus. A template file is read only up to
// the point where these samples begin; when set from a tell-tale file the count is kept in 0..16.
int32_t AfterStimPoints_StimGen = 8;
// A template length at or below this qualifies for immediate mode; it stays 0 unless a tell-tale
// file sets it.
double ImmediateLimit_StimGen = 0.0;
// The stimulation whose templates the slot table now holds; every reset sets it to nullptr, so
// ValidSeq_StimGen then fails.
TreeNode LastGeneratedSeq_StimGen = nullptr;
// The pool's parameters as they were at sweep 1, copied back into the pool on every later sweep.
double ActualParams_StimGen[ParamsPerBank_Stim] = {};
// Lookup tables for the Table scaling mode, read by OwnDacTable; only entries 0..7 are reached,
// because ScaledDacValue_StimGen rejects other DACs.
DacLookup_StimGen DacTables_StimGen[8];

namespace {

// One set of template buffers: maxStimTraces buffers of maxStimPoints + 16 samples.
struct BufferSet {
  // The slot table keeps raw pointers into these buffers, so reallocating them invalidates those
  // pointers.
  std::vector<std::unique_ptr<int16_t[]>> buffers;
  // Samples per buffer; 0 until the set is first allocated.
  int64_t size = 0;
};

// Buffer b of each set belongs to the same channel: the main template, its leak template and its
// alternate-leak template.
BufferSet mainSet, leakSet, altSet;
// Real32 scratch space reused by every analogue channel in turn; it holds the values before they
// are converted into the main buffer.
std::unique_ptr<float[]> work;
int64_t workSize = 0;
// A separate buffer handed out by GetHardLeakBuffer_StimGen; Release leaves it alone, and only
// Shutdown_StimGen frees it.
std::unique_ptr<float[]> hardLeak;
int64_t hardLeakSize = 0;

// Template files: the naming form found for this series and whether the next
// error gets an alert.
enum class FileForm { Undecided, PerChannel, PerChannelInFolder, PerSweep };
// Set back to Undecided at sweep 1. Once a form has opened a file, later reads in the series try
// only that form.
FileForm fileForm = FileForm::Undecided;
// Set to true at sweep 1, so only the first file error of a series raises an alert; later errors
// become alert lines.
bool fileAlert = true;

// Default: no amplifier scaling, so callers fall back to the interface's units per volt.
bool NoStimFactor(int32_t, double&, double&) { return false; }

// The first pair whose threshold is below x gives the value. For example, with thresholds {5, 2,
// 0}, an x of 3 takes the second value and an x of -1 takes the last. The count is clamped to
// 0..MaxLookup_StimGen, and an empty table returns false.
bool OwnDacTable(int32_t dac, double x, double& value) {
  const DacLookup_StimGen& t = DacTables_StimGen[dac];
  const int32_t count = std::clamp(t.count, 0, MaxLookup_StimGen);
  if (count == 0) return false;
  for (int32_t i = 0; i < count; ++i) {
    if (t.threshold[i] < x) {
      value = t.value[i];
      return true;
    }
  }
  // Below every threshold: the last pair's value (there is none after it).
  value = t.value[count - 1];
  return true;
}

// Default: every mode switch is refused with a message, and GenerateChannel then shows the message
// and fails the sweep.
bool NoModeSwitch(bool, int16_t*, int32_t, int32_t, StrVar error) {
  Assign_Strings(error, "Mode switch error: the amplifier cannot switch its mode within a sweep.");
  return false;
}
// Default multiplier of 1, so values after a switch stay unchanged.
double NoMultiplier(int32_t) { return 1.0; }
// Default: a zero unit chirp with no pre-chirp, so a chirp segment outputs its level a alone.
int64_t NoChirp(TreeNode, TreeNode, TreeNode, int32_t, double, float* values, int64_t points, int64_t) {
  std::fill(values, values + points, 0.0F);
  return 0;
}

// The digitizer's holding for DA 0..7; any other channel number gives 0.
double DaHolding(int32_t dac) { return dac >= 0 && dac <= 7 ? IO_Digitizer.da[dac].holding : 0.0; }
// Default: the wavelength is passed through unchanged as the output value.
double Unconverted(double wavelength) { return wavelength; }

// The active hooks, defaults until InstallHooks_StimGen replaces them; the initialiser order must
// follow the fields of Hooks_StimGen.
Hooks_StimGen hooks = {NoStimFactor, OwnDacTable, NoModeSwitch, NoMultiplier, SegmentTemplateVoltage_StimDecode,
                       NoChirp,      Unconverted, DaHolding};

// A channel drives a light source exactly when its wavelength flag is set.
bool DrivesLight(const StimChannelRecord& c) { return (c.stimFlags & Wavelength_StimFlags) != 0; }
// Default probe: the digitizer holding of the channel's DAC.
double OwnDaHolding(TreeNode, TreeNode channel) { return DaHolding(AsChannel_Stim(channel)->dacChannel); }
// Defaults: no source supplies a holding and gap-free acquisition is never running, so
// PresentHolding_StimGen skips both checks.
bool NoSourceHolding(TreeNode, TreeNode, double&) { return false; }
bool NoGapFree() { return false; }

HoldingHooks_StimGen holdingHooks = {OwnDaHolding, NoSourceHolding, NoGapFree};

// The switch words are written into at most this many samples.
constexpr int64_t kModeSwitchLimit = 8000;

// 16 spare samples beyond maxStimPoints. Stimulus_StimGen refuses templates longer than
// maxStimPoints and adds at most 16 after-points, so a full template always fits.
int64_t BufferSamples() { return static_cast<int64_t>(State_StimBase.maxStimPoints) + 16; }

// Frees the three sets and the work buffer. Stimulus_StimGen resets the slot table before it
// allocates again, so no stale slot pointer is used.
void Release() {
  mainSet = {};
  leakSet = {};
  altSet = {};
  work.reset();
  workSize = 0;
}

// Keeps the current buffers when they are both large enough and numerous enough; otherwise it
// drops them all and allocates count new ones. On failure the caller releases everything.
bool AllocateSet(BufferSet& set, int32_t count, int64_t size) {
  if (set.size >= size && static_cast<int32_t>(set.buffers.size()) >= count) return true;
  set.buffers.clear();
  for (int32_t i = 0; i < count; ++i) {
    // A nothrow new yields null instead of throwing, which the next line checks.
    set.buffers.emplace_back(new (std::nothrow) int16_t[static_cast<std::size_t>(size)]);
    if (!set.buffers.back()) return false;
  }
  set.size = size;
  return true;
}

bool AllocateBuffers() {
  const int64_t size = BufferSamples();
  // Between 2 and 9 buffers. Each analogue channel takes one buffer, and all digital channels
  // together take one more.
  const int32_t count = std::clamp(State_StimBase.maxStimTraces, 2, 9);
  bool ok = AllocateSet(mainSet, count, size) && AllocateSet(leakSet, count, size) && AllocateSet(altSet, count, size);
  // The work buffer only ever grows.
  if (ok && workSize < size) {
    work.reset(new (std::nothrow) float[static_cast<std::size_t>(size)]);
    workSize = work ? size : 0;
    ok = work != nullptr;
  }
  // Any failure frees all sets, so the next call starts from nothing.
  if (!ok) Release();
  return ok;
}

// Rounds to DAC units and clamps to ±32767. For example, 0.5 at 3200 units per volt gives 1600. A
// NaN fails the first test and gives -32767.
int16_t ToDac(double value, double factor, double offset) {
  const double d = std::round(value * factor + offset);
  if (!(d > -32767.0)) return -32767;
  if (d > 32767.0) return 32767;
  return static_cast<int16_t>(d);
}

// The stimulation's sample interval in seconds.
double Interval(TreeNode stim) { return AsStimulation_Stim(stim)->sampleInterval; }

// A segment's duration in sweep n, taken from the channel that sets the timing.
double SegmentSeconds(int32_t n, TreeNode stim, TreeNode channel, int32_t i) {
  // Segment i of the timing channel sets the duration; the channel's own segment i is used only
  // when the timing channel has no segment i.
  TreeNode timing = GetChannelTimeSource_StimDecode(channel);
  TreeNode t = Child_Stim(timing, i);
  TreeNode own = Child_Stim(channel, i);
  return SegmentDuration_StimDecode(n, stim, t != nullptr ? timing : channel, t != nullptr ? t : own);
}

// For example, 0.01 s at a 0.0001 s interval gives 100 samples; an interval that is not positive
// gives 0.
int64_t SegmentSamples(int32_t n, TreeNode stim, TreeNode channel, int32_t i) {
  const double interval = Interval(stim);
  return interval > 0.0 ? Round_StimDecode(SegmentSeconds(n, stim, channel, i) / interval) : 0;
}

// --- values of one segment --------------------------------------------------

struct Generation {
  // Per-channel state of one generation pass. values is used for analogue channels and words for
  // digital ones, and only one of the two is set.
  TreeNode stim = nullptr;
  TreeNode channel = nullptr;
  int32_t n = 1;
  int32_t dac = 0;
  bool digital = false;
  bool bitOutput = false;
  // The channel's present holding, which is also the default level before and after the segments.
  double h = 0.0;
  // Samples in the whole template, after-points included.
  int64_t total = 0;
  float* values = nullptr;     // analogue: real32 values in the channel's unit
  int16_t* words = nullptr;    // digital: the words of slot 8
  // The digital bits this interface drives: bits 0..maxDigOutBit.
  uint16_t mask = 0xFFFF;
};

// Light channels convert through wavelengthToOutput. Other channels go through DAC scaling when
// that flag is set, and otherwise stay unchanged.
double OutputValue(const Generation& g, double x) {
  const StimChannelRecord& c = *AsChannel_Stim(g.channel);
  if (DrivesLight(c)) return hooks.wavelengthToOutput(x);
  if ((c.stimFlags & DacScaling_StimFlags) != 0) return ScaledDacValue_StimGen(x, g.dac, true);
  return x;
}

// A segment's level as a digital output takes it: a filter changer's word
// for a light source's position.
double DigitalLevel(const Generation& g, double y) {
  // Only light channels convert; any other digital level is used as it is.
  return DrivesLight(*AsChannel_Stim(g.channel)) ? hooks.wavelengthToOutput(y) : y;
}

// Writes the level y into count words starting at from. A bit output sets its bit for a positive
// y, clears it for a negative y, and leaves it alone at 0. A word output replaces only the masked
// bits, keeping the bits other channels have written into the shared words.
void DigitalZuzev(Generation& g, int64_t from, int64_t count, double y) {
  const StimChannelRecord& c = *AsChannel_Stim(g.channel);
  int16_t* w = g.words + from;
  if (g.bitOutput) {
    // A bit number outside 0..15 writes nothing.
    if (c.digitalBit < 0 || c.digitalBit > 15) return;
    // A bit above the mask becomes 0, so the words stay unchanged.
    const auto bit = static_cast<uint16_t>((1u << c.digitalBit) & g.mask);
    if (y > 0.0) for (int64_t j = 0; j < count; ++j) w[j] = static_cast<int16_t>(static_cast<uint16_t>(w[j]) | bit);
    else if (y < 0.0) for (int64_t j = 0; j < count; ++j) w[j] = static_cast<int16_t>(static_cast<uint16_t>(w[j]) & ~bit);
    return;
  }
  // The level is rounded and wrapped to 16 bits. For example, 5.4 gives 5 and -1 gives 0xFFFF,
  // which the mask then limits.
  const auto level = static_cast<uint16_t>(Round_StimDecode(std::clamp(y, -65536.0, 65536.0)));
  for (int64_t j = 0; j < count; ++j)
    w[j] = static_cast<int16_t>((static_cast<uint16_t>(w[j]) & ~g.mask) | (g.mask & level));
}

void Constant(Generation& g, int64_t from, int64_t count, double a) {
  // Converted once, because the level is the same for every sample.
  const auto v = static_cast<float>(OutputValue(g, a));
  std::fill(g.values + from, g.values + from + count, v);
}

// The level plus the amplitude times the unit chirp, whose pre-chirp (at
// most `from` samples) replaces the end of the preceding segment.
void Chirp(Generation& g, int32_t i, int64_t from, int64_t k, double a) {
  // The hook writes the unit chirp into v[-before..k). Clamping before to 0..from keeps the
  // rescaled range inside the samples already generated for this channel. Every sample then
  // becomes a plus the amplitude times the unit value.
  StimChannelRecord& c = *AsChannel_Stim(g.channel);
  const double amplitude = VoltageParameter_StimDecode(c.chirpAmplitude, c.chirpAmplitudeSource, 0);
  const double duration = SegmentSeconds(g.n, g.stim, g.channel, i);
  float* v = g.values + from;
  const int64_t before = std::clamp<int64_t>(
      hooks.chirpTemplate(g.stim, g.channel, Child_Stim(g.channel, i), g.n, duration, v, k, from), 0, from);
  for (int64_t j = -before; j < k; ++j) v[j] = static_cast<float>(OutputValue(g, a + amplitude * static_cast<double>(v[j])));
}

void Sine(Generation& g, TreeNode segment, int64_t from, int64_t k, double a) {
  StimChannelRecord& c = *AsChannel_Stim(g.channel);
  const double amplitude = VoltageParameter_StimDecode(c.sineAmplitude, c.sineAmplitudeSource, 0);
  // Sine modes 0 and 2 take the channel's sine cycle; any other mode makes one cycle span the
  // segment's stored duration.
  const double cycle = c.sineMode == 0 || c.sineMode == 2 ? c.sineCycle : AsSegment_Stim(segment)->duration;
  const int64_t q = Round_StimDecode(cycle / Interval(g.stim));
  // A cycle shorter than half a sample leaves the segment unwritten.
  if (q <= 0) return;
  const int64_t first = std::min(k, q);
  float* v = g.values + from;
  for (int64_t j = 0; j < first; ++j)
    v[j] = static_cast<float>(OutputValue(g, a + amplitude * std::sin(2.0 * std::numbers::pi * static_cast<double>(j) / static_cast<double>(q))));
  // The first cycle is computed and then copied. For example, with q = 100 and k = 250, samples
  // 0..99 are computed, then 100 are copied to 100 and 50 to 200. The source and target never
  // overlap, because j ≥ q.
  for (int64_t j = first; j < k; j += q) std::copy(v, v + std::min(q, k - j), v + j);
}

void Square(Generation& g, TreeNode segment, int64_t from, int64_t k, double a) {
  StimChannelRecord& c = *AsChannel_Stim(g.channel);
  // When both the sine and square modes are 2, the square wave takes the sine's cycle and
  // amplitude.
  const bool likeSine = c.sineMode == 2 && c.squareMode == 2;
  double cycle = c.squareMode == 0 || c.squareMode == 2 ? c.squareCycle : AsSegment_Stim(segment)->duration;
  double positive = VoltageParameter_StimDecode(c.squarePosAmplitude, c.squarePosSource, 0);
  if (likeSine) {
    cycle = c.sineCycle;
    positive = VoltageParameter_StimDecode(c.sineAmplitude, c.sineAmplitudeSource, 0);
  }
  // Without a usable duration factor (square mode 2, or a factor below 0.001), half of each cycle
  // is positive and the negative amplitude mirrors the positive one.
  const bool withFactor = c.squareMode != 2 && c.squareDurationFactor >= 0.001;
  const double factor = withFactor ? c.squareDurationFactor : 0.5;
  const double negative = withFactor ? VoltageParameter_StimDecode(c.squareNegAmplitude, c.squareNegSource, 0) : -positive;
  int64_t q = Round_StimDecode(cycle / Interval(g.stim));
  if (q <= 0) return;
  // A cycle is never longer than the segment.
  q = std::min(q, k);
  // For example, q = 100 and a factor of 0.25 give u = 25: 25 samples at a + s·positive, then 75
  // at a + s·negative.
  const int64_t u = Round_StimDecode(static_cast<double>(q) * factor);
  // A positive phase longer than the segment leaves the segment unwritten.
  if (u > k) return;
  const int32_t s = SegmentBaseSign_StimDecode(g.n, g.stim, segment);
  float* v = g.values + from;
  int64_t cycleIndex = 0;
  for (int64_t start = 0; start < k; start += q, ++cycleIndex) {
    // Each cycle shifts by its index times the base sign times the square increment.
    const double step = static_cast<double>(cycleIndex) * s * c.squareIncrement;
    const int64_t end = std::min(q, k - start);
    for (int64_t j = 0; j < end; ++j)
      v[start + j] = static_cast<float>(OutputValue(g, a + step + s * (j < u ? positive : negative)));
  }
}

// --- template files ---------------------------------------------------------

std::string Folder() {
  // strnlen bounds the length by the array size, because the field is not required to be
  // terminated.
  std::string path(Settings_Setup.PgfFile, strnlen(Settings_Setup.PgfFile, sizeof Settings_Setup.PgfFile));
  const std::size_t slash = path.rfind('/');
  // The directory of the PGF file, trailing slash included; an empty string when the path has no
  // slash.
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// For example, name "IV", channel 2, sweep 3 and folder "/d/" give "/d/IV_2.tpl", "/d/IV/IV_2.tpl"
// or "/d/IV/IV_3_2.tpl".
std::string FileName(FileForm form, const std::string& name, int32_t channel, int32_t sweep) {
  const std::string folder = Folder();
  const std::string c = std::to_string(channel);
  switch (form) {
    case FileForm::PerChannel: return folder + name + "_" + c + ".tpl";
    case FileForm::PerChannelInFolder: return folder + name + "/" + name + "_" + c + ".tpl";
    default: return folder + name + "/" + name + "_" + std::to_string(sweep) + "_" + c + ".tpl";
  }
}

void FileError(int16_t code, const std::string& name) {
  // The code is kept in Result_IOBase. The first error of a series shows an alert, and later ones
  // write the message text as an alert line.
  Result_IOBase = code;
  if (fileAlert) {
    fileAlert = false;
    IOError_Alert(StrRef("'" + name + "'"));
    return;
  }
  char message[256];
  Message_IOFiles(code, message);
  WriteAlertLine_TreeHooks(StrRef(std::string(message) + ": \"" + name + "\". "));
}

// Reads the channel's template from its file into the samples; a file that
// ends early leaves the rest at the fill value, never at the samples of an
// earlier sweep.
bool ReadTemplateFile(Generation& g, int32_t channelIndex, int64_t wanted, double fill) {
  const std::string name(AsStimulation_Stim(g.stim)->entryName);
  StimChannelRecord& c = *AsChannel_Stim(g.channel);
  int32_t fd = -1;
  int16_t code = -43;
  std::string path;
  const FileForm forms[] = {FileForm::PerChannel, FileForm::PerChannelInFolder, FileForm::PerSweep};
  // Forms are tried in order while the form is undecided. Only code -43 moves on to the next form;
  // any other failure stops the search.
  for (FileForm form : forms) {
    if (fileForm != FileForm::Undecided && form != fileForm) continue;
    path = FileName(form, name, channelIndex, g.n);
    code = Open_FileSys(path, kRead_FileSys, fd);
    if (code == 0) {
      fileForm = form;
      break;
    }
    if (code != -43) break;
  }
  if (code != 0) {
    FileError(code, path);
    return false;
  }
  // Files per sweep mean the template differs between sweeps, which ChannelValid checks.
  c.fileTemplateForAll = fileForm != FileForm::PerSweep;
  // Files hold raw 16-bit words or real32 values, read with no byte-order conversion.
  const int64_t width = g.digital ? 2 : 4;
  int64_t length = 0;
  GetLength_FileSys(fd, length);
  const int64_t available = length / width;
  // At most wanted samples are read; any excess in the file is ignored.
  const int64_t count = std::min(available, wanted);
  int64_t bytes = count * width;
  void* target = g.digital ? static_cast<void*>(g.words) : static_cast<void*>(g.values);
  code = bytes > 0 ? Read_FileSys(fd, target, bytes) : 0;
  Close_FileSys(fd);
  // Code -39 is accepted like success.
  if (code != 0 && code != -39) {
    FileError(code, path);
    return false;
  }
  const int64_t read = bytes / width;
  // Samples past the read data take the fill value; for digital channels it is rounded to a word.
  if (g.digital) std::fill(g.words + read, g.words + wanted, static_cast<int16_t>(std::round(fill)));
  else std::fill(g.values + read, g.values + wanted, static_cast<float>(fill));
  // A shortfall or an excess is only logged and does not fail the read.
  if (available < wanted) {
    WriteLine_TreeHooks(StrRef(path + " - requested: " + std::to_string(wanted) +
                               " -> missing: " + std::to_string(wanted - available)));
  } else if (available > wanted) {
    WriteLine_TreeHooks(StrRef(path + " - loaded: " + std::to_string(wanted) + " -> excess: " + std::to_string(available)));
  }
  return true;
}

// --- one channel ------------------------------------------------------------

// Copies the samples of the stored segments of from to the front of to (which
// may be from itself), then the samples after the segments, leakPoints in all.
template <typename T>
void RemoveNotStored(const Generation& g, const T* from, T* to, int64_t leakPoints) {
  // Every segment of the channel counts, whether output in this sweep or not.
  int64_t read = 0, written = 0;
  const int32_t count = Count_Stim(g.channel);
  // For example, with segments of 100 (stored), 50 (not stored) and 200 (stored) samples, total
  // 358 and leakPoints 308: 0..99 go to 0, 150..349 go to 100..299, and the rest, min(8, 8), moves
  // 350..357 to 300..307.
  for (int32_t i = 1; i <= count && read < g.total; ++i) {
    const int64_t k = std::min(SegmentSamples(g.n, g.stim, g.channel, i), g.total - read);
    if (k <= 0) continue;
    if (SegmentStored_StimDecode(Child_Stim(g.channel, i))) {
      // memmove is needed because to may be from itself, so the ranges overlap.
      std::memmove(to + written, from + read, static_cast<std::size_t>(k) * sizeof(T));
      written += k;
    }
    read += k;
  }
  const int64_t rest = std::min(leakPoints - written, g.total - read);
  if (rest > 0) std::memmove(to + written, from + read, static_cast<std::size_t>(rest) * sizeof(T));
}

// State carried from channel to channel within one sweep. The sign of switchSegment gives the
// direction of the mode switch.
struct Shared {
  int32_t nextBuffer = 0;
  bool digitalStarted = false;
  int32_t switchSegment = 0;  // 0: no mode switch
  int32_t switchChannel = 0;
};

bool GenerateChannel(TreeNode stim, int32_t index, int32_t n, int64_t total, int64_t leakPoints, bool holdFromAmpl,
                     Shared& shared) {
  // Fills one channel's slot. It picks a buffer, sets the DAC scaling, builds the values segment
  // by segment, fills the tail, converts to DAC units and makes the leak copies. False makes the
  // whole sweep fail.
  TreeNode channel = Child_Stim(stim, index);
  StimChannelRecord& c = *AsChannel_Stim(channel);
  const StimulationRecord& s = *AsStimulation_Stim(stim);
  Generation g;
  g.stim = stim;
  g.channel = channel;
  g.n = n;
  g.total = total;
  const auto kind = static_cast<StimOutputKind>(c.stimOutputKind);
  int32_t slot = 0;
  switch (kind) {
    case StimOutputKind::None: return true;
    case StimOutputKind::DigitalWord:
    case StimOutputKind::DigitalBit: {
      g.digital = true;
      g.bitOutput = kind == StimOutputKind::DigitalBit;
      slot = DigitalSlot_StimGen;
      const int32_t bits = std::clamp(State_StimBase.maxDigOutBit, 0, 15);
      // For example, maxDigOutBit 7 gives mask 0xFF.
      g.mask = static_cast<uint16_t>((1u << (bits + 1)) - 1u);
      // The first digital channel takes a buffer and presets it to the current digital output
      // state; later digital channels merge into the same words.
      if (!shared.digitalStarted) {
        if (shared.nextBuffer >= static_cast<int32_t>(mainSet.buffers.size())) return false;
        const int32_t b = shared.nextBuffer++;
        SlotTable_StimGen[slot].main = mainSet.buffers[b].get();
        SlotTable_StimGen[slot].leak = leakSet.buffers[b].get();
        SlotTable_StimGen[slot].altLeak = nullptr;
        std::fill(SlotTable_StimGen[slot].main, SlotTable_StimGen[slot].main + total,
                  static_cast<int16_t>(DigitalOutState_JVTBase));
        shared.digitalStarted = true;
      }
      g.words = SlotTable_StimGen[slot].main;
      break;
    }
    case StimOutputKind::Analog: {
      // The DAC number must name a valid slot other than the digital slot.
      if (c.dacChannel < 0 || c.dacChannel >= Slots_StimGen || c.dacChannel == DigitalSlot_StimGen) return false;
      if (shared.nextBuffer >= static_cast<int32_t>(mainSet.buffers.size())) return false;
      slot = c.dacChannel;
      g.dac = slot;
      const int32_t b = shared.nextBuffer++;
      SlotTable_StimGen[slot].main = mainSet.buffers[b].get();
      SlotTable_StimGen[slot].leak = leakSet.buffers[b].get();
      SlotTable_StimGen[slot].altLeak = altSet.buffers[b].get();
      // Analogue values are built in the shared work buffer and converted into the main buffer
      // after the tail is filled.
      g.values = work.get();
      // The amplifier's stimulus scaling, taken in sweep 1 (every sweep
      // unless held); without it the interface's own units per volt hold.
      double factor = 0.0, offset = 0.0;
      if ((c.stimFlags & StimScale_StimFlags) == 0 || !hooks.stimFactor(slot, factor, offset)) {
        c.dacFactor = DacUnitsPerVolt_JVTBase[slot];
        c.dacOffset = 0.0;
      } else if (n == 1 || !holdFromAmpl || c.dacFactor == 0.0) {
        c.dacFactor = factor;
        c.dacOffset = offset;
      }
      break;
    }
    default: return false;
  }
  // The holding stored here is what ChannelValid later compares against.
  g.h = PresentHolding_StimGen(stim, channel, n);
  SlotTable_StimGen[slot].holding = g.h;
  // With no samples the slot keeps only its holding.
  if (total <= 0) return true;
  // These record what was built, for ValidSeq_StimGen to judge later sweeps.
  c.templatePoints = static_cast<int32_t>(total);
  c.templateSweep = n;
  c.usesHolding = (c.stimFlags & Relative_StimFlags) != 0;
  c.fileTemplateForAll = false;
  // v is the previous segment's amplitude, which a ramp starts from: the holding for analogue
  // channels, 0 for digital ones.
  double v = g.digital ? 0.0 : g.h;
  double last = g.h;
  bool continuous = false;
  bool lightLevel = false;  // a digital light-source channel has output a position
  const bool fromFile = (c.stimFlags & FileTemplate_StimFlags) != 0;
  // The file fills everything except the after-points; the loop then only adds the holding to
  // relative analogue templates.
  if (fromFile && !ReadTemplateFile(g, index, total - AfterStimPoints_StimGen, g.digital ? DigitalOutState_JVTBase : g.h))
    return false;

  int64_t pos = 0;
  int64_t switchPoint = -1;
  const int32_t count = Count_Stim(channel);
  for (int32_t i = 1; i <= count; ++i) {
    TreeNode segment = Child_Stim(channel, i);
    const StimSegmentRecord& seg = *AsSegment_Stim(segment);
    // A holding source, or a first ramp (which starts at the holding), makes the template depend
    // on the holding.
    if (!g.digital && (seg.voltageSource == Holding_Source || (i == 1 && seg.segClass == static_cast<uint8_t>(SegmentClass::Ramp))))
      c.usesHolding = true;
    const double a = hooks.segmentAmplitude(n, stim, channel, segment, g.h, true);
    const double p = v;
    v = a;
    // A segment left out of this sweep takes no samples, but it still updates v; last changes only
    // for output segments.
    const bool output = SegmentInTemplate_StimDecode(n, stim, segment);
    // The switch point is the start of the switch segment, whether or not that segment is output.
    if (shared.switchSegment != 0 && std::abs(shared.switchSegment) == i && switchPoint < 0) switchPoint = pos;
    // Limited to the room left in the template.
    int64_t k = output ? std::min(SegmentSamples(n, stim, channel, i), total - pos) : 0;
    if (output) last = a;
    if (k <= 0) continue;
    const auto segClass = static_cast<SegmentClass>(seg.segClass);
    // With HoldingOnly every segment outputs the holding. A continuous segment adds no samples and
    // makes the tail keep the last level.
    if ((c.stimFlags & HoldingOnly_StimFlags) != 0) {
      v = g.h;
      if (segClass == SegmentClass::Continuous) {
        continuous = true;
        continue;
      }
      if (g.digital) DigitalZuzev(g, pos, k, g.h);
      else Constant(g, pos, k, g.h);
    } else if (fromFile) {
      if ((c.stimFlags & Relative_StimFlags) != 0 && !g.digital)
        for (int64_t j = 0; j < k; ++j) g.values[pos + j] += static_cast<float>(g.h);
    } else if (g.digital) {
      if (seg.segClass > static_cast<uint8_t>(SegmentClass::Chirp)) {
        WriteAlertLine_TreeHooks("StimGen.Segment: illegal segment class.");
        return false;
      }
      if (segClass == SegmentClass::Continuous) {
        continuous = true;
        continue;
      }
      DigitalZuzev(g, pos, k, DigitalLevel(g, a));
      lightLevel = true;
    } else {
      switch (segClass) {
        case SegmentClass::Constant: Constant(g, pos, k, a); break;
        case SegmentClass::Ramp:
          // The ramp goes from p to a and reaches a on the last sample. For example, p = 0, a = 10
          // and k = 4 give 2.5, 5, 7.5 and 10.
          for (int64_t j = 0; j < k; ++j)
            g.values[pos + j] = static_cast<float>(OutputValue(g, p + (a - p) * static_cast<double>(j + 1) / static_cast<double>(k)));
          break;
        case SegmentClass::Continuous: continuous = true; continue;
        case SegmentClass::Sine: Sine(g, segment, pos, k, a); break;
        case SegmentClass::Square: Square(g, segment, pos, k, a); break;
        case SegmentClass::Chirp: Chirp(g, i, pos, k, a); break;
        default:
          WriteAlertLine_TreeHooks("StimGen.Segment: illegal segment class.");
          return false;
      }
    }
    pos += k;
  }

  Slot_StimGen& sl = SlotTable_StimGen[slot];
  // A held last segment or a continuous segment keeps the last amplitude to the end of the
  // template.
  const bool keepLast = c.holdLastSeg || continuous;
  // The light source stays at its last wavelength or position to the end of
  // the template.
  const bool light = DrivesLight(c);
  if (g.digital) {
    if (light && lightLevel) DigitalZuzev(g, pos, total - pos, DigitalLevel(g, last));
    else if (keepLast) DigitalZuzev(g, pos, total - pos, last);
    else if (!g.bitOutput) DigitalZuzev(g, pos, total - pos, g.h);
    if (switchPoint >= 0 && !g.bitOutput) {
      char text[256] = "";
      StrVar error(text, sizeof text - 1);
      // The switch words are limited to kModeSwitchLimit samples.
      const auto length = static_cast<int32_t>(std::min(total, kModeSwitchLimit));
      if (!hooks.modeSwitch(shared.switchSegment > 0, g.words, static_cast<int32_t>(switchPoint), length, error)) {
        OK_Alert(error);
        return false;
      }
    }
    // The final word is what the slot holds after the template.
    sl.lastAmplitude = static_cast<uint16_t>(g.words[total - 1]);
    HoldDacUnits_StimGen[slot] = g.words[total - 1];
    LeakHoldDacUnits_StimGen[slot] = HoldDacUnits_StimGen[slot];
  } else {
    if (switchPoint >= 0 && slot == shared.switchChannel) {
      const double m = hooks.ccMultiplier(slot);
      // A positive switch divides by m (an m of 0 gives 1), and a negative one multiplies by it.
      // For example, m = 0.5 scales by 2 or by 0.5.
      const double scale = shared.switchSegment > 0 ? (m != 0.0 ? 1.0 / m : 1.0) : m;
      for (int64_t j = switchPoint; j < pos; ++j) g.values[j] = static_cast<float>(g.values[j] * scale);
    }
    Constant(g, pos, total - pos, keepLast || light ? last : g.h);
    // Unless the last segment is held, the slot's last amplitude is the holding, even when the
    // tail keeps the last level.
    sl.lastAmplitude = c.holdLastSeg ? last : g.h;
    double factor = c.dacFactor;
    // The factor for the hold units also includes the digitizer's DA scale when DAC scaling is
    // flagged.
    if ((c.stimFlags & DacScaling_StimFlags) != 0 && slot < kDaChannels_Digitizer) factor *= IO_Digitizer.da[slot].scale;
    int16_t* out = sl.main;
    for (int64_t j = 0; j < total; ++j) out[j] = ToDac(g.values[j], c.dacFactor, c.dacOffset);
    // A light source's amplitude is a wavelength: it holds at the volts of it.
    const double after = light ? OutputValue(g, sl.lastAmplitude) : sl.lastAmplitude;
    HoldDacUnits_StimGen[slot] = ToDac(after, factor, c.dacOffset);
    LeakHoldDacUnits_StimGen[slot] = HoldDacUnits_StimGen[slot];
  }

  // Without leaks, the leak and alternate-leak buffers stay untouched.
  if (s.numberLeaks <= 0) return true;
  if (!c.leakOn) {
    // With the leak off, the leak template just holds the DAC units for its whole length.
    std::fill(sl.leak, sl.leak + std::max<int64_t>(leakPoints, 0), HoldDacUnits_StimGen[slot]);
    return true;
  }
  if (g.digital) {
    // The word template is the main zuzev of every digital channel: the leak
    // buffer gets the shortened copy, the main one stays whole.
    if (leakPoints < total) RemoveNotStored(g, g.words, sl.leak, leakPoints);
    else std::copy(g.words, g.words + leakPoints, sl.leak);
    return true;
  }
  // Leak values use only the stored segments, compacted in place within the work buffer.
  if (leakPoints < total) RemoveNotStored(g, g.values, g.values, leakPoints);
  // In leak-hold mode 1 the leak holding is relative to the channel's holding.
  const double j = c.leakHoldMode == 1 ? g.h + c.leakHolding : c.leakHolding;
  for (int64_t i = 0; i < leakPoints; ++i) {
    // For example, h = -70, a leak holding of -120, a leak size of -0.25 and v = -10 give -120 -
    // 0.25·60 = -135.
    const double leak = j + c.leakSize * (static_cast<double>(g.values[i]) - g.h);
    g.values[i] = static_cast<float>(leak);
    sl.leak[i] = ToDac(leak, c.dacFactor, c.dacOffset);
  }
  LeakHoldDacUnits_StimGen[slot] = ToDac(j, c.dacFactor, c.dacOffset);
  if (c.leakAlternate) {
    // The alternate leak mirrors each leak value about j. For example, -135 about -120 gives -105.
    for (int64_t i = 0; i < leakPoints; ++i) sl.altLeak[i] = ToDac(2.0 * j - g.values[i], c.dacFactor, c.dacOffset);
  } else {
    sl.altLeak = nullptr;
  }
  return true;
}

// Rounds up to thousands: 1001 samples give "2".
std::string Thousands(int64_t samples) { return std::to_string((samples + 999) / 1000); }

// True when a lies within 0.01% of b, for either sign of b. A b of 0 requires a to be exactly 0.
bool Similar(double a, double b) {
  if (b >= 0.0) return a >= 0.9999 * b && a <= 1.0001 * b;
  return a <= 0.9999 * b && a >= 1.0001 * b;
}

bool ParamsAsAtSweep1() {
  // With no parameter pool there is nothing that could have changed.
  if (PgfPoolRoot_PgfBase == nullptr) return true;
  const double* p = AsRoot_Stim(PgfPoolRoot_PgfBase)->params;
  for (int32_t i = 0; i < ParamsPerBank_Stim; ++i)
    if (p[i] != ActualParams_StimGen[i]) return false;
  return true;
}

// A template is reusable only if nothing it was built from has changed since it was made.
bool ChannelValid(TreeNode stim, TreeNode channel, int32_t n) {
  const StimChannelRecord& c = *AsChannel_Stim(channel);
  const auto kind = static_cast<StimOutputKind>(c.stimOutputKind);
  if (kind == StimOutputKind::None) return true;
  if (c.holdLastSeg) return false;
  // The light source's conversion (its calibration, device, the word now
  // output) may have changed since.
  if (DrivesLight(c)) return false;
  if (c.templateSweep != n) {
    if (!c.fixedTemplate) return false;
    if ((c.stimFlags & FileTemplate_StimFlags) != 0 && !c.fileTemplateForAll) return false;
  }
  // An empty template is valid only as a fixed template beyond sweep 1.
  if (c.templatePoints <= 0 && !(c.fixedTemplate && n > 1)) return false;
  if (kind == StimOutputKind::DigitalWord || kind == StimOutputKind::DigitalBit)
    return Round_StimDecode(c.holding) == DigitalOutState_JVTBase;
  // The interface's scale of the DA, or the amplifier's scaling of a
  // stimulus-scaled DA, may have changed since.
  if (c.dacChannel >= 0 && c.dacChannel < Slots_StimGen) {
    const double unitsPerVolt = DacUnitsPerVolt_JVTBase[c.dacChannel];
    double factor = 0.0, offset = 0.0;
    if ((c.stimFlags & StimScale_StimFlags) != 0 && hooks.stimFactor(c.dacChannel, factor, offset)) {
      if (!Similar(c.dacFactor, factor) || !Similar(c.dacOffset, offset)) return false;
    } else if (!Similar(c.dacFactor, unitsPerVolt)) {
      return false;
    }
  }
  // The holding is compared only for channels that depend on it, and only on DA
  // 0..kDaChannels_Digitizer-1.
  if (c.usesHolding && c.dacChannel >= 0 && c.dacChannel < kDaChannels_Digitizer &&
      !Similar(PresentHolding_StimGen(stim, channel, n), SlotTable_StimGen[c.dacChannel].holding))
    return false;
  if (c.usesParams && !ParamsAsAtSweep1()) return false;
  return true;
}

struct Lists {
  // Up to 22 distinct channels each. Digital outputs are entered as 8 and digital inputs as 16.
  int16_t dac[22] = {};
  int16_t adc[22] = {};
  int32_t dacCount = 0;
  int32_t adcCount = 0;
};

void AddOnce(int16_t* list, int32_t& count, int16_t value) {
  for (int32_t i = 0; i < count; ++i)
    if (list[i] == value) return;
  // A value beyond 22 entries is dropped.
  if (count < 22) list[count++] = value;
}

// The order of first appearance fixes each channel's index into the offset arrays in
// GetChannelInfo_StimGen.
Lists BuildLists(TreeNode stim) {
  Lists l;
  const int32_t count = Count_Stim(stim);
  for (int32_t i = 1; i <= count; ++i) {
    const StimChannelRecord& c = *AsChannel_Stim(Child_Stim(stim, i));
    const auto out = static_cast<StimOutputKind>(c.stimOutputKind);
    if (out == StimOutputKind::Analog) AddOnce(l.dac, l.dacCount, c.dacChannel);
    else if (out == StimOutputKind::DigitalWord || out == StimOutputKind::DigitalBit) AddOnce(l.dac, l.dacCount, 8);
    const auto in = static_cast<AdcInputKind>(c.adcInputKind);
    if (in == AdcInputKind::Analog) AddOnce(l.adc, l.adcCount, c.adcChannel);
    else if (in == AdcInputKind::DigitalWord || in == AdcInputKind::DigitalBit) AddOnce(l.adc, l.adcCount, 16);
  }
  return l;
}

int32_t IndexIn(const int16_t* list, int32_t count, int16_t value) {
  for (int32_t i = 0; i < count; ++i)
    if (list[i] == value) return i;
  return -1;
}

bool VariableX(bool, StrRef name, StrRef, int32_t&, double, bool& isValue, double& result, StrVar errorText,
               void* data) {
  // This parser callback resolves only X, to the double that data points to; any other token
  // fails.
  if (EqualCap_Strings(name, "X")) {
    isValue = true;
    result = *static_cast<double*>(data);
    return true;
  }
  Assign_Strings(errorText, "Unknown token");
  return false;
}

}  // namespace

// A null entry restores that hook's default, so a caller may install just some of the hooks.
void InstallHooks_StimGen(const Hooks_StimGen& h) {
  hooks.stimFactor = h.stimFactor != nullptr ? h.stimFactor : NoStimFactor;
  hooks.dacTable = h.dacTable != nullptr ? h.dacTable : OwnDacTable;
  hooks.modeSwitch = h.modeSwitch != nullptr ? h.modeSwitch : NoModeSwitch;
  hooks.ccMultiplier = h.ccMultiplier != nullptr ? h.ccMultiplier : NoMultiplier;
  hooks.segmentAmplitude = h.segmentAmplitude != nullptr ? h.segmentAmplitude : SegmentTemplateVoltage_StimDecode;
  hooks.chirpTemplate = h.chirpTemplate != nullptr ? h.chirpTemplate : NoChirp;
  hooks.wavelengthToOutput = h.wavelengthToOutput != nullptr ? h.wavelengthToOutput : Unconverted;
  hooks.restingWavelength = h.restingWavelength != nullptr ? h.restingWavelength : DaHolding;
}

// Returns a copy of the active hooks.
Hooks_StimGen InstalledHooks_StimGen() { return hooks; }

void InstallHoldingHooks_StimGen(const HoldingHooks_StimGen& h) {
  holdingHooks.probeHolding = h.probeHolding != nullptr ? h.probeHolding : OwnDaHolding;
  holdingHooks.setSourceHolding = h.setSourceHolding != nullptr ? h.setSourceHolding : NoSourceHolding;
  holdingHooks.gapFreeRunning = h.gapFreeRunning != nullptr ? h.gapFreeRunning : NoGapFree;
}

// Defaults are set first; tell-tale files may then change them, but not when State_StimBase.glp is
// set.
void InitModule_StimGen() {
  ImmediateLimit_StimGen = 0.0;
  AfterStimPoints_StimGen = 8;
  Reset_StimGen();
  std::fill(std::begin(ActualParams_StimGen), std::end(ActualParams_StimGen), 0.0);
  if (State_StimBase.glp) return;
  if (Exists_TellTaleFile("ADWait.On")) ImmediateLimit_StimGen = Number_TellTaleFile("ADWait.On");
  if (Exists_TellTaleFile("AfterStimPoints.On")) {
    const double after = Number_TellTaleFile("AfterStimPoints.On");
    // Clamping to 0..16 keeps the after-points within the buffers' 16 spare samples.
    AfterStimPoints_StimGen = static_cast<int32_t>(std::clamp<int64_t>(Round_StimDecode(after), 0, 16));
  }
}

void Shutdown_StimGen() {
  Reset_StimGen();
  // Also frees the buffers, which Reset_StimGen keeps.
  Release();
  hardLeak.reset();
  hardLeakSize = 0;
}

void Reset_StimGen() {
  // Only the slot table and the hold units are cleared here; the buffers stay for reuse.
  for (Slot_StimGen& s : SlotTable_StimGen) s = Slot_StimGen{};
  std::fill(std::begin(HoldDacUnits_StimGen), std::end(HoldDacUnits_StimGen), 0);
  std::fill(std::begin(LeakHoldDacUnits_StimGen), std::end(LeakHoldDacUnits_StimGen), 0);
  InvalidateSeq_StimGen();
}

void InvalidateSeq_StimGen() { LastGeneratedSeq_StimGen = nullptr; }

bool Stimulus_StimGen(TreeNode stim, int32_t n, int32_t& total, int32_t& leakPoints, int32_t switchSegment,
                      int32_t switchChannel, bool holdFromAmpl) {
  // Zero counts are reported on any failure.
  total = 0;
  leakPoints = 0;
  if (stim == nullptr || n < 1 || n > AsStimulation_Stim(stim)->numberSweeps) {
    WriteAlertLine_TreeHooks("StimGen.Stimulus: illegal parameters.");
    return false;
  }
  Reset_StimGen();
  const int64_t tpl = SweepTemplatePoints_StimDecode(n, stim);
  const int64_t cond = MaxCondPoints_StimDecode(n, stim);
  const int64_t all = tpl + AfterStimPoints_StimGen;
  // For example, tpl 1000, cond 200 and 8 after-points give all = 1008 and leak = 808.
  const int64_t leak = all - cond;
  if (tpl > State_StimBase.maxStimPoints) {
    std::string text = "Stim. template too long:\r   required:  " + Thousands(leak);
    if (cond > 0) text += " + " + Thousands(cond) + " = " + Thousands(tpl);
    text += "ksamples\r   allocated: " + std::to_string(State_StimBase.maxStimPoints / 1000) + "ksamples";
    Choice_Alert(StrRef(text), "", "", "OK", 3);
    return false;
  }
  if (!DacChannelNumber_CheckStim(stim, true)) return false;
  if (!AllocateBuffers()) {
    OK_Alert("Stimulus buffers could not be allocated.");
    return false;
  }
  // Sweep 1 records the parameters and restarts the file form; every later sweep writes the
  // sweep-1 copy back into the pool.
  if (PgfPoolRoot_PgfBase != nullptr) {
    double* p = AsRoot_Stim(PgfPoolRoot_PgfBase)->params;
    if (n == 1) {
      fileForm = FileForm::Undecided;
      fileAlert = true;
      std::copy(p, p + ParamsPerBank_Stim, ActualParams_StimGen);
    }
    // The parameters stay as they were at sweep 1 until the series ends.
    std::copy(ActualParams_StimGen, ActualParams_StimGen + ParamsPerBank_Stim, p);
  } else if (n == 1) {
    fileForm = FileForm::Undecided;
    fileAlert = true;
  }
  Shared shared;
  shared.switchSegment = switchSegment;
  shared.switchChannel = switchChannel;
  const int32_t count = Count_Stim(stim);
  // A failing channel stops the sweep. LastGeneratedSeq_StimGen, reset above, then stays null, so
  // the partial templates are never reused.
  for (int32_t c = 1; c <= count; ++c)
    if (!GenerateChannel(stim, c, n, all, leak, holdFromAmpl, shared)) return false;
  total = static_cast<int32_t>(all);
  // The leak count is never negative, even when cond exceeds all.
  leakPoints = static_cast<int32_t>(std::max<int64_t>(leak, 0));
  LastGeneratedSeq_StimGen = stim;
  return true;
}

bool ValidSeq_StimGen(TreeNode stim, int32_t n) {
  // Only the stimulation generated last can be reused.
  if (stim == nullptr || stim != LastGeneratedSeq_StimGen) return false;
  if (n < 1 || n > AsStimulation_Stim(stim)->numberSweeps) return false;
  if (!ParamsAsAtSweep1()) return false;
  const int32_t count = Count_Stim(stim);
  for (int32_t c = 1; c <= count; ++c)
    if (!ChannelValid(stim, Child_Stim(stim, c), n)) return false;
  return true;
}

double ScaledDacValue_StimGen(double x, int32_t dac, bool enabled) {
  // Scaling applies only when enabled and only for DAC 0..7.
  if (!enabled || dac < 0 || dac > 7) return x;
  switch (static_cast<DacScalingMode>(Settings_Setup.DacTheo[dac].mode)) {
    case DacScalingMode::Table: {
      // An empty (invalid) table gives 0.
      double value = 0.0;
      return hooks.dacTable(dac, x, value) ? value : 0.0;
    }
    case DacScalingMode::Equation: {
      double result = 0.0;
      char error[128] = {};
      int32_t position = 0;
      double argument = x;
      // The equation is parsed on every call with X bound to x; a parse error is reported and
      // gives 0.
      if (StringToReal_Parser(Settings_Setup.DacTheo[dac].text, result, error, position, VariableX, &argument))
        return result;
      WriteAlertLine_TreeHooks(StrRef(std::string(error) + " at position " + std::to_string(position + 1)));
      return 0.0;
    }
    // Any other mode multiplies by the digitizer's DA scale.
    default: return x * IO_Digitizer.da[dac].scale;
  }
}

double PresentHolding_StimGen(TreeNode stim, TreeNode channel, int32_t n) {
  if (channel == nullptr) return 0.0;
  StimChannelRecord& c = *AsChannel_Stim(channel);
  // From sweep 2 on, a holding source takes precedence and is written back into the channel;
  // during gap-free acquisition the channel keeps its holding.
  if (n >= 2) {
    double own = c.holding;
    if (holdingHooks.setSourceHolding(stim, channel, own)) {
      c.holding = own;
      return own;
    }
    if (holdingHooks.gapFreeRunning()) return c.holding;
  }
  const auto kind = static_cast<StimOutputKind>(c.stimOutputKind);
  // Only whether the amplifier scales the DA is asked here: the factor the
  // templates were made with stays in the channel.
  double factor = 0.0, offset = 0.0;
  // An amplifier-scaled analogue DA takes its holding from the probe hook.
  if (kind == StimOutputKind::Analog && (c.stimFlags & StimScale_StimFlags) != 0 && c.dacChannel >= 0 &&
      c.dacChannel < Slots_StimGen && hooks.stimFactor(c.dacChannel, factor, offset)) {
    return holdingHooks.probeHolding(stim, channel);
  }
  switch (kind) {
    case StimOutputKind::DigitalWord:
    case StimOutputKind::DigitalBit: return DigitalOutState_JVTBase;
    case StimOutputKind::Analog:
      return DrivesLight(c) ? hooks.restingWavelength(c.dacChannel) : DaHolding(c.dacChannel);
    default: return 0.0;
  }
}

int32_t GetChannelInfo_StimGen(TreeNode stim, bool keepInterval, double& minInterval) {
  // Set first, so a null stimulation still returns a minimum interval.
  minInterval = MinSamplingTime_JVTBase;
  if (stim == nullptr) return 0;
  StimulationRecord& s = *AsStimulation_Stim(stim);
  const Lists l = BuildLists(stim);
  const int32_t physical = PhysicalChannels_JVT(l.dacCount, l.adcCount);
  s.actualDacChannels = l.dacCount;
  s.actualAdcChannels = l.adcCount;
  double dacOffsets[22] = {}, adcOffsets[22] = {};
  // GetOffsets_JVT may change the sample interval; the old value is restored unless keepInterval
  // is set.
  const double kept = s.sampleInterval;
  GetOffsets_JVT(physical, l.dacCount, l.adcCount, l.dac, l.adc, s.sampleInterval, dacOffsets, adcOffsets);
  if (!keepInterval) s.sampleInterval = kept;
  const int32_t count = Count_Stim(stim);
  for (int32_t i = 1; i <= count; ++i) {
    StimChannelRecord& c = *AsChannel_Stim(Child_Stim(stim, i));
    const auto out = static_cast<StimOutputKind>(c.stimOutputKind);
    const int16_t dac = out == StimOutputKind::Analog ? c.dacChannel : 8;
    // The channel's position in the DAC list selects its offset; channels without output get no
    // delay.
    const int32_t d = out == StimOutputKind::None ? -1 : IndexIn(l.dac, l.dacCount, dac);
    c.dacDelay = d >= 0 ? dacOffsets[d] : 0.0;
    const auto in = static_cast<AdcInputKind>(c.adcInputKind);
    int16_t adc = c.adcChannel;
    if (in == AdcInputKind::DigitalWord || in == AdcInputKind::DigitalBit) adc = 16;
    // A computed input takes its delay from the ADC of its linked channel.
    if (in == AdcInputKind::Computed) {
      TreeNode link = Child_Stim(stim, c.linkedChannel);
      if (link != nullptr) adc = AsChannel_Stim(link)->adcChannel;
    }
    const int32_t a = in == AdcInputKind::None ? -1 : IndexIn(l.adc, l.adcCount, adc);
    c.adcDelay = a >= 0 ? adcOffsets[a] : 0.0;
    // Compressed input shifts the delay by skipped and offset samples, and with Mean also by half
    // of the remaining compression.
    if (c.compression >= 2) {
      if ((c.compressionFlags & Mean_CompressionFlags) != 0)
        c.adcDelay += s.sampleInterval * ((c.compression - c.compressionSkip) / 2 + c.compressionSkip + c.compressionOffset);
      else
        c.adcDelay += s.sampleInterval * (c.compressionSkip + c.compressionOffset);
    }
  }
  const InterfaceType type = GetBoardType_JVT();
  minInterval = MinSamplingTime_JVTBase;
  // The minimum interval scales with the physical channel count, except on the two named board
  // types.
  if (type != InterfaceType::Kyv3200 && type != InterfaceType::Kyv44) minInterval *= physical;
  // Divided by 10 when ProgramKind_StimBase is at most 1 and runKindMode is positive.
  if (ProgramKind_StimBase <= 1 && s.runKindMode > 0) minInterval /= 10.0;
  return physical;
}

double NearestSampleInterval_StimGen(TreeNode stim) {
  if (stim == nullptr) return 0.0;
  const Lists l = BuildLists(stim);
  double interval = AsStimulation_Stim(stim)->sampleInterval;
  double sampleTime = 0.0;
  int32_t compression = 1;
  if (!GetIntervalAndCompression_JVT(PhysicalChannels_JVT(l.dacCount, l.adcCount), l.dacCount, l.adcCount, l.dac,
                                     l.adc, interval, sampleTime, compression))
    return AsStimulation_Stim(stim)->sampleInterval;
  return interval;
}

bool ImmediateMode_StimGen(double length, bool interactive) {
  // Lengths over 0.2 never qualify. Otherwise a length qualifies either interactively with
  // selection mode 1, or when it is within ImmediateLimit_StimGen.
  if (length > 0.2) return false;
  return (interactive && GetSelectionMode_ModDialog() == 1) || length <= ImmediateLimit_StimGen;
}

float* GetHardLeakBuffer_StimGen() {
  const int64_t size = BufferSamples();
  // The buffer only grows; when allocation fails it returns null and its size becomes 0.
  if (hardLeakSize < size) {
    hardLeak.reset(new (std::nothrow) float[static_cast<std::size_t>(size)]);
    hardLeakSize = hardLeak ? size : 0;
  }
  return hardLeak.get();
}

// The current capacity, which is 0 after a failed allocation or before the first one.
int64_t HardLeakBufferSamples_StimGen() { return hardLeakSize; }
