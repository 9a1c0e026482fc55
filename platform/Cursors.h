// Mouse cursors by number.
//
// The program names cursors by the numbers of the classic system cursors
// (0 arrow, 1 text beam, 2 cross, 3 plus, 4 watch) and of its own cursor
// images (3000-3007 wait frames, 4000-4007 watch frames, 4998-5001, 5002 the
// text beam, 5003-5008 cross-hairs, 5010 the help arrow). Backends show a
// simple shape of the matching kind; the headless backend records the number.
#pragma once

#include <cstdint>

enum : int32_t {
  kArrowCursor = 0,
  kIBeamCursor = 1,
  kCrossCursor = 2,
  kPlusCursor = 3,
  kWatchCursor = 4,
  kFirstCrossHairCursor = 5003,
  kLastCrossHairCursor = 5008,
  kHelpArrowCursor = 5010,
};

// The shape family a backend draws for a cursor number.
enum class CursorKind : uint8_t { Arrow, IBeam, Cross, Watch, Help, Hand };

bool CursorExists_Cursors(int32_t id);
CursorKind CursorKind_Cursors(int32_t id);

// A number without a cursor is refused (kBadArgument of the desktop codes) and
// the cursor stays as it was.
int32_t SetCursor_Cursors(int32_t id);
int32_t CurrentCursor_Cursors();

// Hiding nests: the cursor shows again after as many shows as hides.
void HideCursor_Cursors();
void ShowCursor_Cursors();
bool CursorShown_Cursors();
// Back to the arrow, shown (at start-up).
void InitCursor_Cursors();
