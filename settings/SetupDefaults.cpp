/*
 * Builds the default configuration in Settings_Setup and names amplifier and interface numbers.
 * InitSettings_SetupProcs either clears the whole record or keeps its hardware choice. It then
 * sets the header, colours, fonts, window places, the per-band defaults, the channel tables and
 * the parameters. After that it applies the program-kind overrides and paths, and finally calls
 * the neighbour hooks. The order is binding: later steps read values earlier ones set
 * (oscilloscope place, ActiveAmpl) or overwrite them (RunKind_7).
 */
#include "settings/SetupDefaults.h"

#include "base/Decode.h"
#include "base/IOBase.h"
#include "base/Strings.h"
#include "platform/Desktop.h"
#include "settings/SetupContext.h"
#include "settings/SetupProcs.h"

#include <bit>

static constexpr char kOhm_1[] = " \xBD";
static constexpr char kDegree_2[] = "\xA1";

// Components are 16-bit, with 65535 as full intensity.
void SetColor_34(RGBColor_Setup& colour, uint16_t red, uint16_t green, uint16_t blue) {
  colour.red = red;
  colour.green = green;
  colour.blue = blue;
}

// Models 5 and 6 are named by version plus a suffix: for example, model 6 with version 'C' gives
// "YMP400_Local". Any other model indexes the table, and values above 10 use entry 10.
void AmplifierName_Setup(uint8_t model, char version, StrVar name) {
  static constexpr const char* kNames[] = {"Kelo40", "YMP16_USB", "YMP16_Plus", "YMP16",    "YMP5",     "",
                                           "",       "YMP3",      "Axon200B",   "Amplifier", "Undefined"};
  if (model == 5 || model == 6) {
    Assign_Strings(name, StrRef::FromC(version == 'D' ? "OVZ4" : version == 'C' ? "YMP400" : "YMP4"));
    Concat_Strings(name, StrRef::FromC(model == 5 ? "_Remote" : "_Local"));
    return;
  }
  // Entries 5 and 6 of the table are never reached, because those models return above.
  Assign_Strings(name, StrRef::FromC(kNames[model > 10 ? 10 : model]));
}

void InterfaceName_Setup(uint8_t type, StrVar name) {
  static constexpr const char* kNames[] = {"JVT-21", "JVT-23", "KYV 3200", "KYV 4+4", "No AD-Board"};
  // Types 0..4 replace the name with a table entry. Larger types append the question marks to
  // whatever `name` already holds.
  if (type <= 4) {
    Assign_Strings(name, StrRef::FromC(kNames[type]));
  } else {
    Concat_Strings(name, "???");
  }
}

// Maps a stored model number to the present numbering. 0 stays 0, 1..9 each move up by one (so 4
// becomes 5 and 9 becomes the "none" value 10), 10 becomes 1, and anything above 10 becomes 10.
void FixAmplifierKind_SetupFile(uint8_t& model) {
  static constexpr uint8_t kTable[] = {0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 1};
  model = model <= 10 ? kTable[model] : kNoAmplifier_Setup;
}

// NeverStored marks a record built from defaults.
void InitHeader_42(SettingsRecord& s) {
  Assign_Strings(s.ProgramName, Context_SetupProcs.programName);
  s.FileVersion = kFileVersion_Setup;
  s.IsLittleEndian = std::endian::native == std::endian::little;
  s.NeverStored = true;
  s.FileOS = kFileOS_Setup;
}

