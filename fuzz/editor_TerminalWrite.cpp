// Drives a terminal with arbitrary sequences of its VT100-style calls (the
// terminal has no escape parser: its callers are the parsers, so the calls
// themselves take any arguments). Whatever the order and the numbers, the
// shadow grid stays inside its bounds, pending text stays within its line and
// the region within the screen.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/Buffer.h"
#include "editor/ANSITerm.h"
#include "platform/Painter.h"
#include "shell/Graphics.h"

namespace {

// Created once and never freed; the terminal and its window persist across inputs.
struct Screen {
  Surface surface;
  Port port;
  GraphicsHost host;
  GraphicsWindow root = nullptr;
  TerminalHandle terminal = nullptr;
};

Screen* Open() {
  InitModule_Buffer();
  // Graphics and ANSITerm must be initialised before the terminal is created; any failure aborts.
  if (!Initialize_Graphics() || !Initialize_ANSITerm()) abort();
  auto* s = new Screen;
  if (!Create_Surface(s->surface, 300, 160)) abort();
  Open_Painter(s->port, &s->surface);
  s->host.port = &s->port;
  s->root = CreateRoot_Graphics(s->host, 22, 9);
  s->terminal = Create_ANSITerm(true, s->root);
  if (!s->terminal) abort();
  return s;
}

// These invariants must hold after every single call: pending text at most 256, region bottom
// inside the rows, columns at most kMaxColumns_ANSITerm, and a grid exactly gridRows full-width
// rows.
void Check(TerminalHandle t) {
  if (t->pendingLength < 0 || t->pendingLength > 256) abort();
  if (t->regionBottom > t->rows || t->columns > kMaxColumns_ANSITerm) abort();
  if (t->grid.size() != size_t(t->gridRows) * kMaxColumns_ANSITerm) abort();
}

// Reading back every row is heavier, so it runs only once, at the end of an input.
void CheckRows(TerminalHandle t) {
  for (int32_t r = 1; r <= t->gridRows; ++r)
    if (RowText_ANSITerm(t, r).size() > size_t(kMaxColumns_ANSITerm)) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Screen* screen = Open();
  TerminalHandle t = screen->terminal;
  // The terminal carries state from earlier inputs, so message mode ends, the region is asked to
  // be as large as possible and the cursor goes home before each input.
  EndMessage_ANSITerm(t);
  DECSTBM_ANSITerm(t, 1, 32767);
  CUP_ANSITerm(t, 1, 1);
  size_t i = 0;
  // It reads a little-endian int16 and sign-extends it: FF 7F gives 32767 and 00 80 gives -32768.
  // With fewer than two bytes left it returns 0 and doesn't advance.
  auto next = [&]() -> int32_t {
    if (i + 2 > size) return 0;
    const int16_t v = int16_t(data[i] | (data[i + 1] << 8));
    i += 2;
    return v;
  };
  while (i < size) {
    const uint8_t op = data[i++];
    switch (op % 32) {
      case 0: {
        // The top three bits of op choose the length: op 0xE0 gives 7 * 8 + 1 = 57 bytes, cut to
        // what remains.
        const size_t n = std::min<size_t>(op / 32 * 8 + 1, size - i);
        Write_ANSITerm(t, StrRef(std::string_view(reinterpret_cast<const char*>(data + i), n)));
        i += n;
        break;
      }
      case 1: Update_ANSITerm(t); break;
      case 2: SGR_ANSITerm(t, next()); break;
      case 3: CUU_ANSITerm(t, next()); break;
      case 4: CUD_ANSITerm(t, next()); break;
      case 5: CUF_ANSITerm(t, next()); break;
      case 6: CUB_ANSITerm(t, next()); break;
      case 7: {
        // Read in its own statement because argument evaluation order is unspecified, so the row
        // always comes from the earlier bytes.
        const int32_t row = next();
        CUP_ANSITerm(t, row, next());
        break;
      }
      case 8: IND_ANSITerm(t); break;
      case 9: RI_ANSITerm(t); break;
      case 10: NEL_ANSITerm(t); break;
      case 11: {
        const int32_t top = next();
        DECSTBM_ANSITerm(t, top, next());
        break;
      }
      case 12: IL_ANSITerm(t, next()); break;
      case 13: DL_ANSITerm(t, next()); break;
      case 14: ICH_ANSITerm(t, next()); break;
      case 15: DCH_ANSITerm(t, next()); break;
      case 16: ECH_ANSITerm(t, next()); break;
      case 17: ELb_ANSITerm(t); break;
      case 18: ELc_ANSITerm(t); break;
      case 19: ELe_ANSITerm(t); break;
      case 20: EDb_ANSITerm(t); break;
      case 21: EDe_ANSITerm(t); break;
      case 22: EDc_ANSITerm(t); break;
      case 23: CursorOn_ANSITerm(t); break;
      case 24: CursorOff_ANSITerm(t); break;
      case 25: InvertCursor_ANSITerm(t); break;
      case 26: StartMessage_ANSITerm(t); break;
      case 27: EndMessage_ANSITerm(t); break;
      case 28: ClearMessage_ANSITerm(t); break;
      // A global shared by every terminal, flipped between shapes 1 and 2.
      case 29: CursorShape_ANSITerm = CursorShape_ANSITerm == 2 ? 1 : 2; break;
      case 30: SetSize_ANSITerm(t); break;
      default: {
        int32_t row = 0, column = 0;
        GetCUP_ANSITerm(t, row, column);
        break;
      }
    }
    Check(t);
  }
  // Flushes any text still pending, so the final checks see the grid after the whole input.
  Update_ANSITerm(t);
  Check(t);
  CheckRows(t);
  return 0;
}
