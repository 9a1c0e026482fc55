/*
 * Implements the field procedures as one routine per field type and direction, plus byte-array
 * helpers. InitProcs_Bytes stores the record image in BasePtr_Bytes and points each Process*_Bytes
 * pointer at the Copy, Swap or Pack routine for the mode, so one list of field calls per record
 * serves both reading and writing. Each routine addresses its field as BasePtr_Bytes plus the
 * offset, so InitProcs_Bytes must have been given a real image before any field call. The
 * byte-order helpers at the end work on the memory they are given and do not touch BasePtr_Bytes.
 */
#include "base/Bytes.h"

#include <algorithm>
#include <cstring>

namespace {

// No bounds check: offset plus the field size must lie inside the image at BasePtr_Bytes.
uint8_t* Field(int32_t offset) { return BasePtr_Bytes + offset; }

// memcpy reads the field at any alignment, so offsets need not be multiples of the field size.
template <typename T>
void CopyIn(int32_t offset, T& variable) {
  std::memcpy(&variable, Field(offset), sizeof(T));
}

// Reverses the field's bytes into a local array before copying into the variable: file bytes 01 02
// 03 04 arrive in memory as 04 03 02 01.
template <typename T>
void SwapIn(int32_t offset, T& variable) {
  uint8_t bytes[sizeof(T)];
  std::reverse_copy(Field(offset), Field(offset) + sizeof(T), bytes);
  std::memcpy(&variable, bytes, sizeof(T));
}

// Writes the variable into the image; the reference parameter only matches the shared signature,
// and the variable is not changed.
template <typename T>
void PackOut(int32_t offset, T& variable) {
  std::memcpy(Field(offset), &variable, sizeof(T));
}

// Reverses each N-byte item from src into the same position in dst; count <= 0 or a null pointer
// does nothing.
template <std::size_t N>
void SwapItems(const void* src, void* dst, int32_t count) {
  if (src == nullptr || dst == nullptr || count <= 0) return;
  const auto* from = static_cast<const uint8_t*>(src);
  auto* to = static_cast<uint8_t*>(dst);
  for (int32_t i = 0; i < count; ++i) {
    uint8_t item[N];
    std::memcpy(item, from + static_cast<std::size_t>(i) * N, N);  // src may be dst
    std::reverse_copy(item, item + N, to + static_cast<std::size_t>(i) * N);
  }
}

// Returns value with its bytes in reverse order; the value's bit pattern is never read as a number
// in between.
template <typename T>
T Swapped(T value) {
  uint8_t bytes[sizeof(T)];
  std::memcpy(bytes, &value, sizeof(T));
  std::reverse(bytes, bytes + sizeof(T));
  std::memcpy(&value, bytes, sizeof(T));
  return value;
}

// No swapping: count items of size bytes move with one memcpy, and count <= 0 copies nothing.
void ArrayIn(int32_t offset, void* first, int32_t count, std::size_t size) {
  if (count > 0) std::memcpy(first, Field(offset), static_cast<std::size_t>(count) * size);
}

void ArrayOut(int32_t offset, void* first, int32_t count, std::size_t size) {
  if (count > 0) std::memcpy(Field(offset), first, static_cast<std::size_t>(count) * size);
}

}  // namespace

// nullptr until InitProcs_Bytes is given an image.
uint8_t* BasePtr_Bytes = nullptr;

