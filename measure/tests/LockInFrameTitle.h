// What the lock-in and spectroscopy windows' tests check of a frame: its
// title is drawn in the row above the items it holds.
#pragma once

#include "dialog/tests/PictureCheck.h"

#include <gtest/gtest.h>

#include <initializer_list>

// Ink in the top row (a label's height) of each frame, left of its middle.
inline void ExpectFrameTitlesAtTop_DialogTest(DialogRecord& d, std::initializer_list<int32_t> frames) {
  const Surface* s = ContentSurface_Desktop(d.MacWindow);
  ASSERT_NE(s, nullptr) << d.Name;
  for (int32_t frame : frames) {
    const Rect r = ToRect_ModDialogTools(d.Items[frame]->Rect);
    const Pixel back = GetPixel_Surface(*s, r.right - 2, r.top + 2);
    EXPECT_GT(InkIn_DialogTest(*s, {r.left + 2, r.top + 1, (r.left + r.right) / 2, r.top + 16}, back), 8)
        << d.Name << " frame " << frame << " " << d.Items[frame]->Text;
  }
}
