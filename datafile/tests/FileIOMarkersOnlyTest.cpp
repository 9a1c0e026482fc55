// A data set that holds markers but no stored series is kept at close with
// its markers; one that holds nothing is removed.
#include "datafile/tests/FileIOTestSupport.h"

#include "datafile/FileIOStore.h"
#include "tree/MarkerProcs.h"

#include <filesystem>

namespace {

class MarkersOnly : public FileIOTest {};

TEST_F(MarkersOnly, MarkersKeepADataSetWithoutSeries) {
  ASSERT_TRUE(CreateDataSet("Notes.dat"));
  int32_t index = 0;
  char message[128] = {};
  ASSERT_TRUE(AddMarker_MarkerProcs(0, 0, 12.5, "cell approached", index, message)) << message;
  CloseFiles_FileIO(true);
  ASSERT_TRUE(std::filesystem::exists(Path("Notes.dat"))) << "the marker is the user's work";
  ASSERT_TRUE(OpenDataSet("Notes.dat", false));
  ASSERT_EQ(GetEntries_MarkerProcs(), 1);
  char text[64] = {};
  double time = 0.0;
  int32_t number = -1;
  uint8_t kind = 9;
  ASSERT_TRUE(GetMarkerInfo_MarkerProcs(0, time, number, kind, text));
  EXPECT_STREQ(text, "cell approached");
  EXPECT_DOUBLE_EQ(time, 12.5);
}

TEST_F(MarkersOnly, AnEmptyDataSetIsRemovedAtClose) {
  ASSERT_TRUE(CreateDataSet("Empty.dat"));
  CloseFiles_FileIO(true);
  EXPECT_FALSE(std::filesystem::exists(Path("Empty.dat")));
}

}  // namespace
