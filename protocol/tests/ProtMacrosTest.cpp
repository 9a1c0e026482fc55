// The single events: Value and SetDAC arithmetic, input prompts, time texts,
// Launch, Export and the events of parts the program does not have.
#include "base/Strings.h"
#include "dialog/MacrosTools.h"
#include "dialog/ModDialogTools.h"
#include "export/ExpBase.h"
#include "interface/Digitizer.h"
#include "protocol/ProtBase.h"
#include "protocol/ProtMacros.h"
#include "protocol/ProtPayload.h"
#include "protocol/ProtProcs.h"
#include "protocol/ProtRun.h"
#include "protocol/ProtRunState.h"
#include "protocol/tests/ProtTestSupport.h"
#include "settings/Setup.h"
#include "stimulus/PgfPool.h"
#include "stimulus/Stim.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace {

using K = ProtocolEventKind;

// One call of the setDac hook as RecordDac saw it.
struct Output {
  int32_t channel;
  double volts;
  bool scaled;
};
// Every setDac call in order; SetUp and each case clear it before counting.
std::vector<Output> outputs;
// The message and three button texts from the last choice hook call; its default goes to
// choiceDefault.
std::vector<std::string> choiceTexts;
int32_t choiceDefault = 0;

// Records the call and updates da[channel].present. Scaled volts are stored as given and unscaled
// ones are divided by the channel's scale, so 3.0 with scale 2 leaves 1.5. The next SetDAC in a
// test starts from that value.
bool RecordDac(int32_t channel, double volts, bool scaled) {
  outputs.push_back({channel, volts, scaled});
  IO_Digitizer.da[channel].present = scaled ? volts : volts / IO_Digitizer.da[channel].scale;
  return true;
}
// Records the prompt texts and the default, and always answers 3, the value Input_ProtMacros is
// expected to return below.
int32_t Choose(StrRef message, StrRef b1, StrRef b2, StrRef b3, int32_t def) {
  choiceTexts = {std::string(message.view()), std::string(b1.view()), std::string(b2.view()), std::string(b3.view())};
  choiceDefault = def;
  return 3;
}

// SetUp installs the recording hooks and saves the digitizer channels and value register 0.
// TearDown installs empty hooks and puts both back, so the global state these tests change does
// not reach other tests.
class ProtMacros : public ::testing::Test {
 protected:
  void SetUp() override {
    outputs.clear();
    choiceTexts.clear();
    Hooks_ProtMacros h{};
    h.setDac = RecordDac;
    h.choice = Choose;
    InstallHooks_ProtMacros(h);
    saved = IO_Digitizer;
    registers = Settings_Setup.Value[0];
  }
  void TearDown() override {
    InstallHooks_ProtMacros({});
    IO_Digitizer = saved;
    Settings_Setup.Value[0] = registers;
  }
  // Test protocol pool; its folder receives the files that the Launch tests make.
  TestPool_Prot pool;
  DigitizerChannels saved{};
  double registers = 0.0;
};

// Only hh:mm:ss with two digits per field and an optional fraction of digits is accepted:
// 01:02:03.5 is 3600 + 120 + 3 + 0.5 = 3723.5 s. A letter in a field, a dash separator, a leading
// space, a one-digit seconds field or a non-digit fraction fails, and x is checked only on
// success.
TEST_F(ProtMacros, TimesAreReadOnlyFromDigits) {
  const struct {
    const char* text;
    bool ok;
    double seconds;
  } cases[] = {
      {"01:02:03.5", true, 3723.5}, {"00:00:01.25", true, 1.25}, {"10:00:00", true, 36000.0},
      {"1a:02:03", false, 0.0},     {"01:0x:03", false, 0.0},    {"01-02:03", false, 0.0},
      {" 1:02:03", false, 0.0},     {"01:02:0", false, 0.0},     {"01:02:03.x", false, 0.0},
  };
  for (const auto& c : cases) {
    double x = -1.0;
    EXPECT_EQ(TimeToValue_ProtMacros(StrRef::FromC(c.text), 0, x), c.ok) << c.text;
    if (c.ok) {
      EXPECT_DOUBLE_EQ(x, c.seconds) << c.text;
    }
  }
}

