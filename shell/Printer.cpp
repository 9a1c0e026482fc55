/*
 * Prints by drawing pages into an in-memory surface and adding each one to a PDF file, which may
 * then be handed to lp. One Job, created on first use and kept until Initialize_Printer, carries
 * session flags, page format and print settings. The calls run in this order:
 * PageSetupDialog_Printer or NewJob_Printer for the dialogs, StartPage_Printer to open the PDF,
 * surface and page area, NewPage_Printer between pages, ClosePage_Printer to finish the file, then
 * CloseJob_Printer. PrintRange_Printer runs the steps from StartPage onward itself. Installed
 * device hooks give the resolution, the sending and a per-page callback; the layout dialogs edit
 * Defaults_Printer.
 */
#include "shell/Printer.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "base/Decode.h"
#include "base/Encode.h"
#include "base/IOBase.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "platform/Desktop.h"
#include "platform/FileSys.h"
#include "platform/MacRoman.h"
#include "platform/Font.h"
#include "platform/Menus.h"
#include "platform/Painter.h"
#include "platform/PdfWriter.h"
#include "shell/Alert.h"
#include "shell/DialogUtils.h"
#include "shell/GraphicsOutput.h"
#include "shell/TemplateDialog.h"

extern char** environ;

PrintLayout_Printer Defaults_Printer;
// Set when the margins dialog is confirmed; cleared only by Initialize_Printer.
bool MarginsSet_Printer = false;

