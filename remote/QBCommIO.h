// What the partner may ask between commands: parameter values by name
// ("GetParameters ") and a fixed set of configuration values
// ("GetSettings"); and the record of the last line received with its first
// number, which protocols and waiting handlers read.
#pragma once

#include <string>
#include <string_view>

extern std::string LastInput_QBCommIO;       // at most 1,023 characters
extern double LastValue_QBCommIO;
extern std::string CommandWaiting_QBCommIO;  // the start of an awaited answer; empty when none
extern bool CommandReceived_QBCommIO;

void InitModule_QBCommIO();

// A word of the form hh:mm:ss (seconds may carry a fraction) as seconds.
bool ParseTimeOfDay_QBCommIO(std::string_view word, double& seconds);

void DoGetParameters_QBCommIO();
void GetSettings_QBCommIO();
// Whether analysis results of acquired ("SendOnlineAnalysis ") and of
// replayed ("SendOfflineAnalysis ") sweeps are pushed to the partner: "ALL",
// "NOTEBOOK" or "OFF"; no reply on success.
void SendOnlineAnalysis_QBCommIO();
void SendOfflineAnalysis_QBCommIO();
