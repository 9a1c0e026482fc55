// Converts fixed-layout records between their memory form and their file
// form with one list of field calls per record: InitProcs_Bytes points the
// field procedures at a record image and a direction (read in host order,
// read byte-swapped, or write in host order), and each call names a field's
// file offset and its memory variable. Also plain memory fill, compare, copy
// and byte-order reversal.
#pragma once

#include <cstdint>

// 0 read fields in host order, 1 read them byte-swapped, 2 write (pack) them
// in host order; any other value reads as 0. Files are always written in the
// writer's byte order; readers detect and swap.
using ByteProcessMode = uint8_t;

// The file image of the record being converted; NIL after start-up.
extern uint8_t* BasePtr_Bytes;

void InitProcs_Bytes(void* base, ByteProcessMode mode);
void InitModule_Bytes();

// Field procedures: (file offset from BasePtr_Bytes, memory variable).
extern void (*ProcessChar_Bytes)(int32_t offset, char& variable);
extern void (*ProcessBool_Bytes)(int32_t offset, bool& variable);
extern void (*ProcessByte_Bytes)(int32_t offset, uint8_t& variable);
extern void (*ProcessSet16_Bytes)(int32_t offset, uint16_t& variable);
extern void (*ProcessInt16_Bytes)(int32_t offset, int16_t& variable);
extern void (*ProcessCard16_Bytes)(int32_t offset, uint16_t& variable);
extern void (*ProcessWord16_Bytes)(int32_t offset, uint16_t& variable);
extern void (*ProcessInt32_Bytes)(int32_t offset, int32_t& variable);
extern void (*ProcessCard32_Bytes)(int32_t offset, uint32_t& variable);
extern void (*ProcessSReal_Bytes)(int32_t offset, float& variable);
extern void (*ProcessLReal_Bytes)(int32_t offset, double& variable);
// File field: a 4-byte IEEE single; memory variable: a double.
extern void (*ProcessSToLReal_Bytes)(int32_t offset, double& variable);
extern void (*ProcessSToLReals_Bytes)(int32_t offset, double* first, int32_t count);
// Arrays of count items of 1, 2, 4 or 8 bytes.
extern void (*ProcessPoly8_Bytes)(int32_t offset, void* first, int32_t count);
extern void (*ProcessPoly16_Bytes)(int32_t offset, void* first, int32_t count);
extern void (*ProcessPoly32_Bytes)(int32_t offset, void* first, int32_t count);
extern void (*ProcessPoly64_Bytes)(int32_t offset, void* first, int32_t count);

// The routines the field procedures are pointed at.
void CopyChar_Bytes(int32_t offset, char& variable);
void PackChar_Bytes(int32_t offset, char& variable);
void CopyBool_Bytes(int32_t offset, bool& variable);
void PackBool_Bytes(int32_t offset, bool& variable);
void CopyByte_Bytes(int32_t offset, uint8_t& variable);
void PackByte_Bytes(int32_t offset, uint8_t& variable);
void CopySet16_Bytes(int32_t offset, uint16_t& variable);
void SwapSet16_Bytes(int32_t offset, uint16_t& variable);
void PackSet16_Bytes(int32_t offset, uint16_t& variable);
void CopyInt16_Bytes(int32_t offset, int16_t& variable);
void SwapInt16_Bytes(int32_t offset, int16_t& variable);
void PackInt16_Bytes(int32_t offset, int16_t& variable);
void CopyCard16_Bytes(int32_t offset, uint16_t& variable);
void SwapCard16_Bytes(int32_t offset, uint16_t& variable);
void PackCard16_Bytes(int32_t offset, uint16_t& variable);
void CopyWord16_Bytes(int32_t offset, uint16_t& variable);
void SwapWord16_Bytes(int32_t offset, uint16_t& variable);
void PackWord16_Bytes(int32_t offset, uint16_t& variable);
void CopyInt32_Bytes(int32_t offset, int32_t& variable);
void SwapInt32_Bytes(int32_t offset, int32_t& variable);
void PackInt32_Bytes(int32_t offset, int32_t& variable);
void CopyCard32_Bytes(int32_t offset, uint32_t& variable);
void SwapCard32_Bytes(int32_t offset, uint32_t& variable);
void PackCard32_Bytes(int32_t offset, uint32_t& variable);
void CopySReal_Bytes(int32_t offset, float& variable);
void SwapSReal_Bytes(int32_t offset, float& variable);
void PackSReal_Bytes(int32_t offset, float& variable);
void CopyLReal_Bytes(int32_t offset, double& variable);
void SwapLReal_Bytes(int32_t offset, double& variable);
void PackLReal_Bytes(int32_t offset, double& variable);
void CopySToLReal_Bytes(int32_t offset, double& variable);
void SwapSToLReal_Bytes(int32_t offset, double& variable);
void PackLToSReal_Bytes(int32_t offset, double& variable);
void CopySToLReals_Bytes(int32_t offset, double* first, int32_t count);
void SwapSToLReals_Bytes(int32_t offset, double* first, int32_t count);
void PackLToSReals_Bytes(int32_t offset, double* first, int32_t count);
void CopyBytes8_Bytes(int32_t offset, void* first, int32_t count);
void PackBytes8_Bytes(int32_t offset, void* first, int32_t count);
void CopyBytes16_Bytes(int32_t offset, void* first, int32_t count);
void SwapBytes16_Bytes(int32_t offset, void* first, int32_t count);
void PackBytes16_Bytes(int32_t offset, void* first, int32_t count);
void CopyBytes32_Bytes(int32_t offset, void* first, int32_t count);
void SwapBytes32_Bytes(int32_t offset, void* first, int32_t count);
void PackBytes32_Bytes(int32_t offset, void* first, int32_t count);
void CopyBytes64_Bytes(int32_t offset, void* first, int32_t count);
void SwapBytes64_Bytes(int32_t offset, void* first, int32_t count);
void PackBytes64_Bytes(int32_t offset, void* first, int32_t count);

// Memory procedures. NIL areas and counts of 0 or less do nothing.
// FALSE when a or b is NIL (even for count 0); TRUE for count <= 0.
bool Equal_Bytes(const void* a, const void* b, int32_t count);
void SetArray_Bytes(void* area, int32_t count, uint8_t value);
// Overlap-safe.
void CopyArray_Bytes(const void* src, void* dst, int32_t count);
// count items, each with its bytes reversed; src and dst may be the same area.
void SwapByte2Array_Bytes(const void* src, void* dst, int32_t count);
void SwapByte4Array_Bytes(const void* src, void* dst, int32_t count);
void SwapByte8Array_Bytes(const void* src, void* dst, int32_t count);
// Item size 2, 4 or 8; any other size does nothing.
void SwapArray_Bytes(int32_t itemSize, const void* src, void* dst, int32_t count);

int16_t SwappedInt16_Bytes(int16_t value);
uint16_t SwappedCard16_Bytes(uint16_t value);
uint16_t SwappedSet16_Bytes(uint16_t value);
int32_t SwappedInt32_Bytes(int32_t value);
uint32_t SwappedCard32_Bytes(uint32_t value);
float SwappedSReal_Bytes(float value);
double SwappedLReal_Bytes(double value);
