#include "protedit/ProtEditMethods.h"

#include "base/Strings.h"
#include "dialog/ModDialogUt.h"
#include "tree/RunState.h"

#include <initializer_list>

namespace {

using K = ItemKind;

constexpr int32_t kFirst = 337;

int32_t Number(int32_t base, int32_t n) { return n - kFirst + base; }

bool Centred(K kind) {
  return kind == K::FramedText || kind == K::FramedNumber || kind == K::Drag || kind == K::EditText ||
         kind == K::List || kind == K::FramedList;
}

void Field(DialogRecord& d, bool displayOnly, int32_t base, int32_t n, K kind, const char* name, const char* text,
           int32_t x, int32_t y, int32_t width) {
  if (displayOnly) {
    if (kind == K::List) kind = K::FramedList;
    else if (kind == K::EditText) kind = K::FramedText;
    else if (kind == K::Drag) kind = K::FramedNumber;
  }
  const int32_t item = Number(base, n);
  FillTextField_ModDialogUt(d, item, kind, StrRef::FromC(name), false, StrRef::FromC(text), x, y, width, 14);
  if (Centred(kind) && item >= 1 && item <= d.ItemCount) d.Items[item]->Justify = 1;
}

}  // namespace

void FillMethodTextFields_ProtFill(DialogRecord& d, bool displayOnly, int32_t base, int32_t x, int32_t y) {
  const bool echem = ProgramKind_StimBase == 2;
  const auto f = [&](int32_t n, K kind, const char* name, const char* text, int32_t dx, int32_t dy, int32_t w) {
    Field(d, displayOnly, base, n, kind, name, text, x + dx, y + dy, w);
  };
  f(399, K::Text, "CVStartPotH", "Start/End Potential", 6, 20, 100);
  f(380, K::Drag, "CVStartPot", "", 106, 20, 56);
  f(398, K::CheckBox, "CVUseEInit", echem ? "Use E-init" : "Use V-membrane", 6, 38, 92);
  f(392, K::CheckBox, "CVKeep", "Keep at End", 104, 38, 92);
  f(393, K::CheckBox, "CVAutoRanging", "Auto Ranging", 202, 38, 100);
  f(401, K::Text, "CVRevPot1H", "Reversal Pot.1", 6, 56, 100);
  f(382, K::Drag, "CVRevPot1", "", 106, 56, 56);
  f(404, K::Text, "CVRevPotIncr1H", "Increment", 172, 56, 58);
  f(385, K::Drag, "CVRevPotIncr1", "", 230, 56, 56);
  f(402, K::Text, "CVRevPot2H", "Reversal Pot.2", 6, 74, 100);
  f(383, K::Drag, "CVRevPot2", "", 106, 74, 56);
  f(405, K::Text, "CVRevPotIncr2H", "Increment", 172, 74, 58);
  f(386, K::Drag, "CVRevPotIncr2", "", 230, 74, 56);
  f(400, K::Text, "CVScanRateH", "Scan Rate", 6, 92, 100);
  f(381, K::Drag, "CVScanRate", "", 106, 92, 56);
  f(403, K::Text, "CVScanIncrH", "Increment", 172, 92, 58);
  f(384, K::Drag, "CVScanIncrItem", "", 230, 92, 56);
  f(410, K::Text, "CVCyclesH", "Number of Cycles", 6, 110, 100);
  f(391, K::Drag, "CVCycles", "", 106, 110, 56);
  f(395, K::CheckBox, "CVEndCycle", "+ 1 end cycle", 171, 110, 96);
  f(406, K::Text, "CVCursorLeft1H", "Anodic Peak:    between", 6, 128, 126);
  f(387, K::Drag, "CVCursorLeft1", "", 132, 128, 56);
  f(407, K::Text, "CVCursorRight1H", "and", 190, 128, 26);
  f(388, K::Drag, "CVCursorRight1", "", 216, 128, 56);
  f(408, K::Text, "CVCursorLeft2H", "Cathodic Peak: between", 6, 146, 126);
  f(389, K::Drag, "CVCursorLeft2", "", 132, 146, 56);
  f(409, K::Text, "CVCursorRight2H", "and", 190, 146, 26);
  f(390, K::Drag, "CVCursorRight2", "", 216, 146, 56);
  f(394, K::List, "CVBaseline", "", 6, 164, 156);
  f(397, K::FramedText, "CVTotLength", "--:--:--", 176, 164, 96);
}

void CreateMethodLists_ProtFill(DialogRecord& d, int32_t base) {
  const int32_t item = Number(base, 394);
  if (item < 1 || item > d.ItemCount || d.Items[item]->Kind == K::NotKnown) return;
  CreateMenuList_ModDialogUt(d, item, "");
  for (const char* e : {"Baseline: Zero", "Baseline: Cursor Intersections"})
    AddListItem_ModDialogUt(d, item, StrRef::FromC(e));
}

void FillMethodDragFields_ProtFill(DialogRecord& d, bool, int32_t base) {
  constexpr double kM = 3.402823466385288e38;
  const auto drag = [&](int32_t n, const char* unit, uint8_t format, ItemValueType type, int32_t width,
                        int32_t digits, double step, double min, double max, bool relative) {
    const int32_t item = Number(base, n);
    if (item < 1 || item > d.ItemCount || d.Items[item]->Kind == K::NotKnown) return;
    FillDragField_ModDialogUt(d, item, StrRef::FromC(unit), format, type, width, digits, step, min, max, 1.0,
                              relative, 0);
  };
  for (int32_t n : {380, 382, 383, 385, 386, 387, 388, 389, 390})
    drag(n, " V", 1, ItemValueType::Double, 9, 3, 0.001, -10.24, 10.24, true);
  for (int32_t n : {381, 384}) drag(n, " V/s", 3, ItemValueType::Double, 7, 6, 0, -kM, kM, true);
  drag(391, "", 0, ItemValueType::Int32, 9, 0, 1, 1, 32000, false);
}