void InitColors_35(SettingsRecord& s) {
  const SetupContext& c = Context_SetupProcs;
  SetColor_34(s.HardRGB, 48059, 48059, 48059);
  // BackRGB starts as a copy of HardRGB.
  s.BackRGB = s.HardRGB;
  SetColor_34(s.TextRGB, 52428, 52428, 65535);
  SetColor_34(s.TextLowRGB, 30583, 30583, 30583);
  SetColor_34(s.ButtonRGB, 65535, 52428, 0);
  SetColor_34(s.SwitchOnRGB, 56797, 0, 0);
  SetColor_34(s.SwitchOffRGB, 65535, 52428, 65535);
  SetColor_34(s.WBackRGB, 52428, 52428, 52428);
  s.TermWBackRGB = c.white;
  s.OsciBackRGB = c.white;
  SetColor_34(s.TreeIconRGB, 0, 40959, 40959);
  SetColor_34(s.TreeSelectRGB, 0, 53411, 65535);
  s.TreeLineRGB = c.black;
  SetColor_34(s.GridRGB, 0, 40959, 40959);
  SetColor_34(s.FitRGB, 0, 65535, 55810);

  RGBColor_Setup* t = s.TraceRGB;
  t[0] = c.black;
  t[1] = c.black;
  t[2] = c.red;
  t[3] = c.blue;
  t[4] = c.green;
  t[4].green = 45900;
  t[5] = c.yellow;
  t[5].green = 45900;
  // Colours 3, 4 and 5 of the classic 16-colour palette.
  SetColor_34(t[6], 32768, 32768, 0);
  SetColor_34(t[7], 0, 0, 32768);
  SetColor_34(t[8], 32768, 0, 32768);
  // Entry i copies entry (i % 8) + 1. For example, 9 takes entry 2, 16 takes entry 1 and 17 takes
  // entry 2. Entries 1..8 are all set before the loop. Slots 33..36 are filled too and then
  // overwritten just below.
  for (int32_t i = 9; i < kTraceEntries_Setup; ++i) t[i] = t[(i % 8) + 1];
  // The trace buffers: palette colours 13, 14, 10 and 1.
  SetColor_34(t[33], 65535, 0, 65535);
  SetColor_34(t[34], 0, 65535, 65535);
  SetColor_34(t[35], 0, 65535, 0);
  SetColor_34(t[36], 32768, 0, 0);

  SetColor_34(s.DimmedTraceRGB[0], 48059, 48059, 48059);
  s.DimmedTraceRGB[1] = s.DimmedTraceRGB[0];
  // dim halves the distance to full intensity: 0 becomes 32767 and 65535 stays 65535. The sum is
  // computed in int, so it cannot overflow 16 bits.
  for (int32_t i = 2; i < kTraceEntries_Setup; ++i) {
    const auto dim = [](uint16_t v) { return static_cast<uint16_t>((v + 65535) / 2); };
    SetColor_34(s.DimmedTraceRGB[i], dim(t[i].red), dim(t[i].green), dim(t[i].blue));
  }
}

// Also sets the Notebook's font and size. InitNotebookWDescr_39 later changes only the Notebook's
// corners, so these values survive.
void InitFonts_38(SettingsRecord& s) {
  const SetupContext& c = Context_SetupProcs;
  s.DialogFont = c.helveticaFont;
  s.DialogFontSize = 10;
  s.ProtListFont = c.helveticaFont;
  s.ProtListFontSize = 11;
  s.OnlineFont = c.courierFont;
  s.OnlineFontSize = 9;
  s.TreeFont = c.paladinoFont;
  s.TreeFontSize = 10;
  s.PrinterParams.font = c.helveticaFont;
  s.PrinterParams.fontSize = 10;
  s.NotebookWDescr.font = c.courierFont;
  s.NotebookWDescr.size = 10;
}

// Must run after the oscilloscope is placed. The Notebook sits 23 pixels below it, with a height
// chosen by program kind. With the common layout and topBorder 44, the top is 44 + 307 + 23 = 374,
// and kind 0 gives a bottom of 466.
void InitNotebookWDescr_39(SettingsRecord& s) {
  WindowDescriptor& d = s.NotebookWDescr;
  d.left = s.OsciLeft;
  d.right = static_cast<int16_t>(s.OsciLeft + s.OsciWidth);
  d.top = static_cast<int16_t>(s.OsciTop + s.OsciHeight + 23);
  switch (Context_SetupProcs.programKind) {
    case 0: d.bottom = static_cast<int16_t>(d.top + 92); break;
    case 1: d.bottom = static_cast<int16_t>(d.top + 158); break;
    case 2: d.bottom = static_cast<int16_t>(d.top + 151); break;
    // Kind 3 and any other kind start at the left edge instead, and span OsciWidth.
    default:
      d.left = 0;
      d.right = s.OsciWidth;
      d.bottom = static_cast<int16_t>(d.top + 123);
      break;
  }
}

void ResetFrame_40(SettingsRecord& s) {
  s.FrameWDescr.top = 0;
  s.FrameWDescr.left = 0;
  s.FrameWDescr.bottom = 0;
  s.FrameWDescr.right = 0;
}

// Narrows both values to int16_t without a range check.
static void Place_3(int16_t& left, int16_t& top, int32_t l, int32_t t) {
  left = static_cast<int16_t>(l);
  top = static_cast<int16_t>(t);
}

static void Size_4(int16_t& width, int16_t& height, int32_t w, int32_t h) {
  width = static_cast<int16_t>(w);
  height = static_cast<int16_t>(h);
}

