/*
 * Forwards each board call to the matching function of the installed Backend_SECMBoard. The
 * backend is one file-scope copy that InstallBackend_SECMBoard replaces as a whole. Output
 * arguments are zeroed before the call, so an absent function answers 0 with zeros;
 * max_read_channel_block and max_get_data also fill their bytes with zeros when there is no
 * backend. Text outputs are cleared first and cut at kVersionChars_SECMBoard afterwards, so the
 * caller's arrays need kVersionChars_SECMBoard + 1 bytes even when the backend writes a shorter
 * text.
 */
#include "echem/SECMBoard.h"

#include <cstring>

namespace {

// Starts with every function nullptr, which is the no-board state.
Backend_SECMBoard backend_;

void Clear(char* text) {
  // A nullptr text is left alone.
  if (text != nullptr) text[0] = '\0';
}

// A text from the backend never runs past its array.
void Cut(char* text) {
  // Writes the terminator at index 13 whatever the backend wrote, so the array must have at least
  // 14 bytes.
  if (text != nullptr) text[kVersionChars_SECMBoard] = '\0';
}

}  // namespace

void InstallBackend_SECMBoard(Backend_SECMBoard backend) { backend_ = backend; }

// Only callProc and writePar are tested, so a backend with neither counts as absent even when its
// other functions are set.
bool HasBackend_SECMBoard() { return backend_.callProc != nullptr || backend_.writePar != nullptr; }

uint16_t max_init_lib() { return backend_.initLib ? backend_.initLib() : 0; }

uint16_t max_exit_lib() { return backend_.exitLib ? backend_.exitLib() : 0; }

uint16_t max_get_lib_version(char* version, char* date) {
  Clear(version);
  Clear(date);
  if (!backend_.libVersion) return 0;
  const uint16_t status = backend_.libVersion(version, date);
  Cut(version);
  Cut(date);
  return status;
}

uint16_t max_reset_board(int32_t board, int32_t argument) {
  return backend_.resetBoard ? backend_.resetBoard(board, argument) : 0;
}

uint16_t max_connect_cpu(int32_t board, int32_t cpu, int32_t flags, int32_t& handle) {
  // handle is zeroed first, so it reads 0 unless the backend sets it.
  handle = 0;
  return backend_.connectCpu ? backend_.connectCpu(board, cpu, flags, handle) : 0;
}

uint16_t max_load_osx(int32_t cpu, const char* source) { return backend_.loadOs ? backend_.loadOs(cpu, source) : 0; }

uint16_t max_get_os_version(int32_t cpu, char* version, char* date) {
  Clear(version);
  Clear(date);
  if (!backend_.osVersion) return 0;
  const uint16_t status = backend_.osVersion(cpu, version, date);
  Cut(version);
  Cut(date);
  return status;
}

uint16_t max_get_slot(int32_t cpu, int32_t& slot, int32_t& layer) {
  slot = layer = 0;
  return backend_.getSlot ? backend_.getSlot(cpu, slot, layer) : 0;
}

uint16_t max_transfer_and_install(int32_t cpu, SecmProgramDescriptor& program) {
  return backend_.install ? backend_.install(cpu, program) : 0;
}

uint16_t max_get_prog_version(int32_t cpu, int32_t task, char* version) {
  Clear(version);
  if (!backend_.progVersion) return 0;
  const uint16_t status = backend_.progVersion(cpu, task, version);
  Cut(version);
  return status;
}

uint16_t max_load_mdd(int32_t cpu, int32_t slot, int32_t a, int32_t b, int32_t code, int32_t& handle) {
  handle = 0;
  return backend_.loadMdd ? backend_.loadMdd(cpu, slot, a, b, code, handle) : 0;
}

uint16_t max_get_mdd_version(int32_t module, int32_t& version) {
  version = 0;
  return backend_.mddVersion ? backend_.mddVersion(module, version) : 0;
}

