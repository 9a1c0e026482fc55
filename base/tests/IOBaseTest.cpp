/*
 * Tests the file-name helpers and folder operations of the IOBase layer. These cover name checks,
 * expansion against the global DefaultDir_IOBase, splitting into folder, name and extension, and
 * separator and line-end conversion. They also cover lookup, rename, delete and listing, which
 * report failures through Result_IOBase. The folder tests run in the IOTestDir fixture, creating
 * files with Put and inspecting them with Contents and Exists.
 */
#include "base/IOBase.h"

#include "IOTestDir.h"
#include "base/Strings.h"
#include "platform/FileSys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Text(StrRef s) { return std::string(s.view()); }

TEST(IOBaseNames, CheckName) {
  struct Case {
    const char* name;
    const char* start;  // of the message, empty when accepted
  };
  const Case cases[] = {
      {"trace.dat", ""},
      {"trace", ""},
      {"a.b.c", "Filename cannot contain two \".\" :"},
      {"say\"hi", "Filename cannot contain double quotes (\")"},
      {"a/b", "Filename cannot contain path separators:"},
      {"a:b", "Filename cannot contain path separators:"},
      {"a\\b", "Filename cannot contain path separators:"},
      // Examined from the end: the dots are met before the "/".
      {"x/y.z.w", "Filename cannot contain two \".\" :"},
  };
  // A name is accepted exactly when the row's expected message start is empty, and only that
  // prefix of the message is compared.
  for (const Case& c : cases) {
    char message[256];
    const bool ok = CheckName_IOBase(StrRef::FromC(c.name), message);
    EXPECT_EQ(ok, *c.start == '\0') << c.name;
    EXPECT_EQ(Text(message).substr(0, std::string(c.start).size()), c.start) << c.name;
  }
  char message[256];
  CheckName_IOBase(StrRef::FromC("a:b"), message);
  // The message's lines are separated by CR, and the refused name is quoted on the last line.
  EXPECT_EQ(Text(message),
            "Filename cannot contain path separators:\r   \":\" MacOS, \"/\" Unix, \"\\\" Windows\r   \"a:b\"");
  CheckName_IOBase(StrRef::FromC("q\""), message);
  EXPECT_EQ(Text(message), "Filename cannot contain double quotes (\")\r   \"q\"\"");
}

class IOBaseExtend : public IOTestDir {};

TEST_F(IOBaseExtend, NamesBecomeFullPaths) {
  struct Case {
    const char* defaultDir;
    const char* name;
    const char* full;
  };
  // A bare name is joined to the default folder, and "./" is dropped. "../" and "::" each climb
  // one folder, and "..." climbs two. A name with a folder part inside, like "sub/x.dat", is kept
  // as given, apart from ":" and "\\" becoming "/". An empty name gives the folder itself. A climb
  // from "/Users/" or two climbs from "/Users/lab/" leave the name unchanged.
  const Case cases[] = {
      {"/Users/lab/data/", "x.dat", "/Users/lab/data/x.dat"},
      {"/Users/lab/data/", "./x.dat", "/Users/lab/data/x.dat"},
      {"/Users/lab/data/", "../x.dat", "/Users/lab/x.dat"},
      {"/Users/lab/data/", "::x.dat", "/Users/lab/x.dat"},
      {"/Users/lab/data/", ".../x.dat", "/Users/x.dat"},
      {"/Users/lab/data/", "../.././x.dat", "/Users/x.dat"},
      {"/Users/lab/data/", "sub/x.dat", "sub/x.dat"},
      {"/Users/lab/data/", "a:b", "a/b"},
      {"/Users/lab/data/", "a\\b", "a/b"},
      {"/Users/lab/data/", "", "/Users/lab/data/"},
      {"/Users/lab/data/", "/abs/x", "/abs/x"},
      {"/Users/", "../x", "../x"},
      {"/Users/lab/", "../../x", "../../x"},
  };
  for (const Case& c : cases) {
    // DefaultDir_IOBase is global, so each row sets it before expanding.
    Assign_Strings(DefaultDir_IOBase, StrRef::FromC(c.defaultDir));
    char full[300];
    ExtendFileName_IOBase(StrRef::FromC(c.name), full);
    EXPECT_EQ(Text(full), c.full) << c.defaultDir << " + " << c.name;
  }
  Assign_Strings(DefaultDir_IOBase, StrRef::FromC("/d/"));
  // Str255 holds a length byte at index 0 followed by that many characters, here 8 for "/d/f.txt".
  Str255 os;
  ExtendToOS_FileName_IOBase(StrRef::FromC("f.txt"), os);
  EXPECT_EQ(os[0], 8);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(os + 1), 8), "/d/f.txt");
}

