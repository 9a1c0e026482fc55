/*
 * Tests drawing into graphics areas on the fixture's 200×100 window and switching where an area's
 * output goes. The drawing tests cover marker shapes and sizes, text and pen position, rectangles,
 * clearing, framing and scrolling. The output tests use device 2 to record a picture file, device
 * 3 to record a picture handed to the picture hook, device 1 to draw on the host's printer port,
 * and device 0 to return to the screen. The picture tests check the file's header, error alerts,
 * that an old file is replaced only by a whole new one, and that one picture records at a time.
 * The output hooks are global, so each test that installs hooks resets them to an empty set at its
 * end.
 */
#include "shell/GraphicsOutput.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "GraphicsFixture.h"
#include "platform/FileSys.h"
#include "platform/Png.h"
#include "shell/FastGraph.h"
#include "shell/tests/FullDiskPicture.h"
#include "platform/tests/PictureFolder.h"

namespace {

using GraphicsOutput = GraphicsFixture;

// Reads the whole file as bytes. A file that cannot be opened gives an empty vector, because the
// stream iterator starts at its end.
std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Each kind is drawn at size 4 centred on pixel 50,50, and the ink counts give the stroke layout.
// The plus is two 9-pixel strokes sharing the centre (17). The X is two 7-pixel diagonals sharing
// the centre (13). Kind 5 is the 7×7 outline of a square (24), and kind 3 outlines a diamond (16).
TEST_F(GraphicsOutput, MarkersStrokeByStroke) {
  struct Case {
    int32_t kind, size;
    int ink;
    std::vector<Point> on, off;
  };
  const int32_t h = 50, v = 50;
  const Case cases[] = {
      {0, 4, 1, {{h, v}}, {{h + 1, v}}},
      {1, 4, 17, {{h - 4, v}, {h + 4, v}, {h, v - 4}, {h, v + 4}}, {{h + 5, v}, {h + 1, v + 1}}},
      {2, 4, 0, {{h - 4, v}, {h + 4, v}, {h - 2, v - 4}, {h + 2, v + 4}, {h - 2, v + 4}, {h + 2, v - 4}}, {{h, v - 4}}},
      {3, 4, 16, {{h - 4, v}, {h, v - 4}, {h + 4, v}, {h, v + 4}}, {{h, v}, {h - 4, v - 4}}},
      {4, 4, 13, {{h - 3, v - 3}, {h + 3, v + 3}, {h - 3, v + 3}, {h + 3, v - 3}, {h, v}}, {{h, v - 1}}},
      {5, 4, 24, {{h - 3, v - 3}, {h + 3, v - 3}, {h + 3, v + 3}, {h - 3, v + 3}}, {{h, v}, {h + 4, v}}},
      {5, 1, 1, {{h, v}}, {{h + 1, v}}},  // d = 0: the square collapses to a dot
      {6, 4, 0, {}, {{h, v}}},             // unknown kinds draw nothing
  };
  for (const Case& c : cases) {
    // The surface is erased before each case, so Ink counts only this case's marker.
    EraseRect_Painter(port, surface.Bounds());
    root->markerKind = uint8_t(c.kind);  // kind 6 cannot be set through the setter
    SetMarkerSize_Graphics(root, c.size);
    GraphicsPortState st;
    // DrawMarker_Graphics takes pixel coordinates and draws through the port that SetPort_Graphics
    // prepares. EndPort_Graphics restores the saved state, so the three calls go in this order.
    ASSERT_TRUE(SetPort_Graphics(root, st));
    DrawMarker_Graphics(root, h, v);
    EndPort_Graphics(root, st);
    // An ink of 0 in the table means the exact count is not checked, and only the on and off
    // points apply.
    if (c.ink) {
      EXPECT_EQ(Ink(), c.ink) << "kind " << c.kind;
    }
    for (Point p : c.on) EXPECT_EQ(At(p.h, p.v), kBlackPixel) << "kind " << c.kind << " at " << p.h << "," << p.v;
    for (Point p : c.off) EXPECT_EQ(At(p.h, p.v), kWhitePixel) << "kind " << c.kind << " at " << p.h << "," << p.v;
  }
}

TEST_F(GraphicsOutput, MarkerSizeFollowsScaleFactor) {
  // With scale factor 2, the plus marker at pixel 100 reaches exactly 8 pixels left: 92 is drawn
  // and 91 is not.
  host.scaleFactor = 2;
  SetMarker_Graphics(root, 1);
  Marker_Graphics(root, 0.5, 0.5);  // pixel 100, 50
  EXPECT_EQ(At(92, 50), kBlackPixel);
  EXPECT_EQ(At(91, 50), kWhitePixel);
}

// A marker size beyond what any surface holds, times the scale factor, is
// held to the largest drawable marker instead of overflowing: the cross
// then spans the whole area.
TEST_F(GraphicsOutput, HugeMarkerSizesAreHeldToWhatCanBeDrawn) {
  // Both sizes overflow int32 when doubled by the scale factor. The checked points lie 40 pixels
  // from the centre in each direction.
  for (int32_t size : {1 << 30, INT32_MAX}) {
    EraseRect_Painter(port, surface.Bounds());
    host.scaleFactor = 2;
    SetMarker_Graphics(root, 1);
    SetMarkerSize_Graphics(root, size);
    GraphicsPortState st;
    ASSERT_TRUE(SetPort_Graphics(root, st));
    DrawMarker_Graphics(root, 50, 50);
    EndPort_Graphics(root, st);
    EXPECT_EQ(At(10, 50), kBlackPixel) << size;
    EXPECT_EQ(At(90, 50), kBlackPixel) << size;
    EXPECT_EQ(At(50, 10), kBlackPixel) << size;
    EXPECT_EQ(At(50, 90), kBlackPixel) << size;
  }
}

TEST_F(GraphicsOutput, MarkerOnTheRightEdgeIsDrawnOneFurtherIsNot) {
  // The area spans pixels 10..60. The point at its right edge 60 is drawn, and the one at 61 is
  // clipped.
  GraphicsWindow a = CreateWindowInt_Graphics(root, 10, 10, 60, 60);
  SetMarker_Graphics(a, 0);
  GraphicsPortState st;
  SetPort_Graphics(root, st);
  DrawMarker_Graphics(a, 60, 30);
  DrawMarker_Graphics(a, 61, 30);
  EndPort_Graphics(root, st);
  EXPECT_EQ(At(60, 30), kBlackPixel);
  EXPECT_EQ(At(61, 30), kWhitePixel);
}

TEST_F(GraphicsOutput, TextMovesThePenAndMeasuresInRealUnits) {
  GraphicsWindow a = CreateWindowInt_Graphics(root, 0, 0, 102, 100);  // x factor 100
  SetFont_Graphics(a, kHelvetica_Font, 12, 0);
  // Empty text draws nothing but still moves the pen to x 0.5 of the area, which is pixel 51.
  Text_Graphics(a, 0.5, 0.5, "");
  EXPECT_EQ(Ink(), 0);
  EXPECT_EQ(port.pen.h, 51);
  const double w = TextWidth_Graphics(a, "Width");
  // TextWidth_Graphics divides the pixel width by the area's x factor of 100. TextHeight_Graphics
  // divides the font ascent by the area's 98 pixels per y unit.
  EXPECT_DOUBLE_EQ(w, TextWidth_Painter(port, "Width") / 100.0);
  EXPECT_EQ(TextWidth_Graphics(a, ""), 0);
  FontInfo fi;
  GetFontInfo_Painter(port, fi);
  EXPECT_DOUBLE_EQ(TextHeight_Graphics(a), fi.ascent / 98.0);
  Text_Graphics(a, 0, 0.5, "Ab");
  EXPECT_GT(Ink(), 10);
}

TEST_F(GraphicsOutput, RectanglesClearAndFrame) {
  SetRGBForeColor_Graphics(root, Blue_Graphics);
  // The left half covers pixels 1..99 across, and pixel 100 stays white.
  FilledRectangle_Graphics(root, 0, 0, 0.5, 1);
  EXPECT_EQ(At(1, 1), ToPixel(Blue_Graphics));
  EXPECT_EQ(At(99, 98), ToPixel(Blue_Graphics));
  EXPECT_EQ(At(100, 50), kWhitePixel);
  SetRGBBackColor_Graphics(root, Yellow_Graphics);
  // Slot 3's count is set beforehand so the test can see ClearWindow_Graphics reset it to 0.
  root->slots[3].count = 9;
  ClearWindow_Graphics(root);
  // Clearing paints every pixel of the surface with the back colour.
  EXPECT_EQ(Count(ToPixel(Yellow_Graphics), surface.Bounds()), 200 * 100);
  EXPECT_EQ(root->slots[3].count, 0);
  GraphicsWindow a = CreateWindowInt_Graphics(root, 20, 20, 40, 40);
  // The frame is drawn in root's blue just outside the area's 20..40 square, and the area's inside
  // stays yellow.
  FrameWindow_Graphics(a, root, 2, 3);
  EXPECT_EQ(At(18, 17), ToPixel(Blue_Graphics));
  EXPECT_EQ(At(41, 42), ToPixel(Blue_Graphics));
  EXPECT_EQ(At(30, 30), ToPixel(Yellow_Graphics));
}

TEST_F(GraphicsOutput, MoveScrollsInsideTheArea) {
  FilledRectangle_Graphics(root, 0, 0, 0.1, 0.2);  // pixels 1..20, 80..99
  Move_Graphics(root, 0, 0, 0.1, 0.2, 0.5, 0.5);   // lower-left corner to (100, 50)
  // Nothing moved: ScrollRect moves bits inside the rectangle only, and the
  // destination lies outside it, so the rectangle is just erased.
  EXPECT_EQ(At(5, 90), kWhitePixel);
  FilledRectangle_Graphics(root, 0, 0, 0.5, 0.5);
  const int before = Ink();
  // Moving by zero, or to a destination outside the area, leaves the drawn ink unchanged.
  Move_Graphics(root, 0, 0, 1, 1, 0, 0);  // no movement
  EXPECT_EQ(Ink(), before);
  Move_Graphics(root, 0, 0, 1, 1, 2, 2);  // destination outside: nothing
  EXPECT_EQ(Ink(), before);
}

TEST_F(GraphicsOutput, PictureFileOpensInAnIndependentReader) {
  PictureFolder_Test folder;
  const std::string path = folder.Path("device2.pict");
  const std::string png = folder.Path("device2.png");
  std::remove(path.c_str());
  // A child made while root records picks up device 2. Switching root back to 0 writes the file,
  // empties PictureHandle_Graphics and returns the child to the screen.
  ASSERT_TRUE(SetOutputDevice_Graphics(root, 2, StrRef(std::string_view(path))));
  EXPECT_EQ(GetOutputDevice_Graphics(root), 2);
  GraphicsWindow child = CreateWindowInt_Graphics(root, 100, 0, 200, 100);  // created while recording
  EXPECT_EQ(GetOutputDevice_Graphics(child), 2);
  Line_Graphics(root, 0, 0.5, 0.4, 0.5);
  SetRGBForeColor_Graphics(child, Red_Graphics);
  FilledRectangle_Graphics(child, 0.2, 0.2, 0.8, 0.8);
  SetFont_Graphics(root, kHelvetica_Font, 20, kBold_Font);
  Text_Graphics(root, 0.05, 0.1, "Pict");
  ASSERT_TRUE(SetOutputDevice_Graphics(root, 0, {}));
  EXPECT_EQ(PictureHandle_Graphics, nullptr);
  EXPECT_EQ(GetOutputDevice_Graphics(child), 0);

  const std::vector<uint8_t> bytes = ReadAll(path);
  ASSERT_GT(bytes.size(), 512u + 40u);
  // The file follows the PICT layout: 512 zero header bytes, a 2-byte size, then the frame as four
  // big-endian 16-bit values.
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 512), std::vector<uint8_t>(512, 0));
  // The frame is the area's rectangle: top 0, left 0, bottom 100, right 200.
  const std::vector<uint8_t> frame(bytes.begin() + 514, bytes.begin() + 522);
  EXPECT_EQ(frame, (std::vector<uint8_t>{0, 0, 0, 0, 0, 100, 0, 200}));

  std::remove(png.c_str());
  // ImageMagick's convert renders the picture to PNG so its pixels can be checked. The test needs
  // convert on the path.
  ASSERT_EQ(std::system(("convert " + path + " " + png + " 2>/dev/null").c_str()), 0);
  Surface shown;
  ASSERT_EQ(ReadPng_Surface(png.c_str(), shown), 0) << Error_Png;
  ASSERT_EQ(shown.width, 200);
  ASSERT_EQ(shown.height, 100);
  EXPECT_EQ(GetPixel_Surface(shown, 40, 50), kBlackPixel);  // the line
  EXPECT_EQ(GetPixel_Surface(shown, 150, 50), ToPixel(Red_Graphics));
  EXPECT_EQ(GetPixel_Surface(shown, 150, 10), kWhitePixel);
  int textInk = 0;
  for (int32_t y = 70; y < 98; ++y)
    for (int32_t x = 5; x < 80; ++x) textInk += GetPixel_Surface(shown, x, y) == kBlackPixel;
  EXPECT_GT(textInk, 40);
  std::remove(path.c_str());
  std::remove(png.c_str());
}

