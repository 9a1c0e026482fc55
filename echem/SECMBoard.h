// The real-time controller board as the SECM sees it: a small call set over
// an installed backend. Without one (the platform has no board library)
// every call succeeds and reads zeros, which is what the demonstration mode
// expects. Tests install a recording backend (SECMBoardRecorder) and the
// program under --emulate-hardware an emulated board (SECMBoardEmu).
//
// Every call returns a 16-bit status, 0 for success. Tasks: 16 the utility
// program, 18 the scan program, 768 and 784 the two programs of the motor
// controller's serial line. Texts the library hands back (versions, dates)
// hold at most 13 characters.
#pragma once

#include <cstdint>

inline constexpr int32_t kUtilityTask_SECMBoard = 16;
inline constexpr int32_t kScanTask_SECMBoard = 18;
inline constexpr int32_t kSerialLibTask_SECMBoard = 768;
inline constexpr int32_t kSerialTask_SECMBoard = 784;
inline constexpr int32_t kVersionChars_SECMBoard = 13;

// Library opening failures.
inline constexpr uint16_t kLibFileMissing_SECMBoard = 0xFFFD;
inline constexpr uint16_t kLibFunctionsMissing_SECMBoard = 0xFFFE;

// What the install call gets for one program file; the values after the
// task belong to the board's programs and are only passed on.
struct SecmProgramDescriptor {
  char path[81] = "";  // at most 80 characters
  uint16_t program = 0;
  uint16_t word6 = 0;
  uint16_t task = 0;  // the library may write the task back
  uint16_t word10 = 0;
  uint16_t word12 = 0;
  uint16_t word14 = 0;
  uint16_t word16 = 0;
  uint32_t long20 = 0;
};

struct Backend_SECMBoard {
  uint16_t (*initLib)() = nullptr;
  uint16_t (*exitLib)() = nullptr;
  uint16_t (*libVersion)(char* version, char* date) = nullptr;
  uint16_t (*resetBoard)(int32_t board, int32_t argument) = nullptr;
  uint16_t (*connectCpu)(int32_t board, int32_t cpu, int32_t flags, int32_t& handle) = nullptr;
  uint16_t (*loadOs)(int32_t cpu, const char* source) = nullptr;
  uint16_t (*osVersion)(int32_t cpu, char* version, char* date) = nullptr;
  uint16_t (*getSlot)(int32_t cpu, int32_t& slot, int32_t& layer) = nullptr;
  uint16_t (*install)(int32_t cpu, SecmProgramDescriptor& program) = nullptr;
  uint16_t (*progVersion)(int32_t cpu, int32_t task, char* version) = nullptr;
  uint16_t (*loadMdd)(int32_t cpu, int32_t slot, int32_t a, int32_t b, int32_t code, int32_t& handle) = nullptr;
  uint16_t (*mddVersion)(int32_t module, int32_t& version) = nullptr;
  uint16_t (*openChannel)(int32_t module, int32_t channel, const uint16_t* description) = nullptr;
  uint16_t (*readChannel)(int32_t module, int32_t channel, int32_t count, void* bytes) = nullptr;
  uint16_t (*bufferId)(int32_t handle, int32_t& id) = nullptr;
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

// Version and date texts are written into arrays of kVersionChars_SECMBoard + 1.
uint16_t max_init_lib();
uint16_t max_exit_lib();
uint16_t max_get_lib_version(char* version, char* date);
uint16_t max_reset_board(int32_t board, int32_t argument);
uint16_t max_connect_cpu(int32_t board, int32_t cpu, int32_t flags, int32_t& handle);
uint16_t max_load_osx(int32_t cpu, const char* source);
uint16_t max_get_os_version(int32_t cpu, char* version, char* date);
uint16_t max_get_slot(int32_t cpu, int32_t& slot, int32_t& layer);
uint16_t max_transfer_and_install(int32_t cpu, SecmProgramDescriptor& program);
uint16_t max_get_prog_version(int32_t cpu, int32_t task, char* version);
uint16_t max_load_mdd(int32_t cpu, int32_t slot, int32_t a, int32_t b, int32_t code, int32_t& handle);
uint16_t max_get_mdd_version(int32_t module, int32_t& version);
// A channel description is five words.
uint16_t max_open_channel(int32_t module, int32_t channel, const uint16_t* description);
uint16_t max_read_channel_block(int32_t module, int32_t channel, int32_t count, void* bytes);
// Without a backend of its own the identifier is the handle.
uint16_t max_get_buffer_id(int32_t handle, int32_t& id);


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