// Char, Bool and Byte fields have only Copy and Pack forms, because one byte reads the same in
// either byte order.
void CopyChar_Bytes(int32_t offset, char& variable) { CopyIn(offset, variable); }
void PackChar_Bytes(int32_t offset, char& variable) { PackOut(offset, variable); }
// Any non-zero byte reads as TRUE; a bool holding another value would be
// undefined. Writing stores 0 or 1.
void CopyBool_Bytes(int32_t offset, bool& variable) { variable = *Field(offset) != 0; }
void PackBool_Bytes(int32_t offset, bool& variable) { *Field(offset) = variable ? 1 : 0; }
void CopyByte_Bytes(int32_t offset, uint8_t& variable) { CopyIn(offset, variable); }
void PackByte_Bytes(int32_t offset, uint8_t& variable) { PackOut(offset, variable); }
// The Set16, Card16 and Word16 routines have the same bodies and differ only in name.
void CopySet16_Bytes(int32_t offset, uint16_t& variable) { CopyIn(offset, variable); }
void SwapSet16_Bytes(int32_t offset, uint16_t& variable) { SwapIn(offset, variable); }
void PackSet16_Bytes(int32_t offset, uint16_t& variable) { PackOut(offset, variable); }
void CopyInt16_Bytes(int32_t offset, int16_t& variable) { CopyIn(offset, variable); }
void SwapInt16_Bytes(int32_t offset, int16_t& variable) { SwapIn(offset, variable); }
void PackInt16_Bytes(int32_t offset, int16_t& variable) { PackOut(offset, variable); }
void CopyCard16_Bytes(int32_t offset, uint16_t& variable) { CopyIn(offset, variable); }
void SwapCard16_Bytes(int32_t offset, uint16_t& variable) { SwapIn(offset, variable); }
void PackCard16_Bytes(int32_t offset, uint16_t& variable) { PackOut(offset, variable); }
void CopyWord16_Bytes(int32_t offset, uint16_t& variable) { CopyIn(offset, variable); }
void SwapWord16_Bytes(int32_t offset, uint16_t& variable) { SwapIn(offset, variable); }
void PackWord16_Bytes(int32_t offset, uint16_t& variable) { PackOut(offset, variable); }
void CopyInt32_Bytes(int32_t offset, int32_t& variable) { CopyIn(offset, variable); }
void SwapInt32_Bytes(int32_t offset, int32_t& variable) { SwapIn(offset, variable); }
void PackInt32_Bytes(int32_t offset, int32_t& variable) { PackOut(offset, variable); }
void CopyCard32_Bytes(int32_t offset, uint32_t& variable) { CopyIn(offset, variable); }
void SwapCard32_Bytes(int32_t offset, uint32_t& variable) { SwapIn(offset, variable); }
void PackCard32_Bytes(int32_t offset, uint32_t& variable) { PackOut(offset, variable); }
// Swapping a real reverses all of its 4 or 8 bytes as one unit, as for an integer of that size.
void CopySReal_Bytes(int32_t offset, float& variable) { CopyIn(offset, variable); }
void SwapSReal_Bytes(int32_t offset, float& variable) { SwapIn(offset, variable); }
void PackSReal_Bytes(int32_t offset, float& variable) { PackOut(offset, variable); }
void CopyLReal_Bytes(int32_t offset, double& variable) { CopyIn(offset, variable); }
void SwapLReal_Bytes(int32_t offset, double& variable) { SwapIn(offset, variable); }
void PackLReal_Bytes(int32_t offset, double& variable) { PackOut(offset, variable); }

// Widens the 4-byte file single to a double; every float value is exactly representable as a
// double, so reading loses nothing.
void CopySToLReal_Bytes(int32_t offset, double& variable) {
  float single;
  CopyIn(offset, single);
  variable = single;
}

void SwapSToLReal_Bytes(int32_t offset, double& variable) {
  float single;
  SwapIn(offset, single);
  variable = single;
}

// Narrows the double to float when writing, so reading the field back can give a value that
// differs from the double that was written.
void PackLToSReal_Bytes(int32_t offset, double& variable) {
  float single = static_cast<float>(variable);
  PackOut(offset, single);
}

// File singles lie 4 bytes apart while the doubles lie in an array: item i is read from offset + 4
// * i, so i 2 comes from offset + 8 into first[2].
void CopySToLReals_Bytes(int32_t offset, double* first, int32_t count) {
  for (int32_t i = 0; i < count; ++i) CopySToLReal_Bytes(offset + 4 * i, first[i]);
}

void SwapSToLReals_Bytes(int32_t offset, double* first, int32_t count) {
  for (int32_t i = 0; i < count; ++i) SwapSToLReal_Bytes(offset + 4 * i, first[i]);
}

void PackLToSReals_Bytes(int32_t offset, double* first, int32_t count) {
  for (int32_t i = 0; i < count; ++i) PackLToSReal_Bytes(offset + 4 * i, first[i]);
}

