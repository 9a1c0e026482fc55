/*
 * Turns the raw blocks that the driver exchanges with a unit into HTML records and appends them to
 * the log file. The free functions build each record's text by reading fields at fixed offsets in
 * the block, and they use the unit's frame sizes to turn byte counts into sample and frame counts.
 * Each logger method hands its text to Emit, which puts the device serial number and unit index in
 * front and writes the record under the mutex. Open writes the page head and Close writes its
 * tail, so records belong between those two calls.
 */
#include "kyv44/Kyv44DataLogger.h"

#include <cstdarg>
#include <cstring>

namespace {

// This declaration lets the compiler check each call's arguments against its format string.
void Append(std::string& s, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Append(std::string& s, const char* format, ...) {
  char buffer[512];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  // vsnprintf returns the length the full text would need. When that length is 512 or more, only
  // the 511 characters held in the buffer are appended, so the entry is cut short. A zero or
  // negative return appends nothing.
  if (n > 0) s.append(buffer, static_cast<size_t>(n < static_cast<int>(sizeof buffer) ? n : sizeof buffer - 1));
}

const char* const kControlBits[8] = {
    " bit 0 <em>Master reset</em>",
    " bit 1 <em>Start acquisition internal trigger</em>",
    " bit 2 <em>Start acquisition external trigger</em>",
    " bit 3 <em>External trigger reset</em>",
    " bit 4 <em>Enable sampling interval counter</em>",
    " bit 5 <em>ADC7 from main board multiplexer</em>",
    " bit 6 <em>Stop acquisition</em>",
    " bit 7 <em>FIFO reset</em>"};

const char* const kStatusBits[8] = {
    " bit 0 <em>Output FIFO underflow</em>", " bit 1 <em>Input FIFO overflow</em>",
    " bit 2 <em>Acquisition running</em>",   " bit 3 <em>External trigger</em>",
    " bit 4 <em>External sync trigger</em>", " bit 5 <em>Undefined</em>",
    " bit 6 <em>Undefined </em>",            " bit 7 <em>Undefined</em>"};

const char* const kClippingBits[8] = {
    " bit 0 <em>Board 1</em>",     " bit 1 <em>Board 2</em>",     " bit 2 <em>Board 3</em>",
    " bit 3 <em>Board 4</em>",     " bit 4 <em>Undefined</em>",   " bit 5 <em>Undefined</em>",
    " bit 6 <em>Undefined </em>",  " bit 7 <em>Undefined</em>"};

// Appends the text of every set bit among the low eight bits, lowest bit first, and ignores higher
// bits. For example, the value 0x05 appends the bit 0 text and then the bit 2 text.
void AppendBits(std::string& s, uint32_t value, const char* const (&texts)[8]) {
  for (int bit = 0; bit < 8; ++bit) {
    if (value & (1u << bit)) s += texts[bit];
  }
}

std::string ControlRegisterText(uint32_t value) {
  std::string s;
  Append(s, "<li>Control register 0x%02x</li>\n", value);
  AppendBits(s, value, kControlBits);
  return s;
}

// Callers pass a 4-bit field. Selection 7 gives an empty name, and any value from 8 to 15 is
// marked as undefined.
const char* OutputText(uint32_t selection) {
  static const char* const kNames[8] = {" DAC0", " DAC1", " DAC2", " DAC3", " DAC4",
                                        " User digital output", " YMP digital output", ""};
  return selection < 8 ? kNames[selection] : " <strong>DAC undefined</strong> ";
}

// Texts from the unit's EEPROM are device data: markup characters in them
// must not break the page.
std::string Escaped(const char* text) {
  std::string s;
  for (const char* p = text; *p != '\0'; ++p) {
    switch (*p) {
      case '<': s += "&lt;"; break;
      case '>': s += "&gt;"; break;
      case '&': s += "&amp;"; break;
      default: s += *p;
    }
  }
  return s;
}

}  // namespace

// Decodes one 16-bit sequence word. Bits 0 to 2 pick a chip 0 converter, bits 3 to 5 pick a chip 1
// converter, bits 6 and 7 flag the digital inputs, and bits 8 to 11 and 12 to 15 pick two outputs.
std::string SequenceEntryText_Kyv44DataLogger(int32_t index, uint32_t value) {
  std::string s;
  // The value 0xFFFF ends the sequence list, so it is printed as a terminator without decoding its
  // fields.
  if (value == 0xFFFF) {
    Append(s, "<li>Sequence entry %d value 0x%04x <em>terminate</em></li>\n", index, value);
    return s;
  }
  static const char* const kChip0[8] = {"", "", "", "", " ADC0 (chip 0)", " ADC2 (chip 0)",
                                        " ADC4 (chip 0)", " ADC6 (chip 0)"};
  static const char* const kChip1[8] = {"", "", "", "", " ADC1 (chip 1)", " ADC3 (chip 1)",
                                        " ADC5 (chip 1)", " ADC7 (chip 1)"};
  // When bits 6 and 7 are both set, only the YMP digital input (bit 7) is named.
  const char* digital = (value & 0x80) ? " YMP digital input" : (value & 0x40) ? " User digital input" : "";
  // For example, the value 0x0105 decodes to " ADC2 (chip 0)" and no chip 1 input, because field
  // values 0 to 3 map to empty text, followed by " DAC1" and " DAC0".
  Append(s, "<li>Sequence entry %d value %04x<em>%s%s%s%s%s%s</em></li>\n", index, value,
         kChip0[value & 7], kChip1[(value >> 3) & 7], digital, "", OutputText((value >> 8) & 0xF),
         OutputText((value >> 12) & 0xF));
  return s;
}

// Reads the settings block as follows: read size at byte 0, write size at byte 4, frame interval
// at byte 8, sequence entries below byte 26, sequence count at byte 26, and control register at
// byte 34.
std::string SettingsText_Kyv44DataLogger(const Kyv44UnitStatus& unit, const uint8_t* block) {
  std::string s = "Recording settings</p><ul>\n";
  const auto readSize = static_cast<int32_t>(GetU32_Kyv44(block));
  // Frames are shown only when both the size and the frame width are positive, which avoids
  // dividing by zero. For example, 4096 bytes at 8 samples per frame gives 2048 samples and 256
  // frames.
  if (readSize > 0 && unit.inputFrameSamples > 0) {
    Append(s, "<li>Read size %d bytes <em>%d samples %d frames (at %d samples/frame)</em></li>\n", readSize,
           readSize / 2, (readSize / 2) / unit.inputFrameSamples, unit.inputFrameSamples);
  } else {
    Append(s, "<li>Read size %d bytes</li>\n", readSize);
  }
  const auto writeSize = static_cast<int32_t>(GetU32_Kyv44(block + 4));
  if (writeSize > 0 && unit.outputFrameSamples > 0) {
    Append(s, "<li>Write size %d bytes <em>%d samples %d frames (at %d samples/frame)</em></li>\n", writeSize,
           writeSize / 2, (writeSize / 2) / unit.outputFrameSamples, unit.outputFrameSamples);
  } else {
    Append(s, "<li>Write size %d bytes</li>\n", writeSize);
  }
  const int32_t interval = GetU16_Kyv44(block + 8);
  if (interval == 0) {
    Append(s, "<li>Frame interval %d <em>no delay</em></li>\n", interval);
  } else {
    // A nonzero interval counts 0.005 ms steps beyond the first. For example, an interval of 3 is
    // shown as 0.010 ms.
    Append(s, "<li>Frame interval %d <em>%9.3fms</em></li>\n", interval, (interval - 1) * 0.005);
  }
  Append(s, "<li>Sequence count %d</li>\n", static_cast<int32_t>(GetU32_Kyv44(block + 26)));
  s += ControlRegisterText(block[34]);
  // Entry i is read from offset 26 - 2i. Entry 1 therefore sits at offset 24 and entry 8 at offset
  // 10, filling the space between the interval and the count.
  for (int32_t i = 1; i <= 8; ++i) s += SequenceEntryText_Kyv44DataLogger(i, GetU16_Kyv44(block + 26 - 2 * i));
  Append(s, "<li>Acquisition input frame samples %d</li>\n", unit.inputFrameSamples);
  Append(s, "<li>Acquisition output frame samples %d</li>\n", unit.outputFrameSamples);
  s += "</ul>\n";
  return s;
}

std::string StatusText_Kyv44DataLogger(const uint8_t* block) {
  std::string s = "Recording status</p><ul>\n";
  uint64_t count = 0;
  // The 64-bit sample count is built with byte 0 as the least significant byte, so the result does
  // not depend on the host's byte order.
  for (int b = 0; b < 8; ++b) count |= static_cast<uint64_t>(block[b]) << (8 * b);
  // The count is printed through a double with no fractional digits.
  Append(s, "<li>Sequence %11.0f samples</li>\n", static_cast<double>(count));
  Append(s, "<li>Status 0x%02x", block[8]);
  AppendBits(s, block[8], kStatusBits);
  s += "</li>\n";
  Append(s, "<li>Clipping 0x%02x", block[9]);
  AppendBits(s, block[9], kClippingBits);
  s += "</li>\n</ul>\n";
  return s;
}

// Reads the transfer block as follows: byte size at byte 0, a 16-bit address at byte 4, the unlock
// flag at byte 6 and the port E flag at byte 7. Frame counts are added only for frame widths that
// are known to be nonzero.
std::string TransferSizeText_Kyv44DataLogger(const Kyv44UnitStatus& unit, const uint8_t* block) {
  std::string s = "Data transfer size</p><ul>\n";
  const auto size = static_cast<int32_t>(GetU32_Kyv44(block));
  Append(s, "<li>Data size %d bytes <em>%d samples</em></li>\n", size, size / 2);
  if (unit.inputFrameSamples > 0) Append(s, "<li><em>%d read frames</em></li>\n", (size / 2) / unit.inputFrameSamples);
  if (unit.outputFrameSamples > 0) {
    Append(s, "<li><em>%d write frames</em></li>\n", (size / 2) / unit.outputFrameSamples);
  }
  const uint32_t address = GetU16_Kyv44(block + 4);
  Append(s, "<li>Data address %d bytes <em>0x%x</em></li>\n", static_cast<int32_t>(address), address);
  s += block[6] != 0 ? "<li><em>unlocked</em></li>\n" : "<li><em>locked</em></li>\n";
  if (block[7] != 0) s += "<li><em>port E enabled</em></li>\n";
  s += "</ul>\n";
  return s;
}

// Lays the bytes out in rows of `columns` cells, each row headed by its starting offset in
// hexadecimal. Cells past `size` in the last row are left empty.
std::string ByteTable_Kyv44DataLogger(const uint8_t* data, int32_t size, int32_t columns) {
  std::string s = "<table border=\"no\"><thead><tr><td>Position</td>";
  for (int32_t c = 0; c < columns; ++c) Append(s, "<td>%1x</td>", static_cast<uint32_t>(c));
  s += "</tr></thead>\n<tbody>\n";
  // For example, 20 bytes in 16 columns produce rows at offsets 0 and 10 (hexadecimal). The second
  // row holds 4 bytes followed by 12 empty cells. A size of 0 gives only the header row.
  for (int32_t row = 0; row < size; row += columns) {
    Append(s, "<tr><td>%x</td>", static_cast<uint32_t>(row));
    for (int32_t c = 0; c < columns; ++c) {
      if (row + c < size) {
        Append(s, "<td>%x</td>", data[row + c]);
      } else {
        s += "<td></td>";
      }
    }
    s += "</tr>\n";
  }
  s += "</tbody></table>\n";
  return s;
}

Kyv44DataLogger::~Kyv44DataLogger() { Close(); }

Kyv44StatusCode Kyv44DataLogger::Open(const char* path) {
  KYV44_ASSERT(path != nullptr && path[0] != '\0');
  // Close takes the mutex itself, so it has to run before the lock is acquired here. Reopening
  // therefore first ends the previous file with its page tail.
  Close();
  std::lock_guard<std::mutex> lock(mutex_);
  file_ = std::fopen(path, "w");
  if (file_ == nullptr) return Kyv44Code::LogOpenFailed;
  // Clearing the failure lets a new file log again after an earlier file failed, and it lets a
  // failure of the new file be reported.
  failed_ = false;
  std::fputs("<html><head><title>Kyv44 data log</title></head><body>\n", file_);
  // A failed flush of the page head switches logging off straight away.
  if (std::fflush(file_) != 0) NoteWriteFailure();
  return Kyv44Code::NoError;
}

void Kyv44DataLogger::Close() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (file_ == nullptr) return;
  const bool tailWritten = std::fputs("</body></html>", file_) >= 0;
  const bool closed = std::fclose(file_) == 0;
  // The file pointer is dropped even when writing the tail or closing the file failed, so a second
  // Close does nothing.
  file_ = nullptr;
  if (!tailWritten || !closed) NoteWriteFailure();
}

