// The "Item Configuration" window: in configuration mode the user re-lays
// out any item of a configurable dialog (rectangle, text position, text,
// unit, font, style, justification, number format, width, digits, flags,
// colours and command keys) and sees each change on the live item. Also the
// key capture that other windows use to let the user press a key.
#pragma once

#include <cstdint>

#include "dialog/DialogTypes.h"

// Opens the window on an item of a dialog (0: the dialog itself).
void ConfigureDialog_ModDialogConfig(DialogPtr dialog, int32_t& item, Proc_ModDialog update);
// Waits for one key combination for the item; TRUE when a key was taken
// or removed, FALSE when the capture was cancelled (the keys are kept).
bool SelectKey_ModDialogConfig(DialogPtr dialog, int32_t item, EventCode& code, char& character,
                               ModifierSet& modifiers, bool anyCase);
void InitModule_ModDialogConfig();
void Shutdown_ModDialogConfig();

// The configuration window's record, for tests and the toolkit's hooks.
DialogRecord& ConfigDialog_ModDialogConfig();
// The item being configured (0 the dialog itself) and the working copy.
int32_t SelectedItem_ModDialogConfig();
DialogItem& WorkRecord_ModDialogConfig();

// The font picker of the standard windows (name and size of a font); the
// default keeps both.
using FontPicker_ModDialogConfig = void (*)(int16_t& font, int16_t& size, int32_t x, int32_t y);
void InstallFontPicker_ModDialogConfig(FontPicker_ModDialogConfig picker);
// The key of a notebook line "New key: ..." in the macro key syntax; the
// default writes the short key name.
using AppendKey_ModDialogConfig = void (*)(EventCode code, char character, ModifierSet modifiers, bool frontOnly,
                                          char* text, int32_t high);
void InstallAppendKey_ModDialogConfig(AppendKey_ModDialogConfig append);

// The item numbers of the window.
enum : int32_t {
  kConfigDone_ModDialogConfig = 1,
  kConfigCancel_ModDialogConfig = 2,
  kConfigUpdate_ModDialogConfig = 3,
  kConfigHighCol_ModDialogConfig = 4,
  kConfigBackCol_ModDialogConfig = 5,
  kConfigGoto_ModDialogConfig = 6,
  kConfigLeft_ModDialogConfig = 8,
  kConfigBottom_ModDialogConfig = 10,
  kConfigWidth_ModDialogConfig = 12,
  kConfigHeight_ModDialogConfig = 14,
  kConfigTextLeft_ModDialogConfig = 16,
  kConfigTextBase_ModDialogConfig = 18,
  kConfigText_ModDialogConfig = 22,
  kConfigUnit_ModDialogConfig = 24,
  kConfigLength_ModDialogConfig = 25,
  kConfigDigits_ModDialogConfig = 27,
  kConfigFont_ModDialogConfig = 29,
  kConfigSize_ModDialogConfig = 30,
  kConfigStyle_ModDialogConfig = 32,
  kConfigSecondKey_ModDialogConfig = 33,
  kConfigKey_ModDialogConfig = 34,
  kConfigExecutable_ModDialogConfig = 36,
  kConfigInteger_ModDialogConfig = 39,
  kConfigFrontOnly_ModDialogConfig = 43,
  kConfigAnyCase_ModDialogConfig = 44,
  kConfigJustify_ModDialogConfig = 45,
  kConfigInverted_ModDialogConfig = 46,
  kConfigPict_ModDialogConfig = 47,
  kConfigItemCount_ModDialogConfig = 47,
};
