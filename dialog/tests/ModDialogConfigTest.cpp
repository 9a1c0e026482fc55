// The item configuration window on the demo dialog: what it shows for an
// item, going to other items, applying changes, key capture and the dialog
// itself as item 0.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "dialog/BasicItemDraw.h"
#include "dialog/ModColorPicker.h"
#include "dialog/ModDialogConfig.h"
#include "dialog/ToolkitHooks.h"
#include "dialog/tests/DialogFixture.h"
#include "dialog/tests/PictureCheck.h"

namespace {

using demo::Dialog;

class ModDialogConfigTest : public DialogFixture {
 protected:
  // The toolkit hooks are installed before the demo dialog opens. TearDown shuts the configuration
  // window and puts the basic item draw procedures back, so later tests draw with them.
  void SetUp() override {
    DialogFixture::SetUp();
    InstallToolkitHooks_ToolkitHooks();
    OpenDemo();
  }
  void TearDown() override {
    Shutdown_ModDialogConfig();
    InstallKindDrawProcs_ModDialogTools(BasicProcs_BasicItemDraw());
    DialogFixture::TearDown();
  }
  DialogRecord& Config() { return ConfigDialog_ModDialogConfig(); }
  DialogItem& Cfg(int32_t n) { return *Config().Items[n]; }
  // Only valid for configuration fields whose value is an int32_t, such as the position, size,
  // length and digits fields.
  int32_t& Number(int32_t n) { return *static_cast<int32_t*>(Cfg(n).ValueRef); }
  void Open(int32_t item) { ConfigureDialog_ModDialogConfig(&Dialog, item, nullptr); }
  // Runs a button or field of the configuration window as a click would.
  void Run(int32_t n) {
    // The current dialog state is saved, the configuration window's item n is made active, its
    // action is run, and the old state is restored. GetState_ModDialogTools must succeed first.
    DialogState state;
    ASSERT_TRUE(GetState_ModDialogTools(state, &Config()));
    ActiveItem_ModDialogTools = n;
    Cfg(n).ActionProc();
    ResetState_ModDialogTools(state);
  }
  void Goto(const char* text) {
    // The text is copied into the goto field's own buffer, so it must fit that buffer.
    std::strcpy(static_cast<char*>(Cfg(kConfigGoto_ModDialogConfig).ValueRef), text);
    Run(kConfigGoto_ModDialogConfig);
  }
};

TEST_F(ModDialogConfigTest, ACommandClickInConfigurationModeOpensTheWindow) {
  Dialog.Configurable = true;
  ConfigMode_ModDialogTools = 1;
  // The window opens only when the dialog is configurable and configuration mode is on. Its title
  // names the dialog, the item and the item's kinds.
  Click("D", "Power", 0.5, 0.5, "cmd");
  RunLoop();
  ASSERT_TRUE(Config().Open);
  EXPECT_TRUE(Config().Visible);
  EXPECT_EQ(SelectedItem_ModDialogConfig(), demo::kSwitch);
  EXPECT_STREQ(Config().Items[0]->Text, "Configure: \"D Power\" (switch,macro)");
}

uint8_t gShownValue = 0;
bool PickOrange(int32_t, int32_t, StrRef, const RGBColor&, RGBColor& chosen) {
  // Records what the switch shows while the colour is picked, so the test can see which state was
  // on screen.
  gShownValue = demo::V.on;
  chosen = RGBColor{0xFFFF, 0x8000, 0};
  return true;
}

TEST_F(ModDialogConfigTest, ColourButtonsPickTheItemsColours) {
  InstallPicker_ModColorPicker(PickOrange);
  demo::V.on = 0;
  Open(demo::kSwitch);
  // The on-colour is picked while the switch is shown on, and afterwards it returns to 0. The
  // colour goes to both the item and the work record.
  Run(kConfigHighCol_ModDialogConfig);
  EXPECT_EQ(gShownValue, 1);  // shown on while its on-colour is chosen
  EXPECT_EQ(demo::V.on, 0);
  EXPECT_EQ(Dialog.Items[demo::kSwitch]->HiliteColor, (RGBColor{0xFFFF, 0x8000, 0}));
  EXPECT_EQ(WorkRecord_ModDialogConfig().HiliteColor, (RGBColor{0xFFFF, 0x8000, 0}));
  demo::V.on = 1;
  // The background colour is picked with the switch shown off, and afterwards it returns to 1.
  Run(kConfigBackCol_ModDialogConfig);
  EXPECT_EQ(gShownValue, 0);
  EXPECT_EQ(demo::V.on, 1);
  EXPECT_EQ(Dialog.Items[demo::kSwitch]->BackColor, (RGBColor{0xFFFF, 0x8000, 0}));
  InstallPicker_ModColorPicker(nullptr);
}

TEST_F(ModDialogConfigTest, AButtonShowsNoNumberFields) {
  Open(demo::kOK);
  ASSERT_TRUE(Config().Open);
  EXPECT_STREQ(Config().Items[0]->Text, "Configure: \"D OK\" (button,macro)");
  // For a button, fields 39 to 42 are hidden and 25 to 28 are disabled. Length and digits are 0,
  // and the key field shows "return". The position fields come from the item's rectangle.
  for (int32_t n = 39; n <= 42; ++n) EXPECT_FALSE(Cfg(n).Visible) << n;
  for (int32_t n = 25; n <= 28; ++n) EXPECT_FALSE(Cfg(n).Enabled) << n;
  EXPECT_EQ(Number(kConfigLength_ModDialogConfig), 0);
  EXPECT_EQ(Number(kConfigDigits_ModDialogConfig), 0);
  EXPECT_FALSE(Cfg(kConfigHighCol_ModDialogConfig).Visible);
  EXPECT_TRUE(Cfg(kConfigBackCol_ModDialogConfig).Visible);
  EXPECT_STREQ(static_cast<const char*>(Cfg(kConfigKey_ModDialogConfig).ValueRef), "return");
  EXPECT_EQ(Number(kConfigLeft_ModDialogConfig), Dialog.Items[demo::kOK]->Rect.left);
  EXPECT_EQ(Number(kConfigBottom_ModDialogConfig), Dialog.Items[demo::kOK]->Rect.bottom);
  // A drag item shows its number fields and its format.
  Goto("Volts");
  EXPECT_STREQ(Config().Items[0]->Text, "Configure: \"D Volts\" (drag,macro)");
  for (int32_t n = 39; n <= 42; ++n) EXPECT_TRUE(Cfg(n).Visible) << n;
  // Field 40 holds the number format, and 1 is fixed. The on-colour button is shown for the switch
  // but not for the drag item.
  EXPECT_EQ(*static_cast<uint8_t*>(Cfg(40).ValueRef), 1);  // fixed
  EXPECT_EQ(Number(kConfigLength_ModDialogConfig), Dialog.Items[demo::kVolts]->Width);
  EXPECT_TRUE(Cfg(kConfigHighCol_ModDialogConfig).Visible == false);
  Goto("Power");
  EXPECT_TRUE(Cfg(kConfigHighCol_ModDialogConfig).Visible);
}

TEST_F(ModDialogConfigTest, GotoByNumberOrNameAndItsErrors) {
  Open(demo::kOK);
  // Blanks around a number are accepted. "12x" and "99" both fail and keep item 12 selected, and
  // so does an unknown name. Names match without regard to case. Each failure leaves its own
  // notebook line.
  Goto("  12  ");
  EXPECT_EQ(SelectedItem_ModDialogConfig(), 12);
  Goto("12x");
  EXPECT_EQ(SelectedItem_ModDialogConfig(), 12);
  Goto("99");
  Goto("nobody");
  Goto("rANGE");
  EXPECT_EQ(SelectedItem_ModDialogConfig(), demo::kRange);
  const std::vector<std::string> lines = NotebookLines();
  auto has = [&](const std::string& s) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(s) != std::string::npos; });
  };
  EXPECT_TRUE(has("## Error converting \"12x\" to index of target item. ## "));
  EXPECT_TRUE(has("## Error converting \"99\" to index of target item. ## "));
  EXPECT_TRUE(has("#  Error: Item with name \"nobody\" not found. ## "));
}