// Sets a common layout first and then overrides it for kinds 3, 2 and 1. amplifierOnly then hides
// windows, and the frame and Notebook come last. Many places are computed from windows placed
// earlier, so moving a line changes the windows after it.
void InitWindowsPos_41(SettingsRecord& s) {
  const int32_t T = Context_SetupProcs.topBorder;
  const uint8_t kind = Context_SetupProcs.programKind;
  const bool amplOnly = Context_SetupProcs.amplifierOnly;

  Place_3(s.AmplLeft, s.AmplTop, 0, T);
  Size_4(s.AmplWidth, s.AmplHeight, 212, 0);
  s.AmplShow = true;
  // Right of the amplifier window: 0 + 212 + 1 = 213.
  Place_3(s.OsciLeft, s.OsciTop, s.AmplLeft + s.AmplWidth + 1, T);
  Size_4(s.OsciWidth, s.OsciHeight, 425, 307);
  s.OsciShow = true;
  // 213 + 426 = 639, one pixel past the oscilloscope's width.
  Place_3(s.TreeLeft, s.TreeTop, s.OsciLeft + 426, T);
  Size_4(s.TreeWidth, s.TreeHeight, 204, 250);
  s.TreeShow = true;
  // A first start shows the whole tree down to the traces and steps by
  // sweeps; with both limits at the root the Replay window would show the
  // file's name alone until the user found the "to" list.
  s.LowShow = 0;
  s.HighShow = 4;
  s.Tracing = 3;
  Place_3(s.Graph1Left, s.Graph1Top, s.TreeLeft, T + 273);
  Size_4(s.Graph1Width, s.Graph1Height, 204, 249);
  s.Graph1Show = true;
  Place_3(s.Graph2Left, s.Graph2Top, 0, T);
  Size_4(s.Graph2Width, s.Graph2Height, 834, 232);
  s.Graph2Show = false;
  // Below the Oscilloscope and the Notebook where no amplifier window is
  // shown; otherwise below the first graph window and beside the widest
  // amplifier window's Show All view (the YMP5/16's 374 pixels; the Kelo40's
  // reaches below the Oscilloscope with its R-cel row), so that neither
  // hides the other: the Control window's 760 pixels end on the screen.
  const int32_t belowOsci = s.OsciTop + s.OsciHeight + 138;
  constexpr int32_t kWidestAmplWindow = 374;
  // The left edge is 0 + 374 + 8 = 382. The top is the bottom of the first graph window (317 + 249
  // with topBorder 44) plus the title bar and 4.
  Place_3(s.CtrlLeft, s.CtrlTop, s.AmplLeft + kWidestAmplWindow + 8,
          s.Graph1Top + s.Graph1Height + kTitleBarHeight + 4);
  Size_4(s.CtrlWidth, s.CtrlHeight, 638, 0);
  s.CtrlShow = true;
  Place_3(s.ProtLeft, s.ProtTop, 15, T + 62);
  Size_4(s.ProtWidth, s.ProtHeight, 620, 446);
  s.ProtShow = false;
  Place_3(s.OnlineLeft, s.OnlineTop, 10, T + 162);
  s.OnlineShow = false;
  Place_3(s.PgfLeft, s.PgfTop, 15, T);
  s.PgfShow = false;
  Place_3(s.SetupLeft, s.SetupTop, 15, T);
  Place_3(s.IconLeft, s.IconTop, 0, T);
  Size_4(s.IconWidth, s.IconHeight, 180, 4);
  s.IconShow = false;
  Place_3(s.ShowParamLeft, s.ShowParamTop, 4, T + 4);
  s.ShowParamShow = false;
  Place_3(s.IOParamLeft, s.IOParamTop, 20, T + 20);
  s.IOParamShow = false;
  Place_3(s.CalculatorLeft, s.CalculatorTop, 0, 0);
  s.CalculatorWidth = 0;
  s.CalculatorShow = false;
  Place_3(s.ParserLeft, s.ParserTop, 0, 0);
  s.ParserWidth = 0;
  Place_3(s.LockInLeft, s.LockInTop, 48, T + 32);
  s.LockInShow = false;
  Place_3(s.ChirpLeft, s.ChirpTop, 48, T + 32);
  s.ChirpShow = false;
  Place_3(s.PhotoLeft, s.PhotoTop, 56, T + 56);
  Size_4(s.PhotoWidth, s.PhotoHeight, 0, 0);
  s.PhotoShow = false;
  Place_3(s.SolLeft, s.SolTop, 76, T + 80);
  Place_3(s.MarkerLeft, s.MarkerTop, 0, 0);
  s.MarkerShow = false;
  Place_3(s.SolChangerLeft, s.SolChangerTop, 0, 0);
  s.SolChangerShow = false;

  s.AmplWindMode = 0;
  s.PgfViewKind = 0;
  s.WindowScaling = 0.0;
  s.HideCtrlPGF = false;
  s.HideCtrlProt = false;
  s.ShowAmplState = false;
  s.ShowCapTrack = false;
  s.ShowCSlow2 = false;
  s.ShowPgfLeaks = true;
  s.OnlineControl = 1;
  s.CompressVectors = true;
  s.IncludeAnaHeaders = true;

  // Tree, oscilloscope and first graph sit side by side at x = 0, 240 and 608, and the first graph
  // ends at 855. The second graph spans 367..855 (width 488) below them.
  if (kind == 3) {
    s.AmplShow = false;
    s.ShowPgfLeaks = false;
    Place_3(s.CtrlLeft, s.CtrlTop, 0, belowOsci + 31);
    // Raises the Protocol window by 11 pixels from T + 62.
    s.ProtTop = static_cast<int16_t>(s.ProtTop - 11);
    Place_3(s.TreeLeft, s.TreeTop, 0, T);
    Size_4(s.TreeWidth, s.TreeHeight, 239, 307);
    s.TreeShow = true;
    Place_3(s.OsciLeft, s.OsciTop, s.TreeLeft + s.TreeWidth + 1, T);
    Size_4(s.OsciWidth, s.OsciHeight, 367, 307);
    s.OsciShow = true;
    Place_3(s.Graph1Left, s.Graph1Top, s.OsciLeft + s.OsciWidth + 1, T);
    Size_4(s.Graph1Width, s.Graph1Height, 247, 307);
    s.Graph1Show = true;
    Place_3(s.Graph2Left, s.Graph2Top, 367, s.Graph1Top + s.Graph1Height + 23);
    Size_4(s.Graph2Width, s.Graph2Height, s.Graph1Left + s.Graph1Width - s.Graph2Left, 123);
    s.Graph2Show = true;
    // 855 - 239 = 616, which right-aligns a 239-pixel span with the first graph.
    Place_3(s.IOParamLeft, s.IOParamTop, s.Graph1Left + s.Graph1Width - 239, s.Graph2Top + 5);
    s.IOParamShow = true;
  } else if (kind == 2) {
    Place_3(s.AmplLeft, s.AmplTop, 0, T);
    Size_4(s.AmplWidth, s.AmplHeight, 234, 0);
    s.AmplWindMode = 1;
    s.ShowPgfLeaks = false;
    Place_3(s.TreeLeft, s.TreeTop, s.AmplLeft + 235, T);
    Size_4(s.TreeWidth, s.TreeHeight, 239, 161);
    s.TreeShow = true;
    Place_3(s.Graph1Left, s.Graph1Top, 0, T + 184);
    Size_4(s.Graph1Width, s.Graph1Height, 474, 279);
    s.Graph1Show = true;
    // In amplifier-only mode the oscilloscope keeps its common place but is hidden.
    if (amplOnly) {
      s.OsciShow = false;
      s.AmplWindMode = 2;
    } else {
      Place_3(s.OsciLeft, s.OsciTop, s.TreeLeft + 240, T);
      Size_4(s.OsciWidth, s.OsciHeight, 393, 307);
    }
    // Aligns the Control window's right edge with the oscilloscope's, using the common width of
    // 638. Without amplifierOnly: the oscilloscope spans 475..868, so the left edge is 230 and the
    // top is 44 + 184 + 279 + 23 = 530.
    Place_3(s.CtrlLeft, s.CtrlTop, s.OsciLeft + s.OsciWidth - s.CtrlWidth, s.Graph1Top + s.Graph1Height + 23);
    s.CtrlShow = true;
    s.HideCtrlPGF = false;
  } else if (kind == 1) {
    s.AmplShow = false;
    s.ProtShow = false;
    s.HideCtrlPGF = true;
    Place_3(s.CtrlLeft, s.CtrlTop, 0, belowOsci + 66);
    Place_3(s.TreeLeft, s.TreeTop, 0, T);
    Size_4(s.TreeWidth, s.TreeHeight, 212, 232);
    s.TreeShow = true;
    Place_3(s.Graph1Left, s.Graph1Top, 0, T + 255);
    Size_4(s.Graph1Width, s.Graph1Height, 212, 215);
    s.Graph1Show = true;
  }

  // Applies after every kind's overrides, so no kind can show these windows in amplifier-only
  // mode.
  if (amplOnly) {
    s.TreeShow = s.Graph1Show = s.Graph2Show = s.CtrlShow = s.ProtShow = false;
    s.OnlineShow = s.ShowParamShow = s.PhotoShow = s.ChirpShow = s.LockInShow = false;
  }
  // The Notebook is placed last, because it depends on the oscilloscope's final place.
  ResetFrame_40(s);
  InitNotebookWDescr_39(s);
}