// Because failed_ is set on the first call, only one message is printed per opened file.
void Kyv44DataLogger::NoteWriteFailure() {
  if (failed_) return;
  failed_ = true;
  std::fputs("KYV44 transaction log: writing the log file failed; logging stopped.\n", stderr);
}

bool Kyv44DataLogger::IsOpen() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return file_ != nullptr;
}

bool Kyv44DataLogger::HasWriteFailed() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return failed_;
}

// The record is formatted before the lock is taken, so the lock covers only the check, the write
// and the flush. A record that arrives while no file is open, or after a failure, is dropped
// without any message.
void Kyv44DataLogger::Emit(int32_t status, const Kyv44UnitStatus& unit, const std::string& text) {
  std::string s;
  Append(s, "<p>Device %s unit %d ", Escaped(unit.deviceSerialNumber).c_str(), unit.unitIndex);
  if (status != 0) Append(s, "<strong>error %d </strong> ", status);
  s += text;
  std::lock_guard<std::mutex> lock(mutex_);
  if (file_ == nullptr || failed_) return;
  const bool written = std::fwrite(s.data(), 1, s.size(), file_) == s.size();
  if (!written || std::fflush(file_) != 0) NoteWriteFailure();
}

void Kyv44DataLogger::ControlWrite(int32_t status, const Kyv44UnitStatus& unit, const uint8_t* block) {
  // The first byte is the high byte of the word. The top 4 bits give the channel and the low 12
  // bits the data, shown as a fraction of 5 V. For example, the bytes 0x28 and 0x00 give channel 2
  // and data 2048, shown as 2.500 V.
  const uint32_t word = (static_cast<uint32_t>(block[0]) << 8) | block[1];
  const uint32_t data = word & 0xFFF;
  std::string s;
  Append(s, "Control write: value %d</p><ul>\n", static_cast<int32_t>(word));
  Append(s, "<li>Channel %d</li>\n", static_cast<int32_t>(word >> 12));
  Append(s, "<li>Data %d <em>potential %6.3fV</em></li></ul>\n", static_cast<int32_t>(data), data / 4096.0 * 5.0);
  Emit(status, unit, s);
}