TEST_F(ModDialogConfigTest, UpdateMovesTheItemAndGoingOnMovesItBack) {
  const Rect16 before = Dialog.Items[demo::kOK]->Rect;
  Open(demo::kOK);
  Number(kConfigLeft_ModDialogConfig) = 150;
  Number(kConfigBottom_ModDialogConfig) = 120;
  Number(kConfigWidth_ModDialogConfig) = 50;
  Number(kConfigHeight_ModDialogConfig) = 20;
  // Update builds the rectangle from left, bottom, width and height: top is 120 - 20 = 100 and
  // right is 150 + 50 = 200.
  Run(kConfigUpdate_ModDialogConfig);
  const Rect16 moved = Dialog.Items[demo::kOK]->Rect;
  EXPECT_EQ(moved.left, 150);
  EXPECT_EQ(moved.bottom, 120);
  EXPECT_EQ(moved.top, 100);
  EXPECT_EQ(moved.right, 200);
  // Going to another item puts the moved item back at its old place.
  Goto("Power");
  const Rect16 back = Dialog.Items[demo::kOK]->Rect;
  EXPECT_EQ(back.left, before.left);
  EXPECT_EQ(back.bottom, before.bottom);
}

TEST_F(ModDialogConfigTest, AnyModifierStoresCapitalsWithoutModifiers) {
  Open(demo::kCheck);  // command key option-f
  // The check item's key is option-f. With any-case on, Update stores a capital F and drops the
  // modifiers.
  WorkRecord_ModDialogConfig().KeyAnyCase = true;
  Run(kConfigUpdate_ModDialogConfig);
  const DialogItem& check = *Dialog.Items[demo::kCheck];
  EXPECT_EQ(check.KeyChar, 'F');
  EXPECT_EQ(check.KeyModifiers, 0);
  EXPECT_TRUE(check.KeyAnyCase);
}