int gAlerts = 0;
int32_t gAlertCode = 0;
// The alert hook counts alerts and keeps the last code.
void CountAlert(StrRef, int32_t code) {
  ++gAlerts;
  gAlertCode = code;
}

// The picture file's write errors are reported, never taken for success.
TEST_F(GraphicsOutput, PictureFileWriteErrorIsReported) {
  // The hook set lists its hooks in the order picture, alert, flush, as this file's three installs
  // show.
  InstallOutputHooks_Graphics({nullptr, CountAlert, nullptr});
  gAlerts = 0;
  PictureFolder_Test folder;
  const std::string path = folder.Path("device2_fail.pict");
  // A disk-full write raises exactly one alert with the disk-full code. It returns the area to the
  // screen and leaves no picture handle.
  EXPECT_FALSE(WritePictureOntoAFullDisk_GraphicsTest(root, path));
  EXPECT_EQ(gAlerts, 1);
  EXPECT_EQ(gAlertCode, kDiskFull_FileSys);
  EXPECT_EQ(GetOutputDevice_Graphics(root), 0);
  EXPECT_EQ(PictureHandle_Graphics, nullptr);
  // A file that cannot be created: the area stays on the screen.
  EXPECT_FALSE(SetOutputDevice_Graphics(root, 2, "/nonexistent-folder/x.pict"));
  EXPECT_EQ(GetOutputDevice_Graphics(root), 0);
  EXPECT_EQ(gAlerts, 2);
  EXPECT_FALSE(SetOutputDevice_Graphics(root, 2, {}));  // no name
  EXPECT_EQ(GetOutputDevice_Graphics(root), 0);
  InstallOutputHooks_Graphics({});
  std::remove(path.c_str());
}

