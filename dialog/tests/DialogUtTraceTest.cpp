// Trace kinds and names against an in-memory configuration and run state:
// the naming table, the monitor names of the amplifier set-ups, the trace
// list positions, the classification of a sweep's traces and the choice of
// their trace counts.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "base/Buffer.h"
#include "base/BufferText.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "dialog/DialogUt.h"

namespace {

// Holds everything the installed services answer from: configuration values by key, the trace
// table's kind and index by trace count, and run state by key. A key or count never set reads as
// 0, because std::map's operator[] inserts a zero value.
struct FakeSetup {
  std::map<std::string, int32_t> values;
  std::map<int32_t, int32_t> tcKind, tcEnumerator;
  std::map<std::string, int32_t> state;
};
// The service lambdas capture nothing and reach the data through this global. SetUp replaces it
// before each test, so no table or state carries over between tests.
FakeSetup F;

class DialogUtTraceTest : public testing::Test {
 protected:
  void SetUp() override {
    F = FakeSetup{};
    // Defaults are one board, one probe, active amplifier 1 and four shown traces. The tests
    // overwrite these where a case needs other values.
    F.values = {{"AmplBoards", 1}, {"Probes", 1}, {"ActiveAmpl", 1}, {"ShownTraces", 4}};
    Services_DialogUt s{};
    // TcKind and TcEnumerator are answered per trace count from the table. Every other key comes
    // from values, whatever index is passed.
    s.setupValue = [](StrRef key, int32_t index) {
      const std::string k(key.view());
      if (k == "TcKind") return F.tcKind[index];
      if (k == "TcEnumerator") return F.tcEnumerator[index];
      return F.values[k];
    };
    s.stateValue = [](StrRef key) { return F.state[std::string(key.view())]; };
    // The ADC name is built from the channel, so an expected "Adc5 name" proves the name came
    // through this service and not from the naming table.
    s.adcName = [](int32_t channel, StrVar name) {
      Assign_Strings(name, StrRef(std::string_view("Adc" + std::to_string(channel) + " name")));
    };
    InstallServices_DialogUt(s);
  }
  // Installing an empty services record detaches the lambdas from F once the test ends.
  void TearDown() override { InstallServices_DialogUt(Services_DialogUt{}); }

