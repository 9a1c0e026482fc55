#include "echem/SECMSettings.h"

#include "base/Strings.h"
#include "echem/SECMAutoFocus.h"
#include "echem/SECMShearForce.h"
#include "settings/Setup.h"
#include "settings/TextFile.h"

#include <algorithm>

SecmSettingsRecord SECMSettings_SECMGlobal{};

void SetInitSettings_SECMSettings(SecmSettingsRecord& s) {
  s = SecmSettingsRecord{};
  s.tipDiameter = 1e-5;
  s.sampleDiameter = 5e-4;
  s.rgValue = 10.0;
  s.hpglScale = 1.0;
  s.minIncrement = 5.0;
  s.defaultSpeed = 500.0;
  s.ledLight = true;
  // First places on the default screen beside the main windows' first
  // places, in the patch-clamp and in the electrochemistry run kind: the
  // Positions window below the tallest amplifier window, the Motors and Scan
  // windows side by side below the Control window, the Constant Distance
  // Modes window right of the Oscilloscope and the Replay window, the
  // AutoFocus window right of the Control window's left part. The screen
  // holds no more: with both the shear-force and the autofocus unit the
  // AutoFocus window lies over the foot of the Constant Distance Modes one.
  s.motorsLeft = 294;
  s.motorsTop = 689;
  s.motorsShow = true;
  s.positionLeft = 6;
  s.positionTop = 641;
  s.autoFocusLeft = 992;
  s.autoFocusTop = 337;
  s.sfLeft = 870;
  s.sfTop = 44;
  s.scanLeft = 782;
  s.scanTop = 689;
  s.scanShow = true;
  s.posRange = 5e-4;
  s.posOverlay = true;
  s.posLabelling = 2;
}

bool ProcessSettings_SECMSettings(bool toDisk) {
  if (!Settings_Setup.SECM) return true;
  SecmSettingsRecord& s = SECMSettings_SECMGlobal;
  // The version is written for readers of the file; reading takes nothing from it.
  char version[17] = "SECM_v1x0";
  ProcessString_TextFile("SECM_Version", version);
  if (!toDisk) Assign_Strings(version, "SECM_v1x0");
  ProcessString_TextFile("SECM_medium", s.medium);
  ProcessString_TextFile("SECM_tip_material", s.tipMaterial);
  ProcessString_TextFile("SECM_sample_material", s.sampleMaterial);
  ProcessLongReal_TextFile("SECM_tip_diameter", s.tipDiameter);
  ProcessLongReal_TextFile("SECM_sample_diameter", s.sampleDiameter);
  ProcessLongReal_TextFile("SECM_RG_value", s.rgValue);
  ProcessLongReal_TextFile("SECM_HPGLScale", s.hpglScale);
  ProcessLongReal_TextFile("SECM_MinIncrement", s.minIncrement);
  ProcessLongReal_TextFile("SECM_XX_UserStartPos", s.userStartPos[0]);
  ProcessLongReal_TextFile("SECM_YY_UserStartPos", s.userStartPos[1]);
  ProcessLongReal_TextFile("SECM_ZZ_UserStartPos", s.userStartPos[2]);
  ProcessLongReal_TextFile("SECM_FF_UserStartPos", s.userStartPos[3]);
  ProcessLongReal_TextFile("SECM_DefaultSpeed", s.defaultSpeed);
  ProcessBool_TextFile("SECM_LedLight", s.ledLight);
  ProcessInt16_TextFile("SECM_SECMMotorsLeft", s.motorsLeft);
  ProcessInt16_TextFile("SECM_SECMMotorsTop", s.motorsTop);
  ProcessBool_TextFile("SECM_SECMMotorsShow", s.motorsShow);
  ProcessInt16_TextFile("SECM_SECMScanLeft", s.scanLeft);
  ProcessInt16_TextFile("SECM_SECMScanTop", s.scanTop);
  ProcessBool_TextFile("SECM_SECMScanShow", s.scanShow);
  ProcessBool_TextFile("SECM_SECMCorrection", s.positionCorrection);
  ProcessInt16_TextFile("SECM_SECMPositionLeft", s.positionLeft);
  ProcessInt16_TextFile("SECM_SECMPositionTop", s.positionTop);
  ProcessBool_TextFile("SECM_SECMPositionShow", s.positionShow);
  ProcessInt16_TextFile("SECM_SECMAutoFocusLeft", s.autoFocusLeft);
  ProcessInt16_TextFile("SECM_SECMAutoFocusTop", s.autoFocusTop);
  ProcessBool_TextFile("SECM_SECMAutoFocusShow", s.autoFocusShow);
  ProcessInt16_TextFile("SECM_SECMSFLeft", s.sfLeft);
  ProcessInt16_TextFile("SECM_SECMSFTop", s.sfTop);
  ProcessInt16_TextFile("SECM_SECMSFHeight", s.sfHeight);
  ProcessBool_TextFile("SECM_SECMSFShow", s.sfShow);
  ProcessLongReal_TextFile("SECM_SECMPosRange", s.posRange);
  int32_t labelling = s.posLabelling;
  ProcessInt32_TextFile("SECM_SECMPosLabelling", labelling);
  if (!toDisk) s.posLabelling = static_cast<uint8_t>(std::clamp(labelling, 0, 3));
  ProcessBool_TextFile("SECM_SECMPosOverlay", s.posOverlay);
  ProcessSettings_SECMShearForce();
  ProcessSettings_SECMAutoFocus();
  return ErrorNumber_TextFile == 0;
}
