/*
 * Drives the startup logo window on the scripted desktop: showing it with a progress message,
 * stamping marks, redrawing on update and running the About box, whose loop reads event codes from
 * an installed input hook. SetUp clears the logo state and fixes the name and version drawn in it.
 * TearDown removes the hook and disposes of the window, so each test starts with no logo. Ink
 * counts non-white pixels of the window's content surface in local coordinates.
 */
#include "shell/Logo.h"

#include <string>

#include "ShellFixture.h"
#include "base/Strings.h"
#include "platform/Png.h"
#include "platform/tests/PictureFolder.h"
#include "shell/MacEnv.h"
#include "shell/Mouse.h"

namespace {

class Logo : public ShellDesktop {
 protected:
  void SetUp() override {
    ShellDesktop::SetUp();
    ResetLogo_MacEnv();
    Assign_Strings(LongName_MacEnv, "Quillbrooke");
    Assign_Strings(Version_MacEnv, "Quillbrooke v0.1, 12-Dec-2026");
    Terminated_MacEnv = false;
  }
  void TearDown() override {
    InstallInput_Logo(nullptr);
    DisposeLogo_MacEnv();
    ResetLogo_MacEnv();
    Terminated_MacEnv = false;
    ShellDesktop::TearDown();
  }
  // Pixels of the logo window that are not white, inside a local rectangle.
  static int Ink(const Rect& r) {
    const Surface* s = ContentSurface_Desktop(LogoWindowPtr_MacEnv);
    int n = 0;
    for (int32_t y = r.top; y < r.bottom; ++y)
      for (int32_t x = r.left; x < r.right; ++x) n += GetPixel_Surface(*s, x, y) != kWhitePixel;
    return n;
  }
};

TEST_F(Logo, NoLogoCreatesNoWindow) {
  // With the logo suppressed, the show, mark and About calls create no desktop window.
  LogoSuppressed_MacEnv = true;
  ShowLogo_MacEnv("Initializing Quillbrooke...");
  MarkLogo_MacEnv('1');
  AboutLogo_MacEnv();
  EXPECT_EQ(LogoWindowPtr_MacEnv, 0);
  EXPECT_FALSE(LogoShown_MacEnv);
  EXPECT_EQ(NextWindow_Desktop(0), 0) << "no window at all";
}

TEST_F(Logo, ShowDrawsNameAndMessageAndMarksReplaceEachOther) {
  ShowLogo_MacEnv("Initializing Quillbrooke...");
  ASSERT_NE(LogoWindowPtr_MacEnv, 0);
  EXPECT_TRUE(LogoShown_MacEnv);
  Rect content;
  ContentRect_Desktop(LogoWindowPtr_MacEnv, content);
  // The content is 328 by 242 pixels at screen offset (140, 102). Later rectangles are local to
  // it.
  EXPECT_TRUE(content == Rect({140, 102, 468, 344}));
  EXPECT_GT(Ink({10, 5, 200, 30}), 50) << "the name";
  EXPECT_GT(Ink({10, 210, 200, 229}), 50) << "the message";
  const Rect mark{270, 205, 290, 229};
  // Each mark erases the previous one in the same place, so '1' after '8' gives back exactly the
  // first count.
  MarkLogo_MacEnv('1');
  const int one = Ink(mark);
  MarkLogo_MacEnv('8');
  const int eight = Ink(mark);
  MarkLogo_MacEnv('1');
  EXPECT_EQ(Ink(mark), one) << "only the last mark is visible";
  EXPECT_GT(eight, one);
}

TEST_F(Logo, UpdateRedrawsOnlyWhileShownAndKeepsEightyCharacters) {
  // 79 narrow letters and 21 wide ones: the first 80 fit the strip, the rest
  // show only when the whole message is drawn.
  const std::string longMessage = std::string(79, 'i') + std::string(21, 'W');
  ShowLogo_MacEnv(StrRef(std::string_view(longMessage)));
  const Rect strip{0, 201, 328, 230};
  const int whole = Ink(strip);
  EXPECT_GT(whole, 0);
  Surface* s = ContentSurface_Desktop(LogoWindowPtr_MacEnv);
  // Whitening the surface before an update makes any ink afterwards come from that update alone.
  FillRect_Surface(*s, s->Bounds(), kWhitePixel);
  HideLogo_MacEnv();
  UpdateLogo_MacEnv();
  EXPECT_EQ(Ink(strip), 0) << "nothing drawn while hidden";
  ShowLogo_MacEnv(StrRef(std::string_view(longMessage)));
  FillRect_Surface(*s, s->Bounds(), kWhitePixel);
  // The redraw uses the stored text, cut to 80 characters: the 79 'i' and one 'W', so it shows
  // less ink than the first full draw.
  UpdateLogo_MacEnv();
  const int kept = Ink(strip);
  EXPECT_GT(kept, 0);
  EXPECT_LT(kept, whole) << "the redraw shows the message cut to 80 characters";
}

// Script for the About box's input hook: the codes to return, their count, the index of the next
// one, and the window reported with each.
int32_t scriptedCodes[16];
int scriptedCount = 0;
int scriptedNext = 0;
int32_t scriptedWindow = 0;
std::string aboutShot;  // where the About box is saved as it opens; empty: not saved

// Returns code 2 once the script is used up, which ends the box. When aboutShot is set, it saves
// the screen on the very first read.
int32_t ScriptedInput(int32_t& window) {
  window = scriptedWindow;
  if (scriptedNext == 0 && !aboutShot.empty()) SaveScreenshot_Desktop(aboutShot.c_str());
  return scriptedNext < scriptedCount ? scriptedCodes[scriptedNext++] : 2;
}

// The box reads past codes that move, activate, resize or redraw and past unknown codes, stopping
// at the first one that ends it.
TEST_F(Logo, AboutEndsOnKeysAndClicksNotOnWindowChanges) {
  struct Case {
    std::vector<int32_t> codes;
    bool otherWindow;
    int taken;  // codes read before the box ended
  };
  const Case cases[] = {
      {{56, 57, 58, 59, 60, 49, 0, 63, 2}, false, 9},  // moves, activations, resizes, unknown codes, then a key
      {{48}, false, 1},                               // mouse down
      {{61}, false, 1},                               // menu bar
      {{62}, false, 1},                               // suspend or resume
      {{55}, true, 1},                                // click in another window
      {{55, 47}, false, 2},                           // a click in the box itself goes on
      {{54, 54, 2}, false, 3},                        // updates redraw
  };
  ShowLogo_MacEnv("Initializing Quillbrooke...");
  InstallInput_Logo(ScriptedInput);
  for (const Case& c : cases) {
    scriptedCount = int(c.codes.size());
    for (int i = 0; i < scriptedCount; ++i) scriptedCodes[i] = c.codes[std::size_t(i)];
    scriptedNext = 0;
    scriptedWindow = c.otherWindow ? LogoWindowPtr_MacEnv + 1000 : LogoWindowPtr_MacEnv;
    // The wait cursor set here must be back after the box closes.
    SetWaitCursor_Mouse();
    AboutLogo_MacEnv();
    EXPECT_EQ(scriptedNext, c.taken) << "first code " << c.codes[0];
    EXPECT_FALSE(LogoShown_MacEnv);
    EXPECT_EQ(GetCursorShape_Mouse(), CursorShape::Wait) << "the cursor shape comes back";
  }
}

TEST_F(Logo, AboutBoxShowsTheButtonAndEndsOnAScriptedKey) {
  ShowLogo_MacEnv("Initializing Quillbrooke...");
  HideLogo_MacEnv();
  // With no input hook installed, the About box reads the desktop's scripted events: a pause, then
  // the key that ends it.
  Script("wait 100\nkey a\n");
  AboutLogo_MacEnv();
  EXPECT_FALSE(LogoShown_MacEnv);
  EXPECT_FALSE(IsVisible_Desktop(LogoWindowPtr_MacEnv));
  // The box drawn with its button stays in the window's pixels.
  EXPECT_GT(Ink({124, 211, 204, 230}), 30) << "the OK button";
  EXPECT_EQ(Ink({0, 205, 100, 230}), 0) << "no progress message in the About box";
}

TEST_F(Logo, AboutScreenshotForTheEye) {
  PictureFolder_Test pictures;
  ShowLogo_MacEnv("Initializing Quillbrooke...");
  MarkLogo_MacEnv('6');
  ASSERT_TRUE(pictures.SaveScreen("logo.png"));
  Surface logo;
  // Screen pixels are local coordinates plus the window's offset (140, 102).
  ASSERT_EQ(ReadPng_Surface(pictures.Path("logo.png").c_str(), logo), 0);
  EXPECT_NE(GetPixel_Surface(logo, 140 + 100, 102 + 130), kWhitePixel) << "the artwork";
  InstallInput_Logo(ScriptedInput);
  // An empty script makes the first read save the About box and then return 2, closing it at once.
  scriptedCount = 0;
  scriptedNext = 0;
  aboutShot = pictures.Path("about.png");
  AboutLogo_MacEnv();
  aboutShot.clear();
  Surface shot;
  ASSERT_EQ(ReadPng_Surface(pictures.Path("about.png").c_str(), shot), 0);
  EXPECT_EQ(GetPixel_Surface(shot, 140 + 124, 102 + 220), kBlackPixel) << "the OK button's frame";
  EXPECT_EQ(GetPixel_Surface(shot, 140 + 121, 102 + 220), kBlackPixel) << "the default ring";
  EXPECT_NE(GetPixel_Surface(shot, 140 + 100, 102 + 130), kWhitePixel) << "the artwork";
}

}  // namespace
