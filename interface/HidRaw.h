// The USB HID devices of a Linux machine through /dev/hidraw*: the list of
// attached devices with their ids and release number from sysfs, and plain
// descriptor I/O of 64-byte reports. No udev is needed: a device that goes
// away shows as a hang-up on its descriptor.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct HidDevice_HidRaw {
  std::string path;  // the device node to open
  int32_t vendor = 0;
  int32_t product = 0;
  int32_t version = 0;  // the USB device's release number (bcdDevice)
};

// Every hidraw device in the order of its number (hidraw2 before hidraw10).
// FALSE when the class folder exists but cannot be read; a machine without
// it (no HID support loaded) has no devices and answers TRUE.
bool Enumerate_HidRaw(std::vector<HidDevice_HidRaw>& devices);
// Read-write, non-blocking, shared with other programs: descriptor or -1
// (errno set).
int32_t Open_HidRaw(const char* path);
// One output report of 64 bytes (sent behind report number 0): 0, or the
// errno of the failure (EIO for a short write).
int32_t Write_HidRaw(int32_t fd, const uint8_t* report);
// One waiting input report into 64 bytes: its length, 0 when none waits, -1
// when the device is gone or the read failed.
int32_t Read_HidRaw(int32_t fd, uint8_t* report);
void Close_HidRaw(int32_t fd);

// Where the lists are read: the sysfs root ("/sys") and the device folder
// ("/dev"); tests point them at folders of their own.
void SetRoots_HidRaw(std::string_view sysfs, std::string_view dev);

// The parsers of the sysfs texts. A uevent's "HID_ID=bus:vendor:product"
// line (hexadecimal); a "bcdDevice" file (four hexadecimal digits).
bool ParseHidId_HidRaw(std::string_view uevent, int32_t& bus, int32_t& vendor, int32_t& product);
bool ParseRelease_HidRaw(std::string_view text, int32_t& release);
