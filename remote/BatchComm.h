// The batch link: two programs exchange text commands and replies through
// two ordinary files in a shared folder, "Y5Batch.In" and "Y5Batch.Out",
// each holding one signed block per connection ("-" or "+", an 8-digit
// number, then the lines). This program is either the receiver (controlled)
// or the sender (controlling), in polling or bidirectional mode, with up to
// four connections of 1 MiB regions. Polled from the main loop; main thread
// only. The line loop, the argument readers, the replies and the generic
// commands that every partner understands live here too.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// --- sizes ---
inline constexpr int32_t kLineSize_BatchComm = 10240;      // a line holds at most 10,239 characters
inline constexpr int64_t kRegionSize_BatchComm = 1048576;  // one connection's bytes of each file
inline constexpr int32_t kMaxConnections_BatchComm = 4;
// The largest block number the link computes; a reply copies the partner's
// number, which the 8-digit field bounds.
inline constexpr int32_t kMaxSignature_BatchComm = 99999996;
inline constexpr int32_t kMaxField_BatchComm = 99999999;
// The lines of a partner's block that are run: a longer block runs up to
// here and gets one error reply for the rest.
inline constexpr int64_t kMaxBlock_BatchComm = 65536;
// Lines of one block answered per poll: the main loop runs between slices.
inline constexpr int32_t kSliceLines_BatchComm = 32;
// Trace lines of one block in the notebook; the rest is summed up in one.
inline constexpr int32_t kTracedLines_BatchComm = 20;

// --- error codes of the current line ---
enum : uint8_t {
  kNoError_BatchComm = 0,
  kSyntax_BatchComm = 1,
  kRange_BatchComm = 2,
  kNotFound_BatchComm = 3,
  kIOError_BatchComm = 4,
};

// What the link asks of the program above it. Defaults: the real clock, no
// beep, no alert, no window actions, no macro playback (a "Set " is then
// refused), the program does not quit.
struct Hooks_BatchComm {
  double (*now)();                 // TimeSeconds
  void (*beep)();
  void (*alert)(std::string_view text);
  // Plays one line of macro text; FALSE when playback rejects it.
  bool (*playMacro)(std::string& text);
  // TRUE while a macro is being played back.
  bool (*macroPlaying)();
  // Serves events until the macro playback has ended.
  void (*waitForMacro)();
  // "SystemEvent ": the program to the front; a window found by its ID-name
  // (letter case ignored) and shown, made visible or closed. FALSE when no
  // such window is open (or it refused to close).
  void (*applicationToFront)();
  bool (*windowAction)(std::string_view idName, int32_t action);  // 0 activate, 1 show, 2 close
  // "Get " and "GetItemStatus ": the name and value (or status) text of the
  // item the address names; FALSE when it names none.
  bool (*getItem)(std::string_view address, bool status, std::string& name, std::string& text);
  // Between reading a partner block's lines and reading its signature
  // again: the moment at which a partner may rewrite it (tests).
  void (*blockRead)();
};
void InstallHooks_BatchComm(const Hooks_BatchComm& hooks);
double Now_BatchComm();

// --- shared line buffers (the batch layer and every command handler) ---
extern std::string InputString_BatchComm;   // the line being handled
extern std::string Command_BatchComm;       // its command word
extern std::string OutputString_BatchComm;  // the reply line; empty: no reply
extern uint8_t Error_BatchComm;
extern int32_t InIndex_BatchComm;           // read position in the line
// Link messages and trace lines reach the notebook.
extern bool WriteToTermIO_BatchComm;
// Full names of the two files (the bare names before any start-up).
extern std::string InFile_BatchComm, OutFile_BatchComm;

// The remote commands that may play macro text ("Set "), each the start of
// the macro line it allows (a window's ID-name and item, e.g. "O  Wipe");
// empty: none. Each played macro, "SystemEvent " and "Shutdown" is logged.
void SetMacroAllowList_BatchComm(std::string_view lines);
bool MacroAllowed_BatchComm(std::string_view text);