TEST(IOBaseNames, SplittingNames) {
  char name[64], dir[64], small[4];
  // ExtractNameFromPath returns the index where the name starts (5), or -1 when there is no folder
  // part, copying the whole text as the name.
  EXPECT_EQ(ExtractNameFromPath_IOBase(StrRef::FromC("/a/b/c.d"), name), 5);
  EXPECT_EQ(Text(name), "c.d");
  EXPECT_EQ(ExtractNameFromPath_IOBase(StrRef::FromC("plain"), name), -1);
  EXPECT_EQ(Text(name), "plain");
  EXPECT_EQ(ExtractPathAndName_IOBase(StrRef::FromC("/a/b/c.d"), dir, name), 5);
  EXPECT_EQ(Text(dir), "/a/b/");
  EXPECT_EQ(Text(name), "c.d");
  // The folder part does not fit in small's four bytes, so the call returns 0 and leaves small
  // empty.
  EXPECT_EQ(ExtractPathAndName_IOBase(StrRef::FromC("/a/b/c.d"), small, name), 0);
  EXPECT_EQ(Text(small), "");
  EXPECT_EQ(ExtractPath_IOBase(StrRef::FromC("abc"), dir), 0);
  EXPECT_EQ(Text(dir), "");
  // ExtractPath returns the folder part's length: 0 when there is none, -1 when it does not fit.
  EXPECT_EQ(ExtractPath_IOBase(StrRef::FromC("/a/b/c"), dir), 5);
  EXPECT_EQ(Text(dir), "/a/b/");
  EXPECT_EQ(ExtractPath_IOBase(StrRef::FromC("/a/b/c"), small), -1);
  EXPECT_EQ(Text(small), "");
}

TEST(IOBaseNames, Extensions) {
  struct Case {
    const char* name;
    int32_t strip;
    const char* stripped;
    int32_t extPos;
    const char* ext;
  };
  // StripExtension returns the dot's index and cuts there, and a dot before the last separator is
  // no extension (-1). A leading dot, as in ".dat", is reported at 0 but neither cut nor given as
  // an extension. Extension positions point just past the dot.
  const Case cases[] = {
      {"name.dat", 4, "name", 5, "dat"},
      {"a.b/c", -1, "a.b/c", -1, ""},
      {".dat", 0, ".dat", 0, ""},
      {"/x/y.tar.gz", 8, "/x/y.tar", 9, "gz"},
      {"noext", -1, "noext", -1, ""},
  };
  for (const Case& c : cases) {
    char text[64];
    Assign_Strings(text, StrRef::FromC(c.name));
    EXPECT_EQ(StripExtension_IOBase(text), c.strip) << c.name;
    EXPECT_EQ(Text(text), c.stripped) << c.name;
    char ext[64];
    EXPECT_EQ(ExtractExtensionFromName_IOBase(StrRef::FromC(c.name), ext), c.extPos) << c.name;
    EXPECT_EQ(Text(ext), c.ext) << c.name;
  }
}

TEST(IOBaseNames, ExtensionType) {
  struct Case {
    const char* name;
    const char* pattern;
    bool caseSensitive;
    int32_t result;
  };
  // ExtensionType returns where the extension starts when the pattern matches all of it, and '?'
  // matches any one character. Case is ignored unless caseSensitive is set, and only the last
  // extension counts: "x.y.set" gives 4.
  const Case cases[] = {
      {"a.dat", "DAT", false, 2}, {"a.dat", "DAT", true, -1}, {"a.dat", "d?t", true, 2},
      {"a.dat", "da", false, -1}, {"a", "", false, -1},       {"x.y.set", "SET", false, 4},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExtensionType_IOBase(StrRef::FromC(c.name), StrRef::FromC(c.pattern), c.caseSensitive), c.result)
        << c.name << " " << c.pattern;
  }
}