// A picture file that fails while it is written leaves the file it was to
// replace as it was, and no half-written file beside it.
TEST_F(GraphicsOutput, FailedPictureFileKeepsTheOldFile) {
  PictureFolder_Test folder;
  const std::string path = folder.Path("device2_keep.pict");
  {
    std::ofstream old(path, std::ios::binary);
    old << "the earlier picture";
  }
  // The full-disk write must fail without touching the old contents.
  EXPECT_FALSE(WritePictureOntoAFullDisk_GraphicsTest(root, path));
  const std::vector<uint8_t> kept = ReadAll(path);
  EXPECT_EQ(std::string(kept.begin(), kept.end()), "the earlier picture");
  std::vector<Entry_FileSys> entries;
  ASSERT_EQ(ListFolder_FileSys(folder.Path(""), entries), 0);
  // No temporary file named after the target plus a dot may be left in the folder.
  for (const Entry_FileSys& e : entries) EXPECT_EQ(e.name.find("device2_keep.pict."), std::string::npos) << e.name;
  // A recording dropped without being written leaves nothing behind either.
  ASSERT_TRUE(SetOutputDevice_Graphics(root, 2, StrRef(std::string_view(path))));
  // The recording is dropped without writing, and the area's device is set back to the screen by
  // hand.
  ResetPictureState_Graphics();
  root->outputDevice = OutputDevice::Screen;
  ASSERT_EQ(ListFolder_FileSys(folder.Path(""), entries), 0);
  for (const Entry_FileSys& e : entries) EXPECT_EQ(e.name.find("device2_keep.pict."), std::string::npos) << e.name;
  const std::vector<uint8_t> still = ReadAll(path);
  EXPECT_EQ(std::string(still.begin(), still.end()), "the earlier picture");
  // A picture that is written whole replaces it.
  ASSERT_TRUE(SetOutputDevice_Graphics(root, 2, StrRef(std::string_view(path))));
  Line_Graphics(root, 0, 0, 1, 1);
  // Only a completed write, which closes the recording, replaces the old file.
  ASSERT_TRUE(SetOutputDevice_Graphics(root, 0, {}));
  EXPECT_GT(ReadAll(path).size(), 512u);
  std::remove(path.c_str());
}

