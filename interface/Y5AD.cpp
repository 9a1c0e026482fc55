// Amplifier kind to interface binding, digital-line limits, routing
// wrappers and the amplifier's command words.
#include "interface/Y5AD.h"

#include "interface/ADMeasure.h"

#include "interface/JVT.h"
#include "interface/JVTBase.h"
#include "interface/VexaBoards.h"

#include "base/Strings.h"

#include <algorithm>

// Read by the amplifier driver and rewritten by SetYmpType_Y5AD, SetInitParameters_Y5AD and
// InitInterface_Y5AD; InitModule_Y5AD resets it to its defaults.
AmplifierBoard_Y5AD Board_Y5AD;
AmplifierState_Y5AD State_Y5AD;

namespace {

// Until InstallDriverHooks_Y5AD is called every hook is null, so the routing wrappers only reach
// the facade and the title stays empty.
DriverHooks_Y5AD driver;
// Whether an amplifier was bound since start-up: the first binding always
// loads its interface's corrections.
bool bound = false;

// One row per amplifier kind: a type of -1 takes the interface type passed to SetYmpType_Y5AD, any
// other value replaces it; selector becomes useSelectProc, and the two remap flags go to
// SetRemap_JVT.
struct KindBinding {
  int32_t type;  // -1: the caller's
  char boardVersion;
  bool selector;
  bool remapRack1;
  bool remapRack2;
};

// Indexed by amplifier kind 0..6.
constexpr KindBinding kKinds[7] = {
    {-1, 0, false, false, false},   // YMP3
    {-1, 0, false, false, false},   // YMP4 family
    {0, 'D', false, false, false},  // YMP5 on a JVT21
    {2, 'S', true, true, true},     // YMP16 on a KYV3200
    {1, 'Q', true, true, false},    // YMP16_Plus on a JVT23
    {3, 'R', true, false, false},   // YMP16_USB on a KYV44
    {3, 'I', true, false, false},   // Kelo on a KYV44
};

// Digital-line limits per interface type, before SetInitParameters_Y5AD narrows them for selectors
// or a TLK19.
struct DigitalBits {
  int32_t in;
  int32_t out;
};

// Indexed by interface type 0..4.
constexpr DigitalBits kBits[5] = {{14, 13}, {14, 15}, {15, 15}, {15, 15}, {15, 15}};

// Maps any type outside 1..4 to 0, e.g. 7 or -1 gives 0 and 3 gives 3, which keeps every kBits
// index inside the table.
int32_t InRangeOrZero(int32_t type) {
  return type >= 1 && type <= 4 ? type : 0;
}

// The amplifier has to be routed before the facade call acquires, which is why every wrapper below
// calls this or RouteTestDac first.
void RouteMux(bool on) {
  if (driver.setQMuxAdc != nullptr) driver.setQMuxAdc(on);
}

void RouteTestDac(bool on) {
  if (driver.setQTestDac != nullptr) driver.setQTestDac(on);
}

}  // namespace

void InstallDriverHooks_Y5AD(DriverHooks_Y5AD hooks) {
  driver = hooks;
}

void InitModule_Y5AD() {
  Board_Y5AD = AmplifierBoard_Y5AD{};
  State_Y5AD = AmplifierState_Y5AD{};
  bound = false;
}

void Sample_Y5AD(int32_t channel, double& interval, int16_t* buffer, int32_t count, bool mux) {
  RouteMux(mux);
  Sample_JVT(channel, interval, buffer, count);
}

// The test DAC and the multiplexer are both set before the stimulus starts, so the first sample
// already comes from the chosen path.
bool StimAndSample_Y5AD(int32_t output, int32_t input, double& interval, const int16_t* outBuffer, int16_t* inBuffer,
                        int32_t count, bool testDac, bool mux) {
  RouteTestDac(testDac);
  RouteMux(mux);
  return StimAndSample_JVT(output, input, interval, outBuffer, inBuffer, count);
}

void SetDacReal_Y5AD(int32_t channel, double volts, bool testDac) {
  RouteTestDac(testDac);
  SetDacReal_JVT(channel, volts);
}

void SetDac_Y5AD(int32_t channel, int16_t units, bool testDac) {
  RouteTestDac(testDac);
  SetDac_JVT(channel, units);
}

double ReadAdcReal_Y5AD(int32_t channel, bool mux) {
  RouteMux(mux);
  return ReadAdcReal_JVT(channel);
}

int32_t ReadAdc_Y5AD(int32_t channel, bool mux) {
  RouteMux(mux);
  return ReadAdc_JVT(channel);
}

// One count serves as both the output and the input channel count, and one count as both point
// counts.
bool PolyStimAndSample_Y5AD(int32_t channels, int32_t points, uint16_t options, const int16_t* outList,
                            const int16_t* inList, double& interval, const int16_t* const* outBuffers,
                            int16_t* const* inBuffers) {
  return PolyStimAndSample_JVT(channels, channels, points, points, options, outList, inList, interval, outBuffers,
                               inBuffers);
}

// The chip-select mask is set only for kind 2 (see SetYmpType_Y5AD); the channel is whatever the
// driver left in State_Y5AD.
void SendByte_Y5AD(uint16_t word) {
  SendToYmp5Port_VexaBoards(State_Y5AD.commandChannel, word, Board_Y5AD.maskChipSelectBit);
}

int32_t GetBoardType_Y5AD() {
  return InRangeOrZero(static_cast<int32_t>(GetBoardType_JVT()));
}

