// Scroll bars of the editor's text windows: a vertical bar along the right
// edge and a short horizontal bar beside the grow box, kept in step with the
// editor's position and turning clicks and drags into scrolling. The bars are
// our own raster controls drawn into the window's port; the terminal that
// owns them and the editor that scrolls come from a higher layer.
#pragma once

#include <cstdint>

#include "platform/Painter.h"

extern int32_t ScrollBarWidth_ScrollBars;

// Part codes of a bar, numbered as the classic controls answered.
enum class ScrollPart : int16_t { None = 0, UpArrow = 20, DownArrow = 21, PageUp = 22, PageDown = 23, Thumb = 129 };

struct ScrollBarControl {
  Rect rect;  // local coordinates of the window
  int32_t value = 0;
  int32_t minimum = 0;
  int32_t maximum = 0;
  bool visible = true;
  bool active = false;
  bool horizontal = false;
};

// The fields of a terminal record that the bars use.
struct ScrollTerminal_ScrollBars {
  int32_t window = 0;  // desktop window id
  Port* port = nullptr;
  ScrollBarControl* verticalScrollBar = nullptr;
  ScrollBarControl* horizontalScrollBar = nullptr;  // may stay nullptr
  double scrollScale = 1.0;
  Rect regionRect;
  int32_t columns = 80;
};
using ScrollTerminal = ScrollTerminal_ScrollBars*;

// The editor's position in the text shown by a terminal, and its display.
struct EditorPosition_ScrollBars {
  int32_t lines = 0;        // records of the edited buffer
  int32_t firstLine = 1;    // first line shown, from 1
  int32_t firstColumn = 0;  // first column shown, from 0
  int32_t height = 0;       // window height in lines
};
struct EditorHooks_ScrollBars {
  void (*position)(ScrollTerminal terminal, EditorPosition_ScrollBars& position);
  void (*setPosition)(ScrollTerminal terminal, int32_t firstLine);
  void (*setFirstColumn)(ScrollTerminal terminal, int32_t column);  // then redraws the display
  void (*scroll)(ScrollTerminal terminal, int32_t eventCode);       // 3 up, 4 down, 42 page up, 43 page down
  void (*setScrolled)(ScrollTerminal terminal);
};
// nullptr fields restore the defaults: no text, nothing moves.
void InstallEditorHooks_ScrollBars(EditorHooks_ScrollBars hooks);

void Create_ScrollBars(ScrollTerminal terminal);
// Frees the bars (the terminal layer calls it with its window).
void Dispose_ScrollBars(ScrollTerminal terminal);
void Resize_ScrollBars(ScrollTerminal terminal);
void Show_ScrollBars(ScrollTerminal terminal, bool show);
void Update_ScrollBars(ScrollTerminal terminal);
bool Track_ScrollBars(ScrollTerminal terminal);
int32_t LeftPosition_ScrollBars(const Rect& rect);
void InitModule_ScrollBars();

// Geometry and hit testing of one bar, for drawing and tests.
void Geometry_ScrollBars(const Rect& portRect, Rect& vertical, Rect& horizontal);
ScrollPart FindPart_ScrollBars(const ScrollBarControl& bar, int32_t h, int32_t v);
void Draw_ScrollBars(Port& port, const ScrollBarControl& bar);
