/*
 * Translates keys between X keysyms, classic key codes with the characters they type, and the key
 * names of event scripts. Three tables drive it: kLayout gives each US-layout key code its plain
 * and shifted character, kNamedKeys the script names of keys that are not layout characters, and
 * kSymKeys the X keysyms of such keys. Characters are Mac OS Roman bytes, reached from keysyms
 * through their Unicode code point. X input goes through KeyFromKeysym_KeyMap and
 * ModifiersFromXState_KeyMap, script names through KeyFromName_KeyMap, and KeysymOfKeyCode_KeyMap
 * maps a key code back to a keysym.
 */
#include "platform/KeyMap.h"

#include "platform/Events.h"
#include "platform/MacRoman.h"

#include <X11/X.h>
#include <X11/keysym.h>

#include <cstring>
#include <string>

namespace {

// Unshifted and shifted character of each key of the US layout, by key code.
struct LayoutKey {
  uint8_t keyCode;
  char plain;
  char shifted;
};

// Lookups scan this table in order and take the first matching row; key codes absent here have no
// layout character.
constexpr LayoutKey kLayout[] = {
    {0x00, 'a', 'A'}, {0x01, 's', 'S'}, {0x02, 'd', 'D'}, {0x03, 'f', 'F'}, {0x04, 'h', 'H'},
    {0x05, 'g', 'G'}, {0x06, 'z', 'Z'}, {0x07, 'x', 'X'}, {0x08, 'c', 'C'}, {0x09, 'v', 'V'},
    {0x0B, 'b', 'B'}, {0x0C, 'q', 'Q'}, {0x0D, 'w', 'W'}, {0x0E, 'e', 'E'}, {0x0F, 'r', 'R'},
    {0x10, 'y', 'Y'}, {0x11, 't', 'T'}, {0x12, '1', '!'}, {0x13, '2', '@'}, {0x14, '3', '#'},
    {0x15, '4', '$'}, {0x16, '6', '^'}, {0x17, '5', '%'}, {0x18, '=', '+'}, {0x19, '9', '('},
    {0x1A, '7', '&'}, {0x1B, '-', '_'}, {0x1C, '8', '*'}, {0x1D, '0', ')'}, {0x1E, ']', '}'},
    {0x1F, 'o', 'O'}, {0x20, 'u', 'U'}, {0x21, '[', '{'}, {0x22, 'i', 'I'}, {0x23, 'p', 'P'},
    {0x25, 'l', 'L'}, {0x26, 'j', 'J'}, {0x27, '\'', '"'}, {0x28, 'k', 'K'}, {0x29, ';', ':'},
    {0x2A, '\\', '|'}, {0x2B, ',', '<'}, {0x2C, '/', '?'}, {0x2D, 'n', 'N'}, {0x2E, 'm', 'M'},
    {0x2F, '.', '>'}, {0x31, ' ', ' '}, {0x32, '`', '~'},
};

// Keys that are not characters of the layout: code, the character the
// classic keyboard typed for them, and their script name.
struct NamedKey {
  const char* name;
  uint8_t keyCode;
  uint8_t character;
};

// Names are lower case because KeyFromName_KeyMap lowercases before comparing; some keys have two
// names, such as delete and backspace, and every F-key types 16.
constexpr NamedKey kNamedKeys[] = {
    {"return", kVkReturn, 13},   {"enter", kVkEnter, 3},         {"tab", kVkTab, 9},
    {"space", kVkSpace, ' '},    {"delete", kVkDelete, 8},       {"backspace", kVkDelete, 8},
    {"fwddelete", kVkForwardDelete, 127},                        {"escape", kVkEscape, 27},
    {"esc", kVkEscape, 27},      {"home", kVkHome, 1},           {"end", kVkEnd, 4},
    {"pageup", kVkPageUp, 11},   {"pagedown", kVkPageDown, 12},  {"left", kVkLeft, 28},
    {"right", kVkRight, 29},     {"up", kVkUp, 30},              {"down", kVkDown, 31},
    {"help", kVkHelp, 5},        {"clear", 0x47, 27},            {"f1", 0x7A, 16},
    {"f2", 0x78, 16},            {"f3", 0x63, 16},               {"f4", 0x76, 16},
    {"f5", 0x60, 16},            {"f6", 0x61, 16},               {"f7", 0x62, 16},
    {"f8", 0x64, 16},            {"f9", 0x65, 16},               {"f10", 0x6D, 16},
    {"f11", 0x67, 16},           {"f12", 0x6F, 16},              {"f13", 0x69, 16},
    {"f14", 0x6B, 16},           {"f15", 0x71, 16},              {"kp0", 0x52, '0'},
    {"kp1", 0x53, '1'},          {"kp2", 0x54, '2'},             {"kp3", 0x55, '3'},
    {"kp4", 0x56, '4'},          {"kp5", 0x57, '5'},             {"kp6", 0x58, '6'},
    {"kp7", 0x59, '7'},          {"kp8", 0x5B, '8'},             {"kp9", 0x5C, '9'},
    {"kp.", 0x41, '.'},          {"kp+", 0x45, '+'},             {"kp-", 0x4E, '-'},
    {"kp*", 0x43, '*'},          {"kp/", 0x4B, '/'},             {"kp=", 0x51, '='},
    {"kpenter", kVkKeypadEnter, 3},
};

// X keysyms of keys that are not plain characters. The keypad types digits
// whatever the Num Lock state, as the classic keypad did.
struct SymKey {
  uint32_t keysym;
  uint8_t keyCode;
  uint8_t character;
};

// The first matching row wins in each direction: Help and Insert both give kVkHelp, and kVkHelp
// maps back to XK_Help.
constexpr SymKey kSymKeys[] = {
    {XK_Return, kVkReturn, 13},   {XK_Tab, kVkTab, 9},           {XK_ISO_Left_Tab, kVkTab, 9},
    {XK_BackSpace, kVkDelete, 8}, {XK_Escape, kVkEscape, 27},    {XK_Delete, kVkForwardDelete, 127},
    {XK_Home, kVkHome, 1},        {XK_End, kVkEnd, 4},           {XK_Prior, kVkPageUp, 11},
    {XK_Next, kVkPageDown, 12},   {XK_Left, kVkLeft, 28},        {XK_Right, kVkRight, 29},
    {XK_Up, kVkUp, 30},           {XK_Down, kVkDown, 31},        {XK_Help, kVkHelp, 5},
    {XK_Insert, kVkHelp, 5},      {XK_Num_Lock, 0x47, 27},       {XK_Clear, 0x47, 27},
    {XK_F1, 0x7A, 16},            {XK_F2, 0x78, 16},             {XK_F3, 0x63, 16},
    {XK_F4, 0x76, 16},            {XK_F5, 0x60, 16},             {XK_F6, 0x61, 16},
    {XK_F7, 0x62, 16},            {XK_F8, 0x64, 16},             {XK_F9, 0x65, 16},
    {XK_F10, 0x6D, 16},           {XK_F11, 0x67, 16},            {XK_F12, 0x6F, 16},
    {XK_F13, 0x69, 16},           {XK_F14, 0x6B, 16},            {XK_F15, 0x71, 16},
    {XK_KP_0, 0x52, '0'},         {XK_KP_1, 0x53, '1'},          {XK_KP_2, 0x54, '2'},
    {XK_KP_3, 0x55, '3'},         {XK_KP_4, 0x56, '4'},          {XK_KP_5, 0x57, '5'},
    {XK_KP_6, 0x58, '6'},         {XK_KP_7, 0x59, '7'},          {XK_KP_8, 0x5B, '8'},
    {XK_KP_9, 0x5C, '9'},         {XK_KP_Insert, 0x52, '0'},     {XK_KP_End, 0x53, '1'},
    {XK_KP_Down, 0x54, '2'},      {XK_KP_Next, 0x55, '3'},       {XK_KP_Left, 0x56, '4'},
    {XK_KP_Begin, 0x57, '5'},     {XK_KP_Right, 0x58, '6'},      {XK_KP_Home, 0x59, '7'},
    {XK_KP_Up, 0x5B, '8'},        {XK_KP_Prior, 0x5C, '9'},      {XK_KP_Decimal, 0x41, '.'},
    {XK_KP_Delete, 0x41, '.'},    {XK_KP_Separator, 0x41, '.'},  {XK_KP_Add, 0x45, '+'},
    {XK_KP_Subtract, 0x4E, '-'},  {XK_KP_Multiply, 0x43, '*'},   {XK_KP_Divide, 0x4B, '/'},
    {XK_KP_Equal, 0x51, '='},     {XK_KP_Enter, kVkKeypadEnter, 3},
    {XK_KP_Space, kVkSpace, ' '}, {XK_KP_Tab, kVkTab, 9},
};

// Covers the range from Shift_L to Hyper_R plus the level shifts and mode switch.
bool IsModifierKeysym(uint32_t keysym) {
  return (keysym >= XK_Shift_L && keysym <= XK_Hyper_R) || keysym == XK_ISO_Level3_Shift ||
         keysym == XK_ISO_Level5_Shift || keysym == XK_Mode_switch;
}

// The Unicode code point of a keysym that types a character, 0 otherwise.
char32_t CodePointOfKeysym(uint32_t keysym) {
  // Latin-1 keysyms equal their code points; keysyms whose top byte is 0x01 carry a code point in
  // the low 24 bits, so 0x010020AC gives 0x20AC.
  if ((keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0xFF)) return keysym;
  if ((keysym & 0xFF000000u) == 0x01000000u) return keysym & 0x00FFFFFFu;
  if (keysym == XK_EuroSign) return 0x20AC;
  return 0;
}

}  // namespace

