/*
 * Draws the output waveforms of a stimulus sequence into a graphics window. GetRange_PgfPicture
 * works out the time and level extents with 3% margins. DoDrawChannel_6 sets the scaling, shades
 * levels beyond the converter's limit and the time before data start, and draws the grid or axis
 * labels. It then has DrawSweep_4 walk each sweep's segments, handing sine, square and chirp
 * shapes to helpers that return the level they end at, so the next segment's vertical stroke
 * starts there. Dimmed later sweeps are drawn first and the main sweep goes on top, and
 * DrawByMode_PgfPicture maps six modes onto the one-channel and all-channel pictures.
 */
#include "stimedit/PgfPicture.h"

#include "amplifier/Ymp5n.h"
#include "display/DisplayLabels.h"
#include "interface/Digitizer.h"
#include "settings/Setup.h"
#include "shell/GraphicsOutput.h"
#include "stimedit/PgfBase.h"
#include "stimulus/StimDecode.h"
#include "stimulus/StimGen.h"
#include "tree/RunState.h"

#include <algorithm>
#include <cmath>

namespace {

struct Pen {
  GraphicsWindow w;
  double length, bottom, top, sampleInterval;
  // The width of one pixel in time units: the window's resolution, or length / 333 when that is
  // not positive.
  double pixel;  // one pixel on the time axis
};

RGBColor RgbP(const RGBColor_Setup& c) { return RGBColor{c.red, c.green, c.blue}; }

bool SmallRange(const StimChannelRecord* c) {
  return ProgramKind_StimBase < 2 && Settings_Setup.PgfGridMode == 3 && (c->stimFlags & StimScale_StimFlags) != 0;
}

RGBColor SlotColour(int32_t index, bool main) {
  // Index 1 and indices of 32 and above name their slot directly, and every other index is moved
  // up by one, so colour 1 uses slot 1, colour 2 (the highlight) slot 3, and colour 3 slot 4.
  const int32_t slot = std::clamp(index == 1 || index >= 32 ? index : index + 1, 0, kTraceEntries_Setup - 1);
  return main ? RgbP(Settings_Setup.TraceRGB[slot]) : RgbP(Settings_Setup.DimmedTraceRGB[slot]);
}

// A wave whose cycle is shorter than two pixels fills its band: the strokes
// of every cycle would cover each pixel column of it from top to bottom.
bool Dense(const Pen& p, double cycle) { return cycle < 2 * p.pixel; }

void Band(const Pen& p, double from, double to, double low, double high) {
  // A band is a filled rectangle with a closing stroke at its right edge.
  FilledRectangle_Graphics(p.w, from, low, to, high);
  Line_Graphics(p.w, to, low, to, high);
}

// Returns the level reached.
double Sine(const Pen& p, double x, double end, double v, double a, double cycle, double level) {
  // The vertical stroke from the previous level to the segment's level comes first, so a sine
  // without a positive cycle or span is just a step.
  Line_Graphics(p.w, x, level, x, v);
  level = v;
  if (!(cycle > 0) || !(end > x)) return level;
  if (Dense(p, cycle)) {
    Band(p, x, end, v - std::fabs(a), v + std::fabs(a));
    return v;
  }
  // Points of one cycle at each eighth, with the sine's value there (0.707 for the 45-degree
  // points); the triangle table uses only the peak, trough and end.
  static const double kOctants[8][2] = {{1.0 / 8, 0.707}, {2.0 / 8, 1}, {3.0 / 8, 0.707}, {4.0 / 8, 0},
                                        {5.0 / 8, -0.707}, {6.0 / 8, -1}, {7.0 / 8, -0.707}, {1, 0}};
  static const double kTriangle[3][2] = {{0.25, 1}, {0.75, -1}, {1, 0}};
  // With more than 20 cycles across the whole picture, a triangle of 3 strokes per cycle replaces
  // the 8-stroke outline.
  const bool triangles = p.length / cycle > 20;
  double start = x;
  double px = x;
  while (start < end) {
    const int32_t n = triangles ? 3 : 8;
    for (int32_t k = 0; k < n; ++k) {
      const double f = triangles ? kTriangle[k][0] : kOctants[k][0];
      const double y = v + a * (triangles ? kTriangle[k][1] : kOctants[k][1]);
      // The stroke that would pass the end is cut at the end, so the wave stops mid-cycle at the
      // segment's edge.
      double nx = start + f * cycle;
      const bool last = nx >= end;
      if (last) nx = end;
      Line_Graphics(p.w, px, level, nx, y);
      px = nx;
      level = y;
      if (last) return level;
    }
    start += cycle;
  }
  return level;
}

double Square(const Pen& p, double x, double end, double v, const StimChannelRecord* c, int32_t sign, double level) {
  const double cycle = c->squareCycle;
  // The pulse levels lie on the side given by sign, and after each cycle both levels and the base
  // move by the signed increment.
  double high = v + sign * c->squarePosAmplitude;
  double low = v + sign * c->squareNegAmplitude;
  double base = v;
  const double step = sign * c->squareIncrement;
  double px = x;
  if (cycle > 0 && end > x && Dense(p, cycle)) {
    Band(p, x, end, std::min(low, high), std::max(low, high));
    // A dense square wave becomes a band between its two levels with a stroke back to the base.
    Line_Graphics(p.w, end, std::max(low, high), end, base);
    return base;
  }
  if (cycle > 0) {
    const double positive = cycle * c->squareDurationFactor;
    while (px < end) {
      Line_Graphics(p.w, px, level, px, high);
      const double upEnd = std::min(px + positive, end);
      Line_Graphics(p.w, px, high, upEnd, high);
      level = high;
      px = upEnd;
      if (px >= end) break;
      // A negative phase shorter than one sample interval is left out, so the wave stays at its
      // high level.
      if (cycle - positive >= p.sampleInterval) {
        Line_Graphics(p.w, px, level, px, low);
        const double downEnd = std::min(px + (cycle - positive), end);
        Line_Graphics(p.w, px, low, downEnd, low);
        level = low;
        px = downEnd;
      }
      high += step;
      low += step;
      base += step;
    }
  }
  // Every square segment ends with a stroke back to the base reached after the last increment;
  // without a positive cycle this is its only stroke.
  Line_Graphics(p.w, px, level, px, base);
  return base;
}

void Chirp(const Pen& p, double x, double d, double v, const StimChannelRecord* c) {
  const double a = c->chirpAmplitude;
  if (a == 0) return;
  // Widths of the five half-waves; the rising table is chosen when chirpParam2 <= chirpParam3.
  // Each is divided by 10.15625, the sum of a table, so the five strokes span exactly the duration
  // d.
  static const double kRising[5] = {2.53125, 3.375, 2.25, 1.5, 0.5};
  static const double kFalling[5] = {0.5, 1.5, 2.25, 3.375, 2.53125};
  const double* widths = c->chirpParam2 <= c->chirpParam3 ? kRising : kFalling;
  // The strokes alternate between v + a and v - a, starting and ending at v.
  const double levels[6] = {v, v + a, v - a, v + a, v - a, v};
  double px = x;
  for (int32_t k = 0; k < 5; ++k) {
    const double nx = px + d * widths[k] / 10.15625;
    Line_Graphics(p.w, px, levels[k], nx, levels[k + 1]);
    px = nx;
  }
}

// Draws one sweep of one channel. x is the time reached and level the last level drawn, and both
// carry over from segment to segment.
void DrawSweep_4(TreeNode sequence, int32_t sweep, TreeNode channel, const Pen& p, double holdingAfter,
                 int32_t highlighted, int32_t colour, bool main) {
  const StimulationRecord* s = AsStimulation_Stim(sequence);
  const StimChannelRecord* c = AsChannel_Stim(channel);
  const RGBColor own = SlotColour(colour, main);
  double x = 0;
  double level = GetHolding_PgfPicture(sweep, sequence, channel);
  const int32_t count = Count_Stim(channel);
  for (int32_t k = 1; k <= count; ++k) {
    TreeNode node = Child_Stim(channel, k);
    const StimSegmentRecord* g = AsSegment_Stim(node);
    const double d = SegmentDuration_StimDecode(sweep, sequence, channel, node);
    const double v = SegmentVoltage_StimDecode(sweep, sequence, channel, node, c->holding);
    RGBColor colourNow = own;
    // The highlighted segment takes slot 3's colour, and store kinds 2 and 3 are drawn in green.
    if (k == highlighted) colourNow = SlotColour(2, main);
    else if (g->storeKind == 2 || g->storeKind == 3) colourNow = Green_Graphics;
    // A segment of store kind 0 is not drawn and takes no width: only its level is kept, and on
    // the first sweep a red vertical line marks where it sits, unless that is at 0 or within 0.1%
    // of the end.
    if (g->storeKind == 0) {
      level = v;
      if (sweep == 1 && x > 0 && x < 0.999 * p.length) {
        SetRGBForeColor_Graphics(p.w, Red_Graphics);
        Line_Graphics(p.w, x, p.bottom, x, p.top);
      }
      continue;
    }
    TreeNode next = Child_Stim(channel, k + 1);
    const uint8_t nextClass = next != nullptr ? AsSegment_Stim(next)->segClass : 0;
    // A segment shorter than half a sample interval is skipped, level and all, unless it is the
    // last one or the next segment is a ramp or continuous.
    if (d < 0.5 * s->sampleInterval && k != count && nextClass != uint8_t(SegmentClass::Ramp) &&
        nextClass != uint8_t(SegmentClass::Continuous))
      continue;
    const bool drawn = SegmentInTemplate_StimDecode(sweep, sequence, node);
    SetRGBForeColor_Graphics(p.w, colourNow);
    switch (SegmentClass(g->segClass)) {
      case SegmentClass::Constant:
        if (drawn) {
          Line_Graphics(p.w, x, level, x, v);
          // A step narrower than a pixel is its vertical stroke.
          if (d >= p.pixel) Line_Graphics(p.w, x, v, x + d, v);
        }
        level = v;
        x += d;
        break;
      case SegmentClass::Ramp:
        if (drawn) Line_Graphics(p.w, x, level, x + d, v);
        level = v;
        x += d;
        break;
      case SegmentClass::Continuous:
        if (drawn) {
          SetRGBForeColor_Graphics(p.w, Magenta_Graphics);
          Line_Graphics(p.w, x, level, x, v);
          // A continuous segment runs to the picture's end in magenta and moves x there.
          Line_Graphics(p.w, x, v, p.length, v);
        }
        level = v;
        x = p.length;
        break;
      case SegmentClass::Sine: {
        // Sine and square shapes stop one sample before the segment's end, and x then advances by
        // the full duration.
        const double end = x + d - s->sampleInterval;
        if (drawn) level = Sine(p, x, end, v, c->sineAmplitude, c->sineCycle, level);
        else level = v;
        x = end + s->sampleInterval;
        break;
      }
      case SegmentClass::Square: {
        const double end = x + d - s->sampleInterval;
        const int32_t sign = SegmentBaseSign_StimDecode(sweep, sequence, node);
        if (drawn) level = Square(p, x, end, v, c, sign, level);
        else level = v;
        x = end + s->sampleInterval;
        break;
      }
      case SegmentClass::Chirp:
        if (drawn) {
          Line_Graphics(p.w, x, level, x, v);
          Line_Graphics(p.w, x, v, x + d, v);
          Chirp(p, x, d, v, c);
        }
        level = v;
        x += d;
        break;
    }
  }
  // After the last sweep, a yellow stroke goes to the holding that follows the sequence and runs
  // on to the picture's end.
  if (sweep == s->numberSweeps) {
    SetRGBForeColor_Graphics(p.w, Yellow_Graphics);
    Line_Graphics(p.w, x, level, x, holdingAfter);
    Line_Graphics(p.w, x, holdingAfter, p.length, holdingAfter);
  }
}

// The picture of a channel without D/A output: a short text on a unit scale.
void NoOutput(GraphicsWindow window) {
  SetScaling_Graphics(window, 0, 0, 1, 1);
  SetRGBForeColor_Graphics(window, Black_Graphics);
  Text_Graphics(window, 0.1, 0.5, "No D/A-output");
}

void DoDrawChannel_6(TreeNode sequence, TreeNode channel, int32_t highlighted, int32_t colour, bool oneSweep,
                     bool lastSweep, bool drawSweeps, bool drawFrame, GraphicsWindow window, bool smallRange) {
  const Range_PgfPicture r = GetRange_PgfPicture(sequence, channel, smallRange, oneSweep, lastSweep);
  if (!r.valid) return;
  SetScaling_Graphics(window, r.left, r.bottom, r.right, r.top);
  const StimChannelRecord* c = AsChannel_Stim(channel);
  const StimulationRecord* s = AsStimulation_Stim(sequence);
  if (!ShowReplaySeq_PgfBase) {
    const double limit = OutputLimit_PgfPicture(channel);
    if (limit > 0) {
      SetRGBForeColor_Graphics(window, Red_Graphics);
      // Outside replay, a red band covers the part of the window beyond the converter's limit, and
      // it is drawn only when the range actually passes the limit on that side.
      if (r.highest > limit || r.lowest > limit) FilledRectangle_Graphics(window, r.left, limit, r.right, r.top);
      if (r.highest < -limit || r.lowest < -limit) FilledRectangle_Graphics(window, r.left, r.bottom, r.right, -limit);
    }
  }
  double dx = 0, dy = 0;
  GetResolution_Graphics(window, dx, dy);
  if (drawFrame) {
    if (r.dataStart > 0) {
      SetRGBForeColor_Graphics(window, Yellow_Graphics);
      FilledRectangle_Graphics(window, 0, r.bottom, r.dataStart, r.top);
    }
    const RGBColor grid = RgbP(Settings_Setup.GridRGB);
    // Grid mode 3 draws only a dashed zero line, with ticks at ±0.05 when the small range is
    // forced.
    if (Settings_Setup.PgfGridMode == 3) {
      SetRGBForeColor_Graphics(window, grid);
      SetLineType_Graphics(window, 2);
      Line_Graphics(window, r.left, 0, r.right, 0);
      SetLineType_Graphics(window, 0);
      if (smallRange) {
        Line_Graphics(window, -0.02 * r.length, 0.05, -0.01 * r.length, 0.05);
        Line_Graphics(window, -0.02 * r.length, -0.05, -0.01 * r.length, -0.05);
      }
    } else {
      const bool scaled = c->amplMode == 2 && (c->stimFlags & StimScale_StimFlags) != 0 && ProgramKind_StimBase < 2;
      if (scaled) SetScaling_Graphics(window, r.left, r.bottom * 1.000000000000001e-9, r.right, r.top * 1.000000000000001e-9);
      char unit[9] = {};
      std::copy(c->dacUnit, c->dacUnit + 8, unit);
      DrawLabels_Display(nullptr, window, "s", StrRef::FromC(unit), 0, true, Settings_Setup.PgfGridMode, grid, grid,
                         grid, false, false);
      SetScaling_Graphics(window, r.left, r.bottom, r.right, r.top);
      SetRGBForeColor_Graphics(window, White_Graphics);
      // White rectangles then cover the axis labels' margins left of 0 and beyond the end plus one
      // pixel.
      FilledRectangle_Graphics(window, r.left, r.bottom, -dx, r.top);
      FilledRectangle_Graphics(window, r.length + dx, r.bottom, r.right, r.top);
    }
  }
  if (!drawSweeps || s->numberSweeps < 1) return;
  const Pen pen{window, r.length, r.bottom, r.top, s->sampleInterval, dx > 0 ? dx : r.length / 333};
  const int32_t mainSweep = lastSweep ? s->numberSweeps : 1;
  // Sweeps 2 to the last are drawn dimmed unless only one sweep is wanted or the channel has a
  // fixed template; the main sweep, first or last, is drawn last so it stays on top.
  if (!oneSweep && !c->fixedTemplate)
    for (int32_t n = 2; n <= s->numberSweeps; ++n)
      DrawSweep_4(sequence, n, channel, pen, r.holdingAfter, highlighted, colour, false);
  DrawSweep_4(sequence, mainSweep, channel, pen, r.holdingAfter, highlighted, colour, true);
  // A short stub beyond the end shows the holding after the sequence when it differs from the
  // channel's holding.
  if (r.holdingAfter != c->holding) {
    SetRGBForeColor_Graphics(window, SlotColour(colour, true));
    Line_Graphics(window, r.length, r.holdingAfter, 1.01 * r.length, r.holdingAfter);
  }
}

}  // namespace

