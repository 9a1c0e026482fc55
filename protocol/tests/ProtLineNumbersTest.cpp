// Numbers on event lines that no item can take: beyond the reals, NaN and
// infinities, integers beyond 32 bits or outside their item's range, sets
// wider than their word. Each is a line error naming the line, and the
// item keeps what it had.
#include "protocol/ProtPayload.h"
#include "protocol/tests/LineSettings.h"

#include <cmath>
#include <functional>

namespace {

using ProtLineNumbers = LineSettings;

// One row of the table below: keyword and items are joined after Frame into one event line,
// message is the expected text after the line prefix, and untaken checks that the item the number
// was meant for still holds zero.
struct NumberCase {
  const char* keyword;
  const char* items;
  const char* message;
  // Left null for the two set rows, where no item is checked; the loop skips the check then.
  std::function<bool(const ProtocolEventRecord&)> untaken;
};

}  // namespace

TEST_F(ProtLineNumbers, NumbersNoItemCanTakeAreLineErrorsAndLeaveTheItemAsItWas) {
  // Each integer range is the item's own, so the message carries its bounds: AD-300 exceeds 0 to
  // 255, while Value-0 falls below 1 to 256. For DigFilter, entry 40 is past 1 to 36, and the last
  // slot, FilterSet[35], is checked to still be zero. The set rows have one bit more than their
  // word: 17 digits against 16 bits, and 33 against 32.
  const NumberCase cases[] = {
      {"Wait", ": abs 1e999s", "number out of range.",
       [](const ProtocolEventRecord& e) { return As_ProtPayload<WaitPayload>(e).WaitTime == 0.0; }},
      {"Wait", ": abs NaNs", "number out of range.",
       [](const ProtocolEventRecord& e) { return As_ProtPayload<WaitPayload>(e).WaitTime == 0.0; }},
      {"LockIn", ": Cm-Range=INF", "number out of range.",
       [](const ProtocolEventRecord& e) { return As_ProtPayload<LockInPayload>(e).LockSetCm == 0; }},
      {"REPEAT", ": 99999999999 x 1.000s", "number out of range.",
       [](const ProtocolEventRecord& e) { return As_ProtPayload<RepeatPayload>(e).RepCount == 0; }},
      {"IF", ": AD-300 > 1.000", "number out of range (0 to 255).",
       [](const ProtocolEventRecord& e) { return As_ProtPayload<ConditionPayload>(e).IfLeftChannel == 0; }},
      {"IF", ": Value-0 > 1.000", "number out of range (1 to 256).",
       [](const ProtocolEventRecord& e) { return As_ProtPayload<ConditionPayload>(e).IfLeftChannel == 0; }},
      {"TraceBuffer", ": Trace-40 add to Buffer-2", "number out of range (1 to 32).",
       [](const ProtocolEventRecord& e) { return As_ProtPayload<TraceBufferPayload>(e).TBufSource == 0; }},
      {"Analysis", ": Off, Wipe-300", "number out of range (0 to 254).",
       [](const ProtocolEventRecord& e) { return As_ProtPayload<AnalysisPayload>(e).AnaWipe == 0; }},
      {"Pagemir", ": Bin=300", "number out of range (0 to 255).",
       [](const ProtocolEventRecord& e) { return As_ProtPayload<PagemirPayload>(e).PagmBinning == 0; }},
      {"DigFilter", ": 40: 1.000k", "number out of range (1 to 36).",
       [](const ProtocolEventRecord& e) { return As_ProtPayload<DigFilterPayload>(e).FilterSet[35] == 0; }},
      {"Solutions", ": Ampl=9", "number out of range (1 to 8).",
       [](const ProtocolEventRecord& e) { return As_ProtPayload<SolutionsPayload>(e).SolAmplifier == 0; }},
      {"SetAllDig", ": 10000000000000000001", "set of more than 16 bits.", nullptr},
      {"SetOsci", ": Tr(Y)=100000000000000000000000000000001", "set of more than 32 bits.", nullptr},
  };
  for (const NumberCase& c : cases) {
    const std::string line = Frame(c.keyword) + c.items;
    // Cleared so that front() is the first message this line gave and not one left from an earlier
    // row.
    Notebook_ProtTest.clear();
    const ProtocolEventRecord& e = Read(line);
    // ASSERT, not EXPECT, so front() is never read on an empty notebook.
    ASSERT_FALSE(Notebook_ProtTest.empty()) << line;
    // The prefix is built from the name in the read record, followed by line[1] and two spaces.
    EXPECT_EQ(Notebook_ProtTest.front(),
              "Protocol \"P->" + std::string(e.name) + "\", line[1]:  " + c.message)
        << line;
    if (c.untaken) EXPECT_TRUE(c.untaken(e)) << line;
  }
}

// The amplifier and probe numbers are checked against the set-up's own count.
TEST_F(ProtLineNumbers, AmplifierAndProbeNumbersBeyondTheSetUpAreLineErrors) {
  // These set-up counts are what the ranges are checked against: two amplifier boards give 1 to 2,
  // and four probes give 1 to 4.
  State_StimBase.isYmp5N = true;
  Settings_Setup.AmplBoards = 2;
  Settings_Setup.Probes = 4;
  const struct {
    const char* items;
    const char* message;
  } cases[] = {
      {": Ampl-3", "number out of range (1 to 2)."},
      {": Probe-5", "number out of range (1 to 4)."},
      {": Position-0", "number out of range (1 to 4)."},
  };
  for (const auto& c : cases) {
    const std::string line = Frame("Amplifier") + c.items;
    Notebook_ProtTest.clear();
    // The payload is taken from the record Read returns for this row.
    const AmplifierPayload& p = As_ProtPayload<AmplifierPayload>(Read(line));
    // The whole notebook is compared, so the line must give this one message and nothing more.
    EXPECT_EQ(Notebook_ProtTest, std::vector<std::string>{"Protocol \"P->Amplifier\", line[1]:  " +
                                                          std::string(c.message)})
        << line;
    // Position-0 is rejected against the probe range like Probe-5, so for every row both
    // selections stay at zero.
    EXPECT_EQ(p.AmplSelect, 0) << line;
    EXPECT_EQ(p.AmplProbeSelect, 0) << line;
  }
}
