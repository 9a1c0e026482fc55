/*
 * Chooses which amplifier board, in one of two racks, the hardware latch addresses, and keeps the
 * shared state record and the panel in step with that choice. SetY5Board_Y5Panel latches the board
 * and has Y5Select activate its records, passing PrepareNewBoard; if activation fails, the latch
 * returns to the previous board. LoadState then replays the record through the panel setters. A
 * board switch starts a skip count, during which ReadClipping_Y5Panel keeps reporting the previous
 * clipping set; otherwise the clipping bits are spread over the per-board records. Reset_Y5Panel
 * returns to the defaults while keeping a chosen set of fields.
 */
#include "y5/Y5Panel.h"

#include "y5/Y5Auto.h"
#include "y5/Y5Scale.h"
#include "y5/Y5Select.h"
#include "y5/Y5Selector.h"
#include "y5/Y5Set.h"
#include "y5/Y5Types.h"

#include "base/Strings.h"
#include "interface/JVT.h"
#include "interface/Kyv44Interface.h"
#include "interface/VexaBoards.h"
#include "interface/Y5AD.h"

#include <cstring>

namespace {

Y5State& S() { return State_Y5Types; }

bool InterfaceOpen() { return Status_JVT() != InterfaceState::Closed; }

// Board 0 in a rack goes to MapActiveBoard_Y5Base; any other number is left as it is.
int32_t Mapped(int32_t boardInRack) { return boardInRack != 0 ? boardInRack : MapActiveBoard_Y5Base; }

// A board seen for the first time starts from the default calibration and
// the default record.
void PrepareNewBoard() {
  LoadDefaults_Y5Scale();
  GetDefaultState_Y5Panel();
  InitBoardState_Y5Base();
  InitTempState_Y5Auto();
}

// Pushes the whole state record into the hardware through the panel setters. The one-time setup of
// the free lines and the EEPROM lines runs only while the base fields are still uncopied.
void LoadState(bool relatch) {
  Y5State& s = S();
  const bool copiedBefore = s.BaseFieldsCopied;
  if (!copiedBefore) CopyY5BaseFields_Y5Panel();
  if (relatch) SetY5Board_Y5Panel(s.ActiveBoard);
  if (!copiedBefore) {
    InitFree_Y5Set();
    EEPROMSelect_Y5Set(false);
    EEPROMDataPath_Y5Set(false);
    ExtensionEEPROMSelect_Y5Set(false);
  }
  SetSelector_Y5Selector(s.SelectorPosition);
  SetTestDacOut_Y5Panel(true);
  QMuxAdc_Y5Set(true);
  s.QuickMuxAdc = true;
  s.F2CalibKind = Scale_Y5Scale.F2CalibKind;
  // Each setter takes the record's own value; copies keep them from being
  // changed by the setters that run before.
  const Y5State r = s;
  SetVrefX2_Y5Panel(r.VrefX2);
  SetStimScale_Y5Panel(r.StimScale);
  SetVHold_Y5Panel(r.VHold);
  SetVpOffset_Y5Panel(r.VpOffset);
  SetVLiquidJunction_Y5Panel(r.VLiquidJunction);
  // From here on the live record is read, so a value that an earlier setter changed is passed on
  // in its changed form.
  SetRange_Y5Panel(s.GainRange);
  SetMode_Y5Panel(s.Mode);
  SetGain_Y5Panel(s.Gain);
  SetFilter1_Y5Panel(s.Filter1);
  SetF2Source_Y5Panel(s.F2Source);
  SetRsValue_Y5Panel(s.RsValue);
  SetRsFraction_Y5Panel(s.RsFraction);
  SetCFastHigh_Y5Panel(s.CFastHigh);
  SetCFastTau_Y5Panel(s.CFastTau);
  // Range 0 is always written right after range 2, so the setter sees it as a change.
  if (s.CSlowRange == 0) {
    SetCSlowRange_Y5Panel(2);
    SetCSlowRange_Y5Panel(0);
  } else {
    SetCSlowRange_Y5Panel(s.CSlowRange);
  }
  SetGLeak_Y5Panel(s.GLeak);
  SetStimFilter_Y5Panel(s.StimFilter);
  SetVmonX100_Y5Panel(s.VmonX100);
  SetTestRange_Y5Panel(s.TestRange);
  SetTestDacPath_Y5Panel(s.TestDacPath);
  SetCCRange_Y5Panel(s.CCRange, true);
  SetCCStimScale_Y5Panel(s.CCStimScale);
  SetCCIHold_Y5Panel(s.CCIHold);
  SetCCCFast_Y5Panel(s.CCCFast);
  SetCCSpeed_Y5Panel(s.CCSpeed);
  SetCCTrackHold_Y5Panel(s.CCTrackVHold);
  SetCCTrackTau_Y5Panel(s.CCTrackTau);
  SetBathSense_Y5Panel(s.BathSense);
  SetF2Response_Y5Panel(s.F2Response);
  SetMux_Y5Panel(s.Mux);
  SetMuxGain_Y5Panel(s.MuxGain);
  SetRefGainTrim_Y5Panel(s.RefGainTrimOn, Scale_Y5Scale.RefGainTrimDac);
  double sampleCorrection = 0;
  // Refreshes the delay and filter time constants in the record; the sample correction is not
  // kept.
  GetCorrections_Y5AD(ADBoard_Y5Base, s.DacToAdcDelay, s.InputFilterTau, s.OutputFilterTau, sampleCorrection);
  s.VCCSlowRange = s.CSlowRange;
}

}  // namespace

