/*
 * Composes the texts of value items that show more than their number, and draws them in the editor
 * window. Each Draw procedure first checks that the window is open and the item exists. It then
 * writes the text into the item's own text, cut to the item's name length, and redraws it. Time
 * items get a frame rect; the others get a drop shadow. Where TimeText_PgfIcons declines, the
 * item's usual numeric conversion is drawn instead.
 */
#include "stimedit/PgfIcons.h"

#include "base/Decode.h"
#include "base/RealTime.h"
#include "base/Strings.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogIcons.h"
#include "dialog/ModDialogTools.h"
#include "stimedit/PgfBase.h"
#include "stimedit/PgfDialog.h"
#include "stimedit/PgfFill.h"
#include "stimulus/StimDecode.h"

#include <cmath>

namespace {

DialogRecord& DI = Dialog_PgfDialog;

// Appends the value, left-padded with pad up to width characters; longer numbers keep all their
// digits. For example, 7 with width 2 and pad '0' gives "07". The value is cut to 32 bits before
// conversion.
void Digits(int64_t value, int32_t width, StrVar text, char pad) {
  char digits[24] = "";
  Integer_Decode(int32_t(value), digits, 0);
  for (int32_t i = Length_Strings(digits); i < width; ++i) {
    char one[2] = {pad, 0};
    Concat_Strings(text, one);
  }
  Concat_Strings(text, digits);
}

void AppendComma_5(StrVar text) {
  if (Length_Strings(text) > 0) Concat_Strings(text, ", ");
}

bool Valid(int32_t item) { return DI.Open && item >= 1 && item <= DI.ItemCount; }

void DrawWithText(int32_t item, StrRef text, bool frame) {
  DialogItem& it = *DI.Items[item];
  Assign_Strings(StrVar(it.Text, kNameLength_ModDialog - 1), text);
  DrawNewText_ModDialog(item, 0);
  if (frame)
    DrawFrameRect_53(item);
  else
    DrawDropShadow_ModDialogIcons(item);
}

double Value(int32_t item) { return ReadValue_ModDialogTools(*DI.Items[item]); }

}  // namespace

// Longer than a day, the time is shown as days, hours and minutes. For example, 90061 s rounds to
// 1501 min, which gives "  1d 01h 01m". From just over 100 s up to a day, the real-time format is
// used, cut to 10 characters. At 100 s or less, or for a non-finite value, the text is left empty
// and the result is false.
bool TimeText_PgfIcons(double t, StrVar text) {
  Clear_Strings(text);
  if (!std::isfinite(t)) return false;
  if (t >= 86400.00000000001) {
    const int64_t m = int64_t(std::llround(t / 60));
    // Days beyond three positions keep all their digits.
    Digits(m / 1440, 3, text, ' ');
    Concat_Strings(text, "d ");
    Digits((m / 60) % 24, 2, text, '0');
    Concat_Strings(text, "h ");
    Digits(m % 60, 2, text, '0');
    Concat_Strings(text, "m");
    return true;
  }
  if (t > 100) {
    char time[40] = "";
    ToTime_RealTime(t + 0.049999, time, true);
    time[10] = '\0';
    Assign_Strings(text, time);
    return true;
  }
  return false;
}

void FrequencySuffix_PgfIcons(double hertz, StrVar text) {
  char number[32] = "";
  Engineering_Decode(hertz, number, 6);
  // The first character of the number's text is overwritten by the opening parenthesis. An empty
  // number gives just "  Hz)".
  if (number[0] != '\0') number[0] = '(';
  Concat_Strings(text, "  ");
  Concat_Strings(text, number);
  Concat_Strings(text, "Hz)");
}

// A zero flag set reads "absolute voltage". The edited bit overrides all other bits. Otherwise
// bits 0 to 7 are named in bit order, separated by commas: for example, flags 5 (bits 0 and 2)
// give "StimScale, FileTemplate". Higher bits other than the edited bit are not named.
void StimToDacText_PgfIcons(uint16_t flags, StrVar text) {
  Clear_Strings(text);
  if (flags == 0) {
    Assign_Strings(text, "absolute voltage");
    return;
  }
  if ((flags & Edited_StimFlags) != 0) {
    Assign_Strings(text, "reserved");
    return;
  }
  static const char* const kNames[8] = {"StimScale", "Relative", "FileTemplate", "LockIn",
                                        "Wavelength", "DA-Scaling", "Spectroscopy", "Camera"};
  for (int32_t bit = 0; bit < 8; ++bit) {
    if ((flags & (1u << bit)) == 0) continue;
    AppendComma_5(text);
    Concat_Strings(text, StrRef::FromC(kNames[bit]));
  }
}

void DrawTime_PgfIcons(int32_t item) {
  if (!Valid(item)) return;
  char text[64];
  if (TimeText_PgfIcons(Value(item), text)) {
    DrawWithText(item, text, true);
    return;
  }
  ConvertToString_ModDialogTools(item);
  DrawNewText_ModDialog(item, 0);
  DrawFrameRect_53(item);
}

void DrawSampleInterval_PgfIcons(int32_t item) {
  if (!Valid(item)) return;
  ConvertToString_ModDialogTools(item);
  char text[96];
  Assign_Strings(text, DI.Items[item]->Text);
  const double interval = Value(item);
  // A positive interval in seconds gives its sampling rate as 1 / interval. A zero or negative
  // interval shows only the number.
  if (interval > 0) FrequencySuffix_PgfIcons(1 / interval, text);
  DrawWithText(item, text, false);
}

void DrawFilterFactor_PgfIcons(int32_t item) {
  if (!Valid(item)) return;
  ConvertToString_ModDialogTools(item);
  char text[96];
  Assign_Strings(text, DI.Items[item]->Text);
  TreeNode sequence = GetCurrentSequence_PgfDialog();
  if (sequence != nullptr) {
    const StimulationRecord* s = AsStimulation_Stim(sequence);
    // The bandwidth is appended only when both the filter factor and the sample interval of the
    // current sequence are positive.
    if (s->filterFactor > 0 && s->sampleInterval > 0)
      FrequencySuffix_PgfIcons(SampleIntervalToBandwidth_StimDecode(s->sampleInterval, s->filterFactor), text);
  }
  DrawWithText(item, text, false);
}

void DrawStimToDacID_PgfIcons(int32_t item) {
  if (!Valid(item)) return;
  const DialogItem& it = *DI.Items[item];
  char text[96];
  // An item without an auxiliary flag reference reads as flags 0, that is, "absolute voltage".
  StimToDacText_PgfIcons(it.AuxRef != nullptr ? *it.AuxRef : 0, text);
  DrawWithText(item, text, false);
}
