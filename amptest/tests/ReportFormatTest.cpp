// The report and limits lines checked against report_reader.py, a reader and
// writer of the same layout that shares no code with ours.
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "amptest/Protocol.h"
#include "amptest/tests/ReportFixture.h"
#include "base/IOBase.h"

namespace {

// One line printed by the reader: its kind and, except for FAILED, a label and one number, or two
// numbers for LIMITS.
struct Item {
  std::string kind;  // VALUE, LIMITS or FAILED
  std::string label;
  // The value, or the lower limit of a LIMITS line; b is the upper limit.
  double a = 0;
  double b = 0;
};

// Runs the reader script with a mode and the path in single quotes, then parses each line it
// prints; the script's exit status must be 0.
std::vector<Item> RunReader(const char* mode, const std::string& path) {
  const std::string command =
      std::string("/usr/bin/python3 ") + QB_SOURCE_DIR + "/amptest/tests/report_reader.py " + mode + " '" + path + "'";
  std::vector<Item> items;
  FILE* pipe = popen(command.c_str(), "r");
  // If the pipe cannot be opened the list is empty, so the callers' size assertions fail.
  if (pipe == nullptr) return items;
  char line[256];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::istringstream in(line);
    Item item;
    in >> item.kind;
    if (item.kind != "FAILED") in >> item.label >> item.a;
    if (item.kind == "LIMITS") in >> item.b;
    items.push_back(item);
  }
  EXPECT_EQ(pclose(pipe), 0);
  return items;
}

class ReportFormat : public ReportFixture {
 protected:
  void SetUp() override {
    ReportFixture::SetUp();
    LineEndMode_IOBase = 1;  // CR LF, which the reader must take as well
  }
};

// Without given limits the bounds are the widest, so such a value never makes its record fail.
TestValue Measured(double value, double min = -1e20, double max = 1e20) { return TestValue{value, min, max}; }

TEST_F(ReportFormat, ReportValuesReadBackIndependently) {
  // Gain 1.234 lies above 1.01 and Noise 0.00045 above 0.0002, so this record is followed by
  // FAILED and a limits line; the other records pass.
  const TestTransfer transfer{Measured(1.234, 0.99, 1.01), Measured(-0.00321, -0.005, 0.005),
                              Measured(0.00045, 0, 0.0002)};
  // TestSpan's first member is max, so 0.5 comes out as Max and -0.4996 as Min, which the line
  // writes first.
  const TestSpan span{Measured(0.5), Measured(-0.4996), Measured(0.00123), Measured(0.0002)};
  const TestFQ fq{Measured(31234.5), Measured(0.7071)};
  const TestExponential exponential{Measured(12.5e-6, 10e-6, 20e-6), Measured(-0.25), Measured(0.01)};
  Report([&] {
    WriteTransfer_Protocol(transfer);
    WriteSpan_Protocol(span);
    WriteFQ_Protocol(fq);
    WriteExponential_Protocol(exponential);
  });
  const std::vector<Item> items = RunReader("report", Path("report.txt"));
  struct Expected {
    const char* kind;
    const char* label;
    double a, b, tolerance;
  };
  // Tolerances follow each column's written precision, scaled back by its factor: 5e-6 for the
  // Offset and Noise written times 1000, and a tolerance relative to the value for Fo.
  const Expected expected[] = {
      {"VALUE", "Gain", 1.234, 0, 5e-4},       {"VALUE", "Offset", -0.00321, 0, 5e-6},
      {"VALUE", "Noise", 0.00045, 0, 5e-6},    {"FAILED", "", 0, 0, 0},
      {"LIMITS", "Gain", 0.99, 1.01, 5e-4},    {"LIMITS", "Offset", -0.005, 0.005, 5e-6},
      {"LIMITS", "Noise", 0, 0.0002, 5e-6},    {"VALUE", "Min", -0.4996, 0, 5e-5},
      {"VALUE", "Max", 0.5, 0, 5e-5},          {"VALUE", "Offset", 0.00123, 0, 5e-6},
      {"VALUE", "Noise", 0.0002, 0, 5e-6},     {"VALUE", "Fo", 31234.5, 0, 0.5e-3 * 31234.5},
      {"VALUE", "Q", 0.7071, 0, 5e-3},         {"VALUE", "Tau", 12.5e-6, 0, 5e-12},
      {"VALUE", "Amp", -0.25, 0, 5e-3},        {"VALUE", "Base", 0.01, 0, 5e-3},
  };
  ASSERT_EQ(items.size(), std::size(expected));
  for (size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(items[i].kind, expected[i].kind) << i;
    EXPECT_EQ(items[i].label, expected[i].label) << i;
    EXPECT_NEAR(items[i].a, expected[i].a, expected[i].tolerance) << i;
    EXPECT_NEAR(items[i].b, expected[i].b, expected[i].tolerance) << i;
  }
}

TEST_F(ReportFormat, LimitsWrittenIndependentlyReadIntoTheRecords) {
  const std::string path = Path("written.YMP");
  // The reader writes a limits file itself and prints the twelve limits it wrote, each as min and
  // max.
  const std::vector<Item> expected = RunReader("write-limits", path);
  ASSERT_EQ(expected.size(), 12u);
  // The independent reader agrees with itself on what it wrote.
  const std::vector<Item> reread = RunReader("limits", path);
  ASSERT_EQ(reread.size(), expected.size());
  ASSERT_TRUE(OpenInFile_Protocol(StrRef(path)));
  TestTransfer t;
  TestSpan s;
  TestFQ f;
  TestExponential e;
  // Each reader takes the next line, so the file holds the Transfer, Span, FQ and Exponential
  // lines in that order.
  ASSERT_TRUE(ReadTransfer_Protocol(t));
  ASSERT_TRUE(ReadSpan_Protocol(s));
  ASSERT_TRUE(ReadFQ_Protocol(f));
  ASSERT_TRUE(ReadExponential_Protocol(e));
  CloseInFile_Protocol();
  // Listed in the reader's order, which the loop pairs by index.
  const TestValue* read[] = {&t.gain, &t.offset, &t.noise, &s.min, &s.max, &s.offset, &s.noise,
                             &f.fo,   &f.q,      &e.tau,   &e.amp, &e.base};
  for (size_t i = 0; i < std::size(read); ++i) {
    EXPECT_NEAR(read[i]->min, expected[i].a, 1e-9 * std::max(1.0, std::fabs(expected[i].a))) << expected[i].label;
    EXPECT_NEAR(read[i]->max, expected[i].b, 1e-9 * std::max(1.0, std::fabs(expected[i].b))) << expected[i].label;
    EXPECT_NEAR(reread[i].a, expected[i].a, 1e-9 * std::max(1.0, std::fabs(expected[i].a))) << expected[i].label;
    EXPECT_NEAR(reread[i].b, expected[i].b, 1e-9 * std::max(1.0, std::fabs(expected[i].b))) << expected[i].label;
  }
}

}  // namespace
