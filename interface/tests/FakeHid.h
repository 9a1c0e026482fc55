// A fake USB HID backend for the tests of the device links: a list of
// attached devices with ids and release numbers, each opened as one end of a
// socket pair whose other end plays the device. The test sees every output
// report, sends input reports, unplugs devices, lets sends fail, or makes a
// send hang until it is released.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "interface/UnivUSB.h"

// Forgets every device (releasing hung sends) and installs the fake backend.
void Reset_FakeHid();
// Attaches a device; its index (from 0) in the list.
int32_t Add_FakeHid(int32_t vendor, int32_t product, int32_t version);
// The device goes away: its open links hang up and it leaves the list.
void Unplug_FakeHid(int32_t device);
// Sends one input report (the text, zero-filled to 64 bytes) to every open
// link of the device.
void Report_FakeHid(int32_t device, const std::string& text);
void ReportBytes_FakeHid(int32_t device, const uint8_t* report);
// The output reports received so far (text up to the first NUL), in order.
std::vector<std::string> Sent_FakeHid(int32_t device);
void ClearSent_FakeHid(int32_t device);
// Sends fail with this errno (0: succeed).
void SetFailure_FakeHid(int32_t device, int32_t error);
// Sends block until ReleaseHangs_FakeHid; released sends succeed.
void SetHang_FakeHid(int32_t device, bool hang);
void ReleaseHangs_FakeHid();
// Sends blocked at this moment.
int32_t Hanging_FakeHid();
// The clock of HangBegan_FakeHid: when the last send that hangs began.
void SetClock_FakeHid(double (*now)());
double HangBegan_FakeHid();
// Closing a descriptor takes a moment, as it may on a real device.
void SetSlowClose_FakeHid(bool slow);
// Descriptors the program holds open.
int32_t OpenLinks_FakeHid();