double GetHolding_PgfPicture(int32_t sweep, TreeNode sequence, TreeNode channel) {
  const StimChannelRecord* c = AsChannel_Stim(channel);
  // A channel of any output kind other than 1 rests at 0.
  if (c->stimOutputKind != 1) return 0;
  // A light source rests at its resting wavelength, as the stimulus puts it out.
  if ((c->stimFlags & Wavelength_StimFlags) != 0) return PresentHolding_StimGen(sequence, channel, 1);
  return ChannelHolding_StimDecode(sweep, sequence, channel, c->holding);
}

// Returns the largest level the converter can put out on this channel, or 0 for no limit. That
// happens for output kinds 2 and 3, wavelength or DacScaling channels, a D/A channel outside the
// digitizer's range, and a scale or multiplier that is not finite and positive. For example,
// daRange 10 and scale 20 give 0.5, which a current-clamp multiplier of 2 turns into 0.25.
double OutputLimit_PgfPicture(TreeNode channel) {
  const StimChannelRecord* c = AsChannel_Stim(channel);
  if (c->stimOutputKind == 2 || c->stimOutputKind == 3) return 0;
  if ((c->stimFlags & (Wavelength_StimFlags | DacScaling_StimFlags)) != 0) return 0;
  if (c->dacChannel < 0 || c->dacChannel >= kDaChannels_Digitizer) return 0;
  const double scale = std::fabs(IO_Digitizer.da[c->dacChannel].scale);
  if (!(scale > 0) || !std::isfinite(scale)) return 0;
  double limit = State_StimBase.daRange / scale;
  if (c->amplMode == 2 && (c->stimFlags & StimScale_StimFlags) != 0 && c->stimOutputKind == 1) {
    const double multiplier = std::fabs(GetCCMultiplier_Ymp5n(c->dacChannel));
    if (!(multiplier > 0) || !std::isfinite(multiplier)) return 0;
    limit /= multiplier;
  }
  return limit;
}