namespace {

// The resolution cap is the maximal factor times screen resolution: 4 × 72 = 288.
constexpr int32_t kMaxResolution = 288;
constexpr int32_t kScreenResolution = 72;
constexpr int32_t kMaxFactor = 4;
constexpr int32_t kFontMenu = 250;
constexpr char kLp[] = "/usr/bin/lp";

enum class Paper : uint8_t { A4, Letter };

struct PageFormat {
  Paper paper = Paper::A4;
  bool landscape = false;
};

struct PrintSettings {
  std::string fileName;
  bool send = false;
};

// The one job of the process; its page format outlives the jobs.
struct Job {
  // While false, the print dialog runs page setup first.
  bool pageSetupDone = false;
  bool printAccepted = false;
  bool documentOpen = false;
  bool pageOpen = false;
  // StartPage_Printer refuses to run unless a session is open; CloseJob_Printer ends it.
  bool session = false;
  bool hasPageFormat = false;
  PageFormat pageFormat;
  bool hasPrintSettings = false;
  PrintSettings printSettings;
  // Surface pixels per PDF point; dpi is this factor times 72.
  int32_t factor = 1;
  double dpi = kScreenResolution;
  Surface surface;
  Port port;
  GraphicsHost host;
  GraphicsWindow pageWindow = nullptr;
  PdfDocument pdf;
};

Job* MainJob = nullptr;
// The file last written, the base of the name the next print dialog offers.
std::string lastFile;

int32_t DefaultResolution(int32_t& h, int32_t& v) {
  // Asks for 600 by 600, which StartPage_Printer caps to 288, giving factor 4.
  h = v = 600;
  return 0;
}

int32_t SendToLp(StrRef pdfFile) {
  if (access(kLp, X_OK) != 0) return -1;
  // The file was created under its name in the file system's encoding; "--"
  // keeps a name that starts with '-' from reading as an option.
  const std::string file = MacRomanToUtf8(pdfFile.view());
  char* argv[] = {const_cast<char*>("lp"), const_cast<char*>("--"), const_cast<char*>(file.c_str()), nullptr};
  pid_t pid = 0;
  // The child runs with this process's environment; the call waits for it, and only a normal exit
  // with status 0 counts as success.
  if (posix_spawn(&pid, kLp, nullptr, nullptr, argv, environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : -1;
}

// No page callback by default; EndPage checks for null.
Device_Printer device{DefaultResolution, SendToLp, nullptr};
GraphicsWindow NoWindow() { return nullptr; }
GraphicsWindow (*editorWindow)() = NoWindow;

void CheckSettings_14() {
  PrintLayout_Printer& d = Defaults_Printer;
  // A size of 4 or more is kept and 1 to 3 is raised to 4; a size below 1 replaces the whole
  // layout with fixed defaults.
  if (d.size >= 4) return;
  if (d.size >= 1) {
    d.size = 4;
    return;
  }
  d = PrintLayout_Printer{0.08, 0.08, 0.125, 0.1, 12, 22, true};
}

void ErrorMessage_17(int32_t code, const char* step) {
  std::string text = "Error (" + std::to_string(code) + ") " + step;
  Beep_Alert();
  OK_Alert(StrRef(std::string_view(text)));
}

// ---- templates

TemplateItem Make(DialogItemKind kind, Rect box, const char* text) {
  TemplateItem it;
  it.kind = kind;
  it.box = box;
  it.text = text;
  return it;
}

// Registers all dialog templates once per process. Items are numbered from 1 in list order, so OK
// is 1 and Cancel is 2 everywhere.
void EnsureTemplates() {
  static bool done = false;
  if (done) return;
  done = true;
  // The dialog filter must exist before any modal dialog runs.
  if (FilterUPP_DialogUtils == nullptr) InitModule_DialogUtils();
  using K = DialogItemKind;

  DialogTemplate setup;
  setup.id = kPageSetupTemplate_Printer;
  setup.title = "Page Setup";
  setup.width = 360;
  setup.height = 150;
  setup.items = {Make(K::Button, {260, 116, 340, 136}, "OK"), Make(K::Button, {165, 116, 245, 136}, "Cancel"),
                 Make(K::StaticText, {20, 12, 340, 28}, "Paper:"),
                 Make(K::RadioButton, {40, 36, 340, 52}, "A4 (210 x 297 mm)"),
                 Make(K::RadioButton, {40, 58, 340, 74}, "US Letter (8.5 x 11 in)"),
                 Make(K::CheckBox, {20, 84, 340, 100}, "Landscape")};
  RegisterTemplate_TemplateDialog(setup);

  DialogTemplate print;
  print.id = kPrintTemplate_Printer;
  print.title = "Print";
  print.width = 440;
  print.height = 160;
  print.items = {Make(K::Button, {340, 126, 420, 146}, "Print"), Make(K::Button, {245, 126, 325, 146}, "Cancel"),
                 Make(K::StaticText, {20, 12, 420, 28}, "Write the pages to the PDF file:"),
                 Make(K::EditText, {23, 36, 417, 52}, ""),
                 Make(K::CheckBox, {20, 66, 420, 82}, "Send the file to the printer (lp)"),
                 Make(K::StaticText, {20, 92, 420, 108}, "")};
  RegisterTemplate_TemplateDialog(print);

  // The layout dialogs: 2003 plain, 2004 with the analysis height, 2005 with
  // rows and columns, 2006 with both.
  auto layout = [](int32_t id, bool rowsCols, bool analysis) {
    DialogTemplate t;
    t.id = id;
    t.title = "Print Layout";
    t.width = 420;
    int32_t bottom = 152;
    t.items = {Make(K::Button, {0, 0, 80, 20}, "OK"), Make(K::Button, {0, 0, 80, 20}, "Cancel"),
               Make(K::StaticText, {20, 8, 400, 24}, "Layout of printed pages"),
               Make(K::CheckBox, {20, 32, 200, 48}, ""), Make(K::CheckBox, {210, 32, 400, 48}, ""),
               Make(K::StaticText, {20, 62, 60, 78}, "Size:"), Make(K::EditText, {68, 62, 118, 78}, ""),
               Make(K::StaticText, {140, 62, 180, 78}, "Font:"), Make(K::Button, {310, 60, 400, 80}, "Font..."),
               Make(K::StaticText, {185, 62, 305, 78}, ""), Make(K::StaticText, {20, 96, 80, 112}, "Left:"),
               Make(K::EditText, {88, 96, 158, 112}, ""), Make(K::StaticText, {210, 96, 270, 112}, "Right:"),
               Make(K::EditText, {278, 96, 348, 112}, ""), Make(K::StaticText, {20, 124, 80, 140}, "Top:"),
               Make(K::EditText, {88, 124, 158, 140}, ""), Make(K::StaticText, {210, 124, 270, 140}, "Bottom:"),
               Make(K::EditText, {278, 124, 348, 140}, "")};
    if (rowsCols) {
      t.items.push_back(Make(K::StaticText, {20, 152, 80, 168}, "Rows:"));
      t.items.push_back(Make(K::EditText, {88, 152, 158, 168}, ""));
      t.items.push_back(Make(K::StaticText, {210, 152, 270, 168}, "Columns:"));
      t.items.push_back(Make(K::EditText, {278, 152, 348, 168}, ""));
      bottom = 180;
    }
    if (analysis) {
      t.items.push_back(Make(K::StaticText, {20, bottom, 150, bottom + 16}, "Analysis height:"));
      t.items.push_back(Make(K::EditText, {158, bottom, 228, bottom + 16}, ""));
      bottom += 28;
    }
    // The buttons move below the last row: for 2006, bottom goes 152, 180, 208, the buttons sit at
    // 216..236 and the dialog is 248 high.
    t.items[0].box = OffsetRect(t.items[0].box, 320, bottom + 8);
    t.items[1].box = OffsetRect(t.items[1].box, 225, bottom + 8);
    t.height = bottom + 40;
    RegisterTemplate_TemplateDialog(t);
  };
  layout(2003, false, false);
  layout(2004, false, true);
  layout(2005, true, false);
  layout(2006, true, true);
}

// Shows the arrow for the life of a dialog and puts the saved cursor back on every return path.
struct CursorKeeper {
  uint8_t shape = SaveCursorShowArrow_Alert();
  ~CursorKeeper() { RestoreCursor_Alert(shape); }
};

// ---- job

bool InitializePrinter_18() {
  if (MainJob == nullptr) MainJob = new Job;
  CheckSettings_14();
  MainJob->session = true;
  // The page format is set only once per Job, so it survives CloseJob_Printer; the function
  // returns true in every case.
  if (!MainJob->hasPageFormat) {
    MainJob->pageFormat = PageFormat{};
    MainJob->hasPageFormat = true;
  }
  return true;
}

bool RunPageSetup() {
  EnsureTemplates();
  CursorKeeper keeper;
  TemplateDialogPtr d = GetNewDialog_TemplateDialog(kPageSetupTemplate_Printer);
  // A dialog that cannot be made returns false and leaves pageSetupDone as it was.
  if (d == nullptr) return false;
  // The dialog edits a copy; only OK commits it, and pageSetupDone records whether it was
  // confirmed.
  PageFormat format = MainJob->pageFormat;
  // Item 1 gets the outline of the default button.
  SetItemProc_DialogUtils(d, 1, OutlineButtonUPP_DialogUtils);
  auto show = [&] {
    Item_TemplateDialog(d, 4)->value = format.paper == Paper::A4;
    Item_TemplateDialog(d, 5)->value = format.paper == Paper::Letter;
    Item_TemplateDialog(d, 6)->value = format.landscape;
    Redraw_TemplateDialog(d);
  };
  show();
  bool confirmed = false;
  for (;;) {
    const int32_t item = ModalDialog_TemplateDialog(d, FilterUPP_DialogUtils);
    if (item == 1) {
      confirmed = true;
      break;
    }
    if (item == 2) break;
    if (item == 4) format.paper = Paper::A4;
    if (item == 5) format.paper = Paper::Letter;
    if (item == 6) format.landscape = !format.landscape;
    show();
  }
  DisposeDialog_TemplateDialog(d);
  if (confirmed) MainJob->pageFormat = format;
  MainJob->pageSetupDone = confirmed;
  return confirmed;
}

std::string DefaultPrintFile() {
  std::string folder(StrRef(DefaultDir_IOBase).view());
  if (!folder.empty() && folder.back() != '/') folder.push_back('/');
  return folder + "Print.pdf";
}

// The name the print dialog offers: the given one while no file has it, else
// the first free one of "<name> 2", "<name> 3", ... with its extension, so a
// print accepted as offered never replaces an earlier one. A number the name
// already ends with is counted on from, not added to.
std::string FreePrintFile(const std::string& name) {
  // Example: if "Report 3.pdf" exists, the stem becomes "Report" and the candidates run "Report
  // 2.pdf", "Report 3.pdf" and so on, taking the first that does not exist.
  if (!Exists_FileSys(name)) return name;
  const std::size_t slash = name.rfind('/');
  std::size_t dot = name.rfind('.');
  // A dot before the last slash belongs to a folder name, so such a name has no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) dot = name.size();
  std::string stem = name.substr(0, dot);
  const std::string extension = name.substr(dot);
  const std::size_t digits = stem.find_last_not_of("0123456789");
  // Only a number set off by a space is stripped: "Report3" keeps its digits.
  if (digits != std::string::npos && digits + 1 < stem.size() && stem[digits] == ' ') stem.resize(digits);
  // Bounded: a folder that holds every one of these names gets the last one.
  std::string candidate = name;
  for (int32_t n = 2; n <= 9999; ++n) {
    candidate = stem + " " + std::to_string(n) + extension;
    if (!Exists_FileSys(candidate)) break;
  }
  return candidate;
}

bool JobDialog_20() {
  if (!MainJob->pageSetupDone) {
    MainJob->printAccepted = false;
    // Cancelling page setup cancels printing too.
    if (!RunPageSetup()) return false;
  }
  EnsureTemplates();
  CursorKeeper keeper;
  if (!MainJob->hasPrintSettings) {
    MainJob->printSettings = PrintSettings{};
    // New settings send to the printer only where lp is executable.
    MainJob->printSettings.send = access(kLp, X_OK) == 0;
    MainJob->hasPrintSettings = true;
  }
  PrintSettings settings = MainJob->printSettings;
  // An empty name is replaced by a free variant of the last printed file, or of Print.pdf in the
  // default directory.
  if (settings.fileName.empty()) settings.fileName = FreePrintFile(lastFile.empty() ? DefaultPrintFile() : lastFile);
  TemplateDialogPtr d = GetNewDialog_TemplateDialog(kPrintTemplate_Printer);
  // This return does not close the job, unlike the cancel path below.
  if (d == nullptr) return false;
  SetItemProc_DialogUtils(d, 1, OutlineButtonUPP_DialogUtils);
  Item_TemplateDialog(d, 4)->text = settings.fileName;
  SelectText_TemplateDialog(d, 4, 0, int32_t(settings.fileName.size()));
  Item_TemplateDialog(d, 5)->value = settings.send ? 1 : 0;
  const PageFormat& f = MainJob->pageFormat;
  Item_TemplateDialog(d, 6)->text = std::string("Paper: ") + (f.paper == Paper::A4 ? "A4" : "US Letter") +
                                    (f.landscape ? ", landscape" : ", portrait");
  bool accepted = false;
  for (;;) {
    const int32_t item = ModalDialog_TemplateDialog(d, FilterUPP_DialogUtils);
    if (item == 1) {
      const std::string typed = Item_TemplateDialog(d, 4)->text;
      if (typed.empty()) {
        Beep_Alert();
        continue;
      }
      // A relative name lives in the default directory, as every file name
      // does. One that does not fit there is refused: a cut name would write
      // the pages over another file.
      std::string full;
      if (!FullName_IOBase(StrRef(std::string_view(typed)), full)) {
        ErrorMessage_17(Result_IOBase, "naming the printed file.");
        continue;
      }
      settings.fileName = full;
      accepted = true;
      break;
    }
    if (item == 2) break;
    if (item == 5) {
      TemplateItem* check = Item_TemplateDialog(d, 5);
      check->value = check->value ? 0 : 1;
      settings.send = check->value != 0;
      Redraw_TemplateDialog(d);
    }
  }
  DisposeDialog_TemplateDialog(d);
  MainJob->printAccepted = accepted;
  if (accepted) {
    MainJob->printSettings = settings;
  } else {
    // Cancelling ends the session and drops the settings.
    CloseJob_Printer();
  }
  return accepted;
}

// Page size in points of the page format.
void PaperPoints(const PageFormat& f, int32_t& width, int32_t& height) {
  // Points of A4 (595 × 842) or US Letter (612 × 792); landscape swaps them.
  width = f.paper == Paper::A4 ? 595 : 612;
  height = f.paper == Paper::A4 ? 842 : 792;
  if (f.landscape) std::swap(width, height);
}

void InitContext_16() {
  // Each new page starts its area from the default state with printer output selected.
  SetDefaultState_Graphics(MainJob->pageWindow);
  ResetWindow_Graphics(MainJob->pageWindow);
  SetOutputDevice_Graphics(MainJob->pageWindow, int32_t(OutputDevice::Printer), StrRef());
}

void ErasePage() { FillRect_Surface(MainJob->surface, MainJob->surface.Bounds(), kWhitePixel); }

bool OpenPage() {
  // Opening an already open page changes nothing; a new page starts all white.
  if (MainJob->pageOpen) return true;
  ErasePage();
  MainJob->pageOpen = true;
  return true;
}

bool EndPage() {
  // With no open page there is nothing to add, and that counts as success.
  if (!MainJob->pageOpen) return true;
  MainJob->pageOpen = false;
  // The callback sees the finished pixels before they go into the PDF at the job's dpi.
  if (device.pageDone) device.pageDone(MainJob->surface, MainJob->factor);
  return AddPage_PdfWriter(MainJob->pdf, MainJob->surface, MainJob->dpi) == 0;
}

void ReleasePageWindow() {
  if (MainJob->pageWindow == nullptr) return;
  // The root area goes before the surface it draws into.
  DisposeRoot_Graphics(MainJob->host);
  MainJob->pageWindow = nullptr;
  MainJob->host = GraphicsHost{};
  Dispose_Surface(MainJob->surface);
}

void FailStart() {
  ReleasePageWindow();
  MainJob->pageOpen = false;
  if (MainJob->documentOpen) Abandon_PdfWriter(MainJob->pdf);
  MainJob->documentOpen = false;
}

bool ValidInteger(const std::string& text, int32_t& x) {
  std::string t = text;
  while (!t.empty() && t.back() == ' ') t.pop_back();
  std::size_t i = 0;
  while (i < t.size() && t[i] == ' ') ++i;
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) ++i;
  if (i >= t.size()) return false;
  for (std::size_t k = i; k < t.size(); ++k)
    if (t[k] < '0' || t[k] > '9') return false;
  char buffer[64] = {};
  Assign_Strings(buffer, StrRef(std::string_view(t)));
  return Integer_Encode(buffer, x) < 0;
}

bool ValidReal(const std::string& text, double& x) {
  char buffer[64] = {};
  Assign_Strings(buffer, StrRef(std::string_view(text)));
  // Unlike ValidInteger, the text goes to the converter as typed; again a negative result means
  // success.
  return Real_Encode(buffer, x) < 0;
}

std::string FixedText(double value) {
  char text[40] = {};
  Fixed_Decode(value, text, 6, 3);
  return std::string(StrRef(text).view());
}

std::string FieldText(TemplateDialogPtr d, int32_t item) {
  std::string t = Item_TemplateDialog(d, item)->text;
  // Only leading spaces are removed; an all-space field gives the empty text that the readers
  // treat as unchanged.
  const std::size_t first = t.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : t.substr(first);
}

void ChooseFont(TemplateDialogPtr d, int32_t& font) {
  static const int16_t kFonts[] = {kCourier_Font, kGeneva_Font, kHelvetica_Font, kMonaco_Font, kTimes_Font,
                                   kPaladino_Font};
  DisposeMenu_Menus(kFontMenu);
  NewMenu_Menus(kFontMenu, "Fonts");
  // The current font is checked, or the first entry when it is not in the list.
  int32_t checked = 1;
  for (std::size_t k = 0; k < std::size(kFonts); ++k) {
    AppendItem_Menus(kFontMenu, GetFontName_Font(kFonts[k]));
    if (kFonts[k] == font) checked = int32_t(k + 1);
  }
  CheckItem_Menus(kFontMenu, checked, true);
  Rect content;
  ContentRect_Desktop(d->window, content);
  const TemplateItem* name = Item_TemplateDialog(d, 10);
  // The menu pops up at the font-name item, turned into global coordinates through the dialog's
  // content rectangle.
  const int32_t result =
      PopUpMenuSelect_Menus(kFontMenu, content.top + name->box.top, content.left + name->box.left, checked);
  DisposeMenu_Menus(kFontMenu);
  // The result holds the menu id in its high 16 bits and the entry in its low ones: menu 250 with
  // entry 3 selects kHelvetica_Font. Any other result keeps the font.
  const int32_t entry = result & 0xFFFF;
  if (result >> 16 == kFontMenu && entry >= 1 && entry <= int32_t(std::size(kFonts))) font = kFonts[entry - 1];
}

// One page of text into rect of the area; line and column move on.
bool DoPrintPage_21(GraphicsWindow area, const Rect& rect, TextBuffer buffer, int32_t& line, int32_t& column,
                    int32_t lastLine, int32_t lastColumn, int32_t font, int32_t size) {
  // Draws the text from line and column into rect, one line per line height, and leaves line and
  // column at the first character not drawn. It returns false when nothing could be drawn, which
  // ends the caller's page loop.
  if (area == nullptr) return false;
  SetFont_Graphics(area, font, size, 0);
  GraphicsPortState state;
  if (!SetPort_Graphics(area, state)) {
    EndPort_Graphics(area, state);
    return false;
  }
  Port& port = *PortOf_Graphics(area);
  FontInfo info;
  GetFontInfo_Painter(port, info);
  const int32_t lineHeight = info.ascent + info.descent;
  const int32_t width = rect.right - rect.left;
  const int32_t count = RecordCount_BufferText(buffer);
  // One line fewer than fits: a rectangle 700 high with 14-pixel lines takes 49 lines.
  const int32_t perPage = lineHeight > 0 ? (rect.bottom - rect.top) / lineHeight - 1 : 0;
  if (perPage <= 0 || count == 0 || std::min(lastLine, count) < line) {
    EndPort_Graphics(area, state);
    return false;
  }
  lastLine = std::min(lastLine, count);
  column = std::max(column, 1);
  line = std::max(line, 1);
  // Only lastColumn - 1 characters of the last line print; lastColumn 1 prints none of it.
  const int32_t lastCount = std::max(lastColumn - 1, 0);
  int32_t pen = rect.top;
  int32_t used = 0;
  auto drawLine = [&](std::string_view text) {
    // The pen moves down before each line, so it holds the baseline, one line height below the
    // previous one.
    pen += lineHeight;
    ++used;
    MoveTo_Painter(port, rect.left, pen);
    DrawText_Painter(port, text);
  };
  while (line <= lastLine && used < perPage) {
    const int32_t length = RecordLength_BufferText(buffer, line);
    std::string text(std::size_t(length) + 1, '\0');
    Get_BufferText(buffer, line, StrVar(text.data(), length));
    text.resize(std::size_t(StrRef(text.data(), length).length()));
    if (line == lastLine && int32_t(text.size()) > lastCount) text.resize(std::size_t(lastCount));
    const std::string rest = int32_t(text.size()) >= column ? text.substr(std::size_t(column - 1)) : std::string();
    // A form feed ends the page. If text follows it, only the feed is skipped and the next page
    // resumes on the same line; otherwise the next page starts on the next line.
    if (!rest.empty() && rest[0] == '\f') {
      if (rest.size() > 1) {
        ++column;
      } else {
        ++line;
        column = 1;
      }
      break;
    }
    if (rest.empty()) {
      drawLine({});
    } else if (!Defaults_Printer.wrap || TextWidth_Painter(port, rest) <= width) {
      drawLine(rest);
    } else {
      std::string_view remaining(rest);
      int32_t drawn = 0;
      bool full = false;
      while (!remaining.empty()) {
        std::size_t piece = remaining.size();
        if (TextWidth_Painter(port, remaining) > width) {
          piece = 0;
          // Breaks after the last space whose text fits; spaces in the first three characters are
          // not considered, so a piece broken here is at least four characters long.
          for (std::size_t k = remaining.size(); k-- > 2;) {
            if (remaining[k] == ' ' && TextWidth_Painter(port, remaining.substr(0, k + 1)) <= width) {
              piece = k + 1;
              break;
            }
          }
          if (piece == 0) {
            // With no usable space, takes as many characters as fit, but at least two, so every
            // pass draws something.
            piece = 1;
            while (piece < remaining.size() && TextWidth_Painter(port, remaining.substr(0, piece + 1)) <= width)
              ++piece;
            piece = std::min(std::max<std::size_t>(piece, 2), remaining.size());
          }
        }
        drawLine(remaining.substr(0, piece));
        drawn += int32_t(piece);
        remaining.remove_prefix(piece);
        // A full page with text left over stops mid-line; the column moves on by what was drawn so
        // the next page continues there.
        if (used >= perPage && !remaining.empty()) {
          full = true;
          break;
        }
      }
      if (full) {
        column += drawn;
        break;
      }
    }
    ++line;
    column = 1;
  }
  EndPort_Graphics(area, state);
  return true;
}

}  // namespace

void InstallDevice_Printer(Device_Printer d) {
  // Null resolution or send hooks put back the defaults; a null pageDone simply disables the
  // callback.
  device.resolution = d.resolution ? d.resolution : DefaultResolution;
  device.send = d.send ? d.send : SendToLp;
  device.pageDone = d.pageDone;
}

void InstallEditorWindow_Printer(GraphicsWindow (*window)()) { editorWindow = window ? window : NoWindow; }

void Initialize_Printer() {
  if (MainJob != nullptr) {
    // An unfinished PDF is abandoned before the job is deleted; defaults and the last file are
    // reset as well.
    if (MainJob->documentOpen) Abandon_PdfWriter(MainJob->pdf);
    ReleasePageWindow();
    delete MainJob;
    MainJob = nullptr;
  }
  MarginsSet_Printer = false;
  Defaults_Printer = PrintLayout_Printer{};
  lastFile.clear();
}

void PageSetupDialog_Printer() {
  if (!InitializePrinter_18()) return;
  RunPageSetup();
  // The chosen page format stays in the Job after the session ends.
  CloseJob_Printer();
}

bool NewJob_Printer() {
  if (!InitializePrinter_18()) return false;
  return JobDialog_20();
}

void CloseJob_Printer() {
  if (MainJob == nullptr) return;
  MainJob->printAccepted = false;
  // Dropping the print settings makes the next dialog offer a fresh free file name; the page
  // format and pageSetupDone remain.
  MainJob->hasPrintSettings = false;
  MainJob->session = false;
}

bool StartPage_Printer(GraphicsWindow window) {
  if (MainJob == nullptr || !MainJob->session) return false;
  Job& job = *MainJob;
  int32_t h = 0;
  int32_t v = 0;
  // kNotImplemented_Printer keeps screen resolution at factor 1; any other nonzero code refuses
  // the page.
  const int32_t code = device.resolution(h, v);
  job.factor = 1;
  job.dpi = kScreenResolution;
  if (code != kNotImplemented_Printer) {
    if (code != 0) return false;
    h = std::min(h, kMaxResolution);
    v = std::min(v, kMaxResolution);
    // Only the horizontal resolution decides the factor: 288 gives 4, 100 rounds to 1, and the
    // result is kept within 1..4.
    job.factor = std::clamp(int32_t(std::lround(double(h) / kScreenResolution)), 1, kMaxFactor);
    job.dpi = double(job.factor * kScreenResolution);
  }
  // The printed file is the only output: one that cannot be made is said so,
  // or the print would vanish without a word.
  if (const int16_t code = Begin_PdfWriter(job.pdf, job.printSettings.fileName); code != 0) {
    FailStart();
    ErrorMessage_17(code, "writing the printed file.");
    return false;
  }
  job.documentOpen = true;
  int32_t widthPt = 0;
  int32_t heightPt = 0;
  PaperPoints(job.pageFormat, widthPt, heightPt);
  // A4 at factor 4 gives a surface of 2380 × 3368 pixels.
  if (!Create_Surface(job.surface, widthPt * job.factor, heightPt * job.factor)) {
    FailStart();
    return false;
  }
  // The page is erased before the painter opens on the surface.
  OpenPage();
  Open_Painter(job.port, &job.surface);
  job.host = GraphicsHost{};
  job.host.port = &job.port;
  job.host.printerPort = &job.port;
  job.host.scaleFactor = job.factor;
  const int32_t depth = GetBitplanes_Graphics(window);
  // A window of no usable depth, 0 or less, gives 32 bits per pixel.
  job.host.bitsPerPixel = depth > 0 ? depth : 32;
  job.pageWindow = CreateRoot_Graphics(job.host, Defaults_Printer.font, Defaults_Printer.size);
  if (job.pageWindow == nullptr) {
    FailStart();
    return false;
  }
  InitContext_16();
  return true;
}

GraphicsWindow PageWindow_Printer() { return MainJob ? MainJob->pageWindow : nullptr; }

bool NewPage_Printer() {
  if (MainJob == nullptr || MainJob->pageWindow == nullptr) return false;
  // Adds the present page to the PDF, then erases the surface for the next.
  if (!EndPage() || !OpenPage()) return false;
  InitContext_16();
  return true;
}

void ClosePage_Printer() {
  if (MainJob == nullptr) return;
  Job& job = *MainJob;
  const bool pageOk = EndPage();
  if (job.documentOpen) {
    job.documentOpen = false;
    // The document is finished only if the last page went in; otherwise its recorded error is
    // reported and the file abandoned.
    const int16_t code = pageOk ? End_PdfWriter(job.pdf) : job.pdf.error;
    if (!pageOk) Abandon_PdfWriter(job.pdf);
    if (code != 0) {
      ErrorMessage_17(code, "writing the printed file.");
    } else {
      // Only a file finished without error becomes the last file and is sent to the printer.
      lastFile = job.printSettings.fileName;
      WriteLine_TermIO(StrRef(std::string_view("Printed to " + lastFile)));
      if (job.printSettings.send) {
        const int32_t sent = device.send(StrRef(std::string_view(lastFile)));
        if (sent != 0) ErrorMessage_17(sent, "sending the file to the printer.");
      }
    }
  }
  // The page area and surface are released whatever the outcome.
  ReleasePageWindow();
}

bool PrintPage_Printer(GraphicsWindow window, TextBuffer buffer, int32_t& line, int32_t& column, int32_t lastLine,
                       int32_t lastColumn, int32_t font, int32_t size) {
  if (window == nullptr) return false;
  // The area's own bounds serve as the print rectangle, with no margins applied.
  const Rect rect{window->left, window->top, window->right, window->bottom};
  return DoPrintPage_21(window, rect, buffer, line, column, lastLine, lastColumn, font, size);
}

void PrintRange_Printer(TextBuffer buffer, int32_t firstLine, int32_t firstColumn, int32_t lastLine,
                        int32_t lastColumn, int32_t font, int32_t size) {
  if (MainJob == nullptr || buffer == nullptr) return;
  if (GetOrganization_Buffer(buffer) != BufferOrganization::Text) {
    OK_Alert(StrRef::FromC("Only text buffers can be printed."));
    return;
  }
  const int32_t count = RecordCount_BufferText(buffer);
  lastLine = std::min(lastLine, count);
  if (count == 0 || lastLine < firstLine || lastLine < 1) return;
  if (!StartPage_Printer(editorWindow())) return;
  const Rect bounds = MainJob->surface.Bounds();
  const int32_t width = bounds.right - bounds.left;
  const int32_t height = bounds.bottom - bounds.top;
  const PrintLayout_Printer& m = Defaults_Printer;
  // Margins are fractions of the surface: a left margin of 0.08 on a 2380-pixel width leaves 190
  // pixels.
  const Rect rect{bounds.left + int32_t(m.left * width), bounds.top + int32_t(m.top * height),
                  bounds.right - int32_t(m.right * width), bounds.bottom - int32_t(m.bottom * height)};
  int32_t line = firstLine;
  int32_t column = firstColumn;
  bool first = true;
  while (line <= lastLine) {
    // StartPage_Printer has already opened the first page; each later page comes from
    // NewPage_Printer.
    if (!first && !NewPage_Printer()) break;
    first = false;
    if (!DoPrintPage_21(MainJob->pageWindow, rect, buffer, line, column, lastLine, lastColumn, font, size)) break;
  }
  ClosePage_Printer();
  CloseJob_Printer();
}

void PrintBuffer_Printer(TextBuffer buffer, int32_t font, int32_t size) {
  // The largest int32_t as last line and column prints every line in full.
  PrintRange_Printer(buffer, 1, 1, 2147483647, 2147483647, font, size);
}

bool GetSettings_Printer(bool showRowsCols, bool showAnalysisHeight, StrRef title1, StrRef title2, bool& check1,
                         bool& check2, int32_t& rows, int32_t& cols, int32_t& font, int32_t& size, double& left,
                         double& right, double& top, double& bottom, double& analysisHeight) {
  EnsureTemplates();
  const bool saved1 = check1, saved2 = check2;
  const int32_t savedRows = rows, savedCols = cols, savedFont = font, savedSize = size;
  const double savedLeft = left, savedRight = right, savedTop = top, savedBottom = bottom;
  const double savedHeight = analysisHeight;
  // Picks the template registered for the fields shown; heightItem follows the numbering made in
  // EnsureTemplates.
  const int32_t id = showRowsCols ? (showAnalysisHeight ? 2006 : 2005) : (showAnalysisHeight ? 2004 : 2003);
  const int32_t heightItem = showRowsCols ? 24 : 20;
  CursorKeeper keeper;
  TemplateDialogPtr d = GetNewDialog_TemplateDialog(id);
  if (d == nullptr) return false;
  // Return and Enter mean OK through the filter; the font button keeps its
  // plain frame, so an automatic answer never opens the font menu.
  SetItemProc_DialogUtils(d, 1, OutlineButtonUPP_DialogUtils);
  const StrRef titles[2] = {title1, title2};
  const bool checks[2] = {check1, check2};
  for (int32_t k = 0; k < 2; ++k) {
    TemplateItem* box = Item_TemplateDialog(d, 4 + k);
    // A checkbox with an empty title is hidden.
    box->visible = titles[k].length() > 0;
    box->text = std::string(titles[k].view());
    box->value = checks[k] ? 1 : 0;
  }
  Item_TemplateDialog(d, 7)->text = std::to_string(size);
  Item_TemplateDialog(d, 12)->text = FixedText(left);
  Item_TemplateDialog(d, 14)->text = FixedText(right);
  Item_TemplateDialog(d, 16)->text = FixedText(top);
  Item_TemplateDialog(d, 18)->text = FixedText(bottom);
  if (showAnalysisHeight) Item_TemplateDialog(d, heightItem)->text = FixedText(analysisHeight);
  if (showRowsCols) {
    Item_TemplateDialog(d, 20)->text = std::to_string(rows);
    Item_TemplateDialog(d, 22)->text = std::to_string(cols);
  }
  Item_TemplateDialog(d, 10)->text = GetFontName_Font(int16_t(font));
  // The bottom margin field starts selected.
  SelectText_TemplateDialog(d, 18, 0, int32_t(Item_TemplateDialog(d, 18)->text.size()));

  auto invalid = [&](int32_t item) {
    // All selections are cleared, so only the offending field is selected when the dialog beeps.
    for (TemplateItem& it : d->items) it.selStart = it.selEnd = 0;
    SelectText_TemplateDialog(d, item, 0, int32_t(Item_TemplateDialog(d, item)->text.size()));
    Redraw_TemplateDialog(d);
    Beep_Alert();
  };
  // Each field is stored as soon as it is valid; an empty field keeps its value.
  auto readInt = [&](int32_t item, int32_t& value) {
    const std::string t = FieldText(d, item);
    int32_t x = 0;
    if (t.empty()) return true;
    // Integers must be above zero and reals not negative.
    if (!ValidInteger(t, x) || x <= 0) return false;
    value = x;
    return true;
  };
  auto readReal = [&](int32_t item, double& value) {
    const std::string t = FieldText(d, item);
    double x = 0;
    if (t.empty()) return true;
    if (!ValidReal(t, x) || x < 0) return false;
    value = x;
    return true;
  };

  bool result = false;
  for (;;) {
    const int32_t item = ModalDialog_TemplateDialog(d, FilterUPP_DialogUtils);
    if (item == 1) {
      struct Step {
        int32_t item;
        bool isInt;
        int32_t* i;
        double* r;
      };
      std::vector<Step> steps{{7, true, &size, nullptr},   {12, false, nullptr, &left},
                              {14, false, nullptr, &right}, {16, false, nullptr, &top},
                              {18, false, nullptr, &bottom}};
      if (showAnalysisHeight) steps.push_back({heightItem, false, nullptr, &analysisHeight});
      if (showRowsCols) {
        steps.push_back({20, true, &rows, nullptr});
        steps.push_back({22, true, &cols, nullptr});
      }
      bool allValid = true;
      for (const Step& s : steps) {
        // Fields are stored in this order until the first invalid one; earlier ones keep their new
        // values, which Cancel undoes from the saved copies.
        if (!(s.isInt ? readInt(s.item, *s.i) : readReal(s.item, *s.r))) {
          invalid(s.item);
          allValid = false;
          break;
        }
      }
      if (!allValid) continue;
      // Each opposite margin pair gets 1% slack: left 0.5 with right 0.5 is refused (0.505 >
      // 0.495), while 0.4 with 0.4 passes.
      if (1.01 * left > 1.0 - 1.01 * right) {
        Beep_Alert();
        OK_Alert(StrRef::FromC("Horizontal page dimension is too small !"));
        continue;
      }
      if (1.01 * top > 1.0 - 1.01 * bottom) {
        Beep_Alert();
        OK_Alert(StrRef::FromC("Vertical page dimension is too small !"));
        continue;
      }
      result = true;
      break;
    }
    // Cancel restores every output, including checks and a font already changed through the menu.
    if (item == 2) {
      check1 = saved1;
      check2 = saved2;
      rows = savedRows;
      cols = savedCols;
      font = savedFont;
      size = savedSize;
      left = savedLeft;
      right = savedRight;
      top = savedTop;
      bottom = savedBottom;
      analysisHeight = savedHeight;
      break;
    }
    if (item == 4 || item == 5) {
      TemplateItem* box = Item_TemplateDialog(d, item);
      box->value = box->value ? 0 : 1;
      (item == 4 ? check1 : check2) = box->value != 0;
      Redraw_TemplateDialog(d);
    }
    if (item == 9) {
      // The font changes at once; only Cancel takes it back.
      ChooseFont(d, font);
      Item_TemplateDialog(d, 10)->text = GetFontName_Font(int16_t(font));
      Redraw_TemplateDialog(d);
    }
  }
  DisposeDialog_TemplateDialog(d);
  return result;
}

bool SetMargins_Printer() {
  CheckSettings_14();
  PrintLayout_Printer& m = Defaults_Printer;
  bool wrap = m.wrap;
  // Rows, columns, height and the second check are placeholders: that checkbox has no title and
  // stays hidden.
  bool unused = false;
  int32_t rows = 1, cols = 1;
  double height = 0;
  // The layout fields are passed by reference, so the dialog edits Defaults_Printer in place.
  const bool ok = GetSettings_Printer(false, false, StrRef::FromC("Text Wrapping"), StrRef(), wrap, unused, rows,
                                      cols, m.font, m.size, m.left, m.right, m.top, m.bottom, height);
  m.wrap = wrap;
  if (ok) MarginsSet_Printer = true;
  // Brings a confirmed size of 1 to 3 up to 4.
  CheckSettings_14();
  return ok;
}

// 1 unless a page area exists, that is, between StartPage_Printer and the end of the page.
int32_t Factor_Printer() { return MainJob && MainJob->pageWindow ? MainJob->factor : 1; }

void LastFile_Printer(StrVar fileName) { Assign_Strings(fileName, StrRef(std::string_view(lastFile))); }
