// The line to the stage controller: one command line out through the serial
// task of the real-time board, one answer line back. Every command takes
// 0.1 s; an answer that arrives later than that is thrown away before the
// next command goes out, so that it cannot be taken for the next answer.
// In demonstration mode nothing is sent and every answer is empty.
#pragma once

#include "base/BaseTypes.h"

#include <cstdint>

// The error flag of a command: the sum of the statuses of the calls made
// (at most 255), 0 when all succeeded.
uint8_t Send_String_SECMGlobal(StrRef text, bool readAnswer);
uint8_t Rcv_String_SECMGlobal(StrVar answer);
// Sends `command` without reading, then takes one answer.
uint8_t Ask_SECMGlobal(StrRef command, StrVar answer);