int gPictures = 0;
std::size_t gPictureSize = 0;
// The picture hook counts pictures and keeps the last picture's byte count.
void TakePicture(const PictureData& p) {
  ++gPictures;
  gPictureSize = p.bytes.size();
}

TEST_F(GraphicsOutput, ClipboardPictureStaysInTheHandle) {
  InstallOutputHooks_Graphics({TakePicture, nullptr, nullptr});
  gPictures = 0;
  ASSERT_TRUE(SetOutputDevice_Graphics(root, 3, {}));
  Line_Graphics(root, 0, 0, 1, 1);
  // Ending device 3 hands the picture to the hook once, and PictureHandle_Graphics keeps the same
  // bytes.
  ASSERT_TRUE(SetOutputDevice_Graphics(root, 0, {}));
  EXPECT_EQ(gPictures, 1);
  ASSERT_NE(PictureHandle_Graphics, nullptr);
  EXPECT_EQ(PictureHandle_Graphics->bytes.size(), gPictureSize);
  EXPECT_GT(gPictureSize, 40u);
  // Opening the next picture drops the last one.
  ASSERT_TRUE(SetOutputDevice_Graphics(root, 3, {}));
  // Starting a new recording empties the handle.
  EXPECT_TRUE(PictureHandle_Graphics->bytes.empty());
  SetOutputDevice_Graphics(root, 0, {});
  InstallOutputHooks_Graphics({});
}

