// Tool-tip help: a small window with a title and an explanation beside the
// dialog item under the mouse, from the help file read once at start-up.
// Each entry names an item by its macro address. While help mode is on the
// main loop's filter calls HandleHelp_HelpDialog on every poll; holding the
// control key shows the item's address and the mouse position instead.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/BaseTypes.h"
#include "dialog/DialogTypes.h"

inline constexpr int32_t kMaxEntries_HelpDialog = 2000;

// One entry of a help file as the reader finds it: offsets into the text.
struct HelpLine_HelpDialog {
  int32_t address = 0, addressLength = 0;
  int32_t title = 0, titleLength = 0;
  int32_t text = 0, textLength = 0;
};

enum class HelpResult_HelpDialog : uint8_t {
  Ok = 0,
  Empty = 1,          // no text at all
  WrongVersion = 2,   // the header's version does not fit the macro language
};

struct HelpFile_HelpDialog {
  int32_t version = 0;
  std::string fontName;  // empty: none given
  std::vector<HelpLine_HelpDialog> lines;
};

// Reads a whole help text (an end mark is appended, so the last character
// counts even without a final line end). accept is asked for every entry
// line in order and answers whether it named an item; reading stops after
// the 2000th accepted entry with tooManyEntries set.
HelpResult_HelpDialog Parse_HelpDialog(std::vector<char>& text, bool combined, int32_t macroVersion,
                                       bool (*accept)(const std::vector<char>& text, const HelpLine_HelpDialog& line),
                                       HelpFile_HelpDialog& file, bool& tooManyEntries);

// The width a wrapped text gets: widened by a quarter at a time while it
// would take more than one line more than the rounds so far, up to widest.
int32_t WrapWidth_HelpDialog(int32_t textWidth, int32_t width, int32_t widest);

void InitModule_HelpDialog();
bool LoadFile_HelpDialog(StrRef fileName);
bool FileLoaded_HelpDialog();
bool DoShow_HelpDialog();
void Toggle_HelpDialog();
// TRUE while tool-tip help is on.
bool On_HelpDialog();
void HandleHelp_HelpDialog(EventCode code, uint8_t character, ModifierSet modifiers);
void Shutdown_HelpDialog();

// The tip's texts and size of the item last shown (for tests and listings).
void TipText_HelpDialog(std::string& title, std::string& body);
void EntrySize_HelpDialog(int32_t entry, int32_t& width, int32_t& height);
DialogPtr TipDialog_HelpDialog();