// Returns the code of the first row where c is the plain or shifted character: '!' gives 0x12 and
// space 0x31; anything else gives kVkUnknown.
uint8_t KeyCodeOfCharacter_KeyMap(uint8_t c) noexcept {
  for (const LayoutKey& k : kLayout) {
    if (uint8_t(k.plain) == c || uint8_t(k.shifted) == c) return k.keyCode;
  }
  return kVkUnknown;
}

bool KeyFromKeysym_KeyMap(uint32_t keysym, uint32_t baseKeysym, uint16_t modifiers, KeyId& key) noexcept {
  // A press of a modifier alone yields no key, whether the keysym or its base is the modifier.
  if (IsModifierKeysym(keysym) || IsModifierKeysym(baseKeysym)) return false;
  // Special keys are matched by keysym first, so Return, arrows and the keypad never take the
  // character path below.
  for (const SymKey& s : kSymKeys) {
    if (s.keysym == keysym) {
      key = {s.keyCode, s.character};
      return true;
    }
  }
  const char32_t code = CodePointOfKeysym(keysym);
  if (code == 0) return false;
  uint8_t character = UnicodeToMacRoman(code);
  // Control turns letters and @[\]^_ into control characters, as it did on
  // the classic keyboard; Control+digit stays a digit for the F-key rule.
  if ((modifiers & kControlKey) != 0 && ((character >= '@' && character <= '_') || (character >= 'a' && character <= 'z'))) {
    // Keeps the low five bits: Control+a turns 0x61 into 1, and Control+[ gives 27.
    character = uint8_t(character & 0x1F);
  }
  const char32_t baseCode = CodePointOfKeysym(baseKeysym);
  const uint8_t baseCharacter = baseCode != 0 ? UnicodeToMacRoman(baseCode) : 0;
  // The key code comes from the base keysym, the key's unshifted meaning, so Shift+1 typing '!'
  // still gets 0x12; only ASCII bases are looked up.
  uint8_t keyCode = baseCode < 0x80 && baseCode != 0 ? KeyCodeOfCharacter_KeyMap(baseCharacter) : uint8_t(kVkUnknown);
  // When the base gives no code, an ASCII typed character is looked up instead; otherwise the code
  // stays kVkUnknown.
  if (keyCode == kVkUnknown && code < 0x80) keyCode = KeyCodeOfCharacter_KeyMap(uint8_t(code));
  key = {keyCode, character};
  return true;
}

