// The Parameters window's listings: the fields of the target and everything
// below it (or of the marked nodes only) to the notebook, an ".asc" file or
// the clipboard, chosen and broken into lines by the show flags, and the
// info listings of a replay. A titles line names the fields in the order
// their values follow, so every title stands above its value.
#include "replay/ShowPulsed.h"

#include "base/Buffer.h"
#include "base/Decode.h"
#include "base/IOBytes.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "dialog/CopyToClipboard.h"
#include "dialog/DialogUt.h"
#include "export/ExpASCII.h"
#include "export/ExpBase.h"
#include "replay/ShowAmplifier.h"
#include "replay/ShowPulsedBase.h"
#include "replay/ShowPulsedFill.h"
#include "replay/ShowPulsedProcs.h"
#include "replay/TreeProcs.h"
#include "settings/Setup.h"
#include "shell/Mouse.h"
#include "shell/ScrapUtil.h"
#include "tree/DataFileTrace.h"
#include "tree/ForAll.h"
#include "tree/Pulsed.h"
#include "tree/RunState.h"
#include "tree/TreeTools.h"

#include <cstring>
#include <vector>

namespace {

// How a field's value is turned into text.
enum class Form : uint8_t { Int, Real, Date, Time, Entries, Text, Quoted, FileOffset, Solution, SolValue };

// One field of a level's values line: its position and how it is written.
struct Field {
  int32_t position;
  Form form;
};

// The order of a level's values line, which is also the order of its titles line. It differs from
// position order (138 after 75, 189 before 183). Each Output procedure's values array must match
// its table index by index.
constexpr Field kRootFields[] = {{21, Form::Date}, {24, Form::Entries}, {27, Form::Quoted}, {60, Form::Quoted}};
constexpr Field kGroupFields[] = {{63, Form::Text},   {66, Form::Quoted}, {69, Form::Int}, {72, Form::Entries},
                                  {75, Form::Int},    {138, Form::Quoted}, {78, Form::Real}, {81, Form::Real}};
constexpr Field kSeriesFields[] = {{141, Form::Text},   {144, Form::Quoted}, {147, Form::Int},  {150, Form::Entries},
                                   {153, Form::Int},    {156, Form::Quoted}, {159, Form::Date}, {162, Form::Time},
                                   {165, Form::Time},   {168, Form::Real},   {171, Form::Real}, {174, Form::Real},
                                   {177, Form::Real},   {180, Form::Real},   {189, Form::Real}, {183, Form::Quoted},
                                   {186, Form::Quoted}};
constexpr Field kSweepFields[] = {{252, Form::Text}, {255, Form::Quoted}, {258, Form::Int},  {261, Form::Entries},
                                  {264, Form::Int},  {267, Form::Time},   {270, Form::Time}, {273, Form::Real},
                                  {282, Form::Real}, {285, Form::Real},   {288, Form::Real}, {291, Form::Real},
                                  {294, Form::Real}, {297, Form::Real},   {300, Form::Real}, {303, Form::Real},
                                  {306, Form::Real}, {309, Form::Real},   {279, Form::Real}, {276, Form::Real},
                                  {315, Form::Text}, {312, Form::Text}};
// Forty-two trace fields; the static_assert in OutputTrace_29 holds the values array to this
// count.
constexpr Field kTraceFields[] = {
    {393, Form::Text},  {396, Form::Quoted}, {399, Form::Int},  {402, Form::Int},        {405, Form::Int},
    {408, Form::Int},   {411, Form::Int},    {504, Form::FileOffset}, {417, Form::Text},  {420, Form::Text},
    {414, Form::Text},  {423, Form::Quoted}, {426, Form::Real}, {429, Form::Real},       {435, Form::Quoted},
    {438, Form::Quoted}, {441, Form::Real},  {444, Form::Real}, {450, Form::Real},       {447, Form::Real},
    {453, Form::Real},  {456, Form::Real},   {432, Form::Real}, {459, Form::Real},       {501, Form::Int},
    {486, Form::Int},   {507, Form::Real},   {462, Form::Real}, {465, Form::Real},       {468, Form::Real},
    {471, Form::Real},  {474, Form::Real},   {477, Form::Real}, {480, Form::Real},       {483, Form::Real},
    {510, Form::Real},  {513, Form::Real},   {516, Form::Real}, {489, Form::Solution},   {495, Form::Solution},
    {492, Form::SolValue}, {498, Form::SolValue}};

// Only the rows the run kind makes are listed: a flag kept for a position
// belongs to whichever row stands there.
bool RowExists(int32_t position) { return DefaultTitle_ShowPulsedFill(position)[0] != '\0'; }

// Collects the positions of existing rows in list order; N is only the room needed. Flags are not
// checked here; WriteTitles_ShowPulsedProcs receives every existing row.
template <std::size_t N>
void WriteLevelTitles(const Field (&fields)[N]) {
  int32_t positions[N];
  int32_t count = 0;
  for (const Field& f : fields)
    if (RowExists(f.position)) positions[count++] = f.position;
  WriteTitles_ShowPulsedProcs(positions, count, true);
}

// The values of one field: the number (for numeric forms), the text and the
// trace (for solutions).
struct Value {
  int32_t integer = 0;
  double real = 0;
  const char* text = "";
  // Upper bound on the characters of text; 0 means read up to the terminating NUL.
  int32_t textLength = 0;
  TreeNode node = nullptr;
  const PulsedTrace* trace = nullptr;
  bool temporary = false;
};

// Skips rows the run kind lacks and rows whose flag is off. The decode procedures take the
// position and add to the line themselves; text forms go through FillupAndConcat. Solutions pass
// true for positions 489 and 492. A solution is enabled when its value is enabled or the window is
// closed.
void Emit(const Field& f, const Value& v) {
  if (!RowExists(f.position) || !Flag_ShowPulsedBase(f.position)) return;
  char text[1024] = "";
  switch (f.form) {
    case Form::Int: DecodeInt_ShowPulsedProcs(f.position, v.integer, text); break;
    case Form::Real: DecodeReal_ShowPulsedProcs(f.position, v.real, text); break;
    case Form::Date: DecodeDate_ShowPulsedProcs(f.position, v.real, text); break;
    case Form::Time: DecodeTime_ShowPulsedProcs(f.position, v.real, text, true); break;
    case Form::Entries: DecodeEntries_ShowPulsedProcs(f.position, v.node, text); break;
    case Form::FileOffset: DecodeFileOffset_ShowPulsedProcs(f.position, v.integer, v.temporary, text); break;
    case Form::Solution:
      DecodeSolution_ShowPulsedProcs(f.position, *v.trace, f.position == 489, text,
                                     Value_ShowPulsedBase(f.position).enabled || !Dialog_ShowPulsed.Open);
      break;
    case Form::SolValue: DecodeSolValue_ShowPulsedProcs(f.position, *v.trace, f.position == 492, text); break;
    case Form::Text:
    case Form::Quoted: {
      const int32_t n = v.textLength > 0 ? v.textLength : int32_t(std::strlen(v.text));
      int32_t length = 0;
      while (length < n && v.text[length] != '\0') ++length;
      FillupAndConcat_ShowPulsedProcs(f.position, StrRef(v.text, length - 1),
                                      f.form == Form::Quoted && QuoteString_ShowPulsedBase);
      break;
    }
  }
}

// Text value; bound is the size of the char array it reads.
Value Text(const char* chars, int32_t bound) {
  Value v;
  v.text = chars;
  v.textLength = bound;
  return v;
}
Value Int(int32_t n) {
  Value v;
  v.integer = n;
  return v;
}
Value Real(double x) {
  Value v;
  v.real = x;
  return v;
}
Value Entries(TreeNode node) {
  Value v;
  v.node = node;
  return v;
}

// The line is cleared even when writing failed, so the next level starts empty.
bool Finish() {
  const bool ok = WriteToOutput_ShowPulsedProcs();
  ClearLine_ShowPulsedProcs();
  return ok;
}

// Unchecked casts; each caller must pass a node of the matching level.
const PulsedGroup* G(TreeNode n) { return static_cast<const PulsedGroup*>(n); }
const PulsedSeries* S(TreeNode n) { return static_cast<const PulsedSeries*>(n); }
const PulsedSweep* W(TreeNode n) { return static_cast<const PulsedSweep*>(n); }
const PulsedTrace* AsTrace(TreeNode n) { return static_cast<const PulsedTrace*>(n); }

// With the root level flag off, writes nothing and returns success, so recursion continues below.
bool OutputRoot_24(TreeNode root) {
  SpinMouse_ShowPulsed();
  ClearLine_ShowPulsedProcs();
  if (!Flag_ShowPulsedBase(945)) return true;
  const auto& r = *static_cast<const PulsedRoot*>(root);
  Emit(kRootFields[0], Real(r.startTime));
  Emit(kRootFields[1], Entries(root));
  Emit(kRootFields[2], Text(r.programVersion, 32));
  Emit(kRootFields[3], Text(r.rootText, 400));
  return Finish();
}

bool OutputGroup_25(TreeNode group) {
  SpinMouse_ShowPulsed();
  ClearLine_ShowPulsedProcs();
  if (!Flag_ShowPulsedBase(942)) return true;
  const PulsedGroup& g = *G(group);
  // Names the node, for example "GROUP_3"; deeper levels join all counts with "_", as in
  // "SERIES_3_2".
  char header[40] = "GROUP_";
  Integer_Decode(g.groupCount, header, 0);
  const Value values[] = {Text(header, 40),          Text(g.label, 32),      Int(g.groupCount),
                          Entries(group),            Int(g.experimentNumber), Text(g.text, 80),
                          Real(g.matrixWidth),       Real(g.matrixHeight)};
  for (std::size_t i = 0; i < std::size(kGroupFields); ++i) Emit(kGroupFields[i], values[i]);
  return Finish();
}

// The series time shifted by the first sweep's timer minus its time; 0 with no sweeps. Example:
// time 100, sweep time 100.5, timer 2.5 gives 100 + 2.5 - 100.5 = 2.0.
double SeriesTimer(TreeNode series) {
  if (Entries_Tree(series) == 0) return 0;
  const PulsedSweep& first = *W(Get_Tree(series, 1));
  return S(series)->time + first.timer - first.time;
}

bool OutputSeries_27(TreeNode group, TreeNode series) {
  SpinMouse_ShowPulsed();
  ClearLine_ShowPulsedProcs();
  if (!Flag_ShowPulsedBase(939)) return true;
  const PulsedSeries& s = *S(series);
  char header[48] = "SERIES_";
  Integer_Decode(G(group)->groupCount, header, 0);
  Concat_Strings(header, "_");
  Integer_Decode(s.seriesCount, header, 0);
  // s.time serves both the Date field 159 and the Time field 162.
  const Value values[] = {Text(header, 48),       Text(s.label, 32),         Int(s.seriesCount),
                          Entries(series),        Int(s.numberOfSweeps),     Text(s.userName, 80),
                          Real(s.time),           Real(s.time),              Real(SeriesTimer(series)),
                          Real(s.seriesParams[0]), Real(s.seriesParams[1]),  Real(s.seriesParams[2]),
                          Real(s.seriesParams[3]), Real(s.seriesParams[4]),  Real(s.seriesParams[5]),
                          Text(s.comment, 80),    Text(s.methodName, 32)};
  for (std::size_t i = 0; i < std::size(kSeriesFields); ++i) Emit(kSeriesFields[i], values[i]);
  return Finish();
}

bool OutputSweep_28(TreeNode group, TreeNode series, TreeNode sweep) {
  SpinMouse_ShowPulsed();
  ClearLine_ShowPulsedProcs();
  if (!Flag_ShowPulsedBase(936)) return true;
  const PulsedSweep& w = *W(sweep);
  char header[56] = "SWEEP_";
  Integer_Decode(G(group)->groupCount, header, 0);
  Concat_Strings(header, "_");
  Integer_Decode(S(series)->seriesCount, header, 0);
  Concat_Strings(header, "_");
  Integer_Decode(w.sweepCount, header, 0);
  char in[20], out[20];
  // The digital in and out words become bit texts, listed as the last two text fields.
  DecodeBits_ShowPulsedProcs(w.digitalIn, in);
  DecodeBits_ShowPulsedProcs(w.digitalOut, out);
  const Value values[] = {Text(header, 56), Text(w.label, 32), Int(w.sweepCount), Entries(sweep),
                          Int(w.stimIndex), Real(w.time),      Real(w.timer),     Real(w.temperature),
                          Real(w.userParams[0]), Real(w.userParams[1]), Real(w.userParams[2]), Real(w.userParams[3]),
                          Real(w.userParams[4]), Real(w.userParams[5]), Real(w.userParams[6]), Real(w.userParams[7]),
                          Real(w.userParams[8]), Real(w.userParams[9]), Real(w.rmsNoise),    Real(w.pipettePressure),
                          Text(in, 20),     Text(out, 20)};
  for (std::size_t i = 0; i < std::size(kSweepFields); ++i) Emit(kSweepFields[i], values[i]);
  return Finish();
}

bool OutputTrace_29(TreeNode group, TreeNode series, TreeNode sweep, TreeNode trace) {
  SpinMouse_ShowPulsed();
  ClearLine_ShowPulsedProcs();
  if (!Flag_ShowPulsedBase(933)) return true;
  const PulsedTrace& t = *AsTrace(trace);
  char header[64] = "TRACE_";
  AppendTargetID_DialogUt(header, G(group)->groupCount, S(series)->seriesCount, W(sweep)->sweepCount, t.traceCount);
  char mode[32], ampl[32], kind[64], format[32];
  DecodeMode_ShowPulsed(t.recordingMode, mode);
  DecodeAmplIndex_ShowAmplifier(series, trace, ampl);
  DecodeDataKind_ShowPulsedProcs(t, kind);
  DecodeDataFormat_18(t.dataFormat, format);
  // The file offset also carries whether the data sits in the temporary file.
  Value offset = Int(t.dataOffset);
  offset.temporary = t.inTempFile;
  // Solution fields need only the trace, so one value serves all four solution positions.
  Value solution;
  solution.trace = &t;
  const Value values[] = {Text(header, 64),      Text(t.label, 32),          Int(t.traceCount),
                          Int(t.dataPoints),     Int(t.averageCount),        Int(t.leakCount),
                          Int(t.leakTraces),     offset,                     Text(mode, 32),
                          Text(ampl, 32),        Text(kind, 64),             Text(format, 32),
                          Real(t.dataFactor),    Real(t.timeOffset),         Text(t.yUnit, 8),
                          Text(t.xUnit, 8),      Real(t.xInterval),          Real(t.xStart),
                          Real(t.yOffset),       Real(t.yRange),             Real(t.yMin),
                          Real(t.yMax),          Real(t.zeroOffset),         Real(t.bandwidth),
                          Int(t.daChannel),      Int(t.adChannel),           Real(t.holding),
                          Real(t.pipetteResistance), Real(t.cellPotential),  Real(t.sealResistance),
                          Real(t.cSlow),         Real(GSeriesToValue_19(t.gSeries)), Real(t.rsValue),
                          Real(t.leakCompensation), Real(t.membraneConductance), Real(t.xPosition),
                          Real(t.yPosition),     Real(t.zPosition),          solution,
                          solution,              solution,                   solution};
  static_assert(std::size(values) == std::size(kTraceFields));
  for (std::size_t i = 0; i < std::size(kTraceFields); ++i) Emit(kTraceFields[i], values[i]);
  return Finish();
}

bool OutputSecm_30(TreeNode series, bool titles) {
  // Writes nothing and reports success unless "SECM" is set and the series scan bytes begin with
  // "SCM"; the same happens if the scan-parameter hook fails.
  if (!Settings_Setup.SECM || series == nullptr || std::memcmp(S(series)->scan.bytes, "SCM", 3) != 0) return true;
  ScanParams_ShowPulsed p;
  if (!InstalledHooks_ShowPulsed().scanParameters(series, p)) return true;
  const uint8_t* scan = S(series)->scan.bytes;
  char text[64];
  struct Named {
    int32_t position;
    double value;
  };
  const Named reals[] = {{639, p.xOrigin},   {642, p.yOrigin},      {645, p.zOrigin},      {693, p.xStart},
                         {696, p.yStart},    {699, p.zStart},       {648, p.xSlope},       {651, p.ySlope},
                         {654, p.scanSpeed}, {657, p.stopLevel},    {660, p.lineWait},     {663, p.minIncrement}};
  const Named more[] = {{666, p.hpglScaling},   {669, p.cdAmplitude},    {672, p.cdFrequency},
                        {675, p.breakAfterDelta}, {681, p.xIncrement},   {678, p.yIncrement},
                        {684, p.pullUpDistance}, {687, p.piezoStepSize}, {690, p.measureInterval}};
  // Title order must follow the order the values are written below: six text rows, the first
  // reals, the two matrix indices, then the remaining reals.
  std::vector<int32_t> order = {606, 609, 627, 612, 615, 618};
  for (const Named& n : reals) order.push_back(n.position);
  order.push_back(702);
  order.push_back(705);
  for (const Named& n : more) order.push_back(n.position);
  ClearLine_ShowPulsedProcs();
  // Titles only when asked for and flag 931 is on; the info listings pass false.
  if (titles && Flag_ShowPulsedBase(931)) WriteTitles_ShowPulsedProcs(order.data(), int32_t(order.size()), true);
  DecodeScanMode_20(scan, text);
  FillupAndConcat_ShowPulsedProcs(606, text, false);
  DecodeYesNo_ShowPulsedProcs(p.alternate, text);
  FillupAndConcat_ShowPulsedProcs(609, text, false);
  DecodeYesNo_ShowPulsedProcs(p.collisionPrevention, text);
  FillupAndConcat_ShowPulsedProcs(627, text, false);
  DecodeScanAxis_21(scan, text);
  FillupAndConcat_ShowPulsedProcs(612, text, false);
  DecodeOperationMode_22(p.operationMode, text);
  FillupAndConcat_ShowPulsedProcs(615, text, false);
  DecodeRegulationInput_23(p.regulationInput, text);
  FillupAndConcat_ShowPulsedProcs(618, text, false);
  for (const Named& n : reals) DecodeReal_ShowPulsedProcs(n.position, n.value, text);
  DecodeInt_ShowPulsedProcs(702, p.matrixXIndex, text);
  DecodeInt_ShowPulsedProcs(705, p.matrixYIndex, text);
  for (const Named& n : more) DecodeReal_ShowPulsedProcs(n.position, n.value, text);
  return Finish();
}

// With marked-only listing, unmarked nodes write no line of their own but are still walked into.
bool Visible(TreeNode node) { return !State_StimBase.markedOnly || GetMark_Tree(node); }
bool Clip() { return WriteToClip_ShowPulsedBase; }

bool WriteTrace_31(TreeNode group, TreeNode series, TreeNode sweep, TreeNode trace) {
  if (Visible(trace)) {
    // A trace titles line is written only before the first trace of each sweep, and only with both
    // the level flag and its titles flag on.
    if (Flag_ShowPulsedBase(933) && Flag_ShowPulsedBase(934) && GetEntry_Tree(trace) == 1) WriteLevelTitles(kTraceFields);
    if (!OutputTrace_29(group, series, sweep, trace)) return false;
    // The amplifier state goes only to the notebook or file, never to the clipboard.
    if (!Clip() && Flag_ShowPulsedBase(924) &&
        !OutputAmplState_ShowAmplifier(series, trace, GetEntry_Tree(trace) == 1, false))
      return false;
  }
  // On the clipboard each visited level ends its own line.
  if (Clip()) WriteLn_ShowPulsedProcs();
  return true;
}

bool WriteSweep_32(TreeNode group, TreeNode series, TreeNode sweep, bool backwards) {
  if (Visible(sweep)) {
    if (Flag_ShowPulsedBase(936) && Flag_ShowPulsedBase(937) && GetEntry_Tree(sweep) == 1) WriteLevelTitles(kSweepFields);
    if (!OutputSweep_28(group, series, sweep)) return false;
  }
  // The clipboard lists just the target's own node at this level; no children are walked.
  if (Clip()) {
    WriteLn_ShowPulsedProcs();
    return true;
  }
  return InSweep_ForAll(group, series, sweep, WriteTrace_31, backwards);
}

bool WriteSeries_33(TreeNode group, TreeNode series, bool backwards) {
  if (Visible(series)) {
    // Unlike sweeps and traces, a series writes its titles line before every series, not only the
    // first.
    if (Flag_ShowPulsedBase(939) && Flag_ShowPulsedBase(940)) WriteLevelTitles(kSeriesFields);
    if (!OutputSeries_27(group, series)) return false;
    if (!Clip()) {
      if (Flag_ShowPulsedBase(927) && !OutputAmplState_ShowAmplifier(series, nullptr, true, true)) return false;
      // The amplifier state (927) and scan parameters (753) follow each series line, each under
      // its own flag.
      if (Flag_ShowPulsedBase(753) && !OutputSecm_30(series, true)) return false;
    }
  }
  if (Clip()) {
    WriteLn_ShowPulsedProcs();
    return true;
  }
  return InSeries_ForAll(group, series, WriteSweep_32, backwards);
}

bool WriteGroup_34(TreeNode group, bool backwards) {
  if (Visible(group)) {
    if (Flag_ShowPulsedBase(942) && Flag_ShowPulsedBase(943)) WriteLevelTitles(kGroupFields);
    if (!OutputGroup_25(group)) return false;
  }
  if (Clip()) {
    WriteLn_ShowPulsedProcs();
    return true;
  }
  return InGroup_ForAll(group, WriteSeries_33, backwards);
}

bool WriteRoot_35(TreeNode root) {
  if (Visible(root)) {
    if (Flag_ShowPulsedBase(945) && Flag_ShowPulsedBase(946)) WriteLevelTitles(kRootFields);
    if (!OutputRoot_24(root)) return false;
  }
  if (Clip()) {
    WriteLn_ShowPulsedProcs();
    return true;
  }
  // A listing from the root covers every group, forward.
  return InRoot_ForAll(root, WriteGroup_34, false);
}

// The level flag `position` forced on for one copy.
class ForcedFlag {
 public:
  explicit ForcedFlag(int32_t position) : position_(position), was_(Flag_ShowPulsedBase(position)) {
    SetFlag_ShowPulsedBase(position, true);
  }
  ~ForcedFlag() { SetFlag_ShowPulsedBase(position_, was_); }
  ForcedFlag(const ForcedFlag&) = delete;
  ForcedFlag& operator=(const ForcedFlag&) = delete;