// Worked cases on register 0 (target 11): mode 1 gives 2 + 3 = 5, mode 3 gives 2 × 3 = 6, mode 4
// gives 6 / 3 = 2, mode 6 keeps 9 and mode 0 sets 1.5. Mode 5 gives 1.0 for 7.4 and 3 rather than
// 1.4, keeps the sign of -7 for -1.0, and gives 0.0 with an operand of 0.5.
TEST_F(ProtMacros, ValueOperationsOnARegister) {
  const struct {
    double before;
    uint8_t mode;
    double operand;
    double after;
  } cases[] = {
      {7.4, 5, 3.0, 1.0}, {-7.0, 5, 3.0, -1.0}, {7.4, 5, 0.5, 0.0}, {2.0, 1, 3.0, 5.0},
      {2.0, 3, 3.0, 6.0}, {6.0, 4, 3.0, 2.0},   {9.0, 6, 1.0, 9.0}, {9.0, 0, 1.5, 1.5},
  };
  for (const auto& c : cases) {
    ValuePayload v{};
    v.ValTarget = 11;
    v.ValMode = c.mode;
    v.ValValue = c.operand;
    Settings_Setup.Value[0] = c.before;
    EXPECT_TRUE(ExecuteValueEvent_ProtMacros(v));
    EXPECT_DOUBLE_EQ(Settings_Setup.Value[0], c.after) << c.before << " mode " << int(c.mode) << " " << c.operand;
  }
  // Target 10 names no register, so the event fails and the notebook's last line says why.
  ValuePayload bad{};
  bad.ValTarget = 10;
  Notebook_ProtTest.clear();
  EXPECT_FALSE(ExecuteValueEvent_ProtMacros(bad));
  ASSERT_FALSE(Notebook_ProtTest.empty());
  EXPECT_EQ(Notebook_ProtTest.back(), "Failed - SET Value: illegal target index.");
}

// The leading digit becomes the default button, and the bar-separated pieces become the prompt and
// three buttons. The hook's answer 3 comes back as the value.
TEST_F(ProtMacros, AnInputTextOfADigitAndBarsIsAChoice) {
  EXPECT_DOUBLE_EQ(Input_ProtMacros("2|Which cell?|first|second|third", "Value-1", 0.0), 3.0);
  EXPECT_EQ(choiceTexts, (std::vector<std::string>{"Which cell?", "first", "second", "third"}));
  EXPECT_EQ(choiceDefault, 2);
}

// A SetDAC that adds, multiplies or keeps starts from what the channel puts
// out now, never from an undefined value.
TEST_F(ProtMacros, SetDacStepsFromTheLastOutput) {
  // The cases run in order on one channel, and each starts from the present value the previous
  // RecordDac left. 0.5 + 0.2 = 0.7, then it is kept at 0.7, then doubled to 1.4. The unscaled add
  // gives 1.4 × 2 + 0.2 = 3.0 volts, and mode 0 sets -0.1 outright.
  IO_Digitizer.da[1].scale = 2.0;
  IO_Digitizer.da[1].present = 0.5;
  const struct {
    uint8_t mode;
    double value;
    bool scaled;
    double out;
  } cases[] = {{1, 0.2, true, 0.7}, {4, 0.0, true, 0.7}, {2, 2.0, true, 1.4}, {1, 0.2, false, 3.0}, {0, -0.1, true, -0.1}};
  for (const auto& c : cases) {
    SetDacPayload p{};
    p.DacChannel = 1;
    p.DacMode = c.mode;
    p.DacValue = c.value;
    p.DacScaled = c.scaled;
    outputs.clear();
    ASSERT_TRUE(ExecuteSetDacEvent_ProtMacros(p));
    ASSERT_EQ(outputs.size(), 1u);
    EXPECT_NEAR(outputs[0].volts, c.out, 1e-12) << int(c.mode) << " " << c.value;
  }
}

// Value mode 29 and SetDAC mode 27 take the first number of the last
// remote-control line; without remote control the target keeps its value
// (SetDAC puts out what the channel has) and the run is told.
bool received = false;
// Fills the same line and 4.5 on every call but reports a reply only when the global received is
// set. The second case therefore shows these values are not used without a reply.
bool BatchFour(std::string& line, double& value) {
  line = "Reply_Result 4.5";
  value = 4.5;
  return received;
}

