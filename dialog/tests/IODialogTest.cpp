// Layout files: store and load give back every stored field, the header and
// records as an independent reader sees them, refusals that leave the dialog
// untouched, matching by name and short records.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "dialog/IODialog.h"
#include "dialog/tests/DialogFixture.h"

namespace {

using demo::Dialog;

// Runs a shell command and collects its standard output; gives an empty string if the command
// cannot be started.
std::string RunCommand(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[1024];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  return out;
}

// Whether any alert so far showed the words.
bool Asked(const std::string& words) {
  // Searches every alert recorded so far, not just the last one.
  for (const ModalQuestion& q : Asked_Responder())
    for (const std::string& t : q.texts)
      if (t.find(words) != std::string::npos) return true;
  return false;
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Truncates first, so a shorter damaged copy fully replaces the stored file.
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Every field a layout file carries, as text, so two items compare in one go.
std::string Stored(const DialogItem& it) {
  // Groups are split by '|'. The four flags print back to back as digits, and snprintf cuts the
  // text at the buffer's 1024 bytes.
  char s[1024];
  std::snprintf(s, sizeof s,
                "%s|%d%d%d%d|%d,%d,%d|%s|%s|%d,%d,%d,%d|%d,%d,%d,%d,%d,%d,%d|%d,%d,%d|%u,%u,%u|%g|%d,%d,%d,%d|"
                "%u,%u,%u|%d,%d,%d,%d,%d,%d,%d|%s|%g,%g,%g,%g,%d,%d,%d,%d,%d|%d,%d",
                it.Name, it.Executable, it.Visible, it.Enabled, it.NoDrag, it.KeyChar, it.KeyCode, it.KeyModifiers,
                it.Text, it.Unit, it.TextLeft, it.TextBase, it.Font, it.Size, it.Style, it.Justify, it.DarkBack,
                it.NumberFormat, it.ZeroText, it.KeyFrontOnly, it.KeyAnyCase, it.Width, it.Digits, it.LineSpacing,
                it.BackColor.red, it.BackColor.green, it.BackColor.blue, it.Factor, it.Rect.top, it.Rect.left,
                it.Rect.bottom, it.Rect.right, it.HiliteColor.red, it.HiliteColor.green, it.HiliteColor.blue,
                it.BoxRect.top, it.BoxRect.left, it.BoxRect.bottom, it.BoxRect.right, it.BoxPitch, it.LabelOffset,
                it.FirstLabel, it.Prefix, it.Incr.Step, it.Incr.RelStep, it.Incr.RelFactor, it.Incr.ReverseFactor,
                it.Incr.RunCount, it.Incr.PixelsPerStep, it.Incr.RunLength, it.Incr.DragState, it.Incr.Reversed,
                it.SecondKeyChar, it.SecondKeyCode);
  return s;
}

// Stores and loads go to a temporary folder for each process, set as the layout file path, with
// the demo dialog opened fresh for each test.
class IODialogTest : public DialogFixture {
 protected:
  void SetUp() override {
    DialogFixture::SetUp();
    folder = std::filesystem::temp_directory_path() / ("qb_dia_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    // Ends with '/', and the stored file's name is expected straight after it.
    Assign_Strings(DiaFilesPath_IODialog, StrRef::FromC((folder.string() + "/").c_str()));
    OpenDemo();
  }
  void TearDown() override {
    std::filesystem::remove_all(folder);
    DialogFixture::TearDown();
  }

  // Gives every item values of its own, different from the built-in ones.
  void Restyle() {
    // Item 0 is included. Every value depends on i, so records differ from item to item. For i =
    // 1: TextLeft 3, TextBase 12, Font 21, Size 10, Digits 1, LineSpacing 14 and BackColor 1000,
    // 48879, 65534, which is what the reader test expects for OK.
    for (int32_t i = 0; i <= Dialog.ItemCount; ++i) {
      DialogItem& it = *Dialog.Items[i];
      it.Rect.left = int16_t(it.Rect.left + 3 + i);
      it.Rect.right = int16_t(it.Rect.right + 5 + i);
      it.TextLeft = int16_t(2 + i);
      it.TextBase = int16_t(11 + i % 3);
      it.Font = int16_t(20 + i);
      it.Size = int16_t(9 + i % 4);
      it.Style = uint8_t(i % 7);
      it.Justify = uint8_t(i % 4);
      it.DarkBack = i % 2;
      it.NumberFormat = uint8_t(i % 4);
      it.ZeroText = uint8_t(i % 3);
      it.KeyFrontOnly = i % 3 == 0;
      it.KeyAnyCase = i % 2 == 0;
      it.Executable = i % 5 != 0;
      it.NoDrag = i % 2 == 1;
      it.KeyChar = char('a' + i);
      it.KeyCode = kEvCharacter;
      it.KeyModifiers = uint8_t(i % 32);
      it.Digits = int16_t(i % 9);
      it.LineSpacing = int16_t(13 + i);
      it.BackColor = RGBColor{uint16_t(1000 * i), 0xBEEF, uint16_t(65535 - i)};
      it.Factor = 0.5 * (i + 1);
      // Puts a non-ASCII byte, 0xB5, into the text; the reader reports it as the UTF-8 bytes C2
      // B5.
      std::snprintf(it.Text, sizeof it.Text, "text %d \xB5", i);
      std::snprintf(it.Unit, sizeof it.Unit, "u%d", i);
    }
    // Fields used only by particular kinds of item get values of their own on one item of each
    // kind.
    Dialog.Items[demo::kSwitch]->HiliteColor = RGBColor{1, 2, 3};
    Dialog.Items[demo::kCheck]->BoxRect = Rect16{30, 281, 42, 293};
    Dialog.Items[demo::kMulti]->BoxPitch = 17;
    Dialog.Items[demo::kMulti]->LabelOffset = 6;
    Dialog.Items[demo::kMulti]->FirstLabel = 3;
    Assign_Strings(Dialog.Items[demo::kFramedNumber]->Prefix, "Rs: ");
    Dialog.Items[demo::kFramedNumber]->Width = 14;
    DragRecord& drag = Dialog.Items[demo::kVolts]->Incr;
    // The values in this order appear again in the reader's "drag=" output.
    drag = DragRecord{0.002, 0.01, 1.5, 0.3, 4, 3, 60, 1, true};
    Dialog.Items[demo::kVolts]->Width = 11;
    Dialog.Items[demo::kRange]->SecondKeyChar = 'r';
    Dialog.Items[demo::kRange]->SecondKeyCode = kEvCharacter;
    Dialog.Items[demo::kRange]->Width = 9;
  }

  std::vector<std::string> Snapshot() {
    std::vector<std::string> all;
    for (int32_t i = 0; i <= Dialog.ItemCount; ++i) all.push_back(Stored(*Dialog.Items[i]));
    return all;
  }

  // An empty name lets Store_IODialog pick the default file name and write it back, so the path is
  // returned.
  std::string StoreDemo() {
    char name[300] = {};
    EXPECT_TRUE(Store_IODialog(&Dialog, name));
    return name;
  }

  bool LoadDemo(bool showMessages = true) {
    char name[300] = {};
    return Load_IODialog(&Dialog, name, showMessages);
  }

  std::filesystem::path folder;
};

TEST_F(IODialogTest, StoreThenLoadGivesBackEveryField) {
  Restyle();
  const std::vector<std::string> restyled = Snapshot();
  const std::string file = StoreDemo();
  EXPECT_EQ(file, folder.string() + "/Demo_Dialog.dia");
  // A 512-byte header followed by one 312-byte record for each item, item 0 included.
  EXPECT_EQ(std::filesystem::file_size(file), 512u + (demo::kCount + 1) * 312u);
  // Clears stored fields on every item but 0, so only the load can bring the restyled values back.
  for (int32_t i = 1; i <= Dialog.ItemCount; ++i) {
    DialogItem& it = *Dialog.Items[i];
    it.Text[0] = '\0';
    it.Rect = Rect16{1, 1, 2, 2};
    it.Factor = 1;
    it.Prefix[0] = '\0';
    it.Incr = DragRecord{};
    it.SecondKeyChar = 0;
    it.BackColor = RGBColor{};
    it.HiliteColor = RGBColor{};
  }
  ASSERT_TRUE(LoadDemo());
  const std::vector<std::string> loaded = Snapshot();
  // Item 0's rectangle follows the window the toolkit applies after loading.
  for (int32_t i = 1; i <= Dialog.ItemCount; ++i) EXPECT_EQ(loaded[std::size_t(i)], restyled[std::size_t(i)]) << i;
  const std::vector<std::string> lines = NotebookLines();
  ASSERT_FALSE(lines.empty());
  // The notebook's last line names the loaded file in full.
  EXPECT_NE(lines.back().find("Dialog file loaded: \"" + file + "\"."), std::string::npos);
}

TEST_F(IODialogTest, AnIndependentReaderSeesTheDescribedLayout) {
  Restyle();
  // Unpacked, so the reader reports packed=0 in the header.
  Dialog.Packed = false;
  const std::string file = StoreDemo();
  const std::string out =
      RunCommand(std::string("/usr/bin/python3 ") + QB_SOURCE_DIR + "/dialog/tests/dia_check.py " + file);
  // The reader prints "BAD" for anything that does not fit the layout it expects.
  ASSERT_EQ(out.find("BAD"), std::string::npos) << out;
  const auto has = [&](const std::string& s) { return out.find(s) != std::string::npos; };
  EXPECT_TRUE(has("header name=Demo Dialog version=900 order=1 packed=0")) << out;
  // Twenty-one records, one per item from 0.
  EXPECT_TRUE(has("count=21")) << out;
  const Rect16& ok = Dialog.Items[demo::kOK]->Rect;
  const std::string okRect = std::to_string(ok.left) + "," + std::to_string(ok.top) + "," +
                             std::to_string(ok.right) + "," + std::to_string(ok.bottom);
  EXPECT_TRUE(has("item 1 name=OK kind=1 flags=1111 key=98,2,1 text=text 1 \xC2\xB5 unit=u1 pos=3,12 font=21 "
                  "size=10 style=1 justify=1 dark=1 format=1 zero=1 keyflags=0,0 pane=0 width=0 digits=1 "
                  "spacing=14 back=1000,48879,65534 factor=1 rect=" + okRect))
      << out;
  EXPECT_TRUE(has("name=Power kind=2")) << out;
  EXPECT_TRUE(has("hilite=1,2,3")) << out;
  EXPECT_TRUE(has("box=30,281,42,293 pitch=")) << out;
  EXPECT_TRUE(has("pitch=17 offset=6 first=3")) << out;
  EXPECT_TRUE(has("prefix=Rs: ")) << out;
  EXPECT_TRUE(has("width=14")) << out;
  EXPECT_TRUE(has("drag=0.002,0.01,1.5,0.3,4,3,60,1,1")) << out;
  EXPECT_TRUE(has("second=114,2")) << out;
}

TEST_F(IODialogTest, LayoutUnitsDivideByTheScreenFactor) {
  Dialog.Items[demo::kOK]->Rect = Rect16{20, 30, 44, 101};
  Dialog.Items[demo::kOK]->TextLeft = 5;
  ScreenFactor_MacEnv = 2.0;
  const std::string file = StoreDemo();
  // Restored straight after storing, so the factor only affects the stored file.
  ScreenFactor_MacEnv = 1.0;
  const std::string out =
      RunCommand(std::string("/usr/bin/python3 ") + QB_SOURCE_DIR + "/dialog/tests/dia_check.py " + file);
  // 30/2, 20/2, then widths 71/2 = 35.5 and 24/2 rounded; 5/2 rounds away from zero.
  EXPECT_NE(out.find("item 1 name=OK"), std::string::npos);
  EXPECT_NE(out.find("pos=3,"), std::string::npos) << out;
  EXPECT_NE(out.find("rect=15,10,51,22"), std::string::npos) << out;
}

TEST_F(IODialogTest, DefaultFileNames) {
  struct Case {
    const char* dialogName;
    const char* file;
  } cases[] = {{"Amplifier Setup", "Amplifier_Setup.dia"}, {"I/O: Control\\x", "IO_Controlx.dia"}};
  // With the folder path empty the default name is returned bare.
  DiaFilesPath_IODialog[0] = '\0';
  for (const Case& c : cases) {
    DialogRecord d;
    Assign_Strings(d.Name, StrRef::FromC(c.dialogName));
    char name[100] = {};
    CheckDialogFileName_10(d, name);
    EXPECT_STREQ(name, c.file);
    // A name that is already given is left as it is.
    Assign_Strings(name, "given.dia");
    CheckDialogFileName_10(d, name);
    EXPECT_STREQ(name, "given.dia");
  }
}

// The stored file with every multi-byte header number reversed: the layout
// as a host of the other byte order writes it.
void ToOtherByteOrder(std::vector<uint8_t>& bytes) {
  // Reverses the 4-byte header numbers at 80, 84 and 88, then the 2-byte ones, and also clears
  // byte 96.
  for (const int32_t offset : {80, 84, 88}) std::reverse(bytes.begin() + offset, bytes.begin() + offset + 4);
  for (const int32_t offset : {92, 94, 102, 104, 106, 108, 110, 112, 114, 116, 118})
    std::reverse(bytes.begin() + offset, bytes.begin() + offset + 2);
  bytes[96] = 0;
}

// One way to damage a good file, the words its refusal must show, and whether it comes as a
// question.
struct Refusal {
  const char* what;
  void (*damage)(std::vector<uint8_t>&);
  const char* words;  // in the alert, or in the notebook line
  bool asked;         // a conflict question, not a file error
};

// Record i starts at 512 + 312 × i. Byte 84 holds the header length and 88 the record length. The
// last three cases damage one byte pair inside records 3, 20 and 5. Restyle sets Justify from i %
// 4, so 4 is never a stored value.
const Refusal kRefusals[] = {
    {"other byte order", ToOtherByteOrder, "Version conflict (wrong CPU) loading \"Demo_Dialog.dia\":", true},
    {"header length", [](std::vector<uint8_t>& b) { b[84] = 0; b[85] = 1; }, "Header Length conflict", true},
    {"truncated record", [](std::vector<uint8_t>& b) { b.resize(b.size() - 10); }, "the file is truncated", false},
    {"truncated header", [](std::vector<uint8_t>& b) { b.resize(300); }, "the file is truncated", false},
    {"record length", [](std::vector<uint8_t>& b) { b[88] = 7; b[89] = 0; }, "damaged item record", false},
    {"boolean", [](std::vector<uint8_t>& b) { b[512 + 312 * 3 + 82] = 9; }, "damaged item record 3", false},
    {"justification", [](std::vector<uint8_t>& b) { b[512 + 312 * 20 + 186] = 4; }, "damaged item record 20",
     false},
    {"inverted rect", [](std::vector<uint8_t>& b) { b[512 + 312 * 5 + 220] = 0x80; b[512 + 312 * 5 + 221] = 0x80; },
     "damaged item record 5", false},
};

TEST_F(IODialogTest, DamagedFilesAreRefusedAndChangeNothing) {
  Restyle();
  const std::string file = StoreDemo();
  const std::vector<uint8_t> good = ReadBytes(file);
  // Texts are cleared after storing, so a load that changed any field would show in the snapshot.
  for (int32_t i = 0; i <= Dialog.ItemCount; ++i) Dialog.Items[i]->Text[0] = '\0';
  const std::vector<std::string> before = Snapshot();
  for (const Refusal& r : kRefusals) {
    std::vector<uint8_t> bytes = good;
    r.damage(bytes);
    WriteBytes(file, bytes);
    // Clears the alerts before each load, so Asked only sees this load's messages.
    Reset_Responder();
    EXPECT_FALSE(LoadDemo()) << r.what;
    // Every refusal leaves the items exactly as before, whatever the damage.
    EXPECT_EQ(Snapshot(), before) << r.what;
    EXPECT_TRUE(Asked(r.words)) << r.what;
    if (!r.asked) {
      const std::vector<std::string> lines = NotebookLines();
      ASSERT_FALSE(lines.empty());
      EXPECT_NE(lines.back().find(r.words), std::string::npos) << r.what << ": " << lines.back();
    }
  }
}

TEST_F(IODialogTest, VersionConflictAsksAndLoadsOnlyWhenTold) {
  Dialog.Items[demo::kOK]->Rect.left = 77;
  const std::string file = StoreDemo();
  Dialog.Items[demo::kOK]->Rect.left = 10;
  // The dialog's version no longer matches the stored file, so loading asks first.
  Dialog.Version = 901;
  PushAnswer_Responder(ModalAnswer{3, {}});  // "Load", the second button
  ASSERT_TRUE(LoadDemo());
  EXPECT_EQ(Dialog.Items[demo::kOK]->Rect.left, 77);
  ASSERT_FALSE(Asked_Responder().empty());
  // "Abort" is the default answer.
  Dialog.Version = 902;
  Dialog.Items[demo::kOK]->Rect.left = 10;
  // Without messages the default answer applies, and nothing is loaded.
  EXPECT_FALSE(LoadDemo(false));
  EXPECT_EQ(Dialog.Items[demo::kOK]->Rect.left, 10);
  // A dialog of version 0 takes any version.
  Dialog.Version = 0;
  ASSERT_TRUE(LoadDemo(false));
  EXPECT_EQ(Dialog.Items[demo::kOK]->Rect.left, 77);
}

TEST_F(IODialogTest, MissingFileIsNoErrorWithoutMessages) {
  // With messages off a missing file counts as success; with messages on it is a failure.
  EXPECT_TRUE(LoadDemo(false));
  EXPECT_FALSE(LoadDemo(true));
}

// Records written in another order, one for an item the dialog no longer
// has, and items renamed since: matching goes by name and wraps around.
TEST_F(IODialogTest, RecordsAreMatchedByNameInAnyOrder) {
  Dialog.Items[demo::kOK]->Rect.left = 71;
  Dialog.Items[demo::kGain]->Rect.left = 72;
  Dialog.Items[demo::kSwitch]->Rect.left = 73;
  const std::string file = StoreDemo();
  std::vector<uint8_t> bytes = ReadBytes(file);
  // Iterator to record i in the stored bytes.
  auto record = [&](int32_t i) { return bytes.begin() + 512 + 312 * i; };
  // Swap the records of OK (1) and Gain (21); rename the Power record.
  std::swap_ranges(record(1), record(2), record(21));
  std::memcpy(&*record(2), "Gone", 5);
  // One record more than the dialog has items.
  std::vector<uint8_t> extra(record(3), record(4));
  std::memcpy(extra.data(), "Extra\0", 6);
  bytes.insert(bytes.end(), extra.begin(), extra.end());
  WriteBytes(file, bytes);
  Dialog.Items[demo::kOK]->Rect.left = 10;
  Dialog.Items[demo::kGain]->Rect.left = 260;
  Dialog.Items[demo::kSwitch]->Rect.left = 90;
  ASSERT_TRUE(LoadDemo());
  // OK and Gain get their own values back from the swapped records, found by name.
  EXPECT_EQ(Dialog.Items[demo::kOK]->Rect.left, 71);
  EXPECT_EQ(Dialog.Items[demo::kGain]->Rect.left, 72);
  EXPECT_EQ(Dialog.Items[demo::kSwitch]->Rect.left, 90);  // its record was renamed
}

// A file with records shorter than the fields: what a short record does not
// hold stays as the item had it, never the previous record's values.
TEST_F(IODialogTest, ShortRecordsNeverCarryValuesOfThePreviousItem) {
  Restyle();
  const std::string file = StoreDemo();
  const std::vector<uint8_t> full = ReadBytes(file);
  // The file keeps the 512-byte header, and only the first 200 bytes of each record follow.
  constexpr int32_t kShort = 200;  // ends before BackColor, Factor and Rect
  std::vector<uint8_t> bytes(full.begin(), full.begin() + 512);
  bytes[88] = kShort;  // record length, little-endian
  bytes[89] = 0;
  for (int32_t i = 0; i <= Dialog.ItemCount; ++i)
    bytes.insert(bytes.end(), full.begin() + 512 + 312 * i, full.begin() + 512 + 312 * i + kShort);
  WriteBytes(file, bytes);
  for (int32_t i = 1; i <= Dialog.ItemCount; ++i) {
    DialogItem& it = *Dialog.Items[i];
    it.Text[0] = '\0';
    // Values that differ on every item, so one carried over from the previous record would be
    // caught.
    it.Factor = 100 + i;
    it.Rect = Rect16{int16_t(i), int16_t(i), int16_t(i + 5), int16_t(i + 7)};
  }
  ASSERT_TRUE(LoadDemo());
  for (int32_t i = 1; i <= Dialog.ItemCount; ++i) {
    const DialogItem& it = *Dialog.Items[i];
    EXPECT_EQ(it.Factor, 100 + i) << i;
    EXPECT_EQ(it.Rect.left, i) << i;
    // Text lies inside the first 200 bytes, so it is loaded again from the short record.
    EXPECT_NE(std::string(it.Text), "") << i;  // inside the short record: loaded
  }
}

TEST_F(IODialogTest, StoringNeedsAStorableDialog) {
  // A dialog that is not storable is refused with an alert. Since nothing was stored, the load
  // that follows also fails.
  Dialog.Storable = false;
  char name[300] = {};
  EXPECT_FALSE(Store_IODialog(&Dialog, name));
  EXPECT_TRUE(Asked("Error: this dialog cannot be stored!"));
  EXPECT_FALSE(LoadDemo());
  Dialog.Storable = true;
  // A folder that does not exist makes the store fail with an alert that names the path.
  Assign_Strings(name, "/nonexistent-folder/x.dia");
  EXPECT_FALSE(Store_IODialog(&Dialog, name));
  EXPECT_TRUE(Asked("Error storing '/nonexistent-folder/x.dia':   "));
}

}  // namespace
