/*
 * Turns the protocol's photometry and camera event payloads into light-source and camera actions.
 * Each byte-level hook clears the message, copies the raw payload into a zeroed struct and runs
 * the matching executor. The photometry executor applies speed and the new resting value before
 * any go-to-rest, so a rest in the same event uses the new value, and then handles the shutter and
 * the wavelength or filter position. After that, the photometry hook drops any rest the window
 * still owes when the event itself moved the light source. The camera executor sends exposure and
 * binning lines first, then the lines of the chosen action.
 */
#include "measure/PhotoEvents.h"

#include "measure/ImagingLink.h"
#include "measure/PhotoLight.h"
#include "measure/PhotoWindow.h"

#include <cmath>
#include <cstring>

void ExecuteEvent_Photometry(const PhotometryPayload& e) {
  PhotometryParams& p = Params_Photometry;
  // Nothing at all is applied, shutter and wavelength included, when the configured device has no
  // resting value.
  if (!HasResting_Photometry()) return;
  if (HasSpeed_Photometry() && e.PhotoNewSpeed) p.Speed = static_cast<int16_t>(e.PhotoSpeed);
  if (e.PhotoNewRest) p.Resting = e.PhotoRest;
  if (e.PhotoGoToRest) SetResting_Photometry();
  if (HasShutter_Photometry()) {
    // When an event sets both flags, close wins.
    if (e.PhotoClose) SetShutter_Photometry(false);
    else if (e.PhotoOpen) SetShutter_Photometry(true);
  }
  // A non-finite wavelength is ignored, so it reaches neither the rounding nor a DA channel.
  if (e.PhotoNewWavelength && std::isfinite(e.PhotoWavelength)) {
    if (IsFilterChanger_Photometry()) {
      // Filter changers read the wavelength field as a position: 3.6 gives position 4.
      p.FilterPos = static_cast<int16_t>(std::lround(e.PhotoWavelength));
      SetFilterPos_Photometry();
    } else {
      p.WaveLength0 = e.PhotoWavelength;
      SetWavelength_Photometry();
    }
  }
}

void ExecutePagmEvent_Photometry(const PagemirPayload& e) {
  if (e.PagmSetExposure) SendCameraLine_Photometry(ExposureLine_Photometry(e.PagmExposure));
  if (e.PagmSetBinning) SendCameraLine_Photometry(BinningLine_Photometry(e.PagmBinning));
  // The snapshot format goes out only before the two snapshot actions, 1 and 4.
  const auto format = [&] {
    if (e.PagmSetFormat) SendCameraLine_Photometry(SnapFormatLine_Photometry(e.PagmFormat));
  };
  switch (e.PagmAction) {
    case 1: format(); SendCameraLine_Photometry("ImagingSnapshot "); break;
    case 2: SendCameraLine_Photometry("ImagingStartLive "); break;
    case 3: SendCameraLine_Photometry("ImagingStopLive "); break;
    case 4: format(); SendCameraLine_Photometry("ImagingStartTrgSnap "); break;
    case 5: SendCameraLine_Photometry("ImagingStopTrgSnap "); break;
    case 6:
      // A new frame rate is sent only together with starting video.
      if (e.PagmSetFps) SendCameraLine_Photometry(FpsLine_Photometry(e.PagmFps));
      SendCameraLine_Photometry("ImagingStartVideo ");
      break;
    case 7: SendCameraLine_Photometry("ImagingStopVideo "); break;
    default: break;
  }
}

bool PhotometryEvent_Photometry(const uint8_t* payload, std::string& message) {
  message.clear();
  PhotometryPayload e{};
  // The payload must hold at least sizeof(PhotometryPayload) bytes.
  std::memcpy(&e, payload, sizeof e);
  ExecuteEvent_Photometry(e);
  // The protocol has set the light source itself: a rest the window owes
  // would undo that once the protocol ends.
  if (e.PhotoGoToRest || e.PhotoNewWavelength || e.PhotoOpen || e.PhotoClose) ForgetOwedRest_Photometry();
  return true;
}

bool PagemirEvent_Photometry(const uint8_t* payload, std::string& message) {
  message.clear();
  PagemirPayload e{};
  std::memcpy(&e, payload, sizeof e);
  ExecutePagmEvent_Photometry(e);
  return true;
}