// With a reply both events take 4.5, since channel 2's scale is 1. Without one, register 0 keeps
// -1.0, SetDAC puts out the channel's present 0.25, and each event writes its own notebook line
// while still returning true.
TEST_F(ProtMacros, TheBatchValueIsTheFirstNumberOfTheLastRemoteLine) {
  Hooks_ProtMacros h{};
  h.setDac = RecordDac;
  h.batchInput = BatchFour;
  InstallHooks_ProtMacros(h);
  IO_Digitizer.da[2].scale = 1.0;
  const struct {
    bool received;
    double value;
    double volts;
    const char* line;
  } cases[] = {
      {true, 4.5, 4.5, nullptr},
      {false, -1.0, 0.25, " ## Value from remote control: not available ## "},
  };
  for (const auto& c : cases) {
    received = c.received;
    Settings_Setup.Value[0] = -1.0;
    ValuePayload v{};
    v.ValTarget = 11;
    v.ValMode = 29;
    Notebook_ProtTest.clear();
    EXPECT_TRUE(ExecuteValueEvent_ProtMacros(v));
    EXPECT_DOUBLE_EQ(Settings_Setup.Value[0], c.value);
    if (c.line != nullptr) {
      ASSERT_FALSE(Notebook_ProtTest.empty());
      EXPECT_EQ(Notebook_ProtTest.back(), c.line);
    }
    // Set after the Value step so the SetDAC fallback has a known output to repeat.
    IO_Digitizer.da[2].present = 0.25;
    SetDacPayload d{};
    d.DacChannel = 2;
    d.DacMode = 27;
    d.DacScaled = true;
    outputs.clear();
    Notebook_ProtTest.clear();
    ASSERT_TRUE(ExecuteSetDacEvent_ProtMacros(d));
    ASSERT_EQ(outputs.size(), 1u);
    EXPECT_DOUBLE_EQ(outputs[0].volts, c.volts);
    if (c.line != nullptr) {
      ASSERT_FALSE(Notebook_ProtTest.empty());
      EXPECT_EQ(Notebook_ProtTest.back(), " ## SetDAC from remote control: not available ## ");
    }
  }
}

// touch receives one argument containing a semicolon. Finding the file "x;y", and neither "x" nor
// "y", shows the argument reached the program as one word and did not pass through a shell.
TEST_F(ProtMacros, LaunchStartsTheProgramWithoutAShell) {
  const std::string folder = pool.folder;
  ProtocolEventRecord e{};
  FillDefaultEvent_ProtProcs(e, static_cast<int32_t>(K::Launch), 0);
  LaunchPayload& l = As_ProtPayload<LaunchPayload>(e);
  std::snprintf(l.LaunchApp, sizeof l.LaunchApp, "/usr/bin/touch");
  // Under a shell this would make two files; here it is one odd name.
  const std::string name = folder + "/a;touch " + folder + "/b";
  std::snprintf(l.LaunchArgs, sizeof l.LaunchArgs, "%s", (folder + "/x;y").c_str());
  std::string message;
  TreeNode p = pool.AddProtocol("P");
  SwitchProtocol_ProtProcs(p);
  Event_ProtBase = nullptr;
  (void)name;
  ProtocolEventRecord& launch = pool.AddEvent(p, K::Launch);
  launch = e;
  State_StimBase.runStatus = RunStatus::Run;
  StartProtocol_ProtRun(0, 0, false, false);
  for (int i = 0; i < 3; ++i) NextProtocol_ProtRun();
  // The launched program runs apart from the test, so the test polls for its file for up to about
  // one second (100 × 10 ms).
  for (int i = 0; i < 100 && !std::filesystem::exists(folder + "/x;y"); ++i) usleep(10000);
  EXPECT_TRUE(std::filesystem::exists(folder + "/x;y"));
  EXPECT_FALSE(std::filesystem::exists(folder + "/x"));
  EXPECT_FALSE(std::filesystem::exists(folder + "/y"));

  // The event's texts are the program's own (Mac OS Roman); the file the
  // launched program makes is named in the system's encoding.
  std::snprintf(As_ProtPayload<LaunchPayload>(launch).LaunchArgs, 80, "%s", (folder + "/caf\x8E").c_str());
  // The second run starts the same Launch event again with the new argument.
  StartProtocol_ProtRun(0, 0, false, false);
  for (int i = 0; i < 3; ++i) NextProtocol_ProtRun();
  for (int i = 0; i < 100 && !std::filesystem::exists(folder + "/caf\xC3\xA9"); ++i) usleep(10000);
  EXPECT_TRUE(std::filesystem::exists(folder + "/caf\xC3\xA9"));

  // A program path that cannot be started is reported in the notebook and stops the run.
  std::snprintf(As_ProtPayload<LaunchPayload>(launch).LaunchApp, 80, "/nonexistent/program");
  Notebook_ProtTest.clear();
  StartProtocol_ProtRun(0, 0, false, false);
  for (int i = 0; i < 3; ++i) NextProtocol_ProtRun();
  bool reported = false;
  for (const std::string& line : Notebook_ProtTest) reported |= line == "Lauch failed: \"/nonexistent/program\"";
  EXPECT_TRUE(reported);
  EXPECT_FALSE(State_StimBase.protocolRunning);
  // StopProtocol_ProtRun and InitEvents_ProtProcs end the run and reset the event state before the
  // fixture tears down.
  StopProtocol_ProtRun();
  InitEvents_ProtProcs();
}