  static std::string Name(int32_t kind, int32_t index) {
    char name[80] = {};
    TcKind_to_String_DialogUt(uint8_t(kind), index, name);
    return name;
  }
  // Table rows: trace count i gets kind and index.
  static void Table(std::initializer_list<std::pair<int32_t, int32_t>> rows) {
    // Counting starts at 1, so the first row is trace count 1. For example, Table({{1, 0}, {2,
    // 3}}) sets tcKind[1] = 1, tcKind[2] = 2 and ShownTraces = 2.
    int32_t i = 1;
    for (const auto& [kind, index] : rows) {
      F.tcKind[i] = kind;
      F.tcEnumerator[i] = index;
      ++i;
    }
    F.values["ShownTraces"] = i - 1;
  }
};

struct NameCase {
  int32_t kind;
  int32_t index;
  const char* name;
};

TEST_F(DialogUtTraceTest, NamesByKindAndIndex) {
  // The rows show the shifts between index and text: kind 0 index 4 gives "Trace 5" and kind 4
  // index 1 gives "Dig-in 0", with index 0 being the whole word. An index past a kind's range
  // gives "-".
  const NameCase cases[] = {
      {0, 4, "Trace 5"},        {2, 5, "Adc5 name"},        {2, 16, "Adc-16"},         {2, 18, "MuxAdc"},
      {2, 21, "MuxAdc2"},       {4, 0, "Dig-in (word)"},    {4, 1, "Dig-in 0"},        {4, 16, "Dig-in 15"},
      {5, 0, "Virtual-1"},      {6, 0, "LockIn_CM"},        {6, 13, "LockIn_Imp|Z|"},  {6, 14, "-"},
      {7, 7, "Chirp_Imp|Z|"},   {7, 8, "-"},                {8, 4, "Photo_Ca"},        {8, 20, "Image_W1"},
      {8, 7, "Unknown_Photomode"}, {9, 6, "Image_W2_2"},    {9, 0, "Image_W1_1"},      {10, 3, "z_slope"},
      {10, 4, "-"},             {11, 3, "V-mean"},          {11, 4, "I-sub"},          {12, 0, "-"},
      {1, 1, "V-mon"},          {1, 2, "-"},                {3, 1, "Leak_V-mon"},      {3, 2, "Leak_Single-1"},
      {3, 3, "Leak_Single-2"},
  };
  // Kind and index are streamed so a failure names the row it came from.
  for (const NameCase& c : cases) EXPECT_EQ(Name(c.kind, c.index), c.name) << c.kind << "/" << c.index;
}

struct MonitorCase {
  int32_t programKind, boards, probes, activeAmpl, multi;
  int32_t index;
  const char* name;
};

TEST_F(DialogUtTraceTest, MonitorNamesBySetUp) {
  const MonitorCase cases[] = {
      {2, 1, 1, 1, 0, 1, "E-mon"},   {2, 2, 1, 1, 0, 3, "Emon-2"},  {2, 2, 1, 1, 0, 4, "-"},
      {0, 1, 1, 0, 0, 2, "I-comp"},  {0, 1, 1, 0, 0, 3, "V-cel"},   {0, 3, 4, 1, 1, 9, "Vmon- 5"},
      {0, 3, 4, 1, 1, 22, "Imon-12"}, {0, 3, 4, 1, 1, 23, "Vmon-12"}, {0, 3, 1, 1, 1, 4, "Imon-3"},
      {0, 1, 1, 1, 0, 0, "I-mon"},
  };
  for (const MonitorCase& c : cases) {
    // ProgramKind and MultiAmplifier are read as run state and the other three as configuration,
    // so each goes into its own map.
    F.state["ProgramKind"] = c.programKind;
    F.values["AmplBoards"] = c.boards;
    F.values["Probes"] = c.probes;
    F.values["ActiveAmpl"] = c.activeAmpl;
    F.state["MultiAmplifier"] = c.multi;
    // With 3 boards and 4 probes in multi-amplifier mode, Imon-k sits at index 2k - 2 and Vmon-k
    // at 2k - 1. So 9 gives "Vmon- 5", 22 gives "Imon-12" and 23 gives "Vmon-12". With one probe,
    // index 4 gives "Imon-3".
    EXPECT_EQ(Name(1, c.index), c.name) << c.index;
  }
  // Only ProgramKind changes here; the rest of the set-up stays as the last loop case left it.
  // This turns kind 11 index 3 from "V-mean" into "E-mean".
  F.state["ProgramKind"] = 2;
  EXPECT_EQ(Name(11, 3), "E-mean");
}

TEST_F(DialogUtTraceTest, TraceListPositions) {
  // Positions 0 to 3 name table rows 1 to 4. Position 4, equal to ShownTraces, gives "-", and from
  // 5 on the names count buffers: 5 is "Buffer 1" and 8 is "Buffer 4".
  Table({{1, 0}, {2, 3}, {0, 2}, {5, 0}});
  struct Case {
    int32_t position;
    const char* name;
  };
  const Case cases[] = {{-1, "Tr undefined"}, {0, "Tr I-mon"}, {1, "Tr Adc3 name"}, {2, "Tr Trace 3"},
                        {4, "-"},             {5, "Tr Buffer 1"}, {8, "Tr Buffer 4"}};
  for (const Case& c : cases) {
    char name[80] = {};
    // The prefix appears only with a real name: "-" stays bare, while "undefined" carries it.
    TraceMenuIndex_to_Name_DialogUt(c.position, "Tr ", name);
    EXPECT_STREQ(name, c.name) << c.position;
  }
}

TEST_F(DialogUtTraceTest, TraceIndexLookups) {
  // The table rows are counts 1 to 5: (0,0), (1,0), (1,1), (0,31) and (2,5).
  Table({{0, 0}, {1, 0}, {1, 1}, {0, 31}, {2, 5}});
  // Kind 0 index 33 is not in the table, yet the result is 34, index + 1. Kind 0 index 31 is found
  // as count 4.
  EXPECT_EQ(GetTraceIndex_DialogUt(0, 33, 0), 34);
  EXPECT_EQ(GetTraceIndex_DialogUt(0, 31, 0), 4);
  EXPECT_EQ(GetTraceIndex_DialogUt(2, 5, 0), 5);
  EXPECT_EQ(GetTraceIndex_DialogUt(2, 6, 0), 1);   // the fallback trace
  // The same miss as above, with a third argument of 7, yields -1 instead of the fallback.
  EXPECT_EQ(GetTraceIndex_DialogUt(2, 6, 7), -1);
  F.state["ActiveAmplifier"] = 0;
  // With amplifier 0, true selects count 2 (kind 1 index 0) and false selects count 3 (kind 1
  // index 1).
  EXPECT_EQ(AmplTrace_to_TraceID_DialogUt(0, true), 2);
  EXPECT_EQ(AmplTrace_to_TraceID_DialogUt(0, false), 3);
  F.state["ActiveAmplifier"] = 3;
  EXPECT_EQ(AmplTrace_to_TraceID_DialogUt(9, true), 1);
}

// This monitor callback never matches, so no trace in the sweep is classified as a monitor.
bool NoMonitor(TraceFacts_DialogUt&) { return false; }
// Claims digital-bit traces (mode 3) and channel 7, reporting photometry kind 2 for channel 7 and
// 0 otherwise. Any other trace is left to the built-in rules.
bool DigitalBitSource(const TraceFacts_DialogUt& t, int16_t& channel, int32_t& photoKind) {
  channel = int16_t(t.TraceNumber);  // the bit number stands in the channel
  photoKind = t.AdcChannel == 7 ? 2 : 0;
  return t.AdcMode == 3 || t.AdcChannel == 7;
}

TEST_F(DialogUtTraceTest, ClassificationByAdcMode) {
  F.values["ActiveAmpl"] = 1;  // two monitor indices (M = 2)
  // Ten kind-0 rows make every count from 1 to 10 a kind-0 entry with index count - 1.
  Table({{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {0, 6}, {0, 7}, {0, 8}, {0, 9}});
  TraceFacts_DialogUt sweep[9];
  const struct {
    uint8_t mode;
    uint16_t dataKind;
    int16_t channel;
    uint8_t kind;
    int32_t index;
  } cases[] = {
      {1, 0, 3, 2, 3},            // AD channel 3
      {1, 0, 7, 8, 1},            // photometry channel of kind 2
      {2, 0, 0, 4, 0},            // digital word
      {3, 0, 0, 4, 5},            // digital bit 4 (trace number 4 + 1)
      {4, 1u << 2, 3, 6, 2},      // lock-in type 3
      {4, 1u << 2, 33, 9, 2},     // imaging type 33
      {4, 1u << 2, 70, 5, 0},     // the first virtual trace
      {4, 1u << 2, 71, 5, 1},     // the second
      {1, 1u << 1, 0, 3, 2},      // a single leak trace: M + 0
  };
  int32_t n = 0;
  for (const auto& c : cases) {
    sweep[n].TraceNumber = n + 1;
    sweep[n].AdcMode = c.mode;
    sweep[n].DataKind = c.dataKind;
    sweep[n].AdcChannel = c.channel;
    ++n;
  }
  // Only the last trace is a leak trace. With M = 2, leak 1 gets kind 3 index M + 0 = 2.
  sweep[8].LeakNumber = 1;
  TraceContext_DialogUt context{NoMonitor, DigitalBitSource};
  // Each call classifies the trace at position p, given the whole sweep; all are classified before
  // any is checked.
  for (int32_t p = 0; p < n; ++p) Trace_to_TcKind_DialogUt(sweep, n, p, context, false);
  for (int32_t p = 0; p < n; ++p) {
    EXPECT_EQ(sweep[p].Kind, cases[p].kind) << p;
    EXPECT_EQ(sweep[p].KindIndex, cases[p].index) << p;
    EXPECT_EQ(sweep[p].TraceCount, p + 1) << p;  // table index + 1 = trace number
  }
}

TEST_F(DialogUtTraceTest, SecondMatchOfOneEntryFallsThrough) {
  // Kind 2 index 3 is count 3. Both traces match it, but only one may take that entry.
  Table({{0, 0}, {0, 5}, {2, 3}, {0, 9}});
  TraceFacts_DialogUt sweep[2];
  for (TraceFacts_DialogUt& t : sweep) {
    t.AdcMode = 1;
    t.AdcChannel = 3;
    t.TraceNumber = 7;
  }
  TraceContext_DialogUt context{};
  Trace_to_TcKind_DialogUt(sweep, 2, 0, context, false);
  Trace_to_TcKind_DialogUt(sweep, 2, 1, context, false);
  EXPECT_EQ(sweep[0].TraceCount, 3);
  EXPECT_EQ(sweep[1].TraceCount, 1);  // pass 3: the first free entry of kind 0
}

TEST_F(DialogUtTraceTest, ReassignChoosesAnewOwnCountIsFree) {
  // Kind 2 index 3 sits at count 2, while the trace already holds count 5 (kind 0 index 4).
  Table({{0, 0}, {2, 3}, {0, 2}, {0, 3}, {0, 4}});
  TraceFacts_DialogUt t;
  t.Kind = 2;
  t.KindIndex = 3;
  t.TraceCount = 5;
  TraceContext_DialogUt context{};
  // Without reassigning, a held count that is still free is kept.
  Trace_to_TcKind_DialogUt(&t, 1, 0, context, false);
  EXPECT_EQ(t.TraceCount, 5);
  // With reassigning, the count is chosen anew from the matching entry, giving 2.
  Trace_to_TcKind_DialogUt(&t, 1, 0, context, true);
  EXPECT_EQ(t.TraceCount, 2);
}

TEST_F(DialogUtTraceTest, DefaultCountsAndTheFailureLine) {
  // Warnings go through TermIO into the "/Shell/List" text buffer; they are read back from there
  // after Flush_TermIO.
  InitModule_Buffer();
  BufferHandle shell = Create_Buffer("/Shell", BufferOrganization::Directory);
  TextBuffer list = Create_Buffer("/Shell/List", BufferOrganization::Text);
  ASSERT_TRUE(shell && list);
  // The two rows give one kind-0 entry. The first trace takes it, and the other two traces get 0.
  Table({{0, 0}, {1, 0}});
  TraceFacts_DialogUt sweep[3];
  Assign_Strings(sweep[2].Label, "Imon");
  // An unlabelled trace is named by its 1-based position, so sweep[1] appears as "trace[2]". A
  // labelled trace is named by its label.
  AssignDefaultTraceCounts_DialogUt(sweep, 3);
  EXPECT_EQ(sweep[0].TraceCount, 1);
  EXPECT_EQ(sweep[1].TraceCount, 0);
  EXPECT_EQ(sweep[2].TraceCount, 0);
  Flush_TermIO();
  const int32_t lines = RecordCount_BufferText(list);
  ASSERT_GE(lines, 2);
  char line[256] = {};
  // Records are read 1-based up to lines, so lines - 1 is the second-to-last message.
  Get_BufferText(list, lines - 1, line);
  EXPECT_STREQ(line, "TraceCount of trace[2] is not defined in TraceProperties, and faild to be assigned.");
  Get_BufferText(list, lines, line);
  EXPECT_STREQ(line, "TraceCount of trace \"Imon\" is not defined in TraceProperties, and faild to be assigned.");
  Shutdown_Buffer();
}

TEST_F(DialogUtTraceTest, TargetIdStopsAtTheFirstMissingRecord) {
  char text[64] = "id ";
  // Text is appended to what the buffer already holds. Parts stop at the first -1, so the 4 after
  // it is dropped.
  AppendTargetID_DialogUt(text, 3, 2, -1, 4);
  EXPECT_STREQ(text, "id 3_2");
  char full[64] = {};
  AppendTargetID_DialogUt(full, 3, 2, 15, 1);
  EXPECT_STREQ(full, "3_2_15_1");
  char none[64] = {};
  // A first part of -1 appends nothing at all.
  AppendTargetID_DialogUt(none, -1, 2, 15, 1);
  EXPECT_STREQ(none, "");
}

}  // namespace
