/*
 * Tests the auto-naming of data files and its neighbours. A table of name descriptors is run
 * through GetAutoName_FileIO, whose output buffer holds either the expanded name or the error
 * text, so one expected string per row checks both outcomes. The other tests cover the user and
 * [NAME] terms, the length limits of name and descriptor, MakeAutoName_FileIO counting past files
 * that already exist in dir, CheckFilename_48, IsHidden_FileIO with and without the admin hook,
 * and SetNewExpNumber_FileIO. All of them run on the shared FileIOTest fixture, its h() state and
 * the captured output cap.
 */
#include "datafile/tests/FileIOTestSupport.h"

#include "datafile/FileIOHooks.h"
#include "datafile/FileIONames.h"
#include "datafile/FilePaths.h"
#include "settings/Setup.h"
#include "tree/Pulsed.h"

#include <cstring>
#include <fstream>

namespace {

using NamesTest = FileIOTest;

// One row of the table: the descriptor, the counter offset passed as count, whether the [NAME]
// term is allowed, the expected return, and the expected contents of the name buffer. On failure
// that buffer holds the message. The counter adds count to the digits written in the descriptor
// and keeps their width: "[001]" with count 1 gives "002", while "[9]" with count 1 would need a
// second digit and fails with "index overflow.".
struct Expansion {
  const char* descriptor;
  int32_t count;
  bool allowName;
  bool ok;
  const char* result;
};

// The clock of the tests says 2026-12-05 14:03:59 and the user is anna.
const Expansion kExpansions[] = {
    {"[USER]_[DATE2]_[001]", 0, false, true, "anna_2026-12-05_001"},
    {"[USER]_[DATE2]_[001]", 1, false, true, "anna_2026-12-05_002"},
    {"<USER3>x", 0, false, true, "annx"},
    {"[USER200]", 0, false, true, "anna"},
    {"[DATE]", 0, false, true, "05-Dec-2026"},
    {"[DATE1]", 0, false, true, "05-Dec-2026"},
    {"[DATE3]", 0, false, true, "20261205"},
    {"[DATE=YYYYMMDD]", 0, false, true, "20261205"},
    {"[DATE4]", 0, false, true, "261205"},
    {"[DATE=DD.MM.YY]", 0, false, true, "05.12.26"},
    {"[DATE=DD MMM YYYY]", 0, false, true, "05 Dec 2026"},
    {"[TIME]", 0, false, true, "14-03-59"},
    {"[TIME2]", 0, false, true, "140359"},
    {"[9]", 0, false, true, "9"},
    {"[9]", 1, false, false, "index overflow."},
    {"[DATE=YYY]", 0, false, false, "Error of DATE string in Name Descriptor."},
    {"[DATE=DDD]", 0, false, false, "Error of DATE string in Name Descriptor."},
    {"[DATE=YYYYY]", 0, false, false, "Error of DATE string in Name Descriptor."},
    {"[TIME", 0, false, false, "Closing \"]\" is missing in Name Descriptor."},
    {"<TIME", 0, false, false, "Closing \">\" is missing in Name Descriptor."},
    {"A]", 0, false, false, "A\"]\" without preceding \"[\" in Name Descriptor."},
    {"A>", 0, false, false, "A\">\" without preceding \"<\" in Name Descriptor."},
    {"a/b", 0, false, false, "Illegal character in Name Descriptor: '/', '\\', ':'"},
    {"[[X]]", 0, false, false, "Nesting of \"[\" or \"<\" not allowed in Name Descriptor."},
    {"[NAME]", 0, false, false, "unknown \"[NAME]\" in Name Descriptor."},
    {"[FOO]", 0, false, false, "unknown \"[FOO]\" in Name Descriptor."},
    {"", 0, false, false, "Name is empty."},
    {"[1][2]", 0, false, false, "Closing \"]\" is missing in Name Descriptor."},
};

// Each descriptor is first copied into an 80-byte buffer, so the function sees a terminated array
// of that size and not the table's literal.
TEST_F(NamesTest, DescriptorsExpandOrNameTheirFault) {
  for (const Expansion& e : kExpansions) {
    char name[256] = {};
    char descriptor[80] = {};
    Put_FilePaths(descriptor, e.descriptor);
    bool counterUsed = false, tooLong = false;
    EXPECT_EQ(GetAutoName_FileIO(name, "anna", descriptor, e.count, e.allowName, counterUsed, tooLong), e.ok)
        << e.descriptor;
    EXPECT_STREQ(name, e.result) << e.descriptor;
  }
}

// Separators in a term value become '-': the user "x:y/z" turns into "x-y-z". [NAME] gives the
// open file's name without its folder but with its extension, so the ':' in the folder never
// reaches the result. It is only accepted when allowName is true.
TEST_F(NamesTest, TermValuesLoseSeparatorsAndTheOpenFileNameNeedsPermission) {
  std::strcpy(h().dataFileName, "/data/a:b/Cell 1.dat");
  char name[256] = {};
  bool counterUsed = false, tooLong = false;
  ASSERT_TRUE(GetAutoName_FileIO(name, "x:y/z", "[USER]-[NAME]", 0, true, counterUsed, tooLong));
  EXPECT_STREQ(name, "x-y-z-Cell 1.dat");
  EXPECT_FALSE(counterUsed);
  // An empty user name falls back to the word "Username".
  ASSERT_TRUE(GetAutoName_FileIO(name, "", "[USER]", 0, false, counterUsed, tooLong));
  EXPECT_STREQ(name, "Username");
  // dataFileName lives in the shared h() state, so it is cleared here to keep later tests from
  // seeing an open file name.
  h().dataFileName[0] = '\0';
}

TEST_F(NamesTest, LimitsOfNameAndDescriptor) {
  char name[256] = {};
  bool counterUsed = false, tooLong = false;
  const std::string longName(130, 'a');
  // 130 characters plus an explicit terminator exceed the limit of 127, which both sets tooLong
  // and puts the message into name.
  EXPECT_FALSE(GetAutoName_FileIO(name, "anna", StrRef(longName + std::string(1, '\0')), 0, false, counterUsed,
                                  tooLong));
  EXPECT_STREQ(name, "Filename is too long (max=127).");
  EXPECT_TRUE(tooLong);
  // Four bytes with no terminator: the limit is taken from the array size minus one for the
  // terminator, here 4 - 1 = 3.
  const char unterminated[4] = {'a', 'b', 'c', 'd'};
  EXPECT_FALSE(GetAutoName_FileIO(name, "anna", unterminated, 0, false, counterUsed, tooLong));
  EXPECT_STREQ(name, "Name descriptor is too long (max=3).");
}

// With the first two numbered names taken, the counter is raised until a free name turns up, here
// the third. With the flag set to true the first name is returned even though that file exists.
TEST_F(NamesTest, AutoNamesCountUpPastExistingFiles) {
  for (const char* existing : {"anna_2026-12-05_001.dat", "anna_2026-12-05_002.dat"}) {
    std::ofstream(Path(existing)) << "x";
  }
  char full[256] = {};
  ASSERT_TRUE(MakeAutoName_FileIO(full, StrRef(dir), ".dat", "[USER]_[DATE2]_[001]", false, false));
  EXPECT_EQ(std::string(full), Path("anna_2026-12-05_003.dat"));
  ASSERT_TRUE(MakeAutoName_FileIO(full, StrRef(dir), ".dat", "[USER]_[DATE2]_[001]", true, false));
  EXPECT_EQ(std::string(full), Path("anna_2026-12-05_001.dat"));

  // "9.dat" exists and a one-digit counter cannot pass 9, so naming fails. A descriptor with no
  // counter term at all fails as soon as its single name exists.
  std::ofstream(Path("9.dat")) << "x";
  EXPECT_FALSE(MakeAutoName_FileIO(full, StrRef(dir), ".dat", "[9]", false, false));
  EXPECT_TRUE(cap.Saw("Auto-naming failed: \r\rindex overflow."));
  std::ofstream(Path("fixed.dat")) << "x";
  EXPECT_FALSE(MakeAutoName_FileIO(full, StrRef(dir), ".dat", "fixed", false, false));
  EXPECT_TRUE(cap.Saw("Auto-naming failed: file already exists."));
}

// 128 characters exceed the limit of 127, and the alert shows the typed name and its cut-down form
// of 127 characters.
TEST_F(NamesTest, TypedNamesAndHiddenFolders) {
  EXPECT_TRUE(CheckFilename_48("/data/Cell.dat"));
  const std::string longName(128, 'n');
  EXPECT_FALSE(CheckFilename_48(StrRef("/data/" + longName)));
  EXPECT_TRUE(cap.Saw("Filename too long (max. 127 characters):\r   \"" + longName + "\"\r-> \"" + longName.substr(0, 127) +
                      "\""));
  // Any folder in the path whose name ends in '$' hides the file, at whatever depth. A '$' in the
  // file name itself, or a bare name with no folder, does not.
  EXPECT_TRUE(IsHidden_FileIO("/data/Private$/Cell.dat", false));
  EXPECT_TRUE(IsHidden_FileIO("/Private$/a/b/Cell.dat", false));
  EXPECT_FALSE(IsHidden_FileIO("/data/Cell$.dat", false));
  EXPECT_FALSE(IsHidden_FileIO("Cell.dat", false));
  // With the admin hook answering true, the folder is shown only when the second argument is true;
  // with false it stays hidden even for the admin.
  NeighbourHooks_FileIO admin{};
  admin.isAdmin = [] { return true; };
  InstallNeighbourHooks_FileIO(admin);
  EXPECT_FALSE(IsHidden_FileIO("/data/Private$/Cell.dat", true));
  EXPECT_TRUE(IsHidden_FileIO("/data/Private$/Cell.dat", false));
}

// The group that CreateDataSet leaves empty takes the next experiment number 7 and the label
// "E-7". Once a sweep has been acquired into it, the group is no longer empty and 8 leaves it
// unchanged.
TEST_F(NamesTest, ANewExperimentNumberRenamesOnlyAnEmptyLastGroup) {
  ASSERT_TRUE(CreateDataSet("Cell.dat"));
  Settings_Setup.NextExpNumber = 7;
  SetNewExpNumber_FileIO();
  auto& group = *static_cast<PulsedGroup*>(Get_Tree(h().pulsedRoot, 1));
  EXPECT_EQ(group.experimentNumber, 7);
  EXPECT_STREQ(group.label, "E-7");
  TreeNode series = NewSeries();
  AcquireSweep(series, 1, 10, 0.0f);
  Settings_Setup.NextExpNumber = 8;
  SetNewExpNumber_FileIO();
  EXPECT_EQ(group.experimentNumber, 7);
}

}  // namespace
