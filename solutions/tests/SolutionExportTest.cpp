/*
 * Tests how a solution's label and the whole base's listing are written to files, to the notebook
 * and to a printer. SetUp fakes the file selector, the choice dialog, the alert and the clock
 * through the shared `ExportWorld`, captures notebook output line by line, and builds a base
 * holding solution 3 with two chemicals and solution 12 with none. File proposals start from the
 * base file name set here. `SolutionPrintTest` adds a fake printer device that records the ink
 * rows of each page, so printed output can be checked by its shape.
 */
#include "solutions/SolutionExport.h"

#include "base/IOBase.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "platform/FileSys.h"
#include "platform/Responder.h"
#include "platform/Surface.h"
#include "settings/Setup.h"
#include "shell/Printer.h"
#include "solutions/SolFile.h"
#include "solutions/Solution.h"
#include "tree/Tree.h"
#include "tree/tests/TreeTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Scripted answers and records for the export hooks. `files` answers file selectors in order, and
// an empty queue cancels; `answer` is returned by every choice dialog.
struct ExportWorld {
  std::deque<std::string> files;
  std::vector<std::string> proposed, alerts, console;
  int32_t answer = 1;
};
ExportWorld* exports = nullptr;

class SolutionExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    exports = &w;
    InitAllModules_SolFile();
    dir = ScratchDir_TreeTest();
    // Clears the remembered export name, so the first proposal is derived from the base file, as
    // in "Ringers.asc".
    ExportFileName_SolutionExport[0] = '\0';
    Assign_Strings(StrVar(Settings_Setup.SolBaseFile), StrRef(dir + "/Ringers.sol"));
    LineEndMode_IOBase = 2;
    Hooks_SolutionExport h{};
    h.selectFile = [](StrVar path, StrRef, StrRef) {
      exports->proposed.emplace_back(path.view());
      if (exports->files.empty()) return false;
      Assign_Strings(path, StrRef(exports->files.front()));
      exports->files.pop_front();
      return true;
    };
    h.choice = [](StrRef, StrRef, StrRef, StrRef, int32_t) { return exports->answer; };
    h.alert = [](StrRef t) { exports->alerts.emplace_back(t.view()); };
    // A fixed clock keeps the listing's second line exact.
    h.now = [](StrVar t) { Assign_Strings(t, "2026/12/14 01:02:03.004"); };
    InstallHooks_SolutionExport(h);
    NotebookHooks_TermIO notes{};
    // Each started line opens a new console entry; a write goes to the last entry and creates one
    // if none exists yet.
    notes.startLine = [] { exports->console.emplace_back(); };
    notes.write = [](StrRef t) {
      if (exports->console.empty()) exports->console.emplace_back();
      exports->console.back() += std::string(t.view());
    };
    InstallNotebookHooks_TermIO(notes);
    ASSERT_TRUE(DefineSolTree_SolFile(tree));
    root = Create_Tree(tree, nullptr);
    solution = Create_Tree(tree, root);
    auto& s = *static_cast<SolutionRecord*>(solution);
    s.number = 3;
    std::strcpy(s.name, "Normal Frog Ringer");
    std::strcpy(s.numericName, "Free Ca");
    s.numericValue = 0.0018;
    s.pH = 7.2;
    std::strcpy(s.pHCompound, "NaOH");
    s.osmolarity = 0.285;
    for (auto [name, c] : {std::pair{"NaCl", 0.14}, std::pair{"KCl", 0.0025}}) {
      auto& chem = *static_cast<ChemicalRecord*>(Create_Tree(tree, solution));
      std::strcpy(chem.name, name);
      chem.concentration = c;
    }
    auto& other = *static_cast<SolutionRecord*>(Create_Tree(tree, root));
    other.number = 12;
    std::strcpy(other.name, "Bath");
  }
  void TearDown() override {
    // Clears the fault plan again in case a test stopped before clearing it itself.
    ClearFaultPlan_FileSys();
    Shutdown_Tree(tree);
    InstallHooks_SolutionExport(Hooks_SolutionExport{});
    InstallNotebookHooks_TermIO({});
    RemoveScratch_TreeTest(dir);
    exports = nullptr;
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static std::string Joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
  }

  ExportWorld w;
  std::string dir;
  Tree tree = nullptr;
  TreeNode root = nullptr, solution = nullptr;
};

const char kLabel[] =
    "   3: Normal Frog Ringer\n"
    "Free Ca: 1.800m\n"
    "pH  7.20   NaOH     285.0m Osmol\n"
    " 140.0mM  NaCl\n"
    " 2.500mM  KCl\n";

