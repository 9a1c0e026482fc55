// The payload of an event, laid out per kind: the fields the line readers
// fill and the writers and the interpreter read. Each layout fits the
// event's 256 payload bytes and is reached through the As… accessor of its
// kind.
#pragma once

#include "protocol/ProtTree.h"

#include <cstdint>

// Kind 1, Acquire: run options of the interpreter.
struct AcquirePayload {
  double AcqMinWait;
  double runTime;
  uint8_t AcqSetMinWait;
  uint8_t runByte;
  uint8_t AcqSetRmemb;
  uint8_t AcqRmemb;
  uint8_t AcqSetWrite;
  uint8_t AcqWrite;
  uint8_t AcqSetWipe;
  uint8_t AcqWipe;
};

// A key of waits and breaks: an event code and its character.
struct StoredKey {
  uint8_t code;
  uint8_t character;
};

// Kinds 2 and 3, Series and Sweep.
struct SequencePayload {
  char SeqName[32];
  char SeqLabel[32];
  char SeqBreakKeyNames[80];
  char SeqComment[80];
  int32_t SeqAverages;
  uint8_t SeqSetAverages;
  uint8_t SeqAutoSample;
  StoredKey SeqBreakKeys[8];
};

// Kind 4, Amplifier.
struct AmplifierPayload {
  double AmplHolding;
  uint8_t AmplCFast;
  uint8_t AmplCSlow;
  uint8_t AmplSetHolding;
  uint8_t AmplSetMode;
  uint8_t AmplSelect;  // 0 the current amplifier, 1 one board, 2 all probes
  uint8_t AmplMode;
  uint8_t AmplIndex;
  uint8_t reserved;
  uint8_t AmplProbeSelect;  // 0 none, 1 probe n, 2 position n, 3 next position
  uint8_t AmplProbeIndex;
  uint8_t AmplAutoFilter;  // 0 unchanged, 1 on, 2 off
  uint8_t AmplCSlowLeak;
  uint8_t AmplSetOCP;
  uint8_t AmplTune;
};

// Kind 7, BREAK: 0 the protocol, 1 the enclosing REPEAT, 2 the enclosing IF.
struct BreakPayload {
  uint8_t BreakTarget;
};

// Kind 9, DigFilter: entries 1 to 32 and B1 to B4 (33 to 36).
inline constexpr int32_t FilterEntries_ProtPayload = 36;
struct DigFilterPayload {
  float FilterValue[FilterEntries_ProtPayload];
  uint8_t FilterSet[FilterEntries_ProtPayload];
};

// Kind 10, SetOsci; the three-way bytes are 0 unchanged, 1 on, 2 off.
struct SetOsciPayload {
  uint16_t OsciTraces[2];  // shown traces 0 to 15, then 16 to 31
  uint8_t OsciSetTraces;
  uint8_t OsciWipeOsci;
  uint8_t OsciWipeAnalysis;
  uint8_t OsciResetTimer;
  uint8_t OsciOverlaySweeps;
  uint8_t OsciOverlaySeries;
  uint8_t OsciSubtractZero;
  uint8_t OsciSubtractLeak;
  uint8_t OsciShowLeak;
  uint8_t OsciShowInfo;
};

// Kind 11, File; the store bytes are 0 unchanged, 1 on, 2 off.
struct FilePayload {
  char FileGroupLabel[80];
  uint8_t FileNewGroup;
  uint8_t FileNewExperiment;
  uint8_t FileUpdate;
  uint8_t FileStatus;
  uint8_t FileNewFile;
  uint8_t FileClose;
  uint8_t FileStore;
  uint8_t FileBreakStore;
};

template <typename Payload>
Payload& As_ProtPayload(ProtocolEventRecord& event) {
  static_assert(sizeof(Payload) <= sizeof event.payload && alignof(Payload) <= 8);
  return *reinterpret_cast<Payload*>(event.payload);
}
template <typename Payload>
const Payload& As_ProtPayload(const ProtocolEventRecord& event) {
  static_assert(sizeof(Payload) <= sizeof event.payload && alignof(Payload) <= 8);
  return *reinterpret_cast<const Payload*>(event.payload);
}