// The interface is shut down before its type changes; the type is clamped to 0..4 as in
// GetBoardType_Y5AD.
void SetBoardType_Y5AD(int32_t type) {
  Shutdown_Y5AD();
  SetBoardType_JVT(InRangeOrZero(type));
}

void Shutdown_Y5AD() {
  Shutdown_JVT();
}

void GetCorrections_Y5AD(int32_t type, double& delay, double& inputTau, double& outputTau, double& sampleCorrection) {
  GetCorrections_ADMeasure(static_cast<uint8_t>(InRangeOrZero(type)), delay, inputTau, outputTau, sampleCorrection);
}

// Limits start from the facade's current type and can only shrink: type 1 with selectors gives in
// min(14,13)=13 and out min(15,5)=5, and an active TLK19 on top leaves 13/5. The title is cleared
// first, so it stays empty without a getName hook. The kind, type and output limit are then copied
// into State_Y5AD for the driver.
void SetInitParameters_Y5AD() {
  AmplifierBoard_Y5AD& b = Board_Y5AD;
  const int32_t type = GetBoardType_Y5AD();
  b.adBoard = static_cast<uint8_t>(type);
  b.maxDigBitIn = kBits[type].in;
  b.maxDigBitOut = kBits[type].out;
  if (b.maxSelectors > 0) {
    b.maxDigBitIn = std::min(b.maxDigBitIn, 13);
    b.maxDigBitOut = std::min(b.maxDigBitOut, 5);
  }
  if (b.tlk19Active) {
    b.maxDigBitIn = std::min(b.maxDigBitIn, 13);
    b.maxDigBitOut = std::min(b.maxDigBitOut, 13);
  }
  Clear_Strings(b.title);
  if (driver.getName != nullptr) driver.getName(b.amplKind, StrVar(b.title));
  State_Y5AD.amplKind = b.amplKind;
  State_Y5AD.adBoard = b.adBoard;
  State_Y5AD.maxDigBitOut = static_cast<int16_t>(b.maxDigBitOut);
}

// The old kind and type are read before anything changes so that a rebinding can be detected. A
// kind outside 1..6 binds as kind 0. Example: kind 3 with type 1 binds type 2, and kind 1 keeps
// type 1.
void SetYmpType_Y5AD(int32_t kind, int32_t type) {
  AmplifierBoard_Y5AD& b = Board_Y5AD;
  const uint8_t oldKind = b.amplKind;
  const uint8_t oldType = b.adBoard;
  Shutdown_Y5AD();
  const int32_t k = kind >= 1 && kind <= 6 ? kind : 0;
  const KindBinding& binding = kKinds[k];
  const int32_t newType = binding.type >= 0 ? binding.type : type;
  b.amplKind = static_cast<uint8_t>(k);
  b.adBoard = static_cast<uint8_t>(InRangeOrZero(newType));
  b.boardVersion = binding.boardVersion;
  b.useSelectProc = binding.selector;
  b.maskChipSelectBit = k == 2;
  b.muxAdcMappedToAD7 = k == 5;
  // Corrections load on the first binding or when the kind or type changes; rebinding the same
  // pair leaves the ADMeasure correction globals as they are.
  if (!bound || b.amplKind != oldKind || b.adBoard != oldType) {
    double delay = 0.0, inputTau = 0.0, outputTau = 0.0, sampleCorrection = 0.0;
    GetCorrections_Y5AD(b.adBoard, delay, inputTau, outputTau, sampleCorrection);
    DacToAdcDelay_ADMeasure = delay;
    InputFilterTau_ADMeasure = inputTau;
    OutputFilterTau_ADMeasure = outputTau;
    SampleCorrection_ADMeasure = sampleCorrection;
  }
  bound = true;
  // The facade's type has to be set before SetInitParameters_Y5AD, because that function reads the
  // type back from the facade; the remap comes last.
  SetBoardType_Y5AD(newType);
  SetInitParameters_Y5AD();
  SetRemap_JVT(binding.remapRack1, binding.remapRack2);
}

// A DAC shift survives only on a Jvt23 that already had it enabled. If board mode 2 cannot be set,
// the error is written but the interface start still goes ahead.
bool InitInterface_Y5AD(int32_t kind, int32_t type, bool lookForTlk19) {
  AmplifierBoard_Y5AD& b = Board_Y5AD;
  SetYmpType_Y5AD(kind, type);
  if (GetBoardType_JVT() != InterfaceType::Jvt23 || !b.dacShiftEnabled) {
    b.dacShiftEnabled = false;
  } else if (!SetBoardMode_JVT(2)) {
    Assign_Strings(ErrorText_JVTBase, "LCA mode not set");
    WriteError_JVT();
  }
  const bool ok = InitInterface_JVT(static_cast<int32_t>(GetBoardType_JVT()));
  // Without lookForTlk19 the previous tlk19Active value is kept.
  if (lookForTlk19) b.tlk19Active = TLK19Present_VexaBoards();
  // The interface's start cleared the digital lines: an active TLK19 needs
  // its set-up again, whether or not it was looked for now.
  if (ok && b.tlk19Active) b.tlk19Active = TLK19Initialize_VexaBoards();
  // The limits are recomputed because tlk19Active may have changed since SetYmpType_Y5AD ran them.
  FlushCache_VexaBoards();
  SetInitParameters_Y5AD();
  return ok;
}