void Kyv44DataLogger::RecordingControl(int32_t status, const Kyv44UnitStatus& unit, const uint8_t* block) {
  const uint8_t op = block[0];
  // Operation codes 0 and 3 both read as reset, and any code above 3 is marked as undefined.
  const char* name = op == 1 ? "start" : op == 2 ? "stop" : (op == 0 || op == 3) ? "reset" : "<strong>undefined</strong>";
  std::string s = "Recording control</p><ul>\n";
  Append(s, "<li>Operation code %d <em>%s</em></li>\n", op, name);
  s += ControlRegisterText(block[1]);
  s += "</ul>\n";
  Emit(status, unit, s);
}

void Kyv44DataLogger::RecordingSettings(int32_t status, const Kyv44UnitStatus& unit, const uint8_t* block) {
  Emit(status, unit, SettingsText_Kyv44DataLogger(unit, block));
}

void Kyv44DataLogger::RecordingStatus(int32_t status, const Kyv44UnitStatus& unit, const uint8_t* block) {
  Emit(status, unit, StatusText_Kyv44DataLogger(block));
}

void Kyv44DataLogger::DataTransferSize(int32_t status, const Kyv44UnitStatus& unit, const uint8_t* block) {
  Emit(status, unit, TransferSizeText_Kyv44DataLogger(unit, block));
}

