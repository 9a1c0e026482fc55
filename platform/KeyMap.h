// Key identities: from X keysyms and from key names to the Mac-style virtual
// key code and Mac OS Roman character that the event layer translates.
//
// The event layer's translation table was written for the classic keyboard
// (US layout codes, keypad and function keys at fixed codes), so every source
// of keys maps onto that keyboard here and nowhere else.
#pragma once

#include <cstdint>
#include <string_view>

struct KeyId {
  uint8_t keyCode = 0;
  uint8_t character = 0;
};

// Virtual key codes the rest of the platform refers to by name.
enum : uint8_t {
  kVkReturn = 0x24,
  kVkTab = 0x30,
  kVkSpace = 0x31,
  kVkDelete = 0x33,  // the backspace key
  kVkEnter = 0x34,
  kVkEscape = 0x35,
  kVkCommand = 0x37,
  kVkShift = 0x38,
  kVkCapsLock = 0x39,
  kVkOption = 0x3A,
  kVkControl = 0x3B,
  kVkKeypadEnter = 0x4C,
  kVkHelp = 0x72,
  kVkHome = 0x73,
  kVkPageUp = 0x74,
  kVkForwardDelete = 0x75,
  kVkEnd = 0x77,
  kVkPageDown = 0x79,
  kVkLeft = 0x7B,
  kVkRight = 0x7C,
  kVkDown = 0x7D,
  kVkUp = 0x7E,
  kVkUnknown = 0x0A,  // a key the classic layout has no place for; translates as a plain character
};

// The key of a character on the US layout (letters in either case, digits,
// punctuation); kVkUnknown for anything else.
uint8_t KeyCodeOfCharacter_KeyMap(uint8_t macRomanCharacter) noexcept;

// An X key press. `keysym` is the symbol with shift and lock applied,
// `baseKeysym` the symbol of the key without modifiers (it decides the key
// code of printable keys), `modifiers` the classic modifier word. False for
// keys that give no key event (modifier keys alone, unknown dead keys).
bool KeyFromKeysym_KeyMap(uint32_t keysym, uint32_t baseKeysym, uint16_t modifiers, KeyId& key) noexcept;

// The classic modifier word of an X modifier state. Alt and Super act as the
// command key, AltGr (Mod5) as option, so Control stays free for the
// Control+digit function keys.
uint16_t ModifiersFromXState_KeyMap(uint32_t xState) noexcept;

// A key by name, as event scripts write it: "return", "enter", "tab", "space",
// "delete", "fwddelete", "escape", "home", "end", "pageup", "pagedown",
// "left", "right", "up", "down", "help", "clear", "f1".."f15", "kp0".."kp9",
// "kp.", "kp+", "kp-", "kp*", "kp/", "kp=", "kpenter", or one character
// (UTF-8, converted to Mac OS Roman). `impliedShift` is set for characters
// that need the shift key on the US layout.
bool KeyFromName_KeyMap(std::string_view name, KeyId& key, bool& impliedShift) noexcept;

// The X keysym that types a virtual key code on a US keyboard (for synthetic
// input in tests); 0 when there is none.
uint32_t KeysymOfKeyCode_KeyMap(uint8_t keyCode) noexcept;
