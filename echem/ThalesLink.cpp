// The outside workstation's events over a link without transport.
#include "echem/ThalesLink.h"

#include "base/Strings.h"
#include "base/TermIO.h"
#include "echem/EchemMethods.h"
#include "settings/Setup.h"
#include "shell/Alert.h"
#include "stimulus/Stim.h"
#include "tree/RunState.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The default hooks: the link is off, a send answers -1, and a receive clears the reply and
// answers -1, so the poll never sees a reply.
bool Off() { return false; }
int32_t NoSend(const std::string&) { return -1; }
int32_t NoReply(std::string& reply) {
  reply.clear();
  return -1;
}

Hooks_ThalesLink hooks{Off, NoSend, NoReply};
// Connect writes its line only while this is 0. Nothing here sets it otherwise.
uint8_t deviceId = 0;
bool running = false;

// The run-state flag and `running` always change together. The poll's reply or Stop_ThalesLink
// releases both.
void Hold(bool on) {
  running = on;
  State_StimBase.externalEvent = on;
}

void Line(const std::string& text) { WriteLine_TermIO(StrRef(text)); }

// Right-aligned in four characters: 0 becomes "   0".
std::string Width4(int32_t x) {
  char text[16];
  std::snprintf(text, sizeof text, "%4d", static_cast<int>(x));
  return text;
}

void Connect() {
  if (!hooks.enabled() || deviceId != 0) return;
  Line("Thales Connect. DevID:" + Width4(deviceId));
}

void Disconnect() {
  deviceId = 0;
  Line("Thales Disconnect. DevID:" + Width4(deviceId));
}

// Commands longer than 256 characters are cut before logging. The result line shows the send
// hook's answer, -1 by default.
void Send(std::string command) {
  if (!hooks.enabled()) return;
  if (command.size() > 256) command.resize(256);
  Line("Thales Send: " + command);
  Line("Result: " + Width4(hooks.send(command)));
}

// Five decimals in 10 characters, or scientific in 10 when that is longer.
std::string Fixed(double x) {
  char text[64] = {};
  std::snprintf(text, sizeof text, "%10.5f", x);
  if (std::strlen(text) > 10) std::snprintf(text, sizeof text, "%10.4E", x);
  return text;
}

// The sequence that gives a workstation run its series: one in the pool
// under its name, made again at every run (a run leaves no sequence behind
// for the next one to add to).
TreeNode BuildSequence(const ThalesEisPayload& eis) {
  TreeNode sequence = PoolSequence_EchemMethods("ThEIS", 7, 1);
  if (sequence == nullptr) {
    OK_Alert(StrRef::FromC("Thales Impedance Spectroscopy: creating stimulus failed."));
    return nullptr;
  }
  StimulationRecord& s = *AsStimulation_Stim(sequence);
  Assign_Strings(StrVar(s.analysisName, sizeof s.analysisName - 1), StrRef::FromC("ThEIS"));
  // The workstation measures; the series only needs a valid interval, here
  // the period of the lowest frequency spread over the steps of a decade.
  const double lowest = eis.ThEisFMin > 0.0 ? eis.ThEisFMin : 1.0;
  s.sampleInterval = SampleInterval_EchemMethods(1.0 / lowest / (eis.ThEisSteps > 0 ? eis.ThEisSteps : 1));
  s.numberSweeps = 2;
  s.numberLeaks = 0;
  s.filterFactor = 3.0;
  // Only channel 1 drives the holding DAC. All seven inputs are computed, channels 1 and 2 are
  // named "Real" and "Imag", and each gets a 50 ms constant segment at 0 V.
  for (int32_t c = 1; c <= 7; ++c) {
    StimChannelRecord& ch = *AsChannel_Stim(Get_Tree(sequence, c));
    ch.linkedChannel = 1;
    ch.compression = 1;
    ch.relevantXSegment = ch.relevantYSegment = 1;
    ch.leakOn = false;
    ch.adcInputKind = static_cast<uint8_t>(AdcInputKind::Computed);
    ch.adcChannel = 0;
    ch.dacChannel = c == 1 ? Settings_Setup.HoldOut : 0;
    ch.stimOutputKind = static_cast<uint8_t>(c == 1 ? StimOutputKind::Analog : StimOutputKind::None);
    ch.stimFlags = c == 1 ? StimScale_StimFlags : 0;
    Assign_Strings(StrVar(ch.adcUnit, sizeof ch.adcUnit - 1), StrRef::FromC(c == 4 ? "\xA1" : ""));
    const char* instruction = c == 1 ? ";Name=\"Real\"" : c == 2 ? ";Name=\"Imag\"" : "";
    Assign_Strings(StrVar(ch.buildInstruction, sizeof ch.buildInstruction - 1), StrRef::FromC(instruction));
    StimSegmentRecord& seg = *AsSegment_Stim(Get_Tree(Get_Tree(sequence, c), 1));
    seg.segClass = static_cast<uint8_t>(SegmentClass::Constant);
    seg.voltage = 0.0;
    seg.voltageSource = 1;
    seg.duration = 0.05;
  }
  return sequence;
}

