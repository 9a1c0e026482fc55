// The start-up "Get File" window on the headless desktop: its layout in both
// run kinds, its picture, and its answers to clicks and keys, both called
// directly and taken through the toolkit's event loop from scripted events.
// The window is addressed the way macros do: by its identifier and its
// items' names.
#include "datafile/tests/FileIOTestSupport.h"

#include "datafile/FileDialog.h"
#include "datafile/FilePaths.h"
#include "dialog/DialogHooks.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogLoop.h"
#include "dialog/ModDialogTools.h"
#include "dialog/ModDialogUt.h"
#include "dialog/tests/PictureCheck.h"
#include "dialog/tests/ToolkitStart.h"
#include "editor/ANSIEvents.h"
#include "editor/ANSITerm.h"
#include "editor/LineEditor.h"
#include "platform/Desktop.h"
#include "platform/HeadlessBackend.h"
#include "platform/Menus.h"
#include "platform/Painter.h"
#include "platform/Png.h"
#include "platform/Responder.h"
#include "settings/Setup.h"
#include "shell/Graphics.h"
#include "shell/MacEnv.h"
#include "shell/ModWindow.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Identifier that Window() looks for among the toolkit's open dialogs; the layout test also checks
// that Dialog_FileDialog carries it.
constexpr char kId[] = "GetFile";

// The data-file world of the file commands plus a headless desktop with the
// dialog toolkit started. The buffer module is left as the data-file world
// set it up: its sample heap lives for the whole test program.
class FileDialogTest : public FileIOTest {
 protected:
  // The base fixture runs first, so the data-file world exists before the desktop and toolkit
  // start. Menus and the responder are cleared so nothing is left over from an earlier test. The
  // dialog font and size are set before any test calls Initialize_FileDialog. The data-file path
  // is set to Start.dat inside the test folder.
  void SetUp() override {
    FileIOTest::SetUp();
    DesktopOptions options;
    options.width = 800;
    options.height = 600;
    ASSERT_EQ(Open_Desktop(options), kDesktopOk) << Error_Desktop;
    ClearAll_Menus();
    Reset_Responder();
    ASSERT_NO_FATAL_FAILURE(StartToolkit_DialogTest(Hooks_ModDialog{}));
    Settings_Setup.DialogFont = int16_t(Helvetica_Graphics);
    Settings_Setup.DialogFontSize = 10;
    InitModule_FileDialog();
    Put_FilePaths(Settings_Setup.DataFile, Path("Start.dat"));
  }
  // Teardown runs in the reverse order of SetUp: the dialog module, then the loop's modules, the
  // windows and the desktop. It then restores every global a test may change, so the next test
  // starts in the acquisition run kind with the window allowed.
  void TearDown() override {
    Shutdown_FileDialog();
    ShutAllModules_ModDialogLoop();
    ForgetAll_ModWindow();
    ClearAll_Menus();
    Close_Desktop();
    Reset_Responder();
    Terminated_MacEnv = false;
    ProgramKind_StimBase = 0;
    AmplifierOnly_FileDialog = false;
    State_StimBase.glp = false;
    FileIOTest::TearDown();
  }

  // Shows the window and lets the start-up events pass.
  void Show() {
    // The active dialog and terminal are pointed at this window so the loop routes keys and clicks
    // to it.
    ASSERT_TRUE(Initialize_FileDialog());
    ActiveDialogPtr_6 = &Dialog_FileDialog;
    ActiveTerminal_5 = Dialog_FileDialog.Terminal;
    RunLoop();
  }