// Bytes8 has no swap form, since single-byte items have no byte order.
void CopyBytes8_Bytes(int32_t offset, void* first, int32_t count) { ArrayIn(offset, first, count, 1); }
void PackBytes8_Bytes(int32_t offset, void* first, int32_t count) { ArrayOut(offset, first, count, 1); }
void CopyBytes16_Bytes(int32_t offset, void* first, int32_t count) { ArrayIn(offset, first, count, 2); }
// The swap forms reverse each item from the image into the caller's array and leave the image
// itself unchanged.
void SwapBytes16_Bytes(int32_t offset, void* first, int32_t count) { SwapItems<2>(Field(offset), first, count); }
void PackBytes16_Bytes(int32_t offset, void* first, int32_t count) { ArrayOut(offset, first, count, 2); }
void CopyBytes32_Bytes(int32_t offset, void* first, int32_t count) { ArrayIn(offset, first, count, 4); }
void SwapBytes32_Bytes(int32_t offset, void* first, int32_t count) { SwapItems<4>(Field(offset), first, count); }
void PackBytes32_Bytes(int32_t offset, void* first, int32_t count) { ArrayOut(offset, first, count, 4); }
void CopyBytes64_Bytes(int32_t offset, void* first, int32_t count) { ArrayIn(offset, first, count, 8); }
void SwapBytes64_Bytes(int32_t offset, void* first, int32_t count) { SwapItems<8>(Field(offset), first, count); }
void PackBytes64_Bytes(int32_t offset, void* first, int32_t count) { ArrayOut(offset, first, count, 8); }

// Start out on the host-order read routines, matching mode 0, so no pointer is ever null.
void (*ProcessChar_Bytes)(int32_t, char&) = CopyChar_Bytes;
void (*ProcessBool_Bytes)(int32_t, bool&) = CopyBool_Bytes;
void (*ProcessByte_Bytes)(int32_t, uint8_t&) = CopyByte_Bytes;
void (*ProcessSet16_Bytes)(int32_t, uint16_t&) = CopySet16_Bytes;
void (*ProcessInt16_Bytes)(int32_t, int16_t&) = CopyInt16_Bytes;
void (*ProcessCard16_Bytes)(int32_t, uint16_t&) = CopyCard16_Bytes;
void (*ProcessWord16_Bytes)(int32_t, uint16_t&) = CopyWord16_Bytes;
void (*ProcessInt32_Bytes)(int32_t, int32_t&) = CopyInt32_Bytes;
void (*ProcessCard32_Bytes)(int32_t, uint32_t&) = CopyCard32_Bytes;
void (*ProcessSReal_Bytes)(int32_t, float&) = CopySReal_Bytes;
void (*ProcessLReal_Bytes)(int32_t, double&) = CopyLReal_Bytes;
void (*ProcessSToLReal_Bytes)(int32_t, double&) = CopySToLReal_Bytes;
void (*ProcessSToLReals_Bytes)(int32_t, double*, int32_t) = CopySToLReals_Bytes;
void (*ProcessPoly8_Bytes)(int32_t, void*, int32_t) = CopyBytes8_Bytes;
void (*ProcessPoly16_Bytes)(int32_t, void*, int32_t) = CopyBytes16_Bytes;
void (*ProcessPoly32_Bytes)(int32_t, void*, int32_t) = CopyBytes32_Bytes;
void (*ProcessPoly64_Bytes)(int32_t, void*, int32_t) = CopyBytes64_Bytes;