uint16_t max_open_channel(int32_t module, int32_t channel, const uint16_t* description) {
  return backend_.openChannel ? backend_.openChannel(module, channel, description) : 0;
}

uint16_t max_read_channel_block(int32_t module, int32_t channel, int32_t count, void* bytes) {
  if (backend_.readChannel) return backend_.readChannel(module, channel, count, bytes);
  // A count of zero or less writes nothing; otherwise count bytes are zeroed, so bytes must hold
  // that many.
  if (count > 0) std::memset(bytes, 0, static_cast<std::size_t>(count));
  return 0;
}

uint16_t max_get_buffer_id(int32_t handle, int32_t& id) {
  // id is preset to the handle, so without a bufferId function the identifier is the handle
  // itself.
  id = handle;
  return backend_.bufferId ? backend_.bufferId(handle, id) : 0;
}

uint16_t max_read_par_uchar(int32_t task, int32_t offset, uint8_t& value) {
  value = 0;
  // readPar writes 1 byte here, and 2 in the ushort form, straight into the value's storage in
  // host byte order.
  return backend_.readPar ? backend_.readPar(task, offset, &value, 1) : 0;
}

uint16_t max_read_par_ushort(int32_t task, int32_t offset, uint16_t& value) {
  value = 0;
  return backend_.readPar ? backend_.readPar(task, offset, &value, 2) : 0;
}

uint16_t max_write_par_uchar(int32_t task, int32_t offset, uint8_t value) {
  // Every typed write goes through max_write_par_block, so a backend needs only writePar; the
  // value's 1, 2 or 4 bytes are passed in host byte order.
  return max_write_par_block(task, offset, 1, &value);
}

uint16_t max_write_par_ushort(int32_t task, int32_t offset, uint16_t value) {
  return max_write_par_block(task, offset, 2, &value);
}

uint16_t max_write_par_ulong(int32_t task, int32_t offset, uint32_t value) {
  return max_write_par_block(task, offset, 4, &value);
}

uint16_t max_write_par_block(int32_t task, int32_t offset, int32_t count, const void* bytes) {
  return backend_.writePar ? backend_.writePar(task, offset, bytes, count) : 0;
}

uint16_t max_get_data(int32_t task, int32_t offset, int32_t count, void* bytes) {
  if (backend_.getData) return backend_.getData(task, offset, count, bytes);
  if (count > 0) std::memset(bytes, 0, static_cast<std::size_t>(count));
  return 0;
}

uint16_t max_set_data(int32_t task, int32_t offset, int32_t count, const void* bytes) {
  return backend_.setData ? backend_.setData(task, offset, count, bytes) : 0;
}

uint16_t max_call_proc(int32_t task, int32_t proc) { return backend_.callProc ? backend_.callProc(task, proc) : 0; }

uint16_t max_call_func(int32_t task, int32_t func, int32_t& a, int32_t& b, char* text, int32_t size) {
  return backend_.callFunc ? backend_.callFunc(task, func, a, b, text, size) : 0;
}

uint16_t max_create_buffer(int32_t size, int32_t& handle) {
  handle = 0;
  return backend_.createBuffer ? backend_.createBuffer(size, handle) : 0;
}

uint16_t max_clear_buffer(int32_t handle) { return backend_.clearBuffer ? backend_.clearBuffer(handle) : 0; }

uint16_t max_get_buffer_status(int32_t handle, int32_t& other, int32_t& ready) {
  other = ready = 0;
  return backend_.bufferStatus ? backend_.bufferStatus(handle, other, ready) : 0;
}

uint16_t max_get_buffer(int32_t handle, int32_t count, void* bytes) {
  // Unlike max_get_data, a missing getBuffer leaves bytes untouched.
  return backend_.getBuffer ? backend_.getBuffer(handle, count, bytes) : 0;
}

// Both LED calls share the one led function, with TRUE for on and FALSE for off.
uint16_t max_led_on() { return backend_.led ? backend_.led(true) : 0; }

uint16_t max_led_off() { return backend_.led ? backend_.led(false) : 0; }