// An invalid range (the default) comes back when there is no sequence, no channel or no segment,
// and callers then draw nothing.
Range_PgfPicture GetRange_PgfPicture(TreeNode sequence, TreeNode channel, bool smallRange, bool oneSweep,
                                     bool lastSweep) {
  Range_PgfPicture r;
  if (sequence == nullptr || channel == nullptr || Count_Stim(channel) == 0) return r;
  const StimulationRecord* s = AsStimulation_Stim(sequence);
  const StimChannelRecord* c = AsChannel_Stim(channel);
  const int32_t timingSweep = lastSweep ? std::max(1, s->numberSweeps) : 1;
  // The holding after the sequence is taken from sweep 2 when only the first sweep is drawn, and
  // otherwise from the sweep after the last.
  const int32_t holdingSweep = oneSweep && !lastSweep ? 2 : s->numberSweeps + 1;
  double notStored = 0;
  r.dataStart = DataDelay_StimDecode(timingSweep, sequence, notStored) - notStored;
  // When the data start segment is a segment that is not stored, data start moves back by its
  // duration and on by the start time, but not below 0.
  if (s->dataStartSegment > 0) {
    TreeNode start = Child_Stim(channel, s->dataStartSegment);
    if (start != nullptr && AsSegment_Stim(start)->storeKind == 0)
      r.dataStart = std::max(0.0, r.dataStart - SegmentDuration_StimDecode(timingSweep, sequence, channel, start) +
                                      s->dataStartTime);
  }
  r.length = PGF_CartoonLength_StimDecode(sequence);
  if (!(r.length > 0)) r.length = s->sampleInterval;
  TreeNode last = Child_Stim(channel, Count_Stim(channel));
  // A final continuous segment adds its duration, but at most 10% of the length.
  if (AsSegment_Stim(last)->segClass == uint8_t(SegmentClass::Continuous))
    r.length += std::min(SegmentDuration_StimDecode(timingSweep, sequence, channel, last), 0.1 * r.length);
  // A sequence without any duration still gets a picture of its levels.
  if (!(r.length > 0) || !std::isfinite(r.length)) r.length = 1e-3;
  r.holdingAfter = GetHolding_PgfPicture(holdingSweep, sequence, channel);
  GetVoltRange_StimDecode(sequence, channel, c->holding, r.lowest, r.highest);
  switch (c->stimOutputKind) {
    case 1:
      r.highest = std::max(r.highest, c->holding);
      r.lowest = std::min(r.lowest, c->holding);
      if (smallRange) {
        r.highest = std::max(r.highest, 0.05);
        r.lowest = std::min(r.lowest, -0.05);
      }
      break;
    case 2:
      r.highest = std::max(r.highest, 1.0);
      r.lowest = 0;
      break;
    case 3:
      r.highest = 1;
      r.lowest = -1;
      break;
    default: break;
  }
  // A flat level still gets a span of 0.001, so the scaling never has zero height.
  if (r.highest - r.lowest < 0.001) r.highest = r.lowest + 0.001;
  const double span = r.highest - r.lowest;
  // Margins of 3% on each side: levels -0.08 to 0.02 (span 0.1) give bottom -0.083 and top 0.023.
  r.top = r.highest + 0.03 * span;
  r.bottom = r.lowest - 0.03 * span;
  r.right = 1.03 * r.length;
  r.left = -0.03 * r.length;
  r.valid = true;
  return r;
}