 private:
  int32_t position_;
  bool was_;
};

// Pane 0 (the collapsed view) copies the target's whole path plus amplifier and scan parameters,
// stopping at the first failure. Panes 1..5 copy one level with its flag forced on, pane 6 the
// amplifier state, and any other pane the scan parameters.
bool WriteClipboard(const TreeHandle& h) {
  switch (ActivePane_ShowPulsed()) {
    case 0: {
      bool ok = WriteRoot_35(h.root) && WriteGroup_34(h.group, false) && WriteSeries_33(h.group, h.series, false) &&
                WriteSweep_32(h.group, h.series, h.sweep, false) && WriteTrace_31(h.group, h.series, h.sweep, h.trace);
      ok = ok && OutputAmplState_ShowAmplifier(h.series, h.trace, true, false);
      return ok && OutputSecm_30(h.series, true);
    }
    case 1: {
      ForcedFlag f(945);
      return WriteRoot_35(h.root);
    }
    case 2: {
      ForcedFlag f(942);
      return WriteGroup_34(h.group, false);
    }
    case 3: {
      ForcedFlag f(939);
      return WriteSeries_33(h.group, h.series, false);
    }
    case 4: {
      ForcedFlag f(936);
      return WriteSweep_32(h.group, h.series, h.sweep, false);
    }
    case 5: {
      ForcedFlag f(933);
      return WriteTrace_31(h.group, h.series, h.sweep, h.trace);
    }
    case 6: return OutputAmplState_ShowAmplifier(h.series, h.trace, true, false);
    default: {
      ForcedFlag f(930);
      return OutputSecm_30(h.series, true);
    }
  }
}

// Target levels 0..3 pick root to sweep; any other value lists from the trace. Each level's write
// then walks everything below it.
bool WriteTarget(const TreeHandle& h) {
  switch (h.targetLevel) {
    case 0: return WriteRoot_35(h.root);
    case 1: return WriteGroup_34(h.group, false);
    case 2: return WriteSeries_33(h.group, h.series, false);
    case 3: return WriteSweep_32(h.group, h.series, h.sweep, false);
    default: return WriteTrace_31(h.group, h.series, h.sweep, h.trace);
  }
}

// The listing itself, to the output in force; a file is already chosen.
void Write(bool toFile) {
  TreeHandle& h = State_StimBase.handle;
  const CursorShape cursor = GetCursorShape_Mouse();
  State_ExpBase.WritingOK = true;
  if (toFile && !OpenOutput_ExpBase(kRead_FileOpenMode | kWrite_FileOpenMode | kCreate_FileOpenMode | kTruncate_FileOpenMode)) {
    WriteAlertLine_TermIO("Problems opening ASCII file.");
    State_StimBase.markedOnly = State_StimBase.markedOverride = false;
    return;
  }
  const Hooks_TreeProcs& control = InstalledHooks_TreeProcs();
  control.startRunning(StrRef("exporting"));
  ClearLine_ShowPulsedProcs();
  bool ok = WriteToClip_ShowPulsedBase ? WriteClipboard(h) : WriteTarget(h);
  State_StimBase.markedOnly = State_StimBase.markedOverride = false;
  // The file is closed even after a failed write; both results count toward ok.
  if (toFile) ok = CloseOutput_ExpBase() && ok;
  if (!ok) WriteAlertLine_TermIO("Problems generating Parameter Table.");
  // Ends the running state and restores the cursor the listing began with.
  control.stopRunning();
  SetCursorShape_Mouse(cursor);
}

// The output mode is set before DoWrite_36 reads it and cleared after; the marked flags are
// cleared by the write itself.
void Listing(bool toFile, bool marked) {
  WriteToFile_ShowPulsedBase = toFile;
  WriteToClip_ShowPulsedBase = false;
  State_StimBase.markedOnly = State_StimBase.markedOverride = marked;
  DoWrite_36();
  WriteToFile_ShowPulsedBase = false;
}

bool SameNode(int32_t level, TreeNode node) { return LastTarget_ShowPulsed(level) == node; }

// The info listing of one level: `output` writes its values.
template <typename Output>
void Info(int32_t levelFlag, int32_t level, TreeNode node, TreeNode root, TreeNode group, TreeNode series,
          TreeNode sweep, TreeNode trace, Output output) {
  // Nothing is written when the level's flag is off or no trace is given.
  if (FlagsPtr_ShowPulsedBase[levelFlag] == 0 || trace == nullptr) return;
  SavedState_ShowPulsedProcs saved;
  PushState_ShowPulsedProcs(saved);
  // Retargets only when the node differs from the level's last target; the state push and pop
  // around it restore the line and output settings afterwards.
  if (!SameNode(level, node)) Target_ShowPulsed(root, group, series, sweep, trace, -1);
  WriteLn_ShowPulsedProcs();
  output();
  PopState_ShowPulsedProcs(saved);
}

}  // namespace

