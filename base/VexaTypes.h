// Four-character type, creator and event codes, held so that the four bytes
// read as a 32-bit number in host order equal c1*2^24 + c2*2^16 + c3*2^8 + c4,
// and the shared codes the program uses for files, clipboard flavours and
// events.
#pragma once

#include <cstdint>
#include <cstring>

struct FourCharCode {
  char chars[4] = {0, 0, 0, 0};

  uint32_t value() const noexcept {
    uint32_t v;
    std::memcpy(&v, chars, sizeof v);
    return v;
  }
  friend bool operator==(const FourCharCode& a, const FourCharCode& b) noexcept {
    return std::memcmp(a.chars, b.chars, 4) == 0;
  }
};

void MakeFourCharCode_VexaTypes(FourCharCode& code, char c1, char c2, char c3, char c4);
void InitModule_VexaTypes();

extern FourCharCode type_pref_VexaTypes;
extern FourCharCode type_ttxt_VexaTypes;
extern FourCharCode type_fsrf_VexaTypes;
extern FourCharCode type_fss_VexaTypes;
extern FourCharCode type_null_VexaTypes;
extern FourCharCode type_any_VexaTypes;
extern FourCharCode type_list_VexaTypes;
extern FourCharCode type_none_VexaTypes;
extern FourCharCode type_quit_VexaTypes;
extern FourCharCode type_aevt_VexaTypes;
extern FourCharCode type_odoc_VexaTypes;
extern FourCharCode type_cbon_VexaTypes;
extern FourCharCode type_fs_VexaTypes;
extern FourCharCode type_menu_VexaTypes;
extern FourCharCode type_midx_VexaTypes;
extern FourCharCode type_item_VexaTypes;
extern FourCharCode type_FONT_VexaTypes;
extern FourCharCode type_CURS_VexaTypes;
extern FourCharCode type_empty_VexaTypes;
extern FourCharCode type_TEXT_VexaTypes;
extern FourCharCode type_PICT_VexaTypes;
extern FourCharCode type_BINA_VexaTypes;
extern FourCharCode type_Ymp5_VexaTypes;
