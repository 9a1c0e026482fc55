// Copy and Paste routing and picture output on the headless desktop: the
// default picture names, the Edit bindings windows leave, the line editor
// taking Copy while a field is edited, and the front dialog copied as a
// picture to the clipboard (option) or into a PICT file (shift) that an
// independent reader opens.
#include <unistd.h>

#include <fstream>

#include "DialogFixture.h"
#include "dialog/CopyToClipboard.h"
#include "editor/EditMenus.h"
#include "shell/GraphicsOutput.h"
#include "platform/FileSys.h"
#include "shell/ModMenus.h"

namespace {

std::string dataFile;
bool hidden = false;
std::string chosenFile;
int32_t copies = 0;

void HoldModifiers(uint16_t modifiers) {
  Event moved;
  moved.kind = EventKind::MouseMoved;
  moved.modifiers = modifiers;
  moved.when = Now_Desktop();
  InjectEvent_Headless(moved);
  Event taken;
  while (WaitEvent_Desktop(taken, 0) && taken.kind != EventKind::MouseMoved) {
  }
}

class CopyToClipboardTest : public DialogFixture {
 protected:
  void SetUp() override {
    DialogFixture::SetUp();
    dataFile.clear();
    hidden = false;
    chosenFile.clear();
    copies = 0;
    Services_CopyToClipboard s{};
    s.dataFilePath = [](StrVar path) {
      Assign_Strings(path, StrRef(std::string_view(dataFile)));
      return !dataFile.empty();
    };
    s.isHidden = [](StrRef) { return hidden; };
    s.selectNewFile = [](StrRef, StrRef, StrVar name) {
      if (chosenFile.empty()) return false;
      Assign_Strings(name, StrRef(std::string_view(chosenFile)));
      return true;
    };
    InstallServices_CopyToClipboard(s);
    InitModule_CopyToClipboard();
    InitModule_ModMenus();
    CreateAndAppend_EditMenus();
  }
  void TearDown() override {
    HoldModifiers(0);
    Editting_LineEditor = false;
    InstallServices_CopyToClipboard(Services_CopyToClipboard{});
    DialogFixture::TearDown();
  }
  static std::string DefaultName() {
    char name[256] = {};
    DefaultName_CopyToClipboard(name);
    return name;
  }
};

TEST_F(CopyToClipboardTest, DefaultNames) {
  EXPECT_EQ(DefaultName(), "NoName");
  hidden = true;
  dataFile = "/data/cells$/run1.dat";
  EXPECT_EQ(DefaultName(), "run1");
  hidden = false;
  dataFile = "/data/exp/run1.dat";
  EXPECT_EQ(DefaultName(), "/data/exp/run1");
  dataFile = "/data/other/run2.dat";
  EXPECT_EQ(DefaultName(), "/data/exp/run2");  // the folder stays remembered
}

TEST_F(CopyToClipboardTest, BindingsAndTheLineEditor) {
  SetCopyPasteProcs_CopyToClipboard(true, [] { ++copies; }, true, [] {});
  ExecuteMenuProc_ModMenus(EditMenu_ModMenus, 4);
  EXPECT_EQ(copies, 1);
  SetCopyPasteProcs_CopyToClipboard(false, [] { copies += 100; }, false, nullptr);
  ExecuteMenuProc_ModMenus(EditMenu_ModMenus, 4);
  EXPECT_EQ(copies, 2);  // the earlier window's binding stays
  Editting_LineEditor = true;
  ExecuteMenuProc_ModMenus(EditMenu_ModMenus, 4);
  EXPECT_EQ(copies, 2);  // the field being edited took it
  Editting_LineEditor = false;
  DisableEditMenu_CopyToClipboard();
  EXPECT_TRUE(GetItemEnabled_ModMenus(EditMenu_ModMenus, 4));
  EXPECT_FALSE(GetItemEnabled_ModMenus(EditMenu_ModMenus, 5));
  EXPECT_FALSE(GetItemEnabled_ModMenus(EditMenu_ModMenus, 3));
}

TEST_F(CopyToClipboardTest, OptionCopiesTheFrontDialogToTheClipboard) {
  ASSERT_TRUE(demo::Open("D"));
  DialogPtr_ModDialog = &demo::Dialog;
  // The shell puts the finished picture on the clipboard through this hook.
  static std::size_t pictureBytes = 0;
  pictureBytes = 0;
  OutputHooks_Graphics hooks{};
  hooks.putPicture = [](const PictureData& picture) { pictureBytes = picture.bytes.size(); };
  InstallOutputHooks_Graphics(hooks);
  AllowAsyncUpdates_ModDialogLoop = true;
  EXPECT_FALSE(OptionCopyDialog_CopyToClipboard());
  EXPECT_EQ(pictureBytes, 0u);
  HoldModifiers(kOptionKey);
  EXPECT_TRUE(OptionCopyDialog_CopyToClipboard());
  EXPECT_GT(pictureBytes, 40u);
  EXPECT_TRUE(AllowAsyncUpdates_ModDialogLoop);
  InstallOutputHooks_Graphics(OutputHooks_Graphics{});
}

TEST_F(CopyToClipboardTest, ShiftWritesAPictFileAnIndependentReaderOpens) {
  ASSERT_TRUE(demo::Open("D"));
  DialogPtr_ModDialog = &demo::Dialog;
  const std::string dir = testing::TempDir() + "qb_pict_" + std::to_string(getpid()) + "/";
  MakeFolder_FileSys(dir);
  HoldModifiers(kShiftKey);
  // Cancelling the file dialog copies nothing and keeps updates allowed.
  AllowAsyncUpdates_ModDialogLoop = true;
  CopyDialog_CopyToClipboard();
  EXPECT_TRUE(AllowAsyncUpdates_ModDialogLoop);
  chosenFile = dir + "Dialog_Demo Dialog.Pict";
  CopyDialog_CopyToClipboard();
  std::ifstream in(chosenFile, std::ios::binary);
  ASSERT_TRUE(in.good());
  EXPECT_EQ(std::system(("identify \"" + chosenFile + "\" > /dev/null 2>&1").c_str()), 0);
  EXPECT_EQ(DefaultName(), dir + "NoName");  // the chosen file's folder is remembered
  Remove_FileSys(chosenFile);
  RemoveFolder_FileSys(dir);
}

}  // namespace
