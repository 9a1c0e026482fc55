// The real-time controller board as the SECM sees it: a small call set over
// an installed backend. Without one (the platform has no board library)
// every call succeeds and reads zeros, which is what the demonstration mode
// expects. Tests install a recording backend (SECMBoardRecorder) and the
// program under --emulate-hardware an emulated board (SECMBoardEmu).
//
// Every call returns a 16-bit status, 0 for success. Tasks: 16 the utility
// program, 18 the scan program, 784 the motor controller's serial line.
#pragma once

#include <cstdint>

inline constexpr int32_t kUtilityTask_SECMBoard = 16;
inline constexpr int32_t kScanTask_SECMBoard = 18;
inline constexpr int32_t kSerialTask_SECMBoard = 784;

struct Backend_SECMBoard {
  uint16_t (*readPar)(int32_t task, int32_t offset, void* bytes, int32_t count) = nullptr;
  uint16_t (*writePar)(int32_t task, int32_t offset, const void* bytes, int32_t count) = nullptr;
  uint16_t (*getData)(int32_t task, int32_t offset, int32_t count, void* bytes) = nullptr;
  uint16_t (*setData)(int32_t task, int32_t offset, int32_t count, const void* bytes) = nullptr;
  uint16_t (*callProc)(int32_t task, int32_t proc) = nullptr;
  uint16_t (*callFunc)(int32_t task, int32_t func, int32_t& a, int32_t& b, char* text, int32_t size) = nullptr;
  uint16_t (*createBuffer)(int32_t size, int32_t& handle) = nullptr;
  uint16_t (*clearBuffer)(int32_t handle) = nullptr;
  uint16_t (*bufferStatus)(int32_t handle, int32_t& other, int32_t& ready) = nullptr;
  uint16_t (*getBuffer)(int32_t handle, int32_t count, void* bytes) = nullptr;
  uint16_t (*led)(bool on) = nullptr;
};
// A field left nullptr answers 0 and reads zeros.
void InstallBackend_SECMBoard(Backend_SECMBoard backend);
// Whether a backend other than the empty one is installed.
bool HasBackend_SECMBoard();

uint16_t max_read_par_uchar(int32_t task, int32_t offset, uint8_t& value);
uint16_t max_read_par_ushort(int32_t task, int32_t offset, uint16_t& value);
uint16_t max_write_par_uchar(int32_t task, int32_t offset, uint8_t value);
uint16_t max_write_par_ushort(int32_t task, int32_t offset, uint16_t value);
uint16_t max_write_par_ulong(int32_t task, int32_t offset, uint32_t value);
uint16_t max_write_par_block(int32_t task, int32_t offset, int32_t count, const void* bytes);
uint16_t max_get_data(int32_t task, int32_t offset, int32_t count, void* bytes);
uint16_t max_set_data(int32_t task, int32_t offset, int32_t count, const void* bytes);
uint16_t max_call_proc(int32_t task, int32_t proc);
uint16_t max_call_func(int32_t task, int32_t func, int32_t& a, int32_t& b, char* text, int32_t size);
uint16_t max_create_buffer(int32_t size, int32_t& handle);
uint16_t max_clear_buffer(int32_t handle);
uint16_t max_get_buffer_status(int32_t handle, int32_t& other, int32_t& ready);
uint16_t max_get_buffer(int32_t handle, int32_t count, void* bytes);
uint16_t max_led_on();
uint16_t max_led_off();
