// The YMP4 family's command and status words on the interface's digital
// lines. A command keeps the user's output bits (0..4 and 8) and the port's
// strobe bits (14, 15); it sits in bits 5..7 and 9..13, every setting with
// bit 13 set. A value of up to four bits is spread as value bit 0 -> word
// bit 10, 1 -> 9, 2 -> 7, 3 -> 6. The status word read back carries the gain
// range (bits 0, 1), the step within the range (2..4), the mode code + 1
// (5..7), remote (10) and the filter index + 1 (11..14).
#pragma once

#include <cstdint>

// Current-clamp stimulus scale in A/V: 1e-8 in the low range, else 1e-10.
double GetCCStimScale_Ymp4Base(uint8_t gainIndex);
uint8_t DecodeFilter_Ymp4Base(uint16_t status);
uint16_t EncodeFilter_Ymp4Base(uint8_t filterIndex);
// The filter bandwidth in Hz the YMP4 shows for a filter index.
double FilterBandwidth_Ymp4Base(uint8_t filterIndex);
uint8_t DecodeGain_Ymp4Base(uint16_t status);
// 1 / gain of the decoded gain index (A/V); 1.0 for the separators.
double RealGain_Ymp4Base(uint16_t status);
// The separator after the low range (6) belongs to it: 0x3200, no step.
void EncodeGain_Ymp4Base(uint8_t gainIndex, uint16_t& stepWord, uint16_t& rangeWord);
// 6: no valid mode.
uint8_t DecodeMode_Ymp4Base(uint16_t status);
uint16_t EncodeMode_Ymp4Base(uint8_t modeCode);
bool DecodeRemote_Ymp4Base(uint16_t status);
uint16_t EncodeRemote_Ymp4Base(bool on);
// The word that leaves: the user's bits of `present` with the command's.
uint16_t MergeCommand_Ymp4Base(uint16_t present, uint16_t command);
// Merges with the present digital outputs and sends on the YMP4 port.
void SendToYmp4_Ymp4Base(uint16_t command);