// A partner may have written the protocol it starts: the run launches no
// program and plays only the macro lines the partner's guard passes, and says
// so in the notebook; the same protocol started by a person does both.
bool OnlyWipe(std::string_view text) { return text == "O  Wipe"; }

TEST_F(ProtMacros, APartnersRunLaunchesNothingAndPlaysOnlyAllowedLines) {
  // The marker file only appears if touch actually ran, so its absence after a partner start shows
  // nothing was launched.
  const std::string marker = pool.folder + "/launched";
  TreeNode launching = pool.AddProtocol("Launching");
  ProtocolEventRecord& launch = pool.AddEvent(launching, K::Launch);
  std::snprintf(As_ProtPayload<LaunchPayload>(launch).LaunchApp, 80, "/usr/bin/touch");
  std::snprintf(As_ProtPayload<LaunchPayload>(launch).LaunchArgs, 80, "%s", marker.c_str());
  TreeNode commanding = pool.AddProtocol("Commanding");
  ProtocolEventRecord& command = pool.AddEvent(commanding, K::Command);
  // "Q  Quit" is not the one line OnlyWipe passes, so a partner's start must refuse it.
  std::snprintf(As_ProtPayload<TextPayload>(command).text, 80, "Q  Quit");
  State_StimBase.runStatus = RunStatus::Run;
  // The macro player marks every line it reads; a long word is a fault no
  // line of this test has.
  auto run = [](TreeNode protocol, bool partner) {
    SwitchProtocol_ProtProcs(protocol);
    Notebook_ProtTest.clear();
    LastFault_MacrosTools = LineFault_MacrosTools::TooLong;
    // StartPartnerProtocol_ProtRun takes the guard that decides which macro lines a partner's run
    // may play.
    if (partner) StartPartnerProtocol_ProtRun(0, 0, OnlyWipe);
    else StartProtocol_ProtRun(0, 0, false, false);
    for (int i = 0; i < 3; ++i) NextProtocol_ProtRun();
    std::string lines;
    for (const std::string& line : Notebook_ProtTest) lines += line + "\n";
    return lines;
  };
  // A refused Launch stops the run and leaves no partner run recorded.
  std::string lines = run(launching, true);
  EXPECT_NE(lines.find(" ## Launch refused: the remote partner's protocol may not start \"/usr/bin/touch\" ## "),
            std::string::npos)
      << lines;
  EXPECT_FALSE(State_StimBase.protocolRunning);
  EXPECT_FALSE(PartnerRun_ProtRun());
  // Waits 0.3 s so that a program started despite the refusal would have had time to make the
  // marker.
  usleep(300000);
  EXPECT_FALSE(std::filesystem::exists(marker));
  lines = run(commanding, true);
  EXPECT_NE(lines.find(" ## Command refused: the remote partner's protocol may not play \"Q  Quit\" ## "),
            std::string::npos)
      << lines;
  // Still the TooLong sentinel, so the refused line was never read by the macro player.
  EXPECT_EQ(LastFault_MacrosTools, LineFault_MacrosTools::TooLong) << "the line never reached the macro player";
  EXPECT_FALSE(State_StimBase.protocolRunning);

  // A person's start of the same protocols.
  lines = run(launching, false);
  // Started by a person, the same Launch runs and no refusal is written. The marker is polled for
  // because touch runs apart from the test.
  EXPECT_EQ(lines.find("refused"), std::string::npos) << lines;
  for (int i = 0; i < 100 && !std::filesystem::exists(marker); ++i) usleep(10000);
  EXPECT_TRUE(std::filesystem::exists(marker));
  // This time the Command line is played, so the player replaces the TooLong sentinel.
  lines = run(commanding, false);
  EXPECT_EQ(lines.find("refused"), std::string::npos) << lines;
  EXPECT_NE(LastFault_MacrosTools, LineFault_MacrosTools::TooLong) << "played (no such window here)";
  StopProtocol_ProtRun();
  InitEvents_ProtProcs();
}