void InitPathAndNames_29(SettingsRecord& s) {
  s.CommonPath[0] = '\0';
  s.PgfFile[0] = '\0';
  s.OnlineFile[0] = '\0';
  s.ProtocolFile[0] = '\0';
  s.SolBaseFile[0] = '\0';
  s.BatchCommPath[0] = '\0';
  s.EquationsFile[0] = '\0';
  // Already in this platform's separators.
  Assign_Strings(s.DataFile, "../Data/NoName.dat");
}

// Value and default start equal, and source 16 marks a value entered by the user. Text is kept
// when clearText is false, which lets Seal-Resistance keep its text in the patch-clamp case.
void FillParameter_36(ParamChannelRecord& r, StrRef name, bool shown, double defaultValue, StrRef unit,
                      bool clearText) {
  Assign_Strings(r.name, name);
  Assign_Strings(r.unit, unit);
  r.factor = 1.0;
  r.offset = 0.0;
  r.defaultValue = defaultValue;
  r.value = defaultValue;
  r.lastShown = kNeverShown_Setup;
  r.shown = shown;
  r.source = 16;
  if (clearText) r.text[0] = '\0';
}

void FillDac_37(DacChannelRecord& r, StrRef name, StrRef unit) {
  Assign_Strings(r.name, name);
  Assign_Strings(r.unit, unit);
  r.scale = 1.0;
  r.offset = 0.0;
  r.text[0] = '\0';
  r.mode = static_cast<uint8_t>(DacScalingMode::Factor);
}

