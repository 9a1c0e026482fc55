/*
 * Holds the last delivered event's code, character and modifiers, all starting at zero.
 */
#include "editor/ANSIBase.h"

EventCode LastKeyCode_ANSIBase = kEvNone;
uint8_t LastCharacter_ANSIBase = 0;
ModifierSet LastModifiers_ANSIBase = 0;
