// The two records every program window is made of: a DialogRecord that owns
// the window, its terminal and its eleven handler slots, and the DialogItems
// it shows (buttons, switches, boxes, texts, numbers, lists, drawing areas,
// panes). Plain data only; the procedures that fill and use them live in
// ModDialogUt, ModDialog, ModDialogTools and ModDialogLoop.
#pragma once

#include <cstdint>

#include "editor/ANSIBase.h"
#include "editor/ANSITerm.h"
#include "platform/Painter.h"
#include "shell/Graphics.h"
#include "shell/ModWindow.h"

enum class ItemKind : uint8_t {
  NotKnown = 0,
  Button = 1,
  Switch = 2,
  RadioButton = 3,
  CheckBox = 4,
  MultiCheck = 5,
  Text = 6,
  FramedText = 7,
  FramedNumber = 8,
  FramedBool = 9,
  Drag = 10,
  Drag2 = 11,
  EditText = 12,
  List = 13,
  FramedList = 14,
  Offscreen = 15,
  GWindow = 16,
  User = 17,
  Pane = 18,
};

enum class ItemValueType : uint8_t {
  Double = 0,
  Single = 1,
  Int32 = 2,
  Int16 = 3,
  Set16 = 4,
  Boolean = 5,
  Byte = 6,
  String = 7,
};

// How the item whose action runs was chosen (see GetSelectionMode_ModDialog).
enum : uint8_t {
  kSelectionNone = 0,
  kSelectionChoosing = 1,
  kSelectionNoChoice = 2,
  kSelectionFinal = 3,
};

inline constexpr int32_t kNameLength_ModDialog = 80;
inline constexpr int32_t kListEntryLength_ModDialog = 78;

struct DialogRecord;
using DialogPtr = DialogRecord*;
struct DialogItem;

using Proc_ModDialog = void (*)();
using ItemProc_ModDialog = void (*)(int32_t item);
using ItemQuery_ModDialog = bool (*)(int32_t item);
using KeyProc_ModDialog = void (*)(EventCode& code, uint8_t& character, ModifierSet& modifiers);
using FilterProc_ModDialog = void (*)(TerminalHandle terminal, DialogPtr dialog, EventCode& code,
                                      uint8_t& character, ModifierSet& modifiers, bool mainLoop);
using DialogItemHook_ModDialog = void (*)(DialogPtr dialog, int32_t item);
using DialogItemQuery_ModDialog = bool (*)(DialogPtr dialog, int32_t item);
using DialogProc_ModDialog = void (*)(DialogPtr dialog);

// The eleven handler slots, in their fixed order.
struct DialogHandlers {
  ItemQuery_ModDialog CheckItemProc;
  ItemProc_ModDialog ResizeProc;
  Proc_ModDialog ActivateProc;
  Proc_ModDialog DeactivateProc;
  KeyProc_ModDialog BeforeEventProc;
  KeyProc_ModDialog EventNotProcessedProc;
  KeyProc_ModDialog AfterEventProc;
  Proc_ModDialog PrepareUpdateProc;
  ItemQuery_ModDialog HideProc;
  ItemQuery_ModDialog BroadcastProc;
  ItemQuery_ModDialog ExecuteGuardProc;
};

// One user action or item value: the undo snapshot of a dialog, and the unit
// that macro recording writes and playback applies.
struct ItemValueRecord {
  char DialogName[kNameLength_ModDialog] = {};
  char ItemName[kNameLength_ModDialog] = {};
  ItemValueType ValueType = ItemValueType::Double;
  double Real = 0;       // double and single
  int32_t Integer = 0;   // int32, int16, byte
  uint16_t Set = 0;      // set16
  bool Boolean = false;  // boolean
  char Text[256] = {};   // string values and list entry texts
  int32_t MenuNumber = 0;
  int32_t ItemIndex = 0;  // -1 a key stroke, -2 a menu choice
  EventCode Code = 0;
  uint8_t Character = 0;
  ModifierSet Modifiers = 0;
  // A key assignment's flags: the key ignores case and modifiers, and works
  // only while the dialog is in front. A stored item carries its KeyAnyCase.
  bool AnyCase = false;
  bool FrontOnly = false;
  bool KeyAssignment = false;
  bool SecondKey = false;
};

struct ListEntry {
  char Text[kListEntryLength_ModDialog] = {};
  bool Enabled = true;
};

// The increment record of drag items.
struct DragRecord {
  double Step = 0;
  double RelStep = 0;
  double RelFactor = 0;
  double ReverseFactor = 0.25;
  int16_t RunCount = 0;
  int16_t PixelsPerStep = 2;
  int16_t RunLength = 50;
  uint8_t DragState = 0;
  bool Reversed = false;
};