  // Walks the dialog chain that starts after the root record. It returns the first dialog whose
  // identifier matches, or nullptr when the window was never built, as in the amplifier-only case.
  static DialogPtr Window() {
    for (DialogPtr d = RootDialog_ModDialogTools.Next; d != nullptr; d = d->Next)
      if (std::strcmp(d->IdName, kId) == 0) return d;
    return nullptr;
  }
  // Searches items 1 to ItemCount and skips item 0, which holds the title. It returns 0 when there
  // is no window or no item has that name, which is why Click asserts a non-zero result.
  static int32_t ItemByName(const char* name) {
    DialogPtr d = Window();
    for (int32_t i = 1; d != nullptr && i <= d->ItemCount; ++i)
      if (std::strcmp(d->Items[i]->Name, name) == 0) return i;
    return 0;
  }
  static const DialogItem& Item(int32_t i) { return *Dialog_FileDialog.Items[i]; }
  // A default button is recognised by its draw procedure being the toolkit's default-frame one.
  static bool IsDefault(int32_t i) { return Item(i).DrawProc == KindDraw_ModDialogTools.FrameDefaultButton; }
  static Rect Content() {
    Rect r{};
    // If the call fails, the test fails but still gets a zeroed rectangle back.
    EXPECT_EQ(ContentRect_Desktop(Dialog_FileDialog.MacWindow, r), 0);
    return r;
  }

  // Only queues the line. Nothing runs until RunLoop hands the whole text to the headless backend.
  void Script(const std::string& line) { pending += line + "\n"; }
  void Click(const char* name) {
    const int32_t i = ItemByName(name);
    ASSERT_NE(i, 0) << name;
    const Rect16& r = Item(i).Rect;
    // Centre of the item in window coordinates. For Create, at (176,151)-(236,170), this is
    // (206,160) after integer division. The point is then converted to screen coordinates through
    // the window's port, because the script clicks on the screen.
    Point p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    LocalToGlobal_Painter(*PortOf_Graphics(Dialog_FileDialog.Window), p);
    Script("wait 600");
    Script("click " + std::to_string(p.h) + " " + std::to_string(p.v));
  }
  void Key(const std::string& name) { Script("key " + name); }
  // Polls the main loop until the script has run out.
  void RunLoop() {
    // The script is run once and then cleared, so a later RunLoop does not replay it.
    if (!pending.empty()) {
      std::string error;
      ASSERT_TRUE(RunScript_Headless(pending, error)) << error;
      pending.clear();
    }
    // Stops at the first poll that handled nothing while the scripted input is exhausted and the
    // mouse button is up, so a scripted release is still delivered. The limit of 400 polls bounds
    // a loop that never goes idle.
    for (int32_t limit = 400; limit > 0; --limit) {
      if (!DoPoll_ModDialogLoop(true) && InputExhausted_MacEnv() && !Button_Desktop()) break;
    }
  }
  // Saves the screen into the test's own folder and checks that the picture
  // holds what the screen shows: the window with ink in every item and its
  // title in place. Returns the pixels of the window's content.
  Surface Picture(const PictureFolder_DialogTest& folder, const char* name) {
    // The window is redrawn first, so the saved screen holds its current state.
    Update_ModDialog(&Dialog_FileDialog);
    EXPECT_TRUE(folder.SaveScreen(name));
    Surface image;
    EXPECT_EQ(ReadPng_Surface(folder.Path(name).c_str(), image), 0) << Error_Png;
    const Surface& screen = Screen_Desktop();
    EXPECT_EQ(image.width, screen.width);
    EXPECT_EQ(image.height, screen.height);
    const Rect content = Content();
    Surface window;
    Create_Surface(window, content.right - content.left, content.bottom - content.top);
    int32_t differ = 0;
    // Only the content rectangle is compared, counting each pixel that differs between the PNG and
    // the live screen. The same pixels are copied into a window-sized surface whose origin is the
    // content's top left, which matches the item rectangles.
    for (int32_t y = content.top; y < content.bottom; ++y) {
      for (int32_t x = content.left; x < content.right; ++x) {
        const Pixel p = GetPixel_Surface(image, x, y);
        differ += p != GetPixel_Surface(screen, x, y);
        window.Row(y - content.top)[x - content.left] = p;
      }
    }
    EXPECT_EQ(differ, 0) << name;
    ExpectInkInItems_DialogTest(Dialog_FileDialog);
    ExpectTitleInPlace_DialogTest(Dialog_FileDialog.MacWindow, Dialog_FileDialog.Items[0]->Text);
    return window;
  }
  // Pixels inside the item's rectangle of the window's content.
  static std::vector<Pixel> ItemPixels(const Surface& window, int32_t i) {
    const Rect16& r = Item(i).Rect;
    std::vector<Pixel> pixels;
    for (int32_t y = r.top; y < r.bottom; ++y)
      for (int32_t x = r.left; x < r.right; ++x) pixels.push_back(GetPixel_Surface(window, x, y));
    return pixels;
  }