// With a second rack, numbers from FirstRackBoards_Y5Base on count from 0 within that rack: with 4
// boards in the first rack, board 5 becomes 1. Without a second rack, n is returned unchanged.
int32_t GetBoardToSet_Y5Panel(int32_t n) {
  if (SecondRackBoards_Y5Base > 0 && n >= FirstRackBoards_Y5Base) return n - FirstRackBoards_Y5Base;
  return n;
}

bool IsQuadro_Y5Panel() { return IsSecondRack_Y5Base ? QuadroRack2_Y5Base : QuadroRack1_Y5Base; }

int32_t GetActiveY5Boards_Y5Panel() {
  return IsSecondRack_Y5Base ? SecondRackBoards_Y5Base : FirstRackBoards_Y5Base;
}

// Only a real board change, with no mapping active, starts the count of clipping reads that report
// the old set.
void StartClippingSkipCount_Y5Panel(int32_t n) {
  if (n == ActiveBoard_Y5Base || MapActiveBoard_Y5Base != 0) return;
  BoardLatchSwitched_Y5Base = ClippingSkipCount_Y5Base;
  ActiveBoard_Y5Base = n;
}

void SetY5BoardLatch_Y5Panel(int32_t n) {
  StartClippingSkipCount_Y5Panel(n);
  // Pending cached writes go out while the previous board is still latched.
  if (SendToHardware_Y5Set) FlushCache_VexaBoards();
  // Board 8 is latched directly in the first rack, bypassing rack numbering and mapping.
  if (n == 8) {
    IsSecondRack_Y5Base = false;
    Y5BoardLatch_Y5Set(8);
    return;
  }
  int32_t b = GetBoardToSet_Y5Panel(n);
  // A number that GetBoardToSet_Y5Panel reduced lies in the second rack.
  IsSecondRack_Y5Base = b < n;
  if (EmulateYmp5N_Y5Base) b = 0;
  Y5BoardLatch_Y5Set(Mapped(b));
}

void MapMuxAdc_Y5Panel(bool on) {
  // Only amplifier kind 5 can route the mux ADC to AD7. The second channel is 15 when a second
  // rack exists, and -1 otherwise.
  MuxAdcMappedToAD7_Y5Base = AmplKind_Y5Base == 5 ? on : false;
  if (InterfaceOpen()) {
    if (MuxAdcMappedToAD7_Y5Base) MapMuxAdc_Kyv44Interface(7, SecondRackBoards_Y5Base > 0 ? 15 : -1);
    else MapMuxAdc_Kyv44Interface(-1, -1);
  }
  FillAdcAndDac_Y5Panel(S());
}

// Makes board n active. Board 8 only sets the latch. Numbers outside 0 to Y5Boards_Y5Base - 1
// return FALSE with nothing changed.
bool SetY5Board_Y5Panel(int32_t n) {
  if (n == 8) {
    SetY5BoardLatch_Y5Panel(8);
    return true;
  }
  if (n < 0 || n >= Y5Boards_Y5Base) return false;
  const int32_t before = S().ActiveBoard;
  // The quick test DAC and the mux ADC are switched off while the old board is still latched.
  if (n != before) {
    SetQTestDac_Y5Panel(false);
    SetQMuxAdc_Y5Panel(false);
  }
  SetY5BoardLatch_Y5Panel(n);
  const char* serial = IsSecondRack_Y5Base ? SerialNumber2_Y5Base : SerialNumber1_Y5Base;
  if (serial[0] != 0) Assign_Strings(SerialNumber_Y5Base, StrRef::FromC(serial));
  if (!ActivateBoard_Y5Select(n, PrepareNewBoard)) {
    // The records still describe the board before: the latch goes back to it.
    Error_Y5Error = 27;
    SetY5BoardLatch_Y5Panel(before);
    return false;
  }
  SetY5BoardLatch_Y5Panel(n);
  if (InterfaceOpen()) S().IsQuadro = IsQuadro_Y5Panel();
  MapMuxAdc_Y5Panel(!IsQuadro_Y5Panel());
  // Under emulation the state is replayed without relatching.
  if (EmulateYmp5N_Y5Base) LoadState(false);
  return true;
}