// Frames appear only for a positive byte count when the output frame width is known. For example,
// 512 bytes at 4 samples per frame gives 256 samples and 64 frames.
void Kyv44DataLogger::DataOutput(int32_t status, const Kyv44UnitStatus& unit, int32_t bytes, int32_t transfer_size) {
  std::string s;
  if (bytes > 0 && unit.outputFrameSamples > 0) {
    Append(s, "Data output transfer size %d bytes output %d bytes <em>%d samples %d frames</em></p>\n", transfer_size,
           bytes, bytes / 2, (bytes / 2) / unit.outputFrameSamples);
  } else {
    Append(s, "Data output transfer size %d bytes output %d bytes</p>\n", transfer_size, bytes);
  }
  Emit(status, unit, s);
}

// Frames appear under the same rule as output, but use the input frame width.
void Kyv44DataLogger::DataInput(int32_t status, const Kyv44UnitStatus& unit, int32_t bytes, int32_t transfer_size) {
  std::string s;
  if (bytes > 0 && unit.inputFrameSamples > 0) {
    Append(s, "Data input transfer size %d bytes input %d bytes <em>%d samples %d frames</em></p>\n", transfer_size,
           bytes, bytes / 2, (bytes / 2) / unit.inputFrameSamples);
  } else {
    Append(s, "Data input transfer size %d bytes input %d bytes</p>\n", transfer_size, bytes);
  }
  Emit(status, unit, s);
}

