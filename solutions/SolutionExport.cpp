/*
 * Turns solution records into text lines (a plain label, an Igor text file, a listing of the tree)
 * and sends them to a chosen file, the notebook or the printer. Each file export goes through
 * Choose, which proposes a name from the last export's path, asks through the installed selectFile
 * hook and keeps the accepted path for the next proposal. Alerts, the file chooser, the three-way
 * choice and the date-time text all come through exportHooks, so a caller can replace any one of
 * them. The line builders are shared: the file, notebook and printer paths of the listing all use
 * ListingLines_SolutionExport.
 */
#include "solutions/SolutionExport.h"

#include "base/Decode.h"
#include "base/IOBytes.h"
#include "base/IOFiles.h"
#include "base/RealTime.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "base/Buffer.h"
#include "base/BufferText.h"
#include "datafile/FileIOStatus.h"
#include "settings/Setup.h"
#include "shell/Alert.h"
#include "shell/Graphics.h"
#include "shell/GraphicsOutput.h"
#include "shell/Printer.h"
#include "solutions/Solution.h"

#include <cstring>

// Written only by Choose and only after the chooser accepts, so a cancelled export keeps the
// previous name.
char ExportFileName_SolutionExport[256] = {};

namespace {

constexpr size_t kLabelLine = 160;
constexpr int32_t kPrintTextSize = 11;
constexpr size_t kListLine = 256;

// Record text fields need not be terminated; strnlen stops at the field's size, so a full field
// yields exactly its bytes.
std::string Field(const char* chars, size_t size) { return std::string(chars, strnlen(chars, size)); }

std::string Engineering(double value) {
  char text[40] = "";
  Engineering_Decode(value, text, 7);
  return text;
}

std::string Fixed(double value) {
  char text[40] = "";
  Fixed_Decode(value, text, 5, 2);
  return text;
}

std::string Decimal(int32_t value, int32_t width) {
  char text[40] = "";
  Integer_Decode(value, text, width);
  return text;
}

// Truncates to at most `most` characters; shorter lines pass unchanged.
std::string Cut(std::string line, size_t most) {
  if (line.size() > most) line.resize(most);
  return line;
}

// Tree nodes are the record memory itself, so the node is read in place; callers pass a node of
// the matching level.
const SolutionRecord& SolutionOf(TreeNode node) { return *static_cast<const SolutionRecord*>(node); }
const ChemicalRecord& ChemicalOf(TreeNode node) { return *static_cast<const ChemicalRecord*>(node); }

// Choose passes the filter as "*" plus the extension; dropping the first character hands the
// chooser just the extension, e.g. ".itx".
bool ChooseNew(StrVar path, StrRef filter, StrRef prompt) {
  return SelectFile_FileIO(path, prompt, StrRef(std::string_view(filter.view()).substr(1)), 0, false);
}

void Now(StrVar text) { ToDate_RealTime(GetTime_RealTime(), text, true, true); }

// The fallback for each hook that InstallHooks_SolutionExport receives as null.
constexpr Hooks_SolutionExport kExportDefaults{ChooseNew, Choice_Alert, OK_Alert, Now};
Hooks_SolutionExport exportHooks = kExportDefaults;

// The path buffer starts as the proposed name, and the chooser may rewrite it; only an accepted
// choice replaces the remembered export name.
bool Choose(const std::string& extension, const char* prompt) {
  char path[256] = {};
  Assign_Strings(path, StrRef(ProposedName_SolutionExport(extension)));
  if (!exportHooks.selectFile(StrVar(path), StrRef("*" + extension), StrRef::FromC(prompt))) return false;
  Assign_Strings(ExportFileName_SolutionExport, StrRef::FromC(path));
  return true;
}

// Writes the lines; FALSE at the first that cannot be written.
bool WriteLines(ByteFile& file, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    // The byte count is passed with each line, so lines may hold any characters up to their
    // length.
    int32_t count = static_cast<int32_t>(line.size());
    if (!WriteLine_IOBytes(file, count, StrRef(line))) return false;
  }
  return true;
}