// An out-of-range position turns the selector off: the hardware goes to 1 and the record to 0. The
// state is replayed only if SelectorPosition differs afterwards, and the mux chosen before is
// restored after the replay.
void SetSelector_Y5Panel(int32_t p) {
  Y5State& s = S();
  const uint8_t mux = s.Mux;
  const uint8_t before = s.SelectorPosition;
  if (p >= 1 && p <= MaxSelectors_Y5Base) {
    if (p != before) SetSelector_Y5Selector(p);
  } else if (before != 0) {
    SetSelector_Y5Selector(1);
    s.SelectorPosition = 0;
  }
  if (s.SelectorPosition == before) return;
  FillAdcAndDac_Y5Panel(s);
  LoadState(false);
  SetMux_Y5Panel(mux);
}

void InitEEPROMReadPort_Y5Panel() {
  // Boards above 7 fall back to 0 before latching.
  if (S().ActiveBoard > 7) S().ActiveBoard = 0;
  SetY5BoardLatch_Y5Panel(S().ActiveBoard);
}

void LoadTheState_Y5Panel() {
  LoadState(true);
  Flush_Y5Panel();
}

void LoadStateNoLatch_Y5Panel() { LoadState(false); }

// Takes the default record but keeps the listed holding, offset, C-slow, selector and related
// fields, and CCGain outside tester mode. It then replays and flushes the record.
void Reset_Y5Panel() {
  const Y5State keep = S();
  GetDefaultState_Y5Panel();
  Y5State& s = S();
  s.VHold = keep.VHold;
  s.CCIHold = keep.CCIHold;
  s.VpOffset = keep.VpOffset;
  s.VLiquidJunction = keep.VLiquidJunction;
  s.StimViaTestDac = keep.StimViaTestDac;
  s.CSlow = keep.CSlow;
  s.GSeries = keep.GSeries;
  s.CCTrackVHold = keep.CCTrackVHold;
  s.CCSpeed = keep.CCSpeed;
  s.RepetitiveCSlow = keep.RepetitiveCSlow;
  s.CSlowCycles = keep.CSlowCycles;
  s.CSlowStimVolts = keep.CSlowStimVolts;
  s.SearchDelay = keep.SearchDelay;
  s.TimeoutCSlow = keep.TimeoutCSlow;
  s.SelectorPosition = keep.SelectorPosition;
  s.InvertCurrent = keep.InvertCurrent;
  s.CFastHigh = keep.CFastHigh;
  s.BathSense = keep.BathSense;
  s.VrefX2 = keep.VrefX2;
  if (!TesterMode_Y5Base) s.CCGain = keep.CCGain;
  LoadTheState_Y5Panel();
}

// Returns one bit per board 0 to 7 for the boards that are clipping. The hardware bits are read
// and cleared on every call, even while the skip count after a board switch runs. During that
// count the previous set is returned instead.
uint8_t ReadClipping_Y5Panel() {
  const uint32_t bits = InterfaceOpen() ? ReadClippingAndClear_JVT() : 0;
  if (BoardLatchSwitched_Y5Base > 0) {
    --BoardLatchSwitched_Y5Base;
    return ClippingSet_Y5Base;
  }
  ClippingSet_Y5Base = 0;
  // AD boards 2 and 3 report every board. On other AD boards only bit 0 exists, and it is credited
  // to the active board.
  if (ADBoard_Y5Base == 2 || ADBoard_Y5Base == 3) {
    for (int32_t n = 0; n < 8; ++n) {
      Y5State* r = GetStateAdr_Y5Select(n);
      if (r == nullptr) continue;
      const int32_t b = GetBoardToSet_Y5Panel(n);
      const bool firstRack = b == n;
      int32_t bit = 0;
      if (ADBoard_Y5Base == 2) {
        const int32_t m = Mapped(b);
        // AD board 2: mapped board 3 reads bit 1, board 2 reads bit 3, board 1 reads bit 2, and
        // other boards read bit 0. The second rack adds 4.
        bit = m == 3 ? 1 : m == 2 ? 3 : m == 1 ? 2 : 0;
        if (!firstRack) bit += 4;
      } else {
        // AD board 3: first-rack boards use their mapped number, and second-rack boards use their
        // number in that rack plus 4. With 4 first-rack boards, board 5 reads bit 5.
        bit = firstRack ? Mapped(b) : b + 4;
      }
      r->Clipping = (bits >> bit & 1) != 0;
      if (r->Clipping) ClippingSet_Y5Base |= static_cast<uint8_t>(1u << n);
    }
  } else {
    S().Clipping = (bits & 1) != 0;
    if (S().Clipping) ClippingSet_Y5Base = static_cast<uint8_t>(1u << (S().ActiveBoard & 7));
  }
  return ClippingSet_Y5Base;
}

// Refreshes the clipping bits before reporting the active board's flag.
bool IsClipping_Y5Panel() {
  ReadClipping_Y5Panel();
  return S().Clipping;
}
