#include "shell/Printer.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/IOBase.h"
#include "base/TermIO.h"
#include "platform/FileSys.h"
#include "platform/Painter.h"
#include "platform/Png.h"
#include "platform/tests/RunCommand.h"
#include "shell/GraphicsOutput.h"
#include "shell/tests/AlertFixture.h"
#include "shell/tests/TemplatePicture.h"

namespace {

// The fake printer: answers a resolution, keeps the finished pages (their
// ink rows) and the files it was sent.
struct FakePrinter {
  int32_t code = 0;
  int32_t dpi = 600;
  int32_t pages = 0;
  std::vector<std::vector<int32_t>> inkRows;  // per page, rows holding ink
  std::vector<Surface> kept;
  std::vector<std::string> sent;
};
FakePrinter fake;

int32_t FakeResolution(int32_t& h, int32_t& v) {
  h = v = fake.dpi;
  return fake.code;
}
int32_t FakeSend(StrRef file) {
  fake.sent.emplace_back(file.view());
  return 0;
}
void FakePage(const Surface& page, int32_t) {
  ++fake.pages;
  std::vector<int32_t> rows;
  for (int32_t y = 0; y < page.height; ++y) {
    const Pixel* row = page.Row(y);
    for (int32_t x = 0; x < page.width; ++x)
      if (row[x] != kWhitePixel) {
        rows.push_back(y);
        break;
      }
  }
  fake.inkRows.push_back(rows);
  if (page.width < 1000) fake.kept.push_back(page);
}

// Bands of consecutive ink rows: one per printed text line.
int32_t Bands(const std::vector<int32_t>& rows) {
  int32_t bands = 0;
  for (std::size_t k = 0; k < rows.size(); ++k)
    if (k == 0 || rows[k] != rows[k - 1] + 1) ++bands;
  return bands;
}

class PrinterTest : public AlertFixture {
 protected:
  void SetUp() override {
    AlertFixture::SetUp();
    fake = FakePrinter{};
    fake.code = kNotImplemented_Printer;
    InstallDevice_Printer({FakeResolution, FakeSend, FakePage});
    Initialize_Printer();
    pdf = testing::TempDir() + "qb_printer_" + std::to_string(getpid()) + ".pdf";
  }
  void TearDown() override {
    Initialize_Printer();
    InstallDevice_Printer({nullptr, nullptr, nullptr});
    std::remove(pdf.c_str());
    fake = FakePrinter{};
    AlertFixture::TearDown();
  }
  // Answers the print dialog (and the page setup dialog before it when asked).
  void AcceptPrint(bool withSetup) {
    if (withSetup) Answer(1);
    Answer(1, {pdf});
  }
  static TextBuffer Text(const std::vector<std::string>& lines) {
    TextBuffer b = Create_Buffer("PrintMe", BufferOrganization::Text);
    for (const std::string& l : lines) AppendChars_BufferText(b, l.data(), int32_t(l.size()));
    return b;
  }
  std::string pdf;
};

TEST_F(PrinterTest, ResolutionFactorTable) {
  struct Case {
    int32_t code;
    int32_t dpi;
    int32_t factor;
  } cases[] = {{0, 600, 4}, {kNotImplemented_Printer, 600, 1}, {0, 150, 2}, {0, 72, 1}, {0, 288, 4}};
  bool first = true;
  for (const Case& c : cases) {
    fake.code = c.code;
    fake.dpi = c.dpi;
    AcceptPrint(first);
    first = false;
    ASSERT_TRUE(NewJob_Printer());
    ASSERT_TRUE(StartPage_Printer(nullptr)) << c.dpi;
    EXPECT_EQ(Factor_Printer(), c.factor) << c.dpi;
    EXPECT_EQ(GetScaleFactor_Graphics(PageWindow_Printer()), c.factor);
    EXPECT_EQ(GetOutputDevice_Graphics(PageWindow_Printer()), int32_t(OutputDevice::Printer));
    EXPECT_EQ(PageWindow_Printer()->right, 595 * c.factor);  // A4 at the factor
    ClosePage_Printer();
    CloseJob_Printer();
  }
}

TEST_F(PrinterTest, PageSetupComesBeforeTheFirstPrintOnly) {
  AcceptPrint(true);
  ASSERT_TRUE(NewJob_Printer());
  CloseJob_Printer();
  Answer(1, {pdf});
  ASSERT_TRUE(NewJob_Printer());
  CloseJob_Printer();
  EXPECT_EQ(AskedTemplates(), (std::vector<int32_t>{kPageSetupTemplate_Printer, kPrintTemplate_Printer,
                                                    kPrintTemplate_Printer}));
  Answer(2);
  EXPECT_FALSE(NewJob_Printer());
  EXPECT_EQ(PageWindow_Printer(), nullptr);
}

TEST_F(PrinterTest, PageSetupChoosesPaperAndOrientation) {
  Answer(5);  // US Letter
  Answer(6);  // landscape
  Answer(1);
  Answer(1, {pdf});
  ASSERT_TRUE(NewJob_Printer());
  ASSERT_TRUE(StartPage_Printer(nullptr));
  EXPECT_EQ(PageWindow_Printer()->right, 792);
  EXPECT_EQ(PageWindow_Printer()->bottom, 612);
  ClosePage_Printer();
  CloseJob_Printer();
  // The page format outlives the job; a cancelled page setup keeps it, and
  // the next print asks for the page setup again.
  Answer(4);
  Answer(2);
  PageSetupDialog_Printer();
  Answer(1);
  Answer(1, {pdf});
  ASSERT_TRUE(NewJob_Printer());
  EXPECT_EQ(Asked_Responder()[Asked_Responder().size() - 2].templateId, kPageSetupTemplate_Printer);
  ASSERT_TRUE(StartPage_Printer(nullptr));
  EXPECT_EQ(PageWindow_Printer()->right, 792);
  ClosePage_Printer();
  CloseJob_Printer();
}

TEST_F(PrinterTest, CancelledPageSetupCancelsThePrint) {
  Answer(2);
  EXPECT_FALSE(NewJob_Printer());
  EXPECT_EQ(AskedTemplates(), (std::vector<int32_t>{kPageSetupTemplate_Printer}));
}

TEST_F(PrinterTest, FormFeedStartsANewPageAndIsNotPrinted) {
  AcceptPrint(true);
  ASSERT_TRUE(NewJob_Printer());
  PrintBuffer_Printer(Text({"one", "two", "\fone", "four"}), kCourier_Font, 12);
  ASSERT_EQ(fake.pages, 2);
  EXPECT_EQ(Bands(fake.inkRows[0]), 2);
  EXPECT_EQ(Bands(fake.inkRows[1]), 2);
  // The first line of the second page sits where the first page's first line sits.
  EXPECT_EQ(fake.inkRows[1].front(), fake.inkRows[0].front());
  // A line that is only a form feed moves on to the next line.
  fake = FakePrinter{};
  fake.code = kNotImplemented_Printer;
  Answer(1, {pdf});
  ASSERT_TRUE(NewJob_Printer());
  PrintBuffer_Printer(Text({"one", "\f", "two"}), kCourier_Font, 12);
  ASSERT_EQ(fake.pages, 2);
  EXPECT_EQ(Bands(fake.inkRows[1]), 1);
}

TEST_F(PrinterTest, LongLinesWrapIntoPiecesAndCarryOverPages) {
  AcceptPrint(true);
  ASSERT_TRUE(NewJob_Printer());
  // Courier 12 is 7 pixels a character; the text column of A4 is about 490 pixels.
  const std::string noBlanks(210, 'w');
  PrintBuffer_Printer(Text({noBlanks, "x"}), kCourier_Font, 12);
  ASSERT_EQ(fake.pages, 1);
  EXPECT_GE(Bands(fake.inkRows[0]), 4);  // at least three pieces and the "x"

  // A long line whose tail fits after the first break prints as two pieces.
  fake = FakePrinter{};
  fake.code = kNotImplemented_Printer;
  Answer(1, {pdf});
  ASSERT_TRUE(NewJob_Printer());
  std::string words;
  while (words.size() < 90) words += "word ";
  PrintBuffer_Printer(Text({words}), kCourier_Font, 12);
  ASSERT_EQ(fake.pages, 1);
  EXPECT_EQ(Bands(fake.inkRows[0]), 2);
}

TEST_F(PrinterTest, PageOfTextIntoAnAreaMovesLineAndColumn) {
  AcceptPrint(true);
  ASSERT_TRUE(NewJob_Printer());
  ASSERT_TRUE(StartPage_Printer(nullptr));
  GraphicsWindow page = PageWindow_Printer();
  // A strip three lines high holds two lines per page (the rule drops one).
  GraphicsWindow strip = CreateWindowInt_Graphics(page, 0, 0, 100, 45);
  ASSERT_NE(strip, nullptr);
  TextBuffer b = Text({std::string(40, 'a'), "next"});
  int32_t line = 1;
  int32_t column = 1;
  ASSERT_TRUE(PrintPage_Printer(strip, b, line, column, 2, 2147483647, kCourier_Font, 12));
  EXPECT_EQ(line, 1);
  EXPECT_GT(column, 20);  // two pieces of about 14 characters were drawn
  EXPECT_LT(column, 40);
  ASSERT_TRUE(PrintPage_Printer(strip, b, line, column, 2, 2147483647, kCourier_Font, 12));
  EXPECT_EQ(line, 3);  // the rest of line 1 and "next"
  EXPECT_EQ(column, 1);
  EXPECT_FALSE(PrintPage_Printer(strip, b, line, column, 2, 2147483647, kCourier_Font, 12));
  ClosePage_Printer();
  CloseJob_Printer();
}

TEST_F(PrinterTest, LastColumnIsNotPrinted) {
  AcceptPrint(true);
  ASSERT_TRUE(NewJob_Printer());
  PrintRange_Printer(Text({"abcdefgh"}), 1, 1, 1, 3, kCourier_Font, 12);
  ASSERT_EQ(fake.kept.size(), 1u);
  const Surface& s = fake.kept[0];
  int32_t rightmost = 0;
  for (int32_t y = 0; y < s.height; ++y)
    for (int32_t x = 0; x < s.width; ++x)
      if (GetPixel_Surface(s, x, y) != kWhitePixel) rightmost = std::max(rightmost, x);
  const int32_t left = int32_t(Defaults_Printer.left * s.width);
  const int32_t two = TextWidth_Font(kCourier_Font, 12, 0, "ab");
  EXPECT_LE(rightmost, left + two);
  EXPECT_GT(rightmost, left + two / 2);
}

TEST_F(PrinterTest, OnlyTextBuffersArePrinted) {
  AcceptPrint(true);
  ASSERT_TRUE(NewJob_Printer());
  BufferHandle block = Create_Buffer("Block", BufferOrganization::Block);
  PrintRange_Printer(block, 1, 1, 10, 10, kCourier_Font, 12);
  EXPECT_EQ(Last().templateId, 131);
  EXPECT_EQ(Last().texts[1], "Only text buffers can be printed.");
  EXPECT_EQ(fake.pages, 0);
}

TEST_F(PrinterTest, MarginsTooWideKeepTheDialogOpenAndCancelRestores) {
  bool c1 = true, c2 = false;
  int32_t rows = 1, cols = 1, font = kCourier_Font, size = 10;
  double left = 0.1, right = 0.1, top = 0.1, bottom = 0.1, height = 0.3;
  Answer(1, {"14", "0.5", "0.5", "0.1", "0.1"});
  Answer(1);  // the alert
  Answer(2);
  EXPECT_FALSE(GetSettings_Printer(false, false, "Wrap", "", c1, c2, rows, cols, font, size, left, right, top,
                                   bottom, height));
  const std::vector<ModalQuestion>& asked = Asked_Responder();
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_EQ(asked[0].templateId, 2003);
  EXPECT_EQ(asked[1].templateId, 131);
  EXPECT_EQ(asked[1].texts[1], "Horizontal page dimension is too small !");
  EXPECT_EQ(asked[2].templateId, 2003);
  EXPECT_EQ(size, 10);
  EXPECT_DOUBLE_EQ(left, 0.1);
  EXPECT_DOUBLE_EQ(right, 0.1);
}

TEST_F(PrinterTest, LayoutReadsValidFieldsAndRefusesBadOnes) {
  bool c1 = false, c2 = false;
  int32_t rows = 2, cols = 3, font = kCourier_Font, size = 10;
  double left = 0.1, right = 0.1, top = 0.1, bottom = 0.1, height = 0.3;
  // Fields of 2006: size, left, right, top, bottom, rows, cols, analysis height.
  Answer(1, {"9", "0.2", "", "0.05", "0.05", "4", "x5", "0.25"});  // "x5" is no number
  Answer(1, {"9", "0.2", "", "0.05", "0.05", "4", "5", "0.25"});
  ASSERT_TRUE(GetSettings_Printer(true, true, "A", "B", c1, c2, rows, cols, font, size, left, right, top, bottom,
                                  height));
  EXPECT_EQ(Asked_Responder().size(), 2u);
  EXPECT_EQ(Last().templateId, 2006);
  EXPECT_EQ(size, 9);
  EXPECT_DOUBLE_EQ(left, 0.2);
  EXPECT_DOUBLE_EQ(right, 0.1);  // an empty field keeps its value
  EXPECT_EQ(rows, 4);
  EXPECT_EQ(cols, 5);
  EXPECT_DOUBLE_EQ(height, 0.25);
}

TEST_F(PrinterTest, MarginsDialogPutsTheLayoutRight) {
  Defaults_Printer.size = 2;
  EXPECT_TRUE(SetMargins_Printer());
  EXPECT_TRUE(MarginsSet_Printer);
  EXPECT_EQ(Last().texts[6], "4");  // the size field
  EXPECT_EQ(Defaults_Printer.size, 4);
  Defaults_Printer.size = 0;
  Answer(2);
  EXPECT_FALSE(SetMargins_Printer());
  EXPECT_EQ(Defaults_Printer.size, 12);
  EXPECT_DOUBLE_EQ(Defaults_Printer.top, 0.08);
}

// The PDF holds the pages as printed, read back by an independent reader.
TEST_F(PrinterTest, PdfHoldsThePrintedPages) {
  AcceptPrint(true);
  ASSERT_TRUE(NewJob_Printer());
  PrintBuffer_Printer(Text({"first page", "\fsecond page"}), kCourier_Font, 12);
  ASSERT_EQ(fake.kept.size(), 2u);
  // The darkest pixel of each page and a white corner, compared on every page.
  std::vector<std::pair<int32_t, int32_t>> points{{0, 0}};
  for (const Surface& s : fake.kept) {
    std::pair<int32_t, int32_t> darkest{0, 0};
    for (int32_t y = 0; y < s.height; ++y)
      for (int32_t x = 0; x < s.width; ++x)
        if (GetPixel_Surface(s, x, y) < GetPixel_Surface(s, darkest.first, darkest.second)) darkest = {x, y};
    points.push_back(darkest);
  }
  std::string args;
  std::string expected = "pages 2";
  for (const auto& [x, y] : points) args += " " + std::to_string(x) + "," + std::to_string(y);
  for (const Surface& s : fake.kept) {
    expected += "\npage " + std::to_string(s.width) + " " + std::to_string(s.height);
    for (const auto& [x, y] : points) {
      const Pixel p = GetPixel_Surface(s, x, y);
      expected += " " + std::to_string(RedOf(p)) + "," + std::to_string(GreenOf(p)) + "," + std::to_string(BlueOf(p));
    }
  }
  EXPECT_NE(points[1], points[2]);
  const std::string got =
      RunCommand("/usr/bin/python3 " + std::string(QB_SOURCE_DIR) + "/platform/tests/pdf_check.py " + pdf + args);
  EXPECT_EQ(got, expected);
  EXPECT_NE(expected.find("page 595 842 255,255,255"), std::string::npos);
  if (access("/usr/bin/gs", X_OK) == 0) {
    EXPECT_EQ(RunCommand("/usr/bin/gs -q -dNODISPLAY -dNOSAFER -dBATCH -c \"(" + pdf +
                         ") (r) file runpdfbegin pdfpagecount = quit\" 2>&1"),
              "2");
  }
  EXPECT_TRUE(fake.sent.empty());
  char last[256] = {};
  LastFile_Printer(last);
  EXPECT_EQ(std::string(last), pdf);
}

// A file that cannot be written is said so, and nothing goes to the printer.
TEST_F(PrinterTest, FailedFileIsReported) {
  Answer(1);
  Answer(5);
  Answer(1, {pdf});
  ASSERT_TRUE(NewJob_Printer());
  FaultPlan_FileSys plan;
  plan.failWriteAt = 3;
  plan.writeCode = kDiskFull_FileSys;
  SetFaultPlan_FileSys(plan);
  PrintBuffer_Printer(Text({"one", "\ftwo"}), kCourier_Font, 12);
  ClearFaultPlan_FileSys();
  EXPECT_EQ(Last().templateId, 131);
  EXPECT_EQ(Last().texts[1], "Error (-34) writing the printed file.");
  EXPECT_FALSE(Exists_FileSys(pdf));
  EXPECT_TRUE(fake.sent.empty());
}

// A file that cannot even be created is said so too; the print is not
// silently lost.
TEST_F(PrinterTest, FileThatCannotBeCreatedIsReported) {
  Answer(1);
  Answer(1, {"/nonexistent-qb-folder/x.pdf"});
  ASSERT_TRUE(NewJob_Printer());
  Reset_Responder();
  PrintBuffer_Printer(Text({"one"}), kCourier_Font, 12);
  ASSERT_EQ(Asked_Responder().size(), 1u);
  EXPECT_EQ(Last().templateId, 131);
  const std::string& text = Last().texts[1];
  EXPECT_EQ(text.rfind("Error (-", 0), 0u) << text;
  EXPECT_NE(text.find(") writing the printed file."), std::string::npos) << text;
  EXPECT_EQ(fake.pages, 0);
  EXPECT_TRUE(fake.sent.empty());
}

// A relative name that does not fit beside the default directory is refused
// in the dialog; the pages never go to a file of a shorter name.
TEST_F(PrinterTest, ANameTooLongForTheDefaultDirectoryIsRefused) {
  const std::string home(DefaultDir_IOBase);
  const std::string folder = testing::TempDir() + "qb_print_" + std::to_string(getpid()) + "/";
  const std::string deep = folder + std::string(200 - folder.size(), 'd') + "/";
  ASSERT_EQ(MakeFolder_FileSys(folder), 0);
  ASSERT_EQ(MakeFolder_FileSys(deep), 0);
  ASSERT_EQ(SetDirectory_IOBase(StrRef(std::string_view(deep))), 0);
  const std::string name = std::string(80, 'p') + ".pdf";
  Answer(1);
  Answer(1, {name});
  Answer(1);  // the alert
  Answer(2);
  const bool started = NewJob_Printer();
  if (started) {
    ASSERT_TRUE(StartPage_Printer(nullptr));
    Line_Graphics(PageWindow_Printer(), 0, 0, 1, 1);
    ClosePage_Printer();
    CloseJob_Printer();
  }
  SetDirectory_IOBase(StrRef(std::string_view(home)));
  EXPECT_FALSE(started);
  bool alerted = false;
  for (const ModalQuestion& q : Asked_Responder()) {
    alerted = alerted || (q.templateId == 131 && q.texts.size() > 1 && q.texts[1] == "Error (-37) naming the printed file.");
  }
  EXPECT_TRUE(alerted);
  EXPECT_TRUE(std::filesystem::is_empty(deep));
  std::filesystem::remove_all(folder);
}

std::string notebook;

std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Prints accepted with the name the dialog offers never replace an earlier
// file: each takes the next free name, counted on from the name last printed
// to, and the notebook tells where it went.
TEST_F(PrinterTest, PrintsAcceptedAsOfferedEachKeepTheirOwnFile) {
  const std::string home(DefaultDir_IOBase);
  const std::string folder = testing::TempDir() + "qb_prints_" + std::to_string(getpid()) + "/";
  ASSERT_EQ(MakeFolder_FileSys(folder), 0);
  ASSERT_EQ(SetDirectory_IOBase(StrRef(std::string_view(folder))), 0);
  notebook.clear();
  NotebookHooks_TermIO hooks{};
  hooks.startLine = [] { notebook += '\n'; };
  hooks.write = [](StrRef text) { notebook += text.view(); };
  InstallNotebookHooks_TermIO(hooks);
  auto print = [&](const std::string& text, std::vector<std::string> typed) {
    Answer(1, std::move(typed));
    ASSERT_TRUE(NewJob_Printer());
    PrintBuffer_Printer(Text({text}), kCourier_Font, 12);
    CloseJob_Printer();
  };
  Answer(1);  // the page setup, before the first print only
  print("first", {});
  const std::string first = Bytes(folder + "Print.pdf");
  ASSERT_FALSE(first.empty());
  print("second", {});
  print("third", {});
  print("typed", {folder + "Cell.pdf"});
  print("after typed", {});
  InstallNotebookHooks_TermIO(NotebookHooks_TermIO{});
  SetDirectory_IOBase(StrRef(std::string_view(home)));

  EXPECT_EQ(Bytes(folder + "Print.pdf"), first) << "the first print is untouched";
  for (const char* name : {"Print 2.pdf", "Print 3.pdf", "Cell.pdf", "Cell 2.pdf"}) {
    EXPECT_FALSE(Bytes(folder + name).empty()) << name;
  }
  EXPECT_NE(Bytes(folder + "Print 2.pdf"), Bytes(folder + "Print 3.pdf"));
  EXPECT_EQ(notebook, "\nPrinted to " + folder + "Print.pdf\nPrinted to " + folder + "Print 2.pdf\nPrinted to " + folder +
                          "Print 3.pdf\nPrinted to " + folder + "Cell.pdf\nPrinted to " + folder + "Cell 2.pdf");
  std::filesystem::remove_all(folder);
}

TEST_F(PrinterTest, TheFileGoesToThePrinterWhenAsked) {
  Answer(1);
  Answer(5);  // tick "send to the printer"
  Answer(1, {pdf});
  ASSERT_TRUE(NewJob_Printer());
  ASSERT_TRUE(StartPage_Printer(nullptr));
  Line_Graphics(PageWindow_Printer(), 0, 0, 1, 1);
  ClosePage_Printer();
  CloseJob_Printer();
  ASSERT_EQ(fake.sent.size(), 1u);
  EXPECT_EQ(fake.sent[0], pdf);
  EXPECT_TRUE(Exists_FileSys(pdf));
}

// Pictures of the print dialogs, each item showing in its place, and of a
// printed page of text, with ink on the page where the lines are.
TEST_F(PrinterTest, Screenshots) {
  static PictureFolder_Test* pictures = nullptr;
  static int shown = 0;
  PictureFolder_Test folder;
  pictures = &folder;
  shown = 0;
  InstallShownProc_TemplateDialog([](TemplateDialogPtr d) {
    ++shown;
    ExpectInkInTemplateItems_Test(*d);
    const char* name = d->templateId == kPrintTemplate_Printer       ? "print_dialog.png"
                       : d->templateId == kPageSetupTemplate_Printer ? "print_setup.png"
                                                                     : "print_layout.png";
    EXPECT_TRUE(pictures->SaveScreen(name)) << name;
  });
  AcceptPrint(true);
  ASSERT_TRUE(NewJob_Printer());
  CloseJob_Printer();
  SetMargins_Printer();
  InstallShownProc_TemplateDialog(nullptr);
  pictures = nullptr;
  EXPECT_GE(shown, 2);
  // A printed page of text, as the PDF holds it.
  Answer(1, {pdf});
  ASSERT_TRUE(NewJob_Printer());
  std::vector<std::string> lines{"Series 3 of group 1, recorded at 22 \xA1" "C",
                                 "", "A long line that wraps at the right margin because it holds many more words "
                                     "than one line of the page can take in Courier twelve points."};
  PrintBuffer_Printer(Text(lines), kCourier_Font, 12);
  ASSERT_EQ(fake.kept.size(), 1u);
  const Surface& page = fake.kept[0];
  const Pixel white = MakePixel(255, 255, 255);
  // The words stand in the upper part of the page; the lower half stays blank.
  EXPECT_GT(InkIn_Test(page, {0, 0, page.width, page.height / 4}, white), 100);
  EXPECT_EQ(InkIn_Test(page, {0, page.height / 2, page.width, page.height}, white), 0);
  EXPECT_EQ(WritePng_Surface(page, folder.Path("print_page.png").c_str()), 0);
}

}  // namespace
