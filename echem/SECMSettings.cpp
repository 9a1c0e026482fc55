#include "echem/SECMSettings.h"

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
  s.motorsLeft = 6;
  s.motorsTop = 400;
  s.motorsShow = true;
  s.positionLeft = 502;
  s.positionTop = 400;
  s.autoFocusLeft = 502;
  s.autoFocusTop = 400;
  s.sfLeft = 502;
  s.sfTop = 400;
  s.scanLeft = 6;
  s.scanTop = 556;
  s.scanShow = true;
  s.posRange = 5e-4;
  s.posOverlay = true;
  s.posLabelling = 2;
}