// One printed copy of the label from (x, 0.98) down: `first` is the larger
// copy with the column titles.
void DrawLabel(GraphicsWindow area, TreeNode solution, double x, bool first, StrRef now) {
  const SolutionRecord& s = SolutionOf(solution);
  // Page units, since the caller scales the area to 0..1: h is the line step and w the copy's
  // width, 0.38 for the first copy and 0.3 for the second.
  const double h = first ? 0.013 : 0.01;
  const double w = first ? 0.38 : 0.3;
  // Integer sizes: the first copy uses 11 for the title and 8 for the body; the second uses 8
  // (11*8/11) and 6 (11*6/11).
  const int32_t titleSize = first ? kPrintTextSize : kPrintTextSize * 8 / 11;
  const int32_t bodySize = first ? kPrintTextSize * 8 / 11 : kPrintTextSize * 6 / 11;
  const int32_t font = Paladino_Graphics;
  // Both copies start at the same top; y only moves down as lines are drawn.
  double y = 0.98;
  auto text = [&](double at, const std::string& t) { Text_Graphics(area, at, y, StrRef(t)); };
  auto rule = [&] { Line_Graphics(area, x, y, x + w, y); };
  SetFont_Graphics(area, font, titleSize, 0);
  text(x, Decimal(s.number, 9) + "  " + Field(s.name, sizeof s.name));
  y -= 1.3 * h;
  SetFont_Graphics(area, font, bodySize, 0);
  // A zero osmolarity closes the parenthesis right after the compound; otherwise the value and
  // "Osmol" follow it.
  const std::string osmolarity = s.osmolarity != 0 ? "), " + Engineering(s.osmolarity) + " Osmol" : ")";
  text(x, "pH " + Fixed(s.pH) + " (" + Field(s.pHCompound, sizeof s.pHCompound) + osmolarity);
  y -= h;
  text(x, Field(s.numericName, sizeof s.numericName) + ":" + Engineering(s.numericValue));
  y -= 0.5 * h;
  rule();
  y -= 1.4 * h;
  if (first) {
    text(x, "Ingredient");
    // The concentration column sits at 78% of the width, e.g. 0.2964 for the first copy drawn at x
    // = 0.
    text(x + 0.78 * w, "Conc");
    y -= 0.5 * h;
    rule();
    y -= 1.4 * h;
  }
  // One row per chemical child, in tree order.
  for (int32_t i = 1; i <= Entries_Tree(solution); ++i) {
    const ChemicalRecord& c = ChemicalOf(Get_Tree(solution, i));
    std::string concentration = Engineering(c.concentration);
    // A space goes in before the last character of the engineering text, then "M" follows it; an
    // empty text gets no space.
    if (!concentration.empty()) concentration.insert(concentration.size() - 1, " ");
    text(x, Field(c.name, sizeof c.name));
    text(x + 0.78 * w, concentration + "M");
    y -= h;
  }
  // The loop has already stepped a full line past the last row, so the rule is drawn half a line
  // above that point.
  y += 0.5 * h;
  rule();
  y -= 1.4 * h;
  // The footer is the date-time text the caller fetched once, so both copies show the same time.
  text(x, std::string(now.view()));
}

}  // namespace

void InstallHooks_SolutionExport(const Hooks_SolutionExport& h) {
  // Each member is replaced separately, so a partial set of hooks keeps the defaults for the rest,
  // and all nulls restore every default.
  exportHooks.selectFile = h.selectFile != nullptr ? h.selectFile : kExportDefaults.selectFile;
  exportHooks.choice = h.choice != nullptr ? h.choice : kExportDefaults.choice;
  exportHooks.alert = h.alert != nullptr ? h.alert : kExportDefaults.alert;
  exportHooks.now = h.now != nullptr ? h.now : kExportDefaults.now;
}

std::vector<std::string> LabelLines_SolutionExport(TreeNode solution) {
  const SolutionRecord& s = SolutionOf(solution);
  std::vector<std::string> lines;
  // Width 0 prints the number unpadded, unlike the width-9 column of the listing and the printed
  // label.
  lines.push_back("   " + Decimal(s.number, 0) + ": " + Field(s.name, sizeof s.name));
  lines.push_back(Field(s.numericName, sizeof s.numericName) + ":" + Engineering(s.numericValue));
  lines.push_back("pH " + Fixed(s.pH) + "   " + Field(s.pHCompound, sizeof s.pHCompound) + "    " +
                  Engineering(s.osmolarity) + " Osmol");
  for (int32_t i = 1; i <= Entries_Tree(solution); ++i) {
    const ChemicalRecord& c = ChemicalOf(Get_Tree(solution, i));
    lines.push_back(Engineering(c.concentration) + "M  " + Field(c.name, sizeof c.name));
  }
  // Every line, including chemical rows, is cut to 160 characters.
  for (std::string& line : lines) line = Cut(line, kLabelLine);
  return lines;
}

