// The diagnostic log "QB_Log.txt" in the default directory.
//
// Lines 'dd-Mon-yyyy hh:mm:ss.mmm - text', each made durable at once so that
// the log survives a crash. While the log is closed every write returns at
// once, so callers log without asking first. Main thread only.
#pragma once

#include "base/BaseTypes.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

void InitModule_LogUtil();
// Creates or empties the log; logging is on when that worked. Always TRUE.
bool OpenLog_LogUtil();
bool CloseLog_LogUtil();
void Shutdown_LogUtil();

// A line holds 255 characters, its time stamp and " - " first: a longer
// text is cut after kTextRoom_LogUtil characters.
inline constexpr int32_t kTextRoom_LogUtil = 255 - 27;
void WriteToLog_LogUtil(StrRef text);
void WriteToLogString_LogUtil(StrRef label, StrRef text);
void WriteToLogInt_LogUtil(StrRef label, int32_t value);
void WriteToLogFixed_LogUtil(StrRef label, double value);
// A question and the answer it took as one line, "<texts> -> <answer>", the
// texts joined by spaces, empty ones left out. A question too long for the
// line is cut short with "...", so that its answer stays on it: a script's
// author learns the order of the questions from these lines.
void WriteAnswerToLog_LogUtil(const std::vector<std::string>& texts, std::string_view answer);
