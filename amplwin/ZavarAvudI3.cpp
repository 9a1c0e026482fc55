/*
 * Places items that all amplifier layouts share, using positions taken from items the layout has
 * already placed or from the setup. The step items are placed by the rectangles of the items they
 * step, so FillCommandKeyItems_ZavarAvudI3 must run after those items are defined. The protocol
 * frame and its buttons come from the protocol count and names in Settings_Setup.
 */
#include "amplwin/ZavarAvudI3.h"

#include "amplwin/RuvadE5Vavu.h"
#include "base/Strings.h"
#include "dialog/ModDialogUt.h"
#include "settings/Setup.h"
#include "tree/RunState.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

using namespace ampl;

// The same shared dialog record the layout fills.
DialogRecord& D = Dialog_Ymp5Base;

void Define(int32_t item, ItemKind kind, const std::string& name, bool recorded, const std::string& text, int32_t x,
            int32_t bottom, int32_t width, int32_t height, int32_t size, bool bold, int32_t base, uint8_t justify,
            int32_t indent) {
  FillItemField_ModDialogUt(D, item, kind, StrRef(name), recorded, StrRef(text), x, bottom, width, height, indent, base,
                            size, bold ? 1 : 0, justify, false, 0xFFFF, 0xFFFF, 0xFFFF);
}

// `dx` is measured from the reference item's left edge and `distance` from its top edge to the
// step item's bottom; `scaling` marks the display-scaling steps.
struct StepItem {
  int32_t item;
  const char* name;
  int32_t reference;
  int32_t dx;
  int32_t distance;
  bool scaling;
};

// Each Dec item stands above its Inc item: bottoms 14 and 26 below the reference's top (12 and 24
// for the scaling rows), so the two 13-high items sit 12 apart. The holding steps form two such
// pairs, 27 pixels apart.
constexpr StepItem kSteps[] = {
    {239, "GainDec", kGainH, 0, 14, false},     {238, "GainInc", kGainH, 0, 26, false},
    {243, "HoldDec2", kVHoldH, 0, 14, false},   {242, "HoldInc2", kVHoldH, 0, 26, false},
    {241, "HoldDec1", kVHoldH, 27, 14, false},  {240, "HoldInc1", kVHoldH, 27, 26, false},
    {231, "IScaleDec", kIScale, 0, 12, true},   {230, "IScaleInc", kIScale, 0, 24, true},
    {233, "IOffsetDec", kIOffset, 0, 12, true}, {232, "IOffsetInc", kIOffset, 0, 24, true},
    {235, "VScaleDec", kVScale, 0, 12, true},   {234, "VScaleInc", kVScale, 0, 24, true},
    {237, "VOffsetDec", kVOffset, 0, 12, true}, {236, "VOffsetInc", kVOffset, 0, 24, true},
};

}  // namespace

void FillCommandKeyItems_ZavarAvudI3() {
  for (const StepItem& s : kSteps) {
    // In the amplifier-only mode the scaling steps are left out.
    if (s.scaling && AmplOnly_StimBase) continue;
    const DialogItem& ref = *D.Items[s.reference];
    // A reference item missing from this layout leaves its steps out too.
    if (ref.Kind == ItemKind::NotKnown) continue;
    Define(s.item, ItemKind::User, s.name, false, "", ref.Rect.left + s.dx, ref.Rect.top + s.distance, 20, 13, 9,
           false, 9, 0, 1);
  }
}

void FillProtocolItems_ZavarAvudI3(int32_t x, int32_t y) {
  // Capped at 24 protocols whatever the setup says.
  const int32_t n = std::min<int32_t>(Settings_Setup.AmplProtocols, kMaxProtocols_ZavarAvudI3);
  if (n <= 0) return;
  // The frame height grows 18 per full pair of buttons: 4 protocols give 2 * 18 + 20 = 56, and the
  // frame's bottom is y + 56, so its top is at y.
  const int32_t c = (n / 2) * 18 + 20;
  Define(kProtocolH, ItemKind::Text, "ProtocolH", false, "Protocols", x - 1, y + c, 154, c, 10, true, 14, 0, 3);
  Define(kProtAssign, ItemKind::Button, "ProtAssign", true, "Assign", x + 77, y + 18, 75, 16, 10, false, 12, 1, 0);
  for (int32_t i = 0; i < n; ++i) {
    const char* name = Settings_Setup.AmplProtName[i];
    // Names longer than the dialog's name length less two are cut; a name with no terminating zero
    // is bounded the same way.
    const std::string text(name, strnlen(name, kNameLength_ModDialog - 2));
    // Buttons fill two columns, 77 apart: with 4 protocols, 0 and 1 end at y + 36 and 2 and 3 at y
    // + 54.
    Define(kProtocol0 + i, ItemKind::Button, "Protocol" + std::to_string(i), false, text, i % 2 == 0 ? x : x + 77,
           y + 36 + 18 * (i / 2), 75, 16, 10, false, 12, 1, 0);
  }
}
