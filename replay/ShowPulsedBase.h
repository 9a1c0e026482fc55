// What the Parameters window and its listings share: the four show-flag
// groups ("WriteFlags"), the flag group in use, the output state of a listing
// (notebook, file or clipboard, field width, quoting), the clipboard buffer,
// the row order of the field titles and the window's item vector. Plain
// globals on the main thread.
#pragma once

#include "base/BufferText.h"
#include "dialog/DialogTypes.h"

#include <cstdint>

inline constexpr int32_t kFlagGroupSize_ShowPulsedBase = 1024;
inline constexpr int32_t kFlagGroups_ShowPulsedBase = 4;
inline constexpr int32_t kFlagBytes_ShowPulsedBase = kFlagGroupSize_ShowPulsedBase * kFlagGroups_ShowPulsedBase;
// Items of the Parameters window; item numbers are also flag positions.
inline constexpr int32_t kItems_ShowPulsedBase = 955;
inline constexpr int32_t kTitleListSize_ShowPulsedBase = 956;

// Group g (1..4) starts at byte (g - 1) * 1024.
extern uint8_t WriteFlags_ShowPulsedBase[kFlagBytes_ShowPulsedBase];
// The group in use: the edited group while the window is used, the Info
// group during an info listing or a clipboard copy.
extern uint8_t* FlagsPtr_ShowPulsedBase;

extern bool WriteToFile_ShowPulsedBase;
extern bool WriteToClip_ShowPulsedBase;
extern int32_t MinStringLength_ShowPulsedBase;
extern bool QuoteString_ShowPulsedBase;
extern TextBuffer PasteBuffer_ShowPulsedBase;
// Positions of the field rows in the order the window makes them, ended by
// the first entry that is not positive.
extern int32_t TitleItemsList_ShowPulsedBase[kTitleListSize_ShowPulsedBase];
// Item references by number (0 .. 955) once the window exists; null before.
extern DialogItemPtr ItemVector_ShowPulsedBase[kItems_ShowPulsedBase + 1];

// What the window shows at each item number: a field's value item shows
// `real` or `integer` (by its kind) or `text`, with `unit`; its title
// checkbox shows `title`, or the field's own title while that is empty. The
// window copies these into its items when it draws; they exist, and the
// listings read them, whether or not the window does.
struct FieldValue_ShowPulsedBase {
  double real = 0;
  int32_t integer = 0;
  char text[81] = {};
  char unit[8] = {};
  char title[32] = {};
  bool enabled = true;
};
extern FieldValue_ShowPulsedBase Values_ShowPulsedBase[kItems_ShowPulsedBase + 1];

void InitModule_ShowPulsedBase();

// The first byte of flag group g (1..4).
uint8_t* FlagGroup_ShowPulsedBase(int32_t group);
// Flag n of the group in use; FALSE outside 0..1023.
bool Flag_ShowPulsedBase(int32_t position);
void SetFlag_ShowPulsedBase(int32_t position, bool on);
// The title shown for a field position: the per-target title, else "" (the
// caller then takes the field's own title).
const char* Title_ShowPulsedBase(int32_t position);
// The value store of an item number; item 0 for numbers outside the window.
FieldValue_ShowPulsedBase& Value_ShowPulsedBase(int32_t item);