// Mode 2 is tested first, then mode 1; any other value leaves the Copy routines. Example: mode 1
// points ProcessInt32_Bytes at SwapInt32_Bytes while ProcessChar_Bytes stays on CopyChar_Bytes.
void InitProcs_Bytes(void* base, ByteProcessMode mode) {
  BasePtr_Bytes = static_cast<uint8_t*>(base);
  const bool swap = mode == 1;
  const bool pack = mode == 2;
  ProcessChar_Bytes = pack ? PackChar_Bytes : CopyChar_Bytes;
  ProcessBool_Bytes = pack ? PackBool_Bytes : CopyBool_Bytes;
  ProcessByte_Bytes = pack ? PackByte_Bytes : CopyByte_Bytes;
  ProcessSet16_Bytes = pack ? PackSet16_Bytes : swap ? SwapSet16_Bytes : CopySet16_Bytes;
  ProcessInt16_Bytes = pack ? PackInt16_Bytes : swap ? SwapInt16_Bytes : CopyInt16_Bytes;
  ProcessCard16_Bytes = pack ? PackCard16_Bytes : swap ? SwapCard16_Bytes : CopyCard16_Bytes;
  ProcessWord16_Bytes = pack ? PackWord16_Bytes : swap ? SwapWord16_Bytes : CopyWord16_Bytes;
  ProcessInt32_Bytes = pack ? PackInt32_Bytes : swap ? SwapInt32_Bytes : CopyInt32_Bytes;
  ProcessCard32_Bytes = pack ? PackCard32_Bytes : swap ? SwapCard32_Bytes : CopyCard32_Bytes;
  ProcessSReal_Bytes = pack ? PackSReal_Bytes : swap ? SwapSReal_Bytes : CopySReal_Bytes;
  ProcessLReal_Bytes = pack ? PackLReal_Bytes : swap ? SwapLReal_Bytes : CopyLReal_Bytes;
  // In pack mode this pointer writes the double narrowed to a 4-byte single, the reverse of the
  // two read forms.
  ProcessSToLReal_Bytes = pack ? PackLToSReal_Bytes : swap ? SwapSToLReal_Bytes : CopySToLReal_Bytes;
  ProcessSToLReals_Bytes = pack ? PackLToSReals_Bytes : swap ? SwapSToLReals_Bytes : CopySToLReals_Bytes;
  ProcessPoly8_Bytes = pack ? PackBytes8_Bytes : CopyBytes8_Bytes;
  ProcessPoly16_Bytes = pack ? PackBytes16_Bytes : swap ? SwapBytes16_Bytes : CopyBytes16_Bytes;
  ProcessPoly32_Bytes = pack ? PackBytes32_Bytes : swap ? SwapBytes32_Bytes : CopyBytes32_Bytes;
  ProcessPoly64_Bytes = pack ? PackBytes64_Bytes : swap ? SwapBytes64_Bytes : CopyBytes64_Bytes;
}

// Resets to mode 0 with no image, so field calls need a later InitProcs_Bytes with a real base.
void InitModule_Bytes() { InitProcs_Bytes(nullptr, 0); }

// memcmp compares every byte in the range, including any padding inside the compared records.
bool Equal_Bytes(const void* a, const void* b, int32_t count) {
  if (a == nullptr || b == nullptr) return false;
  if (count <= 0) return true;
  return std::memcmp(a, b, static_cast<std::size_t>(count)) == 0;
}

void SetArray_Bytes(void* area, int32_t count, uint8_t value) {
  if (area == nullptr || count <= 0) return;
  std::memset(area, value, static_cast<std::size_t>(count));
}

// memmove handles overlapping areas; src equal to dst returns early, since the copy would change
// nothing.
void CopyArray_Bytes(const void* src, void* dst, int32_t count) {
  if (src == nullptr || dst == nullptr || src == dst || count <= 0) return;
  std::memmove(dst, src, static_cast<std::size_t>(count));
}

void SwapByte2Array_Bytes(const void* src, void* dst, int32_t count) { SwapItems<2>(src, dst, count); }
void SwapByte4Array_Bytes(const void* src, void* dst, int32_t count) { SwapItems<4>(src, dst, count); }
void SwapByte8Array_Bytes(const void* src, void* dst, int32_t count) { SwapItems<8>(src, dst, count); }

// Selects the fixed-size template for the item size; any size other than 2, 4 or 8, such as 3,
// does nothing.
void SwapArray_Bytes(int32_t itemSize, const void* src, void* dst, int32_t count) {
  switch (itemSize) {
    case 2: SwapItems<2>(src, dst, count); break;
    case 4: SwapItems<4>(src, dst, count); break;
    case 8: SwapItems<8>(src, dst, count); break;
    default: break;
  }
}

// Each Swapped form reverses the value's bytes: the int16 0x1234 becomes 0x3412.
int16_t SwappedInt16_Bytes(int16_t value) { return Swapped(value); }
uint16_t SwappedCard16_Bytes(uint16_t value) { return Swapped(value); }
uint16_t SwappedSet16_Bytes(uint16_t value) { return Swapped(value); }
int32_t SwappedInt32_Bytes(int32_t value) { return Swapped(value); }
uint32_t SwappedCard32_Bytes(uint32_t value) { return Swapped(value); }
float SwappedSReal_Bytes(float value) { return Swapped(value); }
double SwappedLReal_Bytes(double value) { return Swapped(value); }
