// The three-byte event every window receives: an event code, a character and
// a modifier set, and the record of the last event delivered. Macro files and
// key-assignment files store the same codes, so their values never change.
#pragma once

#include <cstdint>

// One byte; values 0..62 as listed below. A plain byte rather than an enum
// class because callers test ranges (keypad 7..24, function keys 25..39).
using EventCode = uint8_t;

enum : EventCode {
  kEvNone = 0,
  kEvConsumed = 1,  // the terminal layer already handled the event
  kEvCharacter = 2,
  kEvUp = 3,
  kEvDown = 4,
  kEvLeft = 5,
  kEvRight = 6,
  kEvKeypad0 = 7,  // keypad 0..9 are 7..16 in application mode
  kEvEnter = 17,
  kEvKeypadMinus = 18,
  kEvKeypadPlus = 19,
  kEvKeypadPoint = 20,
  kEvKeypadClear = 21,
  kEvKeypadEquals = 22,
  kEvKeypadDivide = 23,
  kEvKeypadMultiply = 24,
  kEvF1 = 25,  // F1..F15 are 25..39
  kEvF15 = 39,
  kEvHome = 40,
  kEvEnd = 41,
  kEvPageUp = 42,
  kEvPageDown = 43,
  kEvHelp = 44,
  kEvInsert = 45,  // not produced by the event layer
  kEvDelete = 46,
  kEvForwardDelete = 47,
  kEvMouseDown = 48,
  kEvDoubleClick = 49,
  kEvTripleClick = 50,
  kEvDrag = 51,
  kEvDeactivate = 52,
  kEvActivate = 53,
  kEvUpdate = 54,
  kEvFrontClick = 55,
  kEvMoved = 56,
  kEvCollapsed = 57,
  kEvResized = 58,
  kEvShown = 59,
  kEvClose = 60,
  kEvMenu = 61,
  kEvSuspendResume = 62,
};

// The high byte of the classic modifier word.
using ModifierSet = uint8_t;

enum : ModifierSet {
  kModCommand = 1,
  kModShift = 2,
  kModCapsLock = 4,
  kModOption = 8,
  kModControl = 16,
};

constexpr ModifierSet ModifierSetOf_ANSIBase(uint16_t modifierWord) noexcept {
  return ModifierSet((modifierWord >> 8) & 0x1F);
}

// The last delivered event. The protocol interpreter takes a waiting key from
// here and sets the code back to 1 and the character to 0.
extern EventCode LastKeyCode_ANSIBase;
extern uint8_t LastCharacter_ANSIBase;
extern ModifierSet LastModifiers_ANSIBase;