// Relatives_TreeProcs fills the handle from the selected target; a listing needs a trace there.
void DoWrite_36() {
  TreeHandle& h = State_StimBase.handle;
  Relatives_TreeProcs(h.selectedTarget);
  if (h.trace == nullptr) {
    WriteAlertLine_TermIO("Cannot write: no valid selection in Tree!");
    State_StimBase.markedOnly = State_StimBase.markedOverride = false;
    return;
  }
  if (WriteToFile_ShowPulsedBase) {
    // The chooser proposes the data file's name with the new extension.
    if (!SelectFile_ExpASCII("ASCII parameter file", ".asc")) {
      State_StimBase.markedOnly = State_StimBase.markedOverride = false;
      return;
    }
  }
  Write(WriteToFile_ShowPulsedBase);
}

// Writes the marked nodes to the output file already chosen, with no chooser, and reports whether
// writing went well.
bool MarkedToNamedFile_ShowPulsed() {
  TreeHandle& h = State_StimBase.handle;
  Relatives_TreeProcs(h.selectedTarget);
  if (h.trace == nullptr) {
    WriteAlertLine_TermIO("Cannot write: no valid selection in Tree!");
    return false;
  }
  WriteToFile_ShowPulsedBase = true;
  WriteToClip_ShowPulsedBase = false;
  State_StimBase.markedOnly = State_StimBase.markedOverride = true;
  Write(true);
  WriteToFile_ShowPulsedBase = false;
  return State_ExpBase.WritingOK;
}

