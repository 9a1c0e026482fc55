#include "datafile/FileDialog.h"

#include "datafile/FileIOCommands.h"
#include "datafile/FileIOHooks.h"
#include "datafile/FilePaths.h"
#include "tree/RunState.h"

#include <cctype>
#include <cstring>
#include <string>

bool AmplifierOnly_FileDialog = false;

namespace {

enum Item : int32_t { Header = 1, Quit = 2, QuitH = 3, Modify = 4, ModifyH = 5, Read = 6, ReadH = 7, Create = 8, CreateH = 9 };

FileDialogWindow window{};

void NoWindow(const FileDialogWindow&) {}
const Hooks_FileDialog kDefaults{NoWindow, NoWindow};
Hooks_FileDialog hooks = kDefaults;

void Set(FileDialogItem& item, const char* name, const char* text, int32_t left, int32_t top, int32_t width,
         int32_t height, bool button, char key) {
  item = FileDialogItem{};
  Put_FilePaths(item.name, name);
  Put_FilePaths(item.text, text);
  item.left = static_cast<int16_t>(left);
  item.top = static_cast<int16_t>(top);
  item.width = static_cast<int16_t>(width);
  item.height = static_cast<int16_t>(height);
  item.isButton = button;
  item.enabled = true;
  item.key = key;
}

// A button at the right with its description to its left, one point higher.
void Row(int32_t button, const char* name, const char* label, const char* description, int32_t top, char key) {
  const int32_t w = window.width;
  Set(window.items[button], name, label, w - 70, top, 60, 19, true, key);
  const std::string help = std::string(name) + "H";
  Set(window.items[button + 1], help.c_str(), description, 12, top - 1, w - 82, 18, false, 0);
}

void CloseWindow_5() {
  window.finished = true;
  window.visible = false;
  hooks.hide(window);
  Neighbours_FileIO().controlToFront();
}

bool IsDefaultButton_10(int32_t item) {
  return item >= 1 && item <= kItems_FileDialog && window.items[item].isButton && window.items[item].isDefault;
}

}  // namespace

void InstallHooks_FileDialog(const Hooks_FileDialog& h) {
  hooks.show = h.show != nullptr ? h.show : kDefaults.show;
  hooks.hide = h.hide != nullptr ? h.hide : kDefaults.hide;
}

void InitModule_FileDialog() {
  window = FileDialogWindow{};
  window.width = 246;
}

bool InitDialog_FileDialog() {
  if (window.built) return true;
  const bool analysis = ProgramKind_StimBase == 1;
  window.width = analysis ? 286 : 246;
  Put_FilePaths(window.identifier, "GetFile");
  Put_FilePaths(window.title, "Get File");
  Set(window.items[Header], "GetFileH", analysis ? "Open Files" : "Open Data File", 12, 32, window.width - 21, 16,
      false, 0);
  Row(Modify, "Modify", "Modify", analysis ? "Open data file allowing changes" : "Modify an existing file", 68, 'M');
  Row(Read, "Read", "Read", analysis ? "Read data file preventing changes" : "Read and display old file", 102, 'R');
  Row(Quit, "Quit", "Quit", "Quit without change", 136, 'Q');
  if (analysis) {
    Row(Create, "Analysis", "Analysis", "Create or modify analysis file only", 170, 'A');
  } else {
    Row(Create, "Create", "Create", "Create a new file", 170, 'C');
  }
  window.built = true;
  return true;
}

bool Initialize_FileDialog() {
  if (AmplifierOnly_FileDialog || !InitDialog_FileDialog()) return false;
  window.items[Create].isDefault = true;
  // Audit mode forbids modifying files.
  window.items[Modify].enabled = !State_StimBase.glp;
  window.finished = false;
  window.visible = true;
  hooks.show(window);
  return true;
}

void Shutdown_FileDialog() {
  if (window.visible) hooks.hide(window);
  InitModule_FileDialog();
}

const FileDialogWindow& Window_FileDialog() { return window; }

void HandleButton_FileDialog(int32_t item) {
  if (!window.visible || item < 1 || item > kItems_FileDialog) return;
  const FileDialogItem& it = window.items[item];
  if (!it.isButton || !it.enabled) return;
  CloseWindow_5();
  switch (item) {
    case Modify:
      DoOpenModify_FileIO();
      break;
    case Read:
      DoOpenReadOnly_FileIO();
      break;
    case Create:
      DoNew_FileIO();
      break;
    default:
      break;
  }
}

bool HandleKey_FileDialog(char key, bool keyDown) {
  if (!keyDown || !window.visible) return false;
  if (key == kReturn_FileDialog) {
    for (int32_t i = 1; i <= kItems_FileDialog; ++i) {
      if (IsDefaultButton_10(i)) {
        HandleButton_FileDialog(i);
        return true;
      }
    }
    return false;
  }
  if (key == kEscape_FileDialog) {
    HandleButton_FileDialog(Quit);
    return true;
  }
  const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(key)));
  for (int32_t i = 1; i <= kItems_FileDialog; ++i) {
    if (window.items[i].isButton && window.items[i].key == upper && window.items[i].enabled) {
      HandleButton_FileDialog(i);
      return true;
    }
  }
  return false;
}