// The hook runs first and may set channel numbers and scales. Then the 16 ADC and 8 DAC records
// are refilled, with the index appended to each name. clearTables governs only the ADC texts; the
// DAC texts are always cleared.
void InitAdcAndDac_SetupProcs(bool clearTables) {
  SettingsRecord& s = Settings_Setup;
  Neighbours_Setup.initAdcAndDac(s);
  for (int32_t i = 0; i < kAdcChannels_Setup; ++i) {
    s.AdcInputRanges[i] = 0;
    FillParameter_36(s.AdcTheo[i], "Adc-", false, 1.0, "V", clearTables);
    Integer_Decode(i, s.AdcTheo[i].name, 0);
  }
  for (int32_t i = 0; i < kDacChannels_Setup; ++i) {
    FillDac_37(s.DacTheo[i], "Dac-", "V");
    Integer_Decode(i, s.DacTheo[i].name, 0);
  }
  Neighbours_Setup.resetDigitizerValues();
}

// keepGainAndBandwidth leaves IGain and Bandwidth as they are; InitSettings_SetupProcs passes its
// keepHardware flag here. The current gain defaults to 1 for kinds 2 and up and to 1e-9 otherwise.
void InitParams_SetupProcs(bool keepGainAndBandwidth) {
  SettingsRecord& s = Settings_Setup;
  const uint8_t kind = Context_SetupProcs.programKind;
  const bool echem = kind == 2;
  if (!keepGainAndBandwidth) {
    FillParameter_36(s.IGain, "Current Gain", false, kind >= 2 ? 1.0 : 1.0E-9, "A/V", true);
    FillParameter_36(s.Bandwidth, "Bandwidth", false, 10000.0, "Hz", true);
  }
  FillParameter_36(s.Temperature, "Temperature", false, 20.0, "C", true);
  for (int32_t i = 0; i < kUserParams_Setup; ++i) {
    char name[32] = "User_";
    Integer_Decode(i + 1, name, 0);
    FillParameter_36(s.UserParam[i], name, false, 0.0, "V", true);
  }
  FillParameter_36(s.PipetteResistance, "Pipette Resistance", true, 0.0, kOhm_1, true);
  FillParameter_36(s.LockInExtPhase, "PL Phase", false, 0.0, kDegree_2, true);
  FillParameter_36(s.PipettePressure, "Pipette Pressure", false, 0.0, "cm", true);
  FillParameter_36(s.RMSNoise, "RMS Noise", false, 0.0, "A", true);

  // Read after InitAdcAndDac_SetupProcs, so it is the model the record holds at that point.
  const uint8_t amp = s.ActiveAmpl;
  if (echem) {
    FillParameter_36(s.CSlow, "SECM_X-pos", false, 0.0, "m", true);
    FillParameter_36(s.RSeries, "SECM_Y-pos", false, 0.0, "m", true);
    FillParameter_36(s.RsValue, "SECM_Z-pos", false, 0.0, "m", true);
    FillParameter_36(s.GLeak, "Spare", false, 0.0, "", true);
    FillParameter_36(s.CellPotential, "OCP", true, 0.0, "V", true);
    FillParameter_36(s.SealResistance, "ElectrodeArea", false, 1.0, "cm2", true);
    // Models 1, 3, 4, 5 and 6 take gain and bandwidth from the amplifier; model 2 does not.
    if (amp == 1 || amp == 3 || amp == 4 || amp == 5 || amp == 6) {
      s.IGain.source = 17;
      s.Bandwidth.source = 17;
    }
  } else {
    FillParameter_36(s.SealResistance, "Seal-Resistance", true, 0.0, kOhm_1, false);
    FillParameter_36(s.CSlow, "C-Slow", false, 0.0, "F", true);
    FillParameter_36(s.RSeries, "R-Series", false, 0.0, kOhm_1, true);
    FillParameter_36(s.RsValue, "Rs-Value", false, 0.0, kOhm_1, true);
    FillParameter_36(s.GLeak, "G-Leak", false, 0.0, "S", true);
    FillParameter_36(s.CellPotential, "Cell Potential", false, 0.0, "V", true);
    // Models 1..6 take six values from the amplifier, and model 0 only gain and bandwidth. Other
    // models, the "none" value 10 included, keep source 16.
    if (amp >= 1 && amp <= 6) {
      s.IGain.source = s.Bandwidth.source = s.CSlow.source = 17;
      s.RSeries.source = s.RsValue.source = s.GLeak.source = 17;
    } else if (amp == 0) {
      s.IGain.source = s.Bandwidth.source = 17;
    }
  }
  for (bool& v : s.Amplifier.visible) v = true;
}