uint16_t ModifiersFromXState_KeyMap(uint32_t xState) noexcept {
  uint16_t m = 0;
  if (xState & ShiftMask) m |= kShiftKey;
  if (xState & LockMask) m |= kCapsLockKey;
  if (xState & ControlMask) m |= kControlKey;
  // Either Mod1 or Mod4 gives command, and Mod5 gives option.
  if (xState & (Mod1Mask | Mod4Mask)) m |= kCommandKey;
  if (xState & Mod5Mask) m |= kOptionKey;
  return m;
}

bool KeyFromName_KeyMap(std::string_view name, KeyId& key, bool& impliedShift) noexcept {
  impliedShift = false;
  if (name.empty()) return false;
  // Names longer than one byte are matched against the named keys case-insensitively, so "Return"
  // and "RETURN" both work; a single byte skips this, so "a" is the letter.
  if (name.size() > 1) {
    std::string lower(name);
    for (char& c : lower) {
      if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
    for (const NamedKey& n : kNamedKeys) {
      if (lower == n.name) {
        key = {n.keyCode, n.character};
        return true;
      }
    }
  }
  // Otherwise the name must convert to exactly one printable Mac OS Roman byte.
  const std::string mac = Utf8ToMacRoman(name);
  if (mac.size() != 1) return false;
  const uint8_t c = uint8_t(mac[0]);
  if (c < 0x20 || c == 0x7F) return false;
  key = {KeyCodeOfCharacter_KeyMap(c), c};
  // "A" gives code 0x00, character 'A' and implied shift; space has equal plain and shifted
  // characters, so it implies none.
  for (const LayoutKey& k : kLayout) {
    if (uint8_t(k.shifted) == c && k.shifted != k.plain) impliedShift = true;
  }
  return true;
}

uint32_t KeysymOfKeyCode_KeyMap(uint8_t keyCode) noexcept {
  // A layout key returns its plain character, which is also its keysym for ASCII; then the first
  // kSymKeys row with that code, so kVkTab gives XK_Tab; 0 when neither table has the code.
  for (const LayoutKey& k : kLayout) {
    if (k.keyCode == keyCode) return uint8_t(k.plain);
  }
  for (const SymKey& s : kSymKeys) {
    if (s.keyCode == keyCode) return s.keysym;
  }
  return 0;
}
