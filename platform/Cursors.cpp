/*
 * Keeps the current cursor number and a hide level, and after every change sends both to the open
 * desktop's backend. A number that CursorExists_Cursors refuses never reaches the state.
 */
#include "platform/Cursors.h"

#include "platform/Desktop.h"

namespace {

int32_t current = kArrowCursor;
// 0 means shown. Each hide lowers it, and a show raises it only while it is negative, so extra
// shows cannot bank against later hides.
int32_t hideLevel = 0;

void Tell() {
  if (const Backend* backend = Backend_Desktop()) backend->setCursor(current, hideLevel == 0);
}

}  // namespace

bool CursorExists_Cursors(int32_t id) {
  return (id >= kArrowCursor && id <= kWatchCursor) || (id >= 3000 && id <= 3007) || (id >= 4000 && id <= 4007) ||
         (id >= 4998 && id <= 5002) || (id >= kFirstCrossHairCursor && id <= kLastCrossHairCursor) ||
         id == kHelpArrowCursor;
}

CursorKind CursorKind_Cursors(int32_t id) {
  if (id == kIBeamCursor || id == 5002) return CursorKind::IBeam;
  if (id == kCrossCursor || id == kPlusCursor || (id >= kFirstCrossHairCursor && id <= kLastCrossHairCursor)) {
    return CursorKind::Cross;
  }
  if (id == kWatchCursor || (id >= 3000 && id <= 3007) || (id >= 4000 && id <= 4007)) return CursorKind::Watch;
  if (id == kHelpArrowCursor) return CursorKind::Help;
  if (id >= 4998 && id <= 5001) return CursorKind::Hand;
  // Numbers that CursorExists_Cursors refuses also land here, as Arrow.
  return CursorKind::Arrow;
}

int32_t SetCursor_Cursors(int32_t id) {
  if (!CursorExists_Cursors(id)) {
    Error_Desktop = "no cursor with that number";
    return kBadArgument;
  }
  current = id;
  Tell();
  return kDesktopOk;
}

int32_t CurrentCursor_Cursors() { return current; }

void HideCursor_Cursors() {
  --hideLevel;
  Tell();
}

void ShowCursor_Cursors() {
  // Two hides then three shows: -1, -2, -1, 0, 0, so the cursor is shown again.
  if (hideLevel < 0) ++hideLevel;
  Tell();
}

bool CursorShown_Cursors() { return hideLevel == 0; }

void InitCursor_Cursors() {
  current = kArrowCursor;
  hideLevel = 0;
  Tell();
}
