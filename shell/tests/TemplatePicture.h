// What a test that saves a picture of a template dialog (an alert, the file
// chooser, the print dialogs) checks in it.
#pragma once

#include <gtest/gtest.h>

#include "platform/Desktop.h"
#include "platform/tests/PictureFolder.h"
#include "shell/TemplateDialog.h"

// Every visible item that shows something left ink in its box: the title of
// a button or check box, the words of a text, the frame of an edit field.
// User items belong to their owners' drawing and are left out.
inline void ExpectInkInTemplateItems_Test(const TemplateDialog& d) {
  const Surface* s = ContentSurface_Desktop(d.window);
  ASSERT_NE(s, nullptr) << "template " << d.templateId;
  const Pixel white = MakePixel(255, 255, 255);
  for (std::size_t n = 0; n < d.items.size(); ++n) {
    const TemplateItem& item = d.items[n];
    if (!item.visible || item.kind == DialogItemKind::UserItem) continue;
    if (item.kind == DialogItemKind::StaticText && item.text.find_first_not_of(' ') == std::string::npos) continue;
    const Rect r{item.box.left - 3, item.box.top - 3, item.box.right + 3, item.box.bottom + 3};
    EXPECT_GT(InkIn_Test(*s, r, white), 0) << "template " << d.templateId << " item " << n + 1 << " \"" << item.text
                                           << "\"";
  }
}
