// The YMP400's side of its text conversation: the amplifier state as the
// unit last reported it, the link status, the query the link sends when its
// queue has run empty (a cycle of 47 queries over every parameter), and the
// parsing of every reply line ("<command> <parameter>[;]") into that state.
// Commands go out through the USB link of interface/; a command the full
// queue refuses is told in the notebook, since an amplifier setting that
// never arrives changes the recording without a trace. Main thread only.
#pragma once

#include "base/BaseTypes.h"

#include <cstdint>

inline constexpr int32_t kLine_Ymp400 = 64;  // 63 characters and NUL
inline constexpr int32_t kInquiries_Ymp400 = 47;

enum class Ymp400Mode : uint8_t { VC = 0, CC = 1, Lfvc100 = 2, Lfvc30 = 3, Lfvc10 = 4, Lfvc3 = 5, Lfvc1 = 6 };
enum class Ymp400ExtStim : uint8_t { Off = 0, Scale2u = 1, Scale20u = 2 };
enum class Ymp400WaitQuery : uint8_t { None = 0, Mode = 1, Remote = 3 };
enum class Ymp400Error : uint8_t { None = 0, Unrecognised = 1, Parameter = 2, Overflow = 3, Detached = 4, Timeout = 5 };

struct Ymp400State {
  char serialNumber[16] = {};
  char revision[16] = {};
  double gain = 0.0;            // mV/pA
  Ymp400Mode mode = Ymp400Mode::VC;
  double vHold = 0.0, iHold = 0.0, lfvcHold = 0.0;
  double vMonitor = 0.0, iMonitor = 0.0, noise = 0.0;
  double filter = 0.0;          // Hz
  Ymp400ExtStim extStim = Ymp400ExtStim::Off;
  double cFast = 0.0, cFastTau = 0.0;
  bool autoCFast = false;
  double cSlowRange = 0.0, cSlow = 0.0, rSeries = 0.0;
  double rsComp = 0.0;          // fraction; the wire carries percent
  double rsRange = 0.0;
  bool autoCSlow = false;
  double vp = 0.0;
  bool autoOffset = false;
  bool clipping = false;
  bool remote = false;
  double expectedVHold = 0.0, expectedIHold = 0.0, expectedVp = 0.0;
};

struct Ymp400CommStatus {
  Ymp400WaitQuery waitQuery = Ymp400WaitQuery::None;
  bool busy = false;
  bool commandQueued = false;
  bool remoteReceived = false;
  bool modeReceived = false;
  bool extStimReceived = false;
  bool serialReceived = false;
  Ymp400Error error = Ymp400Error::None;
  int32_t inquiryIndex = 0;
};

extern Ymp400State ActiveState_Ymp400;
extern Ymp400CommStatus Comm_Ymp400;

// What the parser asks of the driver around it; defaults noted.
struct Hooks_Ymp400Reply {
  // Queues a command line on the link; FALSE when the queue was full.
  // Default: the USB link's output queue.
  bool (*queue)(StrRef line) = nullptr;
  // "hard_reset" from a unit in remote mode: enter remote mode again.
  // Default nothing.
  void (*remoteAgain)() = nullptr;
  // "soft_reset": the window takes voltage clamp. Default nothing.
  void (*softReset)() = nullptr;
  // The configured model is the remote one (a busy unit's setting is sent
  // again). Default TRUE.
  bool (*remoteModel)() = nullptr;
};
void InstallHooks_Ymp400Reply(const Hooks_Ymp400Reply& hooks);

// The link status zeroed.
void InitComm_Ymp400Reply();
void StateAfterSoftReset_Ymp400Reply();
void StateAfterHardReset_Ymp400Reply();

// Queues one command line (cut to 63 characters); a line the full queue
// refuses is written as a highlighted notebook line. FALSE when lost.
bool Send_Ymp400Reply(StrRef line);

// The query sent when the queue is empty: with `inquire` the inquiry cycle
// at the present index (with or without an acquisition interface), else
// the wait query; empty for none.
void NextCommandWhenEmpty_Ymp400Reply(bool inquire, bool noInterface, StrVar command);
// The inquiry index moves on after the idle query was sent.
void AdvanceInquiry_Ymp400Reply();

// Splits a reply into its command (up to NUL, blank or ";") and parameter
// (after the blanks, up to NUL or ";").
void ExtractCommandAndParameter_Ymp400Reply(StrRef reply, StrVar command, StrVar parameter);
// One reply into the state and the link status.
void HandleInput_Ymp400Reply(StrRef reply);
// "off" FALSE, "on" TRUE; anything else fails and leaves `flag`.
bool IsOnOrOff_Ymp400Reply(StrRef text, bool& flag);
