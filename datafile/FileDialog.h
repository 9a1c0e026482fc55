// The start-up "Get File" window: at the end of start-up it asks whether to
// create a new data file, modify or read an existing one, or go on without
// one (the analysis-only run kind offers an analysis file instead of a new
// data file). The layout and the answers to buttons and keys live here; the
// dialog toolkit draws the window through the installed procedures.
#pragma once

#include <cstdint>

struct FileDialogItem {
  char name[16];
  char text[48];
  int16_t left, top, width, height;
  bool isButton;
  bool isDefault;  // framed; Return presses it
  bool enabled;
  char key;        // the letter that presses the button; 0 = none
};

constexpr int32_t kItems_FileDialog = 9;

struct FileDialogWindow {
  char identifier[16];
  char title[16];
  int32_t width;
  FileDialogItem items[kItems_FileDialog + 1];  // 1-based, as the toolkit numbers them
  bool built;
  bool visible;
  bool finished;
};

// Shows and hides the built window; the defaults do nothing.
struct Hooks_FileDialog {
  void (*show)(const FileDialogWindow& window);
  void (*hide)(const FileDialogWindow& window);
};
void InstallHooks_FileDialog(const Hooks_FileDialog& hooks);

// The amplifier-only program variants never show the window.
extern bool AmplifierOnly_FileDialog;

void InitModule_FileDialog();
bool InitDialog_FileDialog();
bool Initialize_FileDialog();
void Shutdown_FileDialog();
const FileDialogWindow& Window_FileDialog();

// A click on a button item; anything else is ignored.
void HandleButton_FileDialog(int32_t item);
// A key that no item took: TRUE when it was used.
bool HandleKey_FileDialog(char key, bool keyDown);

// Keys as the events deliver them.
constexpr char kReturn_FileDialog = '\r';
constexpr char kEscape_FileDialog = 27;