// The 64 bytes are shown in 8 columns, which makes 8 rows.
void Kyv44DataLogger::EEPROMRead(int32_t status, const Kyv44UnitStatus& unit, const uint8_t* bytes64) {
  Emit(status, unit, "EEPROM read</p>\n" + ByteTable_Kyv44DataLogger(bytes64, 64, 8));
}

void Kyv44DataLogger::EEPROMWrite(int32_t status, const Kyv44UnitStatus& unit, const uint8_t* bytes64) {
  Emit(status, unit, "EEPROM write</p>\n" + ByteTable_Kyv44DataLogger(bytes64, 64, 8));
}

// Port E transfers have a variable size and are shown in 16 columns.
void Kyv44DataLogger::PortEWrite(int32_t status, const Kyv44UnitStatus& unit, int32_t size, const uint8_t* data) {
  std::string s;
  Append(s, "Port E write transfer size %d bytes</p>\n", size);
  Emit(status, unit, s + ByteTable_Kyv44DataLogger(data, size, 16));
}

void Kyv44DataLogger::PortERead(int32_t status, const Kyv44UnitStatus& unit, int32_t size, const uint8_t* data) {
  std::string s;
  Append(s, "Port E read transfer size %d bytes</p>\n", size);
  Emit(status, unit, s + ByteTable_Kyv44DataLogger(data, size, 16));
}