struct DialogItem {
  ItemKind Kind = ItemKind::NotKnown;
  ItemValueType ValueType = ItemValueType::Double;
  char KeyChar = 0;
  EventCode KeyCode = 0;
  bool Executable = true;
  bool Visible = false;
  bool Enabled = true;
  bool NoDrag = false;
  char Name[kNameLength_ModDialog] = {};
  char Text[kNameLength_ModDialog] = {};
  char Unit[8] = {};
  int16_t TextLeft = 0;
  int16_t TextBase = 0;
  int16_t Font = 0;
  int16_t Size = 12;
  uint8_t Style = 0;
  uint8_t Justify = 0;
  bool DarkBack = false;
  uint8_t NumberFormat = 1;
  uint8_t ZeroText = 0;
  bool Inverted = false;
  bool KeyAnyCase = false;
  int16_t Width = 3;
  int16_t Digits = 1;
  int16_t LineSpacing = 15;
  bool Masked = false;
  ModifierSet KeyModifiers = 0;
  bool KeyFrontOnly = true;
  bool Recordable = false;
  RGBColor BackColor{0xFFFF, 0xFFFF, 0xFFFF};
  bool ActionOnly = false;
  bool NoTracking = false;
  bool DrawPending = false;  // its drawing waits for the dialog's next draw
  void* ValueRef = nullptr;
  double Factor = 1.0;
  alignas(8) uint8_t OwnValue[8] = {};
  double Min = 0;
  double Max = 0;

  // Kind-dependent fields (one area in the original layout; kept apart here
  // because nothing relies on their overlap).
  Rect16 BoxRect;  // checkbox, multicheck: the first box
  int16_t BoxPitch = 0;
  int16_t LabelOffset = 0;
  int16_t LastBox = -1;
  int16_t FirstLabel = 0;
  uint8_t RadioValue = 0;
  char Prefix[kNameLength_ModDialog] = {};  // framednumber
  DragRecord Incr;                          // drag
  int16_t FirstDrag = 0, SecondDrag = 0;    // drag2
  bool Menu = false;                        // list: the pop-up menu exists
  ListEntry* Entries = nullptr;
  uint16_t* AuxRef = nullptr;
  uint16_t AuxValue = 0;
  int16_t AuxCount = 0;
  uint8_t MarkStart = 0;
  int16_t MenuId = 32767;
  int16_t EntryCount = 0;
  int16_t EntryCapacity = 0;
  char SecondKeyChar = 0;
  EventCode SecondKeyCode = 0;
  GraphicsWindow OffscreenWindow = nullptr;  // offscreen
  GraphicsWindow DrawWindow = nullptr;       // offscreen, gwindow
  Rect16 PageRect;                           // pane
  RGBColor HiliteColor{0, 0, 0};             // switch, framedbool, offscreen, gwindow, user

  Proc_ModDialog ActionProc = nullptr;
  ItemProc_ModDialog LoopProc = nullptr;
  Proc_ModDialog SecondProc = nullptr;
  ItemProc_ModDialog DrawProc = nullptr;
  Rect16 Rect;
  int32_t HelpIndex = 0;
  int16_t Pane = 0;
  int16_t Group = 0;
  int16_t MarkFrom = 0, MarkTo = 0;
  int16_t OwnedPane = 0;
  int16_t OwnedGroup = 0;
  uint8_t AccessLevel = 0;
};

using DialogItemPtr = DialogItem*;

struct DialogRecord {
  char Tag[8] = {};
  int16_t Version = 0;
  int16_t ItemCount = 0;
  int16_t EditItem = 0;
  int16_t LastKeyItem = 0;
  bool Open = false;
  bool ContentsShown = false;
  bool ScanCommandKeys = true;
  bool Configurable = false;
  bool Storable = false;
  bool Packed = false;
  bool Visible = false;
  bool Resizable = false;
  bool Done = true;
  bool Cancelled = false;
  bool FrontOnly = false;
  bool InFront = false;
  bool Activated = false;
  bool Changed = false;
  // Macro lines reach every named item, also those never recorded: a window
  // whose changes make no macro lines can still be driven by a macro file.
  bool PlaysUnrecorded = false;
  // Item updates of a dialog that defers drawing are drawn together at the
  // next poll, at most a frame apart while they keep coming: a stream of
  // changes (a protocol writing its events) draws once per frame, not once
  // per change.
  bool DefersDrawing = false;
  // Run first when the pending items are drawn: the dialog brings the state
  // they show up to date once for all the changes since the last drawing.
  Proc_ModDialog BeforePendingDraws = nullptr;
  bool DrawsAsked = false;  // since the last poll
  int32_t PendingDraws = 0;
  double LastDrawn = 0;     // seconds of the poll clock
  uint8_t WindowKind = 0;
  GraphicsWindow Window = nullptr;
  int32_t MacWindow = 0;  // desktop window id
  Rect TextRegion;        // the clip saved while item texts are drawn
  TerminalHandle Terminal = nullptr;
  DialogPtr Prev = nullptr;
  DialogPtr Next = nullptr;
  BufferHandle ItemBuffer = nullptr;
  DialogItemPtr* Items = nullptr;
  DialogHandlers Handlers{};
  ItemValueRecord LastValue;
  WindowParameters Bounds{0, 0, 0, 0, 0, 0};
  WindowParameters PackedBounds{0, 0, 0, 0, 0, 0};
  char Name[kNameLength_ModDialog] = {};
  char IdName[kNameLength_ModDialog] = {};
  int16_t ActivePane = 0;
};
