// What the Igor text file says of one wave: its name, its samples (a raw
// load from the data file, a binary wave file, or a text block), its time
// and unit scaling before its graph commands, its marker tags, the pair of
// text waves of its stimulus, and the trace buffers as waves.
#include "analysis/OnlineFit.h"
#include "display/DisplayBuffers.h"
#include "display/DisplayDraw.h"
#include "export/ExpASCII.h"
#include "export/ExpBase.h"
#include "export/ExpIgor.h"
#include "export/ExpIgorLocal.h"
#include "export/IgorBinary.h"
#include "settings/Setup.h"
#include "stimulus/Stim.h"
#include "stimulus/StimDecode.h"
#include "tree/DataFile.h"
#include "tree/MarkerProcs.h"
#include "tree/Pulsed.h"
#include "tree/RunState.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

std::string& Work() { return State_ExpBase.Work; }
std::string Int(int64_t v) { return std::to_string(v); }
std::string Real(double v) {
  std::string s;
  AppendReal_ExpIgor(s, v);
  return s;
}
std::string Quoted(std::string_view text) { return "\"" + EscapedString_IgorBinary(text) + "\""; }
const PulsedTrace& T(TreeNode trace) { return *static_cast<const PulsedTrace*>(trace); }
std::string Chars(const char* text, std::size_t capacity) { return std::string(text, strnlen(text, capacity)); }
std::string Body() { return Chars(State_ExpBase.FileBody, sizeof State_ExpBase.FileBody); }

// A missing node counts as 0, so the identifier always has a number at each place its level asks
// for.
int32_t Number(TreeNode node) { return node != nullptr ? GetEntry_Tree(node) : 0; }
// The display slot wins when it is positive, else the trace count. The same number goes into wave
// names (level 4) and is compared with a marker's trace number, so names and marker tags agree on
// which trace is meant.
int32_t CountOf(TreeNode trace) {
  const PulsedTrace& t = T(trace);
  return t.displaySlot > 0 ? t.displaySlot : t.traceCount;
}

// Builds "_group", then "_series", "_sweep" and "_trace" by level; any level outside 2 to 4 gives
// the group number alone. For example, level 3 with group 2, series 1, sweep 5, a page wanted and
// page 3.0 gives "_2_1_5p3". With one trace per wave the wave spans all pages, so the page suffix
// is left out.
std::string TargetID(TreeNode group, TreeNode series, TreeNode sweep, TreeNode trace, int32_t level,
                     bool withPage) {
  std::string id = "_" + Int(Number(group));
  if (level >= 2 && level <= 4) id += "_" + Int(Number(series));
  if (level >= 3 && level <= 4) id += "_" + Int(Number(sweep));
  if (level == 4) id += "_" + Int(CountOf(trace));
  if (withPage && !State_ExpIgor.OneTracePerWave) id += "p" + Int(std::llround(State_Display.PageNumber));
  return id;
}

// The name inside the wave file: the first 4 characters of the wave name and
// what follows the file body; the "X Rename" line restores the full name.
std::string ShortName(std::string_view wave) {
  // The body in the wave name may have given way to the numbers.
  const std::string_view full(State_ExpBase.FileBody, std::size_t(State_ExpBase.FileBodyLength));
  // Length of the common prefix of the wave name and the file body; it ends early when
  // MakeWaveName_ExpIgor has cut the body.
  std::size_t body = 0;
  while (body < full.size() && body < wave.size() && wave[body] == full[body]) ++body;
  std::string name(wave.substr(0, 4));
  // With body "Experiment" and wave "Experiment_1_2_3_1" the name is "Expe" plus "_1_2_3_1", so
  // "Expe_1_2_3_1". If the wave has nothing past the prefix, only the 4 characters remain. A body
  // of 4 or fewer keeps the whole wave name, and no Rename line is written for it.
  if (State_ExpBase.FileBodyLength > 4 && wave.size() > body) {
    name += wave.substr(body);
  } else if (State_ExpBase.FileBodyLength <= 4) {
    name = std::string(wave);
  }
  if (name.size() > 18) name.resize(18);
  return name;
}

