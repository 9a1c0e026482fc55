// The outside impedance workstation's link: the "Thales_EIS" event sends
// the workstation the impedance parameters or starts a measurement there,
// the "Thales" event connects, disconnects or sends a command line. This
// platform has no transport to the workstation: connecting, sending and
// disconnecting write notebook lines, a send answers -1 and no reply ever
// arrives. A run marked as waiting for the workstation holds the protocol
// through the run state's external-event flag until a reply or a stop.
#pragma once

#include "protocol/ProtPayload.h"
#include "tree/Tree.h"

#include <cstdint>
#include <string>

// What the link needs of the configuration and the transport. Defaults: the
// link is off (no configuration key turns it on), no transport (a send -1,
// no reply).
struct Hooks_ThalesLink {
  bool (*enabled)();
  int32_t (*send)(const std::string& command);
  int32_t (*receive)(std::string& reply);
};
// nullptr fields restore the defaults.
void InstallHooks_ThalesLink(const Hooks_ThalesLink& hooks);

// Not connected, nothing running.
void InitModule_ThalesLink();
bool IsUsingThales_ThalesLink();
// TRUE while a workstation run or command holds the protocol.
bool Running_ThalesLink();

// The parameter line of "Set Parameters" (at most 255 characters).
std::string ParameterLine_ThalesLink(const ThalesEisPayload& eis);
// The "Thales_EIS" event: with the link off FALSE (the event fails). "Run
// EIS Measurement" builds the sequence "ThEIS" (one in the pool, made again
// at every run) and sends "EIS:"; a sequence that cannot be built fails the
// event without sending. "Set Parameters" connects and sends the parameter
// line. Either marks the run as waiting for the workstation.
bool StartThEis_ThalesLink(const ThalesEisPayload& eis);
// The "Thales" event: with the link off FALSE; connects and disconnects as
// asked; a command that is not empty marks the run waiting and is sent.
bool Event_ThalesLink(const ThalesPayload& thales);
// The interpreter's handlers of the two events (their payloads' bytes): with
// the link off the event fails with a notebook line that says so, without a
// payload it fails; otherwise as `StartThEis_ThalesLink` and
// `Event_ThalesLink`.
bool ThEisEvent_ThalesLink(const uint8_t* payload);
bool ThalesEvent_ThalesLink(const uint8_t* payload);
// The main loop's poll: a reply ends the wait.
void PeriodicTask_ThalesLink();
// A protocol stopped: whatever the workstation does, the protocol is no
// longer held.
void Stop_ThalesLink();
// The sequence "ThEIS" of the last run's build (nullptr before one).
TreeNode Sequence_ThalesLink();