// Two text writes go to label.asc, with the second appended, then two Igor writes go to label.itx,
// and a replace writes label.asc again.
TEST_F(SolutionExportTest, TheLabelGoesToAFileAndIsAppendedOnRequest) {
  w.files = {dir + "/label.asc", dir + "/label.asc", dir + "/label.itx", dir + "/label.itx", dir + "/label.asc"};
  ASSERT_TRUE(LabelToFile_SolutionExport(solution, false));
  EXPECT_EQ(Read(dir + "/label.asc"), kLabel);
  w.answer = 1;  // append
  ASSERT_TRUE(LabelToFile_SolutionExport(solution, false));
  EXPECT_EQ(Read(dir + "/label.asc"), std::string(kLabel) + kLabel);
  // The second Igor write is appended, so the file holds two blocks, each starting with "IGOR".
  ASSERT_TRUE(LabelToFile_SolutionExport(solution, true));
  ASSERT_TRUE(LabelToFile_SolutionExport(solution, true));
  const std::string igor = Read(dir + "/label.itx");
  EXPECT_EQ(igor.find("IGOR\n"), 0u);
  EXPECT_NE(igor.find("IGOR\n", 1), std::string::npos) << "a second block";
  EXPECT_NE(igor.find("X Tag/A=LC/F=0/L=0/X=0/Y=10 yline,0,\"\\Z08\\f013\\t Normal Frog Ringer\"\n"), std::string::npos)
      << igor;
  EXPECT_NE(igor.find("X Tag/A=LC/F=0/L=0/X=0/Y=-10 yline,0,\"\\Z06\\f00 2.500mM\\tKCl\"\n"), std::string::npos);
  w.answer = 3;  // replace
  ASSERT_TRUE(LabelToFile_SolutionExport(solution, false));
  EXPECT_EQ(Read(dir + "/label.asc"), kLabel);
  // The first proposal comes from the base file; each later one is the previously chosen name with
  // the extension of the requested format, so the third call proposes label.itx after label.asc
  // was chosen.
  EXPECT_EQ(w.proposed, (std::vector<std::string>{dir + "/Ringers.asc", dir + "/label.asc", dir + "/label.itx",
                                                  dir + "/label.itx", dir + "/label.asc"}));
  // A file is chosen but the choice dialog cancels; the function returns false, the file stays as
  // it was and no alert is raised.
  w.answer = 2;  // cancel: nothing written
  w.files = {dir + "/label.asc"};
  EXPECT_FALSE(LabelToFile_SolutionExport(solution, false));
  EXPECT_EQ(Read(dir + "/label.asc"), kLabel);
  EXPECT_TRUE(w.alerts.empty());
}

// Every Igor line holds a command the text format knows, so that the file
// loads as a whole: a keyword line, a number inside BEGIN/END or an "X " line.
TEST_F(SolutionExportTest, IgorLabelLinesFollowTheTextFormat) {
  // True between a BEGIN line and the next END line, where only numbers may appear.
  bool inData = false;
  for (const std::string& line : IgorLines_SolutionExport(solution)) {
    SCOPED_TRACE(line);
    if (line == "BEGIN" || line == "END") {
      inData = line == "BEGIN";
    } else if (inData) {
      EXPECT_NO_THROW((void)std::stod(line));
    } else {
      EXPECT_TRUE(line == "IGOR" || line.rfind("WAVES ", 0) == 0 || line.rfind("X ", 0) == 0);
      if (line.rfind("X Tag", 0) == 0) {
        EXPECT_EQ(std::count(line.begin(), line.end(), '"'), 2);
      }
    }
    // No line of the Igor output may exceed 160 characters.
    EXPECT_LE(line.size(), 160u);
  }
  // For this solution with two chemicals the Igor output is exactly 19 lines.
  EXPECT_EQ(IgorLines_SolutionExport(solution).size(), 19u);
}

// A label that does not reach the disk is told, not taken for written.
TEST_F(SolutionExportTest, AFailedLabelWriteIsReported) {
  w.files = {dir + "/label.asc"};
  // The fault plan makes a file-system write fail partway through the label, so the label is only
  // partly written.
  FaultPlan_FileSys plan{};
  plan.failWriteAt = 2;
  SetFaultPlan_FileSys(plan);
  EXPECT_FALSE(LabelToFile_SolutionExport(solution, false));
  ClearFaultPlan_FileSys();
  EXPECT_EQ(w.alerts, std::vector<std::string>{"Problems while writing label file "});
}

TEST_F(SolutionExportTest, TheListingNamesEverySolution) {
  w.files = {dir + "/all.list"};
  // The listing holds the base file path, the fixed time stamp, and one line for each solution
  // with its number right-aligned to nine columns.
  ASSERT_TRUE(ListingToFile_SolutionExport(root));
  EXPECT_EQ(Read(dir + "/all.list"), dir +
                                         "/Ringers.sol\n2026/12/14 01:02:03.004\n        3  Normal Frog Ringer\n"
                                         "       12  Bath\n");
  EXPECT_EQ(w.proposed, std::vector<std::string>{dir + "/Ringers.list"});
  // A directory that does not exist makes the store fail, and the failure is alerted.
  w.files = {dir + "/missing/all.list"};
  EXPECT_FALSE(ListingToFile_SolutionExport(root));
  EXPECT_EQ(w.alerts, std::vector<std::string>{"Error storing Listing file"});
  LabelToNotebook_SolutionExport(solution);
  std::vector<std::string> lines;
  // Blank console entries are dropped before comparing, so only the label's own lines are checked
  // against kLabel.
  for (const std::string& l : w.console)
    if (!l.empty()) lines.push_back(l);
  EXPECT_EQ(Joined(lines), kLabel);
}