TEST_F(ModDialogConfigTest, DoneAppliesAndHides) {
  Open(demo::kLabel);
  std::strcpy(static_cast<char*>(Cfg(kConfigText_ModDialogConfig).ValueRef), "Resting:");
  // Done applies the edited text, hides the window and sets Done; Cancel sets Cancelled.
  Run(kConfigDone_ModDialogConfig);
  EXPECT_FALSE(Config().Visible);
  EXPECT_TRUE(Config().Done);
  EXPECT_FALSE(Config().Cancelled);
  EXPECT_STREQ(Dialog.Items[demo::kLabel]->Text, "Resting:");
  Open(demo::kLabel);
  std::strcpy(static_cast<char*>(Cfg(kConfigText_ModDialogConfig).ValueRef), "Other");
  Run(kConfigCancel_ModDialogConfig);
  EXPECT_TRUE(Config().Cancelled);
}

TEST_F(ModDialogConfigTest, KeyCaptureTakesRemovesOrKeeps) {
  EventCode code = kEvCharacter;
  char character = 'f';
  ModifierSet modifiers = kModOption;
  Open(demo::kCheck);
  // The opening events are handled first, so that key capture only sees the scripted input.
  RunLoop();  // the window events of opening come first
  Script("wait 200\nkey f5 shift\n");
  Submit();
  // The scripted F5 with shift gives code 29, shift, and the field text "sh-F5".
  ASSERT_TRUE(SelectKey_ModDialogConfig(&Config(), kConfigKey_ModDialogConfig, code, character, modifiers, false));
  EXPECT_EQ(code, 29);
  EXPECT_EQ(modifiers, kModShift);
  EXPECT_STREQ(Cfg(kConfigKey_ModDialogConfig).Text, "sh-F5");
  // A click cancels: the old key stays.
  int32_t h = 0, v = 0;
  // A click at 20,20 inside the configuration window ends the capture with false and keeps code
  // 29.
  LocalToGlobal_ModDialogTools(&Config(), 20, 20, h, v);
  Script("wait 200\nclick " + std::to_string(h) + " " + std::to_string(v) + "\n");
  Submit();
  EXPECT_FALSE(SelectKey_ModDialogConfig(&Config(), kConfigKey_ModDialogConfig, code, character, modifiers, false));
  EXPECT_EQ(code, 29);
  // Forward delete removes the key.
  Script("wait 200\nkey fwddelete\n");
  Submit();
  // Forward delete succeeds with code 0 and character 0 and clears the field text.
  ASSERT_TRUE(SelectKey_ModDialogConfig(&Config(), kConfigKey_ModDialogConfig, code, character, modifiers, false));
  EXPECT_EQ(code, 0);
  EXPECT_EQ(character, 0);
  EXPECT_STREQ(Cfg(kConfigKey_ModDialogConfig).Text, "");
}

TEST_F(ModDialogConfigTest, TheKeyItemWritesTheNewKeyToTheNotebook) {
  Open(demo::kCheck);
  RunLoop();
  Script("wait 200\nkey fwddelete\n");
  Submit();
  // The key field's action captures the key. After forward delete, the work record's key is 0, and
  // the notebook gets "New key: " with an empty description.
  Run(kConfigKey_ModDialogConfig);
  EXPECT_EQ(WorkRecord_ModDialogConfig().KeyCode, 0);
  const std::vector<std::string> lines = NotebookLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "New key: ");
}

TEST_F(ModDialogConfigTest, TheDialogItselfIsItemZero) {
  // Item 0 is the dialog itself: its title shows the dialog letter and its title, and the position
  // fields come from the dialog's bounds.
  Open(0);
  EXPECT_STREQ(Config().Items[0]->Text, "Dialog: \"D\", Demo Dialog");
  EXPECT_EQ(Number(kConfigLeft_ModDialogConfig), Dialog.Bounds.left);
  EXPECT_EQ(Number(kConfigBottom_ModDialogConfig), Dialog.Bounds.bottom);
  const int32_t width = Number(kConfigWidth_ModDialogConfig);
  Number(kConfigWidth_ModDialogConfig) = width + 40;
  Run(kConfigUpdate_ModDialogConfig);
  // The window position is updated before the new width of width + 40 shows in Bounds.
  UpdateWindowPosition_ModDialogUt(&Dialog);
  EXPECT_EQ(Dialog.Bounds.right - Dialog.Bounds.left, width + 40);
}