// Passes the whole record to the copyToDigitizer hook; the default does nothing.
void InitIORec_SetupProcs() { Neighbours_Setup.copyToDigitizer(Settings_Setup); }

// Resets each per-trace slot: fixed Y range 0..1, unit gains, zero offsets and bandwidth, and the
// DrawKind bit pattern.
static void TraceTable_5(SettingsRecord& s) {
  for (int32_t i = 0; i < kTraceEntries_Setup; ++i) {
    s.FixedYmin[i] = 0.0;
    s.FixedYmax[i] = 1.0;
    s.DispGain[i] = 1.0;
    s.DispOffset[i] = 0.0;
    s.AutoGain[i] = 1.0;
    s.AutoOffset[i] = 0.0;
    s.DigBandwidth[i] = 0.0;
    s.DrawKind[i] = (1u << 0) | (1u << 2);
    s.TcEnumerator[i] = static_cast<int16_t>(i - 1);
    s.TcKind[i] = 0;
  }
  s.DrawKind[1] = static_cast<uint16_t>(s.DrawKind[1] | (1u << 10));
}

// Every field with a default of its own, in the record's band order.
static void InitBands_6(SettingsRecord& s) {
  const SetupContext& c = Context_SetupProcs;
  const uint8_t kind = c.programKind;
  const bool amplOnly = c.amplifierOnly;

  s.HideCompItems = false;
  s.HideDensityItems = true;
  s.HideChargeItems = true;
  s.AutoFilter = false;
  s.Elec3Mode = false;
  s.ZapOnCellOnly = false;
  // True only for kind 2 without amplifierOnly.
  s.LockInOn = kind == 2 && !amplOnly;
  s.SpectroscopyOn = false;
  s.UseBundle = true;
  s.NextExpNumber = 1;

  s.VCAmplitude = 0.01;
  s.CCAmplitude = 0.0;
  s.VCDuration = 0.005;
  s.CCDuration = 0.1;
  s.TestFilterFactor = 5.0;
  // The test pulse starts from the voltage-clamp amplitude and duration.
  s.TestAmplitude = s.VCAmplitude;
  s.TestDuration = s.VCDuration;
  s.TestVScale = 10.0;
  s.TestVOffset = 0.5;
  s.TestTrigAmplitude = 5.0;
  s.TestTrigChannel = 0;
  s.TestTrigBit = 0;
  s.TestTrigMode = 0;
  s.TestTrace = 2;
  s.VCTestZuzev = 2;
  s.CCTestZuzev = 0;
  // Both the current and the previous test kind start at VCTestZuzev (2). RunKind_7 sets both to 0
  // for kinds 2 and up.
  s.TestZuzevKind = s.VCTestZuzev;
  s.OldTestZuzevMode = s.TestZuzevKind;
  s.TestNoise = false;
  s.TestScalingEnabled = false;
  s.TestOverlay = false;
  s.OneDigBit = true;
  s.BackgroundEnabled = true;

  s.BatchCommKind = 0;
  s.BatchCommAddresses = 0;
  s.BatchCommTarget = 0;
  s.BatchCommSync = false;
  s.BatchCommPolling = true;

  s.ScientUnits = true;
  s.TermIOClear = true;
  s.TermWasVisible = true;
  s.AskForData = true;
  // Every finished sweep reaches the tree files at once: with appends only at
  // the end of a series, a crash in the middle of one lost all its sweeps.
  s.FileFlush = 2;
  s.NotebookAutoStore = false;
  s.GrayBackTrace = true;
  s.AutoShow = true;
  s.ZeroLine = true;
  s.FreezeZeroLine = true;
  s.OverlayTraces = true;
  s.OverlaySweeps = true;
  s.OverlayAll = false;
  s.OverlayPages = false;
  s.ExportTime = 0;
  s.ShowLeak = false;
  s.SubtractLeak = true;
  s.SubtractZero = true;
  s.AutoYScaling = false;
  s.ShowTreeInfo = false;
  s.WriteEvents = false;
  s.FixedXWidth = false;
  s.FixedYScale = false;
  s.SubRefSeries = false;
  s.SubTBuffers = false;
  s.SECM = false;
  s.EChemWorkstation = false;
  s.NotebookLength = 20000;
  s.ASCIISeparator[0] = ',';
  s.ASCIISeparator[1] = ' ';
  s.ASCIISeparator[2] = '\0';
  s.ASCIISeparator[3] = '\0';
  s.ASCIIHeaders = true;
  s.LineEndMode = static_cast<uint8_t>(LineEndMode_IOBase);
  s.ExportTarget = 0;
  s.ExportSweep = true;
  s.ExportOnline = 0;
  s.ExportStimulus = false;
  s.IgorOS = 0;
  s.IgorGraph = true;
  s.IgorMode = 0;
  s.IgorLayout = false;
  s.ExpTrace1 = 1;
  s.ExpTrace2 = 2;
  s.PgfPictMode = 0;
  s.PgfGridMode = 0;
  s.GridMode = 1;
  s.AutoName = true;
  s.GridXdigits = 6;
  s.GridYdigits = 6;
  s.NotebookDigits = 9;
  s.TimerDigits = 8;
  s.Graph3D = 0;
  s.GraphdX = 0.01;
  s.GraphdY = 0.01;
  s.StartTime = 0.0;
  s.EndTime = 1.0;
  s.FixedXmin = 0.0;
  s.FixedXmax = 1.0;

  TraceTable_5(s);

  s.OnlineSweeps = 1024;
  s.OnlineResults = 32;
  s.ActiveMethodIndex = 1;
  s.MethodScrollOffset = 0;
  s.OnlineExtend = true;
  s.BatchCommNoWrite = false;

  s.ShowAdcs = 0xFFFF;
  s.ShowDigIn = true;
  s.ShowDigOut = true;
  s.ShowDacs = true;
  s.SerialOn = 0;
  s.SerialWrite = false;
  s.PhotoKind = 0;
  s.ImagingKind = 0;
  s.SerialString[0] = '\0';

  // Clears all 256 slots before setting the few that depend on amplifierOnly.
  for (uint8_t& b : s.WindowSwitch) b = 0;
  if (amplOnly) {
    s.WindowSwitch[79] = 1;
  } else {
    s.WindowSwitch[78] = 3;
    s.WindowSwitch[71] = 3;
  }
  Assign_Strings(s.Username, "Username");
  s.PrinterParams.leftMargin = 0.1;
  s.PrinterParams.rightMargin = 0.04;
  s.PrinterParams.topMargin = 0.02;
  s.PrinterParams.bottomMargin = 0.04;
  s.PrinterParams.rows = 3;
  s.PrinterParams.columns = 1;
  s.PrinterParams.printFrame = true;
  s.PrinterParams.printComment = true;
  // 1 only for kind 0 without amplifierOnly.
  s.ShowSol = kind == 0 && !amplOnly ? 1 : 0;
  s.Probes = 0;
  s.GraphsPerPage = 10;
  s.MultiChannels = 0;
  s.ZapDur = 0.0001;
  s.ZapAmpl = 0.4;
  s.MinWaitTime = 0.1;
  // Slot 0 keeps the bare name; slots 1..7 get i + 1 appended, giving the numbers 2..8.
  for (int32_t i = 0; i < 8; ++i) {
    Assign_Strings(s.TestSeries[i], "TestSeries");
    if (i > 0) Integer_Decode(i + 1, s.TestSeries[i], 0);
  }
  s.StartProtocol[0] = '\0';
  Assign_Strings(s.NameDescr, "[USER]_[DATE2]_[001]");
  for (int32_t i = 0; i < 32; ++i) {
    s.Value[i] = 0.0;
    Assign_Strings(s.ValueName[i], "Value-");
    Integer_Decode(i + 1, s.ValueName[i], 0);
  }

  s.Amplifier.startupName[0] = '\0';
  s.Amplifier.oncellName[0] = '\0';
  s.Amplifier.wholeCellName[0] = '\0';
  s.Amplifier.soundHz = 100.0;
  s.Amplifier.soundVol = 1.0;

  s.SolBaseOn = kind == 0 && !amplOnly;
  s.SoundMode = 0;
  for (int32_t i = 0; i < 8; ++i) s.IntSols[i] = s.ExtSols[i] = 0;
  s.TempPath[0] = '\0';
  s.IgorOneGraph = true;
  s.ClearComment = false;
  s.WipeAtStart = true;
  s.TBufFullTrace = false;
  for (int8_t& v : s.TBufScale) v = 0;
  s.DiaFilesPath[0] = '\0';
  s.ShownListValues = 32;
  s.ShownTraces = 16;
  s.OnlineMaxSwp = 100;
  s.ShownValues = 4;
  s.FixedProtocols = 0;
  s.AmplProtocols = 0;
  s.SkipTimeRangeCheck = false;
  s.ScrollRate = 0.1;
  for (auto& name : s.AmplProtName) name[0] = '\0';
  for (int32_t i = 0; i < 4; ++i) {
    s.TBufEquation[i][0] = '\0';
    s.TBufFactor[i] = 1.0;
    s.TBufOffset[i] = 0.0;
  }
  s.Pagemir = false;
  s.QK543SwitchModePG = 0;
  s.QK543SwitchModeYMP = 0;
}

