/*
 * Builds four-character codes and defines the program's shared ones. Make stores the characters
 * reversed on little-endian hosts, so value() copies them into a number with c1 in the top byte:
 * "pref" is kept there as f, e, r, p and reads as 'p'*2^24 + 'r'*2^16 + 'e'*2^8 + 'f'. Every named
 * code is built by Make at constant initialisation, and InitModule_VexaTypes writes the same
 * values again.
 */
#include "base/VexaTypes.h"

#include <bit>

namespace {

constexpr FourCharCode Make(char c1, char c2, char c3, char c4) {
  // std::endian::native is known at compile time, so the byte order is chosen then, not at run
  // time.
  if constexpr (std::endian::native == std::endian::little) {
    return FourCharCode{{c4, c3, c2, c1}};
  } else {
    return FourCharCode{{c1, c2, c3, c4}};
  }
}

// text[4] is the literal's terminating NUL and is not used; the literal must have exactly four
// characters.
constexpr FourCharCode Make(const char (&text)[5]) { return Make(text[0], text[1], text[2], text[3]); }

}  // namespace

// Run-time form of Make, giving the same layout as the constants below.
void MakeFourCharCode_VexaTypes(FourCharCode& code, char c1, char c2, char c3, char c4) {
  code = Make(c1, c2, c3, c4);
}

// Constant-initialised, so a code read by another module's start-up is never
// the empty code by accident.
FourCharCode type_pref_VexaTypes = Make("pref");
FourCharCode type_ttxt_VexaTypes = Make("ttxt");
FourCharCode type_fsrf_VexaTypes = Make("fsrf");
FourCharCode type_fss_VexaTypes = Make("fss ");
FourCharCode type_null_VexaTypes = Make("null");
FourCharCode type_any_VexaTypes = Make("????");
FourCharCode type_list_VexaTypes = Make("list");
FourCharCode type_none_VexaTypes = Make("----");
FourCharCode type_quit_VexaTypes = Make("quit");
FourCharCode type_aevt_VexaTypes = Make("aevt");
FourCharCode type_odoc_VexaTypes = Make("odoc");
FourCharCode type_cbon_VexaTypes = Make("cbon");
FourCharCode type_fs_VexaTypes = Make("fs  ");
FourCharCode type_menu_VexaTypes = Make("menu");
FourCharCode type_midx_VexaTypes = Make("midx");
FourCharCode type_item_VexaTypes = Make("item");
FourCharCode type_FONT_VexaTypes = Make("FONT");
FourCharCode type_CURS_VexaTypes = Make("CURS");
// Value-initialised to four zero bytes, and reset to that by InitModule_VexaTypes.
FourCharCode type_empty_VexaTypes{};
FourCharCode type_TEXT_VexaTypes = Make("TEXT");
FourCharCode type_PICT_VexaTypes = Make("PICT");
FourCharCode type_BINA_VexaTypes = Make("BINA");
FourCharCode type_Ymp5_VexaTypes = Make("Ymp5");

// Rebuilds each code with the value it already got at start-up, so after this call every shared
// code holds its standard characters again even if something changed it.
void InitModule_VexaTypes() {
  MakeFourCharCode_VexaTypes(type_pref_VexaTypes, 'p', 'r', 'e', 'f');
  MakeFourCharCode_VexaTypes(type_ttxt_VexaTypes, 't', 't', 'x', 't');
  MakeFourCharCode_VexaTypes(type_fsrf_VexaTypes, 'f', 's', 'r', 'f');
  MakeFourCharCode_VexaTypes(type_fss_VexaTypes, 'f', 's', 's', ' ');
  MakeFourCharCode_VexaTypes(type_null_VexaTypes, 'n', 'u', 'l', 'l');
  MakeFourCharCode_VexaTypes(type_any_VexaTypes, '?', '?', '?', '?');
  MakeFourCharCode_VexaTypes(type_list_VexaTypes, 'l', 'i', 's', 't');
  MakeFourCharCode_VexaTypes(type_none_VexaTypes, '-', '-', '-', '-');
  MakeFourCharCode_VexaTypes(type_quit_VexaTypes, 'q', 'u', 'i', 't');
  MakeFourCharCode_VexaTypes(type_aevt_VexaTypes, 'a', 'e', 'v', 't');
  MakeFourCharCode_VexaTypes(type_odoc_VexaTypes, 'o', 'd', 'o', 'c');
  MakeFourCharCode_VexaTypes(type_cbon_VexaTypes, 'c', 'b', 'o', 'n');
  MakeFourCharCode_VexaTypes(type_fs_VexaTypes, 'f', 's', ' ', ' ');
  MakeFourCharCode_VexaTypes(type_menu_VexaTypes, 'm', 'e', 'n', 'u');
  MakeFourCharCode_VexaTypes(type_midx_VexaTypes, 'm', 'i', 'd', 'x');
  MakeFourCharCode_VexaTypes(type_item_VexaTypes, 'i', 't', 'e', 'm');
  MakeFourCharCode_VexaTypes(type_FONT_VexaTypes, 'F', 'O', 'N', 'T');
  MakeFourCharCode_VexaTypes(type_CURS_VexaTypes, 'C', 'U', 'R', 'S');
  type_empty_VexaTypes = FourCharCode{};
  MakeFourCharCode_VexaTypes(type_TEXT_VexaTypes, 'T', 'E', 'X', 'T');
  MakeFourCharCode_VexaTypes(type_PICT_VexaTypes, 'P', 'I', 'C', 'T');
  MakeFourCharCode_VexaTypes(type_BINA_VexaTypes, 'B', 'I', 'N', 'A');
  MakeFourCharCode_VexaTypes(type_Ymp5_VexaTypes, 'Y', 'm', 'p', '5');
}
