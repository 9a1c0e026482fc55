/*
 * Holds one USB link to a YMP400 in the file-level link state. Commands enter the output queue
 * through AppendToOutputFifo_Ymp400_USB or PrependToOutputFifo_Ymp400_USB, or through
 * PeriodicTask_Ymp400_USB itself. Each step sends the queue head once nextSendTime has passed and
 * hands out the oldest reply that PrivateReplyCallback_13 queued. The detach notice shuts the link
 * down and leaves a flag that the next step reports. Initialize_Ymp400_USB has to open the link
 * before any step can send.
 */
#include "interface/Ymp400_USB.h"

#include <cstdio>
#include <cstring>

#include "base/RealTime.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "interface/UnivUSB.h"

namespace {

using Text = char[kTextSize_Ymp400_USB];

// Entry 0 is the head and count runs 0..50; each pop shifts the remaining entries down by one.
struct Fifo {
  Text entries[kFifoSize_Ymp400_USB];
  int32_t count;
};

// sent and received are 16-bit counters, shown only in traces, that wrap after 65535. lost counts
// failures of both append and prepend and is reset only by Initialize_Ymp400_USB.
struct LinkState {
  Handle_UnivUSB handle = 0;
  Text command = "";
  Text error = "";
  double sendDelay = 0.05;
  double nextSendTime = 0.0;
  Fifo output{};
  Fifo input{};
  uint16_t sent = 0;
  uint16_t received = 0;
  bool overflow = false;
  bool detached = false;
  bool debug = false;
  int32_t lost = 0;
};

LinkState link;
double (*now)() = GetTime_RealTime;

// The whole buffer is zeroed first, so whole-buffer copies never carry old characters past the
// terminator.
void Put(Text& dst, StrRef src) {
  std::memset(dst, 0, sizeof dst);
  Assign_Strings(dst, src);
}

bool StartsWithGet(const Text& t) { return std::strncmp(t, "get_", 4) == 0; }

// With count 3 the count becomes 2, and entries 1 and 2 move to 0 and 1.
void PopFromOutputFifo_16() {
  Fifo& f = link.output;
  if (f.count <= 0) return;
  --f.count;
  std::memmove(f.entries[0], f.entries[1], sizeof(Text) * std::size_t(f.count));
}

void PopFromInputFifo_17() {
  Fifo& f = link.input;
  if (f.count <= 0) return;
  --f.count;
  std::memmove(f.entries[0], f.entries[1], sizeof(Text) * std::size_t(f.count));
}

// "sending:  " or "received: ", the counter in 6 places, the time of day.
void Trace(const char* title, uint16_t counter, const char* text) {
  char line[200];
  Assign_Strings(line, StrRef::FromC(title));
  char number[16];
  std::snprintf(number, sizeof number, "%6u", unsigned(counter));
  Concat_Strings(line, StrRef::FromC(number));
  Concat_Strings(line, " - ");
  char time[32];
  ToTime_RealTime(now(), time, true);
  Concat_Strings(line, time);
  Concat_Strings(line, " - \"");
  Concat_Strings(line, StrRef::FromC(text));
  Concat_Strings(line, "\"");
  WriteLine_TermIO(line);
}

// Called by the USB layer with the &link registered in Initialize_Ymp400_USB; the handle is
// already 0 by the time the flag is set.
void USB_DetachNotification_12(void* datum) {
  Shutdown_Ymp400_USB();
  if (datum != nullptr) link.detached = true;
}

// Every reply is counted and traced, even an empty one, but empty replies are not queued. When the
// queue is full the reply is dropped and the overflow flag is left for the next step.
void PrivateReplyCallback_13(const char* reply, void* datum) {
  if (datum == nullptr) return;
  ++link.received;
  if (link.debug) Trace("received: ", link.received, reply);
  if (reply[0] == '\0') return;
  Fifo& f = link.input;
  if (f.count >= kFifoSize_Ymp400_USB) {
    link.overflow = true;
    return;
  }
  Put(f.entries[f.count], StrRef(std::string_view(reply, strnlen(reply, kTextSize_Ymp400_USB - 1))));
  ++f.count;
}

}  // namespace

// When the link is already open, this returns at once and keeps the old delay, queues and debug
// setting. The callbacks are registered only after "get_revision" has answered within 5 s.
bool Initialize_Ymp400_USB(double delay, int32_t index, bool debug) {
  if (IsOpen_Ymp400_USB()) return true;
  Flush_Ymp400_USB();
  link.sendDelay = delay > 0.0 ? delay : 0.05;
  link.nextSendTime = 0.0;
  link.detached = false;
  link.debug = debug;
  link.lost = 0;
  Put(link.error, "");
  Put(link.command, "get_revision");
  // The layer's device numbers start at 1: index 0 is passed as 1.
  link.handle = UnivUSB_Initialize(kMakerVendor_UnivUSB, kProductYmp400_UnivUSB, index + 1);
  if (link.handle == 0) {
    Put(link.error, "YMP400: USB port initialization failed.");
    return false;
  }
  if (UnivUSB_TestPort(link.handle, link.command, 5.0) != 0) {
    Shutdown_Ymp400_USB();
    Put(link.error, "YMP400: USB port not responding.");
    return false;
  }
  UnivUSB_RegisterDetachNotification(link.handle, USB_DetachNotification_12, &link);
  UnivUSB_RegisterReplyCallback(link.handle, PrivateReplyCallback_13, &link);
  return true;
}