// Writes one GBLoadWave line that reads the trace's raw samples straight from the data file into
// VEXAwave0, which the callers rename or add and kill. An unsupported format writes nothing and
// returns FALSE. For formats 0 and 1 the /T flag differs when the absolute factor is not 1, with
// tolerances of 1e-6 and 1e-12.
bool GBLoadCommand(std::string_view file, TreeNode trace, int64_t start, int32_t count) {
  const PulsedTrace& t = T(trace);
  std::string type;
  const double f = std::fabs(t.dataFactor);
  switch (t.dataFormat) {
    case 0:
      type = std::fabs(f - 1) > 1e-6 ? "/T={16,2}" : "/T={16,16}";
      break;
    case 1:
      type = std::fabs(f - 1) > 1e-12 ? "/T={32,4}" : "/T={32,32}";
      break;
    case 2:
      type = "/T={2,2}";
      break;
    case 3:
      type = "/T={4,4}";
      break;
    default:
      ErrorMessage_ExpBase("Error: unsupported data-format.", false, false);
      return false;
  }
  // Computed in 64 bits, so large files do not overflow. For example, offset 1024, start 100 and 2
  // bytes per point give 1224.
  const int64_t offset = int64_t(t.dataOffset) + start * BytesPerPoint_DataFile(t.dataFormat);
  std::string line = "X GBLoadWave ";
  if ((t.dataKind & LittleEndian_DataKind) != 0) line += "/B";
  line += "/O/N=VEXAwave" + type + "/Y={0," + Real(t.dataFactor) + "}/W=1/U=" + Int(count) + "/S=" + Int(offset) +
          "/P=" + State_ExpIgor.IgorPath + " " + Quoted(file);
  AddText_ExpIgor(std::move(line));
  return State_ExpBase.WritingOK;
}

// One "time   value" line of a stimulus pair, built in the shared work line.
void Add2Reals(double time, double value) {
  Work().clear();
  AppendReal_ExpIgor(Work(), time);
  Work() += "   ";
  AppendReal_ExpIgor(Work(), value);
  AddWork_ExpASCII();
}

}  // namespace

// Strips the folder and the last extension: "/data/exp1.dat" gives "exp1". With no '/', npos + 1
// wraps to 0 and nothing is erased.
std::string DataFileBody_ExpIgor() {
  std::string name = State_StimBase.handle.dataFileName;
  name.erase(0, name.find_last_of('/') + 1);
  const std::size_t dot = name.find_last_of('.');
  if (dot != std::string::npos) name.resize(dot);
  return name;
}

// Names keep at most 30 characters: the body gives way to the numbers, so
// that two traces or pages never share a name and a wave file.
std::string MakeWaveName_ExpIgor(TreeNode group, TreeNode series, TreeNode sweep, TreeNode trace, int32_t level,
                                 bool withPage) {
  const std::string id = TargetID(group, series, sweep, trace, level, withPage);
  std::string body = Body();
  constexpr std::size_t kMost = 30;
  // The identifier is kept whole and the body gets what is left of 30. For example, id "_2_1_5_1"
  // (8 characters) leaves at most 22 for the body; an id of 30 or more leaves none.
  body.resize(std::min(body.size(), kMost > id.size() ? kMost - id.size() : 0));
  return LegalWaveName_IgorBinary(body + id);
}

std::string MakeWaveTitle_ExpIgor(TreeNode group, TreeNode series, TreeNode sweep, TreeNode trace, int32_t level,
                                  bool withPage) {
  // Built from the data file's own body, not the export's file body. Only the whole title is cut
  // to 47, so a long body can cut off the identifier.
  std::string title = LegalWaveName_IgorBinary(DataFileBody_ExpIgor()) +
                      TargetID(group, series, sweep, trace, level, withPage);
  if (title.size() > 47) title.resize(47);
  return title;
}

