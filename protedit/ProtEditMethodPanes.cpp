// The method panes in the editor: the values they show without storing
// them, the edits of those values turned back into the event's fields,
// and what each method lets the user change.
#include "base/Strings.h"
#include "protedit/ProtDialog.h"
#include "protedit/ProtEditInternal.h"
#include "protedit/ProtEditMethodValues.h"

#include <cstring>
#include <initializer_list>
#include <string>

namespace {

DialogRecord& D = Dialog_ProtDialog;

bool Exists(int32_t item) { return ItemExists_ProtEdit(item); }

// Points the item at its own storage and writes a double there, so the pane shows a derived value
// without touching the event.
void SetReal(int32_t item, double value) {
  if (!Exists(item)) return;
  DialogItem& it = *D.Items[item];
  it.ValueRef = it.OwnValue;
  it.ValueType = ItemValueType::Double;
  std::memcpy(it.OwnValue, &value, sizeof value);
}

// Returns 0 when the item is missing.
double Real(int32_t item) {
  double value = 0.0;
  if (Exists(item)) std::memcpy(&value, D.Items[item]->OwnValue, sizeof value);
  return value;
}

// Stores a one-byte choice and clears the rest of the storage.
void SetChoice(int32_t item, uint8_t choice) {
  if (!Exists(item)) return;
  DialogItem& it = *D.Items[item];
  it.ValueRef = it.OwnValue;
  it.ValueType = ItemValueType::Byte;
  std::memset(it.OwnValue, 0, sizeof it.OwnValue);
  it.OwnValue[0] = choice;
}

void SetText(int32_t item, const std::string& text) {
  if (Exists(item)) Assign_Strings(StrVar(D.Items[item]->Text, kNameLength_ModDialog - 1), StrRef(text));
}

// Hidden items keep their enabled state.
void Enable(int32_t item, bool on) {
  if (Exists(item) && D.Items[item]->Visible) D.Items[item]->Enabled = on;
}

}  // namespace

// Only kinds 43, 45, 46 and 47 show derived values; every other kind changes nothing.
void ShowMethodValues_ProtEdit(ProtocolEventRecord& e) {
  switch (e.kind) {
    case 43: {
      const SqrVoltammPayload& p = As_ProtPayload<SqrVoltammPayload>(e);
      SetReal(350, WaveFrequency_ProtEdit(p));
      SetReal(351, PotentialStep_ProtEdit(p));
      SetReal(365, SquareWaveDuration_ProtEdit(p));
      // Their traces are always made: the pane shows them as a reminder.
      for (int32_t item : {359, 360})
        if (Exists(item)) D.Items[item]->Enabled = false;
      break;
    }
    case 45: {
      const CvPayload& p = As_ProtPayload<CvPayload>(e);
      SetText(397, TimeText_ProtEdit(CyclicDuration_ProtEdit(p)));
      Enable(380, p.CvUseEinit == 0);
      Enable(392, p.CvAutoRange == 0);
      Enable(393, p.CvKeep == 0);
      // The three cycle fields are enabled only when there is more than one cycle.
      for (int32_t item : {384, 385, 386}) Enable(item, p.CvCycles > 1);
      break;
    }
    case 46: {
      const EisPayload& p = As_ProtPayload<EisPayload>(e);
      SetChoice(413, uint8_t(FreqPerDecadeChoice_ProtEdit(p.EisFreqPerDecade)));
      SetText(422, ImpedanceLength_ProtDialog(p));
      break;
    }
    case 47: {
      const ThalesEisPayload& p = As_ProtPayload<ThalesEisPayload>(e);
      SetChoice(430, p.ThEisRun != 0 ? 1 : 0);
      SetChoice(445, p.ThEisDirDown != 0 ? 1 : 0);
      // A measurement runs with the parameters set before.
      if (p.ThEisRun != 0)
        for (int32_t item = 431; item <= 445; ++item)
          if (Exists(item)) D.Items[item]->Visible = D.Items[item]->Enabled = false;
      break;
    }
    default: break;
  }
}

// Turns an edited derived value back into stored fields. A frequency of 50 stores SqTau 0.02; a
// step of 0.005 then stores SqRate 0.005 / 0.02 = 0.25, using the SqTau stored at that moment. A
// non-positive frequency, or a step edit while SqTau is zero, leaves the event as it was.
void TakeMethodValue_ProtEdit(int32_t item, ProtocolEventRecord& e) {
  switch (item) {
    case 350:
      if (e.kind == 43 && Real(item) > 0.0) As_ProtPayload<SqrVoltammPayload>(e).SqTau = 1.0 / Real(item);
      break;
    case 351:
      if (SqrVoltammPayload& p = As_ProtPayload<SqrVoltammPayload>(e); e.kind == 43 && p.SqTau > 0.0)
        p.SqRate = Real(item) / p.SqTau;
      break;
    case 413:
      // The stored choice byte is turned back into a frequency count per decade.
      if (e.kind == 46 && Exists(item))
        As_ProtPayload<EisPayload>(e).EisFreqPerDecade = FreqPerDecade_ProtEdit(D.Items[item]->OwnValue[0]);
      break;
    default: break;
  }
}