  // Script text gathered by Script, Click and Key until RunLoop runs it.
  std::string pending;
};

TEST_F(FileDialogTest, LayoutOfTheWindow) {
  ASSERT_TRUE(Initialize_FileDialog());
  ASSERT_EQ(Window(), &Dialog_FileDialog);
  const DialogRecord& w = Dialog_FileDialog;
  EXPECT_STREQ(w.IdName, "GetFile");
  EXPECT_STREQ(w.Items[0]->Text, "Get File");
  // Item 0 is the title, item 1 the heading, and items 2 to 9 form four button and description
  // pairs.
  EXPECT_EQ(w.ItemCount, 9);
  EXPECT_EQ(Content().right - Content().left, 246);
  EXPECT_EQ(Content().bottom - Content().top, 182);
  EXPECT_STREQ(Item(1).Name, "GetFileH");
  EXPECT_STREQ(Item(1).Text, "Open Data File");
  EXPECT_EQ(Item(1).Kind, ItemKind::Text);
  struct Row {
    int32_t item;
    const char* name;
    const char* text;
    int16_t bottom;
    char key;
  };
  // Positions are the items' bottom lines; a description stands one point
  // higher than its button.
  const Row rows[] = {{4, "Modify", "Modify", 68, 'M'},  {5, "ModifyH", "Modify an existing file", 67, 0},
                      {6, "Read", "Read", 102, 'R'},      {7, "ReadH", "Read and display old file", 101, 0},
                      {2, "Quit", "Quit", 136, 'Q'},      {3, "QuitH", "Quit without change", 135, 0},
                      {8, "Create", "Create", 170, 'C'},  {9, "CreateH", "Create a new file", 169, 0}};
  for (const Row& r : rows) {
    const DialogItem& it = Item(r.item);
    const bool button = it.Kind == ItemKind::Button;
    EXPECT_EQ(ItemByName(r.name), r.item) << r.name;
    EXPECT_STREQ(it.Text, r.text);
    EXPECT_EQ(button, r.key != 0) << r.name;
    EXPECT_EQ(it.Rect.bottom, r.bottom) << r.name;
    // For Quit, the bottom is 136, so the top must be 117; for its description, the bottom is 135,
    // so the top must be 117.
    EXPECT_EQ(it.Rect.top, r.bottom - (button ? 19 : 18)) << r.name;
    EXPECT_EQ(it.Rect.left, button ? 176 : 12) << r.name;
    EXPECT_EQ(it.Rect.right, button ? 236 : 176) << r.name;
    EXPECT_EQ(it.KeyChar, r.key) << r.name;
    EXPECT_EQ(IsDefault(r.item), r.item == 8) << r.name;
  }
  // With the audit flag clear, Modify starts enabled.
  EXPECT_TRUE(Item(4).Enabled);
}

TEST_F(FileDialogTest, ReturnCreatesANewDataFile) {
  ASSERT_TRUE(Initialize_FileDialog());
  // Return presses the default Create button, which takes its name from the chosen files.
  cap.chosenFiles = {Path("Fresh.dat")};
  EXPECT_TRUE(HandleKey_FileDialog(kReturn_FileDialog, true));
  EXPECT_TRUE(Dialog_FileDialog.Done);
  EXPECT_TRUE(h().dataFile.open);
  EXPECT_TRUE(h().writable);
  EXPECT_EQ(std::string(h().dataFileName), Path("Fresh.dat"));
  EXPECT_EQ(cap.controlToFront, 1);
}