// Must run after InitWindowsPos_41 and InitBands_6, and after InitSettings_SetupProcs sets
// BreakStore, because it overwrites values from all three. Kinds 0 and 1 show the compensation
// items. Larger kinds hide them, turn on BreakStore, and switch off leak and zero subtraction.
static void RunKind_7(SettingsRecord& s) {
  const uint8_t kind = Context_SetupProcs.programKind;
  if (kind <= 1) {
    s.HideCompItems = false;
    s.Elec3Mode = false;
  } else {
    s.HideCompItems = true;
    s.Elec3Mode = true;
    s.BreakStore = true;
    s.TestVScale = 1.0;
    s.TestZuzevKind = 0;
    s.OldTestZuzevMode = 0;
    s.FreezeZeroLine = false;
    s.ShowLeak = false;
    s.SubtractLeak = false;
    s.SubtractZero = false;
  }
  // Hides the windows again and shows the amplifier window.
  if (Context_SetupProcs.amplifierOnly) {
    s.CtrlShow = s.ProtShow = s.TreeShow = s.OnlineShow = s.Graph1Show = s.Graph2Show = false;
    s.BackgroundEnabled = false;
    s.LockInOn = false;
    s.AmplShow = true;
    if (kind == 2) s.TermWasVisible = false;
  } else if (kind == 2) {
    s.AutoFilter = true;
    s.SkipTimeRangeCheck = true;
  }
}