std::vector<std::string> IgorLines_SolutionExport(TreeNode solution) {
  const SolutionRecord& s = SolutionOf(solution);
  // The fixed header defines a two-point line from (0,0) to (1,0) and displays it, giving the
  // graph that every tag below is attached to.
  std::vector<std::string> lines = {"IGOR",
                                    "WAVES xline",
                                    "BEGIN",
                                    "0",
                                    "1",
                                    "END",
                                    "WAVES yline",
                                    "BEGIN",
                                    "0",
                                    "0",
                                    "END",
                                    "X Display yline vs xline",
                                    "X Modify rgb=(0,0,0),lsize=0.4,noLabel=2,axThick=0"};
  // Every tag is anchored at point 0 of yline; only the Y offset after "Y=" differs per line.
  const std::string tag = "X Tag/A=LC/F=0/L=0/X=0/Y=";
  lines.push_back(tag + "10 yline,0,\"\\Z08\\f01" + Decimal(s.number, 0) + "\\t " + Field(s.name, sizeof s.name) +
                  "\"");
  lines.push_back(tag + "5 yline,0,\"\\Z06\\f00 pH " + Fixed(s.pH) + " (" + Field(s.pHCompound, sizeof s.pHCompound) +
                  "), " + Engineering(s.osmolarity) + " Osmol, " + Field(s.numericName, sizeof s.numericName) + ":" +
                  Engineering(s.numericValue) + "\"");
  for (int32_t i = 1; i <= Entries_Tree(solution); ++i) {
    const ChemicalRecord& c = ChemicalOf(Get_Tree(solution, i));
    // Chemical i is placed at offset -5*i, e.g. the third at -15, below the title at 10 and the pH
    // line at 5.
    lines.push_back(tag + Decimal(-5 * i, 0) + " yline,0,\"\\Z06\\f00" + Engineering(c.concentration) + "M\\t" +
                    Field(c.name, sizeof c.name) + "\"");
  }
  lines.emplace_back("X Layout Graph0");
  lines.emplace_back("X Modify trans=1, frame=0");
  for (std::string& line : lines) line = Cut(line, kLabelLine);
  return lines;
}

std::vector<std::string> ListingLines_SolutionExport(TreeNode root, StrRef baseFile, StrRef now) {
  // The listing's first two lines are the base file name and the date-time text, each cut to 256
  // characters.
  std::vector<std::string> lines = {Cut(std::string(baseFile.view()), kListLine),
                                    Cut(std::string(now.view()), kListLine)};
  for (int32_t i = 1; i <= Entries_Tree(root); ++i) {
    const SolutionRecord& s = SolutionOf(Get_Tree(root, i));
    // Each solution child of the root gives one line: its number right-aligned in width 9, two
    // spaces, its name.
    lines.push_back(Cut(Decimal(s.number, 9) + "  " + Field(s.name, sizeof s.name), kListLine));
  }
  return lines;
}

std::string ProposedName_SolutionExport(const std::string& extension) {
  std::string name = ExportFileName_SolutionExport;
  if (name.empty()) name = Field(Settings_Setup.SolBaseFile, sizeof Settings_Setup.SolBaseFile);
  const size_t slash = name.rfind('/');
  const size_t dot = name.rfind('.');
  // Only a dot after the last slash counts as an extension: "/d/base.sol" becomes "/d/base" plus
  // the new extension, while "/d.v/base" is kept whole.
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) name.resize(dot);
  return name + extension;
}

bool LabelToFile_SolutionExport(TreeNode solution, bool igor) {
  if (solution == nullptr) return false;
  if (!Choose(igor ? ".itx" : ".asc", igor ? "Select Igor Label File:" : "Select ASCII Label File:")) return false;
  const StrRef path = StrRef::FromC(ExportFileName_SolutionExport);
  int64_t length = 0;
  FileOpenMode mode = kRead_FileOpenMode | kWrite_FileOpenMode | kCreate_FileOpenMode;
  // A file that does not exist yet is opened with the create mode set above.
  if (Lookup_IOFiles(path, length)) {
    const int32_t answer =
        exportHooks.choice(StrRef("File exists - Append"), StrRef("Append"), StrRef("Cancel"), StrRef("Replace"), 1);
    if (answer == 2 || answer == 0) return false;
    mode = answer == 1 ? kRead_FileOpenMode | kWrite_FileOpenMode | kAppend_FileOpenMode
                       : kRead_FileOpenMode | kWrite_FileOpenMode | kTruncate_FileOpenMode;
  }
  ByteFile file;
  if (!Open_IOBytes(path, nullptr, mode, file)) {
    exportHooks.alert(StrRef("Problems opening label file "));
    return false;
  }
  // A label that did not reach the file whole is told, not taken for written.
  const bool written =
      WriteLines(file, igor ? IgorLines_SolutionExport(solution) : LabelLines_SolutionExport(solution));
  if (!written) exportHooks.alert(StrRef("Problems while writing label file "));
  // A failed close returns FALSE even when every line was written; the Igor export alerts, while
  // the ASCII export writes the message to the notebook.
  if (!Close_IOBytes(file)) {
    if (igor)
      exportHooks.alert(StrRef("Problems while closing label file "));
    else
      WriteAlertLine_TermIO("Problems while closing label file ");
    return false;
  }
  return written;
}