// Events are reported even while the link is closed. The caller's command is queued only when the
// queue is empty and a send is due; otherwise accepted stays false and the caller has to offer it
// again.
void PeriodicTask_Ymp400_USB(bool& detached, bool& overflow, StrRef command, bool& accepted, StrVar reply) {
  detached = false;
  overflow = false;
  accepted = false;
  Clear_Strings(reply);
  if (link.detached) {
    link.detached = false;
    detached = true;
  }
  if (link.overflow) {
    link.overflow = false;
    overflow = true;
  }
  if (!IsOpen_Ymp400_USB()) return;
  const double t = now();
  if (t >= link.nextSendTime) {
    // Queued before the send, so the caller's command goes out in this same step.
    if (link.output.count == 0 && Length_Strings(command) > 0) accepted = AppendToOutputFifo_Ymp400_USB(command);
    if (link.output.count > 0) {
      Put(link.command, link.output.entries[0]);
      ++link.sent;
      if (link.debug) Trace("sending:  ", link.sent, link.command);
      UnivUSB_Command(link.handle, link.command);
      PopFromOutputFifo_16();
      link.nextSendTime = t + link.sendDelay;
    }
  }
  if (link.input.count > 0) {
    Assign_Strings(reply, link.input.entries[0]);
    PopFromInputFifo_17();
  }
}

// Only the last queued entry is checked for a merge, cut at the new command's first blank.
// Example: the queue ends with "set_gain 2" and "set_gain 5" arrives; both cut to "set_gain", so
// the last entry becomes "set_gain 5". A command without a blank merges only with an exact
// duplicate.
bool AppendToOutputFifo_Ymp400_USB(StrRef command) {
  Fifo& f = link.output;
  const int32_t n = f.count;
  if (n >= kFifoSize_Ymp400_USB) {
    ++link.lost;
    return false;
  }
  Text text;
  Put(text, command);
  if (n > 0) {
    const char* blank = std::strchr(text, ' ');
    const int32_t p = blank != nullptr ? int32_t(blank - text) : -1;
    Text mine, last;
    Put(mine, text);
    Put(last, f.entries[n - 1]);
    if (p > 0) {
      mine[p] = '\0';
      last[p] = '\0';
    }
    if (std::strcmp(mine, last) == 0) {
      Put(f.entries[n - 1], text);
      return true;
    }
  }
  int32_t i = n;
  // A setting moves in front of the trailing run of "get_" entries: [set_a 1, get_x, get_y] plus
  // "set_b 2" gives [set_a 1, set_b 2, get_x, get_y].
  if (!StartsWithGet(text)) {
    while (i > 0 && StartsWithGet(f.entries[i - 1])) {
      std::memcpy(f.entries[i], f.entries[i - 1], sizeof(Text));
      --i;
    }
  }
  std::memcpy(f.entries[i], text, sizeof(Text));
  ++f.count;
  return true;
}

// Only an exact duplicate of the head is dropped; no merge by first word happens here.
bool PrependToOutputFifo_Ymp400_USB(StrRef command) {
  Fifo& f = link.output;
  Text text;
  Put(text, command);
  if (f.count >= kFifoSize_Ymp400_USB) {
    ++link.lost;
    return false;
  }
  if (f.count > 0 && std::strcmp(f.entries[0], text) == 0) return true;
  std::memmove(f.entries[1], f.entries[0], sizeof(Text) * std::size_t(f.count));
  std::memcpy(f.entries[0], text, sizeof(Text));
  ++f.count;
  return true;
}

int32_t LostCommands_Ymp400_USB() { return link.lost; }

bool IsOpen_Ymp400_USB() { return link.handle != 0; }

bool IsConnected_Ymp400_USB() { return IsOpen_Ymp400_USB() && !link.detached; }

// The lost count and the detached flag survive a flush.
void Flush_Ymp400_USB() {
  Put(link.command, "");
  Put(link.error, "");
  link.output.count = 0;
  link.input.count = 0;
  link.overflow = false;
  link.sent = 0;
  link.received = 0;
}

void Shutdown_Ymp400_USB() {
  if (IsOpen_Ymp400_USB()) UnivUSB_Shutdown(link.handle);
  link.handle = 0;
}

void SetDebug_Ymp400_USB(bool on) { link.debug = on; }

// The pending deadline moves by the change in delay: a send at 10.0 with 0.05 was due at 10.05,
// and a new delay of 0.2 makes it due at 10.2.
void SetSendDelay_Ymp400_USB(double delay) {
  link.nextSendTime = link.nextSendTime - link.sendDelay + delay;
  link.sendDelay = delay;
}

void GetErrorText_Ymp400_USB(StrVar text) { Assign_Strings(text, link.error); }

// The handle is only forgotten, never shut down.
void InitModule_Ymp400_USB() {
  link.handle = 0;
  link.detached = false;
  link.overflow = false;
}

// Passing null restores the real-time clock.
void InstallClock_Ymp400_USB(double (*clock)()) { now = clock != nullptr ? clock : GetTime_RealTime; }
