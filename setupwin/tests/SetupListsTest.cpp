// The pop-up lists: their entries by run kind, amplifier and the devices
// present, the amplifier's short name in the source lists and the serial
// ports a driver holds, and the AD and DA lists retitled for the amplifier
// and interface.
#include "setupwin/SetupLists.h"
#include "setupwin/tests/SetupWinFixture.h"

#include "dialog/ModDialogUt.h"
#include "interface/JVTBase.h"
#include "setupwin/SetupInterface.h"
#include "shell/SoundDevices.h"

#include <vector>

namespace setupwintest {
namespace {

// Reads the entry texts of a setup dialog item from entry 1 through EntryCount inclusive, so the
// first text is entry 1 and an item with EntryCount 0 gives an empty vector.
std::vector<std::string> Entries(int32_t item) {
  std::vector<std::string> texts;
  for (int32_t e = 1; e <= Dialog_SetupDialog.Items[item]->EntryCount; ++e)
    texts.push_back(ListEntry_DialogTest(Dialog_SetupDialog, item, e));
  return texts;
}

using Texts = std::vector<std::string>;

// Lists whose entries are fixed by the code, not by the settings, are compared whole.
TEST_F(SetupWinTest, FixedListsHoldTheirEntries) {
  ASSERT_NO_FATAL_FAILURE(Open());
  const struct {
    int32_t item;
    Texts texts;
  } cases[] = {
      {18, {"Disable", "Enable as Receiver", "Enable as Sender", "-", "Synchronize Files", "Polling"}},
      {20, {"1 Connection", "2 Connections", "3 Connections", "4 Connections"}},
      {21, {"As Sender", "As Receiver 1", "As Receiver 2", "As Receiver 3", "As Receiver 4"}},
      {27, {"JVT-21", "JVT-23", "KYV 3200", "KYV 4+4"}},
      {28, {"1. PCI-21 board", "2. PCI-21 board", "3. PCI-21 board", "1. USB-21 Card", "2. USB-21 Card", "3. USB-21 Card"}},
      {41, {"Off", "TILL Photonics / Cairn OptoScan", "DG-4 / DG-5", "Lambda-10", "pti DeltaRAM"}},
      {61, {"Off", "-", "2", "3", "4", "5", "6", "7", "8"}},
      {380, {"Fixed", "Extend"}},
      {125, {"Show no Fixed Control Protocols", "Show 7 Fixed Control Protocols", "Show 15 Fixed Control Protocols",
             "Show 23 Fixed Control Protocols", "Show 31 Fixed Control Protocols", "Show 39 Fixed Control Protocols"}},
      {145, {"Don't Show Solutions", "Show Solutions", "Show Amplifier Solutions"}},
  };
  // The message names the item number, so a failure shows which list differs.
  for (const auto& c : cases) EXPECT_EQ(Entries(c.item), c.texts) << c.item;
  // The output list follows HoldOut: entry c reads DA-c except the channel HoldOut names, which
  // reads Stim-out. For example, with four DA channels and HoldOut 3 the list is DA-0, DA-1, DA-2,
  // Stim-out.
  Texts outputs;
  for (int32_t c = 0; c < NumberDacChannels_JVTBase; ++c)
    outputs.push_back(c == Settings_Setup.HoldOut ? "Stim-out" : "DA-" + std::to_string(c));
  EXPECT_EQ(Entries(63), outputs);
  const Texts trigger = Entries(65);
  // Only slices of the 27 trigger entries are checked. Indices 7 to 11 run from DA-7 over the
  // separators around 'off' to Dig-0, and the last index, 26, holds Dig-15, so indices 11 to 26
  // are the sixteen digital entries.
  ASSERT_EQ(trigger.size(), 27u);
  EXPECT_EQ(Texts(trigger.begin() + 7, trigger.begin() + 12), (Texts{"DA-7", "-", "off", "-", "Dig-0"}));
  EXPECT_EQ(trigger.back(), "Dig-15");
  // The count list has 9 entries and ends at 'Show 32 Values'. Its name list reaches at least
  // index 31, the 32nd value.
  EXPECT_EQ(Entries(253).size(), 9u);
  EXPECT_EQ(Entries(253)[8], "Show 32 Values");
  EXPECT_EQ(Entries(254)[31], "Name of Value-32");
  EXPECT_EQ(Entries(124).back(), "Show 24 Amplifier Protocols");
  // Only the sizes of these lists are pinned here; their texts are left to the pane pictures.
  EXPECT_EQ(Entries(59).size(), 18u);
  EXPECT_EQ(Entries(281).size(), 32u);
  // Filled at activation with the names of row 1's kind.
  EXPECT_STREQ(W().Items[281]->Entries[0].Text, "Trace 1");
}

// In run kind 0, row 1's trace-kind list offers all twelve kinds. In run kind 3, row 32's list
// drops the last two kinds, and 'Amplifier' becomes a separator so the other kinds keep their
// indices.
TEST_F(SetupWinTest, TraceKindListsFollowTheRunKind) {
  const Texts full{"Trace Count", "Amplifier", "AD-Channel", "Leak", "Digital", "Virtual", "LockIn",
                   "Spectroscopy", "Photometry", "Imaging (Glimwave)", "Murovelde", "S.W.Voltammetry"};
  ASSERT_NO_FATAL_FAILURE(Open());
  EXPECT_EQ(Entries(TraceKind_SetupDialogBase(1)), full);
  // Shutdown followed by InitModule resets the module, so the next Initialize builds the lists
  // again for the changed run kind. The later tests use the same pair before each
  // re-initialisation.
  Shutdown_SetupDialog();
  InitModule_SetupDialog();
  ProgramKind_StimBase = 3;
  ASSERT_TRUE(Initialize_SetupDialog());
  // The run-kind-3 list is derived from the full one rather than written out, so both expectations
  // change together.
  Texts chart(full.begin(), full.end() - 2);
  chart[1] = "-";
  EXPECT_EQ(Entries(TraceKind_SetupDialogBase(32)), chart);
}

// With no ports the list has 'Off' and a disabled 'no device available' entry.
TEST_F(SetupWinTest, SerialListNamesThePorts) {
  ports = 0;
  ASSERT_NO_FATAL_FAILURE(Open());
  EXPECT_EQ(Entries(31), (Texts{"Off", "no device available"}));
  EXPECT_FALSE(ItemEnabled_ModDialogUt(W(), 31, 2));
  Shutdown_SetupDialog();
  InitModule_SetupDialog();
  ports = 2;
  // The installed hooks are copied into a local value, only portReserved is replaced, and the copy
  // is installed again, so the other hooks stay as the fixture set them.
  Hooks_SetupDialog hooks = Installed_SetupDialog();
  hooks.portReserved = [](int32_t port) { return port == 1; };
  InstallHooks_SetupDialog(hooks);
  ASSERT_TRUE(Initialize_SetupDialog());
  // With two ports and only port number 1 reported reserved, entry 2 names /dev/ttyUSB0 and is
  // disabled, while entry 3 reads 'n.a.' and stays enabled.
  EXPECT_EQ(Entries(31), (Texts{"Off", "/dev/ttyUSB0", "n.a."}));
  EXPECT_FALSE(ItemEnabled_ModDialogUt(W(), 31, 2));
  EXPECT_TRUE(ItemEnabled_ModDialogUt(W(), 31, 3));
}

// Entry 2 keeps its place for the interface's tone when the USB device is
// absent.
TEST_F(SetupWinTest, SoundListFollowsTheDevicesPresent) {
  // Each case makes a device present by giving it an available callback that returns true. An
  // absent device keeps the default-constructed one with available unset.
  const struct {
    bool usb, interfaceTone;
    Texts texts;
    bool secondEnabled;
  } cases[] = {{false, true, {"No Sound", "No Sound", "KYV 4+4 Sound"}, false},
               {true, false, {"No Sound", "BRV 25 Sound"}, true},
               {true, true, {"No Sound", "BRV 25 Sound", "KYV 4+4 Sound"}, true},
               {false, false, {"No Sound"}, true}};
  // The first case keeps a disabled 'No Sound' at entry 2 when only the interface tone is present,
  // so the tone stays at entry 3.
  for (const auto& c : cases) {
    ToneDevice_SoundDevices usb{}, tone{};
    if (c.usb) usb.available = [] { return true; };
    if (c.interfaceTone) tone.available = [] { return true; };
    InstallDevices_SoundDevices(usb, tone);
    ASSERT_TRUE(Initialize_SetupDialog());
    EXPECT_EQ(Entries(33), c.texts);
    // The last case has a single entry, so its secondEnabled value is never read.
    if (c.texts.size() > 1) {
      EXPECT_EQ(ItemEnabled_ModDialogUt(W(), 33, 2), c.secondEnabled);
    }
    // Each pass ends shut down and re-initialised, so the next case's Initialize sees its own
    // devices.
    Shutdown_SetupDialog();
    InitModule_SetupDialog();
  }
  // Default-constructed devices are installed again, so the callbacks from these cases don't reach
  // later tests.
  InstallDevices_SoundDevices(ToneDevice_SoundDevices{}, ToneDevice_SoundDevices{});
}

// Run kind 2 with model 3 gives 8 amplifier entries. Source list 149 has 18 entries: index 16 is
// 'Default' and index 17 is the amplifier's short name.
TEST_F(SetupWinTest, AmplifierListsAndShortNames) {
  ProgramKind_StimBase = 2;
  Settings_Setup.ActiveAmpl = 3;
  ASSERT_TRUE(Initialize_SetupDialog());
  EXPECT_EQ(Entries(26).size(), 8u);
  EXPECT_EQ(Entries(26)[1], "QK520 USB Amplifier");
  ASSERT_EQ(Entries(149).size(), 18u);
  EXPECT_EQ(Entries(149)[17], "QK520_USB");
  EXPECT_EQ(Entries(149)[16], "Default");
  EXPECT_EQ(Entries(181).size(), 17u);
  // After Initialize, changing the model only reaches the lists through this explicit refill.
  // Index 17 of both source lists is rewritten without rebuilding the dialog.
  Settings_Setup.ActiveAmpl = 1;
  UpdateYmpLists_SetupDialogFill();
  // Of the amplifier-fed groups, current gain and cellPotential exist here.
  for (int32_t list : {149, 173}) EXPECT_EQ(Entries(list).at(17), "QK540_USB") << list;
  Shutdown_SetupDialog();
  InitModule_SetupDialog();
  // Run kind 0 with two amplifier boards and amplifierKind 0 gives 14 amplifier entries and a
  // scale list of 21 entries ending in a separator and three gain sources.
  ProgramKind_StimBase = 0;
  Settings_Setup.ActiveAmpl = 3;
  Settings_Setup.AmplBoards = 2;
  State_StimBase.amplifierKind = 0;
  ASSERT_TRUE(Initialize_SetupDialog());
  EXPECT_EQ(Entries(26).size(), 14u);
  const Texts scale = Entries(153);
  ASSERT_EQ(scale.size(), 21u);
  EXPECT_EQ(Texts(scale.begin() + 17, scale.end()), (Texts{"-", "YMP4/OVZ4 Gain", "YMP16-1 Gain", "YMP16-2 Gain"}));
}

// Each case gives a run kind, a model and an amplifier kind with the expected short name. For run
// kind 0 the amplifier kind varies along with the model, so the cases cover both.
TEST_F(SetupWinTest, ShortNamesByRunKindAndModel) {
  const struct {
    uint8_t kind, model, amplifierKind;
    const char* text;
  } cases[] = {{2, 1, 0, "QK540_USB"}, {2, 3, 0, "QK520_USB"}, {2, 4, 0, "QK520"}, {2, 6, 0, "QK530"},
               {2, 9, 0, "Pot"},       {0, 0, 3, "Kelo40"},    {1, 1, 0, "YMP16USB"}, {0, 2, 0, "YMP16+"},
               {0, 3, 0, "YMP16"},     {0, 4, 0, "YMP5"},      {0, 5, 2, "YMP400"}, {0, 6, 1, "YMP4/OVZ4"},
               {0, 7, 4, "YMP"},       {3, 3, 0, ""}};
  for (const auto& c : cases) {
    // The buffer starts as '?', so the case expecting an empty text proves the call writes the
    // buffer even when it has no name to give.
    char text[32] = "?";
    YmpSourceText_18(c.kind, c.model, c.amplifierKind, text);
    EXPECT_STREQ(text, c.text) << int(c.kind) << " " << int(c.model);
  }
}

// An external amplifier on an interface of 8 AD and 4 DA channels: the
// channel lists name the monitors, the stimulus output and the trigger and
// hold only the interface's channels; a parameter source keeps its sixteen
// AD entries, the surplus disabled, so that "Default" stays source 16. An
// interface with more channels brings the entries back.
TEST_F(SetupWinTest, ChannelListsAreRetitledForTheAmplifierAndInterface) {
  // The channel counts are globals shared by all tests. They are saved here and written back at
  // the end.
  const int32_t adcs = NumberAdcChannels_JVTBase, dacs = NumberDacChannels_JVTBase;
  NumberAdcChannels_JVTBase = 8;
  NumberDacChannels_JVTBase = 4;
  // Model 9 with amplifierKind 4 selects the external-amplifier titles checked below.
  Settings_Setup.ActiveAmpl = 9;
  State_StimBase.amplifierKind = 4;
  // CurrentIn and VoltageIn name the AD channels retitled I-mon and V-mon, and HoldOut names the
  // DA channel retitled Stim-out.
  Settings_Setup.CurrentIn = 1;
  Settings_Setup.VoltageIn = 2;
  Settings_Setup.HoldOut = 3;
  // With TestTrigMode 1 and TestTrigChannel 0, the trigger list's index 0 reads Trig-out.
  Settings_Setup.TestTrigMode = 1;
  Settings_Setup.TestTrigChannel = 0;
  ASSERT_NO_FATAL_FAILURE(Open());
  // The retitling is applied by this call after Open. The lists are then read without any further
  // update.
  UpdateY5Lists_SetupDialog(false);
  EXPECT_EQ(Entries(67), (Texts{"AD-0", "I-mon", "V-mon", "AD-3", "AD-4", "AD-5", "AD-6", "AD-7"}));
  // List 147 must match list 67, and list 63 must match list 244, so each pair is titled the same
  // way.
  EXPECT_EQ(Entries(147), Entries(67));
  EXPECT_EQ(Entries(244), (Texts{"DA-0", "DA-1", "DA-2", "Stim-out"}));
  EXPECT_EQ(Entries(63), Entries(244));
  const Texts trigger = Entries(65);
  // Only the channel lists shrink to the interface. The trigger list keeps 27 entries with
  // Stim-out at index 3 and 'off' at index 9.
  ASSERT_EQ(trigger.size(), 27u) << "the trigger list keeps its entries: their numbers are its choices";
  EXPECT_EQ(trigger[0], "Trig-out");
  EXPECT_EQ(trigger[3], "Stim-out");
  EXPECT_EQ(trigger[9], "off");
  // Entry e of this source list is AD-(e-1), so entry 2 (AD-1) reads I-mon. Entries 9 to 16 stand
  // for AD-8 to AD-15, which this interface lacks; they stay in the list but are disabled, and
  // entry 17, 'Default', stays enabled.
  const int32_t cellPotential = 177;
  ASSERT_GE(W().Items[cellPotential]->EntryCount, 17);
  EXPECT_EQ(ListEntry_DialogTest(W(), cellPotential, 2), "I-mon");
  EXPECT_EQ(ListEntry_DialogTest(W(), cellPotential, 17), "Default");
  for (int32_t e = 1; e <= 17; ++e)
    EXPECT_EQ(ItemEnabled_ModDialogUt(W(), cellPotential, e), e <= 8 || e == 17) << "entry " << e;

  // The lists are refilled from the current counts, so raising them and updating again brings back
  // 16 AD and 8 DA entries and enables entry 16.
  NumberAdcChannels_JVTBase = 16;
  NumberDacChannels_JVTBase = 8;
  UpdateY5Lists_SetupDialog(false);
  EXPECT_EQ(Entries(67).size(), 16u);
  EXPECT_EQ(Entries(244).size(), 8u);
  EXPECT_TRUE(ItemEnabled_ModDialogUt(W(), cellPotential, 16));
  // The saved counts are restored, so later tests see the interface as before.
  NumberAdcChannels_JVTBase = adcs;
  NumberDacChannels_JVTBase = dacs;
}

}  // namespace
}  // namespace setupwintest
