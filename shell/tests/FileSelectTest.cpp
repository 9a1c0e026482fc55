/*
 * Tests file-name pattern matching, the free-space text and the modal file chooser. The fixture
 * builds a temporary folder with a subfolder and a set of empty files, and restores the default
 * directory afterwards. Each `Answer` queues a reply to the next modal question, and `Last` and
 * `Asked_Responder` give the questions that were shown. As these tests read them, the chooser's
 * `texts[2]` is the folder, `texts[3]` the list joined by '\r' with a '/' after folder names,
 * `texts[5]` the proposed name and `texts[6]` the free-space message.
 */
#include "shell/FileSelect.h"

#include <unistd.h>

#include <string>
#include <vector>

#include "base/IOBase.h"
#include "base/Strings.h"
#include "platform/FileSys.h"
#include "shell/tests/AlertFixture.h"
#include "shell/tests/TemplatePicture.h"

namespace {

struct MatchCase {
  const char* name;
  const char* pattern;
  bool match;
};

TEST(FileSelectMatch, PatternTable) {
  // Matching ignores case, and '*' does not reach across a dot ("a.b.dat" fails "*.dat"). '?'
  // matches one character or none ("abc" and "abcd" both match "abc?"). An empty name never
  // matches, and an empty pattern matches nothing.
  const MatchCase cases[] = {
      {"a.dat", "*.dat", true},   {"A.DAT", "*.dat", true},     {"a.b.dat", "*.dat", false},
      {"a.dat2", "*.dat", false}, {"abc", "abc?", true},        {"abcd", "abc?", true},
      {"abcde", "abc?", false},   {"x.pgf", "*.pgf", true},     {"x.PGF", "*.pgf", true},
      {"x", "*", true},           {"", "*", false},             {"a", "", false},
      {"ab.dat", "a?.dat", true}, {"a.dat", "*.d?t", true},     {"data", "*", true},
      {"abc", "abd", false},      {"a.dat", "*.*", true},       {"a", "*??", false},
  };
  for (const MatchCase& c : cases)
    EXPECT_EQ(FindMatch_FileSelect(StrRef::FromC(c.name), StrRef::FromC(c.pattern)), c.match)
        << c.name << " " << c.pattern;
}

// Below 1000 the count is shown in bytes with no leading space. Larger counts get a leading space,
// two decimals and 1000-based units: 1234 gives " 1.23 kB" and 2.5e9 gives " 2.50 GB".
TEST(FileSelectFreeSpace, Texts) {
  struct Case {
    double bytes;
    const char* text;
  } cases[] = {{999, "999 B free"}, {0, "0 B free"}, {1234, " 1.23 kB free"}, {2.5e9, " 2.50 GB free"}};
  for (const Case& c : cases) {
    char text[40] = {};
    FreeSpaceText_FileSelect(c.bytes, text);
    EXPECT_STREQ(text, c.text) << c.bytes;
  }
}

class FileSelectTest : public AlertFixture {
 protected:
  void SetUp() override {
    AlertFixture::SetUp();
    ASSERT_EQ(Initialize_IOBase(), 0);
    Initialize_FileSelect();
    // The process id keeps concurrent runs apart. The trailing '/' lets names be appended
    // directly.
    dir = testing::TempDir() + "qb_fileselect_" + std::to_string(getpid()) + "/";
    MakeFolder_FileSys(dir);
    MakeFolder_FileSys(dir + "sub");
    // ".hidden.dat" matches "*.dat" by its pattern, yet the listings below leave it out.
    for (const char* name : {"a.dat", "A.DAT", "a.b.dat", "a.dat2", "notes.txt", ".hidden.dat"}) {
      int32_t fd = -1;
      ASSERT_EQ(Open_FileSys(dir + name, kWrite_FileSys | kCreate_FileSys, fd), 0);
      Close_FileSys(fd);
    }
    // Saved so that `TearDown` can undo the directory changes made by `kSetDirectory_FileSelect`.
    home = StrRef(DefaultDir_IOBase).view();
  }
  void TearDown() override {
    SetDirectory_IOBase(StrRef(std::string_view(home)));
    for (const char* name : {"a.dat", "A.DAT", "a.b.dat", "a.dat2", "notes.txt", ".hidden.dat"})
      Remove_FileSys(dir + name);
    RemoveFolder_FileSys(dir + "sub");
    RemoveFolder_FileSys(dir);
    AlertFixture::TearDown();
  }
  std::string dir;
  std::string home;
};

TEST_F(FileSelectTest, OpenListsFoldersAndMatchingFilesOnly) {
  char name[256] = {};
  Assign_Strings(name, StrRef(std::string_view(dir)));
  // Reply 2 cancels the chooser, and only one question is asked.
  Answer(2);
  EXPECT_FALSE(Select_FileSelect(name, "*.dat", kOpen_FileSelect, "Open data"));
  ASSERT_EQ(Asked_Responder().size(), 1u);  // cancel shows no alert
  const ModalQuestion& q = Last();
  EXPECT_EQ(q.templateId, kChooserTemplate_FileSelect);
  EXPECT_EQ(q.texts[2], dir);
  // Only the two names ending exactly in ".dat" (in either case) are listed, with the folder last.
  EXPECT_EQ(q.texts[3], "A.DAT\ra.dat\rsub/");
  Answer(2);
  // Even "*.*" still leaves out the dot file.
  Select_FileSelect(name, "*.*", kOpen_FileSelect, "Open");
  EXPECT_EQ(Last().texts[3], "a.b.dat\rA.DAT\ra.dat\ra.dat2\rnotes.txt\rsub/");
}

// Without `kSetDirectory_FileSelect`, opening a file leaves `DefaultDir_IOBase` at the saved home.
TEST_F(FileSelectTest, OpenWithDirectoryFlagMovesTheDefaultDirectory) {
  char name[256] = {};
  Assign_Strings(name, StrRef(std::string_view(dir)));
  Answer(1, {"a.dat"});
  ASSERT_TRUE(Select_FileSelect(name, "*.dat", kOpen_FileSelect, "Open"));
  EXPECT_EQ(std::string(name), dir + "a.dat");
  EXPECT_EQ(std::string(DefaultDir_IOBase), home);

  // Three queued replies: typing "sub" moves the chooser into it, reply 4 clicks the empty list,
  // and "../a.dat2" is then taken relative to sub. The result keeps "sub/../" as typed, and the
  // default directory becomes that folder part.
  Answer(1, {"sub"});    // a folder typed: the chooser goes there ...
  Answer(4, {});         // ... the list is clicked (nothing selected) ...
  Answer(1, {"../a.dat2"});
  ASSERT_TRUE(Select_FileSelect(name, "*", kOpen_FileSelect | kSetDirectory_FileSelect, "Open"));
  EXPECT_EQ(std::string(name), dir + "sub/../a.dat2");
  EXPECT_EQ(std::string(DefaultDir_IOBase), dir + "sub/../");
  EXPECT_EQ(Result_IOBase, 0);
}

TEST_F(FileSelectTest, SaveProposesTheNameAndShowsFreeSpace) {
  char name[256] = {};
  Assign_Strings(name, StrRef(std::string_view(dir + "x.dat")));
  // Reply 1 accepts the proposed name unchanged.
  Answer(1);
  ASSERT_TRUE(Select_FileSelect(name, "*", kSave_FileSelect, "Save as"));
  EXPECT_EQ(std::string(name), dir + "x.dat");
  const ModalQuestion& q = Last();
  EXPECT_EQ(q.texts[2], dir);
  EXPECT_EQ(q.texts[5], "x.dat");
  const std::string message = q.texts[6];
  ASSERT_GE(message.size(), 6u);
  EXPECT_EQ(message.substr(message.size() - 6), "B free") << message;
}

// Saving onto an existing file asks first; "Cancel", the default, goes back
// to the chooser. A caller that asks itself gets the name without a question.
TEST_F(FileSelectTest, SaveOntoAnExistingFileAsksBeforeReplacing) {
  char name[256] = {};
  const std::string existing = dir + "a.dat";
  Assign_Strings(name, StrRef(std::string_view(existing)));
  // The queue is: accept the name, choose Cancel at the replace question, then cancel the chooser
  // when it comes back. That makes three questions in all.
  Answer(1);
  Answer(2);  // "Cancel"
  Answer(2);  // the chooser is cancelled
  EXPECT_FALSE(Select_FileSelect(name, "*", kSave_FileSelect, "Save"));
  ASSERT_EQ(Asked_Responder().size(), 3u);
  EXPECT_EQ(Asked_Responder()[1].texts[4], "Replace existing \"" + existing + "\" ?");
  EXPECT_EQ(Asked_Responder()[1].defaultItem, 2);
  Reset_Responder();
  Answer(1);
  // Reply 4 is "Replace", so the existing name is returned.
  Answer(4);  // "Replace"
  ASSERT_TRUE(Select_FileSelect(name, "*", kSave_FileSelect, "Save"));
  EXPECT_EQ(std::string(name), existing);
  Reset_Responder();
  Answer(1);
  // With `kCallerAsks_FileSelect`, only the chooser is asked.
  ASSERT_TRUE(Select_FileSelect(name, "*", kSave_FileSelect | kCallerAsks_FileSelect, "Save"));
  EXPECT_EQ(Asked_Responder().size(), 1u);
  // A new name is taken without a question.
  Reset_Responder();
  Answer(1, {"new.dat"});
  ASSERT_TRUE(Select_FileSelect(name, "*", kSave_FileSelect, "Save"));
  EXPECT_EQ(Asked_Responder().size(), 1u);
}

TEST_F(FileSelectTest, SaveIntoAMissingFolderReportsTheError) {
  char name[256] = {};
  Assign_Strings(name, StrRef(std::string_view(dir + "x.dat")));
  // The typed folder does not exist, so an error alert with template 131 and the code in its text
  // follows the chooser.
  Answer(1, {"nowhere/x.dat"});
  EXPECT_FALSE(Select_FileSelect(name, "*", kSave_FileSelect, "Save"));
  EXPECT_EQ(Last().templateId, 131);
  EXPECT_EQ(Last().texts[1], "FileSelector error: -120");
}

TEST_F(FileSelectTest, FolderModeAnswersTheFolderWithASlash) {
  char name[256] = {};
  // In folder mode the proposed folder is returned with its trailing slash.
  Assign_Strings(name, StrRef(std::string_view(dir + "sub/")));
  Answer(1);
  ASSERT_TRUE(Select_FileSelect(name, "*", kFolder_FileSelect, "Choose a folder"));
  EXPECT_EQ(std::string(name), dir + "sub/");
}

// Twenty files do not fit the 13 rows: the strip pages down (to the last
// page), and a double click
// on the first row shown opens that file.
TEST_F(FileSelectTest, LongListsPageWithTheStrip) {
  // Twenty files, f100 to f119, in sub; with 13 rows the last page begins at index 20 - 13 = 7,
  // which is f107.
  std::vector<std::string> names;
  for (int k = 0; k < 20; ++k) {
    names.push_back(dir + "sub/f" + std::to_string(100 + k) + ".dat");
    int32_t fd = -1;
    ASSERT_EQ(Open_FileSys(names.back(), kWrite_FileSys | kCreate_FileSys, fd), 0);
    Close_FileSys(fd);
  }
  // `AutoAnswer::Never` leaves the dialog to the script instead of to queued replies.
  SetAutoAnswer_Responder(AutoAnswer::Never);
  // The hook removes itself on its first call, so the script runs only once. Clicks are given
  // relative to the content rectangle: (433, 200) on the strip, then two clicks on the first row
  // at (60, 42) make the double click.
  InstallShownProc_TemplateDialog([](TemplateDialogPtr d) {
    InstallShownProc_TemplateDialog(nullptr);
    Rect c;
    ContentRect_Desktop(d->window, c);
    const std::string row = std::to_string(c.left + 60) + " " + std::to_string(c.top + 42);
    const std::string script = "click " + std::to_string(c.left + 433) + " " + std::to_string(c.top + 200) +
                               "\nwait 1000\nclick " + row + "\nclick " + row + "\n";
    std::string error;
    EXPECT_TRUE(RunScript_Headless(script, error)) << error;
  });
  char name[256] = {};
  Assign_Strings(name, StrRef(std::string_view(dir + "sub/")));
  EXPECT_TRUE(Select_FileSelect(name, "*.dat", kOpen_FileSelect, "Open"));
  EXPECT_EQ(std::string(name), dir + "sub/f107.dat");  // the last page starts at the 8th file
  for (const std::string& n : names) Remove_FileSys(n);
}

TEST_F(FileSelectTest, ArrowKeysWalkTheListAndReturnOpens) {
  // The first Down selects a.b.dat, the next two move to A.DAT and a.dat, and Up goes back to
  // A.DAT, which Return opens.
  Keys("key down\nkey down\nkey down\nkey up\nkey return\n");
  char name[256] = {};
  Assign_Strings(name, StrRef(std::string_view(dir)));
  // The list: a.b.dat, A.DAT, a.dat, ... with the filter "*.*".
  EXPECT_TRUE(Select_FileSelect(name, "*.*", kOpen_FileSelect, "Open"));
  EXPECT_EQ(std::string(name), dir + "A.DAT");
  // Down to the folder "sub" and Return: the chooser enters it; Escape cancels.
  Keys("key down\nkey down\nkey down\nkey down\nkey down\nkey down\nkey return\nkey escape\n");
  EXPECT_FALSE(Select_FileSelect(name, "*.*", kOpen_FileSelect, "Open"));
  EXPECT_EQ(Last().texts[2], dir + "sub/");
}

// The chooser's prompt, buttons and name field show in their places.
TEST_F(FileSelectTest, Screenshot) {
  // These are statics because a lambda converted to a plain procedure cannot capture the local
  // folder. `shown` proves the hook ran exactly once.
  static PictureFolder_Test* pictures = nullptr;
  static int shown = 0;
  PictureFolder_Test folder;
  pictures = &folder;
  shown = 0;
  InstallShownProc_TemplateDialog([](TemplateDialogPtr d) {
    ++shown;
    ExpectInkInTemplateItems_Test(*d);
    EXPECT_TRUE(pictures->SaveScreen("file_chooser.png"));
  });
  char name[256] = {};
  Assign_Strings(name, StrRef(std::string_view(dir + "series 1.dat")));
  Select_FileSelect(name, "*.dat", kSave_FileSelect, "Save the data file as");
  InstallShownProc_TemplateDialog(nullptr);
  pictures = nullptr;
  EXPECT_EQ(shown, 1);
}

}  // namespace
