// Any bytes as a macro file, read the ways the program reads one: the header
// check, the key-assignment loader, the player that "--macro" reaches, and
// the converter that writes a copy in combined-names addressing. A headless
// desktop holds a dialog with an item of each value type and a menu, so the
// lines really play. The first byte picks combined-names addressing, whether
// a version conflict is answered "Load anyway", and the converter's
// indentation; the rest is the file. Whatever the bytes, the header check
// leaves the file open exactly when it accepts it, and the converted copy has
// as many lines as the file: no line is cut in two or lost.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "base/Buffer.h"
#include "base/IOBase.h"
#include "base/Strings.h"
#include "dialog/DialogHooks.h"
#include "dialog/MacrosTools.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogLoop.h"
#include "dialog/ModDialogUt.h"
#include "editor/ANSIEvents.h"
#include "editor/ANSITerm.h"
#include "editor/LineEditor.h"
#include "platform/Desktop.h"
#include "platform/Menus.h"
#include "platform/Responder.h"
#include "shell/Graphics.h"
#include "shell/MacEnv.h"
#include "shell/ModMenus.h"

namespace {

enum : int32_t { kOK = 1, kPower, kVolts, kGain, kName, kRange, kCount = kRange };

struct Values {
  uint8_t ok = 0;
  uint8_t power = 0;
  double volts = 0;
  int16_t gain = 1;
  char name[32] = "cell";
  uint8_t range = 1;
};

DialogRecord dialog;
DialogItemPtr items[kCount + 1];
Values values;

void Fill() {
  using K = ItemKind;
  FillTextField_ModDialogUt(dialog, kOK, K::Button, "OK", true, "OK", 10, 40, 70, 24);
  FillTextField_ModDialogUt(dialog, kPower, K::Switch, "Power", true, "Power", 90, 40, 80, 24);
  FillTextField_ModDialogUt(dialog, kVolts, K::Drag, "Volts", true, "", 10, 80, 110, 18);
  FillTextField_ModDialogUt(dialog, kGain, K::Drag, "Gain", true, "", 130, 80, 100, 18);
  FillTextField_ModDialogUt(dialog, kName, K::EditText, "Name", true, "", 10, 110, 150, 18);
  FillTextField_ModDialogUt(dialog, kRange, K::List, "Range", true, "", 170, 110, 120, 18);
}

void Lists() {
  CreateMenuList_ModDialogUt(dialog, kRange, " nA");
  for (const char* e : {"10", "100", "1000"}) AddListItem_ModDialogUt(dialog, kRange, StrRef::FromC(e));
}

void Nothing() {}

bool Start() {
  if (Open_Desktop(DesktopOptions{}) != kDesktopOk) return false;
  InitModule_Buffer();
  if (!Initialize_Graphics() || !Initialize_ANSITerm()) return false;
  Reset_ANSIEvents();
  InitModule_LineEditor();
  InstallHooks_ModDialog(Hooks_ModDialog{});
  InitAllModules_ModDialogLoop();
  InitModule_ModMenus();
  MenuHandle menu = 0;
  CreateMenu_ModMenus(menu, "File");
  AppendMenu_ModMenus(menu);
  AppendItem_ModMenus(menu, "Open");
  AppendItem_ModMenus(menu, "Close");
  SetItemProc_ModMenus(menu, 1, Nothing);
  SetItemProc_ModMenus(menu, 2, Nothing);
  if (!InitializeRecord_ModDialogUt(dialog, items, false, false, "Fuzz", "Fuzz Dialog", 3, 12, kCount, 100, 360, 400,
                                    200, 900) ||
      !Initialize_ModDialog(dialog, 0, Fill, Lists, false, true, true, true, false, "D"))
    return false;
  FillProcField_ModDialogUt(dialog, kOK, &values.ok, nullptr, nullptr);
  FillProcField_ModDialogUt(dialog, kPower, &values.power, nullptr, nullptr);
  FillProcField_ModDialogUt(dialog, kVolts, &values.volts, nullptr, nullptr);
  FillDragField_ModDialogUt(dialog, kVolts, " mV", 1, ItemValueType::Double, 10, 2, 0.001, -0.2, 0.2, 1000, false, 0);
  FillProcField_ModDialogUt(dialog, kGain, &values.gain, nullptr, nullptr);
  FillDragField_ModDialogUt(dialog, kGain, "", 0, ItemValueType::Int16, 6, 1, 1, 1, 100, 1, true, 0);
  FillEdittextField_ModDialogUt(dialog, kName, values.name, 31);
  FillProcField_ModDialogUt(dialog, kName, values.name, nullptr, nullptr);
  FillProcField_ModDialogUt(dialog, kRange, &values.range, nullptr, nullptr);
  return true;
}

// Lines as the line reader finds them: each ends at CR, LF, CR LF or NUL,
// and a last line without an end counts when it holds anything.
int32_t CountLines(const std::string& bytes) {
  int32_t lines = 0;
  std::size_t i = 0;
  while (i < bytes.size()) {
    const std::size_t end = bytes.find_first_of(std::string_view("\r\n\0", 3), i);
    ++lines;
    if (end == std::string::npos) break;
    i = end + 1;
    if (bytes[end] == '\r' && i < bytes.size() && bytes[i] == '\n') ++i;
  }
  return lines;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 64 * 1024) return 0;
  static const bool started = Start();
  if (!started) std::abort();
  static const std::string folder = std::filesystem::temp_directory_path().string() + "/";
  static const std::string stem = "qb-fuzz-macro-" + std::to_string(getpid());
  const std::string path = folder + stem + ".mac";
  const std::string file(reinterpret_cast<const char*>(data + 1), size - 1);
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << file;
  }
  const uint8_t shape = data[0];
  CombinedNames_MacEnv = (shape & 1) != 0;
  InitModule_MacrosTools();
  Terminated_MacEnv = false;
  values = Values{};
  Reset_Responder();
  const StrRef name{std::string_view(path)};
  auto answer = [shape] {
    if ((shape & 2) == 0) return;
    ModalAnswer loadAnyway;
    loadAnyway.item = 1;
    PushAnswer_Responder(loadAnyway);
  };

  answer();
  char line[256] = {};
  bool oldNames = false;
  ByteFile macro;
  const bool accepted = LoadMacroHeader_MacrosTools(name, MacrosVersion_MacrosTools, false, true, line, oldNames, macro);
  if (accepted != macro.open) std::abort();
  if (accepted && std::strncmp(line, "MACRO-FILE", 10) != 0) std::abort();
  if (macro.open) Close_IOBytes(macro);

  answer();
  int32_t keys[32] = {};
  LoadKeys_MacrosTools(name, keys, 32, false);

  answer();
  PlayFile_MacrosTools(name, false);
  Terminated_MacEnv = false;

  const std::string copy = folder + stem + "_" + std::to_string(MacrosVersion_MacrosTools) + ".mac";
  TransformFile_MacrosTools(name, ".mac", (shape & 4) != 0);
  if (CountLines(ReadAll(copy)) != CountLines(file)) std::abort();
  std::remove(copy.c_str());
  std::remove(path.c_str());
  Reset_Responder();
  return 0;
}