// What the printer was given: per page, the ink rows of its left and right
// halves.
struct PrintedPage {
  // Row indices that have a non-white pixel in the left half, in the right half, or in either
  // half.
  std::vector<int32_t> left, right, all;
};
std::vector<PrintedPage> printedPages;

// The device's page callback. A pixel with x < width / 2 counts as left: on a 600-pixel page, x =
// 299 is left and x = 300 is right.
void KeepPrintedPage(const Surface& page, int32_t) {
  PrintedPage p;
  for (int32_t y = 0; y < page.height; ++y) {
    const Pixel* row = page.Row(y);
    bool left = false, right = false;
    for (int32_t x = 0; x < page.width; ++x) {
      if (row[x] == kWhitePixel) continue;
      (x < page.width / 2 ? left : right) = true;
    }
    if (left) p.left.push_back(y);
    if (right) p.right.push_back(y);
    if (left || right) p.all.push_back(y);
  }
  printedPages.push_back(p);
}

// Counts runs of consecutive rows: {3, 4, 5, 9, 10} has two bands.
int32_t InkBands(const std::vector<int32_t>& rows) {
  int32_t bands = 0;
  for (std::size_t k = 0; k < rows.size(); ++k)
    if (k == 0 || rows[k] != rows[k - 1] + 1) ++bands;
  return bands;
}

class SolutionPrintTest : public SolutionExportTest {
 protected:
  void SetUp() override {
    SolutionExportTest::SetUp();
    printedPages.clear();
    // The fake device reports 72 by 72 and kNotImplemented_Printer from its first callback,
    // returns 0 from its second, and passes each page to KeepPrintedPage.
    InstallDevice_Printer({[](int32_t& h, int32_t& v) {
                             h = v = 72;
                             return kNotImplemented_Printer;
                           },
                           [](StrRef) { return 0; }, KeepPrintedPage});
    Initialize_Printer();
    pdf = dir + "/label.pdf";
    Accept(1);  // the page setup before the first print
  }
  void TearDown() override {
    Initialize_Printer();
    InstallDevice_Printer({nullptr, nullptr, nullptr});
    // Drops any modal answers a test queued but no dialog consumed.
    Reset_Responder();
    SolutionExportTest::TearDown();
  }
  // The print dialog's answer: 1 prints into the test's file, 2 cancels.
  void Accept(int32_t item) {
    ModalAnswer a;
    a.item = item;
    if (item == 1) a.texts = {pdf};
    PushAnswer_Responder(a);
  }
  std::string pdf;
};

// Two copies side by side, the left one larger and with its column titles,
// so it reaches further down; one chemical less shortens both.
TEST_F(SolutionPrintTest, ThePrintedLabelHoldsTwoCopies) {
  Accept(1);
  ASSERT_TRUE(LabelToPrinter_SolutionExport(solution));
  ASSERT_EQ(printedPages.size(), 1u);
  const PrintedPage full = printedPages[0];
  ASSERT_FALSE(full.left.empty());
  ASSERT_FALSE(full.right.empty());
  // The left copy reaches further down and inks more rows than the right one.
  EXPECT_GT(full.left.back(), full.right.back());
  EXPECT_GT(full.left.size(), full.right.size());

  // With one chemical fewer, both copies end higher on the page.
  TreeNode chemical = Get_Tree(solution, 2);
  Delete_Tree(tree, chemical);
  Accept(1);
  ASSERT_TRUE(LabelToPrinter_SolutionExport(solution));
  ASSERT_EQ(printedPages.size(), 2u);
  EXPECT_LT(printedPages[1].left.back(), full.left.back());
  EXPECT_LT(printedPages[1].right.back(), full.right.back());

  // Answer 2 cancels the print dialog: the call returns false and no page is added.
  Accept(2);
  EXPECT_FALSE(LabelToPrinter_SolutionExport(solution));
  EXPECT_EQ(printedPages.size(), 2u) << "a cancelled print prints nothing";
}

// The listing prints as its text lines: the base file, the date and time,
// and one line a solution.
TEST_F(SolutionPrintTest, ThePrintedListingHasALineASolution) {
  Accept(1);
  ASSERT_TRUE(ListingToPrinter_SolutionExport(root));
  ASSERT_EQ(printedPages.size(), 1u);
  // Two header lines plus one line per solution, four bands here; this relies on a white row
  // between consecutive lines of text.
  EXPECT_EQ(InkBands(printedPages[0].all), 2 + Entries_Tree(root));
}

}  // namespace
