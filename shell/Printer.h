// The program's one road to paper: a print job with page setup and print
// dialogs, pages drawn through the graphics library at the printer's
// resolution (output device 1) and written to a PDF file named in the print
// dialog, which is handed to the printer when the system has one. The dialog
// offers a name no file has yet, so a print accepted as offered never
// replaces an earlier one; the notebook tells where each print went. Text
// buffers print page by page with margins, font, size and word wrapping.
#pragma once

#include <cstdint>

#include "base/BaseTypes.h"
#include "base/BufferText.h"
#include "shell/Graphics.h"

struct PrintLayout_Printer {
  double top = 0.05;
  double bottom = 0.05;
  double left = 0.125;
  double right = 0.05;
  int32_t size = 12;
  int32_t font = kCourier_Font;
  bool wrap = true;
};
extern PrintLayout_Printer Defaults_Printer;
extern bool MarginsSet_Printer;

// The printer behind the jobs. resolution: 0 with the highest dots per inch
// the printer offers, or a printing result code (-30873: the printer cannot
// tell). send: hands a finished PDF file over, 0 or a code. pageDone, when
// set, sees every finished page (tests, previews). Defaults: 600 dpi, and
// `lp` when the system has it.
struct Device_Printer {
  int32_t (*resolution)(int32_t& horizontal, int32_t& vertical);
  int32_t (*send)(StrRef pdfFile);
  void (*pageDone)(const Surface& page, int32_t factor);
};
void InstallDevice_Printer(Device_Printer device);
constexpr int32_t kNotImplemented_Printer = -30873;

// The editor's current window, whose colour depth printed text pages take;
// the editor installs it. Default: none (32 bits per pixel).
void InstallEditorWindow_Printer(GraphicsWindow (*window)());

// Dialog templates, for scripts that answer them.
enum : int32_t {
  kPageSetupTemplate_Printer = 2007,
  kPrintTemplate_Printer = 2008,
};

void Initialize_Printer();
void PageSetupDialog_Printer();
bool SetMargins_Printer();
bool GetSettings_Printer(bool showRowsCols, bool showAnalysisHeight, StrRef title1, StrRef title2, bool& check1,
                         bool& check2, int32_t& rows, int32_t& cols, int32_t& font, int32_t& size, double& left,
                         double& right, double& top, double& bottom, double& analysisHeight);
bool NewJob_Printer();
bool StartPage_Printer(GraphicsWindow window);
GraphicsWindow PageWindow_Printer();
bool NewPage_Printer();
void ClosePage_Printer();
void CloseJob_Printer();
void PrintRange_Printer(TextBuffer buffer, int32_t firstLine, int32_t firstColumn, int32_t lastLine,
                        int32_t lastColumn, int32_t font, int32_t size);
void PrintBuffer_Printer(TextBuffer buffer, int32_t font, int32_t size);
bool PrintPage_Printer(GraphicsWindow window, TextBuffer buffer, int32_t& line, int32_t& column, int32_t lastLine,
                       int32_t lastColumn, int32_t font, int32_t size);

// The resolution factor of the open page (1 without one) and the PDF file
// the last job wrote.
int32_t Factor_Printer();
void LastFile_Printer(StrVar fileName);