// Without keepHardware the record is first cleared to all zeros, and interface and amplifier are
// set to none or their first values. With keepHardware those fields, and any field no step below
// sets, keep their present values. The hooks run last, so they see the complete defaults.
void InitSettings_SetupProcs(bool keepHardware) {
  SettingsRecord& s = Settings_Setup;
  if (!keepHardware) {
    // Value-initialised, so every field is zero. Being static, it is built once rather than on
    // each call.
    static const SettingsRecord kCleared{};
    s = kCleared;
    s.ADBoard = 0;
    s.ADBoardNo = 0;
    s.OldAmpl = kNoAmplifier_Setup;
    s.ActiveAmpl = kNoAmplifier_Setup;
    s.AmplVersion = '\0';
    s.AmplBoards = 1;
    s.AmplBoard2 = s.OldBoards = s.OldBoards2 = 0;
    s.Ymp16Quadro = false;
    s.LastY5 = '\0';
    s.WasYmp5N = false;
  }
  InitHeader_42(s);
  s.NextMBBufferSize = 16;
  s.NextMaxSamplePoints = 500000;
  s.NextMaxStimPoints = 2000000;
  s.MaxFileBytes = 500000000;
  s.StoreOnExit = true;
  s.VerifyExit = true;
  // RunKind_7 later sets this to true for kinds 2 and up.
  s.BreakStore = false;
  s.MaxStimTraces = 5;

  InitColors_35(s);
  InitFonts_38(s);
  InitWindowsPos_41(s);
  InitBands_6(s);
  // false keeps the ADC texts. After a full clear they are already empty; with hardware kept they
  // survive.
  InitAdcAndDac_SetupProcs(false);
  // Keeping the hardware also keeps the current gain and bandwidth records.
  InitParams_SetupProcs(keepHardware);
  RunKind_7(s);
  InitPathAndNames_29(s);
  VerifyPaths_33(false, false);
  InitIORec_SetupProcs();
  // The neighbour hooks run after every default is set, so each one starts from the finished
  // record.
  Neighbours_Setup.defaultStateSerial();
  Neighbours_Setup.setInitSettingsAmplifier(s);
  Neighbours_Setup.setInitSettingsSECM();
  Neighbours_Setup.handleMultiChannels();
  Neighbours_Setup.resetDigitizerTables();
}
