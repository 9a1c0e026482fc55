// The door through which the YMP5/YMP16 amplifier code reaches the
// acquisition interface. It binds the amplifier model to the interface it
// carries or needs (a YMP16 always runs on a KYV3200 rack, a YMP16_USB on a
// KYV44, ...), loads that interface's timing corrections and fixes how many
// digital lines the amplifier code may use; it wraps the facade's immediate
// and one-shot calls so that each first routes the amplifier's monitor
// multiplexer or test DAC; and it sends the amplifier's command words to the
// command port with the right channel and chip-select handling.
//
// The amplifier driver sits above this folder: what the adapter sets for it
// is kept here (Board_Y5AD, AmplifierState_Y5AD) and the driver reads it; the
// routing and the model names are the driver's installed procedures. Main
// thread only.
#pragma once

#include "base/BaseTypes.h"

#include <cstdint>

// Amplifier kinds of the YMP5/16 driver.
enum class Y5AmplKind : uint8_t { Ymp3 = 0, Ymp4 = 1, Ymp5 = 2, Ymp16 = 3, Ymp16Plus = 4, Ymp16Usb = 5, Kelo = 6 };

// The driver's settings the adapter writes (the driver's globals of the
// names in the comments).
struct AmplifierBoard_Y5AD {
  uint8_t amplKind = 0;            // AmplKind_Y5Base
  uint8_t adBoard = 0;             // ADBoard_Y5Base: the interface type
  char boardVersion = 0;           // BoardVersion_Y5Base: the capability letter
  bool useSelectProc = false;      // UseSelectProc_Y5Base: probe selector
  bool maskChipSelectBit = false;  // MaskChipSelectBit_Y5Base
  bool muxAdcMappedToAD7 = false;  // MuxAdcMappedToAD7_Y5Base
  int32_t maxDigBitIn = 15;        // MaxDigBitIn_Y5Base
  int32_t maxDigBitOut = 15;       // MaxDigBitOut_Y5Base
  int32_t maxSelectors = 0;        // MaxSelectors_Y5Base: set by the driver
  bool tlk19Active = false;        // TLK19Active_Y5Base
  bool dacShiftEnabled = false;    // DacShiftEnabled_Y5Base: set by the driver
  char title[16] = {};             // Title_Y5Base
};

// The fields of the active amplifier state (State_Y5Types) read and written here.
struct AmplifierState_Y5AD {
  int16_t commandChannel = 9;  // output channel of the command port (read)
  uint8_t amplKind = 0;
  uint8_t adBoard = 0;
  int16_t maxDigBitOut = 15;
};

extern AmplifierBoard_Y5AD Board_Y5AD;
extern AmplifierState_Y5AD State_Y5AD;

// The amplifier driver's procedures the adapter calls. Without the driver
// there is nothing to route, and a model has no name.
struct DriverHooks_Y5AD {
  void (*setQMuxAdc)(bool on) = nullptr;            // SetQMuxAdc_Y5Panel
  void (*setQTestDac)(bool on) = nullptr;           // SetQTestDac_Y5Panel
  void (*getName)(int32_t kind, StrVar text) = nullptr;  // GetName_Y5Base
};
void InstallDriverHooks_Y5AD(DriverHooks_Y5AD hooks);

// ---- Routing wrappers ------------------------------------------------------------

void Sample_Y5AD(int32_t channel, double& interval, int16_t* buffer, int32_t count, bool mux);
bool StimAndSample_Y5AD(int32_t output, int32_t input, double& interval, const int16_t* outBuffer, int16_t* inBuffer,
                        int32_t count, bool testDac, bool mux);
void SetDacReal_Y5AD(int32_t channel, double volts, bool testDac);
void SetDac_Y5AD(int32_t channel, int16_t units, bool testDac);
double ReadAdcReal_Y5AD(int32_t channel, bool mux);
int32_t ReadAdc_Y5AD(int32_t channel, bool mux);
// As many inputs as outputs, the same number of points on both sides.
bool PolyStimAndSample_Y5AD(int32_t channels, int32_t points, uint16_t options, const int16_t* outList,
                            const int16_t* inList, double& interval, const int16_t* const* outBuffers,
                            int16_t* const* inBuffers);

// ---- Commands and the interface -----------------------------------------------

// To the command port on the state's channel, masking the chip select as set.
void SendByte_Y5AD(uint16_t word);
// The facade's type, any value outside 1..4 as 0.
int32_t GetBoardType_Y5AD();
void SetBoardType_Y5AD(int32_t type);
void Shutdown_Y5AD();
void GetCorrections_Y5AD(int32_t type, double& delay, double& inputTau, double& outputTau, double& sampleCorrection);

// ---- Binding the amplifier -----------------------------------------------------

void SetInitParameters_Y5AD();
void SetYmpType_Y5AD(int32_t kind, int32_t type);
bool InitInterface_Y5AD(int32_t kind, int32_t type, bool lookForTlk19);
// Start-up: no amplifier bound yet (the next binding loads its corrections).
void InitModule_Y5AD();