// Head and end are optional, so one wave can be written over several calls. The caller must keep
// first + count inside the samples, and writing stops once WritingOK falls.
bool WriteTraceAsASCII_ExpIgor(std::string_view wave, const float* samples, int32_t first, int32_t count,
                               bool withHead, bool withEnd) {
  if (withHead) {
    AddText_ExpIgor("WAVES " + std::string(wave));
    AddText_ExpIgor("BEGIN");
  }
  ExportState& s = State_ExpBase;
  for (int32_t i = 0; i < count && s.WritingOK; ++i) {
    s.Work.clear();
    AppendReal_ExpIgor(s.Work, samples[first + i]);
    AddWork_ExpASCII();
  }
  if (withEnd) AddText_ExpIgor("END");
  return s.WritingOK;
}

// The file goes into the wave folder and carries the short name. Load and Rename lines are written
// only when the file is first made, not when appending, so a wave written in parts is loaded once.
bool WriteBinaryWave_ExpIgor(std::string_view wave, TreeNode trace, const float* samples, int32_t first,
                             int32_t count, bool append) {
  const PulsedTrace& t = T(trace);
  const std::string file = AppendWaveExtension_IgorBinary(wave);
  const std::string shortName = ShortName(wave);
  if (!WriteWave_IgorBinary(samples + first, count, WaveSampleType::Real32, WaveSampleType::Real32, false,
                            t.xInterval, Chars(t.xUnit, sizeof t.xUnit), Chars(t.yUnit, sizeof t.yUnit), shortName,
                            State_ExpIgor.WaveFolder + file, append)) {
    // A macro file that loads a wave that is not there is no export.
    ErrorMessage_ExpBase(StrRef("Writing wave \"" + file + "\""), true, true);
    // Clearing WritingOK stops the rest of the export as well.
    State_ExpBase.WritingOK = false;
    return false;
  }
  if (!append) {
    AddText_ExpIgor("X LoadWave/O/H/P=" + State_ExpIgor.IgorPath + " " + Quoted(file));
    if (State_ExpBase.FileBodyLength > 4) AddText_ExpIgor("X Rename " + shortName + ", " + std::string(wave));
  }
  return State_ExpBase.WritingOK;
}

bool WriteUsingGBLoad_ExpIgor(std::string_view wave, TreeNode sweep, TreeNode trace, int32_t first, int32_t count) {
  const PulsedTrace& t = T(trace);
  const TreeHandle& h = State_StimBase.handle;
  std::string file = t.inTempFile ? h.tempFileName : h.dataFileName;
  // Only the file name is kept; the /P symbolic path supplies its folder. A trace held in the
  // temporary file is loaded from there.
  file.erase(0, file.find_last_of('/') + 1);
  count = std::max(count, 1);
  // Raw positions count from the trace's first loaded point. For example, firstLoadedPoint 1000
  // and first 200 start the load at point 1200.
  if (!GBLoadCommand(file, trace, int64_t(t.firstLoadedPoint) + first, count)) return false;
  const std::string w(wave);
  AddText_ExpIgor("X Rename VEXAwave0, " + w);
  // The raw load lacks the offsets the display applies, so they are added in Igor only when they
  // are nonzero. For example, scaleOffset 0.002 and yOffset 0.0005 add 0.0015, less zeroOffset
  // when SubtractZero is set.
  double offset = t.scaleOffset - t.yOffset;
  if (Settings_Setup.SubtractZero) offset -= t.zeroOffset;
  if (offset != 0) AddText_ExpIgor("X " + w + " = " + w + " + " + Real(offset));
  TreeNode leak = nullptr;
  // When SubtractLeak is off and the sweep has a leak trace, the leak's samples at the same
  // positions are loaded into VEXAwave0, added, and then killed.
  if (!Settings_Setup.SubtractLeak && GetLeakTrace_Display(sweep, trace, leak) && leak != nullptr) {
    if (!GBLoadCommand(file, leak, int64_t(T(leak).firstLoadedPoint) + first, count)) return false;
    AddText_ExpIgor("X " + w + " = " + w + " + VEXAwave0");
    AddText_ExpIgor("X KillWaves VEXAwave0");
  }
  return State_ExpBase.WritingOK;
}

