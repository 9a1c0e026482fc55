/*
 * Defines the one active Kelo40 state record that the header declares.
 */
#include "kelo/KeTypes.h"

KeState State_KeTypes;
