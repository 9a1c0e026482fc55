/*
 * Checks how X11 keyboard input becomes classic key identities. A keysym, together with the base
 * keysym of the same key and the modifier bits, becomes a key code and a character. X event state
 * masks become classic modifier bits, and script key names resolve to a key plus a shift flag.
 * Keysyms built from a key code must type back the character they came from. Each test drives a
 * table of cases through one function and streams the input with every expectation, so the failing
 * row shows.
 */
#include "platform/KeyMap.h"

#include <gtest/gtest.h>

#include <X11/X.h>
#include <X11/keysym.h>

#include "platform/Events.h"

namespace {

// Each case gives the keysym the keyboard produced and the base keysym of that key without
// modifiers. Rows such as XK_exclam with base XK_1 expect the key code of the base key and the
// character of the produced keysym.
TEST(KeyMap, KeysymsBecomeClassicKeys) {
  struct Case {
    uint32_t keysym, base;
    uint16_t modifiers;
    uint8_t keyCode, character;
  };
  // A keysym that has a character but no physical key of its own, as XK_udiaeresis, still
  // translates, with kVkUnknown as its key code.
  const Case cases[] = {
      {XK_a, XK_a, 0, 0x00, 'a'},
      {XK_A, XK_a, kShiftKey, 0x00, 'A'},
      {XK_a, XK_a, kControlKey, 0x00, 0x01},       // control letters are control characters
      {XK_1, XK_1, kControlKey, 0x12, '1'},        // control digits stay digits (F-key rule above us)
      {XK_exclam, XK_1, kShiftKey, 0x12, '!'},
      {XK_q, XK_q, kCommandKey, 0x0C, 'q'},
      {XK_mu, XK_m, kOptionKey, 0x2E, 0xB5},       // AltGr+m types the micro sign
      {0x10003A9, XK_z, kOptionKey, 0x06, 0xBD},   // Unicode keysym for capital omega
      {XK_udiaeresis, XK_udiaeresis, 0, kVkUnknown, 0x9F},
      {XK_Return, XK_Return, 0, 0x24, 13},
      {XK_KP_Enter, XK_KP_Enter, 0, 0x4C, 3},
      {XK_KP_5, XK_KP_5, 0, 0x57, '5'},
      {XK_KP_Begin, XK_KP_Begin, 0, 0x57, '5'},    // keypad 5 with Num Lock off
      {XK_KP_Decimal, XK_KP_Decimal, 0, 0x41, '.'},
      {XK_KP_Multiply, XK_KP_Multiply, 0, 0x43, '*'},
      {XK_F1, XK_F1, 0, 0x7A, 16},
      {XK_F3, XK_F3, 0, 0x63, 16},
      {XK_F15, XK_F15, 0, 0x71, 16},
      {XK_Left, XK_Left, 0, 0x7B, 28},
      {XK_Up, XK_Up, 0, 0x7E, 30},
      {XK_BackSpace, XK_BackSpace, 0, 0x33, 8},
      {XK_Delete, XK_Delete, 0, 0x75, 127},
      {XK_Escape, XK_Escape, 0, 0x35, 27},
      {XK_Prior, XK_Prior, 0, 0x74, 11},
      {XK_Insert, XK_Insert, 0, 0x72, 5},
      {XK_ISO_Left_Tab, XK_Tab, kShiftKey, 0x30, 9},
  };
  for (const Case& c : cases) {
    KeyId key;
    // ASSERT ends the test at the first keysym that is refused, so the field checks below run only
    // on keys that translated.
    ASSERT_TRUE(KeyFromKeysym_KeyMap(c.keysym, c.base, c.modifiers, key)) << std::hex << c.keysym;
    EXPECT_EQ(key.keyCode, c.keyCode) << std::hex << c.keysym;
    EXPECT_EQ(key.character, c.character) << std::hex << c.keysym;
  }
  // Pure modifier keys, the level-3 shift and dead keys yield no key, so the function returns
  // false for each of them.
  KeyId key;
  EXPECT_FALSE(KeyFromKeysym_KeyMap(XK_Shift_L, XK_Shift_L, 0, key));
  EXPECT_FALSE(KeyFromKeysym_KeyMap(XK_ISO_Level3_Shift, XK_ISO_Level3_Shift, 0, key));
  EXPECT_FALSE(KeyFromKeysym_KeyMap(XK_dead_acute, XK_dead_acute, 0, key));
}

// Both Mod1 and Mod4 become the command key, Mod5 becomes option and Num Lock maps to nothing. The
// last row mixes in a mouse button bit to show that such bits are dropped.
TEST(KeyMap, XModifierStates) {
  struct Case {
    uint32_t state;
    uint16_t modifiers;
  };
  const Case cases[] = {
      {0, 0},
      {ShiftMask, kShiftKey},
      {LockMask, kCapsLockKey},
      {ControlMask, kControlKey},
      {Mod1Mask, kCommandKey},
      {Mod4Mask, kCommandKey},
      {Mod5Mask, kOptionKey},
      {Mod2Mask, 0},  // Num Lock is not a modifier of the classic keyboard
      {ShiftMask | Mod1Mask | Button1Mask, kShiftKey | kCommandKey},
  };
  for (const Case& c : cases) EXPECT_EQ(ModifiersFromXState_KeyMap(c.state), c.modifiers) << std::hex << c.state;
}

// Word names ignore case, as "return" and "Return" show. A single character keeps its case and
// reports shift for capitals and shifted punctuation. A name made of one UTF-8 encoded character
// is accepted with kVkUnknown as its key code.
TEST(KeyMap, NamesOfScriptKeys) {
  struct Case {
    const char* name;
    uint8_t keyCode, character;
    bool shift;
  };
  const Case cases[] = {
      {"a", 0x00, 'a', false},    {"A", 0x00, 'A', true},       {"?", 0x2C, '?', true},
      {"return", 0x24, 13, false}, {"Return", 0x24, 13, false}, {"enter", 0x34, 3, false},
      {"kpenter", 0x4C, 3, false}, {"kp5", 0x57, '5', false},   {"kp.", 0x41, '.', false},
      {"f10", 0x6D, 16, false},    {"help", 0x72, 5, false},     {"fwddelete", 0x75, 127, false},
      {"\xC2\xB5", kVkUnknown, 0xB5, false},                    {"space", 0x31, ' ', false},
  };
  for (const Case& c : cases) {
    KeyId key;
    // shift starts true so that the check below proves the function clears it for unshifted names
    // instead of leaving it untouched.
    bool shift = true;
    ASSERT_TRUE(KeyFromName_KeyMap(c.name, key, shift)) << c.name;
    EXPECT_EQ(key.keyCode, c.keyCode) << c.name;
    EXPECT_EQ(key.character, c.character) << c.name;
    EXPECT_EQ(shift, c.shift) << c.name;
  }
  KeyId key;
  bool shift = false;
  // An empty name, an unknown word, "f16", two letters and a control byte are each refused.
  for (const char* bad : {"", "foo", "f16", "ab", "\x01"}) EXPECT_FALSE(KeyFromName_KeyMap(bad, key, shift)) << bad;
}

// Round trip: the key code of each unshifted character on the main keys becomes a keysym, and that
// keysym must translate back to the same character and the same code.
TEST(KeyMap, SyntheticKeysymsTypeBackTheirCharacters) {
  for (const char* set : {"abcdefghijklmnopqrstuvwxyz", "0123456789", "-=[];',./`\\"}) {
    for (const char* c = set; *c != '\0'; ++c) {
      const uint8_t code = KeyCodeOfCharacter_KeyMap(uint8_t(*c));
      ASSERT_NE(code, kVkUnknown) << *c;
      const uint32_t keysym = KeysymOfKeyCode_KeyMap(code);
      KeyId key;
      ASSERT_TRUE(KeyFromKeysym_KeyMap(keysym, keysym, 0, key)) << *c;
      EXPECT_EQ(key.character, uint8_t(*c));
      EXPECT_EQ(key.keyCode, code);
    }
  }
  // A key code with a keysym of its own maps to it, and a code with none maps to 0.
  EXPECT_EQ(KeysymOfKeyCode_KeyMap(0x63), uint32_t(XK_F3));
  EXPECT_EQ(KeysymOfKeyCode_KeyMap(0xFF), 0u);
}

}  // namespace