TEST(IOBaseNames, SeparatorsAndLineEnds) {
  struct Case {
    const char* in;
    const char* out;
    bool changed;
  };
  // Leading "::" becomes "../" and later colons become "/"; a name already using "/" still reports
  // changed, and only "abc" does not.
  const Case cases[] = {{"::a:b", "../a/b", true}, {"abc", "abc", false}, {"a/b", "a/b", true}, {"a\\b", "a/b", true}};
  for (const Case& c : cases) {
    char text[32];
    Assign_Strings(text, StrRef::FromC(c.in));
    // changed starts opposite to the expected value, so each row proves the call sets it; the
    // return value is the new length.
    bool changed = !c.changed;
    EXPECT_EQ(ReplaceColonBySlash_IOBase(text, changed), static_cast<int32_t>(std::string(c.out).size()));
    EXPECT_EQ(Text(text), c.out);
    EXPECT_EQ(changed, c.changed) << c.in;
  }
  // LineEndMode_IOBase is global, so it is saved and put back. Modes 0, 1 and 2 give CR, CR LF and
  // LF, and an out-of-range 7 falls back to CR.
  const LineEndMode saved = LineEndMode_IOBase;
  struct Ends {
    LineEndMode mode;
    const char* chars;
  };
  for (const Ends& e : {Ends{0, "\r"}, Ends{1, "\r\n"}, Ends{2, "\n"}, Ends{7, "\r"}}) {
    LineEndMode_IOBase = e.mode;
    char chars[3];
    int32_t count = -1;
    LineEndMode_To_LineEndChars_IOBase(chars, count);
    EXPECT_EQ(Text(chars), e.chars);
    EXPECT_EQ(count, static_cast<int32_t>(std::string(e.chars).size()));
  }
  LineEndMode_IOBase = saved;
}

class IOBaseFiles : public IOTestDir {};

TEST_F(IOBaseFiles, DefaultDirectory) {
  std::filesystem::create_directory(Path("sub"));
  Put("file", "x");
  // SetDirectory_IOBase sets DefaultDir_IOBase with a trailing "/" and also moves the process's
  // current folder; a relative "../" is taken from the current default.
  EXPECT_EQ(SetDirectory_IOBase(StrRef(Path("sub"))), 0);
  EXPECT_EQ(Text(DefaultDir_IOBase), Path("sub/"));
  std::string cwd;
  CurrentFolder_FileSys(cwd);
  EXPECT_EQ(cwd, Path("sub/"));
  EXPECT_EQ(SetDirectory_IOBase(StrRef::FromC("../")), 0);
  EXPECT_EQ(Text(DefaultDir_IOBase), dir_);
  // A plain file is refused with -120, also left in Result_IOBase; a missing name gets -43 and
  // leaves the default folder as it was.
  EXPECT_EQ(SetDirectory_IOBase(StrRef::FromC("file")), -120);
  EXPECT_EQ(Result_IOBase, -120);
  EXPECT_EQ(SetDirectory_IOBase(StrRef::FromC("none")), -43);
  EXPECT_EQ(Text(DefaultDir_IOBase), dir_);

  std::string app;
  ASSERT_EQ(ApplicationFolder_FileSys(app), 0);
  LineEndMode_IOBase = 0;
  // Initialize_IOBase resets the default folder to the application folder, the line-end mode to 2
  // (LF) and the separator to "/".
  EXPECT_EQ(Initialize_IOBase(), 0);
  EXPECT_EQ(Text(DefaultDir_IOBase), app);
  EXPECT_EQ(LineEndMode_IOBase, 2);
  EXPECT_EQ(Text(Separator_IOBase), "/");
}