void DoTargetToNotebook_37() { Listing(false, false); }
void DoMarkedToNotebook_38() { Listing(false, true); }
void DoTargetToFile_39() { Listing(true, false); }
void DoMarkedToFile_40() { Listing(true, true); }

// Runs any listing into a new paste buffer and then hands the buffer to the clipboard. The state
// push and pop restore the output settings afterwards.
void ListToClipboard_ShowPulsed(void (*listing)()) {
  const TextBuffer paste = Create_Buffer("Edit.Paste", BufferOrganization::Text);
  if (paste == nullptr) {
    WriteAlertLine_TermIO("Could not create paste buffer.");
    return;
  }
  PasteBuffer_ShowPulsedBase = paste;
  SavedState_ShowPulsedProcs saved;
  PushState_ShowPulsedProcs(saved);
  WriteToClip_ShowPulsedBase = true;
  State_StimBase.markedOnly = State_StimBase.markedOverride = false;
  listing();
  PutPasteBuffer_ScrapUtil();
  PopState_ShowPulsedProcs(saved);
}

void ToClipboard_79() {
  // When the option copy dialog returns true, nothing is listed.
  if (OptionCopyDialog_CopyToClipboard()) return;
  ListToClipboard_ShowPulsed(DoWrite_36);
}

void RootInfo_ShowPulsed(TreeNode root, TreeNode group, TreeNode series, TreeNode sweep, TreeNode trace) {
  Info(945, 0, root, root, group, series, sweep, trace, [&] { OutputRoot_24(root); });
}

