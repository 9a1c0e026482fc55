// What the tests that save a picture of a dialog check in it; they save it
// in a folder of their own (platform/tests/PictureFolder.h).
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "dialog/ModDialog.h"
#include "dialog/ModDialogTools.h"
#include "dialog/ModDialogUt.h"
#include "platform/Desktop.h"
#include "platform/tests/PictureFolder.h"
#include "platform/Surface.h"

using PictureFolder_DialogTest = PictureFolder_Test;

// Pixels inside r that differ from background.
inline int32_t InkIn_DialogTest(const Surface& s, const Rect& r, Pixel background) {
  int32_t n = 0;
  for (int32_t y = r.top; y < r.bottom; ++y)
    for (int32_t x = r.left; x < r.right; ++x)
      if (GetPixel_Surface(s, x, y) != background) ++n;
  return n;
}

// Pixels inside r that are exactly `color`.
inline int32_t PixelsOf_DialogTest(const Surface& s, const Rect& r, Pixel color) {
  int32_t n = 0;
  for (int32_t y = r.top; y < r.bottom; ++y)
    for (int32_t x = r.left; x < r.right; ++x)
      if (GetPixel_Surface(s, x, y) == color) ++n;
  return n;
}

// Every visible item of an open dialog has left ink (anything but the
// window's background) in its rectangle; boxed items frame it from just
// outside, so one pixel round it counts. Offscreen and gwindow items belong
// to their owners' drawing and are left out.
inline void ExpectInkInItems_DialogTest(DialogRecord& d, std::initializer_list<int32_t> skip = {},
                                        Pixel background = MakePixel(255, 255, 255)) {
  const Surface* s = ContentSurface_Desktop(d.MacWindow);
  ASSERT_NE(s, nullptr) << d.Name;
  for (int32_t i = 1; i <= d.ItemCount; ++i) {
    const DialogItem& it = *d.Items[i];
    if (!IsVisible_ModDialog(&d, i) || it.Kind == ItemKind::GWindow || it.Kind == ItemKind::Offscreen) continue;
    if (std::find(skip.begin(), skip.end(), i) != skip.end()) continue;
    const Rect r = ToRect_ModDialogTools(it.Rect);
    EXPECT_GT(InkIn_DialogTest(*s, {r.left - 1, r.top - 1, r.right + 1, r.bottom + 1}, background), 0) << d.Name << " item " << i << " "
                                                                                   << it.Name;
  }
}

// The window's title is drawn in the middle of its title bar: ink where the
// text belongs, and the white margins beside it left clean.
inline void ExpectTitleInPlace_DialogTest(int32_t window, std::string_view title) {
  Rect frame, content;
  ASSERT_EQ(StructureRect_Desktop(window, frame), kDesktopOk);
  ASSERT_EQ(ContentRect_Desktop(window, content), kDesktopOk);
  const Surface& screen = Screen_Desktop();
  const int32_t width = LabelWidth_Desktop(title);
  ASSERT_GT(width, 0);
  const int32_t centre = (frame.left + frame.right) / 2;
  const int32_t left = centre - width / 2, right = left + width;
  const Pixel white = MakePixel(255, 255, 255);
  const Rect text{left, frame.top + 3, right, content.top - 2};
  EXPECT_GT(InkIn_DialogTest(screen, text, white), width / 2) << title;
  const Rect before{left - 5, frame.top + 2, left - 1, content.top - 1};
  const Rect after{right + 1, frame.top + 2, right + 5, content.top - 1};
  EXPECT_EQ(PixelsOf_DialogTest(screen, before, white), (before.right - before.left) * (before.bottom - before.top))
      << title;
  EXPECT_EQ(PixelsOf_DialogTest(screen, after, white), (after.right - after.left) * (after.bottom - after.top)) << title;
}