// Counts Beep events through the run's beep hook. Staying at 0 shows the run stopped at the failed
// Export before reaching the Beep that follows it.
int32_t beepsAfterExport = 0;
void CountBeep() { ++beepsAfterExport; }

// An export that writes nothing fails its event: the run stops and says why.
TEST_F(ProtMacros, AFailedExportIsReported) {
  TreeNode p = pool.AddProtocol("P");
  pool.AddEvent(p, K::Export);
  pool.AddEvent(p, K::Beep);
  SwitchProtocol_ProtProcs(p);
  Hooks_ProtRun run{};
  run.beep = CountBeep;
  InstallHooks_ProtRun(run);
  beepsAfterExport = 0;
  State_StimBase.runStatus = RunStatus::Run;
  Notebook_ProtTest.clear();
  StartProtocol_ProtRun(0, LastEvent_ProtBase, false, false);
  for (int i = 0; i < 3; ++i) NextProtocol_ProtRun();
  bool reported = false;
  // rfind from position 0 matches only at the start, so this is a prefix test on each notebook
  // line.
  for (const std::string& line : Notebook_ProtTest) reported |= line.rfind(" ## Export event failed: ", 0) == 0;
  EXPECT_TRUE(reported);
  EXPECT_FALSE(State_StimBase.protocolRunning);
  EXPECT_EQ(beepsAfterExport, 0);
  StopProtocol_ProtRun();
  InstallHooks_ProtRun({});
  InitEvents_ProtProcs();
}

// Each of these kinds returns true with a skip message, so a run can go on past them. The message
// is built from the kind's own keyword.
TEST_F(ProtMacros, EventsOfPartsNotBuiltAreReportedAndSkipped) {
  for (K kind : {K::LockIn, K::Photometry, K::Serial, K::SolChanger}) {
    ProtocolEventRecord e{};
    FillDefaultEvent_ProtProcs(e, static_cast<int32_t>(kind), 0);
    std::string message;
    EXPECT_TRUE(Process_NonBlocking_Event_ProtRun(nullptr, e, StrRef::FromC(""), false, message));
    EXPECT_EQ(message, " ## " + std::string(Keyword_ProtTree(static_cast<int32_t>(kind))) +
                           " event skipped: not available ## ");
  }
}

}  // namespace

namespace {

// A dialog "F" open in the toolkit's list with an item of each kind the
// tests read and copy into.
struct DemoDialog {
  // The dialog record that is linked into the toolkit's list under IdName "F".
  DialogRecord dialog;
  // Slot 0 is an unnamed item of kind NotKnown with no value; the three named items fill slots 1
  // to 3, while ItemCount is 3.
  DialogItem items[4];
  DialogItemPtr pointers[4];
  // The values the items point at through ValueRef: an int16, a double, and a text of up to 31
  // characters.
  int16_t gain = 5;
  double volts = 1.5;
  char name[32] = "cell 3";
  // The list's Next from before the dialog was linked in; the destructor puts it back.
  DialogPtr savedNext = nullptr;