// The payload as the event's record holds it: its bytes may sit anywhere.
template <typename Payload>
Payload Read(const uint8_t* payload) {
  // Precondition: the buffer holds at least sizeof(Payload) bytes.
  Payload p{};
  std::memcpy(&p, payload, sizeof p);
  return p;
}

// The link-off check comes first, so a missing payload is reported as a link failure while the
// link is off. Otherwise a missing payload fails silently.
bool Refused(const uint8_t* payload, const char* keyword) {
  if (!hooks.enabled()) {
    Line(std::string(" ## ") + keyword + " event failed: the outside workstation link is off ## ");
    return true;
  }
  return payload == nullptr;
}

}  // namespace

// Each null field falls back on its own default, leaving no null function pointer to call.
void InstallHooks_ThalesLink(const Hooks_ThalesLink& h) {
  hooks.enabled = h.enabled != nullptr ? h.enabled : Off;
  hooks.send = h.send != nullptr ? h.send : NoSend;
  hooks.receive = h.receive != nullptr ? h.receive : NoReply;
}

// The installed hooks and the run-state flag are left as they are.
void InitModule_ThalesLink() {
  deviceId = 0;
  running = false;
}

bool IsUsingThales_ThalesLink() { return hooks.enabled(); }
bool Running_ThalesLink() { return running; }

// Colon-separated key=value pairs. The amplitude is sent × 1000, and both dfl and dfm take the
// step count. Only ThEisDirDown == 1 selects direction 1.
std::string ParameterLine_ThalesLink(const ThalesEisPayload& eis) {
  std::string line = "UseRuleFile=0:";
  line += "Fmin=" + Fixed(eis.ThEisFMin) + ":";
  line += "Fmax=" + Fixed(eis.ThEisFMax) + ":";
  line += "Fstart=" + Fixed(eis.ThEisFStart) + ":";
  line += "Ampl=" + Fixed(eis.ThEisAmpl * 1000.0) + ":";
  line += "dfl=" + std::to_string(eis.ThEisSteps) + ":";
  line += "dfm=" + std::to_string(eis.ThEisSteps) + ":";
  line += "Nwl=" + std::to_string(eis.ThEisNwl) + ":";
  line += "Nws=" + std::to_string(eis.ThEisNws) + ":";
  line += "ScanStrategy=0:";
  line += eis.ThEisDirDown == 1 ? "ScanDirection=1:" : "ScanDirection=0:";
  if (line.size() > 255) line.resize(255);
  return line;
}

bool StartThEis_ThalesLink(const ThalesEisPayload& eis) {
  if (!hooks.enabled()) return false;
  std::string command;
  if (eis.ThEisRun != 0) {
    Line(" Build a PGF Sequence ");
    Line("  Sweeps:");
    // Without its series the run would be reported as done with nothing
    // to show for it: the event fails instead.
    if (BuildSequence(eis) == nullptr) return false;
    Line("Run Thales Impedance Spectroscopy (EIS)");
    command = "EIS:";
  } else {
    Line("Send Parameters to Thales Software");
    Connect();
    command = ParameterLine_ThalesLink(eis);
    Line(command);
  }
  // The hold is set before sending and the send's answer is not checked. With the default hooks no
  // reply comes, so only Stop_ThalesLink releases it.
  Hold(true);
  Send(command);
  return true;
}

bool Event_ThalesLink(const ThalesPayload& thales) {
  if (!hooks.enabled()) return false;
  // When both flags are set, connect runs before disconnect.
  if (thales.ThalesConnect != 0) Connect();
  if (thales.ThalesDisconnect != 0) Disconnect();
  // strnlen lets a command fill the whole array without a terminating zero.
  const std::string command(thales.ThalesCommand, strnlen(thales.ThalesCommand, sizeof thales.ThalesCommand));
  if (!command.empty()) {
    Hold(true);
    Send(command);
  }
  return true;
}

bool ThEisEvent_ThalesLink(const uint8_t* payload) {
  if (Refused(payload, "Thales_EIS")) return false;
  return StartThEis_ThalesLink(Read<ThalesEisPayload>(payload));
}

bool ThalesEvent_ThalesLink(const uint8_t* payload) {
  if (Refused(payload, "Thales")) return false;
  return Event_ThalesLink(Read<ThalesPayload>(payload));
}

void PeriodicTask_ThalesLink() {
  if (!hooks.enabled() || !running) return;
  std::string reply;
  const int32_t n = hooks.receive(reply);
  // Only a positive answer counts as a reply. It is written to the notebook and ends the hold.
  if (n <= 0) return;
  Line(reply);
  Hold(false);
}

void Stop_ThalesLink() {
  if (running) Hold(false);
}

TreeNode Sequence_ThalesLink() {
  // Returns the first pool entry named "ThEIS", or nullptr when there is no pool or no such entry.
  for (int32_t i = 1; PgfPoolRoot_PgfBase != nullptr && i <= Entries_Tree(PgfPoolRoot_PgfBase); ++i) {
    TreeNode s = Get_Tree(PgfPoolRoot_PgfBase, i);
    if (std::string(AsStimulation_Stim(s)->entryName) == "ThEIS") return s;
  }
  return nullptr;
}