TEST_F(GraphicsOutput, OffscreenAreaStaysOnTheScreen) {
  GraphicsWindow off = CreateOffscreenWindow_FastGraph(root);
  ASSERT_NE(off, nullptr);
  // An offscreen area refuses clipboard recording and stays on device 0.
  EXPECT_FALSE(SetOutputDevice_Graphics(off, 3, {}));
  EXPECT_EQ(GetOutputDevice_Graphics(off), 0);
  EXPECT_EQ(PictureHandle_Graphics, nullptr);
}

TEST_F(GraphicsOutput, PrinterDeviceSwitchesDirectChildrenOnly) {
  Surface page;
  ASSERT_TRUE(Create_Surface(page, 200, 100));
  Port pagePort;
  Open_Painter(pagePort, &page);
  // The host is a fixture member, so the printer port is cleared at the end before the page
  // surface goes out of scope.
  host.printerPort = &pagePort;
  GraphicsWindow child = CreateWindowInt_Graphics(root, 0, 0, 100, 100);
  GraphicsWindow grandchild = CreateWindowInt_Graphics(child, 0, 0, 50, 50);
  // Setting device 1 on root moves its direct child to the printer but not the grandchild. The
  // child's line lands on the page and not on the screen.
  SetOutputDevice_Graphics(root, 1, {});
  EXPECT_EQ(GetOutputDevice_Graphics(child), 1);
  EXPECT_EQ(GetOutputDevice_Graphics(grandchild), 0);
  Line_Graphics(child, 0, 0.5, 1, 0.5);
  EXPECT_EQ(GetPixel_Surface(page, 50, 50), kBlackPixel);
  EXPECT_EQ(At(50, 50), kWhitePixel);
  SetOutputDevice_Graphics(root, 0, {});
  host.printerPort = nullptr;
}

}  // namespace