// At a screen factor other than 1 the window's values are screen pixels:
// "Update" with nothing edited keeps the window as it is, however often it is
// pressed, and an entered width is the window's new width.
TEST_F(ModDialogConfigTest, UpdatingTheDialogItselfAtAScreenFactorKeepsItsSize) {
  Shutdown_ModDialog(Dialog);
  // At screen factor 1.2, the 400 by 260 layout shows as 480 by 312, and the fields hold these
  // screen pixels.
  ScreenFactor_MacEnv = 1.2;
  ASSERT_TRUE(demo::Open());  // a layout of 400 x 260
  Update_ModDialog(&Dialog);
  Open(0);
  EXPECT_EQ(Number(kConfigWidth_ModDialogConfig), 480);
  EXPECT_EQ(Number(kConfigHeight_ModDialogConfig), 312);
  for (int press = 0; press < 2; ++press) {
    Run(kConfigUpdate_ModDialogConfig);
    int32_t top = 0, left = 0, height = 0, width = 0;
    GetWindowPos_ModDialog(&Dialog, top, left, height, width);
    EXPECT_EQ(width, 480) << "press " << press;
    EXPECT_EQ(height, 312) << "press " << press;
  }
  // An entered width of 500 becomes the window's width, and the height stays 312.
  Number(kConfigWidth_ModDialogConfig) = 500;
  Run(kConfigUpdate_ModDialogConfig);
  int32_t top = 0, left = 0, height = 0, width = 0;
  GetWindowPos_ModDialog(&Dialog, top, left, height, width);
  EXPECT_EQ(width, 500);
  EXPECT_EQ(height, 312);
}

TEST_F(ModDialogConfigTest, PictureOfTheConfiguredWindow) {
  // The folder name carries the process id, so runs at the same time do not share it.
  const std::string folder = std::filesystem::temp_directory_path() / ("qb_pict_" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  Open(demo::kOK);
  // The answer names a .txt file, but the picture is written as Osci.Pict, and the save question
  // proposes Dialog.Pict.
  PushAnswer_Responder(ModalAnswer{1, {folder + "/Osci.txt"}});
  Run(kConfigPict_ModDialogConfig);
  bool proposed = false;
  for (const ModalQuestion& q : Asked_Responder())
    for (const std::string& t : q.texts) proposed |= t.find("Dialog.Pict") != std::string::npos;
  EXPECT_TRUE(proposed);
  const std::string pict = folder + "/Osci.Pict";
  ASSERT_TRUE(std::filesystem::exists(pict));
  // The picture as a reader written from the picture format sees it.
  std::string walk;
  // The picture is checked by a Python script from the source tree. If popen fails, walk stays
  // empty and the two checks below fail.
  if (FILE* f = popen(("/usr/bin/python3 " + std::string(QB_SOURCE_DIR) + "/platform/tests/pict_check.py " + pict).c_str(),
                      "r")) {
    char buf[512];
    while (fgets(buf, sizeof buf, f)) walk += buf;
    EXPECT_EQ(pclose(f), 0) << walk;
  }
  EXPECT_NE(walk.find("frame"), std::string::npos) << walk;
  EXPECT_NE(walk.find(" 00FF"), std::string::npos) << walk;

  // The picture written takes ".Pict" whatever was typed; that name is the
  // one asked about, and "Cancel" (the default) keeps the file there.
  { std::ofstream(pict) << "keep"; }
  PushAnswer_Responder(ModalAnswer{1, {folder + "/Osci.txt"}});
  Run(kConfigPict_ModDialogConfig);
  std::string kept;
  std::getline(std::ifstream(pict), kept);
  EXPECT_EQ(kept, "keep");
  bool asked = false;
  for (const ModalQuestion& q : Asked_Responder())
    for (const std::string& t : q.texts) asked |= t == "Replace existing \"" + pict + "\" ?";
  EXPECT_TRUE(asked);
  std::filesystem::remove_all(folder);
}

// The configuration window in front of the configured dialog: every item
// drawn inside its rectangle and the window titled with the item.
TEST_F(ModDialogConfigTest, Screenshot) {
  Open(demo::kVolts);
  // Both windows are drawn before the screenshot, so each configuration item has ink inside its
  // rectangle and the title sits in place.
  Update_ModDialog(&Dialog);
  Update_ModDialog(&Config());
  PictureFolder_DialogTest pictures;
  ASSERT_TRUE(pictures.SaveScreen("item_config.png"));
  ExpectInkInItems_DialogTest(Config());
  ExpectTitleInPlace_DialogTest(Config().MacWindow, "Configure: \"D Volts\" (drag,macro)");
}

}  // namespace
