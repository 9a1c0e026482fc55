// Strobed command sequences, the command cache with its shared framing, the
// YMP4 port and the TLK19 loop-back.
#include "interface/VexaBoards.h"

#include "interface/JVT.h"
#include "interface/JVTBase.h"

#include "base/RealTime.h"
#include "base/TermIO.h"
#include "settings/TellTaleFile.h"
#include "shell/Alert.h"

#include <algorithm>

namespace {

// These are bits 15, 14 and 10 of a command word. The masks 0xBFFF and 0xFBFF below clear bit 14
// and bit 10.
constexpr uint16_t kPortSelect = 0x8000;
constexpr uint16_t kStrobe = 0x4000;
constexpr uint16_t kChipSelect = 0x0400;

struct CommandCache {
  int16_t words[kCacheSize_VexaBoards] = {};
  // Counts words both cached and, when not caching, already played since the last flush;
  // cachedCommands counts sequences the same way.
  int32_t cachedWords = 0;
  int32_t cachedCommands = 0;
  // -1 until the first sequence, so that sequence takes the flush path, which does nothing on an
  // empty cache.
  int32_t channel = -1;
  double interval = 0.0;
  // The highest word count since StartTracking_VexaBoards, shown in the trace.
  int32_t mostWords = 0;
  bool caching = false;
  bool tracing = false;
};

CommandCache cache;
Clock_VexaBoards clock;

bool InterfaceClosed() {
  return Status_JVT() == InterfaceState::Closed;
}

int16_t Word(uint32_t value) {
  // Keeps the 16-bit pattern unchanged, so 0xC000 becomes -16384.
  return static_cast<int16_t>(static_cast<uint16_t>(value));
}

void PlayWords(int32_t channel, double interval, const int16_t* words, int32_t count) {
  // The stimulus is itself a facade operation, which would flush the cache
  // in the middle of sending it.
  InhibitFlush_JVT();
  Stim_JVT(channel, interval, words, count);
}

// The YMP5/YMP16 and QK520 ports: the strobe framed as the interface needs.
void SendCommand(int32_t channel, uint16_t port, bool maskChipSelect) {
  if (InterfaceClosed()) return;
  const uint16_t v = port | kStrobe;
  const double interval = MinSamplingTime_JVTBase;
  if (GetBoardType_JVT() != InterfaceType::Jvt21) {
    // For port 0x8123, v is 0xC123, giving C123, 8123, C123 and the idle 4000. One leading and one
    // trailing word are framing.
    const int16_t sequence[4] = {Word(v), Word(v & 0xBFFF), Word(v), Word(kStrobe)};
    CacheSequence_VexaBoards(channel, sequence, 4, 0, 1, interval);
    return;
  }
  // Bit 15 is cleared and the strobe set in the kept digital output state. The result is saved
  // back, so later sequences start from it.
  uint16_t d = static_cast<uint16_t>((DigitalOutState_JVTBase & 0x7FFF) | kStrobe);
  if (maskChipSelect) d &= static_cast<uint16_t>(~kChipSelect);
  DigitalOutState_JVTBase = d;
  const uint16_t e = d | kPortSelect;
  // The output state with the port select surrounds the strobed word, and chip select is dropped
  // in the fifth word. One leading and two trailing words frame the sequence.
  const int16_t sequence[6] = {Word(e), Word(v), Word(v & 0xBFFF), Word(v), Word(e & 0xFBFF), Word(d)};
  CacheSequence_VexaBoards(channel, sequence, 6, 1, 2, interval);
}

void TraceFlush() {
  WriteString_TermIO(cache.caching ? "CACHE: " : "cache: ");
  WriteTime_TermIO(GetTime_RealTime());
  WriteInt_TermIO(cache.cachedCommands, 9);
  WriteInt_TermIO(cache.cachedWords, 9);
  WriteInt_TermIO(cache.mostWords, 9);
  WriteLn_TermIO();
}

}  // namespace

void InitModule_VexaBoards() {
  const Clock_VexaBoards kept = clock;
  cache = CommandCache{};
  // The installed clock survives a module reset; only the cache is emptied.
  clock = kept;
  CommandCacheHooks_JVT hooks;
  hooks.flush = FlushCache_VexaBoards;
  hooks.clear = ClearCache_VexaBoards;
  // The facade flushes or clears this cache through these hooks.
  InstallCommandCacheHooks_JVT(hooks);
}

void SendToYmp5Port_VexaBoards(int32_t channel, uint16_t word, bool maskChipSelect) {
  SendCommand(channel, word | kPortSelect, maskChipSelect);
}

void SendToQK520Port_VexaBoards(int32_t channel, uint16_t word) {
  const uint16_t port = GetBoardType_JVT() == InterfaceType::Jvt21 ? (word | kPortSelect) : word;
  SendCommand(channel, port, false);
}

void SendToYmp4Port_VexaBoards(int32_t channel, uint16_t word) {
  const uint16_t w = (word & 0x7FFF) | kStrobe;
  const uint16_t d = static_cast<uint16_t>((DigitalOutState_JVTBase & 0x7FFF) | kStrobe);
  DigitalOutState_JVTBase = d;
  if (InterfaceClosed()) return;
  const int16_t sequence[4] = {Word(w), Word(w & 0xBFFF), Word(w), Word(d)};
  PlayWords(channel, MinSamplingTime_JVTBase, sequence, 4);
}

void InitKyvExtBoard_VexaBoards(int32_t channel) {
  for (const uint16_t word : {0x2D10, 0x2D20, 0x2D40, 0x2D80}) {
    SendToYmp5Port_VexaBoards(channel, word, false);
  }
}

