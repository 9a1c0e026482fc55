/*
 * Converts the Kelo40 state record to and from its fixed-size file block. One field list, run by a
 * codec in reading or writing mode, gives every field its byte offset, so both directions stay in
 * step. Reading starts from a default record and follows the block's byte order. Writing clears
 * the block and writes unswapped.
 */
#include "kelo/KeStateFile.h"

#include "kelo/KeBytes.h"

#include <cstring>

namespace {

// The offsets are fixed file positions. A new field needs a free offset here, and it then serves
// both reading and writing.
void ProcessStateRecord_4(KeFieldCodec& c, KeState& s) {
  c.Text(0, s.Marker, 8, sizeof s.Marker);
  c.Text(8, s.CalibrationDate, 16, sizeof s.CalibrationDate);
  c.Text(24, s.SerialNumber, 8, sizeof s.SerialNumber);
  c.Text(32, s.AmplifierName, 8, sizeof s.AmplifierName);
  c.Bool(40, s.TuneMode);
  c.Char(41, s.BoardVersion);
  c.Number(42, s.InterfaceKind);
  c.Char(43, s.SerialSuffix);
  c.Bool(44, s.Active);
  c.Bool(45, s.HighVoltage);
  c.Bool(46, s.CompControllerPresent);
  c.Bool(47, s.OnKyv44);
  c.Number(48, s.StimDac);
  c.Number(50, s.TestDac);
  c.Number(52, s.VpelAdc);
  c.Number(54, s.VcelAdc);
  c.Number(56, s.IcelAdc);
  c.Number(58, s.MuxAdc);
  c.Number(60, s.LeakDac);
  c.Number(64, s.StimDacScale);
  c.Number(72, s.VoltageClamp);
  c.Number(73, s.ClampCtrlMode);
  c.Bool(74, s.VpelOffsetReady);
  c.Bool(75, s.VcelOffsetReady);
  c.Bool(76, s.IcelOffsetReady);
  c.Bool(77, s.VcelEnabled);
  c.Number(79, s.StimFilter);
  c.Number(88, s.StimFilterTau);
  c.Number(96, s.VpelOffset);
  c.Number(104, s.VcelOffset);
  c.Number(112, s.IcelOffset);
  c.Number(120, s.VcompOffset);
  c.Number(128, s.IcompOffset);
  c.Number(136, s.PClampCtrlOffset);
  c.Number(144, s.PIClampCtrlOffset);
  c.Number(152, s.ClampCtrlGain);
  c.Number(160, s.ClampCtrlTau);
  c.Number(168, s.PCompCtrlOffset);
  c.Number(176, s.PICompCtrlOffset);
  c.Number(184, s.CompCtrlGain);
  c.Number(192, s.CompCtrlTau);
  c.Number(200, s.CompScale);
  c.Number(208, s.CompScaleOffset);
  c.Number(216, s.CompSource);
  c.Number(217, s.IcelFilter);
  c.Number(218, s.IcelFilterRange);
  c.Bool(219, s.IcompOffsetReady);
  c.Number(220, s.VcSource);
  c.Bool(221, s.RpelEnabled);
  c.Bool(222, s.TestDacToIcelFilter);
  c.Number(224, s.IcelBandwidth);
  c.Number(232, s.IcelFilterOffset);
  c.Number(240, s.IcelGain);
  c.Number(248, s.Rpel);
  c.Number(256, s.Rcel);
  c.Number(264, s.Rcomp);
  c.Number(272, s.CompCtrlMode);
  c.Number(273, s.IcelFiltMode);
  c.Number(274, s.TestStimMode);
  c.Number(275, s.MuxChannel);
  c.Bool(276, s.RpelReady);
  c.Bool(277, s.RcelReady);
  c.Bool(278, s.RcompReady);
  c.Number(279, s.GainIndex);
  c.Number(280, s.VpelScale);
  c.Number(288, s.VpelFilterOffset);
  c.Number(296, s.StimFilterOffset);
  c.Number(304, s.VHold);
  c.Number(312, s.IHold);
  c.Number(320, s.StimDacOffset);
}

}  // namespace

// Only the first three bytes, "Ke_", are checked; a null block is never a state.
bool Is_Ke_State_KeStateFile(const uint8_t* block) {
  return block != nullptr && block[0] == 'K' && block[1] == 'e' && block[2] == '_';
}

void FileToState_KeStateFile(const uint8_t* block, KeState& record, bool swapped) {
  // Cleared first, so any field the block leaves unset keeps its default.
  record = KeState{};
  // The codec only reads through this pointer while `reading` is set.
  KeFieldCodec c{const_cast<uint8_t*>(block), kBlockSize_KeStateFile, swapped, true};
  ProcessStateRecord_4(c, record);
}

void StateToFile_KeStateFile(const KeState& record, uint8_t* block) {
  // Bytes that no field covers stay zero.
  std::memset(block, 0, kBlockSize_KeStateFile);
  // Copied because the shared field list takes a non-const record.
  KeState copy = record;
  KeFieldCodec c{block, kBlockSize_KeStateFile, false, false};
  ProcessStateRecord_4(c, copy);
}