void PutWaveEnd_ExpIgor(std::string_view wave, std::string_view graph, std::string_view title, TreeNode series,
                        TreeNode sweep, TreeNode trace, int32_t first, bool newGraph, bool leftAxis,
                        bool rightAxis) {
  const PulsedTrace& t = T(trace);
  const double base = TraceTime_ExpBase(series, sweep, trace);
  const std::string w(wave);
  // The x start keeps a partial wave at its true time. For example, base 1.0, offset 0, interval
  // 1e-4 and first 500 give 1.05.
  AddText_ExpIgor("X SetScale/P x," + Real(base + t.timeOffset + t.xInterval * first) + ", " + Real(t.xInterval) +
                  "," + Quoted(Chars(t.xUnit, sizeof t.xUnit)) + ", " + w);
  AddText_ExpIgor("X SetScale y,0,0," + Quoted(Chars(t.yUnit, sizeof t.yUnit)) + ", " + w);
  if (!Settings_Setup.IgorGraph) return;
  AppendDisplayCommand_ExpIgor(wave, graph, title, series, trace, base, newGraph, leftAxis, rightAxis);
  // Only a new graph on the left axis is moved into the layout, once per graph.
  if (newGraph && leftAxis) MoveToLayout_ExpIgor(graph, 0, true);
}

void AddMarkers_ExpIgor(TreeNode group, TreeNode series, TreeNode sweep, TreeNode trace) {
  if (State_StimBase.handle.markerTree == nullptr) return;
  const PulsedSweep& w = *static_cast<const PulsedSweep*>(sweep);
  const PulsedTrace& t = T(trace);
  // Markers count only within [sweep time, sweep time + interval × points). For example, time
  // 10.0, interval 1e-4 and 2000 points give an end of 10.2.
  const double end = w.time + t.xInterval * t.dataPoints;
  const std::string name = MakeWaveName_ExpIgor(group, series, sweep, trace, 4, State_ExpBase.FullSweep);
  for (int32_t i = 0; i < GetEntries_MarkerProcs(); ++i) {
    double time = 0;
    int32_t number = 0;
    uint8_t kind = 0;
    char text[256] = {};
    if (!GetMarkerInfo_MarkerProcs(i, time, number, kind, text)) continue;
    // Trace number 0 tags every trace; any other number tags only the trace with that count.
    if (number != 0 && number != CountOf(trace)) continue;
    if (time < w.time || time >= end) continue;
    // By default the tag is at the time from sweep start: a marker at 10.05 in the sweep above
    // lands at 0.05. ExportTime 3 measures from the export's start time, and ExportTime 2 adds the
    // sweep timer.
    double at = time - w.time;
    if (Settings_Setup.ExportTime == 3) at = time - State_ExpBase.StartTime;
    if (Settings_Setup.ExportTime == 2) at = time - w.time + w.timer;
    AddText_ExpIgor("X Tag/C/N=" + ObjectName_IgorBinary(name, "_SwpM" + Int(i + 1)) + " " + name + "," + Real(at) + ", " +
                    Quoted(std::string(text) + "(" + Int(i + 1) + ")"));
  }
}

void AddPotential_ExpIgor(std::string_view base, TreeNode sweep, TreeNode trace) {
  const TreeHandle& h = State_StimBase.handle;
  // The sweep's stimIndex picks its stimulation; without one, no stimulus waves are written.
  const TreeNode stimulation = Get_Tree(h.stimRoot, static_cast<const PulsedSweep*>(sweep)->stimIndex);
  if (stimulation != nullptr) AddStimulusWaves_ExpIgor(base, sweep, trace, stimulation);
}