// --- life cycle ---
void InitModule_BatchComm();
bool Startup_BatchComm(bool isSender, bool polling, int32_t connections, int32_t address);
// One poll: commandProc answers TRUE when it handled the current line.
// TRUE when a partner block was taken or a slice of it answered; the reply
// block is complete once its last line is answered.
bool Process_BatchComm(bool (*commandProc)(), void (*shutdownProc)(), void (*endProc)());
void WriteToOutFile_BatchComm(std::string_view text, bool replace, int32_t connection);
void Shutdown_BatchComm();
void DeleteFiles_BatchComm();
// The folder of the two files ("BatchCommPath" as it stands).
void SetPath_BatchComm(std::string_view folder);

// --- queries ---
bool Running_BatchComm();
bool GetTimeout_BatchComm();
bool GetSender_BatchComm();
bool GetPolling_BatchComm();
void GetSignatures_BatchComm(int32_t& read, int32_t& write);
uint8_t Status_BatchComm();
double MinSleepTime_BatchComm();
double NextReadTime_BatchComm();
int32_t Connections_BatchComm();
int32_t AddressIndex_BatchComm();
int32_t PendingCount_BatchComm(int32_t connection);
int32_t PendingCapacity_BatchComm(int32_t connection);
bool Executing_BatchComm();
bool UseReplyPrefix_BatchComm();
bool Multi_BatchComm();
const Hooks_BatchComm& Installed_BatchComm();

// --- changes the generic commands make ---
// "SetSleep ": the poll period, the next poll one period away, no time-out.
void SetSleep_BatchComm(double period);
void SetPolling_BatchComm(bool polling);
// "Echo " in bidirectional mode: the reply block takes a number not seen yet.
void AddReadSignature_BatchComm(int32_t delta);
// Queues a line for a connection of the link; nothing for one it has not.
void Queue_BatchComm(int32_t connection, std::string_view text, bool replace);
// "Terminate": the link stops; its poll no longer restarts it.
void Stop_BatchComm();
// The polling sender's miss counter and flags for the extended trace.
std::string TraceState_BatchComm();

// --- argument readers (Error_BatchComm set on failure) ---
bool GetNextString_BatchComm(std::string& text, int32_t high);
bool GetNextRestOfLine_BatchComm(std::string& text);
bool GetNextNumber_BatchComm(int32_t& value, int32_t min, int32_t max);
bool GetNextReal_BatchComm(double& value);
bool GetNextBlock_BatchComm(std::string& text, int32_t max);
bool IsNext_BatchComm(std::string_view text);
bool IsCommand_BatchComm(std::string_view text);
bool IsIndexedCommand_BatchComm(std::string_view text);

// --- replies ---
void StartReply_BatchComm(std::string_view text);
std::string AddPrefix_BatchComm(std::string_view text);
bool CharToBinhex_BatchComm(const uint8_t* bytes, std::string& text, int32_t high, int32_t count);
void BinhexToChar_BatchComm(std::string& text, int32_t length);
const char* ErrorWord_BatchComm(uint8_t code);

// Starts a line: the text (cut to 10,239 characters) becomes the current
// line, the reply and the error are emptied and the command word is read.
// FALSE when no command word can be read.
bool StartLine_BatchComm(std::string_view line);
// Turns the error code into the error reply (the line loop's last step).
void FinishLine_BatchComm();

// --- generic commands ---
// Handles the current line; TRUE when no further line of the block may be
// handled. Sets the stop, shutdown and wait requests.
bool Interpret_BatchComm(bool (*commandProc)(), bool& stop, bool& shutdown, bool& wait);

// --- diagnostics ---
extern bool WriteHeartbeat_BatchComm;
extern bool DebugLogToTermIO_BatchComm;
extern bool DebugOutFile_BatchComm;
void Message_BatchComm(std::string_view text);
// TRUE when the line reached the notebook.
bool Trace_BatchComm(std::string_view label, int32_t number, std::string_view text);
void LogLine_BatchComm(bool incoming, std::string_view text);
bool OpenLog_BatchComm();
void CloseLog_BatchComm();
bool LogOpen_BatchComm();
std::string LogName_BatchComm(double now);
int32_t DebugWriteIndex_BatchComm();
void SetDebugWriteIndex_BatchComm(int32_t index);
void DumpOutFile_BatchComm(int32_t fd, int64_t regionStart);
