// Scientific graphs on drawing areas: nice axis limits and tick counts, two
// axes with ticks, tick labels in engineering units, axis titles, grids, an
// optional box frame, graph titles, and scale bars of nice lengths.
//
// A GraphRecord ties three areas together: the caller's host, an axis area
// over the whole host and a plot area at the plot rectangle. The plot area's
// coordinates are the data; the axis area extends them over the host, so
// axes and labels outside the plot are drawn in data units.
#pragma once

#include <cstdint>

#include "base/BaseTypes.h"
#include "shell/Graphics.h"

struct GraphText {
  double x = 0;
  double y = 0;
  char text[160] = {};
  RGBColor color{0, 0, 0};
};

struct GraphAxis {
  double start = 0;
  double end = 1;
  double position = 0;
  double tickLength = 0;
  int32_t tickCount = 5;
  uint8_t tickSide = 2;  // horizontal: 0 up, 1 down; vertical: 0 left, 1 right; 2 both
  char unit[16] = {};
  RGBColor axisColor{0, 0, 0};
  double reserve1 = 0.0005;
  double gridSubdivision = 1.0;
  double reserve2 = 0.0002;
  RGBColor gridColor{0, 0, 0};
  bool gridOn = false;
  bool vertical = false;
  uint8_t transform = 0;  // 0 value, 1 ten to the value, 2 reciprocal, 3 square, 4 square root
  GraphText title;
  uint8_t labelFormat = 4;  // 0 trunc, 1 nearest, 2 fixed, 3 scientific, 4 engineering, 5 none, 6 time
  int16_t digits = 6;
  RGBColor labelColor{0, 0, 0};
  uint8_t labelSide = 1;  // horizontal: 1 below, 0 above; vertical: 1 right, 0 left
};

struct GraphRecord {
  GraphicsWindow host = nullptr;
  GraphicsWindow axisArea = nullptr;
  GraphicsWindow plotArea = nullptr;
  GraphText title1;
  GraphText title2;
  GraphAxis xAxis;
  GraphAxis yAxis;
  uint8_t layout = 1;  // 0 box, 1 cross
  int16_t titleFont = 0;
  int16_t titleSize = 12;
  int16_t axisFont = 0;
  int16_t axisSize = 10;
};

double NiceValue_Graph(double x, int32_t mode);
void NiceValues_Graph(double& lo, double& hi, int32_t target, int32_t& ticks);

bool Create_Graph(GraphRecord& graph, GraphicsWindow host, double& px0, double& py0, double& px1, double& py1,
                  double x0, double y0, double x1, double y1, uint8_t xTransform, uint8_t yTransform,
                  int16_t titleFont, int16_t titleSize, int16_t axisFont, int16_t axisSize);
bool Total_Graph(GraphRecord& graph, GraphicsWindow host, uint8_t layout, double& px0, double& py0, double& px1,
                 double& py1, double x0, double y0, double x1, double y1, double unused1, double unused2,
                 uint8_t xTransform, uint8_t yTransform, int32_t xTicks, int32_t yTicks, StrRef xTitle,
                 StrRef yTitle, StrRef xUnit, StrRef yUnit, int16_t titleFont, int16_t titleSize, int16_t axisFont,
                 int16_t axisSize);
void InitLayout_Graph(GraphRecord& graph, double& px0, double& py0, double& px1, double& py1, double x0, double y0,
                      double x1, double y1, uint8_t xTransform, uint8_t yTransform);
void InitTotal_Graph(GraphRecord& graph, uint8_t layout, double& px0, double& py0, double& px1, double& py1,
                     double x0, double y0, double x1, double y1, double unused1, double unused2, uint8_t xTransform,
                     uint8_t yTransform, int32_t xTicks, int32_t yTicks, StrRef xTitle, StrRef yTitle, StrRef xUnit,
                     StrRef yUnit);
void RescaleGraphWindow_Graph(GraphRecord& graph, double x0, double y0, double x1, double y1, double yAxisX,
                              double xAxisY);
void DrawGraph_Graph(GraphRecord& graph);
void DrawTicLabels_Graph(GraphicsWindow area, const GraphAxis& axis);
void DrawAxis_Graph(GraphRecord& graph, bool vertical, double start, double end, double position,
                    uint8_t labelFormat, int16_t digits, uint8_t labelSide, StrRef title);
void Delete_Graph(GraphRecord& graph);
void DrawXScaleBar_Graph(GraphicsWindow area, int32_t kind, double fx, double fy, double fraction, StrRef unit,
                         int16_t digits);
void DrawYScaleBar_Graph(GraphicsWindow area, int32_t kind, double fx, double fy, double fraction, StrRef unit,
                         int16_t digits);
void DrawScaleBar_Graph(GraphicsWindow area, int32_t kind, double fx, double fy, double xFraction, double yFraction,
                        StrRef xUnit, StrRef yUnit, int16_t xDigits, int16_t yDigits);

// The label text of a tick value (also used for widths), and the joining of a
// unit to an engineering number; exposed for the tests of their rules.
void LabelText_Graph(const GraphAxis& axis, double value, StrVar text);
void JoinUnit_Graph(StrVar number, StrRef unit, bool trim);
