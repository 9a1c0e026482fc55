/*
 * Turns the YMP4 family's settings into command words and the read-back status word into indices,
 * using the tables below. SendToYmp4_Ymp4Base merges a command with the present digital outputs
 * and sends it on port 8. Indices above a table's end take the last entry for filters and give
 * word 0 for modes. A field value the decoders cannot place gives the last filter index, gain
 * index 18 or mode 6.
 */
#include "amplifier/Ymp4Base.h"

#include "interface/JVT.h"
#include "interface/VexaBoards.h"

namespace {

constexpr int32_t kYmp4Port = 8;

constexpr uint16_t kStepWords[6] = {0x2000, 0x2400, 0x2200, 0x2600, 0x2080, 0x2480};
constexpr uint16_t kFilterWords[12] = {0x2420, 0x2220, 0x2620, 0x20A0, 0x24A0, 0x22A0,
                                       0x26A0, 0x2060, 0x2460, 0x2260, 0x2660, 0x20E0};
constexpr double kBandwidths[12] = {100, 300, 500, 700, 1000, 3000, 5000, 7000, 10000, 20000, 30000, 100000};
constexpr uint16_t kModeWords[6] = {0x2800, 0x2C00, 0x2A00, 0x2E00, 0x2880, 0x2C80};
// V/A of gain indices 0..18; 0 at the separators.
constexpr double kGains[19] = {5e6, 1e7,  2e7,  5e7,  1e8,  2e8,  0.0,  5e8,  1e9, 2e9,
                               5e9, 1e10, 2e10, 0.0,  5e10, 1e11, 2e11, 5e11, 1e12};

}  // namespace

double GetCCStimScale_Ymp4Base(uint8_t gainIndex) { return gainIndex <= 5 ? 1e-8 : 1e-10; }

uint8_t DecodeFilter_Ymp4Base(uint16_t status) {
  const int32_t n = (status >> 11) & 0xF;
  // Field values 1..12 give filter indices 0..11; 0 and 13..15 fall back to 11, whose bandwidth is
  // 100000 Hz.
  return n >= 1 && n <= 12 ? static_cast<uint8_t>(n - 1) : 11;
}

uint16_t EncodeFilter_Ymp4Base(uint8_t filterIndex) { return kFilterWords[filterIndex > 11 ? 11 : filterIndex]; }

double FilterBandwidth_Ymp4Base(uint8_t filterIndex) { return kBandwidths[filterIndex > 11 ? 11 : filterIndex]; }

uint8_t DecodeGain_Ymp4Base(uint16_t status) {
  const int32_t s = (status >> 2) & 0x7;
  // Bit 0 alone with step s gives 14 + s, e.g. s = 2 -> 16. Both range bits set, or a step above
  // 4, gives 18.
  if (status & 0x1) return (status & 0x2) == 0 && s <= 4 ? static_cast<uint8_t>(14 + s) : 18;
  // Bit 1 alone: step s gives index s, capped at 5.
  if (status & 0x2) return static_cast<uint8_t>(s <= 5 ? s : 5);
  // Neither range bit: 7 + s, capped at 12; e.g. s = 3 -> 10.
  return static_cast<uint8_t>(s <= 5 ? 7 + s : 12);
}

double RealGain_Ymp4Base(uint16_t status) {
  const double g = kGains[DecodeGain_Ymp4Base(status)];
  return g != 0.0 ? 1.0 / g : 1.0;
}

void EncodeGain_Ymp4Base(uint8_t gainIndex, uint16_t& stepWord, uint16_t& rangeWord) {
  stepWord = 0;
  // Each range spans seven positions (0..6, 7..13, 14..18), so index % 7 is the step within it.
  // Step 6 is a separator and leaves stepWord 0. Example: index 9 -> step 2 and range word 0x3000;
  // index 13 -> no step and 0x3400.
  const int32_t step = gainIndex % 7;
  if (gainIndex <= 18 && step <= 5) stepWord = kStepWords[step];
  rangeWord = gainIndex <= 6 ? 0x3200 : gainIndex <= 12 ? 0x3000 : 0x3400;
}

uint8_t DecodeMode_Ymp4Base(uint16_t status) {
  const int32_t m = (status >> 5) & 0x7;
  return m >= 1 && m <= 6 ? static_cast<uint8_t>(m - 1) : 6;
}

uint16_t EncodeMode_Ymp4Base(uint8_t modeCode) { return modeCode <= 5 ? kModeWords[modeCode] : 0; }

bool DecodeRemote_Ymp4Base(uint16_t status) { return (status & 0x0400) != 0; }

uint16_t EncodeRemote_Ymp4Base(bool on) { return on ? 0x3800 : 0x1800; }

uint16_t MergeCommand_Ymp4Base(uint16_t present, uint16_t command) {
  // 0x011F keeps bits 0..4 and 8 of the present outputs; 0xFEE0 takes bits 5..7 and 9..15, the
  // strobe bits included, from the command.
  return static_cast<uint16_t>((present & 0x011F) | (command & 0xFEE0));
}

void SendToYmp4_Ymp4Base(uint16_t command) {
  SendToYmp4Port_VexaBoards(kYmp4Port, MergeCommand_Ymp4Base(GetDigitalOutState_JVT(), command));
}
