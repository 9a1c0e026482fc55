// Writing one event as its line: the file form of ".pro" files and the method
// store (indentation, skip mark, name column, delay, items) and the list form
// of the event list and listings (event number, indentation, name, items),
// with the writing rules shared by the kinds' items.
#pragma once

#include "protocol/ProtTree.h"

#include <cstdint>
#include <string>
#include <string_view>

// Delays below this are written, and kept, as 0.
inline constexpr double MinDelay_ProtDecode = 0.001;

// Writes the event's line into line. A delay below 1 ms becomes 0 in the
// event too. FALSE only for a NIL event, with the line empty. The line is not
// cut: a line of 255 characters or more is the caller's to refuse. In the
// file form a deeply nested event loses indentation before its line would
// reach 255 characters.
bool DecodeEvent_ProtDecode(ProtocolEventRecord* event, int32_t number, int32_t level, std::string& line,
                            bool fileForm);

// The value in engineering notation of the field width, without the blank
// that stands for the magnitude 10^0, then the unit.
void DecodeToEngineering_4(double value, std::string& line, int32_t width, std::string_view unit);
// ": " before the first item, ", " before the others; a quoted text is
// followed by a blank.
void AddCommaAndConcat_6(std::string& line, std::string_view text, int32_t& count, bool quoted);
void StripComma_5(std::string& line);
// TRUE for the event codes of stored keys (character, cursor, keypad,
// function and editing keys); any other code is no key.
bool ValidKey_ProtDecode(uint8_t code);