void LabelToNotebook_SolutionExport(TreeNode solution) {
  if (solution == nullptr) return;
  for (const std::string& line : LabelLines_SolutionExport(solution)) WriteLine_TermIO(StrRef(line));
}

bool ListingToFile_SolutionExport(TreeNode root) {
  // A cancelled chooser returns FALSE before the time is fetched or any file is touched.
  if (root == nullptr || !Choose(".list", "Select ASCII Listing File:")) return false;
  char now[64] = {};
  exportHooks.now(StrVar(now));
  const auto lines = ListingLines_SolutionExport(root, StrRef::FromC(Settings_Setup.SolBaseFile), StrRef::FromC(now));
  ByteFile file;
  const StrRef path = StrRef::FromC(ExportFileName_SolutionExport);
  // The listing always replaces an existing file; unlike the label, there is no append choice.
  bool ok = Open_IOBytes(
      path, nullptr, kRead_FileOpenMode | kWrite_FileOpenMode | kCreate_FileOpenMode | kTruncate_FileOpenMode, file);
  if (ok) ok = WriteLines(file, lines);
  // The file is closed only if it was opened, and a failed close turns a successful write into an
  // error as well.
  if (file.open) ok = Close_IOBytes(file) && ok;
  if (!ok) exportHooks.alert(StrRef("Error storing Listing file"));
  return ok;
}

void ListingToNotebook_SolutionExport(TreeNode root) {
  if (root == nullptr) return;
  char now[64] = {};
  exportHooks.now(StrVar(now));
  // A blank notebook line separates the listing from earlier output.
  WriteLn_TermIO();
  for (const std::string& line :
       ListingLines_SolutionExport(root, StrRef::FromC(Settings_Setup.SolBaseFile), StrRef::FromC(now)))
    WriteLine_TermIO(StrRef(line));
}

bool LabelToPrinter_SolutionExport(TreeNode solution) {
  if (solution == nullptr || !NewJob_Printer()) return false;
  if (!StartPage_Printer(nullptr)) {
    CloseJob_Printer();
    return false;
  }
  // The drawing area covers 0.1 to 0.9 across and 0.1 to 0.95 up the page; the two copies are then
  // drawn at x 0 and 0.5 of it.
  GraphicsWindow area = CreateWindow_Graphics(PageWindow_Printer(), 0.1, 0.1, 0.9, 0.95);
  if (area == nullptr) {
    exportHooks.alert(StrRef("Creation of window failed."));
    // Each failure path closes exactly what was opened before it: page then job here, and just the
    // job after a failed page start.
    ClosePage_Printer();
    CloseJob_Printer();
    return false;
  }
  SetScaling_Graphics(area, 0, 0, 1, 1);
  SetRGBForeColor_Graphics(area, RGBColor{0, 0, 0});
  char now[64] = {};
  exportHooks.now(StrVar(now));
  DrawLabel(area, solution, 0, true, StrRef::FromC(now));
  DrawLabel(area, solution, 0.5, false, StrRef::FromC(now));
  RemoveWindow_Graphics(area);
  ClosePage_Printer();
  CloseJob_Printer();
  return true;
}

bool ListingToPrinter_SolutionExport(TreeNode root) {
  if (root == nullptr) return false;
  char now[64] = {};
  exportHooks.now(StrVar(now));
  TextBuffer buffer = Create_Buffer("SolutionTextBuffer", BufferOrganization::Text);
  // A buffer that cannot be created returns FALSE before a print job is started.
  if (buffer == nullptr) return false;
  for (const std::string& line :
       ListingLines_SolutionExport(root, StrRef::FromC(Settings_Setup.SolBaseFile), StrRef::FromC(now)))
    AppendChars_BufferText(buffer, line.data(), static_cast<int32_t>(line.size()));
  const bool printed = NewJob_Printer();
  if (printed) {
    PrintBuffer_Printer(buffer, Paladino_Graphics, kPrintTextSize);
    CloseJob_Printer();
  }
  // The buffer is released whether or not the print job started.
  Delete_Buffer(buffer);
  return printed;
}
