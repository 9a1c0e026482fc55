/*
 * Tests the tell-tale files looked for in the default directory. Exists_TellTaleFile reports
 * whether one is present, and FirstLine_TellTaleFile and Number_TellTaleFile read its first line
 * as text or as a number. The SetupTest fixture gives each test an empty scratch folder as the
 * default directory and captures the notebook, where each file that is found is announced as a
 * highlighted line.
 */
#include "settings/TellTaleFile.h"

#include "settings/tests/SetupTestSupport.h"

using namespace setup_test;

namespace {

using TellTaleFileTest = SetupTest;

TEST_F(TellTaleFileTest, PresenceIsAnnouncedEveryTime) {
  // A missing file returns false and writes nothing to the notebook. A present file is announced
  // on every call, so two calls give two lines.
  EXPECT_FALSE(Exists_TellTaleFile("WriteKey.On"));
  EXPECT_TRUE(g_notebook.empty());
  WriteWhole(folder + "WriteKey.On", "");
  EXPECT_TRUE(Exists_TellTaleFile("WriteKey.On"));
  EXPECT_TRUE(Exists_TellTaleFile("WriteKey.On"));
  ASSERT_EQ(g_notebook.size(), 2u);
  EXPECT_EQ(g_notebook[1], "!TellTaleFile: \"WriteKey.On\"");
  // Names are asked exactly as written.
  EXPECT_FALSE(Exists_TellTaleFile("writekey.on"));
}

TEST_F(TellTaleFileTest, FirstLineAndNumber) {
  char text[64] = "old";
  // A missing file clears the text and returns false. Number_TellTaleFile gives 0.0 for a missing
  // file and for an empty one.
  EXPECT_FALSE(FirstLine_TellTaleFile("Y4Board.On", text));
  EXPECT_STREQ(text, "");
  EXPECT_EQ(Number_TellTaleFile("Y400Delay.On"), 0.0);

  // Only the first line is kept, without its CR LF, and the notebook line quotes both the name and
  // the text.
  WriteWhole(folder + "Y4Board.On", "C\r\nsecond line\r\n");
  EXPECT_TRUE(FirstLine_TellTaleFile("Y4Board.On", text));
  EXPECT_STREQ(text, "C");
  EXPECT_EQ(g_notebook.back(), "!TellTaleFile: \"Y4Board.On\", \"C\"");

  WriteWhole(folder + "Empty.On", "");
  EXPECT_TRUE(FirstLine_TellTaleFile("Empty.On", text));
  EXPECT_STREQ(text, "");
  EXPECT_EQ(Number_TellTaleFile("Empty.On"), 0.0);

  WriteWhole(folder + "Y400Delay.On", "0.025 s\n");
  // The number is taken from the start of the line, and the unit text after it is ignored.
  EXPECT_EQ(Number_TellTaleFile("Y400Delay.On"), 0.025);

  char small[4] = "";
  WriteWhole(folder + "Long.On", "abcdefgh\n");
  // The text is cut to fit the array: three characters plus the terminating NUL.
  EXPECT_TRUE(FirstLine_TellTaleFile("Long.On", small));
  EXPECT_STREQ(small, "abc");
}

// Switches asked after the configuration is loaded are found in its common
// path, not in the start folder.
TEST_F(TellTaleFileTest, LookedUpInTheDefaultDirectory) {
  std::filesystem::create_directory(folder + "common");
  WriteWhole(folder + "common/RelPaths.On", "");
  // Before the directory change the file sits in a subfolder and is not seen.
  EXPECT_FALSE(Exists_TellTaleFile("RelPaths.On"));
  ASSERT_TRUE(SetDirectory_IOFiles(StrRef::FromC((folder + "common/").c_str())));
  EXPECT_TRUE(Exists_TellTaleFile("RelPaths.On"));
}

}  // namespace
