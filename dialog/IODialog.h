// Dialog layout files (".dia"): the window rectangles and every item's
// position, texts, fonts, colours, number format and command key, stored so
// that a user's re-laid-out window keeps its look, and laid back over the
// dialog the program built in code. Items are matched by name.
#pragma once

#include <cstdint>

#include "base/BaseTypes.h"
#include "dialog/DialogTypes.h"

inline constexpr int32_t kHeaderLength_IODialog = 512;
inline constexpr int32_t kRecordLength_IODialog = 312;

// An empty fileName becomes the dialog's own file; the name used is written back.
bool Store_IODialog(DialogPtr dialog, StrVar fileName);
bool Load_IODialog(DialogPtr dialog, StrVar fileName, bool showMessages);

// What stands in a layout image, before anything of the dialog changes.
enum class LayoutCheck_IODialog : uint8_t {
  Ok,
  HeaderLength,    // "Header Length conflict"
  WrongCpu,        // "Version conflict (wrong CPU)"
  Version,         // "Version conflict"
  Truncated,       // the file ends inside the header or a record
  Damaged,         // a record holds values no item can take
};

// The header check; a version conflict is only reported when the dialog
// asks for a version.
LayoutCheck_IODialog CheckHeader_IODialog(const uint8_t* image, int32_t size, const DialogRecord& dialog);
// Checks the whole image and, only when all of it is sound, lays it over the
// dialog; anything but Ok leaves the dialog exactly as it was. A version
// conflict the user accepted is passed as ignoreVersion.
LayoutCheck_IODialog ApplyLayout_IODialog(const uint8_t* image, int32_t size, DialogRecord& dialog,
                                          bool ignoreVersion, int32_t& badRecord);
// The file image of a dialog (header and records), in layout units.
bool MakeLayoutImage_IODialog(DialogRecord& dialog, uint8_t* image, int32_t size);
// The dialog's own file name: folder, Name with blanks as "_" and without
// "/", ":" and "\", then ".dia".
void CheckDialogFileName_10(const DialogRecord& dialog, StrVar fileName);

// The plug-ins of the toolkit's layout hooks.
bool LoadLayoutHook_IODialog(DialogPtr dialog);
bool StoreLayoutHook_IODialog(DialogPtr dialog, StrRef fileName);