  DemoDialog() {
    std::strcpy(dialog.Name, "Fuzz Dialog");
    std::strcpy(dialog.IdName, "F");
    dialog.Open = true;
    dialog.ItemCount = 3;
    dialog.Items = pointers;
    const char* names[4] = {"", "Gain", "Volts", "Name"};
    const ItemKind kinds[4] = {ItemKind::NotKnown, ItemKind::Drag, ItemKind::Drag, ItemKind::EditText};
    const ItemValueType types[4] = {ItemValueType::Double, ItemValueType::Int16, ItemValueType::Double,
                                    ItemValueType::String};
    void* values[4] = {nullptr, &gain, &volts, name};
    for (int32_t i = 0; i < 4; ++i) {
      pointers[i] = &items[i];
      std::strcpy(items[i].Name, names[i]);
      items[i].Kind = kinds[i];
      items[i].ValueType = types[i];
      items[i].ValueRef = values[i];
    }
    // The dialog is linked directly after RootDialog_ModDialogTools with its Next null, so while
    // the object lives it is the only dialog the list reaches. The destructor unlinks it by
    // restoring the saved Next.
    savedNext = RootDialog_ModDialogTools.Next;
    RootDialog_ModDialogTools.Next = &dialog;
    dialog.Prev = &RootDialog_ModDialogTools;
    dialog.Next = nullptr;
  }
  ~DemoDialog() { RootDialog_ModDialogTools.Next = savedNext; }
};

TEST_F(ProtMacros, ItemsAreReadByTheirMacroAddress) {
  DemoDialog demo;
  double value = 0.0;
  bool isNumber = false;
  std::string text, message;
  // "F Gain" is the dialog's IdName followed by the item's Name, and the int16 value 5 comes back
  // as the number 5.0.
  ASSERT_TRUE(GetItemValue_ProtMacros(StrRef::FromC("F Gain"), false, true, value, isNumber, text, message));
  EXPECT_TRUE(isNumber);
  EXPECT_DOUBLE_EQ(value, 5.0);
  // An item name not in the dialog fails and fills message with the error text.
  EXPECT_FALSE(GetItemValue_ProtMacros(StrRef::FromC("F Nothing"), false, true, value, isNumber, text, message));
  EXPECT_EQ(message, " ## Error: source item not found ## ");
  // A series comment with a tag takes the item's text in its place.
  char comment[80] = {};
  InterpretAndAssignComment_ProtMacros(StrRef::FromC("patch [ICON F Name] ok"), comment);
  EXPECT_STREQ(comment, "patch cell 3 ok");
}

TEST_F(ProtMacros, AValueIsCopiedIntoAnItemAsItsType) {
  DemoDialog demo;
  ValuePayload v{};
  v.ValTarget = 11;
  v.ValMode = 0;
  // Mode 0 sets register 0 to 2.6, and copy mode 2 adds that to Gain: 5 + 2.6 = 7.6. The
  // information line then reads 8 for the int16 item, a rounded value rather than a cut-off 7.
  v.ValValue = 2.6;
  v.ValCopyMode = 2;  // add
  std::strcpy(v.ValCopyTarget, "F Gain");
  Settings_Setup.WriteEvents = true;
  Notebook_ProtTest.clear();
  ExecuteValueEvent_ProtMacros(v);
  Settings_Setup.WriteEvents = false;
  EXPECT_EQ(Information_ProtMacros(), "F Gain 8");
}

// Parameter 2 starts at 4.0. Operation 4 with 0.0 must leave 0.0 rather than an infinite or
// undefined number, and operation 1 with 2.5 then gives 2.5 from that zero.
TEST_F(ProtMacros, SetPgfNeverLeavesANonNumber) {
  ASSERT_TRUE(GenDefPool_PgfPool());
  AsRoot_Stim(PgfPoolRoot_PgfBase)->params[2] = 4.0;
  ProtocolEventRecord e{};
  FillDefaultEvent_ProtProcs(e, static_cast<int32_t>(K::SetPgf), 0);
  SetPgfPayload& s = As_ProtPayload<SetPgfPayload>(e);
  s.PgfParam = 2;
  s.PgfOperation = 4;  // divide
  s.PgfValue = 0.0;
  std::string message;
  EXPECT_TRUE(Process_NonBlocking_Event_ProtRun(nullptr, e, StrRef::FromC(""), false, message));
  EXPECT_EQ(AsRoot_Stim(PgfPoolRoot_PgfBase)->params[2], 0.0);
  s.PgfOperation = 1;
  s.PgfValue = 2.5;
  Process_NonBlocking_Event_ProtRun(nullptr, e, StrRef::FromC(""), false, message);
  EXPECT_EQ(AsRoot_Stim(PgfPoolRoot_PgfBase)->params[2], 2.5);
  // Shutdown_PgfPool releases the default pool that GenDefPool_PgfPool built at the start.
  Shutdown_PgfPool();
}

}  // namespace

