/*
 * Checks the scrap's text and picture flavours and its hand-over to another program's clipboard,
 * and the Responder that answers modal questions from a queue, each test on the headless desktop
 * that HeadlessDesktop opens and closes.
 */
#include "platform/Clipboard.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/Desktop.h"
#include "platform/HeadlessBackend.h"
#include "platform/Responder.h"
#include "platform/tests/DesktopFixture.h"

namespace {

class Clipboard : public HeadlessDesktop {};

// Reading text from an empty scrap clears the out string; a scrap holding only a picture still has
// no text; both flavours then live side by side; a flavour other than text or picture is refused
// with kBadArgument.
TEST_F(Clipboard, TextAndPictureFlavours) {
  std::string text = "stale";
  ASSERT_EQ(ClearScrap_Clipboard(), 0);
  EXPECT_EQ(GetScrapText_Clipboard(text), kClipboardNoText);
  EXPECT_TRUE(text.empty());

  ASSERT_EQ(PutScrap_Clipboard(kPictType_Clipboard, std::string(600, '\0')), 0);
  EXPECT_EQ(GetScrapText_Clipboard(text), kClipboardNoText);  // a picture is not text

  const std::string mac = "5 \xB5V\r10 \xBD";
  ASSERT_EQ(PutScrap_Clipboard(kTextType_Clipboard, mac), 0);
  ASSERT_EQ(GetScrapText_Clipboard(text), 0);
  EXPECT_EQ(text, mac);
  std::string pict;
  EXPECT_TRUE(OwnFlavor_Clipboard(kPictType_Clipboard, pict));
  EXPECT_EQ(pict.size(), 600u);

  EXPECT_EQ(PutScrap_Clipboard(MakeType_Clipboard("styl"), "x"), kBadArgument);
  ASSERT_EQ(ClearScrap_Clipboard(), 0);
  EXPECT_FALSE(OwnFlavor_Clipboard(kPictType_Clipboard, pict));
}

// While the headless backend reports a foreign owner, reads see its text instead of ours; with no
// foreign owner nothing is readable until a new put claims the clipboard again.
TEST_F(Clipboard, AnotherProgramsClipboard) {
  PutScrap_Clipboard(kTextType_Clipboard, "ours");
  std::string text;
  SetForeignClipboard_Headless(true, "theirs");
  ASSERT_EQ(GetScrapText_Clipboard(text), 0);
  EXPECT_EQ(text, "theirs");
  SetForeignClipboard_Headless(false, "");
  EXPECT_EQ(GetScrapText_Clipboard(text), kClipboardNoText);
  // Putting takes the clipboard back.
  PutScrap_Clipboard(kTextType_Clipboard, "ours again");
  ASSERT_EQ(GetScrapText_Clipboard(text), 0);
  EXPECT_EQ(text, "ours again");
}

class Responder : public HeadlessDesktop {};

// The first two questions take the queued answers in order, items 2 then 3; the others get their
// own default item, 1 and 0. AnsweredByDefault turns true from the third question on, and every
// question is recorded.
TEST_F(Responder, QueuedAnswersThenDefaultsAndARecordOfQuestions) {
  ModalAnswer first;
  first.item = 2;
  first.texts = {"12"};
  PushAnswer_Responder(first);
  ModalAnswer second;
  second.item = 3;
  PushAnswer_Responder(second);

  struct Case {
    int32_t templateId, defaultItem, item;
  };
  const Case cases[] = {{150, 1, 2}, {134, 1, 3}, {132, 1, 1}, {137, 0, 0}};
  for (const Case& c : cases) {
    ModalQuestion q;
    q.templateId = c.templateId;
    q.defaultItem = c.defaultItem;
    q.texts = {"Delete the file?"};
    ModalAnswer a;
    ASSERT_TRUE(Ask_Responder(q, a)) << c.templateId;
    EXPECT_EQ(a.item, c.item) << c.templateId;
    // The queue's answers are given; the defaults after them nobody gave.
    EXPECT_EQ(AnsweredByDefault_Responder(), Asked_Responder().size() > 2) << c.templateId;
  }
  ASSERT_EQ(Asked_Responder().size(), 4u);
  EXPECT_EQ(Asked_Responder()[1].templateId, 134);
  EXPECT_EQ(Asked_Responder()[3].texts[0], "Delete the file?");

  // A person must answer when the desktop is shown and nothing is queued.
  SetAutoAnswer_Responder(AutoAnswer::Never);
  ModalAnswer a;
  EXPECT_FALSE(Ask_Responder(ModalQuestion{}, a));
  PushAnswer_Responder(first);
  EXPECT_TRUE(Ask_Responder(ModalQuestion{}, a));
  EXPECT_EQ(a.texts, first.texts);
  Reset_Responder();
  EXPECT_TRUE(Asked_Responder().empty());
  EXPECT_EQ(PendingAnswers_Responder(), 0u);
}

}  // namespace