TEST_F(IOBaseFiles, LookupDeleteRename) {
  Put("a.dat", "12345");
  Put("b.dat", "");
  std::filesystem::create_directory(Path("sub"));
  int64_t length = -1;
  // Lookup reports a file's byte length; a missing name sets -43 and a zero length, and a folder
  // is not found as a file.
  EXPECT_TRUE(Lookup_IOBase(StrRef::FromC("a.dat"), length));
  EXPECT_EQ(length, 5);
  EXPECT_FALSE(Lookup_IOBase(StrRef::FromC("none"), length));
  EXPECT_EQ(Result_IOBase, -43);
  EXPECT_EQ(length, 0);
  EXPECT_FALSE(Lookup_IOBase(StrRef::FromC("sub"), length));

  // Rename never replaces an existing file: it gets -48 and b.dat stays empty.
  EXPECT_FALSE(DoRename_IOBase(StrRef::FromC("a.dat"), StrRef::FromC("b.dat")));
  EXPECT_EQ(Result_IOBase, -48);
  EXPECT_EQ(Contents("b.dat"), "");
  // Only the name part counts: the file stays in its folder.
  EXPECT_TRUE(DoRename_IOBase(StrRef::FromC("a.dat"), StrRef::FromC("sub/c.dat")));
  EXPECT_EQ(Contents("c.dat"), "12345");
  EXPECT_FALSE(Exists("sub/c.dat"));
  // a.dat is gone after the rename, so renaming it again finds nothing (-43).
  EXPECT_FALSE(DoRename_IOBase(StrRef::FromC("a.dat"), StrRef::FromC("d.dat")));
  EXPECT_EQ(Result_IOBase, -43);

  EXPECT_TRUE(DoDelete_IOBase(StrRef::FromC("c.dat")));
  EXPECT_FALSE(Exists("c.dat"));
  // Deleting again finds nothing and sets -43.
  EXPECT_FALSE(DoDelete_IOBase(StrRef::FromC("c.dat")));
  EXPECT_EQ(Result_IOBase, -43);
}

// The callback gets only a name and a folder flag, so Collect gathers into this global, which the
// test clears first; folders get a trailing "/".
std::vector<std::string> gListed;
void Collect(StrRef name, bool isFolder) { gListed.push_back(std::string(name.view()) + (isFolder ? "/" : "")); }

TEST_F(IOBaseFiles, ForAllDoSkipsInvisible) {
  Put("one", "");
  Put(".hidden", "");
  std::filesystem::create_directory(Path("folder"));
  ASSERT_EQ(SetDirectory_IOBase(StrRef(dir_)), 0);
  gListed.clear();
  ForAllDo_IOBase(Collect);
  // Sorted so the comparison does not depend on listing order.
  std::sort(gListed.begin(), gListed.end());
  // The name starting with "." is skipped, while the folder is listed.
  EXPECT_EQ(gListed, (std::vector<std::string>{"folder/", "one"}));
}

TEST_F(IOBaseFiles, ClassicDirectoryName) {
  std::filesystem::create_directories(Path("sub/deeper"));
  char classic[256];
  // GetMacOS9DirectoryName gives a colon-separated folder path that ends in ':' and has no "/"
  // after its first character; a missing folder gives false.
  ASSERT_TRUE(GetMacOS9DirectoryName_IOBase(StrRef(Path("sub/deeper/")), classic));
  const std::string text = Text(classic);
  // Searching back from size-2 skips dir_'s trailing "/" and finds the slash before the test
  // folder's name, so leaf is that name with its slash.
  const std::string leaf = dir_.substr(dir_.rfind('/', dir_.size() - 2) + 1);  // "qb_io_XXXXXX/"
  EXPECT_NE(text.find(leaf.substr(0, leaf.size() - 1) + ":sub:deeper:"), std::string::npos) << text;
  EXPECT_EQ(text.back(), ':');
  EXPECT_EQ(text.find('/', 1), std::string::npos) << text;
  EXPECT_FALSE(GetMacOS9DirectoryName_IOBase(StrRef(Path("none/")), classic));
}

}  // namespace