TEST_F(FileDialogTest, EscapeLeavesNoFileAndTheControlWindowInFront) {
  ASSERT_TRUE(Initialize_FileDialog());
  // Only a key-down acts; the key-up returns false and leaves the window up.
  EXPECT_FALSE(HandleKey_FileDialog(kEscape_FileDialog, false));  // key-up: nothing
  EXPECT_TRUE(Dialog_FileDialog.Visible);
  EXPECT_TRUE(HandleKey_FileDialog(kEscape_FileDialog, true));
  EXPECT_FALSE(Dialog_FileDialog.Visible);
  EXPECT_FALSE(IsVisible_Desktop(Dialog_FileDialog.MacWindow));
  EXPECT_FALSE(h().dataFile.open);
  EXPECT_EQ(cap.controlToFront, 1);
  EXPECT_TRUE(cap.filePrompts.empty());
}

// Opening a file by another route finishes the window just as its own buttons would.
TEST_F(FileDialogTest, AFileOpenedAnotherWayAnswersTheWindow) {
  ASSERT_TRUE(Initialize_FileDialog());
  ASSERT_TRUE(Dialog_FileDialog.Visible);
  // A series run from the Control window opens a new file under the
  // automatic name while the window still asks.
  ASSERT_TRUE(CreateDataSet("Series.dat"));
  EXPECT_TRUE(Dialog_FileDialog.Done);
  EXPECT_FALSE(Dialog_FileDialog.Visible);
  EXPECT_FALSE(IsVisible_Desktop(Dialog_FileDialog.MacWindow));
  EXPECT_TRUE(h().dataFile.open) << "the file stays open";
}

TEST_F(FileDialogTest, AnalysisOnlyTextsAndKey) {
  ProgramKind_StimBase = 1;
  ASSERT_TRUE(Initialize_FileDialog());
  // The analysis kind widens the window from 246 to 286.
  EXPECT_EQ(Content().right - Content().left, 286);
  EXPECT_STREQ(Item(1).Text, "Open Files");
  EXPECT_STREQ(Item(8).Text, "Analysis");
  EXPECT_STREQ(Item(8).Name, "Analysis");
  EXPECT_STREQ(Item(9).Name, "AnalysisH");
  EXPECT_STREQ(Item(9).Text, "Create or modify analysis file only");
  EXPECT_STREQ(Item(5).Text, "Open data file allowing changes");
  EXPECT_STREQ(Item(7).Text, "Read data file preventing changes");
  EXPECT_EQ(Item(8).KeyChar, 'A');
  // The button's left edge is 286 - 70 = 216, and the description's right edge is 12 + 286 - 82 =
  // 216, so the pair still meets.
  EXPECT_EQ(Item(8).Rect.left, 286 - 70);
  EXPECT_EQ(Item(9).Rect.right, 12 + 286 - 82);
  EXPECT_TRUE(IsDefault(8));
  // A lower-case letter presses the Read button as its upper-case key would.
  EXPECT_TRUE(HandleKey_FileDialog('r', true));
  EXPECT_EQ(cap.filePrompts.back(), "Select 'read-only' data file:");
}

TEST_F(FileDialogTest, HiddenForAmplifierOnlyAndModifyOffInAuditMode) {
  AmplifierOnly_FileDialog = true;
  // In amplifier-only mode the window is never built and nothing comes to the front.
  EXPECT_FALSE(Initialize_FileDialog());
  EXPECT_EQ(Window(), nullptr);
  EXPECT_EQ(FrontWindow_Desktop(), 0);
  AmplifierOnly_FileDialog = false;
  // With the audit flag set, Modify is disabled, and neither its key nor a direct press reaches a
  // chooser.
  State_StimBase.glp = true;
  ASSERT_TRUE(Initialize_FileDialog());
  EXPECT_FALSE(Item(4).Enabled);
  EXPECT_FALSE(HandleKey_FileDialog('M', true));
  HandleButton_FileDialog(4);
  EXPECT_TRUE(Dialog_FileDialog.Visible);
  EXPECT_TRUE(cap.filePrompts.empty());
  State_StimBase.glp = false;
}