void DrawChannel_PgfPicture(TreeNode sequence, TreeNode channel, GraphicsWindow window, bool oneSweep, bool lastSweep) {
  if (window == nullptr) return;
  ClearWindow_Graphics(window);
  if (sequence == nullptr || channel == nullptr) return;
  const StimChannelRecord* c = AsChannel_Stim(channel);
  if (c->stimOutputKind == 0) {
    NoOutput(window);
    return;
  }
  // The single-channel picture highlights the channel's relevant Y segment and uses colour 1.
  DoDrawChannel_6(sequence, channel, c->relevantYSegment, 1, oneSweep, lastSweep, true, true, window, SmallRange(c));
}

void DrawStimulation_PgfPicture(TreeNode sequence, TreeNode channel, GraphicsWindow window, bool oneSweep,
                                bool lastSweep) {
  if (window == nullptr) return;
  ClearWindow_Graphics(window);
  if (sequence == nullptr || channel == nullptr) return;
  const StimChannelRecord* current = AsChannel_Stim(channel);
  const bool output = current->stimOutputKind != 0;
  const bool small = output && SmallRange(current);
  bool frameDue = true;
  // An output channel is drawn first with only its frame, which fixes the frame to its range;
  // without one, the first other output channel with segments draws the frame.
  if (output) {
    DoDrawChannel_6(sequence, channel, 0, 1, true, false, false, true, window, small);
    frameDue = false;
  }
  for (int32_t k = 1; k <= Count_Stim(sequence); ++k) {
    TreeNode other = Child_Stim(sequence, k);
    if (other == channel || AsChannel_Stim(other)->stimOutputKind == 0 || Count_Stim(other) == 0) continue;
    // Other channels take colour k + 1 and do not highlight; each call sets the scaling to its own
    // range.
    DoDrawChannel_6(sequence, other, 0, k + 1, oneSweep, lastSweep, true, frameDue, window, small);
    frameDue = false;
  }
  // The active channel's sweeps are drawn last, on top of the others, with its relevant Y segment
  // highlighted.
  if (output)
    DoDrawChannel_6(sequence, channel, current->relevantYSegment, 1, oneSweep, lastSweep, true, false, window, small);
  // When no channel had output, the window shows only the no-output text.
  if (frameDue) NoOutput(window);
}

void DrawByMode_PgfPicture(int32_t mode, TreeNode sequence, TreeNode channel, GraphicsWindow window) {
  // Modes 0 to 2 draw the channel alone, modes 3 to 5 the whole sequence; within each group, all
  // sweeps, first sweep only, then last sweep only. Any other mode just clears the window.
  switch (mode) {
    case 0: DrawChannel_PgfPicture(sequence, channel, window, false, false); break;
    case 1: DrawChannel_PgfPicture(sequence, channel, window, true, false); break;
    case 2: DrawChannel_PgfPicture(sequence, channel, window, true, true); break;
    case 3: DrawStimulation_PgfPicture(sequence, channel, window, false, false); break;
    case 4: DrawStimulation_PgfPicture(sequence, channel, window, true, false); break;
    case 5: DrawStimulation_PgfPicture(sequence, channel, window, true, true); break;
    default:
      if (window != nullptr) ClearWindow_Graphics(window);
      break;
  }
}
