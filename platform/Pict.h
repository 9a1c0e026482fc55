// Pictures: drawing recorded as a version 2 PICT.
//
// While a recorder is attached to a port (Port::picture) the painter hands it
// every operation; the recorder writes the matching opcodes (lines, shapes,
// polygons, colours, pen, comments) and also paints the drawing on a canvas
// of the frame's size. The finished picture starts with that canvas as a
// pixel image, so readers that show only pixel images (and there are many)
// still show the drawing; readers that draw the opcodes draw the shapes again
// over it. Text lives in the pixel image only: common readers take the text
// opcodes for zero-length ones and lose their place in the picture.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/Painter.h"
#include "platform/Surface.h"

// Group comments around a polyline.
inline constexpr int16_t kGroupBegin_Pict = 140;
inline constexpr int16_t kGroupEnd_Pict = 141;

struct PictureRecorder {
  Rect frame;
  Surface canvas;
  std::vector<uint8_t> ops;
  bool open = false;
  // What the recorded opcodes have set so far; a change is recorded before
  // the next operation that depends on it.
  bool stateKnown = false;
  RGBColor fore, back;
  int32_t penWidth = 0, penHeight = 0;
  Pattern penPattern;
  Transfer penMode = Transfer::Copy;
  Point ovalSize;
};

// Starts a picture of the frame (port-local coordinates). False when the
// canvas cannot be allocated.
bool Open_Pict(PictureRecorder& rec, const Rect& frame);
// Ends the recording and gives the complete picture (without the 512-byte
// file header).
void Close_Pict(PictureRecorder& rec, std::vector<uint8_t>& picture);

void Comment_Pict(PictureRecorder& rec, int16_t kind);

// Called by the painter for each operation on a recording port.
enum class Verb_Pict : uint8_t { Frame = 0, Paint = 1, Erase = 2, Invert = 3 };
void RecordLine_Pict(PictureRecorder& rec, const Port& port, Point from, Point to);
void RecordRect_Pict(PictureRecorder& rec, const Port& port, Verb_Pict verb, const Rect& r);
void RecordRoundRect_Pict(PictureRecorder& rec, const Port& port, Verb_Pict verb, const Rect& r, Point oval);
void RecordOval_Pict(PictureRecorder& rec, const Port& port, Verb_Pict verb, const Rect& r);
void RecordPoly_Pict(PictureRecorder& rec, const Port& port, Verb_Pict verb, const Point* points, int32_t count);
