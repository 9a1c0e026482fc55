// A stored test report on paper. The report is loaded into a buffer of its
// own, so printing never touches a window the user has open.
#include "base/Buffer.h"
#include "base/Load.h"
#include "shell/Alert.h"
#include "shell/Printer.h"
#include "y5test/Y5TestUt.h"

namespace {

constexpr int32_t kLineChars = 256;

}  // namespace

bool PrintProtocolFile_Y5TestUt(StrRef fileName) {
  TextBuffer buffer = Create_Buffer("Protocol.tmp", BufferOrganization::Text);
  if (buffer == nullptr) {
    OK_Alert("Unable to create protocol buffer.");
    return false;
  }
  bool printed = false;
  if (Text_Load(fileName, nullptr, buffer, kLineChars, false) != 0) {
    IOError_Alert("Error while loading protocol");
  } else if (NewJob_Printer()) {
    PrintBuffer_Printer(buffer, Defaults_Printer.font, Defaults_Printer.size);
    CloseJob_Printer();
    printed = true;
  }
  Delete_Buffer(buffer);
  return printed;
}