void AddStimulusWaves_ExpIgor(std::string_view base, TreeNode sweep, TreeNode trace, TreeNode stimulation) {
  const PulsedTrace& t = T(trace);
  const TreeNode channel = GetTraceDASource_StimDecode(t, stimulation);
  if (channel == nullptr) return;
  const std::string dur = LegalWaveName_IgorBinary(std::string(base) + "_Dur");
  const std::string amp = LegalWaveName_IgorBinary(std::string(base) + "_Amp");
  AddText_ExpIgor("WAVES " + dur + " " + amp);
  AddText_ExpIgor("BEGIN");
  // Non-ramp segments write a point at their start and end, so they draw a step; ramps write only
  // their end, so they draw a slope from the last point. With xStart 0, a 0.1 s step at −0.07 and
  // then a 0.2 s ramp to 0 give (0,−0.07) twice, (0.1,−0.07) and (0.3,0). Segments whose length is
  // not above 0 are skipped.
  double time = 0.0 - t.xStart;
  bool firstWritten = false;
  const int32_t n = GetEntry_Tree(sweep);
  for (int32_t k = 1; k <= Count_Stim(channel); ++k) {
    const TreeNode segment = Child_Stim(channel, k);
    int64_t points = 0;
    double seconds = 0;
    SegmentLength_StimDecode(n, stimulation, channel, t.xInterval, k, points, seconds);
    if (!(seconds > 0)) continue;
    const double amplitude = SegmentAmplitude_OnlineFit(sweep, trace, stimulation, k);
    if (!firstWritten) {
      Add2Reals(time, amplitude);
      firstWritten = true;
    }
    if (SegmentClass(static_cast<const StimSegmentRecord*>(segment)->segClass) != SegmentClass::Ramp)
      Add2Reals(time, amplitude);
    Add2Reals(time + seconds, amplitude);
    time += seconds;
  }
  AddText_ExpIgor("END");
  const auto& unit = static_cast<const StimChannelRecord*>(channel)->dacUnit;
  AddText_ExpIgor("X SetScale x, 0,0,\"s\", " + dur);
  AddText_ExpIgor("X SetScale y, 0,0," + Quoted(Chars(unit, sizeof unit)) + ", " + amp);
}

bool ExportTraceBuffers_ExpIgor() {
  const Hooks_Display& d = Hooks_DisplayNow();
  bool ok = true;
  // Slots that are hidden, unloaded or not in the display are skipped. A listed slot without a
  // trace or samples ends the whole export with FALSE.
  for (int32_t c = kFirstTBuffer_Display; c < kSlots_Display; ++c) {
    int32_t first = 0, shown = 0;
    if (!d.tBufferVisible(c) || !d.tBufferLoaded(c) || !d.tBufferInDisplay(c, first, shown)) continue;
    const TreeNode trace = d.tBufferTrace(c);
    const float* data = State_Display.DisplayBuffers[c].Samples;
    if (trace == nullptr || data == nullptr) return false;
    const PulsedTrace& t = T(trace);
    const std::string w = BufferWaveName_ExpIgor(trace);
    // The samples the display shows; whole sweeps with one trace per wave.
    if (State_ExpIgor.OneTracePerWave) {
      first = 0;
      shown = t.loadedPoints > 0 ? t.loadedPoints : t.dataPoints;
    }
    // Never more samples than the buffer's display slot holds.
    const int32_t held = State_Display.DisplayBuffers[c].Bytes / int32_t(sizeof(float));
    first = std::clamp(first, 0, held);
    const int32_t count = std::clamp(shown, 0, held - first);
    // A buffer is written as a text block both in raw-load mode and in IgorMode 2, since its
    // samples are not in the data file as shown.
    if (State_ExpIgor.UseGBLoad || Settings_Setup.IgorMode == 2) {
      ok = WriteTraceAsASCII_ExpIgor(w, data, first, count, true, true);
    } else {
      ok = WriteBinaryWave_ExpIgor(w, trace, data, first, count, false);
    }
    if (!ok) continue;
    // Unlike PutWaveEnd_ExpIgor, no sweep time base is added to the x start. A slot that failed to
    // write gets no scaling.
    AddText_ExpIgor("X SetScale/P x," + Real(t.timeOffset + t.xInterval * first) + ", " + Real(t.xInterval) + "," +
                    Quoted(Chars(t.xUnit, sizeof t.xUnit)) + ", " + w);
    AddText_ExpIgor("X SetScale y,0,0," + Quoted(Chars(t.yUnit, sizeof t.yUnit)) + ", " + w);
    AddText_ExpIgor("");
  }
  return ok;
}