// --- through the event loop ---------------------------------------------------

TEST_F(FileDialogTest, AClickOnCreateMakesANewFile) {
  Show();
  // The shown window must be in front, or the click would land elsewhere.
  EXPECT_EQ(FrontWindow_Desktop(), Dialog_FileDialog.MacWindow);
  cap.chosenFiles = {Path("Clicked.dat")};
  Click("Create");
  RunLoop();
  EXPECT_FALSE(IsVisible_Desktop(Dialog_FileDialog.MacWindow));
  EXPECT_TRUE(Dialog_FileDialog.Done);
  ASSERT_TRUE(h().dataFile.open);
  EXPECT_TRUE(h().writable);
  EXPECT_EQ(std::string(h().dataFileName), Path("Clicked.dat"));
  EXPECT_EQ(cap.controlToFront, 1);
}

TEST_F(FileDialogTest, TheReturnKeyCreatesANewFile) {
  Show();
  cap.chosenFiles = {Path("Typed.dat")};
  Key("return");
  RunLoop();
  EXPECT_FALSE(Dialog_FileDialog.Visible);
  ASSERT_TRUE(h().dataFile.open);
  EXPECT_EQ(std::string(h().dataFileName), Path("Typed.dat"));
  // Exactly one chooser is asked for the new file.
  EXPECT_EQ(cap.filePrompts.size(), 1u);
}

TEST_F(FileDialogTest, TheEscapeKeyLeavesNoFile) {
  Show();
  // A chosen file is offered to show that Escape never asks for it.
  cap.chosenFiles = {Path("Unwanted.dat")};
  Key("escape");
  RunLoop();
  EXPECT_FALSE(IsVisible_Desktop(Dialog_FileDialog.MacWindow));
  EXPECT_TRUE(Dialog_FileDialog.Done);
  EXPECT_FALSE(h().dataFile.open);
  EXPECT_TRUE(cap.filePrompts.empty());
  EXPECT_EQ(cap.controlToFront, 1);
}

TEST_F(FileDialogTest, LetterKeysPressTheirButtonsButNotADisabledOne) {
  State_StimBase.glp = true;
  Show();
  // The first letter hits the disabled Modify button and must change nothing. The second reaches
  // Read, whose chooser has no file to return.
  Script("type m");
  RunLoop();
  EXPECT_TRUE(IsVisible_Desktop(Dialog_FileDialog.MacWindow));
  EXPECT_TRUE(cap.filePrompts.empty());
  Script("type r");
  RunLoop();
  EXPECT_FALSE(Dialog_FileDialog.Visible);
  ASSERT_EQ(cap.filePrompts.size(), 1u);
  EXPECT_EQ(cap.filePrompts.back(), "Select 'read-only' data file:");
  EXPECT_FALSE(h().dataFile.open);  // the chooser was cancelled
}

// The pictures of both run kinds show the window as the screen does; only
// the run kind's button reads otherwise.
TEST_F(FileDialogTest, ScreenshotsOfBothRunKinds) {
  PictureFolder_DialogTest folder;
  ASSERT_TRUE(folder.Made());
  Show();
  // The acquisition picture comes first. The window is then shut down so the second Show builds it
  // anew in the analysis run kind.
  const Surface acquisition = Picture(folder, "getfile.png");
  const std::string label = Item(8).Text;
  Shutdown_FileDialog();
  ProgramKind_StimBase = 1;
  Show();
  const Surface analysis = Picture(folder, "getfile_analysis.png");
  EXPECT_STREQ(Item(8).Text, "Analysis");
  EXPECT_NE(label, "Analysis");
  // The two pictures differ inside button 8, whose label is the only text that changes.
  EXPECT_NE(ItemPixels(acquisition, 8), ItemPixels(analysis, 8));
}

}  // namespace
