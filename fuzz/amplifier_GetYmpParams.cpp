// Feeds arbitrary bytes to the remote command "GetYmpParams-" (board number
// and keys) with a YMP5/16 board whose state exists, and to the lookup of
// parameter names in protocol text.
#include "amplifier/AmplParams.h"
#include "amplifier/Amplifier.h"
#include "base/Strings.h"
#include "tree/RunState.h"

#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 12) return 0;
  ParamHooks_Amplifier hooks;
  hooks.boardParams = [](int32_t, YmpBoardParams&) { return true; };
  InstallParamHooks_Amplifier(hooks);
  State_StimBase.amplifierKind = static_cast<uint8_t>(AmplifierKind::Ymp5n);
  const std::string text(reinterpret_cast<const char*>(data), size);
  int32_t error = 0;
  GetYmpParams_Amplifier(text, error);
  std::string upper = text;
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  int32_t position = 0;
  int32_t index = 0;
  // Every name found moves the position on; the text ends the walk.
  for (size_t names = 0; names <= upper.size(); ++names) {
    if (!IsParamName_Amplifier(StrRef(std::string_view(upper)), position, index)) break;
  }
  return 0;
}