void Kyv44DataLogger::CommandSignatureRead(int32_t status, const Kyv44UnitStatus& unit, const uint8_t* block) {
  // The buffer has 5 zeroed bytes, so the 4 copied bytes always end with a terminator. A zero byte
  // inside the magic cuts the printed signature short.
  char magic[5] = {};
  std::memcpy(magic, block, 4);
  // The magic is device data: keep the record's markup intact whatever it holds.
  for (char& c : magic) {
    // Non-printable characters and markup characters are replaced with '?'.
    if (c != '\0' && (c < 0x20 || c > 0x7E || c == '<' || c == '>' || c == '&')) c = '?';
  }
  std::string s = "Command signature read</p><ul>\n";
  Append(s, "<li>Signature %s</li>\n", magic);
  // The information location is read at byte 4, its length at byte 6 and the timer unit at byte 8.
  const uint32_t location = GetU16_Kyv44(block + 4);
  const uint32_t length = GetU16_Kyv44(block + 6);
  Append(s, "<li>Device information location %d bytes <em>hexadecimal 0x%x</em></li>\n",
         static_cast<int32_t>(location), location);
  Append(s, "<li>Device information length %d bytes <em>hexadecimal 0x%x</em></li>\n", static_cast<int32_t>(length),
         length);
  Append(s, "<li>Timer unit %d microseconds</li>\n", static_cast<int32_t>(GetU16_Kyv44(block + 8)));
  s += "</ul>\n";
  Emit(status, unit, s);
}

// Has no block of its own: it prints the fields already decoded into the unit status, escaping the
// text fields.
void Kyv44DataLogger::SignatureRead(int32_t status, const Kyv44UnitStatus& unit) {
  std::string s = "Signature read <em>decoded values from device EEPROM</em></p><ul>\n";
  Append(s, "<li>Unit serial number %s</li>\n", Escaped(unit.unitSerialNumber).c_str());
  Append(s, "<li>Device serial number %s</li>\n", Escaped(unit.deviceSerialNumber).c_str());
  Append(s, "<li>Device description %s</li>\n", Escaped(unit.description).c_str());
  Append(s, "<li>Device model %d</li>\n", unit.model);
  Append(s, "<li>Device unit count %d</li>\n", unit.unitCount);
  Append(s, "<li>Device unit index %d</li>\n", unit.unitIndex);
  // The K figure is the sample count divided by 1024 and rounded down.
  Append(s, "<li>FIFO input samples %d <em>(%d K samples)</em></li>\n", unit.inputFifoSize, unit.inputFifoSize / 1024);
  Append(s, "<li>FIFO output samples %d <em>(%d K samples)</em></li>\n", unit.outputFifoSize,
         unit.outputFifoSize / 1024);
  Append(s, "<li>Sequence counter delay %d</li>\n", unit.sequenceCounterDelay);
  // The body of the table is opened as well as closed, so the page parses.
  s += "</ul>\n<table><thead><tr><td>Channel</td><td>Scale</td><td>Offset</td></tr></thead><tbody>\n";
  // Converter 7 has separate scaling for its external and internal sources, so there are nine
  // input rows alongside five DAC rows.
  static const char* const kInputs[9] = {"ADC 0", "ADC 1", "ADC 2", "ADC 3", "ADC 4",
                                         "ADC 5", "ADC 6", "ADC 7 external", "ADC 7 internal"};
  for (int i = 0; i < 9; ++i) {
    Append(s, "<tr><td>%s</td><td>%g</td><td>%g</td></tr>\n", kInputs[i], unit.inputScale[i], unit.inputOffset[i]);
  }
  for (int i = 0; i < 5; ++i) {
    Append(s, "<tr><td>DAC %d</td><td>%g</td><td>%g</td></tr>\n", i, unit.outputScale[i], unit.outputOffset[i]);
  }
  s += "</tbody></table>\n";
  Emit(status, unit, s);
}
