// The key fields of the Wait and IF panes: a click lets the user press the
// key the event waits for or tests; the field shows its name.
#include "base/Strings.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogConfig.h"
#include "dialog/ModDialogIcons.h"
#include "dialog/ModDialogKeys.h"
#include "dialog/ModDialogMouse.h"
#include "dialog/ModDialogUt.h"
#include "protedit/ProtDialog.h"
#include "protedit/ProtEditInternal.h"
#include "protedit/ProtEditItems.h"
#include "protocol/ProtBase.h"
#include "protocol/ProtPayload.h"
#include "settings/Setup.h"

namespace {

DialogRecord& D = Dialog_ProtDialog;

// The event's two key bytes (code, character) behind the field; nullptr
// when the current event has no key there.
uint8_t* KeyBytes(int32_t item) {
  ProtocolEventRecord* e = EventAt_ProtProcs(CurrentEvent_ProtBase);
  if (e == nullptr) return nullptr;
  if (item == kWaitKey_ProtEdit && e->kind == 33) return &As_ProtPayload<WaitPayload>(*e).WaitKeyCode;
  if (item == kIfKey_ProtEdit && (e->kind == 14 || e->kind == 15)) return &As_ProtPayload<ConditionPayload>(*e).IfKey.code;
  return nullptr;
}

void GetKey(int32_t item) {
  uint8_t* key = KeyBytes(item);
  if (key != nullptr) {
    EventCode code = key[0];
    char character = char(key[1]);
    // Modifiers land here and are not stored.
    ModifierSet modifiers = 0;
    if (SelectKey_ModDialogConfig(&D, item, code, character, modifiers, false)) {
      // The event is looked up again: the capture ran the event loop.
      key = KeyBytes(item);
      if (key != nullptr) {
        key[0] = uint8_t(code);
        key[1] = uint8_t(character);
      }
    }
  }
  UpdateEvents_ProtDialog(true);
}

void GetWaitKey_37() { GetKey(kWaitKey_ProtEdit); }
void GetIfKey_39() { GetKey(kIfKey_ProtEdit); }
void UpdateWaitKey_36() { UpdateKeyText_ProtEdit(kWaitKey_ProtEdit); }
void UpdateIfKey_38() { UpdateKeyText_ProtEdit(kIfKey_ProtEdit); }

}  // namespace

void FillWaitKeyProcs_ProtEdit() {
  const RGBColor_Setup& text = Settings_Setup.TextRGB;
  for (int32_t item : {kWaitKey_ProtEdit, kIfKey_ProtEdit}) {
    if (!ItemExists_ProtEdit(item)) continue;
    DialogItem& it = *D.Items[item];
    it.ValueType = ItemValueType::Byte;
    it.Justify = 1;
    it.BackColor = {text.red, text.green, text.blue};
    it.DrawProc = DropShadow_ModDialogIcons;
    const bool wait = item == kWaitKey_ProtEdit;
    FillProcField_ModDialogUt(D, item, nullptr, wait ? GetWaitKey_37 : GetIfKey_39,
                              wait ? UpdateWaitKey_36 : UpdateIfKey_38);
  }
}

void UpdateKeyText_ProtEdit(int32_t item) {
  if (!ItemExists_ProtEdit(item)) return;
  char* text = D.Items[item]->Text;
  text[0] = '\0';
  const uint8_t* key = KeyBytes(item);
  if (key == nullptr) return;
  KeyToString_ModDialogUt(key[0], key[1], 0, StrVar(text, kNameLength_ModDialog - 1));
}

void GetMouseLocation_ProtEdit(int32_t& h, int32_t& v) { GetMouseLocation_ModDialogMouse(h, v); }