namespace {

// A child made while its root records takes the device and draws into the
// same picture.
TEST_F(GraphicsOutput, ChildCreatedWhileRecordingDrawsIntoThePicture) {
  std::size_t sizes[2] = {};
  // The same picture is recorded without and then with the child's line. The child is removed
  // after each pass, so the second pass starts from the same state.
  for (int withLine = 0; withLine < 2; ++withLine) {
    ASSERT_TRUE(SetOutputDevice_Graphics(root, 3, {}));
    GraphicsWindow child = CreateWindowInt_Graphics(root, 10, 10, 90, 60);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(GetOutputDevice_Graphics(child), 3);
    if (withLine) Line_Graphics(child, 0, 0, 1, 1);
    ASSERT_TRUE(SetOutputDevice_Graphics(root, 0, {}));
    EXPECT_EQ(GetOutputDevice_Graphics(child), 0);
    ASSERT_NE(PictureHandle_Graphics, nullptr);
    sizes[withLine] = PictureHandle_Graphics->bytes.size();
    RemoveWindow_Graphics(child);
  }
  EXPECT_GT(sizes[1], sizes[0]) << "the child's line is in the picture";
}

TEST_F(GraphicsOutput, OnlyOnePictureAtATime) {
  GraphicsHost other;
  Surface s2;
  ASSERT_TRUE(Create_Surface(s2, 50, 50));
  Port p2;
  Open_Painter(p2, &s2);
  other.port = &p2;
  // A second host with its own surface gives a second root.
  GraphicsWindow root2 = CreateRoot_Graphics(other, 22, 12);
  ASSERT_TRUE(SetOutputDevice_Graphics(root, 3, {}));
  // While root records, root2 cannot start recording: it stays on the screen and its port gets no
  // picture. Once root stops, root2 can record.
  EXPECT_FALSE(SetOutputDevice_Graphics(root2, 3, {}));
  EXPECT_EQ(GetOutputDevice_Graphics(root2), 0);
  EXPECT_EQ(port.picture != nullptr, true);
  EXPECT_EQ(p2.picture, nullptr);
  EXPECT_TRUE(SetOutputDevice_Graphics(root, 0, {}));
  EXPECT_TRUE(SetOutputDevice_Graphics(root2, 3, {}));
  EXPECT_TRUE(SetOutputDevice_Graphics(root2, 0, {}));
  // The fixture's TearDown disposes only its own host, so the second root is disposed here.
  DisposeRoot_Graphics(other);
}

}  // namespace

namespace {

int gFlushes = 0;
// The flush hook counts how often a port is flushed.
void CountFlush(Port&) { ++gFlushes; }

TEST_F(GraphicsOutput, ForceUpdateFlushesScreenAreasOnly) {
  InstallOutputHooks_Graphics({nullptr, nullptr, CountFlush});
  gFlushes = 0;
  // A screen area flushes once. While recording on device 3 it does not flush. A null area is
  // accepted without a flush being checked.
  ForceUpdate_Graphics(root);
  EXPECT_EQ(gFlushes, 1);
  ASSERT_TRUE(SetOutputDevice_Graphics(root, 3, {}));
  ForceUpdate_Graphics(root);
  EXPECT_EQ(gFlushes, 1);
  SetOutputDevice_Graphics(root, 0, {});
  ForceUpdate_Graphics(nullptr);
  InstallOutputHooks_Graphics({});
}

TEST_F(GraphicsOutput, OverlapOfAreasInDifferentWindowsUsesScreenPositions) {
  GraphicsHost other;
  Surface s2;
  ASSERT_TRUE(Create_Surface(s2, 100, 100));
  Port p2;
  Open_Painter(p2, &s2);
  other.port = &p2;
  GraphicsWindow root2 = CreateRoot_Graphics(other, 22, 12);
  // Overlap compares screen positions taken from each port's global offset. Root spans columns
  // 0..200, so the second window overlaps at 150 but only touches at 200, which does not count.
  port.globalH = 0;
  p2.globalH = 150;  // the second window starts at screen column 150
  EXPECT_TRUE(Overlapping_Graphics(root, root2));
  p2.globalH = 200;  // edges touch only
  EXPECT_FALSE(Overlapping_Graphics(root, root2));
  DisposeRoot_Graphics(other);
}

}  // namespace