namespace {

// A data tree of 3 groups of 5 series of 4 sweeps of 2 traces, only for
// its shape: the Export event's target is found by positions in it.
struct ShapeTree {
  Tree tree = nullptr;
  TreeNode root = nullptr;
  TreeNode savedRoot = nullptr, savedTarget = nullptr;
  ShapeTree() {
    // Every level's sizes are 16; the Export tests use only the tree's shape, not its contents.
    const int32_t sizes[5] = {16, 16, 16, 16, 16};
    tree = Define_Tree(StrRef::FromC("ExportShape.VX"), 5, sizes, sizes, nullptr, nullptr, nullptr);
    root = Create_Tree(tree, nullptr);
    // Root, then 3 groups of 5 series of 4 sweeps of 2 traces, added in order. The Export cases
    // address them by positions counted from 1, up to 3/5/4/2.
    for (int g = 0; g < 3; ++g) {
      TreeNode group = Create_Tree(tree, root);
      for (int s = 0; s < 5; ++s) {
        TreeNode series = Create_Tree(tree, group);
        for (int w = 0; w < 4; ++w) {
          TreeNode sweep = Create_Tree(tree, series);
          for (int t = 0; t < 2; ++t) Create_Tree(tree, sweep);
        }
      }
    }
    // Only pulsedRoot is switched to the new tree; the destructor puts back both saved fields.
    savedRoot = State_StimBase.handle.pulsedRoot;
    savedTarget = State_StimBase.handle.selectedTarget;
    State_StimBase.handle.pulsedRoot = root;
  }
  ~ShapeTree() {
    TreeHandle& h = State_StimBase.handle;
    // Every level of the handle is cleared before Shutdown_Tree, so no handle field is left
    // pointing into the tree it frees.
    h.root = h.group = h.series = h.sweep = h.trace = nullptr;
    State_StimBase.handle.pulsedRoot = savedRoot;
    State_StimBase.handle.selectedTarget = savedTarget;
    Shutdown_Tree(tree);
  }
  // "g/s/w/t" of a node.
  static std::string Place(TreeNode n) {
    // Climbs from the node toward the root, putting each entry number in front and stopping before
    // level 0. A sweep gives "g/s/w" and the root gives an empty string.
    std::string place;
    for (; n != nullptr && GetLevel_Tree(n) >= 1; n = GetParent_Tree(n))
      place = std::to_string(GetEntry_Tree(n)) + (place.empty() ? "" : "/" + place);
    return place;
  }
};

// From base 1/3: "+1" moves to group 2, "0 +1" keeps the group and steps the series to 1/4, and an
// empty target keeps 1/3. Commas, spaces or both separate positions. An empty piece ("1,,2"),
// group 9 of 3, a non-digit, a number past 32 bits, or "-2" going below the first group is
// refused.
TEST_F(ProtMacros, AnExportTargetIsFoundByPositions) {
  ShapeTree shape;
  const struct {
    const char* target;
    const char* found;  // nullptr: refused
  } cases[] = {
      {"+1", "2"},       {"0 +1", "1/4"},  {"1,2,3", "1/2/3"}, {"1 2 3", "1/2/3"}, {"1, 2 ,3", "1/2/3"},
      {"1,,2", nullptr}, {"9", nullptr},   {"x", nullptr},     {"", "1/3"},        {"3 5 4 2", "3/5/4/2"},
      {"99999999999", nullptr}, {"+4294967297", nullptr}, {"-2", nullptr},
  };
  for (const auto& c : cases) {
    // Each case starts from group 1, series 3 so the relative targets have a fixed base.
    State_StimBase.handle.selectedTarget = Get_Tree(Get_Tree(shape.root, 1), 3);
    ProtocolEventRecord e{};
    FillDefaultEvent_ProtProcs(e, static_cast<int32_t>(K::Export), 0);
    std::snprintf(As_ProtPayload<ExportPayload>(e).ExportTarget, 80, "%s", c.target);
    TreeNode p = pool.AddProtocol("E");
    pool.AddEvent(p, K::Export) = e;
    SwitchProtocol_ProtProcs(p);
    Notebook_ProtTest.clear();
    State_StimBase.runStatus = RunStatus::Run;
    StartProtocol_ProtRun(0, 0, false, false);
    // Two steps run the single Export event, and then the run is stopped so the next case starts
    // fresh.
    NextProtocol_ProtRun();
    NextProtocol_ProtRun();
    StopProtocol_ProtRun();
    bool refused = false;
    // A refused target shows only as this notebook line; a found one shows in selectedTarget
    // afterwards.
    for (const std::string& line : Notebook_ProtTest) refused |= line == "Export event: error defining target.";
    EXPECT_EQ(refused, c.found == nullptr) << c.target;
    if (c.found != nullptr) {
      EXPECT_EQ(ShapeTree::Place(State_StimBase.handle.selectedTarget), c.found) << c.target;
    }
    InitEvents_ProtProcs();
  }
}

}  // namespace