void GroupInfo_ShowPulsed(TreeNode root, TreeNode group, TreeNode series, TreeNode sweep, TreeNode trace) {
  Info(942, 1, group, root, group, series, sweep, trace, [&] { OutputGroup_25(group); });
}

// The series info also brings the amplifier state and the scan parameters, without their titles
// lines.
void SeriesInfo_ShowPulsed(TreeNode root, TreeNode group, TreeNode series, TreeNode sweep, TreeNode trace) {
  Info(939, 2, series, root, group, series, sweep, trace, [&] {
    OutputSeries_27(group, series);
    if (Flag_ShowPulsedBase(927)) OutputAmplState_ShowAmplifier(series, nullptr, false, true);
    if (Flag_ShowPulsedBase(753)) OutputSecm_30(series, false);
  });
}

void SweepInfo_ShowPulsed(TreeNode root, TreeNode group, TreeNode series, TreeNode sweep, TreeNode trace) {
  Info(936, 3, sweep, root, group, series, sweep, trace, [&] { OutputSweep_28(group, series, sweep); });
}

// The trace info adds the trace's amplifier state when flag 924 is on.
void TraceInfo_ShowPulsed(TreeNode root, TreeNode group, TreeNode series, TreeNode sweep, TreeNode trace) {
  Info(933, 4, trace, root, group, series, sweep, trace, [&] {
    OutputTrace_29(group, series, sweep, trace);
    if (Flag_ShowPulsedBase(924)) OutputAmplState_ShowAmplifier(series, trace, true, false);
  });
}
