#include "echem/SECMBoard.h"

#include <cstring>

namespace {

Backend_SECMBoard backend_;

}  // namespace

void InstallBackend_SECMBoard(Backend_SECMBoard backend) { backend_ = backend; }

bool HasBackend_SECMBoard() { return backend_.callProc != nullptr || backend_.writePar != nullptr; }

uint16_t max_read_par_uchar(int32_t task, int32_t offset, uint8_t& value) {
  value = 0;
  return backend_.readPar ? backend_.readPar(task, offset, &value, 1) : 0;
}

uint16_t max_read_par_ushort(int32_t task, int32_t offset, uint16_t& value) {
  value = 0;
  return backend_.readPar ? backend_.readPar(task, offset, &value, 2) : 0;
}

uint16_t max_write_par_uchar(int32_t task, int32_t offset, uint8_t value) {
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
  return backend_.getBuffer ? backend_.getBuffer(handle, count, bytes) : 0;
}

uint16_t max_led_on() { return backend_.led ? backend_.led(true) : 0; }

uint16_t max_led_off() { return backend_.led ? backend_.led(false) : 0; }