namespace {

// Each Export event of a run writes a file of its own: after its name
// template, counted on while the name is taken, or after the data file and
// the position of the target exported.
TEST_F(ProtMacros, AnExportEventNamesItsFile) {
  // Worked names with the data file Cell.dat: format 0 names target 1/3 Cell_1_3.asc in the data
  // file's folder. Format 1 names 1/2/3 Cell_1_2_3.itx in the folder of the export's present name.
  // An empty target gives plain Cell.asc. With format 2, template Run[00] counts on to Run01.mat
  // because Run00.mat exists, unless overwrite is set, and format 3 gives an empty name.
  ShapeTree shape;
  const std::string dir = pool.Path("");
  // Makes Run00.mat exist so the counted template has to move on.
  WriteFile_ProtTest(pool.Path("Run00.mat"), "taken");
  const struct {
    int8_t format;
    const char* present;  // the export's file name before the event
    const char* file;     // the event's name template
    bool overwrite;
    const char* target;   // "g/s/w" of the target
    std::string expected;
  } cases[] = {
      {0, "", "", false, "1/3", dir + "Cell_1_3.asc"},
      {1, "/elsewhere/old.asc", "", false, "1/2/3", "/elsewhere/Cell_1_2_3.itx"},
      {0, "", "", false, "", dir + "Cell.asc"},
      {2, "", "Run[00]", false, "1", dir + "Run01.mat"},
      {2, "", "Run[00]", true, "1", dir + "Run00.mat"},
      {3, "", "", false, "1", ""},
  };
  // Saved here and restored at the end, because the cases change the global export format.
  const int8_t format = Settings_Setup.ExportTarget;
  for (const auto& c : cases) {
    Settings_Setup.ExportTarget = c.format;
    std::snprintf(State_StimBase.handle.dataFileName, 256, "%s", pool.Path("Cell.dat").c_str());
    std::snprintf(State_ExpBase.FileName, 256, "%s", c.present);
    TreeNode target = shape.root;
    // Each digit picks the child at that entry, so these cases can only name positions 1 to 9.
    for (const char* p = c.target; *p != '\0'; ++p)
      if (*p != '/') target = Get_Tree(target, *p - '0');
    ExportPayload e{};
    std::snprintf(e.ExportFile, sizeof e.ExportFile, "%s", c.file);
    e.ExportOverwrite = c.overwrite;
    std::string name;
    // The call returns true for every case, including format 3 whose name is empty.
    EXPECT_TRUE(ExportFileName_ProtRunProcs(e, target, name)) << c.file;
    EXPECT_EQ(name, c.expected) << c.file << " " << c.target;
  }
  // The event hands its name to the export.
  Settings_Setup.ExportTarget = 0;
  // With no present name and 1/3 selected, a run of one Export event leaves Cell_1_3.asc as the
  // export's file name.
  State_ExpBase.FileName[0] = '\0';
  State_StimBase.handle.selectedTarget = Get_Tree(Get_Tree(shape.root, 1), 3);
  TreeNode p = pool.AddProtocol("Named");
  pool.AddEvent(p, K::Export);
  SwitchProtocol_ProtProcs(p);
  State_StimBase.runStatus = RunStatus::Run;
  StartProtocol_ProtRun(0, 0, false, false);
  NextProtocol_ProtRun();
  NextProtocol_ProtRun();
  StopProtocol_ProtRun();
  EXPECT_EQ(std::string(State_ExpBase.FileName), dir + "Cell_1_3.asc");
  InitEvents_ProtProcs();
  Settings_Setup.ExportTarget = format;
  // Clears the names this test set so that later tests do not find them.
  State_StimBase.handle.dataFileName[0] = '\0';
  State_ExpBase.FileName[0] = '\0';
}

}  // namespace