void CacheSequence_VexaBoards(int32_t channel, const int16_t* words, int32_t count, int32_t front, int32_t back,
                              double interval) {
  if (count > 0 && channel != cache.channel) FlushCache_VexaBoards();
  // Appended to cached commands, a sequence shares its framing words.
  const bool shared = cache.caching && count > 0 && cache.cachedWords >= count;
  // Example: four words are cached as C123 8123 C123 4000, and C456 8456 C456 4000 is added with
  // front 1 and back 1. The trailing 4000 is dropped and 8456 C456 4000 appended, six words in
  // all.
  const int32_t adding = shared ? count - front - back : count;
  if (cache.cachedWords + adding > kMaxCachedWords_VexaBoards) {
    FlushCache_VexaBoards();
    // A sequence larger than the whole cache is dropped with an alert, not played.
    if (count > kMaxCachedWords_VexaBoards) {
      OK_Alert("JVT-Cache overflow!");
      return;
    }
  }
  if (cache.caching) {
    cache.channel = channel;
    cache.interval = interval;
    // The overflow flush above may have emptied the cache after shared was decided; in that case
    // the whole sequence is stored.
    if (shared && cache.cachedWords > 0) {
      cache.cachedWords -= back;
      std::copy(words + front, words + count, cache.words + cache.cachedWords);
      cache.cachedWords += count - front;
    } else {
      std::copy(words, words + count, cache.words + cache.cachedWords);
      cache.cachedWords += count;
    }
  } else {
    // The counts run on until the next flush as long as the channel stays.
    cache.channel = channel;
    PlayWords(channel, interval, words, count);
    // Counted even though already played, so the trace and mostWords see the traffic.
    cache.cachedWords += count;
  }
  ++cache.cachedCommands;
  cache.mostWords = std::max(cache.mostWords, cache.cachedWords);
}

void FlushCache_VexaBoards() {
  if (cache.cachedCommands == 0) return;
  if (cache.tracing) TraceFlush();
  // A closed interface plays nothing; telling the facade to skip its next
  // flush then would let a later command wait behind an acquisition.
  if (cache.caching && cache.cachedWords > 0 && !InterfaceClosed()) {
    // Zeroed before playing, so a flush reached again through the facade hook during the play
    // returns at once.
    cache.cachedCommands = 0;
    PlayWords(cache.channel, cache.interval, cache.words, cache.cachedWords);
  }
  // Without caching, or on a closed interface, only the counts are reset.
  cache.cachedWords = 0;
  cache.cachedCommands = 0;
}

void ClearCache_VexaBoards() {
  cache.cachedWords = 0;
  cache.cachedCommands = 0;
}

void Wait_VexaBoards(double seconds) {
  // Cached commands go out before the wait, not after it.
  FlushCache_VexaBoards();
  if (clock.wait != nullptr) {
    clock.wait(seconds);
  } else {
    Wait_RealTime(seconds);
  }
}

void GetCache_VexaBoards(int32_t& count, const int16_t*& address, uint16_t& idleWord) {
  count = cache.cachedWords;
  address = cache.words;
  // For Jvt21, this is the output state with bits 10, 14 and 15 cleared and then bits 14 and 15
  // set.
  idleWord = GetBoardType_JVT() == InterfaceType::Jvt21
                 ? static_cast<uint16_t>((DigitalOutState_JVTBase & 0x3BFF) | 0xC000)
                 : kStrobe;
}

void SetProperties_VexaBoards(bool caching, bool tracing) {
  // Switching off sends what is cached; switching on must start from an
  // empty cache, not from the counts of commands already played, whose words
  // a later flush would otherwise send a second time.
  if (caching != cache.caching) FlushCache_VexaBoards();
  cache.caching = caching;
  const bool startTracking = tracing && !cache.tracing;
  cache.tracing = tracing;
  // Tracking starts only on a switch from not tracing to tracing.
  if (startTracking) StartTracking_VexaBoards();
}

void StartTracking_VexaBoards() {
  cache.mostWords = 0;
  if (cache.tracing) {
    WriteLn_TermIO();
    WriteLn_TermIO();
    WriteString_TermIO("StartTracking ");
  }
}

int32_t CachedCommands_VexaBoards() {
  return cache.cachedCommands;
}

int32_t MostWords_VexaBoards() {
  return cache.mostWords;
}

bool TLK19Present_VexaBoards() {
  // The tell-tale file counts as presence without touching the interface.
  if (Exists_TellTaleFile("TLK19.On")) return true;
  if (InterfaceClosed()) return false;
  const uint16_t d = GetDigitalOutState_JVT();
  SetDigValue_JVT(d | 0x8000);
  const uint16_t high = ReadDigitalIO_JVT();
  SetDigValue_JVT(d & 0x7FFF);
  const uint16_t low = ReadDigitalIO_JVT();
  // Present when input bit 14 follows output bit 15 as it is set and then cleared. Output bit 15
  // is left cleared.
  return (high & 0x4000) != 0 && (low & 0x4000) == 0;
}

bool TLK19Initialize_VexaBoards() {
  if (InterfaceClosed()) return Exists_TellTaleFile("TLK19.On");
  const uint16_t d = GetDigitalOutState_JVT() & 0x7FFF;
  // Bit 15 is cleared and bit 14 of the state kept. The three writes pulse bit 15 and then return
  // to d.
  const uint16_t v = 0x00C0 | (d & 0x4000);
  SetDigValue_JVT(v | 0x8000);
  SetDigValue_JVT(v);
  SetDigValue_JVT(d);
  return TLK19Present_VexaBoards();
}

void InstallClock_VexaBoards(Clock_VexaBoards installed) {
  clock = installed;
}

double GetTime_VexaBoards() {
  // An installed clock replaces real time, as clock.wait does in Wait_VexaBoards.
  return clock.now != nullptr ? clock.now() : GetTime_RealTime();
}
