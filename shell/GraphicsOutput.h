// What can be drawn into a drawing area, in its real coordinates, and where
// an area's drawing goes: the screen, the printer's page, a picture for the
// clipboard or a picture file (512 zero bytes, then a version 2 PICT).
// Switching a root area to a picture device, drawing as usual and switching
// back records everything drawn on it and its children meanwhile.
#pragma once

#include <cstdint>
#include <vector>

#include "base/BaseTypes.h"
#include "shell/Graphics.h"

struct PictureData {
  std::vector<uint8_t> bytes;  // the picture without the file header
};
using PictureHandle = PictureData*;

// The picture being recorded or the last one recorded for the clipboard.
extern PictureHandle PictureHandle_Graphics;

// Calls up into the clipboard, alert and window layers. Defaults: the
// clipboard gets nothing, alerts are written to stderr, flushing does nothing.
struct OutputHooks_Graphics {
  void (*putPicture)(const PictureData& picture);
  void (*ioErrorAlert)(StrRef message, int32_t code);
  void (*flushPort)(Port& port);
};
void InstallOutputHooks_Graphics(OutputHooks_Graphics hooks);

// Closes any picture without writing it and forgets the last one.
void ResetPictureState_Graphics();

void ClearWindow_Graphics(GraphicsWindow area);
void FrameWindow_Graphics(GraphicsWindow area, GraphicsWindow host, int32_t dx, int32_t dy);
void Line_Graphics(GraphicsWindow area, double x0, double y0, double x1, double y1);
void DrawLine_Graphics(GraphicsWindow area, int32_t h0, int32_t v0, int32_t h1, int32_t v1);
bool InsideClippingRect_Graphics(GraphicsWindow area, int32_t h, int32_t v);
void Marker_Graphics(GraphicsWindow area, double x, double y);
void DrawMarker_Graphics(GraphicsWindow area, int32_t h, int32_t v);
void Rectangle_Graphics(GraphicsWindow area, double x0, double y0, double x1, double y1);
void FilledRectangle_Graphics(GraphicsWindow area, double x0, double y0, double x1, double y1);
void Text_Graphics(GraphicsWindow area, double x, double y, StrRef text);
double TextHeight_Graphics(GraphicsWindow area);
double TextWidth_Graphics(GraphicsWindow area, StrRef text);
void Move_Graphics(GraphicsWindow area, double x0, double y0, double x1, double y1, double x, double y);
void ForceUpdate_Graphics(GraphicsWindow area);

// fileName is used for device 2 only; an empty StrRef stands for NIL. False
// when the device could not be opened, or when closing a picture file failed
// to write it completely (the alert hook has then been told, and an earlier
// file of that name is left as it was).
bool SetOutputDevice_Graphics(GraphicsWindow area, int32_t device, StrRef fileName);
int32_t GetOutputDevice_Graphics(GraphicsWindow area);

// A picture comment (140 group begin, 141 group end) while the area records.
void PictureComment_Graphics(GraphicsWindow area, int16_t kind);
